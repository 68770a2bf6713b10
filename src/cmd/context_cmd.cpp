// `vesk context`: list, show, choose, add and remove the named head nodes.
#include <fmt/format.h>
#include <fmt/ostream.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <istream>
#include <ostream>

#include "cmd/context_output.h"
#include "cmd/context_rows.h"
#include "cmd/context_settings.h"
#include "cmd/groups.h"
#include "cmd/output.h"
#include "quarl/json_writer.h"
#include "quarl/staged_file.h"

namespace vesk::cmd {
namespace {

namespace fs = std::filesystem;

// The directories hold private keys: owner only.
constexpr mode_t kPrivateDirMode = 0700;

// Carries out the subcommands that manage contexts, each of which is a directory with an address
// file in it, while a separate file names the current one. An action first checks its name
// argument, and where the context has to be there already, its directory; these helpers print the
// reason themselves, so the action just returns 1. Files are written through a staged file and
// directories are made owner-only. contextCommand ties the actions to their options and gathers
// them into one group.
struct FormatOptions {
    std::string output = "table";
};

template <class Opts>
Field<Opts> formatOption() {
    // Works for any options struct with a string member called output. The offered formats are
    // picked by index, so one added to kContextFormats is offered only after it is listed here
    // too.
    return text("output", 'o', &Opts::output, "Output format: table, json, yaml or name")
        .checked(checkContextFormat)
        .offers({kContextFormats[0], kContextFormats[1], kContextFormats[2], kContextFormats[3]});
}

// The one context name a command takes; prints why not and gives nothing otherwise.
std::optional<std::string> nameArgument(RunContext& ctx) {
    // No name and several names get the same message. A command where the name may be left out has
    // to test for empty arguments before calling this, as showContext does.
    if (ctx.args.size() != 1) {
        ctx.err << "Must specify one context name.\n" << std::flush;
        return std::nullopt;
    }
    // Callers build paths from the name, and rmContext deletes the whole tree at such a path, so
    // the check comes before the name is handed out.
    if (auto why = checkContextName(ctx.args[0])) {
        ctx.err << fmt::format("bad context name {}: {}\n", quarl::quoted(ctx.args[0]), *why) << std::flush;
        return std::nullopt;
    }
    return ctx.args[0];
}

// Writes `line` and a line end as the whole file, replacing it only once written.
quarl::Status writeLine(const std::string& path, const std::string& line) {
    // When the write fails, the return comes before commit, so the file already at the path is not
    // replaced.
    quarl::StagedFile staged(path);
    if (auto st = staged.write(line + "\n"); !st) return st;
    return staged.commit();
}

// Also false when the directory cannot be examined: the error code is taken only to keep
// is_directory from throwing, and the user sees the unknown-context message either way.
bool exists(RunContext& ctx, const std::string& name) {
    std::error_code ec;
    if (fs::is_directory(contextDir(ctx.account, name), ec)) return true;
    ctx.err << unknownContext(name, ctx.account).text() << "\n" << std::flush;
    return false;
}

// Makes `dir` owner-only when it is not there yet.
bool makePrivateDir(RunContext& ctx, const std::string& dir) {
    // Something already at the path counts as success and keeps the mode it has. mkdir makes one
    // level only, so a caller that needs nested directories has to create the parent first.
    if (::mkdir(dir.c_str(), kPrivateDirMode) == 0 || errno == EEXIST) return true;
    fmt::print(ctx.err, "mkdir {}: {}\n", dir, std::strerror(errno));
    return false;
}

int listContexts(RunContext& ctx, const FormatOptions& o) {
    auto choice = selectContext(ctx.global.context, ctx.account, ctx.process.environment);
    // A selection that fails, for instance because it names an unknown context, does not stop the
    // listing: the reason goes to the error stream and no row is marked as current.
    if (!choice) ctx.err << choice.error().text() << "\n" << std::flush;
    std::optional<std::string> current;
    // Two layers are tested: the first says whether the selection worked, the second whether a
    // context is in use at all.
    if (choice && *choice) current = (*choice)->name;
    const auto rows = contextListRows(ctx.account, current, nowSeconds().time_since_epoch().count());
    // The hint is for people, so the other formats print their empty result without it, and it
    // stays off standard output.
    if (rows.empty() && o.output == "table")
        ctx.err << "No contexts yet: add one with vesk context add NAME --address HOST[:PORT]\n" << std::flush;
    return printRows(ctx.out, ctx.err, stdoutTerminal(ctx.process), rows, o.output, "name",
                     {"CURRENT", "NAME", "ADDRESS", "MODE", "SUBJECT", "DAYS LEFT"});
}

int showContext(RunContext& ctx, const FormatOptions& o) {
    std::optional<ContextChoice> choice;
    std::string from;
    // A name given as an argument is used directly, and neither --context nor VESK_CONTEXT is
    // consulted to choose the context.
    if (!ctx.args.empty()) {
        auto name = nameArgument(ctx);
        if (!name || !exists(ctx, *name)) return 1;
        // The settings are resolved as if the name had come from --context; the separate word
        // "argument" is what the output gives as its origin.
        choice = ContextChoice{*name, ContextSource::Option};
        from = "argument";
    } else {
        auto selected = selectContext(ctx.global.context, ctx.account, ctx.process.environment);
        if (!selected) {
            ctx.err << selected.error().text() << "\n" << std::flush;
            return 1;
        }
        // Having no context in use is not an error of the selection itself, but there is nothing
        // to show, so it ends with status 1 as well.
        if (!*selected) {
            ctx.err << "No context in use: name one, or choose one with vesk context use NAME.\n" << std::flush;
            return 1;
        }
        choice = **selected;
        from = sourceWord(choice->source);
    }
    auto settings = contextSettings(*choice, ctx.global.address, ctx.account, ctx.process.environment);
    if (!settings) {
        ctx.err << settings.error().text() << "\n" << std::flush;
        return 1;
    }
    // Comes after the settings have been resolved, so even printing the bare name fails when they
    // cannot be.
    if (o.output == "name") {
        ctx.out << choice->name << "\n" << std::flush;
        return 0;
    }
    return printRows(ctx.out, ctx.err, stdoutTerminal(ctx.process), contextShowRows(*settings, from), o.output, "setting",
                     {"SETTING", "VALUE", "FROM"});
}

struct UseOptions {
    bool none = false;
};

int useContext(RunContext& ctx, const UseOptions& o) {
    const std::string file = currentContextFile(ctx.account);
    if (o.none) {
        if (!ctx.args.empty()) {
            ctx.err << "Give either a context name or --none.\n" << std::flush;
            return 1;
        }
        std::error_code ec;
        // Removing a file that is not there sets no error, so repeating --none succeeds.
        fs::remove(file, ec);
        if (ec) {
            fmt::print(ctx.err, "remove {}: {}\n", file, ec.message());
            return 1;
        }
        ctx.out << "No context in use.\n" << std::flush;
        return 0;
    }
    auto name = nameArgument(ctx);
    // The context has to exist before the file is touched, so a mistyped name leaves the previous
    // choice in place.
    if (!name || !exists(ctx, *name)) return 1;
    if (!makePrivateDir(ctx, ctx.account.HomeDir + "/.vesk")) return 1;
    if (auto st = writeLine(file, *name); !st) {
        ctx.err << st.error().text() << "\n" << std::flush;
        return 1;
    }
    fmt::print(ctx.out, "Switched to context {}.\n", *name);
    // The file has been written, but the variable ranks above it, so the switch shows no effect
    // until the variable is unset. The status stays 0, as the request itself was carried out.
    if (auto env = envValue(ctx.process.environment, "VESK_CONTEXT"); !env.empty())
        fmt::print(ctx.err, "VESK_CONTEXT={} still takes precedence in this shell.\n", env);
    ctx.out << std::flush;
    return 0;
}

struct AddOptions {
    std::string address;
};

int addContext(RunContext& ctx, const AddOptions& o) {
    auto name = nameArgument(ctx);
    if (!name) return 1;
    const std::string dir = contextDir(ctx.account, *name);
    // The order is outermost first, because each mkdir needs its parent: ~/.vesk, then the
    // contexts directory, then the context's own below.
    if (!makePrivateDir(ctx, ctx.account.HomeDir + "/.vesk") || !makePrivateDir(ctx, contextsDir(ctx.account)))
        return 1;
    // The mkdir itself is the test for an existing context, so of two adds of one name running at
    // once only one can succeed. This is why makePrivateDir, which accepts an existing directory,
    // is not used here.
    if (::mkdir(dir.c_str(), kPrivateDirMode) != 0) {
        if (errno == EEXIST) fmt::print(ctx.err, "Context {} already exists.\n", *name);
        else fmt::print(ctx.err, "mkdir {}: {}\n", dir, std::strerror(errno));
        return 1;
    }
    if (auto st = writeLine(dir + "/" + kAddressFileName, o.address); !st) {
        ctx.err << st.error().text() << "\n" << std::flush;
        return 1;
    }
    fmt::print(ctx.out, "Context {} added in {}.\nFetch its certificate files with: vesk get-pem --context {} -k KEY\n",
               *name, dir, *name);
    ctx.out << std::flush;
    return 0;
}

struct RmOptions {
    bool yes = false;
};

// Asks on the terminal; a non-terminal cannot answer, so it is a refusal.
bool confirmed(RunContext& ctx, const std::string& name) {
    // This comes before the prompt, so a script without --yes gets a refusal at once instead of
    // waiting for input.
    if (!ctx.process.inIsTerminal) {
        fmt::print(ctx.err, "Refusing to remove context {} without --yes: standard input is not a terminal.\n", name);
        return false;
    }
    fmt::print(ctx.out, "Remove context {} and its certificate files? (y/N) ", name);
    // The prompt has no line end, so without the flush it could still sit in the buffer while
    // getline waits.
    ctx.out << std::flush;
    std::string answer;
    // At the end of input the answer stays empty, which counts as no.
    std::getline(ctx.process.in, answer);
    // Only these four spellings agree; a bare Enter or "YES" keeps the context.
    return answer == "y" || answer == "Y" || answer == "yes" || answer == "Yes";
}

int rmContext(RunContext& ctx, const RmOptions& o) {
    auto name = nameArgument(ctx);
    if (!name || !exists(ctx, *name)) return 1;
    // Asked only once the context is known to exist. A refusal returns 1 just like a failure, so a
    // caller can tell that nothing was removed.
    if (!o.yes && !confirmed(ctx, *name)) return 1;
    std::error_code ec;
    fs::remove_all(contextDir(ctx.account, *name), ec);
    if (ec) {
        fmt::print(ctx.err, "remove {}: {}\n", contextDir(ctx.account, *name), ec.message());
        return 1;
    }
    // A current-context file naming it would make every later command fail.
    auto current = selectContext("", ctx.account, ctx.process.environment);
    // The selection is made again after the deletion and without --context. If lab was current and
    // lab was removed, it fails and the file goes; if prod was removed instead, it succeeds and
    // the file stays. With VESK_CONTEXT set, the failure may come from the variable, so the file
    // is left alone.
    if (!current && !ctx.process.env("VESK_CONTEXT")) fs::remove(currentContextFile(ctx.account), ec);
    fmt::print(ctx.out, "Context {} removed.\n", *name);
    ctx.out << std::flush;
    return 0;
}

}  // namespace

// None of these commands needs a server, so contexts can be managed before any head node has been
// set up.
Command contextCommand() {
    Command listCmd = command(Spec<FormatOptions>{
        .word = "list",
        .shortHelp = "List the contexts: address, mode, client certificate and its expiry",
        .examples = "vesk context list\nvesk context list -o json",
        .options = {formatOption<FormatOptions>()},
        .needsServer = false,
        .action = listContexts,
    });
    // The name may be left out here; show then describes the context in use.
    Command showCmd = command(Spec<FormatOptions>{
        .word = "show",
        .shortHelp = "Show what the current (or named) context resolves to, and where each setting comes from",
        .examples = "vesk context show\nvesk context show prod -o yaml",
        .options = {formatOption<FormatOptions>()},
        .argNames = ValueHint::ContextNames,
        .needsServer = false,
        .action = showContext,
    });
    Command useCmd = command(Spec<UseOptions>{
        .word = "use",
        .shortHelp = "Make a context the current one (~/.vesk/current-context)",
        .examples = "vesk context use prod\nvesk context use --none",
        .options = {flag("none", 0, &UseOptions::none, "Use no context: remove ~/.vesk/current-context")},
        .argNames = ValueHint::ContextNames,
        .needsServer = false,
        .action = useContext,
    });
    // The name here is a new one, so unlike show, use and rm this command offers no existing
    // contexts for completion.
    Command addCmd = command(Spec<AddOptions>{
        .word = "add",
        .shortHelp = "Add a context with the head node's address",
        .examples = "vesk context add prod --address headnode.example:8443\nvesk context add lab --address [fd00::5]",
        .options = {text("address", 0, &AddOptions::address, "The head node's address: host, host:port or [IPv6]:port")
                        .required()
                        .checked([](const std::string& a) -> std::optional<std::string> {
                            // The parsed result is used only to accept or refuse the value;
                            // addContext stores the text as it was typed.
                            if (auto hp = parseHostPort(a); !hp) return hp.error().text();
                            return std::nullopt;
                        })},
        .needsServer = false,
        .action = addContext,
    });
    Command rmCmd = command(Spec<RmOptions>{
        .word = "rm",
        .shortHelp = "Remove a context and its certificate files",
        .examples = "vesk context rm lab\nvesk context rm lab --yes",
        .options = {flag("yes", 'y', &RmOptions::yes, "Remove without asking")},
        .argNames = ValueHint::ContextNames,
        .needsServer = false,
        .action = rmContext,
    });
    return group("context", "Named head nodes, each with its own address and certificate files",
                 "A context is a directory ~/.vesk/contexts/NAME holding the head node's\n"
                 "certificate files (BrenmoorClient.pem, BrenmoorRootCA.crt) and an address\n"
                 "file (host or host:port). The context in use is the one named by --context,\n"
                 "else by VESK_CONTEXT, else by ~/.vesk/current-context. With none of them,\n"
                 "vesk uses --address, QUARL_ADDRESS, QUARL_PORT and ~/.vesk as always.",
                 "vesk context add prod --address headnode:8443\nvesk get-pem --context prod -k ~/.ssh/headnode\n"
                 "vesk context use prod",
                 listOf(std::move(listCmd), std::move(showCmd), std::move(useCmd), std::move(addCmd),
                        std::move(rmCmd)));
}

}  // namespace vesk::cmd
