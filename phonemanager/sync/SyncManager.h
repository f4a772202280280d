#pragma once
// CSyncManager: the phone manager's profile store and synchronisation
// manager, one per document. It owns the profile list (registry sections
// "Profile_%d" of the user's application key, with the Settings values
// NumberProfile, DefaultProfile, ManualSelectProfile, NoDisplayProfileHelp
// and ProfileNumber), the profile and backup files ("Profile_%d.dvz",
// "Backup_%d.dvz" in the data folder, numbered by the profile's
// ProfileNumber), the remembered codes, and the device object of the current
// profile. It opens a profile (wizard, connection, first read, merge, save),
// connects the device, and writes the document's changes back to the phone.
//
// Every long operation runs inside the progress dialog (when there is a main
// frame), pauses the device's polling first, and at its end sets the poll
// period back to the setting BackInfoTimeout and resumes polling, whatever
// the outcome.
//
// Soundness rules this manager keeps:
//  - One phone operation at a time: while an opening, a synchronisation, an
//    operator selection or a port hand-over runs, a second one is refused
//    with message kBusy and leaves the port alone (IsBusy for the shell's
//    commands).
//  - A synchronisation that failed or was interrupted is never reported as
//    done: Synchronize says Failed or ContinuedWithoutSync (the user chose
//    to go on), and the document's change flags are cleared only for the
//    categories whose changes reached the phone.
//  - A profile is created whole or not at all: a failed creation leaves no
//    section, no count and no profile number used.
//  - Memory ranges: an unknown last position is size + first - 1; the
//    calendar maps hold positions 1 to capacity.
//  - Codes are remembered only when the user asks, and then only in the
//    per-user secret store (SecretProfileCodes); a legacy registry copy is
//    deleted when read.
//  - The profile and backup files are written complete beside the target
//    and renamed over it (the document's writer), so an interruption leaves
//    the previous file whole.
//  - After the port was handed to the multimedia-message program,
//    ReconnectAfterMMSApp connects the device again and resumes polling.
//
// Without a main frame (headless use, tests) there is no progress window
// and questions take their safe answer: OK/Cancel questions OK (the saved
// data are used), Yes/No questions No.
//
// Threads: main thread only; the device's poll and ring threads only post
// messages to the main window.
#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "phonemanager/access/device/DeviceNameMaps.h"
#include "phonemanager/access/actions/EmsPartList.h"
#include "phonemanager/access/device/ISyncManager.h"
#include "phonemanager/access/text/RawMessageRecord.h"
#include "phonemanager/data/calendar/CalendarItem.h"
#include "phonemanager/data/contacts/Contact.h"
#include "phonemanager/data/contacts/ContactNumber.h"
#include "phonemanager/data/versit/ContactVCardWriter.h"
#include "phonemanager/data/document/DocumentSync.h"
#include "phonemanager/data/messages/InsertionFieldTable.h"
#include "phonemanager/shell/dialogs/CodeKinds.h"
#include "phonemanager/shell/dialogs/SyncManagerServices.h"
#include "phonemanager/sync/SyncShell.h"
#include "platform/secrets/SecretStore.h"

namespace nuvgprs {
class CLogClient;
}

