// Our phone book and the real gammu command (a phone tool written by others,
// run as a separate process) read the same simulated phone of 250 entries
// behind a real pty, and must see the same names and numbers at the same
// positions.
//
// gammu is a Debian package the set-up installs; without it this test fails.
#include "phonemanager/access/phonebook/GSMPhoneBookGeneric.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "phonemanager/access/tests/TransportFixture.h"
#include "phonemanager/access/transport/SerialChannel.h"
#include "platform/serial/ComPortMap.h"
#include "platform/text/Conversion.h"
#include "platform/text/Unicode.h"
#include "testing/DataRootFixture.h"
#include "testing/TempDir.h"
#include "testing/phonesim/PhonePty.h"
#include "testing/phonesim/PhoneSim.h"
#include "testing/tests/ChildProcess.h"

namespace dravinsel {
namespace {

constexpr const char* kGammu = "/usr/bin/gammu";
constexpr int kGammuTimeoutMs = 120'000;
constexpr int kEntries = 250;

// The names and numbers of the phone: accents of the ANSI page, both kinds
// of number, a few empty positions.
nuvtest::PhoneState TwoHundredFiftyEntries() {
  static const char* const kNames[] = {"Müller", "Åsa", "Renée", "Øystein", "Zoë", "Ñoño", "Straße", "Jürgen", "Ana", "Ève"};
  nuvtest::PhoneState state;
  nuvtest::PhoneBook* sim = state.FindPhoneBook("SM");
  sim->size = kEntries;
  for (int i = 1; i <= kEntries; ++i) {
    if (i % 50 == 25) continue;  // an empty position now and then
    const std::string number = i % 2 == 0 ? "+4930" + std::to_string(100000 + i) : "030" + std::to_string(20000 + i);
    sim->entries[i] = {number, std::string(kNames[i % 10]) + " " + std::to_string(i)};
  }
  return state;
}

struct Seen {
  std::string number;
  std::string name;  // UTF-8
  friend bool operator==(const Seen&, const Seen&) = default;
};

// gammu's "Memory SM, Location N" blocks.
std::map<int, Seen> GammuEntries(const std::string& output) {
  std::map<int, Seen> entries;
  Seen* current = nullptr;
  std::istringstream in(output);
  const auto value = [](const std::string& line) {
    std::string v = line.substr(line.find(" : ") + 3);
    if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
    return v;
  };
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.starts_with("Memory SM, Location ")) {
      current = &entries[std::stoi(line.substr(20))];
    } else if (current && line.starts_with("General number") && line.find(" : ") != std::string::npos) {
      current->number = value(line);
    } else if (current && line.starts_with("Name ") && line.find(" : ") != std::string::npos) {
      current->name = value(line);
    }
  }
  return entries;
}

int PhonebookGammuCollect(const PhoneBookEntry& entry, void* context) {
  (*static_cast<std::map<int, Seen>*>(context))[entry.index] = {entry.number,
                                                                plat::WideToUtf8(plat::AnsiToWide(entry.text))};
  return 1;
}

class PhoneBookGammuTest : public nuvtest::DataRootFixture {
 protected:
  void SetUp() override {
    DataRootFixture::SetUp();
    setenv("NUV_SYSFS_ROOT", noDevices_.path().c_str(), 1);
  }
  void TearDown() override {
    unsetenv("NUV_SYSFS_ROOT");
    DataRootFixture::TearDown();
  }
  nuvtest::TempDir noDevices_{"sysfs"};
};

TEST_F(PhoneBookGammuTest, GammuAndWeReadTheSameNamesAndNumbers) {
  ASSERT_EQ(::access(kGammu, X_OK), 0) << "gammu is missing: the set-up installs the Debian package gammu";
  const nuvtest::PhoneState state = TwoHundredFiftyEntries();
  nuvtest::PhoneSim phone(state);
  nuvtest::PhonePty pty(phone);

  std::map<int, Seen> ours;
  {
    transporttest::TraceCapture trace(dataRoot());
    plat::ComPortMap map;
    std::uint16_t com = 0;
    ASSERT_EQ(map.AddDevice(pty.slavePath(), &com), plat::err::Success);
    CSerialChannel serial(trace.client(), com);
    ASSERT_EQ(serial.IsOpen(), 1);
    GSMPhoneBook_Generic book(&serial);
    ASSERT_EQ(book.SelectStorage(phonebook::kStorageSim), 1);
    ASSERT_EQ(book.GetLimits(nullptr, nullptr, nullptr, nullptr), 1);
    ASSERT_EQ(book.ReadAll(&PhonebookGammuCollect, &ours, -1, -1), 1);
  }

  nuvtest::TempDir dir("gammupb");
  std::ofstream(dir / "gammurc") << "[gammu]\ndevice = " << pty.slavePath() << "\nconnection = at\n";
  phonesimtest::ChildProcess gammu({kGammu, "-c", (dir / "gammurc").string(), "getallmemory", "SM"},
                                   {"LC_ALL=C.UTF-8", "HOME=" + dir.path().string()});
  gammu.CloseInput();
  const std::string output = gammu.ReadAll(kGammuTimeoutMs);
  EXPECT_EQ(gammu.Wait(5000), 0) << output;
  const std::map<int, Seen> theirs = GammuEntries(output);

  std::map<int, Seen> held;
  for (const auto& [index, entry] : state.phoneBooks[0].entries) held[index] = {entry.number, entry.text};
  EXPECT_EQ(held.size(), 245u);
  EXPECT_EQ(theirs, held) << output.substr(0, 2000);
  EXPECT_EQ(ours, theirs);
}

}  // namespace
}  // namespace dravinsel
