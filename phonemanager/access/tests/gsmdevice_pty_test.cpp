// The main road once over the real serial path: the phone simulator behind a
// pseudo-terminal, the device object connecting the profile through termios,
// storing the identity, reading the phone book and the messages, sending a
// three-part message, deleting one, and polling beside it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "phonemanager/access/device/MessageCodes.h"
#include "phonemanager/access/device/PhoneProfileKeys.h"
#include "phonemanager/access/tests/DeviceTestSupport.h"
#include "phonemanager/access/tests/GsmDeviceTestSupport.h"
#include "phonemanager/data/messages/MessageRecord.h"
#include "platform/serial/ComPortMap.h"
#include "platform/clock/Clock.h"
#include "platform/text/Format.h"
#include "platform/sync/Thread.h"
#include "testing/phonesim/PhonePty.h"

namespace dravinsel::gsmtest {
namespace {

class GsmDevicePtyTest : public GsmDeviceFixture {
 protected:
  // The profile on the COM number given to `server`'s pty, and a device
  // connected through it; *com is that number.
  CGSMPhoneDevice* ConnectedOver(const nuvtest::PhonePty& server, std::uint16_t* com) {
    plat::ComPortMap map;
    if (map.AddDevice(server.slavePath(), com) != plat::err::Success) return nullptr;
    (void)Profile(ComLine(*com));
    CGSMPhoneDevice& device = Device();
    int port = 0;
    if (device.ConnectProfile(&port) != 1 || port != *com) return nullptr;
    return &device;
  }
};

TEST_F(GsmDevicePtyTest, TheMainRoadWorksThroughARealSerialPort) {
  nuvtest::PhoneState state;
  state.phoneBooks[0].entries[1] = {"+4917012345", "Anna"};
  state.phoneBooks[0].entries[2] = {"0301234", "Bernd"};
  nuvtest::PhoneSim phone(state, attest::QuietLine());
  nuvtest::SmsMessage sms;
  sms.smsc = "+491710760000";
  sms.address = "+4917099887";
  sms.text = "Over the pty";
  ASSERT_TRUE(phone.IncomingMessage(sms).has_value());
  nuvtest::PhonePty server(phone);
  std::uint16_t com = 0;
  CGSMPhoneDevice* connected = ConnectedOver(server, &com);
  ASSERT_NE(connected, nullptr);
  CGSMPhoneDevice& device = *connected;
  EXPECT_EQ(device.ReadProfileInt(profilekey::kProfileCheck), 1);
  EXPECT_EQ(device.CheckProfileIdentity(), 1);

  ASSERT_EQ(device.SuspendPolling(), 1);
  ASSERT_EQ(device.ReadPhoneBook(1, 1, 250), 1);
  EXPECT_EQ(manager_.entries, (std::vector<ReadEntry>{{1, 1, "Anna", "+4917012345"}, {1, 2, "Bernd", "0301234"}}));
  ASSERT_EQ(device.ReadMessages(1), 1);
  ASSERT_EQ(manager_.messages.size(), 1u);
  EXPECT_EQ(manager_.messages[0].text, "Over the pty");

  CMessageRecord long_ = devtest::NewMessage(msgaction::kSend, 0, std::string(400, 'p'));
  const std::string first = "(1)";
  const std::string middle = "(2)";
  const std::string last = "(3)";
  long_.SetSubdivision(true, &first, &middle, &last);
  ASSERT_EQ(device.ProcessMessage(&long_), 1);
  EXPECT_EQ(long_.status, msgtype::kStoredSent);
  EXPECT_EQ(phone.WithState([](nuvtest::PhoneState& s) { return s.sent.size(); }), 3u);

  CMessageRecord gone = devtest::NewMessage(msgaction::kDelete);
  gone.memory = msgmemory::kSim;
  gone.position = manager_.messages[0].index;
  ASSERT_EQ(device.ProcessMessage(&gone), 1);
  EXPECT_EQ(gone.pendingAction, msgaction::kDone);
  EXPECT_TRUE(phone.WithState([](nuvtest::PhoneState& s) { return s.memories[0].messages.empty(); }));

  device.ResumePolling();
  EXPECT_EQ(device.GetPollThread()->ReadNow(), 1);
  ASSERT_TRUE(frame_->WaitFor(CGSMPhoneDevice::kPollMessage, 60000));
  const std::optional<plat::Message> end = frame_->WaitFor(CGSMPhoneDevice::kPollMessage, 60000);
  ASSERT_TRUE(end);
  EXPECT_EQ(end->wParam, 1u);
  device_.reset();
}

// The identity check of a connected profile, over the pty: the same phone
// passes, another SIM fails as another SIM, and a phone that stops answering
// fails as a phone that does not answer, never as another phone.
TEST_F(GsmDevicePtyTest, AnIdentityCheckTellsASilentPhoneFromAnotherOne) {
  struct Case {
    const char* what;
    std::function<void(nuvtest::PhoneSim& phone, nuvtest::PhonePty& server, nuvtest::PhoneSim& silent)> change;
    int result;
    bool unanswered;
  } cases[] = {
      {"the same phone", [](nuvtest::PhoneSim&, nuvtest::PhonePty&, nuvtest::PhoneSim&) {}, 1, false},
      {"another SIM in the phone",
       [](nuvtest::PhoneSim& phone, nuvtest::PhonePty&, nuvtest::PhoneSim&) {
         phone.WithState([](nuvtest::PhoneState& s) { s.identity.imsi = "262011111111111"; });
       },
       0, false},
      {"the phone falls silent",
       [](nuvtest::PhoneSim&, nuvtest::PhonePty& server, nuvtest::PhoneSim& silent) { server.Attach(silent); }, 0,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    nuvtest::PhoneSim phone({}, attest::QuietLine());
    nuvtest::PhoneSettings late = attest::QuietLine();
    late.timing.latencyMs = 3600 * 1000;  // answers that never come within any read
    nuvtest::PhoneSim silent({}, late);
    nuvtest::PhonePty server(phone);
    std::uint16_t com = 0;
    CGSMPhoneDevice* device = ConnectedOver(server, &com);
    ASSERT_NE(device, nullptr);
    ASSERT_EQ(device->CheckProfileIdentity(), 1);
    EXPECT_FALSE(device->IdentityCheckUnanswered());
    c.change(phone, server, silent);
    EXPECT_EQ(device->CheckProfileIdentity(), c.result);
    EXPECT_EQ(device->IdentityCheckUnanswered(), c.unanswered);
    device_.reset();
  }
}

// A network that confirms late: the message is sent once, reported sent, and
// the simulated network carries exactly one message.
TEST_F(GsmDevicePtyTest, ALateSendConfirmationIsOneSentMessage) {
  for (const std::uint32_t delayMs : {2000u, 5000u, 40000u}) {
    SCOPED_TRACE(delayMs);
    nuvtest::PhoneSettings settings = attest::QuietLine();
    settings.entryTiming["+CMGS"].latencyMs = delayMs;
    nuvtest::PhoneSim phone(nuvtest::PhoneState{}, settings);
    nuvtest::PhonePty server(phone);
    std::uint16_t com = 0;
    CGSMPhoneDevice* connected = ConnectedOver(server, &com);
    ASSERT_NE(connected, nullptr);
    CGSMPhoneDevice& device = *connected;
    ASSERT_EQ(device.SuspendPolling(), 1);

    CMessageRecord message = devtest::NewMessage(msgaction::kSend, 0, "Confirmed late");
    EXPECT_EQ(device.ProcessMessage(&message), 1);
    EXPECT_EQ(message.status, msgtype::kStoredSent);
    const std::vector<nuvtest::SentMessage> sent =
        phone.WithState([](nuvtest::PhoneState& s) { return s.sent; });
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].message.text, "Confirmed late");
    device.ResumePolling();
    device_.reset();
  }
}

// A phone that announces a new message while it answers +CIMI: the
// announcement arrives between the answer's lines, cut across the reads.
class AnnouncedDuringImsi : public nuvtest::CommandFamily {
 public:
  AnnouncedDuringImsi(nuvtest::PhoneSim& phone, std::vector<std::string> pieces)
      : phone_(phone), pieces_(std::move(pieces)) {}
  bool Execute(const nuvtest::AtCommand& command, nuvtest::CommandContext&, nuvtest::Reply& reply) override {
    if (command.name != "+CIMI") return false;
    for (const std::string& piece : pieces_) (void)phone_.output().Push(piece, 40);
    reply.final = nuvtest::FinalResult::None;
    return true;
  }

