// Counting what code under test allocates.
//
// allocation_count.cc replaces the global operator new of the whole test
// program: while a ScopedAllocationCount lives it counts the bytes asked
// for, and otherwise it just forwards to malloc and free. Under the address
// sanitizer the replacement is left out, so that the sanitizer keeps its
// own allocator and checks for the whole program; kCountsAllocations is
// then false, nothing is counted, and a test still runs its code without
// the check. One thread.

#ifndef CORVANE_TESTS_ALLOCATION_COUNT_H_
#define CORVANE_TESTS_ALLOCATION_COUNT_H_

#include <cstddef>

#if defined(__SANITIZE_ADDRESS__)
#define CORVANE_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define CORVANE_UNDER_ASAN 1
#endif
#endif

namespace corvane {
namespace test {

#if defined(CORVANE_UNDER_ASAN)
constexpr bool kCountsAllocations = false;
#else
constexpr bool kCountsAllocations = true;
#endif

// Bytes asked for through operator new.
struct AllocationCount {
  bool armed = false;
  std::size_t live = 0;  // Counted blocks not yet freed.
  std::size_t peak = 0;  // Highest `live` since the count was armed.
};
extern AllocationCount allocations;

// Counts the bytes asked for while it exists; Peak() is the most that was
// held at once, of what was asked for in its life.
class ScopedAllocationCount {
 public:
  ScopedAllocationCount() : start(allocations.live) {
    allocations.peak = allocations.live;
    allocations.armed = true;
  }
  ~ScopedAllocationCount() { allocations.armed = false; }
  ScopedAllocationCount(const ScopedAllocationCount&) = delete;
  ScopedAllocationCount& operator=(const ScopedAllocationCount&) = delete;
  std::size_t Peak() const { return allocations.peak - start; }

 private:
  std::size_t start;
};

}  // namespace test
}  // namespace corvane

#endif  // CORVANE_TESTS_ALLOCATION_COUNT_H_
