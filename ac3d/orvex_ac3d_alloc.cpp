// The plug-in's own global allocation functions. Every block is zero-filled
// (code inside the plug-in may rely on fresh memory being zero). Running out of
// memory throws std::bad_alloc from the throwing forms, as the language
// requires, so the failure travels to the boundary around the host's call; the
// nothrow forms return null. The library's export list keeps these local, so
// they serve only the plug-in and never the host.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

void* ZeroBlock(std::size_t size) noexcept { return std::calloc(1, size != 0 ? size : 1); }

void* ZeroBlockOrThrow(std::size_t size) {
  void* block = ZeroBlock(size);
  if (block == nullptr) throw std::bad_alloc();
  return block;
}

// Over-aligned blocks: aligned_alloc wants a size that is a multiple of the
// alignment.
void* ZeroAlignedBlock(std::size_t size, std::align_val_t alignment) noexcept {
  const std::size_t align = static_cast<std::size_t>(alignment);
  if (size == 0) size = 1;
  if (size > SIZE_MAX - align) return nullptr;
  const std::size_t rounded = (size + align - 1) / align * align;
  void* block = std::aligned_alloc(align, rounded);
  if (block != nullptr) std::memset(block, 0, rounded);
  return block;
}

void* ZeroAlignedBlockOrThrow(std::size_t size, std::align_val_t alignment) {
  void* block = ZeroAlignedBlock(size, alignment);
  if (block == nullptr) throw std::bad_alloc();
  return block;
}

}  // namespace

void* operator new(std::size_t size) { return ZeroBlockOrThrow(size); }
void* operator new[](std::size_t size) { return ZeroBlockOrThrow(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return ZeroBlock(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return ZeroBlock(size); }
void* operator new(std::size_t size, std::align_val_t alignment) { return ZeroAlignedBlockOrThrow(size, alignment); }
void* operator new[](std::size_t size, std::align_val_t alignment) {
  return ZeroAlignedBlockOrThrow(size, alignment);
}
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return ZeroAlignedBlock(size, alignment);
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return ZeroAlignedBlock(size, alignment);
}

void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete(void* block, std::align_val_t) noexcept { std::free(block); }
void operator delete[](void* block, std::align_val_t) noexcept { std::free(block); }
void operator delete(void* block, std::size_t, std::align_val_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t, std::align_val_t) noexcept { std::free(block); }
void operator delete(void* block, std::align_val_t, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete[](void* block, std::align_val_t, const std::nothrow_t&) noexcept { std::free(block); }
