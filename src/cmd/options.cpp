/*
 * Makes Option values from typed arguments and builds the pre-run check for a text value that must
 * not be empty. Options and checks refer to the caller's variables instead of copying them, so
 * those variables must outlive them.
 */
#include "cmd/options.h"

#include <ostream>

namespace vesk::cmd {

// Only stores the default as text; `*target` is not written here.
Option textOption(std::string long_name, char short_name, std::string* target, std::string help,
                  std::string default_value) {
    return Option{.long_name = std::move(long_name),
                  .short_name = short_name,
                  .kind = OptionKind::Text,
                  .target = target,
                  .default_value = std::move(default_value),
                  .help = std::move(help)};
}

Option boolOption(std::string long_name, char short_name, bool* target, bool default_value, std::string help) {
    return Option{.long_name = std::move(long_name),
                  .short_name = short_name,
                  .kind = OptionKind::Bool,
                  .target = target,
                  .default_value = default_value ? "true" : "false",
                  .help = std::move(help)};
}

// The default is kept as decimal text, so 4096 becomes "4096".
Option intOption(std::string long_name, char short_name, std::int64_t* target, std::int64_t default_value,
                 std::string help) {
    return Option{.long_name = std::move(long_name),
                  .short_name = short_name,
                  .kind = OptionKind::Int,
                  .target = target,
                  .default_value = std::to_string(default_value),
                  .help = std::move(help)};
}

Option required(Option o) {
    o.required = true;
    return o;
}

// `value` is captured by reference, so the test sees what it holds when the step runs, after this
// function has returned. The message is moved into the closure, which owns it.
std::function<bool(Invocation&)> requireText(const std::string& value, std::string message) {
    return [&value, message = std::move(message)](Invocation& inv) {
        if (!value.empty()) return true;
        inv.out << message << std::flush;
        return false;
    };
}

}  // namespace vesk::cmd
