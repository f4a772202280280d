#pragma once
// What a device object asks of the synchronisation manager that owns it.
// The document's synchronisation manager (CSyncManager) implements it; it
// creates the device object when a profile opens, binds it with
// CPhoneDevice::SetProfile and deletes it with the profile, so the device
// object never outlives its owner.
//
// The read callbacks answer nonzero to go on reading, 0 to stop. Every
// operation but the first has a body that does nothing (or goes on), so a
// manager implements only what its device objects call.
//
// Threads: main thread only.
#include <filesystem>
#include <string_view>
#include <vector>

namespace dravinsel {

struct RawMessageRecord;
struct UserDataEntry;

class ISyncManager {
 public:
  virtual ~ISyncManager() = default;

  // The demonstration phone's settings file of a profile: the folder named
  // by the application's profile value "AppData" of section "Path", and
  // CVirtualPhoneDevice::IniFileName(profile) in it. Empty when the profile
  // is not a virtual one (its registry value `Virtual` is not 1).
  [[nodiscard]] virtual std::filesystem::path GetVirtualPhoneIniPath(int profileNumber) const = 0;

  // After the SIM was found ready: the manager reads the codes' states and
  // the identity it shows.
  virtual void ReadDeviceIdentity() {}
  // One phone-book entry read from `memory` (1 SIM, 2 phone).
  virtual int OnPhonebookEntryRead(int memory, int index, std::string_view text, std::string_view number) {
    (void)memory, (void)index, (void)text, (void)number;
    return 1;
  }
  // One message read; its memory is set.
  virtual int OnMessageRead(const RawMessageRecord& message) {
    (void)message;
    return 1;
  }
  // The raw user data of the messages of `memory` just read, for the
  // document (CGSMSyncDoc::AddPdus); only while the manager has a document.
  [[nodiscard]] virtual bool HasDocument() const { return false; }
  virtual void AddPdus(int memory, const std::vector<UserDataEntry>& entries) { (void)memory, (void)entries; }
  // The progress window of the running exchange: shows `text` and handles
  // the window messages. False when there is no window (the user closed it).
  virtual bool StepProgress(std::string_view text) {
    (void)text;
    return true;
  }
};

}  // namespace dravinsel
