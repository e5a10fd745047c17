/*
 * Tests corvane-explain's command line. It checks that ReadCommandLine fills Options from both the
 * separate and the --name=value forms, and that each wrong command line shown gets a message in
 * English and in Japanese with the right showUsage flag. It checks that FindSwallowedQuote splits
 * an argument holding a quote into its option, the value before the quote and the text after it,
 * and that such a quote is told in place of a missing option. It also checks that AnswerLanguage
 * prefers a right --lang value over the user's language.
 */
#include "tools/explain/command_line.h"

#include <string>
#include <vector>

#include "gtest/gtest.h"

namespace corvane {
namespace explain {
namespace {

using Arguments = std::vector<std::string>;

// Wraps each argument in brackets so a failing case shows where every argument starts and ends,
// blanks inside one included: {"a b", "c"} gives "[a b][c]".
std::string Show(const Arguments& arguments) {
  std::string shown;
  for (const std::string& argument : arguments) shown += "[" + argument + "]";
  return shown;
}

TEST(CommandLineTest, ReadsTheOptions) {
  Options options;
  UsageError error;
  ASSERT_TRUE(
      ReadCommandLine({"--data-folder", "C:\\Mail Data", "--mailbox=Mailbox1",
                       "--mail", "Mailbox1\\fj\\?1", "--always-read", "1",
                       "--json", "--lang=en", "header.txt"},
                      Language::kEnglish, &options, &error))
      << error.message;
  EXPECT_EQ(options.dataFolder, "C:\\Mail Data");
  EXPECT_EQ(options.mailboxId, "Mailbox1");
  EXPECT_EQ(options.mailId, "Mailbox1\\fj\\?1");
  EXPECT_EQ(options.headerFile, "header.txt");
  // alwaysRead is a std::optional<int>, so this holds only when a value was read and that value is
  // 1.
  EXPECT_EQ(options.alwaysRead, 1);
  EXPECT_TRUE(options.json);
  // --waiting needs the data folder only.
  Options waiting;
  // --waiting comes before --data-folder here, and the mailbox, mail and header file are left out
  // altogether.
  EXPECT_TRUE(ReadCommandLine({"--waiting", "--data-folder", "d"},
                              Language::kEnglish, &waiting, &error))
      << error.message;
  EXPECT_TRUE(waiting.waiting);
  Options alone;
  EXPECT_FALSE(
      ReadCommandLine({"--waiting"}, Language::kEnglish, &alone, &error));
  EXPECT_NE(error.message.find("--data-folder is missing"), std::string::npos)
      << error.message;
  // --help and --version need no other option.
  for (const char* alone : {"--help", "--version"}) {
    Options asked;
    EXPECT_TRUE(ReadCommandLine({alone}, Language::kEnglish, &asked, &error))
        << alone;
  }
}

// Each wrong command line is told in both languages with what to type.
TEST(CommandLineTest, TellsWhatIsWrongWithAnExample) {
  // A command line that reads without error; without() counts positions in it: 0 and 1 are the
  // data folder, 2 and 3 the mailbox, 4 and 5 the mail, and 6 is the header file.
  const Arguments complete = {"--data-folder", "data",   "--mailbox",
                              "Mailbox1",      "--mail", "Mailbox1\\fj\\?1",
                              "header.txt"};
  // Drops `count` arguments from `first` on: without(2, 2) removes "--mailbox" and "Mailbox1" and
  // leaves five arguments.
  auto without = [&](size_t first, size_t count) {
    Arguments arguments = complete;
    arguments.erase(arguments.begin() + first,
                    arguments.begin() + first + count);
    return arguments;
  };
  // Inserts before the last argument, so the header file stays last: with({"--json"}) ends "...",
  // "--json", "header.txt".
  auto with = [&](Arguments more) {
    Arguments arguments = complete;
    arguments.insert(arguments.end() - 1, more.begin(), more.end());
    return arguments;
  };
  // `english` and `japanese` are fragments that must appear somewhere in the message, not the
  // whole message. showUsage must match exactly, and only the --lang cases expect the usage.
  const struct {
    Arguments arguments;
    const char* english;
    const char* japanese;
    bool showUsage;
  } cases[] = {
      {without(0, 2),
       "--data-folder is missing: give your mail client's data "
       "folder, for example --data-folder \"C:\\MailData\"",
       u8"--data-folder でメールソフトのデータフォルダーを指定してください"
       u8"（例：--data-folder \"C:\\MailData\"）。",
       false},
      {without(2, 2), "for example --mailbox Mailbox1",
       u8"（例：--mailbox Mailbox1）", false},
      {without(4, 2), "for example --mail \"Mailbox1\\fj\\comp\\lang\\c\\?1\"",
       u8"--mail で記事（メールID）を指定してください", false},
      {without(6, 1), "header.txt", u8"header.txt", false},
      {{"--mailbox"},
       "--mailbox needs the mailbox's folder after it",
       u8"--mailbox のあとにメールボックスのフォルダー名を指定してください",
       false},
      {with({"--always-read", "2"}), "not 2 (for example --always-read 0)",
       u8"「2」は指定できません（例：--always-read 0）", false},
      {with({"--lang", "fr"}), "--lang takes ja or en, not fr",
       u8"--lang に指定できるのは ja か en です。「fr」は指定できません", true},
      {{"h.txt", "--lang"},
       "--lang needs ja or en after it",
       u8"（例：--lang ja）",
       true},
      {with({"--colour"}), "there is no option --colour",
       u8"「--colour」というオプションはありません", false},
      {with({"second.txt"}), "not both second.txt and header.txt",
       u8"「second.txt」と「header.txt」の 2 つ", false},
      {{"--data-folder", "d", "--mailbox", "m", "--mail", "Mailbox1\\fj\\1",
        "h"},
       "--mail takes the article's folder, '?' and its number",
       u8"「Mailbox1\\fj\\1」には「?」がありません",
       false},
  };
  // Every case runs in both languages: the same arguments must fail either way, and only the
  // wording looked for changes.
  for (const auto& c : cases) {
    for (Language language : {Language::kEnglish, Language::kJapanese}) {
      Options options;
      UsageError error;
      EXPECT_FALSE(ReadCommandLine(c.arguments, language, &options, &error))
          << Show(c.arguments);
      const char* wanted =
          language == Language::kEnglish ? c.english : c.japanese;
      EXPECT_NE(error.message.find(wanted), std::string::npos)
          << Show(c.arguments) << "\n"
          << error.message;
      EXPECT_EQ(error.showUsage, c.showUsage) << Show(c.arguments);
    }
  }
}

// The arguments as the command prompt makes them of a quoted path that ends
// in a backslash: the backslash turns the closing quote into a character,
// and what follows joins the argument.
TEST(CommandLineTest, FindsAQuoteTheCommandPromptSwallowed) {
  // `after` keeps its leading blank, because it is what was typed after the quote, exactly as it
  // came; the header file's case has an empty option.
  const struct {
    Arguments arguments;
    bool found;
    const char* option;
    const char* before;
    const char* after;
  } cases[] = {
      // --data-folder "C:\Mail\data\" --mailbox Mailbox1 --mail "M\?1" h.txt
      {{"--data-folder", "C:\\Mail\\data\" --mailbox Mailbox1 --mail M\\?1",
        "h.txt"},
       true,
       "--data-folder",
       "C:\\Mail\\data",
       " --mailbox Mailbox1 --mail M\\?1"},
      // The same as the last argument, and in the --name=value form.
      {{"--mailbox", "M1", "--data-folder=C:\\data\""},
       true,
       "--data-folder",
       "C:\\data",
       ""},
      // --mailbox "Mailbox1\" header.txt
      {{"--data-folder", "d", "--mailbox", "Mailbox1\" header.txt"},
       true,
       "--mailbox",
       "Mailbox1",
       " header.txt"},
      // A header file's path.
      {{"--json", "C:\\headers\\a b\" --json"},
       true,
       "",
       "C:\\headers\\a b",
       " --json"},
      // Quotes that the command prompt took away leave nothing behind.
      {{"--data-folder", "C:\\Mail Data", "--mail", "M\\?1", "h.txt"},
       false,
       "",
       "",
       ""},
  };
  // ASSERT stops at the first case whose result differs; the three fields are compared only when a
  // quote was expected.
  for (const auto& c : cases) {
    SwallowedQuote quote;
    ASSERT_EQ(FindSwallowedQuote(c.arguments, &quote), c.found)
        << Show(c.arguments);
    if (!c.found) continue;
    EXPECT_EQ(quote.option, c.option) << Show(c.arguments);
    EXPECT_EQ(quote.before, c.before) << Show(c.arguments);
    EXPECT_EQ(quote.after, c.after) << Show(c.arguments);
  }
}

// The user is told what happened and how to type the path instead, rather
// than that an option they did type is missing.
TEST(CommandLineTest, TellsHowToTypeAPathThatEndsInABackslash) {
  // The arguments that cmd makes of --data-folder "C:\Mail\data\" --mailbox Mailbox1 --mail "M\?1"
  // h.txt.
  const Arguments arguments = {
      "--data-folder", "C:\\Mail\\data\" --mailbox Mailbox1 --mail M\\?1",
      "h.txt"};
  // The last two fragments per language are the two ways to type the path: without its last
  // backslash, or with that backslash doubled before the closing quote.
  const struct {
    Language language;
    std::vector<const char*> wanted;
  } cases[] = {
      {Language::kEnglish,
       {"the value of --data-folder holds a quote",
        "--mailbox Mailbox1 --mail M\\?1, was read as part of the value of "
        "--data-folder",
        "(--data-folder \"C:\\Mail\\data\")",
        "(--data-folder \"C:\\Mail\\data\\\\\")"}},
      {Language::kJapanese,
       {u8"--data-folder の値に「\"」が入っています",
        u8"「--mailbox Mailbox1 --mail M\\?1」も、--data-folder の値の一部",
        u8"最後の「\\」を取って（--data-folder \"C:\\Mail\\data\"）",
        u8"（--data-folder \"C:\\Mail\\data\\\\\"）"}},
  };
  for (const auto& c : cases) {
    Options options;
    UsageError error;
    ASSERT_FALSE(ReadCommandLine(arguments, c.language, &options, &error));
    for (const char* wanted : c.wanted) {
      EXPECT_NE(error.message.find(wanted), std::string::npos) << wanted << "\n"
                                                               << error.message;
    }
    // --mailbox and --mail were never read as options, yet the message must not call anything
    // missing.
    EXPECT_EQ(error.message.find("missing"), std::string::npos);
  }
}

TEST(CommandLineTest, AnswersInTheLanguageAsked) {
  // A right --lang wins in either form; a wrong value such as fr falls back to the user's
  // language; an argument that is another option's value is not taken as --lang.
  const struct {
    Arguments arguments;
    Language user;
    Language answer;
  } cases[] = {
      {{"--lang", "ja"}, Language::kEnglish, Language::kJapanese},
      {{"--lang=en"}, Language::kJapanese, Language::kEnglish},
      {{"--lang", "fr"}, Language::kJapanese, Language::kJapanese},
      {{"h.txt"}, Language::kJapanese, Language::kJapanese},
      // "--lang" here is the mailbox's name, not the option.
      {{"--mailbox", "--lang", "en"}, Language::kJapanese, Language::kJapanese},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(AnswerLanguage(c.arguments, c.user), c.answer)
        << Show(c.arguments);
  }
}

}  // namespace
}  // namespace explain
}  // namespace corvane
