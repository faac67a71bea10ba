/*
 * Converts between records and the fixed byte layout of a record file without touching the disk.
 * Texts are copied byte for byte with no character conversion. Numbers are assembled byte by byte
 * in little-endian order, so the result does not depend on the machine. ParseFile and BuildFile
 * apply the record and count helpers to a whole file, and FileSizeFor and RecordsThatFit keep size
 * and count consistent.
 */
#include "setup/Records/SetupRecord.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace Marrowstone::Base::Auxiliary::RecordLayout {

namespace {

std::string DecodeText(const unsigned char* field) {
  // A field with no NUL yields all 260 bytes, so a full field reads back at full length.
  const void* nul = std::memchr(field, 0, kFieldSize);
  const size_t length =
      nul ? static_cast<size_t>(static_cast<const unsigned char*>(nul) - field) : kFieldSize;
  return std::string(reinterpret_cast<const char*>(field), length);
}

void EncodeText(const std::string& text, unsigned char* field) {
  // Zeroing first leaves every byte after the text as 0; EncodeRecord has already limited the text
  // to kFieldSize bytes.
  std::memset(field, 0, kFieldSize);
  std::memcpy(field, text.data(), text.size());
}

}  // namespace

std::uint32_t DecodeCount(const unsigned char* bytes) {
  // Example: bytes 01 02 00 00 give 0x0201 = 513.
  return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
         static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

void EncodeCount(std::uint32_t count, unsigned char* bytes) {
  bytes[0] = static_cast<unsigned char>(count);
  bytes[1] = static_cast<unsigned char>(count >> 8);
  bytes[2] = static_cast<unsigned char>(count >> 16);
  bytes[3] = static_cast<unsigned char>(count >> 24);
}

SetupRecord DecodeRecord(const unsigned char* bytes) {
  SetupRecord record;
  record.m_AppName = DecodeText(bytes);
  record.m_InstallDirectory = DecodeText(bytes + kFieldSize);
  record.m_CheckPath = DecodeText(bytes + 2 * kFieldSize);
  record.m_ExecutePath = DecodeText(bytes + 3 * kFieldSize);
  // Any nonzero value reads as true, so a stored 2 is written back as 1.
  record.m_Flag = DecodeCount(bytes + 4 * kFieldSize) != 0;
  return record;
}

TextProblem CheckText(const std::string& text) {
  if (text.size() > kMaxTextLength) return TextProblem::TooLong;
  if (text.find('\0') != std::string::npos) return TextProblem::HasNul;
  return TextProblem::None;
}

bool EncodeRecord(const SetupRecord& record, unsigned char* bytes) {
  const std::string* texts[] = {&record.m_AppName, &record.m_InstallDirectory,
                                &record.m_CheckPath, &record.m_ExecutePath};
  for (const std::string* text : texts) {
    // All four texts are checked before any is written, so a failure writes nothing.
    if (text->size() > kFieldSize || text->find('\0') != std::string::npos) return false;
  }
  for (size_t i = 0; i < 4; ++i) EncodeText(*texts[i], bytes + i * kFieldSize);
  EncodeCount(record.m_Flag ? 1u : 0u, bytes + 4 * kFieldSize);
  return true;
}

std::uint32_t RecordsThatFit(std::uint64_t fileSize) {
  if (fileSize < kCountSize) return 0;
  // Example: 2092 bytes give (2092 - 4) / 1044 = 2 records; a file of 0 to 3 bytes gives 0.
  const std::uint64_t fit = (fileSize - kCountSize) / kRecordSize;
  return static_cast<std::uint32_t>(
      std::min<std::uint64_t>(fit, std::numeric_limits<std::uint32_t>::max()));
}

std::uint64_t FileSizeFor(std::uint32_t count) {
  return kCountSize + static_cast<std::uint64_t>(count) * kRecordSize;
}

ParsedFile ParseFile(const std::string& bytes) {
  ParsedFile parsed;
  parsed.m_Size = bytes.size();
  // An empty file is a valid file with no records.
  if (bytes.empty()) {
    parsed.m_WellFormed = true;
    return parsed;
  }
  // One to 3 bytes cannot hold a count, so the result stays not well-formed with m_HasCount false.
  if (bytes.size() < kCountSize) return parsed;
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  parsed.m_HasCount = true;
  parsed.m_Count = DecodeCount(data);
  // Example: a count of 5 in a 2092-byte file is not well-formed and yields the 2 complete
  // records.
  parsed.m_WellFormed = FileSizeFor(parsed.m_Count) == bytes.size();
  const std::uint32_t present = std::min(parsed.m_Count, RecordsThatFit(bytes.size()));
  parsed.m_Records.reserve(present);
  for (std::uint32_t i = 0; i < present; ++i) {
    parsed.m_Records.push_back(DecodeRecord(data + kCountSize + static_cast<size_t>(i) * kRecordSize));
  }
  return parsed;
}

bool BuildFile(const std::vector<SetupRecord>& records, std::string& bytes, size_t* bad) {
  if (records.size() > std::numeric_limits<std::uint32_t>::max()) {
    // Too many records for the count field: bad is set to the largest 32-bit value, not to an
    // index.
    if (bad) *bad = std::numeric_limits<std::uint32_t>::max();
    return false;
  }
  std::string out(static_cast<size_t>(FileSizeFor(static_cast<std::uint32_t>(records.size()))), '\0');
  auto* data = reinterpret_cast<unsigned char*>(&out[0]);
  EncodeCount(static_cast<std::uint32_t>(records.size()), data);
  for (size_t i = 0; i < records.size(); ++i) {
    if (!EncodeRecord(records[i], data + kCountSize + i * kRecordSize)) {
      if (bad) *bad = i;
      return false;
    }
  }
  // bytes changes only on success; a partly filled buffer is thrown away.
  bytes.swap(out);
  return true;
}

}  // namespace Marrowstone::Base::Auxiliary::RecordLayout
