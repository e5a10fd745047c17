// SessionHost: the host's side of a fuzzed session.
//
// Answers the plug-in's BKA_ calls from its mails and settings, and logs
// every call of the current event for the fuzzer's checks. In shared-buffer
// mode every text it hands out, also the mail id it passes to a callback,
// lives in one buffer that its next call (any call, even one returning no
// text) frees and replaces: a plug-in that reads a text after the next
// host call reads freed memory, which AddressSanitizer reports. Outside
// that mode a text stays put until the fuzzer changes the host's state.
//
// One instance is current at a time (Install); not thread-safe.

#ifndef CORVANE_FUZZ_SESSION_SESSION_HOST_H_
#define CORVANE_FUZZ_SESSION_SESSION_HOST_H_

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "fuzz/session/memory_platform.h"

namespace corvane {
namespace fuzz {

struct HostCall {
  std::string function;  // "GetStatus", "SetStatus", ...
  std::string mailId;    // empty for calls without one
  int value = 0;  // SetStatus's value; GetStatus's answer; 1: a header given
  int mask = 0;
};

class SessionHost {
 public:
  struct Mail {
    int status = 0;
    std::optional<std::string> header;  // nullopt: the host gives none
  };

  SessionHost();
  ~SessionHost();
  SessionHost(const SessionHost&) = delete;
  SessionHost& operator=(const SessionHost&) = delete;

  // Makes this the host that answers, and exports its functions from
  // `platform`'s main program; without `withSetStatus` the host lacks
  // BKA_SetStatus and says it is older than the version that brought it.
  void Install(MemoryPlatform* platform, bool withSetStatus);

  // The mail `mailId`, or null when the host does not know it. A mail not
  // yet in `mails` is made from `defaultHeader` when that knows it, so that
  // a session pays only for the mails it touches.
  Mail* FindMail(const std::string& mailId);
  // FindMail, or else a new mail without header.
  Mail& MailFor(const std::string& mailId);

  // The mail id as the host passes it to BKC_OnOpenMail.
  const char* TextForCallback(const std::string& text);

  bool sharedTextBuffer = false;
  std::string dataFolder;
  std::string mailbox;
  std::string currentMail;
  std::map<std::string, Mail> mails;
  std::function<std::optional<std::string>(const std::string& mailId)>
      defaultHeader;
  std::vector<HostCall> calls;  // the fuzzer clears it for each event

 private:
  static const std::map<std::string, ExportedFunction>* MakeExports(
      bool withSetStatus);
  void BeginCall(const char* function, const char* mailId);
  const char* Answer(const std::string& text);

  static const char* CORVANE_STDCALL GetVersion();
  static const char* CORVANE_STDCALL GetDataFolder();
  static const char* CORVANE_STDCALL GetCurrentMailBox();
  static const char* CORVANE_STDCALL GetCurrentMail();
  static int CORVANE_STDCALL GetStatus(const char* mailId);
  static int CORVANE_STDCALL SetStatus(const char* mailId, int value, int mask);
  static const char* CORVANE_STDCALL GetHeader(const char* mailId);
  static int CORVANE_STDCALL Uncalled();

  static SessionHost* current;
  bool withSetStatus = true;
  std::string versionText;
  char* sharedText = nullptr;  // owned; freed at the next call
};

}  // namespace fuzz
}  // namespace corvane

#endif  // CORVANE_FUZZ_SESSION_SESSION_HOST_H_
