// Callback objects and their shared handle; the initializer's callback lists.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Base/AppFrame/CAppInitializer.h"
#include "Base/Template/function_callback.h"
#include "Base/Template/function_callback_obj.h"
#include "Base/Template/function_callback_vm0.h"
#include "Texts/TemplateTexts.h"
#include "Thread/ReportCapture.h"

namespace {

using namespace Marrowstone::Base::Template;
using Marrowstone::Base::AppFrame::CAppInitializer;
using Lines = std::vector<std::string>;

// Each run appends the target's name to one shared list, so the order of calls and the target used
// can be checked.
struct Target {
  std::string name;
  std::vector<std::string>* calls;
  void Run() { calls->push_back(name); }
};

// A callback that counts its destructions and has no target object.
class Counted : public function_callback_v {
 public:
  // With no invoked counter, Invoke counts nothing. Both pointers must outlive the object, because
  // the destructor writes through m_Destroyed.
  explicit Counted(int* destroyed, int* invoked = nullptr)
      : m_Destroyed(destroyed), m_Invoked(invoked) {}
  ~Counted() override { ++*m_Destroyed; }
  void Invoke() override {
    if (m_Invoked) ++*m_Invoked;
  }

 private:
  int* m_Destroyed;
  int* m_Invoked;
};

TEST(Callback, MemberCallbackCallsItsTargetAndCanBeRebound) {
  std::vector<std::string> calls;
  Target first{"first", &calls}, second{"second", &calls};
  // inner_bind swaps the target object. The two calls after the rebind both reach second.
  function_callback_vm0<Target> callback(&first, &Target::Run);
  callback.Invoke();
  callback.inner_bind(&second);
  callback.Invoke();
  callback.Invoke();
  EXPECT_EQ((std::vector<std::string>{"first", "second", "second"}), calls);
}

TEST(Callback, BindingACallbackWithoutTargetIsReportedAndChangesNothing) {
  // Pins the report text to exact bytes.
  EXPECT_STREQ(
      "function_callback::inner_bind() \x83O\x83\x8d\x81[\x83o\x83\x8b\x82\xc8\x8a\xd6\x90\x94\x82"
      "\xc9\x91\xce\x82\xb5\x82\xc4"
      "bind\x82\xcd\x8ds\x82\xa6\x82\xc8\x82\xa2",
      Texts::CallbackBindWithoutObject);
  // The capture starts before the bind, so its report is collected.
  TestSupport::ReportCapture reports;
  int destroyed = 0, invoked = 0;
  {
    Counted callback(&destroyed, &invoked);
    // Counted has no target object, so binding only reports. Invoke still runs afterwards, leaving
    // invoked at 1.
    callback.inner_bind(&invoked);
    callback.Invoke();
  }
  EXPECT_EQ(Lines{Texts::CallbackBindWithoutObject}, reports.Take());
  EXPECT_EQ(1, invoked);
}

// A copy shares the held callback. Deleting the first handle leaves it alive, and it is destroyed
// only when the last sharer goes. Calling a handle returns true when it held a callback to invoke.
TEST(CallbackHandle, SharedCallbackLivesUntilTheLastHandleGoes) {
  int destroyed = 0, invoked = 0;
  auto* first = new function_callback_obj<void>(new Counted(&destroyed, &invoked));
  {
    function_callback_obj<void> second(*first);
    delete first;
    EXPECT_EQ(0, destroyed);
    EXPECT_TRUE(second());
    EXPECT_EQ(1, invoked);
  }
  EXPECT_EQ(1, destroyed);
}

// Assign through one sharer destroys the old callback at once and gives every sharer the new one.
TEST(CallbackHandle, AssignReplacesTheCallbackForEverySharer) {
  int destroyedA = 0, destroyedB = 0, invokedB = 0;
  function_callback_obj<void> handle(new Counted(&destroyedA));
  function_callback_obj<void> copy(handle);
  copy.Assign(new Counted(&destroyedB, &invokedB));
  EXPECT_EQ(1, destroyedA);
  EXPECT_TRUE(handle());
  EXPECT_EQ(1, invokedB);

  handle.Assign(nullptr);  // destroys the held callback; both handles are now empty
  EXPECT_EQ(1, destroyedB);
  EXPECT_EQ(nullptr, copy.get());
  EXPECT_FALSE(copy());

  function_callback_obj<void> empty;
  EXPECT_EQ(nullptr, empty.get());
  EXPECT_FALSE(empty());
}

// Assigning the pointer already held must not destroy it, or the following call would reach a
// destroyed object.
TEST(CallbackHandle, AssigningTheHeldCallbackAgainKeepsItAlive) {
  int destroyed = 0, invoked = 0;
  auto* callback = new Counted(&destroyed, &invoked);
  {
    function_callback_obj<void> handle(callback);
    handle.Assign(callback);
    EXPECT_EQ(0, destroyed);
    EXPECT_TRUE(handle());
  }
  EXPECT_EQ(1, destroyed);
  EXPECT_EQ(1, invoked);
}

TEST(CallbackHandle, CopyAssignmentSharesAndReleases) {
  int destroyedA = 0, destroyedB = 0;
  function_callback_obj<void> a(new Counted(&destroyedA));
  {
    function_callback_obj<void> b(new Counted(&destroyedB));
    b = a;  // b's own callback goes, a's is shared
    EXPECT_EQ(1, destroyedB);
    // Self-assignment must not release the shared callback.
    b = b;
    EXPECT_EQ(0, destroyedA);
  }
  EXPECT_EQ(0, destroyedA);
  // Assigning an empty handle drops a's last share, which destroys A.
  a = function_callback_obj<void>();
  EXPECT_EQ(1, destroyedA);
}

class Recorder {
 public:
  void Init1() { calls.push_back("init1"); }
  // Registration during a run lands in the list for the next run.
  void Init2() {
    calls.push_back("init2");
    // Registered while the list runs: not called by this run.
    CAppInitializer::RegisterInitializeCallback(
        new function_callback_vm0<Recorder>(this, &Recorder::Late));
  }
  void Late() { calls.push_back("late"); }
  void Fini() { calls.push_back("fini"); }
  std::vector<std::string> calls;
};

// A nullptr registration is skipped. Counted is invoked and destroyed with the rest. Each run
// empties its list, so the second finalize run calls nothing.
TEST(CallbackLists, RunOnceInRegistrationOrderThenDestroyed) {
  Recorder recorder;
  int destroyed = 0;
  CAppInitializer::RegisterInitializeCallback(
      new function_callback_vm0<Recorder>(&recorder, &Recorder::Init1));
  CAppInitializer::RegisterInitializeCallback(nullptr);  // ignored
  CAppInitializer::RegisterInitializeCallback(
      new function_callback_vm0<Recorder>(&recorder, &Recorder::Init2));
  CAppInitializer::RegisterInitializeCallback(new Counted(&destroyed));
  CAppInitializer::RegisterFinalizeCallback(
      new function_callback_vm0<Recorder>(&recorder, &Recorder::Fini));

  CAppInitializer::RunInitializeCallbacks();
  EXPECT_EQ((std::vector<std::string>{"init1", "init2"}), recorder.calls);
  EXPECT_EQ(1, destroyed);  // the list was emptied

  CAppInitializer::RunFinalizeCallbacks();
  CAppInitializer::RunFinalizeCallbacks();
  EXPECT_EQ((std::vector<std::string>{"init1", "init2", "fini"}), recorder.calls);

  // Run again: only what was registered since (the late one).
  CAppInitializer::RunInitializeCallbacks();
  EXPECT_EQ((std::vector<std::string>{"init1", "init2", "fini", "late"}), recorder.calls);
}

}  // namespace
