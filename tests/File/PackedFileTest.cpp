// Packed files read through CFile: archive members and single compressed files, found where
// the plain file is missing, and every kind of broken ".pak" answered with "not there".
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Base/File/CFile.h"
#include "Base/File/CPakIndex.h"
#include "Base/File/CPakWriter.h"
#include "Base/File/CZipArchiveFile.h"
#include "Base/File/CZipSingleFile.h"
#include "File/HandPak.h"
#include "Thread/ReportCapture.h"
#include "Texts/FileTexts.h"
#include "common/TestSupport.h"

namespace {

using Marrowstone::Base::File::CFile;
using Marrowstone::Base::File::CPakIndex;
using Marrowstone::Base::File::CPakWriter;
using Marrowstone::Base::File::CZipArchiveFile;
using Marrowstone::Base::File::CZipSingleFile;
using TestSupport::TempDir;

// Loads `path` through CFile: false when it is not there, else its whole content.
bool LoadAll(const std::string& path, std::string& contents) {
  CFile file;
  contents.clear();
  // Load returns 1 on success; any other value is treated as the file not being there.
  if (file.Load(path.c_str()) != 1) return false;
  contents.resize(file.GetSize());
  // Reads the whole size as one element, so a short read returns 0 elements and is reported as a
  // failure distinct from "not found".
  if (!contents.empty() && file.Read(&contents[0], static_cast<uint32_t>(contents.size()), 1) != 1) {
    ADD_FAILURE() << "loaded but unreadable: " << path;
    return false;
  }
  return true;
}

// An archive with one hand-made member: `field` (name with NUL) holding "Hello, pak!\n".
std::string OneMemberArchive(const std::string& field, uint32_t key) {
  // 14 bytes of header (10 magic plus 4 directory size), 4 for the name length, the field, 8 for
  // offset and size, and 4 for the terminator; for "a.txt" with its NUL (6 bytes) that is 36, the
  // same as 14 + 18 + 4 elsewhere.
  const uint32_t offset = 14 + 4 + static_cast<uint32_t>(field.size()) + 8 + 4;
  // 24 is the size of HelloBlob: 20 scrambled stream bytes plus the 4-byte uncompressed size.
  return HandPak::Archive(HandPak::Entry(field, key, offset, 24), HandPak::HelloBlob());
}

TEST(PackedFile, ArchiveMemberIsFoundBelowTheArchivesFolder) {
  TempDir dir;
  ASSERT_TRUE(TestSupport::WriteFileBytes(dir / "game.pak",
                                          OneMemberArchive(std::string("cfg\\init.ini", 13), HandPak::kKeyCfgInit)));
  std::string contents;
  // No plain game folder exists, so the request is answered from game.pak with the member name
  // cfg\init.ini.
  ASSERT_TRUE(LoadAll(dir / "game\\cfg\\init.ini", contents));
  EXPECT_EQ(HandPak::kHelloText, contents);
  ASSERT_TRUE(LoadAll(dir / "game/CFG/Init.INI", contents)) << "ASCII case and slashes do not matter";
  EXPECT_FALSE(LoadAll(dir / "game\\cfg\\other.ini", contents));
  // The member is stored only as cfg\init.ini, so the shorter name does not match it.
  EXPECT_FALSE(LoadAll(dir / "game\\init.ini", contents));
}

TEST(PackedFile, StoredSeparatorsAndCaseAreFolded) {
  // The key is the signed byte sum of the stored field, so it changes with the stored spelling:
  // "sub/file.txt" is 1191, and upper case (10 letters, 32 less each) with '\' (45 more than '/')
  // gives 1191 - 320 + 45 = 916.
  const struct {
    std::string field;
    uint32_t key;
    const char* request;
    bool found;
  } cases[] = {
      {std::string("sub/file.txt", 13), HandPak::kKeySubFile, "sub\\file.txt", true},
      {std::string("sub/file.txt", 13), HandPak::kKeySubFile, "SUB\\FILE.TXT", true},
      {std::string("SUB\\FILE.TXT", 13), HandPak::kKeySubFileUpper, "sub\\file.txt", true},
      {std::string("SUB\\FILE.TXT", 13), HandPak::kKeySubFileUpper, "sub/file.txt", true},
      // Shift-JIS: the trail byte 0x41 ('A') is not a letter and must not be folded.
      {std::string("\x83\x41.txt", 7), HandPak::kKeyKanaA, "\x83\x41.TXT", true},
      {std::string("\x83\x41.txt", 7), HandPak::kKeyKanaA, "\x83\x61.txt", false},
      // Full-width letters are not folded: wide A (82 60) is not wide a (82 81).
      {std::string("\x82\x60.txt", 7), HandPak::kKeyWideA, "\x82\x60.txt", true},
      {std::string("\x82\x60.txt", 7), HandPak::kKeyWideA, "\x82\x81.txt", false},
  };
  // Each case gets its own folder, so one case's archive cannot answer for the next.
  for (const auto& c : cases) {
    TempDir dir;
    ASSERT_TRUE(TestSupport::WriteFileBytes(dir / "data.pak", OneMemberArchive(c.field, c.key)));
    std::string contents;
    EXPECT_EQ(c.found, LoadAll(dir / "data\\" + c.request, contents))
        << "stored " << c.field.c_str() << " requested " << c.request;
    if (c.found) {
      EXPECT_EQ(HandPak::kHelloText, contents);
    }
  }
}

TEST(PackedFile, OnlyTheNearestArchiveIsConsulted) {
  TempDir dir;
  ASSERT_TRUE(TestSupport::WriteFileBytes(dir / "game.pak",
                                          OneMemberArchive(std::string("cfg\\init.ini", 13), HandPak::kKeyCfgInit)));
  std::string contents;
  ASSERT_TRUE(LoadAll(dir / "game\\cfg\\init.ini", contents));
  // Now game\cfg.pak exists without init.ini: the request fails although game.pak holds it.
  ASSERT_TRUE(CreateDirectoryA((dir / "game").c_str(), nullptr));
  ASSERT_TRUE(TestSupport::WriteFileBytes(dir / "game\\cfg.pak",
                                          OneMemberArchive(std::string("a.txt", 6), HandPak::kKeyA)));
  // The nearest candidate, game\cfg.pak, is the only archive searched; it lacks init.ini, so the
  // load fails.
  EXPECT_FALSE(LoadAll(dir / "game\\cfg\\init.ini", contents));
  ASSERT_TRUE(LoadAll(dir / "game\\cfg\\a.txt", contents));
  std::string archive, member;
  // The split takes the folder directly holding the file plus ".pak" as the archive and the
  // remaining name as the member.
  ASSERT_TRUE(CZipArchiveFile::SplitArchivePath(dir / "game\\cfg\\init.ini", archive, member));
  EXPECT_EQ(dir / "game\\cfg.pak", archive);
  EXPECT_EQ("init.ini", member);
}

TEST(PackedFile, PlainFileWinsOverPackedOnes) {
  TempDir dir;
  ASSERT_TRUE(CreateDirectoryA((dir / "cfg").c_str(), nullptr));
  ASSERT_TRUE(TestSupport::WriteFileBytes(dir / "cfg\\init.ini", "plain"));
  ASSERT_TRUE(TestSupport::WriteFileBytes(dir / "cfg.pak",
                                          OneMemberArchive(std::string("init.ini", 9), HandPak::kKeyInit)));
  // A single compressed file is named by the base name followed by the decimal byte values of the
  // extension: "ini" is 105, 110, 105.
  ASSERT_TRUE(TestSupport::WriteFileBytes(
      dir / "cfg\\init105110105.pak", HandPak::Single(std::string("init.ini", 9), HandPak::kKeyInit, HandPak::AbcBlob())));
  std::string contents;
  ASSERT_TRUE(LoadAll(dir / "cfg\\init.ini", contents));
  EXPECT_EQ("plain", contents);
  // Without the plain file the single compressed file comes before the archive.
  ASSERT_TRUE(DeleteFileA((dir / "cfg\\init.ini").c_str()));
  ASSERT_TRUE(LoadAll(dir / "cfg\\init.ini", contents));
  EXPECT_EQ("abc", contents);
  ASSERT_TRUE(DeleteFileA((dir / "cfg\\init105110105.pak").c_str()));
  // With both the plain and the single file gone, the archive member answers.
  ASSERT_TRUE(LoadAll(dir / "cfg\\init.ini", contents));
  EXPECT_EQ(HandPak::kHelloText, contents);
}

TEST(PackedFile, SingleCompressedFilesAreNamedAfterTheExtensionsBytes) {
  TempDir dir;
  ASSERT_TRUE(TestSupport::WriteFileBytes(
      dir / "README.pak", HandPak::Single(std::string("README", 7), 430, HandPak::AbcBlob())));
  std::string candidate, name;
  CZipSingleFile::SingleFilePath(dir / "README", candidate, name);
  EXPECT_EQ(dir / "README.pak", candidate);
  // The name comes back folded to lower case; with no extension the candidate is just the name
  // plus ".pak".
  EXPECT_EQ("readme", name);
  EXPECT_TRUE(CZipSingleFile::FindSingleFile((dir / "README").c_str()));
  EXPECT_TRUE(CZipSingleFile::FindSingleFile((dir / "readme").c_str())) << "the name is compared folded";
  std::string contents;
  ASSERT_TRUE(LoadAll(dir / "README", contents));
  EXPECT_EQ("abc", contents);
  CZipSingleFile::SingleFilePath("C:\\game\\cfg\\init.ini", candidate, name);
  EXPECT_EQ("C:\\game\\cfg\\init105110105.pak", candidate);
  // A single file that holds another name is not taken.
  ASSERT_TRUE(TestSupport::WriteFileBytes(
      dir / "other.pak", HandPak::Single(std::string("README", 7), 430, HandPak::AbcBlob())));
  // other.pak holds the name README, so it does not serve a request for "other".
  EXPECT_FALSE(CZipSingleFile::FindSingleFile((dir / "other").c_str()));
  EXPECT_FALSE(LoadAll(dir / "other", contents));
}

TEST(PackedFile, MemberReadSeekAndTell) {
  TempDir dir;
  std::string archive;
  ASSERT_TRUE(CPakWriter::BuildArchive({{"ten.bin", "0123456789"}}, 9, archive));
  ASSERT_TRUE(TestSupport::WriteFileBytes(dir / "d.pak", archive));
  CFile file;
  ASSERT_EQ(1, file.Load((dir / "d\\ten.bin").c_str()));
  EXPECT_TRUE(file.IsOpen());
  EXPECT_EQ(10u, file.GetSize());
  // Origin 2 counts from the end: 10 - 4 = 6.
  ASSERT_TRUE(file.Seek(-4, 2));
  EXPECT_EQ(6u, file.Tell());
  char buffer[12] = {};
  // The count is of whole elements, yet all four remaining bytes are copied and the position
  // reaches the end.
  EXPECT_EQ(1u, file.Read(buffer, 3, 2)) << "4 bytes left: one whole element of 3";
  EXPECT_EQ("6789", std::string(buffer, 4));
  EXPECT_EQ(10u, file.Tell());
  EXPECT_EQ(0u, file.Read(buffer, 1, 1)) << "at the end";
  file.Rewind();
  // 4 elements of 3 ask for 12 bytes; 10 are there, giving 2 whole elements and all 10 bytes.
  EXPECT_EQ(2u, file.Read(buffer, 4, 3));
  EXPECT_EQ("0123456789", std::string(buffer, 10));
  // Origin 3 is not valid: the call fails and the position stays at 10.
  EXPECT_FALSE(file.Seek(0, 3));
  EXPECT_EQ(10u, file.Tell());
  // Positions outside the data may be set, but nothing is read there.
  for (int32_t offset : {11, 1000, -1, -2147483647 - 1}) {
    ASSERT_TRUE(file.Seek(offset, 0)) << offset;
    EXPECT_EQ(0u, file.Read(buffer, 1, 1)) << offset;
  }
  ASSERT_TRUE(file.Seek(3, 0));
  // Origin 1 is relative to the current position: 3 + 2 = 5, so the next byte read is '5'.
  ASSERT_TRUE(file.Seek(2, 1));
  EXPECT_EQ(1u, file.Read(buffer, 1, 1));
  EXPECT_EQ('5', buffer[0]);
}

TEST(PackedFile, PackedFilesRefuseWritingWithATrace) {
  using namespace Marrowstone::Base::File;
  TempDir dir;
  std::string archive;
  ASSERT_TRUE(CPakWriter::BuildArchive({{"a.txt", "abc"}}, 9, archive));
  ASSERT_TRUE(TestSupport::WriteFileBytes(dir / "d.pak", archive));
  TestSupport::ReportCapture capture;
  CFile file;
  ASSERT_EQ(1, file.Load((dir / "d\\a.txt").c_str()));
  // A packed file writes nothing, returns 0 and keeps its size; the refusal leaves one trace line.
  EXPECT_EQ(0u, file.Write("x", 1, 1));
  EXPECT_EQ(3u, file.GetSize());
  CZipArchiveFile member;
  ASSERT_EQ(1, member.Load((dir / "d\\a.txt").c_str()));
  EXPECT_FALSE(member.Create((dir / "d\\a.txt").c_str(), true));
  EXPECT_FALSE(member.IsOpen()) << "Create closes first";
  // Exactly two lines are captured, in the order of the two refused calls.
  EXPECT_EQ(std::vector<std::string>({Texts::COMPRESS_WRITE, Texts::COMPRESS_CREATE}), capture.Take());
}

TEST(PackedFile, FailedCreateTracesTheCallersPath) {
  TempDir dir;
  TestSupport::ReportCapture capture;
  CFile file;
  const std::string path = dir / "missing\\x.txt";
  EXPECT_FALSE(file.Create(path.c_str(), true));
  const auto lines = capture.Take();
  ASSERT_EQ(1u, lines.size());
  // The expected line is "error" with a fixed CP932 text, the caller's path in angle brackets,
  // then the method's name.
  EXPECT_EQ("error\x81\x46\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xcc\x8d\xec\x90\xac\x82\xc9"
            "\x8e\xb8\x94\x73\x82\xb5\x82\xdc\x82\xb5\x82\xbd\x81\x42<" + path + "> [CFileImpl::Create()]",
            lines[0]);
}

TEST(PackedFile, EmptyMemberLoadsWithSizeZero) {
  TempDir dir;
  // 12 is the size of EmptyBlob (8 stream bytes plus the 4-byte size); the blob again starts at
  // 36.
  ASSERT_TRUE(TestSupport::WriteFileBytes(
      dir / "d.pak", HandPak::Archive(HandPak::Entry(std::string("a.txt", 6), HandPak::kKeyA, 14 + 18 + 4, 12),
                                      HandPak::EmptyBlob())));
  CFile file;
  ASSERT_EQ(1, file.Load((dir / "d\\a.txt").c_str()));
  EXPECT_TRUE(file.IsOpen());
  // Loading succeeds even though the member holds no bytes, and a read then returns 0 elements.
  EXPECT_EQ(0u, file.GetSize());
  char c;
  EXPECT_EQ(0u, file.Read(&c, 1, 1));
}

TEST(PackedFile, BrokenArchivesAnswerNotThere) {
  const std::string entryName("a.txt", 6);
  const uint32_t blobOffset = 14 + 18 + 4;  // header, one entry, terminator
  const std::string hello = HandPak::HelloBlob();
  const auto entry = [&](uint32_t offset, uint32_t size) {
    return HandPak::Entry(entryName, HandPak::kKeyA, offset, size);
  };
  const std::string good = HandPak::Archive(entry(blobOffset, 24), hello);
  // The intact stream with its stated uncompressed size replaced by 0xFFFFFFFF.
  std::string lyingSize = HandPak::HelloStream() + HandPak::U32(0xFFFFFFFFu);
  // Scramble as the format does (S = 24 again).
  lyingSize[0] ^= 0x25;
  lyingSize[1] ^= 0x28;
  lyingSize[2] ^= 0x40;
  std::string damagedStream = hello;
  // Flips bits in the middle of the compressed data, leaving the header bytes intact.
  damagedStream[10] ^= 0x33;
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"empty file", ""},
      {"magic only", "VELTPACK4A"},
      {"wrong magic", "VELTPACK4B" + good.substr(10)},
      {"single-file magic", "VELTPACK4S" + good.substr(10)},
      {"directory size 0", HandPak::ArchiveHeader(0) + good.substr(14)},
      {"directory size beyond the file", HandPak::ArchiveHeader(0x7FFFFFF0u) + good.substr(14)},
      {"directory size 0xFFFFFFFF", HandPak::ArchiveHeader(0xFFFFFFFFu) + good.substr(14)},
      {"truncated in the directory", good.substr(0, 25)},
      {"truncated in the blob", good.substr(0, good.size() - 5)},
      // The walk runs off the directory's end looking for a.txt (key of b.txt: 495 + 1).
      {"no terminator", HandPak::ArchiveHeader(18) +
                            HandPak::Entry(std::string("b.txt", 6), 496, blobOffset - 4, 24) + hello},
      {"name field past the directory",
       HandPak::ArchiveHeader(8) + HandPak::U32(6) + HandPak::U32(0) + "a.txt" + std::string(13, '\0') + hello},
      {"name without its NUL",
       HandPak::Archive(HandPak::Entry("a.txt", HandPak::kKeyA, blobOffset - 1, 24), hello)},
      {"offset beyond the file", HandPak::Archive(entry(0xFFFFFFF0u, 24), hello)},
      {"offset + size wraps", HandPak::Archive(entry(blobOffset, 0xFFFFFFF0u), hello)},
      {"size beyond the file", HandPak::Archive(entry(blobOffset, 25), hello)},
      {"size 0", HandPak::Archive(entry(blobOffset, 0), hello)},
      {"stated size 0xFFFFFFFF", HandPak::Archive(entry(blobOffset, 24), lyingSize)},
      {"damaged zlib stream", HandPak::Archive(entry(blobOffset, 24), damagedStream)},
      {"blob of another member length", HandPak::Archive(entry(blobOffset, 20), hello)},
  };
  for (const auto& c : cases) {
    TempDir dir;
    ASSERT_TRUE(TestSupport::WriteFileBytes(dir / "d.pak", c.bytes));
    std::string contents;
    // Every form of damage must read as "not there" rather than as a partial load.
    EXPECT_FALSE(LoadAll(dir / "d\\a.txt", contents)) << c.what;
  }
  TempDir dir;
  ASSERT_TRUE(TestSupport::WriteFileBytes(dir / "d.pak", good));
  std::string contents;
  // The same parts unbroken do load, so each failure above comes from its damage alone.
  ASSERT_TRUE(LoadAll(dir / "d\\a.txt", contents)) << "the intact archive loads";
  EXPECT_EQ(HandPak::kHelloText, contents);
}

