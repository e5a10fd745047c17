// corvane-explain: tells what the Corvane plug-in would do for one article,
// and why, from the plug-in's own code. Changes nothing. See kUsage.

#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <system_error>

#include "tools/explain/console.h"
#include "tools/explain/explain.h"
#include "tools/explain/report.h"

namespace {

using corvane::explain::OutputStream;
using corvane::explain::TextEncoding;

constexpr char kUsage[] =
    "usage: corvane-explain --data-folder DIR --mailbox MAILBOX_ID\n"
    "                       --mail MAIL_ID [--always-read 0|1] [--json]\n"
    "                       HEADER_FILE\n"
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
    "  --json                one JSON object (UTF-8) instead of text\n"
    "  --help                show this text\n"
    "  --version             show the version\n"
    "\n"
    "Exit status: 0 when the article was explained, 1 when an input could\n"
    "not be read, 2 for a wrong command line.\n";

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

void WriteError(const std::string& message) {
  corvane::explain::WriteText(OutputStream::kError,
                              "corvane-explain: " + message + "\n",
                              TextEncoding::kAnsi);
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

// False, with `*error` set, for a command line that is not understood.
bool ParseOptions(int argc, char** argv, Options* options,
                  std::string* error) {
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
               name == "--mail" || name == "--always-read") {
      if (!TakeValue(name, argument, argc, argv, &i, &value)) {
        *error = name + " needs a value";
        return false;
      }
      if (name == "--data-folder") options->dataFolder = value;
      if (name == "--mailbox") options->mailboxId = value;
      if (name == "--mail") options->mailId = value;
      if (name == "--always-read") {
        if (value != "0" && value != "1") {
          *error = "--always-read takes 0 or 1, not " + value;
          return false;
        }
        options->alwaysRead = value == "1" ? 1 : 0;
      }
    } else if (argument.size() > 1 && argument[0] == '-') {
      *error = "unknown option " + argument;
      return false;
    } else if (options->headerFile.empty()) {
      options->headerFile = argument;
    } else {
      *error = "one header file only";
      return false;
    }
  }
  if (options->help || options->version) return true;
  const struct {
    const std::string& value;
    const char* missing;
  } required[] = {
      {options->dataFolder, "--data-folder is missing"},
      {options->mailboxId, "--mailbox is missing"},
      {options->mailId, "--mail is missing"},
      {options->headerFile, "the header file is missing"},
  };
  for (const auto& option : required) {
    if (option.value.empty()) {
      *error = option.missing;
      return false;
    }
  }
  if (options->mailId.find('?') == std::string::npos) {
    *error = "a mail id is a folder, '?' and a key: " + options->mailId;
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

bool ReadHeader(const std::string& path, std::string* header,
                std::string* error) {
  if (path == "-") {
    std::ios::sync_with_stdio(false);
    if (!ReadBounded(std::cin, header)) {
      *error = "standard input is not a header of at most 1 MiB";
      return false;
    }
    return true;
  }
  // A pipe or a device could block or never end; a header is a file.
  std::error_code failure;
  if (!std::filesystem::is_regular_file(path, failure)) {
    *error = "cannot read " + path +
             (std::filesystem::exists(path, failure) ? ": not a file"
                                                     : ": no such file");
    return false;
  }
  if (std::filesystem::file_size(path, failure) > kMaxHeaderBytes) {
    *error = path + " is larger than 1 MiB: not a saved header";
    return false;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in || !ReadBounded(in, header)) {
    *error = "cannot read " + path;
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  std::string error;
  if (!ParseOptions(argc, argv, &options, &error)) {
    WriteError(error + " (see corvane-explain --help)");
    return kUsageError;
  }
  if (options.help) {
    corvane::explain::WriteText(OutputStream::kOut, kUsage,
                                TextEncoding::kAnsi);
    return kExplained;
  }
  if (options.version) {
    corvane::explain::WriteText(
        OutputStream::kOut, "corvane-explain " CORVANE_VERSION_TEXT "\n",
        TextEncoding::kAnsi);
    return kExplained;
  }

  corvane::explain::ExplainRequest request;
  if (!ReadHeader(options.headerFile, &request.header, &error)) {
    WriteError(error);
    return kInputError;
  }
  request.dataFolder = corvane::explain::AsDataFolder(options.dataFolder);
  request.mailboxId = corvane::explain::AsMailboxId(options.mailboxId);
  request.mailId = options.mailId;
  request.alwaysRead = options.alwaysRead;
  std::error_code failure;
  if (!std::filesystem::is_directory(request.dataFolder, failure)) {
    WriteError("no such data folder: " + options.dataFolder);
    return kInputError;
  }

  corvane::explain::Explanation explanation =
      corvane::explain::Explain(request);
  if (options.json) {
    corvane::explain::WriteText(
        OutputStream::kOut,
        corvane::explain::AnsiToUtf8(corvane::explain::JsonReport(explanation)),
        TextEncoding::kUtf8);
  } else {
    corvane::explain::WriteText(OutputStream::kOut,
                                corvane::explain::TextReport(explanation),
                                TextEncoding::kAnsi);
  }
  return kExplained;
}
