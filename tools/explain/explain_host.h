// ExplainHost: the host's side of HostApi for corvane-explain. It knows one
// article, its header text, the data folder and the current mailbox, as the
// command line gives them, and only records the marks it is asked for.
//
// While an ExplainHost is bound, the module-wide HostApi calls into it; the
// table it replaced comes back when it is destroyed. One at a time, on one
// thread.

#ifndef CORVANE_TOOLS_EXPLAIN_EXPLAIN_HOST_H_
#define CORVANE_TOOLS_EXPLAIN_EXPLAIN_HOST_H_

#include <string>
#include <vector>

#include "host/host_api.h"

namespace corvane {
namespace explain {

class ExplainHost {
 public:
  // `dataFolder` ends in a separator and `mailboxId` in a backslash, as the
  // host gives them. The header text belongs to `mailId`; every other mail
  // has none, and every mail is unread until it is marked.
  ExplainHost(std::string dataFolder, std::string mailboxId,
              std::string mailId, std::string header);
  ~ExplainHost();

  ExplainHost(const ExplainHost&) = delete;
  ExplainHost& operator=(const ExplainHost&) = delete;

  // The mail ids BKA_SetStatus was asked to mark read, in order.
  const std::vector<std::string>& Marks() const { return marks; }

 private:
  static const char* CORVANE_STDCALL GetVersion();
  static const char* CORVANE_STDCALL GetDataFolder();
  static const char* CORVANE_STDCALL GetCurrentMailBox();
  static const char* CORVANE_STDCALL GetCurrentMail();
  static int CORVANE_STDCALL GetStatus(const char* mailId);
  static int CORVANE_STDCALL SetStatus(const char* mailId, int value, int mask);
  static const char* CORVANE_STDCALL GetHeader(const char* mailId);

  static ExplainHost* current;

  std::string dataFolder;
  std::string mailboxId;
  std::string mailId;
  std::string header;
  std::vector<std::string> marks;
  HostApi saved;
};

}  // namespace explain
}  // namespace corvane

#endif  // CORVANE_TOOLS_EXPLAIN_EXPLAIN_HOST_H_