TEST(PackedFile, BrokenSingleFilesAnswerNotThere) {
  const std::string field("x.txt", 6);
  // The ASCII byte sum of "x.txt": 120 + 46 + 116 + 120 + 116 = 518.
  const uint32_t key = 0x78 + 0x2E + 0x74 + 0x78 + 0x74;
  // The blob starts at 14 + 6 + 8 = 28, right after the magic, the entry and its name.
  const std::string good = HandPak::Single(field, key, HandPak::AbcBlob());
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"empty file", ""},
      {"wrong magic", "VELTPACK4A" + good.substr(10)},
      {"name field of 0", "VELTPACK4S" + HandPak::U32(0) + good.substr(14)},
      {"name field over 252", "VELTPACK4S" + HandPak::U32(0x10000) + good.substr(14)},
      {"name field 0xFFFFFFFF", "VELTPACK4S" + HandPak::U32(0xFFFFFFFFu) + good.substr(14)},
      {"truncated header", good.substr(0, 20)},
      {"truncated blob", good.substr(0, good.size() - 1)},
      {"other name", HandPak::Single(std::string("y.txt", 6), key + 1, HandPak::AbcBlob())},
  };
  for (const auto& c : cases) {
    TempDir dir;
    // "txt" gives 116, 120, 116, so this is the single-file name for x.txt.
    ASSERT_TRUE(TestSupport::WriteFileBytes(dir / "x116120116.pak", c.bytes));
    std::string contents;
    EXPECT_FALSE(LoadAll(dir / "x.txt", contents)) << c.what;
  }
  TempDir dir;
  ASSERT_TRUE(TestSupport::WriteFileBytes(dir / "x116120116.pak", good));
  std::string contents;
  ASSERT_TRUE(LoadAll(dir / "x.txt", contents));
  EXPECT_EQ("abc", contents);
}

