#include "quarl/body_buffer.h"

#include <sys/mman.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <utility>

namespace quarl {
namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;
constexpr std::size_t kSmallestMap = 64 * 1024;
constexpr std::size_t kPage = 4096;

std::size_t roundUp(std::size_t n, std::size_t to) { return (n + to - 1) / to * to; }

// Bodies of megabytes are mapped in huge pages where the kernel offers them:
// each page fault then brings in 2 MiB instead of 4 KiB, which is most of the
// cost of receiving a large answer on a virtual machine.
void preferHugePages(char* at, std::size_t bytes) {
    if (bytes >= kHugePage) (void)madvise(at, bytes, MADV_HUGEPAGE);
}

Error mapError(std::size_t bytes) {
    return Error("cannot hold a response body of " + std::to_string(bytes) + " bytes: " + std::strerror(errno));
}

}  // namespace

BodyBuffer::BodyBuffer(BodyBuffer&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      mapped_(std::exchange(other.mapped_, 0)),
      discarded_(std::exchange(other.discarded_, 0)) {}

BodyBuffer& BodyBuffer::operator=(BodyBuffer&& other) noexcept {
    if (this != &other) {
        if (data_) munmap(data_, mapped_);
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
        mapped_ = std::exchange(other.mapped_, 0);
        discarded_ = std::exchange(other.discarded_, 0);
    }
    return *this;
}

BodyBuffer::~BodyBuffer() {
    if (data_) munmap(data_, mapped_);
}

Status BodyBuffer::reserve(std::size_t bytes) {
    if (bytes > SIZE_MAX - kPadding - size_) return fail(Error("response body too large"));
    return size_ + bytes + kPadding <= mapped_ ? Status{} : grow(size_ + bytes + kPadding);
}

Status BodyBuffer::append(std::string_view piece) {
    if (size_ + piece.size() + kPadding > mapped_) {
        // Grow by half again at least, so a body of unknown length costs
        // few remaps; the kernel moves pages, it copies no bytes.
        std::size_t wanted = std::max(size_ + piece.size() + kPadding, mapped_ + mapped_ / 2);
        if (auto st = grow(wanted); !st) return st;
    }
    std::memcpy(data_ + size_, piece.data(), piece.size());
    size_ += piece.size();
    return {};
}

void BodyBuffer::discardBefore(std::size_t offset) {
    // Whole pages only: the page that holds the next byte stays.
    const auto start = reinterpret_cast<std::uintptr_t>(data_);
    const std::uintptr_t boundary = (start + std::min(offset, size_)) / kPage * kPage;
    if (data_ == nullptr || boundary <= start + discarded_) return;
    (void)madvise(data_ + discarded_, boundary - start - discarded_, MADV_DONTNEED);
    discarded_ = boundary - start;
}

Status BodyBuffer::grow(std::size_t needed) {
    // Whole small pages only: rounding to huge pages would make the tail resident for nothing.
    const std::size_t bytes = roundUp(std::max(needed, kSmallestMap), kPage);
    void* p = data_ ? mremap(data_, mapped_, bytes, MREMAP_MAYMOVE)
                    : mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) return fail(mapError(needed - kPadding));
    data_ = static_cast<char*>(p);
    mapped_ = bytes;
    preferHugePages(data_, mapped_);
    return {};
}

}  // namespace quarl
