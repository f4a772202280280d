/*
 * Plays a phone entirely out of an INI file: each read opens the file, takes its values and closes
 * it, and each change goes through one open, edit and close pass. SetProfile has to come first,
 * because it settles the path, fills in missing first-use values and caches the four memory sizes
 * that the index checks, the free-place search and the emptying of a memory rely on. Before that
 * the path is empty and the sizes are 0, so reads give defaults and writes are refused.
 * ProcessMessage drives the message side, storing or deleting by memory and position and then
 * completing the record.
 */
#include "phonemanager/access/device/VirtualPhoneDevice.h"

#include <array>
#include <vector>

#include "phonemanager/access/device/ISyncManager.h"
#include "phonemanager/access/device/MessageCodes.h"
#include "phonemanager/access/device/VirtualPhoneMessage.h"
#include "phonemanager/access/text/RawMessageRecord.h"
#include "phonemanager/data/ini/IniFile.h"
#include "phonemanager/data/messages/MessageRecord.h"
#include "platform/clock/Clock.h"
#include "platform/core/Errors.h"
#include "platform/text/Format.h"

namespace dravinsel {
namespace {

namespace key = profilekey;

constexpr std::string_view kState = "State";
constexpr std::string_view kIdentification = "Identification";
constexpr std::string_view kInit = "Init";
// The order is a contract twice over: GetExtendedInfo uses its code as an index here (code 2 reads
// Battery), and FillFirstUse pairs entry i with its own list of defaults.
constexpr std::array<std::string_view, 4> kStateKeys{"Connect", "Network", "Battery", "Charge"};

struct IdentityKey {
  std::string_view iniKey;
  std::string_view profileKey;
};
// Links each file key to the profile key that mirrors it. FillFirstUse pairs these rows by
// position with its default texts, so a row added or moved here needs the same change there.
constexpr std::array<IdentityKey, 6> kIdentityKeys{{
    {"Manufacturer", key::kProfileManufacturer},
    {"Model", key::kProfileModel},
    {"Revision", key::kProfileRevision},
    {"Serial", key::kProfileSerial},
    {"Subscriber", key::kProfileSubscriber},
    {"Operator", key::kProfileOperator},
}};

// The size lookups treat whatever is not the SIM as the phone, so index checks must pass this test
// first.
bool IsSimOrPhone(int memory) { return memory == msgmemory::kSim || memory == msgmemory::kPhone; }

std::string PhoneBookSection(int memory) {
  if (memory == msgmemory::kSim) return "PhoneBook_SIM";
  if (memory == msgmemory::kPhone) return "PhoneBook_Phone";
  return "PhoneBook_Other";
}

std::string MessageSection(int memory) {
  if (memory == msgmemory::kSim) return "SMS_SIM";
  if (memory == msgmemory::kPhone) return "SMS_Phone";
  return "SMS_Other";
}

std::string NameKey(int index) { return plat::Format("Name_%d", index); }
std::string NumberKey(int index) { return plat::Format("Number_%d", index); }
std::string MessageKey(int index) { return plat::Format("%d", index); }

// The memories a message may go to, in the order they are tried.
std::vector<int> StoreOrder(int preference) {
  // A preference outside the three named ones means the phone memory alone. StoreMessage takes the
  // first memory in the list that has a free place, so the order decides where a message lands
  // when both have room.
  switch (preference) {
    case msgpreference::kSimThenPhone: return {msgmemory::kSim, msgmemory::kPhone};
    case msgpreference::kPhoneThenSim: return {msgmemory::kPhone, msgmemory::kSim};
    case msgpreference::kSimOnly: return {msgmemory::kSim};
    default: return {msgmemory::kPhone};
  }
}

// Writes a value only where the file has none, so that first-use filling
// never replaces what the user put there.
bool WriteMissing(CIniFile& file, std::string_view section, std::string_view name, std::string_view value) {
  // A key that is present but empty counts as missing and is filled too. Keeping an existing value
  // answers true, so it does not make the caller abandon its write.
  if (!file.GetString(section, name, {}).empty()) return true;
  return file.WriteString(section, name, value);
}

}  // namespace

CVirtualPhoneDevice::CVirtualPhoneDevice(nuvgprs::CLogClient* log, IMainFrame* frame) : CPhoneDevice(log, frame) {}

CVirtualPhoneDevice::~CVirtualPhoneDevice() = default;

std::string CVirtualPhoneDevice::IniFileName(int profileNumber) {
  return plat::Format("VirtualPhone_%d.ini", profileNumber);
}

void CVirtualPhoneDevice::SetProfile(ISyncManager* owner, int profile) {
  CPhoneDevice::SetProfile(owner, profile);
  // A null owner or a negative profile number leaves the path empty, and both session helpers
  // refuse an empty path. That one value is what switches off all file access for a profile that
  // is not virtual.
  iniPath_ = owner != nullptr && GetProfileNumber() >= 0 ? owner->GetVirtualPhoneIniPath(GetProfileNumber())
                                                         : std::filesystem::path();
  FillFirstUse();
  // The sizes are copied once, here. A later change to these profile values has no effect on index
  // checks until SetProfile runs again.
  phoneBookSim_ = ReadProfileInt(key::kMemTelSim);
  phoneBookPhone_ = ReadProfileInt(key::kMemTelPhone);
  messagesSim_ = ReadProfileInt(key::kMemSmsSim);
  messagesPhone_ = ReadProfileInt(key::kMemSmsPhone);
}

void CVirtualPhoneDevice::FillFirstUse() {
  if (iniPath_.empty()) return;
  // The default of 0 makes a missing file or key look unfilled, and a non-zero Init counts as
  // done. The two sections are judged separately, so one can be refilled by removing its Init
  // without touching the other.
  const bool fillState = ReadIniInt(kState, kInit, 0) == 0;
  const bool fillIdentity = ReadIniInt(kIdentification, kInit, 0) == 0;
  if (!fillState && !fillIdentity) return;
  const int number = GetProfileNumber();
  // The profile number is padded to eight digits, so profile 7 gets "SN:00000007" and
  // "SB:00000007". The texts follow the row order of kIdentityKeys.
  const std::array<std::string, 6> identity{"Velmoran", "Virtual Phone", "V 1.0", plat::Format("SN:%8.8d", number),
                                            plat::Format("SB:%8.8d", number), "GSM"};
  const std::array<int, 4> state{1, kDefaultNetwork, kDefaultBattery, 0};
  const bool written = WriteSession([&](CIniFile& file) {
    bool ok = true;
    if (fillState) {
      // The write stands before "&& ok" so that it runs even after an earlier failure. One false
      // result still makes WriteSession drop the whole change, so Init is never saved without the
      // values it vouches for.
      ok = file.WriteInt(kState, kInit, 1) && ok;
      for (std::size_t i = 0; i < kStateKeys.size(); ++i) {
        ok = WriteMissing(file, kState, kStateKeys[i], plat::Format("%d", state[i])) && ok;
      }
    }
    if (fillIdentity) {
      ok = file.WriteInt(kIdentification, kInit, 1) && ok;
      for (std::size_t i = 0; i < kIdentityKeys.size(); ++i) {
        ok = WriteMissing(file, kIdentification, kIdentityKeys[i].iniKey, identity[i]) && ok;
      }
    }
    return ok;
  });
  // The profile is updated only on the pass that filled the identity section. Once Init is set,
  // later edits of the file are not copied to the profile from here.
  if (!written || !fillIdentity) return;
  // The profile shows the demonstration phone's identity as it shows a real
  // phone's: what the file now holds, hand-edited values included.
  for (const IdentityKey& id : kIdentityKeys) {
    (void)WriteProfileString(id.profileKey, ReadIniString(kIdentification, id.iniKey));
  }
}

// The callback runs before this returns, so callers may capture locals by reference. They preset
// their result to the default, because a missing path or file means the callback never runs.
bool CVirtualPhoneDevice::ReadSession(const std::function<void(CIniFile&)>& read) {
  if (iniPath_.empty()) return false;
  CIniFile file(iniPath_);
  if (!file.Open(false)) return false;
  read(file);
  return true;
}

// All changes to the file pass through here, and everything done in one callback is kept or
// dropped together. Related keys therefore belong in a single call, not in several.
bool CVirtualPhoneDevice::WriteSession(const std::function<bool(CIniFile&)>& change) {
  if (iniPath_.empty()) return false;
  CIniFile file(iniPath_);
  if (!file.Open(true)) {
    nuvgprs::LogTrace(GetLog(), 'W', 1, "Cannot open %s for writing (%lu)", iniPath_.string(), plat::LastError());
    return false;
  }
  if (!change(file)) {
    nuvgprs::LogTrace(GetLog(), 'W', 1, "Refused to write %s: a value it cannot hold", iniPath_.string());
    return false;  // the destructor drops the change
  }
  // Closing explicitly gives a result that can be tested; leaving it to the destructor would hide
  // a failed write from the caller.
  if (!file.Close()) {
    nuvgprs::LogTrace(GetLog(), 'W', 1, "Cannot write %s (%lu)", iniPath_.string(), plat::LastError());
    return false;
  }
  return true;
}

int CVirtualPhoneDevice::ReadIniInt(std::string_view section, std::string_view name, int defaultValue) {
  // The default is needed twice: this one covers a file that cannot be opened, the one passed to
  // GetInt covers a file without the key.
  int value = defaultValue;
  (void)ReadSession([&](CIniFile& file) { value = file.GetInt(section, name, defaultValue); });
  return value;
}

std::string CVirtualPhoneDevice::ReadIniString(std::string_view section, std::string_view name,
                                               std::string_view defaultValue) {
  std::string value(defaultValue);
  (void)ReadSession([&](CIniFile& file) { value = file.GetString(section, name, defaultValue); });
  return value;
}

int CVirtualPhoneDevice::WriteIniString(std::string_view section, std::string_view name,
                                        std::optional<std::string_view> value) {
  return WriteSession([&](CIniFile& file) { return file.WriteString(section, name, value); }) ? 1 : 0;
}

int CVirtualPhoneDevice::WriteIniInt(std::string_view section, std::string_view name, int value) {
  return WriteIniString(section, name, plat::Format("%d", value));
}

int CVirtualPhoneDevice::PhoneBookSize(int memory) const {
  return memory == msgmemory::kSim ? phoneBookSim_ : phoneBookPhone_;
}

int CVirtualPhoneDevice::MessageSize(int memory) const {
  return memory == msgmemory::kSim ? messagesSim_ : messagesPhone_;
}

// Places count from 1 and the size itself is included: with a size of 100, indexes 1 and 100 pass
// while 0 and 101 fail. A size of 0 rejects every index.
int CVirtualPhoneDevice::IsValidPhoneBookIndex(int memory, int index) const {
  return IsSimOrPhone(memory) && index > 0 && index <= PhoneBookSize(memory) ? 1 : 0;
}

int CVirtualPhoneDevice::IsValidMessageIndex(int memory, int index) const {
  return IsSimOrPhone(memory) && index > 0 && index <= MessageSize(memory) ? 1 : 0;
}

// The codes are even numbers, phone books first and then messages, SIM before phone in each pair.
// Sizes come from the cached fields without opening the file, and other codes answer -1.
int CVirtualPhoneDevice::GetMemoryInfo(int code) {
  switch (code) {
    case 0: return phoneBookSim_;
    case 2: return phoneBookPhone_;
    case 4: return messagesSim_;
    case 6: return messagesPhone_;
    default: return -1;
  }
}

int CVirtualPhoneDevice::GetExtendedInfo(int code) {
  // The range check has to come before the cast, since a negative code would turn into a huge
  // index.
  if (code < 0 || code >= static_cast<int>(kStateKeys.size())) return -1;
  return ReadIniInt(kState, kStateKeys[static_cast<std::size_t>(code)], 0);
}

// Answers 1 even when the file or the key is missing, so a caller learns that from the empty text
// and not from the result.
int CVirtualPhoneDevice::Identity(std::string_view name, std::string& text) {
  text = ReadIniString(kIdentification, name);
  return 1;
}

int CVirtualPhoneDevice::GetManufacturer(std::string& text) { return Identity("Manufacturer", text); }
int CVirtualPhoneDevice::GetModel(std::string& text) { return Identity("Model", text); }
int CVirtualPhoneDevice::GetRevision(std::string& text) { return Identity("Revision", text); }
int CVirtualPhoneDevice::GetSerialNumber(std::string& text) { return Identity("Serial", text); }
int CVirtualPhoneDevice::GetSubscriber(std::string& text) { return Identity("Subscriber", text); }
int CVirtualPhoneDevice::GetOperator(std::string& text) { return Identity("Operator", text); }

// Name and number are read in one session, so both come from the same state of the file. The
// output strings are assigned only once an entry is found; on 0 they keep what the caller had.
int CVirtualPhoneDevice::ReadPhoneBookEntry(int memory, int index, std::string& name, std::string& number) {
  if (!IsValidPhoneBookIndex(memory, index)) return 0;
  const std::string section = PhoneBookSection(memory);
  std::string storedNumber;
  std::string storedName;
  (void)ReadSession([&](CIniFile& file) {
    storedNumber = file.GetString(section, NumberKey(index), {});
    storedName = file.GetString(section, NameKey(index), {});
  });
  // The number decides whether a place is occupied. A name alone reads as an empty place, while a
  // number alone, say Number_5=123, comes back with "123" as its name too.
  if (storedNumber.empty()) return 0;
  number = storedNumber;
  name = storedName.empty() ? storedNumber : storedName;
  plat::Sleep(kEntryPauseMs);
  return 1;
}

int CVirtualPhoneDevice::WritePhoneBookEntry(int memory, int index, const std::string* name,
                                             const std::string* number) {
  if (!IsValidPhoneBookIndex(memory, index)) return 0;
  plat::Sleep(kEntryPauseMs);
  const std::string section = PhoneBookSection(memory);
  // A null pointer becomes "no value", which removes the key, so passing null for both clears the
  // entry. The view borrows the caller's string and is used only during the write below.
  const auto value = [](const std::string* text) {
    return text != nullptr ? std::optional<std::string_view>(*text) : std::nullopt;
  };
  // Name and number in one write, so that a refused name never leaves a
  // number without its name behind.
  return WriteSession([&](CIniFile& file) {
           // The first refusal stops the chain and answers false, and the session then discards
           // whatever was already changed.
           return file.WriteString(section, NameKey(index), value(name)) &&
                  file.WriteString(section, NumberKey(index), value(number));
         })
             ? 1
             : 0;
}

// A positive index clears one entry after the usual check; 0 or less clears places 1 to the size
// of the memory.
int CVirtualPhoneDevice::DeletePhoneBookEntry(int memory, int index) {
  const std::string section = PhoneBookSection(memory);
  if (index > 0) {
    if (!IsValidPhoneBookIndex(memory, index)) return 0;
    plat::Sleep(kEntryPauseMs);
    return WriteSession([&](CIniFile& file) {
             return file.WriteString(section, NameKey(index), std::nullopt) &&
                    file.WriteString(section, NumberKey(index), std::nullopt);
           })
               ? 1
               : 0;
  }
  const int size = PhoneBookSize(memory);
  // Emptying runs as one session, so 100 places mean 200 key removals but a single rewrite of the
  // file. Places above the cached size are not visited and keep their content.
  return WriteSession([&](CIniFile& file) {
           bool ok = true;
           for (int i = 1; i <= size; ++i) {
             ok = file.WriteString(section, NameKey(i), std::nullopt) && ok;
             ok = file.WriteString(section, NumberKey(i), std::nullopt) && ok;
           }
           return ok;
         })
             ? 1
             : 0;
}

int CVirtualPhoneDevice::ReadMessage(int memory, int index, RawMessageRecord& message) {
  if (!IsValidMessageIndex(memory, index)) return 0;
  const std::string value = ReadIniString(MessageSection(memory), MessageKey(index));
  if (value.empty()) return 0;
  // Reset only after a message was found, so a failed read leaves the caller's record alone. The
  // reset matters because ParseVirtualMessage sets just some fields, and a reused record would
  // otherwise keep old ones.
  message = RawMessageRecord{};
  message.memory = static_cast<std::uint16_t>(memory);
  message.index = static_cast<std::uint16_t>(index);
  ParseVirtualMessage(value, message);
  plat::Sleep(kEntryPauseMs);
  return 1;
}

int CVirtualPhoneDevice::FindFreeMessageIndex(int memory) {
  if (!IsSimOrPhone(memory)) return -1;
  const std::string section = MessageSection(memory);
  const int size = MessageSize(memory);
  int found = size >= 1 ? 1 : -1;  // a missing file has every place free
  (void)ReadSession([&](CIniFile& file) {
    // The file did open, so the preset answer no longer holds and the search must prove a free
    // place. With places 1 and 2 taken and a size of 10 it stops at 3; with all ten taken it stays
    // -1.
    found = -1;
    for (int i = 1; i <= size && found < 0; ++i) {
      if (file.GetString(section, MessageKey(i), {}).empty()) found = i;
    }
  });
  return found;
}

// Picks a place, writes the message there, and only then updates the record's memory, position and
// status. On failure just statusTextId changes, so the record never points to a place that was not
// written.
bool CVirtualPhoneDevice::StoreMessage(CMessageRecord& message) {
  int memory = msgmemory::kNone;
  int index = -1;
  for (const int candidate : StoreOrder(message.storageChoice)) {
    index = FindFreeMessageIndex(candidate);
    if (index > 0) {
      memory = candidate;
      break;
    }
  }
  // No candidate memory had room; index alone would not tell which memory it belongs to, so the
  // memory is the marker.
  if (memory == msgmemory::kNone) {
    message.statusTextId = devtext::kMemoryFull;
    return false;
  }
  // The stored status is the one the record gets once stored: sent for a
  // store-and-send, else unsent, so the file and the document agree.
  const int status =
      message.pendingAction == msgaction::kStoreAndSend ? msgtype::kStoredSent : msgtype::kStoredUnsent;
  const std::string value = FormatVirtualMessage(status, message.timeStamp, message.number(), message.text());
  if (!WriteIniString(MessageSection(memory), MessageKey(index), value)) {
    message.statusTextId = devtext::kMemorySelectionError;
    return false;
  }
  // DeleteStoredMessage later finds the message by this memory and position pair.
  message.memory = memory;
  message.position = index;
  message.status = status;
  plat::Sleep(kMessagePauseMs);
  return true;
}

bool CVirtualPhoneDevice::DeleteStoredMessage(int memory, int index) {
  // Only the record's own place: a record without one (index -1 or 0) has
  // nothing stored here, and must never empty the whole memory.
  if (!IsValidMessageIndex(memory, index)) return true;
  plat::Sleep(kEntryPauseMs);
  // Removing the key is what frees the place: FindFreeMessageIndex takes an empty value as free.
  return WriteIniString(MessageSection(memory), MessageKey(index), std::nullopt) != 0;
}

int CVirtualPhoneDevice::ProcessMessage(CMessageRecord* message) {
  if (message == nullptr) return 0;
  switch (message->pendingAction) {
    // Sending only waits; nothing is written to the file, and the record is completed below as if
    // the message had gone out.
    case msgaction::kSendAndKeep:
    case msgaction::kSend:
      plat::Sleep(kMessagePauseMs);
      break;
    case msgaction::kStoreAndSend:
    case msgaction::kStore:
      // A failed store or deletion answers 1 but skips CompleteLocally, so the pending action
      // stays on the record. The result alone does not tell success from failure; 0 is returned
      // here only for a null message.
      if (!StoreMessage(*message)) return 1;
      break;
    case msgaction::kDeleteFromPhone:
    case msgaction::kDelete:
      if (!DeleteStoredMessage(message->memory, message->position)) return 1;
      break;
    default:
      break;
  }
  return CompleteLocally(*message);
}

}  // namespace dravinsel
