// What the C++ runtime keeps for itself, given back when the library is
// unloaded.
//
// On Windows the library carries its own copy of the C++ runtime (it is
// linked statically, since the host's users do not have the compiler's
// runtime libraries). That copy takes memory at load that nothing frees at
// unload, so a host that loads and unloads the plug-in again and again would
// lose that memory each time. Each build links exactly one implementation:
// runtime_teardown_libstdcxx.cc into a library with its own copy of GCC's
// runtime, runtime_teardown_none.cc everywhere else, where the runtime is
// shared with the rest of the process and must be left alone.

#ifndef CORVANE_PLATFORM_RUNTIME_TEARDOWN_H_
#define CORVANE_PLATFORM_RUNTIME_TEARDOWN_H_

namespace corvane {

// Frees the memory the library's own runtime copy holds for the life of the
// library. REQUIRES: the library is being unloaded from a process that goes
// on (FreeLibrary, not process exit), so nothing in it runs afterwards but
// its static destructors, none of which throws.
void ReleaseRuntimeOnUnload();

}  // namespace corvane

#endif  // CORVANE_PLATFORM_RUNTIME_TEARDOWN_H_
