// Framework threads: start, abort, names, priorities, and the message pump.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "commserver/frameworklib/ComThread.h"
#include "commserver/frameworklib/WaitHandle.h"
#include "commserver/frameworklib/WinEventDispatcher.h"
#include "commserver/frameworklib/tests/FrameworkFixture.h"
#include "platform/clock/Clock.h"
#include "platform/messages/Messages.h"
#include "platform/sync/ThreadId.h"
#include "platform/sync/ThreadPriority.h"

namespace {

using System::CWinEventDispatcher;
using System::Threading::CAutoResetEvent;
using System::Threading::CComThread;
using System::Threading::CManualResetEvent;
using System::Threading::IRunnable;

class ComThreadTest : public kvfrmkltest::FrameworkTest {};

// Runs until aborted; every wait ends with Abort.
class WaitingRunnable : public IRunnable {
 public:
  void Run() override {
    // Counted before `started` is set, so a test that has waited for `started` finds this run in
    // the count.
    runs.fetch_add(1);
    started.Set();
    // The event is a manual-reset one, so an Abort that comes before this wait is not lost.
    stop.WaitOne();
  }
  bool Abort() override {
    aborts.fetch_add(1);
    stop.Set();
    return false;
  }
  std::atomic<int> runs{0};
  std::atomic<int> aborts{0};
  CManualResetEvent started;
  CManualResetEvent stop;
};

// Returns at once.
class QuickRunnable : public IRunnable {
 public:
  void Run() override { done.Set(); }
  bool Abort() override {
    aborts.fetch_add(1);
    return true;
  }
  CManualResetEvent done;
  std::atomic<int> aborts{0};
};

// Ignores Abort and ends by itself after `ms`.
class StubbornRunnable : public IRunnable {
 public:
  explicit StubbornRunnable(std::uint32_t ms) : ms_(ms) {}
  void Run() override { plat::Sleep(ms_); }
  bool Abort() override { return false; }

