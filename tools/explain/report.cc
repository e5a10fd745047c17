#include "tools/explain/report.h"

#include <cstdio>
#include <sstream>

#include "crosspost/id_text.h"
#include "crosspost/trace.h"

namespace corvane {
namespace explain {

namespace {

using Outcome = GroupExplanation::Outcome;

// Why nothing was marked for the group, for a person.
std::string ReasonNotMarked(const Explanation& explanation,
                            const GroupExplanation& group) {
  switch (group.outcome) {
    case Outcome::kMarked:
      return std::string();
    case Outcome::kOwnFolder:
      return "this is the article's own folder";
    case Outcome::kIdTooLong:
      return "the folder's id would be longer than 259 bytes";
    case Outcome::kAlreadyHandled:
      return "an earlier group of this article led to the same folder";
    case Outcome::kNotNewsFolder:
      return "the folder holds no news.ini (or does not exist), so it is no "
             "news folder";
    case Outcome::kNoIndex:
      return "the folder has no Folder.idx";
    case Outcome::kNoRecord:
      return explanation.messageId.empty()
                 ? "the article has no Message-Id to look for"
                 : "no record with this Message-Id in Folder.idx";
    case Outcome::kCopyIdTooLong:
      return "Folder.idx holds the copy under key " + group.unusedKey +
             ", but its mail id would be longer than 259 bytes";
    case Outcome::kNotMarked:
      return "the copy was found, but the plug-in asked for no mark (a mail "
             "client older than 2.00.06, a mail id over 259 bytes, or a key "
             "holding '?', which would name a mail of another folder)";
    case Outcome::kSkipped:
      break;
  }
  return "the plug-in went no further";
}

// Why the article's groups were not handled at all; empty when they were.
std::string ReasonNoGroups(const Explanation& explanation) {
  if (!explanation.headerRead) {
    return explanation.mailId.size() > kLongestPath
               ? "the mail id is longer than 259 bytes"
               : "the plug-in got no header text";
  }
  if (!explanation.folderTested || !explanation.newsFolder) {
    return "the article's folder holds no news.ini: only articles in news "
           "folders are handled";
  }
  if (explanation.xref.empty()) {
    return "the header has no Xref, so it names no other newsgroup";
  }
  if (explanation.groups.empty()) return "Xref names no newsgroup";
  return std::string();
}

std::string Plural(size_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

std::string RecordText(const GroupExplanation& group) {
  std::string key = group.copyMailId.substr(group.copyMailId.rfind('?') + 1);
  std::string text = "key " + key;
  if (!group.recordLocated) return text;
  if (group.recordsAfter == 0) return text + ", the last record of the index";
  return text + ", followed by " +
         Plural(group.recordsAfter, "record", "records") + " (" +
         std::to_string(group.bytesAfter) + " bytes) up to the end";
}

const char* TraceLabelName(const std::string& label) {
  if (label == kCurrentMailLabel) return "current mail ID";
  if (label == kMarkReadLabel) return "mail ID to mark as read";
  return "?";
}

void WriteGroup(const Explanation& explanation, const GroupExplanation& group,
                std::ostream& out) {
  out << "Group " << (group.group.empty() ? "(empty)" : group.group) << "\n";
  if (!group.folderId.empty()) {
    out << "  folder      " << group.folderId << "  ("
        << (group.ruleLine != 0
                ? "IFilter.def line " + std::to_string(group.ruleLine)
                : std::string("named after the group"))
        << ")\n";
  }
  if (group.newsFolderTested) {
    out << "  news.ini    " << (group.newsFolder ? "yes" : "no") << "\n";
  }
  if (group.indexSearched) {
    out << "  Folder.idx  " << (group.indexExists ? "yes" : "no") << "\n";
    if (group.copyMailId.empty() && group.unusedKey.empty()) {
      out << "  record      no record with this Message-Id\n";
    } else if (!group.copyMailId.empty()) {
      out << "  record      " << RecordText(group) << "\n";
    }
  }
  if (group.outcome == Outcome::kMarked) {
    out << "  marks       " << group.markedMailId << "\n";
  } else {
    out << "  not marked  " << ReasonNotMarked(explanation, group) << "\n";
  }
}

std::string WhenText(const Explanation& explanation) {
  std::string value = std::to_string(explanation.alwaysRead);
  std::string setting;
  switch (explanation.alwaysReadSource) {
    case Explanation::SettingSource::kGiven:
      setting = "With AlwaysRead " + value;
      break;
    case Explanation::SettingSource::kHostSettings:
      setting = "AlwaysRead is " + value + " in your mail client's settings";
      break;
    case Explanation::SettingSource::kNotSet:
      setting = "AlwaysRead is not set in your mail client's settings";
      break;
  }
  if (explanation.alwaysRead != 0) {
    return setting + ": the copies are marked as soon as you open the "
                     "article unread.";
  }
  return setting + ": the copies are marked when you open the next mail, "
                   "if the article is marked read by then.";
}

std::string SummaryText(const Explanation& explanation) {
  if (explanation.marks.empty()) {
    std::string reason = ReasonNoGroups(explanation);
    return "Summary: nothing would be marked read" +
           (reason.empty() ? std::string(".")
                           : " (" + reason + ").");
  }
  std::string summary =
      "Summary: " +
      Plural(explanation.marks.size(), "copy", "copies") +
      " would be marked read:";
  for (size_t i = 0; i < explanation.marks.size(); ++i) {
    summary += (i == 0 ? " " : ", ") + explanation.marks[i];
  }
  return summary;
}

// --- JSON -----------------------------------------------------------------

std::string Quote(const std::string& text) {
  std::string quoted = "\"";
  for (unsigned char byte : text) {
    if (byte == '"' || byte == '\\') {
      quoted += '\\';
      quoted += static_cast<char>(byte);
    } else if (byte < 0x20) {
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
    case Outcome::kNoIndex: return "no-folder-idx";
    case Outcome::kNoRecord: return "no-record";
    case Outcome::kCopyIdTooLong: return "copy-id-too-long";
    case Outcome::kNotMarked: return "not-marked";
    case Outcome::kSkipped: break;
  }
  return "skipped";
}

const char* Bool(bool value) { return value ? "true" : "false"; }

std::string JsonGroup(const Explanation& explanation,
                      const GroupExplanation& group) {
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
    out << ",\"reason\":" << Quote(ReasonNotMarked(explanation, group));
  }
  out << "}";
  return out.str();
}

}  // namespace

std::string TextReport(const Explanation& explanation) {
  std::ostringstream out;
  out << "Article  " << explanation.mailId << "\n"
      << "Mailbox  " << explanation.mailboxId
      << "  (copies are looked for in this mailbox only)\n\n";

  if (explanation.headerRead) {
    out << "Header\n"
        << "  Xref        "
        << (explanation.xref.empty() ? "(none)" : explanation.xref) << "\n"
        << "  server      " << explanation.Server() << "\n"
        << "  Message-Id  "
        << (explanation.messageId.empty() ? "(none)" : explanation.messageId)
        << "\n\n";
  }
  if (explanation.folderTested) {
    out << "Folder   " << explanation.folderId
        << (explanation.newsFolder ? "  is a news folder (it holds news.ini)"
                                   : "  holds no news.ini: no news folder")
        << "\n\n";
  }
  for (const GroupExplanation& group : explanation.groups) {
    WriteGroup(explanation, group, out);
  }
  if (!explanation.groups.empty()) out << "\n";
  if (!explanation.traceLines.empty()) {
    out << "Trace lines it would write to the debug output\n";
    for (const Explanation::TraceLine& line : explanation.traceLines) {
      out << "  [" << TraceLabelName(line.label) << "] " << line.value << "\n";
    }
    out << "\n";
  }
  out << "When     " << WhenText(explanation) << "\n"
      << "         Nothing happens for an article that is already read when "
         "you open it.\n\n"
      << SummaryText(explanation) << "\n";
  return out.str();
}

std::string JsonReport(const Explanation& explanation) {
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
    out << (i == 0 ? "" : ",") << JsonGroup(explanation, explanation.groups[i]);
  }
  out << "],\"marks\":[";
  for (size_t i = 0; i < explanation.marks.size(); ++i) {
    out << (i == 0 ? "" : ",") << Quote(explanation.marks[i]);
  }
  std::string summary = SummaryText(explanation);
  out << "],\"summary\":" << Quote(summary.substr(summary.find(' ') + 1))
      << "}\n";
  return out.str();
}

}  // namespace explain
}  // namespace corvane
