// The demonstration phone and its settings file: first use, identity and
// state, phone-book entries, messages stored, read, sent and deleted, the
// file edited or damaged by hand, and the file read back by Python's
// configparser as an independent reader.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "phonemanager/access/device/VirtualPhoneDevice.h"
#include "phonemanager/access/device/VirtualPhoneMessage.h"
#include "phonemanager/access/tests/DeviceTestSupport.h"
#include "phonemanager/access/text/RawMessageRecord.h"
#include "phonemanager/data/text/DateText.h"
#include "platform/clock/Clock.h"
#include "platform/clock/SystemTime.h"
#include "platform/text/Format.h"
#include "testing/DataRootFixture.h"
#include "testing/VirtualTime.h"

namespace dravinsel {
namespace {

using devtest::NewMessage;
using devtest::IniEntry;
using devtest::ProfileKey;
using devtest::ReadEntries;

// Members are built in declaration order and destroyed in reverse, and the fixture relies on both:
// folder_ is derived from root_, owner_ from folder_, and device_ goes first at the end, while the
// owner whose address Open() gave it still exists. Tests share nothing, since gtest builds a new
// fixture for each.
class VirtualPhoneTest : public ::testing::Test {
 protected:
  // Runs after the member initialisers, so folder_ is already set. The folder has to exist before
  // a test body starts, because some tests write a profile's file into it before they open the
  // profile.
  VirtualPhoneTest() { std::filesystem::create_directories(folder_); }

  [[nodiscard]] std::filesystem::path Ini(int profile) const {
    return folder_ / CVirtualPhoneDevice::IniFileName(profile);
  }
  // Stands for the start of a session. Tests call it again on the same profile after changing the
  // sizes or removing the file, and expect the file to be filled in once more.
  void Open(int profile) { device_.SetProfile(&owner_, profile); }
  // Writes the sizes into the profile's registry key, before the Open() that should see them. A
  // failed ASSERT leaves this helper but not the calling test, which goes on with the failure
  // recorded.
  void SetMemorySizes(int profile, int phoneBookSim, int phoneBookPhone, int smsSim, int smsPhone) {
    auto key = ProfileKey(profile);
    ASSERT_EQ(key.SetDword("MemTelSIM", phoneBookSim), plat::err::Success);
    ASSERT_EQ(key.SetDword("MemTelPhone", phoneBookPhone), plat::err::Success);
    ASSERT_EQ(key.SetDword("MemSmsSIM", smsSim), plat::err::Success);
    ASSERT_EQ(key.SetDword("MemSmsPhone", smsPhone), plat::err::Success);
  }
  // Gives the text as the file holds it, with message escapes still in place; the tests expect an
  // absent key to read as an empty string.
  [[nodiscard]] std::string Value(std::string_view section, std::string_view key) {
    return device_.ReadIniString(section, key);
  }
  // A message stored through the device, as the document hands it over.
  void Store(int preference, const std::string& text = "Hello", int action = msgaction::kStore) {
    // The result 1 does not prove that anything was stored, as a full memory gives 1 too. The
    // cleared pending action is the proof, and the status text id in the failure output tells why
    // it was refused.
    CMessageRecord message = NewMessage(action, preference, text);
    ASSERT_EQ(device_.ProcessMessage(&message), 1);
    ASSERT_EQ(message.pendingAction, msgaction::kNone) << "status text " << message.statusTextId;
  }

