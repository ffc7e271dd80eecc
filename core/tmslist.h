#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

#if defined(__linux__)
#include <sys/mman.h>
#endif

// Heap blocks of strings and lists. Running out of memory throws std::bad_alloc,
// as the standard containers do: the code runs inside a host's process, whose
// unsaved work must survive a failed export, so the failure travels up to the
// boundary around the host's call (tmboundary) instead of ending the process.
namespace tmslist_memory {

[[noreturn]] inline void OutOfMemory(uint64_t /*bytes*/) { throw std::bad_alloc(); }

inline uint64_t BlockBytes(uint64_t count, uint64_t element_size) {
  if (element_size != 0 && count > UINT64_MAX / element_size) OutOfMemory(UINT64_MAX);
  return count * element_size;
}

inline void* Allocate(uint64_t bytes) {
  void* p = std::malloc(bytes == 0 ? 1 : bytes);
  if (p == nullptr) OutOfMemory(bytes);
  return p;
}

inline void* Reallocate(void* block, uint64_t bytes) {
  void* p = std::realloc(block, bytes == 0 ? 1 : bytes);
  if (p == nullptr) OutOfMemory(bytes);
  return p;
}

inline void Free(void* block) { std::free(block); }

// A block of many megabytes that is about to be written from end to end (a file
// read, a decode, a list read in one copy) is faulted in 2 MiB at a time where
// the system allows it, rather than 4 KiB at a time: far fewer page faults for
// the same bytes.
inline void PreferLargePages(void* block, uint64_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  constexpr uintptr_t kLarge = uintptr_t(1) << 21;
  if (bytes < 4 * kLarge) return;
  const uintptr_t first = (reinterpret_cast<uintptr_t>(block) + kLarge - 1) & ~(kLarge - 1);
  const uintptr_t last = (reinterpret_cast<uintptr_t>(block) + bytes) & ~(kLarge - 1);
  if (last > first) ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#else
  (void)block;
  (void)bytes;
#endif
}

}  // namespace tmslist_memory

template <class T>
class tmslist;
class tmstring;
template <class T>
struct tmmatrix4t;
template <class T>
struct tmquaternion;

// Position in a list: {list, index}.
template <class T>
struct tmslist_iterator {
  tmslist<T>* list = nullptr;
  uint64_t index = 0;

  static tmslist_iterator Construct(tmslist<T>* l, uint64_t i) { return tmslist_iterator{l, i}; }
  bool NotEqual(const tmslist_iterator& other) const { return list != other.list || index != other.index; }
  bool NotAtEnd() const { return index < list->Count(); }
  T* Get() const { return list->Data() + index; }
};

// Growable array that owns its elements and its block.
//
// Plain data (trivially copyable elements) is relocated by reallocating the
// block; elements that own resources are move-constructed into a new block and
// the moved-from elements destroyed.
template <class T>
class tmslist {
 public:
  static constexpr bool kRelocateByRealloc = std::is_trivially_copyable_v<T>;
  // Added to capacity x 3/2 when a full list grows.
  static constexpr uint64_t kGrowthStep = (64 / sizeof(T)) > 4 ? (64 / sizeof(T)) : 4;

  tmslist() noexcept = default;

  // An empty source gives a list without a block; otherwise exactly count.
  tmslist(const tmslist& other) {
    if (other.count_ == 0) return;
    data_ = static_cast<T*>(tmslist_memory::Allocate(tmslist_memory::BlockBytes(other.count_, sizeof(T))));
    capacity_ = other.count_;
    if constexpr (kRelocateByRealloc) {
      std::memcpy(static_cast<void*>(data_), other.data_, other.count_ * sizeof(T));
    } else {
      for (uint64_t i = 0; i < other.count_; ++i) new (data_ + i) T(other.data_[i]);
    }
    count_ = other.count_;
  }

  tmslist(tmslist&& other) noexcept : data_(other.data_), count_(other.count_), capacity_(other.capacity_) {
    other.data_ = nullptr;
    other.count_ = 0;
    other.capacity_ = 0;
  }

  ~tmslist() { Free(); }

