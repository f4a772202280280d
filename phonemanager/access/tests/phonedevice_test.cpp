// The device object's base answers: what every device gives while nothing
// replaces an operation, the profile it is bound to, the local completion of
// messages, the text helpers and the result reductions.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "connect/app/tracelog/LogClient.h"
#include "connect/app/tracelog/LogSink.h"
#include "phonemanager/access/device/DeviceResults.h"
#include "phonemanager/access/device/DeviceText.h"
#include "phonemanager/access/tests/DeviceTestSupport.h"
#include "testing/DataRootFixture.h"

namespace dravinsel {
namespace {

using devtest::BaseDevice;
using devtest::FakeMainFrame;
using devtest::ProfileKey;

// Pins what a bare device answers while nothing replaces an operation: profile reads fall back to
// defaults, writes are refused without a bound profile, and unsupported operations give fixed
// results. Tests that need the registry or a trace file run on a DataRootFixture; the text
// helpers, local message completion and result reductions are plain tests. Registry tests store
// values through ProfileKey and read them through the device, so SetProfile must name the same
// profile number. Output arguments often start with stale content, which shows that the call
// overwrote them.
class PhoneDeviceTest : public nuvtest::DataRootFixture {};

TEST_F(PhoneDeviceTest, WithoutProfileEveryReadIsItsDefaultAndNothingIsWritten) {
  BaseDevice device;
  device.SetProfile(nullptr, -1);
  EXPECT_EQ(device.GetProfileSection(), "");
  EXPECT_EQ(device.GetPhotoMaxHeight(), 160);
  EXPECT_EQ(device.GetPhotoMaxWidth(), 128);
  EXPECT_EQ(device.IsVCardIndexed(), 1);
  EXPECT_EQ(device.GetFieldMap(0), -1);
  EXPECT_EQ(device.GetMemoryInfo(0), -1);
  // Starts at a value other than the expected -1.0f, so the test notices if the call leaves the
  // argument alone. The call returns 0 even when there is no version; the answer is carried by the
  // argument.
  float version = 0.0f;
  EXPECT_EQ(device.GetObjectVersion(version), 0);
  EXPECT_EQ(version, -1.0f);
  // A refused write reports 0 where a successful one reports 1. The check of the application key
  // afterwards shows that the refusals left no registry key behind.
  EXPECT_EQ(device.WriteProfileInt("PBS_SIM_Size", 1), 0);
  EXPECT_EQ(device.WriteProfileString("VoiceMail", "555"), 0);
  EXPECT_EQ(device.WriteProfileFloat("ObjectVersion", 2.0f), 0);
  EXPECT_FALSE(devtest::ApplicationKeyExists());
}

TEST_F(PhoneDeviceTest, SetProfileBuildsTheSectionAndRebinds) {
  BaseDevice device;
  devtest::FakeSyncManager owner("/nowhere");
  // The section name is the prefix plus the plain decimal number, so profile 0 is a valid binding
  // and must not be taken for "no profile".
  device.SetProfile(&owner, 0);
  EXPECT_EQ(device.GetProfileSection(), "Profile_0");
  EXPECT_EQ(device.GetOwner(), &owner);
  // Stored before the device is bound to profile 12, so the voice mail number read below can only
  // come from the new section and not from profile 0.
  ASSERT_EQ(ProfileKey(12).SetString("VoiceMail", "+33600000012"), plat::err::Success);
  device.SetProfile(&owner, 12);
  EXPECT_EQ(device.GetProfileSection(), "Profile_12");
  std::string number;
  EXPECT_EQ(device.GetVoiceMailNumber(number), 0);
  EXPECT_EQ(number, "+33600000012");
  // Every negative number means unbound, not just -1: -5 is reported back as -1 and the section
  // name becomes empty.
  device.SetProfile(nullptr, -5);
  EXPECT_EQ(device.GetProfileSection(), "");
  EXPECT_EQ(device.GetProfileNumber(), -1);
  // The string still holds the number of profile 12 here. The empty result proves that unbinding
  // reaches the getters and that a missing value clears the argument.
  EXPECT_EQ(device.GetVoiceMailNumber(number), 0);
  EXPECT_EQ(number, "");
}

TEST_F(PhoneDeviceTest, IdentityComesFromTheStoredProfile) {
  using Getter = int (CPhoneDevice::*)(std::string&);
  struct Case {
    const char* key;
    Getter get;
  };
  const std::vector<Case> cases{
      {"ProfileManufacturer", &CPhoneDevice::GetManufacturer}, {"ProfileModel", &CPhoneDevice::GetModel},
      {"ProfileRevision", &CPhoneDevice::GetRevision},         {"ProfileSerial", &CPhoneDevice::GetSerialNumber},
      {"ProfileSubscriber", &CPhoneDevice::GetSubscriber},     {"ProfileOperator", &CPhoneDevice::GetOperator},
  };
  BaseDevice device;
  device.SetProfile(nullptr, 2);
  // The first pass reads each value while it is missing and only then stores it. A getter that
  // used the key of an earlier row would find that row's text here instead of an empty string.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    std::string text = "stale";
    EXPECT_EQ((device.*c.get)(text), 0);
    EXPECT_EQ(text, "") << "nothing stored yet";
    ASSERT_EQ(ProfileKey(2).SetString(c.key, std::string("value of ") + c.key), plat::err::Success);
  }
  // The second pass runs with all the values present, each text naming its own key, so a getter
  // that reads a later row's key is caught as well.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    std::string text;
    EXPECT_EQ((device.*c.get)(text), 0);
    EXPECT_EQ(text, std::string("value of ") + c.key);
  }
}

