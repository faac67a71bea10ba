// The dialog manager on both targets: the layer's natively, the real one under Wine, driven by
// the same scripts and compared by the same transcripts.
#include <cstring>
#include <string>
#include <vector>

#include "Platform/UiScript/UiScript.h"
#include "Texts/UiTexts.h"
#include "common/DialogDriver.h"
#include "common/TestSupport.h"

namespace {

using Marrowstone::UiScript::Quote;
using TestSupport::DialogRun;
using TestSupport::RunDialogs;

// The resource id that the scripts and transcripts call "dialog 900".
constexpr int kTestTemplate = 900;

// What the test procedure saw, for the test to check afterwards.
struct Seen {
  int initCalls = 0;
  LPARAM initParam = 0;
  int firstTabStop = 0;
  HWND dialog = nullptr;
  bool askOnToggle = false;
  // -100 is not a MessageBoxA answer, so it shows that no box was asked.
  int boxAnswer = -100;
  std::string roundTrip, shortCopy;
  int shortCopyLength = -1;
  // -1 is neither FALSE nor a TRUE answer, so it shows which toggle direction never ran.
  BOOL enableAnswerDisabling = -1, enableAnswerEnabling = -1;
  HBITMAP loaded = nullptr;
  std::vector<HBITMAP> previous;  // what each STM_SETIMAGE answered
  int destroyCalls = 0;
  bool decorate = false;  // shield on 1104 and a caption of the procedure's own at start
  LRESULT shieldAnswer = -1;
  std::string captionRead;
};
Seen g_Seen;

// Returns TRUE for the messages it handles. For WM_INITDIALOG, TRUE lets the manager give focus to
// the control that wParam names.
INT_PTR CALLBACK TestProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      ++g_Seen.initCalls;
      g_Seen.initParam = lParam;
      g_Seen.firstTabStop = GetDlgCtrlID(reinterpret_cast<HWND>(wParam));
      g_Seen.dialog = dialog;
      if (g_Seen.decorate) {
        // lParam 1 asks button 1104 to show the shield. The answer is kept because Wine and
        // Windows differ on it.
        g_Seen.shieldAnswer = SendMessageA(GetDlgItem(dialog, 1104), BCM_SETSHIELD, 0, 1);
        SetWindowTextA(dialog, UiTexts::kMenuCaption);
        char caption[64] = "";
        // Reads the caption back through WM_GETTEXT to show that the caption set just above is the
        // one the window holds.
        SendMessageA(dialog, WM_GETTEXT, sizeof caption, reinterpret_cast<LPARAM>(caption));
        g_Seen.captionRead = caption;
      }
      return TRUE;
    case WM_DESTROY:
      ++g_Seen.destroyCalls;
      return FALSE;
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case 1101:
          // The result carries the init parameter, so ShowTest(5) returns 1005.
          EndDialog(dialog, 1000 + g_Seen.initParam);
          return TRUE;
        case 1102: {
          // Texts keep their code page 932 bytes; a short buffer never gets half a character.
          HWND text = GetDlgItem(dialog, 1105);
          SetWindowTextA(text, UiTexts::kTrail5C);
          char buffer[64] = {};
          GetWindowTextA(text, buffer, sizeof buffer);
          g_Seen.roundTrip = buffer;
          char small[4];
          std::memset(small, 'x', sizeof small);
          // 4 bytes leave room for 3 text bytes. The 2-byte first character fits; the next 2-byte
          // one would need bytes 3 and 4, so copying stops at 2 and the terminator goes at index
          // 2.
          g_Seen.shortCopyLength = GetWindowTextA(text, small, 4);  // "ソ" fits, "表" does not
          // Three bytes are kept so the test sees the terminator at index 2 rather than the 'x'
          // fill.
          g_Seen.shortCopy.assign(small, 3);
          return TRUE;
        }
        case 1103:
          EndDialog(dialog, 1103);
          return TRUE;
        case 1104: {
          HWND target = GetDlgItem(dialog, 1103);
          // Each press flips 1103. Each direction stores EnableWindow's answer in its own field,
          // so a test can tell which direction ran.
          if (IsWindowEnabled(target)) {
            g_Seen.enableAnswerDisabling = EnableWindow(target, FALSE);
          } else {
            g_Seen.enableAnswerEnabling = EnableWindow(target, TRUE);
          }
          if (g_Seen.askOnToggle) {
            // The box is owned by the dialog; the transcript marks it "owned".
            g_Seen.boxAnswer = MessageBoxA(dialog, UiTexts::kQuestion, UiTexts::kTestCaption,
                                           MB_YESNO | MB_ICONQUESTION);
          }
          return TRUE;
        }
        case 1108:
          // Each answer is the image the static held before; the caller owns it. The first press
          // gives the template's bitmap.
          g_Seen.previous.push_back(reinterpret_cast<HBITMAP>(SendMessageA(
              GetDlgItem(dialog, 1106), STM_SETIMAGE, IMAGE_BITMAP,
              reinterpret_cast<LPARAM>(g_Seen.loaded))));
          return TRUE;
        case IDCANCEL:
          // The close box arrives as IDCANCEL, so closing gives 77.
          EndDialog(dialog, 77);
          return TRUE;
      }
      return FALSE;
  }
  return FALSE;
}

