/*
 * Runs one phone from the opening of its port to the closing. A connection goes through the port
 * channel, the identified model, the PIN checks and the object store; after that, requests are
 * passed to the model or the store and their results reduced to simple answers. The poll and ring
 * workers share the line with these requests, so they are stopped or suspended before the port
 * closes. A first connection stores the phone's identity and memory sizes in the profile, and a
 * later check compares the live phone with them.
 */
#include "phonemanager/access/device/GSMPhoneDevice.h"

#include <algorithm>
#include <array>
#include <set>
#include <utility>

#include "phonemanager/access/actions/MessageActions.h"
#include "phonemanager/access/device/CallWindows.h"
#include "phonemanager/access/device/DeviceResults.h"
#include "phonemanager/access/device/DeviceText.h"
#include "phonemanager/access/device/IMainFrame.h"
#include "phonemanager/access/device/MessageCodes.h"
#include "phonemanager/access/device/ISyncManager.h"
#include "phonemanager/access/device/PhoneProfileKeys.h"
#include "phonemanager/access/info/InfoAnswers.h"
#include "phonemanager/access/text/GSMCharset.h"
#include "phonemanager/data/contacts/ContactNumber.h"
#include "phonemanager/data/messages/MessageRecord.h"
#include "platform/registry/RegKey.h"
#include "platform/text/Format.h"

