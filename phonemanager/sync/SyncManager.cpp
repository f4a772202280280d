/*
 * Carries a phone operation from opening a profile to writing the user's changes back, with one
 * device, one document and one table of memory figures shared by the steps. Opening attaches a
 * device, connects, checks the phone's identity, reads the chosen categories and merges them with
 * the profile file; synchronising checks the identity again, counts the pending changes and writes
 * them. Entry points that work the phone refuse while busy_ is set, then call the Do variants,
 * which may call one another. The memory table must be filled before progress ranges, limits or
 * slot maps are derived from it.
 */
#include "phonemanager/sync/SyncManager.h"

#include <algorithm>

#include "connect/app/tracelog/LogClient.h"
#include "phonemanager/access/connection/NUVLine.h"
#include "phonemanager/access/device/PhoneDevice.h"
#include "phonemanager/access/info/InfoAnswers.h"
#include "phonemanager/access/models/ObjectStoreCommands.h"
#include "phonemanager/data/calendar/CalendarPhoneSettings.h"
#include "phonemanager/data/cmdline/GSMSyncCommandLineInfo.h"
#include "phonemanager/data/contacts/PhonebookLimits.h"
#include "phonemanager/data/document/GSMSyncDoc.h"
#include "phonemanager/data/document/InsertionFieldValues.h"
#include "connect/app/edition/EditionTexts.h"
#include "phonemanager/shell/dialogs/MainFrameServices.h"
#include "phonemanager/shell/dialogs/PhoneDeviceServices.h"
#include "phonemanager/shell/dialogs/SyncProgressDlg.h"
#include "phonemanager/shell/settings/AppSettings.h"
#include "phonemanager/sync/SyncDeviceAdapters.h"
#include "phonemanager/sync/SyncMemoryIndex.h"
#include "platform/text/Format.h"
#include "platform/ui/UiTypes.h"

namespace dravinsel {

namespace {

constexpr unsigned kOkCancel = plat::ui::MB_OKCANCEL;
constexpr unsigned kYesNo = plat::ui::MB_YESNO;
constexpr unsigned kIconQuestion = plat::ui::MB_ICONQUESTION;
constexpr unsigned kIconInformation = plat::ui::MB_ICONINFORMATION;
constexpr int kIdOk = plat::ui::IDOK;
constexpr int kIdCancel = plat::ui::IDCANCEL;
constexpr int kIdYes = plat::ui::IDYES;
constexpr int kIdNo = plat::ui::IDNO;

// Poll period for a manager without a frame, whose settings would otherwise give it.
constexpr int kDefaultPollPeriod = 50000;


}  // namespace

// One phone operation at a time (re-entry from a message pumped by the
// progress window is refused by the public entry points, which take this).
class CSyncManager::OperationScope {
 public:
  // The flag is a plain boolean and not a counter: a nested scope would clear it while the outer
  // operation still runs. Work inside an operation therefore calls DoConnectDevice,
  // DoConnectAndRead or DoSynchronize and not their public counterparts.
  explicit OperationScope(CSyncManager& manager) : manager_(manager) { manager_.busy_ = true; }
  // Callers make this scope before their ProgressScope. Locals are destroyed in reverse order, so
  // the window is closed by the time this body runs.
  ~OperationScope() {
    manager_.busy_ = false;
    // Once the progress window has gone, the user hears which of the
    // computer's names the phone's reading replaced.
    manager_.TellReplacedNames();
  }
  OperationScope(const OperationScope&) = delete;
  OperationScope& operator=(const OperationScope&) = delete;

 private:
  CSyncManager& manager_;
};

// The progress window of one operation, closed and deleted on every path.
struct CSyncManager::ProgressScope {
  // Without a frame, or when the window cannot be created, dialog stays null and the operation
  // runs on without a window; users of progress_ must therefore test it.
  ProgressScope(CSyncManager& manager, std::uint32_t titleId, bool details, bool disableParent)
      : manager(manager) {
    if (manager.frame_ == nullptr) return;
    dialog = std::make_unique<CSyncProgressDlg>(manager.frame_, details);
    dialog->m_strTitle = manager.LoadText(titleId);
    dialog->m_nAnimationId = CSyncProgressDlg::kPhoneAnimation;
    if (!dialog->Create(disableParent)) {
      dialog.reset();
      return;
    }
    // Cancel stays off during the first steps. DoConnectAndRead turns it on after the memory
    // figures are read, DoSynchronize after the identity check.
    dialog->EnableCancel(false);
    manager.progress_ = dialog.get();
  }
  ~ProgressScope() {
    if (dialog == nullptr) return;
    // progress_ only borrows the window owned by dialog. It is cleared before Close, so that a
    // step reported while the window goes finds none; the unique_ptr deletes the window after this
    // body.
    manager.progress_ = nullptr;
    dialog->Close();
  }
  ProgressScope(const ProgressScope&) = delete;
  ProgressScope& operator=(const ProgressScope&) = delete;

