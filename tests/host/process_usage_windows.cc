#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <algorithm>
#include <cstddef>
#include <vector>

#include "tests/host/process_usage.h"

namespace corvane {
namespace test {

namespace {

// NtQuerySystemInformation's class for the table of every handle in the
// system, and what it answers when the buffer is too small.
constexpr ULONG kSystemHandleInformation = 16;
constexpr LONG kStatusInfoLengthMismatch = static_cast<LONG>(0xC0000004);

// One row of that table (SYSTEM_HANDLE_TABLE_ENTRY_INFO), 16 bytes on 32-bit
// Windows and 24 on 64-bit. The table keeps only the low 16 bits of the
// owner's process id.
struct HandleEntry {
  USHORT processId;
  USHORT creatorBackTraceIndex;
  UCHAR objectTypeIndex;
  UCHAR attributes;
  USHORT handleValue;
  PVOID object;
  ULONG grantedAccess;
};

struct HandleTable {
  ULONG count;
  HandleEntry entries[1];
};

using QuerySystemInformation = LONG(WINAPI*)(ULONG infoClass, PVOID buffer,
                                             ULONG length, PULONG needed);

QuerySystemInformation FindQuery() {
  HMODULE ntdll = ::GetModuleHandleA("ntdll.dll");
  if (ntdll == nullptr) return nullptr;
  return reinterpret_cast<QuerySystemInformation>(reinterpret_cast<void (*)()>(
      ::GetProcAddress(ntdll, "NtQuerySystemInformation")));
}

}  // namespace

std::optional<size_t> CountOpenHandles() {
  QuerySystemInformation query = FindQuery();
  if (query == nullptr) return std::nullopt;
  // Pointer-sized elements keep the table's rows aligned.
  std::vector<ULONG_PTR> buffer(16 * 1024);
  // Other processes open handles between two calls; the table may outgrow
  // the size the last call asked for a few times.
  for (int attempt = 0; attempt < 8; ++attempt) {
    const ULONG bytes = static_cast<ULONG>(buffer.size() * sizeof(ULONG_PTR));
    ULONG needed = 0;
    LONG status =
        query(kSystemHandleInformation, buffer.data(), bytes, &needed);
    if (status == kStatusInfoLengthMismatch) {
      size_t wanted = std::max<size_t>(needed, bytes) * 2;
      buffer.resize(wanted / sizeof(ULONG_PTR) + 1);
      continue;
    }
    if (status < 0) return std::nullopt;
    const auto* table = reinterpret_cast<const HandleTable*>(buffer.data());
    const size_t room =
        (bytes - offsetof(HandleTable, entries)) / sizeof(HandleEntry);
    if (table->count > room) return std::nullopt;
    const USHORT self = static_cast<USHORT>(::GetCurrentProcessId());
    size_t count = 0;
    for (ULONG i = 0; i < table->count; ++i) {
      if (table->entries[i].processId == self) ++count;
    }
    return count;
  }
  return std::nullopt;
}

uint64_t CommittedPrivateBytes() {
  SYSTEM_INFO system;
  ::GetSystemInfo(&system);
  const char* address =
      static_cast<const char*>(system.lpMinimumApplicationAddress);
  const char* end =
      static_cast<const char*>(system.lpMaximumApplicationAddress);
  uint64_t total = 0;
  while (address < end) {
    MEMORY_BASIC_INFORMATION region;
    if (::VirtualQuery(address, &region, sizeof region) == 0) break;
    if (region.State == MEM_COMMIT && region.Type == MEM_PRIVATE) {
      total += region.RegionSize;
    }
    address = static_cast<const char*>(region.BaseAddress) + region.RegionSize;
  }
  return total;
}

}  // namespace test
}  // namespace corvane
