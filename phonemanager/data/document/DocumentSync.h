#pragma once
// What the document needs of its synchronisation manager and, through it,
// of the connected phone: the profile's files and names, the phone's first
// positions and capabilities, and the synchronise-and-save pass. The
// synchronisation manager implements it; until it exists, tests use a fake.
//
// The document never reaches the device object itself: the data library
// does not link the device layer.
#include <filesystem>
#include <string>
#include <vector>

#include "phonemanager/data/contacts/Contact.h"
#include "phonemanager/data/contacts/ContactDevice.h"
#include "phonemanager/data/exportfile/ExportHeader.h"
#include "phonemanager/data/versit/ContactVCardWriter.h"

namespace dravinsel {

class CInsertionFieldTable;

// Indexes of the manager's memory information block (the phone's capacities
// and used counts, -1 unknown) that the document reads and writes.
namespace memoryinfo {
inline constexpr int kSimMessageSize = 4;
inline constexpr int kSimMessageUsed = 5;
inline constexpr int kPhoneMessageSize = 6;
inline constexpr int kPhoneMessageUsed = 7;
inline constexpr int kEventSize = 22;
inline constexpr int kEventUsed = 23;
inline constexpr int kTaskSize = 24;
inline constexpr int kTaskUsed = 25;
}  // namespace memoryinfo

// The capability values of the current phone that the document acts on.
struct DocumentDeviceCaps {
  bool vCardIndexed = true;      // the phone gives vCard contact positions itself
  bool vCardEnabled = false;     // the phone has a vCard contact memory
  bool vObjectMarvo = false;     // the maker's object protocol (change counters)
  bool vEventEnabled = false;
  bool vTodoEnabled = false;
  unsigned calendarFieldMask = 0;  // fields the phone cannot keep
};

class IDocumentSync {
 public:
  virtual ~IDocumentSync() = default;

  // Opens the current profile (reads the phone or loads the profile file
  // into the document); the result is not judged by the document.
  virtual bool OpenProfile(bool emergencyMode) = 0;
  [[nodiscard]] virtual std::string GetProfileName() const = 0;
  [[nodiscard]] virtual std::filesystem::path GetProfileFilePath() const = 0;
  [[nodiscard]] virtual std::filesystem::path GetBackupFilePath() const = 0;

  // Writes the document's pending changes to the phone and saves the
  // profile file; false when that did not fully happen.
  [[nodiscard]] virtual bool SynchronizeAllAndSave(bool ask) = 0;
  // True when the open profile's connection did not reach its phone (a PIN
  // not given, a phone not plugged in): a synchronisation is then the
  // user's retry, even with nothing to write.
  [[nodiscard]] virtual bool NeedsConnectionRetry() const { return false; }
  // Saves the profile file only; false when it was not saved.
  [[nodiscard]] virtual bool SaveProfileFile() = 0;
  // Forgets the phone's change counter of a storage (4 vCard contacts,
  // 5 events, 6 tasks), so the next opening reads that memory again.
  virtual void DeleteProfileAlea(int storage) = 0;
  // Reloads the contacts and the calendar of the profile file into the
  // document (the storages 0, 1, 2 of the profile opening).
  virtual bool ReloadContactsAndCalendar() = 0;
  // Empties the raw SIM and phone message lists of the poll thread.
  virtual void ClearRawMessageLists() = 0;
  // A complete group of message parts of a memory: the first part's
  // position and the positions of the others.
  virtual void AddMultipartGroup(int memory, int key, const std::vector<int>& otherPositions) = 0;

  // Closes the phone's port for the multimedia-message program; the COM
  // port number it used, -1 when the phone was not connected.
  [[nodiscard]] virtual int ReleasePortForMMSApp() = 0;

  [[nodiscard]] virtual ExportPositions GetExportPositions() const = 0;
  [[nodiscard]] virtual bool IsNumberTypeMapped(int type) const = 0;
  [[nodiscard]] virtual DocumentDeviceCaps GetDeviceCaps() const = 0;
  // Null when there is no phone with a vCard contact memory.
  [[nodiscard]] virtual const IContactDevice* GetContactDevice() const = 0;
  // One value of the memory information block (memoryinfo::), -1 unknown;
  // the document stores the used counts it counted itself.
  [[nodiscard]] virtual int GetMemoryInfo(int index) const { return -1; }
  virtual void SetMemoryUsed(int index, int used) {}
  // The insertion fields the document's messages are measured with, their
  // widths those of the last connection; none when the manager keeps none.
  [[nodiscard]] virtual const CInsertionFieldTable* GetInsertionFieldTable() const { return nullptr; }
  // Whether the phone takes a category (0-16) for an event or a task; a
  // phone that names no categories takes them all.
  [[nodiscard]] virtual bool AcceptsCalendarCategory(int kind, int category) const { return true; }
  // The phone's caller groups and ring tones as its object store lists them
  // (empty without one).
  [[nodiscard]] virtual std::vector<CallerGroupEntry> GetCallerGroupTable() const { return {}; }
  [[nodiscard]] virtual std::vector<RingtoneEntry> GetRingtoneTable() const { return {}; }
};

}  // namespace dravinsel
