// Fuzz target: the loaders the setup uses on disk. The input is written as an archive and as a
// single compressed file in a folder of its own, then members are loaded through CFile, which
// finds them through CZipArchiveFile and CZipSingleFile and reads their blobs with LoadBlob.
// Nothing may read or write out of bounds, or allocate beyond what the file's size allows.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <string>

#include "Base/File/CFile.h"
#include "Platform/Win32.h"

namespace {

using Marrowstone::Base::File::CFile;

// The folder of this process's inputs, as a Windows path under Z: (made once).
const std::string& Folder() {
  static const std::string folder = [] {
    const std::string posix = "/tmp/ms-fuzz-loader-" + std::to_string(getpid());
    std::string windows = "Z:" + posix;
    for (char& c : windows) {
      if (c == '/') c = '\\';
    }
    CreateDirectoryA(windows.c_str(), nullptr);
    // Each run removes its files; the folder goes when the fuzzer ends.
    static const std::string* const kept = new std::string(windows);  // outlives the statics
    std::atexit([] { RemoveDirectoryA(kept->c_str()); });
    return windows;
  }();
  return folder;
}

bool Write(const std::string& path, const uint8_t* data, size_t size) {
  HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  const bool ok = size == 0 || WriteFile(file, data, static_cast<DWORD>(size), &written, nullptr);
  CloseHandle(file);
  return ok;
}

void LoadAndRead(const std::string& path) {
  CFile file;
  if (file.Load(path.c_str()) != 1) return;
  const uint32_t size = file.GetSize();
  unsigned char buffer[256];
  // Reads from the start, the middle and past the end.
  file.Read(buffer, 1, sizeof buffer);
  if (size > 2) file.Seek(static_cast<int32_t>(size / 2), 0);
  file.Read(buffer, 1, sizeof buffer);
  file.Seek(0, 2);
  file.Read(buffer, 1, 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  const std::string& folder = Folder();
  // As an archive "pack.pak": members of the folder "pack".
  if (Write(folder + "\\pack.pak", data, size)) {
    for (const char* member : {"a.txt", "init.ini", "sub\\b.txt", "A.TXT"}) LoadAndRead(folder + "\\pack\\" + member);
  }
  DeleteFileA((folder + "\\pack.pak").c_str());
  // As the single compressed file of "init.ini".
  if (Write(folder + "\\init105110105.pak", data, size)) LoadAndRead(folder + "\\init.ini");
  DeleteFileA((folder + "\\init105110105.pak").c_str());
  return 0;
}
