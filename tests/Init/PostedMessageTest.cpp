// Posting to the calling thread's own queue with a null window, and the common-controls start-up.
#include <thread>

#include "Base/AppFrame/CommonControls.h"
#include "common/TestSupport.h"

namespace {

// Empties the calling thread's queue so that each test starts from nothing.
void DrainQueue() {
  MSG message;
  while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
  }
}

TEST(PostedMessage, NullWindowQueuesForTheCallingThread) {
  DrainQueue();
  SetLastError(0xdeadbeef);
  ASSERT_TRUE(PostMessageA(nullptr, WM_CLOSE, 7, 9));
  MSG message{};
  ASSERT_TRUE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(message.hwnd, nullptr);
  EXPECT_EQ(message.message, WM_CLOSE);
  EXPECT_EQ(message.wParam, 7u);
  EXPECT_EQ(message.lParam, 9);
  EXPECT_FALSE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) << "taken out by PM_REMOVE";
}

TEST(PostedMessage, AnotherThreadsQueueIsSeparate) {
  DrainQueue();
  BOOL posted = FALSE;
  BOOL seenThere = FALSE;
  std::thread other([&] {
    posted = PostMessageA(nullptr, WM_USER + 1, 0, 0);
    MSG message;
    seenThere = PeekMessageA(&message, nullptr, WM_USER + 1, WM_USER + 1, PM_REMOVE);
  });
  other.join();
  EXPECT_TRUE(posted);
  EXPECT_TRUE(seenThere);
  MSG message;
  EXPECT_FALSE(PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE));
}

TEST(PostedMessage, FilterAndOrder) {
  DrainQueue();
  ASSERT_TRUE(PostMessageA(nullptr, WM_CLOSE, 1, 0));
  ASSERT_TRUE(PostMessageA(nullptr, WM_USER, 2, 0));
  ASSERT_TRUE(PostMessageA(nullptr, WM_CLOSE, 3, 0));
  MSG message{};
  ASSERT_TRUE(PeekMessageA(&message, nullptr, WM_USER, WM_USER, PM_NOREMOVE));
  EXPECT_EQ(message.wParam, 2u);
  ASSERT_TRUE(PeekMessageA(&message, reinterpret_cast<HWND>(-1), WM_USER, WM_USER, PM_REMOVE));
  EXPECT_EQ(message.wParam, 2u);
  ASSERT_TRUE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(message.wParam, 1u);
  ASSERT_TRUE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(message.wParam, 3u);
  EXPECT_FALSE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE));
}

TEST(PostedMessage, UnknownWindowIsRefused) {
  SetLastError(0xdeadbeef);
  EXPECT_FALSE(PostMessageA(reinterpret_cast<HWND>(static_cast<LONG_PTR>(0x1234560)), WM_CLOSE, 0, 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
}

// Nobody reads the queue that a windowless quit request posts to, so it must not grow without
// limit: Windows takes 10000 posted messages per thread and then refuses with
// ERROR_NOT_ENOUGH_QUOTA, and so does the layer. Wine keeps no such limit.
TEST(PostedMessage, QueueHasAQuota) {
  DWORD error = 0;
  int accepted = 0;
  std::thread poster([&] {
    SetLastError(0xdeadbeef);
    while (accepted < 20000 && PostMessageA(nullptr, WM_CLOSE, 0, 0)) ++accepted;
    error = GetLastError();
  });
  poster.join();
  MS_KNOWN_DIFFERENCE_ON(Platform::Kind::Wine,
                         accepted == 10000 && error == static_cast<DWORD>(ERROR_NOT_ENOUGH_QUOTA))
      << "Wine accepts every post (" << accepted << " taken, error " << error << ")";
}

TEST(CommonControls, EntryPointIsReachedAndSucceeds) {
  EXPECT_TRUE(Marrowstone::Base::AppFrame::InitializeCommonControls());
  EXPECT_TRUE(Marrowstone::Base::AppFrame::InitializeCommonControls()) << "a second call is harmless";
}

}  // namespace
