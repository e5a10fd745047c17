/*
 * Stands in for the host in the module-wide hostApi table. The constructor saves the table, clears
 * it, points seven entries at static functions and makes this object `current`. Those static
 * functions read `current` because the table holds plain function pointers and no object. Read
 * marks are kept as a list of ids, so a mail counts as read only after SetStatus has marked it.
 * The destructor puts the saved table back and clears `current`.
 */
#include "tools/explain/explain_host.h"

#include <algorithm>
#include <utility>

namespace corvane {
namespace explain {

namespace {

// The first version that offers BKA_SetStatus: the plug-in marks copies.
constexpr char kVersionText[] = "2.00.06";

// Casts any function pointer to ExportedFunction to store it in the slot `index`; the plug-in side
// must call it with the signature it really has.
template <typename Function>
void Set(HostFunctionIndex index, Function function) {
  hostApi.entries[index] = reinterpret_cast<ExportedFunction>(function);
}

}  // namespace

ExplainHost* ExplainHost::current = nullptr;

ExplainHost::ExplainHost(std::string dataFolder, std::string mailboxId,
                         std::string mailId, std::string header)
    : dataFolder(std::move(dataFolder)),
      mailboxId(std::move(mailboxId)),
      mailId(std::move(mailId)),
      header(std::move(header)),
      saved(hostApi) {
  current = this;
  hostApi = HostApi();
  // The functions the plug-in never calls stay null: a call would show at
  // once as a crash here, not as a wrong explanation.
  hostApi.hostModule = this;
  Set(kBKA_GetVersion, &GetVersion);
  Set(kBKA_GetDataFolder, &GetDataFolder);
  Set(kBKA_GetCurrentMailBox, &GetCurrentMailBox);
  Set(kBKA_GetCurrentMail, &GetCurrentMail);
  Set(kBKA_GetStatus, &GetStatus);
  Set(kBKA_SetStatus, &SetStatus);
  Set(kBKA_GetHeader, &GetHeader);
}

ExplainHost::~ExplainHost() {
  hostApi = saved;
  current = nullptr;
}

const char* ExplainHost::GetVersion() { return kVersionText; }

const char* ExplainHost::GetDataFolder() {
  return current->dataFolder.c_str();
}

const char* ExplainHost::GetCurrentMailBox() {
  return current->mailboxId.c_str();
}

const char* ExplainHost::GetCurrentMail() { return current->mailId.c_str(); }

// A mail reads as read only when SetStatus has recorded it, so every mail starts unread; a null id
// gives 0.
int ExplainHost::GetStatus(const char* mailId) {
  const std::vector<std::string>& marks = current->marks;
  bool marked = mailId != nullptr &&
                std::find(marks.begin(), marks.end(), mailId) != marks.end();
  return marked ? kReadFlag : 0;
}

// Records the id only when `value` has the read flag, and ignores the mask. Marking the same id
// twice appends it twice. Returns 1 for every call, recorded or not.
int ExplainHost::SetStatus(const char* mailId, int value, int) {
  if (mailId != nullptr && (value & kReadFlag) != 0) {
    current->marks.push_back(mailId);
  }
  return 1;
}

// Compares the text of the ids, not the pointers, so only the one article has a header; any other
// id gets null.
const char* ExplainHost::GetHeader(const char* mailId) {
  if (mailId == nullptr || current->mailId != mailId) return nullptr;
  return current->header.c_str();
}

}  // namespace explain
}  // namespace corvane
