// The device connection against the phone simulator on a fake COM port (and
// a real port-lock owner process), on virtual time; the port-exclusion
// binding against two real shared libraries built for the tests.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

#include "phonemanager/access/channel/ATPhoneChannel.h"
#include "phonemanager/access/connection/DeviceConnection.h"
#include "phonemanager/access/connection/PortExclusion.h"
#include "phonemanager/access/tests/ATTestLine.h"
#include "phonemanager/access/tests/PortLockOwnerProcess.h"
#include "phonemanager/access/tests/TransportFixture.h"
#include "phonemanager/access/transport/SerialChannel.h"
#include "platform/files/Locations.h"
#include "platform/ipc/tests/ChildProcess.h"
#include "platform/irda/SimulatedIrda.h"
#include "platform/registry/RegKey.h"
#include "testing/TrustedDataRoot.h"
#include "testing/phonesim/PhoneSim.h"

namespace dravinsel {
namespace {

namespace fs = std::filesystem;

// The simulated port and the line records must name the same COM number, or a connection would
// look for a port that is not there.
constexpr std::uint32_t kDevconnCom = 4;

// Builds a COM record. A speed of 0 records none, and the connection then falls back to the
// channel's default.
CNUVLine ComLine(std::uint32_t port, std::uint32_t speed) {
  CNUVLine line;
  line.SetTypeAndName(nuvline::kTypeCom, "Phone");
  line.SetParameters(port, speed);
  return line;
}

using attest::QuietLine;

// Public helpers: the case tables reach them through a reference.
class DeviceConnectionTest : public transporttest::TransportFixture {
 public:
  DeviceConnectionTest() : TransportFixture(true) {}
  void SetUp() override {
    TransportFixture::SetUp();
    // Begin is held back when forkOwner_ is set, so that a test can start its owner process first
    // and then call Begin itself.
    if (!forkOwner_) Begin();
  }
  void TearDown() override {
    // The line was attached to *phone_ by reference, so it goes before the phone. The base fixture
    // comes last, as SetUp started it first.
    line_.reset();
    phone_.reset();
    owner_.reset();
    TransportFixture::TearDown();
  }
  // A stateful phone on COM4; it hears the port from its first byte on.
  nuvtest::PhoneSim& PhoneOnCom(nuvtest::PhoneState state = {}, nuvtest::PhoneSettings settings = QuietLine()) {
    // Both pointers are empty at this point: the case tables run TearDown and SetUp between rows,
    // so no older line is still attached to a phone that is replaced here.
    phone_ = std::make_unique<nuvtest::PhoneSim>(std::move(state), std::move(settings));
    line_ = std::make_unique<attest::PhoneOnCom>(kDevconnCom);
    line_->Attach(*phone_);
    return *phone_;
  }
  nuvtest::PhoneSim& ScriptOnCom(std::string_view script) {
    // Unlike PhoneOnCom, this phone follows a fixed dialogue, so ScriptFinished can tell
    // afterwards whether every expected command came.
    phone_ = std::make_unique<nuvtest::PhoneSim>(attest::Script(script));
    line_ = std::make_unique<attest::PhoneOnCom>(kDevconnCom);
    line_->Attach(*phone_);
    return *phone_;
  }

