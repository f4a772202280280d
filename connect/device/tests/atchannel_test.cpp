// The AT channel against the phone simulator and scripted devices on the
// in-process fake port: framing, answers cut at every byte with echo on and
// off, the read budget, resends and the commands written once, unsolicited
// lines, zero bytes, bounded buffers, identification and a vanishing device.
#include "connect/device/ATPhoneChannel.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "connect/device/DeviceIdentifier.h"
#include "connect/device/GPRSGeneric.h"
#include "connect/device/SerialChannel.h"
#include "connect/device/tests/DeviceFixture.h"
#include "phonemanager/access/tests/ATTestLine.h"
#include "platform/clock/Clock.h"
#include "platform/messages/Messages.h"
#include "platform/serial/tests/SerialTestSupport.h"
#include "testing/phonesim/PhoneSim.h"

namespace nuvgprs {
namespace {

using namespace std::string_literals;

// A numbered error result keeps the phone's number above the low 16 bits and the plain error
// result, 2, in them: 10 gives 10 * 65536 + 2 = 655362, the literal the extended error test
// expects.
constexpr int AtchannelNumbered(int n) { return (n << 16) + 2; }

// Each test gets a fake COM3 with a serial channel and an AT channel stacked on it. A test scripts
// the device with a write hook or attaches a phone simulator through Phone(), runs a command, then
// checks the result against the bytes the device received. Time is virtual, so waits can be
// compared to the millisecond.
class ATChannelTest : public devicetest::DeviceFixture {
 protected:
  void SetUp() override {
    DeviceFixture::SetUp();
    line_ = std::make_unique<attest::PhoneOnCom>(3);
    serial_ = std::make_unique<CSerialChannel>(log(), 3);
    ASSERT_EQ(serial_->CanChangeSpeed(), 1);
    // The AT channel borrows serial_ by raw pointer. What setting up the port wrote is then
    // dropped, so a test's write counts begin with its own commands.
    at_ = std::make_unique<CATPhoneChannel>(serial_.get());
    (void)device().TakeWritten();
  }
  // The order follows who uses whom: the delayed action reaches the device through line_, at_
  // points at serial_, and the line must let go of the phone before the phone is destroyed.
  void TearDown() override {
    later_.reset();
    at_.reset();
    if (line_) line_->Detach();
    serial_.reset();
    phone_.reset();
    line_.reset();
    DeviceFixture::TearDown();
  }

  plat::FakeSerialDevice& device() { return line_->device(); }
  // A device that answers every written line with `answer`.
  void AnswerAlways(std::string answer) {
    // The answer is captured by value because the hook goes on running after this call has
    // returned.
    device().SetWriteHook([this, answer](std::string_view) { device().Feed(answer); });
  }
  // May be called repeatedly in one test. The assignment destroys the previous simulator, so the
  // line is detached from it first; the reference returned is good until the next call.
  nuvtest::PhoneSim& Phone(nuvtest::PhoneSettings settings = {}) {
    line_->Detach();
    phone_ = std::make_unique<nuvtest::PhoneSim>(nuvtest::PhoneState{}, settings);
    line_->Attach(*phone_);
    return *phone_;
  }
  // Taking the written bytes empties the device's record, so each call counts only what was
  // written since the last one, and a second question about the same bytes would get 0.
  std::size_t Written(std::string_view line) {
    const std::string all = device().TakeWritten();
    std::size_t n = 0;
    for (std::size_t at = all.find(line); at != std::string::npos; at = all.find(line, at + line.size())) ++n;
    return n;
  }

