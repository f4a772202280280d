// The lines channels write, byte for byte, read back from the real log file,
// with time stamps on the fixed virtual clock (13:00:00 in Paris).
#include "connect/app/tracelog/LogClient.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "connect/app/tracelog/tests/TraceLogFixture.h"

namespace {

using namespace std::string_literals;
using nuvgprs::CLogClient;
using tracelogtest::FileLines;

// The two control lines a channel with id 0 writes when it is constructed: id, control code and
// value in hexadecimal, then the date. They end in a space because their text is empty, and show
// the clock's start because no test here advances it before then.
constexpr const char* kCreated = "00000000-0001-000000C8[2024/03/01 13:00:00.00] ";
constexpr const char* kComponent0 = "00000000-0002-00000000[2024/03/01 13:00:00.00] ";

// Derived fixtures below change only the start of the clock and reuse these helpers.
class LogClientTest : public tracelogtest::TraceLogFixture {
 protected:
  // Runs `body` on a channel of a fresh file sink and returns the lines the
  // body wrote (the channel's two control lines left out).
  std::vector<std::string> LinesOf(const std::function<void(CLogClient&)>& body, std::uint32_t id = 0,
                                   bool date = false, bool tick = false) {
    // A new name for each call: the sink appends to a file that exists, so a shared name would
    // bring back the lines of an earlier call.
    const auto path = Temp() / ("case" + std::to_string(++cases_) + ".rlg");
    {
      // The inner block ends the channel first and then the sink it points to, and the sink writes
      // its queued lines as it ends. Reading the file inside the block could miss some.
      auto sink = StartSink(nuvgprs::kUnlimitedLogFlags, path);
      CLogClient channel(id, sink.get());
      // Set after construction, so the flags act on the body's lines only; the control lines are
      // already posted by then and carry the date anyway.
      channel.SetDateFlag(date);
      channel.SetTickFlag(tick);
      body(channel);
    }
    auto lines = FileLines(path);
    EXPECT_GE(lines.size(), 2u);
    // Clamped so that a file with fewer than two lines fails the check above without erasing past
    // the end.
    lines.erase(lines.begin(), lines.begin() + std::min<std::size_t>(2, lines.size()));
    return lines;
  }

  // For bodies that should write exactly one line. Any other number returns a text such as "<2
  // lines>", which matches no expected line and shows the count in the failure message.
  std::string OneLine(const std::function<void(CLogClient&)>& body) {
    const auto lines = LinesOf(body);
    return lines.size() == 1 ? lines[0] : "<" + std::to_string(lines.size()) + " lines>";
  }

 private:
  int cases_ = 0;
};

TEST_F(LogClientTest, ApplicationChannelWritesItsControlLinesThenStampedLines) {
  const auto path = Temp() / "NUVGPRS.rlg";
  {
    auto sink = StartSink(nuvgprs::kRotatedLogFlags, path, {}, nuvgprs::kRotatedLogUnits);
    CLogClient app(0, sink.get());
    // Date stamps cut to hundredths while tick stamps keep milliseconds: 16 ms shows as 00.01 and
    // as 000.016.
    clock().Advance(16);
    app.WriteResString('T', 2, 12099);
    // The date now stands at 16 + 1239 = 1255 ms, so 01.25, but the tick stamp counts from the
    // previous stamped line and reads 001.239.
    clock().Advance(1239);
    nuvgprs::LogTrace(&app, 'L', 1, "%lu record(s) in the log file", 3u);
    clock().Advance(61'000);
    app.WriteStatistics();
  }
  const auto lines = FileLines(path);
  // Two control lines from the constructor, two trace lines and the statistics line.
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0], kCreated);
  EXPECT_EQ(lines[1], kComponent0);
  EXPECT_EQ(lines[2], "00000000-0000-T2[2024/03/01 13:00:00.01][000.016] Application terminated");
  EXPECT_EQ(lines[3], "00000000-0000-L1[2024/03/01 13:00:01.25][001.239] 3 record(s) in the log file");
  // Four lines posted before it, none dropped; the peak depends on the writer.
  EXPECT_TRUE(lines[4].starts_with("00000000-0004-00000000[2024/03/01 13:01:02.25] ")) << lines[4];
  EXPECT_TRUE(lines[4].ends_with("/4-0")) << lines[4];
}