  // SetUp reads this, so a derived fixture has to set it in its constructor; a later change would
  // come after Begin.
  bool forkOwner_ = false;
  std::unique_ptr<ipctest::ChildProcess> owner_;
  std::unique_ptr<nuvtest::PhoneSim> phone_;
  std::unique_ptr<attest::PhoneOnCom> line_;
};

TEST_F(DeviceConnectionTest, OpensSynchronisesAndIdentifiesAComPortPhone) {
  nuvtest::PhoneState state;
  state.identity.manufacturer = "Velmoran";
  state.identity.model = "VX-9";
  PhoneOnCom(state);
  CDeviceConnection connection(log(), ComLine(kDevconnCom, 115200));
  // Starting from 99 makes the check for 0 below prove that a successful Open writes the code.
  plat::ErrorCode code = 99;
  IPortChannel* port = connection.Open(&code);
  ASSERT_NE(port, nullptr);
  EXPECT_EQ(code, 0u);
  EXPECT_EQ(port, connection.transport());
  EXPECT_EQ(port->IsSerial(), 1);
  EXPECT_EQ(connection.identity().manufacturer, "Velmoran");
  EXPECT_EQ(connection.identity().model, "VX-9");
  EXPECT_EQ(line_->device().dcb().baudRate, 115200u);
  EXPECT_EQ(connection.GetPort(), kDevconnCom);
  // The transport works for the next commands; Close gives the port back.
  CATPhoneChannel at(port);
  // A command sent through the returned channel shows that Open leaves the port usable and does
  // not close it after identification.
  EXPECT_EQ(at.Execute("+CSQ", true), 1);
  connection.Close();
  EXPECT_EQ(connection.transport(), nullptr);
  EXPECT_FALSE(line_->device().IsOpen());
}

// A forced speed other than 0 wins over the recorded one, so 38400 beats 115200. A forced 0 means
// not forced, and the record's 115200 is used.
TEST_F(DeviceConnectionTest, TheSpeedComesFromTheForcedSettingOrTheRecord) {
  struct Case {
    std::uint32_t forced;
    std::uint32_t recorded;
    std::uint32_t expected;
  };
  const Case cases[] = {{0, 115200, 115200}, {38400, 115200, 38400}, {0, 0, 57600} /* the channel's default */};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    PhoneOnCom();
    {
      CDeviceConnection connection(log(), ComLine(kDevconnCom, c.recorded));
      connection.SetForcedSpeed(c.forced);
      plat::ErrorCode code = 99;
      ASSERT_NE(connection.Open(&code), nullptr) << code;
      EXPECT_EQ(line_->device().dcb().baudRate, c.expected);
    }  // the connection goes before the fixture's trace log
    // Each row gets a fresh fixture by hand. SetUp has to follow TearDown even after the last row,
    // because the framework runs TearDown once more when the test ends.
    TearDown();
    SetUp();
  }
}

// Each row prepares the far end, opens one record and expects a null channel, a given code and a
// closed port. The peer functions run before the connection is built, so the state they set is in
// place when Open starts.
TEST_F(DeviceConnectionTest, FailuresCloseThePortAndSayWhy) {
  struct Case {
    const char* name;
    std::function<void(DeviceConnectionTest&)> peer;
    CNUVLine record;
    plat::ErrorCode code;
  };
  CNUVLine notToOpen = ComLine(kDevconnCom, 0);
  // The record is otherwise a valid COM record with a phone behind it, so the flag alone is what
  // makes Open refuse.
  notToOpen.SetFunctions(CNUVLine::kNotToBeOpened | 3);
  CNUVLine tapi;
  tapi.SetTypeAndName(nuvline::kTypeTapi, "Modem line");
  CNUVLine irda;
  irda.SetTypeAndName(nuvline::kTypeIrda, "IrDA phone");
  CNUVLine controller;
  controller.SetTypeAndName(nuvline::kTypeController, "ISDN");
  const Case cases[] = {
      {"empty record", [](DeviceConnectionTest& t) { t.PhoneOnCom(); }, CNUVLine{}, plat::err::InvalidHandle},
      {"not to be opened", [](DeviceConnectionTest& t) { t.PhoneOnCom(); }, notToOpen,
       CDeviceConnection::kNotToBeOpened},
      {"TAPI line, no such line", [](DeviceConnectionTest& t) { t.PhoneOnCom(); }, tapi, CDeviceConnection::kNoSuchLine},
      {"IrDA, nothing in range",
       [](DeviceConnectionTest& t) {
         // The COM phone is present although the record is for IrDA, so the later count of writes
         // can show that Open did not turn to the COM port instead.
         t.PhoneOnCom();
         plat::irda::SimulatedIrda::Instance().Clear();  // a stack, nothing in range
       },
       irda, plat::err::FileNotFound},
      {"IrDA, no IrDA layer",
       [](DeviceConnectionTest& t) {
         t.PhoneOnCom();
         plat::irda::SimulatedIrda::Instance().SetStackPresent(false);
       },
       irda, CDeviceConnection::kNoTransportLayer},
      {"controller", [](DeviceConnectionTest& t) { t.PhoneOnCom(); }, controller, plat::err::InvalidHandle},
      {"no such port", [](DeviceConnectionTest&) {}, ComLine(kDevconnCom, 0), plat::err::FileNotFound},
      {"nothing answers", [](DeviceConnectionTest& t) { t.line_ = std::make_unique<attest::PhoneOnCom>(kDevconnCom); },
       ComLine(kDevconnCom, 0), plat::err::NotReady},
      // It answers AT, but neither identification answers anything: not ready.
      {"answers AT but names nothing",
       [](DeviceConnectionTest& t) {
         // After the wake-up and AT, the round from ATE0 to AT+CGSN appears twice: when all four
         // identification commands fail, the whole round is tried once more before Open gives up
         // with NotReady. The phone expects just this order, so a change to the start-up commands
         // must be made here too.
         t.ScriptOnCom(
             "> \\xFFAT\n< \\r\\nOK\\r\\n\n"  // the wake-up byte went first
             "> ATE0\n< \\r\\nOK\\r\\n\n> AT+FCLASS=?\n< \\r\\nERROR\\r\\n\n"
             "> AT+CGMI\n< \\r\\nERROR\\r\\n\n> AT+CGMM\n< \\r\\nERROR\\r\\n\n"
             "> AT+CGMR\n< \\r\\nERROR\\r\\n\n> AT+CGSN\n< \\r\\nERROR\\r\\n\n"
             "> ATE0\n< \\r\\nOK\\r\\n\n> AT+FCLASS=?\n< \\r\\nERROR\\r\\n\n"
             "> AT+CGMI\n< \\r\\nERROR\\r\\n\n> AT+CGMM\n< \\r\\nERROR\\r\\n\n"
             "> AT+CGMR\n< \\r\\nERROR\\r\\n\n> AT+CGSN\n< \\r\\nERROR\\r\\n\n");
       },
       ComLine(kDevconnCom, 0), plat::err::NotReady},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.peer(*this);
    {
      CDeviceConnection connection(log(), c.record);
      // Starting from 0, the success value, makes the comparison prove that a failing Open writes
      // its code.
      plat::ErrorCode code = 0;
      EXPECT_EQ(connection.Open(&code), nullptr);
      EXPECT_EQ(code, c.code);
      EXPECT_EQ(connection.transport(), nullptr);
    }
    // The "no such port" row makes no line, so there is no device to ask.
    if (line_) {
      EXPECT_FALSE(line_->device().IsOpen());
    }
    // phone_ is null when there is no port or nothing answers, and the scripted phone is meant to
    // be written to, so the count of writes is checked for the other rows only.
    if (phone_ && !std::string_view(c.name).starts_with("answers AT")) {
      // Records that are refused never reach the port.
      if (c.code != plat::err::NotReady) {
        EXPECT_EQ(line_->device().writeCalls(), 0u);
      }
    }
    // A finished script shows that both identification rounds were really sent, not just that Open
    // failed.
    if (std::string_view(c.name).starts_with("answers AT")) {
      EXPECT_TRUE(phone_->ScriptFinished()) << phone_->ScriptReport();
    }
    TearDown();
    SetUp();
  }
}

TEST_F(DeviceConnectionTest, APortInUseByAnotherProgramIsReported) {
  PhoneOnCom();
  // The result is kept in a named local until the end of the test, so COM4 is still open when the
  // connection tries it.
  auto held = line_->device().Open();  // someone else has COM4
  CDeviceConnection connection(log(), ComLine(kDevconnCom, 0));
  plat::ErrorCode code = 0;
  EXPECT_EQ(connection.Open(&code), nullptr);
  EXPECT_EQ(code, plat::err::AccessDenied);
}

// Sets the flag in the constructor because the framework calls SetUp right after it, and SetUp
// decides there whether to call Begin.
class DeviceConnectionLockTest : public DeviceConnectionTest {
 protected:
  DeviceConnectionLockTest() { forkOwner_ = true; }
};

TEST_F(DeviceConnectionLockTest, WaitsForTheLockOfALiveOwnerThenOpensAnyway) {
  // A real owner process keeps COM4's lock with a fresh stamp.
  owner_ = transporttest::StartPortLockOwner(static_cast<std::int32_t>(kDevconnCom));
  // The test goes on only after the child has reported 'o'. Begin follows here because SetUp left
  // it out.
  ASSERT_TRUE(owner_->Await('o'));
  Begin();
  PhoneOnCom();
  CDeviceConnection connection(log(), ComLine(kDevconnCom, 0));
  plat::ErrorCode code = 99;
  const std::uint64_t start = Elapsed();
  EXPECT_NE(connection.Open(&code), nullptr);
  EXPECT_EQ(code, 0u);
  // Only a lower bound is checked, as the time measured also covers opening and synchronising
  // after the wait for the lock.
  EXPECT_GE(Elapsed() - start, CDeviceConnection::kPortLockWaitMs);
}

// --- the port-exclusion library -----------------------------------------

const fs::path kAnswering = PORTEXCL_ANSWERING_LIB;
// Both paths come from the build as macros, so the two test libraries must be built before this
// file can be used.
const fs::path kThrowing = PORTEXCL_THROWING_LIB;

// A data root in a folder whose whole path is trusted (the build tree), as
// code may only be loaded from such a place; the registry stays the
// fixture's own.
class PortExclusionTest : public nuvtest::DataRootFixture {
 public:
  // The base fixture comes first, then the trusted root, and only then is the install path asked
  // for. If the root is not trusted, GTEST_FAIL returns from SetUp and the framework skips the
  // test body, so no case runs with an empty install_.
  void SetUp() override {
    DataRootFixture::SetUp();
    trustedRoot_.emplace(kAnswering.parent_path(), "portexcl-root");
    if (!trustedRoot_->trusted()) GTEST_FAIL() << "the build tree is not a trusted place for code: " << trustedRoot_->why();
    root_ = trustedRoot_->root();
    install_ = plat::LocationPath(plat::Location::Install);
    fs::create_directories(install_ / "lib");
    // The mode of a new folder depends on the umask, so it is set outright: only the owner may
    // write.
    chmod((install_ / "lib").c_str(), 0755);
  }
  void TearDown() override {
    trustedRoot_.reset();
    DataRootFixture::TearDown();
  }
  void Install(const fs::path& library) {
    // The copy needs the lib folder made in SetUp, as copy_file creates no folders. It also takes
    // over the source's permissions, so the mode is set afterwards to give each row the same
    // start.
    const fs::path target = CPortExclusion::LibraryPath();
    fs::copy_file(library, target, fs::copy_options::overwrite_existing);
    chmod(target.c_str(), 0755);
  }
  void SetFolder(const std::string& folder) {
    plat::RegKey key = plat::RegKey::Create(plat::HKeyLocalMachine, CPortExclusion::kKey);
    ASSERT_EQ(key.SetString(CPortExclusion::kFolderValue, folder), 0u);
  }

