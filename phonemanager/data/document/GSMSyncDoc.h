#pragma once
// CGSMSyncDoc: the phone manager's one document. It owns every piece of
// phone data of the current profile: the contacts (PC book, SIM, phone
// memory and the phone's vCard contact memory, one list that always holds
// the unnamed group of numbers without a person), the messages, the call
// journal, the calendar, the raw PDUs read from the SIM and the phone, the
// slot maps of the phone's memories with the contact memory rules, and a
// one-level undo copy of contacts, calendar and messages. It tracks three
// change flags (contacts, messages, calendar) whose OR is the modified
// state, decides what happens when the user closes the program or changes
// the profile, and reads and writes the export, profile and backup file.
//
// Neighbours come in through small interfaces, none of them owned: the
// synchronisation manager (IDocumentSync), the user's answers
// (IDocumentPrompts) and the lists (IDocumentViews). Without a
// synchronisation manager the imports and restores refuse to act, as they
// do for a document that does not own it.
//
// Files:
//  - Saving replaces the file only once the new one is complete
//    (CExportFileWriter); a failure keeps the previous file, returns false
//    and says why.
//  - Reading parses the whole file into a fresh set first; a file that
//    cannot be read or is refused changes nothing in the document. A
//    "replace" import or restore swaps the new set in only then, after an
//    undo copy was taken (messages included).
//  - Only the profile's own profile and backup files keep messages in the
//    phone's memories with their pending actions; an imported file's
//    messages always come into the computer, and the user is told.
//
// Failure modes: the operations return false (or null) and tell the user
// through IDocumentPrompts::Tell where a file was refused or not saved;
// nothing already in the document is lost by a failed file operation.
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "connect/app/tracelog/LogClient.h"
#include "phonemanager/access/text/EmsMediaLibrary.h"
#include "phonemanager/access/text/EmsUserData.h"
#include "phonemanager/access/text/RawMessageRecord.h"
#include "phonemanager/data/document/CallJournalRecord.h"
#include "phonemanager/data/document/DocumentPrompts.h"
#include "phonemanager/data/document/DocumentSync.h"
#include "phonemanager/data/document/DocumentUndo.h"
#include "phonemanager/data/document/DocumentViews.h"
#include "phonemanager/data/document/MessageGrouping.h"
#include "phonemanager/data/exchange/DropDataKeeper.h"
#include "phonemanager/data/exportfile/ExportFileContent.h"
#include "phonemanager/data/memory/ContactMemoryRules.h"
#include "phonemanager/data/memory/MemorySlots.h"

namespace dravinsel {

using CallList = std::vector<std::unique_ptr<CCallJournalRecord>>;

// File kinds of the export, numbered as the export dialog's filter.
namespace exportkind {
inline constexpr int kOwn = 1;       // ".dvz"
inline constexpr int kVCard = 2;     // ".vcf"
inline constexpr int kVCalendar = 3; // ".vcs"
inline constexpr int kText = 4;      // ".txt"
inline constexpr int kCsv = 5;       // ".csv"
}  // namespace exportkind

// The user's choices in the export dialog.
struct ExportRequest {
  std::filesystem::path path;
  int filterIndex = exportkind::kOwn;  // as the dialog gave it
  bool calendarOffered = false;        // the filter held the vCalendar kind
  int content = exportmode::kContacts; // 0 address book, 1 events, 2 tasks, 3 messages, 4 all
  bool selectedOnly = false;
};

// What the export dialog opens with: the last choices (section Settings:
// ModeExport, ModeExportSelect, ModeExportType) and the folder of the last
// export, else of the last import (section Path: Export, Import), else none
// (the caller takes the user's documents folder).
struct ExportChoices {
  std::filesystem::path folder;
  int content = exportmode::kContacts;
  bool selectedOnly = false;
  int fileKind = exportkind::kOwn;
};

// The outcome of importing one file of the program's own format.
enum class ImportResult {
  Done,           // added or replaced
  Cancelled,      // the user chose to change nothing
  NotThisFormat,  // no ExportVersion 1: the caller hands the file to the other importers
  Refused,        // unreadable or refused file; the document is unchanged
};

class CGSMSyncDoc {
 public:
  static constexpr int kSimilarityThreshold = 34;

