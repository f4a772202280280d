// The real-phone device object's connection against the stateful phone
// simulator on a fake COM port, on virtual time: the identity of the first
// connection, the identity check, the refused phones, the record repair, the
// port retry, and the SIM states.
#include <gtest/gtest.h>

#include <map>

#include "phonemanager/access/device/PhoneProfileKeys.h"
#include "phonemanager/access/info/InfoAnswers.h"
#include "phonemanager/access/tests/GsmDeviceTestSupport.h"
#include "phonemanager/access/tests/SimulatedPhoneLine.h"

namespace dravinsel::gsmtest {
namespace {

namespace key = profilekey;

// Runs whole connections and reads the outcome from the return code, the profile values, the
// frame's boxes and dialogs, and the trace. Phone() sets up the simulator, Profile() writes the
// line record, Device() builds the object, and ConnectProfile() then does the work. A first
// connection stores the reference identity and sets kProfileCheck. Comparing with it is left to
// CheckProfileIdentity(), so a changed phone still connects with 1 and fails only in that check.
// Tests that loop over a table rebuild the device and the frame for each row.
class GsmDeviceConnectTest : public GsmDeviceFixture {};

TEST_F(GsmDeviceConnectTest, TheFirstConnectionStoresTheIdentityAndLaterOnesMatchIt) {
  nuvtest::PhoneState state;
  state.identity.manufacturer = "Velmoran";
  state.identity.model = "VX-9";
  Phone(state);
  (void)Profile(ComLine(4));
  CGSMPhoneDevice& device = Device();
  int port = 0;
  ASSERT_EQ(device.ConnectProfile(&port), 1);
  EXPECT_EQ(port, 4);
  EXPECT_EQ(device.ReadProfileInt(key::kProfileCheck), 1);
  EXPECT_EQ(device.ReadProfileString(key::kProfileManufacturer), "Velmoran");
  EXPECT_EQ(device.ReadProfileString(key::kProfileModel), "VX-9");
  EXPECT_EQ(device.ReadProfileString(key::kProfileRevision), "1.00");
  EXPECT_EQ(device.ReadProfileString(key::kProfileSerial), "351234567890125");
  EXPECT_EQ(device.ReadProfileString(key::kProfileSubscriber), "262019876543210");
  EXPECT_EQ(device.ReadProfileString(key::kProfileOperator), "Velnet Mobile");
  // The test sets only manufacturer and model; the sizes here, like the revision, serial number
  // and IMSI above, are the simulator's defaults.
  EXPECT_EQ(device.ReadProfileInt(key::kPbsSimSize), 250);
  EXPECT_EQ(device.ReadProfileInt(key::kPbsPhoneSize), 500);
  EXPECT_EQ(device.ReadProfileInt(key::kPmsSimSize), 30);
  EXPECT_EQ(device.ReadProfileInt(key::kPmsPhoneSize), 100);
  EXPECT_EQ(device.ReadProfileInt("DevPort", 0), 4);
  EXPECT_NE(device.GetModelObject(), nullptr);
  ASSERT_NE(device.GetPollThread(), nullptr);
  EXPECT_TRUE(device.GetPollThread()->IsRunning());
  EXPECT_EQ(device.CheckProfileIdentity(), 1);
  EXPECT_EQ(manager_.identityReads, 1);  // once, after the last PIN check: the codes are not asked twice
  EXPECT_TRUE(frame_->boxes.empty());

  // A second connection keeps the reference and matches it.
  ASSERT_EQ(device.ConnectProfile(nullptr), 1);
  EXPECT_EQ(device.CheckProfileIdentity(), 1);
}

TEST_F(GsmDeviceConnectTest, AnotherSimInTheSamePhoneFailsOnTheSubscriber) {
  CGSMPhoneDevice& device = Connected();
  phone_->WithState([](nuvtest::PhoneState& s) { s.identity.imsi = "208011234567890"; });
  ASSERT_EQ(device.ConnectProfile(nullptr), 1);
  EXPECT_EQ(device.CheckProfileIdentity(), 0);
  // The trace names the live value first and the stored one second.
  EXPECT_TRUE(trace().Has("CheckSubscriber(208011234567890,262019876543210)")) << trace().All();
  // A failed check leaves the reference alone; overwriting it would let the next check pass with
  // the wrong SIM.
  EXPECT_EQ(device.ReadProfileString(key::kProfileSubscriber), "262019876543210");
}

TEST_F(GsmDeviceConnectTest, AChangedMemorySizeFailsTheCheckWithItsName) {
  CGSMPhoneDevice& device = Connected();
  phone_->WithState([](nuvtest::PhoneState& s) { s.memories[0].size = 20; });
  ASSERT_EQ(device.ConnectProfile(nullptr), 1);
  EXPECT_EQ(device.CheckProfileIdentity(), 0);
  // Here the stored size comes first: 30 was saved by the first connection and 20 is what the
  // phone reports now.
  EXPECT_TRUE(trace().Has("CompareParam(PMS_SIM_Size) 30 <> 20")) << trace().All();
}

// A first connection that cannot read the whole identity must not make a
// half identity the reference: the next connection stores it whole.
TEST_F(GsmDeviceConnectTest, AnIncompleteFirstIdentityIsStoredByTheNextConnection) {
  nuvtest::PhoneSim& phone = Phone();
  // Only the IMSI query fails, so the phone still answers the other identity questions and the
  // identity is incomplete rather than absent.
  phone.AddFamily(std::make_unique<FailingCommand>("+CIMI", "ERROR"));
  (void)Profile(ComLine(4));
  CGSMPhoneDevice& device = Device();
  EXPECT_EQ(device.ConnectProfile(nullptr), 0);
  EXPECT_EQ(device.ReadProfileInt(key::kProfileCheck), 0);
  // The manufacturer could be read, yet it is not stored: the identity is written whole or not at
  // all.
  EXPECT_EQ(device.ReadProfileString(key::kProfileManufacturer), "");

  // Replaces the simulator with one that answers +CIMI, while the device and its profile stay.
  // kProfileCheck is still 0, so the next connection counts as the first.
  Phone();
  ASSERT_EQ(device.ConnectProfile(nullptr), 1);
  EXPECT_EQ(device.ReadProfileInt(key::kProfileCheck), 1);
  EXPECT_EQ(device.ReadProfileString(key::kProfileSubscriber), "262019876543210");
  EXPECT_EQ(device.CheckProfileIdentity(), 1);
}

// A SIM still busy at the first connection refuses its phone book's
// selection: its size is not known then, so the next connection, where the
// SIM answers, is still the same phone and keeps the sizes it measured.
TEST_F(GsmDeviceConnectTest, ASimBusyAtTheFirstConnectionIsMeasuredAtTheNext) {
  class BusySimBook : public nuvtest::CommandFamily {
   public:
    bool Execute(const nuvtest::AtCommand& command, nuvtest::CommandContext&, nuvtest::Reply& reply) override {
      // Only the selection of the SIM's book is caught. Returning false leaves a command to the
      // other families, so the phone's own book can still be selected and its size of 500 is
      // stored.
      if (command.name != "+CPBS" || command.form != nuvtest::AtForm::Set || command.args.find("SM") == std::string::npos)
        return false;
      reply.Result("+CME ERROR: 14");
      return true;
    }
  };
  nuvtest::PhoneSim& phone = Phone();
  phone.AddFamily(std::make_unique<BusySimBook>());
  (void)Profile(ComLine(4));
  CGSMPhoneDevice& device = Device();
  ASSERT_EQ(device.ConnectProfile(nullptr), 1);
  EXPECT_EQ(device.CheckProfileIdentity(), 1);
  EXPECT_EQ(device.ReadProfileInt(key::kPbsPhoneSize), 500);
  EXPECT_EQ(device.GetMemoryInfo(0), -1) << "the SIM's size is not known yet";

  Phone();
  ASSERT_EQ(device.ConnectProfile(nullptr), 1);
  // The reference has no SIM size yet, so the 250 measured now is added to it instead of counting
  // as a change.
  EXPECT_EQ(device.CheckProfileIdentity(), 1) << trace().All();
  EXPECT_TRUE(frame_->boxes.empty());
  EXPECT_EQ(device.GetMemoryInfo(0), 250);
  EXPECT_EQ(device.GetMemoryInfo(8), 1);
  EXPECT_EQ(device.GetMemoryInfo(9), 250);
  // Known now, the sizes are compared again.
  phone_->WithState([](nuvtest::PhoneState& s) { s.phoneBooks[0].size = 100; });
  ASSERT_EQ(device.ConnectProfile(nullptr), 1);
  EXPECT_EQ(device.CheckProfileIdentity(), 0);
}

// One phone of each family whose identity reads differently: each first
// connection completes (the families whose IMSI is never asked store an
// identity without it), and the second is recognised as the same phone and
// SIM.
struct Family {
  // Becomes the suffix of the test's name, so it must be unique and hold only letters, digits and
  // underscores.
  const char* name;
  const char* manufacturer;
  // The answer as the phone sends it, quotes and spaces included. It need not contain the model's
  // name, as AAB-1021011-BV for the T610 shows.
  const char* model;
  const char* modelClass;  // the model object the identifier builds
  const char* subscriber;  // stored
};

class GsmDeviceFamilyTest : public GsmDeviceFixture, public testing::WithParamInterface<Family> {};

TEST_P(GsmDeviceFamilyTest, TheFirstConnectionCompletesAndTheSecondIsTheSamePhone) {
  const Family& family = GetParam();
  nuvtest::PhoneState state;
  state.identity.manufacturer = family.manufacturer;
  state.identity.model = family.model;
  Phone(state);
  (void)Profile(ComLine(4));
  CGSMPhoneDevice& device = Device();
  ASSERT_EQ(device.ConnectProfile(nullptr), 1) << trace().All();
  ASSERT_NE(device.GetModelObject(), nullptr);
  // The trace names the class that was built, which the non-null pointer alone does not tell.
  EXPECT_TRUE(trace().Has(std::string("Instantiation of GSM functions: ") + family.modelClass)) << trace().All();
  EXPECT_EQ(device.ReadProfileInt(key::kProfileCheck), 1);
  EXPECT_EQ(device.ReadProfileString(key::kProfileSerial), state.identity.serialNumber);
  EXPECT_EQ(device.ReadProfileString(key::kProfileSubscriber), family.subscriber);
  EXPECT_EQ(device.CheckProfileIdentity(), 1) << trace().All();

  ASSERT_EQ(device.ConnectProfile(nullptr), 1);
  EXPECT_EQ(device.CheckProfileIdentity(), 1) << trace().All();

  // Another phone of the same family is told apart by its serial number.
  phone_->WithState([](nuvtest::PhoneState& s) { s.identity.serialNumber = "351234567890999"; });
  ASSERT_EQ(device.ConnectProfile(nullptr), 1);
  EXPECT_EQ(device.CheckProfileIdentity(), 0);
  // The serial number is what separates two phones whose stored subscriber is empty, as in both
  // Nokia rows.
  EXPECT_TRUE(trace().Has("CheckSerial(351234567890999,")) << trace().All();
}

// Each row pairs raw manufacturer and model answers with the class they must lead to. The Motorola
// row carries V300 behind two band names, and the Wavecom row lists only bands, so a plain
// comparison with a model name would not recognise them.
INSTANTIATE_TEST_SUITE_P(
    Families, GsmDeviceFamilyTest,
    testing::Values(Family{"Nokia8310", "Nokia", "Nokia 8310", "GSM_NOKIA8310", ""},
                    Family{"Nokia7210", "Nokia", "Nokia 7210", "GSM_NOKIA7210", ""},
                    Family{"EricssonT610", "Sony Ericsson", "AAB-1021011-BV", "GSM_ERICSSONT610", "262019876543210"},
                    Family{"MotorolaV300", "Motorola CE, Copyright 2000", "\"GSM900\",\"GSM1800\",\"MODEL=V300\"",
                           "GSM_MOTOROLAV300", "262019876543210"},
                    Family{"SamsungD500", "SAMSUNG ELECTRONICS", "SGH-D500", "GSM_SamsungD500", "262019876543210"},
                    Family{"WavecomX50", "WAVECOM MODEM", " MULTIBAND  900E  1800 ", "GSM_WavecomX50",
                           "262019876543210"}),
    [](const testing::TestParamInfo<Family>& info) { return std::string(info.param.name); });

// The connection identifies the phone once: the identifier, the model object
// and the stored identity use what it read instead of asking again. A text
// the connection could not read is still asked by the identifier's own
// fallbacks.
TEST_F(GsmDeviceConnectTest, AConnectionAsksEachIdentityQuestionOnce) {
  struct Case {
    const char* name;
    const char* failing;  // a command the phone refuses, or null
    // How often each command may be heard in one connection, keyed by its text without the
    // carriage return. A refused text is heard twice: in the second row +CGMI goes out once from
    // the connection and once from the identifier's fallback, which then gets the manufacturer by
    // +GMI.
    std::map<std::string, int> counts;
    const char* manufacturer;  // stored
    const char* revision;      // stored; null: none read
  };
  const Case cases[] = {
      {"all answered", nullptr,
       {{"AT+CGMI", 1}, {"AT+CGMM", 1}, {"AT+CGMR", 1}, {"AT+CGSN", 1}, {"AT+GMI", 0}, {"AT+FCLASS=?", 1}},
       "Velmoran", "1.00"},
      {"manufacturer only by +GMI", "+CGMI",
       {{"AT+CGMI", 2}, {"AT+GMI", 1}, {"AT+CGMM", 1}, {"AT+CGMR", 1}, {"AT+CGSN", 1}},
       "Velmoran", "1.00"},
      {"revision refused at first", "+CGMR",
       {{"AT+CGMI", 1}, {"AT+CGMM", 1}, {"AT+CGMR", 2}, {"AT+CGSN", 1}},
       "Velmoran", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    nuvtest::PhoneSim& phone = Phone();
    if (c.failing != nullptr) phone.AddFamily(std::make_unique<FailingCommand>(c.failing, "ERROR"));
    infotest::HostLog heard;
    // Attached before the device connects, since the counts are right only if the log hears the
    // first command.
    heard.Attach(phone);
    plat::RegKey section = Profile(ComLine(4));
    // Makes every pass a first connection, whatever the previous pass stored.
    ASSERT_EQ(section.SetDword(key::kProfileCheck.name, 0), 0u);
    // Cleared so that the 1.00 of an earlier pass cannot stand in for a revision this pass did not
    // read.
    ASSERT_EQ(section.SetString(key::kProfileRevision, ""), 0u);
    frame_.reset();
    CGSMPhoneDevice& device = Device();
    (void)device.ConnectProfile(nullptr);
    // The added carriage return ends the match where the command ends, so a longer command that
    // starts the same way is not counted.
    for (const auto& [command, count] : c.counts) EXPECT_EQ(heard.Count(command + "\r"), count) << command << ": " << heard.Text();
    EXPECT_EQ(device.ReadProfileString(key::kProfileManufacturer), c.manufacturer);
    EXPECT_EQ(device.ReadProfileString(key::kProfileRevision), c.revision != nullptr ? c.revision : "");
    device_.reset();
    // The log lives only for this pass, so the simulator must let go of it here. The device is
    // destroyed first, so that its poll thread causes no traffic meanwhile.
    phone.SetTrace({});
  }
}

TEST_F(GsmDeviceConnectTest, RefusedPhonesAreToldBeforeAnyPortOpens) {
  struct Case {
    const char* maker;
    const char* model;
    bool refused;
  };
  // The last two rows differ from the first only in letter case and are accepted, so the
  // comparison respects case.
  const Case cases[] = {
      {"Nokia", "Nokia N70", true},
      {"Nokia", "Nokia 6680", true},
      {"SAMSUNG ELECTRONICS CORPORATION", "129", true},
      {"NOKIA", "Nokia N70", false},
      {"Nokia", "nokia n70", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.maker) + " / " + c.model);
    Phone();
    plat::RegKey section = Profile(ComLine(4));
    ASSERT_EQ(section.SetString(key::kProfileManufacturer, c.maker), 0u);
    ASSERT_EQ(section.SetString(key::kProfileModel, c.model), 0u);
    // Marks the texts above as a stored identity, so the refusal can be decided from the profile
    // without asking the phone.
    ASSERT_EQ(section.SetDword(key::kProfileCheck.name, 1), 0u);
    frame_.reset();
    CGSMPhoneDevice& device = Device();
    // Shared with the callback, which the simulator may keep beyond this pass, and atomic so that
    // it can be counted up on a thread other than the test's.
    auto heard = std::make_shared<std::atomic<int>>(0);
    phone_->SetTrace([heard](char direction, std::string_view) {
      if (direction == 'H') ++*heard;
    });
    int port = 0;
    const int result = device.ConnectProfile(&port);
    if (c.refused) {
      EXPECT_EQ(result, 0);
      // The preset 0 is replaced by -1, which tells the caller that no port is connected.
      EXPECT_EQ(port, -1);
      EXPECT_EQ(frame_->boxes, (std::vector<Box>{{devtext::kNotCompliant, IMainFrame::kIconError}}));
      EXPECT_EQ(heard->load(), 0);
      EXPECT_EQ(device.GetTransport(), nullptr);
    } else {
      // These rows connect although the profile names a Nokia and the simulator answers as a
      // Velmoran, since ConnectProfile() leaves that comparison to CheckProfileIdentity().
      EXPECT_EQ(result, 1);
      EXPECT_TRUE(frame_->boxes.empty());
    }
    device_.reset();
  }
}

TEST_F(GsmDeviceConnectTest, AComRecordWithoutSpeedIsRepairedWith19200) {
  Phone();
  plat::RegKey section = Profile(ComLine(4));
  ASSERT_EQ(section.DeleteValue("DevDTESpeed"), 0u);
  CGSMPhoneDevice& device = Device();
  ASSERT_EQ(device.ConnectProfile(nullptr), 1);
  EXPECT_EQ(device.ReadProfileInt("DevDTESpeed", 0), 19200);
  // The repaired speed has to reach the port in the same connection, not just the record.
  EXPECT_EQ(lines_.front()->device().dcb().baudRate, 19200u);
}

TEST_F(GsmDeviceConnectTest, APhoneMovedFromCom1ToCom2IsFoundThereAndTheRecordFollows) {
  // The simulator sits on COM2 while the record names COM1.
  Phone({}, 2);
  (void)Profile(ComLine(1));
  CGSMPhoneDevice& device = Device();
  int port = 0;
  ASSERT_EQ(device.ConnectProfile(&port), 1);
  EXPECT_EQ(port, 2);
  EXPECT_EQ(device.ReadProfileInt("DevPort", 0), 2);
}

// Phone() is not called, so neither COM1 nor the retry on COM2 gets an answer.
TEST_F(GsmDeviceConnectTest, NoPhoneOnEitherPortAnswersZeroWithoutMessage) {
  (void)Profile(ComLine(1));
  CGSMPhoneDevice& device = Device();
  int port = 0;
  EXPECT_EQ(device.ConnectProfile(&port), 0);
  EXPECT_EQ(port, -1);
  EXPECT_TRUE(frame_->boxes.empty());
  // Unlike a connection stopped by the SIM, this one leaves no model object behind.
  EXPECT_EQ(device.GetModelObject(), nullptr);
}

TEST_F(GsmDeviceConnectTest, TheSimStatesDecideTheConnection) {
  struct Case {
    const char* name;
    nuvtest::SimState sim;
    // What the code dialog hands back; nullopt means it is cancelled or, in the last two rows, not
    // expected to open.
    std::optional<std::string> code;
    // Needed only with a PUK, which sets a new PIN in the same step.
    std::optional<std::string> newPin;
    int result;
    std::vector<int> dialogs;
    std::vector<Box> boxes;
  };
  // A missing PIN or PUK opens one dialog and no box, while a blocked or unreadable SIM gets a box
  // and no dialog, as no code is asked for. In the PUK row 12345678 and the new PIN 0000 are taken
  // together, and no PIN dialog follows.
  const Case cases[] = {
      {"PIN entered", nuvtest::SimState::PinNeeded, "0000", std::nullopt, 1, {info::kSimPin}, {}},
      {"PIN dialog cancelled", nuvtest::SimState::PinNeeded, std::nullopt, std::nullopt, 0, {info::kSimPin}, {}},
      {"PUK entered", nuvtest::SimState::PukNeeded, "12345678", "0000", 1, {info::kSimPuk}, {}},
      {"blocked", nuvtest::SimState::Blocked, std::nullopt, std::nullopt, 0, {},
       {{devtext::kSimBlocked, IMainFrame::kOk}}},
      {"unreadable", nuvtest::SimState::Missing, std::nullopt, std::nullopt, 0, {},
       {{devtext::kSimUnreadable, IMainFrame::kOk}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    nuvtest::PhoneState state;
    state.sim.state = c.sim;
    state.sim.pinLock = true;
    Phone(state);
    (void)Profile(ComLine(4));
    // A fresh frame starts with empty dialog and box lists, so entries of an earlier row cannot be
    // counted in this one.
    frame_.reset();
    CGSMPhoneDevice& device = Device();
    // Set after Device(), which provides the new frame, and before ConnectProfile(), which opens
    // the dialog that returns these values.
    frame_->code = c.code;
    frame_->newPin = c.newPin;
    EXPECT_EQ(device.ConnectProfile(nullptr), c.result);
    EXPECT_EQ(frame_->dialogs, c.dialogs);
    EXPECT_EQ(frame_->boxes, c.boxes);
    if (c.result == 0) {
      // Left connected for the caller, with no thread started.
      EXPECT_NE(device.GetModelObject(), nullptr);
      EXPECT_EQ(device.GetPollThread(), nullptr);
    }
    // The device goes first, before the next pass resets the frame it was built with.
    device_.reset();
  }
}

TEST_F(GsmDeviceConnectTest, ConnectDeviceOpensABareRecordAndWritesNoProfileValue) {
  Phone();
  plat::RegKey record = plat::RegKey::Create(plat::HKeyCurrentUser, "Software\\NUV\\Test\\Line");
  CNUVLine line = ComLine(4);
  ASSERT_EQ(line.Save(record.handle()), 0u);
  CGSMPhoneDevice& device = Device();
  // The open line record is handed in directly and takes the place of the profile as the source of
  // port and speed.
  ASSERT_EQ(device.ConnectDevice(record.handle()), 1);
  EXPECT_NE(device.GetModelObject(), nullptr);
  EXPECT_NE(device.GetPollThread(), nullptr);
  EXPECT_EQ(device.ReadProfileInt(key::kProfileCheck), 0);
  // The -1 is the default passed in, returned because the profile has no DevPort; a 4 would mean
  // that the line record had been copied into it.
  EXPECT_EQ(device.ReadProfileInt("DevPort", -1), -1);
  device.Disconnect();
  EXPECT_EQ(device.GetTransport(), nullptr);
  // Dropping the transport must also close the COM port, or it would stay occupied after the
  // disconnect.
  EXPECT_FALSE(lines_.front()->device().IsOpen());
}

}  // namespace
}  // namespace dravinsel::gsmtest
