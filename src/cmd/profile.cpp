/*
 * Runs the profile commands: get, update, rm and add. profileCommand ties each command's option
 * struct to one action function, which receives the filled struct and the RunContext. An action
 * makes one request through quarl's resource calls on ctx.server and writes both results and
 * failures to ctx.out. It returns 0 on success and 1 on failure. Update and add first turn the
 * input file into a JSON body with fileBody, so a file that cannot be read never leads to a
 * request.
 */
#include <fmt/format.h>
#include <fmt/ostream.h>

#include <ostream>
#include <string>
#include <string_view>

#include "cmd/groups.h"
#include "cmd/record_io.h"
#include "cmd/root.h"
#include "quarl/error.h"
#include "quarl/input_file.h"
#include "quarl/records.h"
#include "quarl/resources.h"

namespace vesk::cmd {
namespace {

// An empty profGetName means that no name was given, and getProfile takes that as a request for
// the whole list.
struct GetOptions {
    std::string profGetName;
    bool profGetYaml = false;
};
struct UpdateOptions {
    std::string pathFlag;
    bool forceFlag = false;
};
struct RmOptions {
    std::string rmProfName;
};
struct AddOptions {
    std::string newProfilePath;
};

// The head node answers 405 when a profile cannot change in its present state.
constexpr std::string_view kRefusedInState = "status code: 405";

// The name decides two things that must agree: which resource is fetched and which record type
// decodes it. With "-n gpu" it asks for "profile" with "gpu" and decodes one quarl::Profile;
// without a name it asks for "profiles" and decodes quarl::Profiles.
int getProfile(RunContext& ctx, const GetOptions& o) {
    auto body = o.profGetName.empty() ? quarl::GetResource(ctx.server, "profiles", "")
                                    : quarl::GetResource(ctx.server, "profile", o.profGetName);
    if (!body) {
        fmt::print(ctx.out, "Failed to get profile(s): {}\n", body.error().text());
        return 1;
    }
    constexpr std::string_view unmarshalFailure = "Failed to unmarshal profile json data: {}\n";
    // Tests the same condition as the request above. Changing one without the other would decode a
    // list as a single record or the reverse.
    return o.profGetName.empty() ? printRecord<quarl::Profiles>(ctx.out, *body, o.profGetYaml, unmarshalFailure)
                               : printRecord<quarl::Profile>(ctx.out, *body, o.profGetYaml, unmarshalFailure);
}

/// Forcing drains the whole profile, so only the superuser may ask for it.
quarl::Status validateUpdate(const UpdateOptions& o, const Account& usr) {
    // Uid is the numeric user id as text, so the superuser is compared as "0". An update without
    // force passes for every user.
    if (o.forceFlag && usr.Uid != "0") return quarl::fail("must be superuser to force profile update");
    return {};
}

// The force check comes first, so a refused user gets the answer before the file is read or the
// head node is contacted.
int updateProfile(RunContext& ctx, const UpdateOptions& o) {
    if (auto st = validateUpdate(o, ctx.account); !st) {
        ctx.out << st.error().text() << "\n";
        return 1;
    }
    quarl::Profile profile;
    auto body = fileBody(ctx.out, quarl::ReadProfileFile, o.pathFlag, profile, "Failed to read input file: {}\n",
                         "failed to marshal data: {}\n");
    // fileBody has already printed the reason, so nothing is added here.
    if (!body) return 1;
    if (auto st = quarl::UpdateResource(ctx.server, "profile", *body, o.forceFlag); !st) {
        // The refusal is recognised only by searching the error's text, so this branch depends on
        // the wording in kRefusedInState. If that wording changed, the failure would still be
        // reported, but through the general message and without the hint about "-f".
        if (st.error().text().contains(kRefusedInState))
            ctx.out << "Unable to update profile in its current state. Use the \"-f\" flag to force update. "
                       "Note, this will drain the entire profile!\n";
        else
            fmt::print(ctx.out, "failed to update profile: {}\n", st.error().text());
        return 1;
    }
    ctx.out << "Profile updated successfully\n";
    return 0;
}

// Sends the name alone: no input file is read and no confirmation is asked before the request.
int rmProfile(RunContext& ctx, const RmOptions& o) {
    if (auto st = quarl::RemoveResource(ctx.server, "profile", o.rmProfName); !st) {
        fmt::print(ctx.out, "Failed to remove profile: {}\n", st.error().text());
        return 1;
    }
    fmt::print(ctx.out, "Removed profile {} successfully!\n", o.rmProfName);
    return 0;
}

// Prepares its body as updateProfile does, with the same reader and failure texts, but has no
// force option and so no check of the account.
int addProfile(RunContext& ctx, const AddOptions& o) {
    quarl::Profile profile;
    auto body = fileBody(ctx.out, quarl::ReadProfileFile, o.newProfilePath, profile, "Failed to read input file: {}\n",
                         "failed to marshal data: {}\n");
    if (!body) return 1;
    if (auto st = quarl::AddResource(ctx.server, "profile", *body); !st) {
        fmt::print(ctx.out, "Failed to add new profile: {}\n", st.error().text());
        return 1;
    }
    ctx.out << "New profile added successfully\n";
    return 0;
}

}  // namespace

// Each Spec names its option struct as a template argument, and the member pointers in its options
// say which field receives the value. A field, its option and the action's parameter type
// therefore have to change together.
Command profileCommand() {
    Command profileGetCmd = command(Spec<GetOptions>{
        .word = "get",
        .shortHelp = "Get all profiles in the Quarl",
        .examples = "vesk profile get\nvesk profile get -n gpu -y",
        .options = {text("name", 'n', &GetOptions::profGetName, "Profile name").completes(ValueHint::ProfileNames),
                    flag("yaml", 'y', &GetOptions::profGetYaml, "Get profile as yaml")},
        .action = getProfile,
    });
    Command updateProfileCmd = command(Spec<UpdateOptions>{
        .word = "update",
        .shortHelp = "Update a profile",
        .examples = "vesk profile update -p gpu.yaml\nvesk profile update -p gpu.yaml --force",
        .options = {text("path", 'p', &UpdateOptions::pathFlag, "Path to profile json file")
                        .required()
                        .completes(ValueHint::File),
                    flag("force", 'f', &UpdateOptions::forceFlag, "Force the update - drains the entire profile")},
        .preRun = requireText(&UpdateOptions::pathFlag, "Must specify path to the updated profile json file.\n"),
        .action = updateProfile,
    });
    Command rmProfileCmd = command(Spec<RmOptions>{
        .word = "rm",
        .shortHelp = "Remove a profile",
        .examples = "vesk profile rm -n gpu",
        .options = {text("name", 'n', &RmOptions::rmProfName, "Profile to remove")
                        .required()
                        .completes(ValueHint::ProfileNames)},
        .preRun = requireText(&RmOptions::rmProfName, "Must specify profile name to remove.\n"),
        .action = rmProfile,
    });
    Command addProfileCmd = command(Spec<AddOptions>{
        .word = "add",
        .shortHelp = "Add a new profile",
        .examples = "vesk profile add -p examples/profile.yaml",
        .options = {text("path", 'p', &AddOptions::newProfilePath, "Path to profile json file")
                        .required()
                        .completes(ValueHint::File)},
        .preRun = requireText(&AddOptions::newProfilePath, "Must specify path to the new profile json file.\n"),
        .action = addProfile,
    });
    // The four commands are moved into the group, so the local variables must not be used after
    // this call.
    return group("profile", "Get available profiles or get profile by name",
                 "Profile (vesk profile) gets all profiles in the Quarl.\n"
                 "Users are also able to get a profile by name (vesk profile get -n <prof-name>)",
                 "vesk profile get -n gpu -y\nvesk profile update -p gpu.yaml -f",
                 listOf(std::move(profileGetCmd), std::move(updateProfileCmd), std::move(rmProfileCmd),
                        std::move(addProfileCmd)));
}

}  // namespace vesk::cmd