namespace dravinsel {

class CGSMSyncDoc;
class CGSMSyncCommandLineInfo;
class CNUVLine;
class CPhoneDevice;
class CSyncProgressDlg;
class IMainFrame;
class MainFrameServices;
class DeviceServicesAdapter;
class ContactDeviceAdapter;

// String-table ids of the manager's texts (sync.strings).
namespace synctext {
inline constexpr std::uint32_t kUseComputerData = 160;
inline constexpr std::uint32_t kReadingPhone = 161;
inline constexpr std::uint32_t kReadingSim = 162;
inline constexpr std::uint32_t kReadingPhoneMemory = 163;
inline constexpr std::uint32_t kTransferring = 164;
inline constexpr std::uint32_t kWritingSim = 165;
inline constexpr std::uint32_t kWritingPhoneMemory = 166;
inline constexpr std::uint32_t kDeletingSim = 167;
inline constexpr std::uint32_t kDeletingPhoneMemory = 168;
inline constexpr std::uint32_t kInitialization = 194;
inline constexpr std::uint32_t kVerification = 196;
inline constexpr std::uint32_t kIdentityRefused = 197;
inline constexpr std::uint32_t kCannotConnect = 198;
inline constexpr std::uint32_t kVirtualDevName = 199;
inline constexpr std::uint32_t kInterrupted = 200;
inline constexpr std::uint32_t kDifferentPhone = 201;
inline constexpr std::uint32_t kDemoName = 210;
inline constexpr std::uint32_t kDemoPhone = 211;
inline constexpr std::uint32_t kDemoSim = 212;
inline constexpr std::uint32_t kDemoComment = 213;
inline constexpr std::uint32_t kReadingSimMessage = 231;
inline constexpr std::uint32_t kReadingPhoneMessage = 232;
inline constexpr std::uint32_t kCannotSynchronize = 267;
inline constexpr std::uint32_t kCannotPerform = 268;
inline constexpr std::uint32_t kSendPending = 270;
inline constexpr std::uint32_t kSaveBackup = 400;
inline constexpr std::uint32_t kReadPhonebook = 425;
inline constexpr std::uint32_t kReadMessages = 426;
inline constexpr std::uint32_t kClockUpdated = 810;
inline constexpr std::uint32_t kSmsOnlyNotice = 6000;
inline constexpr std::uint32_t kSmsOnlyNewProfile = 6001;
inline constexpr std::uint32_t kReadingNetwork = 8300;
inline constexpr std::uint32_t kReadingContacts = 17020;
inline constexpr std::uint32_t kDeletingContactAt = 17021;
inline constexpr std::uint32_t kWritingContactAt = 17022;
inline constexpr std::uint32_t kDeletingContact = 17033;
inline constexpr std::uint32_t kWritingContact = 17034;
inline constexpr std::uint32_t kReadingContactsNoPosition = 17035;
inline constexpr std::uint32_t kWritingCalendar = 17036;
inline constexpr std::uint32_t kDeletingCalendar = 17037;
inline constexpr std::uint32_t kReadingContactList = 17039;
inline constexpr std::uint32_t kReadingCalendar = 17040;
inline constexpr std::uint32_t kReadEvents = 17043;
inline constexpr std::uint32_t kReadTasks = 17044;
inline constexpr std::uint32_t kSyncEnded = 17083;
// "Another operation with the phone is running. ..." (a second one refused).
inline constexpr std::uint32_t kBusy = 17099;
// "The phone was handed to another program. Connect it again now?"
inline constexpr std::uint32_t kReconnect = 17091;
// The names a phone-book pass wrote shortened to the memory's length.
inline constexpr std::uint32_t kNamesShortened = 17110;
inline constexpr std::uint32_t kNamesReplaced = 17111;
// The registry refused the removal of profiles: none was removed.
inline constexpr std::uint32_t kProfilesNotRemoved = 17112;
// The entries the phone refused in a synchronisation.
inline constexpr std::uint32_t kEntriesRefused = 17113;
}  // namespace synctext

// Categories of Synchronize.
namespace synccat {
inline constexpr int kAll = 3;
inline constexpr int kPhonebook = 4;
inline constexpr int kMessages = 5;
inline constexpr int kEvents = 6;
inline constexpr int kTasks = 7;
}  // namespace synccat

// What a write-back does at one place (Describe...Change).
namespace phonebookchange {
inline constexpr int kNothing = 0;
inline constexpr int kDelete = 1;
inline constexpr int kWrite = 2;
}  // namespace phonebookchange

// What a write-back by identifier does with an object (vCard contacts,
// events, tasks: DescribeVCardChangeById, DescribeCalendarChange).
namespace objectchange {
inline constexpr int kNothing = 0;
inline constexpr int kDelete = 1;
inline constexpr int kUpdate = 2;
inline constexpr int kNew = 3;
}  // namespace objectchange

// Parts of LoadProfileData.
namespace profilepart {
inline constexpr int kContacts = 0;
inline constexpr int kEvents = 1;
inline constexpr int kTasks = 2;
inline constexpr int kMessages = 3;
inline constexpr int kAll = 4;
}  // namespace profilepart

// A long message stored in a memory in several parts: the first part's
// index, and every part's index.
struct MultipartGroup {
  int key = -1;
  std::vector<int> parts;
};

enum class SyncOutcome {
  Synchronized,          // every change of the category reached the phone
  ContinuedWithoutSync,  // it did not; the user chose to go on
  Failed,                // it did not; the caller stops
  Busy,                  // another phone operation runs; nothing was done
};

class CSyncManager : public ISyncManager, public IDocumentSync, public SyncManagerServices {
 public:
  // Makes the device object of a profile; tests replace it.
  using DeviceFactory = std::function<std::unique_ptr<CPhoneDevice>(bool isVirtual)>;

  // None of the pointers is owned; each may be null (headless use).
  // `deviceFrame`: what the device objects ask of the main window (the code
  // dialog, the window their threads post to).
  CSyncManager(MainFrameServices* frame, ISyncShell* shell, IMainFrame* deviceFrame = nullptr,
               nuvgprs::CLogClient* log = nullptr, const CGSMSyncCommandLineInfo* commandLine = nullptr);
  ~CSyncManager() override;
  CSyncManager(const CSyncManager&) = delete;
  CSyncManager& operator=(const CSyncManager&) = delete;

