/*
 * Checks how a program picks its log file when it may be running more than once, and that the
 * chosen path works with a real sink. While the first choice is held, a second one under the same
 * names gets a path of its own; dropping both frees the plain name again. When the temporary
 * folder can't be used, the choice still returns, with an empty path and an error, and tracing
 * carries on.
 */
#include "connect/app/tracelog/InstanceLogFile.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include "connect/app/tracelog/LogClient.h"
#include "connect/app/tracelog/tests/TraceLogFixture.h"
#include "platform/text/Format.h"

namespace {

class InstanceLogFileTest : public tracelogtest::TraceLogFixture {};

TEST_F(InstanceLogFileTest, ASecondInstanceWritesAFileOfItsOwn) {
  auto first = nuvgprs::ChooseInstanceLogFile("Dravinsel", "NUVTestComDev");
  EXPECT_EQ(first.path, Temp() / "Dravinsel.rlg");
  EXPECT_FALSE(first.anotherInstance);
  ASSERT_TRUE(first.marker);
  auto second = nuvgprs::ChooseInstanceLogFile("Dravinsel", "NUVTestComDev");
  EXPECT_TRUE(second.anotherInstance);
  // The process id in hexadecimal goes before the extension: process 6699 would write
  // Dravinsel1A2B.rlg.
  EXPECT_EQ(second.path, Temp() / plat::Format("Dravinsel%lX.rlg", static_cast<std::uint32_t>(::getpid())));
  {
    auto firstSink = StartSink(nuvgprs::kRotatedLogFlags, first.path, {}, nuvgprs::kRotatedLogUnits);
    auto secondSink = StartSink(nuvgprs::kRotatedLogFlags, second.path, {}, nuvgprs::kRotatedLogUnits);
    firstSink->Enqueue("first instance");
    secondSink->Enqueue("second instance");
  }
  EXPECT_EQ(tracelogtest::ReadFile(first.path), "first instance\r\n");
  EXPECT_EQ(tracelogtest::ReadFile(second.path), "second instance\r\n");
  // Once both have ended, the next program is the first instance again.
  first = {};
  second = {};
  EXPECT_FALSE(nuvgprs::ChooseInstanceLogFile("Dravinsel", "NUVTestComDev").anotherInstance);
}

TEST_F(InstanceLogFileTest, NoTemporaryFolderGivesNoPathAndTheSinkSaysSoOnce) {
  const auto temp = Temp();
  std::filesystem::remove_all(temp);
  tracelogtest::WriteFile(temp, "a file where the temporary folder belongs");
  plat::ResetLocations();
  auto log = nuvgprs::ChooseInstanceLogFile("NUVGPRS", "NUVGPRS");
  EXPECT_TRUE(log.path.empty());
  EXPECT_FALSE(log.folderError.empty());
  auto sink = StartSink(nuvgprs::kRotatedLogFlags, log.path, {}, nuvgprs::kRotatedLogUnits);
  nuvgprs::CLogClient app(0, sink.get());
  nuvgprs::LogTrace(&app, 'T', 1, "%s", "goes on");
  sink->Stop();
  // Choosing, starting, tracing and stopping together make one report.
  EXPECT_EQ(Reports().size(), 1u);
}

}  // namespace
