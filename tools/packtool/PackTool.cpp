#include "PackTool.h"

#include <algorithm>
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
#include "tools/common/ToolCommandLine.h"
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
using Marrowstone::Tools::kDone;
using Marrowstone::Tools::kFailed;
using Marrowstone::Tools::kWrongUse;
using Marrowstone::Tools::ToolConsole;
namespace Paths = Marrowstone::Base::File::Paths;
namespace Tools = Marrowstone::Tools;

const char kLevelKeys[] = "level best fast 0 1 2 3 4 5 6 7 8 9";

const Tools::ToolSpec kTool = {
    "packtool",
    "Makes, lists, extracts and verifies pak archives and single compressed files.",
    {
        {"create", "create [OPTIONS] FOLDER",
         "Packs every file below FOLDER into one archive, FOLDER.pak beside the folder unless\n"
         "-o names it. Members are named by their path below FOLDER. The archive being\n"
         "written is never packed into itself. -x PATTERN leaves out the files and folders\n"
         "whose path below FOLDER, or whose own name, matches (repeatable).\n",
         1, 1, "output force exclude jobs level best fast 0 1 2 3 4 5 6 7 8 9"},
        {"single", "single [OPTIONS] FILE",
         "Compresses FILE into a single compressed file in the folder of FILE, or in the\n"
         "folder -o names. The output's name is made from the input's: the base name, then\n"
         "the decimal value of each byte of the extension (as a signed byte), then \".pak\":\n"
         "init.ini -> init105110105.pak, README -> README.pak. The framework finds the file\n"
         "by that name.\n",
         1, 1, "output force level best fast 0 1 2 3 4 5 6 7 8 9"},
        {"list", "list [OPTIONS] PAK [MEMBER-OR-PATTERN...]",
         "Shows each member (or the chosen ones): stored size, unpacked size, name.\n", 1, SIZE_MAX, ""},
        {"extract", "extract [OPTIONS] PAK [MEMBER-OR-PATTERN...]",
         "Unpacks every member (or the chosen ones) into a new folder named after the archive\n"
         "(data.pak -> data, beside it), or into the folder -o names. The default folder must\n"
         "not exist yet (-f extracts into it all the same). Files that exist are not\n"
         "overwritten: with any such clash nothing is extracted, unless -f is given.\n",
         1, SIZE_MAX, "output force jobs"},
        {"verify", "verify [OPTIONS] PAK",
         "Checks that every member unpacks to its stated size, and that extract would take\n"
         "its name (no device name, nothing outside the target folder).\n",
         1, 1, ""},
    },
    {{"output", 'o', true},
     {"force", 'f', false},
     {"exclude", 'x', true},
     {"jobs", 'j', true},
     {"level", 'l', true},
     {"best", 0, false},
     {"fast", 0, false},
     {"", '0', false}, {"", '1', false}, {"", '2', false}, {"", '3', false}, {"", '4', false},
     {"", '5', false}, {"", '6', false}, {"", '7', false}, {"", '8', false}, {"", '9', false}},
    "  -o, --output PATH  create: the archive; single, extract: the folder to write in\n"
    "                     (created when missing)\n"
    "  -f, --force        replace an existing output (create, single), overwrite files (extract)\n"
    "  -x, --exclude PAT  create: leave out what matches (wildcards * and ?)\n"
    "  -j, --jobs N       create, extract: threads to use, 1..32 (default: one per\n"
    "                     processor); the archive is the same whatever the number\n"
    "  -l, --level N      zlib compression level 0..9 (default 6, zlib's own); -0 .. -9\n"
    "                     alike; --best is -9, --fast is -1\n",
    "Members and patterns: names below the archive's folder, '\\' or '/' between folders;\n"
    "* and ? match any characters (also across folders), letters without case. A name or\n"
    "pattern that matches no member is an error. Progress is shown (by bytes) only when\n"
    "standard error is a terminal; the last line is a summary (\"320 files, 47.1 MB -> 21.5 MB\").\n",
};

// Bytes read or written at a time: memory stays the same whatever the sizes.
constexpr uint32_t kChunk = uint32_t{1} << 20;
// Stored members of at least this many bytes are unpacked and written on two threads.
constexpr uint32_t kWriteBehindFrom = uint32_t{4} << 20;
// A directory longer than this is taken for damage, not allocated.
constexpr uint32_t kMaxDirectory = uint32_t{64} << 20;
// zlib's own default level.
constexpr int kDefaultLevel = 6;