  nuvtest::ScopedDataRoot root_;
  nuvtest::VirtualTimeScope time_;  // the device's pauses take no real time
  std::filesystem::path folder_ = root_.root() / "appdata";
  devtest::FakeSyncManager owner_{folder_};
  // Declared last so that it is destroyed before owner_, to which it was given a pointer.
  CVirtualPhoneDevice device_{nullptr};
};

// The first opening of profile 3 must leave the same identity in three places: the getters'
// answers, the Identification section and the profile's registry key. Serial and subscriber carry
// the profile number padded to eight digits, so 3 gives SN:00000003.
TEST_F(VirtualPhoneTest, ANewProfileGetsTheDemonstrationIdentityInItsFileAndSection) {
  Open(3);
  ASSERT_TRUE(std::filesystem::exists(Ini(3)));
  EXPECT_EQ(device_.GetIniPath(), Ini(3));
  struct Case {
    // A pointer to a member of the base class; applied to device_ it calls the device's own
    // override where the getter is virtual.
    int (CPhoneDevice::*get)(std::string&);
    const char* iniKey;
    const char* registryKey;
    const char* value;
  };
  const std::vector<Case> cases{
      {&CPhoneDevice::GetManufacturer, "Manufacturer", "ProfileManufacturer", "Velmoran"},
      {&CPhoneDevice::GetModel, "Model", "ProfileModel", "Virtual Phone"},
      {&CPhoneDevice::GetRevision, "Revision", "ProfileRevision", "V 1.0"},
      {&CPhoneDevice::GetSerialNumber, "Serial", "ProfileSerial", "SN:00000003"},
      {&CPhoneDevice::GetSubscriber, "Subscriber", "ProfileSubscriber", "SB:00000003"},
      {&CPhoneDevice::GetOperator, "Operator", "ProfileOperator", "GSM"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.iniKey);
    std::string text;
    EXPECT_EQ((device_.*c.get)(text), 1);
    EXPECT_EQ(text, c.value);
    EXPECT_EQ(Value("Identification", c.iniKey), c.value);
    EXPECT_EQ(ProfileKey(3).GetString(c.registryKey), c.value);
  }
  // Codes 0 to 3 are answered from the State section, with 2 for the battery level. The codes on
  // either side of that range, -1 and 4, must give -1, which differs from a real value of 0.
  const std::vector<std::pair<int, int>> state{{0, 1}, {1, 4}, {2, 100}, {3, 0}, {4, -1}, {-1, -1}};
  for (const auto& [code, answer] : state) EXPECT_EQ(device_.GetExtendedInfo(code), answer) << code;
  // Init=1 marks a section as filled. A later opening then leaves the section alone, even where
  // values are missing from it, so each of the two sections carries its own mark.
  EXPECT_EQ(device_.ReadIniInt("State", "Init", 0), 1);
  EXPECT_EQ(device_.ReadIniInt("Identification", "Init", 0), 1);
}

TEST_F(VirtualPhoneTest, AProfileThatIsNotVirtualHasNoFileAndAnswersDefaults) {
  // Has to be set before Open(), because the owner is what tells the device whether a profile is a
  // real phone.
  owner_.realProfiles = {2};
  Open(2);
  EXPECT_TRUE(device_.GetIniPath().empty());
  EXPECT_TRUE(std::filesystem::is_empty(folder_));
  // Starts with old content to show that the getter clears the string. It still returns 1, so a
  // caller sees an empty identity and not an error.
  std::string text = "stale";
  EXPECT_EQ(device_.GetManufacturer(text), 1);
  EXPECT_EQ(text, "");
  EXPECT_EQ(device_.GetExtendedInfo(2), 0);
  EXPECT_FALSE(ProfileKey(2).HasValue("ProfileManufacturer"));
  const std::string name = "Alice", number = "123";
  EXPECT_EQ(device_.WritePhoneBookEntry(1, 1, &name, &number), 0);
  EXPECT_EQ(device_.WriteIniString("State", "Battery", "5"), 0);
  // One string serves for both name and number, which is fine here because just the refusal is
  // checked.
  EXPECT_EQ(device_.ReadPhoneBookEntry(1, 1, text, text), 0);
  EXPECT_TRUE(std::filesystem::is_empty(folder_));
  device_.SetProfile(nullptr, 2);  // no owner at all
  EXPECT_TRUE(device_.GetIniPath().empty());
}

TEST_F(VirtualPhoneTest, MemorySizesComeFromTheProfile) {
  // No sizes are in the registry yet, so the defaults apply: 100 phone-book places and 10 message
  // places in each memory.
  Open(1);
  EXPECT_EQ(device_.GetMemoryInfo(0), 100);
  EXPECT_EQ(device_.GetMemoryInfo(2), 100);
  EXPECT_EQ(device_.GetMemoryInfo(4), 10);
  EXPECT_EQ(device_.GetMemoryInfo(6), 10);
  SetMemorySizes(1, 50, 60, 5, 6);
  // Opened again after the change, so the test does not depend on a running session noticing new
  // sizes.
  Open(1);
  // Even codes 0 to 6 give the sizes in the order SIM phone book, phone's phone book, SIM
  // messages, phone messages. The odd codes between them and values outside the range give -1, not
  // 0, which could be mistaken for a memory without places.
  const std::vector<std::pair<int, int>> cases{{0, 50}, {1, -1}, {2, 60}, {3, -1}, {4, 5}, {5, -1},
                                               {6, 6},  {7, -1}, {16, -1}, {-1, -1}};
  for (const auto& [code, answer] : cases) EXPECT_EQ(device_.GetMemoryInfo(code), answer) << code;
}

TEST_F(VirtualPhoneTest, PhoneBookEntries) {
  // Three SIM places and four phone places make index 3 in memory 1 and index 4 in memory 2 the
  // last valid ones, and both are written below.
  SetMemorySizes(1, 3, 4, 10, 10);
  Open(1);
  const std::string alice = "Alice", aliceNumber = "+33611111111", bobNumber = "0622222222";
  EXPECT_EQ(device_.WritePhoneBookEntry(1, 1, &alice, &aliceNumber), 1);
  // A null name is allowed and stores the number alone; reading the entry back then gives the
  // number in both strings.
  EXPECT_EQ(device_.WritePhoneBookEntry(1, 3, nullptr, &bobNumber), 1);
  EXPECT_EQ(device_.WritePhoneBookEntry(2, 4, &alice, &bobNumber), 1);
  std::string name, number;
  EXPECT_EQ(device_.ReadPhoneBookEntry(1, 1, name, number), 1);
  EXPECT_EQ(name, "Alice");
  EXPECT_EQ(number, "+33611111111");
  EXPECT_EQ(device_.ReadPhoneBookEntry(1, 3, name, number), 1);
  EXPECT_EQ(name, "0622222222") << "an entry without a name shows its number";
  EXPECT_EQ(device_.ReadPhoneBookEntry(1, 2, name, number), 0) << "an empty place";

  // A name the file cannot hold as it is is refused whole: the number that
  // was there stays with its name.
  const std::string tabbed = "Al\tice", other = "999";
  // The number is valid and the name alone is bad. The two lie under separate keys, so both must
  // be checked before either is changed, or Alice would end up with 999.
  EXPECT_EQ(device_.WritePhoneBookEntry(1, 1, &tabbed, &other), 0);
  EXPECT_EQ(device_.ReadPhoneBookEntry(1, 1, name, number), 1);
  EXPECT_EQ(name, "Alice");
  EXPECT_EQ(number, "+33611111111");

  EXPECT_EQ(device_.DeletePhoneBookEntry(1, 1), 1);
  EXPECT_EQ(device_.ReadPhoneBookEntry(1, 1, name, number), 0);
  EXPECT_EQ(Value("PhoneBook_SIM", "Name_1"), "");
  EXPECT_EQ(device_.ReadPhoneBookEntry(1, 3, name, number), 1) << "the other entries stay";

  // Index 0 empties a whole memory and only that one.
  EXPECT_EQ(device_.DeletePhoneBookEntry(1, 0), 1);
  EXPECT_EQ(device_.ReadPhoneBookEntry(1, 3, name, number), 0);
  // The phone's entry was written with the same name as the SIM's first one, but it lies in
  // another section and must outlive the emptying of memory 1.
  EXPECT_EQ(device_.ReadPhoneBookEntry(2, 4, name, number), 1);
}

TEST_F(VirtualPhoneTest, IndexesOutsideTheMemoryAreRefused) {
  // Four different sizes, so that a check made against the wrong memory or the wrong kind of entry
  // shows up. Index 3 of memory 1 is a phone-book place but no message place (3 against 2), and
  // index 5 of memory 2 is the reverse (4 against 5).
  SetMemorySizes(1, 3, 4, 2, 5);
  Open(1);
  struct Case {
    int memory, index;
    bool phoneBook, message;
  };
  const std::vector<Case> cases{
      {1, 1, true, true},   {1, 2, true, true},    {1, 3, true, false}, {1, 4, false, false},
      {2, 4, true, true},   {2, 5, false, true},   {2, 6, false, false}, {1, 0, false, false},
      {1, -1, false, false}, {0, 1, false, false}, {3, 1, false, false}, {-2, 1, false, false},
  };
  const std::string name = "N", number = "1";
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "memory " << c.memory << " index " << c.index);
    EXPECT_EQ(device_.IsValidPhoneBookIndex(c.memory, c.index), c.phoneBook ? 1 : 0);
    EXPECT_EQ(device_.IsValidMessageIndex(c.memory, c.index), c.message ? 1 : 0);
    // Whole bytes are compared, not entries, so a refused call may not even rewrite the file in
    // another layout.
    const auto before = devtest::ReadBytes(Ini(1));
    if (!c.phoneBook) {
      EXPECT_EQ(device_.WritePhoneBookEntry(c.memory, c.index, &name, &number), 0);
      // Index 0 is left out because deleting it is a valid request that empties the whole memory.
      if (c.index > 0) {
        EXPECT_EQ(device_.DeletePhoneBookEntry(c.memory, c.index), 0);
      }
      EXPECT_EQ(devtest::ReadBytes(Ini(1)), before) << "nothing written";
    }
    RawMessageRecord message;
    // Valid places are not read here: they are all empty and would give 0 as well, which proves
    // nothing about the range check.
    if (!c.message) {
      EXPECT_EQ(device_.ReadMessage(c.memory, c.index, message), 0);
    }
  }
}

