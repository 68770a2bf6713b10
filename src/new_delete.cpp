// The program's operator new and delete: large blocks come from
// quarl::large_blocks (mapped with a huge-page hint), everything else from
// malloc as usual. Sanitizer builds keep their own allocator, which checks
// every block.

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
