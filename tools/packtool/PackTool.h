// The pack tool's commands. Each returns the process exit code: 0 done, 1 failed (unreadable or
// damaged input, write error), 2 wrong usage.
#pragma once

#include <string>
#include <vector>

namespace PackTool {

enum ExitCode { kOk = 0, kFailed = 1, kUsage = 2 };

struct Options {
  int level = 9;          // zlib level, 0..9
  std::string output;     // create: archive path; single: output folder; extract: target folder
  bool force = false;     // extract: overwrite existing files
  bool quiet = false;     // no progress line
  unsigned jobs = 0;      // create, extract: threads; 0 for one per processor
};

int CreateArchive(const std::string& folder, const Options& options);
int CreateSingle(const std::string& file, const Options& options);
int List(const std::string& pak, const Options& options);
int Extract(const std::string& pak, const Options& options);
int Verify(const std::string& pak, const Options& options);

// Parses the command line and runs the command.
int Run(const std::vector<std::string>& args);

}  // namespace PackTool
