#pragma once
// The JSON decoder's entry points inside the codec, shared by whole-answer
// decoding (json_reader.cpp) and decoding long lists in runs (json_runs.cpp).

#include <cstddef>
#include <functional>
#include <string_view>

#include "quarl/codec_schema.h"
#include "quarl/codec_text.h"
#include "quarl/error.h"

namespace quarl::codec {

/// How the text being decoded stands to the answer: its first `prefix`
/// bytes are the answer's own opening, and the rest continues the answer at
/// `place`. Errors are placed in the answer.
struct Continuation {
    std::size_t prefix = 0;
    TextPlace place;
};

/// Decodes `bytes` where they lie when `readable` says the parser may read
/// its padding past their end; otherwise from a padded copy. `exact`: only
/// white space may follow the value. `from`: the text continues an answer.
/// `append`: the first list of records in the top record is appended to,
/// not replaced. `firstListEnd`: set to where the token after that list's
/// closing bracket lies.
Status decode(schema::Type type, std::string_view bytes, std::size_t readable, void* out, bool exact,
              const Continuation* from = nullptr, bool append = false, const char** firstListEnd = nullptr);

/// decode; and when the first value failed with bytes after it, which may
/// have spoilt the whole-buffer parse (an unterminated string, bad UTF-8),
/// the first value alone, after `restart` has undone what the failed attempt
/// appended.
Status decodeFirst(schema::Type type, std::string_view bytes, std::size_t readable, void* out, bool exact,
                   const Continuation* from, bool append, const std::function<void()>& restart);

}  // namespace quarl::codec