  std::unique_ptr<attest::PhoneOnCom> line_;
  std::unique_ptr<nuvtest::PhoneSim> phone_;
  std::unique_ptr<CSerialChannel> serial_;
  std::unique_ptr<CATPhoneChannel> at_;
  std::unique_ptr<plat::Thread> later_;
};

TEST_F(ATChannelTest, FramesCommandLines) {
  // The prefix is added unless the command already starts with it in either case, and the
  // terminator unless it is already there, so "aT&F\r" passes unchanged and an empty command
  // becomes the bare "AT\r".
  const std::vector<std::pair<std::string, std::string>> framed = {
      {"", "AT\r"},           {"Z", "ATZ\r"},       {"ATZ", "ATZ\r"}, {"at+cgmi", "at+cgmi\r"},
      {"+CSQ\r", "AT+CSQ\r"}, {"aT&F\r", "aT&F\r"},
  };
  for (const auto& [command, line] : framed) {
    EXPECT_EQ(at_->Frame(command, true), line) << command;
    EXPECT_EQ(at_->Send(command, true), 1);
    EXPECT_EQ(device().TakeWritten(), line) << command;
  }
  // With framing off the bytes go out as they are: an escape sequence followed by a carriage
  // return would no longer be the plain "+++".
  EXPECT_EQ(at_->Send("+++", false), 1);
  EXPECT_EQ(device().TakeWritten(), "+++");
  EXPECT_EQ(at_->HasPrefix("a"), 0);  // shorter than the prefix
  EXPECT_EQ(at_->EndsWithTerminator(""), 0);

  ATSyntax syntax;
  // A prefix of 40 characters is longer than the syntax can hold and is cut to kPrefixSize - 1;
  // the length reported is that of the cut prefix.
  syntax.prefix = std::string(40, 'P');
  syntax.terminator = "\r\n";
  at_->SetSyntax(syntax);
  EXPECT_EQ(at_->prefixLength(), ATSyntax::kPrefixSize - 1);
  EXPECT_EQ(at_->terminatorLength(), 2u);
  EXPECT_EQ(at_->lineEndLength(), 2u);
}

TEST_F(ATChannelTest, AnswersCutAtEveryByteCompleteWithEchoOnAndOff) {
  for (const bool echo : {false, true}) {
    for (const std::string& command : {"E0"s, "+CGMI"s}) {
      const std::string answer = command == "E0" ? "\r\nOK\r\n" : "\r\nVelmoran\r\n\r\nOK\r\n";
      // Starting at 1 and stopping before the full size keeps both pieces non-empty: the six bytes
      // of the E0 answer are cut at 1 to 5.
      for (std::size_t cut = 1; cut < answer.size(); ++cut) {
        nuvtest::PhoneSettings settings;
        settings.line.echo = echo;
        settings.timing.cutAt = {cut};
        // The gap is long enough for the pieces to come in separate reads, yet far below the 3000
        // ms a read waits, so the second piece is still caught by the same command.
        settings.timing.chunkGapMs = 200;
        Phone(settings);
        if (command == "E0") {
          // E0 switches the echo off only after its own line was echoed.
          EXPECT_EQ(at_->Execute("E1", true), 1) << "echo " << echo << " cut " << cut;
          // When the phone starts with echo off, the E1 before has just turned it on, so this E0
          // is echoed and then ends the echo. When it starts with echo on, a second E1 leaves it
          // on.
          EXPECT_EQ(at_->Execute(echo ? "E1" : "E0", true), 1) << "echo " << echo << " cut " << cut;
        } else {
          char value[64];
          EXPECT_EQ(at_->QueryValue(command, value, sizeof value), 1) << "echo " << echo << " cut " << cut;
          EXPECT_STREQ(value, "Velmoran") << "echo " << echo << " cut " << cut;
        }
        // Counting carriage returns counts all command lines, so a resend caused by a cut answer
        // would show: two lines are due for the E1 pair, one for the query.
        EXPECT_EQ(Written("\r"), command == "E0" ? 2u : 1u) << "echo " << echo << " cut " << cut;
      }
    }
  }
}

TEST_F(ATChannelTest, ThreeReadsAtMostAndWhatComesLaterStaysForTheNextRead) {
  nuvtest::PhoneSettings settings;
  settings.line.echo = false;
  settings.timing.cutAt = {2, 6, 12};  // "\r\n", "Velm", "oran\r\n", "\r\nOK\r\n"
  settings.timing.chunkGapMs = 200;
  Phone(settings);
  ASSERT_EQ(at_->Send("+CGMI", true), 1);
  char buffer[256];
  // The first three pieces hold the value but no final result, so the call uses up its reads and
  // gives 0. The fourth piece, the OK, completes the next call.
  EXPECT_EQ(at_->ReadResponse(buffer, sizeof buffer, false, true), 0);
  EXPECT_EQ(TraceCount("I2"), 3u);  // three reads, no fourth
  EXPECT_EQ(at_->ReadResponse(buffer, sizeof buffer, false, true), 1);
  EXPECT_STREQ(buffer, "\r\nOK\r\n");  // nothing was read and dropped
}

TEST_F(ATChannelTest, AnAnswerWithoutAFinalResultGivesZeroAfterItsResends) {
  nuvtest::PhoneSettings settings;
  settings.line.echo = false;
  // The phone sends the value but leaves out the closing OK. Text alone does not make a success,
  // so the command is written once and resent twice before the call gives 0.
  settings.quirks.missingFinalOk = {"+CGMI"};
  Phone(settings);
  char buffer[256];
  EXPECT_EQ(at_->ExecuteCollect("+CGMI", buffer, sizeof buffer, true), 0);
  EXPECT_EQ(Written("AT+CGMI\r"), 3u);
}

TEST_F(ATChannelTest, AlwaysAnExtendedErrorGivesItsNumberAfterSixWrites) {
  AnswerAlways("\r\n+CME ERROR: 10\r\n");
  char value[64];
  // QueryValue repeats its question on this error and returns the number only after six writes,
  // while Execute below takes the same answer as final after one.
  EXPECT_EQ(at_->QueryValue("+CGSN", value, sizeof value), 655362);
  EXPECT_EQ(Written("AT+CGSN\r"), 6u);
  EXPECT_EQ(at_->Execute("+CGSN", true), AtchannelNumbered(10));  // a final result: never resent
  EXPECT_EQ(Written("AT+CGSN\r"), 1u);
  EXPECT_EQ(at_->MapErrorCode(AtchannelNumbered(10)), -1);
}

// What a command left due: a reader that gives the port up reads on until
// every line it wrote has had its final result, so none reaches the next
// user of the port. Late answers come together; error forms are finals.
TEST_F(ATChannelTest, CountsTheAnswersStillDue) {
  struct DueCase {
    const char* name;
    std::function<std::string(int write)> answer;  // to the n-th write (from 1)
    // Lines written less final results received. Silence after three writes leaves 3; when only
    // the second write is answered, two lines less one result leave 1; three results in one read
    // settle three writes.
    std::uint32_t due;
  } const cases[] = {
      {"answered", [](int) { return "\r\nOK\r\n"s; }, 0},
      {"silent: every resend is due", [](int) { return ""s; }, 3},
      {"late answers in one read", [](int n) { return n == 3 ? "\r\nOK\r\n\r\nOK\r\n\r\nOK\r\n"s : ""s; }, 0},
      {"the second answer still to come", [](int n) { return n == 2 ? "\r\nOK\r\n"s : ""s; }, 1},
      {"an extended error", [](int) { return "\r\n+CME ERROR: 10\r\n"s; }, 0},
      {"a numbered error", [](int) { return "\r\nERROR: 5\r\n"s; }, 0},
  };
  for (const DueCase& c : cases) {
    SCOPED_TRACE(c.name);
    int writes = 0;
    // The hook refers to this round's counter and case, so it has to be taken off before the round
    // ends.
    device().SetWriteHook([&](std::string_view) {
      if (const std::string answer = c.answer(++writes); !answer.empty()) device().Feed(answer);
    });
    // A new channel for each case, but on the shared serial channel, which is why the answers due
    // are also cleared there at the end of the round.
    CATPhoneChannel at(serial_.get());
    (void)at.Execute("+CSQ", true);
    EXPECT_EQ(at.pendingAnswers(), c.due) << writes << " writes";
    device().SetWriteHook({});
    plat::Sleep(3000);
    (void)device().TakeWritten();
    char flush[256];
    std::uint32_t n = 0;
    // Reads until nothing more comes, so no late answer of this case can be counted in the next.
    // The loop ends on the first call that gives 0.
    while (at.ReadRaw(flush, sizeof flush, &n) == 1) {
    }
    serial_->ForgetAnswersDue();  // the line is flushed: nothing more comes for this case
  }
}

TEST_F(ATChannelTest, CallAndCodeCommandsAreWrittenOnceWhenNoAnswerComes) {
  char buffer[128];
  // These commands act on the call or the SIM: a resend could dial twice, or spend another of the
  // limited PIN attempts. A missing answer does not prove the phone did nothing, so they are
  // written once, whichever of the four call forms sends them.
  EXPECT_EQ(at_->Execute("D0612345678;", true), 0);
  EXPECT_EQ(Written("ATD0612345678;\r"), 1u);
  EXPECT_EQ(at_->QueryValue("D*99#", buffer, sizeof buffer), 0);
  EXPECT_EQ(Written("ATD*99#\r"), 1u);
  EXPECT_EQ(at_->Execute("A", true), 0);
  EXPECT_EQ(Written("ATA\r"), 1u);
  EXPECT_EQ(at_->Execute("+CHLD=2", true), 0);
  EXPECT_EQ(Written("AT+CHLD=2\r"), 1u);
  EXPECT_EQ(at_->ExecuteCollect("+CPIN=\"1234\"", buffer, sizeof buffer, true), 0);
  EXPECT_EQ(Written("AT+CPIN="), 1u);
  EXPECT_EQ(at_->QueryLine("+VTS=1", buffer, sizeof buffer, true), 0);
  EXPECT_EQ(Written("AT+VTS=1\r"), 1u);
  // Everything else is asked again.
  EXPECT_EQ(at_->Execute("+CSQ", true), 0);
  EXPECT_EQ(Written("AT+CSQ\r"), 3u);
  EXPECT_EQ(Elapsed() > 0, true);
}

TEST_F(ATChannelTest, ACommandWrittenOnceIsTriedAgainOnlyWhenNothingWasWritten) {
  // With failing writes no byte reaches the phone, so trying again cannot dial twice. This is the
  // one case where a write-once command is repeated.
  device().FailWrites(plat::err::GenFailure);
  EXPECT_EQ(at_->Execute("D0612;", true), 0);
  EXPECT_EQ(device().writeCalls(), 3u + 1u);  // three failed attempts (and the wake-up byte)
}

TEST_F(ATChannelTest, CollectsTheModelBehindTheEcho) {
  Phone();  // echo on
  char buffer[64];
  // The filler shows which bytes the call really sets: the zeros checked below cannot be left over
  // from an empty buffer.
  std::memset(buffer, '#', sizeof buffer);
  EXPECT_EQ(at_->ExecuteCollect("+CGMM", buffer, sizeof buffer, true), 1);
  EXPECT_EQ(std::string(buffer, 6), "VX-1\0\0"s);
  EXPECT_EQ(buffer[6], '\0');
  // Lines gets the whole buffer and still finds one line, so neither the echo, the OK nor any
  // filler is taken for text.
  EXPECT_EQ(CATChannel::Lines(buffer, sizeof buffer), std::vector<std::string>{"VX-1"});
}

TEST_F(ATChannelTest, UnsolicitedLinesInsideAnAnswer) {
  // The final OK stands in the middle, with an unsolicited line behind it in the same read. The
  // command still succeeds, and all lines but the OK are handed over in the order they came.
  AnswerAlways("\r\nRING\r\n\r\n+CSQ: 17,99\r\n\r\n+CREG: 1,\"00C3\",\"0100\"\r\n\r\nOK\r\n\r\n+CMTI: \"SM\",2\r\n");
  char buffer[256];
  EXPECT_EQ(at_->ExecuteCollect("+CSQ", buffer, sizeof buffer, true), 1);
  EXPECT_EQ(CATChannel::Lines(buffer, sizeof buffer),
            (std::vector<std::string>{"RING", "+CSQ: 17,99", "+CREG: 1,\"00C3\",\"0100\"", "+CMTI: \"SM\",2"}));
  EXPECT_EQ(at_->Execute("+CSQ", true), 1);
  // One write for each of the two calls: the extra lines did not cause a resend.
  EXPECT_EQ(Written("AT+CSQ\r"), 2u);
}

// One scripted answer with what QueryValue must return for it and leave in the caller's buffer: 1
// for success, 2 for an error without a number, otherwise the number packed with 2.
struct QueryCase {
  const char* name;
  std::string answer;
  int result;
  std::string value;
};

TEST_F(ATChannelTest, QueryValueResults) {
  // The name before the first colon is dropped even when it is not the command asked, as with
  // +CSCA and +CGMR, while colons inside the value stay. A numbered error keeps its whole line, a
  // verbose one only its text. A zero byte arrives as 0xFF, so the value can still be read as a C
  // string.
  const std::vector<QueryCase> cases = {
      {"value", "\r\n+CSQ: 17,99\r\n\r\nOK\r\n", 1, "17,99"},
      {"echo and value", "AT+CSQ\r\r\n+CSQ: 17,99\r\n\r\nOK\r\n", 1, "17,99"},
      {"bare value", "\r\n351234567890125\r\n\r\nOK\r\n", 1, "351234567890125"},
      {"ok alone", "\r\nOK\r\n", 1, ""},
      {"error", "\r\nERROR\r\n", 2, ""},
      {"numbered error", "\r\n+CMS ERROR: 304\r\n", AtchannelNumbered(304), "+CMS ERROR: 304"},
      {"verbose error", "\r\n+CME ERROR: SIM failure\r\n", 2, "SIM failure"},
      {"zero bytes", "\r\n+CSCA: \"\0\x31\",129\r\n\r\nOK\r\n"s, 1, "\"\xFF\x31\",129"},
      {"quotes and colon", "\r\n+CGMR: \"R1A: 12:30\"\r\n\r\nOK\r\n", 1, "\"R1A: 12:30\""},
  };
  for (const QueryCase& c : cases) {
    AnswerAlways(c.answer);
    char value[128];
    EXPECT_EQ(at_->QueryValue("+CSQ", value, sizeof value), c.result) << c.name;
    EXPECT_EQ(std::string(value), c.value) << c.name;
  }
}

TEST_F(ATChannelTest, NothingOverflowsTheCallersBuffers) {
  AnswerAlways("\r\n+CGMI: " + std::string(3000, 'x') + "\r\n\r\nOK\r\n");
  // The call is told of 16 bytes; the 8 behind them are a guard that must keep its '#'.
  char small[16 + 8];
  std::memset(small, '#', sizeof small);
  EXPECT_EQ(at_->ExecuteCollect("+CGMI", small, 16, true), 0);  // never a final result within 16 bytes
  EXPECT_EQ(std::string(small + 16, 8), std::string(8, '#'));
  (void)at_->ReadResponse(small, 16, false, false);  // drain
  device().SetWriteHook({});
  (void)device().TakeWritten();

  AnswerAlways("\r\n+CGMI: Velmoran Industries\r\n\r\nOK\r\n");
  char value[8 + 8];
  std::memset(value, '#', sizeof value);
  // The result is 1 although the value does not fit: success depends on the final result, not on
  // the room in the buffer.
  EXPECT_EQ(at_->QueryValue("+CGMI", value, 8), 1);  // the line cut to 7, then its value taken
  EXPECT_LT(std::strlen(value), 8u);
  EXPECT_EQ(std::string(value + 8, 8), std::string(8, '#'));

  // A size of 1 has room for the terminating zero only. ReadResponse finds no final result in it
  // and gives 0, while QueryLine still reports the phone's OK; both leave an empty string.
  char one[1] = {'#'};
  EXPECT_EQ(at_->ReadResponse(one, 1, true, true), 0);
  EXPECT_EQ(one[0], '\0');
  EXPECT_EQ(at_->QueryLine("+CGMI", one, 1, true), 1);
  EXPECT_EQ(one[0], '\0');
}

TEST_F(ATChannelTest, AVanishingDeviceFailsEveryOperationWithoutHanging) {
  nuvtest::PhoneSettings settings;
  settings.commandTiming["+COPS"].latencyMs = 2000;  // the answer is still to come when the cable goes
  Phone(settings);
  // The cable goes after 100 ms, well before the answer due at 2000 ms, so the query is caught
  // while it waits.
  later_ = serialtest::RunLater(100, [this] { device().Unplug(); });
  const std::uint64_t before = Elapsed();
  char buffer[64];
  EXPECT_EQ(at_->QueryValue("+COPS=?", buffer, sizeof buffer), 0);
  EXPECT_EQ(at_->Execute("", true), 0);
  EXPECT_EQ(at_->Synchronise(false), 0);
  // The limit covers all three calls together and is less than two read time-outs of 3000 ms, so
  // calls on a vanished port cannot each be waiting out their reads.
  EXPECT_LT(Elapsed() - before, 5000u);
}

// Notes the model at the moment OnIdentified is called, which shows that Identify has filled in
// the identity by then.
class RecordingPhoneChannel : public CATPhoneChannel {
 public:
  using CATPhoneChannel::CATPhoneChannel;
  void OnIdentified(DeviceIdentity* identity) override { seen = identity->model; }
  std::string seen;
};

TEST_F(ATChannelTest, IdentifiesThePhone) {
  nuvtest::PhoneSim& phone = Phone();
  phone.WithState([](nuvtest::PhoneState& s) { s.identity.faxClasses = "0,1,2.0"; });
  RecordingPhoneChannel at(serial_.get());
  DeviceIdentity id;
  ASSERT_EQ(at.Identify(&id), 1);
  EXPECT_EQ(id.manufacturer, "Velmoran");
  EXPECT_EQ(id.model, "VX-1");
  EXPECT_EQ(id.revision, "1.00");
  EXPECT_EQ(id.serialNumber, "351234567890125");
  // The phone lists 0, 1 and 2.0 but not 2; the entry 2.0 sets the flag of class 2 as well as its
  // own.
  EXPECT_EQ(id.faxClasses, DeviceIdentity::kFaxClass0 | DeviceIdentity::kFaxClass1 | DeviceIdentity::kFaxClass2 |
                               DeviceIdentity::kFaxClass20);
  EXPECT_EQ(at.seen, "VX-1");

  // Afterwards hardware flow control must be in force both in the channel's own record and in the
  // settings the device holds.
  ASSERT_EQ(at.IdentifyFlowSafe(&id), 1);
  EXPECT_EQ(serial_->flowControl(), CSerialPort::kFlowHard);
  EXPECT_TRUE(device().dcb().outxCtsFlow);
}

TEST_F(ATChannelTest, IdentificationOfASilentDeviceFindsNothing) {
  DeviceIdentity id;
  // A stale value shows that a failed identification empties the identity rather than leaving the
  // previous device's data in it.
  id.model = "old";
  EXPECT_EQ(at_->Identify(&id), 0);
  EXPECT_EQ(id.model, "");
  EXPECT_EQ(id.found, 0);
}

TEST(ATFaxClassTest, FlagsOfTheFaxClassList) {
  EXPECT_EQ(CATPhoneChannel::FaxClassFlags("0"), 1u);
  EXPECT_EQ(CATPhoneChannel::FaxClassFlags("0,1,2"), 1u | 2u | 8u);
  EXPECT_EQ(CATPhoneChannel::FaxClassFlags("(0-2)"), 0u);  // a range names no class
  // The quoted "1.0" sets three flags: 1 for class 0, 2 for class 1 and 4 for class 1.0, 7
  // together.
  EXPECT_EQ(CATPhoneChannel::FaxClassFlags("\"1.0\""), 1u | 2u | 4u);
  EXPECT_EQ(CATPhoneChannel::FaxClassFlags(""), 0u);
}

// An identifier whose drivers add to a counter when they are destroyed, so a test can see when the
// identifier lets go of each one.
class RecordingIdentifier : public CDeviceIdentifier {
 public:
  // CATPhoneChannel is a virtual base, so the most derived class has to construct it itself; the
  // initialiser CDeviceIdentifier has for it is not used here. The same holds for the bases named
  // in Driver.
  RecordingIdentifier(IPortChannel* transport, int* destroyed)
      : CATPhoneChannel(transport), CDeviceIdentifier(transport), destroyed_(destroyed) {}

