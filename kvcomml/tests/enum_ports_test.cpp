// Port enumeration: the registry's serial-port list, the COM-port
// interfaces from a faked sysfs, their merge, name completion, the
// Bluetooth exclusion through two stand-in libraries, and the kinds probed.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "commserver/frameworklib/Log.h"
#include "kvcomml/KvcLog.h"
#include "kvcomml/tests/DeviceTestSupport.h"
#include "kvcomml/tests/KvcommlTestSupport.h"
#include "kvcomml/transport/CommSerial.h"
#include "platform/files/Locations.h"
#include "platform/library/TrustedPath.h"
#include "platform/text/Unicode.h"

namespace {

namespace fs = std::filesystem;
using TransportLayer::CCommSerial;
using TransportLayer::CDetectHelper;
using TransportLayer::CPortDescriptor;
using TransportLayer::CPortDescriptorList;

// Plain copy of a port descriptor in UTF-8, so that whole lists can be compared and printed.
struct ListedPort {
  std::string path, port, friendly, description;
  std::uint32_t kind;
  // The defaulted operator compares all five members, so a difference in one name or in the kind
  // is enough to fail a comparison.
  friend bool operator==(const ListedPort&, const ListedPort&) = default;
};

// GoogleTest uses this operator to print a port when a comparison fails. The kind is in
// hexadecimal, and std::dec sets the stream back because the base would otherwise stay in force.
std::ostream& operator<<(std::ostream& out, const ListedPort& p) {
  return out << "{" << p.path << ", " << p.port << ", " << p.friendly << ", " << p.description << ", 0x" << std::hex
             << p.kind << std::dec << "}";
}

// Runs one enumeration and copies its result in list order. Callers that don't care about the
// return value pass nothing.
std::vector<ListedPort> EnumeratedPorts(bool* result = nullptr) {
  CPortDescriptorList list;
  list.Add(new CPortDescriptor());  // left from an earlier pass: removed first
  const bool ok = CCommSerial::EnumPorts(&list);
  if (result != nullptr) *result = ok;
  std::vector<ListedPort> ports;
  for (std::size_t i = 0; i < list.Count(); ++i) {
    const CPortDescriptor* d = list.At(i);
    // The texts are converted into strings of their own, so the result outlives the descriptor
    // list.
    ports.push_back({plat::WideToUtf8(d->get_Path()), plat::WideToUtf8(d->get_PortName()),
                     plat::WideToUtf8(d->get_FriendlyName()), plat::WideToUtf8(d->get_Description()), d->get_Kind()});
  }
  return ports;
}

// Adds access to the registry's serial-port list and to the fake devices. The tests fill these
// sources first and enumerate afterwards.
class EnumPortsTest : public kvcommltest::TransportFixture {
 protected:
  // Adds one entry to the list: the value's name is the device, its text the port. A failed ASSERT
  // here leaves only this function, not the calling test.
  static void SetSerialComm(const std::string& valueName, const std::string& port) {
    plat::RegKey key = plat::RegKey::Create(plat::HKeyLocalMachine, "HARDWARE\\DEVICEMAP\\SERIALCOMM");
    ASSERT_EQ(key.SetString(valueName, port), plat::err::Success);
  }
  // Path of a fake device below the faked root, the form in which an interface's port is listed.
  std::string Dev(const std::string& tty) const { return (sysfs_.root() / "dev" / tty).string(); }
};

TEST_F(EnumPortsTest, RegistryEntriesGetTheirKindFromTheDeviceName) {
  // Without this, the default selection would drop the entries of kind 0x1, which shares no bit
  // with 0x1000010.
  ProbeEveryKind();
  struct RegistryKindCase {
    std::string valueName;
    std::uint32_t kind;
  };
  // The kind follows from how the device name begins, and a number may come after it: BTPORT1 is
  // 0x3000000. A name that stops short, such as BTPOR, falls back to 0x1 like a plain serial
  // device.
  const std::vector<RegistryKindCase> cases = {
      {"\\Device\\Serial0", 0x1},
      {"\\DEVICE\\BTHMODEM3", 0x5000000},
      {"\\DEVICE\\BTPORT1", 0x3000000},
      {"\\DEVICE\\BTSERIALCLIENTUSB0", 0x9000000},
      {"\\DEVICE\\BTDUNCLIENTUSB2", 0x9000000},
      {"\\Device\\BtPort2", 0x1},  // compared with case
      {"\\DEVICE\\BTPOR", 0x1},
  };
  for (const RegistryKindCase& c : cases) {
    EXPECT_EQ(CCommSerial::RegistryPortKind(plat::Utf8ToWide(c.valueName)), c.kind) << c.valueName;
  }
  // Gives the entries COM20 to COM26. The loop below counts the same way, so the ports must come
  // back in the order in which they were written.
  int n = 20;
  for (const RegistryKindCase& c : cases) SetSerialComm(c.valueName, "COM" + std::to_string(n++));
  // A value that is no text is skipped.
  ASSERT_EQ(plat::RegKey::Create(plat::HKeyLocalMachine, "HARDWARE\\DEVICEMAP\\SERIALCOMM").SetDword("\\Device\\Odd", 1),
            plat::err::Success);
  bool result = false;
  const auto ports = EnumeratedPorts(&result);
  EXPECT_TRUE(result);  // the interface pass ran (nothing found)
  // Seven ports for seven text values: the numeric value added above must not appear.
  ASSERT_EQ(ports.size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const std::string port = "COM" + std::to_string(20 + i);
    // A registry entry brings no names of its own, so its value name serves as friendly name and
    // as description. The path is the port name behind the device prefix.
    EXPECT_EQ(ports[i], (ListedPort{"\\\\.\\" + port, port, cases[i].valueName, cases[i].valueName, cases[i].kind}));
  }
}

// A location with "MARVO USB" in it decides first and gives 0x90, even for BTHENUM. Next, "USB
// 1-2" gives 0x30 even under ACPI. Otherwise the enumerator counts: "usb" and USBPRINT pass as
// USB, but ROOTX is not ROOT. The location is compared with case, so "marvo usb" stays at 0x30.
TEST_F(EnumPortsTest, InterfacesGetTheirKindFromEnumeratorAndLocation) {
  struct InterfaceKindCase {
    std::string enumerator, location;
    std::uint32_t kind;
  };
  const std::vector<InterfaceKindCase> cases = {
      {"USB", "", 0x30},           {"usb", "", 0x30},          {"USBPRINT", "", 0x30},
      {"PCI", "", 0x2},            {"ACPI", "", 0x2},          {"IRENUM", "", 0x10000},
      {"ROOT", "", 0x5000000},     {"ROOTX", "", 0x1},         {"BTHENUM", "", 0x3000000},
      {"FTDIBUS", "", 0x1},        {"", "", 0x1},              {"ACPI", "USB 1-2", 0x30},
      {"USB", "MARVO USB Modem", 0x90}, {"BTHENUM", "MARVO USB", 0x90}, {"USB", "marvo usb", 0x30},
  };
  for (const InterfaceKindCase& c : cases) {
    EXPECT_EQ(CCommSerial::InterfacePortKind(c.enumerator, c.location), c.kind) << c.enumerator << "/" << c.location;
  }
}

// Four fake devices reach the enumeration twice, through the registry's list and as interfaces,
// and a fifth port through the registry alone.
TEST_F(EnumPortsTest, APortInBothSourcesIsListedOnceAsItsInterface) {
  ProbeEveryKind();
  // The order of these calls matters for the result: the ports are expected as COM1 to COM4 in
  // just this order.
  sysfs_.AddUart("ttyS0");
  sysfs_.AddUsbSerial("ttyACM0", {.product = "USB Modem", .devicePath = "4"});
  sysfs_.AddUsbSerial("ttyACM1", {.interfaceText = "MARVO USB Modem", .devicePath = "5"});
  sysfs_.AddRfcomm("rfcomm0");
  // The platform wrote the registry's list from its COM map.
  plat::ComPortMap map(sysfs_.Options());
  // Must run before the enumeration, as it puts the four devices into the registry's list and so
  // creates the duplicates this test is about.
  ASSERT_EQ(map.Refresh(), plat::err::Success);
  // And a port only the registry knows.
  SetSerialComm("\\Device\\Modem7", "COM7");
  const auto ports = EnumeratedPorts();
  // COM7 comes first because what remains of the registry's entries stands before the interfaces.
  // The ports found in both sources keep the device path, names and kind of the interface, not
  // those of the registry.
  const std::vector<ListedPort> expected = {
      {"\\\\.\\COM7", "COM7", "\\Device\\Modem7", "\\Device\\Modem7", 0x1},
      {Dev("ttyS0"), "COM1", "Communications Port (COM1)", "Communications Port", 0x2},
      {Dev("ttyACM0"), "COM2", "USB Modem (COM2)", "USB Modem", 0x30},
      {Dev("ttyACM1"), "COM3", "MARVO USB Modem (COM3)", "MARVO USB Modem", 0x90},
      {Dev("rfcomm0"), "COM4", "Standard Serial over Bluetooth link (COM4)", "Standard Serial over Bluetooth link",
       0x3000000},
  };
  EXPECT_EQ(ports, expected);
}

// An empty friendly name takes the port name. An empty description then takes the friendly name,
// cut at its first "(" if a ")" ends it: "A (x) (y)" becomes "A ". With only one of the two
// brackets the whole name is taken, and "(COM3)" leaves nothing. A description already there is
// kept.
TEST_F(EnumPortsTest, NamesAreCompletedFromWhatThePortHas) {
  struct CompletionCase {
    std::u16string port, friendly, description;
    std::u16string friendlyAfter, descriptionAfter;
  };
  const std::vector<CompletionCase> cases = {
      {u"COM3", u"Modem (COM3)", u"", u"Modem (COM3)", u"Modem "},  // the blank stays
      {u"COM3", u"Modem (COM3", u"", u"Modem (COM3", u"Modem (COM3"},
      {u"COM3", u"Modem COM3)", u"", u"Modem COM3)", u"Modem COM3)"},
      {u"COM3", u"(COM3)", u"", u"(COM3)", u""},
      {u"COM3", u"", u"", u"COM3", u"COM3"},
      {u"COM3", u"", u"Kept", u"COM3", u"Kept"},
      {u"COM3", u"A (x) (y)", u"", u"A (x) (y)", u"A "},
  };
  for (const CompletionCase& c : cases) {
    CPortDescriptor d;
    d.put_PortName(c.port.c_str());
    d.put_FriendlyName(c.friendly.c_str());
    d.put_Description(c.description.c_str());
    // Works on the descriptor in place, so both names are read back from it.
    CCommSerial::CompleteNames(d);
    // Turned into a string so that the characters are compared, not the addresses.
    EXPECT_EQ(std::u16string(d.get_FriendlyName()), c.friendlyAfter);
    EXPECT_EQ(std::u16string(d.get_Description()), c.descriptionAfter);
  }
  // Through the enumeration: a registry entry without a value name.
  ProbeEveryKind();
  SetSerialComm("", "COM9");
  EXPECT_EQ(EnumeratedPorts(), (std::vector<ListedPort>{{"\\\\.\\COM9", "COM9", "COM9", "COM9", 0x1}}));
}

// A device mapped by hand in the COM map only (as the run scripts import a
// simulated phone's pty), on a data root whose serial-port list was never
// written: the first enumeration lists it already.
TEST_F(EnumPortsTest, APortMappedByHandIsListedByTheFirstEnumeration) {
  ProbeEveryKind();
  // An ordinary file stands in for the device, which is enough to be listed.
  const fs::path device = dataRoot() / "pts-9";
  std::ofstream(device).put('\n');
  plat::RegKey map = plat::RegKey::Create(plat::HKeyLocalMachine, "Software\\NUV\\Platform\\SerialPorts");
  // Only the COM map is written here. The serial-port list is left alone, so the port can reach
  // the result only by way of the map.
  ASSERT_EQ(map.SetString("COM9", device.string()), plat::err::Success);
  std::vector<std::string> got;
  for (const ListedPort& p : EnumeratedPorts()) got.push_back(p.port);
  EXPECT_EQ(got, std::vector<std::string>{"COM9"});
}

// A port stays if its kind shares at least one bit with the setting. With the default 0x1000010,
// COM2 (0x30) shares 0x10 and COM3 (0x3000000) shares 0x1000000, while COM1 (0x2) and COM9 (0x1)
// share nothing and are dropped.
TEST_F(EnumPortsTest, OnlyTheAllowedKindsAreKeptForProbing) {
  sysfs_.AddUart("ttyS0");
  sysfs_.AddUsbSerial("ttyACM0", {});
  sysfs_.AddRfcomm("rfcomm0");
  SetSerialComm("\\Device\\pts_4", "COM9");
  // The ports left out, each named in the detection's trace with its kind.
  struct KindsCase {
    // Empty means that the value is deleted from the registry, so the built-in default applies.
    std::optional<std::uint32_t> setting;
    std::vector<std::string> ports;
    // Written in sorted order, because the traced lines are sorted before the comparison.
    std::vector<std::string> leftOut;
  };
  const std::vector<KindsCase> cases = {
      // USB and Bluetooth by default
      {std::nullopt, {"COM2", "COM3"}, {"COM1 not probed: its kind 0x2 is not in ProbedPortKinds 0x1000010",
                                        "COM9 not probed: its kind 0x1 is not in ProbedPortKinds 0x1000010"}},
      {0x1000010u | 0x2u, {"COM1", "COM2", "COM3"}, {"COM9 not probed: its kind 0x1 is not in ProbedPortKinds 0x1000012"}},
      {0x1u, {"COM9"}, {"COM1 not probed: its kind 0x2 is not in ProbedPortKinds 0x1",
                        "COM2 not probed: its kind 0x30 is not in ProbedPortKinds 0x1",
                        "COM3 not probed: its kind 0x3000000 is not in ProbedPortKinds 0x1"}},
      {0xFFFFFFFFu, {"COM9", "COM1", "COM2", "COM3"}, {}},
  };
  // Lets the detection's trace lines through. The former level is kept and set again at the end,
  // since it would otherwise carry over into later tests.
  const std::uint32_t level = System::Diagnostics::FLog::SetSeverityLevel(kvcomml::kLogDetect, 2);
  for (const KindsCase& c : cases) {
    kvcommltest::LogLines log;
    // Registered before the enumeration, so that its lines are collected, and taken off again
    // within the same round, since the collector lives only that long.
    System::Diagnostics::FLog::RegisterProc(&kvcommltest::LogLines::Collect, &log);
    plat::RegKey key = plat::RegKey::Create(plat::HKeyLocalMachine, "Software\\Velmoran");
    if (c.setting) {
      ASSERT_EQ(key.SetDword("ProbedPortKinds", *c.setting), plat::err::Success);
    } else {
      (void)key.DeleteValue("ProbedPortKinds");
    }
    std::vector<std::string> got;
    for (const ListedPort& p : EnumeratedPorts()) got.push_back(p.port);
    (void)System::Diagnostics::FLog::UnregisterProc(&kvcommltest::LogLines::Collect, &log);
    // 0xDEAD only marks the round with the default setting in a failure message.
    EXPECT_EQ(got, c.ports) << (c.setting ? *c.setting : 0xDEAD);
    std::vector<std::string> traced;
    for (const std::string& line : log.Lines()) {
      const std::size_t at = line.find("CCommSerial::EnumPorts - ");
      // 25 is the length of "CCommSerial::EnumPorts - ", so what remains is the message alone.
      if (at != std::string::npos && line.find("not probed") != std::string::npos) traced.push_back(line.substr(at + 25));
    }
    // Makes the comparison independent of the order in which the ports were passed over.
    std::sort(traced.begin(), traced.end());
    EXPECT_EQ(traced, c.leftOut) << (c.setting ? *c.setting : 0xDEAD);
  }
  (void)System::Diagnostics::FLog::SetSeverityLevel(kvcomml::kLogDetect, level);
}

// The exclusion library, installed where code may be loaded from (the build
// tree) with a data root of its own there.
class PortExclusionEnumTest : public EnumPortsTest {
 protected:
  void SetUp() override {
    EnumPortsTest::SetUp();
    // mkdtemp replaces the six X in place, so it needs a writable string of which the folder's
    // final name is then taken.
    std::string templ = (fs::path(KVBTEXCL_FULL_PATH).parent_path() / "kvbtexcl-root.XXXXXX").string();
    ASSERT_NE(::mkdtemp(templ.data()), nullptr);
    root_ = templ;
    ::chmod(root_.c_str(), 0755);
    const char* saved = std::getenv("NUV_ROOT");
    // Copied at once, because the pointer from getenv need not survive the setenv that follows.
    savedRoot_ = saved != nullptr ? std::optional<std::string>(saved) : std::nullopt;
    ::setenv("NUV_ROOT", root_.c_str(), 1);
    // Has to follow the change of NUV_ROOT, so that the install folder is worked out below the new
    // root.
    plat::ResetLocations();
    install_ = plat::LocationPath(plat::Location::Install);
    fs::create_directories(install_ / "lib");
    ::chmod((install_ / "lib").c_str(), 0755);
    fs::path resolved;
    std::string why;
    const fs::path probe = fs::path(KVBTEXCL_FULL_PATH);
    if (plat::CheckTrustedCodePath(probe, resolved, why) != plat::err::Success) {
      // A fatal failure in SetUp keeps the test body from running, so an unsuitable build folder
      // is reported with its reason and not as wrong port lists.
      GTEST_FAIL() << "the build tree is not a trusted place for code: " << why;
    }
    ProbeEveryKind();
    for (int n : {1, 2, 3, 4, 5, 6}) SetSerialComm("\\Device\\Serial" + std::to_string(n), "COM" + std::to_string(n));
    SetSerialComm("\\Device\\Named", "MODEM");
  }
  void TearDown() override {
    // Comes first, as the helper may still hold the library that lies in the folder about to be
    // removed.
    CDetectHelper::Destroy();
    std::error_code error;
    // With the error object a failed removal does not throw, and the rest of the clean-up still
    // runs.
    fs::remove_all(root_, error);
    if (savedRoot_) ::setenv("NUV_ROOT", savedRoot_->c_str(), 1);
    // Drops the locations that were worked out for the test's own root.
    plat::ResetLocations();
    ::unsetenv("KVBTEXCL_STANDIN_EXCLUDE");
    EnumPortsTest::TearDown();
  }
  // Asks the helper for the target path, so the copy lands just where the helper will look. An
  // earlier copy is overwritten.
  void Install(const char* library) {
    const fs::path target = CDetectHelper::ExclusionLibraryPath();
    fs::copy_file(library, target, fs::copy_options::overwrite_existing);
    ::chmod(target.c_str(), 0755);
  }
  // Writes the folder even when it is empty, so a value from the previous case doesn't linger.
  static void SetFolder(const std::string& folder) {
    plat::RegKey key = plat::RegKey::Create(plat::HKeyLocalMachine, "Software\\Velmoran");
    ASSERT_EQ(key.SetString("TolviPath", folder), plat::err::Success);
  }
  std::vector<std::string> PortNames() {
    CDetectHelper::Destroy();  // loads the library anew
    std::vector<std::string> got;
    for (const ListedPort& p : EnumeratedPorts()) got.push_back(p.port);
    return got;
  }

