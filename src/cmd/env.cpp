/*
 * Implements the env command group: listing, updating, adding and removing environments through
 * the resource calls on ctx.server. envCommand describes each subcommand by a Spec that ties its
 * flags to the fields of an options struct and names the function to run. That function receives
 * the filled struct, makes its request and returns 0 on success or 1 on failure. Update and add
 * first turn an input file into a request body, and send nothing if that fails. Messages of
 * success and failure both go to ctx.out.
 */
#include <fmt/format.h>
#include <fmt/ostream.h>

#include <ostream>
#include <string>
#include <string_view>

#include "cmd/groups.h"
#include "cmd/record_io.h"
#include "cmd/root.h"
#include "quarl/input_file.h"
#include "quarl/records.h"
#include "quarl/resources.h"

namespace vesk::cmd {
namespace {

// An empty envGetName means that no name was given, which getEnv takes as a request for all
// environments.
struct GetOptions {
    std::string envGetName;
    bool envGetYaml = false;
};
struct UpdateOptions {
    std::string updateEnvPath;
};
struct AddOptions {
    std::string envPathFlag;
};
struct RmOptions {
    std::string rmEnvName;
};

// The name decides twice: which resource is read ("envs" for all, "env" for one) and which record
// type the answer is parsed as. The two choices must agree, or the body would be read as the wrong
// type.
int getEnv(RunContext& ctx, const GetOptions& o) {
    auto body = o.envGetName.empty() ? quarl::GetResource(ctx.server, "envs", "")
                                   : quarl::GetResource(ctx.server, "env", o.envGetName);
    if (!body) {
        fmt::print(ctx.out, "Failed to get environments: {}\n", body.error().text());
        return 1;
    }
    constexpr std::string_view unmarshalFailure = "Failed to unmarshal environment json data: {}\n";
    return o.envGetName.empty() ? printRecord<quarl::Environments>(ctx.out, *body, o.envGetYaml, unmarshalFailure)
                              : printRecord<quarl::Environment>(ctx.out, *body, o.envGetYaml, unmarshalFailure);
}

int updateEnv(RunContext& ctx, const UpdateOptions& o) {
    quarl::Environment env;
    // fileBody gets the output and both failure messages, so only the exit status is left to
    // settle here when it gives no body.
    auto body = fileBody(ctx.out, quarl::ReadEnvFile, o.updateEnvPath, env, "Failed to read input file: {}\n",
                         "Failed to marshal data: {}\n");
    if (!body) return 1;
    if (auto st = quarl::UpdateResource(ctx.server, "env", *body, false); !st) {
        fmt::print(ctx.out, "Failed to update environment: {}\n", st.error().text());
        return 1;
    }
    // The name shown comes from the input file, as this command has no option for a name.
    fmt::print(ctx.out, "Environment {} updated successfully\n", env.EnvName);
    return 0;
}

// Follows the same path as updateEnv, but sends the body with AddResource and confirms without
// naming the environment.
int addEnv(RunContext& ctx, const AddOptions& o) {
    quarl::Environment env;
    auto body = fileBody(ctx.out, quarl::ReadEnvFile, o.envPathFlag, env, "Failed to read environment input file: {}\n",
                         "Failed to marshal data: {}\n");
    if (!body) return 1;
    if (auto st = quarl::AddResource(ctx.server, "env", *body); !st) {
        fmt::print(ctx.out, "Failed to add new environment: {}\n", st.error().text());
        return 1;
    }
    ctx.out << "Environment added successfully\n";
    return 0;
}

// Sends the removal straight away, with no question to the user and no lookup beforehand.
int rmEnv(RunContext& ctx, const RmOptions& o) {
    if (auto st = quarl::RemoveResource(ctx.server, "env", o.rmEnvName); !st) {
        fmt::print(ctx.out, "Failed to remove environment: {}\n", st.error().text());
        return 1;
    }
    fmt::print(ctx.out, "Removed environment {} successfully\n", o.rmEnvName);
    return 0;
}

}  // namespace

// Each Spec is bound to one options type, so its member pointers and its action must all use that
// same struct. A new subcommand needs its own struct, a Spec and a place in the list at the end.
Command envCommand() {
    Command getEnvCmd = command(Spec<GetOptions>{
        .word = "get",
        .shortHelp = "Get all environments in the Quarl",
        .examples = "vesk env get\nvesk env get -n prod -y",
        .options = {text("name", 'n', &GetOptions::envGetName, "Environment name").completes(ValueHint::EnvNames),
                    flag("yaml", 'y', &GetOptions::envGetYaml, "Get environment as yaml")},
        .action = getEnv,
    });
    // The path is demanded twice: required() marks the option itself, and preRun supplies this
    // command's own message. The add and rm commands do the same with their options.
    Command updateEnvCmd = command(Spec<UpdateOptions>{
        .word = "update",
        .shortHelp = "Update an environment in the Quarl",
        .examples = "vesk env update -p prod.yaml",
        .options = {text("path", 'p', &UpdateOptions::updateEnvPath, "Path to the environment json file")
                        .required()
                        .completes(ValueHint::File)},
        .preRun = requireText(&UpdateOptions::updateEnvPath,
                               "Must specify the path to the updated environment json file.\n"),
        .action = updateEnv,
    });
    Command addEnvCmd = command(Spec<AddOptions>{
        .word = "add",
        .shortHelp = "Add a new environment to Rivlo Quarl",
        .examples = "vesk env add -p examples/env.yaml",
        .options = {text("path", 'p', &AddOptions::envPathFlag, "Path to new environment json file")
                        .required()
                        .completes(ValueHint::File)},
        .preRun = requireText(&AddOptions::envPathFlag, "Must specify the path to the new environment json file.\n"),
        .action = addEnv,
    });
    Command rmEnvCmd = command(Spec<RmOptions>{
        .word = "rm",
        .shortHelp = "Remove an environment",
        .examples = "vesk env rm -n prod",
        .options = {text("name", 'n', &RmOptions::rmEnvName, "Name of environment to remove")
                        .required()
                        .completes(ValueHint::EnvNames)},
        .preRun = requireText(&RmOptions::rmEnvName, "Must specify name of the environment to remove.\n"),
        .action = rmEnv,
    });
    // The commands are moved into the group, so the local variables must not be used after this.
    return group("env", "Add, edit, remove, and list environments.", "",
                 "vesk env get\nvesk env add -p examples/env.yaml",
                 listOf(std::move(getEnvCmd), std::move(updateEnvCmd), std::move(addEnvCmd), std::move(rmEnvCmd)));
}

}  // namespace vesk::cmd
