/*
 * Holds a whole text in one raw block with a line feed added behind it. ReadFields hands it out:
 * it takes a physical line (ReadPhysicalLine), cleans it (Clean) and splits it into fields
 * (Split). m_Current is the read position that each call moves on. Open or Assign must come first,
 * and both drop whatever was loaded before.
 */
#include "Base/File/CScriptReader.h"

#include <cstring>

#include "Base/File/CFile.h"
#include "Base/File/RawBlock.h"
#include "Platform/Bytes.h"

namespace Marrowstone::Base::File {

namespace {

using Marrowstone::Bytes::IsLeadByte;
bool IsBlank(unsigned char c) { return c == ' ' || c == '\t'; }

}  // namespace

CScriptReader::~CScriptReader() { Release(); }

void CScriptReader::Release() {
  FreeRawBlock(m_Buffer);
  m_Buffer = nullptr;
  m_Current = nullptr;
  m_Size = 0;
}

// Release comes first so that a second load frees the first buffer; on failure nothing stays
// loaded.
bool CScriptReader::Allocate(uint32_t size) {
  Release();
  if (size == 0xFFFFFFFFu) return false;  // size + 1 would wrap
  m_Buffer = static_cast<char*>(AllocRawBlock(size_t{size} + 1));
  if (m_Buffer == nullptr) return false;
  m_Buffer[size] = '\n';
  m_Current = m_Buffer;
  m_Size = size;
  return true;
}

bool CScriptReader::Open(const char* path) {
  CFile file;
  if (file.Load(path) != 1) return false;
  const uint32_t size = file.GetSize();
  if (!Allocate(size)) return false;
  // A read that falls short would leave part of the buffer unset: treat it as unreadable.
  if (size != 0 && file.Read(m_Buffer, size, 1) != 1) {
    Release();
    return false;
  }
  file.Close();
  return true;
}

bool CScriptReader::Assign(const void* data, uint32_t size) {
  if (!Allocate(size)) return false;
  if (size != 0) std::memcpy(m_Buffer, data, size);
  return true;
}

bool CScriptReader::IsEnd() const {
  // After the last physical line, m_Current stands one past the added line feed: for size 4 its
  // offset is 5, and 5 > 4.
  return m_Buffer == nullptr || static_cast<uint32_t>(m_Current - m_Buffer) > m_Size;
}

// For the content "a\r\nb" (size 4), the first call gives "a" and false, and the second gives "b"
// and true.
bool CScriptReader::ReadPhysicalLine(std::string& line) {
  line.clear();
  const char* const added = m_Buffer + m_Size;  // the line feed behind the content
  const char* p = m_Current;
  for (;;) {
    const unsigned char c = static_cast<unsigned char>(*p);
    if (p == added) {
      m_Current = const_cast<char*>(p + 1);
      return true;
    }
    if (c == '\n') {
      m_Current = const_cast<char*>(p + 1);
      return false;
    }
    if (c == '\r') {
      ++p;
      continue;
    }
    // A lead byte takes the next byte with it, whatever it is, except the added line feed:
    // that one always ends the content, so a lead byte at the very end stands alone.
    if (IsLeadByte(c) && p + 1 != added) {
      line.append(p, 2);
      p += 2;
      continue;
    }
    line += static_cast<char>(c);
    ++p;
  }
}

void CScriptReader::Clean(std::string& line) const {
  std::string out;
  out.reserve(line.size());
  const size_t n = line.size();
  size_t i = 0;
  while (i < n) {
    const unsigned char c = static_cast<unsigned char>(line[i]);
    if (IsLeadByte(c) && i + 1 < n) {
      out.append(line, i, 2);
      i += 2;
      continue;
    }
    // Only the first blank of a run is kept, so "a \t b" becomes "a b". A blank before a comment
    // stays: "a //x" gives "a ".
    if (m_PackBlank && IsBlank(c)) {
      out += static_cast<char>(c);
      ++i;
      while (i < n && IsBlank(static_cast<unsigned char>(line[i]))) ++i;
      continue;
    }
    if (m_PackComma && c == ',') {
      out += ',';
      ++i;
      while (i < n && line[i] == ',') ++i;
      continue;
    }
    if (c == '/' && i + 1 < n && line[i + 1] == '/') break;
    out += static_cast<char>(c);
    ++i;
  }
  line.swap(out);
}

bool CScriptReader::IsSeparator(unsigned char c) const {
  if (m_CommaSeparator && c == ',') return true;
  return m_SpaceSeparator && m_CommaSeparator && IsBlank(c);
}

void CScriptReader::Split(const std::string& line, std::string* fields, int count) const {
  const size_t n = line.size();
  // With packed blanks, a leading run is down to one blank; a leading space is skipped so the
  // first field does not start empty.
  size_t i = (m_PackBlank && n > 0 && line[0] == ' ') ? 1 : 0;
  for (int k = 0; k < count && i < n; ++k) {
    while (i < n) {
      const unsigned char c = static_cast<unsigned char>(line[i]);
      if (IsLeadByte(c) && i + 1 < n) {
        fields[k].append(line, i, 2);
        i += 2;
        continue;
      }
      ++i;
      // The separator is consumed, not kept, and each separator ends a field, so "a, b" gives "a",
      // "" and "b". Text past the count-th field is dropped.
      if (IsSeparator(c)) break;
      fields[k] += static_cast<char>(c);
    }
  }
}

bool CScriptReader::ReadFields(std::string* fields, int count) {
  // Split appends to the fields, so they are emptied first.
  for (int i = 0; i < count; ++i) fields[i].clear();
  if (IsEnd()) return false;
  std::string line;
  for (;;) {
    const bool last = ReadPhysicalLine(line);
    if (last) {
      // A text that ends with a line break leaves an empty last line here, and that ends the
      // reading.
      if (line.empty()) return false;
      break;  // the last line without a line break of its own is split as it stands
    }
    if (line.empty()) continue;
    Clean(line);
    if (!line.empty()) break;
  }
  Split(line, fields, count);
  return true;
}

}  // namespace Marrowstone::Base::File