  CSyncManager& manager;
  std::unique_ptr<CSyncProgressDlg> dialog;
};

CSyncManager::CSyncManager(MainFrameServices* frame, ISyncShell* shell, IMainFrame* deviceFrame,
                           nuvgprs::CLogClient* log, const CGSMSyncCommandLineInfo* commandLine)
    : frame_(frame),
      shell_(shell),
      deviceFrame_(deviceFrame),
      log_(log),
      commandLine_(commandLine),
      secrets_("Dravinsel") {
  InitCodeStateBlock(codeStates_);
}

// The document may be gone already (it usually owns the manager): only the
// manager's own data are dropped here.
CSyncManager::~CSyncManager() {
  // Must come before ResetPhoneData, which calls ClearPdus on a document that is still set.
  document_ = nullptr;
  ResetPhoneData();
}


// --- questions ------------------------------------------------------------------

int CSyncManager::Ask(std::uint32_t textId, unsigned type) {
  if (frame_ != nullptr) return frame_->MessageBoxRes(textId, type);
  // Without a frame nobody can answer: a Yes/No question counts as No, any other as OK. The low
  // four bits hold the button set, so the icon bits are masked off first; with the Windows values,
  // 0x24 (question icon with Yes/No) gives 4. OpenProfile therefore keeps the profile of a phone
  // not reached, since only Cancel leads to the demonstration there.
  return (type & 0x0f) == kYesNo ? kIdNo : kIdOk;
}

void CSyncManager::Inform(std::uint32_t textId, unsigned type) {
  if (frame_ != nullptr) (void)frame_->MessageBoxRes(textId, type);
}

// Callers ask this before they make their OperationScope, which would set the very flag tested
// here.
bool CSyncManager::RefuseWhenBusy() {
  if (!busy_) return false;
  Inform(synctext::kBusy, kIconInformation);
  return true;
}

// --- progress ------------------------------------------------------------------------

bool CSyncManager::ProgressStep(std::optional<std::string_view> status, int position, bool detail) {
  // True means go on, which is also the answer without a window, so a run without one cannot be
  // cancelled here. False makes the read callbacks stop the device.
  if (progress_ == nullptr) return true;
  if (detail && status) progress_->AddDetail(*status);
  return progress_->Step(status, position);
}

bool CSyncManager::StepProgress(std::string_view text) {
  if (progress_ == nullptr) return true;
  return progress_->Step(text, -1);
}

// A part of the expected items: the entries in use when known, else the
// capacity (none when the memory has no capacity and reports no use).
int CSyncManager::PartSize(int usedIndex, int sizeIndex) const {
  const int used = memory_[usedIndex];
  const int size = memory_[sizeIndex];
  // A use of 0 is known and counts as 0, even in a memory of 100 places. With use -1 and capacity
  // 100 the part is 100; with both at -1 it is 0.
  if (used >= 0) return used;
  return size > 0 ? size : 0;
}

void CSyncManager::RestorePolling() {
  if (device_ == nullptr) return;
  // The period is taken from the settings each time, so a changed setting takes hold at the end of
  // the next operation that restores polling.
  device_->SetPollPeriod(frame_ != nullptr ? frame_->Settings().backInfoTimeout : kDefaultPollPeriod);
  device_->ResumePolling();
}

bool CSyncManager::PausePolling() { return device_ != nullptr && device_->SuspendPolling() != 0; }

void CSyncManager::ResumePolling() {
  if (device_ != nullptr) device_->ResumePolling();
}

// --- device and phone data -----------------------------------------------------------

void CSyncManager::ClearReadBuffers() {
  phonebookRead_.clear();
  vCardContactsRead_.clear();
  vCardChanges_.clear();
  vCardDeletedStubs_.clear();
  pendingVCardChanges_ = 0;
  messagesRead_.clear();
  multipartGroups_[0].clear();
  multipartGroups_[1].clear();
  rawMessagesRead_.clear();
  pendingMessageParts_ = 0;
  // OnPhonebookEntryRead and OnMessageRead count on from these to place the progress bar, so they
  // must return to zero together with the buffers.
  phonebookReadCount_[0] = phonebookReadCount_[1] = 0;
  messagesReadCount_[0] = messagesReadCount_[1] = 0;
  vCardRead_ = eventsRead_ = tasksRead_ = 0;
  for (int slot = 0; slot < 2; ++slot) {
    calendarRead_[slot].clear();
    calendarChanges_[slot].clear();
    calendarDeletedStubs_[slot].clear();
    pendingCalendarChanges_[slot] = 0;
    acceptedCalendarValues_[slot].clear();
  }
}

void CSyncManager::ResetPhoneData() {
  // Both adapters hold a reference to the device, so they are dropped before it.
  deviceServices_.reset();
  contactDevice_.reset();
  device_.reset();
  ClearReadBuffers();
  ResetCalendarPhoneSettings();
  InitCodeStateBlock(codeStates_);
  codeListRead_ = lockStatesRead_ = false;
  portHandedOver_ = false;
  // The next phone's memories are not this one's: until they are read,
  // nothing of them is known.
  std::fill(memory_.begin(), memory_.end(), -1);
  std::fill(std::begin(numberTypeMap_), std::end(numberTypeMap_), -1);
  if (document_ != nullptr) {
    document_->ClearPdus(1);
    document_->ClearPdus(2);
  }
}

void CSyncManager::AttachDevice(std::unique_ptr<CPhoneDevice> device, int index) {
  // The old device and all that was read from it go before the new one is taken. A null device
  // leaves the manager in this empty state, without adapters.
  ResetPhoneData();
  device_ = std::move(device);
  if (device_ == nullptr) return;
  // Index -1 stands for the default profile. The adapters are made only after the device has its
  // profile.
  device_->SetProfile(this, index == -1 ? defaultProfile_ : index);
  deviceServices_ = std::make_unique<DeviceServicesAdapter>(*device_);
  contactDevice_ = std::make_unique<ContactDeviceAdapter>(*device_);
}

// Null while another program has the port, although the device object still exists; the dialogs
// then behave as without a phone.
PhoneDeviceServices* CSyncManager::Device() { return portHandedOver_ ? nullptr : deviceServices_.get(); }

const IContactDevice* CSyncManager::GetContactDevice() const {
  // Null for a device without vCard contacts, even though the adapter itself is made for each
  // attached device.
  return device_ != nullptr && device_->IsVCardEnabled() != 0 ? contactDevice_.get() : nullptr;
}

DocumentDeviceCaps CSyncManager::GetDeviceCaps() const {
  DocumentDeviceCaps caps;
  if (device_ == nullptr) return caps;
  caps.vCardIndexed = device_->IsVCardIndexed() != 0;
  caps.vCardEnabled = device_->IsVCardEnabled() != 0;
  caps.vObjectMarvo = device_->IsVObjectMarvo() != 0;
  caps.vEventEnabled = device_->IsVEventEnabled() != 0;
  caps.vTodoEnabled = device_->IsVTodoEnabled() != 0;
  // Starts at 0, so no calendar field counts as unsupported if the device writes nothing.
  int mask = 0;
  (void)device_->GetUnsupportedCalendarFields(mask);
  caps.calendarFieldMask = static_cast<unsigned>(mask);
  return caps;
}

ExportPositions CSyncManager::GetExportPositions() const {
  ExportPositions positions;
  // An unknown first place of -1 becomes 0 for the export.
  positions.phoneStart = std::max(memory_[kPhoneFirst], 0);
  positions.simStart = std::max(memory_[kSimFirst], 0);
  if (document_ != nullptr) {
    const CMemorySlots& vCardNumbers = document_->GetVCardNumberMap();
    // Only a map with positions and at least one slot gives a start; otherwise the default of
    // ExportPositions stays.
    if (vCardNumbers.IsIndexed() && vCardNumbers.GetSlotCount() > 0) positions.vCardStart = vCardNumbers.GetFirst();
    const CMemorySlots& contacts = document_->GetContactMemoryRules();
    if (contacts.IsIndexed() && contacts.GetSlotCount() > 0) positions.contactStart = contacts.GetFirst();
  }
  return positions;
}

int CSyncManager::GetMemoryInfo(int index) const {
  // An index out of range gets the same -1 as a figure that is not known, so callers need only one
  // test.
  return index >= 0 && index < kMemoryCount ? memory_[index] : -1;
}

void CSyncManager::AssignPhoneContactPositions(bool indexed) {
  if (document_ != nullptr) document_->AssignPhoneContactPositions(indexed);
}

void CSyncManager::SetMemoryUsed(int index, int used) {
  if (index >= 0 && index < kMemoryCount) memory_[index] = used;
}

// Fills the table from the device, closes its gaps, and then passes the same figures to the slot
// maps, the phonebook limits and the contact rules. A phone that was not reached goes through this
// too, with connected false. Without a document only the table is filled.
void CSyncManager::ReadMemoryBlock(bool connected) {
  for (int i = 0; i < kMemoryCount; ++i) memory_[i] = device_ != nullptr ? device_->GetMemoryInfo(i) : -1;
  const auto range = [this](int sizeIndex, int firstIndex, int lastIndex) {
    // A first place that is not reported counts as 1. With 250 places and neither end known the
    // range becomes 1 to 250; with a reported first place of 0 it ends at 249. A memory without a
    // known capacity keeps its unknown end.
    if (memory_[firstIndex] < 0) memory_[firstIndex] = 1;
    // The last position of a memory of n places starting at f is f + n - 1.
    if (memory_[lastIndex] < 0 && memory_[sizeIndex] > 0) memory_[lastIndex] = memory_[sizeIndex] + memory_[firstIndex] - 1;
  };
  range(kSimSize, kSimFirst, kSimLast);
  range(kPhoneSize, kPhoneFirst, kPhoneLast);
  range(kVCardSize, kVCardFirst, kVCardLast);
  // More entries in use than places is cut to the capacity: 260 of 250 becomes 250. The test for a
  // known size matters, because a size of -1 would otherwise turn a known use into an unknown one.
  if (memory_[kSimSize] >= 0 && memory_[kSimUsed] > memory_[kSimSize]) memory_[kSimUsed] = memory_[kSimSize];
  if (memory_[kPhoneSize] >= 0 && memory_[kPhoneUsed] > memory_[kPhoneSize]) memory_[kPhoneUsed] = memory_[kPhoneSize];
  // Only a vCard memory addressed by position has its use cut to the capacity and a last place set
  // in the map and the limits. Any other is marked as not indexed and gets -1 as its last place.
  const bool vCardPositional = device_ != nullptr && device_->IsVCardIndexed() != 0;
  if (vCardPositional && memory_[kVCardSize] >= 0 && memory_[kVCardUsed] > memory_[kVCardSize]) {
    memory_[kVCardUsed] = memory_[kVCardSize];
  }
  if (document_ == nullptr) return;
  const auto setUp = [](CMemorySlots* map, int size, int first, int last, bool notIndexed) {
    if (map == nullptr) return;
    (void)map->Init(size, notIndexed, 1);
    map->SetRange(first, last);
  };
  // Map 1 is the SIM and map 2 the phone, the same numbers OnPhonebookEntryRead receives as its
  // memory.
  setUp(document_->GetPhonebookMap(1), memory_[kSimSize], memory_[kSimFirst], memory_[kSimLast], false);
  setUp(document_->GetPhonebookMap(2), memory_[kPhoneSize], memory_[kPhoneFirst], memory_[kPhoneLast], false);
  setUp(&document_->GetVCardNumberMap(), memory_[kVCardSize], memory_[kVCardFirst],
        vCardPositional ? memory_[kVCardLast] : -1, !vCardPositional);
  // Calendar memories hold the positions 1 to their capacity.
  setUp(&document_->GetEventMap(), memory_[kEventSize], 1, memory_[kEventSize], false);
  setUp(&document_->GetTaskMap(), memory_[kTaskSize], 1, memory_[kTaskSize], false);

  PhonebookLimits limits;
  limits.simMaxName = memory_[kSimMaxName];
  limits.simMaxNumber = memory_[kSimMaxNumber];
  limits.phoneMaxName = memory_[kPhoneMaxName];
  limits.phoneMaxNumber = memory_[kPhoneMaxNumber];
  limits.simFirst = memory_[kSimFirst];
  limits.simLast = memory_[kSimLast];
  limits.phoneFirst = memory_[kPhoneFirst];
  limits.phoneLast = memory_[kPhoneLast];
  limits.vCardFirst = memory_[kVCardFirst];
  limits.vCardLast = vCardPositional ? memory_[kVCardLast] : -1;
  limits.vCardMaxName = memory_[kVCardMaxName];
  limits.vCardMaxNumber = memory_[kVCardMaxNumber];
  // Asked of a phone not reached, the device would try to reach it again.
  limits.phoneUsesUcs2 = device_ != nullptr && connected ? device_->IsUnicodeCapable() : -1;
  // The limits must be set before LoadInsertionFields, which measures the insertion fields by
  // GetPhonebookLimits.
  SetPhonebookLimits(limits);
  LoadInsertionFields();

  // Zeroed, so that without a device all limits are 0 and both masks of unsupported fields are
  // empty.
  ContactFieldLimits fields{};
  if (device_ != nullptr) (void)device_->GetContactFieldLimits(fields);
  CContactMemoryRules::Limits rules;
  // True without a device, for a device without vCard contacts, and where the contact's items
  // share their memory.
  rules.perContactVCard = device_ == nullptr || device_->IsVCardEnabled() == 0 || fields.shareItemMemory != 0;
  rules.sim = fields.simEntriesPerContact;
  rules.phone = fields.telEntriesPerContact;
  rules.vCard = fields.vCardsPerContact;
  rules.type = fields.sameTypeEntriesPerContact;
  document_->GetContactMemoryRules().Configure(document_->GetPhonebookMap(1), document_->GetPhonebookMap(2),
                                               &document_->GetVCardNumberMap(), memory_[kVCardSize],
                                               !vCardPositional, rules);
  SetPhonebookModesFromCapabilities(static_cast<unsigned>(fields.unsupportedContactFields),
                                    static_cast<unsigned>(fields.unsupportedContactFields2));
}

void CSyncManager::LoadInsertionFields() {
  if (document_ == nullptr) return;
  // The limits come first and the document is measured again afterwards, so that its lengths
  // follow the phone now attached.
  insertionFields_.LoadInsertionFields(CInsertionFieldValues(*document_).FieldLimits(GetPhonebookLimits()));
  document_->RemeasureInsertionFields();
}

ISyncManager::FieldValues CSyncManager::InsertionFieldValues(const CMessageRecord& message) {
  if (document_ == nullptr) return {};
  return CInsertionFieldValues(*document_).ValuesFor(message);
}

void CSyncManager::ReadNumberTypeMap() {
  // Each of the seven types gets -1 without a device, the same value ResetPhoneData leaves.
  for (int type = 0; type < 7; ++type) numberTypeMap_[type] = device_ != nullptr ? device_->GetFieldMap(type) : -1;
}

// False covers both another phone and one that gave no answer. Callers that must tell them apart
// ask IdentityCheckUnanswered afterwards.
bool CSyncManager::CheckIdentity() { return device_ != nullptr && device_->CheckProfileIdentity() != 0; }

// --- code states ---------------------------------------------------------------------

void CSyncManager::ReadCodeStates() {
  InitCodeStateBlock(codeStates_);
  codeListRead_ = lockStatesRead_ = false;
  if (device_ == nullptr) return;
  PasswordFacilities facilities;
  // Only the answer 1 counts as a list read. Any other leaves the freshly initialised block and
  // both read flags off.
  if (device_->GetPasswordFacilities(facilities) != 1) return;
  codeListRead_ = true;
  // SIM PIN, PIN2 and the phone code are the changeable and lockable codes.
  const std::string* listed[3] = {&facilities.sc, &facilities.p2, &facilities.ps};
  bool any = false;
  for (int i = 0; i < 3; ++i) {
    if (listed[i]->empty()) continue;
    any = true;
    CodeState& state = codeStates_.codes[static_cast<std::size_t>(i)];
    // snprintf cuts a name that is too long to the size of the field and still ends it with a zero
    // byte. An empty name was skipped above, so its state keeps the initial values.
    std::snprintf(state.changeable, sizeof state.changeable, "%s", listed[i]->c_str());
    std::snprintf(state.lockable, sizeof state.lockable, "%s", listed[i]->c_str());
  }
  // The list was read but names no code: codeListRead_ is then true while lockStatesRead_ stays
  // false, and the phone is not asked for any lock.
  if (!any) return;
  lockStatesRead_ = true;
  for (std::size_t i = 0; i < 3; ++i) {
    CodeState& state = codeStates_.codes[i];
    if (state.lockable[0] == '\0') continue;
    // Answer 1 marks the code as locked. Answer 2 takes it out of the lockable codes but leaves it
    // changeable. Any other answer keeps the state set by InitCodeStateBlock.
    const int lock = device_->GetFacilityLock(state.lockable);
    if (lock == 1) state.lockState = 1;
    if (lock == 2) state.lockable[0] = '\0';
  }
}

void CSyncManager::ShowCodeStates() {
  if (shell_ != nullptr) shell_->ShowCodeStates(codeStates_);
}

void CSyncManager::Dial(CContactNumber* number) {
  // The busy test stands last, so the user sees the busy message only when there is a device and a
  // number to dial.
  if (device_ == nullptr || number == nullptr || RefuseWhenBusy()) return;
  OperationScope operation(*this);
  device_->CallContactNumber(number);
}

void CSyncManager::OnOperatorSelection() {
  if (device_ == nullptr || RefuseWhenBusy()) return;
  OperationScope operation(*this);
  ProgressScope window(*this, synctext::kReadingNetwork, false, true);
  ProgressStep(LoadText(synctext::kReadingNetwork), -1, false);
  (void)PausePolling();
  // Polling is paused around the selection and restored with the period of the settings
  // afterwards, whatever the selection's result.
  device_->SelectOperator();
  RestorePolling();
}

int CSyncManager::ReleasePortForMMSApp() {
  if (device_ == nullptr || RefuseWhenBusy()) return -1;
  OperationScope operation(*this);
  ProgressScope window(*this, synctext::kReadingPhone, false, true);
  ProgressStep(LoadText(synctext::kInitialization), -1, false);
  (void)PausePolling();
  int port = -1;
  // ConnectProfile reports the port through its argument. After a failed connection -1 is returned
  // even if a number was written there. The Disconnect that follows frees the port for the other
  // program.
  if (device_->ConnectProfile(&port) == 0) port = -1;
  device_->Disconnect();
  // Polling stays paused while the other program has the port; the shell
  // calls ReconnectAfterMMSApp when it is back.
  portHandedOver_ = true;
  return port;
}

bool CSyncManager::ReconnectAfterMMSApp(bool ask) {
  if (!portHandedOver_ || device_ == nullptr || RefuseWhenBusy()) return false;
  // A No leaves portHandedOver_ set, so a later call can ask again.
  if (ask && Ask(synctext::kReconnect, kYesNo | kIconQuestion) != kIdYes) return false;
  OperationScope operation(*this);
  ProgressScope window(*this, synctext::kReadingPhone, false, true);
  ProgressStep(LoadText(synctext::kInitialization), -1, false);
  // The phone must both connect and prove to be the profile's. If either fails, portHandedOver_
  // stays set, Device() goes on answering null, polling stays paused, and another call can try
  // again.
  const bool connected = device_->ConnectProfile(nullptr) != 0 && CheckIdentity();
  portHandedOver_ = !connected;
  if (connected) RestorePolling();
  return connected;
}

// --- opening ---------------------------------------------------------------------

bool CSyncManager::OpenProfile(CGSMSyncDoc* document, bool emergencyMode) {
  if (RefuseWhenBusy()) return false;
  OperationScope operation(*this);
  // The data of the former phone go before anything of the new opening is decided, also in
  // emergency mode. That mode ends a few lines below, without a profile list, a device or a file
  // being read.
  ResetPhoneData();
  const bool firstOpening = !openedOnce_;
  openedOnce_ = true;
  if (emergencyMode) return true;
  document_ = document;
  if (document_ == nullptr) return false;
  (void)LoadProfileList();

  bool created = false;
  bool importAtEnd = false;
  // The wizard is passed over only at the first opening with automatic selection. Each later
  // opening runs it when there is a shell; without one the current profile counts as chosen.
  if (!(firstOpening && IsAutoProfileSelection())) {
    ProfileWizardChoice choice;
    if (shell_ != nullptr) {
      choice = shell_->RunProfileWizard(*this, firstOpening);
    } else if (numberProfile_ > 0) {
      choice.result = ProfileWizardChoice::kUseSelected;
      choice.selected = defaultProfile_;
    }
    importAtEnd = choice.importAtEnd;
    switch (choice.result) {
      case ProfileWizardChoice::kUseSelected:
        // An index outside the list is ignored and the former default profile stays.
        if (choice.selected >= 0 && choice.selected < numberProfile_) defaultProfile_ = choice.selected;
        break;
      case ProfileWizardChoice::kNewRealProfile:
        texts_ = choice.texts;
        created = CreateProfile();
        // The demonstration profile stands in when creation fails. created stays false then, so no
        // backup is offered at the end.
        if (!created) (void)SelectOrCreateVirtualProfile();
        break;
      case ProfileWizardChoice::kNewVirtualProfile:
        texts_ = choice.texts;
        capacities_ = choice.capacities;
        created = CreateVirtualProfile();
        if (!created) (void)SelectOrCreateVirtualProfile();
        break;
      default:
        // Cancelled: at start-up the demonstration profile opens; later the
        // current profile stays, as long as there is one.
        if (firstOpening || ResolveIndex(-1) < 0) (void)SelectOrCreateVirtualProfile();
        break;
    }
    (void)SaveProfileSettings();
  }
  // Last resort for all paths above, including automatic selection with no usable profile: without
  // even a demonstration profile the opening fails.
  if (ResolveIndex(-1) < 0 && !SelectOrCreateVirtualProfile()) return false;

  // Back to the default limits, so those of the former phone do not hold until ReadMemoryBlock
  // sets new ones.
  SetPhonebookLimits(PhonebookLimits{});
  document_->ClearModified();
  switchedToVirtual_ = false;
  if (!DoConnectDevice(-1, true)) {
    bool toVirtual = identityRefused_;
    // After a refused identity the user has been told already, so the demonstration opens without
    // this question. Otherwise OK keeps the profile with its saved data and Cancel leads to the
    // demonstration.
    if (!toVirtual) toVirtual = Ask(synctext::kUseComputerData, kOkCancel | kIconQuestion) == kIdCancel;
    if (toVirtual && !IsVirtualProfile(-1)) {
      (void)SelectOrCreateVirtualProfile();
      // Keeps the backup question away below, because the data now shown are not those of the
      // profile just created.
      switchedToVirtual_ = true;
      (void)SaveProfileSettings();
      (void)DoConnectDevice(-1, true);
    }
  }
  // Asked again here, since the fallback above may have changed the current profile.
  const bool isVirtual = IsVirtualProfile(-1);
  if (shell_ != nullptr) shell_->OnProfileOpened(isVirtual);
  LoadProfileInfo();

  // What the profile file holds comes in for every category; the phone's
  // reading is merged into the categories that were read. The file is saved
  // again only when it could be read (a file refused or unreadable is never
  // overwritten with less than it holds) and when the opening changed
  // something, or there was no file yet.
  const std::filesystem::path file = GetProfileFilePath(-1);
  std::error_code ec;
  const bool fileExists = std::filesystem::exists(file, ec);
  bool changed = !fileExists;
  bool fileRead = !fileUnreadable_;
  // The call stands left of the &&, so a part is loaded even when an earlier one failed, while one
  // failure keeps fileRead false. The merges below stand left of their || for the same reason:
  // each must run even when changed is already true.
  const auto load = [&](int part) { fileRead = LoadProfileData(part) && fileRead; };
  // Three cases follow. With the demonstration, or a phone read in full, the whole file is loaded
  // and merged in one go. With a phone read in part, each category is settled by itself. Without
  // phone data the file alone fills the document.
  if (isVirtual || (phoneDataAvailable_ && readPhonebook_ && readMessages_ && readEvents_ && readTasks_)) {
    load(profilepart::kAll);
    changed = MergeAll() || changed;
  } else if (phoneDataAvailable_) {
    // A category not read came from the file during the connection.
    if (readPhonebook_) {
      load(profilepart::kContacts);
      // vCard contacts are merged before the phonebook entries are matched, the same order as in
      // MergeAll.
      if (device_ != nullptr && device_->IsVCardEnabled() != 0) changed = MergeVCardContacts() || changed;
      changed = MatchPhonebookEntries() || changed;
    }
    if (readMessages_) {
      load(profilepart::kMessages);
      changed = MergeMessages() || changed;
    }
    fileRead = document_->LoadCallSection(file) && fileRead;
    // Events or tasks not read came from the file during the connection.
    if ((loadedParts_ & (1u << profilepart::kEvents)) == 0) load(profilepart::kEvents);
    if (readEvents_) changed = MergeEvents() || changed;
    if ((loadedParts_ & (1u << profilepart::kTasks)) == 0) load(profilepart::kTasks);
    if (readTasks_) changed = MergeTasks() || changed;
  } else {
    if ((loadedParts_ & (1u << profilepart::kContacts)) == 0) {
      fileRead = document_->LoadContactSections(file, readtype::kAll) && fileRead;
    }
    if ((loadedParts_ & (1u << profilepart::kMessages)) == 0) {
      fileRead = document_->LoadMessageSection(file, readtype::kAll) && fileRead;
    }
    fileRead = document_->LoadCallSection(file) && fileRead;
    fileRead = document_->LoadCalendarSection(file) && fileRead;
    // What has just come from the file is no change by the user and must not look like something
    // to synchronise.
    document_->SetContactsModified(false);
    document_->SetMessagesModified(false);
  }
  GroupNumbersByContacts();
  document_->SetVCardView(device_ != nullptr && device_->IsVCardEnabled() != 0 ? 1 : -1);
  if (changed && (fileRead || !fileExists)) (void)SaveProfileFile();

  const bool smsOnly = commandLine_ != nullptr && commandLine_->IsMessagesOnly();
  if (created && !switchedToVirtual_ && phoneDataAvailable_ && !smsOnly &&
      Ask(synctext::kSaveBackup, kYesNo | kIconQuestion) == kIdYes) {
    (void)SaveBackupFile();
  }
  // The notice is recorded as seen only when ShowNotice answers true; otherwise it comes again at
  // the next opening with messages only.
  if (smsOnly && GetProfileInt("SMSEMSOnlyAlert", -1, 0) == 0 && shell_ != nullptr &&
      shell_->ShowNotice(synctext::kSmsOnlyNotice)) {
    (void)WriteProfileInt("SMSEMSOnlyAlert", 1, -1);
  }
  // DoConnectDevice takes a value other than 0 as a second connection within the same opening and
  // deletes the document's contents. A later reconnection must find 0 here, or it would empty the
  // open document.
  loadedParts_ = 0;
  document_->UpdateContactMemoryStatus();
  if (importAtEnd && shell_ != nullptr) shell_->RunImport();
  return true;
}

// A phone with a vCard contact memory keeps its numbers by contact: the
// address book shows them grouped as the phone does.
void CSyncManager::GroupNumbersByContacts() {
  if (document_ == nullptr || device_ == nullptr || device_->IsVCardEnabled() == 0) return;
  // The call is a toggle, so it is made only while grouping is off; otherwise reopening would
  // switch the grouping off again.
  if (!document_->IsManageUsers()) (void)document_->ToggleManageUsers();
}

bool CSyncManager::ConnectDevice(int index, bool connect) {
  if (RefuseWhenBusy()) return false;
  OperationScope operation(*this);
  return DoConnectDevice(index, connect);
}

bool CSyncManager::DoConnectDevice(int index, bool connect) {
  // Cleared first, so that each early return below leaves no phone data marked as available.
  phoneDataAvailable_ = false;
  if (document_ == nullptr) return false;
  if (index >= 0) {
    // An index past the end is refused before the default profile changes. A negative index keeps
    // the current one.
    if (index >= numberProfile_) return false;
    defaultProfile_ = index;
  }
  if (ResolveIndex(-1) < 0) return false;
  if (IsVirtualProfile(-1)) {
    AttachDevice(MakeDevice(true));
  } else {
    // Line settings given on the command line are copied into the profile's registry section
    // before the device is made for that profile. If either key cannot be opened or the line does
    // not load, the section stays as it was.
    if (commandLine_ != nullptr && commandLine_->GetLineKeyRoot() != nullptr) {
      const plat::RegKey from = commandLine_->OpenRegLineKey();
      CNUVLine line;
      plat::RegKey to = plat::RegKey::Create(plat::HKeyCurrentUser, SectionPath(defaultProfile_));
      if (from && to && line.Load(from.handle()) == plat::err::Success) (void)line.Save(to.handle());
    }
    AttachDevice(MakeDevice(false));
  }
  if (device_ == nullptr) return false;
  // Cleared here as well as in DecideReadChoices, because a failed connection returns before that
  // is reached and flags of an earlier reading would remain.
  readPhonebook_ = readMessages_ = readEvents_ = readTasks_ = false;
  if (document_ != nullptr && loadedParts_ != 0) {
    // A second connection of one opening (the demonstration after a failed
    // phone) starts from what the document held before the first one.
    document_->DeleteContents();
  }
  loadedParts_ = 0;
  fileUnreadable_ = false;
  phoneDataAvailable_ = DoConnectAndRead(connect);
  // Only after a complete reading; a phone not reached or refused gets no ring watch.
  if (phoneDataAvailable_ && !identityRefused_ && device_ != nullptr) device_->StartRingWatch();
  return phoneDataAvailable_;
}

bool CSyncManager::ConnectAndRead(bool connect) {
  if (RefuseWhenBusy()) return false;
  OperationScope operation(*this);
  return DoConnectAndRead(connect);
}

bool CSyncManager::DoConnectAndRead(bool connect) {
  identityRefused_ = false;
  if (device_ == nullptr) return false;
  const bool objects = device_->IsVCardEnabled() != 0 || device_->IsVEventEnabled() != 0 ||
                       device_->IsVTodoEnabled() != 0;
  ProgressScope window(*this, synctext::kReadingPhone, objects, true);
  ProgressStep(LoadText(synctext::kInitialization), -1, true);
  ProgressStep(std::nullopt, -1, false);
  if (progress_ != nullptr) progress_->AddDetail("");
  (void)PausePolling();

  // With connect false both count as given: no connection, no clock message and no identity check,
  // but the memory figures are taken and the read passes run.
  bool connected = !connect;
  bool identityOk = !connect;
  if (connect) {
    connected = device_->ConnectProfile(nullptr) != 0;
  }
  // DoSynchronize looks at this later: with no changes in the document, it takes the command as a
  // retry of the connection.
  connectFailed_ = connect && !connected;
  ShowCodeStates();
  const bool canDial = device_->IsDialEnabled() != 0;
  if (shell_ != nullptr) shell_->SetDialEnabled(canDial);
  if (!canDial && log_ != nullptr) nuvgprs::LogTrace(log_, 'I', 0, "bDialEnabled=FALSE");
  if (connect && connected) {
    if (frame_ != nullptr && frame_->Settings().syncClock != 0 && progress_ != nullptr) {
      progress_->AddDetail(frame_->EditionTexts().Substitute(LoadText(synctext::kClockUpdated)));
      progress_->AddDetail("");
    }
    ProgressStep(LoadText(synctext::kVerification), -1, true);
    if (progress_ != nullptr) progress_->AddDetail("");
    identityOk = CheckIdentity();
  }
  // Also after a failed connection: the device answers from the profile,
  // so the saved data are worked on with this phone's places and limits.
  ReadMemoryBlock(connected);
  ReadNumberTypeMap();
  LoadProfileInfo();
  if (document_ != nullptr) document_->UpdateContactMemoryStatus();
  if (progress_ != nullptr) progress_->EnableCancel(true);

  // A phone that fell silent while its identity was checked was not
  // reached: a failed connection, never a phone other than the profile's.
  if (connected && !identityOk && device_->IdentityCheckUnanswered()) {
    connected = false;
    // Without this DoSynchronize would not retry the connection for a phone that fell silent
    // during the check.
    connectFailed_ = true;
    device_->Disconnect();
  }
  bool ok = false;
  if (!connected) {
    // The caller reports it; polling stays paused on a phone not reached.
    return false;
  }
  if (!identityOk) {
    Inform(synctext::kIdentityRefused, kIconInformation);
    identityRefused_ = true;
    // A phone that is not the profile's is neither polled nor kept open.
    device_->Disconnect();
    return false;
  } else {
    // Adds up the parts in the order the phone is read, so that the callbacks' positions run
    // through the range. With 50 SIM and 100 phone entries in use, no vCard memory, 10 SIM
    // messages, and a phone message memory of unknown use with 20 places, the range ends at 180 if
    // there is no calendar.
    const int expected = PartSize(kSimUsed, kSimSize) + PartSize(kPhoneUsed, kPhoneSize) +
                         (device_->IsVCardEnabled() != 0 ? PartSize(kVCardUsed, kVCardSize) : 0) +
                         PartSize(kSimMsgUsed, kSimMsgSize) + PartSize(kPhoneMsgUsed, kPhoneMsgSize) +
                         (device_->IsVEventEnabled() != 0 ? PartSize(kEventUsed, kEventSize) : 0) +
                         (device_->IsVTodoEnabled() != 0 ? PartSize(kTaskUsed, kTaskSize) : 0);
    // At least 1, so that an empty phone still gives a usable range.
    if (progress_ != nullptr) progress_->SetRange(1, std::max(expected, 1));
    DecideReadChoices(connect);
    ok = ReadChosenCategories();
    (void)device_->SetMessageIndication(0, 0, 0, 0, 0);
  }
  // Reached after a reading that failed or was cancelled as well, unlike the two returns above,
  // which leave polling paused.
  RestorePolling();
  if (ok && progress_ != nullptr) {
    progress_->AddDetail(LoadText(synctext::kSyncEnded));
    progress_->SetRange(-1, -1);
    (void)progress_->Step("", -1);
    progress_->ShowCloseButton();
    // This waits inside the operation, so busy_ stays set and other phone commands are refused
    // until the user closes the window.
    if (progress_->keepOpen()) progress_->WaitUntilClosed();
  }
  return ok && !identityRefused_;
}

void CSyncManager::DecideReadChoices(bool connected) {
  readPhonebook_ = readMessages_ = readEvents_ = readTasks_ = false;
  // Messages only overrides the profile's settings and the connected argument. The phonebook joins
  // in only for a new profile and after a Yes.
  if (commandLine_ != nullptr && commandLine_->IsMessagesOnly()) {
    readMessages_ = true;
    if (newProfile_ && Ask(synctext::kSmsOnlyNewProfile, kYesNo | kIconQuestion) == kIdYes) readPhonebook_ = true;
    return;
  }
  if (!connected) return;
  const auto choose = [this](std::string_view key, std::uint32_t question) {
    // 0 reads without asking, 2 asks each time, and any other value leaves the category out.
    switch (GetProfileInt(key, -1, 0)) {
      case 0: return true;
      case 2: return Ask(question, kYesNo | kIconQuestion) == kIdYes;
      default: return false;
    }
  };
  readPhonebook_ = choose("LoadPBKey", synctext::kReadPhonebook);
  readMessages_ = choose("LoadSMSKey", synctext::kReadMessages);
  // The capability is tested first, so the user is not asked about a category the phone does not
  // have.
  readEvents_ = device_->IsVEventEnabled() != 0 && choose("LoadEVKey", synctext::kReadEvents);
  readTasks_ = device_->IsVTodoEnabled() != 0 && choose("LoadTDKey", synctext::kReadTasks);
}

bool CSyncManager::ReadChosenCategories() {
  const bool objects = device_->IsVCardEnabled() != 0 || device_->IsVEventEnabled() != 0 ||
                       device_->IsVTodoEnabled() != 0;
  // The object store must be prepared before any pass that reads contacts, events or tasks as
  // objects.
  if (objects) (void)device_->PrepareObjectStore();
  if (device_->IsCGEditable() != 0) (void)ReadCallerGroups();
  if (device_->IsRTEditable() != 0) (void)ReadRingTones();
  ReadCalendarCapabilities();
  bool ok = true;
  // The passes follow the order in which the expected count was added up, and the first failure or
  // Cancel skips the rest. They run for categories not chosen as well, since the pass itself
  // decides between phone and file.
  if (ok) ok = ReadPhonebook();
  if (ok) ok = ReadMessagesPass();
  // A kind not to be read comes from the profile file there.
  if (ok && device_->IsVEventEnabled() != 0) ok = ReadEventsPass();
  if (ok && device_->IsVTodoEnabled() != 0) ok = ReadTasksPass();
  // Called after a failed reading too, with 0, so that the anchors are not moved on as if the
  // reading were complete.
  if (objects) (void)device_->UpdateSyncAnchors(ok ? 1 : 0, readPhonebook_, readEvents_, readTasks_);
  return ok;
}

// True says only that there were a device and a document to work with. Whether the merge changed
// anything is not reported here, unlike in MergeAll. vCard and calendar changes are counted after
// the merge, against the merged data.
bool CSyncManager::LoadAndMergeAll() {
  if (document_ == nullptr || device_ == nullptr) return false;
  (void)CountPendingSends();
  (void)MergeAll();
  (void)CountVCardChanges();
  (void)CountCalendarChanges();
  return true;
}

bool CSyncManager::MergeAll() {
  if (document_ == nullptr || device_ == nullptr) return false;
  // Marks from an earlier matching are removed, so that MatchPhonebookEntries starts afresh.
  for (CContactNumber& entry : phonebookRead_) entry.SetMatchMark(0);
  bool changed = false;
  if (device_->IsVCardEnabled() != 0) changed = MergeVCardContacts() || changed;
  changed = MatchPhonebookEntries() || changed;
  changed = MergeMessages() || changed;
  if (device_->IsVEventEnabled() != 0) changed = MergeEvents() || changed;
  if (device_->IsVTodoEnabled() != 0) changed = MergeTasks() || changed;
  return changed;
}

// --- synchronising ---------------------------------------------------------------

SyncOutcome CSyncManager::Synchronize(bool ask, int category) {
  if (RefuseWhenBusy()) return SyncOutcome::Busy;
  SyncOutcome outcome;
  {
    // The inner block ends the operation before TellShortenedNames runs, so that message appears
    // with the progress window closed and busy_ cleared.
    OperationScope operation(*this);
    outcome = DoSynchronize(ask, category);
  }
  TellShortenedNames();
  return outcome;
}

SyncOutcome CSyncManager::DoSynchronize(bool ask, int category) {
  if (document_ == nullptr) return SyncOutcome::Failed;
  if (connectFailed_ && device_ != nullptr && !portHandedOver_ && !document_->IsModified()) {
    // Nothing to write, and the phone was never reached: the command is the
    // user's retry of the connection, which reads the phone as the opening
    // would have.
    if (DoConnectDevice(-1, true)) return SyncOutcome::Synchronized;
    // A refused identity was reported during the connection, so only a phone that was not reached
    // is reported here.
    if (!identityRefused_) Inform(synctext::kCannotConnect, kIconInformation);
    return SyncOutcome::Failed;
  }
  enum class Failure { None, Interrupted, DifferentPhone, NoDevice } failure = Failure::None;
  if (device_ == nullptr || portHandedOver_) {
    failure = Failure::NoDevice;
  } else {
    for (CContactNumber& entry : phonebookRead_) entry.SetMatchMark(0);
    document_->UpdateContactMemoryStatus();
    const int pendingParts = CountPendingMessageParts();
    ProgressScope window(*this, synctext::kTransferring, false, true);
    ProgressStep(LoadText(synctext::kInitialization), -1, false);
    (void)PausePolling();
    ProgressStep(LoadText(synctext::kVerification), -1, false);
    // Checked again before anything is written, because another phone may have been connected
    // since the opening.
    if (!CheckIdentity()) {
      // A phone that did not answer is not another phone.
      failure = device_->IdentityCheckUnanswered() ? Failure::NoDevice : Failure::DifferentPhone;
    } else {
      if (progress_ != nullptr) progress_->EnableCancel(true);
      // Nothing usable has been read yet, so contacts, events and tasks are read now with their
      // flags on; without that there would be nothing to count the changes against. If this
      // reading fails, nothing is written and the outcome is an interruption.
      if (!phoneDataAvailable_) {
        readPhonebook_ = readEvents_ = readTasks_ = true;
        bool read = ReadPhonebook();
        if (read && device_->IsVEventEnabled() != 0) read = ReadEventsPass();
        if (read && device_->IsVTodoEnabled() != 0) read = ReadTasksPass();
        phoneDataAvailable_ = read;
      }
      // The pending changes are counted against what was read.
      (void)CountVCardChanges();
      (void)CountCalendarChanges();
      const bool all = category == synccat::kAll;
      int n = 0;
      if (all || category == synccat::kPhonebook) {
        // Positional memories count with all their places, not with their changes. A SIM of 250
        // and a phone memory of 500 give 751 with the extra step; a vCard memory without positions
        // and with 3 pending changes raises this to 754.
        n += std::max(memory_[kSimSize], 0) + std::max(memory_[kPhoneSize], 0) + 1;
        if (device_->IsVCardEnabled() != 0) {
          n += device_->IsVCardIndexed() != 0 ? std::max(memory_[kVCardSize], 0) : pendingVCardChanges_;
        }
      }
      if (all || category == synccat::kMessages) n += pendingParts;
      if (all || category == synccat::kEvents) n += pendingCalendarChanges_[0];
      if (all || category == synccat::kTasks) n += pendingCalendarChanges_[1];
      if (progress_ != nullptr) progress_->SetRange(1, std::max(n, 1));
      const bool written = phoneDataAvailable_ && WriteCategories(category);
      if (!written) failure = Failure::Interrupted;
    }
    RestorePolling();
    if (progress_ != nullptr) progress_->EnableCancel(true);
  }
  // Contacts of the vCard memory took identifiers and positions of the
  // phone: the address list shows them anew.
  const auto& contacts = document_->contacts();
  if (std::any_of(contacts.begin(), contacts.end(), [](const auto& c) { return c->GetStoredInVCardMemory() != 0; })) {
    document_->RefreshViews(DocumentPart::Contacts);
  }
  // The progress window was closed at the end of the block above, so this report and the questions
  // below appear after it has gone.
  TellRefusedEntries();
  if (failure == Failure::None) return SyncOutcome::Synchronized;
  if (ask) {
    const std::uint32_t id = failure == Failure::DifferentPhone ? synctext::kDifferentPhone
                             : failure == Failure::NoDevice     ? synctext::kCannotConnect
                                                                : synctext::kInterrupted;
    // OK lets the caller go on without the phone, which SynchronizeAllAndSave treats as success;
    // Cancel is a failure. Without a frame Ask answers OK here.
    return Ask(id, kOkCancel | kIconInformation) == kIdOk ? SyncOutcome::ContinuedWithoutSync : SyncOutcome::Failed;
  }
  Inform(failure == Failure::DifferentPhone ? synctext::kCannotPerform : synctext::kCannotSynchronize,
         kIconInformation);
  return SyncOutcome::Failed;
}

// The categories in their fixed order, stopping at the first failure. A
// category's change flag is cleared only once its changes are on the phone.
bool CSyncManager::WriteCategories(int category) {
  const bool all = category == synccat::kAll;
  const bool contacts = all || category == synccat::kPhonebook;
  const bool messages = all || category == synccat::kMessages;
  const bool vCard = device_->IsVCardEnabled() != 0;
  const bool events = device_->IsVEventEnabled() != 0;
  const bool tasks = device_->IsVTodoEnabled() != 0;
  bool ok = true;
  // Entries the phone refused stop nothing, but leave their category
  // changed and the synchronisation failed.
  const std::size_t refusedBefore = refusedEntries_.size();
  bool contactsDone = !contacts;
  bool messagesDone = !messages;
  // Also true for a kind the phone lacks or that was not asked for. Below, false therefore means
  // both that the kind must be written and that it is not on the phone yet.
  bool eventsDone = !events || !(all || category == synccat::kEvents);
  bool tasksDone = !tasks || !(all || category == synccat::kTasks);
  if (contacts) {
    if (vCard) (void)device_->RefreshObjectList(4);
    // The entries addressed by position are written first, and the vCard contacts follow only if
    // that succeeded. The result then decides the 1 or 0 given to the contacts' anchor.
    ok = WritePositionalPhonebook();
    if (ok && vCard) {
      ok = WriteVCardContactsPass();
      (void)device_->SetSyncAnchor(4, ok ? 1 : 0);
    }
    contactsDone = ok && refusedEntries_.size() == refusedBefore;
  }
  bool messagesWritten = false;
  if (ok && messages) {
    // Counted before the pass, since a successful pass leaves nothing pending to count.
    messagesWritten = CountPendingMessageParts() > 0;
    ok = WriteMessagesPass();
    messagesDone = ok && !HasUndoneMessages();
  }
  // Uses the counts DoSynchronize took before writing, and is taken here before the two calendar
  // passes run.
  const bool calendarWritten = pendingCalendarChanges_[0] + pendingCalendarChanges_[1] > 0;
  if (ok && !eventsDone) {
    (void)device_->RefreshObjectList(5);
    ok = WriteEventsPass();
    (void)device_->SetSyncAnchor(5, ok ? 1 : 0);
    eventsDone = ok;
  }
  if (ok && !tasksDone) {
    (void)device_->RefreshObjectList(6);
    ok = WriteTasksPass();
    (void)device_->SetSyncAnchor(6, ok ? 1 : 0);
    tasksDone = ok;
  }
  if (vCard || events || tasks) (void)device_->ResetSyncAnchors();
  if (contacts && contactsDone) document_->SetContactsModified(false);
  if (messages && messagesDone) {
    document_->SetMessagesModified(false);
    // A message sent and kept on this computer lives only in the profile
    // file: with nothing else changed, no question at exit would save it.
    if (messagesWritten && !document_->IsModified()) (void)SaveProfileFile();
  }
  // One flag covers events and tasks: it goes only when both are on the phone.
  const bool calendarAsked = all || category == synccat::kEvents || category == synccat::kTasks;
  // Writing only the events of a phone that also has tasks does not cover the calendar, because
  // changed tasks may still be waiting behind the same flag. On a phone without tasks the events
  // alone do cover it.
  const bool calendarCovered = all || (category == synccat::kEvents && !tasks) || (category == synccat::kTasks && !events);
  if (calendarAsked && calendarCovered && eventsDone && tasksDone) {
    document_->SetCalendarModified(false);
    // The identifiers new items took are kept at once: a change-only read
    // would not bring them again.
    if (calendarWritten && !document_->IsModified()) (void)SaveProfileFile();
  }
  // A failed contact or calendar pass already shows in ok. Messages left undone and entries
  // refused do not, so they are tested here as well.
  return ok && messagesDone && refusedEntries_.size() == refusedBefore;
}

bool CSyncManager::SynchronizeAllAndSave(bool ask) {
  // Without a document there is nothing to write or save, which counts as success.
  if (document_ == nullptr) return true;
  if (RefuseWhenBusy()) return false;
  SyncOutcome outcome;
  {
    OperationScope operation(*this);
    outcome = DoSynchronize(ask, synccat::kAll);
  }
  TellShortenedNames();
  // Saved whatever the outcome, so that changes which did not reach the phone are kept on this
  // computer.
  const bool saved = SaveProfileFile();
  if (outcome == SyncOutcome::Synchronized) return saved;
  return outcome == SyncOutcome::ContinuedWithoutSync;
}

// --- the rest of the document's needs ---------------------------------------------

// The object store's change anchor of a category (4 contacts, 5 events,
// 6 tasks) is the profile value "ALEA_%d"; without it the next opening
// reads that memory whole.
void CSyncManager::DeleteProfileAlea(int storage) {
  // Other storage numbers are ignored. The call below is qualified because this method's name
  // hides the free function of the same name.
  if (storage < 4 || storage > 6) return;
  const int index = ResolveIndex(-1);
  if (index < 0) return;
  // The object store's own value of the category, in the profile's section.
  (void)dravinsel::DeleteProfileAlea(index, storage);
}

bool CSyncManager::ReloadContactsAndCalendar() {
  // Stops at the first part that fails; the parts after it are then not loaded again.
  return LoadProfileData(profilepart::kContacts) && LoadProfileData(profilepart::kEvents) &&
         LoadProfileData(profilepart::kTasks);
}


// Memory 1 is the SIM and 2 the phone. With 20 places and 15 in use the answer is 5, with 22 in
// use it is 0. An unknown figure or another memory gives -1, so callers must tell not known from
// full.
int CSyncManager::FreeMessagePlaces(int memory) const {
  const int size = memory == 1 ? memory_[kSimMsgSize] : memory == 2 ? memory_[kPhoneMsgSize] : -1;
  const int used = memory == 1 ? memory_[kSimMsgUsed] : memory == 2 ? memory_[kPhoneMsgUsed] : -1;
  if (size < 0 || used < 0) return -1;
  return std::max(size - used, 0);
}

bool CSyncManager::ReloadPduFile(std::string_view text) {
  // Emptied first, so that a failure leaves the new text without the parts of the former one.
  emsParts_ = {};
  emsParts_.text = std::string(text);
  if (document_ == nullptr || !document_->BuildSendPdus(text)) return false;
  for (const EmsUserData& block : document_->GetSendBuffers()) {
    emsParts_.parts.push_back({document_->SendNeedsHeader(), document_->GetSendCoding(), block});
  }
  // A build that succeeds but yields no block counts as a failure too.
  return !emsParts_.parts.empty();
}

void CSyncManager::AddMessage(const CMessageRecord& message) {
  // The document gets its own copy; the caller's message stays the caller's.
  if (document_ != nullptr) document_->AddMessage(std::make_unique<CMessageRecord>(message));
}

// --- callbacks -------------------------------------------------------------------

// A callback's answer after Cancel: the device stops its loop, and the pass
// that called the device fails even when the device reports success.
int CSyncManager::Stop() {
  readStopped_ = true;
  return 0;
}

int CSyncManager::OnPhonebookEntryRead(int memory, int index, std::string_view text, std::string_view number) {
  // Entries of other memories are passed over with 1, which lets the device go on reading.
  if (memory != 1 && memory != 2) return 1;
  phonebookRead_.emplace_back(text, number, memory == 1 ? storage::kSim : storage::kPhone, index, numtype::kMain);
  const int count = ++phonebookReadCount_[memory - 1];
  int position = 0;
  if (memory == 1) {
    // With the use known, entries are simply counted: the third one gives 3. Otherwise the range
    // was built from the capacity, so the place decides: place 12 of a memory starting at 10 also
    // gives 3.
    position = memory_[kSimUsed] >= 0 ? count : index - std::max(memory_[kSimFirst], 1) + 1;
    return ProgressStep(plat::Format(LoadText(synctext::kReadingSim).c_str(), index), position, true) ? 1 : Stop();
  } else {
    // The phone memory continues where the SIM's part ends: after a SIM part of 50, the third
    // phone entry stands at 53.
    position = PartSize(kSimUsed, kSimSize) +
               (memory_[kPhoneUsed] >= 0 ? count : index - std::max(memory_[kPhoneFirst], 1) + 1);
    return ProgressStep(plat::Format(LoadText(synctext::kReadingPhoneMemory).c_str(), index), position, true) ? 1 : Stop();
  }
  return 1;
}

int CSyncManager::OnMessageRead(const RawMessageRecord& message) {
  if (message.status == RawMessageRecord::kDropped) return 1;
  auto record = std::make_unique<CMessageRecord>(message);
  // A message whose content the document already has is not kept and not counted, so the progress
  // bar does not move for it.
  if (document_ != nullptr && FindDocumentMessageWithContent(*record) != nullptr) return 1;
  // The parsed record and its raw form are added together, so both lists grow in step; a message
  // must go into both or neither.
  messagesRead_.push_back(std::move(record));
  rawMessagesRead_.push_back(message);
  // Any memory number other than 2 counts as the SIM, which also keeps the counter index within 0
  // and 1.
  const int memory = message.memory == 2 ? 2 : 1;
  const int count = ++messagesReadCount_[memory - 1];
  // The contact parts of the expected count come before the messages. With 150 contacts expected
  // and the use of the SIM's messages unknown, the message at index 4 stands at 154.
  const int before = PartSize(kSimUsed, kSimSize) + PartSize(kPhoneUsed, kPhoneSize) +
                     (device_ != nullptr && device_->IsVCardEnabled() != 0 ? PartSize(kVCardUsed, kVCardSize) : 0);
  if (memory == 1) {
    const int position = before + (memory_[kSimMsgUsed] >= 0 ? count : message.index);
    return ProgressStep(plat::Format(LoadText(synctext::kReadingSimMessage).c_str(), message.index), position, true) ? 1 : Stop();
  } else {
    // Phone messages follow the SIM messages, so that part is added before the count or the index.
    const int position = before + PartSize(kSimMsgUsed, kSimMsgSize) +
                         (memory_[kPhoneMsgUsed] >= 0 ? count : message.index);
    return ProgressStep(plat::Format(LoadText(synctext::kReadingPhoneMessage).c_str(), message.index), position, true) ? 1 : Stop();
  }
}

}  // namespace dravinsel
