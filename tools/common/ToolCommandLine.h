// The command line of every tool: "tool COMMAND [OPTIONS] OPERANDS...", with options anywhere
// before "--": long options "--name VALUE" or "--name=VALUE", short ones "-o VALUE" or "-oVALUE",
// short flags grouped ("-qf"). Every tool has "--help"/"-h" and "help [COMMAND]",
// "COMMAND --help", "--version", "-q"/"--quiet", "-v"/"--verbose" and "--utf8".
#pragma once

#include <string>
#include <vector>

#include "tools/common/ToolConsole.h"

namespace Marrowstone::Tools {

struct OptionSpec {
  const char* longName;  // without "--"; "" for a short option only
  char shortName;        // 0 for a long option only
  bool takesValue;
};

struct CommandSpec {
  const char* name;
  const char* synopsis;  // "create [OPTIONS] FOLDER"
  const char* help;      // what `help COMMAND` adds (lines of text)
  size_t minOperands;
  size_t maxOperands;    // SIZE_MAX: any number
  const char* options;   // the tool's own options it takes, by key, blank-separated ("output force")
};

struct ToolSpec {
  const char* name;
  const char* summary;                // one line: what the tool does
  std::vector<CommandSpec> commands;
  std::vector<OptionSpec> options;    // the tool's own, beside the common ones
  const char* optionsHelp;            // the options' lines of --help (the tool's own)
  const char* notes;                  // closing lines of --help, before the common part
};

struct ParsedCommandLine {
  std::string command;
  std::vector<std::string> operands;
  std::vector<std::pair<std::string, std::string>> options;  // long name (or the short letter), value
  bool quiet = false;
  bool verbose = false;
  bool utf8 = false;

  bool Has(const std::string& name) const;
  // The last value given, or `fallback`.
  std::string Value(const std::string& name, const std::string& fallback = "") const;
  std::vector<std::string> Values(const std::string& name) const;
};

// The version every tool reports.
extern const char kToolsVersion[];

// Parses `args`. Returns -1 when `parsed` holds a command to run; otherwise the exit code of what
// was done instead (help or version shown: 0; wrong use reported: 2).
int ParseCommandLine(const ToolSpec& tool, const std::vector<std::string>& args, ToolConsole& console,
                     ParsedCommandLine& parsed);

// Reports wrong use ("tool: message" and where to find help) and returns kWrongUse.
int WrongUse(ToolConsole& console, const std::string& message);

// Whether `name` matches the wildcard `pattern` ('*' any run, '?' one character, both across
// folders too); letters compare without case, '\' and '/' alike, double-byte characters whole.
bool WildcardMatch(const std::string& pattern, const std::string& name);
bool HasWildcard(const std::string& pattern);

}  // namespace Marrowstone::Tools