// The id is padded to eight digits, while the sub-level follows the level letter in hexadecimal
// without padding: 0x1F gives D1F and 15 gives OF.
TEST_F(LogClientTest, TraceLineForms) {
  struct Case {
    std::uint32_t id;
    bool date, tick;
    char level;
    std::uint16_t subLevel;
    // Time that passes between the channel's construction and its write, and therefore what the
    // tick stamp shows.
    std::uint32_t advanceMs;
    std::string expected;
  };
  const Case cases[] = {
      {0, false, false, 'T', 2, 0, "00000000-0000-T2 text"},
      {0, true, false, 'D', 0x1F, 0, "00000000-0000-D1F[2024/03/01 13:00:00.00] text"},
      {0, false, true, 'W', 0, 61'234, "00000000-0000-W0[061.234] text"},
      // Virtual time goes on from case to case: 61.234 s + 1234.567 s.
      {0x1003, true, true, 'E', 0xABCD, 1'234'567, "00001003-0000-EABCD[2024/03/01 13:21:35.80][1234.567] text"},
      {0xFFFFFFFFu, false, false, 'O', 15, 0, "FFFFFFFF-0000-OF text"},
  };
  // Each case has a channel of its own, so the elapsed time restarts although the clock does not.
  // In the fourth case the date has moved by 1295.801 s, to 13:21:35.80, but the tick stamp shows
  // just that case's 1234.567 s.
  for (const Case& c : cases) {
    const auto lines = LinesOf(
        [&](CLogClient& channel) {
          clock().Advance(c.advanceMs);
          channel.Write(c.level, c.subLevel, "text");
        },
        c.id, c.date, c.tick);
    // Must stop the test here, since the next check reads the first line.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], c.expected);
  }
}

// The reference moves only when a tick stamp is written. "second" therefore counts from "first",
// 100 + 50 = 150 ms, in spite of the two lines between them.
TEST_F(LogClientTest, ElapsedTimeCountsFromConstructionAndFromTheLastTickStampOnly) {
  const auto lines = LinesOf(
      [&](CLogClient& channel) {
        clock().Advance(250);
        channel.Write('T', 1, "first");
        clock().Advance(100);
        channel.SetTickFlag(false);
        channel.Write('T', 1, "untimed");     // no tick part: the reference stays
        channel.WriteControl(3, 0, "Port");  // control lines never touch it
        clock().Advance(50);
        channel.SetTickFlag(true);
        channel.Write('T', 1, "second");
      },
      0, false, true);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], "00000000-0000-T1[000.250] first");
  EXPECT_EQ(lines[1], "00000000-0000-T1 untimed");
  // 250 + 100 ms after the start; the control line shows the date although the date flag is off.
  EXPECT_EQ(lines[2], "00000000-0003-00000000[2024/03/01 13:00:00.35] Port");
  EXPECT_EQ(lines[3], "00000000-0000-T1[000.150] second");
}

// A plain text of up to 992 characters is written whole, and one character more replaces it by
// three dots. A formatted text has no such check and loses only its end.
TEST_F(LogClientTest, CutFormsOfPlainAndFormattedTexts) {
  const std::string t992(992, 'a');
  const std::string t993(993, 'b');
  const std::string t2000(2000, 'c');
  // The prefix takes 17 characters, so this line is 1009 long and stays below the 1021 that the
  // file keeps.
  EXPECT_EQ(OneLine([&](CLogClient& c) { c.Write('T', 2, t992); }), "00000000-0000-T2 " + t992);
  EXPECT_EQ(OneLine([&](CLogClient& c) { c.Write('T', 2, t993); }), "00000000-0000-T2 ...");
  // Resource texts are at most 511 characters, so never reach the cut form.
  EXPECT_EQ(OneLine([&](CLogClient& c) { c.WriteResString('T', 2, 20002); }),
            "00000000-0000-T2 " + std::string(511, 'L'));
  // A formatted line is cut, not replaced: 1023 characters, of which the
  // file keeps 1021.
  EXPECT_EQ(OneLine([&](CLogClient& c) { nuvgprs::LogTrace(&c, 'T', 2, "%s", t2000); }),
            ("00000000-0000-T2 " + t2000).substr(0, 1021));
}

// The 992 check looks at the text alone, not at the stamps. With both stamps the part before the
// text is 50 characters, which makes 1042, so the file keeps 971 of the letters and no three dots
// appear.
TEST_F(LogClientTest, WrittenWholeEvenWithStampsThoughTheLineIsCutAtItsLimit) {
  const std::string t992(992, 'a');
  const auto lines = LinesOf([&](CLogClient& c) { c.Write('T', 2, t992); }, 0, true, true);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], ("00000000-0000-T2[2024/03/01 13:00:00.00][000.000] " + t992).substr(0, 1021));
}