// Runs modally from this module's resources and returns EndDialog's value. It returns -1 when the
// dialog cannot be made, and 0 for a bad owner, as MissingTemplateUnknownClassAndBadParentFail
// checks.
INT_PTR ShowTest(LPARAM param, HWND parent = nullptr) {
  return DialogBoxParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(kTestTemplate), parent,
                         TestProc, param);
}

// The transcript of template 900 as it comes up, with the state given.
std::string Shown900(const char* text1105 = UiTexts::kShownText, bool unusableEnabled = false,
                     const char* image = "resource:103", bool decorated = false) {
  using namespace UiTexts;
  // The defaults describe the template's starting state. The arguments give the state after the
  // procedure changes the text, 1103's enabling, the image or the caption and shield.
  return std::string("dialog 900 ") + Quote(decorated ? kMenuCaption : kTestCaption) + "\n" +
         "  button 1101 " + Quote(kEnd) + "\n" +
         "  button 1102 " + Quote(kSoftShow) + "\n" +
         "  button 1103 " + Quote(kUnusable) + (unusableEnabled ? "" : " disabled") + "\n" +
         "  button 1104 " + Quote(kToggle) + (decorated ? " shield" : "") + "\n" +
         "  group - " + Quote(kGroup) + "\n" +
         "  static 1105 " + Quote(text1105) + "\n" +
         "  bitmap 1106 image=" + image + "\n" +
         "  edit 1107 \"\"\n" +
         "  check 1108 " + Quote(kImage) + "\n" +
         "  button 2 " + Quote(kCancel) + "\n";
}

class DialogTest : public testing::Test {
 protected:
  void SetUp() override { g_Seen = Seen(); }
};

TEST_F(DialogTest, InitParameterReachesTheProcedureAndEndDialogValueIsReturned) {
  INT_PTR result = 0;
  // Each script line meets one window and acts on it. The transcript records each window's state
  // followed by "> " and the action.
  DialogRun run = RunDialogs("dialog 900 press 1101\n", [&] { result = ShowTest(5); });
  EXPECT_TRUE(run.ok) << run.error << "\n" << run.transcript;
  EXPECT_EQ(result, 1005);
  EXPECT_EQ(g_Seen.initCalls, 1);
  EXPECT_EQ(g_Seen.initParam, 5);
  EXPECT_EQ(g_Seen.firstTabStop, 1101) << "WM_INITDIALOG's wParam is the first tab stop";
  EXPECT_EQ(g_Seen.destroyCalls, 1);
  EXPECT_EQ(run.transcript, Shown900() + "> press 1101\n");
}

TEST_F(DialogTest, CloseBoxSendsIdCancel) {
  INT_PTR result = 0;
  DialogRun run = RunDialogs("dialog 900 close\n", [&] { result = ShowTest(0); });
  EXPECT_TRUE(run.ok) << run.error << "\n" << run.transcript;
  EXPECT_EQ(result, 77);
  EXPECT_EQ(run.transcript, Shown900() + "> close\n");
}

