#include "tests/allocation_count.h"

#include <algorithm>
#include <cstdlib>
#include <new>

namespace corvane {
namespace test {
AllocationCount allocations;
}  // namespace test
}  // namespace corvane

#if !defined(CORVANE_UNDER_ASAN)

namespace {

// Each block starts with the number of counted bytes in it (0 when it was
// not counted), padded to keep the caller's block aligned.
constexpr std::size_t kBlockHeader = alignof(std::max_align_t);

void* CountedAllocate(std::size_t size) {
  void* block = std::malloc(kBlockHeader + size);
  if (block == nullptr) throw std::bad_alloc();
  corvane::test::AllocationCount& count = corvane::test::allocations;
  std::size_t counted = count.armed ? size : 0;
  *static_cast<std::size_t*>(block) = counted;
  count.live += counted;
  count.peak = std::max(count.peak, count.live);
  return static_cast<char*>(block) + kBlockHeader;
}

void CountedFree(void* memory) {
  if (memory == nullptr) return;
  char* block = static_cast<char*>(memory) - kBlockHeader;
  corvane::test::allocations.live -= *reinterpret_cast<std::size_t*>(block);
  std::free(block);
}

}  // namespace

void* operator new(std::size_t size) { return CountedAllocate(size); }
void* operator new[](std::size_t size) { return CountedAllocate(size); }
void operator delete(void* memory) noexcept { CountedFree(memory); }
void operator delete[](void* memory) noexcept { CountedFree(memory); }
void operator delete(void* memory, std::size_t) noexcept {
  CountedFree(memory);
}
void operator delete[](void* memory, std::size_t) noexcept {
  CountedFree(memory);
}

#endif  // !defined(CORVANE_UNDER_ASAN)