 private:
  std::uint32_t ms_;
};

TEST_F(ComThreadTest, StartOnAStartedObjectCreatesNoSecondThread) {
  // The runnable is declared before the thread object and so outlives it; CComThread is given only
  // its address. The other tests here keep the same order.
  WaitingRunnable work;
  CComThread thread(&work);
  ASSERT_TRUE(thread.Start());
  ASSERT_TRUE(work.started.WaitOne(5000));
  EXPECT_TRUE(thread.IsValidThread());
  EXPECT_TRUE(thread.IsRunning());
  EXPECT_FALSE(thread.Start());
  // CComThread::Abort answers true although the runnable's own Abort returned false: the two
  // results are separate.
  EXPECT_TRUE(thread.Abort());
  EXPECT_EQ(work.runs.load(), 1);
  EXPECT_EQ(work.aborts.load(), 1);
  EXPECT_FALSE(thread.IsValidThread());
  EXPECT_FALSE(thread.IsRunning());

  // Once aborted, the object starts a new thread.
  work.stop.Reset();
  // Both events are still set from the first run. A stale `stop` would end the second run at once,
  // and a stale `started` would let the wait below pass before Run was entered.
  work.started.Reset();
  ASSERT_TRUE(thread.Start());
  ASSERT_TRUE(work.started.WaitOne(5000));
  EXPECT_TRUE(thread.Abort());
  EXPECT_EQ(work.runs.load(), 2);
}

TEST_F(ComThreadTest, AbortAfterRunReturnedAnswersFalseAndTheDestructorCloses) {
  QuickRunnable work;
  {
    // The inner scope makes the destructor run before the abort count and the log are read, so
    // those checks cover the destructor as well.
    CComThread thread(&work);
    ASSERT_TRUE(thread.Start());
    // `done` is set from inside Run, so the thread may still be finishing after this wait; the
    // loop that follows waits until it has really ended.
    ASSERT_TRUE(work.done.WaitOne(5000));
    while (thread.IsRunning()) plat::Sleep(1);
    EXPECT_FALSE(thread.Abort());
    EXPECT_TRUE(thread.IsValidThread());  // the handle stays until destruction
    // Running to the end does not make the object startable again. Unlike after a successful
    // Abort, the thread still counts as valid, and Start refuses.
    EXPECT_FALSE(thread.Start());
  }
  // Neither the late Abort nor the destructor called the runnable's Abort, since Run had already
  // returned.
  EXPECT_EQ(work.aborts.load(), 0);
  EXPECT_EQ(log().Count("Forcing a thread to quit"), 0);
}

TEST_F(ComThreadTest, AbortOnAnObjectNeverStartedAnswersFalse) {
  QuickRunnable work;
  CComThread thread(&work);
  EXPECT_FALSE(thread.IsValidThread());
  EXPECT_FALSE(thread.Abort());
  thread.SetPriorityLow();  // no thread: nothing happens
  EXPECT_EQ(work.aborts.load(), 0);
}

TEST_F(ComThreadTest, ARunnableIgnoringAbortIsWarnedOnceAndNotKilled) {
  // 7000 ms of virtual time, well past the point where Abort logs its warning.
  StubbornRunnable work(7000);
  CComThread thread(&work);
  ASSERT_TRUE(thread.Start());
  nuvtest::VirtualStopwatch watch;
  EXPECT_TRUE(thread.Abort());
  // Abort waited for Run to return by itself, long after the grace time.
  EXPECT_VIRTUAL_ELAPSED(watch, 7000);
  EXPECT_FALSE(thread.IsValidThread());
  EXPECT_EQ(log().Count("Forcing a thread to quit"), 1);
  // Exactly one such message was counted above, so the field checks below run once; other messages
  // are passed over.
  for (const auto& m : log().Messages()) {
    if (m.message != "Forcing a thread to quit") continue;
    EXPECT_EQ(m.severity, 1u);
    EXPECT_EQ(m.category, 1u);
    EXPECT_EQ(m.component, "ERR");
    EXPECT_EQ(m.file, "-");
  }
}

TEST_F(ComThreadTest, ARunnableEndingWithinTheGraceTimeGetsNoWarning) {
  // A run of 1999 ms draws no warning while the 7000 ms run in the test above does, so the grace
  // time ends somewhere between them.
  StubbornRunnable work(1999);
  CComThread thread(&work);
  ASSERT_TRUE(thread.Start());
  EXPECT_TRUE(thread.Abort());
  EXPECT_EQ(log().Count("Forcing a thread to quit"), 0);
}

// Reports the name its own thread has in the registry.
class NameReporter : public IRunnable {
 public:
  void Run() override {
    id = plat::CurrentThreadId();
    // Looked up from inside Run, which shows that the name is registered before the runnable gets
    // control.
    name = CComThread::ThreadName(id);
    ready.Set();
    stop.WaitOne();
  }
  bool Abort() override {
    stop.Set();
    return false;
  }
  std::atomic<std::uint32_t> id{0};
  // Not atomic: it is written before `ready` is set and read by the test only after waiting for
  // `ready`, and it must stay in that order.
  std::string name;
  CManualResetEvent ready;
  CManualResetEvent stop;
};

struct NameCase {
  // Becomes the suffix of the generated test's name, so it has to be unique and made of letters,
  // digits or underscores.
  const char* label;
  const char* given;  // null: no SetName
  const char* expected;
};

class ThreadNameTest : public kvfrmkltest::FrameworkTest, public ::testing::WithParamInterface<NameCase> {};

TEST_P(ThreadNameTest, AStartedThreadIsNamedAsLastGiven) {
  const NameCase& c = GetParam();
  NameReporter work;
  CComThread thread(&work);
  // A null skips the call and leaves the default "?", while an empty string is a name like others
  // and is reported as empty.
  if (c.given) thread.SetName(c.given);
  ASSERT_TRUE(thread.Start());
  ASSERT_TRUE(work.ready.WaitOne(5000));
  EXPECT_EQ(work.name, c.expected);
  // The same lookup made from the test's thread: a name can be read by id from outside the thread
  // it belongs to.
  EXPECT_EQ(std::string(CComThread::ThreadName(work.id.load())), c.expected);
  EXPECT_EQ(thread.GetThreadId(), work.id.load());
  EXPECT_TRUE(thread.Abort());
  // An ended thread's id names nobody any more.
  EXPECT_EQ(std::string(CComThread::ThreadName(work.id.load())), "Unknown");
}

// The long case has 28 characters and must come back uncut.
INSTANTIATE_TEST_SUITE_P(Names, ThreadNameTest,
                         ::testing::Values(NameCase{"Unnamed", nullptr, "?"},
                                           NameCase{"Named", "AT_TASK", "AT_TASK"},
                                           NameCase{"Empty", "", ""},
                                           NameCase{"Long", "SER_OV_READER_OF_A_LONG_NAME", "SER_OV_READER_OF_A_LONG_NAME"}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(ComThreadTest, TheStartingThreadIsMainAndAStrangerIsUnknown) {
  // The test body runs on the thread that started the framework, so its own id gives "Main"; the
  // two ids below belong to no registered thread.
  EXPECT_STREQ(CComThread::ThreadName(plat::CurrentThreadId()), "Main");
  EXPECT_STREQ(CComThread::ThreadName(0), "Unknown");
  EXPECT_STREQ(CComThread::ThreadName(0x7FFFFFF0), "Unknown");
}

TEST_F(ComThreadTest, RenamingARunningThreadChangesItsName) {
  NameReporter work;
  CComThread thread(&work);
  thread.SetName("INBUFF");
  ASSERT_TRUE(thread.Start());
  ASSERT_TRUE(work.ready.WaitOne(5000));
  // The thread is parked in its wait and takes no part in the renaming, yet both the lookup by id
  // and GetName give the new name at once.
  thread.SetName("DISCOVERY");
  EXPECT_STREQ(CComThread::ThreadName(work.id.load()), "DISCOVERY");
  EXPECT_STREQ(thread.GetName(), "DISCOVERY");
  EXPECT_TRUE(thread.Abort());
}

TEST_F(ComThreadTest, PrioritiesLowAndNormalAreTheNamedOnes) {
  // A fresh thread starts normal; SetPriorityNormal keeps it normal (not
  // below normal), SetPriorityLow makes it the lowest.
  NameReporter work;
  // This runnable is used because it stays blocked on `stop`, so the thread is alive each time its
  // priority is read.
  CComThread thread(&work);
  ASSERT_TRUE(thread.Start());
  ASSERT_TRUE(work.ready.WaitOne(5000));
  thread.SetPriorityNormal();
  EXPECT_EQ(plat::ThreadPriority(work.id.load()), plat::kThreadPriorityNormal);
  // Set before the high priority is tried, so that a refused rise shows as lowest and cannot be
  // mistaken for normal.
  thread.SetPriorityLow();
  EXPECT_EQ(plat::ThreadPriority(work.id.load()), plat::kThreadPriorityLowest);
  thread.SetPriorityHigh();  // needs a privilege; without it the thread stays where it was
  const auto high = plat::ThreadPriority(work.id.load());
  EXPECT_TRUE(high == plat::kThreadPriorityAboveNormal || high == plat::kThreadPriorityLowest);
  EXPECT_TRUE(thread.Abort());
}

TEST_F(ComThreadTest, ThreadsAreNotPinnedUnlessAsked) {
  EXPECT_FALSE(CComThread::PinToFirstProcessor());
}

TEST_F(ComThreadTest, StoppingTheRegistryWithLiveThreadsIsReported) {
  QuickRunnable work;
  // Never started, yet it is enough to trigger the report below: the registry lists objects from
  // their construction, not from Start.
  auto thread = std::make_unique<CComThread>(&work);
  // Starts and stops are counted. With the framework's own start this makes two; the first
  // Terminate leaves one and checks nothing, the second reaches zero and finds the object still
  // listed.
  CComThread::Init();  // a second start, so the stop below is not the last
  CComThread::Terminate();
  EXPECT_TRUE(log().Messages().empty());
  // The last stop (the framework's own) comes with the thread still alive.
  CComThread::Terminate();
  ASSERT_EQ(log().Messages().size(), 1u);
  // A result of 0 from rfind with position 0 means that the message begins with this text; what
  // follows the bracket is left open.
  EXPECT_EQ(log().Messages()[0].message.rfind("s_First == NULL && s_Last == NULL (", 0), 0u);
  // The object goes before the registry is started again, so the framework's own stop finds the
  // list empty.
  thread.reset();
  CComThread::Init();  // given back to the framework's stop
}

// A dispatcher that makes a window on its own thread before it pumps.
class WindowDispatcher : public CWinEventDispatcher {
 public:
  // Stops the thread while this class's members still exist. Left to the base destructor, the stop
  // would come after the window handle and events were destroyed, with Run and the window
  // procedure possibly still using them.
  ~WindowDispatcher() override { StopThread(); }
  void Run() override {
    plat::WindowClass cls;
    cls.name = "kvfrmkl.test.dispatcher";
    // Runs on the dispatcher's thread during the pump. It adds wParam to the sum before setting
    // `got`, so a test woken by the event reads the new total.
    cls.proc = [this](plat::WindowHandle hwnd, plat::MessageId message, plat::WParam wParam,
                      plat::LParam lParam) -> plat::LResult {
      if (message == plat::WM_USER + 7) {
        received.fetch_add(static_cast<int>(wParam));
        got.Set();
        return 1;
      }
      return plat::DefWindowProc(hwnd, message, wParam, lParam);
    };
    (void)plat::RegisterClass(cls);
    // Messages posted to a window go to the queue of the thread that created it, so it must be
    // created here and not in the constructor. The handle is stored before `ready` is set, and the
    // test uses it only after that.
    window = plat::CreateWindow(cls.name);
    ready.Set();
    // Blocks in the pump until the thread is stopped; only then is the window destroyed, on the
    // thread that owns it.
    CWinEventDispatcher::Run();
    plat::DestroyWindow(window);
  }
  plat::WindowHandle window;
  std::atomic<int> received{0};
  // Auto-reset, so the first wait uses up the signal and the second can end only with the second
  // message.
  CAutoResetEvent got;
  CManualResetEvent ready;
};

TEST_F(ComThreadTest, TheDispatcherDeliversPostedMessagesAndStopsAtOnce) {
  nuvtest::VirtualStopwatch watch;
  {
    WindowDispatcher dispatcher;
    dispatcher.Init();
    dispatcher.Init();  // a second call does nothing
    ASSERT_TRUE(dispatcher.ready.WaitOne(5000));
    ASSERT_NE(dispatcher.GetThreadId(), 0u);
    // The wParam values 2 and 3 are summed by the window procedure, so the 5 checked below shows
    // that both messages arrived with their values intact.
    ASSERT_TRUE(plat::PostMessage(dispatcher.window, plat::WM_USER + 7, 2, 0));
    ASSERT_TRUE(dispatcher.got.WaitOne(5000));
    ASSERT_TRUE(plat::PostMessage(dispatcher.window, plat::WM_USER + 7, 3, 0));
    ASSERT_TRUE(dispatcher.got.WaitOne(5000));
    EXPECT_EQ(dispatcher.received.load(), 5);
    // Restarted as the last step of the scope, so that the time measured is only that of the
    // destructor stopping the thread.
    watch.Restart();
  }
  // Blocked on its empty queue, the pump ended as soon as it was aborted.
  EXPECT_VIRTUAL_ELAPSED(watch, 0);
  EXPECT_EQ(log().Count("Forcing a thread to quit"), 0);
}

}  // namespace