  explicit CGSMSyncDoc(IDocumentSync* sync = nullptr, IDocumentPrompts* prompts = nullptr,
                       IDocumentViews* views = nullptr);
  ~CGSMSyncDoc();
  CGSMSyncDoc(const CGSMSyncDoc&) = delete;
  CGSMSyncDoc& operator=(const CGSMSyncDoc&) = delete;

  void SetSyncManager(IDocumentSync* sync) { sync_ = sync; }
  // The synchronisation manager (the phone's capabilities), none in tests.
  [[nodiscard]] const IDocumentSync* GetSyncManager() const { return sync_; }
  void SetPrompts(IDocumentPrompts* prompts) { prompts_ = prompts; }
  void SetViews(IDocumentViews* views) { views_ = views; }
  // The views refill what they show of the part (a dialog that changed it
  // while it stays open).
  void RefreshViews(DocumentPart part) { Refresh(part); }
  // The program's trace channel (not owned; none: nothing is traced).
  void SetTraceClient(nuvgprs::CLogClient* log) { log_ = log; }

  // Settings values of the user key (section Settings): Select,
  // ManageUsers, ShowAddress read; Select, ManageUsers, VCardView written.
  void LoadSettings();
  void SaveSettings() const;
  // The EMS media folders under the program folder, for the media loader
  // (section Path: Image, Sound, Animations).
  static void WriteMediaFolders(const std::filesystem::path& programFolder);
  [[nodiscard]] int GetCurrentTab() const { return currentTab_; }
  // Makes the tab current (-1 keeps the current one), lets the tab view
  // show it and refreshes that tab's counters: the contact memories on the
  // address book, the message memories on the message tabs, the event and
  // task memories on theirs and the calls on the call tabs (5 received,
  // 6 dialled, the tab values the tab view gives them).
  void SetCurrentTab(int tab);
  // Set at construction, cleared by SetCurrentTab.
  [[nodiscard]] bool IsTabDirty() const { return tabDirty_; }
  [[nodiscard]] int GetVCardView() const { return vCardView_; }
  void SetVCardView(int view) { vCardView_ = view; }
  [[nodiscard]] bool IsManageUsers() const { return manageUsers_; }
  // Flips the grouping of the address book as users; the address panel
  // goes with the flat list and comes back with the grouping when it was
  // shown before. The new grouping.
  bool ToggleManageUsers();
  // Passes the vCard view value to the address list.
  void ApplyAddressListOption();
  // Inserts the entry into the address list when the address book is the
  // current tab.
  void AddToAddressList(const CContactNumber& entry);
  // The EMS media the composer's tags name (not owned; none: tags stay
  // text) and the text a received element stands for in a joined message.
  struct EmsMedia {
    const EmsPictureLibrary* pictures = nullptr;
    const EmsAnimationLibrary* animations = nullptr;
    const EmsMelodyLibrary* melodies = nullptr;
    EmsElementText elementText;
  };
  void SetEmsMedia(EmsMedia media) { emsMedia_ = std::move(media); }
  [[nodiscard]] const EmsElementText& GetEmsElementText() const { return emsMedia_.elementText; }
  // The categories the phone takes for events and tasks read from files and
  // other programs (every one without a synchronisation manager).
  [[nodiscard]] std::function<bool(int kind, int category)> GetCalendarCategoryFilter() const;
  // Calls older than this many days are not kept (setting DialListMaxDay).
  void SetDialListMaxDay(int days) { dialListMaxDay_ = days; }

  // Change flags.
  void SetModifiedFlag(bool modified) { modified_ = modified; }
  [[nodiscard]] bool IsModified() const { return modified_; }
  void SetContactsModified(bool value);
  void SetMessagesModified(bool value);
  void SetCalendarModified(bool value);
  void ClearModified();
  [[nodiscard]] bool AreContactsModified() const { return contactsChanged_; }
  [[nodiscard]] bool AreMessagesModified() const { return messagesChanged_; }
  [[nodiscard]] bool IsCalendarModified() const { return calendarChanged_; }

  // Lifecycle.
  void DeleteContents();
  // Empties the document; unless this is the first pass at start-up, opens
  // the current profile. The title is the profile's name then.
  bool OnNewDocument(bool applicationInitialised, bool emergencyMode);
  [[nodiscard]] const std::string& GetTitle() const { return title_; }
  // The title follows the open profile's name (after a renaming); nothing
  // changes while no profile is open.
  void RefreshTitle();
  // The same after the profile management changed the profile: the
  // document is emptied and the current profile opened (the argument is
  // not used).
  bool ReopenProfile(int unused = 0);
  // Before a new document and before closing: true when the document may go.
  // After a close that goes ahead the tab view destroys its lists.
  [[nodiscard]] bool SaveModified();
  // Before the frame closes: true when it may. A modified document keeps
  // its lists until the question was answered.
  [[nodiscard]] bool CanCloseFrame();
  bool OnSynchronizeNow();

