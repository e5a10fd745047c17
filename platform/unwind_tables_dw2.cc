// Hands the library's unwind tables to the unwinder only when an exception
// first needs them. 32-bit Windows builds with GCC only: they unwind with
// DWARF tables, which each module registers with its own copy of GCC's
// unwinder as it loads (on 64-bit Windows the system unwinds instead).
//
// The unwinder's registry takes a lock whose semaphore it makes at the first
// registration and never closes, so registering at every load left one
// handle behind in the host each time it unloaded the library. An
// exception runs in the plug-in only when memory runs out, so in the normal
// case nothing is registered and no semaphore is made. The linker sends
// the start-up code's registration and every table lookup here
// (--wrap=__register_frame_info, __deregister_frame_info and
// _Unwind_Find_FDE); the real functions stay reachable as __real_*.
//
// The host calls the plug-in on one thread at a time, and so does the
// loader, so the state below needs no lock.

namespace {

struct UnwindObject;  // the unwinder's own record, which it fills

const void* pendingTables = nullptr;
UnwindObject* pendingObject = nullptr;
bool registered = false;

}  // namespace

extern "C" {

void __real___register_frame_info(const void* tables, UnwindObject* object);
void* __real___deregister_frame_info(const void* tables);
const void* __real__Unwind_Find_FDE(void* pc, void* bases);

// Called by the start-up code as the library loads: remembers the tables.
void __wrap___register_frame_info(const void* tables, UnwindObject* object) {
  pendingTables = tables;
  pendingObject = object;
}

// Called as the library unloads. The start-up code ignores the result.
void* __wrap___deregister_frame_info(const void* tables) {
  pendingTables = nullptr;
  if (!registered) return nullptr;
  registered = false;
  return __real___deregister_frame_info(tables);
}

// The unwinder's lookup of the table entry for a code address, the first
// step of every unwind.
const void* __wrap__Unwind_Find_FDE(void* pc, void* bases) {
  if (!registered && pendingTables != nullptr) {
    registered = true;
    __real___register_frame_info(pendingTables, pendingObject);
  }
  return __real__Unwind_Find_FDE(pc, bases);
}

}  // extern "C"