  void SetDeviceFactory(DeviceFactory factory) { deviceFactory_ = std::move(factory); }
  void SetDocument(CGSMSyncDoc* document) { document_ = document; }
  [[nodiscard]] CGSMSyncDoc* GetDocument() const { return document_; }
  [[nodiscard]] CPhoneDevice* GetDevice() const { return device_.get(); }
  [[nodiscard]] bool IsBusy() const { return busy_; }
  // The program's command line (its profile type); null without one.
  [[nodiscard]] const CGSMSyncCommandLineInfo* GetCommandLine() const { return commandLine_; }

  // --- opening and synchronising ---------------------------------------------
  bool OpenProfile(CGSMSyncDoc* document, bool emergencyMode);
  bool ConnectDevice(int index, bool connect);
  bool ConnectAndRead(bool connect);
  bool LoadAndMergeAll();
  SyncOutcome Synchronize(bool ask, int category);
  void AttachDevice(std::unique_ptr<CPhoneDevice> device, int index = -1);
  void ResetPhoneData();
  [[nodiscard]] bool IsDocument(const CGSMSyncDoc* document) const { return document != nullptr && document == document_; }
  void Dial(CContactNumber* number);
  void GetCodeStates(CodeStateBlock& block) const { block = codeStates_; }
  void ShowCodeStates();
  void OnOperatorSelection();
  // After the multimedia-message program gave the port back: connects the
  // profile's device again (asking first when `ask`) and resumes polling.
  bool ReconnectAfterMMSApp(bool ask);
  [[nodiscard]] bool IsPortHandedOver() const { return portHandedOver_; }
  [[nodiscard]] bool SaveNumberTypeMap();
  // The map of the program's seven number types to the phone's vCard types
  // (-1: none), as the options sheet edits it; SaveNumberTypeMap writes it.
  [[nodiscard]] std::array<int, 7> GetNumberTypeMap() const {
    std::array<int, 7> map{};
    std::copy(std::begin(numberTypeMap_), std::end(numberTypeMap_), map.begin());
    return map;
  }
  void SetNumberTypeMap(const std::array<int, 7>& map) { std::copy(map.begin(), map.end(), std::begin(numberTypeMap_)); }
  bool PausePolling();
  void ResumePolling();
  [[nodiscard]] bool IsAutoProfileSelection() const;
  [[nodiscard]] bool IsPhoneDataAvailable() const { return phoneDataAvailable_; }
  [[nodiscard]] bool NeedsConnectionRetry() const override {
    return connectFailed_ && device_ != nullptr && !portHandedOver_;
  }
  [[nodiscard]] bool IsIdentityRefused() const { return identityRefused_; }
  [[nodiscard]] bool WasSwitchedToVirtual() const { return switchedToVirtual_; }
  [[nodiscard]] int GetMemoryInfo(int index) const override;
  // The document's own count of a memory's used places (messages, events,
  // tasks), until the next connection reads the block again.
  void SetMemoryUsed(int index, int used) override;
  // The insertion fields' widths, loaded at every connection from the
  // phone's memories and the document's contacts.
  void LoadInsertionFields();

  // Callbacks of the device object (ISyncManager); also the other reads.
  int OnPhonebookEntryRead(int memory, int index, std::string_view text, std::string_view number) override;
  int OnMessageRead(const RawMessageRecord& message) override;
  int OnVCardContactRead(int position, const std::string* vcard, std::string_view identifier, int change) override;
  int OnEventRead(const std::string* vcalendar, std::string_view identifier, int change) override;
  int OnTaskRead(const std::string* vcalendar, std::string_view identifier, int change) override;

  // What the phone gave at the last reading (the messages until they are
  // merged).
  [[nodiscard]] const std::vector<CContactNumber>& PhonebookRead() const { return phonebookRead_; }
  [[nodiscard]] const std::vector<std::unique_ptr<CMessageRecord>>& MessagesRead() const { return messagesRead_; }