TEST_F(DialogTest, DisabledButtonIsRefusedUntilEnabled) {
  INT_PTR result = 0;
  DialogRun run = RunDialogs(
      "dialog 900 press 1103\n"
      "dialog 900 press 1104\n"
      "dialog 900 press 1103\n",
      [&] { result = ShowTest(0); });
  EXPECT_TRUE(run.ok) << run.error << "\n" << run.transcript;
  EXPECT_EQ(result, 1103);
  EXPECT_EQ(g_Seen.enableAnswerDisabling, -1) << "1103 starts disabled";
  EXPECT_NE(g_Seen.enableAnswerEnabling, FALSE) << "EnableWindow answers 'was disabled'";
  // A refused press adds no new dialog block. After 1104 the dialog is listed again with 1103
  // enabled.
  EXPECT_EQ(run.transcript, Shown900() + "> press 1103 refused: disabled\n> press 1104\n" +
                                Shown900(UiTexts::kShownText, true) + "> press 1103\n");
}

TEST_F(DialogTest, EnableWindowAnswersThePreviousState) {
  DialogRun run = RunDialogs(
      "dialog 900 press 1104\n"  // enable 1103
      "dialog 900 press 1104\n"  // disable it again
      "dialog 900 close\n",
      [&] { ShowTest(0); });
  EXPECT_TRUE(run.ok) << run.error << "\n" << run.transcript;
  EXPECT_NE(g_Seen.enableAnswerEnabling, FALSE);
  EXPECT_EQ(g_Seen.enableAnswerDisabling, FALSE) << "it was enabled";
}

TEST_F(DialogTest, TextsRoundTripTheirCp932BytesWithTrailBytes5C) {
  DialogRun run = RunDialogs("dialog 900 press 1102\ndialog 900 close\n", [&] { ShowTest(0); });
  EXPECT_TRUE(run.ok) << run.error << "\n" << run.transcript;
  EXPECT_EQ(g_Seen.roundTrip, UiTexts::kTrail5C);
  EXPECT_EQ(g_Seen.shortCopyLength, 2);
  EXPECT_EQ(g_Seen.shortCopy, std::string("\x83\x5C", 2) + '\0');
  EXPECT_EQ(run.transcript, Shown900() + "> press 1102\n" + Shown900(UiTexts::kTrail5C) +
                                "> close\n");
}

