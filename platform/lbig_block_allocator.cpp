#include "lbig_block_allocator.h"

#include <cstdint>
#include <cstdlib>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace {

#if defined(__linux__)
constexpr std::size_t kHugePage = std::size_t{2} << 20;
// Below this a block stays in the heap: mapping costs a system call and a whole page.
constexpr std::size_t kMapFrom = std::size_t{4} << 20;

std::size_t Rounded(std::size_t bytes) { return (bytes + kHugePage - 1) / kHugePage * kHugePage; }
#endif

}  // namespace

void* BigBlockAllocate(std::size_t bytes) {
#if defined(__linux__)
  if (bytes >= kMapFrom) {
    const std::size_t size = Rounded(bytes);
    // Mapped one huge page longer, then trimmed, so that the block starts on a huge page.
    void* raw = mmap(nullptr, size + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) throw std::bad_alloc();
    const auto start = reinterpret_cast<std::uintptr_t>(raw);
    const std::uintptr_t aligned = (start + kHugePage - 1) / kHugePage * kHugePage;
    if (aligned > start) munmap(raw, aligned - start);
    const std::size_t tail = kHugePage - (aligned - start);
    if (tail > 0) munmap(reinterpret_cast<void*>(aligned + size), tail);
    void* block = reinterpret_cast<void*>(aligned);
    madvise(block, size, MADV_HUGEPAGE);  // a hint: without transparent huge pages nothing changes
    return block;
  }
#endif
  return ::operator new(bytes);
}

void BigBlockFree(void* block, std::size_t bytes) noexcept {
  if (block == nullptr) return;
#if defined(__linux__)
  if (bytes >= kMapFrom) {
    munmap(block, Rounded(bytes));
    return;
  }
#endif
  ::operator delete(block);
}
