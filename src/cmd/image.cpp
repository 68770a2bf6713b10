#include <fmt/format.h>
#include <fmt/ostream.h>

#include <ostream>
#include <string>
#include <string_view>

#include "cmd/groups.h"
#include "cmd/options.h"
#include "cmd/record_io.h"
#include "cmd/root.h"
#include "quarl/codec.h"
#include "quarl/jobs.h"
#include "quarl/records.h"
#include "quarl/visible.h"
#include "quarl/resources.h"

namespace vesk::cmd {
namespace {

std::string imageGetName;
bool imageGetYaml = false;
std::string rmImgName;
std::string updateImageNameFlag;
std::string updateImageDescFlag;
std::string updateImageOldNameFlag;
std::string addImageDescFlag;
std::string addImageIDFlag;
std::string addImageNameFlag;
std::string addImageTypeFlag;
std::string addImageUserDataFlag;
std::string addImageUserFlag;
std::string addImageKeyPemFlag;
bool addWaitForJobFlag = true;

int getImage(Invocation& inv) {
    setBaseAddress(inv.out);
    auto body = imageGetName.empty() ? quarl::GetResource(server, "images", "")
                                     : quarl::GetResource(server, "image", imageGetName);
    if (!body) {
        fmt::print(inv.out, "Failed to get image(s): {}\n", body.error().text());
        return 1;
    }
    constexpr std::string_view unmarshalFailure = "Failed to unmarshal image json data: {}\n";
    return imageGetName.empty() ? printRecord<quarl::Images>(inv.out, *body, imageGetYaml, unmarshalFailure)
                                : printRecord<quarl::Image>(inv.out, *body, imageGetYaml, unmarshalFailure);
}

int rmImage(Invocation& inv) {
    setBaseAddress(inv.out);
    if (auto st = quarl::RemoveResource(server, "image", rmImgName); !st) {
        fmt::print(inv.out, "Failed to remove image {}: {}\n", rmImgName, st.error().text());
        return 1;
    }
    fmt::print(inv.out, "Removed image {} successfully\n", rmImgName);
    return 0;
}

/// Fetches the image's present record, changes what the options ask for and
/// sends the whole record back, so fields the user did not name stay as they are.
int updateImage(Invocation& inv) {
    setBaseAddress(inv.out);
    auto current = quarl::GetResource(server, "image", updateImageOldNameFlag);
    if (!current) {
        fmt::print(inv.out, "Failed to get current configuration for {}: {}\n", updateImageOldNameFlag,
                   current.error().text());
        return 1;
    }
    quarl::Image image;
    if (auto st = quarl::readJsonExact(*current, image); !st) {
        fmt::print(inv.out, "Failed to unmarshal current image json data: {}\n", st.error().text());
        return 1;
    }
    // An empty --desc clears the description; an empty --new keeps the name.
    if (inv.wasGiven("desc")) image.Description = updateImageDescFlag;
    if (inv.wasGiven("new") && !updateImageNameFlag.empty()) image.Name = updateImageNameFlag;
    auto body = quarl::writeJson(image, quarl::JsonStyle::Compact);
    if (!body) {
        fmt::print(inv.out, "Failed to marshal data: {}\n", body.error().text());
        return 1;
    }
    if (auto st = quarl::UpdateResource(server, "image", *body, false); !st) {
        fmt::print(inv.out, "Failed to update image: {}\n", st.error().text());
        return 1;
    }
    fmt::print(inv.out, "Image {} updated successfully\n", quarl::visible(image.Name));
    return 0;
}

quarl::ImageParse parseRequest() {
    return quarl::ImageParse{
        .Description = addImageDescFlag,
        .ImageId = addImageIDFlag,
        .Name = addImageNameFlag,
        .Type = addImageTypeFlag,
        .UserData = addImageUserDataFlag,
        .User = addImageUserFlag,
        .Key = addImageKeyPemFlag,
    };
}

bool requireNameAndID(Invocation& inv) {
    if (!addImageNameFlag.empty() && !addImageIDFlag.empty()) return true;
    inv.out << "Must specify both new image name and image ID to be parsed." << std::flush;
    return false;
}

/// Has the head node parse the AMI into the image library as a job and, unless
/// told not to, waits for the job to end.
int addImage(Invocation& inv) {
    setBaseAddress(inv.out);
    auto body = quarl::writeJson(parseRequest(), quarl::JsonStyle::Compact);
    if (!body) {
        fmt::print(inv.out, "Failed to marshal image request: {}\n", body.error().text());
        return 1;
    }
    fmt::print(inv.out, "Parsing image {}\n", addImageNameFlag);
    inv.out.flush();
    auto jobID = quarl::AddResourceWithTaskID(server, "veltro/parse", *body);
    if (!jobID) {
        fmt::print(inv.out, "Failed to submit parse job to the Quarl head node: {}\n", jobID.error().text());
        return 1;
    }
    if (!addWaitForJobFlag) {
        fmt::print(inv.out, "Successfully submitted image parse job to the Quarl head node: {}\n",
                   quarl::visible(*jobID));
        return 0;
    }
    fmt::print(inv.out, "Image parse job ID: {}\n", quarl::visible(*jobID));
    inv.out.flush();
    if (auto st = quarl::WaitForTaskID(server, *jobID, inv.out); !st) {
        fmt::print(inv.out, "Error while waiting for job to complete: {}\n", st.error().text());
        return 1;
    }
    fmt::print(inv.out, "Successfully added image {}\n", addImageNameFlag);
    return 0;
}

}  // namespace

Command imageCommand() {
    Command getImageCmd{
        .word = "get",
        .short_help = "Get all images in the Quarl",
        .options = listOf(textOption("name", 'n', &imageGetName, "Image name"),
                          boolOption("yaml", 'y', &imageGetYaml, false, "Get image as yaml")),
        .action = getImage,
    };
    Command rmImageCmd{
        .word = "rm",
        .short_help = "Remove an image",
        .options = listOf(required(textOption("name", 'n', &rmImgName, "Name of the image to remove"))),
        .pre_run = requireText(rmImgName, "Must specify name of image to remove.\n"),
        .action = rmImage,
    };
    Command updateImageCmd{
        .word = "update",
        .short_help = "Update an image name or description",
        .options = listOf(textOption("new", 'm', &updateImageNameFlag, "New name for the image"),
                          textOption("desc", 'd', &updateImageDescFlag, "New description for the image"),
                          required(textOption("name", 'n', &updateImageOldNameFlag, "Name of the image to update"))),
        .pre_run = requireText(updateImageOldNameFlag, "Must specify name of the image to update..\n"),
        .action = updateImage,
    };
    Command addImageCmd{
        .word = "add",
        .short_help = "Parse an AMI and add the image to the image library",
        .options = listOf(textOption("desc", 'd', &addImageDescFlag, "Description for the image"),
                          required(textOption("id", 'i', &addImageIDFlag, "The AMI ID to parse")),
                          required(textOption("name", 'n', &addImageNameFlag, "Name of the image")),
                          textOption("type", 't', &addImageTypeFlag, "Underlying image file format"),
                          textOption("data", 'b', &addImageUserDataFlag, "Custom user data provided to configure the AMI"),
                          textOption("user", 'u', &addImageUserFlag, "User name for access to the AMI"),
                          textOption("key", 'k', &addImageKeyPemFlag, "User private key for access to the AMI"),
                          boolOption("wait", 'w', &addWaitForJobFlag, true, "Wait for the job to complete")),
        .pre_run = requireNameAndID,
        .action = addImage,
    };
    return Command{
        .word = "image",
        .short_help = "Add, update, remove, and list images",
        .children = listOf(std::move(getImageCmd), std::move(rmImageCmd), std::move(updateImageCmd),
                           std::move(addImageCmd)),
    };
}

}  // namespace vesk::cmd