TEST_F(DialogTest, SetImageAnswersThePreviousImage) {
  TestSupport::TempDir dir;
  // A 3 x 2 bitmap of 24 bits.
  std::string bmp("BM", 2);
  auto le32 = [](uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
  auto le16 = [](uint16_t v) { return std::string{char(v), char(v >> 8)}; };
  // A 3 × 2 image of 24 bits has rows of 9 bytes padded to 12, so 24 pixel bytes, an image size
  // field of 24 and a file size of 54 + 24 = 78.
  bmp += le32(54 + 24) + le32(0) + le32(54) + le32(40) + le32(3) + le32(2) + le16(1) + le16(24) +
         le32(0) + le32(24) + le32(0) + le32(0) + le32(0) + le32(0) + std::string(24, '\x7f');
  ASSERT_TRUE(TestSupport::WriteFileBytes(dir / "three.bmp", bmp));
  g_Seen.loaded = static_cast<HBITMAP>(
      LoadImageA(nullptr, (dir / "three.bmp").c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE));
  ASSERT_NE(g_Seen.loaded, nullptr);

  DialogRun run = RunDialogs("dialog 900 press 1108\ndialog 900 press 1108\ndialog 900 close\n",
                             [&] { ShowTest(0); });
  EXPECT_TRUE(run.ok) << run.error << "\n" << run.transcript;
  ASSERT_EQ(g_Seen.previous.size(), 2u);
  EXPECT_NE(g_Seen.previous[0], nullptr) << "first the template's bitmap";
  EXPECT_NE(g_Seen.previous[0], g_Seen.loaded);
  EXPECT_EQ(g_Seen.previous[1], g_Seen.loaded) << "then the bitmap the first press gave";
  EXPECT_EQ(run.transcript, Shown900() + "> press 1108\n" +
                                Shown900(UiTexts::kShownText, false, "bitmap:3x2") +
                                "> press 1108\n" +
                                Shown900(UiTexts::kShownText, false, "bitmap:3x2") + "> close\n");
  // STM_SETIMAGE hands ownership of the old image to the caller, so the template's bitmap is
  // deleted here.
  if (g_Seen.previous[0]) {
    EXPECT_TRUE(DeleteObject(g_Seen.previous[0]));
  }
  EXPECT_TRUE(DeleteObject(g_Seen.loaded));
}

TEST_F(DialogTest, FirstSetImageAnswersTheTemplateBitmap) {
  g_Seen.loaded = nullptr;
  DialogRun run = RunDialogs("dialog 900 press 1108\ndialog 900 close\n", [&] { ShowTest(0); });
  EXPECT_TRUE(run.ok) << run.error << "\n" << run.transcript;
  ASSERT_EQ(g_Seen.previous.size(), 1u);
  ASSERT_NE(g_Seen.previous[0], nullptr) << "the template's bitmap 103 was shown";
  BITMAP info{};
  ASSERT_EQ(GetObjectA(g_Seen.previous[0], sizeof info, &info), static_cast<int>(sizeof info));
  EXPECT_GT(info.bmWidth, 100);
  EXPECT_GT(info.bmHeight, 200);
  EXPECT_TRUE(DeleteObject(g_Seen.previous[0])) << "the caller owns what STM_SETIMAGE gives back";
  // With loaded null, the press clears the image, so the dialog is then listed with "image=none".
  EXPECT_NE(run.transcript.find("image=none"), std::string::npos) << run.transcript;
}

TEST_F(DialogTest, OwnedMessageBoxFromTheProcedure) {
  g_Seen.askOnToggle = true;
  DialogRun run = RunDialogs("dialog 900 press 1104\nbox answer no\ndialog 900 press 1101\n",
                             [&] { ShowTest(1); });
  EXPECT_TRUE(run.ok) << run.error << "\n" << run.transcript;
  EXPECT_EQ(g_Seen.boxAnswer, IDNO);
  EXPECT_EQ(run.transcript, Shown900() + "> press 1104\n" + "box " +
                                Quote(UiTexts::kTestCaption) +
                                " icon=question buttons=yesno owned\n  " +
                                Quote(UiTexts::kQuestion) + "\n> answer no\n" +
                                Shown900(UiTexts::kShownText, true) + "> press 1101\n");
}

TEST_F(DialogTest, ShieldAndCaptionSetByTheProcedureAreShown) {
  // BCM_SETSHIELD is a message of the common-controls buttons, so they are initialised before the
  // dialog comes up.
  InitCommonControls();
  g_Seen.decorate = true;
  DialogRun run = RunDialogs("dialog 900 close\n", [&] { ShowTest(0); });
  EXPECT_TRUE(run.ok) << run.error << "\n" << run.transcript;
  // Wine's version 6 buttons take the shield but answer 0; Windows documents 1.
  MS_KNOWN_DIFFERENCE_ON(Platform::Kind::Wine, g_Seen.shieldAnswer == 1)
      << g_Seen.shieldAnswer;
  EXPECT_EQ(g_Seen.captionRead, UiTexts::kMenuCaption);
  EXPECT_EQ(run.transcript,
            Shown900(UiTexts::kShownText, false, "resource:103", true) + "> close\n");
}

TEST_F(DialogTest, HandlesGoStaleWhenTheDialogEnds) {
  DialogRun run = RunDialogs("dialog 900 press 1101\n", [&] { ShowTest(0); });
  ASSERT_TRUE(run.ok) << run.error;
  HWND stale = g_Seen.dialog;
  ASSERT_NE(stale, nullptr);
  EXPECT_FALSE(IsWindow(stale));
  SetLastError(0xdead);
  EXPECT_FALSE(SetWindowTextA(stale, "x"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
  SetLastError(0xdead);
  EXPECT_FALSE(EndDialog(stale, 1));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
  SetLastError(0xdead);
  EXPECT_EQ(GetDlgItem(stale, 1101), nullptr);
  // Wine's GetDlgItem leaves the last error alone for a window that is gone.
  MS_KNOWN_DIFFERENCE_ON(Platform::Kind::Wine,
                         GetLastError() == static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
  SetLastError(0xdead);
  EXPECT_FALSE(EnableWindow(stale, TRUE));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
  char buffer[8] = "abc";
  SetLastError(0xdead);
  EXPECT_EQ(GetWindowTextA(stale, buffer, sizeof buffer), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
}

TEST_F(DialogTest, ForeignHandlesAreNotWindows) {
  HANDLE event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  ASSERT_NE(event, nullptr);
  // Both an event handle and an arbitrary value must be refused as windows.
  for (HWND foreign : {reinterpret_cast<HWND>(event), reinterpret_cast<HWND>(0x1234)}) {
    SetLastError(0xdead);
    EXPECT_FALSE(IsWindowEnabled(foreign));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
    SetLastError(0xdead);
    EXPECT_EQ(SendMessageA(foreign, WM_GETTEXTLENGTH, 0, 0), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
  }
  CloseHandle(event);
}

TEST_F(DialogTest, MissingTemplateUnknownClassAndBadParentFail) {
  DialogRun run = RunDialogs("", [&] {
    SetLastError(0xdead);
    // No template 999 exists. Template 901 also fails, and no error code is checked for it.
    EXPECT_EQ(DialogBoxParamA(nullptr, MAKEINTRESOURCEA(999), nullptr, TestProc, 0), -1);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_NAME_NOT_FOUND));
    EXPECT_EQ(DialogBoxParamA(nullptr, MAKEINTRESOURCEA(901), nullptr, TestProc, 0), -1);
    SetLastError(0xdead);
    // A bad owner makes the call return 0 rather than -1.
    EXPECT_EQ(ShowTest(0, reinterpret_cast<HWND>(0x1234)), 0) << "a bad owner answers 0";
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
  });
  EXPECT_TRUE(run.ok) << run.error << "\n" << run.transcript;
  EXPECT_EQ(g_Seen.initCalls, 0);
  // No dialog came up, so the transcript stays empty.
  EXPECT_EQ(run.transcript, "");
}

TEST_F(DialogTest, ScriptCanMakeTheDialogFail) {
  INT_PTR result = 0;
  // The "fail" step makes DialogBoxParamA return -1 before WM_INITDIALOG.
  DialogRun run = RunDialogs("dialog 900 fail\n", [&] { result = ShowTest(0); });
  EXPECT_TRUE(run.ok) << run.error << "\n" << run.transcript;
  EXPECT_EQ(result, -1);
  EXPECT_EQ(g_Seen.initCalls, 0) << "the dialog never came up";
  EXPECT_EQ(run.transcript, "dialog 900\n> fail\n");
}

TEST_F(DialogTest, UnexpectedWindowOrScriptRunningOutEndsTheRun) {
  struct Case {
    const char* script;
    const char* error;
  } cases[] = {
      {"box answer ok\n", "expected box answer ok (line 1), got dialog 900"},
      {"dialog 104 close\n", "expected dialog 104 close (line 1), got dialog 900"},
      {"", "script ran out at dialog 900"},
      {"dialog 900 press 1102\n", "script ran out at dialog 900"},
  };
  for (const Case& c : cases) {
    INT_PTR first = 0, second = 0;
    DialogRun run = RunDialogs(c.script, [&] {
      first = ShowTest(0);
      second = ShowTest(0);  // a stopped run lets no later window up
    });
    EXPECT_FALSE(run.ok) << c.script;
    EXPECT_EQ(run.error, c.error) << run.transcript;
    EXPECT_EQ(first, -1) << c.script;
    EXPECT_EQ(second, -1) << c.script;
  }
}

TEST_F(DialogTest, StepsLeftOverAreAFailure) {
  DialogRun run = RunDialogs("dialog 900 close\nbox answer ok\n", [&] { ShowTest(0); });
  EXPECT_FALSE(run.ok);
  // Steps left after the callback returns fail the run; the error names the first such step and
  // its script line.
  EXPECT_EQ(run.error, "steps left: box answer ok (line 2)");
}

TEST_F(DialogTest, BadScriptLineIsReported) {
  bool ran = false;
  // The script is parsed before the callback runs, so an unknown step means the callback never
  // runs.
  DialogRun run = RunDialogs("dialog 900 push 1\n", [&] { ran = true; });
  EXPECT_FALSE(run.ok);
  EXPECT_FALSE(ran);
  EXPECT_EQ(run.error, "script line 1: not a step: dialog 900 push 1");
}

}  // namespace
