/*
 * Implements the C entry points behind Tab. Each table is one host-heap block: a table_header,
 * then the elements. The caller's char* is replaced whenever the block moves. Insert, copy and
 * set-count check their arguments, grow through Reserve, and then shift, copy or zero raw bytes;
 * delete only shifts. Refused arguments are recorded and answered with -1, and a null block stands
 * for an empty table.
 */
#include <climits>
#include <cstring>
#include <string>

#include "sdk/max/maxtab.h"
#include "sdk/win/winjournal.h"

namespace {

// A table block: this header, then the elements, aligned for any plain value.
struct alignas(16) table_header {
  // alignas(16) makes the header 16 bytes, so the elements start 16-aligned whenever the block
  // does.
  int count;
  int allocated;
};

table_header* Header(char* block) { return reinterpret_cast<table_header*>(block); }
char* Elements(char* block) { return block + sizeof(table_header); }

bool Refuse(const char* call) {
  winstandin::RecordViolation(std::string("host table: ") + call + " out of range");
  return false;
}

// Makes room for `needed` elements; false when the size does not fit or memory runs out.
bool Reserve(char** block, int needed, int element_size) {
  // Grows to exactly `needed`, with no spare room beyond what callers pass as `extra`. A fresh
  // block gets count 0, and an existing block keeps its count. If realloc fails, *block stays as
  // it was.
  int allocated = *block != nullptr ? Header(*block)->allocated : 0;
  if (needed <= allocated) return true;
  size_t bytes = sizeof(table_header) + static_cast<size_t>(needed) * static_cast<size_t>(element_size);
  char* grown = static_cast<char*>(max_heap_realloc(*block, bytes));
  if (grown == nullptr) return false;
  if (*block == nullptr) Header(grown)->count = 0;
  Header(grown)->allocated = needed;
  *block = grown;
  return true;
}

bool ValidSize(int count, int element_size) {
  // Keeps the table's byte size under INT_MAX/2; for example, 1,000,000 elements of 2,000 bytes
  // are refused.
  return count >= 0 && element_size > 0 && static_cast<long long>(count) * element_size < INT_MAX / 2;
}

}  // namespace

extern "C" int TBCount(const char* block) {
  return block != nullptr ? reinterpret_cast<const table_header*>(block)->count : 0;
}

extern "C" char* TBData(char* block) { return block != nullptr ? Elements(block) : nullptr; }

extern "C" void TBRecordOutOfRange(int index, int count) {
  winstandin::RecordViolation("host table: element " + std::to_string(index) + " of " + std::to_string(count));
}

extern "C" int TBInsertAt(char** block, int at, int count, const void* elements, int element_size, int extra) {
  if (block == nullptr) return -1;
  int old_count = TBCount(*block);
  if (at < 0 || at > old_count || extra < 0 || !ValidSize(count, element_size) ||
      !ValidSize(old_count + count + extra, element_size)) {
    Refuse("insert");
    return -1;
  }
  // Inserting nothing allocates nothing, so an empty table keeps a null block.
  if (count == 0) return at;
  if (!Reserve(block, old_count + count + extra, element_size)) return -1;
  char* data = Elements(*block);
  size_t size = static_cast<size_t>(element_size);
  // Moves the tail up before filling the gap. Example: with 3 elements, inserting 2 at index 1
  // moves elements 1..2 to 3..4.
  std::memmove(data + (at + count) * size, data + at * size, (old_count - at) * size);
  if (elements != nullptr) {
    std::memcpy(data + at * size, elements, count * size);
  } else {
    std::memset(data + at * size, 0, count * size);
  }
  Header(*block)->count = old_count + count;
  return at;
}

extern "C" int TBCopy(char** block, int at, int count, const void* elements, int element_size) {
  if (block == nullptr) return -1;
  int old_count = TBCount(*block);
  if (at < 0 || at > old_count || !ValidSize(count, element_size) || !ValidSize(at + count, element_size)) {
    Refuse("copy");
    return -1;
  }
  if (count == 0) return at;
  if (!Reserve(block, at + count, element_size)) return -1;
  size_t size = static_cast<size_t>(element_size);
  char* data = Elements(*block);
  if (elements != nullptr) {
    std::memmove(data + at * size, elements, count * size);
  } else {
    std::memset(data + at * size, 0, count * size);
  }
  // The count only grows. Copying 3 elements at index 2 into a 4-element table makes the count 5.
  if (at + count > old_count) Header(*block)->count = at + count;
  return at;
}

extern "C" int TBSetCount(char** block, int count, int element_size, BOOL resize) {
  if (block == nullptr) return -1;
  if (!ValidSize(count, element_size)) {
    Refuse("set count");
    return -1;
  }
  int old_count = TBCount(*block);
  // Zero with resize frees the whole block and leaves a null pointer.
  if (count == 0 && resize) {
    zfree(reinterpret_cast<void**>(block));
    return 0;
  }
  if (*block == nullptr && count == 0) return 0;
  if (!Reserve(block, count, element_size)) return -1;
  size_t size = static_cast<size_t>(element_size);
  // Only newly exposed elements are zeroed. Shrinking keeps the allocation unless resize trims it.
  if (count > old_count) std::memset(Elements(*block) + old_count * size, 0, (count - old_count) * size);
  Header(*block)->count = count;
  if (resize && count < Header(*block)->allocated) {
    char* trimmed = static_cast<char*>(max_heap_realloc(*block, sizeof(table_header) + count * size));
    // A failed trim leaves the larger block in use, and the call still succeeds.
    if (trimmed != nullptr) {
      *block = trimmed;
      Header(*block)->allocated = count;
    }
  }
  return count;
}

extern "C" int TBDelete(char** block, int start, int count, int element_size) {
  if (block == nullptr) return -1;
  int old_count = TBCount(*block);
  if (start < 0 || count < 0 || element_size <= 0 || start > old_count || count > old_count - start) {
    Refuse("delete");
    return -1;
  }
  // Deleting nothing answers the current count, including 0 for a null block.
  if (count == 0) return old_count;
  size_t size = static_cast<size_t>(element_size);
  char* data = Elements(*block);
  std::memmove(data + start * size, data + (start + count) * size, (old_count - start - count) * size);
  Header(*block)->count = old_count - count;
  return old_count - count;
}

extern "C" void zfree(void** block) {
  if (block == nullptr || *block == nullptr) return;
  max_heap_free(*block);
  *block = nullptr;
}
