#pragma once
// How plain YAML scalars are read, under both YAML 1.1 and 1.2 rules, and how
// texts are written so that every reader takes them back as the same text.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quarl::yaml {

/// "true", "False", "yes", "off", "y" and the other boolean words of YAML 1.1 and 1.2.
std::optional<bool> plainBool(std::string_view s);

enum class IntForm { NotInteger, Integer, TooLarge };

/// A plain integer: an optional sign, then decimal digits, or 0x, 0o or 0b
/// and digits of that base, or a leading 0 and octal digits; "_" may separate
/// digits. `out` is set only for IntForm::Integer.
IntForm plainInt(std::string_view s, std::int64_t& out);

/// A plain float of YAML 1.1 or 1.2, sexagesimal forms, .inf and .nan included.
bool isPlainFloat(std::string_view s);

/// "~", "null", "Null", "NULL" and the empty text.
bool isNullWord(std::string_view s);

/// True when the text cannot be written as a plain scalar: it would read back
/// as another type or another text, or it holds characters that need escapes.
bool needsQuotes(std::string_view s);

/// Appends the text as a plain scalar when it can be one, else double-quoted
/// with escapes. Bytes that are not well-formed UTF-8 become U+FFFD.
void appendScalar(std::string& out, std::string_view s);

}  // namespace quarl::yaml