// What the synchronisation manager relies on from a device that cannot do an
// operation: it goes on (connect 1, identity 1, PIN 1, dialling enabled) and
// reads nothing.
TEST_F(PhoneDeviceTest, NotAvailableAnswers) {
  BaseDevice device;
  device.SetProfile(nullptr, 1);
  std::string text;
  int value = 7;
  int setting = 0, provisioning = 0, valid = 0, added = 0, modified = 0, deleted = 0;
  struct Case {
    const char* operation;
    int answer;
    // The calls capture the device and the output variables by reference and run only in the loop
    // below, so those variables must be declared before the table and outlive it.
    std::function<int()> call;
  };
  // The answers are deliberately not uniform. A caller treats each one by the convention of its
  // own operation, so changing a 1 or 2 to 0 for consistency would change what the synchronisation
  // does with a device that lacks the operation.
  const std::vector<Case> cases{
      {"GetMemoryInfo", -1, [&] { return device.GetMemoryInfo(0); }},
      {"GetExtendedInfo", -1, [&] { return device.GetExtendedInfo(2); }},
      {"ChangePassword", 0, [&] { return device.ChangePassword("SC", "1234", "4321"); }},
      {"SetFacilityLock", 0, [&] { return device.SetFacilityLock("SC", 1, "1234"); }},
      {"UpdateFacilityBlock", 0, [&] { return device.UpdateFacilityBlock(nullptr); }},
      {"GetFacilityLock", 2, [&] { return device.GetFacilityLock("SC"); }},
      {"WaitSimReady", 2, [&] { return device.WaitSimReady(); }},
      {"IsDialEnabled", 1, [&] { return device.IsDialEnabled(); }},
      {"IsUnicodeCapable", 0, [&] { return device.IsUnicodeCapable(); }},
      {"ReadCallerNumber", 0, [&] { return device.ReadCallerNumber(text); }},
      {"SetMessageIndication", 2, [&] { return device.SetMessageIndication(0, 0, 0, 0, 0); }},
      {"SuspendPolling", 0, [&] { return device.SuspendPolling(); }},
      {"SuspendRingWatch", 0, [&] { return device.SuspendRingWatch(); }},
      {"DialVoice", 1, [&] { return device.DialVoice("0123"); }},
      {"ReadPhoneBookEntry", 0, [&] { return device.ReadPhoneBookEntry(1, 1, text, text); }},
      {"WritePhoneBookEntry", 0, [&] { return device.WritePhoneBookEntry(1, 1, &text, &text); }},
      {"DeletePhoneBookEntry", 0, [&] { return device.DeletePhoneBookEntry(1, 1); }},
      {"CanReadWholePhoneBook", 0, [&] { return device.CanReadWholePhoneBook(1); }},
      {"ReadPhoneBook", 0, [&] { return device.ReadPhoneBook(1, 1, 10); }},
      {"CanReadAllMessages", 0, [&] { return device.CanReadAllMessages(1); }},
      {"ReadMessages", 0, [&] { return device.ReadMessages(1); }},
      {"ConnectProfile", 1, [&] { return device.ConnectProfile(nullptr); }},
      {"CheckProfileIdentity", 1, [&] { return device.CheckProfileIdentity(); }},
      {"ConnectDevice", 0, [&] { return device.ConnectDevice(nullptr); }},
      {"CheckPin", 1, [&] { return device.CheckPin(nullptr); }},
      {"CallHold", 0, [&] { return device.CallHold("1", value); }},
      {"GetCLIR", 0, [&] { return device.GetCLIR(setting, provisioning); }},
      {"ReadEvents", 0, [&] { return device.ReadEvents(); }},
      {"ReadContactObjects", 0, [&] { return device.ReadContactObjects(1, 10); }},
      {"DeleteVCardAt", 0, [&] { return device.DeleteVCardAt(1); }},
      {"WriteContactObject", 0, [&] { return device.WriteContactObject(text, 30, "BEGIN:VCARD"); }},
      {"PrepareObjectStore", 0, [&] { return device.PrepareObjectStore(); }},
      {"UpdateSyncAnchors", 0, [&] { return device.UpdateSyncAnchors(1, 1, 1, 1); }},
      {"WasContactReadIncremental", 0, [&] { return device.WasContactReadIncremental(); }},
      {"GetObjectChanges", 0, [&] { return device.GetObjectChanges(4, valid, added, modified, deleted); }},
  };
  for (const Case& entry : cases) {
    SCOPED_TRACE(entry.operation);
    EXPECT_EQ(entry.call(), entry.answer);
  }
  // The accessors for threads, transport, model and object store answer null on a base device, so
  // code that works with any device has to check them before use.
  EXPECT_EQ(device.GetPollThread(), nullptr);
  EXPECT_EQ(device.GetRingThread(), nullptr);
  EXPECT_EQ(device.GetTransport(), nullptr);
  EXPECT_EQ(device.GetModelObject(), nullptr);
  EXPECT_EQ(device.GetObjectStore(), nullptr);
}

