#include "quarl/mapped_buffer.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace quarl {
namespace {

constexpr std::size_t kPage = 4096;
constexpr std::size_t kHugePage = std::size_t{2} << 20;

/// Rounds up to whole pages, or to whole huge pages from one huge page on,
/// so that the kernel can back all of the mapping with them.
std::size_t mappingSize(std::size_t bytes) {
    const std::size_t unit = bytes >= kHugePage ? kHugePage : kPage;
    return (bytes + unit - 1) / unit * unit;
}

void hintHugePages(void* at, std::size_t bytes) {
    // Only a hint: without it the mapping works the same, with small pages.
    if (bytes >= kHugePage) madvise(at, bytes, MADV_HUGEPAGE);
}

}  // namespace

MappedBuffer::~MappedBuffer() {
    if (data_ != nullptr) munmap(data_, capacity_);
}

bool MappedBuffer::reserve(std::size_t bytes) noexcept {
    if (bytes <= capacity_) return true;
    if (bytes > SIZE_MAX - kHugePage) return false;
    const std::size_t size = mappingSize(bytes);
    void* at = data_ == nullptr ? mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0)
                                : mremap(data_, capacity_, size, MREMAP_MAYMOVE);
    if (at == MAP_FAILED) return false;
    hintHugePages(at, size);
    data_ = static_cast<char*>(at);
    capacity_ = size;
    return true;
}

bool MappedBuffer::append(std::string_view piece) noexcept {
    if (piece.empty()) return true;
    if (piece.size() > capacity_ - size_) {
        if (piece.size() > SIZE_MAX / 2 - size_) return false;
        if (!reserve(std::max(size_ + piece.size(), capacity_ * 2))) return false;
    }
    std::memcpy(data_ + size_, piece.data(), piece.size());
    size_ += piece.size();
    return true;
}

}  // namespace quarl
