/*
 * Implements the image commands: list or show, remove, update, and add by parsing an AMI. Each
 * action takes its parsed options, makes its requests to the server in the run context, prints the
 * outcome to ctx.out and returns 0 on success or 1 on failure. Update reads a record before
 * writing it back, while add submits a job and may then wait for it. imageCommand ties flags to
 * option fields and actions, and its preRun checks cover the names and ID that the actions
 * themselves do not check.
 */
#include <fmt/format.h>
#include <fmt/ostream.h>

#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "cmd/groups.h"
#include "cmd/record_io.h"
#include "cmd/root.h"
#include "quarl/codec.h"
#include "quarl/jobs.h"
#include "quarl/records.h"
#include "quarl/resources.h"

namespace vesk::cmd {
namespace {

struct GetOptions {
    std::string imageGetName;
    bool imageGetYaml = false;
};
struct RmOptions {
    std::string rmImgName;
};
// The optional fields tell a flag that was left out from one given as empty text, which a plain
// string could not do.
struct UpdateOptions {
    std::optional<std::string> updateImageNameFlag;  ///< given empty: the name stays
    std::optional<std::string> updateImageDescFlag;  ///< given empty: the description is cleared
    std::string updateImageOldNameFlag;
};
struct AddOptions {
    std::string addImageDescFlag;
    std::string addImageIDFlag;
    std::string addImageNameFlag;
    std::string addImageTypeFlag;
    std::string addImageUserDataFlag;
    std::string addImageUserFlag;
    std::string addImageKeyPemFlag;
    // Starts true, so waiting is the default and -w=false turns it off.
    bool addWaitForJobFlag = true;
};

int getImage(RunContext& ctx, const GetOptions& o) {
    // An empty name, whether left out or given as "", asks for the whole list. The same test below
    // picks the record type, and the two must agree: "images" is read as quarl::Images, "image" as
    // quarl::Image.
    auto body = o.imageGetName.empty() ? quarl::GetResource(ctx.server, "images", "")
                                     : quarl::GetResource(ctx.server, "image", o.imageGetName);
    if (!body) {
        fmt::print(ctx.out, "Failed to get image(s): {}\n", body.error().text());
        return 1;
    }
    // Shared by both calls, so a list and a single record that cannot be read are reported in the
    // same words.
    constexpr std::string_view unmarshalFailure = "Failed to unmarshal image json data: {}\n";
    return o.imageGetName.empty() ? printRecord<quarl::Images>(ctx.out, *body, o.imageGetYaml, unmarshalFailure)
                                : printRecord<quarl::Image>(ctx.out, *body, o.imageGetYaml, unmarshalFailure);
}

// Sends the removal straight away, without asking for confirmation or fetching the image first.
// The name is not checked here; that is left to the preRun of the command.
int rmImage(RunContext& ctx, const RmOptions& o) {
    if (auto st = quarl::RemoveResource(ctx.server, "image", o.rmImgName); !st) {
        fmt::print(ctx.out, "Failed to remove image {}: {}\n", o.rmImgName, st.error().text());
        return 1;
    }
    fmt::print(ctx.out, "Removed image {} successfully\n", o.rmImgName);
    return 0;
}

/// Fetches the image's present record, changes what the options ask for and
/// sends the whole record back, so fields the user did not name stay as they are.
int updateImage(RunContext& ctx, const UpdateOptions& o) {
    // Looked up by the present name, since a new name is set only on the local copy further down.
    auto current = quarl::GetResource(ctx.server, "image", o.updateImageOldNameFlag);
    if (!current) {
        fmt::print(ctx.out, "Failed to get current configuration for {}: {}\n", o.updateImageOldNameFlag,
                   current.error().text());
        return 1;
    }
    quarl::Image image;
    // A record that cannot be read ends the update here, before anything is sent, so a half-filled
    // image is not written back.
    if (auto st = quarl::readJsonExact(*current, image); !st) {
        fmt::print(ctx.out, "Failed to unmarshal current image json data: {}\n", st.error().text());
        return 1;
    }
    // An empty --desc clears the description; an empty --new keeps the name.
    if (o.updateImageDescFlag) image.Description = *o.updateImageDescFlag;
    if (o.updateImageNameFlag && !o.updateImageNameFlag->empty()) image.Name = *o.updateImageNameFlag;
    // With neither --new nor --desc given, the record is still sent, with no field changed by this
    // function.
    auto body = quarl::writeJson(image, quarl::JsonStyle::Compact);
    if (!body) {
        fmt::print(ctx.out, "Failed to marshal data: {}\n", body.error().text());
        return 1;
    }
    if (auto st = quarl::UpdateResource(ctx.server, "image", *body, false); !st) {
        fmt::print(ctx.out, "Failed to update image: {}\n", st.error().text());
        return 1;
    }
    // Names the image as it is now called: "-n rocky-9 -m rocky-9.4" reports rocky-9.4.
    fmt::print(ctx.out, "Image {} updated successfully\n", image.Name);
    return 0;
}

quarl::ImageParse parseRequest(const AddOptions& o) {
    // Options the user left out go into the request as empty strings; no defaults are filled in
    // here.
    return quarl::ImageParse{
        .Description = o.addImageDescFlag,
        .ImageId = o.addImageIDFlag,
        .Name = o.addImageNameFlag,
        .Type = o.addImageTypeFlag,
        .UserData = o.addImageUserDataFlag,
        .User = o.addImageUserFlag,
        .Key = o.addImageKeyPemFlag,
    };
}

// Turns down an empty name or ID, such as -n "" beside a filled -i. addImage does not test them
// again, so it relies on this check having run.
bool requireNameAndID(RunContext& ctx, const AddOptions& o) {
    if (!o.addImageNameFlag.empty() && !o.addImageIDFlag.empty()) return true;
    ctx.out << "Must specify both new image name and image ID to be parsed." << std::flush;
    return false;
}

/// Has the head node parse the AMI into the image library as a job and, unless
/// told not to, waits for the job to end.
int addImage(RunContext& ctx, const AddOptions& o) {
    auto body = quarl::writeJson(parseRequest(o), quarl::JsonStyle::Compact);
    if (!body) {
        fmt::print(ctx.out, "Failed to marshal image request: {}\n", body.error().text());
        return 1;
    }
    fmt::print(ctx.out, "Parsing image {}\n", o.addImageNameFlag);
    // Flushed so that the line is on screen while the request is under way.
    ctx.out.flush();
    auto jobID = quarl::AddResourceWithTaskID(ctx.server, "veltro/parse", *body);
    if (!jobID) {
        fmt::print(ctx.out, "Failed to submit parse job to the Quarl head node: {}\n", jobID.error().text());
        return 1;
    }
    // Success here means only that the job was accepted; the image may not be there yet, and a
    // later failure of the job does not show in the exit status.
    if (!o.addWaitForJobFlag) {
        fmt::print(ctx.out, "Successfully submitted image parse job to the Quarl head node: {}\n", *jobID);
        return 0;
    }
    fmt::print(ctx.out, "Image parse job ID: {}\n", *jobID);
    // The job ID has to be out before the wait starts, so that the user can still tell which job
    // it was if the wait is cut short.
    ctx.out.flush();
    // Waiting gets ctx.out as well, so anything it writes comes after the job ID. An error gives
    // exit status 1, though the job had been submitted.
    if (auto st = quarl::WaitForTaskID(ctx.server, *jobID, ctx.out); !st) {
        fmt::print(ctx.out, "Error while waiting for job to complete: {}\n", st.error().text());
        return 1;
    }
    fmt::print(ctx.out, "Successfully added image {}\n", o.addImageNameFlag);
    return 0;
}

}  // namespace

// Each flag writes to the option field its member pointer names, and the action reads that same
// field. The examples set here are replaced by those in the table of examples.cpp once
// attachExamples runs on the tree, so a changed example has to be changed there too.
Command imageCommand() {
    Command getImageCmd = command(Spec<GetOptions>{
        .word = "get",
        .shortHelp = "Get all images in the Quarl",
        .examples = "vesk image get\nvesk image get -n rocky-9 -y",
        .options = {text("name", 'n', &GetOptions::imageGetName, "Image name").completes(ValueHint::ImageNames),
                    flag("yaml", 'y', &GetOptions::imageGetYaml, "Get image as yaml")},
        .action = getImage,
    });
    Command rmImageCmd = command(Spec<RmOptions>{
        .word = "rm",
        .shortHelp = "Remove an image",
        .examples = "vesk image rm -n rocky-9",
        .options = {text("name", 'n', &RmOptions::rmImgName, "Name of the image to remove")
                        .required()
                        .completes(ValueHint::ImageNames)},
        .preRun = requireText(&RmOptions::rmImgName, "Must specify name of image to remove.\n"),
        .action = rmImage,
    });
    Command updateImageCmd = command(Spec<UpdateOptions>{
        .word = "update",
        .shortHelp = "Update an image name or description",
        .examples = "vesk image update -n rocky-9 -m rocky-9.4\nvesk image update -n rocky-9 -d \"Rocky Linux 9\"",
        .options = {text("new", 'm', &UpdateOptions::updateImageNameFlag, "New name for the image"),
                    text("desc", 'd', &UpdateOptions::updateImageDescFlag, "New description for the image"),
                    text("name", 'n', &UpdateOptions::updateImageOldNameFlag, "Name of the image to update")
                        .required()
                        .completes(ValueHint::ImageNames)},
        .preRun = requireText(&UpdateOptions::updateImageOldNameFlag, "Must specify name of the image to update..\n"),
        .action = updateImage,
    });
    Command addImageCmd = command(Spec<AddOptions>{
        .word = "add",
        .shortHelp = "Parse an AMI and add the image to the image library",
        .examples = "vesk image add -n alma-9 -i ami-0123456789abcdef0\n"
                    "vesk image add -n alma-9 -i ami-0123456789abcdef0 -w=false",
        .options = {text("desc", 'd', &AddOptions::addImageDescFlag, "Description for the image"),
                    text("id", 'i', &AddOptions::addImageIDFlag, "The AMI ID to parse").required(),
                    text("name", 'n', &AddOptions::addImageNameFlag, "Name of the image").required(),
                    text("type", 't', &AddOptions::addImageTypeFlag, "Underlying image file format"),
                    text("data", 'b', &AddOptions::addImageUserDataFlag, "Custom user data provided to configure the AMI"),
                    text("user", 'u', &AddOptions::addImageUserFlag, "User name for access to the AMI"),
                    text("key", 'k', &AddOptions::addImageKeyPemFlag, "User private key for access to the AMI")
                        .completes(ValueHint::File),
                    flag("wait", 'w', &AddOptions::addWaitForJobFlag, "Wait for the job to complete")},
        .preRun = requireNameAndID,
        .action = addImage,
    });
    // The four commands are moved into the group, so the locals must not be used after this.
    return group("image", "Add, update, remove, and list images", "",
                 "vesk image get -y\nvesk image add -n alma-9 -i ami-0123456789abcdef0",
                 listOf(std::move(getImageCmd), std::move(rmImageCmd), std::move(updateImageCmd),
                        std::move(addImageCmd)));
}

}  // namespace vesk::cmd