  tmslist& operator=(const tmslist& other) {
    if (this != &other) {
      tmslist copy(other);
      Swap(copy);
    }
    return *this;
  }

  tmslist& operator=(tmslist&& other) noexcept {
    if (this != &other) {
      Free();
      Swap(other);
    }
    return *this;
  }

  static tmslist ConstructCopy(const tmslist& other) { return tmslist(other); }

  T* Data() { return data_; }
  const T* Data() const { return data_; }
  uint64_t Count() const { return count_; }
  uint64_t Capacity() const { return capacity_; }
  bool IsEmpty() const { return count_ == 0; }
  T& operator[](uint64_t i) { return data_[i]; }
  const T& operator[](uint64_t i) const { return data_[i]; }

  T* begin() { return data_; }
  T* end() { return data_ + count_; }
  const T* begin() const { return data_; }
  const T* end() const { return data_ + count_; }

  tmslist_iterator<T> Begin() { return tmslist_iterator<T>{this, 0}; }
  tmslist_iterator<T> End() { return tmslist_iterator<T>{this, count_}; }

  // Makes room for n elements; a growing block holds exactly n.
  void Reserve(uint64_t n) {
    if (n > capacity_) Relocate(n);
  }

  T* PushBack(const T& element) {
    if (count_ == capacity_) {
      // The element may live in this list's own block: copy it before growing.
      T copy(element);
      Grow();
      return new (data_ + count_++) T(std::move(copy));
    }
    return new (data_ + count_++) T(element);
  }

  T* PushBackMove(T&& element) {
    if (count_ == capacity_) {
      T moved(std::move(element));
      Grow();
      return new (data_ + count_++) T(std::move(moved));
    }
    return new (data_ + count_++) T(std::move(element));
  }

  // Appends a zero scalar or a default-constructed object.
  T* PushBackDefault() {
    if (count_ == capacity_) Grow();
    return new (data_ + count_++) T();
  }

  // Removes the last element.
  void PopBack() {
    if (count_ == 0) return;
    --count_;
    data_[count_].~T();
  }

  // Destroys every element. Plain data keeps its block for reuse; owning
  // elements give theirs back.
  void Clear() {
    if constexpr (kRelocateByRealloc) {
      count_ = 0;
    } else {
      Free();
    }
  }

  // Byte lists: n copies of value.
  void AssignFill(uint64_t n, uint8_t value) requires(sizeof(T) == 1 && kRelocateByRealloc) {
    if (capacity_ < n) TakeExactBlock(n);
    if (n != 0) std::memset(static_cast<void*>(data_), value, n);
    count_ = n;
  }

  // Byte lists: the n bytes of source from position on.
  void AssignBytes(const void* source, uint64_t position,
                   uint64_t n) requires(sizeof(T) == 1 && kRelocateByRealloc) {
    count_ = 0;
    if (n == 0) return;
    if (capacity_ < n) TakeExactBlock(n);
    std::memcpy(static_cast<void*>(data_), static_cast<const uint8_t*>(source) + position, n);
    count_ = n;
  }

  // Byte lists: appends n bytes, growing a full list by the usual rule.
  void AppendBytes(const void* source, uint64_t n) requires(sizeof(T) == 1 && kRelocateByRealloc) {
    if (n == 0) return;
    if (count_ + n > capacity_) {
      const uint64_t grown = capacity_ + capacity_ / 2 + kGrowthStep;
      Relocate(count_ + n > grown ? count_ + n : grown);
    }
    std::memcpy(static_cast<void*>(data_ + count_), source, n);
    count_ += n;
  }

  // Plain data: appends n elements left for the caller to overwrite (a decode
  // or a file read fills every one), so no pass writes them first. An empty
  // list takes a block of exactly n; a fuller one grows by the usual rule.
  T* AppendForOverwrite(uint64_t n) requires(kRelocateByRealloc) {
    if (count_ + n > capacity_) {
      if (count_ == 0) {
        tmslist_memory::Free(data_);
        const uint64_t bytes = tmslist_memory::BlockBytes(n, sizeof(T));
        data_ = static_cast<T*>(tmslist_memory::Allocate(bytes));
        tmslist_memory::PreferLargePages(data_, bytes);
        capacity_ = n;
      } else {
        const uint64_t grown = capacity_ + capacity_ / 2 + kGrowthStep;
        Relocate(count_ + n > grown ? count_ + n : grown);
      }
    }
    T* first = data_ + count_;
    count_ += n;
    return first;
  }

