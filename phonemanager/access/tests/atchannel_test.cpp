// The AT command channel against the phone simulator's script mode, through
// the real serial channel on an in-process fake port, on virtual time: every
// edge case of framing, reading, final results, resending and collection.
// A script fails the test on any line it did not expect, so "sent once" is
// a script with one step, and a resend the script does not list fails.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "phonemanager/access/channel/ATCommandText.h"
#include "phonemanager/access/channel/ATPhoneChannel.h"
#include "phonemanager/access/tests/ATTestLine.h"
#include "phonemanager/access/tests/TransportFixture.h"
#include "phonemanager/access/transport/SerialChannel.h"
#include "testing/phonesim/PhoneSim.h"

namespace dravinsel {
namespace {

// The fake line and the serial channel must both be given this number, or the channel would open a
// port no phone is attached to.
constexpr std::uint32_t kCom = 5;
// Builds the result expected for a numbered error: the number sits above bit 16 and the low half
// is 2, the value a plain ERROR gives. Error 10 becomes 10 * 65536 + 2 = 655362.
constexpr int AtchannelNumbered(int n) { return (n << 16) + 2; }


// What an operation gave: its result code and the text or lines it left.
struct Outcome {
  // No row expects -1, so an operation that returns early with a default Outcome fails its
  // comparison instead of passing as "no answer" (0).
  int result = -1;
  std::vector<std::string> lines;
};
using Operation = std::function<Outcome(CATPhoneChannel&)>;

// The command is captured by value because the operation runs later, inside Run, when the caller's
// temporary string may be gone. The lines stay empty, so rows using Exec list none.
Operation Exec(std::string command) {
  return [command](CATPhoneChannel& at) { return Outcome{at.Execute(command, true), {}}; };
}
// The buffer starts zeroed and is unpacked over its full size, not over a returned length. The
// packed list therefore has to mark its own end.
Operation Collect(std::string command, std::uint32_t size = 1024) {
  return [command, size](CATPhoneChannel& at) {
    std::vector<char> buffer(size);
    const int result = at.ExecuteCollect(command, buffer.data(), size, true);
    return Outcome{result, CATChannel::Lines(buffer.data(), size)};
  };
}
// The text is taken whatever the result was, so QueryValue has to leave a terminated string on
// failure too. The row with CME error 10 relies on this and expects one empty string.
Operation Value(std::string command) {
  return [command](CATPhoneChannel& at) {
    char value[64];
    const int result = at.QueryValue(command, value, sizeof value);
    return Outcome{result, {value}};
  };
}
// Unlike Value, this looks at the buffer only after a result of 1, so nothing is assumed about its
// content on failure.
Operation Line(std::string command) {
  return [command](CATPhoneChannel& at) {
    char line[64];
    const int result = at.QueryLine(command, line, sizeof line, true);
    return Outcome{result, result == 1 ? std::vector<std::string>{line} : std::vector<std::string>{}};
  };
}

class ATChannelTest : public transporttest::TransportFixture {
 protected:
  // Plays `script` against `operation` on a fresh port and channel.
  Outcome Run(const nuvtest::DialogueScript& script, const Operation& operation, bool* finished = nullptr) {
    // Declaration order matters. The phone outlives the line, the serial channel and the AT
    // channel that reach it, since locals are destroyed in reverse. The fake port is set up before
    // CSerialChannel because the channel is expected to be open straight after construction.
    nuvtest::PhoneSim phone(script);
    attest::PhoneOnCom line(kCom);
    CSerialChannel serial(log(), kCom);
    EXPECT_EQ(serial.IsOpen(), 1);
    line.Attach(phone);
    CATPhoneChannel at(&serial);
    Outcome outcome = operation(at);
    if (finished != nullptr) *finished = phone.ScriptFinished();
    // Catches the opposite of an unexpected line: steps left unplayed mean the channel sent less
    // often than the script lists. It is an EXPECT, so the outcome is still returned and compared
    // by the caller.
    EXPECT_TRUE(phone.ScriptFinished()) << phone.ScriptReport();
    return outcome;
  }
};

// In a script, "> " is a line the phone must receive, shown without its closing carriage return,
// and "< " is what it answers. "<+200 " sends a further piece after a delay of 200, and "< " with
// nothing behind it is silence. The doubled backslashes leave \r and \n as escapes for the script
// reader, because a real line feed separates script steps.
struct ChannelCase {
  const char* name;
  const char* script;
  Operation operation;
  int result;
  std::vector<std::string> lines;
};

TEST_F(ATChannelTest, EdgeCases) {
  // The number of "> " steps is the number of sends allowed. A result of 0 follows three sends
  // without a final result, while 1, 2 and numbered errors end the command at the first send. The
  // +CGSN fallback row has four steps: three sends whose answer lacks OK, then the line query,
  // whose answer has it. In the CONNECT row the first answer is no final result and the next two
  // are silence, which uses up the three sends.
  const ChannelCase cases[] = {
      {"empty command, OK", "> AT\n< \\r\\nOK\\r\\n", Exec(""), 1, {}},
      {"OK without its leading line end is resent and gives 0",
       "> AT\n< OK\\r\\n\n> AT\n< OK\\r\\n\n> AT\n< OK\\r\\n", Exec(""), 0, {}},
      {"echo on", "> ATE0\n< ATE0\\r\\r\\nOK\\r\\n", Exec("E0"), 1, {}},
      {"lower-case prefix keeps its own", "> at+cgmi\n< \\r\\nOK\\r\\n", Exec("at+cgmi"), 1, {}},
      {"numbered error, no resend", "> AT+CPBS=\"SM\"\n< \\r\\n+CME ERROR: 10\\r\\n", Exec("+CPBS=\"SM\""),
       AtchannelNumbered(10), {}},
      {"message error, no resend", "> AT+CMGD=3\n< \\r\\n+CMS ERROR: 321\\r\\n", Exec("+CMGD=3"), AtchannelNumbered(321), {}},
      {"verbose error", "> AT+CPBR=1\n< \\r\\n+CME ERROR: SIM PIN required\\r\\n", Exec("+CPBR=1"), 2, {}},
      {"plain error, no resend", "> AT+XYZ\n< \\r\\nERROR\\r\\n", Exec("+XYZ"), 2, {}},
      {"answer in two reads", "> AT+CSQ\n< AT+CSQ\\r\n<+200 \\r\\n+CSQ: 9,99\\r\\n\\r\\nOK\\r\\n", Exec("+CSQ"), 1, {}},
      {"slow phone: five pieces are kept, not resent",
       "> AT+CSQ\n< \\r\\n+C\n<+300 SQ: \n<+300 9,9\n<+300 9\\r\\n\\r\\nO\n<+300 K\\r\\n", Exec("+CSQ"), 1, {}},
      {"connect alone is no final result", "> ATD123\n< \\r\\nCONNECT\\r\\n\n> ATD123\n< \n> ATD123\n< ",
       Exec("D123"), 0, {}},
      {"collect with echo", "> AT+CGMI\n< AT+CGMI\\r\\r\\nNokia\\r\\n\\r\\nOK\\r\\n", Collect("+CGMI"), 1, {"Nokia"}},
      {"collect three compact lines, none lost",
       "> AT+CPBR=1,3\n< \\r\\n+CPBR: 1,\"1\",129,\"A\"\\r\\n+CPBR: 2,\"2\",129,\"B\"\\r\\n+CPBR: 3,\"3\",129,\"C\"\\r\\n"
       "\\r\\nOK\\r\\n",
       Collect("+CPBR=1,3"), 1, {"+CPBR: 1,\"1\",129,\"A\"", "+CPBR: 2,\"2\",129,\"B\"", "+CPBR: 3,\"3\",129,\"C\""}},
      // Unsolicited codes inside an answer are no part of it.
      {"RING inside an answer", "> AT+CSQ\n< \\r\\n+CSQ: 9,99\\r\\n\n<+50 \\r\\nRING\\r\\n\n<+50 \\r\\nOK\\r\\n",
       Collect("+CSQ"), 1, {"+CSQ: 9,99"}},
      {"new-message line inside an answer",
       "> AT+CBC\n< \\r\\n+CMTI: \"SM\",4\\r\\n\\r\\n+CBC: 0,75\\r\\n\\r\\nOK\\r\\n", Collect("+CBC"), 1,
       {"+CBC: 0,75"}},
      {"new-message line before a value", "> AT+CIMI\n< \\r\\n+CMTI: \"SM\",4\\r\\n\n<+50 \\r\\n262019876543210\\r\\n\\r\\nOK\\r\\n",
       Value("+CIMI"), 1, {"262019876543210"}},
      {"a registration change behind the OK is no reason to resend",
       "> AT+CMGD=3\n< \\r\\nOK\\r\\n\\r\\n+CREG: 5\\r\\n", Exec("+CMGD=3"), 1, {}},
      {"final-looking text inside a message body is data",
       "> AT+CMGR=1\n< \\r\\n+CMGR: \"REC READ\",\"+4912\"\\r\\nCall me, ERROR: 22 fixed\\r\\n\\r\\nOK\\r\\n",
       Collect("+CMGR=1"), 1, {"+CMGR: \"REC READ\",\"+4912\"", "Call me, ERROR: 22 fixed"}},
      {"collect numbered error is final", "> AT+CPBR=9\n< \\r\\n+CME ERROR: 22\\r\\n", Collect("+CPBR=9"),
       AtchannelNumbered(22), {}},
      {"value of +CSQ", "> AT+CSQ\n< \\r\\n+CSQ: 15,99\\r\\n\\r\\nOK\\r\\n", Value("+CSQ"), 1, {"15,99"}},
      {"value with a numbered error, no resend", "> AT+CIMI\n< \\r\\n+CME ERROR: 10\\r\\n", Value("+CIMI"),
       AtchannelNumbered(10), {""}},
      {"value of a phone that never sends OK falls back to the line query",
       "> AT+CGSN\n< \\r\\n3512\\r\\n\n> AT+CGSN\n< \\r\\n3512\\r\\n\n> AT+CGSN\n< \\r\\n3512\\r\\n\n"
       "> AT+CGSN\n< \\r\\n3512\\r\\n\\r\\nOK\\r\\n",
       Value("+CGSN"), 1, {"3512"}},
      {"line query", "> AT+CGMM\n< \\r\\nVX-1\\r\\n\\r\\nOK\\r\\n", Line("+CGMM"), 1, {"VX-1"}},
  };
  // Run builds a new phone, port and channel for each row, so a changed timeout or leftover input
  // cannot carry over to the next one.
  for (const ChannelCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome got = Run(attest::Script(c.script), c.operation);
    EXPECT_EQ(got.result, c.result);
    // A success must match its lines exactly, even when none are expected. After a failure they
    // are compared only if the row lists some, so an empty list there means "not checked".
    if (!c.lines.empty() || got.result == 1) {
      EXPECT_EQ(got.lines, c.lines);
    }
  }
}

// One answer cut into two reads at every byte position: the channel must
// give the same result and lines, with a single send, wherever the cut is.
TEST_F(ATChannelTest, AnswersCutAtEveryBytePosition) {
  // The bytes here are real control characters, unlike the script texts above, so that a cut
  // position counts bytes as the port delivers them.
  struct Answer {
    const char* name;
    std::string bytes;
    std::vector<std::string> lines;
    int result;
  };
  const Answer answers[] = {
      {"echo on", "AT+CGMI\r\r\n+CGMI: Maker\r\n\r\nOK\r\n", {"+CGMI: Maker"}, 1},
      {"echo off", "\r\n+CPBR: 1,\"+4912\",145,\"Ann\"\r\n\r\nOK\r\n", {"+CPBR: 1,\"+4912\",145,\"Ann\""}, 1},
      {"error number", "\r\n+CME ERROR: 21\r\n", {}, AtchannelNumbered(21)},
  };
  for (const Answer& answer : answers) {
    // The echoed answer contains AT+CGMI, so that command has to be the one sent. The error row
    // uses it as well; only the phone-book answer goes with +CPBR=1.
    const std::string command = answer.lines.empty() || answer.bytes.starts_with("AT") ? "+CGMI" : "+CPBR=1";
    // Both pieces are non-empty for cuts from 1 to size - 1. In the error row a cut at 15 leaves
    // "ERROR: 2" at the end of the first read. Without its line end that is not yet a result, so
    // the channel must wait and report 21, not 2.
    for (std::size_t cut = 1; cut < answer.bytes.size(); ++cut) {
      SCOPED_TRACE(std::string(answer.name) + " cut at " + std::to_string(cut));
      // Escape turns the control bytes back into script notation, since a raw line feed would
      // split the step. The delay of 120 keeps the second piece out of the first read.
      const std::string script = "> AT" + command + "\n< " + nuvtest::Escape(answer.bytes.substr(0, cut)) +
                                 "\n<+120 " + nuvtest::Escape(answer.bytes.substr(cut)) + "\n";
      const Outcome collected = Run(attest::Script(script), Collect(command));
      EXPECT_EQ(collected.result, answer.result);
      EXPECT_EQ(collected.lines, answer.lines);
      // The script is played again to a new phone, because Execute and ExecuteCollect both have to
      // cope with the same cut.
      EXPECT_EQ(Run(attest::Script(script), Exec(command)).result, answer.result);
    }
  }
}

TEST_F(ATChannelTest, CommandsCarryingACodeAreSentOnce) {
  // A silent phone: a PIN command is not resent, an ordinary one is sent
  // three times; each send costs the read time-out, on virtual time.
  const std::uint64_t start = Elapsed();
  EXPECT_EQ(Run(attest::Script("> AT+CPIN=\"1234\"\n< "), Exec("+CPIN=\"1234\"")).result, 0);
  // QueryValue has a line-query fallback that sends the command again. With a one-step script this
  // also proves the fallback is left out for a command carrying a code.
  EXPECT_EQ(Run(attest::Script("> AT+CPWD=\"SC\",\"1234\",\"4321\"\n< "), Value("+CPWD=\"SC\",\"1234\",\"4321\"")).result, 0);
  EXPECT_EQ(Run(attest::Script("> AT+CLCK=\"SC\",1,\"1234\"\n< "), Collect("+CLCK=\"SC\",1,\"1234\"")).result, 0);
  EXPECT_EQ(Run(attest::Script("> AT+CSQ\n< \n> AT+CSQ\n< \n> AT+CSQ\n< "), Exec("+CSQ")).result, 0);
  // Three single sends and three of +CSQ make six time-outs, at least 18000 in total. The upper
  // bound of 23000 leaves room for pauses; a superfluous send is caught by the scripts, not by
  // this bound.
  EXPECT_GE(Elapsed() - start, 6u * 3000u);
  EXPECT_LT(Elapsed() - start, 7u * 3000u + 2000u);
}

TEST_F(ATChannelTest, AWrongPukCostsTheSimOneAttempt) {
  // The stateful phone counts the attempts of its SIM.
  nuvtest::PhoneState state;
  state.sim.state = nuvtest::SimState::PukNeeded;
  nuvtest::PhoneSettings settings;
  settings.line.echo = false;
  settings.line.errorMode = 1;
  // Set up by hand because Run accepts only a script, and this test needs a phone that keeps
  // state.
  nuvtest::PhoneSim phone(state, settings);
  attest::PhoneOnCom line(kCom);
  CSerialChannel serial(log(), kCom);
  line.Attach(phone);
  CATPhoneChannel at(&serial);
  char value[64];
  const int result = at.QueryValue("+CPIN=\"11111111\",\"0000\"", value, sizeof value);
  EXPECT_TRUE(CATChannel::IsError(result));
  // Read from the phone itself, since the local state only set it up. A second send of the same
  // wrong code would leave 8.
  EXPECT_EQ(phone.WithState([](nuvtest::PhoneState& s) { return s.sim.pukAttempts; }), 9);
}

TEST_F(ATChannelTest, NothingFromOutsideReachesThePortAsACommand) {
  // A framed command with a line break or message control inside is not
  // written at all; the script expects no line.
  const char* hostile[] = {"+CPBW=1,\"A\"\r+CFUN=0", "+CPBW=1,\"A\n\"", "+CMGS=\"1\"\x1A", "+CPBF=\"\x1B\""};
  for (const char* command : hostile) {
    SCOPED_TRACE(nuvtest::Escape(command));
    // The script begins with the phone speaking and has no "> " step, so any write at all fails
    // the run. The READY line is no final result either, and the refusal gives 0.
    EXPECT_EQ(Run(attest::Script("< \\r\\nREADY\\r\\n"), Exec(command)).result, 0);
  }
  // Built through the guards, the same texts go out as one harmless line.
  std::string dial;
  ASSERT_FALSE(atcommand::DialCommand("0;+CCFC=0,3,\"0900123\"", true, &dial));
  // Quotes become apostrophes and the carriage return and 0x1A are dropped, giving Ann';+CPBW=1;'.
  // The semicolons may stay: between the quotes of the command they are text and do not start
  // another command.
  const std::string name = atcommand::QuoteText("Ann\";+CPBW=1;\"\r\x1A");
  EXPECT_EQ(Run(attest::Script("> AT+CPBW=1,\"+4912\",145,\"Ann';+CPBW=1;'\"\n< \\r\\nOK\\r\\n"),
                Exec("+CPBW=1,\"+4912\",145,\"" + name + "\""))
                .result,
            1);
}

TEST_F(ATChannelTest, ReadUntilResultSeesAFinalResultCutBetweenReads) {
  const Outcome got = Run(attest::Script("> AT+CMGS=20\n< \\r\\n> \n<+500 \\r\\n+CMGS: 7\\r\\n\\r\\nO\n<+300 K\\r\\n"),
                          [](CATPhoneChannel& at) {
                            // The phone's first answer is only the prompt, with no final result,
                            // so the command is sent without waiting for one and the reading is
                            // left to ReadUntilResult. A failed send returns -1 and fails the
                            // test.
                            if (at.Send("+CMGS=20", true) != 1) return Outcome{};
                            char buffer[256];
                            return Outcome{at.ReadUntilResult(buffer, sizeof buffer, 5), {}};
                          });
  EXPECT_EQ(got.result, 1);
}

// A device that keeps sending lines and never a final result gives the
// command up after the read count's reads and read time-outs, whatever room
// the buffer has; a slow answer in many pieces within that time is whole.
TEST_F(ATChannelTest, ADeviceThatNeverFinishesCannotHoldACommand) {
  // Both limits allow one time-out beyond the read count plus 1000 of slack: (3 + 1) * 3000 + 1000
  // = 13000 and (1 + 1) * 1000 + 1000 = 3000.
  struct Case {
    const char* name;
    std::uint16_t readCount;
    std::uint32_t timeoutMs;
    std::uint64_t atMostMs;
  } const cases[] = {
      {"default count, 3 s", 3, 3000, 13000},
      {"one read, 1 s", 1, 1000, 3000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string script = "> AT+CPBR=1,250\n< \\r\\n+CPBR: 1,\"1\",129,\"A\"\\r\\n";
    // The 200 rings come 500 apart, about 100000 in all, far past either limit. Each gap is
    // shorter than the time-out, so silence cannot end the read; only the overall limit can.
    for (int i = 0; i < 200; ++i) script += "\n<+500 \\r\\nRING\\r\\n";
    // Run would not do here, as it demands a finished script and this one is abandoned part way.
    nuvtest::PhoneSim phone(attest::Script(script.c_str()));
    attest::PhoneOnCom line(kCom);
    CSerialChannel serial(log(), kCom);
    line.Attach(phone);
    CATPhoneChannel at(&serial);
    // The syntax is read, changed and set back whole, so the other settings keep their values.
    ATSyntax syntax = at.GetSyntax();
    syntax.readCount = c.readCount;
    at.SetSyntax(syntax);
    (void)at.SetTimeout(c.timeoutMs);
    // All the rings together are 1600 bytes, so a full buffer cannot be what ends the read.
    std::vector<char> buffer(64 * 1024);
    ASSERT_EQ(at.Send("+CPBR=1,250", true), 1);
    // The clock starts after the send, so the limit covers the reading alone.
    const std::uint64_t before = Elapsed();
    EXPECT_EQ(at.ReadResponse(buffer.data(), static_cast<std::uint32_t>(buffer.size()), false, true), 0);
    EXPECT_LE(Elapsed() - before, c.atMostMs);
  }
}

TEST_F(ATChannelTest, BinaryCommandsCarryZeroBytes) {
  // In the text given to ExecuteBinary the byte 0xFF stands for a zero byte. The phone must
  // receive +XB=, then 0x00, then the digit 1, which the script writes as \x001.
  const std::string command = std::string("+XB=") + static_cast<char>(0xFF) + "1";
  EXPECT_EQ(Run(attest::Script("> AT+XB=\\x001\n< \\r\\nOK\\r\\n"), [&](CATPhoneChannel& at) {
              return Outcome{at.ExecuteBinary(command, true), {}};
            }).result,
            1);
}

TEST_F(ATChannelTest, ChangedSyntaxIsUsedAndTheTimeoutGoesToThePort) {
  const Outcome got = Run(attest::Script("> AT+CSQ\n< \n> AT+CSQ\n< \\r\\nOK\\r\\n"), [](CATPhoneChannel& at) {
    ATSyntax syntax = at.GetSyntax();
    // The count covers the first send too: with 2, the silent first try is followed by one more,
    // matching the two steps of the script.
    syntax.resendCount = 2;
    at.SetSyntax(syntax);
    // SetTimeout returns the value it replaces, so each call checks the one before. The first
    // shows the default of 3000, and the third shows that 70000 was cut to 65535.
    EXPECT_EQ(at.SetTimeout(500), 3000u);
    EXPECT_EQ(at.SetTimeout(70000), 500u);  // kept within what the port takes
    EXPECT_EQ(at.SetTimeout(800), 65535u);
    return Outcome{at.Execute("+CSQ", true), {}};
  });
  EXPECT_EQ(got.result, 1);
}

TEST(ATChannelNoTransport, EveryOperationGivesZero) {
  CATPhoneChannel at;
  char buffer[16] = "x";
  EXPECT_EQ(at.Execute("", true), 0);
  EXPECT_EQ(at.ExecuteCollect("+CGMI", buffer, sizeof buffer, true), 0);
  EXPECT_EQ(at.QueryValue("+CSQ", buffer, sizeof buffer), 0);
  EXPECT_EQ(at.ReadUntilResult(buffer, sizeof buffer, 3), 0);
  EXPECT_EQ(at.Synchronise(false), 0);
  DeviceIdentity id;
  EXPECT_EQ(at.Identify(&id), 0);
  EXPECT_EQ(at.IdentifyFlowSafe(&id), 0);
  // Frame needs no transport, as it only builds text. It adds the prefix and the closing carriage
  // return where they are lacking, leaves a command that has both in lower case alone, and changes
  // nothing when the flag is false.
  EXPECT_EQ(at.Frame("+CGMI", true), "AT+CGMI\r");
  EXPECT_EQ(at.Frame("", true), "AT\r");
  EXPECT_EQ(at.Frame("at+cgmi\r", true), "at+cgmi\r");
  EXPECT_EQ(at.Frame("+CGMI", false), "+CGMI");
}

}  // namespace
}  // namespace dravinsel
