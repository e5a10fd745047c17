// The runtime belongs to the whole process here (a shared C++ library, or a
// program linking the plug-in's code directly): freeing its memory while the
// process goes on would pull it from under the others.

#include "platform/runtime_teardown.h"

namespace corvane {

void ReleaseRuntimeOnUnload() {}

}  // namespace corvane
