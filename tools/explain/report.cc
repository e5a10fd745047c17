#include "tools/explain/report.h"

#include <cstdio>
#include <cstring>
#include <sstream>

#include "crosspost/id_text.h"
#include "crosspost/trace.h"
#include "tools/explain/system.h"

namespace corvane {
namespace explain {

namespace {

using Outcome = GroupExplanation::Outcome;

// Writes one report: keeps the language and counts the host's bytes that
// became U+FFFD on their way to UTF-8.
class Reporter {
 public:
  Reporter(const Explanation& explanation, Language language)
      : explanation(explanation), language(language) {}

  std::string Text();
  std::string Json();

 private:
  // A host's text in UTF-8.
  std::string Host(const std::string& text) {
    return HostTextToUtf8(text, &replacedBytes);
  }
  const char* Say(const char* english, const char* japanese) const {
    return explain::Say(language, english, japanese);
  }
  std::string ReasonNotMarked(const GroupExplanation& group);
  std::string ReasonNoGroups();
  std::string RecordText(const GroupExplanation& group);
  std::string TraceLabel(const std::string& label);
  void WriteGroup(const GroupExplanation& group, std::ostream& out);
  std::string WhenText();
  std::string SummaryBody();
  std::string MarksSummary();
  std::string WatchedSummary();
  std::string Quote(const std::string& hostText) {
    return QuoteUtf8(Host(hostText));
  }
  static std::string QuoteUtf8(const std::string& text);
  std::string JsonGroup(const GroupExplanation& group);

