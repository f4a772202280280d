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
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace dravinsel {

class CMessageRecord;
struct EmsPartList;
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
  // One vCard contact of the phone's contact memory: its position (-1 for
  // an object by identifier), its text (none for a deleted one), its object
  // identifier (empty for a position) and its change code (1 added,
  // 2 deleted, 3 modified; -1 in a full read).
  virtual int OnVCardContactRead(int position, const std::string* text, std::string_view identifier, int change) {
    (void)position, (void)text, (void)identifier, (void)change;
    return 1;
  }
  // One calendar event or task of the object store, as OnVCardContactRead.
  virtual int OnEventRead(const std::string* text, std::string_view identifier, int change) {
    (void)text, (void)identifier, (void)change;
    return 1;
  }
  virtual int OnTaskRead(const std::string* text, std::string_view identifier, int change) {
    (void)text, (void)identifier, (void)change;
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

  // The value of one insertion field of a message for its recipient.
  using FieldValues = std::function<std::string(std::string_view name)>;
  // The field values for `message`'s recipient; none: the text is used as
  // it stands.
  [[nodiscard]] virtual FieldValues InsertionFieldValues(const CMessageRecord& message) {
    (void)message;
    return {};
  }
  // Empties the document's EMS part list and builds it anew for `text` (a
  // new concatenation reference). False when the parts cannot be built
  // (the document has shown why); the list is then empty.
  virtual bool ReloadPduFile(std::string_view text) {
    (void)text;
    return false;
  }
  // The document's EMS part list as last built; none without a document.
  [[nodiscard]] virtual EmsPartList* GetEmsParts() { return nullptr; }
  // The free places of message memory `memory` (1 SIM, 2 phone) as counted
  // at the last reading; -1 when not known.
  [[nodiscard]] virtual int FreeMessagePlaces(int memory) const {
    (void)memory;
    return -1;
  }
  // Records the indices of the parts of one stored multipart message in
  // `memory`; false when refused (the group is then not kept).
  virtual bool AddMultipartGroup(int memory, const std::vector<int>& indices) {
    (void)memory, (void)indices;
    return false;
  }
  // Appends a copy of `message` to the document's message list.
  virtual void AddMessage(const CMessageRecord& message) { (void)message; }
  // The object store was just made: the document's vCard contacts without
  // a position get one when the store numbers its vCards (`indexed`), else
  // their positions are cleared. Only while the manager has a document.
  virtual void AssignPhoneContactPositions(bool indexed) { (void)indexed; }
};

}  // namespace dravinsel
