/*
 * Turns an Explanation into one of two UTF-8 reports through a Reporter, a short-lived object that
 * TextReport or JsonReport makes for each call. Every host text passes through Host, which
 * converts it and adds each byte that became U+FFFD to replacedBytes; only the JSON form prints
 * that count. Text writes the article, header, group, trace, timing and summary sections in that
 * order, with their labels padded to 16 columns. Json writes the same findings under fixed English
 * keys. Reason, ReasonNoGroups and SummaryBody compose the sentences in the chosen language, and
 * both forms use them.
 */
#include "tools/explain/report.h"

#include <cstdio>
#include <sstream>

#include "crosspost/id_text.h"
#include "crosspost/trace.h"
#include "tools/explain/system.h"

namespace corvane {
namespace explain {

namespace {

using Outcome = GroupExplanation::Outcome;

// Writes one report: keeps the language and counts the host's bytes that
// became U+FFFD on their way to UTF-8. In the text, values start in the
// 17th column, a Japanese character taking two.
class Reporter {
 public:
  Reporter(const Explanation& explanation, Language language)
      : explanation(explanation), language(language) {}

  std::string Text();
  std::string Json();
  static std::string QuoteUtf8(const std::string& text);

 private:
  // A host's text in UTF-8.
  std::string Host(const std::string& text) {
    // Each call adds its own replaced bytes, so a text converted twice, such as a group name
    // quoted in JSON and named again in an already-handled reason, is counted twice.
    return HostTextToUtf8(text, &replacedBytes);
  }
  const char* Say(const char* english, const char* japanese) const {
    return explain::Say(language, english, japanese);
  }
  std::string Reason(const GroupExplanation& group);
  std::string LateCopyReason(const GroupExplanation& group);
  std::string EarlierGroupWithFolder(const GroupExplanation& group);
  std::string ReasonNoGroups();
  void WriteArticle(std::ostream& out);
  void WriteHeader(std::ostream& out);
  void WriteGroup(const GroupExplanation& group, std::ostream& out);
  void WriteTrace(std::ostream& out);
  void WriteWhen(std::ostream& out);
  std::string TraceLabel(const std::string& label);
  std::string SummaryBody();
  std::string MarksSummary();
  std::string WatchedSummary();
  std::string List(const std::vector<std::string>& hostTexts);
  std::string Quote(const std::string& hostText) {
    return QuoteUtf8(Host(hostText));
  }
  std::string JsonGroup(const GroupExplanation& group);

