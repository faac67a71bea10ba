// File handles: CreateFileA dispositions and their errors, reading, writing, the file pointer,
// sizes and access rights.
#include "common/TestSupport.h"

namespace {

using TestSupport::TempDir;

// Wraps CreateFileA with no security attributes and no template file. A failed open returns
// INVALID_HANDLE_VALUE, not null, so callers compare against that.
HANDLE Open(const std::string& path, DWORD access, DWORD share, DWORD disposition,
            DWORD flags = FILE_ATTRIBUTE_NORMAL) {
  return CreateFileA(path.c_str(), access, share, nullptr, disposition, flags, nullptr);
}

// Records a test failure when the file cannot be read. The caller's comparison still runs and
// reports the mismatch as well.
std::string Contents(const std::string& path) {
  std::string bytes;
  EXPECT_TRUE(TestSupport::ReadFileBytes(path, bytes)) << path;
  return bytes;
}

TEST(FileHandles, WriteThenReadBack) {
  TempDir dir;
  const std::string path = dir / "data.bin";
  // The 11-byte string has a null in its middle, which checks that the content is written and read
  // by length and not as a C string.
  ASSERT_TRUE(TestSupport::WriteFileBytes(path, std::string("hello\0world", 11)));
  EXPECT_EQ(std::string("hello\0world", 11), Contents(path));
  // RemoveTree is also used here on a single file; the attribute lookup confirms that the file is
  // gone.
  EXPECT_TRUE(TestSupport::RemoveTree(path));
  EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(path.c_str()));
}

// Covers every disposition against a file that is present and one that is missing. Each case
// checks the last error, whether a handle came back, and the contents afterwards.
TEST(FileHandles, DispositionsOnExistingAndMissingFiles) {
  TempDir dir;
  const std::string existing = dir / "existing";
  const struct {
    DWORD disposition;
    bool exists;
    DWORD error;         // last error after the call (success or failure)
    bool succeeds;
    const char* after;   // contents afterwards; nullptr: no file
  } cases[] = {
      {CREATE_NEW, false, ERROR_SUCCESS, true, ""},
      {CREATE_NEW, true, ERROR_FILE_EXISTS, false, "old"},
      {CREATE_ALWAYS, false, ERROR_SUCCESS, true, ""},
      {CREATE_ALWAYS, true, ERROR_ALREADY_EXISTS, true, ""},
      {OPEN_EXISTING, false, ERROR_FILE_NOT_FOUND, false, nullptr},
      {OPEN_EXISTING, true, ERROR_SUCCESS, true, "old"},
      {OPEN_ALWAYS, false, ERROR_SUCCESS, true, ""},
      {OPEN_ALWAYS, true, ERROR_ALREADY_EXISTS, true, "old"},
      {TRUNCATE_EXISTING, false, ERROR_FILE_NOT_FOUND, false, nullptr},
      {TRUNCATE_EXISTING, true, ERROR_SUCCESS, true, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "disposition " << c.disposition << " exists " << c.exists);
    // Each case starts afresh: the delete fails harmlessly when no file is there, and "old" is
    // written back only when the case wants an existing file.
    DeleteFileA(existing.c_str());
    if (c.exists) {
      ASSERT_TRUE(TestSupport::WriteFileBytes(existing, "old"));
    }
    // Successful opens set the last error too. For example, CREATE_ALWAYS on an existing file
    // succeeds, reports ERROR_ALREADY_EXISTS, and leaves the contents "" because the file was
    // truncated.
    SetLastError(0xdeadbeef);
    HANDLE file = Open(existing, GENERIC_READ | GENERIC_WRITE, 0, c.disposition);
    EXPECT_EQ(c.error, GetLastError());
    EXPECT_EQ(c.succeeds, file != INVALID_HANDLE_VALUE);
    if (file != INVALID_HANDLE_VALUE) {
      EXPECT_TRUE(CloseHandle(file));
    }
    // A nullptr in the table means that no file may exist afterwards, which holds for the failed
    // OPEN_EXISTING and TRUNCATE_EXISTING on a missing file.
    if (c.after) {
      EXPECT_EQ(c.after, Contents(existing));
    } else {
      EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(existing.c_str()));
    }
  }
}