  // Contacts.
  [[nodiscard]] const ContactList& contacts() const { return contacts_; }
  CContact& AddUser(std::unique_ptr<CContact> contact);
  // Merges the contact into a similar one, or appends it; the contact that
  // holds its data afterwards.
  CContact& AddContact(std::unique_ptr<CContact> contact);
  bool DeleteContact(const CContact* contact);
  [[nodiscard]] CContact& GetUnassignedNumbersEntry();
  [[nodiscard]] CContact* FindSimilarContact(const CContact& contact, int threshold = kSimilarityThreshold) const;
  [[nodiscard]] CContact* FindEqualContact(const CContact& contact) const;
  [[nodiscard]] CContact* FindContactByName(std::string_view fullName) const;
  [[nodiscard]] CContact* FindVCardContactByPosition(int position) const;
  [[nodiscard]] CContact* FindVCardContactByName(std::string_view fullName) const;
  [[nodiscard]] CContactNumber* FindNumber(std::string_view number) const;
  [[nodiscard]] CContactNumber* FindEntryByName(std::string_view name) const;
  [[nodiscard]] CContactNumber* FindEntryLike(const CContactNumber& entry) const;
  // The slot maps of the phone's memories, set up by the synchronisation
  // manager when it connects: the SIM (1) and phone (2) phone books, the
  // vCard numbers, events and tasks, and the vCard contact memory (the
  // contact memory rules). A map without slots is a memory not known.
  [[nodiscard]] CMemorySlots* GetPhonebookMap(int memory);
  [[nodiscard]] CMemorySlots& GetVCardNumberMap() { return vCardNumberMap_; }
  [[nodiscard]] CMemorySlots& GetEventMap() { return eventMap_; }
  [[nodiscard]] CMemorySlots& GetTaskMap() { return taskMap_; }
  [[nodiscard]] CContactMemoryRules& GetContactMemoryRules() { return memoryRules_; }
  // Clears the SIM, phone, vCard-number and vCard contact maps and records
  // every number and vCard contact of the document in them again.
  void UpdateContactMemoryStatus();
  // While the address book is the current tab, selects the entry in its
  // list (the other rows deselected, no scrolling); nothing otherwise.
  void SelectInAddressList(const CContactNumber& entry);
  // The first free position of the SIM (1) or phone (2) memory, else of the
  // other one, else memory 0 and position -1.
  void FindFreeSlot(int& memory, int& position) const;
  // vCard contacts without a position: with `indexed` (the phone addresses
  // its vCard memory by position) they get the first free one, their
  // vCard-memory numbers with them, or leave the vCard memory when none is
  // free; without it their positions are cleared.
  void AssignPhoneContactPositions(bool indexed);
  // Merges one number: updates the entry it matches, or attaches it to the
  // unnamed group at a free slot.
  void MergeNumberEntry(const CContactNumber& entry);
  // A contact of the vCard memory whose position is taken moves to the first
  // free one, or to the computer when none is.
  void PlaceVCardContact(CContact& contact);
  // The number dialog for the call's or message's number, on the entry the
  // document holds for it or on a new one; on OK the entry is updated (and
  // moved to the contact chosen) or added to the contact chosen. False when
  // the user cancelled.
  bool AddNumberToContact(const CCallJournalRecord& call);
  bool AddNumberToContact(const CMessageRecord& message);
  // Copies the lists' selection into the selected flags of every number
  // entry, message and calendar item (for "selected only" exports).
  void MarkSelectedItems();

