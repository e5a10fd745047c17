/*
 * Tells the user about the decoded late-copy file, either as lines of text or as one JSON line. A
 * WaitingReporter is built per answer over a WaitingCopies and a language. Text and Json both list
 * the copies, grouped by folder or in file order, and both end with Summary. Every string taken
 * from the file passes through Host, which converts the host's bytes to UTF-8 and adds each
 * replaced byte to replacedBytes, and Json reports that count. DecodeWaitingCopies sets only kRead
 * or kDamaged.
 */
#include "tools/explain/waiting.h"

#include <algorithm>
#include <sstream>

#include "crosspost/late_copies.h"
#include "tools/explain/report.h"
#include "tools/explain/system.h"

namespace corvane {
namespace explain {

namespace {

using File = WaitingCopies::File;

// Writes one answer: keeps the language and counts the bytes of the file's
// texts that became U+FFFD.
class WaitingReporter {
 public:
  // Holds a reference, so `waiting` must outlive the reporter. The two wrappers at the end build
  // and use one within a single expression.
  WaitingReporter(const WaitingCopies& waiting, Language language)
      : waiting(waiting), language(language) {}

  std::string Text();
  std::string Json();

 private:
  const char* Say(const char* english, const char* japanese) const {
    return explain::Say(language, english, japanese);
  }
  // Every call adds to replacedBytes, so by the end of an answer the count covers every file text
  // written in it.
  std::string Host(const std::string& text) {
    return HostTextToUtf8(text, &replacedBytes);
  }
  // The seconds a copy has waited, by the wall clock.
  int64_t SecondsWaited(const SavedLateCopy& copy) const {
    // The result is clamped so that a rememberedAt later than `now` reads as zero seconds waited.
    return std::max<int64_t>(0, waiting.now - copy.rememberedAt);
  }
  // The minutes it may still wait: until either of its limits.
  int64_t MinutesLeft(const SavedLateCopy& copy) const;
  std::string Duration(int64_t minutes) const;
  std::string Articles(const SavedLateCopy& copy);
  std::string WaitedText(const SavedLateCopy& copy);
  // The folders in the order their first copy came, each with its copies.
  std::vector<std::vector<const SavedLateCopy*>> ByFolder() const;
  std::string Summary();

