// One installation record, and the byte layout in which records are stored.
//
// A record file is a little-endian 32-bit record count followed by the records, each 1044 bytes:
// four text fields of 260 bytes (product name, install folder, check path, program; Shift-JIS,
// NUL-terminated inside the field) and a 32-bit flag (0 = false). An empty file holds no records.
// The functions below are pure: they work on bytes only and never touch the disk.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Marrowstone::Base::Auxiliary {

struct SetupRecord {
  std::string m_AppName;           // product name, the lookup key
  std::string m_InstallDirectory;  // folder the product is installed in
  std::string m_CheckPath;         // must exist for the record to count
  std::string m_ExecutePath;       // program recorded for the product
  bool m_Flag = false;

  bool operator==(const SetupRecord& other) const {
    return m_AppName == other.m_AppName && m_InstallDirectory == other.m_InstallDirectory &&
           m_CheckPath == other.m_CheckPath && m_ExecutePath == other.m_ExecutePath &&
           m_Flag == other.m_Flag;
  }
  bool operator!=(const SetupRecord& other) const { return !(*this == other); }
};

namespace RecordLayout {

inline constexpr std::uint32_t kFieldSize = 260;  // MAX_PATH, including the terminating NUL
inline constexpr std::uint32_t kMaxTextLength = kFieldSize - 1;
inline constexpr std::uint32_t kCountSize = 4;
inline constexpr std::uint32_t kFlagSize = 4;
inline constexpr std::uint32_t kRecordSize = 4 * kFieldSize + kFlagSize;  // 1044

std::uint32_t DecodeCount(const unsigned char* bytes);  // 4 bytes
void EncodeCount(std::uint32_t count, unsigned char* bytes);

// Builds a record from kRecordSize bytes. A text is the bytes of its field before the first NUL;
// a field without a NUL gives all kFieldSize bytes.
SetupRecord DecodeRecord(const unsigned char* bytes);

// Why a new text cannot be stored in a field: it must leave room for the NUL.
enum class TextProblem { None, TooLong, HasNul };
TextProblem CheckText(const std::string& text);

// Writes kRecordSize bytes (unused field bytes are zero; the flag is stored as 1 or 0). A text
// of exactly kFieldSize bytes fills its field without a NUL, which is how such a field reads
// back, so records read from a file are written back unchanged; new texts are held to
// CheckText. False, with nothing written, when a text is longer than kFieldSize or holds a NUL.
bool EncodeRecord(const SetupRecord& record, unsigned char* bytes);

// How many whole records fit after the count in a file of `fileSize` bytes. A reader never
// believes a count larger than this.
std::uint32_t RecordsThatFit(std::uint64_t fileSize);

// The size of a file holding `count` records (computed in 64 bits, so it never wraps).
std::uint64_t FileSizeFor(std::uint32_t count);

// The contents of a record file, read as far as they are complete.
struct ParsedFile {
  std::uint64_t m_Size = 0;  // bytes in the file
  bool m_HasCount = false;   // the file holds at least the 4 count bytes
  std::uint32_t m_Count = 0;  // the count as stored (0 for an empty file)
  // The complete records, in file order: at most min(count, RecordsThatFit(size)).
  std::vector<SetupRecord> m_Records;
  // The size is exactly what the count says (or the file is empty): the file can be rewritten
  // without losing anything.
  bool m_WellFormed = false;
};
ParsedFile ParseFile(const std::string& bytes);

// The bytes of a record file holding `records` in order. False when a record cannot be stored
// (see EncodeRecord) or there are more records than a count can say; `bad` is
// then the index of the first offending record.
bool BuildFile(const std::vector<SetupRecord>& records, std::string& bytes, size_t* bad = nullptr);

}  // namespace RecordLayout
}  // namespace Marrowstone::Base::Auxiliary
