// Message boxes on both targets, driven by the same scripts.
#include <string>

#include "Platform/UiScript/UiScript.h"
#include "Texts/UiTexts.h"
#include "common/DialogDriver.h"
#include "common/TestSupport.h"

namespace {

using Marrowstone::UiScript::Quote;
using TestSupport::DialogRun;
using TestSupport::RunDialogs;

// Builds the transcript text the driver writes for one box: the quoted caption, the icon and
// button-set names as bare words, then the quoted text on its own line, indented by two spaces.
// For example, BoxLine("b", "none", "ok", "a") gives box "b" icon=none buttons=ok, a newline, then
// two spaces and "a".
std::string BoxLine(const char* caption, const char* icon, const char* buttons, const char* text) {
  return std::string("box ") + Quote(caption) + " icon=" + icon + " buttons=" + buttons + "\n  " +
         Quote(text) + "\n";
}

// The thirteen cases cover every button of MB_OK and of the five multi-button sets. Each case
// pairs a style with the set's transcript name, the answer the script gives and the id that
// MessageBoxA must return.
TEST(MessageBoxTest, EveryButtonSetAnswersEachOfItsButtons) {
  struct Case {
    UINT style;
    const char* buttons;
    const char* answer;
    int id;
  } cases[] = {
      {MB_OK, "ok", "ok", IDOK},
      {MB_OKCANCEL, "okcancel", "ok", IDOK},
      {MB_OKCANCEL, "okcancel", "cancel", IDCANCEL},
      {MB_ABORTRETRYIGNORE, "abortretryignore", "abort", IDABORT},
      {MB_ABORTRETRYIGNORE, "abortretryignore", "retry", IDRETRY},
      {MB_ABORTRETRYIGNORE, "abortretryignore", "ignore", IDIGNORE},
      {MB_YESNOCANCEL, "yesnocancel", "yes", IDYES},
      {MB_YESNOCANCEL, "yesnocancel", "no", IDNO},
      {MB_YESNOCANCEL, "yesnocancel", "cancel", IDCANCEL},
      {MB_YESNO, "yesno", "yes", IDYES},
      {MB_YESNO, "yesno", "no", IDNO},
      {MB_RETRYCANCEL, "retrycancel", "retry", IDRETRY},
      {MB_RETRYCANCEL, "retrycancel", "cancel", IDCANCEL},
  };
  for (const Case& c : cases) {
    int result = 0;
    // Each case gets a fresh run with a one-step script, so a missing box or an unplayed step
    // fails only that case.
    DialogRun run = RunDialogs(std::string("box answer ") + c.answer + "\n", [&] {
      result = MessageBoxA(nullptr, UiTexts::kQuestion, UiTexts::kTestCaption, c.style);
    });
    EXPECT_TRUE(run.ok) << run.error << "\n" << run.transcript;
    EXPECT_EQ(result, c.id) << c.buttons << " " << c.answer;
    // No icon flag is in the style, so the transcript must say icon=none. The step that was played
    // is echoed after the box as a "> answer" line.
    EXPECT_EQ(run.transcript, BoxLine(UiTexts::kTestCaption, "none", c.buttons, UiTexts::kQuestion) +
                                  "> answer " + c.answer + "\n");
  }
}

TEST(MessageBoxTest, IconsAndMultiLineTextsAreShown) {
  struct Case {
    UINT style;
    const char* icon;
  } cases[] = {{MB_ICONERROR, "error"},
               {MB_ICONQUESTION, "question"},
               {MB_ICONWARNING, "warning"},
               {MB_ICONINFORMATION, "information"}};
  // The text joins kTrail5C to kQuestion with a newline, so one transcript checks both the escaped
  // line break and the trail bytes 0x5C that Quote must leave as they are.
  const std::string text = std::string(UiTexts::kTrail5C) + "\n" + UiTexts::kQuestion;
  for (const Case& c : cases) {
    DialogRun run = RunDialogs("box answer ok\n", [&] {
      EXPECT_EQ(MessageBoxA(nullptr, text.c_str(), UiTexts::kError, MB_OK | c.style), IDOK);
    });
    EXPECT_TRUE(run.ok) << run.error;
    EXPECT_EQ(run.transcript, BoxLine(UiTexts::kError, c.icon, "ok", text.c_str()) + "> answer ok\n");
  }
}

TEST(MessageBoxTest, CloseGivesCancelOrOkAndIsRefusedWithoutEither) {
  int okOnly = 0, okCancel = 0, yesNo = 0;
  DialogRun run = RunDialogs(
      "box close\n"
      "box close\n"
      "box close\n"
      "box answer yes\n",
      [&] {
        okOnly = MessageBoxA(nullptr, "a", "b", MB_OK);
        okCancel = MessageBoxA(nullptr, "a", "b", MB_OKCANCEL);
        yesNo = MessageBoxA(nullptr, "a", "b", MB_YESNO);
      });
  EXPECT_TRUE(run.ok) << run.error << "\n" << run.transcript;
  EXPECT_EQ(okOnly, IDOK);
  EXPECT_EQ(okCancel, IDCANCEL);
  EXPECT_EQ(yesNo, IDYES);
  EXPECT_NE(run.transcript.find("> close refused: the box has no close box\n> answer yes\n"),
            std::string::npos)
      << run.transcript;
}

TEST(MessageBoxTest, AnswerTheBoxDoesNotOfferIsRefused) {
  int result = 0;
  // The refused answer leaves the OK box open, so the second step still reaches it and the call
  // returns IDOK.
  DialogRun run = RunDialogs("box answer yes\nbox answer ok\n",
                             [&] { result = MessageBoxA(nullptr, "a", "b", MB_OK); });
  EXPECT_TRUE(run.ok) << run.error;
  EXPECT_EQ(result, IDOK);
  EXPECT_NE(run.transcript.find("> answer yes refused: no such button\n"), std::string::npos);
}

TEST(MessageBoxTest, FailingBoxAnswersZero) {
  // result starts at 1, so an untouched variable can never satisfy the check for 0.
  int result = 1;
  DialogRun run = RunDialogs("box fail\n", [&] {
    result = MessageBoxA(nullptr, UiTexts::kQuestion, UiTexts::kError, MB_YESNO);
  });
  EXPECT_TRUE(run.ok) << run.error;
  // A failed box is recorded as a bare "box" line, with no caption or text, followed by the fail
  // step.
  EXPECT_EQ(run.transcript, "box\n> fail\n");
  // Wine's MessageBoxA answers -1 when its window cannot be made; Windows documents 0.
  MS_KNOWN_DIFFERENCE_ON(Platform::Kind::Wine, result == 0) << "got " << result;
  // Whatever value each target returns, a failed box must not report either of its buttons.
  EXPECT_NE(result, IDYES);
  EXPECT_NE(result, IDNO);
}

TEST(MessageBoxTest, UnexpectedBoxStopsTheRun) {
  int result = 1;
  // The script expects dialog 101. A message box in its place stops the run, and the error names
  // the expected step and its script line.
  DialogRun run = RunDialogs("dialog 101 close\n",
                             [&] { result = MessageBoxA(nullptr, "a", "b", MB_OK); });
  EXPECT_FALSE(run.ok);
  EXPECT_EQ(run.error, "expected dialog 101 close (line 1), got a message box");
  // result starts at IDOK's value, so this check also requires MessageBoxA to return and overwrite
  // it.
  EXPECT_NE(result, IDOK);
}

TEST(MessageBoxTest, BadOwnerFails) {
  int result = 1;
  DialogRun run = RunDialogs("", [&] {
    // The error code is preset so that the check after the call can only pass if MessageBoxA
    // itself sets ERROR_INVALID_WINDOW_HANDLE.
    SetLastError(0xdead);
    result = MessageBoxA(reinterpret_cast<HWND>(0x1234), "a", "b", MB_OK);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
  });
  EXPECT_TRUE(run.ok) << run.error;
  // The bad owner makes the call fail before any box is shown, so the empty script is fully played
  // and nothing is recorded.
  EXPECT_EQ(run.transcript, "");
  MS_KNOWN_DIFFERENCE_ON(Platform::Kind::Wine, result == 0) << "Wine answers " << result;
}

}  // namespace
