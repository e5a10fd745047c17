// HostState: what the stand-in host knows and what the plug-in did to it.
//
// The host's exported BKA_ functions answer from the one HostState of the
// process (TheHost()) and write every call into its journal, together with
// every debug write the plug-in makes, in the order they happened. A test or
// the command-line tool sets the state up before it drives the plug-in and
// reads the journal afterwards.
//
// Texts that the BKA_ functions return point into the state and stay valid
// until the state's next change; in shared-buffer mode, only until the next
// BKA_ call. Single-threaded, like the host's calls.

#ifndef CORVANE_TOOLS_STANDIN_HOST_HOST_STATE_H_
#define CORVANE_TOOLS_STANDIN_HOST_HOST_STATE_H_

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace corvane {
namespace standin {

// One thing the plug-in did to the host.
struct HostEvent {
  enum class Kind { kCall, kDebugWrite };

  Kind kind = Kind::kCall;
  // The BKA_ function called; empty for a debug write.
  std::string function;
  // The mail id passed to the call, or the bytes of the debug write.
  std::string text;
  // BKA_SetStatus's value and mask; BKA_GetStatus's answer in `result`.
  int value = 0;
  int mask = 0;
  int result = 0;
};

class HostState {
 public:
  // The version text a host answers with unless told otherwise: the first
  // version that must offer BKA_SetStatus.
  static constexpr char kDefaultVersionText[] = "2.00.06";

  HostState() = default;
  HostState(const HostState&) = delete;
  HostState& operator=(const HostState&) = delete;

  // Forgets every setting, mail and event, leaves shared-buffer mode and
  // sets the clock right.
  void Reset();

  // --- The clock (CorvaneClock) ---

  // The system's time in whole seconds, moved on by what MoveClock added.
  int64_t Now() const;
  void MoveClock(int64_t seconds) { clockOffset += seconds; }

  // --- Setting the host up ---

  void SetVersionText(const std::string& text) { versionText = text; }
  // `path` as the plug-in is to receive it, ending in a separator.
  void SetDataFolder(const std::string& path) { dataFolder = path; }
  void SetCurrentMailbox(const std::string& id) { currentMailbox = id; }
  void SetCurrentMail(const std::string& id) { currentMail = id; }
  // Adds or replaces a mail; without `header` the host has no header text.
  void DefineMail(const std::string& id, uint32_t status,
                  std::optional<std::string> header);
  // Sets the read flag, as the host does when the user reads the mail.
  // False when the mail is unknown.
  bool MarkMailRead(const std::string& id);
  // Clears the read flag, as the host does when the user marks the mail
  // unread again. False when the mail is unknown.
  bool MarkMailUnread(const std::string& id);
  // In shared-buffer mode every text the host hands out lies in one buffer
  // that each BKA_ call overwrites, also a call that returns no text, as
  // some hosts keep their texts: a text is valid only until the host's next
  // call. A plug-in that uses one later reads what the last call left.
  void SetSharedTextBuffer(bool shared) { sharedTextBuffer = shared; }

  // `text` as the host passes it to a callback: in shared-buffer mode the
  // copy in the shared buffer, as a host does that hands out the text it
  // last produced. Valid until the next call of this or of a BKA_ function.
  const char* TextForCallback(const std::string& text);

  // --- The journal ---

  const std::vector<HostEvent>& Journal() const { return journal; }
  // The data folder as BKA_GetDataFolder answers it, without recording a
  // call: for a test that looks at the same files as the plug-in.
  const std::string& DataFolder() const { return dataFolder; }
  void ClearJournal() { journal.clear(); }
  // The mail ids of the BKA_GetStatus calls, in order.
  std::vector<std::string> StatusQueries() const;

  // --- The host's answers, each recorded; called by the exports ---

  const char* GetVersion();
  const char* GetDataFolder();
  const char* GetCurrentMailBox();
  const char* GetCurrentMail();
  // The mail's status word; 0 for a mail the host does not know.
  int GetStatus(const char* mailId);
  // Sets the bits of `value` in a known mail's status (the mask says
  // nothing to this host). 1 when the mail is known, else 0.
  int SetStatus(const char* mailId, int value, int mask);
  // The mail's header text, or null when it has none or is unknown.
  const char* GetHeader(const char* mailId);
  // A host function the plug-in is not expected to call: recorded, and 0.
  int AnswerUncalled(const char* function);

  // Keeps one write to the debug output, as one event.
  void RecordDebugWrite(std::string text);

 private:
  int64_t clockOffset = 0;
  struct Mail {
    uint32_t status = 0;
    std::optional<std::string> header;
  };

  // Records a call and, in shared-buffer mode, overwrites the buffer.
  // Returns the call's mail id as recorded, which the host goes on from:
  // the pointer passed in may lie in the buffer just overwritten.
  const std::string& RecordCall(const char* function, const char* mailId);
  // The text a BKA_ function returns: `text` itself, or in shared-buffer
  // mode its copy in the buffer.
  const char* Answer(const std::string& text);

  std::string versionText = kDefaultVersionText;
  std::string dataFolder;
  std::string currentMailbox;
  std::string currentMail;
  std::map<std::string, Mail> mails;
  std::vector<HostEvent> journal;
  bool sharedTextBuffer = false;
  // The one buffer of shared-buffer mode. It grows only for a text longer
  // than any before, so its address stays put as a host's static one does.
  std::vector<char> sharedText;
  // The last text passed to a callback, outside shared-buffer mode.
  std::string callbackText;
};

// The process's one host, which the exported functions answer from.
HostState& TheHost();

}  // namespace standin
}  // namespace corvane

#endif  // CORVANE_TOOLS_STANDIN_HOST_HOST_STATE_H_