namespace dravinsel {
namespace {

namespace key = profilekey;

constexpr std::string_view kSettingsKey = "Software\\NUV\\Dravinsel\\Settings";
constexpr std::string_view kDevType = "DevType";
constexpr std::string_view kDevPort = "DevPort";
constexpr std::string_view kDevDteSpeed = "DevDTESpeed";
// Lies outside the 1 and 2 that SelectPhoneBookMemory accepts, so GetVoiceMailNumber selects this
// memory directly on the model.
constexpr int kVoiceMailMemory = 512;
constexpr std::size_t kVoiceMailLength = 64;
// The room for the subscriber and operator answers.
constexpr std::size_t kIdentityLength = 1024;
constexpr std::size_t kMaxListedOperators = 16;  // what the operator dialog shows

// The key is opened anew at each call, so a changed setting takes effect the next time it is asked
// for. A missing key gives the fallback, just as a missing value does.
std::uint32_t SettingValue(std::string_view name, std::uint32_t fallback) {
  const plat::RegKey settings = plat::RegKey::Open(plat::HKeyCurrentUser, kSettingsKey);
  return settings ? settings.GetDword(name, fallback) : fallback;
}

// Ties one phone-book memory to the profile keys of its size and limits. The memory number is also
// its bit in the storage mask (1 for the SIM, 2 for the phone), and less one it is the place in
// measuredUse_.
struct PhoneBookKeys {
  int memory;
  const ProfileIntKey* size;
  const ProfileIntKey* start;
  const ProfileIntKey* stop;
  const ProfileIntKey* maxName;
  const ProfileIntKey* maxNumber;
};

const std::array<PhoneBookKeys, 2> kPhoneBookKeys{{
    {1, &key::kPbsSimSize, &key::kPbsSimStart, &key::kPbsSimStop, &key::kPbsSimMaxName, &key::kPbsSimMaxNumber},
    {2, &key::kPbsPhoneSize, &key::kPbsPhoneStart, &key::kPbsPhoneStop, &key::kPbsPhoneMaxName,
     &key::kPbsPhoneMaxNumber},
}};

// The phone-book part's storage selection (the short-message part has one
// of the same name), still through the model's replacements.
GSMPhoneBook_Generic& PhoneBookOf(GSM_Generic& model) { return model; }

// What EntryToManager needs, carried through the untyped context pointer of ReadAll. It owns
// nothing: the manager and the set of positions must outlive the reading.
struct PhoneBookReading {
  ISyncManager* manager;
  int memory;
  std::set<std::pair<int, int>>* lossyPositions;
};

// A lossy position is noted before the tests for an empty entry or an absent manager, so
// WritePhoneBookEntry protects it even when nobody receives the entry. Entries that are not passed
// on answer 1; for the others the manager's own answer goes back to the reading.
int EntryToManager(const PhoneBookEntry& entry, void* context) {
  auto* reading = static_cast<PhoneBookReading*>(context);
  if (entry.lossy) reading->lossyPositions->insert({reading->memory, entry.index});
  if (entry.number.empty() && entry.text.empty()) return 1;
  if (reading->manager == nullptr) return 1;
  return reading->manager->OnPhonebookEntryRead(reading->memory, entry.index, entry.text, entry.number);
}

}  // namespace

CGSMPhoneDevice::CGSMPhoneDevice(nuvgprs::CLogClient* log, IMainFrame* frame) : CPhoneDevice(log, frame), frame_(frame) {}

// The workers end first because the poll worker was given a pointer to this object and the ring
// worker one too. The ring line goes before its application object, whose address it was
// constructed with, and the port is closed last.
CGSMPhoneDevice::~CGSMPhoneDevice() {
  StopThreads();
  ringLine_.reset();
  ringLineApp_.reset();
  Disconnect();
}

// Does nothing for a line that is not TAPI, and keeps a pair that is already open. A pair whose
// line has closed is dropped and built again. The two members are set together at the end, so a
// failure on the way leaves both empty.
void CGSMPhoneDevice::OpenRingLine(const CNUVLine& line) {
  if (line.devType() != nuvline::kTypeTapi) return;
  if (ringLine_ != nullptr && ringLineApp_ != nullptr && ringLine_->lineClosed()) {
    ringLine_.reset();
    ringLineApp_.reset();
  }
  if (ringLineApp_ != nullptr || ringLine_ != nullptr) return;
  auto app = std::make_unique<CTAPIApp>(GetLog());
  if (!app->Initialize()) return;
  const int device = app->FindDeviceByPermanentID(line.parameter1());
  if (device < 0) return;
  auto ringLine = std::make_unique<CTAPIModemChannel>(GetLog(), app.get(), static_cast<std::uint32_t>(device));
  (void)ringLine->Open(plat::tapi::kPrivilegeOwner, plat::tapi::kMediaDataModem);
  // Moving the pointer does not move the application object, so the address given to the channel
  // above stays good.
  ringLineApp_ = std::move(app);
  ringLine_ = std::move(ringLine);
}

// Both names must match exactly, including case: a Nokia with another model name is not refused,
// nor is the model name "129" from another maker.
bool CGSMPhoneDevice::IsRefusedPhone(std::string_view manufacturer, std::string_view model) {
  static const std::array<std::pair<std::string_view, std::string_view>, 3> kRefused{{
      {"Nokia", "Nokia 6680"},
      {"Nokia", "Nokia N70"},
      {"SAMSUNG ELECTRONICS CORPORATION", "129"},
  }};
  for (const auto& [maker, name] : kRefused) {
    if (maker == manufacturer && name == model) return true;
  }
  return false;
}

// --- threads -----------------------------------------------------------------

void CGSMPhoneDevice::StopThreads() {
  // Taken out under the lock, stopped outside it: the worker may be handing
  // an unsolicited code over while it stops.
  std::unique_ptr<CBackGSMInfo> poll;
  {
    std::lock_guard lock(pollLock_);
    poll = std::move(poll_);
  }
  poll.reset();  // each destructor stops its worker
  ring_.reset();
}

// Needs the connection and the identifier that OpenAndIdentify made. The worker is suspended and
// configured before it is placed in poll_ under the lock; ResumePolling then lets it go, so it
// does not read with a port or speed still to be set.
void CGSMPhoneDevice::StartPollThread(const CNUVLine& line) {
  const plat::WindowHandle hwnd = frame_ != nullptr ? frame_->GetSafeHwnd() : plat::WindowHandle{};
  auto poll = std::make_unique<CBackGSMInfo>(GetLog(), frame_, hwnd, kPollMessage, plat::kInfinite, line, this,
                                             identifier_->manufacturer(), identifier_->model());
  poll->SetPort(connection_->GetPort());
  poll->Suspend();
  (void)poll->SetDTESpeed(SettingValue("ForceDTESpeed", 0));
  {
    std::lock_guard lock(pollLock_);
    poll_ = std::move(poll);
  }
  ResumePolling();
}

// Runs on whichever thread was reading the answer in which the code turned up. It starts no
// reading itself: it leaves a mark that ResumePolling turns into one. A "+CMTI:" code leaves the
// mark, while a code such as "+CREG:" is logged and dropped.
void CGSMPhoneDevice::OnUnsolicited(std::string_view code) {
  nuvgprs::LogTrace(GetLog(), 'D', 1, "Unsolicited result taken out of an answer : %s", code);
  // The colon keeps the prefixes apart: without it "+CMT" would match "+CMTI" as well.
  static constexpr std::string_view kMessageCodes[] = {"+CMTI:", "+CDSI:", "+CMT:", "+CDS:"};
  if (std::none_of(std::begin(kMessageCodes), std::end(kMessageCodes),
                   [code](std::string_view name) { return code.starts_with(name); }))
    return;
  // StopThreads may take poll_ away on another thread; the lock keeps the worker in place while it
  // is asked whether this is its own thread.
  std::lock_guard lock(pollLock_);
  // The poll thread's own reading lists the messages itself. A code read by
  // another exchange waits until that exchange's owner resumes polling: a
  // reading started now would talk over it on the same line.
  if (poll_ && poll_->IsWorkerThread()) return;
  messageIndicated_.store(true);
}

// Prepares the ring worker but does not start it; that is left to StartRingWatch. Like the poll
// worker it takes its maker and model from identifier_, which must exist.
void CGSMPhoneDevice::MakeRingThread(const CNUVLine& line) {
  const plat::WindowHandle hwnd = frame_ != nullptr ? frame_->GetSafeHwnd() : plat::WindowHandle{};
  ring_ = std::make_unique<CBackRIInfo>(GetLog(), frame_, hwnd, kRingMessage, plat::kInfinite, this, line,
                                        identifier_->manufacturer(), identifier_->model());
}

// Answers 1 when a suspension was asked for and has to be undone with ResumePolling, and 0 when
// there was no running thread. The 1 is also given when the reading outlasts kSuspendWaitMs, so it
// does not prove that the line is quiet; the log tells.
int CGSMPhoneDevice::SuspendPolling() {
  if (!poll_ || !poll_->IsRunning()) return 0;
  poll_->Suspend();
  if (!poll_->WaitIdle(kSuspendWaitMs)) {
    nuvgprs::LogTrace(GetLog(), 'W', 1, "SuspendPolling : the poll thread is still reading");
  }
  return 1;
}

void CGSMPhoneDevice::ResumePolling() {
  if (!poll_) return;
  poll_->Release();
  // The mark is taken down before the reading is asked for, so a code that comes in meanwhile sets
  // it afresh and is not lost. If the worker does not accept the request, the mark goes back up
  // for the next resume.
  if (messageIndicated_.exchange(false) && poll_->ReadNow() != 1) messageIndicated_.store(true);
}

void CGSMPhoneDevice::SetPollPeriod(int ms) {
  if (poll_) (void)poll_->SetNewFreq(static_cast<std::uint32_t>(ms));
}

void CGSMPhoneDevice::PollNow() {
  if (poll_) (void)poll_->ReadNow();
}

// Answers 0 when there is no watch or its run event is not set, so the caller can tell whether
// there is a suspension of its own to undo.
int CGSMPhoneDevice::SuspendRingWatch() {
  if (!ring_ || !ring_->runEvent().IsSet()) return 0;
  ring_->Suspend();
  (void)ring_->WaitEvent(kSuspendWaitMs);
  return 1;
}

void CGSMPhoneDevice::ResumeRingWatch() {
  if (ring_) ring_->Release();
}

void CGSMPhoneDevice::SetRingWatchPeriod(int ms) {
  if (ring_) (void)ring_->SetNewFreq(static_cast<std::uint32_t>(ms));
}

void CGSMPhoneDevice::StartRingWatch() {
  if (ring_) ring_->StartThread();
}

// --- connection --------------------------------------------------------------

bool CGSMPhoneDevice::OpenAndIdentify(const CNUVLine& line, std::uint32_t forcedSpeed) {
  connection_ = std::make_unique<CDeviceConnection>(GetLog(), line);
  connection_->SetForcedSpeed(forcedSpeed);
  plat::ErrorCode code = 0;
  IPortChannel* transport = connection_->Open(&code);
  // A serial line gets a second attempt on the toggled port; a line of another type fails at once.
  // From here on the port must be asked of the connection, because it may no longer be the one in
  // the line record.
  if (transport == nullptr && line.devType() == nuvline::kTypeCom) {
    connection_->TogglePort();
    transport = connection_->Open(&code);
  }
  if (transport == nullptr) return false;
  transport_.store(transport);
  // The handler holds a bare pointer to this object, which is why Disconnect takes it off before
  // the channel goes away.
  transport->SetUnsolicitedHandler([this](std::string_view code) { OnUnsolicited(code); });
  identifier_ = std::make_unique<CDeviceIdentifier>(transport);
  // The connection has just asked who the phone is: what it learnt is not
  // asked again.
  identifier_->SetKnownIdentity(connection_->identity());
  model_ = identifier_->IdentifyAndCreateDevice(true);
  // When no model could be made, the opened port and the identifier stay in the members until the
  // next Disconnect, with which both connecting methods begin.
  return model_ != nullptr;
}

void CGSMPhoneDevice::Disconnect() {
  // No thread may be left on a port that closes: the poll thread finishes
  // its reading first, the ring worker ends (StartRingWatch starts it again).
  const bool polling = poll_ && poll_->IsRunning() && SuspendPolling() == 1;
  if (ring_) ring_->StopWorker();
  if (IPortChannel* transport = transport_.load()) transport->SetUnsolicitedHandler(nullptr);
  transport_.store(nullptr);
  // The two plain pointers were obtained from the identifier, and the identifier was built on the
  // connection's channel. They are therefore cleared first, then the identifier goes, then the
  // connection.
  model_ = nullptr;
  objectStore_ = nullptr;
  identifier_.reset();
  connection_.reset();
  // What was learnt of this phone must not reach the next one: -1 means that no memory is known to
  // be selected, and the lossy positions, the measured use and the one-time notice belong to a
  // single connection.
  selectedPhoneBookMemory_ = -1;
  selectedMessageMemory_ = -1;
  measuredUse_ = {};
  identityJustStored_ = false;
  textsNotShownTold_ = false;
  lossyPositions_.clear();
  // Undoes just the suspension made above. When ConnectProfile or ConnectDevice calls, StopThreads
  // has already taken the worker away and there is nothing to resume.
  if (polling) ResumePolling();
}

// Connects the phone of the bound profile and answers 1 or 0. Through port the caller gets -1
// until a port is open, then its number. On a first connection the answer is that of
// StoreProfileIdentity: a 0 from there still leaves the model set and the workers made, and the
// identity is tried again next time.
int CGSMPhoneDevice::ConnectProfile(int* port) {
  if (port != nullptr) *port = -1;
  // The threads go before the port they use.
  StopThreads();
  Disconnect();
  if (!profile().IsBound()) return 0;
  plat::RegKey section = plat::RegKey::Open(plat::HKeyCurrentUser, profile().KeyPath(), plat::regaccess::AllAccess);
  if (!section) return 0;
  CNUVLine line;
  plat::ErrorCode loaded = line.Load(section.handle());
  // Disconnect has just cleared model_, so these two getters take the base class's answer and send
  // nothing to a phone. A refused type is thus turned away before a port is opened.
  std::string maker;
  std::string model;
  (void)GetManufacturer(maker);
  (void)GetModel(model);
  if (IsRefusedPhone(maker, model)) {
    if (frame_ != nullptr) (void)frame_->MessageBoxRes(devtext::kNotCompliant, IMainFrame::kIconError, 0);
    return 0;
  }
  // Repairs one case alone: a serial line whose loading reported a missing value and whose speed
  // entry is absent. The entry is written and the line loaded once more; any other loading error
  // ends the connection below.
  if (loaded == plat::err::FileNotFound && section.GetDword(kDevType) == nuvline::kTypeCom &&
      !section.HasValue(kDevDteSpeed)) {
    (void)section.SetDword(kDevDteSpeed, kRepairedSpeed);
    loaded = line.Load(section.handle());
  }
  section.Close();
  if (loaded != 0) return 0;

  if (!OpenAndIdentify(line, SettingValue("ForceDTESpeed", 0))) return 0;
  IPortChannel* transport = transport_.load();
  // Saves the port that really opened, which may be the toggled one, so that the next connection
  // starts with it. Channels that are not serial leave the profile's port alone.
  if (transport->IsSerial() != 0) (void)WriteProfileInt(kDevPort, static_cast<int>(connection_->GetPort()));
  if (port != nullptr) *port = static_cast<int>(connection_->GetPort());

  (void)model_->SetErrorFormat(true);
  // The outcome is remembered because the phone may not accept a character set this early; if it
  // did not, the request is repeated once the SIM is ready.
  const int charset = model_->SetCharSetCode(model_->GetBestCharSet(true));
  // Holds for the PIN checks and the waits for SIM and network that follow. The former value is
  // put back after them.
  const std::uint32_t previousTimeout = model_->SetTimeout(kConnectReadTimeoutMs);
  // The code states are read once, after the second check: the first one
  // would read what the second reads again.
  skipCodeStates_ = true;
  const int unlocked = CheckPin(model_);
  skipCodeStates_ = false;
  if (unlocked == 0) return 0;
  // Touches just the models that ask for this check, and of those just a phone reporting
  // functionality 0. It comes after the first PIN check, and the second one then looks at the SIM
  // again in the state this leaves.
  if (model_->NeedsRadioOnCheck() == 1 && model_->GetFunctionality() == 0) (void)model_->SetFunctionality(1);
  (void)model_->PrepareAfterPin();
  // With skipCodeStates_ off again, this second check is the one that lets the owner read the
  // device identity.
  if (CheckPin(model_) == 0) return 0;
  (void)model_->WaitSimReady();
  (void)model_->WaitForNetwork();
  if (model_->IsDataCard() == 1) OpenRingLine(line);
  (void)model_->SetTimeout(previousTimeout);
  if (objectStore_ == nullptr) {
    objectStore_ = identifier_->CreateObjectStore(GetProfileNumber(), true);
    // The document's vCard contacts without a position get one the way this
    // store numbers them.
    ISyncManager* owner = GetOwner();
    if (objectStore_ != nullptr && owner != nullptr && owner->HasDocument()) {
      owner->AssignPhoneContactPositions(objectStore_->IsIndexedStore() != 0);
    }
  }
  if (charset != 1) (void)model_->SetCharSetCode(model_->GetBestCharSet(true));
  // The clock is set from the computer unless the setting is present and 0, since a missing
  // setting reads as 1.
  if (SettingValue("SyncClock", 1) != 0) (void)model_->SetClock(nullptr, CGSMInfo_Generic::kZoneOfComputer);

  int result = 1;
  // A zero here means that no complete identity is stored yet. Storing it now also keeps the
  // measured sizes, and identityJustStored_ tells CheckStoredSizes to compare those rather than
  // measure the memories again.
  if (ReadProfileInt(key::kProfileCheck) == 0) {
    result = StoreProfileIdentity();
    identityJustStored_ = result == 1;
  }
  (void)StoreObjectStoreCapabilities();

  // The workers get a copy of the line with the port that was really opened. They are made last,
  // when the setup commands are through, because they use the same line.
  CNUVLine threadLine = line;
  threadLine.SetPort(connection_->GetPort());
  StartPollThread(threadLine);
  if (model_->SupportsIncomingCalls() == 1) MakeRingThread(threadLine);
  return result;
}

// The short way in, for a device record without a profile: it opens, identifies and starts the
// workers. There is no PIN check, no stored identity and no object store, so the object-store
// methods behave as for a phone that has none.
int CGSMPhoneDevice::ConnectDevice(plat::HKey deviceRecord) {
  StopThreads();
  Disconnect();
  CNUVLine line;
  if (line.Load(deviceRecord) != 0) return 0;
  if (!OpenAndIdentify(line, 0)) return 0;
  CNUVLine threadLine = line;
  threadLine.SetPort(connection_->GetPort());
  StartPollThread(threadLine);
  if (model_->SupportsIncomingCalls() == 1) MakeRingThread(threadLine);
  return 1;
}

// Answers 1 when the phone can be used and 0 when the SIM is blocked or unreadable, or the user
// gave up. It keeps asking until the SIM reports ready. Without a frame nobody can enter a code,
// so a waiting SIM gives 0.
int CGSMPhoneDevice::CheckPin(GSM_Generic* model) {
  if (model == nullptr) return 0;
  // A model that does not answer 1 here is taken to need no code, and neither the dialog nor the
  // owner's identity reading follows.
  if (model->TestPin() != 1) return 1;
  int state = model->GetPinState();
  bool dialogShown = false;
  while (state != info::kSimReady) {
    if (state == info::kSimUnknown) {
      if (frame_ != nullptr) (void)frame_->MessageBoxRes(devtext::kSimUnreadable, IMainFrame::kOk, 0);
      // The message box gives the user time to act, so the state is read once more after it. Just
      // a SIM that is ready by then passes; it is not sent on to the code dialog.
      if (model->GetPinState() != info::kSimReady) return 0;
      break;
    }
    if (state == info::kSimBlocked) {
      if (frame_ != nullptr) (void)frame_->MessageBoxRes(devtext::kSimBlocked, IMainFrame::kOk, 0);
      return 0;
    }
    if (frame_ == nullptr || frame_->ShowPinCodeDialog(state, *model) != IMainFrame::kIdOk) return 0;
    dialogShown = true;
    state = model->GetPinState();
  }
  // A code entered a moment ago can leave the phone still starting. The wait is skipped when no
  // dialog was shown.
  if (dialogShown) {
    const int starting = model->WaitSimReady();
    if ((starting == 1 || starting == 2) && frame_ != nullptr) {
      (void)frame_->MessageBoxRes(devtext::kPhoneStarting, IMainFrame::kIconInformation, 0);
    }
  }
  if (GetOwner() != nullptr && !skipCodeStates_) GetOwner()->ReadDeviceIdentity();
  return 1;
}

// --- identity ----------------------------------------------------------------

std::string CGSMPhoneDevice::StripQuotes(std::string_view text) { return dravinsel::StripQuotes(text); }

// The shared path of the identity getters, which hand over the model's method to call; model_ must
// not be null. The failure mark is cleared first, so that an earlier query cannot spoil this one.
// An empty text with the mark set gives 0, an empty text without it gives 1.
int CGSMPhoneDevice::LiveText(std::string (CGSMInfo_Generic::*read)(), std::string& out) {
  // An empty text is a text (a phone may answer an empty revision); only a
  // query that got no answer fails, so that a half-read identity is never
  // stored or compared.
  model_->ClearIdentityReadFailure();
  out = StripQuotes((model_->*read)());
  if (out.empty() && model_->IdentityReadFailed()) return 0;
  return 1;
}

// With a model the text comes from the phone, otherwise from the base class. The three getters
// after it work the same way, so what they return depends on whether a phone is connected;
// CheckText needs the live kind.
int CGSMPhoneDevice::GetManufacturer(std::string& text) {
  return model_ != nullptr ? LiveText(&CGSMInfo_Generic::GetManufacturer, text) : CPhoneDevice::GetManufacturer(text);
}

int CGSMPhoneDevice::GetModel(std::string& text) {
  return model_ != nullptr ? LiveText(&CGSMInfo_Generic::GetModel, text) : CPhoneDevice::GetModel(text);
}

int CGSMPhoneDevice::GetRevision(std::string& text) {
  return model_ != nullptr ? LiveText(&CGSMInfo_Generic::GetRevision, text) : CPhoneDevice::GetRevision(text);
}

int CGSMPhoneDevice::GetSerialNumber(std::string& text) {
  return model_ != nullptr ? LiveText(&CGSMInfo_Generic::GetSerialNumber, text) : CPhoneDevice::GetSerialNumber(text);
}

int CGSMPhoneDevice::GetSubscriber(std::string& text) {
  if (model_ == nullptr) return CPhoneDevice::GetSubscriber(text);
  std::string imsi;
  if (model_->GetIMSI(&imsi, kIdentityLength) != 1) {
    text.clear();
    // Models that never give the IMSI store and compare an identity without
    // it (the serial number tells the phone); for any other phone a refused
    // read leaves the identity unread, to be stored whole next time.
    return model_->GivesSubscriberIdentity() ? 0 : 1;
  }
  text = StripQuotes(imsi);
  return 1;
}

int CGSMPhoneDevice::GetOperator(std::string& text) {
  if (model_ == nullptr) return CPhoneDevice::GetOperator(text);
  // Answered whatever the phone gave: an operator is not always known.
  std::string name;
  const int result = model_->GetOperator(&name, kIdentityLength);
  text = StripQuotes(name);
  return result;
}

void CGSMPhoneDevice::SelectOperator() {
  if (model_ == nullptr) return;
  std::vector<OperatorEntry> operators;
  int count = static_cast<int>(kMaxListedOperators);
  // A list that cannot be read is told at once: an empty dialog offers
  // nothing to choose.
  if (model_->ListOperators(&operators, &count) != 1) {
    if (frame_ != nullptr) (void)frame_->MessageBoxRes(devtext::kOperatorChangeFailed, IMainFrame::kOk | IMainFrame::kIconError, 0);
    return;
  }
  OperatorEntry chosen;
  if (frame_ == nullptr || frame_->ShowOperatorDialog(operators, &chosen) != IMainFrame::kIdOk) return;
  // The automatic entry is requested with mode 0 and an operator picked from the list with mode 1.
  const int mode = chosen.status != OperatorEntry::kAutomatic ? 1 : 0;
  // The failure message that follows needs no test of frame_, because a missing frame has already
  // returned above.
  if (model_->SelectOperator(chosen, mode) == 1) return;
  (void)frame_->MessageBoxRes(devtext::kOperatorChangeFailed, IMainFrame::kOk | IMainFrame::kIconError, 0);
}

// Without a model the simple pass-through methods from here on give fixed answers that differ: 2
// here and in GetFacilityLock, -1 for the attempts left, and 0 for the password, lock-setting and
// message-indication calls. Callers cannot take 0 as the sign of failure in all of them.
int CGSMPhoneDevice::WaitSimReady() { return model_ != nullptr ? model_->WaitSimReady() : 2; }

int CGSMPhoneDevice::ChangePassword(std::string_view facility, std::string_view oldCode, std::string_view newCode) {
  return model_ != nullptr ? model_->ChangePassword(facility, oldCode, newCode) : 0;
}

int CGSMPhoneDevice::GetPinAttemptsLeft(int simState) {
  return model_ != nullptr ? model_->GetPinAttemptsLeft(simState) : -1;
}

int CGSMPhoneDevice::SetFacilityLock(std::string_view facility, int mode, std::string_view code) {
  return model_ != nullptr ? model_->SetFacilityLock(facility, mode != 0, code, nullptr) : 0;
}

int CGSMPhoneDevice::GetPasswordFacilities(PasswordFacilities& facilities) {
  return model_ != nullptr ? model_->GetPasswordFacilities(&facilities) : 0;
}

int CGSMPhoneDevice::GetFacilityLock(std::string_view facility) {
  return model_ != nullptr ? model_->GetFacilityLock(facility) : 2;
}

int CGSMPhoneDevice::SetMessageIndication(int mode, int mt, int bm, int ds, int bfr) {
  return model_ != nullptr ? model_->SetNewMessageIndication(mode, mt, bm, ds, bfr) : 0;
}

int CGSMPhoneDevice::GetEMSAbility() {
  return model_ != nullptr ? model_->GetEMSAbility() : CPhoneDevice::GetEMSAbility();
}

// --- memory information and object store --------------------------------------

int CGSMPhoneDevice::PhoneBookUsed(int memory) {
  // Storage masks add the memory numbers as bits: with mask 1 and memory 2, 1 & 2 is 0 and the
  // answer is -1. An unreadable mask gives -1 as well, whereas PhoneBookMemoryAbsent treats it as
  // "may be there".
  const int mask = model_->GetStorages();
  if (mask == -1 || (mask & memory) == 0) return -1;
  // The selection below is not the cached one.
  selectedPhoneBookMemory_ = -1;
  if (MeasuredUseCurrent() && measuredUse_.phoneBook[memory - 1] >= 0) return measuredUse_.phoneBook[memory - 1];
  if (PhoneBookOf(*model_).SelectStorage(memory) != 1) return -1;
  int used = -1;
  int total = -1;
  // The model names the memory it measured. If that is another one, the figures are not for the
  // memory asked about and are not used.
  if (model_->GetStorage(&used, &total) != memory) return -1;
  return used;
}

int CGSMPhoneDevice::MessagesUsed(int memory) {
  const int mask = model_->GetSupportedStorages();
  if (mask == -1 || (mask & memory) == 0) return -1;
  // Cleared before the attempt, since after a refused selection it is not known which memory is
  // current. Here one call both selects and measures, so a success can be noted as the selection
  // at once; the phone-book cache also needs the limits and stays cleared.
  selectedMessageMemory_ = -1;
  if (MeasuredUseCurrent() && measuredUse_.messages[memory - 1] >= 0) return measuredUse_.messages[memory - 1];
  int used = -1;
  int total = -1;
  if (model_->SelectStorageByMask(memory, &used, &total) != 1) return -1;
  selectedMessageMemory_ = memory;
  return used;
}

// The figures count just as long as nothing has been written to the port since CheckStoredSizes
// noted them. If it noted write 120 and the counter still says 120 they are good; at 121 some
// command has gone out and the phone is asked again.
bool CGSMPhoneDevice::MeasuredUseCurrent() const {
  IPortChannel* transport = transport_.load();
  return measuredUse_.valid && transport != nullptr && transport->answersDue().writes == measuredUse_.atWrite;
}

// Sends a memory code to its source: the profile, the phone or the object store. -1 means that
// there is no answer, which keeps it apart from an empty memory with 0 entries.
int CGSMPhoneDevice::GetMemoryInfo(int code) {
  const MemoryInfoCode info = DescribeMemoryInfoCode(code);
  const int memory = info.memory == MemoryInfoMemory::Sim ? 1 : 2;
  switch (info.source) {
    case MemoryInfoSource::Stored:
    case MemoryInfoSource::StoredZeroRule:
      return profile().ReadStoredMemoryInfo(code);
    case MemoryInfoSource::LivePhoneBook:
      return model_ != nullptr ? PhoneBookUsed(memory) : -1;
    case MemoryInfoSource::LiveMessages:
      return model_ != nullptr ? MessagesUsed(memory) : -1;
    case MemoryInfoSource::LiveObjectStore: return ObjectStoreUsed(info.memory);
    case MemoryInfoSource::None:
      break;
  }
  return -1;
}

// A kind of object that is not enabled gives -1 before the store is asked, and so does a count
// that fails.
int CGSMPhoneDevice::ObjectStoreUsed(MemoryInfoMemory memory) {
  if (objectStore_ == nullptr) return -1;
  int used = -1;
  int total = -1;
  switch (memory) {
    case MemoryInfoMemory::VCards:
      if (IsVCardEnabled() == 0 || objectStore_->GetVCardCount(&used, &total) != 1) return -1;
      return used;
    case MemoryInfoMemory::Events:
      if (IsVEventEnabled() == 0 || objectStore_->GetEventCount(used, total) != 1) return -1;
      return used;
    case MemoryInfoMemory::Tasks:
      if (IsVTodoEnabled() == 0 || objectStore_->GetTaskCount(used, total) != 1) return -1;
      return used;
    default: return -1;
  }
}

int CGSMPhoneDevice::ObjectStoreRule(const std::function<int(CObjectStoreView&)>& run) {
  // Nothing to do while vCards are not enabled.
  if (IsVCardEnabled() == 0) return 1;
  if (objectStore_ == nullptr) return 0;
  // Besides 1, error number 22 is accepted. It arrives as (22 << 16) + 2 = 1441794, and shifting
  // it right by 16 bits gives 22 again. Any other result becomes 0.
  return devresult::IsReadSuccess(run(*objectStore_)) ? 1 : 0;
}

int CGSMPhoneDevice::PrepareObjectStore() {
  return ObjectStoreRule([](CObjectStoreView& s) { return s.PrepareObjectStore(); });
}
int CGSMPhoneDevice::UpdateSyncAnchors(int setFlag, int contacts, int events, int tasks) {
  return ObjectStoreRule([&](CObjectStoreView& s) { return s.UpdateSyncAnchors(setFlag, contacts, events, tasks); });
}
int CGSMPhoneDevice::RefreshObjectList(int category) {
  return ObjectStoreRule([&](CObjectStoreView& s) { return s.RefreshObjectList(category); });
}
int CGSMPhoneDevice::ResetSyncAnchors() {
  return ObjectStoreRule([](CObjectStoreView& s) { return s.ResetSyncAnchors(); });
}
int CGSMPhoneDevice::SetSyncAnchor(int category, int storeFlag) {
  return ObjectStoreRule([&](CObjectStoreView& s) { return s.SetSyncAnchor(category, storeFlag); });
}

// A phone without an object store has the version -1.0 and still answers 1, so CheckObjectVersion
// goes on to compare that number and does not fail at once.
int CGSMPhoneDevice::GetObjectVersion(float& version) {
  version = objectStore_ != nullptr ? objectStore_->GetObjectVersion() : -1.0f;
  return 1;
}

// Writes the part of the reference identity that concerns the object store; it is reached through
// StoreMemorySizes alone. CheckVCardSizes later compares some of these keys, so both must reduce
// the values in the same way.
void CGSMPhoneDevice::StoreObjectStoreValues() {
  CObjectStoreView* s = objectStore_;
  if (s == nullptr) {
    // No maker's object store: no vCard, event or task places.
    (void)WriteProfileInt(key::kPbsVCardSize.name, 0);
    (void)WriteProfileInt(key::kEventSize.name, 0);
    (void)WriteProfileInt(key::kTodoSize.name, 0);
    return;
  }
  const int vcards = s->HasVCardMemory();
  (void)WriteProfileInt(key::kVCardEnabled.name, vcards);
  (void)WriteProfileInt(key::kVEventEnabled.name, s->IsVEventEnabled());
  (void)WriteProfileInt(key::kVTodoEnabled.name, s->IsVTodoEnabled());
  (void)WriteProfileInt(key::kVObjectMarvo.name, s->HasVObjects());
  (void)WriteProfileInt(key::kVCardIndexed.name, s->IsIndexedStore());
  // Whatever the store offers, the identity check compares its version.
  (void)WriteProfileFloat(key::kObjectVersion, s->GetObjectVersion());
  // A negative count would be stored as such, so it is turned into 0, and the loop below then
  // writes no names.
  const int types = std::max(s->GetNumberTypeCount(), 0);
  (void)WriteProfileInt(key::kVCardTypesSize.name, types);
  for (int i = 0; i < types; ++i) {
    (void)WriteProfileString(plat::Format(key::kSpecialTypeFormat, i), s->GetNumberTypeName(i));
  }
  // The map the synchronisation manager types numbers by: for each of the
  // document's seven number types, the phone's number type (its index), -1
  // when the phone has none.
  for (int i = 0; i < kFieldMapEntries; ++i) {
    (void)WriteProfileInt(plat::Format(key::kFieldMapFormat, i), s->MapNumberType(i));
  }
  // A total that is not asked for or not given stays -1 and is stored as 0.
  int used = -1;
  int total = -1;
  if (vcards != 0) (void)s->GetVCardCount(&used, &total);
  (void)WriteProfileInt(key::kPbsVCardSize.name, std::max(total, 0));
  int count = -1;
  int capacity = -1;
  if (s->IsVEventEnabled() != 0) (void)s->GetEventCount(count, capacity);
  (void)WriteProfileInt(key::kEventSize.name, std::max(capacity, 0));
  // Set back so that the event capacity cannot be stored as the task capacity: with 500 places for
  // events and no tasks, the task size would otherwise read 500.
  capacity = -1;
  if (s->IsVTodoEnabled() != 0) (void)s->GetTaskCount(count, capacity);
  (void)WriteProfileInt(key::kTodoSize.name, std::max(capacity, 0));
  if (model_ == nullptr || (vcards == 0 && s->IsVEventEnabled() == 0 && s->IsVTodoEnabled() == 0)) return;
  int first = -1;
  int last = -1;
  (void)s->GetVCardLimits(&first, &last, nullptr, nullptr);
  (void)WriteProfileInt(key::kPbsVCardStart.name, first);
  (void)WriteProfileInt(key::kPbsVCardStop.name, last);
  // The name and number lengths come from this record and not from GetVCardLimits, which is asked
  // for the positions alone. CheckVCardSizes takes them from the same place.
  const ContactFieldLimits* limits = s->GetLimitsRecord();
  (void)WriteProfileInt(key::kPbsVCardMaxName.name, limits->lastNameLength);
  (void)WriteProfileInt(key::kPbsVCardMaxNumber.name, limits->phoneLength);
  (void)WriteProfileInt(key::kSameTypeContactAllowedNb.name, limits->sameTypeEntriesPerContact);
  (void)WriteProfileInt(key::kSimAllowedPerContactNb.name, limits->simEntriesPerContact);
  (void)WriteProfileInt(key::kTelAllowedPerContactNb.name, limits->telEntriesPerContact);
  (void)WriteProfileInt(key::kVCardAllowedPerContactNb.name, limits->vCardsPerContact);
}

// Unlike the sizes, these values are written again at every profile connection, and the identity
// check does not compare them. Without a model, or with a store that offers none of the three
// kinds, nothing is written and the answer is 0.
int CGSMPhoneDevice::StoreObjectStoreCapabilities() {
  CObjectStoreView* s = objectStore_;
  if (s == nullptr || model_ == nullptr ||
      (s->HasVCardMemory() == 0 && s->IsVEventEnabled() == 0 && s->IsVTodoEnabled() == 0)) {
    return 0;
  }
  (void)WriteProfileInt(key::kUtcCompatible.name, s->IsUTCCompatible());
  (void)WriteProfileInt(key::kCGEditable.name, s->IsCGEditable());
  (void)WriteProfileInt(key::kRTEditable.name, s->IsRTEditable());
  (void)WriteProfileInt(key::kPhotoEditable.name, s->IsPhotoEditable());
  (void)WriteProfileInt(key::kPhotoMaxWidth.name, s->GetPhotoMaxWidth());
  (void)WriteProfileInt(key::kPhotoMaxHeight.name, s->GetPhotoMaxHeight());
  (void)WriteProfileInt(key::kPSContactCompatible.name, s->IsPSContactCompatible());
  (void)WriteProfileInt(key::kPSEventCompatible.name, s->IsPSEventCompatible());
  (void)WriteProfileInt(key::kPSTaskCompatible.name, s->IsPSTaskCompatible());
  (void)WriteProfileInt(key::kUnsupportedCalendarFields.name, static_cast<int>(*s->GetUnsupportedFieldsMask()));
  const ContactFieldLimits& limits = *s->GetLimitsRecord();
  const std::pair<const ProfileIntKey*, std::int32_t> values[] = {
      {&key::kUnsupportedContactFields, limits.unsupportedContactFields},
      {&key::kUnsupportedContactFields2, limits.unsupportedContactFields2},
      {&key::kCommentMaxLen, limits.commentLength},
      {&key::kCompanyMaxLen, limits.companyLength},
      {&key::kEmailAddressMaxLen, limits.emailLength},
      {&key::kFirstNameMaxLen, limits.firstNameLength},
      {&key::kLastNameMaxLen, limits.lastNameLength},
      {&key::kPhoneMaxLen, limits.phoneLength},
      {&key::kPOAddressMaxLen, limits.poBoxLength},
      {&key::kExtAddressMaxLen, limits.extendedAddressLength},
      {&key::kStreetAddressMaxLen, limits.streetLength},
      {&key::kLocalityAddressMaxLen, limits.localityLength},
      {&key::kRegionAddressMaxLen, limits.regionLength},
      {&key::kZipCodeAddressMaxLen, limits.postalCodeLength},
      {&key::kCountryAddressMaxLen, limits.countryLength},
      {&key::kShareItemMemory, limits.shareItemMemory},
  };
  // The table holds the addresses of the keys, so another limit takes just one more row.
  for (const auto& [k, value] : values) (void)WriteProfileInt(k->name, value);
  return 1;
}

// There are two ways to read. An indexed store is read by position between first and last; another
// store is read by object identifier, where first and last play no part.
int CGSMPhoneDevice::ReadContactObjects(int first, int last) {
  if (model_ != nullptr) (void)PhoneBookOf(*model_).SelectStorage(2);
  if (objectStore_ == nullptr) return 0;
  ISyncManager* owner = GetOwner();
  int result = 0;
  if (IsVCardIndexed() != 0) {
    result = objectStore_->ReadVCards(
        [owner](const std::string& vcard, int index) {
          // The manager gets both kinds through one method. A position with an empty identifier
          // and state -1 marks an indexed card; position -1 with an identifier and a state marks
          // an object.
          return owner != nullptr ? owner->OnVCardContactRead(index, &vcard, {}, -1) : 1;
        },
        first, last);
  } else {
    contactsIncremental_ = 0;
    // A stored 0 asks for a full reading. If the profile has no value, the store's own
    // compatibility decides: one that is not compatible is read in full.
    const bool full = ReadProfileInt(key::kPSContactEnabled, IsPSContactCompatible()) == 0;
    result = objectStore_->ReadVCardObjects(
        [owner](int state, const std::string* data, std::string_view id) {
          return owner != nullptr ? owner->OnVCardContactRead(-1, data, id, state) : 1;
        },
        full, -1);
    // Can be asked just after the reading, as the store decides during it whether the changes
    // alone were enough.
    contactsIncremental_ = objectStore_->WasIncrementalRead();
  }
  return devresult::IsReadSuccess(result) ? 1 : 0;
}

// Events and tasks share this reading; tasks picks the callback, the keys and the counterpart in
// the store.
int CGSMPhoneDevice::ReadCalendar(bool tasks) {
  // A reference, so the reset below reaches the right member, and it does so before the test for a
  // missing store. A reading that never starts thus does not leave the previous one's answer
  // behind.
  int& incremental = tasks ? tasksIncremental_ : eventsIncremental_;
  incremental = 0;
  if (objectStore_ == nullptr) return 0;
  ISyncManager* owner = GetOwner();
  const auto toOwner = [owner, tasks](int state, const std::string* data, std::string_view id) {
    if (owner == nullptr) return 1;
    return tasks ? owner->OnTaskRead(data, id, state) : owner->OnEventRead(data, id, state);
  };
  const int compatible = tasks ? IsPSTaskCompatible() : IsPSEventCompatible();
  const bool full = ReadProfileInt(tasks ? key::kPSTaskEnabled : key::kPSEventEnabled, compatible) == 0;
  const int result = tasks ? objectStore_->ReadTaskObjects(toOwner, full, -1) : objectStore_->ReadEventObjects(toOwner, full, -1);
  incremental = objectStore_->WasIncrementalRead();
  return devresult::IsReadSuccess(result) ? 1 : 0;
}

int CGSMPhoneDevice::ReadEvents() { return ReadCalendar(false); }
int CGSMPhoneDevice::ReadTasks() { return ReadCalendar(true); }

// The deletions and writes from here on accept a plain 1 alone. Error number 22, which passes for
// success in a read, is a failure for them, and so is a missing store.
int CGSMPhoneDevice::DeleteVCardAt(int position) {
  return objectStore_ != nullptr && objectStore_->DeleteVCard(position) == 1 ? 1 : 0;
}
int CGSMPhoneDevice::DeleteContactObject(std::string_view identifier) {
  return objectStore_ != nullptr && objectStore_->DeleteVCardObject(identifier) == 1 ? 1 : 0;
}
int CGSMPhoneDevice::DeleteCalendarObject(std::string_view identifier) {
  return objectStore_ != nullptr && objectStore_->DeleteCalendarObject(identifier) == 1 ? 1 : 0;
}
int CGSMPhoneDevice::WriteVCardAt(int position, std::string_view vcard) {
  return objectStore_ != nullptr && objectStore_->WriteVCard(vcard, position) == 1 ? 1 : 0;
}
int CGSMPhoneDevice::WriteContactObject(std::string& name, int outputSize, std::string_view vcard) {
  return objectStore_ != nullptr && objectStore_->WriteVCardObject(vcard, name, outputSize) == 1 ? 1 : 0;
}
int CGSMPhoneDevice::WriteCalendarObject(std::string& name, int outputSize, std::string_view vcalendar) {
  return objectStore_ != nullptr && objectStore_->WriteCalendarObject(vcalendar, name, outputSize) == 1 ? 1 : 0;
}

int CGSMPhoneDevice::GetObjectChanges(int category, int& valid, int& added, int& modified, int& deleted) {
  if (objectStore_ == nullptr) return 0;
  return objectStore_->GetObjectChanges(category, valid, added, modified, deleted) == 2 ? 0 : 1;
}

int CGSMPhoneDevice::CheckObjectVersion() {
  float live = 0.0f;
  if (GetObjectVersion(live) == 0) return 0;
  const float stored = profile().ReadStoredObjectVersion();
  if (live == stored) return 1;
  nuvgprs::LogTrace(GetLog(), 'W', 1, "CheckObjectVersion(%f,%f)", static_cast<double>(live),
                    static_cast<double>(stored));
  return 0;
}

int CGSMPhoneDevice::StoreProfileIdentity() {
  // Read everything first: the reference identity is stored whole or not at
  // all, so a first connection that failed half-way is tried again.
  using Read = int (CGSMPhoneDevice::*)(std::string&);
  static const std::array<std::pair<std::string_view, Read>, 5> kParts{{
      {key::kProfileManufacturer, &CGSMPhoneDevice::GetManufacturer},
      {key::kProfileModel, &CGSMPhoneDevice::GetModel},
      {key::kProfileRevision, &CGSMPhoneDevice::GetRevision},
      {key::kProfileSerial, &CGSMPhoneDevice::GetSerialNumber},
      {key::kProfileSubscriber, &CGSMPhoneDevice::GetSubscriber},
  }};
  // Runs in step with kParts by index, so the two arrays must keep the same length.
  std::array<std::string, 5> values;
  for (std::size_t i = 0; i < kParts.size(); ++i) {
    if ((this->*kParts[i].second)(values[i]) != 1) return 0;
  }
  std::string operatorName;
  (void)GetOperator(operatorName);
  for (std::size_t i = 0; i < kParts.size(); ++i) (void)WriteProfileString(kParts[i].first, values[i]);
  (void)WriteProfileString(key::kProfileOperator, operatorName);
  // The sizes are written before the check mark that follows, because ConnectProfile takes that
  // mark as the sign that the whole identity is stored.
  StoreMemorySizes();
  (void)WriteProfileInt(key::kProfileCheck.name, 1);
  return 1;
}

// "Absent" needs proof: the phone must have given a mask without this bit. With mask 2, memory 1
// is absent; with -1 the mask is unknown, the memory counts as possibly there and a selection is
// tried. A memory number other than 1 or 2 is absent. The model must not be null.
bool CGSMPhoneDevice::PhoneBookMemoryAbsent(int memory) {
  if (memory != 1 && memory != 2) return true;
  const int mask = model_->GetStorages();
  return mask != -1 && (mask & memory) == 0;
}

// The same rule as for the phone book, but with the message memories' own mask: a phone may keep
// contacts in a place where it keeps no messages.
bool CGSMPhoneDevice::MessageMemoryAbsent(int memory) {
  if (memory != 1 && memory != 2) return true;
  const int mask = model_->GetSupportedStorages();
  return mask != -1 && (mask & memory) == 0;
}

// Tells three cases apart: 0 for a memory the phone lacks or gives no total for, -1 for one it
// refuses to select now, otherwise the total. It leaves the memory selected, which the limit
// queries of its callers rely on.
int CGSMPhoneDevice::PhoneBookTotal(int memory) {
  if (PhoneBookMemoryAbsent(memory)) return 0;
  if (PhoneBookOf(*model_).SelectStorage(memory) != 1) return -1;
  int used = -1;
  int total = -1;
  // A use of -1 may land here; PhoneBookUsed takes just values from 0 upwards, so it then asks the
  // phone itself.
  if (model_->GetStorage(&used, &total) == memory) measuredUse_.phoneBook[memory - 1] = used;
  return total < 0 ? 0 : total;
}

// Same three answers as PhoneBookTotal. The selection changes without being noted in
// selectedMessageMemory_, so the callers set that back to -1.
int CGSMPhoneDevice::MessageTotal(int memory) {
  if (MessageMemoryAbsent(memory)) return 0;
  int used = -1;
  int total = -1;
  if (model_->SelectStorageByMask(memory, &used, &total) != 1) return -1;
  measuredUse_.messages[memory - 1] = used;
  return total < 0 ? 0 : total;
}

void CGSMPhoneDevice::StoreMemorySizes() {
  // Emptied so that a repeated storing does not compare the pairs of an earlier one.
  measuredSizes_.clear();
  // What is stored here is what the identity check of this connection
  // compares: it is kept, so that the check does not select and measure
  // every memory a second time (on a slow phone most of a first connection).
  const auto store = [this](std::string_view name, int value) {
    (void)WriteProfileInt(name, value);
    // Just what passes through here is compared in this connection. The EMS ability, the
    // incoming-call flag and the phone's message size are written directly and stay out of the
    // comparison.
    measuredSizes_.emplace_back(std::string(name), value);
  };
  for (std::size_t i = 0; i < kPhoneBookKeys.size(); ++i) StorePhoneBookSizes(i, PhoneBookTotal(kPhoneBookKeys[i].memory), store);
  (void)WriteProfileInt(key::kEmsAbility.name, model_->GetEMSAbility());
  (void)WriteProfileInt(key::kIncomingCallEnabled.name, model_->SupportsIncomingCalls());
  StoreObjectStoreValues();
  // A memory refused now (a SIM still busy after its PIN) is of a size not
  // known: stored as 0 it would call every later connection, where the SIM
  // answers, another phone. The identity check measures it then.
  store(key::kPmsSimSize.name, MessageTotal(1));
  (void)WriteProfileInt(key::kPmsPhoneSize.name, std::max(MessageTotal(2), 0));
  // The selections above are not the cached ones.
  selectedPhoneBookMemory_ = -1;
  selectedMessageMemory_ = -1;
}

void CGSMPhoneDevice::StorePhoneBookSizes(std::size_t keysIndex, int total,
                                          const std::function<void(std::string_view, int)>& store) {
  // Must follow PhoneBookTotal for the same memory with no other selection in between, because
  // GetLimits speaks of the memory selected at that moment. The two uses differ in the store
  // function: one also remembers the values, the other just writes them.
  const PhoneBookKeys& keys = kPhoneBookKeys[keysIndex];
  store(keys.size->name, total < 0 ? kSizeNotKnown : total);
  // Limits only of a memory the phone has and selected: asked otherwise,
  // they would be the previous memory's.
  if (total < 0 || PhoneBookMemoryAbsent(keys.memory)) return;
  int first = 0;
  int last = 0;
  int text = 0;
  int number = 0;
  // Without limits just the size has been stored; the four limit keys keep what they had.
  if (model_->GetLimits(&first, &last, &text, &number) != 1) return;
  store(keys.start->name, first);
  store(keys.stop->name, last);
  store(keys.maxName->name, text);
  store(keys.maxNumber->name, number);
}

bool CGSMPhoneDevice::CheckText(std::string_view what, std::string_view storedName,
                                int (CGSMPhoneDevice::*read)(std::string&)) {
  // A text that cannot be read counts as a mismatch here. CheckProfileIdentity sorts out
  // afterwards whether the phone had simply stopped answering.
  std::string live;
  if ((this->*read)(live) != 1) return false;
  const std::string stored = ReadProfileString(storedName);
  if (live == stored) return true;
  nuvgprs::LogTrace(GetLog(), 'W', 1, "%s(%s,%s)", what, live, stored);
  return false;
}

// A memory the phone refuses to select now (a SIM still busy) tells nothing
// of which phone it is: its sizes are not compared (the read of that memory
// then fails and says so), so such a phone is not taken for another phone.
// Limits are compared only of a memory the phone has and selected (else they
// would be the previous memory's). A memory refused when the identity was
// stored gets the sizes measured now.
bool CGSMPhoneDevice::CheckStoredSizes() {
  bool same = true;
  if (identityJustStored_) {
    // CompareParam stands before "&& same" on purpose: the other way round, the first mismatch
    // would keep the remaining values from being compared.
    for (const auto& [name, value] : measuredSizes_) same = CompareParam(name, value) == 0 && same;
    // The vCard sizes are not among the pairs kept by StoreMemorySizes, so they are asked of the
    // store even on a first connection.
    if (IsVCardIndexed() != 0) same = CheckVCardSizes() && same;
    return same;
  }
  // Used for a size that was unknown when the identity was stored: the value measured now becomes
  // the reference for later checks.
  const auto keep = [this](std::string_view name, int value) { (void)WriteProfileInt(name, value); };
  // The size reads below also answer how many entries are in use: the
  // memory codes asked right after the check take them from here rather
  // than select and ask every memory again. Only selections and size
  // queries are sent in between, which change no memory's contents.
  measuredUse_ = {};
  for (std::size_t i = 0; i < kPhoneBookKeys.size(); ++i) {
    const PhoneBookKeys& keys = kPhoneBookKeys[i];
    const int total = PhoneBookTotal(keys.memory);
    if (total < 0) {
      nuvgprs::LogTrace(GetLog(), 'W', 1, "CheckStoredSizes: phonebook memory %d refused, not compared", keys.memory);
      continue;
    }
    // Refused when the identity was stored, measured now: kept, not compared.
    if (ReadProfileInt(keys.size->name, 0) == kSizeNotKnown) {
      nuvgprs::LogTrace(GetLog(), 'T', 1, "CheckStoredSizes: phonebook memory %d measured now", keys.memory);
      StorePhoneBookSizes(i, total, keep);
      continue;
    }
    same = CompareParam(keys.size->name, total) == 0 && same;
    // The size of an absent memory is still compared, as 0, so a memory that has disappeared since
    // is noticed. Its limits are not asked for.
    if (PhoneBookMemoryAbsent(keys.memory)) continue;
    int first = 0;
    int last = 0;
    int text = 0;
    int number = 0;
    // Limits that cannot be read now are passed over, not counted as a difference.
    if (model_->GetLimits(&first, &last, &text, &number) != 1) continue;
    same = CompareParam(keys.start->name, first) == 0 && same;
    same = CompareParam(keys.stop->name, last) == 0 && same;
    same = CompareParam(keys.maxName->name, text) == 0 && same;
    same = CompareParam(keys.maxNumber->name, number) == 0 && same;
  }
  if (IsVCardIndexed() != 0) same = CheckVCardSizes() && same;
  const int simMessages = MessageTotal(1);
  if (simMessages < 0) {
    nuvgprs::LogTrace(GetLog(), 'W', 1, "CheckStoredSizes: SIM message memory refused, not compared");
  } else if (ReadProfileInt(key::kPmsSimSize.name, 0) == kSizeNotKnown) {
    // A SIM refused at the first connection gets its message size here, once it answers.
    keep(key::kPmsSimSize.name, simMessages);
  } else {
    same = CompareParam(key::kPmsSimSize.name, simMessages) == 0 && same;
  }
  selectedPhoneBookMemory_ = -1;
  selectedMessageMemory_ = -1;
  if (IPortChannel* transport = transport_.load()) {
    // Taken after the last query, since the measuring itself writes to the port; a number noted
    // earlier would be out of date at once.
    measuredUse_.atWrite = transport->answersDue().writes;
    measuredUse_.valid = true;
  }
  return same;
}

bool CGSMPhoneDevice::CheckVCardSizes() {
  CObjectStoreView* s = objectStore_;
  const bool vCards = s != nullptr && IsVCardEnabled() != 0;
  int used = -1;
  int total = -1;
  if (vCards) (void)s->GetVCardCount(&used, &total);
  // Reduced as it was when stored. A store that gives no total ends at 0: against a stored -1 the
  // comparison is left out, against a stored 200 it is made and fails.
  total = std::max(total, 0);
  bool same = true;
  // A size the store did not give was stored as 0 and reads as "not known"
  // (-1) once the memory codes were asked: still the same phone.
  if (total != 0 || ReadProfileInt(key::kPbsVCardSize.name, 0) != -1) {
    same = CompareParam(key::kPbsVCardSize.name, total) == 0;
  }
  int first = -1;
  int last = -1;
  // Without limits from the store, the answer rests on the size alone.
  if (!vCards || s->GetVCardLimits(&first, &last, nullptr, nullptr) != 1) return same;
  // The lengths as they were stored: the contact limits record's.
  const ContactFieldLimits* limits = s->GetLimitsRecord();
  same = CompareParam(key::kPbsVCardStart.name, first) == 0 && same;
  same = CompareParam(key::kPbsVCardStop.name, last) == 0 && same;
  same = CompareParam(key::kPbsVCardMaxName.name, limits->lastNameLength) == 0 && same;
  same = CompareParam(key::kPbsVCardMaxNumber.name, limits->phoneLength) == 0 && same;
  return same;
}

// Answers 1 for the stored phone and 0 otherwise; in the second case the unanswered mark tells a
// silent phone from a different one. The mark is cleared first so that an earlier check's outcome
// does not remain.
int CGSMPhoneDevice::CheckProfileIdentity() {
  SetIdentityCheckUnanswered(false);
  if (model_ == nullptr) return 0;
  // The chain stops at the first part that fails. The short text queries come before the memory
  // sizes, which need selections, and a phone that is plainly another one is not measured at all.
  const bool same = [this] {
    return CheckText("CheckManufacturer", key::kProfileManufacturer, &CGSMPhoneDevice::GetManufacturer) &&
           CheckText("CheckModel", key::kProfileModel, &CGSMPhoneDevice::GetModel) &&
           CheckText("CheckRevision", key::kProfileRevision, &CGSMPhoneDevice::GetRevision) &&
           CheckText("CheckSerial", key::kProfileSerial, &CGSMPhoneDevice::GetSerialNumber) &&
           CheckText("CheckSubscriber", key::kProfileSubscriber, &CGSMPhoneDevice::GetSubscriber) &&
           CheckObjectVersion() != 0 && CheckStoredSizes();
  }();
  if (same) return 1;
  // A phone that fell silent during the check says nothing of which phone
  // it is: the user is told it does not answer, not that it is another one.
  if (model_->LastCommandUnanswered()) {
    SetIdentityCheckUnanswered(true);
    nuvgprs::LogTrace(GetLog(), 'W', 1, "CheckProfileIdentity: the phone does not answer");
  }
  return 0;
}

// Connects when no phone is connected and leaves that connection open for the call to come. A
// phone that cannot be reached answers 1, so dialling stays on offer and PlaceCall can then show
// its dialog about the missing phone.
int CGSMPhoneDevice::IsDialEnabled() {
  if (model_ == nullptr) {
    if (ConnectProfile(nullptr) == 0) return 1;
    if (model_ == nullptr) {
      Disconnect();
      return 1;
    }
  }
  return model_->SupportsVoiceCalls();
}

// Unlike IsDialEnabled, this closes the connection it made itself. A phone that cannot be reached
// counts as not capable.
int CGSMPhoneDevice::IsUnicodeCapable() {
  if (model_ != nullptr) return model_->IsUnicodeCapable();
  if (ConnectProfile(nullptr) == 0) return 0;
  // Must be read before Disconnect, which clears model_.
  const int capable = model_ != nullptr ? model_->IsUnicodeCapable() : 0;
  Disconnect();
  return capable;
}

// --- calls and call options ---------------------------------------------------

void CGSMPhoneDevice::CallContactNumber(CContactNumber* number) {
  // Without a contact the call window still opens, with nothing filled in.
  if (number == nullptr) return CallNumber({});
  PlaceCall(number->GetDisplayNumber(), number->GetName());
}

void CGSMPhoneDevice::CallNumber(std::string_view number) { PlaceCall(number, {}); }

void CGSMPhoneDevice::PlaceVoiceCall(std::string_view number, bool standalone) {
  (void)standalone;  // the window is the same; what it saves is the frame's concern
  PlaceCall(number, {}, true);
}

// Chooses the window for a call. Without a model the simple dialog opens; a model without voice
// calls gets the notice; otherwise the full window is used when the model can follow a call's
// progress, and the simple dialog when it cannot. The wish to dial at once reaches the full window
// alone.
void CGSMPhoneDevice::PlaceCall(std::string_view number, std::string_view name, bool dialAtOnce) {
  // The frame offers call windows through a second interface. A null frame and a frame without
  // that interface both give null here, so a single test covers them.
  auto* windows = dynamic_cast<ICallWindows*>(frame_);
  if (model_ == nullptr) {
    // A call asked for while no phone answers as a model is not dropped in
    // silence: the simple dialog says it cannot talk to the phone.
    if (windows != nullptr) windows->RunCallDialog(poll_.get(), nullptr, number, name);
    return;
  }
  if (model_->SupportsVoiceCalls() == 0) {
    ShowNoDialing();
    return;
  }
  // With a model present the poll worker is required too, because the simple dialog is handed it;
  // without one no window opens.
  if (windows == nullptr || poll_ == nullptr) return;
  if (model_->SupportsCallProgress() == 1) {
    windows->RunVoiceCallWindow(*this, number, name, dialAtOnce);
  } else {
    windows->RunCallDialog(poll_.get(), model_, number, name);
  }
}

int CGSMPhoneDevice::DialVoice(std::string_view number) {
  if (model_ == nullptr) return 1;
  if (model_->SupportsVoiceCalls() == 0) return 1;
  return model_->DialVoice(number, true);
}

// From here to SetCLIR the methods hand the caller's variables to the model by address. Without a
// model they answer 0 and leave those variables as they were.
int CGSMPhoneDevice::ReadCallerNumber(std::string& number) {
  return model_ != nullptr ? model_->ReadCallerNumber(&number) : 0;
}
int CGSMPhoneDevice::SetCallerIdPresentation(int on) {
  return model_ != nullptr ? model_->SetCallerIdPresentation(on != 0) : 0;
}
int CGSMPhoneDevice::SetRingIndicator(int on) { return model_ != nullptr ? model_->SetRingIndicator(on != 0) : 0; }
int CGSMPhoneDevice::IsCallListAnswerComplete(std::string_view answer) {
  return model_ != nullptr ? model_->IsCallListAnswerComplete(answer) : 0;
}
int CGSMPhoneDevice::ListCalls(std::vector<CallEntry>& calls, int& count) {
  return model_ != nullptr ? model_->ListCalls(&calls, &count) : 0;
}
int CGSMPhoneDevice::CallHold(std::string_view argument, int& value) {
  return model_ != nullptr ? model_->CallHold(argument, &value) : 0;
}
int CGSMPhoneDevice::GetCallWaiting(int presentation, int callClass, int& status) {
  return model_ != nullptr ? model_->GetCallWaiting(presentation, callClass, &status) : 0;
}
int CGSMPhoneDevice::SetCallWaiting(int presentation, int mode, int& value) {
  return model_ != nullptr ? model_->SetCallWaiting(presentation, mode, &value) : 0;
}
int CGSMPhoneDevice::GetCallForwarding(int reason, int callClass, ForwardingEntry& entry) {
  return model_ != nullptr ? model_->GetCallForwarding(reason, callClass, &entry) : 0;
}
int CGSMPhoneDevice::SetCallForwardingMode(int reason, int mode, int& value) {
  return model_ != nullptr ? model_->SetCallForwardingMode(reason, mode, &value) : 0;
}
int CGSMPhoneDevice::SetCallForwarding(const ForwardingEntry& entry, int& value) {
  return model_ != nullptr ? model_->SetCallForwarding(entry, &value) : 0;
}
int CGSMPhoneDevice::GetCLIR(int& setting, int& provisioning) {
  return model_ != nullptr ? model_->GetCLIR(&setting, &provisioning) : 0;
}
int CGSMPhoneDevice::SetCLIR(int setting, int& value) { return model_ != nullptr ? model_->SetCLIR(setting, &value) : 0; }

// --- memories and phone book -----------------------------------------------

int CGSMPhoneDevice::SelectPhoneBookMemory(int memory) {
  // The phone is asked to select the memory at each call, even when it is the noted one. If it
  // refuses while that memory is still noted, the answer stays 1 and the earlier limits hold; that
  // is why methods that measure memories set the note back to -1.
  if ((memory == 1 || memory == 2) && model_ != nullptr && PhoneBookOf(*model_).SelectStorage(memory) == 1) {
    int first = 0;
    int last = 0;
    int text = 0;
    int number = 0;
    if (model_->GetLimits(&first, &last, &text, &number) == 1) {
      // Noted just when the limits were read too, so a noted memory has its own limits in the four
      // members below.
      selectedPhoneBookMemory_ = memory;
      firstIndex_ = first;
      lastIndex_ = last;
      textLength_ = text;
      numberLength_ = number;
    }
  }
  return selectedPhoneBookMemory_ == memory ? 1 : 0;
}

// Reading names one storage, while writing passes the memory for both storage arguments. The two
// share one note, and as with the phone book the answer tells whether the wanted memory is the
// noted one.
int CGSMPhoneDevice::SelectMessageMemoryForReading(int memory) {
  if ((memory == 1 || memory == 2) && model_ != nullptr &&
      model_->SelectStorageByMask(memory, nullptr, nullptr) == 1) {
    selectedMessageMemory_ = memory;
  }
  return selectedMessageMemory_ == memory ? 1 : 0;
}

int CGSMPhoneDevice::SelectMessageMemoryForWriting(int memory) {
  if ((memory == 1 || memory == 2) && model_ != nullptr && model_->SelectStoragesByMask(memory, memory) == 1) {
    selectedMessageMemory_ = memory;
  }
  return selectedMessageMemory_ == memory ? 1 : 0;
}

int CGSMPhoneDevice::ReadPhoneBookEntry(int storage, int index, std::string& text, std::string& number) {
  // Emptied first, so an early return does not leave an earlier entry in the caller's strings.
  text.clear();
  number.clear();
  if (SelectPhoneBookMemory(storage) != 1) return 0;
  // Positions count from 1. With lastIndex_ at 250, both 0 and 251 are turned down without asking
  // the phone.
  if (index < 1 || index > lastIndex_) return 0;
  const int result = model_->ReadEntry(&number, static_cast<std::size_t>(numberLength_), &text,
                                       static_cast<std::size_t>(textLength_), index);
  if (PhoneBookOf(*model_).WasReadLossily(text)) {
    // Remembered so that WritePhoneBookEntry can refuse to put the question marks back in place of
    // the real characters.
    lossyPositions_.insert({selectedPhoneBookMemory_, index});
    TellTextsNotShown();
  }
  // An empty position answers 0 like a failed read; the caller cannot tell the two apart from
  // this.
  return result == 1 && (!number.empty() || !text.empty()) ? 1 : 0;
}

// Shown once per connection, since Disconnect clears the mark. Several readings may call this in a
// row.
void CGSMPhoneDevice::TellTextsNotShown() {
  if (textsNotShownTold_) return;
  textsNotShownTold_ = true;
  if (frame_ != nullptr) (void)frame_->MessageBoxRes(devtext::kTextsNotShown, IMainFrame::kOk | IMainFrame::kIconInformation, 0);
}

int CGSMPhoneDevice::WritePhoneBookEntry(int storage, int index, const std::string* text, const std::string* number) {
  if (SelectPhoneBookMemory(storage) != 1) return 0;
  // A null pointer is treated as an empty text, so a missing name does not stop the writing.
  const std::string name = text != nullptr ? *text : std::string();
  const std::string digits = number != nullptr ? *number : std::string();
  // A name that came from the phone with '?' for what the page lacks would
  // put the '?' on the phone in place of the characters it holds; so would
  // any name with a '?' over a position that holds such characters.
  const bool overLossy = lossyPositions_.contains({selectedPhoneBookMemory_, index}) && name.find('?') != std::string::npos;
  if (PhoneBookOf(*model_).WasReadLossily(name) || overLossy) {
    nuvgprs::LogTrace(GetLog(), 'W', 0,
                      "Phonebook entry %d not written: its name was read with '?' for characters the ANSI page cannot show",
                      index);
    if (frame_ != nullptr) (void)frame_->MessageBoxRes(devtext::kLossyNameKept, IMainFrame::kOk | IMainFrame::kIconInformation, 0);
    // Looks to the caller like the phone's plain refusal of one entry, so it can go on with the
    // next.
    return devresult::kFailure;
  }
  // Asks whether the name needs Unicode; the model receives the answer as a flag with the write.
  const int unicode = CGSMCharset::NeedsUnicode(name, true) ? 1 : 0;
  // The phone-book part cuts the name to what the phone's field holds in
  // the character set it writes in.
  // The phone's refusal of this one entry (ERROR, +CME ERROR) is passed on
  // as it came, so that the caller can go on with the next; no answer is 0.
  const int result = model_->WriteEntry(digits, name, index, -1, unicode);
  if (result != devresult::kSuccess) return result;
  // The position now holds a name that was written from here in full, so a later "?" over it is
  // harmless. After a failure the mark stays, as the old name may still be there.
  lossyPositions_.erase({selectedPhoneBookMemory_, index});
  return 1;
}

int CGSMPhoneDevice::DeletePhoneBookEntry(int storage, int index) {
  if (SelectPhoneBookMemory(storage) != 1) return 0;
  const int result = model_->EraseEntry(index);
  // The lossy mark is kept when the phone does not confirm, because the entry may still hold the
  // characters it stands for.
  if (result != devresult::kSuccess) return result;
  lossyPositions_.erase({selectedPhoneBookMemory_, index});
  return 1;
}

// A memory the phone does not have holds nothing to read; one it has (or
// will not list) but refuses to select is a read that failed: taken for an
// empty memory, it would have the manager drop every entry it holds there.
int CGSMPhoneDevice::ReadPhoneBook(int storage, int first, int last) {
  if (model_ == nullptr) return 0;
  if (SelectPhoneBookMemory(storage) != 1) {
    if (PhoneBookMemoryAbsent(storage)) return 1;
    nuvgprs::LogTrace(GetLog(), 'E', 0, "Phonebook memory %d could not be selected: not read", storage);
    return 0;
  }
  // Lives on the stack for the length of this one reading. The selected memory is put in because
  // the callback gets just the entry.
  PhoneBookReading context{GetOwner(), selectedPhoneBookMemory_, &lossyPositions_};
  const int result = model_->ReadAll(&EntryToManager, &context, first, last);
  // Told after the whole reading, so one message covers however many names were affected.
  if (PhoneBookOf(*model_).LossyNameCount() > 0) TellTextsNotShown();
  return devresult::IsReadSuccess(result) ? 1 : 0;
}

int CGSMPhoneDevice::GetVoiceMailNumber(std::string& number) {
  number.clear();
  if (model_ == nullptr) return 0;
  if (PhoneBookOf(*model_).SelectStorage(kVoiceMailMemory) != 1) return 0;
  // The read needs room for a name as well; it is filled and then dropped, and just the number of
  // entry 1 goes to the caller.
  std::string text;
  return model_->ReadEntry(&number, kVoiceMailLength, &text, kVoiceMailLength, 1) == 1 ? 1 : 0;
}

// --- messages ----------------------------------------------------------------

int CGSMPhoneDevice::ReadMessages(int storage) {
  if (model_ == nullptr) return 0;
  if (SelectMessageMemoryForReading(storage) != 1) {
    if (MessageMemoryAbsent(storage)) return 1;
    nuvgprs::LogTrace(GetLog(), 'E', 0, "Message memory %d could not be selected: not read", storage);
    return 0;
  }
  ISyncManager* manager = GetOwner();
  // A copy for the callback, so records are labelled with the memory this reading began with.
  const int memory = selectedMessageMemory_;
  bool lossy = false;
  const int result = model_->EnumMessages(
      [manager, memory, &lossy](const RawMessageRecord& record) {
        lossy = lossy || record.textLossy;
        if (manager == nullptr) return 1;
        // A record that says where it lies goes on untouched. One with memory 0 is copied and
        // given the memory being read, since the record handed in is constant.
        if (record.memory != 0) return manager->OnMessageRead(record);
        RawMessageRecord placed = record;
        placed.memory = static_cast<std::uint16_t>(memory);
        return manager->OnMessageRead(placed);
      },
      4);
  // The raw list belongs to the model and is released just below, so the manager has to receive it
  // first. Without a document it is not passed on.
  if (manager != nullptr && manager->HasDocument()) {
    if (const UserDataList* list = model_->GetUserDataList(memory)) manager->AddPdus(memory, *list);
  }
  // Done whether or not a manager took the list, so nothing of this reading is left for the next.
  model_->FreeUserDataList(-1);
  if (lossy) {
    nuvgprs::LogTrace(GetLog(), 'W', 0, "Messages of memory %d hold characters the ANSI page cannot show", memory);
    TellTextsNotShown();
  }
  return devresult::IsReadSuccess(result) ? 1 : 0;
}

// Carries out the action a message is waiting for, then has it completed locally. Apart from a
// null message, an action that did not work also answers 1; the failure shows in the message,
// which is not completed and keeps its pending action here.
int CGSMPhoneDevice::ProcessMessage(CMessageRecord* message) {
  if (message == nullptr) return 0;
  if (model_ == nullptr) {
    // Without a phone nothing is sent, stored or deleted: the action stays
    // pending for the next connection instead of being completed locally.
    if (CMessageActions::NeedsPhone(message->pendingAction)) return 1;
    return CPhoneDevice::ProcessMessage(message);
  }
  CMessageRecord& record = *message;
  CMessageActions actions(*this, *model_, GetOwner(), GetLog());
  int worked = 1;
  switch (record.pendingAction) {
    case msgaction::kSendAndKeep:
    case msgaction::kSend:
      worked = actions.Send(record);
      break;
    case msgaction::kStoreAndSend:
    case msgaction::kStore:
      worked = actions.Store(record);
      break;
    case msgaction::kDeleteFromPhone:
    case msgaction::kDelete:
      // A deletion that was not carried out leaves the record uncompleted, so the message is not
      // forgotten here while it may still be on the phone.
      if (!actions.Delete(record)) return 1;
      return CompleteLocally(record);
    default:
      return CompleteLocally(record);
  }
  // Sending or storing that did not work stops before CompleteLocally.
  if (worked == 0) return 1;
  if (record.status == msgtype::kStoredSent) return CompleteLocally(record);
  // The status is saved across CompleteLocally and written back, so whatever that does to it, the
  // status left by sending or storing stands. Just a message with kStoredSent keeps what
  // CompleteLocally makes of it. The record must still exist after the call.
  const int status = record.status;
  (void)CompleteLocally(record);
  record.status = status;
  return 1;
}

}  // namespace dravinsel
