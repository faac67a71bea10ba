// recordtool: lists, adds and removes installation records (see CSetupRecordTool.h or --help).
#include <cstdio>
#include <string>
#include <vector>

#include "tools/recordtool/CSetupRecordTool.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  std::string out;
  std::string err;
  const int code = Marrowstone::Base::Auxiliary::CSetupRecordTool::Run(args, out, err);
  // The texts are CP932 bytes and go out unchanged, as from a Windows console program.
  std::fwrite(out.data(), 1, out.size(), stdout);
  std::fflush(stdout);
  std::fwrite(err.data(), 1, err.size(), stderr);
  std::fflush(stderr);
  return code;
}