  // --- vCard contact memory (SyncVCards.cpp) ------------------------------------
  // The contact's object identifier in a memory addressed by identifier.
  [[nodiscard]] static const std::string& IdentifierOf(const CContact& contact);
  // Pairs the numbers of a contact read with those of the document's.
  void MatchContactNumbers(CContact& read, CContact& held, bool vCardOnly);
  // The vCard write-back, or (without `perform`) only its count of changes;
  // `anyInVCard` says whether some document contact is in the vCard memory.
  bool WriteVCardContacts(bool& anyInVCard, bool perform);
  bool CountVCardChanges();
  [[nodiscard]] int GetPendingVCardChanges() const { return pendingVCardChanges_; }
  [[nodiscard]] int DescribeVCardChange(int position, std::string& status);
  // objectchange value for an identifier, of a contact read (`readSide`) or
  // of the document's, with the status text of the change.
  [[nodiscard]] int DescribeVCardChangeById(std::string_view identifier, std::string& status, bool readSide);
  bool WriteVCardContact(int position);
  bool DeleteVCardContact(int position);
  bool WriteVCardContactById(std::string_view identifier);
  bool DeleteVCardContactById(std::string_view identifier);
  // Written as a new object; the contact takes the identifier the phone gives.
  bool WriteNewVCardContact(CContact& contact);
  [[nodiscard]] CContact* FindReadVCardContact(int position);
  [[nodiscard]] CContact* FindReadVCardContactById(std::string_view identifier);
  [[nodiscard]] const std::vector<std::unique_ptr<CContact>>& VCardContactsRead() const { return vCardContactsRead_; }

  // --- calendar: events and tasks of the object store (SyncCalendar.cpp) -------
  // A change-only read's items (or deleted stubs) with their change code
  // (1 new, 2 deleted, 3 modified).
  using CalendarChangeMap = std::vector<std::pair<CCalendarItem*, int>>;
  // The kind (CCalendarItem::kEvent, kTask) from the profile file: the
  // document's items on the phone stand for what the phone holds.
  bool LoadEventsFromProfile();
  bool LoadTasksFromProfile();
  // Merges the items read of one kind into the document; whether that
  // changed the document.
  bool CalendarMerge(CalendarChangeMap& changes, bool changeOnly, int kind);
  // Writes the document's items of the kind to the phone, or (without
  // `perform`) only counts the changes; true when nothing failed.
  bool CalendarWriteBack(int kind, bool perform);
  // Counts the event and task changes; true when there are some.
  bool CountCalendarChanges();
  [[nodiscard]] int GetPendingCalendarChanges(int kind) const {
    return kind == CCalendarItem::kTask ? pendingCalendarChanges_[1] : pendingCalendarChanges_[0];
  }
  // objectchange value for an identifier, of an item read (`readSide`) or
  // of the document's, with the status text of the change.
  [[nodiscard]] int DescribeCalendarChange(std::string_view identifier, std::string& status, bool readSide);
  bool WriteCalendarItemById(std::string_view identifier, int kind);
  // Written as a new object; the item takes the identifier the phone gives.
  bool WriteNewCalendarItem(CCalendarItem& item, int kind);
  bool DeleteCalendarItem(std::string_view identifier, int kind);
  // The item read with that identifier (events first), ignoring case.
  [[nodiscard]] CCalendarItem* FindReadCalendarItem(std::string_view identifier);
  // Whether the phone accepts a category index for events or tasks.
  [[nodiscard]] bool IsSupportedEventValue(int value) const;
  [[nodiscard]] bool IsSupportedTaskValue(int value) const;
  [[nodiscard]] bool AcceptsCalendarCategory(int kind, int category) const override;
  [[nodiscard]] std::vector<CallerGroupEntry> GetCallerGroupTable() const override;
  [[nodiscard]] std::vector<RingtoneEntry> GetRingtoneTable() const override;
  [[nodiscard]] const std::vector<std::unique_ptr<CCalendarItem>>& CalendarRead(int kind) const {
    return calendarRead_[kind == CCalendarItem::kTask ? 1 : 0];
  }

  // --- messages (SyncMessages.cpp) ---------------------------------------------
  // One message through the device; true when one was there (appended).
  bool ReadMessage(int memory, int position);
  // Joins the parts of the long messages read from `memory`.
  void DecodeReadMessages(int memory);
  // The document's pending message parts; true when there are some.
  bool CountPendingSends();
  [[nodiscard]] int GetPendingMessageParts() const { return pendingMessageParts_; }
  bool SendPendingMessages();
  // True when the memory's capacity is not known, or it has a free place.
  [[nodiscard]] bool HasFreeSmsSlot(int memory) const;
  // False when the memory lists a group of that key already.
  bool AddMultipartGroup(const MultipartGroup& group, int memory);
  void RemoveMultipartGroup(int key, int memory);
  void ClearMultipartGroups(int memory);
  // The memory's list (1 SIM, 2 phone); null for other memories.
  [[nodiscard]] std::vector<MultipartGroup>* GetMultipartGroups(int memory);

