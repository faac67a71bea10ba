// Where the tools' texts go: results to standard output, messages, progress and the closing
// summary to standard error. Texts are code page 932; a terminal gets its own encoding, a pipe or
// file code page 932 bytes, or UTF-8 when asked (--utf8).
#pragma once

#include <cstdint>
#include <string>

namespace Marrowstone::Tools {

// The exit codes of every tool.
enum ExitCode { kDone = 0, kFailed = 1, kWrongUse = 2 };

class ToolConsole {
 public:
  explicit ToolConsole(std::string tool) : m_Tool(std::move(tool)) {}
  virtual ~ToolConsole() = default;

  const std::string& Tool() const { return m_Tool; }

  // A result line (or lines) for standard output.
  virtual void Out(const std::string& cp932) = 0;
  // Text for standard error, as it is.
  virtual void Err(const std::string& cp932) = 0;
  // Whether standard error is a terminal (progress is shown only there).
  virtual bool ErrIsTerminal() const = 0;
  // Whether standard error can show Japanese text and the arrow.
  virtual bool ErrShowsJapanese() const = 0;
  // Output that is not a terminal in UTF-8 instead of code page 932.
  virtual void SetUtf8(bool) {}

  // "tool: message" on standard error; ends a progress line first.
  void Message(const std::string& message);
  // "tool: path: what (reason)", the reason left out when empty.
  void Problem(const std::string& path, const std::string& what, const std::string& reason = "");
  // The summary "N files, 47.1 MB → 21.5 MB" (an ASCII arrow where the terminal lacks one).
  void Summary(uint64_t files, uint64_t from, uint64_t to, const std::string& tail = "");

  // A progress line that rewrites itself (terminal only); ended before any other message.
  void Progress(const std::string& line);
  void EndProgress();

  // "→" in code page 932, or "->".
  std::string Arrow() const;

 private:
  std::string m_Tool;
  size_t m_ProgressWidth = 0;
  bool m_ProgressOpen = false;
};

// The console of a real run: stdout and stderr.
class StreamConsole : public ToolConsole {
 public:
  explicit StreamConsole(std::string tool);
  void Out(const std::string& cp932) override;
  void Err(const std::string& cp932) override;
  bool ErrIsTerminal() const override { return m_ErrTerminal; }
  bool ErrShowsJapanese() const override { return m_ErrJapanese; }
  void SetUtf8(bool utf8) override { m_Utf8 = utf8; }

 private:
  bool m_ErrTerminal;
  bool m_ErrJapanese;
  bool m_Utf8 = false;
};

// A console that keeps what is written, for tests (code page 932, unconverted).
class CapturedConsole : public ToolConsole {
 public:
  explicit CapturedConsole(std::string tool, bool terminal = false)
      : ToolConsole(std::move(tool)), m_Terminal(terminal) {}
  void Out(const std::string& cp932) override { out += cp932; }
  void Err(const std::string& cp932) override { err += cp932; }
  bool ErrIsTerminal() const override { return m_Terminal; }
  bool ErrShowsJapanese() const override { return true; }

  std::string out;
  std::string err;

 private:
  bool m_Terminal;
};

// A size for people: "512 bytes", "3.4 KB", "47.1 MB", "1.2 GB" (units of 1024).
std::string SizeText(uint64_t bytes);

// Prepares the process for a tool run: natively, a write past the file-size limit then fails
// like a full disk instead of ending the process (so that nothing is left behind).
void PrepareToolProcess();

}  // namespace Marrowstone::Tools
