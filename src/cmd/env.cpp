#include <fmt/format.h>
#include <fmt/ostream.h>

#include <ostream>
#include <string>
#include <string_view>

#include "cmd/groups.h"
#include "cmd/options.h"
#include "cmd/record_io.h"
#include "cmd/root.h"
#include "quarl/input_file.h"
#include "quarl/records.h"
#include "quarl/resources.h"

namespace vesk::cmd {
namespace {

std::string envGetName;
bool envGetYaml = false;
std::string updateEnvPath;
std::string envPathFlag;
std::string rmEnvName;

int getEnv(Invocation& inv) {
    setBaseAddress(inv.out);
    auto body = envGetName.empty() ? quarl::GetResource(server, "envs", "")
                                   : quarl::GetResource(server, "env", envGetName);
    if (!body) {
        fmt::print(inv.out, "Failed to get environments: {}\n", body.error().text());
        return 1;
    }
    constexpr std::string_view unmarshalFailure = "Failed to unmarshal environment json data: {}\n";
    return envGetName.empty() ? printRecord<quarl::Environments>(inv.out, *body, envGetYaml, unmarshalFailure)
                              : printRecord<quarl::Environment>(inv.out, *body, envGetYaml, unmarshalFailure);
}

int updateEnv(Invocation& inv) {
    setBaseAddress(inv.out);
    quarl::Environment env;
    auto body = fileBody(inv.out, quarl::ReadEnvFile, updateEnvPath, env, "Failed to read input file: {}\n",
                         "Failed to marshal data: {}\n");
    if (!body) return 1;
    if (auto st = quarl::UpdateResource(server, "env", *body, false); !st) {
        fmt::print(inv.out, "Failed to update environment: {}\n", st.error().text());
        return 1;
    }
    fmt::print(inv.out, "Environment {} updated successfully\n", env.EnvName);
    return 0;
}

int addEnv(Invocation& inv) {
    setBaseAddress(inv.out);
    quarl::Environment env;
    auto body = fileBody(inv.out, quarl::ReadEnvFile, envPathFlag, env, "Failed to read environment input file: {}\n",
                         "Failed to marshal data: {}\n");
    if (!body) return 1;
    if (auto st = quarl::AddResource(server, "env", *body); !st) {
        fmt::print(inv.out, "Failed to add new environment: {}\n", st.error().text());
        return 1;
    }
    inv.out << "Environment added successfully\n";
    return 0;
}

int rmEnv(Invocation& inv) {
    setBaseAddress(inv.out);
    if (auto st = quarl::RemoveResource(server, "env", rmEnvName); !st) {
        fmt::print(inv.out, "Failed to remove environment: {}\n", st.error().text());
        return 1;
    }
    fmt::print(inv.out, "Removed environment {} successfully\n", rmEnvName);
    return 0;
}

}  // namespace

Command envCommand() {
    Command getEnvCmd{
        .word = "get",
        .short_help = "Get all environments in the Quarl",
        .options = listOf(textOption("name", 'n', &envGetName, "Environment name"),
                          boolOption("yaml", 'y', &envGetYaml, false, "Get environment as yaml")),
        .action = getEnv,
    };
    Command updateEnvCmd{
        .word = "update",
        .short_help = "Update an environment in the Quarl",
        .options = listOf(required(textOption("path", 'p', &updateEnvPath, "Path to the environment json file"))),
        .pre_run = requireText(updateEnvPath, "Must specify the path to the updated environment json file.\n"),
        .action = updateEnv,
    };
    Command addEnvCmd{
        .word = "add",
        .short_help = "Add a new environment to Rivlo Quarl",
        .options = listOf(required(textOption("path", 'p', &envPathFlag, "Path to new environment json file"))),
        .pre_run = requireText(envPathFlag, "Must specify the path to the new environment json file.\n"),
        .action = addEnv,
    };
    Command rmEnvCmd{
        .word = "rm",
        .short_help = "Remove an environment",
        .options = listOf(required(textOption("name", 'n', &rmEnvName, "Name of environment to remove"))),
        .pre_run = requireText(rmEnvName, "Must specify name of the environment to remove.\n"),
        .action = rmEnv,
    };
    return Command{
        .word = "env",
        .short_help = "Add, edit, remove, and list environments.",
        .children = listOf(std::move(getEnvCmd), std::move(updateEnvCmd), std::move(addEnvCmd), std::move(rmEnvCmd)),
    };
}

}  // namespace vesk::cmd
