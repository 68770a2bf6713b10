#pragma once
// The storage of record lists. A decoded list of a hundred thousand nodes is
// one block of megabytes, written once from start to end: from a huge page
// on, the block gets a mapping of its own that asks for huge pages, so that
// filling it costs a few page faults rather than one per 4 KiB. Smaller
// blocks come from the usual allocator. The hint stays on the list's own
// mapping and goes with it.

#include <cstddef>
#include <limits>
#include <memory>
#include <new>

#include "quarl/page_mapping.h"

namespace quarl {

template <class T>
struct ListAllocator {
    using value_type = T;

    ListAllocator() = default;
    template <class U>
    constexpr ListAllocator(const ListAllocator<U>&) noexcept {}

    T* allocate(std::size_t n) {
        if (n > std::numeric_limits<std::size_t>::max() / 2 / sizeof(T)) throw std::bad_array_new_length();
        if (!mapped(n)) return std::allocator<T>().allocate(n);
        void* at = mapBlock(n * sizeof(T));
        if (at == nullptr) throw std::bad_alloc();
        return static_cast<T*>(at);
    }

    void deallocate(T* at, std::size_t n) noexcept {
        if (mapped(n)) unmapBlock(at, n * sizeof(T));
        else std::allocator<T>().deallocate(at, n);
    }

    template <class U>
    friend constexpr bool operator==(const ListAllocator&, const ListAllocator<U>&) noexcept {
        return true;
    }

private:
    static constexpr bool mapped(std::size_t n) { return n * sizeof(T) >= kHugePageBytes; }
};

}  // namespace quarl
