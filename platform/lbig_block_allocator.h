#pragma once
// Allocator for tables that may grow to tens of megabytes (a grid holding a whole answer).
// On Linux a large block is mapped on its own and offered to the kernel for huge pages: a
// fresh process otherwise takes one page fault per 4 KiB it fills, which costs more than the
// filling. Small blocks, and every block of the portable build, come from the ordinary heap.
// Implemented by the system's part (tsystem_*.cpp).

#include <cstddef>
#include <new>

void* BigBlockAllocate(std::size_t bytes);
void BigBlockFree(void* block, std::size_t bytes) noexcept;
// Makes a block of about `bytes` ready, its pages made on a thread of their own, for the next
// BigBlockAllocate of that size: a table about to be filled then finds its memory made while its
// caller still waits for what goes into it (a large answer still arriving). A block prepared
// earlier and not taken is let go; 0 prepares nothing. Nothing on the portable build, nor for a
// size the heap gives.
void PrepareBigBlock(std::size_t bytes);
// A block whose memory goes back to the system when freed, whatever its size (mapped on its
// own on Linux, where the heap may keep a freed block): for buffers let go when idle.
void* PageBlockAllocate(std::size_t bytes);
void PageBlockFree(void* block, std::size_t bytes) noexcept;
// Writes the pages wholly within a block not yet touched, at once, ahead of their first use;
// nothing on the portable build.
void MakePages(void* block, std::size_t bytes) noexcept;
// Has the heap keep what the program frees, up to a few megabytes, for its next allocations,
// and give blocks of up to a few megabytes itself rather than map each on its own: a buffer of
// a script or of a list's rows then reuses pages already made, where a fresh page's first write
// costs more than what is written (a virtual machine's especially). Called once, first thing in
// main. Nothing on the portable build.
void KeepFreedMemoryForReuse() noexcept;
// Grows the heap by about `bytes`, its pages written, and leaves them free in it: the
// allocations that follow, up to that much, find pages already made (see
// KeepFreedMemoryForReuse). Nothing on the portable build.
void WarmHeap(std::size_t bytes) noexcept;
// Offers the whole huge pages within a block not yet touched (a large string's reserved room)
// for huge pages; nothing on the portable build.
void AdviseHugePages(void* block, std::size_t bytes) noexcept;

template <class T>
struct TBigBlockAllocator {
  using value_type = T;
  TBigBlockAllocator() = default;
  template <class U>
  TBigBlockAllocator(const TBigBlockAllocator<U>&) noexcept {}
  T* allocate(std::size_t n) {
    if (n > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_array_new_length();
    return static_cast<T*>(BigBlockAllocate(n * sizeof(T)));
  }
  void deallocate(T* p, std::size_t n) noexcept { BigBlockFree(p, n * sizeof(T)); }
  template <class U>
  bool operator==(const TBigBlockAllocator<U>&) const noexcept {
    return true;
  }
};
