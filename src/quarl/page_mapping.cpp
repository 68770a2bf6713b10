/*
 * Gets, resizes and returns private anonymous memory straight from the kernel. Lengths go through
 * mappingSize on every path, so a caller hands back the byte count it last asked for, and the true
 * length is worked out again from it.
 */
#include "quarl/page_mapping.h"

#include <sys/mman.h>

namespace quarl {
namespace {

constexpr std::size_t kPage = 4096;

void* hinted(void* at, std::size_t size) noexcept {
    if (at == MAP_FAILED) return nullptr;
    // Only a hint: without it the mapping works the same, with small pages.
    if (size >= kHugePageBytes) madvise(at, size, MADV_HUGEPAGE);
    return at;
}

}  // namespace

// 5000 bytes give 8192 and 3 MiB gives 4 MiB. 0 stays 0, a length mmap refuses.
std::size_t mappingSize(std::size_t bytes) {
    const std::size_t unit = bytes >= kHugePageBytes ? kHugePageBytes : kPage;
    return (bytes + unit - 1) / unit * unit;
}

void* mapBlock(std::size_t bytes) noexcept {
    const std::size_t size = mappingSize(bytes);
    return hinted(mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0), size);
}

void* remapBlock(void* at, std::size_t old_bytes, std::size_t new_bytes) noexcept {
    const std::size_t size = mappingSize(new_bytes);
    return hinted(mremap(at, mappingSize(old_bytes), size, MREMAP_MAYMOVE), size);
}

void unmapBlock(void* at, std::size_t bytes) noexcept { munmap(at, mappingSize(bytes)); }

}  // namespace quarl