// Every case must fail with no handle and with its own error. Folders refuse every access except
// CREATE_NEW, which reports the name as taken.
TEST(FileHandles, OpenErrors) {
  TempDir dir;
  ASSERT_TRUE(CreateDirectoryA((dir / "d").c_str(), nullptr));
  ASSERT_TRUE(TestSupport::WriteFileBytes(dir / "file", "x"));
  const struct {
    std::string path;
    DWORD access, disposition, flags, error;
  } cases[] = {
      {dir / "d", GENERIC_READ, OPEN_EXISTING, 0, ERROR_ACCESS_DENIED},  // a folder
      {dir / "d", 0, OPEN_EXISTING, 0, ERROR_ACCESS_DENIED},
      {dir / "d", GENERIC_WRITE, CREATE_ALWAYS, 0, ERROR_ACCESS_DENIED},
      {dir / "d", GENERIC_READ, OPEN_ALWAYS, 0, ERROR_ACCESS_DENIED},
      {dir / "d", GENERIC_READ, CREATE_NEW, 0, ERROR_FILE_EXISTS},
      {dir / "FILE", GENERIC_READ, CREATE_NEW, 0, ERROR_FILE_EXISTS},  // any letter case
      {dir / "nope\\x", GENERIC_READ, OPEN_EXISTING, 0, ERROR_PATH_NOT_FOUND},
      {dir / "nope\\x", GENERIC_WRITE, CREATE_ALWAYS, 0, ERROR_PATH_NOT_FOUND},
      {dir / "file\\x", GENERIC_READ, OPEN_EXISTING, 0, ERROR_PATH_NOT_FOUND},
      {dir / "file\\", GENERIC_READ, OPEN_EXISTING, 0, ERROR_INVALID_NAME},
      {dir / "new\\", GENERIC_WRITE, CREATE_ALWAYS, 0, ERROR_INVALID_NAME},
      {dir / "x*", GENERIC_READ, CREATE_ALWAYS, 0, ERROR_INVALID_NAME},
      {dir / "x?", GENERIC_READ, OPEN_EXISTING, 0, ERROR_INVALID_NAME},
      {dir / "x|y", GENERIC_WRITE, CREATE_ALWAYS, 0, ERROR_INVALID_NAME},
      {dir / "x\"y", GENERIC_WRITE, CREATE_ALWAYS, 0, ERROR_INVALID_NAME},
      {dir / "file", GENERIC_WRITE, 0, 0, ERROR_INVALID_PARAMETER},
      {dir / "file", GENERIC_WRITE, 6, 0, ERROR_INVALID_PARAMETER},
      {"", GENERIC_READ, OPEN_EXISTING, 0, ERROR_PATH_NOT_FOUND},
      // An unmapped drive: a name in its root is not found as a file, deeper ones as paths.
      {"Q:\\x", GENERIC_WRITE, CREATE_ALWAYS, 0, ERROR_FILE_NOT_FOUND},
      {"Q:\\a\\b", GENERIC_READ, OPEN_EXISTING, 0, ERROR_PATH_NOT_FOUND},
      {"\\\\server\\share\\a", GENERIC_READ, OPEN_EXISTING, 0, ERROR_PATH_NOT_FOUND},
      {dir / std::string(MAX_PATH, 'z'), GENERIC_WRITE, CREATE_ALWAYS, 0, ERROR_FILENAME_EXCED_RANGE},
  };
  // The trace is cut to 80 characters so that the case with a name of MAX_PATH letters stays
  // readable.
  for (const auto& c : cases) {
    SCOPED_TRACE("open [" + c.path.substr(0, 80) + "]");
    SetLastError(0xdeadbeef);
    HANDLE file = Open(c.path, c.access, 0, c.disposition, c.flags);
    EXPECT_EQ(INVALID_HANDLE_VALUE, file);
    EXPECT_EQ(c.error, GetLastError());
    // Closing a handle that opened by mistake keeps the temporary folder removable.
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
  }
  SetLastError(0xdeadbeef);
  // A null name fails like the empty one, with ERROR_PATH_NOT_FOUND.
  EXPECT_EQ(INVALID_HANDLE_VALUE, CreateFileA(nullptr, GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
  EXPECT_EQ(static_cast<DWORD>(ERROR_PATH_NOT_FOUND), GetLastError());
}

TEST(FileHandles, SpecialOpens) {
  TempDir dir;
  // A folder opens with backup semantics.
  ASSERT_TRUE(CreateDirectoryA((dir / "d").c_str(), nullptr));
  // Without FILE_FLAG_BACKUP_SEMANTICS, the same folder is refused with ERROR_ACCESS_DENIED, as
  // OpenErrors shows.
  HANDLE folder = Open(dir / "d", GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS);
  ASSERT_NE(INVALID_HANDLE_VALUE, folder);
  EXPECT_TRUE(CloseHandle(folder));
  // The NUL device swallows writes.
  HANDLE nul = Open("nul", GENERIC_WRITE, 0, OPEN_EXISTING);
  ASSERT_NE(INVALID_HANDLE_VALUE, nul);
  DWORD written = 0;
  EXPECT_TRUE(WriteFile(nul, "abc", 3, &written, nullptr));
  EXPECT_EQ(3u, written);
  EXPECT_TRUE(CloseHandle(nul));
  // Attributes given at creation are kept.
  HANDLE created = Open(dir / "new", GENERIC_WRITE, 0, CREATE_NEW,
                        FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN);
  ASSERT_NE(INVALID_HANDLE_VALUE, created);
  EXPECT_TRUE(WriteFile(created, "ro", 2, &written, nullptr));  // this handle may still write
  EXPECT_TRUE(CloseHandle(created));
  // ARCHIVE is added to the attributes given at creation.
  EXPECT_EQ(static_cast<DWORD>(FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE),
            GetFileAttributesA((dir / "new").c_str()));
  EXPECT_EQ("ro", Contents(dir / "new"));
  // Clearing read-only matters because DeleteFileA refuses read-only files, as Files.DeleteErrors
  // shows.
  EXPECT_TRUE(SetFileAttributesA((dir / "new").c_str(), FILE_ATTRIBUTE_NORMAL));
  // A delete-on-close file lives as long as its handle.
  HANDLE temporary = Open(dir / "temporary", GENERIC_READ | GENERIC_WRITE, 0, CREATE_ALWAYS,
                          FILE_FLAG_DELETE_ON_CLOSE);
  ASSERT_NE(INVALID_HANDLE_VALUE, temporary);
  EXPECT_TRUE(WriteFile(temporary, "t", 1, &written, nullptr));
  EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesA((dir / "temporary").c_str()));
  EXPECT_TRUE(CloseHandle(temporary));
  // Once its only handle closes, the file no longer exists.
  EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA((dir / "temporary").c_str()));
  // A handle is signalled, as a file handle without pending I/O is.
  HANDLE file = Open(dir / "new", GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
  ASSERT_NE(INVALID_HANDLE_VALUE, file);
  // A timeout of 0 returns at once, so WAIT_OBJECT_0 means the handle was already signalled.
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(file, 0));
  EXPECT_TRUE(CloseHandle(file));
}

