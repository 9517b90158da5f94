// The command's allocations of many megabytes (the table read from a file, its columns,
// the host's copies, the smoothing choice's arrays) come on huge pages where the system
// offers them (korhost::allocate_block), so that filling them costs a few page faults
// instead of one per 4 KiB.  The plain forms of new and delete are replaced; the aligned
// and nothrow forms stay the library's.  Not under AddressSanitizer, which must see its
// own new and delete in pairs.
#include <cstdlib>
#include <new>

#include "korhost/large_pages.h"

#if defined(__linux__) && defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__)

namespace {

void* allocate(std::size_t bytes) {
    for (;;) {
        if (void* block = korhost::allocate_block(bytes)) return block;
        std::new_handler handler = std::get_new_handler();
        if (handler == nullptr) throw std::bad_alloc();
        handler();
    }
}

}  // namespace

void* operator new(std::size_t bytes) { return allocate(bytes); }
void* operator new[](std::size_t bytes) { return allocate(bytes); }
void operator delete(void* block) noexcept { korhost::free_block(block); }
void operator delete[](void* block) noexcept { korhost::free_block(block); }
void operator delete(void* block, std::size_t) noexcept { korhost::free_block(block); }
void operator delete[](void* block, std::size_t) noexcept { korhost::free_block(block); }

#endif
