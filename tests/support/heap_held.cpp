#include "support/heap_held.h"

#ifdef TOLVANE_COUNTS_HEAP

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace {

std::atomic<std::int64_t> held{0};
thread_local bool left_out = false;

// Before each block, its size and whether it counts, so that any thread may free it.
struct alignas(std::max_align_t) Header {
  std::size_t size;
  bool counted;
};

void* Allocate(std::size_t size) {
  void* block = std::malloc(sizeof(Header) + size);
  if (block == nullptr) throw std::bad_alloc();
  Header* header = static_cast<Header*>(block);
  header->size = size;
  header->counted = !left_out;
  if (header->counted) held += static_cast<std::int64_t>(size);
  return header + 1;
}

void Free(void* pointer) noexcept {
  if (pointer == nullptr) return;
  Header* header = static_cast<Header*>(pointer) - 1;
  if (header->counted) held -= static_cast<std::int64_t>(header->size);
  std::free(header);
}

}  // namespace

// Every form but the aligned ones, which keep the library's (or the sanitizer's) own in pairs and
// are not counted: a block must be freed by the pair of the function that made it.
void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return Allocate(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t& nothrow) noexcept {
  return operator new(size, nothrow);
}
void operator delete(void* pointer) noexcept { Free(pointer); }
void operator delete[](void* pointer) noexcept { Free(pointer); }
void operator delete(void* pointer, std::size_t) noexcept { Free(pointer); }
void operator delete[](void* pointer, std::size_t) noexcept { Free(pointer); }
void operator delete(void* pointer, const std::nothrow_t&) noexcept { Free(pointer); }
void operator delete[](void* pointer, const std::nothrow_t&) noexcept { Free(pointer); }

namespace tolvane::testing {

void LeaveOutThisThread() { left_out = true; }
std::int64_t HeapHeld() { return held.load(); }

}  // namespace tolvane::testing

#else

namespace tolvane::testing {

void LeaveOutThisThread() {}
std::int64_t HeapHeld() { return -1; }

}  // namespace tolvane::testing

#endif