 protected:
  std::unique_ptr<GPRS_Generic> CreateDriver() override {
    struct Driver : GPRS_Generic {
      Driver(IPortChannel* t, int* d)
          : CATPhoneChannel(t), CGSMInfo_Generic(t), GPRSInfo_Generic(t), GPRS_Generic(t), destroyed(d) {}
      ~Driver() override { ++*destroyed; }
      int* destroyed;
    };
    return std::make_unique<Driver>(transport(), destroyed_);
  }

 private:
  // Belongs to the test and is written to by driver destructors, so it must outlive the
  // identifier.
  int* destroyed_;
};

TEST_F(ATChannelTest, TheIdentifierKeepsTheIdentityAndOwnsItsDriver) {
  Phone();
  // Declared outside the block because the last driver is counted only when the identifier goes at
  // the block's end.
  int destroyed = 0;
  {
    RecordingIdentifier identifier(serial_.get(), &destroyed);
    GPRS_Generic* driver = identifier.IdentifyAndCreateDevice(true);
    ASSERT_NE(driver, nullptr);
    EXPECT_EQ(identifier.manufacturer(), "Velmoran");
    EXPECT_EQ(identifier.model(), "VX-1");
    // Two statements: within one call the order the two sides are read in is unspecified.
    GPRS_Generic* second = identifier.Identify(std::string(200, 'M'), "X");
    EXPECT_EQ(second, identifier.driver());
    EXPECT_EQ(destroyed, 1);  // the first driver went when the second came
    // The maker's name of 200 characters is kept cut to 127.
    EXPECT_EQ(identifier.manufacturer().size(), 127u);
    // Called with false it creates no driver, and the one held until now is destroyed as well, so
    // pointers from earlier calls are no longer valid.
    EXPECT_EQ(identifier.IdentifyAndCreateDevice(false), nullptr);
    EXPECT_EQ(destroyed, 2);
    (void)identifier.Identify("Velmoran", "VX-1");
  }
  // The third driver came from the last Identify and went with the identifier.
  EXPECT_EQ(destroyed, 3);

  CDeviceIdentifier generic(serial_.get());
  GPRS_Generic* driver = generic.IdentifyAndCreateDevice(true);  // a maker no row knows: the generic driver
  ASSERT_NE(driver, nullptr);
  EXPECT_EQ(generic.model(), "VX-1");
  (void)device().TakeWritten();
  // The driver answers from the identity the identifier already has; the empty record below proves
  // that no command was sent for it.
  EXPECT_EQ(driver->Gsm().GetModel(), "VX-1");  // handed over, not asked again
  EXPECT_EQ(device().TakeWritten(), "");
}

}  // namespace
}  // namespace nuvgprs

