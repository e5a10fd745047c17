// GCC's runtime allocates its emergency pool for exceptions (about 73 KiB on
// x86-64) when the library loads and never frees it; libstdc++ offers
// __freeres for exactly this, but declares it in no header.

#include "platform/runtime_teardown.h"

namespace __gnu_cxx {
void __freeres() noexcept;
}  // namespace __gnu_cxx

namespace corvane {

void ReleaseRuntimeOnUnload() { __gnu_cxx::__freeres(); }

}  // namespace corvane