TEST_F(VirtualPhoneTest, MessageTextsAndNumbersKeepEveryCharacter) {
  SetMemorySizes(1, 10, 10, 10, 10);
  Open(1);
  // Picked to break a line of four fields separated by semicolons: a semicolon in text or number,
  // line ends, blanks at either end, a text that looks like a section, and bytes above 0x7F. The
  // literal "=3B" must come back as those three characters, so the equals sign itself has to be
  // escaped.
  const std::vector<std::pair<std::string, std::string>> cases{
      {"Meet at 5;bring cake", "+33612345678"},
      {"a=b ; c==d", "0612;345"},  // a number must not split the fields either
      {"two\r\nlines", "12 34 56"},
      {"\ttab and  blanks ", "#31#0612"},
      {" leading blank", "*100#"},
      {"100% =3B \xE9t\xE9 \x80", "+1"},
      {"[section]\nkey=value", "+44"},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    CMessageRecord message = NewMessage(msgaction::kStore, msgpreference::kSimOnly, cases[i].first, cases[i].second);
    ASSERT_EQ(device_.ProcessMessage(&message), 1);
    // The memory starts empty and the first free place is taken each time, so case 0 lands at
    // index 1 and case 6 at index 7.
    ASSERT_EQ(message.position, static_cast<int>(i + 1));
  }
  // The first text shows the escape in the file itself.
  const std::string stored = Value("SMS_SIM", "1");
  // The four fields are status, time, number and text. In the text a blank becomes =20 and the
  // semicolon =3B, so splitting the line at semicolons still gives exactly four parts.
  EXPECT_EQ(stored, "2;" + FormatDateTime14(devtest::kMessageTime) + ";+33612345678;Meet=20at=205=3Bbring=20cake");
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(i);
    RawMessageRecord message;
    ASSERT_EQ(device_.ReadMessage(1, static_cast<int>(i + 1), message), 1);
    EXPECT_EQ(message.text, cases[i].first);
    EXPECT_EQ(message.textLength, cases[i].first.size());
    EXPECT_EQ(message.number, cases[i].second);
    EXPECT_EQ(message.status, msgtype::kStoredUnsent);
    EXPECT_EQ(message.memory, 1);
    EXPECT_EQ(message.index, i + 1);
    EXPECT_EQ(message.time, plat::FileTimeFromUnix(devtest::kMessageTime));
  }
  // And the file still has one line per message: nothing added keys.
  EXPECT_EQ(ReadEntries(Ini(1)).size(), 12 + cases.size());
}