namespace nuvgprs {
namespace {

TEST_F(ATChannelTest, BinaryCommandsAndRawReadsKeepZeroBytes) {
  // In a binary command 0xFF stands for a zero byte, the reverse of what QueryValue does with
  // zeros it receives: FF 41 FF goes out as 00 41 00 between the prefix and the carriage return.
  EXPECT_EQ(at_->SendBinaryCommand("+XB=\xFF\x41\xFF", true), 1);
  EXPECT_EQ(device().TakeWritten(), "AT+XB=\0A\0\r"s);

  char buffer[16];
  // A value other than 0 shows that the count is reset even when the buffer of one byte is
  // refused.
  std::uint32_t count = 7;
  EXPECT_EQ(at_->ReadRaw(buffer, 1, &count), 0);
  EXPECT_EQ(count, 0u);
  device().Feed("\0\x01\0"s);
  EXPECT_EQ(at_->ReadRaw(buffer, sizeof buffer, &count), 1);
  EXPECT_EQ(count, 3u);
  EXPECT_EQ(std::string(buffer, 3), "\0\x01\0"s);
  const std::uint64_t before = Elapsed();
  EXPECT_EQ(at_->ReadRaw(buffer, sizeof buffer, &count), 0);  // three reads while nothing comes
  EXPECT_EQ(count, 0u);
  // Three empty reads of 3000 ms each make exactly 9000 ms.
  EXPECT_EQ(Elapsed() - before, 3u * 3000u);
}

TEST_F(ATChannelTest, AWriteWithATimeOutOfItsOwnGivesUpAndPutsTheTimeOutsBack) {
  device().SetWriteStalled(true);
  const std::uint64_t before = Elapsed();
  // The 40 is this write's own time-out in milliseconds. The port's usual time-outs must be back
  // afterwards, or later commands would run under the short limit.
  EXPECT_EQ(serial_->WriteSync("AT\r", 3, 40, 1), 0);
  EXPECT_EQ(Elapsed() - before, 40u);
  EXPECT_EQ(serial_->GetTimeouts(), (plat::CommTimeouts{25, 0, 3000, 2, 100}));
  EXPECT_NE(Trace().find("Error method CSerialPort::WriteSync / Function WriteFile"), std::string::npos);
}

TEST_F(ATChannelTest, TheThreadsWindowMessagesRunWhileAnAnswerIsAwaited) {
  int handled = 0;
  ASSERT_TRUE(plat::RegisterClass(plat::WindowClass{"DeviceTestWindow", [&handled](plat::WindowHandle,
                                                                                    plat::MessageId message,
                                                                                    plat::WParam, plat::LParam) {
                                                      if (message == plat::WM_USER) ++handled;
                                                      return plat::LResult{0};
                                                    }}));
  const plat::WindowHandle window = plat::CreateWindow("DeviceTestWindow");
  // Both messages are in the queue before the command starts and the test never dispatches them
  // itself, so only the wait inside Execute can have them handled.
  ASSERT_TRUE(plat::PostMessage(window, plat::WM_USER, 0, 0));
  ASSERT_TRUE(plat::PostMessage(window, plat::WM_USER, 0, 0));
  nuvtest::PhoneSettings settings;
  // One cut makes the phone's output come in two pieces and so in two reads, one for each posted
  // message.
  settings.timing.cutAt = {4};
  settings.timing.chunkGapMs = 200;
  Phone(settings);
  EXPECT_EQ(at_->Execute("E0", true), 1);
  EXPECT_EQ(handled, 2);  // one message after each of the two reads
  // The window procedure refers to the local counter, so window and class must be gone before the
  // test returns.
  plat::DestroyWindow(window);
  plat::UnregisterClass("DeviceTestWindow");
}

}  // namespace
}  // namespace nuvgprs
