// corvane-explain: tells what the Corvane plug-in would do for one article,
// and why, from the plug-in's own code. Changes nothing. See kUsage.

#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <system_error>

#include "tools/explain/explain.h"
#include "tools/explain/report.h"
#include "tools/explain/system.h"
#include "tools/explain/wording.h"

namespace {

using corvane::explain::Fill;
using corvane::explain::HostTextToUtf8;
using corvane::explain::Language;
using corvane::explain::OutputForm;
using corvane::explain::OutputStream;

constexpr char kUsageEnglish[] =
    "usage: corvane-explain --data-folder DIR --mailbox MAILBOX_ID\n"
    "                       --mail MAIL_ID [--always-read 0|1] [--json]\n"
    "                       [--lang ja|en] HEADER_FILE\n"
    "\n"
    "Tells what the Corvane plug-in would do for one article once you have\n"
    "read it, and why. Changes nothing: no mail is marked, no file written.\n"
    "\n"
    "  --data-folder DIR     your mail client's data folder\n"
    "  --mailbox MAILBOX_ID  the current mailbox: its folder below the data\n"
    "                        folder, such as Mailbox1\\\n"
    "  --mail MAIL_ID        the article: its folder below the data folder,\n"
    "                        '?' and its key, such as Mailbox1\\fj\\test\\?12\n"
    "  HEADER_FILE           the article's header, saved from your mail\n"
    "                        client; - reads it from standard input\n"
    "  --always-read 0|1     take this for your mail client's AlwaysRead\n"
    "                        setting instead of reading the setting\n"
    "  --json                one JSON object (UTF-8) instead of text; its\n"
    "                        keys and outcome names are English\n"
    "  --lang ja|en          answer in Japanese or English (without it, in\n"
    "                        your own language)\n"
    "  --help                show this text\n"
    "  --version             show the version\n"
    "\n"
    "Exit status: 0 when the article was explained, 1 when an input could\n"
    "not be read, 2 for a wrong command line.\n";

constexpr char kUsageJapanese[] =
    u8"使い方: corvane-explain --data-folder フォルダー --mailbox メールボックスID\n"
    u8"                        --mail メールID [--always-read 0|1] [--json]\n"
    u8"                        [--lang ja|en] ヘッダーファイル\n"
    u8"\n"
    u8"1 つの記事について、読み終えたときに Corvane プラグインが何をするか、\n"
    u8"なぜそうするかを表示します。何も変更しません。既読にすることも、\n"
    u8"ファイルを書き込むこともありません。\n"
    u8"\n"
    u8"  --data-folder フォルダー    メールソフトのデータフォルダー\n"
    u8"  --mailbox メールボックスID  現在のメールボックス: データフォルダーの下の\n"
    u8"                              そのフォルダー（例 Mailbox1\\）\n"
    u8"  --mail メールID             記事: データフォルダーから見た記事のフォル\n"
    u8"                              ダー、「?」、記事の番号\n"
    u8"                              （例 Mailbox1\\fj\\test\\?12）\n"
    u8"  ヘッダーファイル            メールソフトで保存した記事のヘッダー。\n"
    u8"                              - なら標準入力から読みます\n"
    u8"  --always-read 0|1           メールソフトの「開いたら既読にする」設定\n"
    u8"                              （AlwaysRead）の代わりにこの値を使います\n"
    u8"  --json                      テキストの代わりに JSON オブジェクト 1 つ\n"
    u8"                              （UTF-8）を出力します。キーと outcome の\n"
    u8"                              値は英語のままです\n"
    u8"  --lang ja|en                日本語（ja）または英語（en）で表示します。\n"
    u8"                              省略するとユーザーの言語で表示します\n"
    u8"  --help                      この説明を表示します\n"
    u8"  --version                   バージョンを表示します\n"
    u8"\n"
    u8"終了コード: 説明できたとき 0、入力が読めなかったとき 1、コマンドライン\n"
    u8"が正しくないとき 2。\n";

constexpr int kExplained = 0;
constexpr int kInputError = 1;
constexpr int kUsageError = 2;

// A header is a few kilobytes; this bounds what a wrong file can cost.
constexpr size_t kMaxHeaderBytes = 1024 * 1024;

struct Options {
  std::string dataFolder;
  std::string mailboxId;
  std::string mailId;
  std::string headerFile;
  std::optional<int> alwaysRead;
  bool json = false;
  bool help = false;
  bool version = false;
};

// Why the command line is wrong, and whether to show the usage with it.
struct UsageError {
  std::string message;
  bool showUsage = false;
};

class Program {
 public:
  explicit Program(Language language) : language(language) {}