  // Messages.
  [[nodiscard]] const MessageList& messages() const { return messages_; }
  // Adds a message; one without an insertion-field table is measured with
  // the synchronisation manager's from now on.
  CMessageRecord& AddMessage(std::unique_ptr<CMessageRecord> message);
  // The manager's insertion-field table, which a message being composed is
  // measured with; none without a manager.
  [[nodiscard]] const CInsertionFieldTable* GetInsertionFieldTable() const;
  // Measures again the messages that may hold insertion fields, after the
  // table's widths changed (a new connection).
  void RemeasureInsertionFields();
  bool DeleteMessage(const CMessageRecord* message);
  void RemoveDeletedMessages();
  [[nodiscard]] CMessageRecord* FindMessage(int memory, int position) const;
  [[nodiscard]] CMessageRecord* FindSameMessage(const CMessageRecord& message) const;
  // The last message that is the same message (IsSameMessage), placed ones
  // left out with `skipPlaced`.
  [[nodiscard]] CMessageRecord* FindMessageLike(const CMessageRecord& message, bool skipPlaced) const;
  // Counts the SIM (1) and phone (2) messages into the manager's used
  // counts, and shows them with the capacities (on the status bar on the
  // message tabs).
  void UpdateMessageCounters();
  [[nodiscard]] CMessageRecord* FindMessageByReference(const CMessageRecord& statusReport) const;
  // Raw records read from the phone: new ones appended, status reports
  // matched with their sent messages; the number appended.
  int AddMessages(std::span<const RawMessageRecord> records);
  // The messages a background reading found: appended as AddMessages does,
  // then the parts of long messages among them joined as a synchronisation
  // joins them (the first part takes the whole text, the others become
  // further parts). Groups without a new part are left as they are. The new
  // messages as the user counts them (further parts left out), in order.
  std::vector<CMessageRecord*> AddPolledMessages(std::span<const RawMessageRecord> records);
  // One copy per recipient (or one without); false for an empty text and for
  // a received text the page could not hold (IsTextLossy; the user is told).
  bool AddSentMessage(const CMessageRecord& message, std::span<const std::string> recipients);
  void QueueStoreMessage(CMessageRecord& message, int storageChoice, bool keepTitle);
  // The lists' selection for "selected only" exports.
  void SetMessageSelected(const CMessageRecord* message, bool selected);
  [[nodiscard]] bool IsMessageSelected(const CMessageRecord& message) const;

  // Raw PDUs of the SIM (1) and the phone (2).
  [[nodiscard]] PduArray* GetPduArray(int memory);
  void AddPdus(int memory, std::span<const RawPdu> pdus);
  bool RemovePdu(int position, int memory);
  void ClearPdus(int memory);
  // Groups the memory's parts; the number of complete groups handed to the
  // synchronisation manager. Without an element text, the EMS media's.
  int DecodePdus(int memory, const EmsElementText& elementText = {});
  // The same for raw PDUs the document does not keep, whose records are in
  // the document (the migration wizard joins its source phone's parts apart,
  // in ImportFromWizard, so that no group reaches the profile's state) ...
  int DecodePdusInto(const PduArray& pdus, int memory, const EmsElementText& elementText = {});
  // ... and for the memory's raw PDUs whose records are in another list
  // (the messages the synchronisation just read).
  int DecodePdusInto(int memory, std::vector<std::unique_ptr<CMessageRecord>>& target,
                     const EmsElementText& elementText = {});
  // The message records of the memory's group whose first part is at `key`
  // (the record at `key` alone when no group of the last decoding starts
  // there), in the order of their parts.
  void GetMultipartParts(int key, int memory, std::vector<CMessageRecord*>& parts) const;
  [[nodiscard]] bool BuildSendPdus(std::string_view text);
  [[nodiscard]] const std::vector<EmsUserData>& GetSendBuffers() const { return sendBuffers_; }
  // The coding the send buffers were built in (UCS-2 for a text outside the
  // GSM alphabet).
  [[nodiscard]] EmsCoding GetSendCoding() const { return sendCoding_; }
  // Whether the send buffers begin with a user-data header (media, or the
  // parts of a concatenated message).
  [[nodiscard]] bool SendNeedsHeader() const { return sendNeedsHeader_; }

  // Calls.
  [[nodiscard]] const CallList& calls() const { return calls_; }
  // Null (the record is dropped) for a call without a time or older than
  // DialListMaxDay days.
  CCallJournalRecord* AddCallRecord(std::unique_ptr<CCallJournalRecord> call);
  bool DeleteCall(const CCallJournalRecord* call);
  // On a call tab, the counters of its direction's calls.
  void UpdateCallStatus();

