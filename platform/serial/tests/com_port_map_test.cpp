// COM numbers kept in the registry and refreshed from a faked sysfs: new
// devices get the lowest free number and keep it; absent ones keep theirs;
// ports added by hand; what the registry holds that is not a port.
#include "platform/serial/ComPortMap.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <utility>
#include <string>
#include <vector>

#include "platform/registry/RegKey.h"
#include "platform/serial/ComPorts.h"
#include "platform/serial/SysfsTtyScan.h"
#include "testing/DataRootFixture.h"
#include "testing/FakeSysfsTree.h"
#include "testing/TempDir.h"

namespace plat {
namespace {

namespace fs = std::filesystem;
using Entry = ComPortMap::Entry;

// /sys/class/tty as the kernel shows it, under a folder of the test.
class FakeSysfs {
 public:
  // A tty; uartType is written as ttyS's "type" file when not negative.
  void Plug(const std::string& name, int uartType = -1) {
    // The folder is what makes a tty visible to the scan. Plugging a name that is already there is
    // harmless, because create_directories accepts an existing folder.
    const fs::path dir = dir_.path() / "class" / "tty" / name;
    fs::create_directories(dir);
    if (uartType >= 0) std::ofstream(dir / "type") << uartType << "\n";
  }
  void Unplug(const std::string& name) { fs::remove_all(dir_.path() / "class" / "tty" / name); }
  // Builds a new map object over the same tree on each call, so numbers that last from one refresh
  // to the next cannot come from the object itself. The "/dev" root only forms the device paths
  // here; no nodes are created under it.
  [[nodiscard]] ComPortMap Map() const { return ComPortMap({dir_.path(), "/dev"}); }
  [[nodiscard]] const fs::path& root() const { return dir_.path(); }