  // Sorts in place with a three-way comparison (negative, 0, positive):
  // quicksort with the middle element as pivot; equal elements end in no
  // defined order.
  template <class Compare>
  void Sort(Compare compare) {
    if (count_ > 1) SortRange(0, static_cast<int64_t>(count_) - 1, compare);
  }

  // --- value binary forms (byte lists) ----------------------------------------
  // Defined with the reflected basic types (core/tmvalue.cpp), little-endian.
  // string8: u64 unit count, one byte per unit ('?' above 255), zero bytes up
  // to a multiple of 8.
  void AppendBinaryString8(const tmstring& text);
  // The 16 doubles in storage order (128 bytes).
  void AppendBinaryMatrix4Float64(const tmmatrix4t<double>& value);
  // w, x, y, z (32 bytes).
  void AppendBinaryQuaternionFloat64(const tmquaternion<double>& value);

  void Swap(tmslist& other) noexcept {
    std::swap(data_, other.data_);
    std::swap(count_, other.count_);
    std::swap(capacity_, other.capacity_);
  }

 private:
  void Grow() { Relocate(capacity_ + capacity_ / 2 + kGrowthStep); }

  void Relocate(uint64_t new_capacity) {
    const uint64_t bytes = tmslist_memory::BlockBytes(new_capacity, sizeof(T));
    if constexpr (kRelocateByRealloc) {
      data_ = static_cast<T*>(tmslist_memory::Reallocate(data_, bytes));
    } else {
      T* block = static_cast<T*>(tmslist_memory::Allocate(bytes));
      for (uint64_t i = 0; i < count_; ++i) {
        new (block + i) T(std::move(data_[i]));
        data_[i].~T();
      }
      tmslist_memory::Free(data_);
      data_ = block;
    }
    capacity_ = new_capacity;
  }

  // Byte lists only: the old content is not kept.
  void TakeExactBlock(uint64_t n) {
    tmslist_memory::Free(data_);
    data_ = static_cast<T*>(tmslist_memory::Allocate(n));
    capacity_ = n;
    count_ = 0;
  }

  void Free() noexcept {
    if constexpr (!std::is_trivially_destructible_v<T>) {
      for (uint64_t i = 0; i < count_; ++i) data_[i].~T();
    }
    tmslist_memory::Free(data_);
    data_ = nullptr;
    count_ = 0;
    capacity_ = 0;
  }

  // Hoare partition around the middle element. Recursion goes into the
  // smaller part only, so the stack stays shallow on any input.
  template <class Compare>
  void SortRange(int64_t low, int64_t high, Compare& compare) {
    while (low < high) {
      const int64_t middle = low + (high - low) / 2;
      T pivot(data_[middle]);
      int64_t i = low;
      int64_t j = high;
      while (i <= j) {
        // The bounds only matter for a comparison that is not consistent.
        while (i < high && compare(data_[i], pivot) < 0) ++i;
        while (j > low && compare(data_[j], pivot) > 0) --j;
        if (i <= j) {
          if (i != j) std::swap(data_[i], data_[j]);
          ++i;
          --j;
        }
      }
      if (j - low < high - i) {
        if (low < j) SortRange(low, j, compare);
        low = i;
      } else {
        if (i < high) SortRange(i, high, compare);
        high = j;
      }
    }
  }

  T* data_ = nullptr;
  uint64_t count_ = 0;
  uint64_t capacity_ = 0;
};

template <>
void tmslist<uint8_t>::AppendBinaryString8(const tmstring& text);
template <>
void tmslist<uint8_t>::AppendBinaryMatrix4Float64(const tmmatrix4t<double>& value);
template <>
void tmslist<uint8_t>::AppendBinaryQuaternionFloat64(const tmquaternion<double>& value);