TEST(PackedFile, WriterOutputReadsBack) {
  TempDir dir;
  std::vector<std::pair<std::string, std::string>> files;
  for (int i = 0; i < 40; ++i) {
    std::string data;
    // File i holds i * 997 letters, from 0 bytes for file 0 to 38883 for file 39, cycling through
    // the alphabet from a different start for each i.
    for (int j = 0; j < i * 997; ++j) data += static_cast<char>('a' + (j * 7 + i) % 26);
    files.emplace_back("dir" + std::to_string(i % 3) + "\\file" + std::to_string(i) + ".dat", data);
  }
  // Both a folder name and a file name here have Shift-JIS trail bytes equal to the backslash.
  files.emplace_back("\x83\x5c\\\x95\x5c.txt", "trail bytes 5C in the folder and the name");
  std::string archive;
  ASSERT_TRUE(CPakWriter::BuildArchive(files, 6, archive));
  ASSERT_TRUE(TestSupport::WriteFileBytes(dir / "data.pak", archive));
  for (const auto& file : files) {
    std::string contents;
    ASSERT_TRUE(LoadAll(dir / "data\\" + file.first, contents)) << file.first;
    EXPECT_EQ(file.second, contents) << file.first;
  }
  std::string single;
  ASSERT_TRUE(CPakWriter::BuildSingle("init.ini", "AppName Game\n", 9, single));
  // SingleFileName derives the file name from the extension bytes, here init105110105.pak.
  ASSERT_TRUE(TestSupport::WriteFileBytes(dir / CPakWriter::SingleFileName("init.ini"), single));
  std::string contents;
  ASSERT_TRUE(LoadAll(dir / "init.ini", contents));
  EXPECT_EQ("AppName Game\n", contents);
}

