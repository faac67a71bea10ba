/*
 * Parses a tool's command line against its ToolSpec and matches names against wildcard patterns.
 * ParseCommandLine splits the arguments into words and options. It turns the common options into
 * flags of ParsedCommandLine and keeps the tool's own options, in order, under their keys. It then
 * answers --version, help and --help itself, or checks the command, its options and its operand
 * count. It returns -1 only when the caller should run parsed.command; otherwise it returns the
 * exit code it has already answered with. WildcardMatch and HasWildcard step through names by
 * Bytes::CharLength, as Folded does.
 */
#include "tools/common/ToolCommandLine.h"

#include <cstdint>

#include "Platform/Bytes.h"

namespace Marrowstone::Tools {

const char kToolsVersion[] = "1.1.0";

namespace {

// Searched before the tool's own options, so a tool option with the same long name or letter is
// never found.
const OptionSpec kCommonOptions[] = {
    {"help", 'h', false}, {"version", 0, false}, {"quiet", 'q', false}, {"verbose", 'v', false}, {"utf8", 0, false},
};

const char kCommonOptionsHelp[] =
    "  -q, --quiet        no progress and no summary; only errors\n"
    "  -v, --verbose      name each file as it is handled (on standard output)\n"
    "      --utf8         write UTF-8 when the output is not a terminal\n"
    "  -h, --help         this text (also: help, help COMMAND, COMMAND --help)\n"
    "      --version      the version\n";

const char kCommonNotes[] =
    "Texts: names and paths are code page 932 (Shift-JIS). A terminal gets them in its own\n"
    "encoding; a pipe or file gets code page 932 bytes, or UTF-8 with --utf8. Arguments\n"
    "are taken in the locale's encoding.\n"
    "\n"
    "Exit codes: 0 done; 1 failed, or damaged input found; 2 wrong use (unknown command or\n"
    "option, missing value, wrong number of arguments).\n";

// Names taken from the command line go through Bytes::EscapeControls before they appear in a
// message.
std::string Shown(const std::string& text) { return Bytes::EscapeControls(text); }

const CommandSpec* FindCommand(const ToolSpec& tool, const std::string& name) {
  for (const auto& command : tool.commands) {
    if (name == command.name) return &command;
  }
  return nullptr;
}

// Order of the text: the tool's command synopses, the tool's options, then the common ones, the
// tool's notes when there are any, and last the common notes.
std::string Usage(const ToolSpec& tool) {
  std::string text = std::string("usage: ") + tool.name + " COMMAND [OPTIONS] ...\n";
  text += std::string(tool.summary) + "\n\ncommands:\n";
  for (const auto& command : tool.commands) text += std::string("  ") + tool.name + " " + command.synopsis + "\n";
  text += "\noptions:\n";
  text += tool.optionsHelp;
  text += kCommonOptionsHelp;
  text += "\n";
  if (tool.notes && *tool.notes) text += std::string(tool.notes) + "\n";
  text += kCommonNotes;
  return text;
}

std::string CommandHelp(const ToolSpec& tool, const CommandSpec& command) {
  return std::string("usage: ") + tool.name + " " + command.synopsis + "\n\n" + command.help + "\n" +
         "See '" + tool.name + " --help' for the options and exit codes.\n";
}

const OptionSpec* FindLong(const ToolSpec& tool, const std::string& name) {
  for (const auto& option : kCommonOptions) {
    if (name == option.longName) return &option;
  }
  for (const auto& option : tool.options) {
    // A tool option with an empty long name can only be given by its letter.
    if (*option.longName && name == option.longName) return &option;
  }
  return nullptr;
}

const OptionSpec* FindShort(const ToolSpec& tool, char letter) {
  for (const auto& option : kCommonOptions) {
    if (option.shortName == letter) return &option;
  }
  for (const auto& option : tool.options) {
    if (option.shortName == letter) return &option;
  }
  return nullptr;
}

// The key under which an option is stored and checked against a command's list: its long name, or
// else its letter alone.
std::string KeyOf(const OptionSpec& option) {
  return *option.longName ? std::string(option.longName) : std::string(1, option.shortName);
}

}  // namespace

// Common options never land in options; ParseCommandLine turns them into the quiet, verbose and
// utf8 flags.
bool ParsedCommandLine::Has(const std::string& name) const {
  for (const auto& option : options) {
    if (option.first == name) return true;
  }
  return false;
}

// The last occurrence wins. For example "--out a --out b" gives "b", and the fallback is used when
// the option is absent.
std::string ParsedCommandLine::Value(const std::string& name, const std::string& fallback) const {
  std::string value = fallback;
  for (const auto& option : options) {
    if (option.first == name) value = option.second;
  }
  return value;
}

// Every occurrence, in command-line order.
std::vector<std::string> ParsedCommandLine::Values(const std::string& name) const {
  std::vector<std::string> values;
  for (const auto& option : options) {
    if (option.first == name) values.push_back(option.second);
  }
  return values;
}

int WrongUse(ToolConsole& console, const std::string& message) {
  console.Message(message + " (see '" + console.Tool() + " --help')");
  return kWrongUse;
}

int ParseCommandLine(const ToolSpec& tool, const std::vector<std::string>& args, ToolConsole& console,
                     ParsedCommandLine& parsed) {
  std::vector<std::string> words;
  bool help = false, version = false, endOfOptions = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // An empty argument, a lone "-", and everything after "--" are words (command or operands).
    if (endOfOptions || arg.size() < 2 || arg[0] != '-') {
      words.push_back(arg);
      continue;
    }
    if (arg == "--") {
      endOfOptions = true;
      continue;
    }
    std::vector<std::pair<const OptionSpec*, std::string>> found;  // option, value (when it takes one)
    if (arg[1] == '-') {
      const size_t equals = arg.find('=');
      // The name runs from after "--" up to '='. For example "--out=x" gives name "out" and value
      // "x". Without '=', a value-taking option takes the next argument, even one starting with
      // '-'.
      const std::string name = arg.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
      const OptionSpec* option = FindLong(tool, name);
      if (!option) return WrongUse(console, "unknown option '--" + Shown(name) + "'");
      if (!option->takesValue && equals != std::string::npos) {
        return WrongUse(console, "option '--" + name + "' takes no value");
      }
      std::string value;
      if (option->takesValue) {
        if (equals != std::string::npos) {
          value = arg.substr(equals + 1);
        } else if (i + 1 < args.size()) {
          value = args[++i];
        } else {
          return WrongUse(console, "option '--" + name + "' needs a value");
        }
      }
      found.emplace_back(option, value);
    } else {
      // Letters can be grouped: "-qv" sets quiet and verbose. A value-taking letter takes the rest
      // of the group or else the next argument, and ends the group: "-ofile" gives o = "file".
      for (size_t j = 1; j < arg.size(); ++j) {
        const OptionSpec* option = FindShort(tool, arg[j]);
        if (!option) return WrongUse(console, "unknown option '-" + Shown(std::string(1, arg[j])) + "'");
        std::string value;
        if (option->takesValue) {
          if (j + 1 < arg.size()) {
            value = arg.substr(j + 1);
          } else if (i + 1 < args.size()) {
            value = args[++i];
          } else {
            return WrongUse(console, std::string("option '-") + arg[j] + "' needs a value");
          }
          found.emplace_back(option, value);
          break;
        }
        found.emplace_back(option, value);
      }
    }
    // Options are applied only once their whole argument has parsed. Repeats of a tool option are
    // all kept.
    for (const auto& [option, value] : found) {
      const std::string key = KeyOf(*option);
      if (key == "help") {
        help = true;
      } else if (key == "version") {
        version = true;
      } else if (key == "quiet") {
        parsed.quiet = true;
      } else if (key == "verbose") {
        parsed.verbose = true;
      } else if (key == "utf8") {
        parsed.utf8 = true;
      } else {
        parsed.options.emplace_back(key, value);
      }
    }
  }
  // Set before any output here, so --utf8 counts wherever it stood among the arguments.
  console.SetUtf8(parsed.utf8);
  // Precedence: --version first, then the help command, then --help, then the command itself. For
  // example "tool --version --help" prints only the version.
  if (version) {
    console.Out(std::string(tool.name) + " " + kToolsVersion + "\n");
    return kDone;
  }
  if (!words.empty() && words[0] == "help") {
    if (words.size() > 2) return WrongUse(console, "help takes at most one command");
    if (words.size() == 1) {
      console.Out(Usage(tool));
      return kDone;
    }
    const CommandSpec* command = FindCommand(tool, words[1]);
    if (!command) return WrongUse(console, "unknown command '" + Shown(words[1]) + "'");
    console.Out(CommandHelp(tool, *command));
    return kDone;
  }
  if (help) {
    // --help after an unknown command, or with none, prints the overall usage instead of an error.
    const CommandSpec* command = words.empty() ? nullptr : FindCommand(tool, words[0]);
    console.Out(command ? CommandHelp(tool, *command) : Usage(tool));
    return kDone;
  }
  if (words.empty()) return WrongUse(console, "no command given");
  const CommandSpec* command = FindCommand(tool, words[0]);
  if (!command) return WrongUse(console, "unknown command '" + Shown(words[0]) + "'");
  for (const auto& option : parsed.options) {
    // command->options is a space-separated list, padded so that whole keys match: with "out
    // level", the key "out" is found as " out " and "outdir" is refused.
    const std::string allowed = std::string(" ") + command->options + " ";
    if (allowed.find(" " + option.first + " ") == std::string::npos) {
      const std::string shown = option.first.size() == 1 ? "-" + option.first : "--" + option.first;
      return WrongUse(console, "option '" + shown + "' is not used by " + command->name);
    }
  }
  parsed.command = words[0];
  parsed.operands.assign(words.begin() + 1, words.end());
  if (parsed.operands.size() < command->minOperands || parsed.operands.size() > command->maxOperands) {
    return WrongUse(console, std::string(parsed.operands.size() < command->minOperands ? "too few" : "too many") +
                                 " arguments; usage: " + tool.name + " " + command->synopsis);
  }
  // -1 means the parse is complete and the caller runs the command.
  return -1;
}

