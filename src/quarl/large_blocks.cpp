#include "quarl/large_blocks.h"

#include <sys/mman.h>

#include <array>
#include <atomic>
#include <cstdint>

namespace quarl::large_blocks {
namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;
constexpr std::size_t kSlots = 256;

// The live blocks: a slot holds a block's address (0 when free) and its
// mapped length. `live` lets release skip the scan when no block exists,
// which is nearly always for the small frees that pass through it.
std::array<std::atomic<std::uintptr_t>, kSlots> blocks{};
std::array<std::size_t, kSlots> lengths{};
std::atomic<int> live{0};

std::atomic<void (*)() noexcept> prepareForMany{nullptr};

std::size_t roundUp(std::size_t n, std::size_t to) { return (n + to - 1) / to * to; }

}  // namespace

void* allocate(std::size_t bytes) noexcept {
    if (bytes < kThreshold || bytes > (std::size_t{1} << 46)) return nullptr;
    const std::size_t length = roundUp(bytes, kHugePage);
    // Map one huge page more and trim both ends, so the block starts on a
    // 2 MiB boundary and every page of it can be a huge one.
    void* raw = mmap(nullptr, length + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) return nullptr;
    const auto start = reinterpret_cast<std::uintptr_t>(raw);
    const std::uintptr_t aligned = roundUp(start, kHugePage);
    if (aligned > start) munmap(raw, aligned - start);
    const std::uintptr_t end = start + length + kHugePage;
    if (end > aligned + length) munmap(reinterpret_cast<void*>(aligned + length), end - (aligned + length));
    void* block = reinterpret_cast<void*>(aligned);
    (void)madvise(block, length, MADV_HUGEPAGE);

    for (std::size_t i = 0; i < kSlots; ++i) {
        std::uintptr_t expected = 0;
        if (blocks[i].compare_exchange_strong(expected, aligned, std::memory_order_acq_rel)) {
            lengths[i] = length;
            live.fetch_add(1, std::memory_order_release);
            return block;
        }
    }
    munmap(block, length);
    return nullptr;
}

bool release(void* p) noexcept {
    if (p == nullptr || live.load(std::memory_order_acquire) == 0) return false;
    const auto address = reinterpret_cast<std::uintptr_t>(p);
    if (address % kHugePage != 0) return false;
    for (std::size_t i = 0; i < kSlots; ++i) {
        if (blocks[i].load(std::memory_order_acquire) != address) continue;
        munmap(p, lengths[i]);
        live.fetch_sub(1, std::memory_order_release);
        blocks[i].store(0, std::memory_order_release);
        return true;
    }
    return false;
}

void manySmallBlocksAhead() noexcept {
    if (auto prepare = prepareForMany.load(std::memory_order_acquire)) prepare();
}

void setManySmallBlocksAhead(void (*prepare)() noexcept) noexcept {
    prepareForMany.store(prepare, std::memory_order_release);
}

}  // namespace quarl::large_blocks
