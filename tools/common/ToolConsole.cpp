/*
 * Formats the tools' console text and sends it through the two virtual sinks. Message, Problem and
 * Summary each end an open progress line before writing to standard error, so a message never
 * follows a half-written progress line. Progress keeps the last line's width to blank out what is
 * left of it, StreamConsole converts each text for its stream, and SizeText produces the sizes
 * that Summary prints.
 */
#include "tools/common/ToolConsole.h"

#include <cstdio>

#if !defined(_WIN32)
#include <csignal>
#endif

#include "Platform/Bytes.h"
#include "tools/common/TerminalText.h"

namespace Marrowstone::Tools {

void ToolConsole::Message(const std::string& message) {
  EndProgress();
  Err(m_Tool + ": " + message + "\n");
}

void ToolConsole::Problem(const std::string& path, const std::string& what, const std::string& reason) {
  Message(Bytes::EscapeControls(path) + ": " + what + (reason.empty() ? "" : " (" + reason + ")"));
}

void ToolConsole::Summary(uint64_t files, uint64_t from, uint64_t to, const std::string& tail) {
  EndProgress();
  Err(std::to_string(files) + (files == 1 ? " file, " : " files, ") + SizeText(from) + " " + Arrow() + " " +
      SizeText(to) + tail + "\n");
}

// Only on a terminal; anywhere else nothing is written and m_ProgressOpen stays false, so
// EndProgress writes nothing either.
void ToolConsole::Progress(const std::string& line) {
  if (!ErrIsTerminal()) return;
  std::string shown = "\r" + line;
  // Spaces cover a longer previous line: after a 20-character line, a 12-character one gets 8
  // spaces, and the width kept is the unpadded 12.
  if (line.size() < m_ProgressWidth) shown.append(m_ProgressWidth - line.size(), ' ');
  m_ProgressWidth = line.size();
  m_ProgressOpen = true;
  Err(shown);
}

void ToolConsole::EndProgress() {
  if (!m_ProgressOpen) return;
  m_ProgressOpen = false;
  m_ProgressWidth = 0;
  Err("\n");
}

std::string ToolConsole::Arrow() const { return ErrShowsJapanese() ? "\x81\xA8" : "->"; }

StreamConsole::StreamConsole(std::string tool)
    : ToolConsole(std::move(tool)), m_ErrTerminal(IsTerminal(stderr)), m_ErrJapanese(TerminalShowsJapanese(stderr)) {}

namespace {

// A terminal always gets its own encoding whatever --utf8 says; only a pipe or file follows the
// utf8 choice.
std::string ForStream(const std::string& cp932, std::FILE* stream, bool utf8) {
  if (IsTerminal(stream)) return ToTerminal(cp932, stream);
  return utf8 ? Cp932ToUtf8(cp932) : cp932;
}

}  // namespace

void StreamConsole::Out(const std::string& cp932) {
  const std::string text = ForStream(cp932, stdout, m_Utf8);
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

void StreamConsole::Err(const std::string& cp932) {
  const std::string text = ForStream(cp932, stderr, m_Utf8);
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

std::string SizeText(uint64_t bytes) {
  if (bytes < 1024) return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
  static const char* const kUnits[] = {"KB", "MB", "GB", "TB"};
  double value = static_cast<double>(bytes) / 1024.0;
  size_t unit = 0;
  // Stops at TB, so 2^50 bytes reads "1024.0 TB", while 1536 bytes reads "1.5 KB".
  while (value >= 1024.0 && unit + 1 < sizeof kUnits / sizeof kUnits[0]) {
    value /= 1024.0;
    ++unit;
  }
  char text[32];
  std::snprintf(text, sizeof text, "%.1f %s", value, kUnits[unit]);
  return text;
}

#if defined(_WIN32)
void PrepareToolProcess() {}
#else
void PrepareToolProcess() { std::signal(SIGXFSZ, SIG_IGN); }
#endif

}  // namespace Marrowstone::Tools
