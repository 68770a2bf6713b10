#include "cmd/complete_names.h"

#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "cmd/context_store.h"
#include "cmd/root.h"
#include "quarl/codec.h"
#include "quarl/nodes.h"
#include "quarl/records.h"
#include "quarl/resources.h"
#include "visible/visible_text.h"

namespace vesk::cmd {
namespace {

// A shell waits for the answer while the user waits for the shell.
constexpr long kCompletionLimitMs = 1000;

using Names = std::vector<std::string>;

template <class Item>
Names namesOf(const quarl::List<Item>& list, std::string Item::*name) {
    Names out;
    if (list)
        for (const auto& item : *list) out.push_back(item.*name);
    return out;
}

template <class Record, class Item>
std::optional<Names> listedNames(const quarl::Server& server, const char* resource, quarl::List<Item> Record::*list, std::string Item::*name) {
    auto body = quarl::GetResource(server, resource, "");
    if (!body) return std::nullopt;
    Record record{};
    if (!quarl::readJsonFirst(*body, record)) return std::nullopt;
    return namesOf(record.*list, name);
}

std::optional<Names> fetchNames(const quarl::Server& server, const std::string& kind) {
    if (kind == "env") return listedNames(server, "envs", &quarl::Environments::Environments, &quarl::Environment::EnvName);
    if (kind == "profile") return listedNames(server, "profiles", &quarl::Profiles::Profiles, &quarl::Profile::ProfileName);
    if (kind == "image") return listedNames(server, "images", &quarl::Images::Images, &quarl::Image::Name);
    if (kind == "node") {
        auto nodes = quarl::GetNodes(server);
        if (!nodes) return std::nullopt;
        return namesOf(*nodes, &quarl::NodeSimpleInfo::NodeName);
    }
    return std::nullopt;
}

// A name with a line break would read as two names, and one that a
// terminal would not show as it is (a control character, a bidirectional
// or zero-width mark, bytes that are not UTF-8) cannot be told apart from
// another in the candidate list; an empty one completes nothing.
bool completable(const std::string& name, const std::string& prefix) {
    return !name.empty() && name.starts_with(prefix) && !visible::needsVisibleEscapes(name);
}

int completeNames(RunContext& ctx, const NoOptions&) {
    if (ctx.args.empty() || ctx.args.size() > 2) return 0;
    const std::string prefix = ctx.args.size() == 2 ? ctx.args[1] : "";
    // Context names are directories here: no head node is asked.
    if (ctx.args[0] == "context") {
        for (const auto& name : contextNames(ctx.account))
            if (name.starts_with(prefix)) ctx.out << name << '\n';
        return 0;
    }
    // The plain-HTTP warning would read as a name: the output is names only,
    // so this command resolves the server itself, quietly.
    std::ostringstream quiet;
    auto resolved = resolveServer(ctx.global, ctx.account, ctx.process, quiet);
    if (!resolved) return 0;
    quarl::Server server = std::move(*resolved);
    if (server.RequestTimeoutMs == 0 || server.RequestTimeoutMs > kCompletionLimitMs)
        server.RequestTimeoutMs = kCompletionLimitMs;
    auto names = fetchNames(server, ctx.args[0]);
    if (!names) return 0;
    for (const auto& name : *names)
        if (completable(name, prefix)) ctx.out << name << '\n';
    return 0;
}

}  // namespace

Command completeNamesCommand() {
    return command(Spec<NoOptions>{
        .word = kCompleteNamesWord,
        .shortHelp = "Print the head node's names of one kind for shell completion",
        .needsServer = false,
        .hidden = true,
        .action = completeNames,
    });
}

}  // namespace vesk::cmd
