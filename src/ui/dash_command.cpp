/*
 * Reads the dashboard's command line and completes its words. ParseDashCommand splits off the
 * first word, lowercases it and tries the tab words, quit, filter and sort in that order, ending
 * in an error that lists the commands. CompleteDashCommand works on the same word tables, or on
 * the column titles after "sort". Both depend on their arguments alone, so nothing is remembered
 * between calls.
 */
#include "ui/dash_command.h"

#include <algorithm>

#include <fmt/format.h>

namespace ui {
namespace {

struct TabWord {
    std::string_view word;
    DashTab tab;
};

// The full words first: completion offers only those.
constexpr TabWord kTabWords[] = {
    {"nodes", DashTab::Nodes},   {"profiles", DashTab::Profiles}, {"images", DashTab::Images},
    {"envs", DashTab::Environments}, {"node", DashTab::Nodes},    {"no", DashTab::Nodes},
    {"profile", DashTab::Profiles},  {"pf", DashTab::Profiles},   {"image", DashTab::Images},
    {"im", DashTab::Images},     {"env", DashTab::Environments},  {"environments", DashTab::Environments},
};
// Must match the number of full words that open kTabWords; a short form counted here would be
// offered as a completion.
constexpr std::size_t kFullTabWords = 4;
constexpr std::string_view kOtherWords[] = {"sort", "filter", "q", "quit"};

constexpr std::string_view kKnown = ":nodes :profiles :images :envs :sort COLUMN :filter TEXT :q";

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
}

std::string lowered(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::string commonPrefix(const std::vector<std::string>& words) {
    if (words.empty()) return {};
    std::string prefix = words[0];
    for (const std::string& w : words) {
        std::size_t n = 0;
        while (n < prefix.size() && n < w.size() && prefix[n] == w[n]) ++n;
        prefix.resize(n);
    }
    return prefix;
}

}  // namespace

quarl::Result<DashCommand> ParseDashCommand(std::string_view line) {
    line = trimmed(line);
    const std::size_t space = line.find(' ');
    // Without a space find gives npos, and substr then takes the whole line.
    const std::string word = lowered(line.substr(0, space));
    const std::string_view rest = space == std::string_view::npos ? std::string_view() : trimmed(line.substr(space + 1));
    // A tab word with anything after it is no match, so "nodes x" ends as an unknown command.
    for (const TabWord& t : kTabWords)
        if (word == t.word && rest.empty()) {
            DashCommand tab;
            tab.kind = DashCommand::Kind::Tab;
            tab.tab = t.tab;
            return tab;
        }
    // A default DashCommand already means quit.
    if ((word == "q" || word == "quit" || word == "q!") && rest.empty()) return DashCommand{};
    if (word == "filter") {
        DashCommand filter;
        filter.kind = DashCommand::Kind::Filter;
        filter.text = std::string(rest);
        return filter;
    }
    if (word == "sort") {
        if (rest.empty() || rest == "-") return quarl::fail("Sort by what? :sort COLUMN, or :sort -COLUMN for descending");
        DashCommand sort;
        sort.kind = DashCommand::Kind::Sort;
        // "-age" gives a descending sort with the text "age".
        sort.descending = rest.starts_with('-');
        sort.text = std::string(sort.descending ? rest.substr(1) : rest);
        return sort;
    }
    if (word.empty()) return quarl::fail(fmt::format("Type a command: {}", kKnown));
    return quarl::fail(fmt::format("Unknown command :{}; the commands are {}", std::string(trimmed(line)), kKnown));
}

Completion CompleteDashCommand(std::string_view line, std::span<const std::string> columns) {
    const std::size_t space = line.find(' ');
    std::vector<std::string> words;
    std::string head;      // the line before the word being completed
    std::string_view typed;
    if (space == std::string_view::npos) {
        typed = line;
        for (std::size_t i = 0; i < kFullTabWords; ++i) words.emplace_back(kTabWords[i].word);
        for (std::string_view w : kOtherWords) words.emplace_back(w);
    } else if (lowered(line.substr(0, space)) == "sort") {
        head = std::string(line.substr(0, space + 1));
        typed = line.substr(space + 1);
        if (typed.starts_with('-')) {
            head += '-';
            typed.remove_prefix(1);
        }
        for (const std::string& c : columns) words.push_back(lowered(c));
    } else {
        // Filter text and other arguments have no choices to offer, so the line comes back
        // unchanged.
        return {std::string(line), {}};
    }
    const std::string prefix = lowered(typed);
    std::erase_if(words, [&](const std::string& w) { return !w.starts_with(prefix); });
    if (words.empty()) return {std::string(line), {}};
    // sort and filter take an argument, so "so" becomes "sort " with the space ready; a tab word
    // gets none.
    if (words.size() == 1) return {head + words[0] + (space == std::string_view::npos && (words[0] == "sort" || words[0] == "filter") ? " " : ""), {}};
    std::string common = commonPrefix(words);
    // With columns Name and Namespace, "sort n" becomes "sort name" and both stay as choices. When
    // nothing is gained, what was typed is kept with its case, as for "sort NAME".
    return {head + (common.size() > prefix.size() ? common : std::string(typed)), words};
}

}  // namespace ui