  // Calendar.
  [[nodiscard]] const CalendarList& calendar() const { return calendar_; }
  // Null (the item is dropped) when an equal item is there already.
  CCalendarItem* AddCalendarItem(std::unique_ptr<CCalendarItem> item);
  [[nodiscard]] CCalendarItem* FindCalendarItem(std::string_view phoneId, bool phoneOnly = false) const;
  // Deletes the item (false when the document does not hold it).
  bool DeleteCalendarItem(const CCalendarItem* item);
  // Records the events (tasks) kept in the phone in their map again, stores
  // the used count in the manager and, when the phone keeps events (tasks),
  // shows it with the capacity and the items kept only on the computer.
  void UpdateEventMemoryStatus();
  void UpdateTaskMemoryStatus();

  // Undo.
  void TakeUndoSnapshot(bool take);
  bool Undo(bool markModified);
  [[nodiscard]] bool HasUndoSnapshot() const { return undo_.IsPresent(); }
  bool OnUndoAll();

  // Files.
  [[nodiscard]] bool WriteExportFile(const std::filesystem::path& path, int mode, bool selectedOnly);
  bool DeleteExportFile(const std::filesystem::path& path);
  // Adds the file's data of that type without merging. `ownFile`: the
  // profile's own profile or backup file.
  [[nodiscard]] bool LoadExportFile(const std::filesystem::path& path, int type, bool ownFile = true);
  [[nodiscard]] bool MergeExportFile(const std::filesystem::path& path, int type, bool toComputer,
                                     bool ownFile = false);
  // One part of the profile's own file at a time, with the rules of
  // LoadExportFile: the profile opening takes from the file what it did not
  // read from the phone. The contact and message readers take their part
  // only when the reading type does (readtype); false when the file cannot
  // be read (nothing added).
  [[nodiscard]] bool LoadContactSections(const std::filesystem::path& path, int type);
  [[nodiscard]] bool LoadMessageSection(const std::filesystem::path& path, int type);
  [[nodiscard]] bool LoadCallSection(const std::filesystem::path& path);
  [[nodiscard]] bool LoadCalendarSection(const std::filesystem::path& path);
  [[nodiscard]] bool LoadEventSection(const std::filesystem::path& path);
  [[nodiscard]] bool LoadTaskSection(const std::filesystem::path& path);
  [[nodiscard]] ImportResult ImportExportFile(const std::filesystem::path& path, int type, bool noQuestion);
  [[nodiscard]] ImportResult OnRestore(const std::filesystem::path& backupPath);
  // The file kind an export dialog's filter index stands for (without the
  // vCalendar kind, indexes 3 and 4 are text and delimited text).
  [[nodiscard]] static int ExportKindOf(int filterIndex, bool calendarOffered);
  // Writes what the kind and content ask for; false (and no file) for a
  // combination that writes nothing or a file that could not be written.
  [[nodiscard]] bool ExportByKind(const ExportRequest& request);
  [[nodiscard]] static ExportChoices LoadExportChoices();
  // Remembers the request's folder, content, selection and file kind (the
  // kind as adjusted for a filter without the vCalendar kind).
  static void SaveExportChoices(const ExportRequest& request);
  [[nodiscard]] bool ExportContactsVcf(const std::filesystem::path& path, bool selectedOnly);
  // Events (mode 1) or tasks (mode 2) as vCalendar objects, one after the
  // other; nothing for other modes.
  [[nodiscard]] bool ExportCalendarVcs(const std::filesystem::path& path, int mode, bool selectedOnly);
  [[nodiscard]] bool ExportText(const std::filesystem::path& path, int mode, bool selectedOnly);
  [[nodiscard]] bool ExportPhonebookCsv(const std::filesystem::path& path, bool selectedOnly);

  // Starts the outside multimedia-message program "Dravinsel2.exe" of the
  // program folder with the phone's port, the profile file and the
  // recipients, as separate arguments (no shell, no joined command line).
  // A recipient may hold only dial characters (digits, '+', '*', '#', 'p',
  // 'w', blanks, '-', '(', ')', '.'); any other makes it refuse. False when
  // the program is missing, the user cancels, or it cannot be started.
  [[nodiscard]] static std::vector<std::string> MMSAppArguments(const std::filesystem::path& program, int port,
                                                                 const std::filesystem::path& profile,
                                                                 std::span<const std::string> recipients);
  bool StartMMSApp(std::span<const std::string> recipients, const std::filesystem::path& programFolder);
  // The arguments as the one command line the trace shows: the program, the
  // profile and each recipient in double quotation marks.
  [[nodiscard]] static std::string MMSAppCommandLine(std::span<const std::string> arguments);

