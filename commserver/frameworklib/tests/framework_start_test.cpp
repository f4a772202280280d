// Counted start and stop of the framework and its thread registry.
#include <gtest/gtest.h>

#include "commserver/frameworklib/ComThread.h"
#include "commserver/frameworklib/FrameworkLib.h"
#include "commserver/frameworklib/GsmConv.h"
#include "commserver/frameworklib/Latin1Conv.h"
#include "commserver/frameworklib/Log.h"
#include "commserver/frameworklib/NativeConv.h"
#include "commserver/frameworklib/Trace.h"
#include "commserver/frameworklib/UcsConv.h"
#include "commserver/frameworklib/UcsHexConv.h"
#include "commserver/frameworklib/tests/FrameworkFixture.h"
#include "platform/sync/ThreadId.h"

namespace {

using System::Diagnostics::CTrace;
using System::Diagnostics::FLog;
using System::Threading::CComThread;

// The components are up when the log reaches a procedure, the trace
// interface has its listeners and every converter its instance.
bool ComponentsRunning() {
  // Put writes nothing while the log is stopped, so finding the probe message once shows that the
  // log is up.
  kvfrmkltest::LogRecorder probe;
  FLog::Put(2, 1, "TEST", "-", "probe");
  const bool converters = System::Text::UcsConv::s_Instance != nullptr &&
                          System::Text::UcsHexConv::s_Instance != nullptr &&
                          System::Text::GsmConv::s_Instance != nullptr &&
                          System::Text::Latin1Conv::s_Instance != nullptr &&
                          System::Text::NativeConv::s_Instance != nullptr;
  // Kept as a second condition and not as the negation of the first. If only some converters were
  // started, both would be false, and the expectation below would fail in either state.
  const bool noConverter = System::Text::UcsConv::s_Instance == nullptr &&
                           System::Text::UcsHexConv::s_Instance == nullptr &&
                           System::Text::GsmConv::s_Instance == nullptr &&
                           System::Text::Latin1Conv::s_Instance == nullptr &&
                           System::Text::NativeConv::s_Instance == nullptr;
  const bool running = probe.Count("probe") == 1 && CTrace::m_Listeners != nullptr &&
                       std::string(CComThread::ThreadName(plat::CurrentThreadId())) == "Main";
  // Whether the framework runs is decided from the log, the trace and the thread name; the
  // converters must then agree with that answer.
  EXPECT_TRUE(running ? converters : noConverter);
  return running;
}

struct CountedCase {
  const char* name;
  int starts;
  int stops;
  bool running;
};

class CountedStartTest : public ::testing::TestWithParam<CountedCase> {};

// InitFramework and ExitFramework are counted, and only the last stop takes the components down.
// With three starts and two stops one start is still open, so everything runs until the loop below
// makes the third stop.
TEST_P(CountedStartTest, ComponentsRunWhileAnyStartIsOpen) {
  const CountedCase& c = GetParam();
  for (int i = 0; i < c.starts; ++i) EXPECT_TRUE(InitFramework());
  for (int i = 0; i < c.stops; ++i) EXPECT_TRUE(ExitFramework());
  EXPECT_EQ(ComponentsRunning(), c.running);
  // Closes the starts a row leaves open. Without it the count would stay up and the next test
  // would find the framework running.
  for (int i = c.stops; i < c.starts; ++i) EXPECT_TRUE(ExitFramework());
  EXPECT_FALSE(ComponentsRunning());
}

INSTANTIATE_TEST_SUITE_P(Starts, CountedStartTest,
                         ::testing::Values(CountedCase{"OneStart", 1, 0, true},
                                           CountedCase{"TwoStartsOneStop", 2, 1, true},
                                           CountedCase{"TwoStartsTwoStops", 2, 2, false},
                                           CountedCase{"ThreeStartsTwoStops", 3, 2, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FrameworkStartTest, AStopWithoutStartIsReportedAndChangesNothing) {
  // The log alone is up (its own start), so the report has somewhere to go.
  FLog::Init();
  kvfrmkltest::LogRecorder log;
  // A stop without a start still returns true, so the log is the only sign of it here.
  EXPECT_TRUE(ExitFramework());
  // Exactly one report: the stop ended at the framework's own count. Had it gone on to the
  // converters or the thread registry, their surplus stops would have added reports of their own.
  ASSERT_EQ(log.Messages().size(), 1u);
  EXPECT_EQ(log.Messages()[0].severity, 0u);
  EXPECT_EQ(log.Messages()[0].component, "ERR");
  EXPECT_EQ(log.Messages()[0].message.rfind("s_InitCount > 0 (", 0), 0u);

  // The count did not go below zero: one start starts everything again.
  ASSERT_TRUE(InitFramework());
  EXPECT_NE(CTrace::m_Listeners, nullptr);
  ASSERT_TRUE(ExitFramework());
  EXPECT_EQ(CTrace::m_Listeners, nullptr);
  FLog::Terminate();
}

// The registry keeps its own count beside that of the framework. The first Terminate uses up the
// start that InitFramework made and is silent; the second finds the count at zero and is reported.
TEST(FrameworkStartTest, AStopOfTheRegistryTooManyTimesIsReported) {
  ASSERT_TRUE(InitFramework());
  kvfrmkltest::LogRecorder log;
  CComThread::Terminate();  // takes the framework's own start
  CComThread::Terminate();  // one too many
  ASSERT_EQ(log.Messages().size(), 1u);
  EXPECT_EQ(log.Messages()[0].severity, 0u);
  EXPECT_EQ(log.Messages()[0].component, "ERR");
  EXPECT_NE(log.Messages()[0].message.find("s_InitCount > 0 ("), std::string::npos);
  // Gives back the start taken above, so that ExitFramework has one to close and does not make
  // another surplus stop.
  CComThread::Init();
  ASSERT_TRUE(ExitFramework());
}

// The recorder is in place first, so an empty list means that Put dropped the message. This needs
// the log to be stopped, which is why the other tests balance their starts.
TEST(FrameworkStartTest, LogPutBeforeTheStartWritesNothing) {
  kvfrmkltest::LogRecorder log;
  FLog::Put(0, 1, "TEST", "-", "too early");
  EXPECT_TRUE(log.Messages().empty());
}

}  // namespace