TEST_F(VirtualPhoneTest, ReadingAMessageCutsWhatTheRecordCannotHold) {
  Open(1);
  const std::string longNumber(40, '1');
  const std::string longText(400, 'x');
  // Written straight into the file, past ProcessMessage(), to get a line longer than a record can
  // take. Reading must still succeed and cut both fields, with textLength giving the length after
  // the cut.
  ASSERT_EQ(device_.WriteIniString("SMS_Phone", "3", FormatVirtualMessage(3, 1709298000, longNumber, longText)), 1);
  RawMessageRecord message;
  ASSERT_EQ(device_.ReadMessage(2, 3, message), 1);
  EXPECT_EQ(message.number, std::string(RawMessageRecord::kMaxNumber, '1'));
  EXPECT_EQ(message.text, std::string(RawMessageRecord::kMaxText, 'x'));
  EXPECT_EQ(message.textLength, RawMessageRecord::kMaxText);
  EXPECT_EQ(message.status, 3);
  EXPECT_EQ(device_.ReadMessage(2, 4, message), 0) << "an empty place";
  // The default size is 10, so 11 is out of range. It gives the same 0 as the empty place above,
  // and the result alone does not tell a caller which of the two it was.
  EXPECT_EQ(device_.ReadMessage(2, 11, message), 0) << "beyond the memory";
}

// The two "then" preferences fall back to the other memory when the first is full, while kSimOnly
// does not. A value outside the named ones goes to the phone: 3 with a full phone is refused
// although the SIM has room.
TEST_F(VirtualPhoneTest, MemoryPreferenceChoosesWhereAMessageIsStored) {
  struct Case {
    int preference;
    bool simFull, phoneFull;
    int memory;  // 0: refused with "Memory full"
  };
  const std::vector<Case> cases{
      {msgpreference::kSimThenPhone, false, false, 1}, {msgpreference::kSimThenPhone, true, false, 2},
      {msgpreference::kSimThenPhone, true, true, 0},   {msgpreference::kPhoneThenSim, false, false, 2},
      {msgpreference::kPhoneThenSim, false, true, 1},  {msgpreference::kSimOnly, false, false, 1},
      {msgpreference::kSimOnly, true, false, 0},       {3, false, false, 2},
      {3, false, true, 0},                             {-7, false, false, 2},
  };
  int profile = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "preference " << c.preference << " SIM full " << c.simFull
                                      << " phone full " << c.phoneFull);
    ++profile;
    // Two message places per memory, so the two entries written below fill one. Each case takes a
    // new profile and with it a file of its own, so nothing is left over from the case before.
    SetMemorySizes(profile, 10, 10, 2, 2);
    Open(profile);
    for (int i = 1; i <= 2; ++i) {
      if (c.simFull) {
        // The time field is left empty on purpose: a place counts as taken because something is
        // there, not because the message is complete.
        ASSERT_EQ(device_.WriteIniString("SMS_SIM", std::to_string(i), "2;;1;old"), 1);
      }
      if (c.phoneFull) {
        ASSERT_EQ(device_.WriteIniString("SMS_Phone", std::to_string(i), "2;;1;old"), 1);
      }
    }
    const auto before = ReadEntries(Ini(profile));
    CMessageRecord message = NewMessage(msgaction::kStore, c.preference);
    // Gives 1 for a refused message too; the outcome is in the record. Refusal leaves the action
    // pending and the memory unset, so the same record can be processed again once there is room.
    EXPECT_EQ(device_.ProcessMessage(&message), 1);
    if (c.memory == 0) {
      EXPECT_EQ(message.statusTextId, devtext::kMemoryFull);
      EXPECT_EQ(message.pendingAction, msgaction::kStore) << "the message still waits to be stored";
      EXPECT_EQ(message.memory, msgmemory::kNone);
      EXPECT_EQ(ReadEntries(Ini(profile)), before) << "nothing written";
      continue;
    }
    EXPECT_EQ(message.statusTextId, 0);
    EXPECT_EQ(message.memory, c.memory);
    EXPECT_EQ(message.position, 1);
    EXPECT_EQ(message.pendingAction, msgaction::kNone);
    EXPECT_EQ(message.status, msgtype::kStoredUnsent);
    RawMessageRecord read;
    EXPECT_EQ(device_.ReadMessage(c.memory, 1, read), 1);
    EXPECT_EQ(read.text, "Hello");
  }
}