  // Clipboard and drop keeping (CDropDataKeeper): the data last put on the
  // clipboard and the last drag's file list, kept so that their temporary
  // files are deleted when they are replaced or the document goes. The
  // writer puts a block on the system clipboard (none: nothing reaches it).
  void SetClipboardWriter(CDropDataKeeper::ClipboardWriter writer) { keeping_.SetClipboardWriter(std::move(writer)); }
  bool SetClipboard(std::uint32_t format, std::optional<std::vector<std::uint8_t>> block) {
    return keeping_.SetClipboard(format, std::move(block));
  }
  void ReleaseClipboardData() { keeping_.ReleaseClipboardData(); }
  void StoreDropFiles(const std::vector<std::uint8_t>& block) { keeping_.StoreDropFiles(block); }
  void ReleaseDropFiles() { keeping_.ReleaseDropFiles(); }
  void FreeGlobalData() { keeping_.FreeGlobalData(); }
  [[nodiscard]] CDropDataKeeper& GetDropDataKeeper() { return keeping_; }

 private:
  [[nodiscard]] NumberSelection ContactSelection(bool selectedOnly) const;
  void RecordVCardNumber(CContactNumber& entry);
  void UpdateModified();
  [[nodiscard]] bool AskToSave();
  bool AddNumberToContact(std::string_view number, std::string_view name);
  void UpdateCalendarMemoryStatus(int kind);
  int Decode(const PduArray& pdus, int memory, std::vector<std::unique_ptr<CMessageRecord>>& target,
             const EmsElementText& elementText);
  [[nodiscard]] static MemoryCounter CounterOf(const CMemorySlots& map);
  void Refresh(DocumentPart part);
  void Tell(std::string_view text);
  [[nodiscard]] ExportPositions CurrentPositions() const;
  [[nodiscard]] bool ReadFile(const std::filesystem::path& path, int type, bool intoComputer, bool ownFile,
                              ExportFileContent& out, std::optional<ExportParts> only = std::nullopt);
  [[nodiscard]] bool LoadParts(const std::filesystem::path& path, int type, const ExportParts& only);
  void Append(ExportFileContent& content);
  void Merge(ExportFileContent& content);
  void ReplaceWith(ExportFileContent& content);
  // Replaces or merges what a file brought, then refreshes the views.
  ImportResult TakeContent(ExportFileContent& content, bool replace);
  [[nodiscard]] const CMemorySlots* MapOf(int memory) const;
  void PlaceInFreeSlot(CContactNumber& entry);
  void KeepCalendarPlace(CCalendarItem& item);
  void TakeEntry(CContactNumber& target, const CContactNumber& from);
  void MergeInto(CContact& similar, const CContact& incoming);
  [[nodiscard]] bool WriteTextFile(const std::filesystem::path& path, const std::string& text);

  IDocumentSync* sync_ = nullptr;
  nuvgprs::CLogClient* log_ = nullptr;
  IDocumentPrompts* prompts_ = nullptr;
  IDocumentViews* views_ = nullptr;
  PduArray simPdus_;
  PduArray phonePdus_;
  std::vector<EmsUserData> sendBuffers_;
  EmsCoding sendCoding_ = EmsCoding::SevenBit;
  bool sendNeedsHeader_ = false;
  EmsMedia emsMedia_;
  // The groups of the last decoding of each memory: first part -> parts.
  std::vector<MessageGroup> simGroups_;
  std::vector<MessageGroup> phoneGroups_;
  int currentTab_ = 0;
  bool tabDirty_ = true;
  bool closePending_ = false;
  int vCardView_ = 1;
  bool manageUsers_ = false;
  bool showAddress_ = false;
  int dialListMaxDay_ = 100;
  std::string title_;
  bool profileOpened_ = false;  // a profile was opened by the last new-document pass
  ContactList contacts_;
  MessageList messages_;
  CallList calls_;
  CalendarList calendar_;
  CMemorySlots vCardNumberMap_;
  CMemorySlots eventMap_;
  CMemorySlots taskMap_;
  CMemorySlots simMap_;
  CMemorySlots phoneMap_;
  CContactMemoryRules memoryRules_;
  CDocumentUndo undo_;
  CDropDataKeeper keeping_;
  std::unordered_set<const CMessageRecord*> selectedMessages_;
  bool contactsChanged_ = false;
  bool messagesChanged_ = false;
  bool calendarChanged_ = false;
  bool modified_ = false;
};

}  // namespace dravinsel
