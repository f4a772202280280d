#pragma once
// CExchangeImport: what pasted or dropped data becomes in the document, by
// the tab that is shown - contacts on the address book, events and tasks on
// their tabs, a new message on the sent-messages tab - and the mail
// client's items (MailItemImport.cpp).
//
// An import run tries the formats of the offer in order (the vCard or
// vCalendar format, else plain text; then the mail client's items; then
// dropped files) and skips a format it cannot read. Each versit object goes
// through the review the user's settings ask for: contacts through the
// new-numbers review or, for a phone with a contact memory, the contact
// editor; events and tasks through their dialog. "Accept all" and "cancel
// all" answers hold for the rest of the run.
//
// Numbers get free places through the free-position cursor: the SIM while
// it has room, then the phone memory, then none (the computer, position
// -1). Fax numbers are kept out of synchronisation (storage 7, 8 or 4)
// while the fax setting is off.
//
// Dropped files are opened read-only and read whole up to kMaxDroppedFile
// bytes; a device or a pipe is refused unread. A file that holds no versit
// object (a bigger one too) and a dropped folder are the mail client's
// store: its address book database, calendar file, profile or data
// folder, whose contacts, events and tasks are imported as its items
// (CMapiLoader). Anything else imports nothing.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "phonemanager/data/exchange/ImportDialogs.h"
#include "phonemanager/data/exchange/MapiLoader.h"
#include "platform/mapi/MailMessage.h"

namespace dravinsel {

class CGSMSyncDoc;
class CContact;
class CCalendarItem;
class CMemorySlots;

struct ImportSettings {
  bool confirmEach = false;  // every item is shown before it is taken
  bool faxEnabled = true;    // fax numbers are synchronised
};

// What an offer (the clipboard, a drop) holds, by format.
class IExchangeSource {
 public:
  virtual ~IExchangeSource() = default;
  [[nodiscard]] virtual std::optional<std::string> VCardText() const = 0;
  [[nodiscard]] virtual std::optional<std::string> VCalendarText() const = 0;
  [[nodiscard]] virtual std::optional<std::string> Text() const = 0;
  // The dropped files (a malformed list gives none).
  [[nodiscard]] virtual std::vector<std::filesystem::path> Files() const = 0;
  // The mail client's dragged items (descriptors and contents both offered;
  // a malformed descriptor block gives none).
  [[nodiscard]] virtual int MailItemCount() const = 0;
  [[nodiscard]] virtual std::unique_ptr<plat::mapi::MailMessage> MailItem(int index) const = 0;
};

class CExchangeImport {
 public:
  static constexpr std::uintmax_t kMaxDroppedFile = 16u << 20;
  static constexpr int kContactsTitle = 17016;
  static constexpr int kCalendarsTitle = 17017;

  CExchangeImport(CGSMSyncDoc& document, IImportHost& host, ImportSettings settings, CMapiLoader* mapi = nullptr);

  // The address book's import: true when something was imported.
  bool ImportContacts(const IExchangeSource& source);
  // The event (3) or task (4) tab's import.
  bool ImportCalendar(const IExchangeSource& source, int tab);
  // The sent-messages tab: the text opens a new message.
  bool ImportText(const IExchangeSource& source);

  // One text's vCards as contacts; true when at least one object was read.
  bool ImportVCardText(std::string_view text);
  // One text's events and tasks; true when at least one object was read.
  bool ImportVCalendarText(std::string_view text, int tab);
  // A dropped file: its vCards, else its events and tasks, else the mail
  // client's items it holds.
  bool ImportDroppedFile(const std::filesystem::path& path, int tab);

  // The mail client's items (Extended MAPI properties).
  bool ImportMailItem(const plat::mapi::MailMessage& message, int tab);
  bool ImportMailContact(const plat::mapi::MailMessage& message);
  bool ImportMailCalendarItem(const plat::mapi::MailMessage& message, int tab);

  // The run's flags, kept until the next run starts.
  [[nodiscard]] bool AcceptAll() const { return acceptAll_; }
  [[nodiscard]] bool Stopped() const { return stop_; }
  [[nodiscard]] int ContactsWithoutNumber() const { return noNumberCount_; }

  // The free-position cursor.
  void StartCursor();
  // The next free place (memory 1 SIM, 2 phone, 0 none with position -1).
  struct Place {
    int memory = 0;
    int position = -1;
  };
  [[nodiscard]] Place NextPlace();

 private:
  void StartRun();
  [[nodiscard]] CMemorySlots* CursorMap(int memory);
  [[nodiscard]] bool VCardEnabled() const;
  // Steps 4 to 8 of a contact arriving: its numbers, their places and the
  // review. `numbers` are (type, number) in the order they are added.
  void TakeIncomingContact(const CContact& fields, const std::vector<std::pair<int, std::string>>& numbers);
  void AddIncomingNumber(CContact& review, CContact& computerCopy, int type, const std::string& number, int index);
  void ToContactEditor(std::unique_ptr<CContact> contact);
  // An event or task arriving: shown when asked, taken or dropped.
  void TakeCalendarItem(std::unique_ptr<CCalendarItem> item, int tab);
  void Answer(int answer);

  CGSMSyncDoc& document_;
  IImportHost& host_;
  ImportSettings settings_;
  CMapiLoader* mapi_;
  bool acceptAll_ = false;
  bool stop_ = false;
  int noNumberCount_ = 0;
  Place cursor_{};
  bool cursorFresh_ = true;
};

}  // namespace dravinsel