  const WaitingCopies& waiting;
  const Language language;
  size_t replacedBytes = 0;
};

int64_t WaitingReporter::MinutesLeft(const SavedLateCopy& copy) const {
  // Both limits are counted from their own measure, and the earlier one wins. With 150 seconds
  // left by the clock, byClock is 2. If minutesWaited leaves 5, the answer is 2. A negative
  // remainder clamps to 0.
  int64_t byClock = (kLateCopyLifetimeSeconds - SecondsWaited(copy)) / 60;
  int64_t byLooks = static_cast<int64_t>(kLateCopyLifetimeMinutes) -
                    static_cast<int64_t>(copy.minutesWaited);
  return std::max<int64_t>(0, std::min(byClock, byLooks));
}

// Whole hours, then the leftover minutes, and a zero part is left out. For example, 125 gives "2
// hours 5 minutes", 60 gives "1 hour", and 0 gives "0 minutes".
std::string WaitingReporter::Duration(int64_t minutes) const {
  int64_t hours = minutes / 60;
  int64_t rest = minutes % 60;
  std::string hourText =
      Fill(Say(hours == 1 ? "{1} hour" : "{1} hours", u8"{1} 時間"),
           {std::to_string(hours)});
  std::string minuteText =
      Fill(Say(rest == 1 ? "{1} minute" : "{1} minutes", u8"{1} 分"),
           {std::to_string(rest)});
  if (hours == 0) return minuteText;
  if (rest == 0) return hourText;
  return hourText + " " + minuteText;
}

std::string WaitingReporter::Articles(const SavedLateCopy& copy) {
  std::string list;
  for (size_t i = 0; i < copy.articleMailIds.size(); ++i) {
    if (i != 0) list += Say(", ", u8"、");
    list += Host(copy.articleMailIds[i]);
  }
  return list;
}

std::string WaitingReporter::WaitedText(const SavedLateCopy& copy) {
  std::string waited = Duration(SecondsWaited(copy) / 60);
  int64_t left = MinutesLeft(copy);
  // A zero left means either limit is reached, and the text says so instead of giving a remaining
  // time.
  if (left == 0) {
    return waited + Say(" (its time is up: the plug-in forgets it when it "
                        "next looks)",
                        u8"（期限を過ぎたので、プラグインは次に確かめる"
                        u8"ときに忘れます）");
  }
  return waited +
         Fill(Say(" (up to {1} more)", u8"（あと最長 {1}）"), {Duration(left)});
}

// A linear search groups the copies by folderId. Folders keep the order of their first copy, and
// copies keep file order within each folder. Every inner list starts with one copy, so front() is
// always valid.
std::vector<std::vector<const SavedLateCopy*>> WaitingReporter::ByFolder()
    const {
  std::vector<std::vector<const SavedLateCopy*>> folders;
  for (const SavedLateCopy& copy : waiting.copies) {
    auto same = std::find_if(folders.begin(), folders.end(), [&](auto& f) {
      return f.front()->folderId == copy.folderId;
    });
    if (same == folders.end()) {
      folders.push_back({&copy});
    } else {
      same->push_back(&copy);
    }
  }
  return folders;
}

std::string WaitingReporter::Summary() {
  // Each state other than kRead has a fixed sentence of its own, and copies are counted only for a
  // file that was read.
  switch (waiting.file) {
    case File::kAbsent:
      return Say(
          "no copy is waited for (the data folder holds no "
          "Corvane.late).",
          u8"待っているコピーはありません（データフォルダーに "
          u8"Corvane.late がありません）。");
    case File::kDamaged:
      return Say(
          "Corvane.late is damaged. The plug-in does not use it: the "
          "next time it reads it, it renames it Corvane.late.bad and "
          "goes on waiting for nothing.",
          u8"Corvane.late が壊れています。プラグインはこのファイルを"
          u8"使わず、次に読むときに Corvane.late.bad という名前に"
          u8"変えて、待っているコピーのない状態から始めます。");
    case File::kNotAFile:
      return Say(
          "Corvane.late in the data folder is no file (a folder, "
          "say). The plug-in leaves it alone and keeps the copies it "
          "waits for in memory only.",
          u8"データフォルダーの Corvane.late はファイルではありません"
          u8"（フォルダーなど）。プラグインはこれに触れず、待っている"
          u8"コピーをメモリーの中だけに置きます。");
    case File::kRead:
      break;
  }
  size_t copies = waiting.copies.size();
  if (copies == 0) {
    return Say("no copy is waited for.", u8"待っているコピーはありません。");
  }
  size_t folders = ByFolder().size();
  // English picks among three forms: one copy implies one folder, and several copies may share one
  // folder or span several. The Japanese sentence needs no plural.
  return Fill(Say(copies == 1    ? "{1} copy is waited for, in {2} folder."
                  : folders == 1 ? "{1} copies are waited for, in {2} folder."
                                 : "{1} copies are waited for, in {2} folders.",
                  u8"{2} つのフォルダーで、{1} 件のコピーが届くのを待って"
                  u8"います。"),
              {std::to_string(copies), std::to_string(folders)});
}

std::string WaitingReporter::Text() {
  std::ostringstream out;
  // The per-folder listing appears only when there are copies. Otherwise the answer is the summary
  // line alone.
  if (waiting.file == File::kRead && !waiting.copies.empty()) {
    out << Say("Copies waited for (from Corvane.late in the data folder)\n",
               u8"届くのを待っているコピー（データフォルダーの Corvane.late "
               u8"から）\n");
    for (const auto& folder : ByFolder()) {
      out << "\n"
          << Say("Folder ", u8"フォルダー ") << Host(folder.front()->folderId)
          << "\n";
      for (const SavedLateCopy* copy : folder) {
        out << Say("  copy          ", u8"  コピー        ")
            << Host(copy->messageId) << "\n"
            << Say("  article       ", u8"  記事          ") << Articles(*copy)
            << "\n"
            << Say("  waited        ", u8"  待った時間    ")
            << WaitedText(*copy) << "\n";
      }
    }
    out << "\n";
  }
  out << Say("Summary: ", u8"まとめ：") << Summary() << "\n";
  return out.str();
}

// Gives the JSON names of the file states. The value after the switch covers an enum value outside
// the listed ones.
const char* FileName(File file) {
  switch (file) {
    case File::kAbsent:
      return "absent";
    case File::kRead:
      return "read";
    case File::kDamaged:
      return "damaged";
    case File::kNotAFile:
      return "not-a-file";
  }
  return "absent";
}

std::string WaitingReporter::Json() {
  std::ostringstream out;
  out << "{\"file\":\"" << FileName(waiting.file) << "\",\"copies\":[";
  for (size_t i = 0; i < waiting.copies.size(); ++i) {
    const SavedLateCopy& copy = waiting.copies[i];
    out << (i == 0 ? "" : ",")
        << "{\"folder\":" << JsonString(Host(copy.folderId))
        << ",\"messageId\":" << JsonString(Host(copy.messageId))
        << ",\"articles\":[";
    for (size_t k = 0; k < copy.articleMailIds.size(); ++k) {
      out << (k == 0 ? "" : ",") << JsonString(Host(copy.articleMailIds[k]));
    }
    // The raw counts are written along with the derived ones, so a reader can redo MinutesLeft.
    out << "],\"rememberedAt\":" << copy.rememberedAt
        << ",\"secondsWaited\":" << SecondsWaited(copy)
        << ",\"minutesWaited\":" << copy.minutesWaited
        << ",\"minutesLeft\":" << MinutesLeft(copy) << "}";
  }
  std::string summary = JsonString(Summary());
  // replacedBytes is written after the copy loop, so it includes every file string converted
  // above.
  out << "],\"summary\":" << summary << ",\"replacedBytes\":" << replacedBytes
      << "}\n";
  return out.str();
}

}  // namespace

WaitingCopies DecodeWaitingCopies(const std::string& bytes, int64_t now) {
  WaitingCopies waiting;
  waiting.now = now;
  // DecodeLateFile's verdict alone picks kRead or kDamaged. `now` is kept so the waits are
  // measured against one instant.
  waiting.file =
      DecodeLateFile(bytes, &waiting.copies) ? File::kRead : File::kDamaged;
  return waiting;
}

std::string WaitingText(const WaitingCopies& waiting, Language language) {
  return WaitingReporter(waiting, language).Text();
}

std::string WaitingJson(const WaitingCopies& waiting, Language language) {
  return WaitingReporter(waiting, language).Json();
}

}  // namespace explain
}  // namespace corvane
