#pragma once
// A growable buffer for answer bodies that are read whole and then decoded in
// place: memory mapped, grown without copying, and always followed by zeroed
// padding that the JSON parser may read past the end.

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

    /// Gives the memory of the body's first `offset` bytes back to the
    /// system, in whole huge pages; those bytes then read as zeros. For a
    /// body that is decoded as it is read through.
    void discardBefore(std::size_t offset);

    std::string_view view() const { return {data_, size_}; }
    /// The body, to be decoded where it lies by a decoder that writes over it.
    std::span<char> bytes() { return {data_, size_}; }
    /// Bytes readable from the start: the body and at least kPadding more.
    std::size_t readable() const { return size_ + kPadding; }

private:
    Status grow(std::size_t needed);

    char* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t mapped_ = 0;
    std::size_t discarded_ = 0;  ///< bytes from the start already given back
};

}  // namespace quarl
