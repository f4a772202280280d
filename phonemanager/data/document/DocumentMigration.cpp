// The migration wizard's data taken into the document: the data of another
// phone, of another profile's data file or of a file, each category added to
// the profile's data or replacing it.
//
// A category is replaced only once its new data is in hand: a file is read
// whole first, and one that cannot be read changes nothing.
#include <algorithm>

#include "phonemanager/data/document/GSMSyncDoc.h"
#include "phonemanager/data/document/MessageGrouping.h"
#include "phonemanager/data/document/MigrationImport.h"
#include "phonemanager/data/exchange/ExchangeFormats.h"
#include "phonemanager/data/exportfile/ExportFileReader.h"
#include "phonemanager/data/versit/CalendarVCalendar.h"
#include "phonemanager/data/memory/MemorySlots.h"
#include "phonemanager/data/versit/VersitObject.h"
#include "platform/files/FileContent.h"

namespace dravinsel {
namespace {

namespace fs = std::filesystem;

// What a file brings, by category: the program's own file through its
// reader, a vCard or vCalendar file through the versit readers.
struct MigrationFileData {
  std::unique_ptr<CContact> unnamedNumbers;
  std::vector<std::unique_ptr<CContact>> contacts;
  std::vector<std::unique_ptr<CMessageRecord>> messages;
  std::vector<std::unique_ptr<CCalendarItem>> calendar;
};

void ReadVersitFileInto(const std::string& text, const CCalendarVCalendar::CategoryFilter& accepts,
                        MigrationFileData& data) {
  CVersitObject reader(text);
  while (!reader.AtEnd()) {
    if (reader.Parse() != versitobject::kContact) continue;
    if (std::unique_ptr<CContact> contact = reader.TakeContact()) data.contacts.push_back(std::move(contact));
  }
  CCalendarVCalendar::ReadResult calendar = CCalendarVCalendar::ReadVCalendar(text, false, accepts);
  for (auto& item : calendar.items) data.calendar.push_back(std::move(item));
}

std::unique_ptr<CContact> MigrationCopyOf(const CContact& contact) {
  auto copy = std::make_unique<CContact>();
  copy->CopyFrom(contact);
  return copy;
}

// The parts of long messages read from a source phone become one message:
// the first part takes the whole text, the others are hidden as further
// parts and stay behind. A group the source phone did not hold whole keeps
// each part's own text: in the computer no later part will ever complete it.
void JoinSourceParts(const std::vector<RawMessageRecord>& raw, int memory, const EmsElementText& elementText,
                     std::vector<std::unique_ptr<CMessageRecord>>& messages) {
  std::vector<RawMessageRecord> parts;
  for (const RawMessageRecord& record : raw) {
    if (record.hasHeader && (record.memory == memory || record.memory == 0)) parts.push_back(record);
  }
  if (parts.empty()) return;
  std::vector<MessageGroup> groups = CMessageGrouping::GroupRecords(parts, memory, elementText);
  std::erase_if(groups, [](const MessageGroup& group) { return !group.complete; });
  CMessageGrouping::Apply(groups, memory, messages);
}

}  // namespace

bool ImportFromWizard(CGSMSyncDoc& document, MigrationImport& import, std::string* error) {
  const IDocumentSync* sync = document.GetSyncManager();
  if (sync == nullptr) return false;
  const DocumentDeviceCaps caps = sync->GetDeviceCaps();
  const int flags = import.readFlags;
  const bool contactsWanted = (flags & migrateflag::kAddressBook) != 0;
  const bool messagesWanted = (flags & migrateflag::kMessages) != 0;
  const bool eventsWanted = (flags & migrateflag::kEvents) != 0 && caps.vEventEnabled;
  const bool tasksWanted = (flags & migrateflag::kTasks) != 0 && caps.vTodoEnabled;
  const bool phoneSource = import.sourceMode == migratesource::kPhone;

  // A file's data is read before anything of the document goes.
  MigrationFileData file;
  bool otherFormat = false;
  if (!phoneSource && (contactsWanted || messagesWanted || eventsWanted || tasksWanted)) {
    if (CExportFileReader::IsExportFile(import.path)) {
      ExportFileContent content;
      // Another profile's file is not this profile's own: its messages come
      // into the computer, without pending actions.
      ExportReadOptions options;
      options.type = readtype::kAll;
      options.messagesIntoComputer = true;
      options.ownFile = false;
      options.current = sync->GetExportPositions();
      options.device = sync->GetContactDevice();
      options.isNumberTypeMapped = [sync](int type) { return sync->IsNumberTypeMapped(type); };
      std::string why;
      if (CExportFileReader::Read(import.path, options, content, &why) != ExportReadStatus::Read) {
        if (error != nullptr) *error = why;
        return false;
      }
      file.unnamedNumbers = std::move(content.unnamedNumbers);
      file.contacts = std::move(content.contacts);
      file.messages = std::move(content.messages);
      file.calendar = std::move(content.calendar);
    } else {
      std::string text;
      std::error_code ec;
      const bool folder = std::filesystem::is_directory(import.path, ec);
      if (!folder && !plat::ReadWholeFile(import.path, text)) {
        if (error != nullptr) *error = "The file \"" + import.path.string() + "\" could not be read.";
        return false;
      }
      // Taken the way a dropped file is, where the program can; read here
      // otherwise.
      otherFormat = static_cast<bool>(import.importOtherFile);
      if (!otherFormat) ReadVersitFileInto(text, document.GetCalendarCategoryFilter(), file);
    }
  }

  document.TakeUndoSnapshot(true);
  const auto& replace = import.replaceFlags;
  const bool replacesAny = (contactsWanted && replace[migratecategory::kAddressBook] != 0) ||
                         (messagesWanted && replace[migratecategory::kMessages] != 0) ||
                         (eventsWanted && replace[migratecategory::kEvents] != 0) ||
                         (tasksWanted && replace[migratecategory::kTasks] != 0);
  if (contactsWanted && replace[migratecategory::kAddressBook] != 0) {
    std::vector<CContact*> gone;
    for (const auto& contact : document.contacts()) {
      contact->DeleteAllNumbers();
      if (!contact->IsUnnamedGroup()) gone.push_back(contact.get());
    }
    for (CContact* contact : gone) (void)document.DeleteContact(contact);
  }
  if (messagesWanted && replace[migratecategory::kMessages] != 0) {
    std::vector<const CMessageRecord*> gone;
    for (const auto& message : document.messages()) gone.push_back(message.get());
    for (const CMessageRecord* message : gone) (void)document.DeleteMessage(message);
  }
  const bool replaceEvents = eventsWanted && replace[migratecategory::kEvents] != 0;
  const bool replaceTasks = tasksWanted && replace[migratecategory::kTasks] != 0;
  if (replaceEvents || replaceTasks) {
    std::vector<const CCalendarItem*> gone;
    for (const auto& item : document.calendar()) {
      if (item->kind == CCalendarItem::kEvent ? replaceEvents : replaceTasks) gone.push_back(item.get());
    }
    for (const CCalendarItem* item : gone) (void)document.DeleteCalendarItem(item);
  }
  for (const DocumentPart part : {DocumentPart::Contacts, DocumentPart::Messages, DocumentPart::Calendar}) {
    document.RefreshViews(part);
  }

  if (otherFormat) {
    // One pass takes what the file holds: its contacts, or its events and
    // tasks, or the mail client's items.
    const int tab = contactsWanted ? exchangetab::kAddressBook : eventsWanted ? exchangetab::kEvents : exchangetab::kTasks;
    if (!import.importOtherFile(import.path, tab)) {
      // A file that gives nothing replaces nothing: what was held comes
      // back as it was, and the user hears why.
      if (replacesAny) (void)document.Undo(false);
      if (error != nullptr) {
        *error = "The file \"" + import.path.string() +
                 "\" holds no contact, event or task that could be read. Nothing was changed.";
      }
      return false;
    }
    document.SetContactsModified(true);
    document.UpdateEventMemoryStatus();
    document.UpdateTaskMemoryStatus();
    for (const DocumentPart part : {DocumentPart::Contacts, DocumentPart::Messages, DocumentPart::Calendar}) {
      document.RefreshViews(part);
    }
    return true;
  }

  if (contactsWanted) {
    const bool replacing = replace[migratecategory::kAddressBook] != 0;
    document.UpdateContactMemoryStatus();
    if (phoneSource) {
      // The source's positions are moved to this profile's first ones.
      const ExportPositions here = sync->GetExportPositions();
      CContact& group = document.GetUnassignedNumbersEntry();
      for (const auto& read : import.phonebook) {
        const int sourceFirst = read->GetStorage() == storage::kSim ? import.sourceSimFirst : import.sourcePhoneFirst;
        const int currentFirst = read->GetStorage() == storage::kSim ? here.simStart : here.phoneStart;
        int position = read->GetPosition();
        if (sourceFirst >= 0 && position >= 0) position = position - sourceFirst + currentFirst;
        // The moved position is checked against this profile's ranges, not
        // the source's one before the move.
        CContactNumber entry(*read);
        entry.SetStorage(read->GetStorage());
        entry.SetPosition(position);
        (void)entry.ValidatePosition();
        if (entry.GetNumberType() < 0) {
          (void)entry.SetNumberType(group.IsMobileNumber(entry.GetNumber()) ? numtype::kMobile : numtype::kMain);
        }
        if (replacing) {
          (void)document.GetUnassignedNumbersEntry().AddCopyOfNumber(entry);
        } else {
          document.MergeNumberEntry(entry);
        }
      }
      for (const auto& read : import.vCardContacts) {
        std::unique_ptr<CContact> copy = MigrationCopyOf(*read);
        // A type this profile's phone does not carry becomes the main one,
        // as a file's contacts do.
        if (sync->IsNumberTypeMapped(numtype::kMain) && !copy->HasOnlyPlaceholder()) {
          for (int i = 0; i < copy->GetNumberCount(); ++i) {
            CContactNumber& entry = copy->GetNumber(i);
            if (!sync->IsNumberTypeMapped(entry.GetNumberType())) (void)entry.SetNumberType(numtype::kMain);
          }
        }
        if (replacing) {
          document.PlaceVCardContact(*copy);
          (void)document.AddUser(std::move(copy));
        } else {
          (void)document.AddContact(std::move(copy));
        }
        document.AssignPhoneContactPositions(caps.vCardIndexed);
      }
    } else {
      if (file.unnamedNumbers != nullptr && !file.unnamedNumbers->HasOnlyPlaceholder()) {
        for (int i = 0; i < file.unnamedNumbers->GetNumberCount(); ++i) {
          const CContactNumber& entry = file.unnamedNumbers->GetNumber(i);
          if (replacing) {
            (void)document.GetUnassignedNumbersEntry().AddCopyOfNumber(entry);
          } else {
            document.MergeNumberEntry(entry);
          }
        }
      }
      for (auto& contact : file.contacts) {
        if (replacing) {
          (void)document.AddUser(std::move(contact));
        } else {
          (void)document.AddContact(std::move(contact));
        }
      }
      if (!file.contacts.empty()) document.AssignPhoneContactPositions(caps.vCardIndexed);
    }
    document.SetContactsModified(true);
    document.RefreshViews(DocumentPart::Contacts);
  }

  if (messagesWanted) {
    if (phoneSource) {
      JoinSourceParts(import.rawSimMessages, storage::kSim, document.GetEmsElementText(), import.messages);
      JoinSourceParts(import.rawPhoneMessages, storage::kPhone, document.GetEmsElementText(), import.messages);
    }
    auto& incoming = phoneSource ? import.messages : file.messages;
    for (const auto& message : incoming) {
      // A further part of a joined message: its text is in the first part.
      if (phoneSource && message->status == 4) continue;
      auto copy = std::make_unique<CMessageRecord>(*message);
      // Into the computer: nothing of it waits to be done on a phone.
      copy->memory = 0;
      copy->position = -1;
      copy->pendingAction = 0;
      (void)document.AddMessage(std::move(copy));
    }
    if (!incoming.empty()) document.SetMessagesModified(true);
    document.RefreshViews(DocumentPart::Messages);
  }

  const auto takeCalendar = [&](int kind) {
    auto& buffer = kind == CCalendarItem::kEvent ? import.events : import.tasks;
    std::vector<std::unique_ptr<CCalendarItem>> copies;
    if (phoneSource) {
      for (const auto& item : buffer) copies.push_back(std::make_unique<CCalendarItem>(*item));
    } else {
      for (auto& item : file.calendar) {
        if (item != nullptr && item->kind == kind) copies.push_back(std::move(item));
      }
    }
    CMemorySlots& map = kind == CCalendarItem::kEvent ? document.GetEventMap() : document.GetTaskMap();
    for (auto& item : copies) {
      if (item->kind != kind) continue;
      // Kept in the phone only while its memory has room.
      if (item->inPhone && map.GetSlotCount() != 0 && map.Allocate(item.get()) < 0) item->inPhone = false;
      if (document.AddCalendarItem(std::move(item)) != nullptr) document.SetCalendarModified(true);
    }
  };
  if (eventsWanted) takeCalendar(CCalendarItem::kEvent);
  if (tasksWanted) takeCalendar(CCalendarItem::kTask);
  if (eventsWanted || tasksWanted) {
    document.UpdateEventMemoryStatus();
    document.UpdateTaskMemoryStatus();
    document.RefreshViews(DocumentPart::Calendar);
  }
  return true;
}

}  // namespace dravinsel
