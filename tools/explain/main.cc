// corvane-explain: tells what the Corvane plug-in would do for one article,
// and why, from the plug-in's own code. Changes nothing. See kUsage.

#include <string>
#include <vector>

#include "crosspost/late_file.h"
#include "platform/platform.h"
#include "tools/explain/command_line.h"
#include "tools/explain/explain.h"
#include "tools/explain/header_file.h"
#include "tools/explain/report.h"
#include "tools/explain/system.h"
#include "tools/explain/waiting.h"
#include "tools/explain/wording.h"

namespace {

using corvane::explain::DataFolderResult;
using corvane::explain::ExplainRequest;
using corvane::explain::Fill;
using corvane::explain::Language;
using corvane::explain::Options;
using corvane::explain::OutputForm;
using corvane::explain::OutputStream;
using corvane::explain::ReadOutcome;
using corvane::explain::UsageError;
using corvane::explain::WaitingCopies;

// Say picks this text or kUsageJapanese by the answer language; WriteUsage sends it to standard
// output for --help and to standard error after a command-line error that asks for it.
constexpr char kUsageEnglish[] =
    "usage: corvane-explain --data-folder FOLDER --mailbox MAILBOX\n"
    "                       --mail MAIL_ID [--always-read 0|1] [--json]\n"
    "                       [--lang ja|en] HEADER_FILE\n"
    "       corvane-explain --waiting --data-folder FOLDER [--json]\n"
    "                       [--lang ja|en]\n"
    "\n"
    "Tells which copies the Corvane plug-in marks read once you have read one\n"
    "article, and why it takes or leaves each copy. It only looks: nothing is\n"
    "marked read and no file is changed.\n"
    "\n"
    "  --data-folder FOLDER\n"
    "      your mail client's data folder, the folder that holds the\n"
    "      mailboxes' folders. Do not end it in a backslash.\n"
    "      Example: --data-folder \"C:\\MailData\"\n"
    "  --mailbox MAILBOX\n"
    "      the folder of the mailbox you have open, in the data folder.\n"
    "      Example: --mailbox Mailbox1\n"
    "  --mail MAIL_ID\n"
    "      the article: its folder in the data folder, '?' and its number.\n"
    "      Example: --mail \"Mailbox1\\fj\\comp\\lang\\c\\?1\"\n"
    "  HEADER_FILE\n"
    "      the text file you saved the article's header in (ANSI, UTF-8 or\n"
    "      Unicode). With - the header is read from standard input.\n"
    "  --waiting\n"
    "      instead of explaining an article, list the copies the plug-in is\n"
    "      waiting for, from Corvane.late in the data folder.\n"
    "  --always-read 0|1\n"
    "      look as if your mail client's \"always read\" setting were off (0)\n"
    "      or on (1), instead of reading the setting.\n"
    "  --json\n"
    "      write the answer as one JSON object, in UTF-8; its keys and\n"
    "      outcome names are English.\n"
    "  --lang ja|en\n"
    "      answer in Japanese (ja) or English (en). Without it, in your\n"
    "      Windows display language.\n"
    "  --help       show this text\n"
    "  --version    show the version\n"
    "\n"
    "Exit status: 0 when the article was explained, 1 when a file or folder\n"
    "could not be read, 2 when the command line is wrong.\n";

// One literal for each line of the text.
// clang-format off
constexpr char kUsageJapanese[] =
    u8"使い方：corvane-explain --data-folder データフォルダー\n"
    u8"          --mailbox メールボックス --mail メールID\n"
    u8"          [--always-read 0|1] [--json] [--lang ja|en] ヘッダーファイル\n"
    u8"        corvane-explain --waiting --data-folder データフォルダー\n"
    u8"          [--json] [--lang ja|en]\n"
    u8"\n"
    u8"記事を 1 つ読んだとき、Corvane プラグインがどのコピーを既読にするかと、\n"
    u8"その理由を表示します。調べるだけなので、既読にすることも、ファイルを\n"
    u8"書き換えることもありません。\n"
    u8"\n"
    u8"  --data-folder データフォルダー\n"
    u8"      メールソフトのデータフォルダー（メールボックスのフォルダーが\n"
    u8"      入っているフォルダー）。最後に「\\」を付けずに指定します。\n"
    u8"      例：--data-folder \"C:\\MailData\"\n"
    u8"  --mailbox メールボックス\n"
    u8"      開いているメールボックスの、データフォルダーの中でのフォルダー名。\n"
    u8"      例：--mailbox Mailbox1\n"
    u8"  --mail メールID\n"
    u8"      記事のメールID：データフォルダーの中での記事のフォルダー、\n"
    u8"      「?」、記事の番号を続けたものです。\n"
    u8"      例：--mail \"Mailbox1\\fj\\comp\\lang\\c\\?1\"\n"
    u8"  ヘッダーファイル\n"
    u8"      記事のヘッダーを保存したテキストファイル（ANSI、UTF-8、Unicode\n"
    u8"      のどれでも読めます）。「-」を指定すると標準入力から読みます。\n"
    u8"  --waiting\n"
    u8"      記事を調べる代わりに、プラグインが届くのを待っているコピーの\n"
    u8"      一覧を、データフォルダーの Corvane.late から表示します。\n"
    u8"  --always-read 0|1\n"
    u8"      メールソフトの「開いたら既読にする」設定を読む代わりに、オフ（0）\n"
    u8"      またはオン（1）として調べます。\n"
    u8"  --json\n"
    u8"      結果を JSON（UTF-8）で出力します。キーと outcome の値は英語です。\n"
    u8"  --lang ja|en\n"
    u8"      日本語（ja）か英語（en）で表示します。指定しないときは、Windows\n"
    u8"      の表示言語に合わせます。\n"
    u8"  --help       この説明を表示します。\n"
    u8"  --version    バージョンを表示します。\n"
    u8"\n"
    u8"終了コード：0 は調べ終えたとき、1 はファイルやフォルダーを読めなかった\n"
    u8"とき、2 はコマンドラインに誤りがあるときです。\n";
// clang-format on

constexpr int kExplained = 0;
// Returned when the header, the data folder, Corvane.late or a typed id cannot be read or put in
// the host's code page; each such path has already written its message.
constexpr int kInputError = 1;
// Returned only when ReadCommandLine rejects the arguments.
constexpr int kUsageError = 2;

// A header is a few kilobytes; this bounds what a wrong file can cost.
constexpr size_t kMaxHeaderBytes = 1024 * 1024;

// Holds nothing but the answer language, which main chooses before the command line is read, so
// every message, even one about a wrong argument, comes in that language.
class Program {
 public:
  explicit Program(Language language) : language(language) {}