TEST_F(VirtualPhoneTest, EveryPendingActionIsCompletedLocally) {
  struct Case {
    const char* name;
    int action;
    int memory, position;  // of the record before
    // The fields are status, pending action, memory, position and status text id. "Store and send"
    // expects {3, 0, 1, 1, 0}: sent, nothing pending, SIM, index 1, no status text.
    devtest::MessageFields after;
    std::optional<std::string> storedAt1;  // the SIM's index 1 afterwards (status field)
    bool storedAt2;                        // the SIM's index 2 still there
  };
  // The SIM holds messages at 2 and 3 before each case; index 1 is free.
  const std::vector<Case> cases{
      {"send and keep", msgaction::kSendAndKeep, 0, -1, {3, 0, 0, -1, 0}, std::nullopt, true},
      {"send", msgaction::kSend, 0, -1, {3, msgaction::kDone, 0, -1, 0}, std::nullopt, true},
      {"store and send", msgaction::kStoreAndSend, 0, -1, {3, 0, 1, 1, 0}, "3", true},
      {"store", msgaction::kStore, 0, -1, {2, 0, 1, 1, 0}, "2", true},
      {"draft", 5, 0, -1, {-1, 0, 0, -1, devtext::kFunctionNotImplemented}, std::nullopt, true},
      {"delete from the phone", msgaction::kDeleteFromPhone, 1, 2, {-1, 0, 0, -1, 0}, std::nullopt, false},
      {"delete", msgaction::kDelete, 1, 2, {-1, msgaction::kDone, 1, 2, 0}, std::nullopt, false},
      // A record with no place of its own deletes nothing (the memory stays whole).
      {"delete, no index", msgaction::kDelete, 1, -1, {-1, msgaction::kDone, 1, -1, 0}, std::nullopt, true},
      {"delete, index 0", msgaction::kDeleteFromPhone, 1, 0, {-1, 0, 0, -1, 0}, std::nullopt, true},
  };
  int profile = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Open(++profile);
    // With 2 and 3 taken and 1 free, a stored message has to fill the gap at 1. Code that appended
    // after the last message would put it at 4 and fail.
    ASSERT_EQ(device_.WriteIniString("SMS_SIM", "2", "3;20240101120000;+1;two"), 1);
    ASSERT_EQ(device_.WriteIniString("SMS_SIM", "3", "3;20240101120000;+1;three"), 1);
    CMessageRecord message = NewMessage(c.action, msgpreference::kSimOnly);  // status -1: newly composed
    message.memory = c.memory;
    message.position = c.position;
    EXPECT_EQ(device_.ProcessMessage(&message), 1);
    // Some actions with the same effect on the file leave different records. kSend and kDelete end
    // in kDone, and kDelete keeps memory and position, while kSendAndKeep and kDeleteFromPhone end
    // with nothing pending and the latter clears the place.
    EXPECT_EQ(devtest::FieldsOf(message), c.after);
    const std::string at1 = Value("SMS_SIM", "1");
    if (c.storedAt1) {
      EXPECT_EQ(at1.substr(0, 2), *c.storedAt1 + ";");
    } else {
      EXPECT_EQ(at1, "");
    }
    EXPECT_EQ(!Value("SMS_SIM", "2").empty(), c.storedAt2);
    // No case aims at index 3, so its line must come through unchanged. This catches a delete that
    // empties the whole memory when the record's position is 0 or -1.
    EXPECT_EQ(Value("SMS_SIM", "3"), "3;20240101120000;+1;three");
  }
}

TEST_F(VirtualPhoneTest, AFailedWriteKeepsThePendingAction) {
  Open(1);
  // The folder goes away: the file can no longer be written.
  std::filesystem::remove_all(folder_);
  // Storing fails here, so the sending half must not be reported as done either: the whole action
  // stays pending and the record gets no place.
  CMessageRecord store = NewMessage(msgaction::kStoreAndSend);
  EXPECT_EQ(device_.ProcessMessage(&store), 1);
  EXPECT_EQ(store.pendingAction, msgaction::kStoreAndSend);
  // Not kMemoryFull: without a file the places read as free, and it is the write to the chosen one
  // that fails.
  EXPECT_EQ(store.statusTextId, devtext::kMemorySelectionError);
  EXPECT_EQ(store.memory, msgmemory::kNone);
  EXPECT_EQ(store.position, kMessageNoIndex);
  const std::string name = "A", number = "1";
  EXPECT_EQ(device_.WritePhoneBookEntry(1, 1, &name, &number), 0);
  EXPECT_EQ(device_.DeletePhoneBookEntry(1, 1), 0);
  CMessageRecord erase = NewMessage(msgaction::kDelete);
  erase.memory = msgmemory::kSim;
  erase.position = 1;
  EXPECT_EQ(device_.ProcessMessage(&erase), 1);
  EXPECT_EQ(erase.pendingAction, msgaction::kDelete) << "not forgotten while it may still be stored";
}

// The file as a user might leave it after editing it by hand: other key
// case, blanks around "=", line feeds only, a comment, a section of their
// own, values edited, Init gone from one section, no line end at the end.
constexpr const char* kHandEdited =
    "; my demo phone\n"
    "[state]\n"
    "battery = 55\n"
    "Network=2\n"
    "Charge=abc\n"
    "[Identification]\n"
    "Init=1\n"
    "Manufacturer=Acme\n"
    "Model=Demo\n"
    "[Mine]\n"
    "Colour=blue\n"
    "[PhoneBook_SIM]\n"
    "name_1=Alice\n"
    "Number_1=+33611111111\n"
    "Number_2=0622222222\n"
    "[SMS_SIM]\n"
    "1=2;20240301140000;+49 123;Hi there\n"
    "2=garbage\n"
    "9=3;20240301140000;+1;kept";