 private:
  nuvtest::TempDir dir_{"sysfs"};
};

class ComPortMapTest : public nuvtest::DataRootFixture {
 protected:
  // Checks with EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and so
  // need a void function.
  std::vector<Entry> Refresh() {
    std::vector<Entry> entries;
    EXPECT_EQ(sysfs_.Map().Refresh(&entries), err::Success);
    return entries;
  }
  FakeSysfs sysfs_;
};

// Numbers follow the scan order and not the order of plugging: ttyS comes before ttyACM, and that
// before ttyUSB, so ttyACM0 gets 3 and ttyUSB0 gets 4 although the USB one was plugged first. The
// empty slot ttyS1 uses up no number, which leaves 2 for ttyS2.
TEST_F(ComPortMapTest, NewDevicesGetTheLowestFreeNumbersAndKeepThem) {
  sysfs_.Plug("ttyS0", 4);
  sysfs_.Plug("ttyS1", 0);  // a slot without a UART
  sysfs_.Plug("ttyS2", 4);
  sysfs_.Plug("ttyUSB0");
  sysfs_.Plug("ttyACM0");
  sysfs_.Plug("tty1");      // consoles and the like are no serial ports
  sysfs_.Plug("ptmx");
  EXPECT_EQ(Refresh(), (std::vector<Entry>{{1, "/dev/ttyS0", true},
                                           {2, "/dev/ttyS2", true},
                                           {3, "/dev/ttyACM0", true},
                                           {4, "/dev/ttyUSB0", true}}));

  // The phone is unplugged: its number stays taken; a new adapter gets 5.
  sysfs_.Unplug("ttyACM0");
  // Number 3 belongs to the absent ttyACM0, so the lowest free number is 5 although only three
  // other devices are present.
  sysfs_.Plug("rfcomm0");
  EXPECT_EQ(Refresh(), (std::vector<Entry>{{1, "/dev/ttyS0", true},
                                           {2, "/dev/ttyS2", true},
                                           {3, "/dev/ttyACM0", false},
                                           {4, "/dev/ttyUSB0", true},
                                           {5, "/dev/rfcomm0", true}}));

  // It comes back and finds its number again.
  sysfs_.Plug("ttyACM0");
  const auto entries = Refresh();
  // Stops the test on a wrong count, since the next line indexes the third entry.
  ASSERT_EQ(entries.size(), 5u);
  EXPECT_EQ(entries[2], (Entry{3, "/dev/ttyACM0", true}));

  // Another program of the suite sees the same numbers.
  auto key = RegKey::Open(HKeyLocalMachine, ComPortMap::kKeyPath);
  // The map is stored as one text value per port, with COMn as the name and the device path as the
  // data. The tests below write this form by hand.
  EXPECT_EQ(key.GetString("COM3"), "/dev/ttyACM0");
  EXPECT_EQ(key.GetString("COM5"), "/dev/rfcomm0");
}

// Unplugging a device keeps its number, while RemoveNumber gives it up. Here 1 is freed and goes
// to ttyUSB2, and ttyUSB1 stays at 2.
TEST_F(ComPortMapTest, ANumberFreedByHandIsTheNextOneGiven) {
  sysfs_.Plug("ttyUSB0");
  sysfs_.Plug("ttyUSB1");
  (void)Refresh();
  ComPortMap map = sysfs_.Map();
  ASSERT_EQ(map.RemoveNumber(1), err::Success);
  // ttyUSB0 has to go before the next refresh: still plugged in but without a number, it would
  // sort before ttyUSB2 and take 1 back itself.
  sysfs_.Unplug("ttyUSB0");
  sysfs_.Plug("ttyUSB2");
  EXPECT_EQ(Refresh(), (std::vector<Entry>{{1, "/dev/ttyUSB2", true}, {2, "/dev/ttyUSB1", true}}));
  // A number that is not assigned and one outside the range are refused with the same error.
  EXPECT_EQ(map.RemoveNumber(7), err::FileNotFound);
  EXPECT_EQ(map.RemoveNumber(0), err::FileNotFound);
}

// Only COM2 below is a valid entry. The others break one rule each: 0 and 256 are out of range,
// COM03 has a leading zero, COM4 holds a relative path, COM5 is not text and Comment is no port
// name.
TEST_F(ComPortMapTest, WhatTheRegistryHoldsThatIsNoPortIsLeftAlone) {
  {
    auto key = RegKey::Create(HKeyLocalMachine, ComPortMap::kKeyPath);
    ASSERT_EQ(key.SetString("COM2", "/dev/ttyUSB7"), err::Success);
    ASSERT_EQ(key.SetString("COM0", "/dev/ttyUSB0"), err::Success);
    ASSERT_EQ(key.SetString("COM256", "/dev/ttyUSB0"), err::Success);
    ASSERT_EQ(key.SetString("COM03", "/dev/ttyUSB0"), err::Success);
    ASSERT_EQ(key.SetString("COM4", "relative/path"), err::Success);
    ASSERT_EQ(key.SetDword("COM5", 1), err::Success);
    ASSERT_EQ(key.SetString("Comment", "kept as it is"), err::Success);
  }
  sysfs_.Plug("ttyUSB0");
  sysfs_.Plug("ttyUSB7");
  // ttyUSB7 keeps the 2 it had in the registry. ttyUSB0 is named by three values that do not
  // count, so it is treated as new and gets 1.
  EXPECT_EQ(Refresh(), (std::vector<Entry>{{1, "/dev/ttyUSB0", true}, {2, "/dev/ttyUSB7", true}}));
  auto key = RegKey::Open(HKeyLocalMachine, ComPortMap::kKeyPath);
  // The refresh writes its own numbers beside the foreign values and neither deletes nor rewrites
  // them.
  EXPECT_EQ(key.GetString("Comment"), "kept as it is");
  EXPECT_EQ(key.GetString("COM4"), "relative/path");
}

TEST_F(ComPortMapTest, DevicesAddedByHandArePresentWhileTheirPathExists) {
  nuvtest::TempDir dir;
  const std::string device = (dir.path() / "pts-like").string();
  // Opening the stream creates the file. A plain file will do, because a device outside the
  // scanned tree counts as present when its path exists.
  std::ofstream(device) << "";
  ComPortMap map = sysfs_.Map();
  std::uint16_t number = 0;
  ASSERT_EQ(map.AddDevice(device, &number), err::Success);
  EXPECT_EQ(number, 1);
  std::uint16_t again = 0;
  // Adding a path that is already in the map succeeds and reports the number it has; it does not
  // take a second one.
  ASSERT_EQ(map.AddDevice(device, &again), err::Success);
  EXPECT_EQ(again, 1);
  EXPECT_EQ(map.AddDevice("no/absolute/path", &again), err::InvalidParameter);
  // The length of 10 keeps the null byte and the x after it in the string. Without it the string
  // would end after "/dev/tty" and be a valid absolute path.
  EXPECT_EQ(map.AddDevice(std::string("/dev/tty\0x", 10), &again), err::InvalidParameter);

  std::string found;
  ASSERT_EQ(map.PresentDevice(1, &found), err::Success);
  EXPECT_EQ(found, device);
  fs::remove(device);
  // With the file gone the port can no longer be opened by number, yet the refresh below still
  // lists it as number 1, marked absent.
  EXPECT_EQ(map.PresentDevice(1, &found), err::FileNotFound);
  EXPECT_EQ(Refresh(), (std::vector<Entry>{{1, device, false}}));
}

// The system's serial-port list as a map of value name to port name.
std::map<std::string, std::string> SerialCommValues() {
  std::map<std::string, std::string> values;
  const auto key = RegKey::Open(HKeyLocalMachine, ComPortMap::kDeviceMapPath);
  if (!key) return values;
  // The second argument is what comes back for a value that is not text, which lets the test see
  // that the DWORD "Odd" is still there.
  for (const std::string& name : key.ValueNames()) values.emplace(name, key.GetString(name, "<not text>"));
  return values;
}

// The digits in a value name come from the kernel name and the COM number from the map, so they
// need not agree: rfcomm1 is the fourth port and is listed as BTPORT1 with COM4.
TEST_F(ComPortMapTest, TheSystemPortListFollowsThePresentPorts) {
  sysfs_.Plug("ttyS0", 4);
  sysfs_.Plug("ttyACM0");
  sysfs_.Plug("ttyUSB3");
  sysfs_.Plug("rfcomm1");
  {
    // A port another part of the platform entered under a number the map
    // does not hold, and one that is no port at all.
    auto key = RegKey::Create(HKeyLocalMachine, ComPortMap::kDeviceMapPath);
    // COM9 is not in the map, so the refresh has no claim on this value and must leave it, even
    // though it looks like a port.
    ASSERT_EQ(key.SetString("\\Device\\IrDA0", "COM9"), err::Success);
    ASSERT_EQ(key.SetDword("Odd", 3), err::Success);
  }
  (void)Refresh();
  EXPECT_EQ(SerialCommValues(), (std::map<std::string, std::string>{{"\\Device\\Serial0", "COM1"},
                                                                    {"\\Device\\USBSER000", "COM2"},
                                                                    {"\\Device\\VCP3", "COM3"},
                                                                    {"\\DEVICE\\BTPORT1", "COM4"},
                                                                    {"\\Device\\IrDA0", "COM9"},
                                                                    {"Odd", "<not text>"}}));

  // Unplugged: gone from the list, its number kept; back: listed again.
  sysfs_.Unplug("ttyACM0");
  (void)Refresh();
  // The value is deleted from the list, but the map still holds number 2 for the device, which is
  // why it returns as COM2 below.
  EXPECT_FALSE(SerialCommValues().contains("\\Device\\USBSER000"));
  sysfs_.Plug("ttyACM0");
  (void)Refresh();
  EXPECT_EQ(SerialCommValues().at("\\Device\\USBSER000"), "COM2");

  // A pty added by hand is listed at once and leaves with its number.
  nuvtest::TempDir dir;
  fs::create_directories(dir.path() / "pts");
  const std::string device = (dir.path() / "pts" / "7").string();
  std::ofstream(device) << "";
  ComPortMap map = sysfs_.Map();
  std::uint16_t number = 0;
  ASSERT_EQ(map.AddDevice(device, &number), err::Success);
  // Numbers 1 to 4 are held by the scanned ports, so the added one gets 5. COM9 stands only in the
  // list and not in the map.
  EXPECT_EQ(number, 5);
  // The name is worked out through DeviceMapName because the temporary folder is part of the path
  // and differs from run to run.
  EXPECT_EQ(SerialCommValues().at(ComPortMap::DeviceMapName(device)), "COM5");
  ASSERT_EQ(map.RemoveNumber(5), err::Success);
  // RemoveNumber updates the list itself: the value is gone with no refresh in between, and the
  // foreign entry below survives that update too.
  EXPECT_FALSE(SerialCommValues().contains(ComPortMap::DeviceMapName(device)));
  EXPECT_EQ(SerialCommValues().at("\\Device\\IrDA0"), "COM9");
}

// USB ports keep their numbers by what stays of them when they are plugged
// in again (vendor, product, serial number or USB port, interface), whatever
// kernel name they come back under; ports known before identities were
// kept take theirs on the first refresh.
TEST_F(ComPortMapTest, UsbPortsKeepTheirNumbersUnderAnotherKernelName) {
  // A step gives the complete state of the bus and not a change to it, so a device left out of
  // `plugged` counts as unplugged.
  struct Step {
    std::vector<std::pair<std::string, nuvtest::FakeUsbDevice>> plugged;  // all that is plugged in
    std::vector<Entry> expected;                                          // dev paths relative to the tree
  };
  const nuvtest::FakeUsbDevice phoneA{.serial = "A1", .devicePath = "2"};
  const nuvtest::FakeUsbDevice phoneB{.serial = "B2", .devicePath = "3"};
  const nuvtest::FakeUsbDevice modemC{.vendorId = 0x22b8, .serial = "C3", .devicePath = "4"};
  // These two differ in devicePath alone, so the USB port is the only thing that can tell them
  // apart.
  const nuvtest::FakeUsbDevice noSerial2{.productId = 0x0002, .devicePath = "2"};
  const nuvtest::FakeUsbDevice noSerial3{.productId = 0x0002, .devicePath = "3"};
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> before;  // the map as an earlier version kept it
    std::vector<Step> steps;
  };
  // In the case of the two phones, phoneA has 1 and phoneB has 2. After the swap number 1 points
  // to ttyACM1 and number 2 to ttyACM0: the numbers follow the phones and the paths change. In the
  // case of another device under the old name, two entries share the path ttyACM0 for a while, and
  // only the one of the device plugged in is present.
  const std::vector<Case> cases = {
      {"plugged back while the old node was open: ttyACM1",
       {},
       {{{{"ttyACM0", phoneA}}, {{1, "ttyACM0", true}}},
        {{{"ttyACM1", phoneA}}, {{1, "ttyACM1", true}}},
        {{{"ttyACM0", phoneA}}, {{1, "ttyACM0", true}}}}},
      {"two phones plugged in the other order",
       {},
       {{{{"ttyACM0", phoneA}, {"ttyACM1", phoneB}}, {{1, "ttyACM0", true}, {2, "ttyACM1", true}}},
        {{{"ttyACM0", phoneB}, {"ttyACM1", phoneA}}, {{1, "ttyACM1", true}, {2, "ttyACM0", true}}}}},
      {"devices without serial numbers, by their USB port",
       {},
       {{{{"ttyUSB0", noSerial2}, {"ttyUSB1", noSerial3}}, {{1, "ttyUSB0", true}, {2, "ttyUSB1", true}}},
        {{{"ttyUSB0", noSerial3}, {"ttyUSB1", noSerial2}}, {{1, "ttyUSB1", true}, {2, "ttyUSB0", true}}}}},
      {"another device under the old name has a number of its own",
       {},
       {{{{"ttyACM0", phoneA}}, {{1, "ttyACM0", true}}},
        {{{"ttyACM0", modemC}}, {{1, "ttyACM0", false}, {2, "ttyACM0", true}}},
        {{{"ttyACM0", modemC}, {"ttyACM1", phoneA}}, {{1, "ttyACM1", true}, {2, "ttyACM0", true}}}}},
      {"a map kept by kernel names alone",
       {{"COM3", "ttyACM0"}},
       {{{{"ttyACM0", phoneA}}, {{3, "ttyACM0", true}}},
        {{{"ttyACM2", phoneA}}, {{3, "ttyACM2", true}}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // gtest sets the fixture up once per test and not once per case. Doing it by hand keeps
    // numbers of one case out of the next; the last SetUp is matched by gtest's own TearDown.
    TearDown();
    SetUp();
    nuvtest::FakeSysfsTree tree;
    const fs::path dev = tree.Options().devRoot;
    if (!c.before.empty()) {
      auto key = RegKey::Create(HKeyLocalMachine, ComPortMap::kKeyPath);
      // Seeds the registry with paths alone and nothing about the USB device. The first refresh
      // must keep number 3 and learn the device, or the second step could not find it again under
      // ttyACM2.
      for (const auto& [port, tty] : c.before) ASSERT_EQ(key.SetString(port, (dev / tty).string()), err::Success);
    }
    std::vector<std::string> present;
    for (const Step& step : c.steps) {
      // Everything of the step before is removed before anything is added, so that a reused name
      // such as ttyACM0 does not keep attributes of the device that had it.
      for (const std::string& tty : present) tree.Remove(tty);
      present.clear();
      for (const auto& [tty, usb] : step.plugged) {
        tree.AddUsbSerial(tty, usb);
        present.push_back(tty);
      }
      std::vector<Entry> expected;
      // Works on a copy, since the steps are const, and puts the tree's device root in front of
      // the short name.
      for (Entry e : step.expected) {
        e.device = (dev / e.device).string();
        expected.push_back(e);
      }
      // A new object for each step, so what ties a device to its number has to come from the
      // stored data.
      ComPortMap map(tree.Options());
      std::vector<Entry> entries;
      ASSERT_EQ(map.Refresh(&entries), err::Success);
      EXPECT_EQ(entries, expected) << "with " << step.plugged.front().first << " first";
      // The port a program opens is the device now under that number.
      for (const Entry& e : expected) {
        std::string device;
        // An absent entry cannot be opened, and its old path may by now belong to another number:
        // with modemC under ttyACM0, that path leads to 2 and not to 1.
        if (!e.present) continue;
        EXPECT_EQ(map.PresentDevice(e.number, &device), err::Success);
        EXPECT_EQ(device, e.device);
        EXPECT_EQ(map.AssignedNumber(e.device), e.number) << e.device;
      }
    }
  }
}

TEST(ComPortMapNames, DeviceMapNamesFollowTheKindOfDevice) {
  // A known prefix followed by digits gives a name of that kind; USBSER pads to three digits, so 0
  // becomes 000 and 1234 stays. Anything else, also a known prefix with no number after it, takes
  // the path without "/dev/" or the leading slash and turns the other slashes into underscores.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"/dev/ttyS0", "\\Device\\Serial0"},      {"/dev/ttyS12", "\\Device\\Serial12"},
      {"/dev/ttyACM0", "\\Device\\USBSER000"},  {"/dev/ttyACM1234", "\\Device\\USBSER1234"},
      {"/dev/ttyUSB2", "\\Device\\VCP2"},       {"/dev/rfcomm0", "\\DEVICE\\BTPORT0"},
      {"/dev/pts/3", "\\Device\\pts_3"},        {"/tmp/sim/port", "\\Device\\tmp_sim_port"},
      {"/dev/ttyACMx", "\\Device\\ttyACMx"},    {"/dev/ttyUSB", "\\Device\\ttyUSB"},
  };
  for (const auto& [device, name] : cases) EXPECT_EQ(ComPortMap::DeviceMapName(device), name) << device;
}

TEST_F(ComPortMapTest, WhenAllNumbersAreTakenNewDevicesWait) {
  ComPortMap::Assignments taken;
  for (std::uint16_t n = 1; n <= kMaxComNumber; ++n) taken.emplace(n, "/dev/x" + std::to_string(n));
  // AssignNumbers returns only the new assignments, so an empty result means that the device got
  // no number.
  EXPECT_TRUE(ComPortMap::AssignNumbers(taken, {"/dev/ttyUSB9"}).empty());
  taken.erase(200);
  taken.erase(3);
  // The free numbers are handed out from the lowest up, in the order of the devices: /dev/a gets 3
  // and /dev/b gets 200. Nothing is left for /dev/c, which is missing from the result and is not
  // an error.
  EXPECT_EQ(ComPortMap::AssignNumbers(taken, {"/dev/a", "/dev/b", "/dev/c"}),
            (ComPortMap::Assignments{{3, "/dev/a"}, {200, "/dev/b"}}));
}

TEST_F(ComPortMapTest, TheEnvironmentChoosesTheRootsOfOpenComPort) {
  setenv("NUV_SYSFS_ROOT", sysfs_.root().c_str(), 1);
  sysfs_.Plug("ttyUSB0");  // listed, but no such node under /dev
  const auto present = PresentComPorts();
  // Unset before the ASSERT, which leaves the test when it fails and would otherwise leave the
  // variable set for later tests in the process.
  unsetenv("NUV_SYSFS_ROOT");
  ASSERT_EQ(present, (std::vector<std::uint16_t>{1}));
  setenv("NUV_SYSFS_ROOT", sysfs_.root().c_str(), 1);
  // Points the device root to a folder that does not exist, so that a real ttyUSB0 on the test
  // machine cannot be opened by accident.
  setenv("NUV_DEV_ROOT", "/nonexistent-dev", 1);
  EXPECT_EQ(OpenComPort(1), nullptr);
  EXPECT_EQ(LastError(), err::FileNotFound);
  unsetenv("NUV_SYSFS_ROOT");
  unsetenv("NUV_DEV_ROOT");
}

TEST(SysfsTtyScanTest, NamesAndOrder) {
  struct Case {
    const char* name;
    bool serial;
  };
  // A known prefix must be followed by digits and nothing else: "ttyS" has none, and "ttyUSB-1"
  // has a sign.
  const Case cases[] = {{"ttyS0", true},   {"ttyS31", true}, {"ttyUSB12", true}, {"ttyACM0", true},
                        {"rfcomm3", true}, {"ttyS", false},  {"tty0", false},    {"ttySx", false},
                        {"ttyUSB-1", false}, {"console", false}, {"ttyprintk", false}};
  for (const Case& c : cases) EXPECT_EQ(IsSerialTtyName(c.name), c.serial) << c.name;
  // Numbers are compared as numbers; as text, ttyS10 would come before ttyS2. The next three lines
  // fix the order of the kinds, which decides who gets the lower COM number.
  EXPECT_TRUE(SerialTtyBefore("ttyS2", "ttyS10"));
  EXPECT_TRUE(SerialTtyBefore("ttyS10", "ttyACM0"));
  EXPECT_TRUE(SerialTtyBefore("ttyACM3", "ttyUSB0"));
  EXPECT_TRUE(SerialTtyBefore("ttyUSB9", "rfcomm0"));
  // A name does not come before itself, as std::sort requires of a comparison.
  EXPECT_FALSE(SerialTtyBefore("ttyUSB1", "ttyUSB1"));
}

}  // namespace
}  // namespace plat