TEST_F(LogClientTest, ErrorFormsAndMissingResourceStrings) {
  EXPECT_EQ(OneLine([](CLogClient& c) {
              nuvgprs::LogTraceResError(&c, 'E', 2, 10000, 5u, "CSerialPort::Open", "open");
            }),
            "00000000-0000-E2 Error Method CSerialPort::Open / Function open { 5 (0x5) : access denied}");
  EXPECT_EQ(OneLine([](CLogClient& c) {
              nuvgprs::LogTraceResError(&c, 'E', 2, 10000, 0x80004005u, "CDSGraphHelper::Stop",
                                        "IMediaControl::Stop");
            }),
            "00000000-0000-E2 Error Method CDSGraphHelper::Stop / Function IMediaControl::Stop "
            "{ 2147500037 (0x80004005) : ???}");
  // A missing string takes level W whatever the caller asked.
  EXPECT_EQ(OneLine([](CLogClient& c) { c.WriteResString('T', 1, 4242); }),
            "00000000-0000-W1 Can't load resource string 4242.");
  // The format arguments are dropped along with the missing string, but the sub-level stays: T2
  // becomes W2, as T1 became W1 above.
  EXPECT_EQ(OneLine([](CLogClient& c) { nuvgprs::LogTraceRes(&c, 'T', 2, 4242u, "ignored", 7); }),
            "00000000-0000-W2 Can't load resource string 4242.");
  // The error part is still added, so the code is not lost with the text.
  EXPECT_EQ(OneLine([](CLogClient& c) { nuvgprs::LogTraceResError(&c, 'E', 2, 4242u, 2u, "x"); }),
            "00000000-0000-W2 Can't load resource string 4242. { 2 (0x2) : not found}");
  EXPECT_EQ(OneLine([](CLogClient& c) { nuvgprs::LogTraceRes(&c, 'D', 1, 10034u, "GSMInfo_Generic"); }),
            "00000000-0000-D1 Instantiating GSM functions : GSMInfo_Generic");
}

// The accented letter is the single byte E9 in the file; in UTF-8 it would be the two bytes C3 A9.
TEST_F(LogClientTest, ResourceTextsAreWrittenInTheAnsiPage) {
  EXPECT_EQ(OneLine([](CLogClient& c) { c.WriteResString('T', 1, 20003); }),
            "00000000-0000-T1 R\xE9seau trouv\xE9");
}

TEST_F(LogClientTest, AChannelMayTakeItsTextsFromAnotherModule) {
  const auto lines = LinesOf([](CLogClient& c) {
    // The return type is spelled out because the two returns, a literal and nullopt, have
    // different types. An empty optional means that the string is missing.
    c.SetStringLoader([](std::uint32_t id) -> std::optional<std::string> {
      if (id == 12099) return "Fermeture du journal (%d)";
      return std::nullopt;
    });
    nuvgprs::LogTraceRes(&c, 'T', 2, 12099u, 3);
    // The channel's usual texts do have 10000, as the error lines above show. Once a loader is set
    // there is no falling back to them.
    c.WriteResString('T', 2, 10000);
  });
  EXPECT_EQ(lines, (std::vector<std::string>{"00000000-0000-T2 Fermeture du journal (3)",
                                             "00000000-0000-W2 Can't load resource string 10000."}));
}

// An empty text repeats the last title given; before there is one, the line ends after the date.
// The control code is padded to four digits and the value to eight.
TEST_F(LogClientTest, ControlLinesCarryTheDateAloneAndRememberTheTitle) {
  const auto lines = LinesOf(
      [&](CLogClient& c) {
        c.WriteControl(3, 0, "");  // nothing remembered yet
        c.WriteControl(3, 0, "Serial(COM 3) Thread");
        clock().Advance(10);
        c.WriteControl(3, 0, "");
        c.WriteControl(0x12, 0xDEADBEEF, "x");
      },
      0x42, false, false);
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "00000042-0003-00000000[2024/03/01 13:00:00.00] ",
                       "00000042-0003-00000000[2024/03/01 13:00:00.00] Serial(COM 3) Thread",
                       "00000042-0003-00000000[2024/03/01 13:00:00.01] Serial(COM 3) Thread",
                       "00000042-0012-DEADBEEF[2024/03/01 13:00:00.01] x",
                   }));
}