TEST_F(VirtualPhoneTest, AHandEditedFileKeepsWhatTheUserWrote) {
  // Has to come before Open(), so that the device finds an existing file instead of making a new
  // one.
  devtest::WriteBytes(Ini(1), kHandEdited);
  Open(1);
  // The file says "[state]" and "battery = 55", so this also shows that section and key are
  // matched without regard to case and that blanks around the equals sign are dropped.
  EXPECT_EQ(device_.GetExtendedInfo(2), 55) << "the edited battery level stays";
  EXPECT_EQ(device_.GetExtendedInfo(1), 2);
  EXPECT_EQ(device_.GetExtendedInfo(3), 0) << "a value that is no number reads as 0";
  // The State section has no Init, so opening completes it: the absent value becomes 1, while
  // those already there are kept, even the unreadable "abc".
  EXPECT_EQ(device_.GetExtendedInfo(0), 1) << "a missing value is filled in";
  EXPECT_EQ(Value("State", "Charge"), "abc") << "and a malformed one stays as it was";
  std::string text;
  EXPECT_EQ(device_.GetManufacturer(text), 1);
  EXPECT_EQ(text, "Acme");
  EXPECT_EQ(device_.GetSerialNumber(text), 1);
  EXPECT_EQ(text, "") << "the identity was marked filled: nothing is added to it";
  // With Init=1 in Identification the filling step is skipped, and so is the copy of the identity
  // into the registry.
  EXPECT_FALSE(ProfileKey(1).HasValue("ProfileManufacturer"));

  std::string name, number;
  EXPECT_EQ(device_.ReadPhoneBookEntry(1, 1, name, number), 1);
  EXPECT_EQ(name, "Alice");
  EXPECT_EQ(device_.ReadPhoneBookEntry(1, 2, name, number), 1);
  EXPECT_EQ(name, "0622222222");
  RawMessageRecord message;
  ASSERT_EQ(device_.ReadMessage(1, 1, message), 1);
  EXPECT_EQ(message.number, "+49 123") << "a number typed without escapes";
  EXPECT_EQ(message.text, "Hi there");
  // "2=garbage" has no semicolons. It still reads as a message, with status 0, an empty text and
  // the current time, so the user can see it and delete it.
  ASSERT_EQ(device_.ReadMessage(1, 2, message), 1);
  EXPECT_EQ(message.status, 0);
  EXPECT_EQ(message.text, "");
  // One second of tolerance, as the two times are taken at different moments.
  EXPECT_NEAR(static_cast<double>(plat::FileTimeToUnix(message.time)),
              static_cast<double>(plat::FileTimeToUnix(plat::FileTimeNow())), 1.0)
      << "no time given: now";
}

// Takes the file's entries before a write and looks for each of them afterwards, apart from those
// the case lists as changed. Added entries are not checked, so the test is about loss alone.
TEST_F(VirtualPhoneTest, NoWriteLosesEntriesThatWereThere) {
  const std::string name = "Bob", number = "0633333333";
  struct Case {
    const char* name;
    std::function<void(CVirtualPhoneDevice&)> write;
    // Keys are in upper case, the form ReadEntries() gives them, although the file says "name_1".
    // An entry listed here may go but is not required to.
    std::vector<IniEntry> changed;  // entries the write may remove or replace
  };
  const std::vector<Case> cases{
      {"write a phone-book entry", [&](CVirtualPhoneDevice& d) { EXPECT_EQ(d.WritePhoneBookEntry(1, 3, &name, &number), 1); }, {}},
      {"replace a phone-book entry",
       [&](CVirtualPhoneDevice& d) { EXPECT_EQ(d.WritePhoneBookEntry(1, 1, &name, &number), 1); },
       {{"PhoneBook_SIM", "NAME_1", "Alice"}, {"PhoneBook_SIM", "NUMBER_1", "+33611111111"}}},
      {"delete a phone-book entry", [&](CVirtualPhoneDevice& d) { EXPECT_EQ(d.DeletePhoneBookEntry(1, 2), 1); },
       {{"PhoneBook_SIM", "NUMBER_2", "0622222222"}}},
      {"store a message",
       [&](CVirtualPhoneDevice& d) {
         CMessageRecord m = NewMessage(msgaction::kStore, msgpreference::kSimOnly);
         EXPECT_EQ(d.ProcessMessage(&m), 1);
         // Places 1, 2 and 9 are taken, so the first free one is 3.
         EXPECT_EQ(m.position, 3) << "the places taken, the malformed one too, are not overwritten";
       },
       {}},
      {"delete a message",
       [&](CVirtualPhoneDevice& d) {
         CMessageRecord m = NewMessage(msgaction::kDelete);
         m.memory = msgmemory::kSim;
         m.position = 1;
         EXPECT_EQ(d.ProcessMessage(&m), 1);
       },
       {{"SMS_SIM", "1", "2;20240301140000;+49 123;Hi there"}}},
  };
  int profile = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ++profile;
    devtest::WriteBytes(Ini(profile), kHandEdited);
    Open(profile);
    // Taken after Open(), so the values that opening fills in are among the entries the write must
    // keep.
    std::vector<IniEntry> before = ReadEntries(Ini(profile));
    ASSERT_FALSE(before.empty());
    c.write(device_);
    const std::vector<IniEntry> after = ReadEntries(Ini(profile));
    for (const IniEntry& entry : before) {
      if (std::find(c.changed.begin(), c.changed.end(), entry) != c.changed.end()) continue;
      EXPECT_NE(std::find(after.begin(), after.end(), entry), after.end())
          << std::get<0>(entry) << "/" << std::get<1>(entry) << " lost";
    }
  }
}

