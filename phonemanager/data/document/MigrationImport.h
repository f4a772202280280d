#pragma once
// What the migration wizard ("Change of mobile") hands the document when it
// finished: where the data comes from (another phone and its SIM card,
// another profile's data file, or a file), what was read or is to be
// imported, whether each category is added to or replaces the profile's
// data, and the records read from a source phone.
//
// The buffers own their records; Clear empties them all.
#include <array>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "phonemanager/access/text/RawMessageRecord.h"
#include "phonemanager/data/calendar/CalendarItem.h"
#include "phonemanager/data/contacts/Contact.h"
#include "phonemanager/data/contacts/ContactNumber.h"
#include "phonemanager/data/messages/MessageRecord.h"

namespace dravinsel {

// Bits of the read flags and of what a file holds.
namespace migrateflag {
inline constexpr int kAddressBook = 1;
inline constexpr int kMessages = 2;
inline constexpr int kEvents = 4;
inline constexpr int kTasks = 8;
}  // namespace migrateflag

// The source modes.
namespace migratesource {
inline constexpr int kPhone = 0;
inline constexpr int kProfile = 1;
inline constexpr int kFile = 2;
}  // namespace migratesource

// The order of the replace flags.
namespace migratecategory {
inline constexpr int kAddressBook = 0;
inline constexpr int kMessages = 1;
inline constexpr int kEvents = 2;
inline constexpr int kTasks = 3;
}  // namespace migratecategory

struct MigrationImport {
  int sourceMode = migratesource::kPhone;
  std::filesystem::path path;  // the file, or the chosen profile's data file
  int readFlags = 0;
  std::array<int, 4> replaceFlags{};  // 0 add, 1 replace; address book, messages, events, tasks

  // Read from a source phone.
  std::vector<std::unique_ptr<CContactNumber>> phonebook;  // SIM and phone memory entries
  std::vector<std::unique_ptr<CMessageRecord>> messages;
  std::vector<std::unique_ptr<CContact>> vCardContacts;    // the phone's contact memory
  std::vector<std::unique_ptr<CCalendarItem>> events;
  std::vector<std::unique_ptr<CCalendarItem>> tasks;
  std::vector<RawMessageRecord> rawSimMessages;
  std::vector<RawMessageRecord> rawPhoneMessages;
  // The source phone's first SIM and phone-memory positions (-1: not known).
  int sourceSimFirst = -1;
  int sourcePhoneFirst = -1;
  // A file of another format than the program's own, taken as a file
  // dropped on the window would be (vCards, vCalendars, the mail client's
  // items; the tab says where calendar items show): true when something was
  // taken. None: vCards and vCalendars are read here.
  std::function<bool(const std::filesystem::path& file, int tab)> importOtherFile;

  void Clear() {
    phonebook.clear();
    messages.clear();
    vCardContacts.clear();
    events.clear();
    tasks.clear();
    rawSimMessages.clear();
    rawPhoneMessages.clear();
  }
};

class CGSMSyncDoc;

// The wizard's data taken into the document after Finish: an undo copy,
// then each category read is added to the document's or replaces it
// (events and tasks only where the profile's phone keeps them). Phone-book
// entries of a source phone move by the difference between the source's
// and the profile's first positions and is then checked against the
// profile's ranges (outside them it goes to the computer); an entry without
// a type becomes a mobile or main number by its digits; the parts of a long
// message of a source phone become one message (a group the phone did not
// hold whole keeps each part's own text); messages come into the computer
// without pending actions. A profile or file source is read whole before
// anything of the document goes: false, with the reason in `error` and
// the document unchanged, when it cannot be read, and without a
// synchronisation manager.
bool ImportFromWizard(CGSMSyncDoc& document, MigrationImport& import, std::string* error = nullptr);

}  // namespace dravinsel
