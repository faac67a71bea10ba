// DebugReport: the wvsprintfA rules, the removed line feed, one line per report to the sink.
#include <gtest/gtest.h>

#include <string>

#include "Base/Thread/DebugReport.h"
#include "Thread/ReportCapture.h"

namespace {

using namespace Marrowstone::Base::Thread;
using Lines = std::vector<std::string>;

TEST(DebugReport, FormatsAndDropsOneTrailingLineFeed) {
  TestSupport::ReportCapture reports;
  // %x writes lowercase hex, so 255 gives "ff". Only one final line feed is removed: "two\n\n"
  // keeps one. A lone "\n" still yields an empty line.
  DebugReport("%s::%s() %d %u %x %c", "CFile", "Open", -5, 7u, 255u, 'z');
  DebugReport("line\n");
  DebugReport("two\n\n");
  DebugReport("\n");
  DebugReport("%s", "");
  EXPECT_EQ((Lines{"CFile::Open() -5 7 ff z", "line", "two\n", "", ""}), reports.Take());
}

TEST(DebugReport, PercentSignsInArgumentsPassUnchanged) {
  TestSupport::ReportCapture reports;
  // Percent sequences inside an argument are not read as format again, and the 0x5C trail byte
  // passes through.
  DebugReport("CFile::Open() %s", "C:\\100%s%d\x83\x5c.txt");
  EXPECT_EQ(Lines{"CFile::Open() C:\\100%s%d\x83\x5c.txt"}, reports.Take());
}

// A 3000-character argument comes out as one line of only x's, cut to between 1000 and 1024
// characters.
TEST(DebugReport, LongLinesAreCutByTheFormatterNotOverrun) {
  TestSupport::ReportCapture reports;
  const std::string longText(3000, 'x');
  DebugReport("%s\n", longText.c_str());
  const Lines lines = reports.Take();
  ASSERT_EQ(1u, lines.size());
  EXPECT_GE(lines[0].size(), 1000u);
  EXPECT_LE(lines[0].size(), 1024u);
  EXPECT_EQ(std::string(lines[0].size(), 'x'), lines[0]);
}

TEST(DebugReport, NullFormatReportsNothingAndSinkCanBeRestored) {
  TestSupport::ReportCapture reports;
  DebugReport(nullptr);
  EXPECT_TRUE(reports.Take().empty());

  // SetDebugReportSink returns the sink it replaces, which is how the capture is put back.
  const DebugReportSink capturing = SetDebugReportSink(nullptr);  // back to the debug output
  DebugReport("dropped");
  EXPECT_TRUE(reports.Take().empty());
  SetDebugReportSink(capturing);
  DebugReport("kept");
  EXPECT_EQ(Lines{"kept"}, reports.Take());
}

}  // namespace
