/*
 * Keeps the host's settings and mails in plain fields; each BKA_ answer first records a journal
 * event through RecordCall, then hands its text out through Answer. Answer returns either the
 * field's own storage or, in shared-buffer mode, a copy in sharedText, which RecordCall overwrites
 * on every recorded call with a note naming that call's function. Getters therefore must record
 * before they answer, or the note would replace their own text.
 */
#include "tools/standin_host/host_state.h"

#include <ctime>

#include <algorithm>
#include <utility>

namespace corvane {
namespace standin {

namespace {

// Bit 0 of a mail's status word; the mark functions set or clear only this bit and leave the
// others as they are.
constexpr uint32_t kReadFlag = 1;
// Room enough for every text of the tests and the sample, so that the
// shared buffer keeps one address through a session.
constexpr size_t kSharedTextSize = 65536;

// Host functions may be handed a null text; the journal keeps it as empty.
std::string TextOrEmpty(const char* text) {
  return text != nullptr ? std::string(text) : std::string();
}

}  // namespace

void HostState::Reset() {
  versionText = kDefaultVersionText;
  dataFolder.clear();
  currentMailbox.clear();
  currentMail.clear();
  mails.clear();
  journal.clear();
  sharedTextBuffer = false;
  clockOffset = 0;
}

// The system clock is read afresh on each call, so the offset shifts time without freezing it; a
// negative offset moves it back.
int64_t HostState::Now() const {
  return static_cast<int64_t>(std::time(nullptr)) + clockOffset;
}

void HostState::DefineMail(const std::string& id, uint32_t status,
                           std::optional<std::string> header) {
  // operator[] inserts or overwrites, so defining an id again replaces its status and header
  // together.
  mails[id] = Mail{status, std::move(header)};
}

bool HostState::MarkMailRead(const std::string& id) {
  auto mail = mails.find(id);
  if (mail == mails.end()) return false;
  mail->second.status |= kReadFlag;
  return true;
}

bool HostState::MarkMailUnread(const std::string& id) {
  auto mail = mails.find(id);
  if (mail == mails.end()) return false;
  mail->second.status &= ~kReadFlag;
  return true;
}

std::vector<std::string> HostState::StatusQueries() const {
  std::vector<std::string> mailIds;
  for (const HostEvent& event : journal) {
    if (event.function == "BKA_GetStatus") mailIds.push_back(event.text);
  }
  return mailIds;
}

const char* HostState::TextForCallback(const std::string& text) {
  // Outside shared-buffer mode the copy lives in callbackText, so the pointer outlives the
  // caller's string but not the next call of this function.
  callbackText = text;
  return Answer(callbackText);
}

const char* HostState::GetVersion() {
  RecordCall("BKA_GetVersion", nullptr);
  return Answer(versionText);
}

const char* HostState::GetDataFolder() {
  RecordCall("BKA_GetDataFolder", nullptr);
  return Answer(dataFolder);
}

const char* HostState::GetCurrentMailBox() {
  RecordCall("BKA_GetCurrentMailBox", nullptr);
  return Answer(currentMailbox);
}

const char* HostState::GetCurrentMail() {
  RecordCall("BKA_GetCurrentMail", nullptr);
  return Answer(currentMail);
}

int HostState::GetStatus(const char* mailId) {
  // The lookup uses the journal's copy of the id that RecordCall returns, since the pointer passed
  // in may lie in the buffer that RecordCall has just overwritten.
  auto mail = mails.find(RecordCall("BKA_GetStatus", mailId));
  int status = mail != mails.end() ? static_cast<int>(mail->second.status) : 0;
  // back() is this call's event, pushed by RecordCall just above.
  journal.back().result = status;
  return status;
}

int HostState::SetStatus(const char* mailId, int value, int mask) {
  auto mail = mails.find(RecordCall("BKA_SetStatus", mailId));
  journal.back().value = value;
  journal.back().mask = mask;
  if (mail == mails.end()) return 0;
  // Bits are only ever set here; a value of 0 leaves a known mail unchanged and still answers 1.
  mail->second.status |= static_cast<uint32_t>(value);
  return 1;
}

const char* HostState::GetHeader(const char* mailId) {
  auto mail = mails.find(RecordCall("BKA_GetHeader", mailId));
  // A missing header answers null, so the shared buffer keeps RecordCall's note from this call.
  if (mail == mails.end() || !mail->second.header) return nullptr;
  return Answer(*mail->second.header);
}

int HostState::AnswerUncalled(const char* function) {
  RecordCall(function, nullptr);
  return 0;
}

void HostState::RecordDebugWrite(std::string text) {
  HostEvent event;
  event.kind = HostEvent::Kind::kDebugWrite;
  event.text = std::move(text);
  journal.push_back(std::move(event));
}

const std::string& HostState::RecordCall(const char* function,
                                         const char* mailId) {
  HostEvent event;
  event.function = function;
  event.text = TextOrEmpty(mailId);
  journal.push_back(std::move(event));
  // Says who overwrote the text, should the plug-in pass it on later.
  if (sharedTextBuffer) {
    Answer("(overwritten by " + journal.back().function + ")");
  }
  return journal.back().text;
}

const char* HostState::Answer(const std::string& text) {
  if (!sharedTextBuffer) return text.c_str();
  if (sharedText.size() < text.size() + 1) {
    // The first answer grows an empty buffer to 65536 bytes; a text of 70000 bytes would grow it
    // to 70001, and only such growth moves its address.
    sharedText.resize(std::max<size_t>(text.size() + 1, kSharedTextSize));
  }
  std::copy(text.begin(), text.end(), sharedText.begin());
  sharedText[text.size()] = '\0';
  return sharedText.data();
}

HostState& TheHost() {
  // A function-local static, built on first use and the same object for the whole process.
  static HostState host;
  return host;
}

}  // namespace standin
}  // namespace corvane
