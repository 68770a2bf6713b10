#pragma once

// A growable byte buffer on its own anonymous mapping. A large one asks the
// kernel for huge pages, so that filling megabytes costs a handful of page
// faults rather than one per 4 KiB; bytes past the size read as zero.

#include <cstddef>
#include <string_view>

namespace quarl {

class MappedBuffer {
public:
    MappedBuffer() = default;
    MappedBuffer(const MappedBuffer&) = delete;
    MappedBuffer& operator=(const MappedBuffer&) = delete;
    ~MappedBuffer();

    /// Makes room for `bytes` in all; false when the mapping cannot be had
    /// (the buffer is then as it was).
    bool reserve(std::size_t bytes) noexcept;
    /// Appends `piece`, growing the mapping; false when it cannot grow.
    bool append(std::string_view piece) noexcept;

    const char* data() const { return data_; }
    std::size_t size() const { return size_; }
    /// Bytes readable from data(): those past size() are zero.
    std::size_t capacity() const { return capacity_; }

private:
    char* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

}  // namespace quarl
