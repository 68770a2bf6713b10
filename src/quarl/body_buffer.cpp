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

Error mapError(std::size_t bytes) {
    return Error("cannot hold a response body of " + std::to_string(bytes) + " bytes: " + std::strerror(errno));
}

}  // namespace

BodyBuffer::BodyBuffer(BodyBuffer&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      front_(std::exchange(other.front_, 0)),
      end_(std::exchange(other.end_, 0)),
      mapped_(std::exchange(other.mapped_, 0)),
      dropped_(std::exchange(other.dropped_, false)),
      huge_(std::exchange(other.huge_, false)) {}

BodyBuffer& BodyBuffer::operator=(BodyBuffer&& other) noexcept {
    if (this != &other) {
        if (data_) munmap(data_, mapped_);
        data_ = std::exchange(other.data_, nullptr);
        front_ = std::exchange(other.front_, 0);
        end_ = std::exchange(other.end_, 0);
        mapped_ = std::exchange(other.mapped_, 0);
        dropped_ = std::exchange(other.dropped_, false);
        huge_ = std::exchange(other.huge_, false);
    }
    return *this;
}

BodyBuffer::~BodyBuffer() {
    if (data_) munmap(data_, mapped_);
}

Status BodyBuffer::reserve(std::size_t bytes) {
    if (bytes > SIZE_MAX - kPadding - end_) return fail(Error("response body too large"));
    return room(bytes, 0);
}

Status BodyBuffer::append(std::string_view piece) {
    // Grown by half again at least, so a body of unknown length costs few
    // remaps; the kernel moves pages, it copies no bytes.
    if (auto st = room(piece.size(), mapped_ + mapped_ / 2); !st) return st;
    std::memcpy(data_ + end_, piece.data(), piece.size());
    end_ += piece.size();
    if (!huge_ && !dropped_ && end_ >= kHugePage) preferHugePages();
    // Bytes past the end may be left from a body moved down: the padding is zeroed anew.
    std::memset(data_ + end_, 0, kPadding);
    return {};
}

void BodyBuffer::dropFront(std::size_t n) {
    front_ += std::min(n, end_ - front_);
    dropped_ = dropped_ || n > 0;
    if (front_ >= kCompactFrom && front_ >= end_ - front_) compact();
}

Status BodyBuffer::room(std::size_t bytes, std::size_t atLeast) {
    if (end_ + bytes + kPadding <= mapped_) return {};
    if (front_ > 0) compact();
    if (end_ + bytes + kPadding <= mapped_) return {};
    return grow(std::max(end_ + bytes + kPadding, atLeast));
}

void BodyBuffer::compact() {
    const std::size_t size = end_ - front_;
    std::memmove(data_, data_ + front_, size);
    std::memset(data_ + size, 0, kPadding);
    front_ = 0;
    end_ = size;
}

Status BodyBuffer::grow(std::size_t needed) {
    // Small pages, until the body shows it is read whole (preferHugePages).
    const std::size_t bytes = roundUp(std::max(needed, kSmallestMap), kPage);
    void* p = data_ ? mremap(data_, mapped_, bytes, MREMAP_MAYMOVE)
                    : mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) return fail(mapError(needed - kPadding));
    data_ = static_cast<char*>(p);
    mapped_ = bytes;
    if (huge_) preferHugePages();
    return {};
}

void BodyBuffer::preferHugePages() {
    // A body read whole reaches megabytes: a fault then brings in 2 MiB
    // instead of 4 KiB, which is most of the cost of receiving it on a
    // virtual machine. A body read through keeps to its first small pages.
    (void)madvise(data_, mapped_, MADV_HUGEPAGE);
    huge_ = true;
}

}  // namespace quarl
