/*
 * Keeps appended bytes contiguous in one mapping that append grows through reserve; each growth
 * sets the data pointer anew, so callers take data() again after it.
 */
#include "quarl/mapped_buffer.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "quarl/page_mapping.h"

namespace quarl {

MappedBuffer::~MappedBuffer() {
    if (data_ != nullptr) unmapBlock(data_, capacity_);
}

bool MappedBuffer::reserve(std::size_t bytes) noexcept {
    if (bytes <= capacity_) return true;
    if (bytes > SIZE_MAX - kHugePageBytes) return false;
    void* at = data_ == nullptr ? mapBlock(bytes) : remapBlock(data_, capacity_, bytes);
    if (at == nullptr) return false;
    data_ = static_cast<char*>(at);
    capacity_ = mappingSize(bytes);
    return true;
}

bool MappedBuffer::append(std::string_view piece) noexcept {
    if (piece.empty()) return true;
    if (piece.size() > capacity_ - size_) {
        if (piece.size() > SIZE_MAX / 2 - size_) return false;
        // At least doubling keeps growths few over many small pieces: full at 4 MiB, one more byte
        // asks for 8 MiB.
        if (!reserve(std::max(size_ + piece.size(), capacity_ * 2))) return false;
    }
    std::memcpy(data_ + size_, piece.data(), piece.size());
    size_ += piece.size();
    return true;
}

}  // namespace quarl