// The first flag gives the direction, O2 with -> or I2 with <-, and the second shows spaces as the
// byte B7. Characters outside printable ASCII appear as bracketed hexadecimal, and the count is
// that of the original bytes.
TEST_F(LogClientTest, TextAndByteDumps) {
  const std::string bytes17 = "0123456789ABCDEFG";
  const auto lines = LinesOf([&](CLogClient& c) {
    c.DumpText("AT+CGMI\r", true, false);
    c.DumpText("+CGMI: Phone Maker\r\n", false, true);
    c.DumpText("a b\x01\x7F\x80\xFF"s, false, false);
    c.DumpBytes(bytes17.data(), 16, true);
    // Sixteen bytes are shown whole. From seventeen on only the first and last eight are, so here
    // the byte 38 in the middle gives way to the dots.
    c.DumpBytes(bytes17.data(), 17, false);
  });
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "00000000-0000-O2 (    8) -> \"AT+CGMI[0D]\"",
                       "00000000-0000-I2 (   20) <- \"+CGMI:\xB7Phone\xB7Maker[0D][0A]\"",
                       "00000000-0000-I2 (    7) <- \"a b[01][7F][80][FF]\"",
                       "00000000-0000-O2 (   16) -> [30][31][32][33][34][35][36][37][38][39][41][42][43][44][45][46]",
                       "00000000-0000-I2 (   17) <- [30][31][32][33][34][35][36][37]...[39][41][42][43][44][45][46][47]",
                   }));
}

// From the = of a code command on, the text is replaced by three asterisks, and the count covers
// only what is still shown: 8 for AT+CPIN=. This holds for dumps, plain texts, formatted texts and
// resource texts.
TEST_F(LogClientTest, CodesNeverReachTheLogInEitherDirection) {
  const auto lines = LinesOf([&](CLogClient& c) {
    c.DumpText("AT+CPIN=\"1234\"\r", true, false);
    c.DumpText("AT+CPIN=\"1234\"\r\r\nOK\r\n", false, false);  // the phone's echo
    // An echo read in three chunks: split in the command, then in the code.
    c.DumpText("AT+CP", false, false);
    // Recognised only together with the chunk before it, so the channel has to remember the
    // unfinished line it received. The three characters up to the = are shown.
    c.DumpText("WD=\"SC\",\"12", false, false);
    // Still inside the code, so nothing is shown and the count is 0.
    c.DumpText("34\",\"5678\"\r\r\nOK\r\n", false, false);
    // The masked line ended with the previous chunk, so this one is shown in full.
    c.DumpText("AT+CSQ\r", false, false);
    // The lower-case command is masked too, and in a byte dump as well as in a text dump.
    const std::string lock = "AT+clck=\"SC\",1,\"4321\"\r";
    c.DumpBytes(lock.data(), lock.size(), true);
    c.Write('T', 2, "Sending AT+CPIN=\"87654321\",\"1111\"");
    // The command arrives as an argument, so masking has to look at the finished text, not at the
    // format.
    nuvgprs::LogTrace(&c, 'D', 2, "Command %s", "AT+CPIN2=\"9999\"");
    nuvgprs::LogTraceRes(&c, 'T', 2, 20001u, "2468");
  });
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "00000000-0000-O2 (    8) -> \"AT+CPIN=***\"",
                       "00000000-0000-I2 (    8) <- \"AT+CPIN=***\"",
                       "00000000-0000-I2 (    5) <- \"AT+CP\"",
                       "00000000-0000-I2 (    3) <- \"WD=***\"",
                       "00000000-0000-I2 (    0) <- \"***\"",
                       "00000000-0000-I2 (    7) <- \"AT+CSQ[0D]\"",
                       "00000000-0000-O2 (    8) -> [41][54][2B][63][6C][63][6B][3D]***",
                       "00000000-0000-T2 Sending AT+CPIN=***",
                       "00000000-0000-D2 Command AT+CPIN2=***",
                       "00000000-0000-T2 PIN entered with AT+CPIN=***",
                   }));
  for (const char* code : {"1234", "4321", "5678", "87654321", "9999", "2468"}) {
    for (const std::string& line : lines) EXPECT_EQ(line.find(code), std::string::npos) << line;
  }
}

// The count must not give away the length of a code either.
TEST_F(LogClientTest, DumpsOfCodesOfEveryLengthReadTheSame) {
  const auto lines = LinesOf([&](CLogClient& c) {
    for (const char* code : {"1", "1234", "12345678"}) {
      const std::string line = std::string("AT+CPIN=\"") + code + "\"\r";
      c.DumpText(line, true, false);
      c.DumpText(line + "\r\nOK\r\n", false, false);
      c.DumpBytes(line.data(), line.size(), true);
    }
  });
  ASSERT_EQ(lines.size(), 9u);
  for (std::size_t i = 3; i < lines.size(); ++i) EXPECT_EQ(lines[i], lines[i % 3]);
}

