/*
 * Runs a session script one line at a time: RunLine splits a line into words, echoes it, looks the
 * command up in a table and calls its member function, then prints each journal event the command
 * caused. Commands set up TheHost()'s state, load and unload one PluginLibrary, call its
 * callbacks, move the clock or append a record to a folder's index. eventsReported counts how much
 * of the journal has been printed, so each event appears once, under the command that caused it. A
 * copied data folder lives in a fresh temporary folder, removed when another data folder is set
 * and when the session ends.
 */
#include "tools/standin_host/session_script.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <sstream>
#include <utility>

#include "tools/standin_host/host_settings.h"
#include "tools/standin_host/host_state.h"
#include "tools/standin_host/transcript.h"

namespace corvane {
namespace standin {

namespace {

namespace fs = std::filesystem;

// Room for the host's information record: four texts at offsets 0, 80, 160
// and 240, the last one up to 88 bytes with its terminator.
constexpr size_t kInfoRecordSize = 512;

// One text of the plug-in's information record: its name in the transcript and its byte offset in
// the record.
struct InfoField {
  const char* name;
  size_t offset;
};

// What BKC_OnFinishRetrieve is told the host fetched; the plug-in ignores
// it.
constexpr intptr_t kRetrievedMails = 1;

// Printed in this order by CallOnPlugInInfo, each read from its offset up to the first NUL.
constexpr InfoField kInfoFields[] = {
    {"displayName", 0},
    {"vendorName", 80},
    {"versionText", 160},
    {"descriptionText", 240},
};

// Splits on whitespace, so runs of blanks or tabs produce no empty words: "  a \t b" gives {"a",
// "b"}.
std::vector<std::string> SplitWords(const std::string& line) {
  std::istringstream in(line);
  return {std::istream_iterator<std::string>(in),
          std::istream_iterator<std::string>()};
}

// Decimal, or hex after 0x; the whole text must be the number.
bool ParseNumber(const std::string& text, uint32_t* number) {
  // strtoull would accept a sign and negate the value, so a leading sign is refused before
  // parsing.
  if (text.empty() || text[0] == '-' || text[0] == '+') return false;
  errno = 0;
  char* end = nullptr;
  // Base 0 takes a 0x prefix as hex, and a leading 0 as octal too: "010" gives 8.
  unsigned long long value = std::strtoull(text.c_str(), &end, 0);
  // *end != '\0' refuses trailing text such as "12x", and 4294967296 fails the range check.
  if (errno != 0 || *end != '\0' || value > UINT32_MAX) return false;
  *number = static_cast<uint32_t>(value);
  return true;
}

// Copies the folder tree `from` into a fresh folder below the temporary
// folder: sets *made to that folder, which the caller removes, and *copy to
// the copy of `from` in it.
bool CopyToTemporaryFolder(const fs::path& from, fs::path* made, fs::path* copy,
                           std::string* error) {
  std::error_code failure;
  fs::path base = fs::temp_directory_path(failure);
  if (!failure) {
    std::random_device random;
    for (int attempt = 0; attempt < 10; ++attempt) {
      fs::path candidate =
          base / ("corvane-session-" + std::to_string(random()));
      // An existing name makes create_directory return false without an error, so another name is
      // tried; a real error ends the attempts.
      if (!fs::create_directory(candidate, failure)) {
        if (failure) break;
        continue;  // taken by another session
      }
      // Windows' standard library copies a tree neither from a path that
      // ends in a separator nor into a folder that exists already.
      fs::path source = from.has_filename() ? from : from.parent_path();
      // The tree goes into candidate/data, which does not exist yet, so the copy creates it.
      fs::copy(source, candidate / "data", fs::copy_options::recursive,
               failure);
      if (failure) {
        std::error_code ignored;
        // The partial copy is removed so that a failed copy leaves no folder behind.
        fs::remove_all(candidate, ignored);
        break;
      }
      *made = fs::absolute(candidate).make_preferred();
      *copy = *made / "data";
      return true;
    }
  }
  *error = "cannot copy " + from.string() + " to the temporary folder" +
           (failure ? ": " + failure.message() : std::string());
  return false;
}

// The directory of the host's folder `folderId` below `dataFolder`: the
// id's backslashes separate its levels on every platform. False when it is
// no directory or the id would lead outside the data folder.
bool FolderOnDisk(const fs::path& dataFolder, const std::string& folderId,
                  fs::path* folder) {
  // Example: "fj\test\" below /d becomes /d/fj/test; the trailing backslash adds nothing.
  fs::path path = dataFolder;
  size_t start = 0;
  while (start < folderId.size()) {
    size_t end = folderId.find('\\', start);
    if (end == std::string::npos) end = folderId.size();
    std::string level = folderId.substr(start, end - start);
    // Refusing ".", "..", '/' and ':' keeps each level a plain name directly below the one before
    // it.
    if (level == "." || level == ".." ||
        level.find_first_of("/:") != std::string::npos) {
      return false;
    }
    // Empty levels from doubled, leading or trailing backslashes are skipped.
    if (!level.empty()) path /= level;
    start = end + 1;
  }
  std::error_code ignored;
  if (!fs::is_directory(path, ignored)) return false;
  *folder = path;
  return true;
}

bool ReadWholeFile(const std::string& path, std::string* contents) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  contents->assign(std::istreambuf_iterator<char>(in),
                   std::istreambuf_iterator<char>());
  // An empty file succeeds with empty contents.
  return !in.bad();
}

}  // namespace

SessionScript::SessionScript(std::string scriptDirectory,
                             std::string defaultPlugin,
                             std::ostream* transcript)
    : scriptDirectory(std::move(scriptDirectory)),
      defaultPlugin(std::move(defaultPlugin)),
      transcript(transcript) {}

bool SessionScript::RunLine(const std::string& line, std::string* error) {
  struct Command {
    const char* name;
    size_t minArguments;
    size_t maxArguments;
    const char* usage;
    bool (SessionScript::*run)(const Words&, std::string*);
  };
  // Argument counts are checked against each entry before `run` is called, so every handler may
  // index words up to its maxArguments without checking.
  static const Command kCommands[] = {
      {"datafolder", 1, 2, "datafolder PATH [copy]",
       &SessionScript::SetDataFolder},
      {"mailbox", 1, 1, "mailbox ID", &SessionScript::SetMailbox},
      {"current", 1, 1, "current ID", &SessionScript::SetCurrentMail},
      {"mail", 2, 3, "mail ID STATUS [FILE]", &SessionScript::DefineMail},
      {"alwaysread", 1, 1, "alwaysread N|none",
       &SessionScript::StoreAlwaysReadSetting},
      {"load", 0, 1, "load [PATH]", &SessionScript::LoadPlugin},
      {"unload", 0, 0, "unload", &SessionScript::UnloadPlugin},
      {"start", 0, 0, "start", &SessionScript::CallOnStart},
      {"info", 0, 0, "info", &SessionScript::CallOnPlugInInfo},
      {"open", 1, 1, "open ID", &SessionScript::CallOnOpenMail},
      {"markread", 1, 1, "markread ID", &SessionScript::MarkMailRead},
      {"markunread", 1, 1, "markunread ID", &SessionScript::MarkMailUnread},
      {"minute", 0, 1, "minute [N]", &SessionScript::CallOnEveryMinute},
      {"retrieved", 0, 0, "retrieved", &SessionScript::CallOnFinishRetrieve},
      {"append", 2, 2, "append FOLDER-ID FILE", &SessionScript::AppendToIndex},
      {"exit", 0, 0, "exit", &SessionScript::CallOnExit},
      {"clock", 1, 1, "clock +SECONDS|-SECONDS", &SessionScript::MoveClock},
  };

  Words words = SplitWords(line);
  // Blank lines do nothing and print nothing.
  if (words.empty()) return true;
  // Comments go into the transcript too, so that it explains itself.
  if (words[0][0] == '#') {
    *transcript << line << "\n";
    return true;
  }
  // The echo rejoins the words with single blanks: "load   x.dll" prints "> load x.dll".
  std::string echo = ">";
  for (const std::string& word : words) echo += " " + word;
  *transcript << echo << "\n";

  for (const Command& command : kCommands) {
    if (words[0] != command.name) continue;
    // Words after the command name; words is not empty here, so this does not wrap.
    size_t arguments = words.size() - 1;
    if (arguments < command.minArguments || arguments > command.maxArguments) {
      *error = std::string("usage: ") + command.usage;
      return false;
    }
    // ReportOutcome then prints any events the handler left unprinted, also when the handler
    // failed.
    bool done = (this->*command.run)(words, error);
    ReportOutcome("");
    return done;
  }
  *error = "unknown command " + words[0];
  return false;
}

// The folder copy is removed in the body, before members are destroyed, so a plug-in still loaded
// is unloaded only after its copied data folder is gone.
SessionScript::~SessionScript() { RemoveDataFolderCopy(); }

bool SessionScript::SetDataFolder(const Words& words, std::string* error) {
  // A third word other than "copy" is refused before anything changes.
  if (words.size() > 2 && words[2] != "copy") {
    *error = "usage: datafolder PATH [copy]";
    return false;
  }
  // A relative PATH is taken from the script's directory; native separators keep the text the host
  // passes consistent.
  fs::path folder = fs::absolute(ResolvePath(words[1])).make_preferred();
  // Any earlier copy is removed first, also when the new folder is used in place.
  RemoveDataFolderCopy();
  if (words.size() > 2) {
    fs::path copy;
    if (!CopyToTemporaryFolder(folder, &dataFolderCopy, &copy, error)) {
      return false;
    }
    folder = copy;
  }
  dataFolder = folder;
  std::string text = folder.string();
  // Example: /tmp/x is handed to the host as "/tmp/x/"; a path already ending in the separator is
  // kept as it is.
  if (text.empty() || text.back() != fs::path::preferred_separator) {
    text += static_cast<char>(fs::path::preferred_separator);
  }
  TheHost().SetDataFolder(text);
  return true;
}

bool SessionScript::SetMailbox(const Words& words, std::string*) {
  TheHost().SetCurrentMailbox(words[1]);
  return true;
}

bool SessionScript::SetCurrentMail(const Words& words, std::string*) {
  TheHost().SetCurrentMail(words[1]);
  return true;
}

bool SessionScript::DefineMail(const Words& words, std::string* error) {
  uint32_t status = 0;
  if (!ParseNumber(words[2], &status)) {
    *error = "not a status word: " + words[2];
    return false;
  }
  std::optional<std::string> header;
  if (words.size() > 3) {
    std::string path = ResolvePath(words[3]);
    // The header is read straight into the optional; a mail without FILE keeps it empty, and
    // BKA_GetHeader then answers null.
    header.emplace();
    if (!ReadWholeFile(path, &*header)) {
      *error = "cannot read " + path;
      return false;
    }
  }
  TheHost().DefineMail(words[1], status, std::move(header));
  return true;
}

bool SessionScript::StoreAlwaysReadSetting(const Words& words,
                                           std::string* error) {
  std::optional<uint32_t> value;
  // "none" passes an empty optional to StoreAlwaysRead; any other word must parse as a 32-bit
  // number.
  if (words[1] != "none") {
    uint32_t number = 0;
    if (!ParseNumber(words[1], &number)) {
      *error = "not a DWORD: " + words[1];
      return false;
    }
    value = number;
  }
  if (!StoreAlwaysRead(value)) {
    *error = "cannot write the host's settings";
    return false;
  }
  return true;
}

bool SessionScript::LoadPlugin(const Words& words, std::string* error) {
  // Only one plug-in at a time; unload must come first.
  if (plugin != nullptr) {
    *error = "a plug-in is loaded already";
    return false;
  }
  // A PATH in the script is taken from the script's directory; the default from the command line
  // is used as it is.
  std::string path = words.size() > 1 ? ResolvePath(words[1]) : defaultPlugin;
  switch (PluginLibrary::Load(path, &plugin, error)) {
    case LoadResult::kLoaded:
      ReportOutcome("plug-in loaded");
      return true;
    // A refusal is an outcome to show, not a script error, so the line counts as run, and `plugin`
    // stays null.
    case LoadResult::kRefused:
      ReportOutcome("plug-in refused");
      return true;
    // Load has already set *error.
    case LoadResult::kFailed:
      break;
  }
  return false;
}

bool SessionScript::UnloadPlugin(const Words&, std::string* error) {
  if (!RequirePlugin(error)) return false;
  // Destroying the library object unloads the library; later callback commands fail until the next
  // load.
  plugin.reset();
  ReportOutcome("plug-in unloaded");
  return true;
}

bool SessionScript::CallOnStart(const Words&, std::string* error) {
  if (!RequirePlugin(error)) return false;
  int answer = plugin->OnStart();
  ReportOutcome("BKC_OnStart -> " + std::to_string(answer));
  return true;
}

bool SessionScript::CallOnPlugInInfo(const Words&, std::string* error) {
  if (!RequirePlugin(error)) return false;
  // The terminator after the last field's room keeps every read in bounds.
  char record[kInfoRecordSize + 1] = {};
  int answer = plugin->OnPlugInInfo(record);
  // Events the plug-in caused while filling the record are printed before the fields.
  ReportOutcome("");
  for (const InfoField& field : kInfoFields) {
    *transcript << "  " << field.name << " " << QuoteText(record + field.offset)
                << "\n";
  }
  ReportOutcome("BKC_OnPlugInInfo -> " + std::to_string(answer));
  return true;
}

bool SessionScript::CallOnOpenMail(const Words& words, std::string* error) {
  if (!RequirePlugin(error)) return false;
  // The current mail is set before the call, and the id goes through TextForCallback, so in
  // shared-buffer mode it lies in the buffer that the plug-in's next BKA_ call overwrites.
  TheHost().SetCurrentMail(words[1]);
  int answer = plugin->OnOpenMail(TheHost().TextForCallback(words[1]));
  ReportOutcome("BKC_OnOpenMail -> " + std::to_string(answer));
  return true;
}

bool SessionScript::MarkMailRead(const Words& words, std::string* error) {
  // Changes only the host's state, so no plug-in need be loaded.
  if (!TheHost().MarkMailRead(words[1])) {
    *error = "no such mail: " + words[1];
    return false;
  }
  return true;
}

bool SessionScript::MarkMailUnread(const Words& words, std::string* error) {
  if (!TheHost().MarkMailUnread(words[1])) {
    *error = "no such mail: " + words[1];
    return false;
  }
  return true;
}

bool SessionScript::CallOnEveryMinute(const Words& words, std::string* error) {
  if (!RequirePlugin(error)) return false;
  // One minute without N; "minute 0" is refused along with text that is not a number.
  uint32_t minutes = 1;
  if (words.size() > 1 && (!ParseNumber(words[1], &minutes) || minutes == 0)) {
    *error = "not a number of minutes: " + words[1];
    return false;
  }
  // A day of minutes would drown the transcript, so only the minutes in
  // which the plug-in did something show, and the answers are counted.
  std::map<int, uint32_t> answers;
  for (uint32_t minute = 1; minute <= minutes; ++minute) {
    // A grown journal shows that this minute's call touched the host; only then, and only for more
    // than one minute, is a heading written.
    size_t eventsBefore = TheHost().Journal().size();
    // Counts each distinct answer; the map keeps them in ascending order for the summary.
    ++answers[plugin->OnEveryMinute()];
    if (minutes > 1 && TheHost().Journal().size() > eventsBefore) {
      *transcript << "  minute " << minute << " of " << minutes << "\n";
    }
    ReportOutcome("");
  }
  // Example: "minute 3" answered 0, 1, 0 gives "BKC_OnEveryMinute x3 -> 0 x2 1 x1"; a single
  // minute answering 0 gives "BKC_OnEveryMinute -> 0".
  std::string outcome = "BKC_OnEveryMinute";
  if (minutes > 1) outcome += " x" + std::to_string(minutes);
  outcome += " ->";
  for (const auto& answer : answers) {
    outcome += " " + std::to_string(answer.first);
    if (answers.size() > 1) outcome += " x" + std::to_string(answer.second);
  }
  ReportOutcome(outcome);
  return true;
}

bool SessionScript::MoveClock(const Words& words, std::string* error) {
  const std::string& text = words[1];
  uint32_t seconds = 0;
  // A sign is required: "+86400" moves a day ahead and "-60" a minute back, while "60", "+" and
  // "+-5" are refused.
  if (text.size() < 2 || (text[0] != '+' && text[0] != '-') ||
      !ParseNumber(text.substr(1), &seconds)) {
    *error = "not a move of the clock: " + text;
    return false;
  }
  // Widening to int64_t before negating keeps -4294967295 from wrapping as it would in uint32_t.
  TheHost().MoveClock(text[0] == '+' ? int64_t{seconds} : -int64_t{seconds});
  return true;
}

bool SessionScript::CallOnFinishRetrieve(const Words&, std::string* error) {
  if (!RequirePlugin(error)) return false;
  int answer = plugin->OnFinishRetrieve(kRetrievedMails);
  ReportOutcome("BKC_OnFinishRetrieve -> " + std::to_string(answer));
  return true;
}

bool SessionScript::AppendToIndex(const Words& words, std::string* error) {
  // dataFolder is set only by the datafolder command.
  if (dataFolder.empty()) {
    *error = "no data folder yet";
    return false;
  }
  fs::path folder;
  if (!FolderOnDisk(dataFolder, words[1], &folder)) {
    *error = "no such folder: " + words[1];
    return false;
  }
  std::string path = ResolvePath(words[2]);
  std::string record;
  if (!ReadWholeFile(path, &record)) {
    *error = "cannot read " + path;
    return false;
  }
  fs::path index = folder / "Folder.idx";
  // Append mode creates Folder.idx when it is missing and adds the record's bytes unchanged at its
  // end.
  std::ofstream out(index, std::ios::binary | std::ios::app);
  out << record;
  // close() flushes, so a failed write shows in the stream state checked next.
  out.close();
  if (!out) {
    *error = "cannot append to " + index.string();
    return false;
  }
  return true;
}

bool SessionScript::CallOnExit(const Words&, std::string* error) {
  if (!RequirePlugin(error)) return false;
  int answer = plugin->OnExit();
  ReportOutcome("BKC_OnExit -> " + std::to_string(answer));
  return true;
}

void SessionScript::RemoveDataFolderCopy() {
  if (dataFolderCopy.empty()) return;
  std::error_code ignored;
  // Errors are ignored; the copy is forgotten either way, so it is not removed twice.
  fs::remove_all(dataFolderCopy, ignored);
  dataFolderCopy.clear();
}

bool SessionScript::RequirePlugin(std::string* error) const {
  if (plugin != nullptr) return true;
  *error = "no plug-in is loaded";
  return false;
}

std::string SessionScript::ResolvePath(const std::string& path) const {
  fs::path given(path);
  // An absolute path is returned verbatim, not normalised.
  if (given.is_absolute()) return path;
  return (fs::path(scriptDirectory) / given).string();
}

void SessionScript::ReportOutcome(const std::string& outcome) {
  const std::vector<HostEvent>& journal = TheHost().Journal();
  // ClearJournal or Reset can leave the journal shorter than what was printed; pulling the count
  // back lets new events print from the start.
  if (eventsReported > journal.size()) eventsReported = journal.size();
  for (; eventsReported < journal.size(); ++eventsReported) {
    *transcript << "  " << DescribeEvent(journal[eventsReported]) << "\n";
  }
  // An empty outcome prints only the pending events.
  if (!outcome.empty()) *transcript << "  " << outcome << "\n";
}

}  // namespace standin
}  // namespace corvane
