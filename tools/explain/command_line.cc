/*
 * Turns the explain tool's arguments into Options, or into a UsageError whose message is worded in
 * a given language. AnswerLanguage takes that language from --lang, falling back to the user's;
 * ReadCommandLine builds a Reader that first looks for a quote swallowed by a trailing backslash,
 * then walks the arguments, then checks that the needed values are present. kValueOptions tells
 * every pass which arguments take a value, and supplies the names, descriptions and examples used
 * in messages.
 */
#include "tools/explain/command_line.h"

#include <algorithm>
#include <iterator>

#include "tools/explain/system.h"

namespace corvane {
namespace explain {

namespace {

// An option that takes a value: what the value is, and an example.
struct ValueOption {
  const char* name;
  // english and japanese describe the value; Say picks one of them for messages.
  const char* english;
  const char* japanese;
  const char* example;
};

// CheckComplete matches options to these entries by index, and the --mail message takes entry 2's
// example, so the first three must stay in the order data folder, mailbox, mail.
constexpr ValueOption kValueOptions[] = {
    {"--data-folder", "your mail client's data folder",
     u8"メールソフトのデータフォルダー", "--data-folder \"C:\\MailData\""},
    {"--mailbox", "the mailbox's folder", u8"メールボックスのフォルダー名",
     "--mailbox Mailbox1"},
    {"--mail", "the article's mail id", u8"記事（メールID）",
     "--mail \"Mailbox1\\fj\\comp\\lang\\c\\?1\""},
    {"--always-read", "0 (off) or 1 (on)", u8"0（オフ）か 1（オン）",
     "--always-read 0"},
    {"--lang", "ja or en", u8"ja か en", "--lang ja"},
};

constexpr char kHeaderExample[] =
    "corvane-explain --data-folder \"C:\\MailData\" --mailbox Mailbox1 "
    "--mail \"Mailbox1\\fj\\comp\\lang\\c\\?1\" header.txt";

// The option of `argument`, "--name" or "--name=VALUE", that takes a
// value; null when it is none.
const ValueOption* ValueOptionOf(const std::string& argument) {
  // With no '=', find gives npos and the whole argument is the name; "--lang=ja" gives "--lang",
  // while "--language" matches nothing.
  std::string name = argument.substr(0, argument.find('='));
  for (const ValueOption& option : kValueOptions) {
    if (name == option.name) return &option;
  }
  return nullptr;
}

// Takes the value of an option given as "--name VALUE" or "--name=VALUE";
// false when the value is missing.
bool TakeValue(const std::vector<std::string>& arguments, size_t* i,
               std::string* value) {
  const std::string& argument = arguments[*i];
  size_t equals = argument.find('=');
  if (equals != std::string::npos) {
    *value = argument.substr(equals + 1);
    return true;
  }
  if (*i + 1 >= arguments.size()) return false;
  *value = arguments[++*i];
  return true;
}

// Reads one command line into options as it goes and stops at the first error; every error path
// fills error through Fail and returns false.
class Reader {
 public:
  Reader(Language language, Options* options, UsageError* error)
      : language(language), options(options), error(error) {}

  bool Read(const std::vector<std::string>& arguments);

 private:
  const char* Say(const char* english, const char* japanese) const {
    return explain::Say(language, english, japanese);
  }
  bool Fail(const std::string& message, bool showUsage = false) {
    error->message = message;
    error->showUsage = showUsage;
    return false;
  }
  bool TellSwallowedQuote(const SwallowedQuote& quote);
  bool TellNoValue(const ValueOption& option);
  bool TakeOption(const ValueOption& option, const std::string& value);
  bool CheckComplete();