TEST_F(LogClientTest, LongTextDumpStopsAt960AndStillClosesItsQuote) {
  const std::string answer(2000, 'x');
  const auto lines = LinesOf([&](CLogClient& c) { c.DumpText(answer, false, false); });
  ASSERT_EQ(lines.size(), 1u);
  // The limit covers the whole body, whose opening up to the quote takes 12 characters, leaving
  // room for 948. The count still tells the full 2000, and the closing quote comes on top of the
  // limit.
  const std::string body = "( 2000) <- \"" + std::string(960 - 12, 'x') + "\"";
  EXPECT_EQ(lines[0], "00000000-0000-I2 " + body);
}

// Calls on such channels are harmless no-ops, so callers need no check of their own before
// tracing.
TEST_F(LogClientTest, ChannelsOfAnOffSinkOrWithoutSinkWriteNothing) {
  const auto path = Temp() / "off.rlg";
  auto sink = StartSink(0, path);
  {
    CLogClient channel(7, sink.get());
    EXPECT_FALSE(channel.Active());
    channel.Write('T', 1, "x");
    channel.WriteResString('T', 1, 12099);
    nuvgprs::LogTrace(&channel, 'T', 1, "%d", 1);
    nuvgprs::LogTraceResError(&channel, 'E', 2, 10000u, 5u, "a", "b");
    channel.DumpText("AT\r", true, true);
    channel.DumpBytes("AT", 2, true);
    channel.WriteControl(3, 0, "Named while off");
    channel.WriteStatistics();
    // The title is remembered even though no line was written.
    EXPECT_EQ(channel.title(), "Named while off");
  }
  CLogClient unbound(1, nullptr);
  unbound.Write('T', 1, "x");
  nuvgprs::LogTrace(nullptr, 'T', 1, "%s", "no channel");
  sink->Stop();
  // Nothing was even posted, not the constructor's control lines either, so the counters stay at
  // zero.
  EXPECT_EQ(sink->Statistics(), nuvgprs::LogStatistics{});
  EXPECT_FALSE(std::filesystem::exists(path));
}

class WrappedTickTest : public LogClientTest {
 protected:
  // The first value is the starting tick count, 16 ms before 32 bits overflow; the second is the
  // usual wall time.
  plat::VirtualClock::Options StartOptions() const override { return {0xFFFFFFF0ull, kStartWall}; }
};

// In unsigned 32-bit arithmetic 0x10 - 0xFFFFFFF0 is 0x20, the 32 ms that really passed.
TEST_F(WrappedTickTest, ElapsedTimeIsRightAcrossTheTickCounterWrap) {
  const auto lines = LinesOf(
      [&](CLogClient& c) {
        clock().Advance(0x20);  // the 32-bit tick count goes from 0xFFFFFFF0 to 0x10
        c.Write('T', 2, "after the wrap");
      },
      0, false, true);
  EXPECT_EQ(lines, std::vector<std::string>{"00000000-0000-T2[000.032] after the wrap"});
}

}  // namespace

namespace {

class DaylightChangeTest : public LogClientTest {
 protected:
  // 2024-03-31 00:59:59 UTC: one second before Paris moves its clocks on.
  plat::VirtualClock::Options StartOptions() const override {
    // The third field is the day of the week, 0 for Sunday, and the day of the month follows it.
    return {kStartTick, plat::ToFileTime(plat::SystemTime{2024, 3, 0, 31, 0, 59, 59, 0}).value()};
  }
};

// One second takes Paris from 01:59:59 to 03:00:00. The same instant, 01:00 UTC, is still 21:00 of
// the day before in New York.
TEST_F(DaylightChangeTest, DateStampsFollowTheZoneAtEveryMinute) {
  const auto lines = LinesOf(
      [&](CLogClient& c) {
        c.Write('T', 1, "winter");
        clock().Advance(1000);
        c.Write('T', 1, "summer");
        setenv("TZ", "America/New_York", 1);  // a change of zone counts at once
        c.Write('T', 1, "elsewhere");
        // The environment belongs to the whole process, so Paris is put back for whatever runs
        // next.
        setenv("TZ", "Europe/Paris", 1);
      },
      0, true, false);
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "00000000-0000-T1[2024/03/31 01:59:59.00] winter",
                       "00000000-0000-T1[2024/03/31 03:00:00.00] summer",
                       "00000000-0000-T1[2024/03/30 21:00:00.00] elsewhere",
                   }));
}

}  // namespace
