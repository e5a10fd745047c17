// corvane-explain's command line: the options read from the typed
// arguments (see system.h), and, for a command line that cannot be read,
// what is wrong with it, told in the user's language with an example of
// what to type.
//
// Functions only; any thread.

#ifndef CORVANE_TOOLS_EXPLAIN_COMMAND_LINE_H_
#define CORVANE_TOOLS_EXPLAIN_COMMAND_LINE_H_

#include <optional>
#include <string>
#include <vector>

#include "tools/explain/wording.h"

namespace corvane {
namespace explain {

// What the command line asks, as typed.
struct Options {
  std::string dataFolder;
  std::string mailboxId;
  std::string mailId;
  // "-" for standard input.
  std::string headerFile;
  std::optional<int> alwaysRead;
  bool json = false;
  // List the copies the plug-in waits for instead of explaining an
  // article: only the data folder is needed.
  bool waiting = false;
  bool help = false;
  bool version = false;
};

// Why the command line is wrong, in UTF-8, and whether to show the usage
// with it.
struct UsageError {
  std::string message;
  bool showUsage = false;
};

// A quote that the command prompt took as a character of an argument. In
// cmd, a backslash right before a closing quote makes the quote a
// character (\" stands for "), so `--data-folder "C:\Mail\data\" --mailbox
// Mailbox1` gives the single argument `C:\Mail\data" --mailbox Mailbox1`:
// the folder gains a quote, which no name can hold, and what was typed
// after it is lost.
struct SwallowedQuote {
  // The option whose value holds the quote; empty for the header file.
  std::string option;
  // The value before the quote, and after it: what was typed after the
  // quote, up to the next quote that closed the argument, as it came.
  std::string before;
  std::string after;
};

// Finds the first argument that holds a quote. False when none does.
bool FindSwallowedQuote(const std::vector<std::string>& arguments,
                        SwallowedQuote* found);

// The language to answer in: --lang's when it is given and right, else
// `userLanguage`. A wrong --lang value is told about, in the user's
// language, when the command line is read.
Language AnswerLanguage(const std::vector<std::string>& arguments,
                        Language userLanguage);

// Reads `arguments` (the program's name not among them) into `*options`.
// False, with `*error` set in `language`, when the command line is wrong.
// A missing input is wrong only when neither --help nor --version asks for
// something else.
bool ReadCommandLine(const std::vector<std::string>& arguments,
                     Language language, Options* options, UsageError* error);

}  // namespace explain
}  // namespace corvane

#endif  // CORVANE_TOOLS_EXPLAIN_COMMAND_LINE_H_