TEST_F(PhoneDeviceTest, DiallingShowsMessage260WithTheInformationIcon) {
  FakeMainFrame frame;
  BaseDevice device(nullptr, &frame);
  device.CallNumber("+33612345678");
  // The base answer is the same box whatever is to be dialled, and it does not need a contact, so
  // null is accepted here.
  device.CallContactNumber(nullptr);
  device.SelectOperator();
  const devtest::ShownBox box{260, IMainFrame::kIconInformation, -1};
  // Comparing the whole list checks the number of boxes too: each of the three calls shows exactly
  // one.
  EXPECT_EQ(frame.shown, (std::vector<devtest::ShownBox>{box, box, box}));
  BaseDevice withoutWindow;
  withoutWindow.CallNumber("112");  // nothing to show it in: no crash, no box
}

// Reads the trace lines of a channel's sink back from its file.
class TracedDeviceTest : public nuvtest::DataRootFixture {
 protected:
  // The base set-up comes first because the trace path is built from dataRoot().
  void SetUp() override {
    DataRootFixture::SetUp();
    path_ = dataRoot() / "device.rlg";
    sink_ = nuvgprs::CLogSink::Start(nuvgprs::kUnlimitedLogFlags, path_, {}, 0, [](std::string_view) {});
    // The client gets a bare pointer and does not own the sink, so the sink has to exist before it
    // and stay alive as long as it does.
    client_ = std::make_unique<nuvgprs::CLogClient>(0x6A, sink_.get());
  }
  // Takes things down in the reverse order of SetUp: the client that points to the sink, then the
  // sink, and last the data root that holds the trace file.
  void TearDown() override {
    client_.reset();
    sink_.reset();
    DataRootFixture::TearDown();
  }
  // Stops the sink before reading its file, so call it only after the last operation whose trace
  // is expected.
  std::string StopAndRead() {
    sink_->Stop();
    return devtest::ReadBytes(path_);
  }

  std::filesystem::path path_;
  // Declared before the client so that default destruction, which runs in reverse order, also
  // releases the client first.
  std::unique_ptr<nuvgprs::CLogSink> sink_;
  std::unique_ptr<nuvgprs::CLogClient> client_;
};

