// The category and severity log: masks, level texts, procedures and the
// ready-made stream and debugger outputs.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "commserver/frameworklib/Debug.h"
#include "commserver/frameworklib/Log.h"
#include "commserver/frameworklib/tests/FrameworkFixture.h"
#include "platform/core/DebugOutput.h"
#include "platform/core/Errors.h"
#include "platform/sync/ThreadId.h"

namespace {

using System::Diagnostics::CDebug;
using System::Diagnostics::FLog;

// Tests the filtering and delivery of FLog: which messages pass, how levels are set and read back,
// and in which order procedures receive a message. Each of the 64 category bits has a level, shown
// as one letter; a message passes when its severity is within the level of a category it belongs
// to, and then goes to the registered procedures. The fixture's log() records what arrives, and
// the tests compare that record. The ready-made outputs are called directly with fixed arguments,
// and CDebug::Assert is checked through the log it reports to.
class LogTest : public kvfrmkltest::FrameworkTest {};

// Reads the level text into a buffer filled with a marker: 64 letters and a terminating zero take
// 65 bytes, and the last byte must keep its marker.
std::string Letters() {
  char buffer[66];
  std::memset(buffer, '#', sizeof buffer);
  FLog::GetSeverityLevel(buffer);
  EXPECT_EQ(buffer[64], '\0');
  EXPECT_EQ(buffer[65], '#');  // nothing written past the 65 bytes
  return std::string(buffer);
}

std::string Default() { return std::string(64, 'I'); }

// Takes a copy of the letters and changes the given positions; the position in the text is the
// category's bit number, so {2, 'V'} means category 1 << 2.
std::string With(std::string letters, std::initializer_list<std::pair<int, char>> changes) {
  for (const auto& [bit, letter] : changes) letters[static_cast<std::size_t>(bit)] = letter;
  return letters;
}

TEST_F(LogTest, AfterTheStartVerboseIsDroppedAndInformationReachesEveryProcedure) {
  kvfrmkltest::LogRecorder second;
  FLog::Put(3, 1, "TEST", "-", "verbose");
  FLog::Put(2, 1, "TEST", "-", "information");
  EXPECT_EQ(log().Texts(), (std::vector<std::string>{"information"}));
  EXPECT_EQ(second.Texts(), (std::vector<std::string>{"information"}));
  EXPECT_EQ(Letters(), Default());
  EXPECT_EQ(FLog::LastCategory(), 1u);
  EXPECT_EQ(FLog::LastSeverity(), 2);
}

struct LevelTextCase {
  const char* name;
  std::string text;
  std::string expected;
};

class LevelTextTest : public kvfrmkltest::FrameworkTest, public ::testing::WithParamInterface<LevelTextCase> {};

TEST_P(LevelTextTest, TheTextReadsBackLetterByLetter) {
  FLog::SetSeverityLevel(GetParam().text.c_str());
  EXPECT_EQ(Letters(), GetParam().expected);
}

// The letter at position n sets bit n, and a character that is no level letter skips its bit: in
// "x?- 1V" the V stands at position 5. E reads back as W, because the text that GetSeverityLevel
// writes has no letter of its own for errors only.
INSTANTIATE_TEST_SUITE_P(
    Texts, LevelTextTest,
    ::testing::Values(
        LevelTextCase{"VerboseOnBitTwo", "--V", With(Default(), {{2, 'V'}})},
        LevelTextCase{"ErrorsOnlyReadAsWarning", "E", With(Default(), {{0, 'W'}})},
        LevelTextCase{"EveryLetterAnyCase", "eWiVv", With(Default(), {{0, 'W'}, {1, 'W'}, {3, 'V'}, {4, 'V'}})},
        LevelTextCase{"Empty", "", Default()},
        LevelTextCase{"OtherCharactersLeaveTheBit", "x?- 1V", With(Default(), {{5, 'V'}})},
        LevelTextCase{"AllSixtyFourVerbose", std::string(64, 'V'), std::string(64, 'V')},
        LevelTextCase{"OnlySixtyFourCharactersCount", std::string(64, 'w') + "VVVV", std::string(64, 'W')}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LogTest, VerboseOnBitTwoLetsOnlyThatCategorysVerboseMessagesThrough) {
  FLog::SetSeverityLevel("--V");
  FLog::Put(3, 1 << 2, "TEST", "-", "bit two");
  FLog::Put(3, 1 << 1, "TEST", "-", "bit one");
  FLog::Put(3, (1 << 1) | (1 << 2), "TEST", "-", "either");
  EXPECT_EQ(log().Texts(), (std::vector<std::string>{"bit two", "either"}));
}

TEST_F(LogTest, ErrorsOnlyDropsWarningsButKeepsErrors) {
  FLog::SetSeverityLevel("E");
  // Reads back 1 although warnings are dropped, so the answer does not tell errors only from
  // warnings.
  EXPECT_EQ(FLog::GetSeverityLevel(1), 1u);
  FLog::Put(1, 1, "TEST", "-", "warning");
  FLog::Put(0, 1, "TEST", "-", "error");
  EXPECT_EQ(log().Texts(), (std::vector<std::string>{"error"}));
}

struct SetLevelCase {
  const char* name;
  std::uint64_t category;
  std::uint32_t level;
  std::uint32_t answer;  // the level before
  std::string after;
};

class SetLevelTest : public kvfrmkltest::FrameworkTest, public ::testing::WithParamInterface<SetLevelCase> {};

TEST_P(SetLevelTest, SetsTheBitsAndAnswersThePreviousLevel) {
  FLog::SetSeverityLevel("--V");  // bit 2 verbose first
  const SetLevelCase& c = GetParam();
  EXPECT_EQ(FLog::SetSeverityLevel(c.category, c.level), c.answer);
  EXPECT_EQ(Letters(), c.after);
}

// Category 0 selects no bit and answers 1. In the mixed case 0x6 covers bit 1 at level 2 and bit 2
// at level 3: the answer is the higher, 3, and both then stand at 2, which is the default. A level
// above 3 counts as 3, as 9 on bit 7 shows.
INSTANTIATE_TEST_SUITE_P(
    Levels, SetLevelTest,
    ::testing::Values(SetLevelCase{"CategoryZeroChangesNothing", 0, 3, 1, With(Default(), {{2, 'V'}})},
                      SetLevelCase{"WarningOnBitFive", 1 << 5, 1, 2, With(Default(), {{2, 'V'}, {5, 'W'}})},
                      SetLevelCase{"LevelAboveThreeIsVerbose", 1 << 7, 9, 2, With(Default(), {{2, 'V'}, {7, 'V'}})},
                      SetLevelCase{"VerboseBitBackToInformation", 1 << 2, 2, 3, Default()},
                      SetLevelCase{"SeveralBitsAtOnce", 0x3, 0, 2, With(Default(), {{0, 'W'}, {1, 'W'}, {2, 'V'}})},
                      SetLevelCase{"AMixedCategoryAnswersItsHighest", 0x6, 2, 3, Default()}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LogTest, TheWideTextIsReadLikeTheByteText) {
  FLog::SetSeverityLevel(u"-w-V");
  EXPECT_EQ(Letters(), With(Default(), {{1, 'W'}, {3, 'V'}}));
  // Ill-formed UTF-16 (a lone surrogate) changes nothing.
  const char16_t broken[] = {u'V', 0xD800, u'V', 0};
  // The V before the surrogate must not take effect either, so the text has to be converted as a
  // whole before a level is changed.
  FLog::SetSeverityLevel(broken);
  EXPECT_EQ(plat::LastError(), 1113u);
  EXPECT_EQ(Letters(), With(Default(), {{1, 'W'}, {3, 'V'}}));
  // The casts choose the overload; a null text of either kind must simply return.
  FLog::SetSeverityLevel(static_cast<const char16_t*>(nullptr));
  FLog::SetSeverityLevel(static_cast<const char*>(nullptr));
}

TEST_F(LogTest, ASeverityAboveThreeIsTestedAsVerbose) {
  FLog::Put(7, 1, "TEST", "-", "seven");
  EXPECT_TRUE(log().Messages().empty());
  EXPECT_FALSE(FLog::Enabled(7, 1));
  FLog::SetSeverityLevel(1, 3);
  EXPECT_TRUE(FLog::Enabled(7, 1));
  FLog::Put(7, 1, "TEST", "-", "seven");
  ASSERT_EQ(log().Messages().size(), 1u);
  EXPECT_EQ(log().Messages()[0].severity, 7u);  // handed on unchanged
}

struct Order {
  static void A(void* user, std::uint32_t, std::uint64_t, const char*, std::uint32_t, std::int32_t, const char*,
                const char*) {
    static_cast<std::string*>(user)->push_back('A');
  }
  static void B(void* user, std::uint32_t, std::uint64_t, const char*, std::uint32_t, std::int32_t, const char*,
                const char*) {
    static_cast<std::string*>(user)->push_back('B');
  }
};

TEST_F(LogTest, TheProcedureRegisteredLastRunsFirst) {
  std::string order;
  const std::uint32_t before = FLog::RegisteredProcCount();
  FLog::RegisterProc(&Order::A, &order);
  FLog::RegisterProc(&Order::B, &order);
  FLog::RegisterProc(&Order::A, &order);  // the same pair twice
  EXPECT_EQ(FLog::RegisteredProcCount(), before + 3);
  FLog::Put(1, 1, "TEST", "-", "m");
  // Newest first: the second A, then B, then the first A.
  EXPECT_EQ(order, "ABA");
  EXPECT_TRUE(FLog::UnregisterProc(&Order::A, &order));  // the newest of the two
  order.clear();
  FLog::Put(1, 1, "TEST", "-", "m");
  // Had the older A been removed instead, this would read AB.
  EXPECT_EQ(order, "BA");
  EXPECT_TRUE(FLog::UnregisterProc(&Order::A, &order));
  EXPECT_TRUE(FLog::UnregisterProc(&Order::B, &order));
  EXPECT_FALSE(FLog::UnregisterProc(&Order::B, &order));
  EXPECT_EQ(FLog::RegisteredProcCount(), before);
}

// A procedure that logs again: the lock is recursive.
void Echo(void* user, std::uint32_t, std::uint64_t, const char*, std::uint32_t, std::int32_t, const char*,
          const char* message) {
  // Only the outer message triggers another one, so the recursion stops after one step.
  if (std::string(message) == "outer") FLog::Put(1, 1, "TEST", "-", "inner");
  ++*static_cast<int*>(user);
}

TEST_F(LogTest, AProcedureMayLogItself) {
  int calls = 0;
  FLog::RegisterProc(&Echo, &calls);
  FLog::Put(1, 1, "TEST", "-", "outer");
  EXPECT_EQ(calls, 2);
  // Echo was registered after the recorder and so runs first: it logs inner, which passes through
  // both procedures, before the recorder gets to see outer.
  EXPECT_EQ(log().Texts(), (std::vector<std::string>{"inner", "outer"}));
  EXPECT_TRUE(FLog::UnregisterProc(&Echo, &calls));
}

TEST_F(LogTest, RepeatedMessagesAreWrittenEachTime) {
  for (int i = 0; i < 3; ++i) FLog::Put(1, 1, "TEST", "-", "again");
  EXPECT_EQ(log().Count("again"), 3);
}

TEST_F(LogTest, AMessageCarriesItsThreadAndTime) {
  FLog::Put(0, 0x10000, "KVSAPI", "ctx", "call");
  ASSERT_EQ(log().Messages().size(), 1u);
  const auto messages = log().Messages();
  const auto& m = messages[0];
  EXPECT_EQ(m.category, 0x10000u);
  EXPECT_EQ(m.component, "KVSAPI");
  EXPECT_EQ(m.file, "ctx");
  EXPECT_EQ(m.threadId, plat::CurrentThreadId());
  EXPECT_EQ(m.time, 1709294400);  // 2024-03-01 12:00:00 UTC
}

// Calls the procedure directly with a temporary file as its user pointer. C requires a
// repositioning such as rewind between writing to a stream and reading from it.
std::string PrintLine(std::uint32_t severity) {
  std::FILE* stream = std::tmpfile();
  FLog::PrintProc(stream, severity, 1, "COMP", 0x1A2B, 1709294400, "file.cpp", "text");
  std::rewind(stream);
  char buffer[256] = {};
  const std::size_t got = std::fread(buffer, 1, sizeof buffer - 1, stream);
  std::fclose(stream);
  return std::string(buffer, got);
}

TEST_F(LogTest, ThePrintedLineShowsTagThreadLocalTimeAndTexts) {
  // 12:00 UTC is 13:00 in Paris.
  EXPECT_EQ(PrintLine(0), "EEEE>[1A2B] 03 01 13:00:00> [COMP] file.cpp text\n");
  EXPECT_EQ(PrintLine(1), "WWWW>[1A2B] 03 01 13:00:00> [COMP] file.cpp text\n");
  EXPECT_EQ(PrintLine(2), "---->[1A2B] 03 01 13:00:00> [COMP] file.cpp text\n");
  // Verbose has a blank tag, and a severity above 3 prints the same one.
  EXPECT_EQ(PrintLine(3), "    >[1A2B] 03 01 13:00:00> [COMP] file.cpp text\n");
  EXPECT_EQ(PrintLine(7), "    >[1A2B] 03 01 13:00:00> [COMP] file.cpp text\n");
}

// Collects debugger output while it exists. The destructor must remove the hook, which would
// otherwise keep a pointer to a dead object; the text is copied because a string_view owns
// nothing.
struct DebugCapture {
  DebugCapture() { plat::SetDebugOutputHook(&DebugCapture::Hook, this); }
  ~DebugCapture() { plat::SetDebugOutputHook(nullptr, nullptr); }
  static void Hook(void* user, std::string_view text) { static_cast<DebugCapture*>(user)->texts.emplace_back(text); }
  std::vector<std::string> texts;
};

TEST_F(LogTest, TheDebuggerLineIsThePrintedLineCutTo1279Bytes) {
  DebugCapture debug;
  FLog::OutputDebugProc(nullptr, 2, 1, "COMP", 0x1A2B, 1709294400, "f", "short");
  // 37 bytes of prefix, 2000 of text and a line feed make 2038 bytes, well past the cut.
  const std::string longText(2000, 'x');
  FLog::OutputDebugProc(nullptr, 2, 1, "COMP", 0x1A2B, 1709294400, "f", longText.c_str());
  ASSERT_EQ(debug.texts.size(), 2u);
  EXPECT_EQ(debug.texts[0], "---->[1A2B] 03 01 13:00:00> [COMP] f short\n");
  EXPECT_EQ(debug.texts[1].size(), 1279u);
  EXPECT_EQ(debug.texts[1].rfind("---->[1A2B] 03 01 13:00:00> [COMP] f xxx", 0), 0u);
}

TEST_F(LogTest, TheOldSystemsAreNeverThisOne) {
  EXPECT_FALSE(FLog::IsWin98());
  EXPECT_FALSE(FLog::IsWinME());
}

struct AssertCase {
  const char* name;
  bool error;
  std::uint32_t severity;
};

class AssertTest : public kvfrmkltest::FrameworkTest, public ::testing::WithParamInterface<AssertCase> {};

TEST_P(AssertTest, TheReportGoesToTheLogAndExecutionGoesOn) {
  // The expression, file and line become one message, x > 0 (f:12); the flag picks severity 0 for
  // an error and 1 for a warning.
  CDebug::Assert(GetParam().error, "x > 0", "f", 12);
  ASSERT_EQ(log().Messages().size(), 1u);
  const auto messages = log().Messages();
  const auto& m = messages[0];
  EXPECT_EQ(m.severity, GetParam().severity);
  EXPECT_EQ(m.category, 1u);
  EXPECT_EQ(m.component, "ERR");
  EXPECT_EQ(m.file, "-");
  EXPECT_EQ(m.message, "x > 0 (f:12)");
}

INSTANTIATE_TEST_SUITE_P(Flags, AssertTest,
                         ::testing::Values(AssertCase{"Error", true, 0}, AssertCase{"Warning", false, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(LogTest, AnAssertionTextLongerThan1023BytesIsCut) {
  const std::string expression(1500, 'e');
  CDebug::Assert(true, expression.c_str(), "f", 1);
  ASSERT_EQ(log().Messages().size(), 1u);
  // The cut falls inside the expression, so the file and line that follow it are lost.
  EXPECT_EQ(log().Messages()[0].message, std::string(1023, 'e'));
}

}  // namespace
