#pragma once
// Contexts: named head nodes, each a directory ~/.vesk/contexts/NAME that
// holds the two certificate files under their usual names and an `address`
// file. Which one is in use, and where the choice came from.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cmd/run_context.h"
#include "quarl/error.h"

namespace vesk::cmd {

inline constexpr std::size_t kMaxContextName = 64;
inline constexpr const char* kClientFileName = "BrenmoorClient.pem";
inline constexpr const char* kCaFileName = "BrenmoorRootCA.crt";
inline constexpr const char* kAddressFileName = "address";

/// Letters, digits, ".", "_" and "-", at most 64 of them, not "." or "..".
bool validContextName(std::string_view name);

/// The parser's check of a --context value: nothing when valid, else why not.
std::optional<std::string> checkContextName(const std::string& name);

/// ~/.vesk/contexts
std::string contextsDir(const Account& usr);
/// ~/.vesk/contexts/NAME
std::string contextDir(const Account& usr, const std::string& name);
/// ~/.vesk/current-context
std::string currentContextFile(const Account& usr);

/// The names of the context directories, sorted; entries that are no valid
/// name or no directory are left out.
std::vector<std::string> contextNames(const Account& usr);

/// A host and, when one was written, a port. An IPv6 literal keeps its
/// brackets, so the host reads the same in a URL and in an scp source.
struct HostPort {
    std::string host;
    std::optional<std::string> port;
};

/// "host", "host:port", "[v6]" or "[v6]:port"; the port is decimal, 1 to 65535.
quarl::Result<HostPort> parseHostPort(std::string_view text);

/// The context's address file, read as one line; nothing when there is none.
quarl::Result<std::optional<HostPort>> readContextAddress(const std::string& dir);

enum class ContextSource { Option, Environment, File };

/// The word `context show` prints for a source: "option", "environment", "file".
std::string_view sourceWord(ContextSource source);

struct ContextChoice {
    std::string name;
    ContextSource source;
};

/// The context named by --context (`optionValue`), else VESK_CONTEXT in
/// `env`, else ~/.vesk/current-context; nothing when none of them names one.
/// A name that is not valid, or names no context directory, is an error that
/// lists the known names.
quarl::Result<std::optional<ContextChoice>> selectContext(const std::string& optionValue, const Account& usr,
                                                          const Environment& env);

/// The error for a name that names no context, listing the known ones.
quarl::Error unknownContext(const std::string& name, const Account& usr);

}  // namespace vesk::cmd
