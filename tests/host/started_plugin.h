// The plug-in as the session tests hold it: loaded from beside the test
// program and started, as the host does at its own start, then exited and
// unloaded. For tests only; the caller owns the library.

#ifndef CORVANE_TESTS_HOST_STARTED_PLUGIN_H_
#define CORVANE_TESTS_HOST_STARTED_PLUGIN_H_

#include <memory>
#include <string>

#include "gtest/gtest.h"
#include "tools/standin_host/plugin_library.h"

namespace corvane {
namespace test {

// Call through ASSERT_NO_FATAL_FAILURE: a failure to load ends the test.
inline void LoadAndStartPlugin(
    std::unique_ptr<standin::PluginLibrary>* plugin) {
  std::string error;
  ASSERT_EQ(standin::PluginLibrary::Load(
                standin::LibraryBesideProgram("Corvane"), plugin, &error),
            standin::LoadResult::kLoaded)
      << error;
  ASSERT_EQ((*plugin)->OnStart(), 0);
}

// Does nothing when the plug-in was never loaded.
inline void ExitAndUnloadPlugin(
    std::unique_ptr<standin::PluginLibrary>* plugin) {
  if (*plugin != nullptr) (*plugin)->OnExit();
  plugin->reset();
}

}  // namespace test
}  // namespace corvane

#endif  // CORVANE_TESTS_HOST_STARTED_PLUGIN_H_
