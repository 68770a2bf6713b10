#pragma once
// A growable buffer for answer bodies that are decoded in place, whole at the
// end or a run at a time as they arrive with the front dropped behind: memory
// mapped, grown without copying, and always followed by zeroed padding that
// the JSON parser may read past the end.

#include <cstddef>
#include <span>
#include <string_view>

#include "quarl/error.h"

namespace quarl {

class BodyBuffer {
public:
    /// Bytes after the body that stay readable and zero.
    static constexpr std::size_t kPadding = 64;

    BodyBuffer() = default;
    BodyBuffer(BodyBuffer&& other) noexcept;
    BodyBuffer& operator=(BodyBuffer&& other) noexcept;
    BodyBuffer(const BodyBuffer&) = delete;
    BodyBuffer& operator=(const BodyBuffer&) = delete;
    ~BodyBuffer();

    /// Makes room for `bytes` body bytes at once (an announced length), so the
    /// pieces that follow are appended without growing.
    Status reserve(std::size_t bytes);
    Status append(std::string_view piece);

    /// Drops the body's first n bytes (at most its size): the bytes after
    /// them then come first. They are moved down only once the dropped bytes
    /// reach kCompactFrom and outnumber them, so a body that is decoded as it
    /// is read through keeps reusing the same few pages instead of touching
    /// fresh ones.
    void dropFront(std::size_t n);

    /// Small next to a run and a received piece, which set how far the
    /// window reaches: each 4 KiB page it touches first costs a fault.
    static constexpr std::size_t kCompactFrom = std::size_t{128} << 10;

    std::string_view view() const { return {data_ + front_, end_ - front_}; }
    /// The body, to be decoded where it lies by a decoder that writes over it.
    std::span<char> bytes() { return {data_ + front_, end_ - front_}; }
    /// Bytes readable from the start: the body and at least kPadding more.
    std::size_t readable() const { return end_ - front_ + kPadding; }

private:
    /// Room for `bytes` more after the body and its padding: the body is
    /// moved down over the dropped bytes first, and the mapping grown, to
    /// `atLeast` bytes at least, only when that is not enough.
    Status room(std::size_t bytes, std::size_t atLeast);
    Status grow(std::size_t needed);

    /// Moves the body down to the start of the mapping.
    void compact();
    void preferHugePages();

    char* data_ = nullptr;
    std::size_t front_ = 0;  ///< where the body starts in the mapping
    std::size_t end_ = 0;    ///< where it ends
    std::size_t mapped_ = 0;
    bool dropped_ = false;  ///< some of the body was dropped: it is read through
    bool huge_ = false;     ///< the mapping is hinted to use huge pages
};

}  // namespace quarl
