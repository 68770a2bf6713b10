#pragma once
// Base64 decoding with the standard alphabet (A-Z a-z 0-9 + /, "=" padding).

#include <optional>
#include <string>
#include <string_view>

#include "quarl/error.h"

namespace quarl {

/// The outcome of a decode: on a fault, `bytes` holds what the complete
/// four-character groups before it gave, and `error` names the fault's offset.
struct Base64Decoded {
    std::string bytes;
    std::optional<Error> error;
};

/// Decodes padded base64; line breaks (CR, LF) anywhere in the text are skipped.
/// A group must be completed with "=", and only line breaks may follow padding.
Base64Decoded decodeBase64(std::string_view text);

}  // namespace quarl
