/*
 * Tracks every block the host heap hands out in a mutex-guarded set, so frees and reallocs can be
 * checked against it and the live count reported. Allocation calls malloc and inserts the pointer.
 * Free erases the pointer before releasing the block, and realloc swaps the old pointer for the
 * new one. A pointer missing from the set is recorded through RecordViolation and left untouched.
 */
#include <cstdlib>
#include <mutex>
#include <string>
#include <unordered_set>

#include "sdk/max/maxheap.h"
#include "sdk/win/winjournal.h"

namespace {

// The blocks given out and not yet freed; a free of anything else is recorded.
struct host_heap {
  std::mutex lock;
  std::unordered_set<void*> live;
};

host_heap& Heap() {
  // Function-local static initialisation runs once even under concurrent first calls, so all
  // threads share this one heap.
  static host_heap* heap = new host_heap();  // outlives every static that frees into it
  return *heap;
}

}  // namespace

extern "C" void* max_heap_alloc(size_t size) {
  // A zero-size request takes one byte, so each call yields a distinct non-null pointer the set
  // can track.
  void* block = std::malloc(size == 0 ? 1 : size);
  if (block == nullptr) return nullptr;
  host_heap& heap = Heap();
  std::lock_guard<std::mutex> guard(heap.lock);
  // If the set cannot grow, the block is released and null returned, so no untracked block
  // escapes.
  try {
    heap.live.insert(block);
  } catch (...) {
    std::free(block);
    return nullptr;
  }
  return block;
}

extern "C" void max_heap_free(void* block) {
  if (block == nullptr) return;
  host_heap& heap = Heap();
  {
    std::lock_guard<std::mutex> guard(heap.lock);
    // Erasure happens under the lock, but std::free runs after it is released.
    if (heap.live.erase(block) == 0) {
      winstandin::RecordViolation("host heap: free of a block it did not give out");
      return;
    }
  }
  std::free(block);
}

extern "C" void* max_heap_realloc(void* block, size_t size) {
  if (block == nullptr) return max_heap_alloc(size);
  host_heap& heap = Heap();
  std::lock_guard<std::mutex> guard(heap.lock);
  // An unknown block is neither resized nor freed, and the caller gets null.
  if (heap.live.count(block) == 0) {
    winstandin::RecordViolation("host heap: realloc of a block it did not give out");
    return nullptr;
  }
  void* moved = std::realloc(block, size == 0 ? 1 : size);
  // On failure the old block stays valid and stays in the set.
  if (moved == nullptr) return nullptr;
  heap.live.erase(block);
  heap.live.insert(moved);
  return moved;
}

extern "C" size_t max_heap_live_blocks() {
  host_heap& heap = Heap();
  std::lock_guard<std::mutex> guard(heap.lock);
  return heap.live.size();
}