// Names and paths go out with their control bytes escaped.
std::string Shown(const std::string& text) { return Marrowstone::Bytes::EscapeControls(text); }

// The console of the running command.
ToolConsole* g_Console = nullptr;

// "packtool: path: what (reason)".
void Problem(const std::string& path, const std::string& what, const std::string& reason = "") {
  g_Console->Problem(path, what, reason);
}

// A progress line on a terminal, by bytes, rewritten when the percentage changes.
class Progress final : public ReadCounter {
 public:
  Progress(const char* what, uint64_t total, bool shown) : m_What(what), m_Total(total), m_Shown(shown) {}
  ~Progress() { End(); }
  void Advance(uint64_t bytes) {
    if (!m_Shown) return;
    m_Done += bytes;
    const int percent = static_cast<int>(m_Total ? std::min<uint64_t>(m_Done * 100 / m_Total, 100) : 100);
    if (percent == m_Percent) return;
    m_Percent = percent;
    g_Console->Progress(std::string(m_What) + " " + std::to_string(percent) + "% (" +
                        Tools::SizeText(std::min(m_Done, m_Total)) + " of " + Tools::SizeText(m_Total) + ")");
  }
  void Count(uint64_t bytes) override { Advance(bytes); }
  void End() {
    if (m_Shown) g_Console->EndProgress();
    m_Shown = false;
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
    case ERROR_ACCESS_DENIED: return "access denied: a folder, a read-only file, or no permission";
    case ERROR_ALREADY_EXISTS:
    case ERROR_FILE_EXISTS: return "it exists";
    case ERROR_FILE_NOT_FOUND: return "no such file";
    case ERROR_PATH_NOT_FOUND: return "no such folder";
    case ERROR_DIRECTORY: return "not a folder";
    case ERROR_FILENAME_EXCED_RANGE: return "the path is too long";
    case ERROR_INVALID_NAME: return "not a valid name";
    case ERROR_WRITE_PROTECT: return "the medium is write-protected";
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return "the disk is full, or the file-size limit is reached";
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

// The full path of `path`, letters folded, for comparing two paths ("" when it has none).
std::string Identity(const std::string& path) {
  char buffer[MAX_PATH * 2];
  const DWORD length = GetFullPathNameA(path.c_str(), sizeof buffer, buffer, nullptr);
  if (length == 0 || length >= sizeof buffer) return "";
  std::string full(buffer, length);
  for (size_t i = 0; i < full.size(); i += Marrowstone::Bytes::CharLength(full, i)) {
    if (full[i] >= 'A' && full[i] <= 'Z') full[i] = static_cast<char>(full[i] - 'A' + 'a');
    if (full[i] == '/') full[i] = '\\';
  }
  return full;
}

// What to leave out while collecting.
struct Leaving {
  std::vector<std::string> patterns;  // -x: matched against the member name and the own name
  std::string output;                 // Identity() of the archive being written
  size_t excluded = 0;
};

bool IsExcluded(const Leaving& leaving, const std::string& name, const std::string& ownName) {
  for (const auto& pattern : leaving.patterns) {
    if (Tools::WildcardMatch(pattern, name) || Tools::WildcardMatch(pattern, ownName)) return true;
  }
  return false;
}

// Every file below `folder`, depth first, names sorted byte-wise at each level so that the same
// folder always gives the same archive.
bool Collect(const std::string& folder, const std::string& prefix, Leaving& leaving, std::vector<Input>& inputs) {
  WIN32_FIND_DATAA data;
  HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &data);
  if (search == INVALID_HANDLE_VALUE) {
    Problem(folder, "cannot read the folder", Why(GetLastError()));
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
    Problem(folder, "cannot read the folder", Why(error));
    return false;
  }
  std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) { return a.name < b.name; });
  for (const auto& entry : found) {
    const std::string path = folder + "\\" + entry.name;
    const std::string name = prefix.empty() ? entry.name : prefix + "\\" + entry.name;
    if (IsExcluded(leaving, name, entry.name)) {
      ++leaving.excluded;
      continue;
    }
    if (!entry.folder && !leaving.output.empty() && Identity(path) == leaving.output) continue;
    // Windows takes such a name for the device, in every folder: it cannot be read as a file.
    if (Paths::IsDeviceName(entry.name)) {
      Problem(path, "the name is a device name on Windows; rename the file or leave it out with -x");
      return false;
    }
    if (entry.folder) {
      if (!Collect(path, name, leaving, inputs)) return false;
    } else {
      inputs.push_back({name, path, entry.size});
    }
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
    Problem(path, "cannot open", Why(error));
    return false;
  }
  pak.fileSize = pak.file.Size();
  unsigned char header[CPakDirectory::kHeaderSize];
  if (pak.fileSize < sizeof header || !pak.file.ReadExactly(header, sizeof header)) {
    Problem(path, "too short for a pak file");
    return false;
  }
  uint32_t length = 0;
  if (CPakDirectory::IsSingleHeader(header, length)) {
    CNormalFile single;
    CZipSingleFile::SingleHeader entry;
    Member member;
    if (single.Load(path.c_str()) != 1 || !CZipSingleFile::ReadEntry(single, entry, member.offset, member.size)) {
      Problem(path, "damaged (the single file's header or name field)");
      return false;
    }
    member.name = entry.name;
    if (member.name.empty()) {
      Problem(path, "damaged (the single file's name field is empty)");
      return false;
    }
    pak.members.push_back(member);
    return true;
  }
  if (!CPakDirectory::IsArchiveHeader(header, length)) {
    Problem(path, "not a pak file (unknown magic)");
    return false;
  }
  pak.archive = true;
  if (length == 0 || length > pak.fileSize - sizeof header || length > kMaxDirectory) {
    Problem(path, "damaged (directory of " + std::to_string(length) + " bytes in a file of " +
                      std::to_string(pak.fileSize) + " bytes)");
    return false;
  }
  std::vector<unsigned char> directory(length, 0);
  if (!pak.file.ReadExactly(directory.data(), length)) {
    Problem(path, "cannot read the directory", Why(GetLastError()));
    return false;
  }
  uint32_t position = 0;
  for (;;) {
    CPakDirectory::Entry entry;
    const auto status = CPakDirectory::Next(directory.data(), length, position, entry);
    if (status == CPakDirectory::Status::End) break;
    if (status == CPakDirectory::Status::Damaged) {
      Problem(path, "damaged directory (entry at byte " + std::to_string(position) +
                        " runs past its end, or no end mark)");
      return false;
    }
    if (status == CPakDirectory::Status::Rejected) {
      Problem(path, "damaged directory entry before byte " + std::to_string(position) +
                        " (name too long or not terminated)");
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

// Makes the folders of a member below `root`. Every folder on the way must be a folder of its
// own: a link (to a folder elsewhere) or anything else in the way fails, so that nothing is
// written outside the target.
bool MakeFolders(const std::string& root, const std::vector<std::string>& parts) {
  std::string path = root;
  for (size_t i = 0; i + 1 < parts.size(); ++i) {
    path += "\\" + parts[i];
    if (!CreateDirectoryA(path.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
      Problem(path, "cannot create the folder", Why(GetLastError()));
      return false;
    }
    const DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY) ||
        (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
      Problem(path, "is a link or no folder; nothing is written through it");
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
    why = "exists (-f overwrites)";
    return false;
  }
  if (IsLink(output)) {
    // The link goes; what it points to is never written.
    if (!DeleteFileA(output.c_str())) {
      why = "is a link that cannot be removed";
      return false;
    }
  }
  CReplacingWriter writer;
  if (!writer.Begin(output)) {
    why = "cannot be written (" + Why(writer.Error()) + ")";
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
    why = "cannot be written (" + Why(writer.Error()) + ")";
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

// Creates the missing folders of `folder` (parents first), noting each one made in `made`.
bool EnsureFolder(const std::string& folder, std::vector<std::string>& made) {
  if (folder.empty() || (folder.size() == 2 && folder[1] == ':')) return true;
  const DWORD attributes = GetFileAttributesA(folder.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return true;
    Problem(folder, "cannot create the folder", "a file of that name exists");
    return false;
  }
  const std::string parent = FolderOf(folder);
  if (parent != folder && !EnsureFolder(parent, made)) return false;
  if (!CreateDirectoryA(folder.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
    Problem(folder, "cannot create the folder", Why(GetLastError()));
    return false;
  }
  made.push_back(folder);
  return true;
}

// Removes the folders EnsureFolder made (when they are still empty), last first.
void RemoveMade(const std::vector<std::string>& made) {
  for (auto it = made.rbegin(); it != made.rend(); ++it) RemoveDirectoryA(it->c_str());
}

bool Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// Before any work: an output that cannot be replaced, or that exists (without -f), is refused
// at once (reported).
bool MayWrite(const std::string& output, bool force) {
  if (const DWORD error = CReplacingWriter::CheckTarget(output)) {
    Problem(output, "cannot be written", Why(error));
    return false;
  }
  if (!force && Exists(output)) {
    Problem(output, "exists already (-f replaces it)");
    return false;
  }
  return true;
}

// An output written beside its place and moved there at the end, with the folders made for it:
// a failed run removes both.
class NewOutput {
 public:
  // Makes `folder` (what it lacks of it) and begins `output`; false, reported and with nothing
  // left behind, otherwise.
  bool Begin(const std::string& folder, const std::string& output) {
    if (!EnsureFolder(folder, m_Made)) return false;
    if (writer.Begin(output)) return true;
    Problem(output, "cannot be written", Why(writer.Error()));
    Fail();
    return false;
  }
  // Abandons the output and removes the folders made for it.
  int Fail() {
    writer.Abandon();
    RemoveMade(m_Made);
    return kFailed;
  }

  CReplacingWriter writer;

 private:
  std::vector<std::string> m_Made;
};

struct Options {
  int level = kDefaultLevel;
  std::string output;
  bool force = false;
  bool quiet = false;
  bool verbose = false;
  std::vector<std::string> excludes;
  bool progress = false;  // a progress line (terminal, neither -q nor -v)
  unsigned jobs = 0;      // create, extract: threads; 0 for one per processor
};

// The options of a parsed command line; false (wrong use reported) for a bad level.
bool ReadOptions(const Tools::ParsedCommandLine& parsed, Options& options) {
  for (const auto& [key, value] : parsed.options) {
    if (key == "level") {
      if (value.size() != 1 || value[0] < '0' || value[0] > '9') {
        Tools::WrongUse(*g_Console, "the level must be 0..9, not '" + Shown(value) + "'");
        return false;
      }
      options.level = value[0] - '0';
    } else if (key.size() == 1 && key[0] >= '0' && key[0] <= '9') {
      options.level = key[0] - '0';
    } else if (key == "best") {
      options.level = 9;
    } else if (key == "fast") {
      options.level = 1;
    } else if (key == "output") {
      if (value.empty()) {
        Tools::WrongUse(*g_Console, "option '-o' needs a path, not an empty text");
        return false;
      }
      options.output = value;
    } else if (key == "force") {
      options.force = true;
    } else if (key == "exclude") {
      options.excludes.push_back(value);
    } else if (key == "jobs") {
      char* end = nullptr;
      const long count = value.empty() ? 0 : std::strtol(value.c_str(), &end, 10);
      if (value.empty() || *end != '\0' || count < 1 || count > static_cast<long>(BlobPacker::kMaxWorkers)) {
        Tools::WrongUse(*g_Console, "the number of threads must be 1.." + std::to_string(BlobPacker::kMaxWorkers) +
                                        ", not '" + Shown(value) + "'");
        return false;
      }
      options.jobs = static_cast<unsigned>(count);
    }
  }
  options.quiet = parsed.quiet;
  options.verbose = parsed.verbose;
  options.progress = !parsed.quiet && !parsed.verbose && g_Console->ErrIsTerminal();
  return true;
}

// Reports a failed write of `output` by the user's path and the system's reason, or a failed
// read of `input` by `why`.
void ReportPackFailure(const CReplacingWriter& writer, const std::string& output, const std::string& input,
                       const std::string& why) {
  if (writer.Error() != ERROR_SUCCESS) {
    Problem(output, "cannot be written", Why(writer.Error()));
  } else {
    Problem(input, why);
  }
}

int CreateArchive(const std::string& folderArgument, const Options& options) {
  const std::string folder = StripTrailingSeparators(folderArgument);
  const DWORD attributes = GetFileAttributesA(folder.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    Problem(folder, "cannot be packed", Why(GetLastError()));
    return kFailed;
  }
  if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    Problem(folder, "is not a folder (single packs one file)");
    return kFailed;
  }
  const std::string output = options.output.empty() ? folder + ".pak" : options.output;
  if (!MayWrite(output, options.force)) return kFailed;
  Leaving leaving;
  leaving.patterns = options.excludes;
  leaving.output = Identity(output);
  std::vector<Input> inputs;
  if (!Collect(folder, "", leaving, inputs)) return kFailed;

  std::vector<std::string> names;
  uint64_t total = 0;
  for (const auto& input : inputs) {
    if (!CPakWriter::IsStorableName(input.name)) {
      Problem(input.path, "the name below the folder is longer than " +
                              std::to_string(CPakWriter::kMaxNameField - 1) + " bytes");
      return kFailed;
    }
    if (input.size >= 0xFFFFFFFFu) {
      Problem(input.path, "files of 4 GiB and more cannot be packed");
      return kFailed;
    }
    names.push_back(input.name);
    total += input.size;
  }
  const uint64_t directorySize = CPakWriter::DirectorySize(names);
  uint64_t offset = CPakWriter::kHeaderSize + directorySize;
  if (offset > 0xFFFFFFFFu) {
    Problem(folder, "too many files for one archive");
    return kFailed;
  }

  // Written beside the output and moved over it at the end: a failed or interrupted run leaves
  // an existing archive as it was, and no new file behind.
  NewOutput out;
  if (!out.Begin(FolderOf(output), output)) return kFailed;
  CReplacingWriter& writer = out.writer;
  const auto fail = [&out] { return out.Fail(); };
  // The directory is written last, when the blobs' offsets are known.
  if (!writer.SeekTo(offset)) {
    Problem(output, "cannot be written", Why(writer.Error()));
    return fail();
  }
  // Compressed on every processor (or as many threads as asked); the archive is the same.
  Progress progress("packing", total, options.progress);
  std::vector<std::string> paths;
  for (const auto& input : inputs) paths.push_back(input.path);
  BlobPacker packer(options.level, options.jobs);
  std::vector<uint32_t> sizes;
  BlobPacker::Failure failure;
  size_t named = 0;
  const auto advance = [&](uint64_t bytes, size_t done) {
    progress.Advance(bytes);
    for (; options.verbose && named < done; ++named) g_Console->Out(Shown(inputs[named].name) + "\n");
  };
  const uint64_t firstBlob = offset;
  if (!packer.Pack(paths, writer, offset, sizes, failure, advance)) {
    progress.End();
    const std::string reason = failure.error ? Why(failure.error) : "";
    if (failure.member == BlobPacker::kNoMember) {
      Problem(output, "cannot be written", reason);
    } else {
      Problem(inputs[failure.member].path, failure.why, reason);
    }
    return fail();
  }
  std::vector<CPakWriter::Member> members;
  uint64_t blobOffset = firstBlob;
  for (size_t i = 0; i < inputs.size(); ++i) {
    members.push_back({inputs[i].name, static_cast<uint32_t>(blobOffset), sizes[i]});
    blobOffset += sizes[i];
  }
  progress.End();
  const std::string header = CPakWriter::ArchiveHeader(static_cast<uint32_t>(directorySize));
  const std::string directory = CPakWriter::Directory(members);
  if (!writer.SeekTo(0) || !writer.Write(header.data(), static_cast<uint32_t>(header.size())) ||
      !writer.Write(directory.data(), static_cast<uint32_t>(directory.size())) || !writer.Commit(options.force)) {
    Problem(output, writer.Error() == ERROR_ALREADY_EXISTS ? "appeared meanwhile; kept (-f replaces it)"
                                                           : "cannot be written",
            writer.Error() == ERROR_ALREADY_EXISTS ? "" : Why(writer.Error()));
    return fail();
  }
  if (!options.quiet) {
    g_Console->Summary(inputs.size(), total, offset,
                       leaving.excluded ? " (" + std::to_string(leaving.excluded) + " left out by -x)" : "");
  }
  return kDone;
}

int CreateSingle(const std::string& path, const Options& options) {
  const std::string name = FileNameOf(path);
  if (!CPakWriter::IsStorableName(name)) {
    Problem(path, "the name is empty or longer than " + std::to_string(CPakWriter::kMaxNameField - 1) + " bytes");
    return kFailed;
  }
  if (Paths::IsDeviceName(name)) {
    Problem(path, "the name is a device name on Windows, not a file");
    return kFailed;
  }
  InputFile input;
  if (!input.Open(path)) {
    const DWORD error = GetLastError();
    const DWORD attributes = GetFileAttributesA(path.c_str());
    Problem(path, "cannot be read",
            attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)
                ? "a folder; create packs folders"
                : Why(error));
    return kFailed;
  }
  const std::string folder = options.output.empty() ? FolderOf(path) : StripTrailingSeparators(options.output);
  const std::string output =
      (folder.empty() ? "" : (folder.back() == ':' ? folder : folder + "\\")) + CPakWriter::SingleFileName(name);
  if (!MayWrite(output, options.force)) return kFailed;
  NewOutput out;
  if (!out.Begin(folder, output)) return kFailed;
  CReplacingWriter& writer = out.writer;
  const auto fail = [&out] { return out.Fail(); };
  // The header states the blob's size: written again once it is known.
  std::string header = CPakWriter::SingleHeader(name, 0);
  const auto blobOffset = static_cast<uint32_t>(header.size());
  uint32_t blobSize = 0;
  uint64_t read = 0;
  std::string why;
  Progress progress("packing", input.Size(), options.progress);
  input.CountOn(&progress);
  if (!writer.Write(header.data(), blobOffset)) {
    Problem(output, "cannot be written", Why(writer.Error()));
    return fail();
  }
  if (!PackBlob(input, options.level, writer, blobOffset, blobSize, read, why)) {
    ReportPackFailure(writer, output, path, why);
    return fail();
  }
  progress.End();
  header = CPakWriter::SingleHeader(name, blobSize);
  if (!writer.SeekTo(0) || !writer.Write(header.data(), static_cast<uint32_t>(header.size())) ||
      !writer.Commit(options.force)) {
    Problem(output, "cannot be written", Why(writer.Error()));
    return fail();
  }
  if (options.verbose) g_Console->Out(Shown(name) + "\n");
  if (!options.quiet) g_Console->Summary(1, read, uint64_t{blobOffset} + blobSize, " (" + Shown(output) + ")");
  return kDone;
}

// The members chosen by names or patterns (all without any); each pattern that chooses nothing
// is reported, and then this fails.
bool Choose(const std::string& path, const Pak& pak, const std::vector<std::string>& patterns,
            std::vector<const Member*>& chosen) {
  std::vector<bool> used(patterns.size(), false);
  for (const auto& member : pak.members) {
    bool take = patterns.empty();
    for (size_t i = 0; i < patterns.size(); ++i) {
      // A folder's name chooses everything below it.
      if (Tools::WildcardMatch(patterns[i], member.name) || Tools::WildcardMatch(patterns[i] + "\\*", member.name)) {
        used[i] = true;
        take = true;
      }
    }
    if (take) chosen.push_back(&member);
  }
  bool ok = true;
  for (size_t i = 0; i < patterns.size(); ++i) {
    if (!used[i]) {
      Problem(path, "no member matches '" + Shown(patterns[i]) + "'");
      ok = false;
    }
  }
  return ok;
}

uint64_t StoredTotal(const std::vector<const Member*>& members) {
  uint64_t total = 0;
  for (const Member* member : members) total += member->size;
  return total;
}

// Why extract refuses a member's name ("" when it takes it).
std::string RefusedName(const Member& member) {
  if (IsSafeMemberName(member.name)) return "";
  if (Paths::HasDeviceComponent(member.name)) return "names a device on Windows (nul, con, aux, prn, com1-9, lpt1-9)";
  return "would land outside the target folder, or has control bytes";
}

int List(const std::string& path, const std::vector<std::string>& patterns, const Options&) {
  Pak pak;
  if (!OpenPak(path, pak)) return kFailed;
  std::vector<const Member*> chosen;
  const bool allFound = Choose(path, pak, patterns, chosen);
  int result = allFound ? kDone : kFailed;
  std::string text;
  char line[64];
  std::snprintf(line, sizeof line, "%12s %12s  ", "stored", "unpacked");
  text += std::string(line) + "name\n";
  for (const Member* member : chosen) {
    uint32_t stated = 0;
    if (StatedSize(pak, *member, stated)) {
      std::snprintf(line, sizeof line, "%12lu %12lu  ", static_cast<unsigned long>(member->size),
                    static_cast<unsigned long>(stated));
    } else {
      std::snprintf(line, sizeof line, "%12lu %12s  ", static_cast<unsigned long>(member->size), "damaged");
      result = kFailed;
    }
    text += line + Shown(member->name) + "\n";
  }
  g_Console->Out(text);
  return result;
}

int Verify(const std::string& path, const Options& options) {
  Pak pak;
  if (!OpenPak(path, pak)) return kFailed;
  std::vector<const Member*> chosen;
  Choose(path, pak, {}, chosen);
  int bad = 0;
  Progress progress("verifying", StoredTotal(chosen), options.progress);
  pak.file.CountOn(&progress);
  uint64_t unpacked = 0;
  auto count = [&unpacked](const unsigned char*, uint32_t size) {
    unpacked += size;
    return true;
  };
  for (const Member* member : chosen) {
    std::string why;
    if (!UnpackMember(pak, *member, count, why)) {
      Problem(path, "member " + Shown(member->name) + " " + why);
      ++bad;
    } else if (const std::string refused = RefusedName(*member); !refused.empty()) {
      Problem(path, "member " + Shown(member->name) + " " + refused + "; extract would skip it");
      ++bad;
    } else if (options.verbose) {
      g_Console->Out(Shown(member->name) + "\n");
    }
  }
  progress.End();
  if (bad) {
    g_Console->Message(Shown(path) + ": " + std::to_string(bad) + " of " + std::to_string(chosen.size()) +
                       " members damaged or refused");
    return kFailed;
  }
  if (!options.quiet) g_Console->Summary(chosen.size(), StoredTotal(chosen), unpacked, ", all sound");
  return kDone;
}

// The members' output paths below `target`.
std::string OutputPath(const std::string& target, const Member& member) {
  std::string out = target;
  for (const auto& part : Components(member.name)) out += "\\" + part;
  return out;
}

int Extract(const std::string& path, const std::vector<std::string>& patterns, const Options& options) {
  Pak pak;
  if (!OpenPak(path, pak)) return kFailed;
  std::vector<const Member*> chosen;
  if (!Choose(path, pak, patterns, chosen)) return kFailed;
  std::string target = options.output;
  const bool defaultTarget = target.empty();
  if (defaultTarget) {
    // The archive stands for the folder it is named after: a new one beside it.
    target = path;
    if (HasPakExtension(target)) {
      target.resize(target.size() - 4);
    } else {
      target += ".files";
    }
  }
  target = StripTrailingSeparators(target);
  if (Paths::IsDeviceName(FileNameOf(target))) {
    Problem(target, "cannot create the folder", Why(ERROR_BAD_DEV_TYPE));
    return kFailed;
  }
  if (defaultTarget && !options.force && Exists(target)) {
    Problem(target, "exists already; name another folder with -o, or extract into it with -f");
    return kFailed;
  }
  // Clashes first, so that without -f nothing is overwritten and nothing half done.
  if (!options.force) {
    std::vector<std::string> clashes;
    for (const Member* member : chosen) {
      if (IsSafeMemberName(member->name) && Exists(OutputPath(target, *member))) clashes.push_back(member->name);
    }
    if (!clashes.empty()) {
      std::string some;
      for (size_t i = 0; i < clashes.size() && i < 3; ++i) some += (i ? ", " : "") + Shown(clashes[i]);
      if (clashes.size() > 3) some += ", ...";
      Problem(target, std::to_string(clashes.size()) + (clashes.size() == 1 ? " file exists" : " files exist") +
                          " already (" + some + "); nothing extracted (-f overwrites)");
      return kFailed;
    }
  }
  std::vector<std::string> made;
  if (!EnsureFolder(target, made)) return kFailed;
  int bad = 0;
  size_t done = 0;
  uint64_t unpacked = 0;
  Progress progress("extracting", StoredTotal(chosen), options.progress);
  // Members are unpacked on every processor (or as many threads as asked), each thread reading
  // through its own handle of the archive; results are reported in member order.
  const unsigned workers = static_cast<unsigned>(std::min<size_t>(
      options.jobs ? options.jobs : BlobPacker::DefaultWorkers(), std::max<size_t>(chosen.size(), 1)));
  std::vector<std::unique_ptr<Pak>> readers;
  for (unsigned w = 0; workers > 1 && w < workers; ++w) {
    readers.push_back(std::make_unique<Pak>());
    if (!readers.back()->file.Open(path)) {
      Problem(path, "cannot be read", Why(GetLastError()));
      if (done == 0) RemoveMade(made);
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
  // Whether the member was extracted; why not, when it was not (empty: already reported).
  using Outcome = std::pair<bool, std::string>;
  InOrderPool<Outcome> pool(workers, 2 * size_t{workers} + 1);
  for (const Member* member : chosen) {
    if (const std::string refused = RefusedName(*member); !refused.empty()) {
      pool.Submit([](unsigned) { return Outcome(false, ""); }, [&, member, refused](Outcome&) {
        Problem(path, "member " + Shown(member->name) + " " + refused + "; skipped");
        ++bad;
        progress.Advance(member->size);
      });
      continue;
    }
    const auto parts = Components(member->name);
    const std::string out = OutputPath(target, *member);
    std::string walked = target;
    std::vector<std::string> memberFolders;
    for (size_t p = 0; p + 1 < parts.size(); ++p) {
      walked += "\\" + parts[p];
      memberFolders.push_back(key(walked));
    }
    bool clash = files.count(key(out)) > 0 || folders.count(key(out)) > 0;
    for (const auto& folder : memberFolders) clash = clash || files.count(folder) > 0;
    if (clash) pool.Drain();
    files.insert(key(out));
    folders.insert(memberFolders.begin(), memberFolders.end());
    // Folders are made here, in member order (a failure is reported at once).
    if (!MakeFolders(target, parts)) {
      pool.Submit([](unsigned) { return Outcome(false, ""); }, [&, member](Outcome&) {
        ++bad;
        progress.Advance(member->size);
      });
      continue;
    }
    pool.Submit(
        [&, member, out](unsigned worker) {
          Outcome outcome(true, "");
          outcome.first = ExtractTo(readers.empty() ? pak : *readers[worker], *member, out, options.force,
                                    outcome.second);
          return outcome;
        },
        [&, member, out](Outcome& outcome) {
          if (!outcome.first) {
            Problem(out, outcome.second);
            ++bad;
          } else {
            ++done;
            uint32_t stated = 0;
            if (StatedSize(pak, *member, stated)) unpacked += stated;
            if (options.verbose) g_Console->Out(Shown(member->name) + "\n");
          }
          progress.Advance(member->size);
        });
  }
  pool.Drain();
  progress.End();
  if (done == 0) RemoveMade(made);
  if (bad) {
    g_Console->Message(Shown(path) + ": " + std::to_string(bad) + " of " + std::to_string(chosen.size()) +
                       " members not extracted");
    return kFailed;
  }
  if (!options.quiet) g_Console->Summary(done, StoredTotal(chosen), unpacked, " (in " + Shown(target) + ")");
  return kDone;
}

}  // namespace

int Run(const std::vector<std::string>& args, ToolConsole& console) {
  g_Console = &console;
  Tools::ParsedCommandLine parsed;
  if (const int code = Tools::ParseCommandLine(kTool, args, console, parsed); code >= 0) return code;
  Options options;
  if (!ReadOptions(parsed, options)) return kWrongUse;
  const std::string& path = parsed.operands[0];
  const std::vector<std::string> patterns(parsed.operands.begin() + 1, parsed.operands.end());
  if (parsed.command == "create") return CreateArchive(path, options);
  if (parsed.command == "single") return CreateSingle(path, options);
  if (parsed.command == "list") return List(path, patterns, options);
  if (parsed.command == "extract") return Extract(path, patterns, options);
  return Verify(path, options);
}

}  // namespace PackTool
