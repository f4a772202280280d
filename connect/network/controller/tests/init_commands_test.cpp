// A profile's supplementary init commands against the phone simulator on
// the fake port: the bytes the phone receives, the result, and what becomes
// of the modem's init string - a single command with and without "AT",
// several, empty pieces, a trailing separator, and the bounds of the init
// string (767 characters, 40 on Windows 2000).
#include <gtest/gtest.h>

#include "connect/device/SerialChannel.h"
#include "connect/network/controller/tests/ControllerFixture.h"

namespace nuvgprs::controllertest {
namespace {

// Each test holds one serial channel open to the fake phone and calls SendInitCommands on it
// directly, without dialling. Mark() notes how much the phone has received so far and Sent()
// returns what came after, so table rows can share one phone and one channel.
class InitCommandsTest : public ControllerFixture {
 protected:
  void SetUp() override {
    ControllerFixture::SetUp();
    (void)StartFakePhone(nuvtest::PhoneState{});
    // The channel is created after the phone is started, and TearDown releases it before the base
    // fixture cleans up.
    serial_ = std::make_unique<CSerialChannel>(log(), 6);
  }
  void TearDown() override {
    serial_.reset();
    ControllerFixture::TearDown();
  }
  // What the phone received from the commands on (the port's wake-up left out).
  std::string Sent() {
    std::string bytes = HostBytes();
    // The clamp matters because substr throws when its start lies beyond the end of the string.
    return bytes.substr(std::min(before_, bytes.size()));
  }
  void Mark() { before_ = HostBytes().size(); }

  std::unique_ptr<CSerialChannel> serial_;
  std::size_t before_ = 0;
};

// In the tables "\\r" is a backslash followed by the letter r, the separator typed in a profile,
// while "\r" in the expected bytes is a real carriage return. Only a lone command without an AT
// prefix joins the init string, and it does so even when the phone refuses it.
TEST_F(InitCommandsTest, EachPieceIsSentAndASingleOneJoinsTheInitString) {
  const std::string context = "AT+CGDCONT=1,\"IP\",\"internet\"";
  struct Case {
    const char* name;
    const char* commands;
    bool withInitString;
    const char* sent;
    // 1 when every piece was accepted; a refused lone command leaves 2 in the low 16 bits, and a
    // refusal among several gives 0 although the later pieces are still sent.
    std::uint32_t result;
    std::string initString;
  } const cases[] = {
      {"extended, no prefix", "+CGATT=1", true, "AT+CGATT=1\r", 1, context + ";+CGATT=1"},
      {"basic, no prefix", "&C1", true, "AT&C1\r", 1, context + ";&C1"},
      {"with AT", "AT+CGATT=1", true, "AT+CGATT=1\r", 1, context},
      {"with at", "at&c1", true, "at&c1\r", 1, context},
      {"with aT", "aT+CMEE=1", true, "aT+CMEE=1\r", 1, context},
      {"no init string", "+CGATT=1", false, "AT+CGATT=1\r", 1, ""},
      {"refused", "+NOSUCH", true, "AT+NOSUCH\r", 2, context + ";+NOSUCH"},
      {"two", "+CGATT=1\\r&C1", true, "AT+CGATT=1\rAT&C1\r", 1, context},
      {"second refused", "+NOSUCH\\r+CGATT=1", true, "AT+NOSUCH\rAT+CGATT=1\r", 0, context},
      {"empty piece", "+CGATT=1\\r\\r&C1", true, "AT+CGATT=1\rAT\rAT&C1\r", 1, context},
      {"leading separator", "\\r+CGATT=1", true, "AT\rAT+CGATT=1\r", 1, context},
      {"trailing separator", "+CGATT=1\\r", true, "AT+CGATT=1\rAT\r", 1, context},
      {"upper-case R is no separator", "+CGATT=1\\R", true, "AT+CGATT=1\\R\r", (50u << 16) + 2, context + ";+CGATT=1\\R"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // SendInitCommands edits the string in place, so each row starts from a new copy.
    std::string init = context;
    Mark();
    const std::uint32_t result = Controller().SendInitCommands(serial_.get(), c.commands, c.withInitString ? &init : nullptr);
    EXPECT_EQ(Sent(), c.sent);
    EXPECT_EQ(result, c.result);
    if (c.withInitString) EXPECT_EQ(init, c.initString);
  }
}

// A semicolon goes in when either neighbour is an extended command, but not after a bare "AT" or
// where the string already ends in one.
TEST_F(InitCommandsTest, AnAppendedCommandNeedsTheSeparatorOnlyBesideAnExtendedOne) {
  struct Case {
    const char* initString;
    const char* command;
    const char* joined;
  } const cases[] = {
      {"AT", "+CGATT=1", "AT+CGATT=1"},
      {"AT&F", "E0", "AT&FE0"},
      {"AT&F", "+CGATT=1", "AT&F;+CGATT=1"},
      {"AT+CGDCONT=1,\"IP\",\"a\";", "&C1", "AT+CGDCONT=1,\"IP\",\"a\";&C1"},
  };
  for (const Case& c : cases) {
    std::string init = c.initString;
    (void)Controller().SendInitCommands(serial_.get(), c.command, &init);
    EXPECT_EQ(init, c.joined) << c.initString << " + " << c.command;
  }
}

// Joining adds 9 characters, the semicolon and the 8 of "+CGATT=1": 700 becomes 709 and fits 767,
// 760 would become 769; with the short bound of 40, 25 becomes 34 and fits, 34 would become 43.
TEST_F(InitCommandsTest, AnInitStringThatWouldOverflowKeepsItsContextDefinition) {
  struct Case {
    bool windows2000;
    std::size_t contextChars;
    bool appended;
  } const cases[] = {{false, 700, true}, {false, 760, false}, {true, 25, true}, {true, 34, false}};
  for (const Case& c : cases) {
    Controller().SetShortInitString(c.windows2000);
    // The fixed text with its quotes takes 20 characters, so contextChars must be at least 20 or
    // the unsigned subtraction wraps.
    const std::string context = "AT+CGDCONT=1,\"IP\",\"" + std::string(c.contextChars - 20, 'a') + "\"";
    ASSERT_EQ(context.size(), c.contextChars);
    std::string init = context;
    Mark();
    EXPECT_EQ(Controller().SendInitCommands(serial_.get(), "+CGATT=1", &init), 1u);
    EXPECT_EQ(Sent(), "AT+CGATT=1\r") << "the command is sent in any case";
    EXPECT_EQ(init, c.appended ? context + ";+CGATT=1" : context) << c.windows2000 << " " << c.contextChars;
  }
  // Two rows exceed their bound, and each must leave a trace line.
  EXPECT_GE(TraceCount("not added to the init string"), 2u);
}

}  // namespace
}  // namespace nuvgprs::controllertest
