#pragma once
// The host heap. Objects the host holds or frees (exporters, host strings, host
// tables) live on it; it counts its live blocks, so a test can prove that an
// export left none behind, and it records a free of a block it never gave out
// as a contract violation instead of crashing.

#include <cstddef>
#include <new>

#include "sdk/max/maxtypes.h"

extern "C" {
// Null when memory runs out.
MAX_STANDIN_API void* max_heap_alloc(size_t size);
// Null is ignored; a pointer the heap did not give out is recorded, not freed.
MAX_STANDIN_API void max_heap_free(void* block);
// Blocks the whole heap can reallocate; null keeps the old block.
MAX_STANDIN_API void* max_heap_realloc(void* block, size_t size);
MAX_STANDIN_API size_t max_heap_live_blocks();
}

// Objects of classes derived from this are made and freed with the host heap.
class MaxHeapOperators {
 public:
  static void* operator new(size_t size) {
    void* block = max_heap_alloc(size);
    if (block == nullptr) throw std::bad_alloc();
    return block;
  }
  static void* operator new(size_t size, const std::nothrow_t&) noexcept { return max_heap_alloc(size); }
  static void* operator new[](size_t size) {
    void* block = max_heap_alloc(size);
    if (block == nullptr) throw std::bad_alloc();
    return block;
  }
  static void operator delete(void* block) noexcept { max_heap_free(block); }
  static void operator delete(void* block, size_t) noexcept { max_heap_free(block); }
  static void operator delete(void* block, const std::nothrow_t&) noexcept { max_heap_free(block); }
  static void operator delete[](void* block) noexcept { max_heap_free(block); }
};
