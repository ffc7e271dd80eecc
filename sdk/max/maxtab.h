#pragma once
// Host tables: growable arrays of plain values whose one block (a count, the
// allocated size, the elements) lives on the host heap, so that the host and a
// plug-in can hand them to each other. Every operation answers an out-of-range
// request with -1 (or a null address) and records it instead of writing outside
// the block.

#include <type_traits>

#include "sdk/max/maxheap.h"

extern "C" {
// Inserts `count` elements (copied from `elements`, or zeroed when null) at
// position `at` (0..count); grows by `extra` more elements than needed. Answers
// `at`, or -1.
MAX_STANDIN_API int TBInsertAt(char** block, int at, int count, const void* elements, int element_size, int extra);
// Overwrites `count` elements from position `at`, growing the table when they
// reach past its end. Answers `at`, or -1.
MAX_STANDIN_API int TBCopy(char** block, int at, int count, const void* elements, int element_size);
// Sets the element count; new elements are zeroed; `resize` also trims the
// allocation. Answers the new count, or -1.
MAX_STANDIN_API int TBSetCount(char** block, int count, int element_size, BOOL resize);
// Removes `count` elements from `start`. Answers the new count, or -1.
MAX_STANDIN_API int TBDelete(char** block, int start, int count, int element_size);
// Frees a table block and clears the pointer.
MAX_STANDIN_API void zfree(void** block);
// Element count of a block (0 for null).
MAX_STANDIN_API int TBCount(const char* block);
// Address of the first element (null for null).
MAX_STANDIN_API char* TBData(char* block);
// Records an element access outside a table.
MAX_STANDIN_API void TBRecordOutOfRange(int index, int count);
}

template <class T>
class Tab : public MaxHeapOperators {
  static_assert(std::is_trivially_copyable_v<T>, "host tables hold plain values");

 public:
  Tab() = default;
  ~Tab() { zfree(reinterpret_cast<void**>(&block_)); }
  Tab(const Tab&) = delete;
  Tab& operator=(const Tab&) = delete;

  int Count() const { return TBCount(block_); }
  void ZeroCount() { TBSetCount(&block_, 0, sizeof(T), FALSE); }
  int SetCount(int count, BOOL resize = TRUE) { return TBSetCount(&block_, count, sizeof(T), resize); }
  int Insert(int at, int count, const T* elements) { return TBInsertAt(&block_, at, count, elements, sizeof(T), 0); }
  int Append(int count, const T* elements, int extra = 0) {
    return TBInsertAt(&block_, Count(), count, elements, sizeof(T), extra);
  }
  int Delete(int start, int count) { return TBDelete(&block_, start, count, sizeof(T)); }
  void Free() { zfree(reinterpret_cast<void**>(&block_)); }

  // Null outside the table.
  T* Addr(int i) {
    if (i < 0 || i >= Count()) return nullptr;
    return reinterpret_cast<T*>(TBData(block_)) + i;
  }
  // Outside the table: a zeroed spare element, and the access is recorded.
  T& operator[](int i) {
    if (T* element = Addr(i)) return *element;
    TBRecordOutOfRange(i, Count());
    spare_ = T{};
    return spare_;
  }

 private:
  char* block_ = nullptr;
  T spare_{};
};
