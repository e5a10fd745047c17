// What this process holds of the system's resources, for tests that look for
// leaks over many loads of the plug-in library. Windows only.
//
// Both figures come from the system's own tables rather than from the usual
// counters, which Wine does not give right: GetProcessHandleCount answers 0
// there, and Wine takes a process's memory figures from /proc, which under
// an emulator counts the emulator too. For tests only; one thread.

#ifndef CORVANE_TESTS_HOST_PROCESS_USAGE_H_
#define CORVANE_TESTS_HOST_PROCESS_USAGE_H_

#include <cstddef>
#include <cstdint>
#include <optional>

namespace corvane {
namespace test {

// The handles this process has open, from the system's handle table; none
// when the system will not give the table.
std::optional<size_t> CountOpenHandles();

// The bytes of private memory committed in this process's address space:
// its heaps, stacks and private allocations, without mapped files.
uint64_t CommittedPrivateBytes();

}  // namespace test
}  // namespace corvane

#endif  // CORVANE_TESTS_HOST_PROCESS_USAGE_H_
