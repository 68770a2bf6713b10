#include <fmt/format.h>
#include <fmt/ostream.h>

#include <ostream>
#include <string>
#include <string_view>

#include "cmd/groups.h"
#include "cmd/options.h"
#include "cmd/record_io.h"
#include "cmd/root.h"
#include "quarl/error.h"
#include "quarl/input_file.h"
#include "quarl/records.h"
#include "quarl/resources.h"

namespace vesk::cmd {
namespace {

std::string profGetName;
bool profGetYaml = false;
std::string pathFlag;
bool forceFlag = false;
std::string rmProfName;
std::string newProfilePath;

// The head node answers 405 when a profile cannot change in its present state.
constexpr std::string_view kRefusedInState = "status code: 405";

int getProfile(Invocation& inv) {
    setBaseAddress(inv.out);
    auto body = profGetName.empty() ? quarl::GetResource(server, "profiles", "")
                                    : quarl::GetResource(server, "profile", profGetName);
    if (!body) {
        fmt::print(inv.out, "Failed to get profile(s): {}\n", body.error().text());
        return 1;
    }
    constexpr std::string_view unmarshalFailure = "Failed to unmarshal profile json data: {}\n";
    return profGetName.empty() ? printRecord<quarl::Profiles>(inv.out, *body, profGetYaml, unmarshalFailure)
                               : printRecord<quarl::Profile>(inv.out, *body, profGetYaml, unmarshalFailure);
}

/// Forcing drains the whole profile, so only the superuser may ask for it.
quarl::Status validateUpdate() {
    if (forceFlag && usr.Uid != "0") return quarl::fail("must be superuser to force profile update");
    return {};
}

int updateProfile(Invocation& inv) {
    setBaseAddress(inv.out);
    if (auto st = validateUpdate(); !st) {
        inv.out << st.error().text() << "\n";
        return 1;
    }
    quarl::Profile profile;
    auto body = fileBody(inv.out, quarl::ReadProfileFile, pathFlag, profile, "Failed to read input file: {}\n",
                         "failed to marshal data: {}\n");
    if (!body) return 1;
    if (auto st = quarl::UpdateResource(server, "profile", *body, forceFlag); !st) {
        if (st.error().text().contains(kRefusedInState))
            inv.out << "Unable to update profile in its current state. Use the \"-f\" flag to force update. "
                       "Note, this will drain the entire profile!\n";
        else
            fmt::print(inv.out, "failed to update profile: {}\n", st.error().text());
        return 1;
    }
    inv.out << "Profile updated successfully\n";
    return 0;
}

int rmProfile(Invocation& inv) {
    setBaseAddress(inv.out);
    if (auto st = quarl::RemoveResource(server, "profile", rmProfName); !st) {
        fmt::print(inv.out, "Failed to remove profile: {}\n", st.error().text());
        return 1;
    }
    fmt::print(inv.out, "Removed profile {} successfully!\n", rmProfName);
    return 0;
}

int addProfile(Invocation& inv) {
    setBaseAddress(inv.out);
    quarl::Profile profile;
    auto body = fileBody(inv.out, quarl::ReadProfileFile, newProfilePath, profile, "Failed to read input file: {}\n",
                         "failed to marshal data: {}\n");
    if (!body) return 1;
    if (auto st = quarl::AddResource(server, "profile", *body); !st) {
        fmt::print(inv.out, "Failed to add new profile: {}\n", st.error().text());
        return 1;
    }
    inv.out << "New profile added successfully\n";
    return 0;
}

}  // namespace

Command profileCommand() {
    Command profileGetCmd{
        .word = "get",
        .short_help = "Get all profiles in the Quarl",
        .options = listOf(textOption("name", 'n', &profGetName, "Profile name"),
                          boolOption("yaml", 'y', &profGetYaml, false, "Get profile as yaml")),
        .action = getProfile,
    };
    Command updateProfileCmd{
        .word = "update",
        .short_help = "Update a profile",
        .options = listOf(required(textOption("path", 'p', &pathFlag, "Path to profile json file")),
                          boolOption("force", 'f', &forceFlag, false, "Force the update - drains the entire profile")),
        .pre_run = requireText(pathFlag, "Must specify path to the updated profile json file.\n"),
        .action = updateProfile,
    };
    Command rmProfileCmd{
        .word = "rm",
        .short_help = "Remove a profile",
        .options = listOf(required(textOption("name", 'n', &rmProfName, "Profile to remove"))),
        .pre_run = requireText(rmProfName, "Must specify profile name to remove.\n"),
        .action = rmProfile,
    };
    Command addProfileCmd{
        .word = "add",
        .short_help = "Add a new profile",
        .options = listOf(required(textOption("path", 'p', &newProfilePath, "Path to profile json file"))),
        .pre_run = requireText(newProfilePath, "Must specify path to the new profile json file.\n"),
        .action = addProfile,
    };
    return Command{
        .word = "profile",
        .short_help = "Get available profiles or get profile by name",
        .long_help = "Profile (vesk profile) gets all profiles in the Quarl.\n"
                     "Users are also able to get a profile by name (vesk profile get -n <prof-name>)",
        .children = listOf(std::move(profileGetCmd), std::move(updateProfileCmd), std::move(rmProfileCmd),
                           std::move(addProfileCmd)),
    };
}

}  // namespace vesk::cmd