TEST(PackedFile, RewrittenArchiveIsReadAfresh) {
  // Same path, same size, members swapped: a load must follow the new directory.
  TempDir dir;
  std::string first, second;
  ASSERT_TRUE(CPakWriter::BuildArchive({{"a.txt", "xxxx"}, {"b.txt", "yyyy"}}, 9, first));
  ASSERT_TRUE(CPakWriter::BuildArchive({{"b.txt", "yyyy"}, {"a.txt", "xxxx"}}, 9, second));
  // Equal sizes mean the size alone cannot show that the file was rewritten.
  ASSERT_EQ(first.size(), second.size());
  std::string contents;
  // Alternating the two layouts checks the change in both directions.
  for (const std::string* archive : {&first, &second, &first}) {
    ASSERT_TRUE(TestSupport::WriteFileBytes(dir / "d.pak", *archive));
    ASSERT_TRUE(LoadAll(dir / "d\\a.txt", contents));
    EXPECT_EQ("xxxx", contents);
    ASSERT_TRUE(LoadAll(dir / "d\\b.txt", contents));
    EXPECT_EQ("yyyy", contents);
  }
  // 20 bytes keep the header and cut into the directory.
  ASSERT_TRUE(TestSupport::WriteFileBytes(dir / "d.pak", first.substr(0, 20)));
  EXPECT_FALSE(LoadAll(dir / "d\\a.txt", contents)) << "a truncated rewrite is not served from memory";
}