  // --- profile store ----------------------------------------------------------
  int LoadProfileList();
  bool SaveProfileSettings();
  [[nodiscard]] int GetNumberProfile() const { return numberProfile_; }
  [[nodiscard]] int GetDefaultProfile() const { return defaultProfile_; }
  void SetDefaultProfile(int index) { defaultProfile_ = index; }
  [[nodiscard]] bool GetManualSelectProfile() const { return manualSelectProfile_; }
  void SetManualSelectProfile(bool manual) { manualSelectProfile_ = manual; }
  [[nodiscard]] bool GetNoDisplayProfileHelp() const { return noDisplayProfileHelp_; }
  void SetNoDisplayProfileHelp(bool skip) { noDisplayProfileHelp_ = skip; }
  [[nodiscard]] bool IsNewProfile() const { return newProfile_; }
  void SetNewProfile(bool isNew) { newProfile_ = isNew; }

  [[nodiscard]] std::string GetProfileString(std::string_view name, int index = -1) const;
  [[nodiscard]] int GetProfileInt(std::string_view name, int index = -1, int defaultValue = 0) const;
  bool WriteProfileString(std::string_view name, std::string_view value, int index = -1);
  bool WriteProfileInt(std::string_view name, int value, int index);
  [[nodiscard]] int GetProfileNumber(int index = -1) const;
  [[nodiscard]] bool IsVirtualProfile(int index = -1) const;
  [[nodiscard]] std::string GetProfileName(int index) const;
  [[nodiscard]] std::string GetProfileManufacturer(int index = -1) const;
  [[nodiscard]] std::string GetProfileModel(int index = -1) const;
  [[nodiscard]] std::string GetProfileComment(int index = -1) const;
  [[nodiscard]] std::string GetPhoneText(int index = -1) const;
  [[nodiscard]] std::string GetSIMText(int index = -1) const;
  [[nodiscard]] bool IsContactIncremental(int index = -1) const;
  [[nodiscard]] bool IsEventIncremental(int index = -1) const;
  [[nodiscard]] bool IsTaskIncremental(int index = -1) const;
  [[nodiscard]] bool ProfileTypeMatches(int index, std::string_view type) const;

  // The texts and capacities the next created profile takes.
  void SetProfileTexts(ProfileTexts texts) { texts_ = std::move(texts); }
  [[nodiscard]] const ProfileTexts& GetProfileTexts() const { return texts_; }
  void SetVirtualCapacities(VirtualCapacities capacities) { capacities_ = capacities; }
  bool CreateProfile();
  bool CreateVirtualProfile();
  bool SelectOrCreateVirtualProfile();
  bool DeleteProfile(int index, bool withFiles);
  bool CopyProfileSection(int from, int to);
  // What the management dialog does to remove a profile: deletes it with its
  // files, moves every later section one index down (each keeps its
  // ProfileNumber, so its files stay its own), shrinks the count and keeps
  // the current profile the same one. False, with every profile, file and
  // count as it was, when the registry refuses the change.
  bool RemoveProfile(int index);
  // The profile management dialog over the profiles of the command line's
  // type: on OK or "Load the profile" writes back the changed texts and read
  // choices, deletes the profiles marked so (with their files) and moves the
  // later sections down with all their values. True only for "Load the
  // profile"; the current profile is then the chosen one and the caller
  // opens it. When the registry refuses the removal, no profile is removed
  // or moved and the user is told.
  bool ManageProfiles();

  // The stored user data folder (section Path, AppData), else the suite's
  // user data location; empty when neither can be had, and then the file
  // paths below are empty too (no file is looked for in the current folder).
  [[nodiscard]] std::filesystem::path GetDataFolder() const;
  [[nodiscard]] std::filesystem::path GetProfileFilePath(int index) const;
  [[nodiscard]] std::filesystem::path GetBackupFilePath(int index) const;
  [[nodiscard]] std::filesystem::path GetVirtualPhonePath(int index) const;
  bool LoadProfileData(int part);
  bool SaveBackupFile();
  [[nodiscard]] bool BackupExists(int index = -1) const;
  [[nodiscard]] std::string GetBackupDateText(int index, bool withTime) const;
  void LoadProfileInfo();

  bool LoadCallerGroups();
  bool SaveCallerGroups();
  bool ReadCallerGroups();
  bool LoadRingTones();
  bool SaveRingTones();
  bool ReadRingTones();
  [[nodiscard]] const CallerGroupMap& CallerGroups() const { return callerGroups_; }
  [[nodiscard]] const RingToneMap& RingTones() const { return ringTones_; }