  const Language language;
  Options* const options;
  UsageError* const error;
};

bool Reader::TellSwallowedQuote(const SwallowedQuote& quote) {
  // Example: after --data-folder, the argument C:\Mail" --mailbox X gives before C:\Mail and after
  // --mailbox X, so the message suggests --data-folder "C:\Mail" or the backslash doubled.
  std::string before = TypedToUtf8(quote.before);
  std::string typedAfter = TypedToUtf8(quote.after);
  // find_first_not_of gives npos when the rest is empty or all blanks; clamping to size makes
  // substr return an empty string instead of throwing.
  std::string after = typedAfter.substr(
      std::min(typedAfter.find_first_not_of(' '), typedAfter.size()));
  std::string what =
      quote.option.empty()
          ? std::string(
                Say("the header file's path", u8"ヘッダーファイルのパス"))
          : Fill(Say("the value of {1}", u8"{1} の値"), {quote.option});
  // The prefix for the suggested retyping: "--mailbox " for an option's value, nothing for the
  // header path.
  std::string typed = quote.option.empty() ? "" : quote.option + " ";
  std::string message = Fill(Say("{1} holds a quote (\"): {2}\"{3}\n",
                                 u8"{1}に「\"」が入っています：{2}\"{3}\n"),
                             {what, before, typedAfter});
  message += Say(
      "In the command prompt, a backslash right before a closing quote makes "
      "the quote part of the text (\\\" stands for \").",
      u8"コマンドプロンプトでは、閉じる「\"」のすぐ前に「\\」があると、"
      u8"「\\\"」が「\"」という文字になります。");
  if (!after.empty()) {
    message += Fill(Say(" So what you typed after it, {1}, was read as part "
                        "of {2} too.",
                        u8"そのため、そのあとに入力した「{1}」も、{2}の"
                        u8"一部として読まれました。"),
                    {after, what});
  }
  message += "\n";
  message += Fill(Say("Type it again without the last backslash ({1}\"{2}\"), "
                      "or with the backslash doubled ({1}\"{2}\\\\\").",
                      u8"最後の「\\」を取って（{1}\"{2}\"）、または「\\」を "
                      u8"2 つにして（{1}\"{2}\\\\\"）入力し直してください。"),
                  {typed, before});
  return Fail(message);
}

bool Reader::TellNoValue(const ValueOption& option) {
  // The usage text is shown only when the option missing its value is --lang.
  return Fail(
      Fill(Say("{1} needs {2} after it, for example {3}",
               u8"{1} のあとに{2}を指定してください（例：{3}）。"),
           {option.name, Say(option.english, option.japanese), option.example}),
      std::string(option.name) == "--lang");
}

// Stores the value in its option's field, so a repeated option overwrites the earlier value;
// --lang is only checked here and not stored, since the Reader's language was fixed when it was
// built.
bool Reader::TakeOption(const ValueOption& option, const std::string& value) {
  std::string name = option.name;
  if (name == "--data-folder") options->dataFolder = value;
  if (name == "--mailbox") options->mailboxId = value;
  if (name == "--mail") options->mailId = value;
  if (name == "--always-read") {
    if (value != "0" && value != "1") {
      return Fail(Fill(Say("--always-read takes 0 (off) or 1 (on), not {1} "
                           "(for example --always-read 0)",
                           u8"--always-read に指定できるのは 0（オフ）か "
                           u8"1（オン）です。「{1}」は指定できません"
                           u8"（例：--always-read 0）。"),
                       {TypedToUtf8(value)}));
    }
    options->alwaysRead = value == "1" ? 1 : 0;
  }
  Language ignored;
  if (name == "--lang" && !ParseLanguage(value, &ignored)) {
    return Fail(Fill(Say("--lang takes ja or en, not {1} (for example "
                         "--lang ja)",
                         u8"--lang に指定できるのは ja か en です。「{1}」"
                         u8"は指定できません（例：--lang ja）。"),
                     {TypedToUtf8(value)}),
                true);
  }
  return true;
}

bool Reader::Read(const std::vector<std::string>& arguments) {
  SwallowedQuote quote;
  // This check runs before anything else because a swallowed quote merges later arguments into one
  // value, which would otherwise show up as a wrong value or a missing option.
  if (FindSwallowedQuote(arguments, &quote)) return TellSwallowedQuote(quote);
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (argument == "--help" || argument == "-h") {
      options->help = true;
    } else if (argument == "--version") {
      options->version = true;
    } else if (argument == "--json") {
      options->json = true;
    } else if (argument == "--waiting") {
      options->waiting = true;
    } else if (const ValueOption* option = ValueOptionOf(argument)) {
      std::string value;
      if (!TakeValue(arguments, &i, &value)) return TellNoValue(*option);
      if (!TakeOption(*option, value)) return false;
    } else if (argument.size() > 1 && argument[0] == '-') {
      return Fail(Fill(Say("there is no option {1}; corvane-explain --help "
                           "lists them all",
                           u8"「{1}」というオプションはありません。使える"
                           u8"オプションは corvane-explain --help で"
                           u8"表示できます。"),
                       {TypedToUtf8(argument)}));
    } else if (options->headerFile.empty()) {
      // Only arguments that are not options reach here; a lone "-" counts as one, since the
      // unknown-option test needs more than one character. The first becomes the header file, and
      // a second is an error.
      options->headerFile = argument;
    } else {
      return Fail(Fill(
          Say("give one header file only, not both {1} and {2}; put a path "
              "that holds blanks in double quotes (\"...\")",
              u8"ヘッダーファイルは 1 つだけ指定してください（「{1}」と"
              u8"「{2}」の 2 つがあります）。空白を含むパスは \"...\" で"
              u8"囲んでください。"),
          {TypedToUtf8(options->headerFile), TypedToUtf8(argument)}));
    }
  }
  // --help and --version need none of the other values, so completeness is not checked.
  if (options->help || options->version) return true;
  return CheckComplete();
}

bool Reader::CheckComplete() {
  // In the same order as kValueOptions, so values[i] pairs with kValueOptions[i] in the message.
  const std::string* values[] = {&options->dataFolder, &options->mailboxId,
                                 &options->mailId};
  // The copies waited for need the data folder only.
  size_t needed = options->waiting ? 1 : std::size(values);
  // With --waiting only index 0, the data folder, is checked; for example, --waiting --data-folder
  // D passes here and returns at the next check with no mailbox, mail or header file.
  for (size_t i = 0; i < needed; ++i) {
    if (values[i]->empty()) {
      const ValueOption& option = kValueOptions[i];
      return Fail(Fill(
          Say("{1} is missing: give {2}, for example {3}",
              u8"{1} で{2}を指定してください（例：{3}）。"),
          {option.name, Say(option.english, option.japanese), option.example}));
    }
  }
  if (options->waiting) return true;
  if (options->headerFile.empty()) {
    return Fail(Fill(Say("the header file is missing: give the file you "
                         "saved the article's header in, last, for example\n"
                         "  {1}",
                         u8"記事のヘッダーを保存したファイルを、最後に指定"
                         u8"してください。例：\n  {1}"),
                     {kHeaderExample}));
  }
  // The order of checks means a missing header file is reported before a mail id without '?'.
  if (options->mailId.find('?') == std::string::npos) {
    return Fail(Fill(Say("--mail takes the article's folder, '?' and its "
                         "number, for example {1}; {2} has no '?'",
                         u8"--mail には、記事のフォルダー、「?」、記事の番号を"
                         u8"続けて指定してください（例：{1}）。「{2}」には"
                         u8"「?」がありません。"),
                     {kValueOptions[2].example, TypedToUtf8(options->mailId)}));
  }
  return true;
}

}  // namespace

// Finds the first argument holding a double quote and splits it there. valueOf carries an option
// given without '=' over to the next argument, whose text then counts as that option's value; an
// argument that is no option's value leaves option empty, as the header path does.
bool FindSwallowedQuote(const std::vector<std::string>& arguments,
                        SwallowedQuote* found) {
  const ValueOption* valueOf = nullptr;
  for (const std::string& argument : arguments) {
    std::string option;
    std::string value = argument;
    if (valueOf != nullptr) {
      option = valueOf->name;
      valueOf = nullptr;
    } else if (const ValueOption* named = ValueOptionOf(argument)) {
      size_t equals = argument.find('=');
      if (equals == std::string::npos) {
        valueOf = named;
        // A value-taking option given last leaves nothing to check.
        continue;
      }
      option = named->name;
      value = argument.substr(equals + 1);
    }
    size_t quote = value.find('"');
    if (quote == std::string::npos) continue;
    found->option = option;
    found->before = value.substr(0, quote);
    found->after = value.substr(quote + 1);
    return true;
  }
  return false;
}

Language AnswerLanguage(const std::vector<std::string>& arguments,
                        Language userLanguage) {
  Language language = userLanguage;
  // Each --lang value goes to ParseLanguage in turn. Skipping other options' values matches how
  // Reader reads them: in "--mailbox --lang ja", "--lang" is the mailbox and is not read as an
  // option.
  for (size_t i = 0; i < arguments.size(); ++i) {
    const ValueOption* option = ValueOptionOf(arguments[i]);
    std::string value;
    if (option != nullptr && std::string(option->name) == "--lang" &&
        TakeValue(arguments, &i, &value)) {
      ParseLanguage(value, &language);
    } else if (option != nullptr &&
               arguments[i].find('=') == std::string::npos) {
      // The next argument is this option's value, whatever it looks like.
      ++i;
    }
  }
  return language;
}

bool ReadCommandLine(const std::vector<std::string>& arguments,
                     Language language, Options* options, UsageError* error) {
  // A fresh Reader for each call; on failure, options may already hold the values read before the
  // error.
  return Reader(language, options, error).Read(arguments);
}

}  // namespace explain
}  // namespace corvane