// The settling time for the duration of a test.
class SettlingTime {
 public:
  // Sets the settling time for the test's duration; the destructor puts back 20000000, whatever
  // value was in force before.
  explicit SettlingTime(uint64_t ticks) { CPakIndex::SetSettlingTime(ticks); }
  ~SettlingTime() { CPakIndex::SetSettlingTime(20000000); }
};

TEST(PackedFile, SettledArchiveIsNotReadAgainUntilItChanges) {
  TempDir dir;
  std::string first, second;
  ASSERT_TRUE(CPakWriter::BuildArchive({{"a.txt", "xxxx"}, {"b.txt", "yyyy"}}, 9, first));
  ASSERT_TRUE(CPakWriter::BuildArchive({{"a.txt", "xxxx"}, {"b.txt", "a longer b"}}, 9, second));
  ASSERT_TRUE(TestSupport::WriteFileBytes(dir / "d.pak", first));
  std::string contents;
  {
    // Just written: its times may share a clock tick with a further write, so every load reads.
    const unsigned long before = CPakIndex::DirectoryReads();
    ASSERT_TRUE(LoadAll(dir / "d\\a.txt", contents));
    ASSERT_TRUE(LoadAll(dir / "d\\b.txt", contents));
    // Two loads, two directory reads.
    EXPECT_EQ(before + 2, CPakIndex::DirectoryReads());
  }
  // With a settling time of 0 the archive counts as settled at once.
  const SettlingTime settled(0);
  // This load reads the directory again, and the result is then kept.
  ASSERT_TRUE(LoadAll(dir / "d\\a.txt", contents));
  unsigned long reads = CPakIndex::DirectoryReads();
  ASSERT_TRUE(LoadAll(dir / "d\\b.txt", contents));
  EXPECT_EQ("yyyy", contents);
  EXPECT_EQ(reads, CPakIndex::DirectoryReads()) << "an unchanged archive is trusted";

  // The new archive has a different size, so the change can be seen.
  ASSERT_TRUE(TestSupport::WriteFileBytes(dir / "d.pak", second));
  ASSERT_TRUE(LoadAll(dir / "d\\b.txt", contents));
  EXPECT_EQ("a longer b", contents);
  EXPECT_EQ(reads + 1, CPakIndex::DirectoryReads()) << "a changed archive is read again";
  reads = CPakIndex::DirectoryReads();

  ASSERT_TRUE(TestSupport::WriteFileBytes(dir / "d.pak", second.substr(0, 20)));
  EXPECT_FALSE(LoadAll(dir / "d\\a.txt", contents)) << "a truncated rewrite is not served from memory";
  // The truncated file costs one more directory read, and that read fails.
  EXPECT_EQ(reads + 1, CPakIndex::DirectoryReads());
}