TEST(FileHandles, FilePointerAndSize) {
  TempDir dir;
  HANDLE file = Open(dir / "sp", GENERIC_READ | GENERIC_WRITE, 0, CREATE_ALWAYS);
  ASSERT_NE(INVALID_HANDLE_VALUE, file);
  DWORD done = 0;
  ASSERT_TRUE(WriteFile(file, "0123456789", 10, &done, nullptr));
  // After writing 10 bytes the pointer sits at 10. Moving 3 back from the end gives 10 - 3 = 7.
  EXPECT_EQ(10u, SetFilePointer(file, 0, nullptr, FILE_CURRENT));
  EXPECT_EQ(7u, SetFilePointer(file, -3, nullptr, FILE_END));

  SetLastError(0xdeadbeef);
  // 7 - 20 would be negative, so the call fails with ERROR_NEGATIVE_SEEK and the pointer stays at
  // 7.
  EXPECT_EQ(INVALID_SET_FILE_POINTER, SetFilePointer(file, -20, nullptr, FILE_CURRENT));
  EXPECT_EQ(static_cast<DWORD>(ERROR_NEGATIVE_SEEK), GetLastError());
  EXPECT_EQ(7u, SetFilePointer(file, 0, nullptr, FILE_CURRENT));  // unchanged
  SetLastError(0xdeadbeef);
  // Method 3 is none of FILE_BEGIN, FILE_CURRENT or FILE_END, so the call is refused.
  EXPECT_EQ(INVALID_SET_FILE_POINTER, SetFilePointer(file, 5, nullptr, 3));
  EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), GetLastError());

  // With the high part: 64-bit positions; a low part of 0xFFFFFFFF is told by the last error.
  LONG high = 1;
  // The high part 1 and low part 0 make position 2^32. The return value is the low half, 0, and
  // high still holds 1.
  EXPECT_EQ(0u, SetFilePointer(file, 0, &high, FILE_BEGIN));
  EXPECT_EQ(1, high);
  high = 0;
  SetLastError(0xdeadbeef);
  // High 0 and low -1 make position 0xFFFFFFFF, which is legal. Its low half equals
  // INVALID_SET_FILE_POINTER, so only NO_ERROR in the last error shows success.
  EXPECT_EQ(INVALID_SET_FILE_POINTER, SetFilePointer(file, -1, &high, FILE_BEGIN));
  EXPECT_EQ(static_cast<DWORD>(NO_ERROR), GetLastError());
  EXPECT_EQ(0, high);
  high = -1;
  SetLastError(0xdeadbeef);
  // High -1 and low -1 make -1 as a 64-bit value, which is a negative seek.
  EXPECT_EQ(INVALID_SET_FILE_POINTER, SetFilePointer(file, -1, &high, FILE_BEGIN));
  EXPECT_EQ(static_cast<DWORD>(ERROR_NEGATIVE_SEEK), GetLastError());
  // Past 2 GB without a high part.
  EXPECT_EQ(0x7FFFFFFFu, SetFilePointer(file, 0x7FFFFFFF, nullptr, FILE_BEGIN));
  // 0x7FFFFFFF + 0x7FFFFFFF = 0xFFFFFFFE, which still fits the 32-bit return without a high part.
  EXPECT_EQ(0xFFFFFFFEu, SetFilePointer(file, 0x7FFFFFFF, nullptr, FILE_CURRENT));

  // Reading past the end reads nothing and succeeds; writing past it extends the file.
  char buffer[8];
  // The file holds only 10 bytes, so this position lies past its end.
  EXPECT_EQ(100u, SetFilePointer(file, 100, nullptr, FILE_BEGIN));
  // done is preset to 99 to show that the read really sets it to 0.
  done = 99;
  EXPECT_TRUE(ReadFile(file, buffer, sizeof buffer, &done, nullptr));
  EXPECT_EQ(0u, done);
  // Writing one byte at offset 20 makes the file 21 bytes long.
  EXPECT_EQ(20u, SetFilePointer(file, 20, nullptr, FILE_BEGIN));
  EXPECT_TRUE(WriteFile(file, "z", 1, &done, nullptr));
  // sizeHigh is preset to 77 to show that GetFileSize writes the high part as 0.
  DWORD sizeHigh = 77;
  EXPECT_EQ(21u, GetFileSize(file, &sizeHigh));
  EXPECT_EQ(0u, sizeHigh);
  // A zero-length write succeeds and sets done to 0.
  EXPECT_TRUE(WriteFile(file, "", 0, &done, nullptr));
  EXPECT_EQ(0u, done);
  EXPECT_TRUE(FlushFileBuffers(file));
  // The bytes at offsets 2 to 4 are still the first write's "234".
  EXPECT_EQ(2u, SetFilePointer(file, 2, nullptr, FILE_BEGIN));
  EXPECT_TRUE(ReadFile(file, buffer, 3, &done, nullptr));
  EXPECT_EQ("234", std::string(buffer, done));
  EXPECT_TRUE(CloseHandle(file));

  // A closed handle is gone.
  SetLastError(0xdeadbeef);
  // The closed handle's value is used again: every call, including a second CloseHandle, fails
  // with ERROR_INVALID_HANDLE.
  EXPECT_EQ(INVALID_FILE_SIZE, GetFileSize(file, nullptr));
  EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_HANDLE), GetLastError());
  SetLastError(0xdeadbeef);
  EXPECT_EQ(INVALID_SET_FILE_POINTER, SetFilePointer(file, 0, nullptr, FILE_BEGIN));
  EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_HANDLE), GetLastError());
  SetLastError(0xdeadbeef);
  EXPECT_FALSE(ReadFile(file, buffer, 1, &done, nullptr));
  EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_HANDLE), GetLastError());
  SetLastError(0xdeadbeef);
  EXPECT_FALSE(WriteFile(file, buffer, 1, &done, nullptr));
  EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_HANDLE), GetLastError());
  SetLastError(0xdeadbeef);
  EXPECT_FALSE(FlushFileBuffers(file));
  EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_HANDLE), GetLastError());
  SetLastError(0xdeadbeef);
  EXPECT_FALSE(CloseHandle(file));
  EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_HANDLE), GetLastError());
}