TEST_F(TracedDeviceTest, CompareParamTracesADifference) {
  BaseDevice device(client_.get());
  device.SetProfile(nullptr, 3);
  ASSERT_EQ(ProfileKey(3).SetDword("Same", 5), plat::err::Success);
  ASSERT_EQ(ProfileKey(3).SetDword("Other", 9), plat::err::Success);
  // A missing value is read as 0. It therefore differs from 5, which returns 1, but equals 0 in
  // the last call, which returns 0.
  EXPECT_EQ(device.CompareParam("Unset", 5), 1);
  EXPECT_EQ(device.CompareParam("Other", 5), 1);
  EXPECT_EQ(device.CompareParam("Same", 5), 0);
  EXPECT_EQ(device.CompareParam("Unset", 0), 0);
  const std::string log = StopAndRead();
  // The line prefix carries the client's number 0x6A as eight hexadecimal digits.
  EXPECT_NE(log.find("0000006A-0000-W1"), std::string::npos) << log;
  // The stored value stands on the left and the expected one on the right: "Other" holds 9 and was
  // compared with 5, giving "9 <> 5".
  EXPECT_NE(log.find(" CompareParam(Unset) 0 <> 5\r\n"), std::string::npos) << log;
  EXPECT_NE(log.find(" CompareParam(Other) 9 <> 5\r\n"), std::string::npos) << log;
  // Equal values must leave no line, whether the value is stored or merely read as 0.
  EXPECT_EQ(log.find("CompareParam(Same)"), std::string::npos) << log;
  EXPECT_EQ(log.find("CompareParam(Unset) 0 <> 0"), std::string::npos) << log;
}

TEST(PhoneDeviceLocalCompletion, EveryPendingAction) {
  struct Expect {
    int action;
    // In order: status, pending action, memory, position, status text. For kSend, for example, the
    // status goes from 0 to 3, the action becomes kDone, and memory 1 and position 4 are kept.
    devtest::MessageFields after;
  };
  // Each record starts stored on the SIM at position 4, status 0, no status text.
  const std::vector<Expect> cases{
      {msgaction::kNone, {0, 0, 1, 4, devtext::kFunctionNotImplemented}},
      {msgaction::kSendAndKeep, {3, 0, 1, 4, 0}},
      {msgaction::kSend, {3, msgaction::kDone, 1, 4, 0}},
      {msgaction::kStoreAndSend, {3, 0, 1, 4, 0}},
      {msgaction::kStore, {2, 0, 1, 4, 0}},
      {5, {0, 0, 1, 4, devtext::kFunctionNotImplemented}},
      {msgaction::kDeleteFromPhone, {0, 0, msgmemory::kNone, kMessageNoIndex, 0}},
      {msgaction::kDelete, {0, msgaction::kDone, 1, 4, 0}},
      {msgaction::kDone, {0, 0, 1, 4, devtext::kFunctionNotImplemented}},
  };
  BaseDevice device;
  for (const Expect& c : cases) {
    SCOPED_TRACE(c.action);
    CMessageRecord message = devtest::NewMessage(c.action);
    message.memory = msgmemory::kSim;
    message.position = 4;
    message.status = 0;
    // The return value is 1 even for an action that the base device cannot complete. Such a record
    // only shows it by its kFunctionNotImplemented status text, with the action reset to 0; only a
    // null record returns 0.
    EXPECT_EQ(device.ProcessMessage(&message), 1);
    EXPECT_EQ(devtest::FieldsOf(message), c.after);
  }
  EXPECT_EQ(device.ProcessMessage(nullptr), 0);
}