  // --- ISyncManager ------------------------------------------------------------
  [[nodiscard]] std::filesystem::path GetVirtualPhoneIniPath(int profile) const override;
  void ReadDeviceIdentity() override { ReadCodeStates(); }
  [[nodiscard]] bool HasDocument() const override { return document_ != nullptr; }
  bool StepProgress(std::string_view text) override;
  [[nodiscard]] int FreeMessagePlaces(int memory) const override;
  bool AddMultipartGroup(int memory, const std::vector<int>& indices) override;
  void AddMessage(const CMessageRecord& message) override;
  void AssignPhoneContactPositions(bool indexed) override;
  // The document's values of the insertion fields for the message's
  // recipient (CInsertionFieldValues); none without a document.
  [[nodiscard]] FieldValues InsertionFieldValues(const CMessageRecord& message) override;
  // The EMS parts of `text` built anew by the document with its media (a
  // new concatenation reference); kept until the next build, so that a
  // stopped send resumes with the parts it began with.
  bool ReloadPduFile(std::string_view text) override;
  [[nodiscard]] EmsPartList* GetEmsParts() override { return &emsParts_; }

  // --- IDocumentSync -----------------------------------------------------------
  bool OpenProfile(bool emergencyMode) override { return OpenProfile(document_, emergencyMode); }
  [[nodiscard]] std::string GetProfileName() const override { return GetProfileName(-1); }
  [[nodiscard]] std::filesystem::path GetProfileFilePath() const override { return GetProfileFilePath(-1); }
  [[nodiscard]] std::filesystem::path GetBackupFilePath() const override { return GetBackupFilePath(-1); }
  // Synchronize(ask, all), then the profile file. True only when everything
  // reached the phone and the file was saved, or (with `ask`) when the user
  // chose to go on without it: the document then goes, its flags unchanged.
  [[nodiscard]] bool SynchronizeAllAndSave(bool ask) override;
  [[nodiscard]] bool SaveProfileFile() override;
  void DeleteProfileAlea(int storage) override;
  bool ReloadContactsAndCalendar() override;
  void ClearRawMessageLists() override;
  void AddMultipartGroup(int memory, int key, const std::vector<int>& otherPositions) override;
  [[nodiscard]] int ReleasePortForMMSApp() override;
  [[nodiscard]] ExportPositions GetExportPositions() const override;
  [[nodiscard]] bool IsNumberTypeMapped(int type) const override;
  [[nodiscard]] DocumentDeviceCaps GetDeviceCaps() const override;
  [[nodiscard]] const IContactDevice* GetContactDevice() const override;
  [[nodiscard]] const CInsertionFieldTable* GetInsertionFieldTable() const override { return &insertionFields_; }

  // --- SyncManagerServices -----------------------------------------------------
  [[nodiscard]] PhoneDeviceServices* Device() override;
  bool WriteProfileInt(std::string_view name, int value) override { return WriteProfileInt(name, value, -1); }
  [[nodiscard]] std::string GetProfileText(std::string_view name) override { return GetProfileString(name, -1); }
  bool WriteProfileText(std::string_view name, std::string_view value) override {
    return WriteProfileString(name, value, -1);
  }
  bool DeleteProfileValue(std::string_view name) override;
  void SetProfileField(int kind, bool remember, std::string_view code) override;
  void GetProfileField(int kind, std::string& code, bool& remember) override;
  [[nodiscard]] bool GetCheckedProfileField(int kind, std::string_view code) override;
  void GetCodeStateBlock(CodeStateBlock& block) override { GetCodeStates(block); }
  void ReadCodeStates() override;
  [[nodiscard]] bool HasNumberTypeMapping(int numberType) override { return IsNumberTypeMapped(numberType); }

 public:
  // --- phone books (SyncPhonebook.cpp) ------------------------------------------
  // Reads the SIM, phone and vCard memories into the phone-read buffers, or
  // takes them from the profile file when the phone book is not to be read;
  // false on a failure or Cancel.
  bool ReadPhonebook();
  // One entry through the device; true when one was there (appended).
  bool ReadPhonebookEntry(int storageCode, int position);
  // Merges the phone-book entries read into the document; whether it
  // changed the document.
  bool MatchPhonebookEntries();
  void LoadPhonebookFromProfile();
  // A SIM or phone entry not yet processed becomes a computer entry.
  void DetachNumber(CContactNumber& entry);
  // The SIM and phone write-back; true when every position the phone did
  // not refuse is as the document holds it. An entry the phone refuses
  // (it answered, with an error) stays pending and is told; the others are
  // still written. Only a phone that no longer answers, or Cancel, stops.
  bool WritePositionalPhonebook();
  // Tells the user which entries the phone refused in the operation.
  void TellRefusedEntries();
  // Tells the user, once the operation has ended, which names the phone
  // got shortened to the length its memory keeps.
  void TellShortenedNames();
  void TellNames(std::vector<std::string>& pending, std::uint32_t textId);
  // Names the phone's reading replaced, told once the operation has ended.
  void TellReplacedNames();
  // What the write-back does at a position, with its status text.
  [[nodiscard]] int DescribePhonebookChange(int storageCode, int position, std::string& status);
  bool WritePhonebookEntry(int storageCode, int position);
  bool DeletePhonebookEntry(int storageCode, int position);
  // The read record at that place, or null (null without device).
  [[nodiscard]] CContactNumber* FindReadEntry(int storageCode, int position);