TEST(FileHandles, AccessRights) {
  TempDir dir;
  const std::string path = dir / "f";
  ASSERT_TRUE(TestSupport::WriteFileBytes(path, "abc"));
  char buffer[4];
  // done is preset to 7 so that each refused call can be seen to reset it to 0.
  DWORD done = 7;

  HANDLE reader = Open(path, GENERIC_READ, 0, OPEN_EXISTING);
  ASSERT_NE(INVALID_HANDLE_VALUE, reader);
  SetLastError(0xdeadbeef);
  EXPECT_FALSE(WriteFile(reader, "x", 1, &done, nullptr));
  EXPECT_EQ(static_cast<DWORD>(ERROR_ACCESS_DENIED), GetLastError());
  EXPECT_EQ(0u, done);
  SetLastError(0xdeadbeef);
  // Flushing needs write access, so a read-only handle is refused.
  EXPECT_FALSE(FlushFileBuffers(reader));
  EXPECT_EQ(static_cast<DWORD>(ERROR_ACCESS_DENIED), GetLastError());
  EXPECT_TRUE(CloseHandle(reader));

  HANDLE writer = Open(path, GENERIC_WRITE, 0, OPEN_EXISTING);
  ASSERT_NE(INVALID_HANDLE_VALUE, writer);
  done = 7;
  SetLastError(0xdeadbeef);
  EXPECT_FALSE(ReadFile(writer, buffer, 1, &done, nullptr));
  EXPECT_EQ(static_cast<DWORD>(ERROR_ACCESS_DENIED), GetLastError());
  EXPECT_EQ(0u, done);
  EXPECT_TRUE(CloseHandle(writer));

  // No access at all still tells the size and moves the pointer.
  HANDLE query = Open(path, 0, 0, OPEN_EXISTING);
  ASSERT_NE(INVALID_HANDLE_VALUE, query);
  SetLastError(0xdeadbeef);
  EXPECT_FALSE(ReadFile(query, buffer, 1, &done, nullptr));
  EXPECT_EQ(static_cast<DWORD>(ERROR_ACCESS_DENIED), GetLastError());
  EXPECT_EQ(3u, GetFileSize(query, nullptr));
  EXPECT_EQ(2u, SetFilePointer(query, 2, nullptr, FILE_BEGIN));
  EXPECT_TRUE(CloseHandle(query));
}