  std::optional<nuvtest::TrustedDataRoot> trustedRoot_;
  fs::path root_;
  fs::path install_;
};

// The library is bound only if the registry names the install folder, the file lies there, others
// cannot write to it and its start does not throw. Each row but one breaks a single condition.
TEST_F(PortExclusionTest, AnswersOnlyFromTheInstallFolder) {
  struct Case {
    const char* name;
    std::function<void(PortExclusionTest&)> prepare;
    bool bound;
  };
  const Case cases[] = {
      {"no key", [](PortExclusionTest& t) { t.Install(kAnswering); }, false},
      {"empty folder value",
       [](PortExclusionTest& t) {
         t.Install(kAnswering);
         t.SetFolder("");
       },
       false},
      {"no library", [](PortExclusionTest& t) { t.SetFolder(t.install_.string()); }, false},
      {"answering library",
       [](PortExclusionTest& t) {
         t.Install(kAnswering);
         // The trailing slash makes this row also show that the folder still counts as the install
         // folder when written that way.
         t.SetFolder(t.install_.string() + "/");
       },
       true},
      {"folder value names another folder",
       [](PortExclusionTest& t) {
         const fs::path other = t.root_ / "elsewhere";
         fs::create_directories(other / "lib");
         // The good library lies only in the other folder, so a binding here would mean that the
         // registry value alone decides where code is loaded from.
         fs::copy_file(kAnswering, other / "lib" / CPortExclusion::kLibraryFile);
         t.SetFolder(other.string());
       },
       false},
      {"library others can change",
       [](PortExclusionTest& t) {
         t.Install(kAnswering);
         // This has to come after Install, which sets the mode to 0755.
         chmod(CPortExclusion::LibraryPath().c_str(), 0777);
         t.SetFolder(t.install_.string());
       },
       false},
      {"library whose start throws",
       [](PortExclusionTest& t) {
         t.Install(kThrowing);
         t.SetFolder(t.install_.string());
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.prepare(*this);
    CPortExclusion exclusion(nullptr);
    EXPECT_EQ(exclusion.IsBound(), c.bound);
    for (int port = 1; port <= 9; ++port) {
      // The answering library excludes ports 3 and 7. The && binds before the ?:, so port 3 gives
      // 1 when bound and 0 when not, and port 4 gives 0 either way.
      EXPECT_EQ(exclusion.IsPortExcluded(port), c.bound && (port == 3 || port == 7) ? 1 : 0) << port;
    }
    EXPECT_EQ(exclusion.IsPortExcluded(99), 0);  // the library throws: caught, not excluded
    EXPECT_EQ(exclusion.IsComOneInstalled(), c.bound ? 1 : 0);
    if (c.bound) {
      // The library counts its own initialisations; 1 shows that binding ran it once and that the
      // queries above did not run it again.
      const auto count = reinterpret_cast<int (*)()>(exclusion.GetProcAddress("InitializeCount"));
      ASSERT_NE(count, nullptr);
      EXPECT_EQ(count(), 1);
    }
    (void)plat::RegKey::Open(plat::HKeyLocalMachine, "Software", plat::regaccess::AllAccess).DeleteSubTree("Velmoran");
    // Key and library are removed after each row; otherwise "no library" would still find the file
    // from the row before. Where no file was installed, remove just returns false.
    std::error_code error;
    fs::remove(CPortExclusion::LibraryPath(), error);
  }
}

}  // namespace
}  // namespace dravinsel
