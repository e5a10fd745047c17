/*
 * Fakes the host program's BKA_ exports for the plug-in. Static functions, reached through the
 * export table that Install puts on the MemoryPlatform, route each call to the SessionHost in
 * `current`. Each one first calls BeginCall, which logs a HostCall for the oracle and frees the
 * previous shared text, and then answers through Answer. Mails come from `mails`, filled lazily by
 * FindMail through `defaultHeader`. Install must run before the plug-in calls any export, because
 * every export dereferences `current`.
 */
#include "fuzz/session/session_host.h"

#include <cstring>
#include <utility>

#include "host/host_api.h"

namespace corvane {
namespace fuzz {

// The static exports have no other way to reach their host; the destructor clears this only if it
// still names itself.
SessionHost* SessionHost::current = nullptr;

SessionHost::SessionHost() = default;

SessionHost::~SessionHost() {
  delete[] sharedText;
  if (current == this) current = nullptr;
}

void SessionHost::Install(MemoryPlatform* platform, bool setStatus) {
  current = this;
  withSetStatus = setStatus;
  // Made once for each kind of host: every input installs one.
  using Exports = std::map<std::string, ExportedFunction>;
  // The platform stores only a pointer, so both tables are built once, on the first Install, and
  // kept for the whole process.
  static const Exports* const kExports[2] = {MakeExports(false),
                                             MakeExports(true)};
  platform->exports = kExports[setStatus ? 1 : 0];
}

const std::map<std::string, ExportedFunction>* SessionHost::MakeExports(
    bool setStatus) {
  auto* exports = new std::map<std::string, ExportedFunction>;
  // Every host function name starts as Uncalled, so each lookup succeeds and any call that is not
  // faked shows in the log.
  for (const char* name : kHostFunctionNames) {
    (*exports)[name] = reinterpret_cast<ExportedFunction>(&Uncalled);
  }
  auto set = [exports](const char* name, auto function) {
    (*exports)[name] = reinterpret_cast<ExportedFunction>(function);
  };
  set("BKA_GetVersion", &GetVersion);
  set("BKA_GetDataFolder", &GetDataFolder);
  set("BKA_GetCurrentMailBox", &GetCurrentMailBox);
  set("BKA_GetCurrentMail", &GetCurrentMail);
  set("BKA_GetStatus", &GetStatus);
  set("BKA_GetHeader", &GetHeader);
  if (setStatus) {
    set("BKA_SetStatus", &SetStatus);
  } else {
    // The older host must not export SetStatus at all, so the name is removed rather than left on
    // Uncalled.
    exports->erase("BKA_SetStatus");
  }
  return exports;
}

SessionHost::Mail* SessionHost::FindMail(const std::string& mailId) {
  auto found = mails.find(mailId);
  if (found != mails.end()) return &found->second;
  std::optional<std::string> header;
  if (defaultHeader) header = defaultHeader(mailId);
  if (!header) return nullptr;
  // Caching the mail makes a later SetStatus stick and runs defaultHeader once per id.
  Mail& mail = mails[mailId];
  mail.header = std::move(header);
  return &mail;
}

SessionHost::Mail& SessionHost::MailFor(const std::string& mailId) {
  Mail* mail = FindMail(mailId);
  return mail != nullptr ? *mail : mails[mailId];
}

const char* SessionHost::TextForCallback(const std::string& text) {
  // Runs BeginCall without logging, so the text handed out by the last call is freed as for any
  // host call.
  BeginCall(nullptr, nullptr);
  return Answer(text);
}

void SessionHost::BeginCall(const char* function, const char* mailId) {
  if (function != nullptr) {
    HostCall call;
    call.function = function;
    if (mailId != nullptr) call.mailId = mailId;
    calls.push_back(call);
  }
  // After the mail id has been copied: it may lie in the buffer freed here.
  delete[] sharedText;
  sharedText = nullptr;
}

const char* SessionHost::Answer(const std::string& text) {
  // Outside shared-buffer mode the pointer is into the host's own string and stays valid until
  // that string changes.
  if (!sharedTextBuffer) return text.c_str();
  sharedText = new char[text.size() + 1];
  std::memcpy(sharedText, text.c_str(), text.size() + 1);
  return sharedText;
}

const char* SessionHost::GetVersion() {
  current->BeginCall("GetVersion", nullptr);
  // Hosts before 2.00.06 lack BKA_SetStatus, and the plug-in then loads
  // without it.
  current->versionText = current->withSetStatus ? "2.00.06" : "2.00.05";
  return current->Answer(current->versionText);
}

const char* SessionHost::GetDataFolder() {
  current->BeginCall("GetDataFolder", nullptr);
  return current->Answer(current->dataFolder);
}

const char* SessionHost::GetCurrentMailBox() {
  current->BeginCall("GetCurrentMailBox", nullptr);
  return current->Answer(current->mailbox);
}

const char* SessionHost::GetCurrentMail() {
  current->BeginCall("GetCurrentMail", nullptr);
  return current->Answer(current->currentMail);
}

int SessionHost::GetStatus(const char* mailId) {
  current->BeginCall("GetStatus", mailId);
  // Reads the id from the logged copy, because BeginCall may have freed the buffer the argument
  // points into.
  Mail* mail = current->FindMail(current->calls.back().mailId);
  int status = mail == nullptr ? 0 : mail->status;
  current->calls.back().value = status;
  return status;
}

int SessionHost::SetStatus(const char* mailId, int value, int mask) {
  current->BeginCall("SetStatus", mailId);
  HostCall& call = current->calls.back();
  call.value = value;
  call.mask = mask;
  Mail* mail = current->FindMail(call.mailId);
  if (mail == nullptr) return 0;
  // Only ORs in value; mask is only logged.
  mail->status |= value;
  return 1;
}

const char* SessionHost::GetHeader(const char* mailId) {
  current->BeginCall("GetHeader", mailId);
  Mail* mail = current->FindMail(current->calls.back().mailId);
  if (mail == nullptr || !mail->header) return nullptr;
  // A value of 1 marks a header actually given, which the oracle adds to headersGiven.
  current->calls.back().value = 1;
  return current->Answer(*mail->header);
}

int SessionHost::Uncalled() {
  current->BeginCall("(a function the plug-in does not use)", nullptr);
  return 0;
}

}  // namespace fuzz
}  // namespace corvane
