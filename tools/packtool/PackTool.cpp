#include "PackTool.h"

#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <zlib.h>

#include "Base/File/CNormalFile.h"
#include "Base/File/CPakDirectory.h"
#include "Base/File/CPakWriter.h"
#include "Base/File/CReplacingWriter.h"
#include "Base/File/CZip.h"
#include "Base/File/CZipSingleFile.h"
#include "Base/File/FilePaths.h"
#include "Platform/Bytes.h"
#include "Platform/Win32.h"
#include "tools/packtool/BlobPacker.h"
#include "tools/packtool/BlobScramble.h"
#include "tools/packtool/InOrderPool.h"
#include "tools/packtool/InputFile.h"
#include "tools/packtool/WriteBehind.h"

namespace PackTool {

namespace {

using Marrowstone::Base::File::CNormalFile;
using Marrowstone::Base::File::CPakDirectory;
using Marrowstone::Base::File::CPakWriter;
using Marrowstone::Base::File::CReplacingWriter;
using Marrowstone::Base::File::CZip;
using Marrowstone::Base::File::CZipSingleFile;
namespace Paths = Marrowstone::Base::File::Paths;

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
    "  -j, --jobs N    create, extract: threads to use, 1..32 (default: one per processor);\n"
    "                  the archive is the same whatever the number\n"
    "  -q, --quiet     no progress line\n"
    "  -h, --help      this text\n"
    "\n"
    "exit codes: 0 done, 1 failed (unreadable or damaged input, write error), 2 usage error\n";

// Inputs of at least this many bytes get a progress line on stderr.
constexpr uint64_t kProgressThreshold = uint64_t{16} << 20;
// Bytes read or written at a time: memory stays the same whatever the sizes.
constexpr uint32_t kChunk = uint32_t{1} << 20;
// Stored members of at least this many bytes are unpacked and written on two threads.
constexpr uint32_t kWriteBehindFrom = uint32_t{4} << 20;
// A directory longer than this is taken for damage, not allocated.
constexpr uint32_t kMaxDirectory = uint32_t{64} << 20;

// Names and paths go out with their control bytes escaped.
std::string Shown(const std::string& text) { return Marrowstone::Bytes::EscapeControls(text); }

void Error(const char* format, ...) {
  std::fputs("packtool: ", stderr);
  va_list args;
  va_start(args, format);
  std::vfprintf(stderr, format, args);
  va_end(args);
  std::fputc('\n', stderr);
}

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
    Error("cannot read the folder %s", Shown(folder).c_str());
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
  const DWORD error = GetLastError();
  FindClose(search);
  if (error != ERROR_NO_MORE_FILES) {
    Error("cannot read the folder %s (error %lu)", Shown(folder).c_str(), static_cast<unsigned long>(error));
    return false;
  }
  std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) { return a.name < b.name; });
  for (const auto& entry : found) {
    const std::string path = folder + "\\" + entry.name;
    const std::string name = prefix.empty() ? entry.name : prefix + "\\" + entry.name;
    // Windows takes such a name for the device, in every folder: it cannot be read as a file.
    if (Paths::IsDeviceName(entry.name)) {
      Error("%s: the name is a device name on Windows; rename the file", Shown(path).c_str());
      return false;
    }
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

// A short description of why a file cannot be written or replaced.
std::string Why(DWORD error) {
  switch (error) {
    case ERROR_BAD_DEV_TYPE: return "a device, not a file";
    case ERROR_INVALID_PARAMETER:
    case 433: return "not a regular file";  // ERROR_NO_SUCH_DEVICE, which some headers lack
    case ERROR_ACCESS_DENIED: return "access denied (a folder, a read-only file, or no permission)";
    case ERROR_ALREADY_EXISTS:
    case ERROR_FILE_EXISTS: return "it exists";
    case ERROR_PATH_NOT_FOUND: return "folder not found";
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return "the disk is full";
    case ERROR_SHARING_VIOLATION: return "in use by another program";
    default: return "error " + std::to_string(error);
  }
}

// Splits a member name into its folder components (Shift-JIS aware; '\' and '/' separate).
std::vector<std::string> Components(const std::string& name) {
  std::vector<std::string> parts(1);
  for (size_t i = 0; i < name.size(); i += Marrowstone::Bytes::CharLength(name, i)) {
    const char c = name[i];
    if (c == '\\' || c == '/') {
      parts.emplace_back();
    } else {
      parts.back().append(name, i, Marrowstone::Bytes::CharLength(name, i));
    }
  }
  return parts;
}

// A member name that stays below the target folder and names a file there: no drive, no root,
// no "." or ".." and no empty component, no control bytes, and no device name ("nul.txt",
// "COM1") in any component. A component of dots and spaces alone ("...", ".. ") is refused as
// well: Windows drops a component's trailing dots and spaces, which can leave "..".
bool IsSafeMemberName(const std::string& name) {
  if (name.empty() || name.find(':') != std::string::npos) return false;
  for (unsigned char c : name) {
    if (c < 0x20 || c == 0x7F) return false;
  }
  for (const auto& part : Components(name)) {
    if (part.find_first_not_of(". ") == std::string::npos) return false;
    if (Paths::IsDeviceName(part)) return false;
  }
  return true;
}

// Compresses `input` into a blob written at `offset` of `out`: a zlib stream, the uncompressed
// size, the first bytes scrambled (which needs the blob's size, so they are written last). The
// blob's size goes to `blobSize`, the bytes read to `read`; false with `why` set.
bool PackBlob(InputFile& input, int level, CReplacingWriter& out, uint64_t offset, uint32_t& blobSize,
              uint64_t& read, std::string& why) {
  z_stream stream = {};
  if (deflateInit(&stream, level) != Z_OK) {
    why = "cannot start the compression";
    return false;
  }
  std::vector<unsigned char> in(kChunk), buffer(kChunk);
  unsigned char head[kScrambled];
  uint64_t total = 0;
  bool ok = true;
  auto emit = [&](const unsigned char* bytes, uint32_t count) {
    for (uint32_t i = 0; i < count && total + i < kScrambled; ++i) head[total + i] = bytes[i];
    if (offset + total + count > 0xFFFFFFFFu) {
      why = "the archive would reach 4 GiB; pack fewer or smaller files";
      return false;
    }
    if (!out.Write(bytes, count)) {
      why = "cannot write " + out.TemporaryPath() + ": " + Why(out.Error());
      return false;
    }
    total += count;
    return true;
  };
  read = 0;
  bool finished = false;
  while (ok && !finished) {
    uint32_t got = 0;
    if (!input.ReadSome(in.data(), kChunk, got)) {
      why = "cannot be read (error " + std::to_string(GetLastError()) + ")";
      ok = false;
      break;
    }
    read += got;
    if (read >= 0xFFFFFFFFu) {
      why = "files of 4 GiB and more cannot be packed";
      ok = false;
      break;
    }
    stream.next_in = in.data();
    stream.avail_in = got;
    const int flush = got == 0 ? Z_FINISH : Z_NO_FLUSH;
    do {
      stream.next_out = buffer.data();
      stream.avail_out = kChunk;
      const int result = deflate(&stream, flush);
      if (result == Z_STREAM_ERROR) {
        why = "cannot be compressed";
        ok = false;
        break;
      }
      if (!emit(buffer.data(), kChunk - stream.avail_out)) {
        ok = false;
        break;
      }
      finished = result == Z_STREAM_END;
    } while (stream.avail_out == 0 && !finished);
  }
  deflateEnd(&stream);
  if (!ok) return false;
  unsigned char trailer[4];
  Marrowstone::Bytes::StoreLe32(trailer, static_cast<uint32_t>(read));
  if (!emit(trailer, 4)) return false;
  const auto size = static_cast<uint32_t>(total);
  const uint32_t headSize = std::min<uint32_t>(size, kScrambled);
  Scramble(head, 0, headSize, size);
  if (!out.SeekTo(offset) || !out.Write(head, headSize) || !out.SeekTo(offset + total)) {
    why = "cannot write " + out.TemporaryPath() + ": " + Why(out.Error());
    return false;
  }
  blobSize = size;
  return true;
}

// One member of an opened pak: its name and where its blob lies.
struct Member {
  std::string name;
  uint32_t offset = 0;
  uint32_t size = 0;
};

// An opened ".pak" file.
struct Pak {
  InputFile file;
  uint64_t fileSize = 0;
  bool archive = false;
  std::vector<Member> members;
};

// Opens `path` and reads its directory (or, through the framework's reader, the single file's
// entry). Damage is reported and fails the open; nothing is allocated beyond what the file's
// size allows.
bool OpenPak(const std::string& path, Pak& pak) {
  if (Paths::HasDeviceComponent(path) || !pak.file.Open(path)) {
    const DWORD error = Paths::HasDeviceComponent(path) ? ERROR_BAD_DEV_TYPE : GetLastError();
    Error("cannot open %s: %s", Shown(path).c_str(), Why(error).c_str());
    return false;
  }
  pak.fileSize = pak.file.Size();
  unsigned char header[CPakDirectory::kHeaderSize];
  if (pak.fileSize < sizeof header || !pak.file.ReadExactly(header, sizeof header)) {
    Error("%s: too short for a pak file", Shown(path).c_str());
    return false;
  }
  uint32_t length = 0;
  if (CPakDirectory::IsSingleHeader(header, length)) {
    CNormalFile single;
    CZipSingleFile::SingleHeader entry;
    Member member;
    if (single.Load(path.c_str()) != 1 || !CZipSingleFile::ReadEntry(single, entry, member.offset, member.size)) {
      Error("%s: damaged (the single file's header or name field)", Shown(path).c_str());
      return false;
    }
    member.name = entry.name;
    if (member.name.empty()) {
      Error("%s: damaged (the single file's name field is empty)", Shown(path).c_str());
      return false;
    }
    pak.members.push_back(member);
    return true;
  }
  if (!CPakDirectory::IsArchiveHeader(header, length)) {
    Error("%s: not a pak file (unknown magic)", Shown(path).c_str());
    return false;
  }
  pak.archive = true;
  if (length == 0 || length > pak.fileSize - sizeof header || length > kMaxDirectory) {
    Error("%s: damaged (directory of %lu bytes in a file of %llu bytes)", Shown(path).c_str(),
          static_cast<unsigned long>(length), static_cast<unsigned long long>(pak.fileSize));
    return false;
  }
  std::vector<unsigned char> directory(length, 0);
  if (!pak.file.ReadExactly(directory.data(), length)) {
    Error("%s: cannot read the directory", Shown(path).c_str());
    return false;
  }
  uint32_t position = 0;
  for (;;) {
    CPakDirectory::Entry entry;
    const auto status = CPakDirectory::Next(directory.data(), length, position, entry);
    if (status == CPakDirectory::Status::End) break;
    if (status == CPakDirectory::Status::Damaged) {
      Error("%s: damaged directory (entry at byte %lu runs past its end, or no end mark)",
            Shown(path).c_str(), static_cast<unsigned long>(position));
      return false;
    }
    if (status == CPakDirectory::Status::Rejected) {
      Error("%s: damaged directory entry before byte %lu (name too long or not terminated)",
            Shown(path).c_str(), static_cast<unsigned long>(position));
      return false;
    }
    pak.members.push_back({std::string(entry.name, entry.nameLength), entry.offset, entry.size});
  }
  return true;
}

// The size a member states, read from its blob's last four bytes.
bool StatedSize(Pak& pak, const Member& member, uint32_t& size) {
  unsigned char trailer[4];
  if (member.size <= 4 || !CPakDirectory::BlobInFile(member.offset, member.size, pak.fileSize) ||
      !pak.file.SeekTo(uint64_t{member.offset} + member.size - 4) || !pak.file.ReadExactly(trailer, 4)) {
    return false;
  }
  // A blob of up to 36 bytes has its trailer among the scrambled bytes.
  Scramble(trailer, member.size - 4, 4, member.size);
  size = Marrowstone::Bytes::LoadLe32(trailer);
  return true;
}

// Unpacks one member in pieces, each handed to `sink` (none for a check only); `why` tells what
// is wrong when it fails. Memory does not depend on the member's size.
template <typename Sink>
bool UnpackMember(Pak& pak, const Member& member, Sink sink, std::string& why) {
  if (!CPakDirectory::BlobInFile(member.offset, member.size, pak.fileSize)) {
    why = "lies outside the file";
    return false;
  }
  uint32_t stated = 0;
  if (!StatedSize(pak, member, stated)) {
    why = member.size <= 4 ? "is too short (damaged data)" : "cannot be read";
    return false;
  }
  const uint32_t streamSize = member.size - 4;
  if (stated == 0xFFFFFFFFu || uint64_t{stated} > uint64_t{streamSize} * CZip::kMaxRatio) {
    why = "does not unpack to its stated size (damaged data)";
    return false;
  }
  if (!pak.file.SeekTo(member.offset)) {
    why = "cannot be read";
    return false;
  }
  z_stream stream = {};
  if (inflateInit(&stream) != Z_OK) {
    why = "cannot start the decompression";
    return false;
  }
  // Buffers no larger than the member needs: most members are small.
  std::vector<unsigned char> in(std::min(kChunk, streamSize));
  const auto outSize = static_cast<uint32_t>(std::min<uint64_t>(kChunk, uint64_t{stated} + 1));
  std::vector<unsigned char> buffer(outSize);
  uint32_t consumed = 0;   // stream bytes read so far
  uint64_t produced = 0;
  bool ended = false, ok = true;
  while (ok && !ended && consumed < streamSize) {
    const uint32_t count = std::min(kChunk, streamSize - consumed);
    if (!pak.file.ReadExactly(in.data(), count)) {
      why = "cannot be read";
      ok = false;
      break;
    }
    if (consumed < kScrambled) Scramble(in.data(), consumed, count, member.size);
    consumed += count;
    stream.next_in = in.data();
    stream.avail_in = count;
    while (ok && !ended && (stream.avail_in > 0 || stream.avail_out == 0)) {
      stream.next_out = buffer.data();
      stream.avail_out = outSize;
      const int result = inflate(&stream, Z_NO_FLUSH);
      const uint32_t made = outSize - stream.avail_out;
      produced += made;
      if ((result != Z_OK && result != Z_STREAM_END && result != Z_BUF_ERROR) || produced > stated ||
          (result == Z_BUF_ERROR && stream.avail_in > 0)) {
        why = "does not unpack to its stated size (damaged data)";
        ok = false;
        break;
      }
      if (made > 0 && !sink(buffer.data(), made)) {
        why = "cannot be written";
        ok = false;
        break;
      }
      ended = result == Z_STREAM_END;
      if (result == Z_BUF_ERROR) break;
    }
  }
  inflateEnd(&stream);
  if (ok && (!ended || produced != stated)) {
    why = "does not unpack to its stated size (damaged data)";
    ok = false;
  }
  return ok;
}

uint64_t StoredTotal(const Pak& pak) {
  uint64_t total = 0;
  for (const auto& member : pak.members) total += member.size;
  return total;
}

// Makes the folders of a member below `root`. Every folder on the way must be a folder of its
// own: a link (to a folder elsewhere) or anything else in the way fails, so that nothing is
// written outside the target.
bool MakeFolders(const std::string& root, const std::vector<std::string>& parts) {
  std::string path = root;
  for (size_t i = 0; i + 1 < parts.size(); ++i) {
    path += "\\" + parts[i];
    if (!CreateDirectoryA(path.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
      Error("cannot create the folder %s", Shown(path).c_str());
      return false;
    }
    const DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY) ||
        (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
      Error("%s is a link or no folder; nothing is written through it", Shown(path).c_str());
      return false;
    }
  }
  return true;
}

// Whether a path exists as a link (which is replaced, never written through).
bool IsLink(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

// Unpacks a member into a new file beside `output` and moves it into place, so that a write that
// fails or is cut off never leaves `output` truncated or half written. Without `force`, an
// `output` that exists (by then) is kept and this fails.
bool ExtractTo(Pak& pak, const Member& member, const std::string& output, bool force, std::string& why) {
  if (!force && GetFileAttributesA(output.c_str()) != INVALID_FILE_ATTRIBUTES) {
    why = "exists (use --force to overwrite): " + output;
    return false;
  }
  if (IsLink(output)) {
    // The link goes; what it points to is never written.
    if (!DeleteFileA(output.c_str())) {
      why = "is a link that cannot be removed: " + output;
      return false;
    }
  }
  CReplacingWriter writer;
  if (!writer.Begin(output)) {
    why = "cannot be written to " + output + ": " + Why(writer.Error());
    return false;
  }
  auto sink = [&writer](const unsigned char* bytes, uint32_t count) { return writer.Write(bytes, count); };
  bool unpacked = false;
  if (member.size < kWriteBehindFrom) {
    unpacked = UnpackMember(pak, member, sink, why);
  } else {
    // A big member is written on a thread of its own while the next bytes are unpacked.
    WriteBehind behind(writer);
    auto queue = [&behind](const unsigned char* bytes, uint32_t count) { return behind.Write(bytes, count); };
    unpacked = UnpackMember(pak, member, queue, why);
    if (!behind.Finish() && unpacked) {
      why = "cannot be written";
      unpacked = false;
    }
  }
  if (!unpacked) {
    if (writer.Error() != ERROR_SUCCESS) why += " (" + Why(writer.Error()) + ")";
    return false;
  }
  if (!writer.Commit(force)) {
    why = "cannot be written to " + output + ": " + Why(writer.Error());
    return false;
  }
  return true;
}

// The folder part of a path ("" when it has none), Shift-JIS aware.
std::string FolderOf(const std::string& path) {
  size_t cut = std::string::npos;
  for (size_t i = 0; i < path.size(); i += Marrowstone::Bytes::CharLength(path, i)) {
    const char c = path[i];
    if (c == '\\' || c == '/' || c == ':') cut = i;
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

// Starts the output: refused when it is a device or anything but a regular file.
bool BeginOutput(CReplacingWriter& writer, const std::string& output) {
  if (writer.Begin(output)) return true;
  Error("cannot write %s: %s", Shown(output).c_str(), Why(writer.Error()).c_str());
  return false;
}

}  // namespace

int CreateArchive(const std::string& folderArgument, const Options& options) {
  const std::string folder = StripTrailingSeparators(folderArgument);
  const DWORD attributes = GetFileAttributesA(folder.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    Error("%s is not a folder", Shown(folder).c_str());
    return kFailed;
  }
  const std::string output = options.output.empty() ? folder + ".pak" : options.output;
  // Before any work: an output that cannot be replaced is refused at once.
  if (const DWORD error = CReplacingWriter::CheckTarget(output)) {
    Error("cannot write %s: %s", Shown(output).c_str(), Why(error).c_str());
    return kFailed;
  }
  std::vector<Input> inputs;
  if (!Collect(folder, "", inputs)) return kFailed;

  std::vector<std::string> names;
  uint64_t total = 0;
  for (const auto& input : inputs) {
    if (!CPakWriter::IsStorableName(input.name)) {
      Error("%s: the name is longer than %u bytes", Shown(input.name).c_str(),
            static_cast<unsigned>(CPakWriter::kMaxNameField - 1));
      return kFailed;
    }
    if (input.size >= 0xFFFFFFFFu) {
      Error("%s: files of 4 GiB and more cannot be packed", Shown(input.path).c_str());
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

  // Written beside the output and moved over it at the end: a failed or interrupted run leaves
  // an existing archive as it was, and no new file behind.
  CReplacingWriter writer;
  if (!BeginOutput(writer, output)) return kFailed;
  // The directory is written last, when the blobs' offsets are known.
  if (!writer.SeekTo(offset)) {
    Error("cannot write %s: %s", Shown(writer.TemporaryPath()).c_str(), Why(writer.Error()).c_str());
    return kFailed;
  }
  // Compressed on every processor (or as many threads as asked); the archive is the same.
  Progress progress("packing", total, options.quiet);
  std::vector<std::string> paths;
  for (const auto& input : inputs) paths.push_back(input.path);
  BlobPacker packer(options.level, options.jobs);
  std::vector<uint32_t> sizes;
  BlobPacker::Failure failure;
  const auto advance = [&](uint64_t bytes, size_t done) { progress.Advance(bytes, done, inputs.size()); };
  const uint64_t firstBlob = offset;
  if (!packer.Pack(paths, writer, offset, sizes, failure, advance)) {
    const std::string reason = failure.error ? Why(failure.error) : "";
    if (failure.member == BlobPacker::kNoMember) {
      Error("cannot write %s: %s", Shown(output).c_str(), reason.c_str());
    } else {
      Error("%s: %s%s%s", Shown(inputs[failure.member].path).c_str(), Shown(failure.why).c_str(),
            reason.empty() ? "" : ": ", reason.c_str());
    }
    return kFailed;
  }
  std::vector<CPakWriter::Member> members;
  uint64_t blobOffset = firstBlob;
  for (size_t i = 0; i < inputs.size(); ++i) {
    members.push_back({inputs[i].name, static_cast<uint32_t>(blobOffset), sizes[i]});
    blobOffset += sizes[i];
  }
  const std::string header = CPakWriter::ArchiveHeader(static_cast<uint32_t>(directorySize));
  const std::string directory = CPakWriter::Directory(members);
  if (!writer.SeekTo(0) || !writer.Write(header.data(), static_cast<uint32_t>(header.size())) ||
      !writer.Write(directory.data(), static_cast<uint32_t>(directory.size()))) {
    Error("cannot write %s: %s", Shown(writer.TemporaryPath()).c_str(), Why(writer.Error()).c_str());
    return kFailed;
  }
  if (!writer.Commit()) {
    Error("cannot replace %s: %s", Shown(output).c_str(), Why(writer.Error()).c_str());
    return kFailed;
  }
  if (!options.quiet) {
    std::fprintf(stderr, "packtool: %s: %zu files, %llu bytes\n", Shown(output).c_str(), inputs.size(),
                 static_cast<unsigned long long>(offset));
  }
  return kOk;
}

int CreateSingle(const std::string& path, const Options& options) {
  const std::string name = FileNameOf(path);
  if (!CPakWriter::IsStorableName(name)) {
    Error("%s: the name is empty or longer than %u bytes", Shown(path).c_str(),
          static_cast<unsigned>(CPakWriter::kMaxNameField - 1));
    return kFailed;
  }
  if (Paths::IsDeviceName(name)) {
    Error("%s: the name is a device name on Windows, not a file", Shown(path).c_str());
    return kFailed;
  }
  InputFile input;
  if (!input.Open(path)) {
    Error("cannot read %s: %s", Shown(path).c_str(), Why(GetLastError()).c_str());
    return kFailed;
  }
  std::string folder = options.output.empty() ? FolderOf(path) : StripTrailingSeparators(options.output);
  const std::string output =
      (folder.empty() ? "" : (folder.back() == ':' ? folder : folder + "\\")) +
      CPakWriter::SingleFileName(name);
  CReplacingWriter writer;
  if (!BeginOutput(writer, output)) return kFailed;
  // The header states the blob's size: written again once it is known.
  std::string header = CPakWriter::SingleHeader(name, 0);
  const auto blobOffset = static_cast<uint32_t>(header.size());
  uint32_t blobSize = 0;
  uint64_t read = 0;
  std::string why;
  if (!writer.Write(header.data(), blobOffset) ||
      !PackBlob(input, options.level, writer, blobOffset, blobSize, read, why)) {
    Error("%s: %s", Shown(path).c_str(), why.empty() ? Why(writer.Error()).c_str() : Shown(why).c_str());
    return kFailed;
  }
  header = CPakWriter::SingleHeader(name, blobSize);
  if (!writer.SeekTo(0) || !writer.Write(header.data(), static_cast<uint32_t>(header.size())) ||
      !writer.Commit()) {
    Error("cannot write %s: %s", Shown(output).c_str(), Why(writer.Error()).c_str());
    return kFailed;
  }
  if (!options.quiet) std::fprintf(stderr, "packtool: %s\n", Shown(output).c_str());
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
                  static_cast<unsigned long>(stated), Shown(member.name).c_str());
    } else {
      std::printf("%12lu %12s  %s\n", static_cast<unsigned long>(member.size), "damaged",
                  Shown(member.name).c_str());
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
  auto discard = [](const unsigned char*, uint32_t) { return true; };
  for (size_t i = 0; i < pak.members.size(); ++i) {
    std::string why;
    if (!UnpackMember(pak, pak.members[i], discard, why)) {
      Error("%s: member %s %s", Shown(path).c_str(), Shown(pak.members[i].name).c_str(), why.c_str());
      ++bad;
    }
    progress.Advance(pak.members[i].size, i + 1, pak.members.size());
  }
  if (bad) return kFailed;
  if (!options.quiet) {
    std::fprintf(stderr, "packtool: %s: %zu members ok\n", Shown(path).c_str(), pak.members.size());
  }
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
  if (Paths::IsDeviceName(FileNameOf(target))) {
    Error("cannot create the folder %s: %s", Shown(target).c_str(), Why(ERROR_BAD_DEV_TYPE).c_str());
    return kFailed;
  }
  if (!CreateDirectoryA(target.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
    Error("cannot create the folder %s", Shown(target).c_str());
    return kFailed;
  }
  int bad = 0;
  Progress progress("extracting", StoredTotal(pak), options.quiet);
  // Members are unpacked on every processor (or as many threads as asked), each thread reading
  // through its own handle of the archive; results are reported in member order.
  const unsigned workers = static_cast<unsigned>(std::min<size_t>(
      options.jobs ? options.jobs : BlobPacker::DefaultWorkers(), std::max<size_t>(pak.members.size(), 1)));
  std::vector<std::unique_ptr<Pak>> readers;
  for (unsigned w = 0; workers > 1 && w < workers; ++w) {
    readers.push_back(std::make_unique<Pak>());
    if (!readers.back()->file.Open(path)) {
      Error("cannot open %s: %s", Shown(path).c_str(), Why(GetLastError()).c_str());
      return kFailed;
    }
    readers.back()->fileSize = pak.fileSize;
  }
  // A member whose file or folders meet those of an earlier one waits until every earlier
  // member is done, so that clashes end as they would one after the other. Keys ignore case, as
  // Windows does.
  const auto key = [](const std::string& text) {
    std::string folded = text;
    for (size_t i = 0; i < folded.size(); i += Marrowstone::Bytes::CharLength(folded, i)) {
      if (folded[i] >= 'A' && folded[i] <= 'Z') folded[i] = static_cast<char>(folded[i] - 'A' + 'a');
    }
    return folded;
  };
  std::set<std::string> files, folders;
  using Outcome = std::pair<bool, std::string>;
  InOrderPool<Outcome> pool(workers, 2 * size_t{workers} + 1);
  for (size_t i = 0; i < pak.members.size(); ++i) {
    const Member& member = pak.members[i];
    const auto finish = [&, i](Outcome& outcome) {
      if (!outcome.first) {
        Error("%s: member %s %s", Shown(path).c_str(), Shown(pak.members[i].name).c_str(),
              Shown(outcome.second).c_str());
        ++bad;
      }
      progress.Advance(pak.members[i].size, i + 1, pak.members.size());
    };
    if (!IsSafeMemberName(member.name)) {
      const bool device = Paths::HasDeviceComponent(member.name);
      const std::string why = device ? "names a device on Windows (nul, con, aux, prn, com1-9, lpt1-9); skipped"
                                     : "would land outside " + target + " or has control bytes; skipped";
      pool.Submit([why](unsigned) { return Outcome(false, why); }, finish);
      continue;
    }
    const auto parts = Components(member.name);
    std::string out = target;
    std::vector<std::string> memberFolders;
    for (size_t p = 0; p < parts.size(); ++p) {
      if (p > 0) memberFolders.push_back(key(out));
      out += "\\" + parts[p];
    }
    bool clash = files.count(key(out)) > 0 || folders.count(key(out)) > 0;
    for (const auto& folder : memberFolders) clash = clash || files.count(folder) > 0;
    if (clash) pool.Drain();
    files.insert(key(out));
    folders.insert(memberFolders.begin(), memberFolders.end());
    // Folders are made here, in member order (a failure is reported at once).
    if (!MakeFolders(target, parts)) {
      pool.Submit([](unsigned) { return Outcome(true, ""); }, [&, i](Outcome&) {
        ++bad;
        progress.Advance(pak.members[i].size, i + 1, pak.members.size());
      });
      continue;
    }
    pool.Submit(
        [&, i, out](unsigned worker) {
          Outcome outcome(true, "");
          outcome.first = ExtractTo(readers.empty() ? pak : *readers[worker], pak.members[i], out, options.force,
                                    outcome.second);
          return outcome;
        },
        finish);
  }
  pool.Drain();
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
    } else if (arg == "-j" || arg == "--jobs") {
      const std::string value = i + 1 < args.size() ? args[++i] : "";
      char* end = nullptr;
      const long count = value.empty() ? 0 : std::strtol(value.c_str(), &end, 10);
      if (value.empty() || *end != '\0' || count < 1 || count > static_cast<long>(BlobPacker::kMaxWorkers)) {
        Error("%s needs a number of threads, 1..%u (see --help)", arg.c_str(), BlobPacker::kMaxWorkers);
        return kUsage;
      }
      options.jobs = static_cast<unsigned>(count);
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
        Error("the level must be 0..9, not %s", Shown(value).c_str());
        return kUsage;
      }
    } else if (arg.size() > 1 && arg[0] == '-') {
      Error("unknown option %s (see --help)", Shown(arg).c_str());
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
  Error("unknown command %s (see --help)", Shown(command).c_str());
  return kUsage;
}

}  // namespace PackTool
