#pragma once
// CVirtualPhoneDevice: the demonstration phone. A device object that needs
// no hardware: it answers identity, status, phone-book entries and short
// messages from a settings file of its own, one per virtual profile
// ("VirtualPhone_%d.ini" in the application's data folder, named by the
// synchronisation manager), and stores, sends and deletes them there. Every
// operation it does not replace keeps the base answer of CPhoneDevice (no
// connection, no threads, no model object or object store; capability flags
// from the profile; other messages completed locally).
//
// The file (an INI file read and written through CIniFile; keys are kept
// upper-cased):
//
//   [State]            Init=1 Connect=1 Network=4 Battery=100 Charge=0
//   [Identification]   Init=1 Manufacturer=Velmoran Model=Virtual Phone
//                      Revision=V 1.0 Serial=SN:%8.8d Subscriber=SB:%8.8d
//                      Operator=GSM                (%8.8d: the profile number)
//   [PhoneBook_SIM] [PhoneBook_Phone]   Name_<i>, Number_<i>
//   [SMS_SIM] [SMS_Phone]               <i> = a message (VirtualPhoneMessage.h)
//
// Memory 1 is the SIM, memory 2 the phone; indexes run from 1 to the memory's
// size, taken from the profile values MemTelSIM, MemTelPhone (100) and
// MemSmsSIM, MemSmsPhone (10) when the profile is set.
//
// The file belongs to the user as much as to the program: it may be edited
// or damaged by hand. State and identity are filled in when the profile is
// first set ("Init" not 1), and only where a value is missing, so values
// edited by hand stay. Every operation opens the file, reads or writes, and
// closes it; a write rewrites the whole file with every entry it held (a
// file damaged by NUL bytes is kept beside it as "<name>.damaged" first).
//
// Failure modes:
//  - no settings path (a profile that is not virtual) or a missing file:
//    reads answer their defaults (empty texts, state values 0); writes to a
//    path that cannot be written answer 0 and change nothing;
//  - an index outside 1 to the memory's size, or a memory other than 1 and
//    2: reading, writing and single-entry deletion answer 0;
//  - a text the file cannot hold as it is (a name with a line end, tab or a
//    leading blank): WritePhoneBookEntry answers 0 and writes nothing;
//  - storing a message with no free place in the memories its preference
//    allows: status text 257 "Memory full", pending action kept; a store or
//    deletion whose file write fails keeps the pending action too (a store
//    then shows 269 "SMS memory selection error").
//
// Pauses: 20 ms per phone-book or message access and 200 ms per message
// sent or stored, through the platform clock (virtual time in tests), so the
// windows show their progress as with a phone.
//
// Threads: main thread only.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "phonemanager/access/device/PhoneDevice.h"

namespace dravinsel {

class CIniFile;

class CVirtualPhoneDevice : public CPhoneDevice {
 public:
  static constexpr int kDefaultNetwork = 4;
  static constexpr int kDefaultBattery = 100;
  static constexpr std::uint32_t kEntryPauseMs = 20;
  static constexpr std::uint32_t kMessagePauseMs = 200;

  explicit CVirtualPhoneDevice(nuvgprs::CLogClient* log, IMainFrame* frame = nullptr);
  ~CVirtualPhoneDevice() override;

  // "VirtualPhone_%d.ini".
  [[nodiscard]] static std::string IniFileName(int profileNumber);

  void SetProfile(ISyncManager* owner, int profile) override;
  int GetMemoryInfo(int code) override;
  int GetExtendedInfo(int code) override;
  int GetManufacturer(std::string& text) override;
  int GetModel(std::string& text) override;
  int GetRevision(std::string& text) override;
  int GetSerialNumber(std::string& text) override;
  int GetSubscriber(std::string& text) override;
  int GetOperator(std::string& text) override;
  int ReadPhoneBookEntry(int memory, int index, std::string& name, std::string& number) override;
  int WritePhoneBookEntry(int memory, int index, const std::string* name, const std::string* number) override;
  // An index of 0 or less empties the whole memory (1 to its size).
  int DeletePhoneBookEntry(int memory, int index) override;
  int ReadMessage(int memory, int index, RawMessageRecord& message) override;
  int ProcessMessage(CMessageRecord* message) override;

  [[nodiscard]] const std::filesystem::path& GetIniPath() const { return iniPath_; }

  int ReadIniInt(std::string_view section, std::string_view key, int defaultValue);
  std::string ReadIniString(std::string_view section, std::string_view key, std::string_view defaultValue = {});
  // No value (or an empty one) removes the key. 1 when written, else 0.
  int WriteIniString(std::string_view section, std::string_view key, std::optional<std::string_view> value);
  int WriteIniInt(std::string_view section, std::string_view key, int value);

  [[nodiscard]] int IsValidPhoneBookIndex(int memory, int index) const;
  [[nodiscard]] int IsValidMessageIndex(int memory, int index) const;
  // The first index from 1 to the memory's size without a message, else -1.
  [[nodiscard]] int FindFreeMessageIndex(int memory);

 private:
  // Runs `read` on the file opened for reading; false (and `read` not run)
  // when there is no path or the file cannot be opened.
  bool ReadSession(const std::function<void(CIniFile&)>& read);
  // Opens the file for writing, runs `change` and writes the file back when
  // it answered true; a change that answered false leaves the file as it
  // was. True when written.
  bool WriteSession(const std::function<bool(CIniFile&)>& change);
  int Identity(std::string_view key, std::string& text);
  void FillFirstUse();
  [[nodiscard]] int PhoneBookSize(int memory) const;
  [[nodiscard]] int MessageSize(int memory) const;
  bool StoreMessage(CMessageRecord& message);
  // False when a message was there and the file could not be written.
  bool DeleteStoredMessage(int memory, int index);

  std::filesystem::path iniPath_;
  int phoneBookSim_ = 0;
  int phoneBookPhone_ = 0;
  int messagesSim_ = 0;
  int messagesPhone_ = 0;
};

}  // namespace dravinsel