  fs::path root_;
  fs::path install_;
  // Empty if NUV_ROOT was not set before the test.
  std::optional<std::string> savedRoot_;
};

// Each case sets up library, folder and exclusion list, loads anew and compares the ports. "3,4"
// is the telling one: once COM3 is gone, COM4 moves into its place, and a walk that simply stepped
// on would miss it.
TEST_F(PortExclusionEnumTest, ExcludedPortsGoAndTheWalkStartsAgain) {
  const std::vector<std::string> all = {"COM1", "COM2", "COM3", "COM4", "COM5", "COM6", "MODEM"};
  struct ExclusionCase {
    const char* name;
    const char* library;    // installed, or null
    std::string folder;     // TolviPath ("" for none)
    const char* excluded;   // what the stand-in excludes
    std::vector<std::string> ports;
  };
  const std::string install = install_.string();
  // The exclusion takes effect only with the library installed, its Initialize present and
  // TolviPath naming the install folder, with or without a slash at the end. In the other cases
  // all seven ports stay.
  const std::vector<ExclusionCase> cases = {
      {"no library", nullptr, install, "3", all},
      {"no TolviPath", KVBTEXCL_FULL_PATH, "", "3", all},
      {"two in a row", KVBTEXCL_FULL_PATH, install, "3,4", {"COM1", "COM2", "COM5", "COM6", "MODEM"}},
      {"first and last", KVBTEXCL_FULL_PATH, install + "/", "1,6", {"COM2", "COM3", "COM4", "COM5", "MODEM"}},
      {"every numbered port", KVBTEXCL_FULL_PATH, install, "1,2,3,4,5,6", {"MODEM"}},
      {"without Initialize", KVBTEXCL_NOINIT_PATH, install, "3,4", all},
      {"TolviPath names another folder", KVBTEXCL_FULL_PATH, (root_ / "elsewhere").string(), "3", all},
  };
  fs::create_directories(root_ / "elsewhere" / "lib");
  // A working copy lies in the other folder too, so that case turns on the folder's name and not
  // on a missing file.
  fs::copy_file(KVBTEXCL_FULL_PATH, root_ / "elsewhere" / "lib" / "libkvbtexcl.so");
  for (const ExclusionCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::error_code error;
    // Clears away the library of the previous case. In the first round there is none, and the
    // error is ignored.
    fs::remove(CDetectHelper::ExclusionLibraryPath(), error);
    if (c.library != nullptr) Install(c.library);
    SetFolder(c.folder);
    ::setenv("KVBTEXCL_STANDIN_EXCLUDE", c.excluded, 1);
    ::unsetenv("KVBTEXCL_STANDIN_INITIALIZED");
    EXPECT_EQ(PortNames(), c.ports);
    const bool bound = CDetectHelper::Instance()->HasExclusion();
    // Works because each case that binds the library also excludes at least one port. A new case
    // that binds it and excludes nothing would need a field of its own.
    EXPECT_EQ(bound, c.ports != all);
    // The variable was unset before the load, so the "1" must come from this one.
    if (bound) EXPECT_STREQ(std::getenv("KVBTEXCL_STANDIN_INITIALIZED"), "1");  // once per load
  }
}

}  // namespace
