/*
 * Finds, names and selects contexts stored as directories under the user's home, and parses the
 * address each may hold. selectContext takes the first source that names a context, checks the
 * name's form and only then looks for its directory. Small files go through firstLine, which keeps
 * three outcomes apart: a line, no file, and a failure to read. Callers depend on that difference
 * to decide between falling back and reporting an error.
 */
#include "cmd/context_store.h"

#include <fmt/format.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "cmd/environment.h"
#include "quarl/file.h"
#include "quarl/json_writer.h"

namespace vesk::cmd {
namespace {

namespace fs = std::filesystem;

// An address or a context name is one short line; anything longer is no such file.
constexpr std::size_t kMaxSmallFile = 4096;

std::string trimmed(std::string_view text) {
    constexpr std::string_view kSpace = " \t\r\n";
    const auto first = text.find_first_not_of(kSpace);
    if (first == std::string_view::npos) return "";
    return std::string(text.substr(first, text.find_last_not_of(kSpace) - first + 1));
}

// The first line of a small file, without surrounding blanks; nothing when
// the file does not exist.
quarl::Result<std::optional<std::string>> firstLine(const std::string& path) {
    auto text = quarl::readWholeFile(path, kMaxSmallFile);
    if (!text) {
        std::error_code ec;
        // Only a definite "does not exist" counts as no file. If the check itself fails, ec is set
        // and the read error is passed on.
        if (!fs::exists(path, ec) && !ec) return std::nullopt;
        return std::unexpected(text.error());
    }
    // Without a newline, find gives npos and substr takes the whole text. Trimming also drops the
    // "\r" of a line that ends in "\r\n".
    return trimmed(std::string_view(*text).substr(0, text->find('\n')));
}

bool validPort(std::string_view port) {
    // At most five digits reach atoi, so the number cannot overflow; "65536" passes this test and
    // is turned down by the range check below.
    if (port.empty() || port.size() > 5 || !std::ranges::all_of(port, [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    const int n = std::atoi(std::string(port).c_str());
    return n >= 1 && n <= 65535;
}

bool plainHostChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' ||
           c == '_';
}

}  // namespace

bool validContextName(std::string_view name) {
    if (name.empty() || name.size() > kMaxContextName || name == "." || name == "..") return false;
    // The allowed characters leave out "/", so a valid name is a single path component and
    // contextDir stays directly below the contexts directory.
    return std::ranges::all_of(name, [](char c) { return plainHostChar(c); });
}

std::optional<std::string> checkContextName(const std::string& name) {
    if (validContextName(name)) return std::nullopt;
    return fmt::format("a context name is 1 to {} letters, digits, \".\", \"_\" or \"-\", and not \".\" or \"..\"",
                       kMaxContextName);
}

std::string contextsDir(const Account& usr) { return usr.HomeDir + "/.vesk/contexts"; }

std::string contextDir(const Account& usr, const std::string& name) { return contextsDir(usr) + "/" + name; }

std::string currentContextFile(const Account& usr) { return usr.HomeDir + "/.vesk/current-context"; }

std::vector<std::string> contextNames(const Account& usr) {
    std::vector<std::string> names;
    std::error_code ec;
    // A missing contexts directory sets ec at once and gives an empty list. An error part way ends
    // the loop and keeps the names found so far.
    for (fs::directory_iterator it(contextsDir(usr), ec), end; !ec && it != end; it.increment(ec)) {
        std::string name = it->path().filename().string();
        // Kept apart from ec so that an entry whose type cannot be read is skipped without ending
        // the loop.
        std::error_code typeError;
        if (validContextName(name) && it->is_directory(typeError)) names.push_back(std::move(name));
    }
    // Directory iteration has no defined order, so sorting is what makes listings and error
    // messages stable.
    std::ranges::sort(names);
    return names;
}

quarl::Result<HostPort> parseHostPort(std::string_view text) {
    HostPort hp;
    std::string_view rest;
    if (text.starts_with('[')) {
        const auto close = text.find(']');
        // A missing "]" leaves this empty, so it is reported by the same check as "[]".
        const std::string_view inside = close == std::string_view::npos ? "" : text.substr(1, close - 1);
        // This tests the characters only, not whether they form a well-made IPv6 address.
        if (inside.empty() || !std::ranges::all_of(inside, [](char c) {
                return std::isxdigit(static_cast<unsigned char>(c)) || c == ':' || c == '.';
            }))
            return quarl::fail(
                fmt::format("bad address {}: an IPv6 address is written [address]", quarl::quoted(text)));
        // For "[::1]:5000" the host becomes "[::1]" and the rest ":5000".
        hp.host = std::string(text.substr(0, close + 1));
        rest = text.substr(close + 1);
    } else {
        const auto colon = text.find(':');
        hp.host = std::string(text.substr(0, colon));
        if (hp.host.empty() || !std::ranges::all_of(hp.host, plainHostChar))
            return quarl::fail(fmt::format("bad address {}: expected host or host:port", quarl::quoted(text)));
        // The rest keeps its colon, so "node1:" fails as an address with a bad port, while "node1"
        // is one without a port. An IPv6 address without brackets is split at its first colon and
        // fails as well.
        rest = colon == std::string_view::npos ? "" : text.substr(colon);
    }
    if (rest.empty()) return hp;
    if (!rest.starts_with(':') || !validPort(rest.substr(1)))
        return quarl::fail(fmt::format("bad address {}: the port is a number from 1 to 65535", quarl::quoted(text)));
    hp.port = std::string(rest.substr(1));
    return hp;
}

quarl::Result<std::optional<HostPort>> readContextAddress(const std::string& dir) {
    const std::string path = dir + "/" + kAddressFileName;
    auto line = firstLine(path);
    if (!line) return std::unexpected(line.error());
    // No file is a normal outcome, but an empty file is not: its empty line goes to the parser and
    // comes back as an error.
    if (!*line) return std::nullopt;
    auto hp = parseHostPort(**line);
    if (!hp) return quarl::fail(path + ": " + hp.error().text());
    return *hp;
}

std::string_view sourceWord(ContextSource source) {
    switch (source) {
        case ContextSource::Option: return "option";
        case ContextSource::Environment: return "environment";
        case ContextSource::File: return "file";
    }
    return "";
}

quarl::Error unknownContext(const std::string& name, const Account& usr) {
    std::string known;
    for (const auto& n : contextNames(usr)) known += (known.empty() ? "" : ", ") + n;
    return quarl::Error(fmt::format("unknown context {}; known contexts: {}", quarl::quoted(name),
                                    known.empty() ? "none (vesk context add NAME --address HOST)" : known));
}

quarl::Result<std::optional<ContextChoice>> selectContext(const std::string& optionValue, const Account& usr,
                                                          const Environment& env) {
    ContextChoice choice;
    // The first source that is not empty decides. If its name turns out to be bad or unknown, the
    // run fails and does not try the next source.
    if (!optionValue.empty()) {
        choice = {optionValue, ContextSource::Option};
    } else if (auto named = envValue(env, "VESK_CONTEXT"); !named.empty()) {
        choice = {std::move(named), ContextSource::Environment};
    } else {
        // A file we cannot even look at (a ~/.vesk that may not be searched)
        // names no context: the resolution without one runs as it always has.
        struct stat st;
        if (::stat(currentContextFile(usr).c_str(), &st) != 0) return std::nullopt;
        auto line = firstLine(currentContextFile(usr));
        if (!line) return std::unexpected(line.error());
        // A blank current-context file means no context is chosen. The first test covers a file
        // that disappears after the stat above.
        if (!*line || (*line)->empty()) return std::nullopt;
        choice = {**line, ContextSource::File};
    }
    // The name must pass before it is used in a path: "../x" would otherwise lead out of the
    // contexts directory.
    if (!validContextName(choice.name)) {
        std::string where = choice.source == ContextSource::File ? currentContextFile(usr)
                            : choice.source == ContextSource::Environment ? "VESK_CONTEXT"
                                                                          : "--context";
        return quarl::fail(fmt::format("bad context name {} in {}: {}", quarl::quoted(choice.name), where,
                                       *checkContextName(choice.name)));
    }
    std::error_code ec;
    // The overload with an error code does not throw; a directory that cannot be checked is
    // reported as unknown too.
    if (!fs::is_directory(contextDir(usr, choice.name), ec)) return std::unexpected(unknownContext(choice.name, usr));
    return choice;
}

}  // namespace vesk::cmd
