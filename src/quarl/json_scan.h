#pragma once
// Byte-level scans of JSON text that the decoder's error path and the
// decoding of long lists in runs rely on: where the first value ends, where
// a string goes wrong, where UTF-8 breaks. They count brackets outside
// strings the simple way, without the parser.
// Also the word-wise reads and short copies that the reader and the writer
// share.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace quarl::codec {

inline bool isJsonSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

/// The sizeof(Word) bytes at `p`, read as one word whatever their alignment.
template <class Word>
Word loadWord(const char* p) {
    Word w;
    std::memcpy(&w, p, sizeof w);
    return w;
}

/// Copies `n` bytes as memcpy does. Up to 32 bytes are copied inline as two
/// overlapping words each way: record texts are mostly that short, and a
/// call per text costs more than the copy. Reads and writes no byte outside
/// the two ranges.
inline void copyBytes(char* to, const char* from, std::size_t n) {
    if (n > 32) {
        std::memcpy(to, from, n);
        return;
    }
    struct Block {
        unsigned long long lo, hi;
    };
    auto copyPair = [&]<class Word>(Word) {
        const Word first = loadWord<Word>(from);
        const Word last = loadWord<Word>(from + n - sizeof(Word));
        std::memcpy(to, &first, sizeof first);
        std::memcpy(to + n - sizeof(Word), &last, sizeof last);
    };
    if (n >= 16) copyPair(Block{});
    else if (n >= 8) copyPair(std::uint64_t{});
    else if (n >= 4) copyPair(std::uint32_t{});
    else if (n >= 2) copyPair(std::uint16_t{});
    else if (n == 1) *to = *from;
}

/// The end of the string that opens at `i`, or npos. A quote closes it
/// unless an odd number of backslashes stands before it.
std::size_t stringEnd(std::string_view s, std::size_t i);

/// The end of the first JSON value in `s`, found by counting brackets outside
/// strings, or npos when it does not end.
std::size_t firstValueEnd(std::string_view s);

/// Where a string goes wrong: the first control character inside one when
/// `control`, else the opening quote of a string that never closes; the
/// text's size when neither happens.
std::size_t stringFault(std::string_view s, bool control);

/// True when the first value opens an object, array or string that never closes.
bool unclosed(std::string_view s);

/// The offset of the first byte that does not start well-formed UTF-8, or the text's size.
std::size_t firstInvalidUtf8(std::string_view s);

}  // namespace quarl::codec