  int Run(const std::vector<std::string>& arguments);

 private:
  // Returns english or japanese as the language asks; the messages keep {1} and {2} for Fill.
  const char* Say(const char* english, const char* japanese) const {
    return corvane::explain::Say(language, english, japanese);
  }
  void WriteError(const std::string& message) const;
  void WriteUsage(OutputStream stream) const;
  bool ReadHeader(const std::string& path, std::string* header) const;
  bool FindDataFolder(const std::string& typed, std::string* dataFolder,
                      std::string* fullPath) const;
  bool MakeRequest(const Options& options, ExplainRequest* request) const;
  int ShowWaiting(const Options& options) const;
  bool AsHostId(const char* option, const std::string& typed,
                std::string* id) const;

  Language language;
};

// Every error goes to standard error as text, after the program's name and followed by a line end.
void Program::WriteError(const std::string& message) const {
  corvane::explain::WriteText(OutputStream::kError,
                              "corvane-explain: " + message + "\n",
                              OutputForm::kText);
}

void Program::WriteUsage(OutputStream stream) const {
  corvane::explain::WriteText(stream, Say(kUsageEnglish, kUsageJapanese),
                              OutputForm::kText);
}

// "-" reads standard input, anything else the file at path, both capped at kMaxHeaderBytes, so a
// larger file comes back as kTooLarge instead of being read whole. Only kRead fills *header,
// through HeaderFileToHostText; each other outcome picks a message pair and leaves the switch for
// the shared error below.
bool Program::ReadHeader(const std::string& path, std::string* header) const {
  std::string bytes;
  ReadOutcome outcome =
      path == "-"
          ? corvane::explain::ReadStandardInput(kMaxHeaderBytes, &bytes)
          : corvane::explain::ReadFileAtPath(path, kMaxHeaderBytes, &bytes);
  const char* english = nullptr;
  const char* japanese = nullptr;
  // The switch names every ReadOutcome, and each case that breaks sets both texts before they are
  // used.
  switch (outcome) {
    case ReadOutcome::kRead:
      *header = corvane::explain::HeaderFileToHostText(bytes);
      return true;
    case ReadOutcome::kNoFile:
      english =
          "the header file {1} is not there; check its path, and put a path "
          "that holds blanks in double quotes, for example \"C:\\My "
          "files\\header.txt\"";
      japanese =
          u8"ヘッダーファイル「{1}」が見つかりません。パスを確かめて"
          u8"ください。空白を含むパスは \"C:\\My files\\header.txt\" "
          u8"のように \"...\" で囲みます。";
      break;
    case ReadOutcome::kNotAFile:
      english =
          "{1} is not a file: give the text file you saved the "
          "article's header in";
      japanese =
          u8"「{1}」はファイルではありません。記事のヘッダーを保存した"
          u8"テキストファイルを指定してください。";
      break;
    case ReadOutcome::kTooLarge:
      english =
          "{1} is larger than 1 MB, so it is no saved header: give the "
          "text file you saved the article's header in";
      japanese =
          u8"「{1}」は 1 MB を超えているので、保存したヘッダーではない"
          u8"ようです。記事のヘッダーを保存したテキストファイルを指定"
          u8"してください。";
      break;
    case ReadOutcome::kFailed:
      english =
          "cannot read {1}: another program may be using it, or you "
          "may not be allowed to read it";
      japanese =
          u8"「{1}」を読めません。ほかのプログラムが使っているか、"
          u8"読む権限がない可能性があります。";
      break;
  }
  // The name shown in {1}: the path as typed, turned to UTF-8 for output, or the words for
  // standard input.
  std::string name = path == "-" ? Say("standard input", u8"標準入力")
                                 : corvane::explain::TypedToUtf8(path);
  WriteError(Fill(Say(english, japanese), {name}));
  return false;
}

// `typed`, a folder or mail id of the option, as the host's text; tells the
// user when it has a character that the host's names cannot hold.
bool Program::AsHostId(const char* option, const std::string& typed,
                       std::string* id) const {
  // TypedToHostText fails when the typed text holds a character the code page lacks; {1} is then
  // the option's name and {2} what was typed.
  if (corvane::explain::TypedToHostText(typed, id)) return true;
  WriteError(
      Fill(Say("{1} {2} holds a character that this Windows' code page lacks; "
               "your mail client cannot name such a folder",
               u8"{1} の「{2}」には、この Windows の文字コードで表せない文字が"
               u8"入っています。メールソフトは、このような名前のフォルダーを"
               u8"扱えません。"),
           {option, corvane::explain::TypedToUtf8(typed)}));
  return false;
}

// Only kMade returns true. AsDataFolder fills fullPath; the messages for a missing folder and for
// a path outside the code page show that full path, while kNoFullPath shows what was typed, since
// no full path could be made.
bool Program::FindDataFolder(const std::string& typed, std::string* dataFolder,
                             std::string* fullPath) const {
  DataFolderResult result =
      corvane::explain::AsDataFolder(typed, dataFolder, fullPath);
  std::string shown = corvane::explain::TypedToUtf8(typed);
  std::string full = corvane::explain::TypedToUtf8(*fullPath);
  switch (result) {
    case DataFolderResult::kMade:
      return true;
    case DataFolderResult::kNoFullPath:
      WriteError(Fill(Say("cannot make the data folder {1} a full path (has "
                          "the current folder been removed?); give it from "
                          "the drive on, for example --data-folder "
                          "\"C:\\MailData\"",
                          u8"データフォルダー「{1}」の完全なパスを求められ"
                          u8"ません（現在のフォルダーが削除されていません"
                          u8"か）。ドライブ名から指定してください"
                          u8"（例：--data-folder \"C:\\MailData\"）。"),
                      {shown}));
      break;
    case DataFolderResult::kNoSuchFolder:
      WriteError(Fill(Say("there is no data folder {1}; give the folder in "
                          "which your mail client keeps its mailboxes, for "
                          "example --data-folder \"C:\\MailData\"",
                          u8"データフォルダー「{1}」が見つかりません。メール"
                          u8"ソフトがメールボックスを保存しているフォルダーを"
                          u8"指定してください（例：--data-folder "
                          u8"\"C:\\MailData\"）。"),
                      {full}));
      break;
    case DataFolderResult::kOutsideCodePage:
      WriteError(Fill(Say("the data folder's path {1} holds a character that "
                          "this Windows' code page lacks; your mail client "
                          "cannot hand such a folder to a plug-in, so there "
                          "is nothing to explain",
                          u8"データフォルダーのパス「{1}」には、この "
                          u8"Windows の文字コードで表せない文字が入って"
                          u8"います。メールソフトはこのようなフォルダーを"
                          u8"プラグインに渡せないので、調べられません。"),
                      {full}));
      break;
  }
  return false;
}

bool Program::MakeRequest(const Options& options,
                          ExplainRequest* request) const {
  // The steps run in this order and stop at the first failure, so the user sees a single error:
  // the header, then the data folder, then --mailbox and --mail.
  if (!ReadHeader(options.headerFile, &request->header)) return false;
  std::string fullPath;
  if (!FindDataFolder(options.dataFolder, &request->dataFolder, &fullPath)) {
    return false;
  }
  std::string mailboxId;
  if (!AsHostId("--mailbox", options.mailboxId, &mailboxId) ||
      !AsHostId("--mail", options.mailId, &request->mailId)) {
    return false;
  }
  // The mailbox goes through AsMailboxId only after it is known to fit the code page.
  request->mailboxId = corvane::explain::AsMailboxId(mailboxId);
  // Copied as ReadCommandLine left it.
  request->alwaysRead = options.alwaysRead;
  return true;
}

// Reads the data folder's Corvane.late, changing nothing, and tells what
// the plug-in waits for.
int Program::ShowWaiting(const Options& options) const {
  std::string dataFolder;
  std::string fullPath;
  // The waiting list needs only the data folder: no header, mailbox or mail id is read or checked.
  if (!FindDataFolder(options.dataFolder, &dataFolder, &fullPath)) {
    return kInputError;
  }
  WaitingCopies waiting;
  std::string bytes;
  // Corvane.late is looked for under the data folder's full path and read no further than
  // kLateFileReadLimit.
  switch (corvane::explain::ReadFileAtPath(
      fullPath + corvane::kLateFileName, corvane::kLateFileReadLimit, &bytes)) {
    case ReadOutcome::kRead:
      // Decoding takes the platform's current time along with the bytes.
      waiting = corvane::explain::DecodeWaitingCopies(
          bytes, corvane::Platform::Current().CurrentTime());
      break;
    case ReadOutcome::kNoFile:
      // A missing file, something that is no file, or one over the limit is reported inside the
      // list rather than as an error, so these runs still end with kExplained; a file over the
      // limit is shown as damaged.
      waiting.file = WaitingCopies::File::kAbsent;
      break;
    case ReadOutcome::kNotAFile:
      waiting.file = WaitingCopies::File::kNotAFile;
      break;
    case ReadOutcome::kTooLarge:
      waiting.file = WaitingCopies::File::kDamaged;
      break;
    case ReadOutcome::kFailed:
      // Only a file that is there but cannot be read makes ShowWaiting fail.
      WriteError(Fill(
          Say("cannot read {1}: another program may be using it, "
              "or you may not be allowed to read it",
              u8"「{1}」を読めません。ほかのプログラムが使って"
              u8"いるか、読む権限がない可能性があります。"),
          {corvane::explain::TypedToUtf8(fullPath) + corvane::kLateFileName}));
      return kInputError;
  }
  // --json picks WaitingJson and OutputForm::kJson, otherwise WaitingText as text; both take the
  // answer language.
  if (options.json) {
    corvane::explain::WriteText(
        OutputStream::kOut, corvane::explain::WaitingJson(waiting, language),
        OutputForm::kJson);
  } else {
    corvane::explain::WriteText(
        OutputStream::kOut, corvane::explain::WaitingText(waiting, language),
        OutputForm::kText);
  }
  return kExplained;
}

int Program::Run(const std::vector<std::string>& arguments) {
  Options options;
  UsageError usageError;
  // ReadCommandLine gets the language so that its messages match the rest of the output.
  if (!corvane::explain::ReadCommandLine(arguments, language, &options,
                                         &usageError)) {
    WriteError(usageError.message);
    // showUsage tells whether the usage text should follow the message.
    if (usageError.showUsage) WriteUsage(OutputStream::kError);
    return kUsageError;
  }
  // --help is checked before --version, so with both only the usage text is written; neither needs
  // a data folder or a header.
  if (options.help) {
    WriteUsage(OutputStream::kOut);
    return kExplained;
  }
  if (options.version) {
    // The version text is joined to the literal at compile time from CORVANE_VERSION_TEXT.
    corvane::explain::WriteText(
        OutputStream::kOut, "corvane-explain " CORVANE_VERSION_TEXT "\n",
        OutputForm::kText);
    return kExplained;
  }

  // --waiting bypasses MakeRequest, so the options it does not use are never read or checked.
  if (options.waiting) return ShowWaiting(options);
  ExplainRequest request;
  // MakeRequest has already written why it failed.
  if (!MakeRequest(options, &request)) return kInputError;
  corvane::explain::Explanation explanation =
      corvane::explain::Explain(request);
  // The report's form follows --json in the same way as the waiting list; both reports take the
  // explanation and the language.
  if (options.json) {
    corvane::explain::WriteText(
        OutputStream::kOut,
        corvane::explain::JsonReport(explanation, language), OutputForm::kJson);
  } else {
    corvane::explain::WriteText(
        OutputStream::kOut,
        corvane::explain::TextReport(explanation, language), OutputForm::kText);
  }
  return kExplained;
}

}  // namespace

int main(int argc, char** argv) {
  // Arguments come from CommandLineArguments rather than straight from argv.
  std::vector<std::string> arguments =
      corvane::explain::CommandLineArguments(argc, argv);
  // The answer language is settled from the arguments, falling back to UserLanguage, before
  // Program exists, so Run and its parse use it from the start.
  Language language = corvane::explain::AnswerLanguage(
      arguments, corvane::explain::UserLanguage());
  return Program(language).Run(arguments);
}