TEST(PhoneDeviceText, HexUcs2ToAnsi) {
  struct Case {
    const char* hex;
    std::string text;
  };
  // Four digits make one unit, high byte first. In "004141" the first unit is 0041, an A; the
  // remaining 41 becomes the high half of 4100, which the code page lacks, hence the question
  // mark. In "004100" the left-over 00 gives a zero unit, which ends the text. The literal "\xE9"
  // "A" is split because the A would otherwise be read as part of the hexadecimal escape.
  const std::vector<Case> cases{
      {"00410042", "AB"},
      {"0041004", "A"},             // an odd last digit is ignored
      {"004100420043", "ABC"},
      {"00e900C9", "\xE9\xC9"},     // both cases of hex digits; Windows-1252 letters
      {"006503010041", "\xE9" "A"},  // e and a combining acute accent become one letter
      {"00410000004200", "A"},      // the text ends at a zero unit
      {"zz41", "A"},                // a character that is no digit counts as 0
      {"0041zz", "A"},
      {"004100", "A"},              // a lone last byte is the high half of a unit
      {"004141", "A?"},
      {"04100041", "?A"},           // a character the code page lacks
      {"", ""},
  };
  BaseDevice device;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hex);
    std::string out = "stale";
    // The result is the caller's own string, returned by reference so that the call can be used
    // inside an expression.
    EXPECT_EQ(&device.HexUcs2ToAnsi(out, c.hex), &out);
    EXPECT_EQ(out, c.text);
  }
  std::string longHex;
  for (int i = 0; i < 1500; ++i) longHex += "0041";
  // 1500 units exceed the limit, and the text is cut at kMaxHexUcs2Text characters instead of
  // being rejected.
  EXPECT_EQ(HexUcs2ToAnsiText(longHex), std::string(kMaxHexUcs2Text, 'A'));
}

TEST(PhoneDeviceText, StripQuotes) {
  // One quote is removed at each end, independently of the other end, so an unmatched quote goes
  // too and a doubled pair keeps its inner quotes. A lone quote is both first and last character
  // and must be removed only once.
  const std::vector<std::pair<std::string, std::string>> cases{
      {"\"NET 1\"", "NET 1"}, {"abc", "abc"},      {"\"", ""},       {"\"\"", ""},
      {"\"open", "open"},     {"close\"", "close"}, {"\"\"x\"\"", "\"x\""}, {"", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(StripQuotes(in), out) << in;
  // Of the 302 characters passed in, 258 of the x remain: long input is shortened without an
  // error.
  EXPECT_EQ(StripQuotes("\"" + std::string(300, 'x') + "\""), std::string(258, 'x'));
}

TEST(PhoneDeviceText, SwapBytePairsStaysWithinTheData) {
  // An array and not a pointer to a literal, because the swap works in place.
  char data[] = "ABCDEX";
  BaseDevice device;
  // With a length of 5 the pairs AB and CD are swapped, and E has no partner inside the length.
  // Swapping it with X would touch a byte beyond the data.
  device.SwapBytePairs(data, 5);
  EXPECT_STREQ(data, "BADCEX");  // the odd last byte and what follows are left alone
  // Swapping is its own inverse, so a second call over the same four bytes restores the original
  // order.
  device.SwapBytePairs(data, 4);
  EXPECT_STREQ(data, "ABCDEX");
  // A null pointer is accepted even with a length other than zero.
  device.SwapBytePairs(nullptr, 4);
}

TEST(DeviceResults, Reductions) {
  using namespace devresult;
  struct Case {
    int result;
    int errorNumber;
    bool readSuccess;
    bool deletionDone;
  };
  // An error number sits above a low half of FFFF: 0x16FFFF has 0x16, which is 22, in its upper
  // part, while plain 0xFFFF carries number 0. The low half keeps "error 1" distinct from the
  // plain result 1, which is the success.
  const std::vector<Case> cases{
      {1, 0, true, true},
      {2, 0, false, false},  // ERROR: the message may still be there
      {0, 0, false, false},  // no answer: the same
      {WithErrorNumber(22), 22, true, false},
      {0x16FFFF, 22, true, false},
      {WithErrorNumber(321), 321, false, true},
      {WithErrorNumber(1), 1, false, false},  // "+CME ERROR: 1" is no success
      {WithErrorNumber(10), 10, false, false},
      {0xFFFF, 0, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.result);
    EXPECT_EQ(ErrorNumberOf(c.result), c.errorNumber);
    // The two reductions accept different errors: 22 counts as a successful reading but does not
    // prove a deletion, and 321 is the other way round. They cannot be merged into one success
    // test.
    EXPECT_EQ(IsReadSuccess(c.result), c.readSuccess);
    EXPECT_EQ(IsMessageDeletionDone(c.result), c.deletionDone);
  }
}

}  // namespace
}  // namespace dravinsel
