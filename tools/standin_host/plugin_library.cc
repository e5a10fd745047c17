/*
 * Loads a plug-in library through OpenLibrary, stores its six BKC_ exports as untyped
 * LibraryFunction values, and casts each back to its stdcall type when the host calls it. Load
 * starts debug capture, makes the path absolute with native separators, and hands ownership to the
 * caller only after every export has been found. When an export is missing, the local unique_ptr
 * destroys the object and its destructor closes the library again.
 */
#include "tools/standin_host/plugin_library.h"

#include <filesystem>

#include "platform/calling_convention.h"
#include "tools/standin_host/debug_capture.h"

namespace corvane {
namespace standin {

namespace {

// The callbacks' real types: stdcall, one 32-bit value per argument.
using NoArgumentCallback = int(CORVANE_STDCALL*)();
using OpenMailCallback = int(CORVANE_STDCALL*)(const char* mailId);
using OneValueCallback = int(CORVANE_STDCALL*)(intptr_t value);
using PlugInInfoCallback = int(CORVANE_STDCALL*)(void* record);

template <typename Callback>
Callback As(LibraryFunction function) {
  // Turns an untyped export back into a callable; the type chosen must be the one the export
  // really has, as listed above.
  return reinterpret_cast<Callback>(function);
}

}  // namespace

LoadResult PluginLibrary::Load(const std::string& path,
                               std::unique_ptr<PluginLibrary>* library,
                               std::string* error) {
  StartDebugCapture();
  // Both platforms would otherwise search their library paths for a bare
  // name instead of taking it from the working directory.
  std::string absolutePath =
      std::filesystem::absolute(path).make_preferred().string();
  void* handle = nullptr;
  LoadResult result = OpenLibrary(absolutePath, &handle, error);
  // kRefused and kFailed return here and leave *library as it was.
  if (result != LoadResult::kLoaded) return result;

  std::unique_ptr<PluginLibrary> loaded(new PluginLibrary(handle));
  std::string missing;
  if (!loaded->FindCallbacks(&missing)) {
    *error = absolutePath + " does not export " + missing;
    // Returning destroys `loaded`, whose destructor closes the library that was just opened.
    return LoadResult::kFailed;
  }
  *library = std::move(loaded);
  return LoadResult::kLoaded;
}

PluginLibrary::~PluginLibrary() { CloseLibrary(handle); }

int PluginLibrary::OnStart() { return As<NoArgumentCallback>(onStart)(); }

int PluginLibrary::OnExit() { return As<NoArgumentCallback>(onExit)(); }

int PluginLibrary::OnOpenMail(const char* mailId) {
  return As<OpenMailCallback>(onOpenMail)(mailId);
}

int PluginLibrary::OnEveryMinute() {
  return As<NoArgumentCallback>(onEveryMinute)();
}

int PluginLibrary::OnFinishRetrieve(intptr_t retrieved) {
  return As<OneValueCallback>(onFinishRetrieve)(retrieved);
}

int PluginLibrary::OnPlugInInfo(void* record) {
  return As<PlugInInfoCallback>(onPlugInInfo)(record);
}

bool PluginLibrary::FindCallbacks(std::string* missing) {
  struct {
    const char* name;
    LibraryFunction* function;
  } callbacks[] = {
      {"BKC_OnStart", &onStart},
      {"BKC_OnExit", &onExit},
      {"BKC_OnOpenMail", &onOpenMail},
      {"BKC_OnEveryMinute", &onEveryMinute},
      {"BKC_OnFinishRetrieve", &onFinishRetrieve},
      {"BKC_OnPlugInInfo", &onPlugInInfo},
  };
  // Stops at the first missing export, so later fields stay null and *missing names only that one.
  for (const auto& callback : callbacks) {
    *callback.function = FindLibraryExport(handle, callback.name);
    if (*callback.function == nullptr) {
      *missing = callback.name;
      return false;
    }
  }
  return true;
}

std::string LibraryBesideProgram(const std::string& baseName) {
  // Nothing is inserted between the directory and the name, so ProgramDirectory's text has to end
  // in a separator.
  return ProgramDirectory() + baseName + kLibraryExtension;
}

}  // namespace standin
}  // namespace corvane