TEST_F(VirtualPhoneTest, AMissingFileGivesTheDefaultsAndComesBack) {
  Open(1);
  std::filesystem::remove(Ini(1));
  std::string text = "stale";
  EXPECT_EQ(device_.GetModel(text), 1);
  EXPECT_EQ(text, "");
  EXPECT_EQ(device_.GetExtendedInfo(2), 0);
  EXPECT_EQ(device_.ReadPhoneBookEntry(1, 1, text, text), 0);
  // A missing file reads as an empty memory, so the search starts and ends at index 1.
  EXPECT_EQ(device_.FindFreeMessageIndex(1), 1);
  Store(msgpreference::kPhoneThenSim);
  // The write adds its own entry and does not bring back the identity or state values; that is
  // left to the next opening.
  EXPECT_EQ(ReadEntries(Ini(1)).size(), 1u) << "a write makes the file again, with that entry";
  Open(1);  // the next session fills it in again
  EXPECT_EQ(device_.GetModel(text), 1);
  EXPECT_EQ(text, "Virtual Phone");
  EXPECT_EQ(device_.GetExtendedInfo(2), 100);
  RawMessageRecord message;
  // The message stored between the two sessions survives the refilling. kPhoneThenSim put it in
  // memory 2.
  EXPECT_EQ(device_.ReadMessage(2, 1, message), 1);
}

TEST_F(VirtualPhoneTest, ADamagedFileGivesTheDefaultsAndKeepsItsOriginal) {
  struct Case {
    const char* name;
    // A std::string rather than a C string, because one content holds NUL bytes and its full
    // length has to reach the file.
    std::string content;
    bool keptAside;  // damaged by NUL bytes: the original is kept beside it
    // The value expected for code 0. It is 1 where opening fills the State section. It is 0 where
    // Init=1 was read there but the value is absent, which includes the section line without its
    // closing bracket; an Init outside a section does not count.
    int connect;     // the state was marked filled where the file says so: no value then reads 0
  };
  const std::vector<Case> cases{
      {"empty", "", false, 1},
      {"random bytes", "\x8f\x01\xfe[\xff\x02=\x03\n\x7f==\r\r", false, 1},
      {"NUL bytes after a crash",
       std::string("[State]\r\nInit=1\r\nBattery=40\r\n") + std::string(64, '\0') + "[PhoneBook_SIM]\r\nNumber_1=123\r\n",
       true, 0},
      {"a section line that never closes", "[State\r\nInit=1\r\n", false, 0},
      {"keys without a section", "Init=1\nManufacturer=Nobody\n", false, 1},
      {"one long line", std::string(100000, 'x'), false, 1},
      {"only equals signs", std::string(5000, '='), false, 1},
  };
  int profile = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ++profile;
    devtest::WriteBytes(Ini(profile), c.content);
    Open(profile);
    std::string text;
    EXPECT_EQ(device_.GetManufacturer(text), 1);
    // Holds in every case, also for "Manufacturer=Nobody": a key that stands before any section is
    // not taken as part of the identity.
    EXPECT_EQ(text, "Velmoran");
    EXPECT_EQ(device_.GetSerialNumber(text), 1);
    // The format pads with zeros to eight digits, so the second case, profile 2, expects
    // SN:00000002.
    EXPECT_EQ(text, "SN:" + plat::Format("%8.8d", profile));
    EXPECT_EQ(device_.GetExtendedInfo(0), c.connect);
    const std::filesystem::path aside = Ini(profile).string() + ".damaged";
    EXPECT_EQ(std::filesystem::exists(aside), c.keptAside);
    if (c.keptAside) {
      // Must equal the bytes written above, so the copy has to be made before opening adds values
      // to the file.
      EXPECT_EQ(devtest::ReadBytes(aside), c.content);
      EXPECT_EQ(device_.GetExtendedInfo(2), 40) << "what could be read stays";
      std::string name, number;
      // This entry stands after the 64 NUL bytes, so reading must go on past the damage and not
      // stop at it.
      EXPECT_EQ(device_.ReadPhoneBookEntry(1, 1, name, number), 1);
    }
    // Whatever the file held at first, the device must be able to store a message in it and read
    // it back.
    Store(msgpreference::kSimOnly);
    RawMessageRecord message;
    EXPECT_EQ(device_.ReadMessage(1, 1, message), 1);
  }
}

// Python's configparser, run as a separate process, reads the file the
// demonstration phone wrote: every section, key and value, each as hex of
// its Latin-1 bytes, and the escaped number and text of each message
// decoded by its own rule.
constexpr const char* kConfigParserReader = R"(
import configparser, re, sys
p = configparser.RawConfigParser(delimiters=('=',), comment_prefixes=(';',), strict=True,
                                 interpolation=None, empty_lines_in_values=False)
p.optionxform = str.upper
with open(sys.argv[1], encoding='latin-1') as f:
    p.read_file(f)
h = lambda s: s.encode('latin-1').hex() or '-'
unescape = lambda s: re.sub('=([0-9A-F]{2})', lambda m: chr(int(m.group(1), 16)), s)
for s in p.sections():
    for k, v in p.items(s):
        print('E', h(s), h(k), h(v))
        if s.startswith('SMS_'):
            f = v.split(';')
            print('M', h(s), h(k), f[0], f[1], h(unescape(f[2])), h(unescape(f[3])))
)";

// Turns two digits at a time into one byte, so "e974" gives 0xE9 and 't'. A lone "-" stands for an
// empty string: the output is split at blanks, and an empty word would shift the ones after it.
std::string FromHex(const std::string& hex) {
  if (hex == "-") return {};
  std::string out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return out;
}