 private:
  nuvtest::PhoneSim& phone_;
  std::vector<std::string> pieces_;
};

// The identity check on the next connection reads the IMSI with the new
// message's announcement inside its answer: the phone is still the phone
// of the profile, and the message announced is read once polling resumes.
TEST_F(GsmDevicePtyTest, AMessageAnnouncedInsideTheImsiIsReadAndTheImsiStaysTheSubscriber) {
  struct Case {
    const char* name;
    std::vector<std::string> pieces;  // %d: the new message's index
  } cases[] = {
      {"before the value, cut inside the code and the value",
       {"\r\n+CM", "TI: \"SM\",%d\r\n\r\n2620198", "76543210\r\n\r\nOK\r\n"}},
      {"between the value and the OK, cut behind the code's name",
       {"\r\n262019876543210\r\n\r\n+CMTI:", " \"SM\",%d\r", "\n\r\nOK\r\n"}},
      {"behind the OK in the same piece", {"\r\n262019876543210\r\n\r\nOK\r\n\r\n+CMTI: \"SM\",%d\r\n"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    nuvtest::PhoneSim phone(nuvtest::PhoneState{}, attest::QuietLine());
    nuvtest::PhonePty server(phone);
    std::uint16_t com = 0;
    CGSMPhoneDevice* connected = ConnectedOver(server, &com);
    ASSERT_NE(connected, nullptr);
    CGSMPhoneDevice& device = *connected;
    ASSERT_EQ(device.ReadProfileString(profilekey::kProfileSubscriber), "262019876543210");

    nuvtest::SmsMessage sms;
    sms.smsc = "+491710760000";
    sms.address = "+4917099887";
    sms.text = "Announced mid-answer";
    const std::optional<int> index = phone.IncomingMessage(sms);
    ASSERT_TRUE(index.has_value());
    std::vector<std::string> pieces;
    for (const std::string& piece : c.pieces) pieces.push_back(plat::Format(piece.c_str(), *index));
    phone.AddFamily(std::make_unique<AnnouncedDuringImsi>(phone, pieces));

    // As a synchronisation does: polling paused around the check.
    ASSERT_EQ(device.SuspendPolling(), 1);
    (void)frame_->Take(CGSMPhoneDevice::kPollMessage);
    EXPECT_EQ(device.CheckProfileIdentity(), 1) << trace().All();
    EXPECT_EQ(device.ReadProfileString(profilekey::kProfileSubscriber), "262019876543210");
    EXPECT_TRUE(trace().Has(plat::Format("Unsolicited result taken out of an answer : +CMTI: \"SM\",%d", *index)))
        << trace().All();

    device.ResumePolling();
    std::optional<plat::Message> end;
    for (int i = 0; i < 2 && (!end || end->wParam == 0); ++i) end = frame_->WaitFor(CGSMPhoneDevice::kPollMessage, 60000);
    ASSERT_TRUE(end) << "no reading followed the announcement";
    EXPECT_EQ(end->wParam, 1u);
    GSMInfoSnapshot info;
    ASSERT_EQ(device.GetPollThread()->GetGSMInfo(&info), 1);
    EXPECT_GE(info.simCount, 1);
    device_.reset();
  }
}

// A phone-book listing spoiled on the line: the family answers the range
// read with the case's bytes and no final result of its own.
class SpoiledListing : public nuvtest::CommandFamily {
 public:
  using Fault = std::function<void(nuvtest::OutputQueue&)>;
  SpoiledListing(nuvtest::PhoneSim& phone, Fault fault) : phone_(phone), fault_(std::move(fault)) {}
  bool Execute(const nuvtest::AtCommand& command, nuvtest::CommandContext&, nuvtest::Reply& reply) override {
    if (command.name != "+CPBR" || command.args.find(',') == std::string::npos) return false;
    fault_(phone_.output());
    reply.final = nuvtest::FinalResult::None;
    return true;
  }

 private:
  nuvtest::PhoneSim& phone_;
  Fault fault_;
};

// Every file under the data root but the trace and SQLite's shared-memory
// index, with its bytes.
std::map<std::string, std::string> FilesUnder(const std::filesystem::path& root) {
  std::map<std::string, std::string> files;
  for (const auto& item : std::filesystem::recursive_directory_iterator(root)) {
    if (!item.is_regular_file()) continue;
    const std::string name = item.path().string();
    if (name.ends_with(".rlg") || name.ends_with("-shm")) continue;
    std::ifstream in(item.path(), std::ios::binary);
    files[name] = std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  return files;
}

std::string PhoneBookLines(const transporttest::TraceCapture& trace) {
  std::string out;
  for (const std::string& line : trace.Lines()) {
    if (line.find("Phonebook") != std::string::npos) out += line + "\n";
  }
  return out;
}

class GsmDeviceLineFaultTest : public GsmDeviceFixture {
 protected:
  GsmDeviceLineFaultTest() : GsmDeviceFixture(nuvtest::RegistryKind::Files) {}
};

TEST_F(GsmDeviceLineFaultTest, ASpoiledListingFailsClearlyWithinItsBound) {
  const std::string good1 = "\r\n+CPBR: 1,\"+4917012345\",145,\"Anna\"\r\n";
  const std::string good2 = "+CPBR: 2,\"0301234\",129,\"Bernd\"\r\n";
  const std::string ok = "\r\nOK\r\n";
  const std::string mega(1 << 20, 'x');
  struct Case {
    const char* name;
    SpoiledListing::Fault fault;
    const char* traced;  // what the trace must say was refused
    std::size_t delivered;
    bool hangUp = false;  // the pty goes away 2 s into the read
  } cases[] = {
      {"garbage", [&](nuvtest::OutputQueue& q) { q.Push(good1 + "\x01\x02#~%garbage\x7F\r\n" + good2 + ok); },
       "Phonebook line refused: noise or control bytes", 2},
      {"NUL bytes", [&](nuvtest::OutputQueue& q) { q.Push(good1 + std::string(6, '\0') + "\r\n" + good2 + ok); },
       "Phonebook line refused: noise or control bytes", 2},
      {"a 1 MB line with its end",
       [&](nuvtest::OutputQueue& q) { q.Push(good1 + "+CPBR: 3,\"1\",129,\"" + mega + "\"\r\n" + good2 + ok); },
       "Phonebook line refused: longer than 65536 bytes", 2},
      {"a 1 MB line without an end", [&](nuvtest::OutputQueue& q) { q.Push(good1 + "+CPBR: 3,\"1\",129,\"" + mega); },
       "Phonebook line refused: longer than 65536 bytes", 1},
      {"a truncated answer", [&](nuvtest::OutputQueue& q) { q.Push(good1 + "+CPBR: 2,\"03012"); },
       "a line unfinished", 1},
      {"an answer that repeats itself for ever",
       [&](nuvtest::OutputQueue& q) {
         for (int i = 0; i < 500; ++i) q.Push(i == 0 ? good1 : good1.substr(2), 10);
       },
       "entries outside the range or repeated", 1},
      {"an answer that never ends, a byte every 4 s",
       [&](nuvtest::OutputQueue& q) {
         q.Push(good1 + "+CPBR: 2,\"0");
         for (int i = 0; i < 10; ++i) q.Push("1", 4000);
       },
       "Phonebook read failed: no final result within", 1},
      {"the phone silent after its first line",
       [&](nuvtest::OutputQueue& q) { q.Push(good1); }, "Phonebook read failed: no answer", 1},
      {"the phone gone mid-read",
       [&](nuvtest::OutputQueue& q) {
         q.Push(good1);
         q.Push(good2, 30000);
       },
       "Phonebook read failed: no answer", 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    nuvtest::PhoneSim phone(nuvtest::PhoneState{}, attest::QuietLine());
    phone.AddFamily(std::make_unique<SpoiledListing>(phone, c.fault));
    auto server = std::make_unique<nuvtest::PhonePty>(phone);
    plat::ComPortMap map;
    std::uint16_t com = 0;
    ASSERT_EQ(map.AddDevice(server->slavePath(), &com), plat::err::Success);
    (void)Profile(ComLine(com));
    CGSMPhoneDevice& device = Device();
    ASSERT_EQ(device.ConnectProfile(nullptr), 1);
    ASSERT_EQ(device.SuspendPolling(), 1);
    {
      std::ofstream(dataRoot() / "Dravinsel.ini") << "[Settings]\r\nSyncClock=1\r\n";
      std::ofstream(dataRoot() / "Phone book.gsd", std::ios::binary) << "VERSION 3\r\nENTRY 1,Anna,+4917012345\r\n";
    }
    const std::map<std::string, std::string> before = FilesUnder(dataRoot());
    manager_.entries.clear();
    const std::uint64_t started = plat::TickCount64();
    plat::Thread unplug;
    if (c.hangUp) {
      ASSERT_TRUE(unplug.Start([&server] {
        plat::Sleep(2000);
        server.reset();
      }));
    }
    EXPECT_EQ(device.ReadPhoneBook(1, 1, 20), 0) << PhoneBookLines(trace());
    const std::uint64_t took = plat::TickCount64() - started;
    if (c.hangUp) (void)unplug.Join();
    // 20 positions: the time-out of the command (5 s), as long again to
    // list, and one gap of silence behind the last read.
    EXPECT_LE(took, 5000u + 5000u + 5000u + 1000u);
    EXPECT_EQ(manager_.entries.size(), c.delivered);
    EXPECT_TRUE(trace().Has(c.traced)) << PhoneBookLines(trace());
    EXPECT_EQ(FilesUnder(dataRoot()), before) << "a failed read writes nothing";
    device_.reset();
    server.reset();
    if (HasFailure()) return;
  }
}


// Answers recorded from real handsets, in our own values, through the real
// serial road and the device object: each identity field holds the answer
// to its own command, and the phone book and messages read what the phone
// meant.
TEST_F(GsmDevicePtyTest, AModelAnswerOfHundredsOfCharactersKeepsEveryLaterAnswerInStep) {
  nuvtest::PhoneState state;
  state.identity.model = "VX-1 " + std::string(1500, 'x');
  nuvtest::PhoneSim phone(state, attest::QuietLine());
  nuvtest::PhonePty server(phone);
  std::uint16_t com = 0;
  CGSMPhoneDevice* connected = ConnectedOver(server, &com);
  ASSERT_NE(connected, nullptr);
  CGSMPhoneDevice& device = *connected;
  std::string text;
  ASSERT_EQ(device.GetModel(text), 1);
  EXPECT_TRUE(text.starts_with("VX-1 xxx")) << text;
  EXPECT_LT(text.size(), 200u) << "a bounded prefix";
  ASSERT_EQ(device.GetRevision(text), 1);
  EXPECT_EQ(text, state.identity.revision);
  ASSERT_EQ(device.GetSerialNumber(text), 1);
  EXPECT_EQ(text, state.identity.serialNumber);
  ASSERT_EQ(device.GetSubscriber(text), 1);
  EXPECT_EQ(text, state.identity.imsi);
  // The next connection finds the same phone.
  ASSERT_EQ(device.ConnectProfile(nullptr), 1);
  EXPECT_EQ(device.CheckProfileIdentity(), 1);
}

TEST_F(GsmDevicePtyTest, AHandsetNamedOnlyInANumberedInfoBlockIsIdentifiedByMakerAndModel) {
  nuvtest::PhoneState state;
  for (const char* command : {"+CGMI", "+CGMM", "+GMI", "+GMM"}) state.refusedCommands[command] = 4;
  state.identity.plainInfoRefused = true;
  state.identity.infoLines[3] = {"Manufacturer: I: Kestrel", "Model: I: KX-9 CDMA", "Revision: I: 2.0.7"};
  nuvtest::PhoneSim phone(state, attest::QuietLine());
  nuvtest::PhonePty server(phone);
  std::uint16_t com = 0;
  CGSMPhoneDevice* connected = ConnectedOver(server, &com);
  ASSERT_NE(connected, nullptr);
  std::string text;
  ASSERT_EQ(connected->GetManufacturer(text), 1);
  EXPECT_EQ(text, "Kestrel");
  ASSERT_EQ(connected->GetModel(text), 1);
  EXPECT_EQ(text, "KX-9 CDMA");
}

TEST_F(GsmDevicePtyTest, NamesSentAsHexOfTheirBytesWithANulAndNumbersWithControlBytesReadAsMeant) {
  nuvtest::PhoneState state;
  state.phoneBooks[0].entries[1] = {"+4917012345", "Bob"};
  state.phoneBooks[0].entries[2] = {"+49301\x01" "23\x1B" "45", "Anna"};
  nuvtest::PhoneSettings settings = attest::QuietLine();
  settings.quirks.ucs2EightBitHexWithNul = true;
  nuvtest::PhoneSim phone(state, settings);
  nuvtest::PhonePty server(phone);
  std::uint16_t com = 0;
  CGSMPhoneDevice* connected = ConnectedOver(server, &com);
  ASSERT_NE(connected, nullptr);
  ASSERT_EQ(connected->SuspendPolling(), 1);
  ASSERT_EQ(connected->ReadPhoneBook(1, 1, 250), 1);
  EXPECT_EQ(manager_.entries, (std::vector<ReadEntry>{{1, 1, "Bob", "+4917012345"}, {1, 2, "Anna", "+493012345"}}));
}

TEST_F(GsmDevicePtyTest, AListedMessageWhoseLengthIsLongerThanItsPduIsReadAsFarAsItGoes) {
  nuvtest::PhoneState state;
  // A DELIVER whose TP-UDL says 10 septets, with the 5 of "Hello" behind it.
  state.memories[0].messages[3] =
      nuvtest::StoredMessage{nuvtest::MessageStatus::ReceivedRead, "00040B919471011111F10000423050100230040AC8329BFD06"};
  nuvtest::PhoneSim phone(state, attest::QuietLine());
  nuvtest::PhonePty server(phone);
  std::uint16_t com = 0;
  CGSMPhoneDevice* connected = ConnectedOver(server, &com);
  ASSERT_NE(connected, nullptr);
  ASSERT_EQ(connected->SuspendPolling(), 1);
  ASSERT_EQ(connected->ReadMessages(1), 1);
  ASSERT_EQ(manager_.messages.size(), 1u);
  EXPECT_EQ(manager_.messages[0].text, "Hello");
  EXPECT_EQ(manager_.messages[0].index, 3);
}

// A phone that takes its time over every answer: the wake-up's quick probes
// give up before its late OK, and each later command still gets its own
// answer, in the connection of a profile and in the next one.
TEST_F(GsmDevicePtyTest, ASlowPhoneIsIdentifiedInStepAtEveryConnection) {
  nuvtest::PhoneState state;
  nuvtest::PhoneSettings settings = attest::QuietLine();
  settings.timing.latencyMs = 600;
  nuvtest::PhoneSim phone(state, settings);
  nuvtest::PhonePty server(phone);
  std::uint16_t com = 0;
  CGSMPhoneDevice* connected = ConnectedOver(server, &com);
  ASSERT_NE(connected, nullptr);
  CGSMPhoneDevice& device = *connected;
  for (int connection = 0; connection < 2; ++connection) {
    SCOPED_TRACE(connection);
    std::string text;
    ASSERT_EQ(device.GetModel(text), 1);
    EXPECT_EQ(text, state.identity.model);
    ASSERT_EQ(device.GetSerialNumber(text), 1);
    EXPECT_EQ(text, state.identity.serialNumber);
    EXPECT_EQ(device.ReadProfileString(profilekey::kProfileSubscriber), state.identity.imsi);
    EXPECT_EQ(device.CheckProfileIdentity(), 1);
    device.Disconnect();
    ASSERT_EQ(device.ConnectProfile(nullptr), 1);
  }
}

}  // namespace
}  // namespace dravinsel::gsmtest
