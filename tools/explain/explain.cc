#include "tools/explain/explain.h"

#include <algorithm>

#include "crosspost/settings_store.h"
#include "host/host_names.h"
#include "platform/platform.h"
#include "tests/platform_wrapper.h"
#include "tools/explain/explain_host.h"
#include "tools/explain/explaining_reader.h"
#include "tools/explain/system.h"

namespace corvane {
namespace explain {

namespace {

// Keeps the plug-in's trace lines instead of writing them: a user watching
// the debug output for the real plug-in must not see marks that never
// happened. The plug-in writes each line as label, value and line end.
class TraceCapture : public test::PlatformWrapper {
 public:
  TraceCapture(Platform& real, Explanation* explanation)
      : PlatformWrapper(real), explanation(explanation) {}

  void WriteDebugText(const char* text) override {
    std::string piece = text != nullptr ? text : "";
    if (piece == "\n") {
      explanation->traceLines.push_back({label, value});
      pieces = 0;
      label.clear();
      value.clear();
    } else if (pieces++ == 0) {
      label = piece;
    } else {
      value += piece;
    }
  }

 private:
  Explanation* explanation;
  int pieces = 0;
  std::string label;
  std::string value;
};

// Puts a platform in place for one scope.
class ScopedPlatform {
 public:
  explicit ScopedPlatform(Platform* platform)
      : saved(Platform::Replace(platform)) {}
  ~ScopedPlatform() { Platform::Replace(saved); }
  ScopedPlatform(const ScopedPlatform&) = delete;
  ScopedPlatform& operator=(const ScopedPlatform&) = delete;

 private:
  Platform* saved;
};

// Reads AlwaysRead as OnOpenMail does. Asked with two defaults, the store
// also tells whether the host has the value at all.
void ReadAlwaysRead(Explanation* explanation) {
  SettingsStore settings(kHostCompanyName, kHostApplicationName);
  int value = settings.GetInt("settings", "AlwaysRead", 0);
  explanation->alwaysRead = value;
  explanation->alwaysReadSource =
      settings.GetInt("settings", "AlwaysRead", 1) == value
          ? Explanation::SettingSource::kHostSettings
          : Explanation::SettingSource::kNotSet;
}

}  // namespace

Explanation Explain(const ExplainRequest& request) {
  Explanation explanation;
  explanation.mailId = request.mailId;
  explanation.folderId = request.mailId.substr(
      0, std::min(request.mailId.rfind('?'), request.mailId.size()));
  explanation.mailboxId = request.mailboxId;
  explanation.mailboxExists =
      HostFolderExists(request.dataFolder + request.mailboxId);
  if (request.alwaysRead) {
    explanation.alwaysRead = *request.alwaysRead;
  } else {
    ReadAlwaysRead(&explanation);
  }

  TraceCapture capture(Platform::Current(), &explanation);
  ScopedPlatform scoped(&capture);
  ExplainHost host(request.dataFolder, request.mailboxId, request.mailId,
                   request.header);
  {
    ExplainingReader reader(&explanation);
    reader.PropagateRead(request.mailId.c_str());
    reader.AddContinuationGroups();
  }
  explanation.marks = host.Marks();
  return explanation;
}

DataFolderResult AsDataFolder(const std::string& typed, std::string* dataFolder,
                              std::string* fullPath) {
  std::string path;
  if (!MakeFullFolderPath(typed, &path)) return DataFolderResult::kNoFullPath;
  if (fullPath != nullptr) *fullPath = path;
  if (KindOfPath(path) != PathKind::kFolder) {
    return DataFolderResult::kNoSuchFolder;
  }
  if (!TypedToHostText(path, dataFolder)) {
    return DataFolderResult::kOutsideCodePage;
  }
  return DataFolderResult::kMade;
}

std::string AsMailboxId(std::string id) {
  // Steps by character: on code page 932 the last byte of a name such as
  // ソ (0x83 0x5C) is a backslash's byte, and no separator.
  Platform& platform = Platform::Current();
  bool endsInSeparator = false;
  for (size_t i = 0; i < id.size(); ++i) {
    endsInSeparator = id[i] == '\\';
    if (platform.IsLeadByte(static_cast<unsigned char>(id[i]))) ++i;
  }
  if (!endsInSeparator) id += '\\';
  return id;
}

}  // namespace explain
}  // namespace corvane
