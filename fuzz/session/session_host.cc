#include "fuzz/session/session_host.h"

#include <cstring>

#include "host/host_api.h"

namespace corvane {
namespace fuzz {

SessionHost* SessionHost::current = nullptr;

SessionHost::SessionHost() = default;

SessionHost::~SessionHost() {
  delete[] sharedText;
  if (current == this) current = nullptr;
}

void SessionHost::Install(MemoryPlatform* platform, bool setStatus) {
  current = this;
  withSetStatus = setStatus;
  platform->exports.clear();
  for (const char* name : kHostFunctionNames) {
    platform->exports[name] = reinterpret_cast<ExportedFunction>(&Uncalled);
  }
  auto set = [platform](const char* name, auto function) {
    platform->exports[name] = reinterpret_cast<ExportedFunction>(function);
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
    platform->exports.erase("BKA_SetStatus");
  }
}

const char* SessionHost::TextForCallback(const std::string& text) {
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
  auto found = current->mails.find(current->calls.back().mailId);
  int status = found == current->mails.end() ? 0 : found->second.status;
  current->calls.back().value = status;
  return status;
}

int SessionHost::SetStatus(const char* mailId, int value, int mask) {
  current->BeginCall("SetStatus", mailId);
  HostCall& call = current->calls.back();
  call.value = value;
  call.mask = mask;
  auto found = current->mails.find(call.mailId);
  if (found == current->mails.end()) return 0;
  found->second.status |= value;
  return 1;
}

const char* SessionHost::GetHeader(const char* mailId) {
  current->BeginCall("GetHeader", mailId);
  auto found = current->mails.find(current->calls.back().mailId);
  if (found == current->mails.end() || !found->second.header) return nullptr;
  return current->Answer(*found->second.header);
}

int SessionHost::Uncalled() {
  current->BeginCall("(a function the plug-in does not use)", nullptr);
  return 0;
}

}  // namespace fuzz
}  // namespace corvane