  // Held by reference, so the Reporter must not outlive the Explanation; the public functions
  // below use it only as a temporary within one call.
  const Explanation& explanation;
  const Language language;
  // Starts at zero for each Reporter, so the count covers one report only.
  size_t replacedBytes = 0;
};

// The first sentence depends on whether Folder.idx exists at all; the common second sentence
// starts with a space in English only, because Japanese sentences join without one.
std::string Reporter::LateCopyReason(const GroupExplanation& group) {
  std::string why =
      group.indexExists
          ? Say("Folder.idx does not hold the copy yet.",
                u8"Folder.idx にまだこのコピーがありません。")
          : Say("The folder has no Folder.idx yet.",
                u8"このフォルダーにはまだ Folder.idx がありません。");
  return why + Say(" For up to 24 hours the plug-in looks for it every "
                   "minute and after each retrieval, also after your mail "
                   "client is started again, and marks it read when it "
                   "arrives, if the article is still read then.",
                   u8"プラグインは最長 24 時間、1 分ごとと受信が終わるたびに"
                   u8"このコピーを探し（メールソフトを起動し直しても続け"
                   u8"ます）、届いたときに記事が既読のままなら、コピーを"
                   u8"既読にします。");
}

// The group before `group` that led to the same folder.
std::string Reporter::EarlierGroupWithFolder(const GroupExplanation& group) {
  // Groups are scanned in their Xref order and the scan stops at `group` itself, found by address,
  // so only groups before it can match. For groups a.b and c.d that both map to folder X, the
  // result for c.d is "a.b", and for a.b it is empty.
  for (const GroupExplanation& earlier : explanation.groups) {
    if (&earlier == &group) break;
    if (EqualFolderIds(earlier.folderId.c_str(), group.folderId.c_str())) {
      // Returns the first earlier match, already in UTF-8.
      return Host(earlier.group);
    }
  }
  return std::string();
}

// kMarked has no reason, and the text report prints none for it. kSkipped, and any value the
// switch does not list, fall through to the general sentence after the switch.
std::string Reporter::Reason(const GroupExplanation& group) {
  switch (group.outcome) {
    case Outcome::kMarked:
      return std::string();
    case Outcome::kOwnFolder:
      return Say("It is the folder of the article you read.",
                 u8"読んだ記事が入っているフォルダーです。");
    case Outcome::kIdTooLong:
      return Say(
          "The folder's name is too long: your mail client takes "
          "names of up to 259 bytes.",
          u8"フォルダーの名前が長すぎます。メールソフトが扱える"
          u8"のは 259 バイトまでです。");
    case Outcome::kAlreadyHandled:
      // The earlier group's name is already UTF-8; when no earlier group matches, an empty name
      // fills {1}.
      return Fill(Say("It is the same folder as that of the group {1}, "
                      "which was handled already.",
                      u8"前のグループ {1} と同じフォルダーなので、そちらで"
                      u8"扱いました。"),
                  {EarlierGroupWithFolder(group)});
    case Outcome::kNoFolder:
      return Say("There is no such folder in the data folder.",
                 u8"データフォルダーの中に、このフォルダーがありません。");
    case Outcome::kNotNewsFolder:
      return Say("The folder holds no news.ini, so it is no news folder.",
                 u8"このフォルダーには news.ini がないので、ニュース"
                 u8"フォルダーではありません。");
    case Outcome::kPathTooLong:
      return Fill(Say("The path of {1} in this folder is too long: your "
                      "mail client takes paths of up to 259 bytes. A long "
                      "data folder path makes it so.",
                      u8"このフォルダーの {1} のパスが長すぎます。メール"
                      u8"ソフトが扱えるのは 259 バイトまでです。データ"
                      u8"フォルダーのパスが長いと、こうなります。"),
                  {group.fileTooLong});
    case Outcome::kWatchedForLateCopy:
      return LateCopyReason(group);
    case Outcome::kNoIndex:
      return Say("The folder has no Folder.idx.",
                 u8"このフォルダーには Folder.idx がありません。");
    case Outcome::kNoRecord:
      // An empty Message-Id is told apart from a search that found nothing, because only the
      // second involved reading Folder.idx.
      return explanation.messageId.empty()
                 ? Say("The article has no Message-Id to look for.",
                       u8"記事に Message-Id がないので、コピーを探せません。")
                 : Say("Folder.idx holds no article with this Message-Id.",
                       u8"Folder.idx に、この Message-Id の記事が"
                       u8"ありません。");
    case Outcome::kCopyIdTooLong:
      return Say(
          "The copy's mail id is too long: your mail client takes "
          "ids of up to 259 bytes, so it cannot be marked read.",
          u8"コピーのメールID が長すぎるため、既読にできません。"
          u8"メールソフトが扱えるのは 259 バイトまでです。");
    case Outcome::kNotMarked:
      return Say(
          "The copy was found, but the plug-in does not mark it: "
          "your mail client is older than 2.00.06, the copy's mail "
          "id is longer than 259 bytes, or its number holds a '?', "
          "which would name a mail of another folder.",
          u8"コピーは見つかりましたが、プラグインは既読にしません。"
          u8"メールソフトが 2.00.06 より古いか、コピーのメールID が "
          u8"259 バイトを超えるか、番号に「?」が入っていてほかの"
          u8"フォルダーのメールを指してしまうかの、いずれかです。");
    case Outcome::kOnContinuationLine:
      return Fill(Say("The group is on line {1} of Xref, a continuation "
                      "line, which the plug-in does not read.",
                      u8"Xref の {1} 行目（折り返した続きの行）にある"
                      u8"グループです。プラグインはこの行を読みません。"),
                  {std::to_string(group.xrefLine)});
    case Outcome::kSkipped:
      break;
  }
  return Say("The plug-in went no further with this group.",
             u8"プラグインは、このグループをそれ以上調べませんでした。");
}

// Why the article's groups were not handled at all; empty when they were.
std::string Reporter::ReasonNoGroups() {
  // The checks run in the order the plug-in meets these conditions, and the first that fails gives
  // the reason. The fragments start in lower case because MarksSummary places them inside
  // parentheses.
  if (!explanation.headerRead) {
    // An unread header is explained by the mail id's length when it is over kLongestPath;
    // otherwise the header simply did not arrive.
    return explanation.mailId.size() > kLongestPath
               ? Say("the article's mail id is longer than 259 bytes",
                     u8"記事のメールID が 259 バイトを超えています")
               : Say("the plug-in got no header for the article",
                     u8"プラグインが記事のヘッダーを受け取れませんでした");
  }
  if (!explanation.folderTested || !explanation.folderExists) {
    return Say("the article's folder is not in the data folder; check --mail",
               u8"記事のフォルダーがデータフォルダーの中にありません。"
               u8"--mail の指定を確かめてください");
  }
  if (!explanation.newsFolder) {
    return Say(
        "the article's folder holds no news.ini; only articles in "
        "news folders are handled",
        u8"記事のフォルダーに news.ini がありません。コピーを探す"
        u8"のは、ニュースフォルダーにある記事だけです");
  }
  // Xref counts as present when either its first line or a continuation line was found.
  if (explanation.xref.empty() && explanation.xrefContinuation.empty()) {
    return Say(
        "the header has no Xref, so it names no other newsgroup; "
        "check that the file holds the article's whole header",
        u8"ヘッダーに Xref がないので、ほかのニュースグループが"
        u8"わかりません。ファイルに記事のヘッダー全体が入っているか"
        u8"確かめてください");
  }
  // Reached only when Xref exists but held no group.
  if (explanation.groups.empty()) {
    return Say("Xref names no newsgroup",
               u8"Xref にニュースグループがありません");
  }
  // All conditions held, so the groups were handled and each one carries its own reason.
  return std::string();
}

void Reporter::WriteArticle(std::ostream& out) {
  // Labels fill 16 columns, with a Japanese character taking two. For example, フォルダー is five
  // characters, which is ten columns, so six spaces follow it.
  out << Say("Article         ", u8"記事            ")
      << Host(explanation.mailId) << "\n";
  // The folder line is shown only once the folder was looked for. Its note checks newsFolder
  // first, then folderExists, and otherwise reports that the folder is missing from the data
  // folder.
  if (explanation.folderTested) {
    out << Say("Folder          ", u8"フォルダー      ")
        << Host(explanation.folderId)
        << (explanation.newsFolder
                ? Say(" (a news folder: it holds news.ini)",
                      u8"（ニュースフォルダーです。news.ini があります）")
            : explanation.folderExists
                ? Say(" (no news folder: it holds no news.ini)",
                      u8"（news.ini がないので、ニュースフォルダーでは"
                      u8"ありません）")
                : Say(" (not in the data folder; check --mail)",
                      u8"（データフォルダーの中にありません。--mail の"
                      u8"指定を確かめてください）"))
        << "\n";
  }
  // The mailbox line is always written, and it ends the section with a blank line.
  out << Say("Mailbox         ", u8"メールボックス  ")
      << Host(explanation.mailboxId)
      << (explanation.mailboxExists
              ? Say(" (copies are looked for in this mailbox only)",
                    u8"（コピーは、このメールボックスの中だけで探します）")
              : Say(" (not in the data folder; check --mailbox)",
                    u8"（データフォルダーの中にありません。--mailbox の"
                    u8"指定を確かめてください）"))
      << "\n\n";
}

void Reporter::WriteHeader(std::ostream& out) {
  // With no header there is nothing to show, and ReasonNoGroups explains why.
  if (!explanation.headerRead) return;
  const char* none = Say("(none)", u8"（なし）");
  const char* indent = "                ";
  // "(none)" is shown only when both Xref and its continuation lines are empty. An empty first
  // line with continuation lines prints nothing after its label.
  out << Say("Header\n", u8"ヘッダー\n") << "  Xref          "
      << (explanation.xref.empty() && explanation.xrefContinuation.empty()
              ? none
              : Host(explanation.xref))
      << "\n";
  for (const std::string& line : explanation.xrefContinuation) {
    // Continuation lines are indented 16 spaces, so they line up under the Xref value.
    out << indent << Host(line) << "\n";
  }
  out << Say("  server        ", u8"  サーバー名    ")
      << Host(explanation.Server()) << "\n"
      << "  Message-Id    "
      << (explanation.messageId.empty() ? none : Host(explanation.messageId))
      << "\n\n";
}

void Reporter::WriteGroup(const GroupExplanation& group, std::ostream& out) {
  out << Say("Group ", u8"グループ ")
      << (group.group.empty() ? Say("(empty)", u8"（空）") : Host(group.group))
      << "\n";
  // No folder line is written for a group that never got a folder id.
  if (!group.folderId.empty()) {
    // A nonzero ruleLine means an IFilter.def rule chose the folder, and that rule's line is
    // shown; zero means the folder was named after the group.
    std::string source =
        group.ruleLine != 0
            ? Fill(Say(" (by an incoming-filter rule, line {1} of "
                       "IFilter.def)",
                       u8"（受信フィルターのルールによる。IFilter.def の "
                       u8"{1} 行目）"),
                   {std::to_string(group.ruleLine)})
            : Say(" (named after the group)", u8"（グループ名による）");
    out << Say("  folder        ", u8"  フォルダー    ") << Host(group.folderId)
        << source << "\n";
  }
  const char* yes = Say("yes", u8"あり");
  const char* no = Say("no", u8"なし");
  // news.ini is reported only for a folder that exists, because for a missing folder the reason
  // line already says so.
  if (group.newsFolderTested && group.folderExists) {
    out << "  news.ini      " << (group.newsFolder ? yes : no) << "\n";
  }
  if (group.indexSearched) {
    out << "  Folder.idx    " << (group.indexExists ? yes : no) << "\n";
    const char* copy = Say("  copy          ", u8"  コピー        ");
    // The number is the part after the last '?'. For "abc?123" it is "123"; with no '?', rfind
    // gives npos, and npos + 1 wraps to 0, so the whole id is kept. Without a copy id, unusedKey
    // is shown instead.
    std::string key =
        !group.copyMailId.empty()
            ? group.copyMailId.substr(group.copyMailId.rfind('?') + 1)
            : group.unusedKey;
    if (!group.copyMailId.empty() || !group.unusedKey.empty()) {
      out << copy
          << Fill(Say("found (number {1})", u8"見つかりました（番号 {1}）"),
                  {Host(key)})
          << "\n";
    } else if (group.indexExists && group.fileTooLong.empty()) {
      out << copy << Say("not found", u8"見つかりません") << "\n";
    }
  }
  const char* result = Say("  result        ", u8"  結果          ");
  if (group.outcome == Outcome::kMarked) {
    out << result
        << Fill(Say("will be marked read ({1})", u8"既読にします（{1}）"),
                {Host(group.markedMailId)})
        << "\n";
    // A marked group has no reason line.
    return;
  }
  out << result
      << (group.outcome == Outcome::kWatchedForLateCopy
              ? Say("waited for until it arrives", u8"届くのを待ちます")
              : Say("not taken", u8"対象外"))
      << "\n"
      << Say("  reason        ", u8"  理由          ") << Reason(group) << "\n";
}

// The label as the plug-in writes it; its code page 932 bytes in UTF-8.
std::string Reporter::TraceLabel(const std::string& label) {
  // These two labels are printed as the plug-in writes them in both languages, so English output
  // shows them in Japanese and the English heading explains them.
  if (label == kCurrentMailLabel) return u8"カレントメールID:";
  if (label == kMarkReadLabel) return u8"既読対象メールID:";
  return Host(label);
}

void Reporter::WriteTrace(std::ostream& out) {
  if (explanation.traceLines.empty()) return;
  out << Say(
      u8"What it writes to the debug output (カレントメールID: the "
      u8"article, 既読対象メールID: each copy it marks)\n",
      u8"デバッグ出力に書き出す内容\n");
  for (const Explanation::TraceLine& line : explanation.traceLines) {
    // Labels carry their own colon, so the value follows with no space.
    out << "  " << TraceLabel(line.label) << Host(line.value) << "\n";
  }
  out << "\n";
}

void Reporter::WriteWhen(std::ostream& out) {
  // Any nonzero value counts as on.
  bool on = explanation.alwaysRead != 0;
  std::string setting;
  // The sentence says where the setting came from: the command line, the mail client's settings,
  // or neither. A source the switch does not list leaves it empty.
  switch (explanation.alwaysReadSource) {
    case Explanation::SettingSource::kGiven:
      setting = on ? Say("Taken as if your mail client's \"always read\" "
                         "setting were on (--always-read 1).",
                         u8"「開いたら既読にする」設定をオンとして調べました"
                         u8"（--always-read 1）。")
                   : Say("Taken as if your mail client's \"always read\" "
                         "setting were off (--always-read 0).",
                         u8"「開いたら既読にする」設定をオフとして調べました"
                         u8"（--always-read 0）。");
      break;
    case Explanation::SettingSource::kHostSettings:
      setting = on ? Say("Your mail client's \"always read\" setting is on.",
                         u8"メールソフトの「開いたら既読にする」設定は"
                         u8"オンです。")
                   : Say("Your mail client's \"always read\" setting is off.",
                         u8"メールソフトの「開いたら既読にする」設定は"
                         u8"オフです。");
      break;
    case Explanation::SettingSource::kNotSet:
      setting =
          Say("Your mail client's \"always read\" setting was not "
              "found, so it counts as off.",
              u8"メールソフトの「開いたら既読にする」設定が見つから"
              u8"ないので、オフとして扱います。");
      break;
  }
  const char* indent = "                ";
  out << Say("When            ", u8"タイミング      ") << setting << "\n"
      << indent
      << (on ? Say("The copies are marked as soon as you open the unread "
                   "article.",
                   u8"未読の記事を開いたその場で、コピーを既読にします。")
             : Say("The copies are marked when you open the next mail, if "
                   "the article is read by then.",
                   u8"次のメールを開いたときに記事が既読になっていれば、"
                   u8"コピーを既読にします。"))
      << "\n"
      << indent
      << Say("Nothing happens for an article that is already read when you "
             "open it.",
             u8"開いた時点ですでに既読の記事には、何もしません。")
      << "\n\n";
}

// Items are joined with ", " in English and "、" in Japanese. Each item is a host text converted
// here, so its replaced bytes are counted.
std::string Reporter::List(const std::vector<std::string>& hostTexts) {
  std::string list;
  for (size_t i = 0; i < hostTexts.size(); ++i) {
    if (i != 0) list += Say(", ", u8"、");
    list += Host(hostTexts[i]);
  }
  return list;
}

// The summary without its "Summary: ".
std::string Reporter::SummaryBody() {
  std::string marks = MarksSummary();
  std::string watched = WatchedSummary();
  if (watched.empty()) return marks;
  // English sentences are joined with a space; Japanese ones end in 。 and need none.
  return marks + Say(" ", "") + watched;
}

// What the plug-in waits for; empty when nothing.
std::string Reporter::WatchedSummary() {
  // Each watched folder stands for one awaited copy, so the folder count is also the copy count.
  size_t count = explanation.watchedFolders.size();
  if (count == 0) return std::string();
  // English chooses between singular and plural by count; Japanese has a single form.
  return Fill(Say(count == 1 ? "It waits up to 24 hours (1,440 minutes) for "
                               "{1} copy that has not arrived yet, in {2}."
                             : "It waits up to 24 hours (1,440 minutes) for "
                               "{1} copies that have not arrived yet, in {2}.",
                  u8"まだ届いていない {1} 件のコピーを、{2} で最長 24 時間"
                  u8"（1,440 分）待ちます。"),
              {std::to_string(count), List(explanation.watchedFolders)});
}

std::string Reporter::MarksSummary() {
  size_t count = explanation.marks.size();
  // With no marks, ReasonNoGroups adds a reason in parentheses when the groups were not handled at
  // all. Otherwise the sentence stands alone, and the per-group reasons explain it.
  if (count == 0) {
    std::string reason = ReasonNoGroups();
    if (reason.empty()) {
      return Say("no copy will be marked read.",
                 u8"既読にするコピーはありません。");
    }
    return Fill(Say("no copy will be marked read ({1}).",
                    u8"既読にするコピーはありません（{1}）。"),
                {reason});
  }
  // For example, with marks {"x", "y"} in English the result is "2 copies will be marked read (x,
  // y)."
  return Fill(Say(count == 1 ? "{1} copy will be marked read ({2})."
                             : "{1} copies will be marked read ({2}).",
                  u8"{1} 件のコピーを既読にします（{2}）。"),
              {std::to_string(count), List(explanation.marks)});
}

std::string Reporter::Text() {
  std::ostringstream out;
  WriteArticle(out);
  WriteHeader(out);
  for (const GroupExplanation& group : explanation.groups) {
    WriteGroup(group, out);
  }
  // The blank line after the groups appears only when there were groups, so an empty list adds no
  // extra gap.
  if (!explanation.groups.empty()) out << "\n";
  WriteTrace(out);
  WriteWhen(out);
  out << Say("Summary: ", u8"まとめ：") << SummaryBody() << "\n";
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

// These names stay English whatever the language, so a JSON reader can match on them. kSkipped,
// and any value not listed, become "skipped".
const char* OutcomeName(Outcome outcome) {
  switch (outcome) {
    case Outcome::kMarked:
      return "marked";
    case Outcome::kOwnFolder:
      return "own-folder";
    case Outcome::kIdTooLong:
      return "id-too-long";
    case Outcome::kAlreadyHandled:
      return "already-handled";
    case Outcome::kNoFolder:
      return "no-folder";
    case Outcome::kNotNewsFolder:
      return "no-news-ini";
    case Outcome::kPathTooLong:
      return "path-too-long";
    case Outcome::kWatchedForLateCopy:
      return "watched-for-late-copy";
    case Outcome::kNoIndex:
      return "no-folder-idx";
    case Outcome::kNoRecord:
      return "no-record";
    case Outcome::kCopyIdTooLong:
      return "copy-id-too-long";
    case Outcome::kNotMarked:
      return "not-marked";
    case Outcome::kOnContinuationLine:
      return "on-continuation-line";
    case Outcome::kSkipped:
      break;
  }
  return "skipped";
}

const char* Bool(bool value) { return value ? "true" : "false"; }

// ruleLine and xrefLine are always written, as numbers, so zero appears too.
std::string Reporter::JsonGroup(const GroupExplanation& group) {
  std::ostringstream out;
  out << "{\"group\":" << Quote(group.group)
      << ",\"folder\":" << Quote(group.folderId)
      << ",\"ruleLine\":" << group.ruleLine
      << ",\"xrefLine\":" << group.xrefLine << ",\"outcome\":\""
      << OutcomeName(group.outcome) << "\"";
  // Unlike the text report, folderExists and newsIni are written whenever news.ini was tested,
  // even for a missing folder.
  if (group.newsFolderTested) {
    out << ",\"folderExists\":" << Bool(group.folderExists)
        << ",\"newsIni\":" << Bool(group.newsFolder);
  }
  if (group.indexSearched) {
    // "copy" is written even when empty, as "", whenever Folder.idx was searched.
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
    // Reason returns composed UTF-8 whose host parts are already converted, so it is quoted with
    // QuoteUtf8; passing it through Quote would convert it a second time.
    out << ",\"reason\":" << QuoteUtf8(Reason(group));
  }
  out << "}";
  return out.str();
}

std::string Reporter::Json() {
  std::ostringstream out;
  // alwaysRead is written as its number, not as a JSON boolean.
  out << "{\"mail\":" << Quote(explanation.mailId)
      << ",\"mailbox\":" << Quote(explanation.mailboxId)
      << ",\"mailboxExists\":" << Bool(explanation.mailboxExists)
      << ",\"folder\":" << Quote(explanation.folderId)
      << ",\"alwaysRead\":" << explanation.alwaysRead
      << ",\"headerRead\":" << Bool(explanation.headerRead)
      << ",\"xref\":" << Quote(explanation.xref) << ",\"xrefContinuation\":[";
  for (size_t i = 0; i < explanation.xrefContinuation.size(); ++i) {
    out << (i == 0 ? "" : ",") << Quote(explanation.xrefContinuation[i]);
  }
  out << "],\"server\":" << Quote(explanation.Server())
      << ",\"messageId\":" << Quote(explanation.messageId)
      << ",\"folderExists\":" << Bool(explanation.folderExists)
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
  // The summary converts the marks and watched folders again through List, and those conversions
  // must be in the count before replacedBytes is written.
  std::string summary = QuoteUtf8(SummaryBody());
  // Counted last: every host text above has been converted by now.
  out << "],\"summary\":" << summary << ",\"replacedBytes\":" << replacedBytes
      << "}\n";
  return out.str();
}

}  // namespace

std::string TextReport(const Explanation& explanation, Language language) {
  // A fresh Reporter per call keeps replacedBytes from carrying over between reports.
  return Reporter(explanation, language).Text();
}

std::string JsonReport(const Explanation& explanation, Language language) {
  return Reporter(explanation, language).Json();
}

std::string JsonString(const std::string& utf8) {
  // Exposes the quoting without any host conversion, so `utf8` must already be UTF-8.
  return Reporter::QuoteUtf8(utf8);
}

}  // namespace explain
}  // namespace corvane
