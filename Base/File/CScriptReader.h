// A line reader for small Shift-JIS text files: loads a whole file into memory and hands it out
// line by line, each line split into a fixed number of fields.
//
// Bytes are handled in code page 932: a lead byte (0x81-0x9F, 0xE0-0xFC) and the byte after it
// travel together, so a trail byte is never taken for a separator, a comment slash, a line feed
// or a carriage return. A line is: fields separated by blanks (space, tab) or a comma, with
// "//" starting a comment; runs of blanks count as one, and one leading space is ignored. The
// file's last line, when it has no line break of its own, is split as it stands (no comment
// removal, no packing of blanks).
#pragma once

#include <cstdint>
#include <string>

namespace Marrowstone::Base::File {

class CScriptReader {
 public:
  CScriptReader() = default;
  CScriptReader(const CScriptReader&) = delete;
  CScriptReader& operator=(const CScriptReader&) = delete;
  virtual ~CScriptReader();

  // Loads the whole file at `path` (through CFile, so it may come from a ".pak" too). False when
  // the file cannot be opened or read; nothing is then loaded.
  bool Open(const char* path);
  // Loads `size` bytes from memory as if they were a file's content.
  bool Assign(const void* data, uint32_t size);

  // Empties fields[0 .. count), reads the next non-empty logical line and splits it into at most
  // `count` fields. False when the content is exhausted (the fields are then all empty).
  bool ReadFields(std::string* fields, int count);

  // True when nothing is loaded or every line has been read.
  bool IsEnd() const;

  // Returns the buffer; nothing is loaded afterwards.
  void Release();

 private:
  // Prepares a buffer of size + 1 bytes whose last byte is a line feed.
  bool Allocate(uint32_t size);
  // Reads one physical line into `line`; true when it was ended by the added line feed.
  bool ReadPhysicalLine(std::string& line);
  // Packs blanks (and commas) and strips a "//" comment.
  void Clean(std::string& line) const;
  void Split(const std::string& line, std::string* fields, int count) const;
  bool IsSeparator(unsigned char c) const;

  char* m_Buffer = nullptr;  // content + added line feed, a raw block
  char* m_Current = nullptr;
  uint32_t m_Size = 0;       // content size, without the added line feed
  bool m_SpaceSeparator = true;
  bool m_CommaSeparator = true;
  bool m_PackBlank = true;
  bool m_PackComma = false;
};

}  // namespace Marrowstone::Base::File
