#include "korhost/large_pages.h"

#include <cstdint>
#include <cstdlib>

// Not under AddressSanitizer: it must see every block to guard its ends.
#if defined(__linux__) && defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__)
#include <sys/mman.h>

#include <mutex>
#define KOR_LARGE_PAGES 1
#endif

namespace korhost {

#if KOR_LARGE_PAGES

namespace {

constexpr std::size_t kHugePage = std::size_t{1} << 21;
constexpr std::size_t kSmallest = std::size_t{1} << 22;
constexpr int kMostMappings = 256;

// The blocks mapped here and not yet given back: free_block must tell them from
// malloc's.  Few are alive at a time, so a short array searched under a lock will do.
struct Mapping {
    void* start;
    std::size_t length;
};
std::mutex g_lock;
Mapping g_mappings[kMostMappings];
int g_count = 0;

// A mapping of `length` bytes (a multiple of 2 MiB) starting on a 2 MiB boundary: map
// 2 MiB more and give back what lies before and after the aligned part.
void* map_aligned(std::size_t length) {
    void* raw = mmap(nullptr, length + kHugePage, PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) return nullptr;
    const std::uintptr_t base = reinterpret_cast<std::uintptr_t>(raw);
    const std::uintptr_t start = (base + kHugePage - 1) & ~(kHugePage - 1);
    if (start > base) munmap(raw, start - base);
    const std::size_t after = (base + length + kHugePage) - (start + length);
    if (after > 0) munmap(reinterpret_cast<void*>(start + length), after);
    void* block = reinterpret_cast<void*>(start);
    (void)madvise(block, length, MADV_HUGEPAGE);  // advice: a refusal leaves small pages
    return block;
}

}  // namespace

void* allocate_block(std::size_t bytes) {
    if (bytes < kSmallest || bytes > (~std::size_t{0} >> 1)) return std::malloc(bytes == 0 ? 1 : bytes);
    const std::size_t length = (bytes + kHugePage - 1) & ~(kHugePage - 1);
    std::lock_guard<std::mutex> hold(g_lock);
    if (g_count == kMostMappings) return std::malloc(bytes);
    void* block = map_aligned(length);
    if (block == nullptr) return nullptr;
    g_mappings[g_count++] = Mapping{block, length};
    return block;
}

void free_block(void* block) {
    if (block == nullptr) return;
    {
        std::lock_guard<std::mutex> hold(g_lock);
        for (int i = 0; i < g_count; ++i) {
            if (g_mappings[i].start != block) continue;
            munmap(block, g_mappings[i].length);
            g_mappings[i] = g_mappings[--g_count];
            return;
        }
    }
    std::free(block);
}

#else

void* allocate_block(std::size_t bytes) { return std::malloc(bytes == 0 ? 1 : bytes); }

void free_block(void* block) { std::free(block); }

#endif

}  // namespace korhost
