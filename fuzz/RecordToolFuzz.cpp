// Fuzz target: the record tool on a record file of the input's bytes: listing, adding and
// removing. A file that is not well formed is never changed; one that is keeps every record.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "tools/recordtool/CSetupRecordTool.h"
#include "setup/Records/SetupRecord.h"
#include "Platform/Win32.h"

namespace {

using Marrowstone::Base::Auxiliary::CSetupRecordTool;
namespace Layout = Marrowstone::Base::Auxiliary::RecordLayout;

const std::string& Folder() {
  static const std::string folder = [] {
    std::string windows = "Z:\\tmp\\ms-fuzz-records-" + std::to_string(getpid());
    CreateDirectoryA(windows.c_str(), nullptr);
    // Each run removes its files; the folder goes when the fuzzer ends.
    static const std::string* const kept = new std::string(windows);  // outlives the statics
    std::atexit([] { RemoveDirectoryA(kept->c_str()); });
    return windows;
  }();
  return folder;
}

bool Write(const std::string& path, const std::string& bytes) {
  HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  const bool ok = bytes.empty() || WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  CloseHandle(file);
  return ok;
}

std::string Read(const std::string& path) {
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return "<missing>";
  std::string bytes(GetFileSize(file, nullptr), '\0');
  DWORD got = 0;
  if (!bytes.empty()) ReadFile(file, &bytes[0], static_cast<DWORD>(bytes.size()), &got, nullptr);
  CloseHandle(file);
  bytes.resize(got);
  return bytes;
}

int RunTool(const std::vector<std::string>& args) {
  std::string out, err;
  return CSetupRecordTool::Run(args, out, err);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const std::string path = Folder() + "\\records.reg";
  if (!Write(path, bytes)) return 0;
  const Layout::ParsedFile parsed = Layout::ParseFile(bytes);
  RunTool({"--file", path, "list"});
  // A name taken from the input, so removals hit.
  const std::string name = parsed.m_Records.empty() ? "Game" : parsed.m_Records.front().m_AppName;
  const int added = RunTool({"--file", path, "add", name.empty() ? "Game" : name, "C:\\Game", "C:\\Game\\g.exe"});
  const std::string after = Read(path);
  if (!parsed.m_WellFormed && after != bytes) __builtin_trap();  // a damaged file was changed
  if (parsed.m_WellFormed && added == CSetupRecordTool::kOk) {
    const Layout::ParsedFile again = Layout::ParseFile(after);
    if (!again.m_WellFormed || again.m_Records.size() != parsed.m_Records.size() + 1) __builtin_trap();
  }
  RunTool({"--file", path, "remove", name});
  DeleteFileA(path.c_str());
  return 0;
}