TEST(PackedFile, PlainPathThatCannotBeOpenedStillHidesThePackedForms) {
  TempDir dir;
  ASSERT_TRUE(CreateDirectoryA((dir / "cfg").c_str(), nullptr));
  ASSERT_TRUE(TestSupport::WriteFileBytes(dir / "cfg.pak",
                                          OneMemberArchive(std::string("init.ini", 9), HandPak::kKeyInit)));
  std::string contents;
  ASSERT_TRUE(LoadAll(dir / "cfg\\init.ini", contents));

  // A folder of that name is found by a search, so it is the plain file, which cannot be read.
  ASSERT_TRUE(CreateDirectoryA((dir / "cfg\\init.ini").c_str(), nullptr));
  // The folder hides the archive member, so the load fails instead of falling back.
  EXPECT_FALSE(LoadAll(dir / "cfg\\init.ini", contents));
  ASSERT_TRUE(RemoveDirectoryA((dir / "cfg\\init.ini").c_str()));

  // A plain file held exclusively elsewhere.
  ASSERT_TRUE(TestSupport::WriteFileBytes(dir / "cfg\\init.ini", "plain"));
  // Share mode 0 makes any further open of the file fail while this handle is held.
  HANDLE held = CreateFileA((dir / "cfg\\init.ini").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, held);
  // The plain file exists but cannot be opened; the archive member is still not used.
  EXPECT_FALSE(LoadAll(dir / "cfg\\init.ini", contents));
  CloseHandle(held);
  ASSERT_TRUE(LoadAll(dir / "cfg\\init.ini", contents));
  EXPECT_EQ("plain", contents);
}

TEST(PackedFile, TraceTextsAreCp932) {
  using namespace Marrowstone::Base::File::Texts;
  // Compared byte for byte, so any change in the text's encoding fails here.
  EXPECT_STREQ("CCompressFileBase::Write() \x88\xb3\x8f\x6b\x83\x74\x83\x40\x83\x43\x83\x8b"
               "\x8f\x91\x82\xab\x8f\x6f\x82\xb5\x82\xc9\x82\xcd\x91\xce\x89\x9e\x82\xb5\x82\xc4"
               "\x82\xa2\x82\xdc\x82\xb9\x82\xf1\x81\x42",
               COMPRESS_WRITE);
  // Position 0 means the text starts with this prefix.
  EXPECT_EQ(0, std::string(CREATE_FAILED).find("error\x81\x46"));
  // The format fields for the path and size are kept in the text.
  EXPECT_NE(std::string::npos, std::string(ARCHIVE_ALLOC_FAILED).find("[%s][src_size:%dbyte]"));
}

}  // namespace
