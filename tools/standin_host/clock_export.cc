// The stand-in host's clock, which the plug-in's platform takes in place of
// the system's when the main program exports it: a script moves it to show
// what a day's wait does, without waiting a day.

#include <cstdint>

#include "platform/platform.h"
#include "tools/standin_host/host_export.h"
#include "tools/standin_host/host_state.h"

extern "C" STANDIN_HOST_EXPORT int64_t CORVANE_STDCALL CorvaneClock() {
  return corvane::standin::TheHost().Now();
}