TEST(FileHandles, LongNames) {
  TempDir dir;
  // The limit is on the name as given, in characters: MAX_PATH fits, one more does not.
  const std::string prefix = dir.Path() + "\\";
  // A short prefix keeps the padding length below positive, and leaves room for the 250-letter
  // component.
  ASSERT_LT(prefix.size(), 200u);
  // longest is exactly MAX_PATH characters; for example, a 40-character prefix gets 220 'z's. One
  // more "z" makes 261 and is refused.
  const std::string longest = prefix + std::string(MAX_PATH - prefix.size(), 'z');
  SetLastError(0xdeadbeef);
  EXPECT_FALSE(TestSupport::WriteFileBytes(longest + "z", "x"));
  EXPECT_EQ(static_cast<DWORD>(ERROR_FILENAME_EXCED_RANGE), GetLastError());
  SetLastError(0xdeadbeef);
  EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA((longest + "z").c_str()));
  EXPECT_EQ(static_cast<DWORD>(ERROR_FILENAME_EXCED_RANGE), GetLastError());
  SetLastError(0xdeadbeef);
  EXPECT_FALSE(CreateDirectoryA((longest + "z").c_str(), nullptr));
  EXPECT_EQ(static_cast<DWORD>(ERROR_FILENAME_EXCED_RANGE), GetLastError());
  // ".." does not make a long name acceptable.
  SetLastError(0xdeadbeef);
  // The ".." would cancel the long component, yet the name is refused: the length is judged on the
  // name as given.
  EXPECT_FALSE(TestSupport::WriteFileBytes(prefix + std::string(250, 'z') + "\\..\\w", "x"));
  EXPECT_EQ(static_cast<DWORD>(ERROR_FILENAME_EXCED_RANGE), GetLastError());
  // ".." past the root stays at the root.
  std::string climbing = prefix;
  // Each "..\\" climbs one level, and once at the root the extra ones stay there. Only the
  // directory bit is compared, since other bits may be set.
  for (int i = 0; i < 20; ++i) climbing += "..\\";
  EXPECT_EQ(static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY), GetFileAttributesA(climbing.c_str()) & FILE_ATTRIBUTE_DIRECTORY);
}

