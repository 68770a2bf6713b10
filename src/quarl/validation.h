#pragma once
// Checks of the new-node form's inputs, each run on an input's whole text.

#include <cstdint>
#include <string_view>

#include "quarl/error.h"

namespace quarl {

/// A decimal integer: an optional sign and one or more digits, within 64 bits.
/// The error names the text and says whether its syntax or its size is wrong.
Result<std::int64_t> ParseInt64(std::string_view text);

/// A node name may not contain "/".
Status NodeNameValidator(std::string_view text);
/// A CPU count or memory size: a decimal integer.
Status CpuMemValidator(std::string_view text);
/// A prefix count: a decimal integer of at most 13.
Status PrefixValidator(std::string_view text);

}  // namespace quarl
