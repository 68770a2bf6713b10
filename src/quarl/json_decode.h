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

/// What a decode saw, for a caller that must judge the text it was given.
struct DecodeNotes {
    /// Where the token after the top record's first list of records lies.
    const char* firstListEnd = nullptr;
    /// Whether the value of an unknown key was skipped. The parser skips
    /// by counting brackets of either kind, so such a value may hold
    /// mismatched ones; everything read is checked as it is read.
    bool skipped = false;
};

/// Decodes `bytes` where they lie when `readable` says the parser may read
/// its padding past their end; otherwise from a padded copy. `exact`: only
/// white space may follow the value. `from`: the text continues an answer.
/// `append`: the first list of records in the top record is appended to,
/// not replaced. `notes`: filled in when given.
Status decode(schema::Type type, std::string_view bytes, std::size_t readable, void* out, bool exact,
              const Continuation* from = nullptr, bool append = false, DecodeNotes* notes = nullptr);

/// decode; and when the first value failed with bytes after it, which may
/// have spoilt the whole-buffer parse (an unterminated string, bad UTF-8),
/// the first value alone, after `restart` has undone what the failed attempt
/// appended.
Status decodeFirst(schema::Type type, std::string_view bytes, std::size_t readable, void* out, bool exact,
                   const Continuation* from, bool append, const std::function<void()>& restart);

}  // namespace quarl::codec
