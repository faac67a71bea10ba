// The ".pak" formats in memory: blobs through CZip, directories through CPakDirectory, and the
// writer's output read back by both. Hand-made bytes (HandPak.h) pin the format itself.
#include <gtest/gtest.h>

#include <zlib.h>

#include <string>
#include <vector>

#include "Base/File/CPakDirectory.h"
#include "Base/File/CPakWriter.h"
#include "Base/File/CZip.h"
#include "File/HandPak.h"

namespace {

using Marrowstone::Base::File::CPakDirectory;
using Marrowstone::Base::File::CPakWriter;
using Marrowstone::Base::File::CZip;

// Inflates a copy of `blob`; returns whether it worked and the output.
bool InflateCopy(std::string blob, std::string& out) {
  // The blob is taken by value because CZip unscrambles its input in place, so the caller's bytes
  // stay untouched.
  CZip zip;
  zip.SetInput(reinterpret_cast<unsigned char*>(&blob[0]), static_cast<uint32_t>(blob.size()));
  out.clear();
  if (!zip.Inflate()) {
    // A failed Inflate must leave GetOutput null, so a caller can't read a partial result.
    EXPECT_EQ(nullptr, zip.GetOutput()) << "a failed inflate keeps no output";
    return false;
  }
  out.assign(reinterpret_cast<const char*>(zip.GetOutput()), zip.GetOutputSize());
  return true;
}


// Scrambles like the format says, for blobs that the tests build from a raw stream.
std::string Scramble(std::string blob) {
  // The key starts from the blob size shifted right by 3 plus 0x22, kept to one byte, and moves
  // left by 3 after each byte. For a 20-byte blob k runs 0x24, 0x20, 0x00. After three shifts
  // every bit has left the byte, so only the first three bytes ever change, whatever the size.
  unsigned k = ((static_cast<uint32_t>(blob.size()) >> 3) + 0x22) & 0xFF;
  for (size_t i = 0; i < blob.size() && i < 32; ++i) {
    blob[i] = static_cast<char>(static_cast<unsigned char>(blob[i]) ^ k);
    k = (k << 3) & 0xFF;
  }
  return blob;
}

TEST(Inflate, HandMadeBlobsInflate) {
  std::string out;
  ASSERT_TRUE(InflateCopy(HandPak::HelloBlob(), out));
  EXPECT_EQ(HandPak::kHelloText, out);
  ASSERT_TRUE(InflateCopy(HandPak::AbcBlob(), out));
  EXPECT_EQ("abc", out);
  ASSERT_TRUE(InflateCopy(HandPak::EmptyBlob(), out));
  EXPECT_EQ("", out);
}

TEST(Inflate, UnscramblingTouchesOnlyTheFirstThreeBytes) {
  std::string blob = HandPak::HelloBlob();
  CZip zip;
  zip.SetInput(reinterpret_cast<unsigned char*>(&blob[0]), static_cast<uint32_t>(blob.size()));
  ASSERT_TRUE(zip.Inflate());
  // The input is unscrambled in place: it is now the raw stream with the size as stored.
  EXPECT_EQ(HandPak::HelloStream() + HandPak::U32(12), blob);
}

TEST(Inflate, RejectsLyingOrDamagedBlobs) {
  const std::string stream = HandPak::HelloStream();
  std::string damaged = stream;
  // Byte 8 lies inside the deflate data, past the stream header.
  damaged[8] = static_cast<char>(damaged[8] ^ 0x55);
  std::string badChecksum = stream;
  // The last byte of the stream belongs to its checksum, so only the checksum test catches this.
  badChecksum.back() = static_cast<char>(badChecksum.back() ^ 1);
  const struct {
    const char* what;
    std::string blob;
  } cases[] = {
      {"no bytes", ""},
      {"only the size trailer", HandPak::U32(0)},
      {"stated size 0xFFFFFFFF (U + 1 would wrap)", Scramble(stream + HandPak::U32(0xFFFFFFFFu))},
      {"stated size beyond deflate's 1032:1", Scramble(stream + HandPak::U32(20 * 1032 + 1))},
      {"stated size larger than the stream gives", Scramble(stream + HandPak::U32(13))},
      {"stated size smaller than the stream gives", Scramble(stream + HandPak::U32(11))},
      {"damaged deflate data", Scramble(damaged + HandPak::U32(12))},
      {"damaged checksum", Scramble(badChecksum + HandPak::U32(12))},
      {"truncated stream", Scramble(stream.substr(0, 10) + HandPak::U32(12))},
      {"not scrambled", stream + HandPak::U32(12)},
  };
  // The 20*1032+1 case follows from the hello blob being 24 bytes (its member size in the writer
  // test): a 20-byte stream may state at most 20*1032. The last case shows that a raw, unscrambled
  // stream is refused too.
  for (const auto& c : cases) {
    std::string out;
    EXPECT_FALSE(InflateCopy(c.blob, out)) << c.what;
  }
}

TEST(Inflate, HighlyCompressibleDataWithinTheRatioInflates) {
  // A 4 MiB run of zeros compresses close to deflate's limit but must stay under the ratio check
  // that rejects lying sizes.
  const std::string zeros(4 << 20, '\0');
  std::string blob;
  ASSERT_TRUE(CPakWriter::MakeBlob(zeros.data(), zeros.size(), 9, blob));
  // A ratio above 1000:1 means the blob is under 4195 bytes for these 4194304 zeros.
  EXPECT_LT(blob.size() * 1000, zeros.size()) << "expected a ratio near deflate's limit";
  std::string out;
  ASSERT_TRUE(InflateCopy(blob, out));
  EXPECT_EQ(zeros, out);
}

TEST(Inflate, ResetFreesOutputAndClearsInput) {
  std::string blob = HandPak::AbcBlob();
  CZip zip;
  zip.SetInput(reinterpret_cast<unsigned char*>(&blob[0]), static_cast<uint32_t>(blob.size()));
  ASSERT_TRUE(zip.Inflate());
  zip.Reset();
  EXPECT_EQ(nullptr, zip.GetOutput());
  EXPECT_EQ(0u, zip.GetOutputSize());
  // Reset drops the input pointer as well as the output, so Inflate has nothing to read.
  EXPECT_FALSE(zip.Inflate()) << "no input after Reset";
}

TEST(Directory, HeadersAreRecognisedByTheirMagic) {
  uint32_t value = 0;
  const std::string archive = HandPak::ArchiveHeader(0x01020304);
  // An archive header is a 10-byte magic followed by a little 32-bit value. Each header check
  // reads only its own magic.
  EXPECT_TRUE(CPakDirectory::IsArchiveHeader(reinterpret_cast<const unsigned char*>(archive.data()), value));
  EXPECT_EQ(0x01020304u, value);
  EXPECT_FALSE(CPakDirectory::IsSingleHeader(reinterpret_cast<const unsigned char*>(archive.data()), value));
  const std::string single = "VELTPACK4S" + HandPak::U32(9);
  EXPECT_TRUE(CPakDirectory::IsSingleHeader(reinterpret_cast<const unsigned char*>(single.data()), value));
  EXPECT_EQ(9u, value);
  // These literals hold 14 bytes with their embedded zeros. The magic is matched by case and by
  // its last two characters.
  for (const char* wrong : {"VELTPACK4B\0\0\0\0", "veltpack4A\0\0\0\0", "VELTPACK3A\0\0\0\0"}) {
    EXPECT_FALSE(CPakDirectory::IsArchiveHeader(reinterpret_cast<const unsigned char*>(wrong), value)) << wrong;
  }
}

// Records every decoded entry, counts the rejected ones, and keeps the status that ended the walk.
struct Walk {
  std::vector<std::string> names;
  std::vector<uint32_t> offsets, sizes;
  int rejected = 0;
  CPakDirectory::Status last = CPakDirectory::Status::Entry;
};

Walk WalkAll(const std::string& directory) {
  Walk walk;
  // A copy of exactly the directory's bytes, so that ASan sees any read past them.
  std::vector<unsigned char> bytes(directory.begin(), directory.end());
  uint32_t position = 0;
  for (;;) {
    CPakDirectory::Entry entry;
    // Next advances position itself. A rejected entry is skipped and the walk goes on; End or
    // Damaged stops it.
    walk.last = CPakDirectory::Next(bytes.data(), static_cast<uint32_t>(bytes.size()), position, entry);
    if (walk.last == CPakDirectory::Status::Rejected) {
      ++walk.rejected;
      continue;
    }
    if (walk.last != CPakDirectory::Status::Entry) return walk;
    // nameLength leaves out the stored NUL: the field below is 13 bytes, but the name compares
    // equal to the 12-character string.
    walk.names.emplace_back(entry.name, entry.nameLength);
    walk.offsets.push_back(entry.offset);
    walk.sizes.push_back(entry.size);
  }
}

TEST(Directory, EntriesDecodeWithSignedByteKeys) {
  const std::string entries =
      HandPak::Entry(std::string("sub/file.txt", 13), HandPak::kKeySubFile, 100, 24) +
      HandPak::Entry(std::string("\x83\x41.txt", 7), HandPak::kKeyKanaA, 0x12345678, 0x9abcdef0) +
      HandPak::U32(0);
  const Walk walk = WalkAll(entries);
  EXPECT_EQ(CPakDirectory::Status::End, walk.last);
  ASSERT_EQ(2u, walk.names.size());
  EXPECT_EQ("sub/file.txt", walk.names[0]);
  EXPECT_EQ(100u, walk.offsets[0]);
  EXPECT_EQ(24u, walk.sizes[0]);
  EXPECT_EQ("\x83\x41.txt", walk.names[1]);
  EXPECT_EQ(0x12345678u, walk.offsets[1]);
  EXPECT_EQ(0x9abcdef0u, walk.sizes[1]);
}

// A missing or short terminator, or any field that runs past the end, is Damaged and stops the
// walk. An entry whose field fits but is bad is Rejected, and the walk steps over it.
TEST(Directory, BrokenEntriesEndTheWalkOrAreRejected) {
  const std::string good = HandPak::Entry(std::string("a.txt", 6), HandPak::kKeyA, 1, 2);
  const std::string longName(253, 'x');
  const struct {
    const char* what;
    std::string directory;
    CPakDirectory::Status last;
    size_t found;
    int rejected;
  } cases[] = {
      {"no terminating zero", good, CPakDirectory::Status::Damaged, 1, 0},
      {"terminator cut short", good + std::string(2, '\0'), CPakDirectory::Status::Damaged, 1, 0},
      {"name field running past the directory", good + HandPak::U32(1000) + "abc",
       CPakDirectory::Status::Damaged, 1, 0},
      {"offset and size cut off", HandPak::U32(6) + std::string("a.txt", 6) + HandPak::U32(1),
       CPakDirectory::Status::Damaged, 0, 0},
      {"length near 2^32 (wraps in 32 bits)", HandPak::U32(0xFFFFFFF8u) + std::string(16, 'a'),
       CPakDirectory::Status::Damaged, 0, 0},
      {"name without its NUL", HandPak::Entry("a.txt", HandPak::kKeyA, 1, 2) + good + HandPak::U32(0),
       CPakDirectory::Status::End, 1, 1},
      {"name field over 252 bytes", HandPak::Entry(longName + '\0', 0, 1, 2) + good + HandPak::U32(0),
       CPakDirectory::Status::End, 1, 1},
      {"empty directory", "", CPakDirectory::Status::Damaged, 0, 0},
  };
  for (const auto& c : cases) {
    const Walk walk = WalkAll(c.directory);
    EXPECT_EQ(c.last, walk.last) << c.what;
    EXPECT_EQ(c.found, walk.names.size()) << c.what;
    EXPECT_EQ(c.rejected, walk.rejected) << c.what;
  }
}

TEST(Directory, BlobBoundsUse64BitArithmetic) {
  EXPECT_TRUE(CPakDirectory::BlobInFile(10, 90, 100));
  EXPECT_FALSE(CPakDirectory::BlobInFile(10, 91, 100));
  // 0xFFFFFFF0 + 0x20 is 0x100000010. Cut to 32 bits that is 16, which would pass against a file
  // of 100 bytes.
  EXPECT_FALSE(CPakDirectory::BlobInFile(0xFFFFFFF0u, 0x20, 100)) << "offset + size wraps in 32 bits";
  // An offset past the end fails even when the size is 0.
  EXPECT_FALSE(CPakDirectory::BlobInFile(101, 0, 100));
}

TEST(Writer, KeysAndSingleNamesMatchTheHandWorkedValues) {
  EXPECT_EQ(HandPak::kKeySubFile, CPakWriter::Key("sub/file.txt"));
  EXPECT_EQ(HandPak::kKeyKanaA, CPakWriter::Key("\x83\x41.txt"));
  EXPECT_EQ(HandPak::kKeyWideA, CPakWriter::Key("\x82\x60.txt"));
  EXPECT_EQ(CPakWriter::Key("\x83\x41.txt"), CPakDirectory::Key("\x83\x41.txt", 7));
  // The extension's bytes are appended as decimal numbers: "ini" is 105, 110, 105. Only the last
  // dot splits, and a name without a dot keeps its stem alone.
  EXPECT_EQ("init105110105.pak", CPakWriter::SingleFileName("init.ini"));
  EXPECT_EQ("README.pak", CPakWriter::SingleFileName("README"));
  EXPECT_EQ("a.b116.pak", CPakWriter::SingleFileName("a.b.t"));
  // Extension bytes of 0x80 and more count as negative numbers.
  EXPECT_EQ("x-125-4.pak", CPakWriter::SingleFileName("x.\x83\xFC"));
}

TEST(Writer, ArchiveOfHandMadeLayoutMatchesByteForByte) {
  // The writer's archive of one member equals the hand-built one when given the same blob.
  const std::string hand = HandPak::Archive(
      HandPak::Entry(std::string("init.ini", 9), HandPak::kKeyInit, 14 + 21 + 4, 24),
      HandPak::HelloBlob());
  CPakWriter::Member member{"init.ini", 14 + 21 + 4, 24};
  const std::string written =
      CPakWriter::ArchiveHeader(static_cast<uint32_t>(CPakWriter::DirectorySize({"init.ini"}))) +
      CPakWriter::Directory({member}) + HandPak::HelloBlob();
  // The blob's offset is the 14-byte header plus the directory, whose size the header states.
  EXPECT_EQ(hand, written);
  std::string blob;
  ASSERT_TRUE(CPakWriter::MakeBlob(HandPak::kHelloText.data(), HandPak::kHelloText.size(), 9, blob));
  // This pins zlib's level-9 output for this text to the stream copied into HandPak.
  EXPECT_EQ(HandPak::HelloBlob(), blob) << "zlib level 9 gives the hand-copied stream";
}

TEST(Writer, ArchivesReadBackThroughTheReaders) {
  std::vector<std::pair<std::string, std::string>> files = {
      {"a.txt", "first"}, {"sub\\b.bin", std::string(70000, 'b')}, {"empty", ""},
      {"\x83\x5c\\\x82\x60.txt", "shift-jis"}};
  // Level 0 stores without compressing, and -1 is zlib's default level.
  for (int level : {0, 1, 9, -1}) {
    std::string archive;
    ASSERT_TRUE(CPakWriter::BuildArchive(files, level, archive));
    uint32_t directorySize = 0;
    const auto* bytes = reinterpret_cast<const unsigned char*>(archive.data());
    ASSERT_TRUE(CPakDirectory::IsArchiveHeader(bytes, directorySize));
    uint32_t position = 0;
    for (const auto& file : files) {
      CPakDirectory::Entry entry;
      // The directory starts right after the 14-byte header, and its size comes from that header.
      ASSERT_EQ(CPakDirectory::Status::Entry, CPakDirectory::Next(bytes + 14, directorySize, position, entry));
      EXPECT_EQ(file.first, std::string(entry.name, entry.nameLength));
      // Each blob's bounds are checked before substr, so a bad offset fails the test instead of
      // throwing.
      ASSERT_TRUE(CPakDirectory::BlobInFile(entry.offset, entry.size, archive.size()));
      std::string out;
      ASSERT_TRUE(InflateCopy(archive.substr(entry.offset, entry.size), out)) << file.first;
      EXPECT_EQ(file.second, out) << file.first << " level " << level;
    }
    CPakDirectory::Entry entry;
    EXPECT_EQ(CPakDirectory::Status::End, CPakDirectory::Next(bytes + 14, directorySize, position, entry));
    // After End, position stops before the 4-byte zero terminator that the directory size
    // includes.
    EXPECT_EQ(directorySize, position + 4);
  }
}

TEST(Writer, RefusesNamesTheFormatCannotHold) {
  std::string archive;
  EXPECT_FALSE(CPakWriter::BuildArchive({{"", "x"}}, 9, archive));
  // 251 bytes plus the NUL fill the 252-byte name field the reader accepts, so 252 bytes are one
  // too many.
  EXPECT_FALSE(CPakWriter::BuildArchive({{std::string(252, 'n'), "x"}}, 9, archive));
  EXPECT_TRUE(CPakWriter::BuildArchive({{std::string(251, 'n'), "x"}}, 9, archive));
  // A NUL inside a name would cut it short when read back, so the writer refuses it.
  EXPECT_FALSE(CPakWriter::BuildArchive({{std::string("a\0b", 3), "x"}}, 9, archive));
  std::string single;
  // Only levels -1 to 9 are accepted, as in zlib.
  EXPECT_FALSE(CPakWriter::BuildSingle("x", "data", 10, single)) << "level out of range";
}

}  // namespace