 protected:
  // The other categories' passes. The reads fill the phone-read buffers
  // through the device's callbacks; the merges bring the buffers into the
  // document and answer whether they changed it; the write-backs send the
  // document's pending changes of a category to the phone. Each answers
  // false when its category did not fully happen.
  virtual bool ReadVCardMemory();
  virtual void RebuildVCardReadList();
  virtual bool ReadMessagesPass();
  virtual bool ReadEventsPass();
  virtual bool ReadTasksPass();
  virtual bool MergeVCardContacts();
  virtual bool MergeMessages();
  virtual bool MergeEvents();
  virtual bool MergeTasks();
  virtual bool WriteVCardContactsPass();
  virtual bool WriteMessagesPass();
  virtual bool WriteEventsPass();
  virtual bool WriteTasksPass();
  // Pending work counted before a synchronisation.
  virtual int CountPendingMessageParts() const;

 private:
  class OperationScope;
  struct ProgressScope;

  // Messages through the main frame; the safe answer without one.
  int Ask(std::uint32_t textId, unsigned type);
  void Inform(std::uint32_t textId, unsigned type);
  [[nodiscard]] bool RefuseWhenBusy();
  [[nodiscard]] int ResolveIndex(int index) const;
  [[nodiscard]] std::string SectionPath(int index) const;
  static std::string RemovedSectionName(int index);
  // Takes the sections of `removed` (ascending indexes of the list) out and
  // moves every later one down over the gaps in one registry change, then
  // deletes the removed profiles' files and codes and shrinks the count.
  // False, with nothing changed, when the registry refuses the change.
  bool RemoveProfileSections(const std::vector<int>& removed);
  [[nodiscard]] std::string LoadText(std::uint32_t id) const;
  bool ReadIdentityAndMemory();
  // The memory information block from the device (from the profile when
  // `connected` is false) into the document's maps and the published limits.
  void ReadMemoryBlock(bool connected);
  void GroupNumbersByContacts();
  void ReadNumberTypeMap();
  bool CheckIdentity();
  void DecideReadChoices(bool connected);
  bool ReadChosenCategories();
  void RestorePolling();
  void SaveAndReportFile(bool backup);
  bool WriteCategories(int category);
  // False once the user cancelled (true without a window).
  bool ProgressStep(std::optional<std::string_view> status, int position, bool detail);
  bool DoConnectDevice(int index, bool connect);
  // Merges every buffer; whether the document changed.
  bool MergeAll();
  bool DoConnectAndRead(bool connect);
  SyncOutcome DoSynchronize(bool ask, int category);
  [[nodiscard]] int PartSize(int usedIndex, int sizeIndex) const;
  // The progress position before a phone-book memory's part (1 SIM, 2 phone).
  [[nodiscard]] int PhonebookProgressBase(int memory) const;
  [[nodiscard]] CContactNumber* FindDocumentEntry(int storageCode, int position) const;
  // The document's entry takes the read entry's place and values; whether
  // that changed it.
  bool TakeOver(CContactNumber& documentEntry, CContactNumber& readEntry);
  // A part of the profile file read during the connection (contacts or
  // messages not read from the phone), so the opening does not read it twice.
  bool LoadPartOnce(int part);
  int Stop();
  [[nodiscard]] CContact* FindDocumentContactById(std::string_view identifier) const;
  [[nodiscard]] CContact* FindDocumentContactAt(int position) const;
  [[nodiscard]] PhoneVCardContext VCardContext() const;
  [[nodiscard]] bool ContactDiffers(const CContact& held, const CContact& read) const;
  // The read copy of a contact just written becomes equal to it (a new
  // copy without one).
  void KeepReadCopy(CContact& held, CContact* read);
  [[nodiscard]] int MessageProgressBase(int memory) const;
  bool ReadCalendarKind(int kind);
  int OnCalendarRead(int kind, const std::string* vcalendar, std::string_view identifier, int change);
  bool LoadCalendarFromProfile(int kind);
  // The accepted category values and the calendar settings of the phone,
  // at each connection.
  void ReadCalendarCapabilities();
  // The read copy of an item just written becomes equal to it.
  void KeepCalendarReadCopy(const CCalendarItem& item, int kind);
  [[nodiscard]] unsigned CalendarFieldMask() const;
  [[nodiscard]] CMessageRecord* FindDocumentMessageWithContent(const CMessageRecord& message) const;
  // Question 270 with the recipients of the queued messages.
  int AskToSendPending();
  // A message whose action failed before and waits for the user: the
  // messages are not synchronised while one is there, though the other
  // categories still are.
  [[nodiscard]] bool HasUndoneMessages() const;
  void ClearReadBuffers();
  bool CreateProfileSection(bool isVirtual, const CNUVLine* line);
  std::unique_ptr<CPhoneDevice> MakeDevice(bool isVirtual);

