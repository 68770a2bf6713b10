// The program's operator new and delete: large blocks come from
// quarl::large_blocks (mapped with a huge-page hint), everything else from
// malloc as usual. Sanitizer builds keep their own allocator, which checks
// every block.

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

#include "quarl/large_blocks.h"

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)

namespace {

void* allocateOrNull(std::size_t bytes) noexcept {
    if (void* p = quarl::large_blocks::allocate(bytes)) return p;
    return std::malloc(bytes == 0 ? 1 : bytes);
}

void* allocateOrThrow(std::size_t bytes) {
    for (;;) {
        if (void* p = allocateOrNull(bytes)) return p;
        std::new_handler handler = std::get_new_handler();
        if (!handler) throw std::bad_alloc();
        handler();
    }
}

void releaseAny(void* p) noexcept {
    if (!quarl::large_blocks::release(p)) std::free(p);
}

// The heap grows in steps of kHeapStep, and what lies past the next 2 MiB
// boundary is hinted for huge pages: decoding a large answer makes hundreds
// of thousands of small blocks (strings past the short-string buffer), and
// filling fresh 4 KiB pages one fault at a time costs more than the copying.
// The step is address space only; pages count once touched. A small
// command's heap stays below the boundary and keeps its 4 KiB pages.
constexpr std::size_t kHeapStep = std::size_t{64} << 20;
constexpr std::uintptr_t kHugePage = std::uintptr_t{2} << 20;
// glibc's first mapping threshold: blocks of 128 KiB and more keep their own
// mappings, which give their pages back when freed.
constexpr int kMappedFrom = 128 << 10;

struct HugeHeap {
    HugeHeap() noexcept {
        if (mallopt(M_TOP_PAD, static_cast<int>(kHeapStep)) == 0) return;
        const auto low = reinterpret_cast<std::uintptr_t>(sbrk(0));
        // A block larger than what is left makes the heap grow by the step;
        // freeing it keeps the step, since trimming leaves M_TOP_PAD in place.
        // It must come from the heap, so the mapping threshold is raised for
        // it and then set back.
        constexpr std::size_t kGrowth = std::size_t{256} << 10;
        if (mallopt(M_MMAP_THRESHOLD, static_cast<int>(2 * kGrowth)) == 0) return;
        void* grow = std::malloc(kGrowth);
        asm volatile("" : : "r"(grow) : "memory");  // the pair must not be elided
        std::free(grow);
        (void)mallopt(M_MMAP_THRESHOLD, kMappedFrom);
        const auto high = reinterpret_cast<std::uintptr_t>(sbrk(0));
        const std::uintptr_t from = (low + kHugePage - 1) & ~(kHugePage - 1);
        if (high > from) (void)madvise(reinterpret_cast<void*>(from), high - from, MADV_HUGEPAGE);
    }
};

const HugeHeap hugeHeap;

// Before a long list is decoded: its records' small blocks would first fill
// the heap's 4 KiB pages up to the next 2 MiB boundary, one fault each (up
// to 512 of them, as many as the heap's random start leaves). A block that
// spans that stretch is taken once and kept, and never written past its
// header, so its pages cost nothing, and the blocks that follow come from
// the huge pages past the boundary.
void skipSmallHeapPages() noexcept {
    static std::atomic<bool> done{false};
    if (done.exchange(true)) return;
    const auto high = reinterpret_cast<std::uintptr_t>(sbrk(0));
    const std::uintptr_t top = high - mallinfo2().keepcost;  // where the heap's free top begins
    const std::uintptr_t boundary = (top + kHugePage - 1) & ~(kHugePage - 1);
    constexpr std::uintptr_t kWorthSkipping = std::uintptr_t{64} << 10;
    if (boundary >= high || boundary - top < kWorthSkipping) return;
    // The block must come from the heap, not a mapping of its own.
    if (mallopt(M_MMAP_THRESHOLD, static_cast<int>(kHugePage)) == 0) return;
    static void* skipped = std::malloc(boundary - top - 4 * sizeof(std::size_t));
    asm volatile("" : : "r"(skipped) : "memory");
    (void)mallopt(M_MMAP_THRESHOLD, kMappedFrom);
}

const bool skipInstalled = [] {
    quarl::large_blocks::setManySmallBlocksAhead(skipSmallHeapPages);
    return true;
}();

}  // namespace

void* operator new(std::size_t bytes) { return allocateOrThrow(bytes); }
void* operator new[](std::size_t bytes) { return allocateOrThrow(bytes); }
void* operator new(std::size_t bytes, const std::nothrow_t&) noexcept { return allocateOrNull(bytes); }
void* operator new[](std::size_t bytes, const std::nothrow_t&) noexcept { return allocateOrNull(bytes); }
void operator delete(void* p) noexcept { releaseAny(p); }
void operator delete[](void* p) noexcept { releaseAny(p); }
void operator delete(void* p, std::size_t) noexcept { releaseAny(p); }
void operator delete[](void* p, std::size_t) noexcept { releaseAny(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { releaseAny(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { releaseAny(p); }

#endif