// Runs the reader on a file; its standard output, or nothing when it failed.
std::optional<std::string> RunConfigParser(const std::filesystem::path& script, const std::filesystem::path& ini) {
  int out[2];
  if (::pipe(out) != 0) return std::nullopt;
  const pid_t pid = ::fork();
  // The child sends its standard output into the pipe and becomes Python. If that fails it leaves
  // through _exit(), which skips the exit handlers and buffered output copied from the test
  // process.
  if (pid == 0) {
    ::dup2(out[1], 1);
    ::close(out[0]);
    ::execl("/usr/bin/python3", "python3", script.c_str(), ini.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(out[1]);
  std::string text;
  char buffer[4096];
  // Ends when read() reports the end of the pipe. That can happen because the parent has closed
  // its own copy of the write end; with it open, the loop would wait forever after the child is
  // gone.
  for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
  ::close(out[0]);
  // Waiting comes after reading to the end: a child with more output than the pipe holds would
  // block on writing while the parent blocked on its exit.
  int status = 0;
  ::waitpid(pid, &status, 0);
  // Covers a Python error, such as a duplicate key refused by the strict parser, as well as the
  // 127 of a failed start.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return text;
}

TEST_F(VirtualPhoneTest, ConfigParserReadsTheFileAsWeDo) {
  SetMemorySizes(1, 10, 10, 10, 10);
  Open(1);
  // Names and numbers full of characters that INI readers may treat as syntax: delimiters, comment
  // signs, brackets, and bytes above 0x7F that have to pass through as Latin-1.
  const std::vector<std::pair<std::string, std::string>> entries{
      {"Dupont:M", "+33611111111"}, {"50% off [sale]", "0622;33"}, {"caf\xE9 \x80uro", "*#06#"},
      {"a=b=c ; d", "12 34"},       {"#not a comment", "1"},        {";nor this", "2"},
  };
  for (std::size_t i = 0; i < entries.size(); ++i) {
    // Memories alternate while the index keeps rising: the first entry goes to memory 1 at index
    // 1, the second to memory 2 at index 2, the sixth to memory 2 at index 6.
    ASSERT_EQ(device_.WritePhoneBookEntry(1 + static_cast<int>(i % 2), static_cast<int>(i + 1), &entries[i].first,
                                          &entries[i].second),
              1);
  }
  const std::vector<std::pair<std::string, std::string>> messages{
      {"Meet at 5;bring cake", "+33612345678"}, {"two\r\nlines\tand a tab", "0612;345"},
      {"=3B is not ;", "+1 (555) 123"},         {"\xC0 bient\xF4t \x80", "#31#0612"},
  };
  for (const auto& [text, number] : messages) {
    // All four go to the phone at places 1 to 4, so the index alone is enough as the key of the
    // decoded map further down.
    CMessageRecord message = NewMessage(msgaction::kStoreAndSend, msgpreference::kPhoneThenSim, text, number);
    ASSERT_EQ(device_.ProcessMessage(&message), 1);
  }

  nuvtest::TempDir scratch;
  const auto script = scratch / "reader.py";
  // The stream is a temporary that is destroyed at the end of this statement, so the script is
  // flushed and closed before the child process opens it.
  std::ofstream(script) << kConfigParserReader;
  const std::optional<std::string> output = RunConfigParser(script, Ini(1));
  ASSERT_TRUE(output.has_value()) << "configparser refused the file:\n" << devtest::ReadBytes(Ini(1));

  std::vector<IniEntry> theirs;
  std::map<std::string, std::vector<std::string>> decoded;  // index -> status, time, number, text
  std::istringstream lines(*output);
  for (std::string line; std::getline(lines, line);) {
    // Splitting at blanks works because section, key, value, number and text arrive as hex,
    // whatever blanks or line ends they contain.
    std::istringstream words(line);
    std::string kind, section, key;
    words >> kind >> section >> key;
    if (kind == "E") {
      std::string value;
      words >> value;
      theirs.emplace_back(FromHex(section), FromHex(key), FromHex(value));
    } else if (kind == "M") {
      std::string status, time, number, text;
      words >> status >> time >> number >> text;
      decoded[FromHex(key)] = {status, time, FromHex(number), FromHex(text)};
    }
  }
  // Compares the order as well as the content. Both sides give keys in upper case, the script
  // through its optionxform setting.
  EXPECT_EQ(theirs, ReadEntries(Ini(1)));
  ASSERT_EQ(decoded.size(), messages.size());
  for (std::size_t i = 0; i < messages.size(); ++i) {
    SCOPED_TRACE(i);
    // A missing index gives an empty vector here, so the size check has to stop the test before
    // the fields are accessed.
    const std::vector<std::string>& fields = decoded[std::to_string(i + 1)];
    ASSERT_EQ(fields.size(), 4u);
    // Stored by kStoreAndSend, so the file must hold the status of a sent message, 3, and not the
    // 2 of a message that was just stored.
    EXPECT_EQ(fields[0], "3");
    EXPECT_EQ(fields[1], FormatDateTime14(devtest::kMessageTime));
    EXPECT_EQ(fields[2], messages[i].second);
    EXPECT_EQ(fields[3], messages[i].first);
  }
  std::string identity;
  // Joined in file order, so the comparison below fixes the sequence of the keys too, with the
  // Init mark first.
  for (const IniEntry& entry : theirs) {
    if (std::get<0>(entry) == "Identification") identity += std::get<1>(entry) + "=" + std::get<2>(entry) + ";";
  }
  EXPECT_EQ(identity,
            "INIT=1;MANUFACTURER=Velmoran;MODEL=Virtual Phone;REVISION=V 1.0;SERIAL=SN:00000001;"
            "SUBSCRIBER=SB:00000001;OPERATOR=GSM;");
}

}  // namespace
}  // namespace dravinsel
