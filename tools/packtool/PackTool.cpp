#include "PackTool.h"

#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "Base/File/CFileWin32.h"
#include "Base/File/CPakDirectory.h"
#include "Base/File/CPakWriter.h"
#include "Base/File/CZip.h"
#include "Platform/Win32.h"

namespace PackTool {

namespace {

using Marrowstone::Base::File::CFileWin32;
using Marrowstone::Base::File::CPakDirectory;
using Marrowstone::Base::File::CPakWriter;
using Marrowstone::Base::File::CZip;

const char kHelpText[] =
    "usage: packtool COMMAND [OPTIONS] PATH\n"
    "\n"
    "commands:\n"
    "  create FOLDER   pack every file below FOLDER into an archive (default FOLDER.pak);\n"
    "                  members are named by their path below FOLDER\n"
    "  single FILE     compress FILE into a single compressed file beside it, named after\n"
    "                  the file (init.ini -> init105110105.pak)\n"
    "  list PAK        show each member: stored size, unpacked size, name\n"
    "  extract PAK     unpack every member (archive: into the folder named after it;\n"
    "                  single file: beside it)\n"
    "  verify PAK      check that every member unpacks to its stated size\n"
    "\n"
    "options:\n"
    "  -l, --level N   zlib compression level 0..9 (default 9)\n"
    "  -o, --output P  create: archive path; single: output folder; extract: target folder\n"
    "  -f, --force     extract: overwrite existing files\n"
    "  -q, --quiet     no progress line\n"
    "  -h, --help      this text\n"
    "\n"
    "exit codes: 0 done, 1 failed (unreadable or damaged input, write error), 2 usage error\n";

// Inputs of at least this many bytes get a progress line on stderr.
constexpr uint64_t kProgressThreshold = uint64_t{16} << 20;

void Error(const char* format, ...) {
  std::fputs("packtool: ", stderr);
  va_list args;
  va_start(args, format);
  std::vfprintf(stderr, format, args);
  va_end(args);
  std::fputc('\n', stderr);
}

bool IsLead(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

// A progress line that rewrites itself when the percentage changes.
class Progress {
 public:
  Progress(const char* what, uint64_t total, bool quiet)
      : m_What(what), m_Total(total), m_Shown(!quiet && total >= kProgressThreshold) {}
  ~Progress() {
    if (m_Shown && m_Percent >= 0) std::fputc('\n', stderr);
  }
  void Advance(uint64_t bytes, size_t done, size_t count) {
    if (!m_Shown) return;
    m_Done += bytes;
    const int percent = static_cast<int>(m_Total ? m_Done * 100 / m_Total : 100);
    if (percent == m_Percent) return;
    m_Percent = percent;
    std::fprintf(stderr, "\r%s: %3d%% (%zu of %zu files)", m_What, percent, done, count);
    std::fflush(stderr);
  }

 private:
  const char* m_What;
  uint64_t m_Total;
  uint64_t m_Done = 0;
  bool m_Shown;
  int m_Percent = -1;
};

bool ReadWholeFile(const std::string& path, std::string& bytes) {
  CFileWin32 file;
  if (!file.OpenRead(path.c_str())) return false;
  const uint32_t size = file.GetSize();
  if (size == 0xFFFFFFFFu) return false;
  bytes.resize(size);
  return size == 0 || file.Read(&bytes[0], size);
}

struct Input {
  std::string name;  // below the packed folder, '\' separators
  std::string path;
  uint64_t size = 0;
};

// Every file below `folder`, depth first, names sorted byte-wise at each level so that the same
// folder always gives the same archive.
bool Collect(const std::string& folder, const std::string& prefix, std::vector<Input>& inputs) {
  WIN32_FIND_DATAA data;
  HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &data);
  if (search == INVALID_HANDLE_VALUE) {
    Error("cannot read the folder %s", folder.c_str());
    return false;
  }
  struct Found {
    std::string name;
    bool folder;
    uint64_t size;
  };
  std::vector<Found> found;
  do {
    const std::string name = data.cFileName;
    if (name == "." || name == "..") continue;
    found.push_back({name, (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0,
                     uint64_t{data.nFileSizeHigh} << 32 | data.nFileSizeLow});
  } while (FindNextFileA(search, &data));
  FindClose(search);
  std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) { return a.name < b.name; });
  for (const auto& entry : found) {
    const std::string path = folder + "\\" + entry.name;
    const std::string name = prefix.empty() ? entry.name : prefix + "\\" + entry.name;
    if (entry.folder) {
      if (!Collect(path, name, inputs)) return false;
    } else {
      inputs.push_back({name, path, entry.size});
    }
  }
  return true;
}

std::string StripTrailingSeparators(std::string path) {
  while (path.size() > 1 && (path.back() == '\\' || path.back() == '/')) path.pop_back();
  return path;
}

// Writes `bytes` at the current position; reports a failure.
bool WriteAll(CFileWin32& file, const std::string& bytes, const std::string& path) {
  if (bytes.empty() || file.Write(bytes.data(), static_cast<uint32_t>(bytes.size()))) return true;
  Error("cannot write %s", path.c_str());
  return false;
}

// The file a new output is written to before it replaces `output`.
std::string TemporaryFor(const std::string& output) {
  return output + "." + std::to_string(GetCurrentProcessId()) + ".new";
}

// Splits a member name into its folder components (Shift-JIS aware; '\' and '/' separate).
std::vector<std::string> Components(const std::string& name) {
  std::vector<std::string> parts(1);
  for (size_t i = 0; i < name.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(name[i]);
    if (IsLead(c) && i + 1 < name.size()) {
      parts.back().append(name, i, 2);
      ++i;
    } else if (c == '\\' || c == '/') {
      parts.emplace_back();
    } else {
      parts.back() += static_cast<char>(c);
    }
  }
  return parts;
}

// A member name that stays below the target folder: no drive, no root, no "." or ".." and no
// empty component. A component of dots and spaces alone ("...", ".. ") is refused as well:
// Windows drops a component's trailing dots and spaces, which can leave "..".
bool IsSafeMemberName(const std::string& name) {
  if (name.empty() || name.find(':') != std::string::npos) return false;
  for (const auto& part : Components(name)) {
    if (part.find_first_not_of(". ") == std::string::npos) return false;
  }
  return true;
}

// One member of an opened pak: its name and where its blob lies.
struct Member {
  std::string name;
  uint32_t offset = 0;
  uint32_t size = 0;
};

// An opened ".pak" file, read with the framework's reading code.
struct Pak {
  CFileWin32 file;
  uint64_t fileSize = 0;
  bool archive = false;
  std::vector<Member> members;
};

// Opens `path` and reads its directory (or the single file's header). Damage is reported and
// fails the open; nothing is allocated beyond what the file's size allows.
bool OpenPak(const std::string& path, Pak& pak) {
  if (!pak.file.OpenRead(path.c_str())) {
    Error("cannot open %s", path.c_str());
    return false;
  }
  pak.fileSize = pak.file.GetSize();
  unsigned char header[CPakDirectory::kHeaderSize];
  if (pak.fileSize == 0xFFFFFFFFu || pak.fileSize < sizeof header ||
      !pak.file.Read(header, sizeof header)) {
    Error("%s: too short for a pak file", path.c_str());
    return false;
  }
  uint32_t length = 0;
  if (CPakDirectory::IsArchiveHeader(header, length)) {
    pak.archive = true;
  } else if (CPakDirectory::IsSingleHeader(header, length)) {
    // The name field, offset and size have the layout of one directory entry.
    length = static_cast<uint32_t>(std::min<uint64_t>(uint64_t{length} + 8, 0xFFFFFFFFu - 4));
  } else {
    Error("%s: not a pak file (unknown magic)", path.c_str());
    return false;
  }
  if (length == 0 || length > pak.fileSize - sizeof header) {
    Error("%s: damaged (directory of %lu bytes in a file of %llu bytes)", path.c_str(),
          static_cast<unsigned long>(length), static_cast<unsigned long long>(pak.fileSize));
    return false;
  }
  // The single file's entry gets a terminating zero of our own, so both forms walk alike.
  std::vector<unsigned char> directory(length + (pak.archive ? 0 : 4), 0);
  if (!pak.file.Read(directory.data(), length)) {
    Error("%s: cannot read the directory", path.c_str());
    return false;
  }
  // For the single form, feed the L in front of the name field back in.
  if (!pak.archive) {
    const uint32_t field = length - 8;
    directory.insert(directory.begin(), {static_cast<unsigned char>(field & 0xFF),
                                         static_cast<unsigned char>((field >> 8) & 0xFF),
                                         static_cast<unsigned char>((field >> 16) & 0xFF),
                                         static_cast<unsigned char>((field >> 24) & 0xFF)});
  }
  uint32_t position = 0;
  for (;;) {
    CPakDirectory::Entry entry;
    const auto status = CPakDirectory::Next(directory.data(), static_cast<uint32_t>(directory.size()),
                                            position, entry);
    if (status == CPakDirectory::Status::End) break;
    if (status == CPakDirectory::Status::Damaged) {
      Error("%s: damaged directory (entry at byte %lu runs past its end, or no end mark)",
            path.c_str(), static_cast<unsigned long>(position));
      return false;
    }
    if (status == CPakDirectory::Status::Rejected) {
      Error("%s: damaged directory entry before byte %lu (name too long or not terminated)",
            path.c_str(), static_cast<unsigned long>(position));
      return false;
    }
    pak.members.push_back({std::string(entry.name, entry.nameLength), entry.offset, entry.size});
  }
  if (!pak.archive && pak.members.size() != 1) {
    Error("%s: damaged (the single file's name field is empty)", path.c_str());
    return false;
  }
  return true;
}

// Moves to an absolute position below 4 GiB: Seek takes a signed distance, so a position of
// 2 GiB and more is reached in two steps.
bool SeekToOffset(CFileWin32& file, uint32_t offset) {
  if (!file.Seek(static_cast<int32_t>(offset > 0x7FFFFFFFu ? 0x7FFFFFFFu : offset), FILE_BEGIN)) return false;
  return offset <= 0x7FFFFFFFu || file.Seek(static_cast<int32_t>(offset - 0x7FFFFFFFu), FILE_CURRENT);
}

// Reads and inflates one member; `why` tells what is wrong when it fails.
bool LoadMember(Pak& pak, const Member& member, std::string& data, std::string& why) {
  if (!CPakDirectory::BlobInFile(member.offset, member.size, pak.fileSize)) {
    why = "lies outside the file";
    return false;
  }
  std::vector<unsigned char> blob(member.size);
  if (!SeekToOffset(pak.file, member.offset) ||
      (member.size && !pak.file.Read(blob.data(), member.size))) {
    why = "cannot be read";
    return false;
  }
  CZip zip;
  zip.SetInput(blob.data(), member.size);
  if (!zip.Inflate()) {
    why = "does not unpack to its stated size (damaged data)";
    return false;
  }
  data.assign(reinterpret_cast<const char*>(zip.GetOutput()), zip.GetOutputSize());
  return true;
}

// The size a member states, read from its blob's last four bytes.
bool StatedSize(Pak& pak, const Member& member, uint32_t& size) {
  unsigned char trailer[4];
  if (member.size < 4 || !CPakDirectory::BlobInFile(member.offset, member.size, pak.fileSize) ||
      !SeekToOffset(pak.file, member.offset + member.size - 4) ||
      !pak.file.Read(trailer, 4)) {
    return false;
  }
  size = uint32_t{trailer[0]} | uint32_t{trailer[1]} << 8 | uint32_t{trailer[2]} << 16 |
         uint32_t{trailer[3]} << 24;
  return true;
}

uint64_t StoredTotal(const Pak& pak) {
  uint64_t total = 0;
  for (const auto& member : pak.members) total += member.size;
  return total;
}

bool MakeFolders(const std::string& root, const std::vector<std::string>& parts) {
  std::string path = root;
  for (size_t i = 0; i + 1 < parts.size(); ++i) {
    path += "\\" + parts[i];
    if (!CreateDirectoryA(path.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
      Error("cannot create the folder %s", path.c_str());
      return false;
    }
  }
  return true;
}

// Writes `data` beside `output` and then moves it into place, so that a write that fails or is
// cut off never leaves `output` truncated or half written. Without `replace`, an `output` that
// exists by then is kept and the write fails.
bool WriteThenMove(const std::string& output, const std::string& data, bool replace) {
  const std::string temporary = TemporaryFor(output);
  CFileWin32 file;
  if (!file.OpenWrite(temporary.c_str(), true)) {
    Error("cannot create %s", temporary.c_str());
    return false;
  }
  const bool written = WriteAll(file, data, output);
  file.Close();
  if (!written ||
      !MoveFileExA(temporary.c_str(), output.c_str(), replace ? MOVEFILE_REPLACE_EXISTING : 0)) {
    if (written) Error(replace ? "cannot replace %s" : "cannot create %s", output.c_str());
    DeleteFileA(temporary.c_str());
    return false;
  }
  return true;
}

bool WriteNewFile(const std::string& path, const std::string& data, bool force) {
  if (!force && GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES) {
    Error("%s exists (use --force to overwrite)", path.c_str());
    return false;
  }
  return WriteThenMove(path, data, force);
}

// The folder part of a path ("" when it has none), Shift-JIS aware.
std::string FolderOf(const std::string& path) {
  size_t cut = std::string::npos;
  for (size_t i = 0; i < path.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(path[i]);
    if (IsLead(c) && i + 1 < path.size()) {
      ++i;
    } else if (c == '\\' || c == '/' || c == ':') {
      cut = i;
    }
  }
  if (cut == std::string::npos) return "";
  return path[cut] == ':' ? path.substr(0, cut + 1) : path.substr(0, cut);
}

std::string FileNameOf(const std::string& path) {
  const std::string folder = FolderOf(path);
  if (folder.empty()) return path;
  return path.substr(folder.size() + (folder.back() == ':' ? 0 : 1));
}

bool HasPakExtension(const std::string& path) {
  if (path.size() <= 4 || path[path.size() - 4] != '.') return false;
  std::string extension = path.substr(path.size() - 3);
  for (char& c : extension) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return extension == "pak";
}

}  // namespace

int CreateArchive(const std::string& folderArgument, const Options& options) {
  const std::string folder = StripTrailingSeparators(folderArgument);
  const DWORD attributes = GetFileAttributesA(folder.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    Error("%s is not a folder", folder.c_str());
    return kFailed;
  }
  const std::string output = options.output.empty() ? folder + ".pak" : options.output;
  std::vector<Input> inputs;
  if (!Collect(folder, "", inputs)) return kFailed;

  std::vector<std::string> names;
  uint64_t total = 0;
  for (const auto& input : inputs) {
    if (!CPakWriter::IsStorableName(input.name)) {
      Error("%s: the name is longer than %u bytes", input.name.c_str(),
            static_cast<unsigned>(CPakWriter::kMaxNameField - 1));
      return kFailed;
    }
    if (input.size >= 0xFFFFFFFFu) {
      Error("%s: files of 4 GiB and more cannot be packed", input.path.c_str());
      return kFailed;
    }
    names.push_back(input.name);
    total += input.size;
  }
  const uint64_t directorySize = CPakWriter::DirectorySize(names);
  uint64_t offset = CPakWriter::kHeaderSize + directorySize;
  if (offset > 0xFFFFFFFFu) {
    Error("too many files for one archive");
    return kFailed;
  }

  // Written beside the output and moved over it at the end: a failed run leaves an existing
  // archive as it was.
  const std::string temporary = TemporaryFor(output);
  CFileWin32 file;
  if (!file.OpenWrite(temporary.c_str(), true)) {
    Error("cannot create %s", temporary.c_str());
    return kFailed;
  }
  auto fail = [&]() {
    file.Close();
    DeleteFileA(temporary.c_str());
    return kFailed;
  };
  // The directory is written last, when the blobs' offsets are known.
  if (!WriteAll(file, std::string(static_cast<size_t>(offset), '\0'), output)) return fail();
  std::vector<CPakWriter::Member> members;
  Progress progress("packing", total, options.quiet);
  for (size_t i = 0; i < inputs.size(); ++i) {
    std::string contents, blob;
    if (!ReadWholeFile(inputs[i].path, contents)) {
      Error("cannot read %s", inputs[i].path.c_str());
      return fail();
    }
    if (!CPakWriter::MakeBlob(contents.data(), contents.size(), options.level, blob)) {
      Error("cannot compress %s", inputs[i].path.c_str());
      return fail();
    }
    if (offset + blob.size() > 0xFFFFFFFFu) {
      Error("the archive would reach 4 GiB; pack fewer files");
      return fail();
    }
    if (!WriteAll(file, blob, output)) return fail();
    members.push_back({inputs[i].name, static_cast<uint32_t>(offset), static_cast<uint32_t>(blob.size())});
    offset += blob.size();
    progress.Advance(contents.size(), i + 1, inputs.size());
  }
  if (!file.Seek(0, FILE_BEGIN) ||
      !WriteAll(file, CPakWriter::ArchiveHeader(static_cast<uint32_t>(directorySize)), output) ||
      !WriteAll(file, CPakWriter::Directory(members), output)) {
    return fail();
  }
  file.Close();
  if (!MoveFileExA(temporary.c_str(), output.c_str(), MOVEFILE_REPLACE_EXISTING)) {
    Error("cannot replace %s", output.c_str());
    DeleteFileA(temporary.c_str());
    return kFailed;
  }
  if (!options.quiet) {
    std::fprintf(stderr, "packtool: %s: %zu files, %llu bytes\n", output.c_str(), inputs.size(),
                 static_cast<unsigned long long>(offset));
  }
  return kOk;
}

int CreateSingle(const std::string& path, const Options& options) {
  const std::string name = FileNameOf(path);
  if (!CPakWriter::IsStorableName(name)) {
    Error("%s: the name is empty or longer than %u bytes", path.c_str(),
          static_cast<unsigned>(CPakWriter::kMaxNameField - 1));
    return kFailed;
  }
  std::string contents, single;
  if (!ReadWholeFile(path, contents)) {
    Error("cannot read %s", path.c_str());
    return kFailed;
  }
  if (!CPakWriter::BuildSingle(name, contents, options.level, single)) {
    Error("cannot compress %s", path.c_str());
    return kFailed;
  }
  std::string folder = options.output.empty() ? FolderOf(path) : StripTrailingSeparators(options.output);
  const std::string output =
      (folder.empty() ? "" : (folder.back() == ':' ? folder : folder + "\\")) +
      CPakWriter::SingleFileName(name);
  if (!WriteThenMove(output, single, true)) return kFailed;
  if (!options.quiet) std::fprintf(stderr, "packtool: %s\n", output.c_str());
  return kOk;
}

int List(const std::string& path, const Options&) {
  Pak pak;
  if (!OpenPak(path, pak)) return kFailed;
  int result = kOk;
  std::printf("%12s %12s  %s\n", "stored", "unpacked", "name");
  for (const auto& member : pak.members) {
    uint32_t stated = 0;
    if (StatedSize(pak, member, stated)) {
      std::printf("%12lu %12lu  %s\n", static_cast<unsigned long>(member.size),
                  static_cast<unsigned long>(stated), member.name.c_str());
    } else {
      std::printf("%12lu %12s  %s\n", static_cast<unsigned long>(member.size), "damaged",
                  member.name.c_str());
      result = kFailed;
    }
  }
  return result;
}

int Verify(const std::string& path, const Options& options) {
  Pak pak;
  if (!OpenPak(path, pak)) return kFailed;
  int bad = 0;
  Progress progress("verifying", StoredTotal(pak), options.quiet);
  for (size_t i = 0; i < pak.members.size(); ++i) {
    std::string data, why;
    if (!LoadMember(pak, pak.members[i], data, why)) {
      Error("%s: member %s %s", path.c_str(), pak.members[i].name.c_str(), why.c_str());
      ++bad;
    }
    progress.Advance(pak.members[i].size, i + 1, pak.members.size());
  }
  if (bad) return kFailed;
  if (!options.quiet) std::fprintf(stderr, "packtool: %s: %zu members ok\n", path.c_str(), pak.members.size());
  return kOk;
}

int Extract(const std::string& path, const Options& options) {
  Pak pak;
  if (!OpenPak(path, pak)) return kFailed;
  std::string target = options.output;
  if (target.empty()) {
    if (pak.archive) {
      // The archive stands for the folder it is named after.
      target = path;
      if (HasPakExtension(target)) {
        target.resize(target.size() - 4);
      } else {
        target += ".files";
      }
    } else {
      target = FolderOf(path);
      if (target.empty()) target = ".";
    }
  }
  target = StripTrailingSeparators(target);
  if (!CreateDirectoryA(target.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
    Error("cannot create the folder %s", target.c_str());
    return kFailed;
  }
  int bad = 0;
  Progress progress("extracting", StoredTotal(pak), options.quiet);
  for (size_t i = 0; i < pak.members.size(); ++i) {
    const Member& member = pak.members[i];
    std::string data, why;
    if (!IsSafeMemberName(member.name)) {
      Error("%s: member %s would land outside %s; skipped", path.c_str(), member.name.c_str(),
            target.c_str());
      ++bad;
    } else if (!LoadMember(pak, member, data, why)) {
      Error("%s: member %s %s", path.c_str(), member.name.c_str(), why.c_str());
      ++bad;
    } else {
      const auto parts = Components(member.name);
      std::string out = target;
      for (const auto& part : parts) out += "\\" + part;
      if (!MakeFolders(target, parts) || !WriteNewFile(out, data, options.force)) ++bad;
    }
    progress.Advance(member.size, i + 1, pak.members.size());
  }
  return bad ? kFailed : kOk;
}

int Run(const std::vector<std::string>& args) {
  Options options;
  std::vector<std::string> positional;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "-h" || arg == "--help") {
      std::fputs(kHelpText, stdout);
      return kOk;
    }
    if (arg == "-f" || arg == "--force") {
      options.force = true;
    } else if (arg == "-q" || arg == "--quiet") {
      options.quiet = true;
    } else if (arg == "-l" || arg == "--level" || arg == "-o" || arg == "--output") {
      if (i + 1 >= args.size()) {
        Error("%s needs a value (see --help)", arg.c_str());
        return kUsage;
      }
      const std::string& value = args[++i];
      if (arg == "-o" || arg == "--output") {
        options.output = value;
      } else if (value.size() == 1 && value[0] >= '0' && value[0] <= '9') {
        options.level = value[0] - '0';
      } else {
        Error("the level must be 0..9, not %s", value.c_str());
        return kUsage;
      }
    } else if (arg.size() > 1 && arg[0] == '-') {
      Error("unknown option %s (see --help)", arg.c_str());
      return kUsage;
    } else {
      positional.push_back(arg);
    }
  }
  if (positional.size() != 2) {
    Error(positional.empty() ? "no command given (see --help)"
                             : "expected one command and one path (see --help)");
    return kUsage;
  }
  const std::string& command = positional[0];
  const std::string& path = positional[1];
  if (command == "create") return CreateArchive(path, options);
  if (command == "single") return CreateSingle(path, options);
  if (command == "list") return List(path, options);
  if (command == "extract") return Extract(path, options);
  if (command == "verify") return Verify(path, options);
  Error("unknown command %s (see --help)", command.c_str());
  return kUsage;
}

}  // namespace PackTool
