#pragma once
// Short-hands for declaring a command's options and its usual pre-run step.

#include <cstdint>
#include <string>

#include "cmd/command.h"

namespace vesk::cmd {

Option textOption(std::string long_name, char short_name, std::string* target, std::string help,
                  std::string default_value = "");
Option boolOption(std::string long_name, char short_name, bool* target, bool default_value, std::string help);
Option intOption(std::string long_name, char short_name, std::int64_t* target, std::int64_t default_value,
                 std::string help);

/// Marks an option required: checked after the pre-run step.
Option required(Option o);

/// A pre-run step that prints `message` (exactly as given) and stops the run
/// when `value` is empty.
std::function<bool(Invocation&)> requireText(const std::string& value, std::string message);

}  // namespace vesk::cmd