  MainFrameServices* frame_;
  std::vector<std::string> shortenedNames_;
  std::vector<std::string> replacedNames_;
  // Entries the phone refused in this operation, and whether the last
  // phone-book write or deletion was refused (the phone answered) rather
  // than left without answer.
  std::vector<std::string> refusedEntries_;
  bool lastEntryRefused_ = false;
  ISyncShell* shell_;
  IMainFrame* deviceFrame_;
  nuvgprs::CLogClient* log_;
  const CGSMSyncCommandLineInfo* commandLine_;
  DeviceFactory deviceFactory_;
  CGSMSyncDoc* document_ = nullptr;
  std::unique_ptr<CPhoneDevice> device_;
  std::unique_ptr<DeviceServicesAdapter> deviceServices_;
  std::unique_ptr<ContactDeviceAdapter> contactDevice_;
  CSyncProgressDlg* progress_ = nullptr;
  plat::SecretStore secrets_;

  ProfileTexts texts_;
  VirtualCapacities capacities_;
  bool noDisplayProfileHelp_ = false;
  bool manualSelectProfile_ = true;
  int defaultProfile_ = 0;
  int numberProfile_ = -1;  // unknown until the list is loaded
  bool newProfile_ = false;

  std::vector<int> memory_ = std::vector<int>(26, -1);
  CodeStateBlock codeStates_{};
  bool codeListRead_ = false;
  bool lockStatesRead_ = false;
  int numberTypeMap_[7] = {-1, -1, -1, -1, -1, -1, -1};
  CallerGroupMap callerGroups_;
  RingToneMap ringTones_;
  // The two tables as the phone-form vCard writer reads them, remade for
  // each contact written.
  mutable std::vector<CallerGroupEntry> writerGroups_;
  mutable std::vector<RingtoneEntry> writerTones_;

  std::vector<CContactNumber> phonebookRead_;
  int phonebookReadCount_[2] = {0, 0};
  std::vector<std::unique_ptr<CMessageRecord>> messagesRead_;
  // The read messages as the phone layer gave them, for joining the parts.
  std::vector<RawMessageRecord> rawMessagesRead_;
  int pendingMessageParts_ = 0;
  int messagesReadCount_[2] = {0, 0};
  int vCardRead_ = 0;
  std::vector<std::unique_ptr<CContact>> vCardContactsRead_;
  // Change-only read: each contact read (or deleted stub) with its change.
  std::vector<std::pair<CContact*, int>> vCardChanges_;
  std::vector<std::unique_ptr<CContact>> vCardDeletedStubs_;
  int pendingVCardChanges_ = 0;
  int eventsRead_ = 0;
  int tasksRead_ = 0;
  // Per kind (0 events, 1 tasks): the items read, the change map of a
  // change-only read with its deleted stubs, the changes the last
  // write-back counted, the category values the phone accepts.
  std::vector<std::unique_ptr<CCalendarItem>> calendarRead_[2];
  CalendarChangeMap calendarChanges_[2];
  std::vector<std::unique_ptr<CCalendarItem>> calendarDeletedStubs_[2];
  int pendingCalendarChanges_[2] = {0, 0};
  std::vector<int> acceptedCalendarValues_[2];
  std::vector<MultipartGroup> multipartGroups_[2];
  CInsertionFieldTable insertionFields_;
  EmsPartList emsParts_;

  // The parts of the profile file the running opening has read (a bit per
  // profilepart value), and whether one of them could not be read.
  unsigned loadedParts_ = 0;
  bool fileUnreadable_ = false;
  // Cancel was pressed during a read the device drives.
  bool readStopped_ = false;
  bool busy_ = false;
  bool openedOnce_ = false;
  bool phoneDataAvailable_ = false;
  bool identityRefused_ = false;
  // The last connection of the opening did not reach the phone (a PIN not
  // given, a phone not plugged in): the next synchronisation connects again.
  bool connectFailed_ = false;
  bool switchedToVirtual_ = false;
  bool portHandedOver_ = false;
  bool readPhonebook_ = false;
  bool readMessages_ = false;
  bool readEvents_ = false;
  bool readTasks_ = false;
};

}  // namespace dravinsel
