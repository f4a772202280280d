/*
 * Turns offered text, mail items and files into contacts, calendar items or a new message.
 * ImportContacts and ImportCalendar each take an undo snapshot, reset the run flags and try the
 * sources in turn. Contacts pass through TakeIncomingContact and events or tasks through
 * TakeCalendarItem, which hand them to a review or straight on. The steps of a run share
 * acceptAll_ and stop_, which Answer sets from the dialogs' answers and the loops read between
 * items. Places for numbers come from a cursor that StartCursor must set before NextPlace can give
 * one.
 */
#include "phonemanager/data/exchange/ExchangeImport.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>

#include "phonemanager/data/calendar/CalendarItem.h"
#include "phonemanager/data/contacts/Contact.h"
#include "phonemanager/data/contacts/ContactNumber.h"
#include "phonemanager/data/document/GSMSyncDoc.h"
#include "phonemanager/data/exchange/ExchangeFormats.h"
#include "phonemanager/data/memory/MemorySlots.h"
#include "phonemanager/data/versit/CalendarVCalendar.h"
#include "phonemanager/data/versit/VersitObject.h"
#include "platform/files/UniqueFd.h"

namespace dravinsel {

namespace {

// The order numbers of a vCard are imported in; other types are not.
constexpr std::array<int, 5> kVCardImportTypes = {numtype::kMain, numtype::kHome, numtype::kMobile,
                                                  numtype::kMainFax, numtype::kHomeFax};

bool IsFaxType(int type) { return type == numtype::kMainFax || type == numtype::kHomeFax; }

// The whole of a regular file, read-only, or nothing (too big, not a plain
// file, unreadable).
std::optional<std::string> ReadDroppedFile(const std::filesystem::path& path, std::uintmax_t limit) {
  // O_NONBLOCK: a named pipe dropped by mistake must not hang the program.
  plat::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (!fd) return std::nullopt;
  struct stat st {};
  // The open descriptor is tested, not the path, so kind and size belong to the very file that is
  // read, even if the name is replaced meanwhile.
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  // The limit itself is allowed: with kMaxDroppedFile, 16,777,216 bytes pass and one more is
  // refused before anything is read.
  if (static_cast<std::uintmax_t>(st.st_size) > limit) return std::nullopt;
  std::string text;
  char buffer[65536];
  while (true) {
    const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n < 0) {
      // A signal interrupted the read before any byte arrived, so trying again loses nothing.
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    if (n == 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
    // A file that grows while it is read is refused too.
    if (text.size() > limit) return std::nullopt;
  }
  // An empty file gives an empty string, not nullopt; ImportDroppedFile tells the two apart.
  return text;
}

}  // namespace

CExchangeImport::CExchangeImport(CGSMSyncDoc& document, IImportHost& host, ImportSettings settings,
                                 CMapiLoader* mapi)
    : document_(document), host_(host), settings_(settings), mapi_(mapi), acceptAll_(!settings.confirmEach) {}

// Within a run both flags only go from false to true, so a false acceptAll_ implies that
// confirmEach is set. The text, file and mail item functions do not call this: used on their own,
// they go by the flags the last run left, and a set stop_ keeps their loops from taking anything.
void CExchangeImport::StartRun() {
  stop_ = false;
  acceptAll_ = !settings_.confirmEach;
}

bool CExchangeImport::VCardEnabled() const {
  const IDocumentSync* sync = document_.GetSyncManager();
  return sync != nullptr && sync->GetDeviceCaps().vCardEnabled;
}

// --- free-position cursor ------------------------------------------------------

CMemorySlots* CExchangeImport::CursorMap(int memory) {
  // Memory 0, where the cursor ends, has no map either, so callers must test for null.
  if (memory != storage::kSim && memory != storage::kPhone) return nullptr;
  return document_.GetPhonebookMap(memory);
}

// Runs once for each contact, after the document has brought its memory status up to date. A full
// SIM is passed over here, so the cursor may start in the phone memory; with no room in either it
// stays at memory 0 and every number goes to the computer.
void CExchangeImport::StartCursor() {
  document_.UpdateContactMemoryStatus();
  cursor_ = Place{};
  cursorFresh_ = true;
  for (int memory : {storage::kSim, storage::kPhone}) {
    const CMemorySlots* map = CursorMap(memory);
    if (map != nullptr && map->HasRoom()) {
      cursor_.memory = memory;
      return;
    }
  }
}

// Moves only forward, from SIM to phone to none, until StartCursor sets it back. If the SIM has
// one free position and the phone has room, three calls give one SIM place and two phone places.
// Once memory is 0, further calls return none without looking at a map.
CExchangeImport::Place CExchangeImport::NextPlace() {
  while (cursor_.memory != 0) {
    CMemorySlots* map = CursorMap(cursor_.memory);
    const int position = map != nullptr ? map->FindFreePosition(true) : -1;
    cursorFresh_ = false;
    if (position >= 0) {
      // Marked in the document's map at once, so that the next search does not offer the same
      // position to another number.
      map->SetUsed(position, true);
      cursor_.position = position;
      return cursor_;
    }
    cursor_.memory = cursor_.memory == storage::kSim ? storage::kPhone : 0;
    cursor_.position = -1;
  }
  return Place{};
}

// --- runs ------------------------------------------------------------------------

bool CExchangeImport::ImportContacts(const IExchangeSource& source) {
  document_.TakeUndoSnapshot(true);
  host_.ClearSavedSelection();
  noNumberCount_ = 0;
  StartRun();
  host_.BeginProgress(kContactsTitle, source.MailItemCount());
  bool imported = false;
  std::optional<std::string> text = source.VCardText();
  // Plain text is read only when the vCard format is absent, not when it is present but holds no
  // contact.
  if (!text) text = source.Text();
  if (text && ImportVCardText(*text)) imported = true;
  // The text usually describes the same items as the other formats, so these are tried only if it
  // gave nothing; otherwise contacts could arrive twice.
  if (!imported) {
    const int items = source.MailItemCount();
    for (int i = 0; i < items && !stop_; ++i) {
      host_.PumpMessages();
      if (auto item = source.MailItem(i); item && ImportMailItem(*item, exchangetab::kAddressBook)) imported = true;
      if (VCardEnabled() && !host_.StepProgress()) break;
    }
    for (const std::filesystem::path& file : source.Files()) {
      if (stop_) break;
      if (ImportDroppedFile(file, exchangetab::kAddressBook)) imported = true;
    }
  }
  host_.EndProgress();
  if (imported) {
    host_.RefreshAddressList();
    host_.RestoreSavedSelection();
  }
  // Without confirmation, contacts lacking a number are only counted during the run, and one
  // message here stands for all of them.
  if (noNumberCount_ > 0) host_.ShowNoNumberMessage();
  return imported;
}

bool CExchangeImport::ImportCalendar(const IExchangeSource& source, int tab) {
  document_.TakeUndoSnapshot(true);
  StartRun();
  host_.BeginProgress(kCalendarsTitle, source.MailItemCount());
  bool imported = false;
  std::optional<std::string> text = source.VCalendarText();
  if (!text) text = source.Text();
  if (text && ImportVCalendarText(*text, tab)) imported = true;
  if (!imported) {
    const int items = source.MailItemCount();
    for (int i = 0; i < items && !stop_; ++i) {
      host_.PumpMessages();
      if (auto item = source.MailItem(i); item && ImportMailItem(*item, tab)) imported = true;
      if (!host_.StepProgress()) break;
    }
    for (const std::filesystem::path& file : source.Files()) {
      if (stop_) break;
      if (ImportDroppedFile(file, tab)) imported = true;
    }
  }
  host_.EndProgress();
  if (imported) host_.RefreshCalendarList(tab);
  return imported;
}

// Changes no contact or calendar data, so it takes no undo snapshot and starts no run. Text that
// is present but empty still opens a message.
bool CExchangeImport::ImportText(const IExchangeSource& source) {
  const std::optional<std::string> text = source.Text();
  if (!text) return false;
  host_.BringMainWindowToFront();
  host_.OpenNewMessage(*text);
  return true;
}

bool CExchangeImport::ImportDroppedFile(const std::filesystem::path& path, int tab) {
  // A folder is never read as text: it can only be the mail client's store.
  // Nor is a database too big to be text: its reader takes what it needs.
  struct stat st {};
  const bool folder = ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  if (!folder) {
    const std::optional<std::string> text = ReadDroppedFile(path, kMaxDroppedFile);
    // An empty file ends here; nullopt, from a file too big or unreadable, goes on to the mail
    // client's reader below.
    if (text && text->empty()) return false;
    // vCards come first whatever the tab, so a vCard file dropped on the event tab still brings
    // contacts, and calendar entries in the same file are then not read.
    if (text && ImportVCardText(*text)) return true;
    if (text && ImportVCalendarText(*text, tab)) {
      // TakeCalendarItem refreshes the list of the tab it was given, which here is the address
      // book, so the event list needs its own refresh.
      if (tab == exchangetab::kAddressBook) host_.RefreshCalendarList(exchangetab::kEvents);
      return true;
    }
  }
  if (mapi_ == nullptr || !mapi_->Load()) return false;
  bool imported = false;
  for (const plat::mapi::MailMessage& message : mapi_->OpenMessagesOnStorage(path)) {
    if (stop_) break;
    host_.PumpMessages();
    if (ImportMailItem(message, tab)) imported = true;
  }
  return imported;
}

// --- vCards -------------------------------------------------------------------------

bool CExchangeImport::ImportVCardText(std::string_view text) {
  CVersitObject reader(text);
  bool read = false;
  while (!reader.AtEnd() && !stop_) {
    // Other objects are passed over; the loop ends because each Parse moves the reader on towards
    // the end of the text.
    if (reader.Parse() != versitobject::kContact) continue;
    const std::unique_ptr<CContact> parsed = reader.TakeContact();
    if (!parsed) continue;
    if (!read) host_.BringMainWindowToFront();
    read = true;
    std::vector<std::pair<int, std::string>> numbers;
    // Looping over types first groups the numbers by type, and this order decides who gets the
    // first free places. A card listing home A, main B, home C gives B, A, C, so B is placed
    // first. Types outside the list are dropped.
    for (int type : kVCardImportTypes) {
      for (int i = 0; i < parsed->GetNumberCount(); ++i) {
        const CContactNumber& entry = parsed->GetNumber(i);
        if (!entry.IsPlaceholder() && entry.GetNumberType() == type && !entry.GetNumber().empty()) {
          numbers.emplace_back(type, entry.GetNumber());
        }
      }
    }
    TakeIncomingContact(*parsed, numbers);
    host_.PumpMessages();
  }
  // True means a contact was read, even if the user then refused it; callers use this to stop
  // trying other formats.
  return read;
}

void CExchangeImport::AddIncomingNumber(CContact& review, CContact& computerCopy, int type, const std::string& number,
                                        int index) {
  // A place is taken before the fax test, so a fax number uses up a position too, and its storage
  // code still tells which memory that position is in.
  const Place place = NextPlace();
  int storageCode = place.memory;
  if (IsFaxType(type) && !settings_.faxEnabled) {
    storageCode = place.memory == storage::kSim     ? storage::kSimFax
                  : place.memory == storage::kPhone ? storage::kPhoneFax
                                                    : storage::kComputerFax;
  }
  // The first number of a type has the plain label, the second ordinal 2.
  const int counter = index == 0 ? 0 : index + 1;
  CContactNumber& entry = review.AddNumber(review.GetPhoneEntryName(type, counter), number, storageCode,
                                           place.position, type);
  entry.SetTypeCounter(counter);
  CContactNumber& copy = computerCopy.AddNumber(computerCopy.GetPhoneEntryName(type, counter), number,
                                                storage::kComputer, -1, type);
  copy.SetTypeCounter(counter);
}

void CExchangeImport::TakeIncomingContact(const CContact& fields,
                                          const std::vector<std::pair<int, std::string>>& numbers) {
  // Fills two versions of the contact: one with places from the cursor, one with places from the
  // document's contact memory rules. Which of them goes on depends on the phone. The review
  // belongs to the host and is reused, hence the Reset.
  IImportNewNumbers* review = host_.NewNumbers();
  if (review == nullptr) return;
  review->Reset();
  CContact& contact = review->GetContact();
  contact.CopyFrom(fields);
  // The copied numbers would carry their old storage and come on top of those added below, so only
  // the other fields are kept.
  contact.DeleteAllNumbers();
  CContact& computerCopy = review->GetMobileContact();
  computerCopy.CopyFrom(fields);
  computerCopy.DeleteAllNumbers();
  computerCopy.SetStoredInVCardMemory(1);
  StartCursor();
  std::array<int, 7> perType{};
  for (const auto& [type, number] : numbers) {
    // The index counts earlier numbers of the same type: a third home number has index 2 and so
    // ordinal 3. A type outside 0 to 6 has no counter and gets index 0, which keeps the array
    // access in bounds.
    const int index = (type >= 0 && type < 7) ? perType[type]++ : 0;
    AddIncomingNumber(contact, computerCopy, type, number, index);
  }

  // Where the phone's contact memory takes the numbers.
  bool toVCard = false;
  for (int i = 0; i < computerCopy.GetNumberCount(); ++i) {
    CContactNumber& entry = computerCopy.GetNumber(i);
    if (entry.IsPlaceholder()) continue;
    // A second pass, because the rules are given the whole contact as well as the number; by now
    // all its numbers are present.
    const MemoryPlacement placement = document_.GetContactMemoryRules().PlaceNewNumber(entry, computerCopy);
    entry.SetStorage(placement.storage);
    entry.SetPosition(placement.position);
    if (placement.storage == storage::kVCard) toVCard = true;
  }

  // A contact without numbers goes to the editor only when users are managed; otherwise it is
  // reported or counted, and not imported.
  if (numbers.empty()) {
    if (document_.IsManageUsers()) {
      ToContactEditor(review->DetachContact());
    } else if (settings_.confirmEach) {
      host_.ShowNoNumberMessage();
    } else {
      ++noNumberCount_;
    }
    return;
  }
  if (VCardEnabled()) {
    // Detaching must follow the swap, so that the contact handed over is the one whose numbers
    // have contact memory places. The test keeps a review already switched from being switched
    // back.
    if (toVCard && !review->IsStoredInMobile()) review->SwapContactStorage();
    ToContactEditor(review->DetachContact());
    return;
  }
  if (!acceptAll_) {
    (void)review->Show();
  } else {
    review->Apply();
  }
}

void CExchangeImport::ToContactEditor(std::unique_ptr<CContact> contact) {
  IImportContactEditor* editor = host_.ContactEditor();
  if (!contact || editor == nullptr) return;
  for (int i = 0; i < contact->GetNumberCount(); ++i) {
    CContactNumber& entry = contact->GetNumber(i);
    if (entry.IsPlaceholder()) continue;
    const int code = entry.GetStorage();
    // The fax codes given by AddIncomingNumber are among those replaced here; the editor receives
    // just these four storages.
    if (code != storage::kComputer && code != storage::kSim && code != storage::kPhone && code != storage::kVCard) {
      entry.SetStorage(storage::kComputer);
    }
    entry.SetSelected(true);
  }
  // The contact now belongs to the editor. A false second argument does not rule out a dialog: the
  // editor still shows a contact it cannot recognise by anything.
  Answer(editor->SetContact(std::move(contact), settings_.confirmEach && !acceptAll_, true));
}

// A plain accept or cancel concerns one item and changes neither flag.
void CExchangeImport::Answer(int answer) {
  if (answer == importanswer::kAcceptAll) acceptAll_ = true;
  if (answer == importanswer::kCancelAll) stop_ = true;
}

// --- events and tasks ----------------------------------------------------------------

bool CExchangeImport::ImportVCalendarText(std::string_view text, int tab) {
  CCalendarVCalendar::ReadResult read =
      CCalendarVCalendar::ReadVCalendar(text, false, document_.GetCalendarCategoryFilter());
  // As with vCards, the result tells whether anything was read, not whether it was accepted.
  if (read.items.empty()) return false;
  for (std::unique_ptr<CCalendarItem>& item : read.items) {
    if (stop_) break;
    TakeCalendarItem(std::move(item), tab);
    host_.PumpMessages();
  }
  return true;
}

void CExchangeImport::TakeCalendarItem(std::unique_ptr<CCalendarItem> item, int tab) {
  // An item with neither summary nor description is shown even after "accept all", since nothing
  // would identify it in the list.
  const bool ask = (settings_.confirmEach && !acceptAll_) || (item->summary.empty() && item->description.empty());
  if (ask) {
    IImportCalendarDialog* dialog = host_.CalendarDialog();
    // The dialog edits the item in place, so the user's changes are in what is added below.
    // Without a dialog the item counts as cancelled and is dropped.
    const int answer = dialog != nullptr ? dialog->Edit(*item, true) : importanswer::kCancelled;
    // Noted before the return, or "cancel all" would be lost and the next item would ask again.
    Answer(answer);
    if (answer != importanswer::kAccepted && answer != importanswer::kAcceptAll) return;
  }
  // Ownership goes to the document; a null result means nothing was added, so neither the modified
  // mark nor the list changes.
  if (document_.AddCalendarItem(std::move(item)) != nullptr) {
    document_.SetCalendarModified(true);
    host_.RefreshCalendarList(tab);
  }
}

}  // namespace dravinsel