// Tests only the bytes at the character starts that Bytes::CharLength steps to, the same stepping
// WildcardMatch uses.
bool HasWildcard(const std::string& pattern) {
  for (size_t i = 0; i < pattern.size(); i += Bytes::CharLength(pattern, i)) {
    if (pattern[i] == '*' || pattern[i] == '?') return true;
  }
  return false;
}

namespace {

// One character of a name for comparing: ASCII letters folded, '/' as '\'.
std::string Folded(const std::string& text, size_t i) {
  // Only one-byte characters are changed, which makes the match ignore ASCII case and treat '/' as
  // '\'.
  const size_t length = Bytes::CharLength(text, i);
  std::string c = text.substr(i, length);
  if (length == 1) {
    if (c[0] >= 'A' && c[0] <= 'Z') c[0] = static_cast<char>(c[0] - 'A' + 'a');
    if (c[0] == '/') c[0] = '\\';
  }
  return c;
}

}  // namespace

// '*' matches any run of characters and '?' exactly one. On a mismatch the last '*' swallows one
// more character and matching resumes after it. Example "a*c" against "abbc": after 'a', the star
// is tried with "", "b" and "bb"; "c" then matches the last character, so the result is true.
bool WildcardMatch(const std::string& pattern, const std::string& name) {
  // Iterative matching with one back-tracking point for the last '*'.
  size_t p = 0, n = 0, starP = std::string::npos, starN = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      starP = ++p;
      starN = n;
      continue;
    }
    if (p < pattern.size() && (pattern[p] == '?' || Folded(pattern, p) == Folded(name, n))) {
      p += Bytes::CharLength(pattern, p);
      n += Bytes::CharLength(name, n);
      continue;
    }
    if (starP == std::string::npos) return false;
    p = starP;
    starN += Bytes::CharLength(name, starN);
    n = starN;
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  // Trailing stars match the empty rest, so "abc*" matches "abc". An empty pattern matches only an
  // empty name.
  return p == pattern.size();
}

}  // namespace Marrowstone::Tools