  int Run(int argc, char** argv);

 private:
  const char* Say(const char* english, const char* japanese) const {
    return corvane::explain::Say(language, english, japanese);
  }
  // A text the user typed, in UTF-8.
  static std::string Typed(const std::string& text) {
    return HostTextToUtf8(text, nullptr);
  }
  void WriteError(const std::string& message) const;
  void WriteUsage(OutputStream stream) const;
  bool ParseOptions(int argc, char** argv, Options* options,
                    UsageError* error) const;
  bool ReadHeader(const std::string& path, std::string* header,
                  std::string* error) const;

  Language language;
};

void Program::WriteError(const std::string& message) const {
  corvane::explain::WriteText(OutputStream::kError,
                              "corvane-explain: " + message + "\n",
                              OutputForm::kText);
}

void Program::WriteUsage(OutputStream stream) const {
  corvane::explain::WriteText(stream, Say(kUsageEnglish, kUsageJapanese),
                              OutputForm::kText);
}

// Takes the value of an option given as "--name VALUE" or "--name=VALUE".
bool TakeValue(const std::string& name, const std::string& argument,
               int argc, char** argv, int* i, std::string* value) {
  if (argument == name) {
    if (*i + 1 >= argc) return false;
    *value = argv[++*i];
    return true;
  }
  *value = argument.substr(name.size() + 1);
  return true;
}

// The language of the answer: --lang's when it is given and right, else
// the user's. A wrong --lang value is told about, in the user's language,
// when the command line is checked.
Language AnswerLanguage(int argc, char** argv) {
  Language language = corvane::explain::UserLanguage();
  for (int i = 1; i < argc; ++i) {
    std::string argument = argv[i];
    std::string value;
    if (argument.substr(0, argument.find('=')) == "--lang" &&
        TakeValue("--lang", argument, argc, argv, &i, &value)) {
      corvane::explain::ParseLanguage(value, &language);
    }
  }
  return language;
}

// False, with `*error` set, for a command line that is not understood.
bool Program::ParseOptions(int argc, char** argv, Options* options,
                           UsageError* error) const {
  for (int i = 1; i < argc; ++i) {
    std::string argument = argv[i];
    std::string name = argument.substr(0, argument.find('='));
    std::string value;
    if (argument == "--help" || argument == "-h") {
      options->help = true;
    } else if (argument == "--version") {
      options->version = true;
    } else if (argument == "--json") {
      options->json = true;
    } else if (name == "--data-folder" || name == "--mailbox" ||
               name == "--mail" || name == "--always-read" ||
               name == "--lang") {
      if (!TakeValue(name, argument, argc, argv, &i, &value)) {
        error->message = Fill(Say("{1} needs a value", u8"{1} には値が必要です"),
                              {name});
        error->showUsage = name == "--lang";
        return false;
      }
      if (name == "--data-folder") options->dataFolder = value;
      if (name == "--mailbox") options->mailboxId = value;
      if (name == "--mail") options->mailId = value;
      if (name == "--always-read") {
        if (value != "0" && value != "1") {
          error->message =
              Fill(Say("--always-read takes 0 or 1, not {1}",
                       u8"--always-read に指定できるのは 0 か 1 です（{1} "
                       u8"は指定できません）"),
                   {Typed(value)});
          return false;
        }
        options->alwaysRead = value == "1" ? 1 : 0;
      }
      Language ignored;
      if (name == "--lang" &&
          !corvane::explain::ParseLanguage(value, &ignored)) {
        error->message = Fill(Say("--lang takes ja or en, not {1}",
                                  u8"--lang に指定できるのは ja か en です"
                                  u8"（{1} は指定できません）"),
                              {Typed(value)});
        error->showUsage = true;
        return false;
      }
    } else if (argument.size() > 1 && argument[0] == '-') {
      error->message = Fill(Say("unknown option {1}", u8"不明なオプションです: {1}"),
                            {Typed(argument)});
      return false;
    } else if (options->headerFile.empty()) {
      options->headerFile = argument;
    } else {
      error->message = Say("one header file only",
                           u8"ヘッダーファイルは 1 つだけ指定してください");
      return false;
    }
  }
  if (options->help || options->version) return true;
  const struct {
    const std::string& value;
    const char* missing;
  } required[] = {
      {options->dataFolder,
       Say("--data-folder is missing", u8"--data-folder の指定がありません")},
      {options->mailboxId,
       Say("--mailbox is missing", u8"--mailbox の指定がありません")},
      {options->mailId, Say("--mail is missing", u8"--mail の指定がありません")},
      {options->headerFile, Say("the header file is missing",
                                u8"ヘッダーファイルの指定がありません")},
  };
  for (const auto& option : required) {
    if (option.value.empty()) {
      error->message = option.missing;
      return false;
    }
  }
  if (options->mailId.find('?') == std::string::npos) {
    error->message = Fill(Say("a mail id is a folder, '?' and a key: {1}",
                              u8"メール ID は、フォルダー、「?」、記事の番号を"
                              u8"続けたものです: {1}"),
                          {Typed(options->mailId)});
    return false;
  }
  return true;
}

// Reads at most kMaxHeaderBytes; more means this is no saved header.
bool ReadBounded(std::istream& in, std::string* text) {
  text->assign(std::istreambuf_iterator<char>(in.rdbuf()),
               std::istreambuf_iterator<char>());
  return !in.bad() && text->size() <= kMaxHeaderBytes;
}

bool Program::ReadHeader(const std::string& path, std::string* header,
                         std::string* error) const {
  if (path == "-") {
    std::ios::sync_with_stdio(false);
    if (!ReadBounded(std::cin, header)) {
      *error = Say("standard input is not a header of at most 1 MiB",
                   u8"標準入力が 1 MiB 以下のヘッダーではありません");
      return false;
    }
    return true;
  }
  // A pipe or a device could block or never end; a header is a file.
  std::error_code failure;
  if (!std::filesystem::is_regular_file(path, failure)) {
    *error = Fill(std::filesystem::exists(path, failure)
                      ? Say("cannot read {1}: not a file",
                            u8"{1} を読めません: ファイルではありません")
                      : Say("cannot read {1}: no such file",
                            u8"{1} を読めません: ファイルがありません"),
                  {Typed(path)});
    return false;
  }
  if (std::filesystem::file_size(path, failure) > kMaxHeaderBytes) {
    *error = Fill(Say("{1} is larger than 1 MiB: not a saved header",
                      u8"{1} は 1 MiB より大きいので、保存したヘッダーでは"
                      u8"ありません"),
                  {Typed(path)});
    return false;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in || !ReadBounded(in, header)) {
    *error = Fill(Say("cannot read {1}", u8"{1} を読めません"), {Typed(path)});
    return false;
  }
  return true;
}

int Program::Run(int argc, char** argv) {
  Options options;
  UsageError usageError;
  if (!ParseOptions(argc, argv, &options, &usageError)) {
    if (usageError.showUsage) {
      WriteError(usageError.message);
      WriteUsage(OutputStream::kError);
    } else {
      WriteError(usageError.message +
                 Say(" (see corvane-explain --help)",
                     u8"（corvane-explain --help を参照してください）"));
    }
    return kUsageError;
  }
  if (options.help) {
    WriteUsage(OutputStream::kOut);
    return kExplained;
  }
  if (options.version) {
    corvane::explain::WriteText(
        OutputStream::kOut, "corvane-explain " CORVANE_VERSION_TEXT "\n",
        OutputForm::kText);
    return kExplained;
  }

  corvane::explain::ExplainRequest request;
  std::string error;
  if (!ReadHeader(options.headerFile, &request.header, &error)) {
    WriteError(error);
    return kInputError;
  }
  if (!corvane::explain::AsDataFolder(options.dataFolder,
                                      &request.dataFolder)) {
    WriteError(Fill(Say("cannot make the data folder {1} a full path (has "
                        "the current folder been removed?)",
                        u8"データフォルダー {1} の完全なパスを求められません"
                        u8"（現在のフォルダーが削除されていませんか）"),
                    {Typed(options.dataFolder)}));
    return kInputError;
  }
  request.mailboxId = corvane::explain::AsMailboxId(options.mailboxId);
  request.mailId = options.mailId;
  request.alwaysRead = options.alwaysRead;
  std::error_code failure;
  if (!std::filesystem::is_directory(request.dataFolder, failure)) {
    WriteError(Fill(Say("no such data folder: {1}",
                        u8"データフォルダーがありません: {1}"),
                    {Typed(options.dataFolder)}));
    return kInputError;
  }

  corvane::explain::Explanation explanation =
      corvane::explain::Explain(request);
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
  return Program(AnswerLanguage(argc, argv)).Run(argc, argv);
}