// A file to be deleted on close that was moved away: closing its handle never deletes a new
// file that has taken its old name.
TEST(FileHandles, DeleteOnCloseSparesANewFileAtTheOldName) {
  TempDir dir;
  const std::string path = dir / "scratch.tmp";
  const std::string moved = dir / "moved.tmp";
  // FILE_SHARE_DELETE is what lets MoveFileExA rename the file while this handle stays open.
  HANDLE file = Open(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                     CREATE_NEW, FILE_FLAG_DELETE_ON_CLOSE);
  ASSERT_NE(INVALID_HANDLE_VALUE, file);
  ASSERT_TRUE(MoveFileExA(path.c_str(), moved.c_str(), 0)) << GetLastError();
  // A different file now takes the old name while the moved one is still open for delete-on-close.
  ASSERT_TRUE(TestSupport::WriteFileBytes(path, "someone else's"));
  EXPECT_TRUE(CloseHandle(file));
  // The new file at the old name must survive the close with its contents unchanged.
  EXPECT_EQ("someone else's", Contents(path));
}

}  // namespace

TEST(FileHandles, BasicInformationGivesTheTimesAndAttributes) {
  TempDir dir;
  ASSERT_TRUE(TestSupport::WriteFileBytes(dir / "a.bin", "12345"));
  HANDLE a = CreateFileA((dir / "a.bin").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, a);
  FILE_BASIC_INFO basic;
  ASSERT_TRUE(GetFileInformationByHandleEx(a, FileBasicInfo, &basic, sizeof basic));
  EXPECT_TRUE(basic.FileAttributes & FILE_ATTRIBUTE_ARCHIVE);
  // The handle's attributes must equal what a lookup by name reports.
  EXPECT_EQ(GetFileAttributesA((dir / "a.bin").c_str()), basic.FileAttributes);
  // A change time no earlier than the last write, and both recent.
  EXPECT_GE(basic.ChangeTime.QuadPart, basic.LastWriteTime.QuadPart);
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  // The two FILETIME halves join into one count of 100-ns ticks, the same unit as the
  // FILE_BASIC_INFO times.
  const auto nowTicks = static_cast<LONGLONG>(ULONGLONG{now.dwHighDateTime} << 32 | now.dwLowDateTime);
  EXPECT_LE(basic.ChangeTime.QuadPart, nowTicks);
  // 10 * 60 * 10000000 ticks is 6000000000 ticks, which is 10 minutes at 100 ns per tick.
  EXPECT_GT(basic.LastWriteTime.QuadPart, nowTicks - 10LL * 60 * 10000000) << "written within the last minutes";

  SetLastError(0xdeadbeef);
  // A buffer one byte smaller than FILE_BASIC_INFO is refused with ERROR_BAD_LENGTH.
  EXPECT_FALSE(GetFileInformationByHandleEx(a, FileBasicInfo, &basic, sizeof basic - 1));
  EXPECT_EQ(static_cast<DWORD>(ERROR_BAD_LENGTH), GetLastError());
  CloseHandle(a);
  SetLastError(0xdeadbeef);
  // After the close, the same handle value gives ERROR_INVALID_HANDLE.
  EXPECT_FALSE(GetFileInformationByHandleEx(a, FileBasicInfo, &basic, sizeof basic));
  EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_HANDLE), GetLastError());
}