  const Explanation& explanation;
  const Language language;
  size_t replacedBytes = 0;
};

std::string Reporter::ReasonNotMarked(const GroupExplanation& group) {
  switch (group.outcome) {
    case Outcome::kMarked:
      return std::string();
    case Outcome::kOwnFolder:
      return Say("this is the article's own folder",
                 u8"記事自身のフォルダーです");
    case Outcome::kIdTooLong:
      return Say("the folder's id would be longer than 259 bytes",
                 u8"フォルダーの ID が 259 バイトを超えます");
    case Outcome::kAlreadyHandled:
      return Say("an earlier group of this article led to the same folder",
                 u8"この記事の前のグループと同じフォルダーです");
    case Outcome::kNotNewsFolder:
      return Say("the folder holds no news.ini (or does not exist), so it is "
                 "no news folder",
                 u8"フォルダーに news.ini がない（またはフォルダーがない）"
                 u8"ので、ニュースフォルダーではありません");
    case Outcome::kPathTooLong:
      return Fill(Say("the full path of {1} in this folder would be longer "
                      "than 259 bytes",
                      u8"このフォルダーの {1} の完全なパスが 259 バイトを"
                      u8"超えます"),
                  {group.fileTooLong});
    case Outcome::kWatchedForLateCopy:
      return Say(group.indexExists
                     ? "the copy is not in Folder.idx yet: the plug-in keeps "
                       "looking for it for 24 hours, every minute and after "
                       "each retrieval, and marks it when it arrives (while "
                       "your mail client runs and the article stays read)"
                     : "the folder has no Folder.idx yet: the plug-in keeps "
                       "looking for the copy for 24 hours, every minute and "
                       "after each retrieval, and marks it when it arrives "
                       "(while your mail client runs and the article stays "
                       "read)",
                 group.indexExists
                     ? u8"Folder.idx にまだコピーがありません。プラグインは"
                       u8"このあと 24 時間、1 分ごとと受信のたびにコピーを"
                       u8"探し、届いたら既読にします（メールソフトが動いて"
                       u8"いて、記事が既読のままのとき）"
                     : u8"フォルダーにまだ Folder.idx がありません。プラグイン"
                       u8"はこのあと 24 時間、1 分ごとと受信のたびにコピーを"
                       u8"探し、届いたら既読にします（メールソフトが動いて"
                       u8"いて、記事が既読のままのとき）");
    case Outcome::kNoIndex:
      return Say("the folder has no Folder.idx",
                 u8"フォルダーに Folder.idx がありません");
    case Outcome::kNoRecord:
      return explanation.messageId.empty()
                 ? Say("the article has no Message-Id to look for",
                       u8"記事に探すための Message-Id がありません")
                 : Say("no record with this Message-Id in Folder.idx",
                       u8"Folder.idx にこの Message-Id のレコードが"
                       u8"ありません");
    case Outcome::kCopyIdTooLong:
      return Fill(Say("Folder.idx holds the copy under key {1}, but its mail "
                      "id would be longer than 259 bytes",
                      u8"Folder.idx にはキー {1} のコピーがありますが、"
                      u8"そのメール ID が 259 バイトを超えます"),
                  {Host(group.unusedKey)});
    case Outcome::kNotMarked:
      return Say("the copy was found, but the plug-in asked for no mark (a "
                 "mail client older than 2.00.06, a mail id over 259 bytes, "
                 "or a key holding '?', which would name a mail of another "
                 "folder)",
                 u8"コピーは見つかりましたが、プラグインは既読にするよう"
                 u8"求めませんでした（メールソフトが 2.00.06 より古い、"
                 u8"メール ID が 259 バイトを超える、またはキーに「?」が"
                 u8"含まれていてほかのフォルダーのメールを指してしまう、の"
                 u8"いずれかです）");
    case Outcome::kSkipped:
      break;
  }
  return Say("the plug-in went no further",
             u8"プラグインはそれ以上処理しませんでした");
}

// Why the article's groups were not handled at all; empty when they were.
std::string Reporter::ReasonNoGroups() {
  if (!explanation.headerRead) {
    return explanation.mailId.size() > kLongestPath
               ? Say("the mail id is longer than 259 bytes",
                     u8"メール ID が 259 バイトを超えます")
               : Say("the plug-in got no header text",
                     u8"プラグインはヘッダーを受け取れませんでした");
  }
  if (!explanation.folderTested || !explanation.newsFolder) {
    return Say("the article's folder holds no news.ini: only articles in "
               "news folders are handled",
               u8"記事のフォルダーに news.ini がありません。処理するのは"
               u8"ニュースフォルダーの記事だけです");
  }
  if (explanation.xref.empty()) {
    return Say("the header has no Xref, so it names no other newsgroup",
               u8"ヘッダーに Xref がないので、ほかのニュースグループが"
               u8"わかりません");
  }
  if (explanation.groups.empty()) {
    return Say("Xref names no newsgroup",
               u8"Xref にニュースグループがありません");
  }
  return std::string();
}

std::string Reporter::RecordText(const GroupExplanation& group) {
  std::string key =
      Host(group.copyMailId.substr(group.copyMailId.rfind('?') + 1));
  if (!group.recordLocated) return Fill(Say("key {1}", u8"キー {1}"), {key});
  if (group.recordsAfter == 0) {
    return Fill(Say("key {1}, the last record of the index",
                    u8"キー {1}、インデックスの最後のレコード"),
                {key});
  }
  const char* english = group.recordsAfter == 1
                            ? "key {1}, followed by {2} record ({3} bytes) up "
                              "to the end"
                            : "key {1}, followed by {2} records ({3} bytes) "
                              "up to the end";
  return Fill(Say(english, u8"キー {1}、このあと末尾までに {2} レコード"
                           u8"（{3} バイト）"),
              {key, std::to_string(group.recordsAfter),
               std::to_string(group.bytesAfter)});
}

// The label as the plug-in writes it; its code page 932 bytes in UTF-8.
std::string Reporter::TraceLabel(const std::string& label) {
  if (label == kCurrentMailLabel) return u8"カレントメールID:";
  if (label == kMarkReadLabel) return u8"既読対象メールID:";
  return Host(label);
}

void Reporter::WriteGroup(const GroupExplanation& group, std::ostream& out) {
  out << Say("Group ", u8"グループ ")
      << (group.group.empty() ? Say("(empty)", u8"（空）") : Host(group.group))
      << "\n";
  if (!group.folderId.empty()) {
    std::string source =
        group.ruleLine != 0
            ? Fill(Say("  (IFilter.def line {1})",
                       u8"  （受信フィルターのルール、IFilter.def の {1} "
                       u8"行目）"),
                   {std::to_string(group.ruleLine)})
            : Say("  (named after the group)", u8"  （グループ名から）");
    out << Say("  folder      ", u8"  フォルダー    ") << Host(group.folderId)
        << source << "\n";
  }
  const char* yes = Say("yes", u8"あり");
  const char* no = Say("no", u8"なし");
  if (group.newsFolderTested) {
    out << Say("  news.ini    ", u8"  news.ini      ")
        << (group.newsFolder ? yes : no) << "\n";
  }
  if (group.indexSearched) {
    out << Say("  Folder.idx  ", u8"  Folder.idx    ")
        << (group.indexExists ? yes : no) << "\n";
    const char* record = Say("  record      ", u8"  レコード      ");
    if (group.copyMailId.empty() && group.unusedKey.empty() &&
        group.fileTooLong.empty()) {
      out << record
          << Say("no record with this Message-Id",
                 u8"この Message-Id のレコードはありません")
          << "\n";
    } else if (!group.copyMailId.empty()) {
      out << record << RecordText(group) << "\n";
    }
  }
  if (group.outcome == Outcome::kMarked) {
    out << Say("  marks       ", u8"  既読にする    ")
        << Host(group.markedMailId) << "\n";
  } else if (group.outcome == Outcome::kWatchedForLateCopy) {
    out << Say("  watches     ", u8"  あとで探す    ") << ReasonNotMarked(group)
        << "\n";
  } else {
    out << Say("  not marked  ", u8"  既読にしない  ") << ReasonNotMarked(group)
        << "\n";
  }
}

std::string Reporter::WhenText() {
  std::string value = std::to_string(explanation.alwaysRead);
  std::string setting;
  switch (explanation.alwaysReadSource) {
    case Explanation::SettingSource::kGiven:
      setting = Fill(Say("With AlwaysRead {1}",
                         u8"「開いたら既読にする」設定（AlwaysRead）が {1} "
                         u8"の場合"),
                     {value});
      break;
    case Explanation::SettingSource::kHostSettings:
      setting = Fill(Say("AlwaysRead is {1} in your mail client's settings",
                         u8"メールソフトの「開いたら既読にする」設定"
                         u8"（AlwaysRead）は {1} です"),
                     {value});
      break;
    case Explanation::SettingSource::kNotSet:
      setting = Say("AlwaysRead is not set in your mail client's settings",
                    u8"メールソフトの「開いたら既読にする」設定"
                    u8"（AlwaysRead）はありません");
      break;
  }
  if (explanation.alwaysRead != 0) {
    return setting + Say(": the copies are marked as soon as you open the "
                         "article unread.",
                         u8"：未読の記事を開いたその場でコピーを既読に"
                         u8"します。");
  }
  return setting + Say(": the copies are marked when you open the next "
                       "mail, if the article is marked read by then.",
                       u8"：次のメールを開いた時点で記事が既読になって"
                       u8"いれば、コピーを既読にします。");
}

// The summary without its "Summary: ".
std::string Reporter::SummaryBody() {
  std::string marks = MarksSummary();
  std::string watched = WatchedSummary();
  if (watched.empty()) return marks;
  const char* stop = Say(".", u8"。");
  if (marks.compare(marks.size() - std::strlen(stop), std::string::npos,
                    stop) != 0) {
    marks += stop;
  }
  return marks + Say(" ", "") + watched;
}

// What the plug-in keeps looking for; empty when nothing.
std::string Reporter::WatchedSummary() {
  if (explanation.watchedFolders.empty()) return std::string();
  std::string folders;
  for (size_t i = 0; i < explanation.watchedFolders.size(); ++i) {
    if (i != 0) folders += Say(", ", u8"、");
    folders += Host(explanation.watchedFolders[i]);
  }
  size_t count = explanation.watchedFolders.size();
  return Fill(Say(count == 1 ? "It keeps looking for {1} late copy for 24 "
                               "hours, in {2}."
                             : "It keeps looking for {1} late copies for 24 "
                               "hours, in {2}.",
                  u8"まだ届いていない {1} つのコピーを 24 時間探し続けます"
                  u8"（{2}）。"),
              {std::to_string(count), folders});
}

std::string Reporter::MarksSummary() {
  if (explanation.marks.empty()) {
    std::string reason = ReasonNoGroups();
    if (reason.empty()) {
      return Say("nothing would be marked read.",
                 u8"既読にするものはありません。");
    }
    return Fill(Say("nothing would be marked read ({1}).",
                    u8"既読にするものはありません（{1}）。"),
                {reason});
  }
  std::string marks;
  for (size_t i = 0; i < explanation.marks.size(); ++i) {
    if (i != 0) marks += Say(", ", u8"、");
    marks += Host(explanation.marks[i]);
  }
  size_t count = explanation.marks.size();
  return Fill(Say(count == 1 ? "{1} copy would be marked read: {2}"
                             : "{1} copies would be marked read: {2}",
                  u8"{1} つのコピーを既読にします: {2}"),
              {std::to_string(count), marks});
}

std::string Reporter::Text() {
  std::ostringstream out;
  out << Say("Article  ", u8"記事            ") << Host(explanation.mailId)
      << "\n"
      << Say("Mailbox  ", u8"メールボックス  ") << Host(explanation.mailboxId)
      << Say("  (copies are looked for in this mailbox only)",
             u8"  （コピーを探すのはこのメールボックスの中だけです）")
      << "\n\n";

  if (explanation.headerRead) {
    const char* none = Say("(none)", u8"（なし）");
    out << Say("Header\n", u8"ヘッダー\n") << "  Xref        "
        << (explanation.xref.empty() ? none : Host(explanation.xref)) << "\n"
        << Say("  server      ", u8"  サーバー名  ")
        << Host(explanation.Server()) << "\n"
        << "  Message-Id  "
        << (explanation.messageId.empty() ? none : Host(explanation.messageId))
        << "\n\n";
  }
  if (explanation.folderTested) {
    out << Say("Folder   ", u8"フォルダー      ") << Host(explanation.folderId)
        << (explanation.newsFolder
                ? Say("  is a news folder (it holds news.ini)",
                      u8"  はニュースフォルダーです（news.ini があります）")
                : Say("  holds no news.ini: no news folder",
                      u8"  には news.ini がありません。ニュースフォルダー"
                      u8"ではありません"))
        << "\n\n";
  }
  for (const GroupExplanation& group : explanation.groups) {
    WriteGroup(group, out);
  }
  if (!explanation.groups.empty()) out << "\n";
  if (!explanation.traceLines.empty()) {
    out << Say(u8"Trace lines it would write to the debug output (カレントメール"
               u8"ID: the article, 既読対象メールID: each copy it marks)\n",
               u8"デバッグ出力に書き出すトレース行\n");
    for (const Explanation::TraceLine& line : explanation.traceLines) {
      out << "  " << TraceLabel(line.label) << Host(line.value) << "\n";
    }
    out << "\n";
  }
  const char* indent = Say("         ", u8"                ");
  out << Say("When     ", u8"タイミング      ") << WhenText() << "\n"
      << indent
      << Say("Nothing happens for an article that is already read when you "
             "open it.",
             u8"開いた時点ですでに既読の記事には何もしません。")
      << "\n\n"
      << Say("Summary: ", u8"まとめ: ") << SummaryBody() << "\n";
  return out.str();
}

// --- JSON -----------------------------------------------------------------

std::string Reporter::QuoteUtf8(const std::string& text) {
  std::string quoted = "\"";
  for (unsigned char byte : text) {
    if (byte == '"' || byte == '\\') {
      quoted += '\\';
      quoted += static_cast<char>(byte);
    } else if (byte < 0x20 || byte == 0x7F) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", byte);
      quoted += escape;
    } else {
      quoted += static_cast<char>(byte);
    }
  }
  return quoted + "\"";
}

const char* OutcomeName(Outcome outcome) {
  switch (outcome) {
    case Outcome::kMarked: return "marked";
    case Outcome::kOwnFolder: return "own-folder";
    case Outcome::kIdTooLong: return "id-too-long";
    case Outcome::kAlreadyHandled: return "already-handled";
    case Outcome::kNotNewsFolder: return "no-news-ini";
    case Outcome::kPathTooLong: return "path-too-long";
    case Outcome::kWatchedForLateCopy: return "watched-for-late-copy";
    case Outcome::kNoIndex: return "no-folder-idx";
    case Outcome::kNoRecord: return "no-record";
    case Outcome::kCopyIdTooLong: return "copy-id-too-long";
    case Outcome::kNotMarked: return "not-marked";
    case Outcome::kSkipped: break;
  }
  return "skipped";
}

const char* Bool(bool value) { return value ? "true" : "false"; }

std::string Reporter::JsonGroup(const GroupExplanation& group) {
  std::ostringstream out;
  out << "{\"group\":" << Quote(group.group)
      << ",\"folder\":" << Quote(group.folderId)
      << ",\"ruleLine\":" << group.ruleLine
      << ",\"outcome\":\"" << OutcomeName(group.outcome) << "\"";
  if (group.newsFolderTested) out << ",\"newsIni\":" << Bool(group.newsFolder);
  if (group.indexSearched) {
    out << ",\"folderIdx\":" << Bool(group.indexExists)
        << ",\"copy\":" << Quote(group.copyMailId);
  }
  if (group.recordLocated) {
    out << ",\"recordsAfter\":" << group.recordsAfter
        << ",\"bytesAfter\":" << group.bytesAfter;
  }
  if (group.outcome == Outcome::kMarked) {
    out << ",\"marks\":" << Quote(group.markedMailId);
  } else {
    out << ",\"reason\":" << QuoteUtf8(ReasonNotMarked(group));
  }
  out << "}";
  return out.str();
}

std::string Reporter::Json() {
  std::ostringstream out;
  out << "{\"mail\":" << Quote(explanation.mailId)
      << ",\"mailbox\":" << Quote(explanation.mailboxId)
      << ",\"folder\":" << Quote(explanation.folderId)
      << ",\"alwaysRead\":" << explanation.alwaysRead
      << ",\"headerRead\":" << Bool(explanation.headerRead)
      << ",\"xref\":" << Quote(explanation.xref)
      << ",\"server\":" << Quote(explanation.Server())
      << ",\"messageId\":" << Quote(explanation.messageId)
      << ",\"newsFolder\":" << Bool(explanation.newsFolder) << ",\"groups\":[";
  for (size_t i = 0; i < explanation.groups.size(); ++i) {
    out << (i == 0 ? "" : ",") << JsonGroup(explanation.groups[i]);
  }
  out << "],\"marks\":[";
  for (size_t i = 0; i < explanation.marks.size(); ++i) {
    out << (i == 0 ? "" : ",") << Quote(explanation.marks[i]);
  }
  out << "],\"watchedFolders\":[";
  for (size_t i = 0; i < explanation.watchedFolders.size(); ++i) {
    out << (i == 0 ? "" : ",") << Quote(explanation.watchedFolders[i]);
  }
  std::string summary = QuoteUtf8(SummaryBody());
  // Counted last: every host text above has been converted by now.
  out << "],\"summary\":" << summary
      << ",\"replacedBytes\":" << replacedBytes << "}\n";
  return out.str();
}

}  // namespace

std::string TextReport(const Explanation& explanation, Language language) {
  return Reporter(explanation, language).Text();
}

std::string JsonReport(const Explanation& explanation, Language language) {
  return Reporter(explanation, language).Json();
}

}  // namespace explain
}  // namespace corvane
