#pragma once
// CGSMPhoneDevice: the device object of a profile that uses a real phone,
// modem or data card. It connects the profile's device record (the section's
// DevType, DevPort, DevDTESpeed ...), identifies the phone and makes its
// model object, checks the SIM and the profile's stored identity, starts the
// poll and ring threads, and carries out the operations of CPhoneDevice by
// forwarding them to the model object.
//
//   CGSMPhoneDevice device(log, &frame);
//   device.SetProfile(&manager, 3);
//   int port = 0;
//   if (device.ConnectProfile(&port) && device.CheckProfileIdentity()) {
//     device.ReadPhoneBook(1, 1, 250);        // entries go to the manager
//     device.ReadMessages(1);
//   }
//   device.ResumePolling();
//
// Connection (ConnectProfile): refused phones (by the stored identity, no
// port opened, message 64107), record repair (a COM-port record without
// DevDTESpeed gets 19200), open with one retry on the other of COM1/COM2,
// DevPort written back, identification, error format and character set,
// PIN entry through the frame's code dialog (messages 351, 322, 328), radio,
// SIM and network readiness, the clock (setting SyncClock), the first
// connection's identity (below), then the poll thread (suspended until
// ResumePolling) and, for phones with a ring indicator, the ring thread.
// ConnectDevice connects a bare record: no identity, PIN, character-set,
// clock or profile step.
//
// The first connection of a profile (ProfileCheck 0) stores the identity it
// reads - maker, model, revision, serial number, IMSI, operator - and the
// memory sizes. ProfileCheck becomes 1 only together with a complete
// identity: a first connection that could not read all of it stores
// nothing of the identity and leaves ProfileCheck 0, so that the next
// connection tries again instead of comparing against half an identity
// for ever. CheckProfileIdentity compares the live identity and sizes with
// the stored ones; each difference is traced ("CheckSubscriber(%s,%s)" ...).
//
// Results follow DeviceResults.h. Every forwarding operation answers its
// not-available value without a model object. A data card on a TAPI line
// record keeps a ring line: a line of its own opened as owner for the
// data-modem media mode, so that the line's incoming calls are signalled
// (ringLine()); it outlives disconnections and goes when TAPI closes it or
// with the device (the line before its application).
//
// Object store: phones of the makers with one get their object-store object
// at connection (CDeviceIdentifier::CreateObjectStore); the first connection
// stores its flags, sizes and version in the profile. The anchor operations
// (PrepareObjectStore, UpdateSyncAnchors, RefreshObjectList,
// ResetSyncAnchors, SetSyncAnchor) answer 1 while vCards are not enabled, 0
// without an object store, else 1 for the store's 1 or "not found" (22).
// Reads hand each object to the manager (OnVCardContactRead, OnEventRead,
// OnTaskRead) and answer 1 for 1 or 22; writes and deletions answer 1 only
// for the store's 1.
//
// GetMemoryInfo: the stored codes come from the profile (the zero rule of
// CPhoneProfile::ReadStoredMemoryInfo); codes 1 and 3 are the entries used
// in the SIM and phone phone books, 5 and 7 the messages stored in the SIM
// and phone memories, as the phone reports them now; 17, 23 and 25 the
// vCards, events and tasks in the object store (-1 without one, while the
// kind is not enabled, or when the store refuses).
//
// A failed connection after the port opened leaves the device connected
// (the caller disconnects), as the synchronisation manager expects.
// Disconnect stops the ring worker and waits for the poll thread to be idle
// before the port goes (so no thread is left with a closed transport); the
// thread objects themselves live until the next connection or destruction.
//
// Threads: operations run on the main thread; GetTransport may be called by
// the poll and ring threads at any time (an atomic pointer).
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>
#include <string_view>

#include "phonemanager/access/device/PhoneProfileKeys.h"
#include "phonemanager/access/connection/DeviceConnection.h"
#include "phonemanager/access/connection/NUVLine.h"
#include "phonemanager/access/device/PhoneDevice.h"
#include "phonemanager/access/identify/DeviceIdentifier.h"
#include "phonemanager/access/threads/BackGSMInfo.h"
#include "phonemanager/access/threads/BackRIInfo.h"
#include "phonemanager/access/transport/TAPIApp.h"
#include "phonemanager/access/transport/TAPIModemChannel.h"

namespace dravinsel {

namespace devtext {
inline constexpr int kOperatorChangeFailed = 8201;  // "An error occurred during the change of the operator"
inline constexpr int kSimBlocked = 322;        // "Warning:\nYour SIM card is blocked. ..."
inline constexpr int kPhoneStarting = 328;     // "... cannot communicate with the cell phone if it is in start-up mode ..."
inline constexpr int kSimUnreadable = 351;     // "... could not read the status of the SIM card ..."
inline constexpr int kNotCompliant = 64107;    // "This mobile is not compliant with %$PRODUIT_SYNCHRONISATION."
inline constexpr int kTextsNotShown = 64110;   // "Some names or messages on the phone hold characters ..."
inline constexpr int kLossyNameKept = 64111;   // "A name read from the phone with '?' ... was not written back ..."
}  // namespace devtext

class CGSMPhoneDevice : public CPhoneDevice {
 public:
  static constexpr std::uint32_t kConnectReadTimeoutMs = 20000;
  static constexpr std::uint32_t kRepairedSpeed = 19200;
  // A memory size the phone did not give (it refused the memory).
  static constexpr int kSizeNotKnown = -1;
  // The longest wait of SuspendPolling / SuspendRingWatch for an idle thread.
  static constexpr std::uint32_t kSuspendWaitMs = 60000;
  static constexpr plat::MessageId kPollMessage = CBackGSMInfo::kDefaultMessage;
  static constexpr plat::MessageId kRingMessage = CBackRIInfo::kDefaultMessage;

  CGSMPhoneDevice(nuvgprs::CLogClient* log, IMainFrame* frame);
  ~CGSMPhoneDevice() override;

  // The ring line of a data card on a TAPI line record (null when none).
  [[nodiscard]] CTAPIModemChannel* ringLine() const noexcept { return ringLine_.get(); }

  CBackGSMInfo* GetPollThread() override { return poll_.get(); }
  CBackRIInfo* GetRingThread() override { return ring_.get(); }
  IPortChannel* GetTransport() override { return transport_.load(); }
  CDeviceIdentifier* GetIdentifier() override { return identifier_.get(); }
  GSM_Generic* GetModelObject() override { return model_; }

  // The call window for the number: the voice call window when the model
  // follows calls and a poll thread exists, else the simple call dialog
  // (with a poll thread); message 260 when the model makes no voice calls;
  // nothing without a model.
  void CallContactNumber(CContactNumber* number) override;
  void CallNumber(std::string_view number) override;
  void PlaceVoiceCall(std::string_view number, bool standalone) override;

  int GetVoiceMailNumber(std::string& number) override;
  int GetManufacturer(std::string& text) override;
  int GetModel(std::string& text) override;
  int GetRevision(std::string& text) override;
  int GetSerialNumber(std::string& text) override;
  int GetSubscriber(std::string& text) override;
  // The phone's answer to the operator query; the name without its quotes.
  int GetOperator(std::string& text) override;
  // Lists the operators (at most 16), lets the user choose in the frame's
  // operator dialog and selects the choice; a failed list or selection
  // shows 8201, a cancel nothing. Nothing without a model object.
  void SelectOperator() override;
  int WaitSimReady() override;
  int ChangePassword(std::string_view facility, std::string_view oldCode, std::string_view newCode) override;
  int SetFacilityLock(std::string_view facility, int mode, std::string_view code) override;
  int GetPinAttemptsLeft(int simState) override;
  int GetPasswordFacilities(PasswordFacilities& facilities) override;
  int GetFacilityLock(std::string_view facility) override;
  int SetMessageIndication(int mode, int mt, int bm, int ds, int bfr) override;
  int CanReadWholePhoneBook(int) override { return 1; }
  int CanReadAllMessages(int) override { return 1; }
  int GetEMSAbility() override;
  int GetMemoryInfo(int code) override;

  CObjectStore* GetObjectStore() override { return objectStore_; }
  int ReadEvents() override;
  int ReadTasks() override;
  int ReadContactObjects(int first, int last) override;
  int DeleteVCardAt(int position) override;
  int DeleteContactObject(std::string_view identifier) override;
  int DeleteCalendarObject(std::string_view identifier) override;
  int WriteVCardAt(int position, std::string_view vcard) override;
  int WriteContactObject(std::string& name, int outputSize, std::string_view vcard) override;
  int WriteCalendarObject(std::string& name, int outputSize, std::string_view vcalendar) override;
  int WasContactReadIncremental() override { return contactsIncremental_; }
  int WasEventReadIncremental() override { return eventsIncremental_; }
  int WasTaskReadIncremental() override { return tasksIncremental_; }
  int GetObjectChanges(int category, int& valid, int& added, int& modified, int& deleted) override;
  int PrepareObjectStore() override;
  int UpdateSyncAnchors(int setFlag, int contacts, int events, int tasks) override;
  int RefreshObjectList(int category) override;
  int ResetSyncAnchors() override;
  int SetSyncAnchor(int category, int storeFlag) override;
  // The live object-store version: -1.0 without object store; result 1.
  int GetObjectVersion(float& version) override;
  // 1 when the live object version equals the stored one; a difference is
  // traced "CheckObjectVersion(%f,%f)" (live, stored).
  int CheckObjectVersion();
  // Without one trailing and one leading double quote, the text cut to 259
  // characters first (DeviceText.h).
  [[nodiscard]] static std::string StripQuotes(std::string_view text);

  int IsDialEnabled() override;
  int IsUnicodeCapable() override;

  // Calls and call options: the model's operations, arguments and results
  // unchanged; without a model object 0 and nothing sent. DialVoice dials a
  // voice call only when the model makes voice calls (else 1, nothing sent).
  int DialVoice(std::string_view number) override;
  int ReadCallerNumber(std::string& number) override;
  int SetCallerIdPresentation(int on) override;
  int SetRingIndicator(int on) override;
  int IsCallListAnswerComplete(std::string_view answer) override;
  int ListCalls(std::vector<CallEntry>& calls, int& count) override;
  int CallHold(std::string_view argument, int& value) override;
  int GetCallWaiting(int presentation, int callClass, int& status) override;
  int SetCallWaiting(int presentation, int mode, int& value) override;
  int GetCallForwarding(int reason, int callClass, ForwardingEntry& entry) override;
  int SetCallForwardingMode(int reason, int mode, int& value) override;
  int SetCallForwarding(const ForwardingEntry& entry, int& value) override;
  int GetCLIR(int& setting, int& provisioning) override;
  int SetCLIR(int setting, int& value) override;

  int SuspendPolling() override;
  void ResumePolling() override;
  void SetPollPeriod(int ms) override;
  void PollNow() override;
  int SuspendRingWatch() override;
  void ResumeRingWatch() override;
  void SetRingWatchPeriod(int ms) override;
  void StartRingWatch() override;

  // Reads tell the user once a connection (64110) when a name or message
  // came with '?' for characters the ANSI page lacks. A write of a name the
  // phone book read that way is refused (0, traced, 64111): the phone keeps
  // the characters it holds, and so is a name holding '?' over a position
  // read that way.
  int ReadPhoneBookEntry(int storage, int index, std::string& text, std::string& number) override;
  int WritePhoneBookEntry(int storage, int index, const std::string* text, const std::string* number) override;
  int DeletePhoneBookEntry(int storage, int index) override;
  int ReadPhoneBook(int storage, int first, int last) override;

  int ProcessMessage(CMessageRecord* message) override;
  int ReadMessages(int storage) override;

  int ConnectProfile(int* port) override;
  void Disconnect() override;
  int CheckProfileIdentity() override;
  int ConnectDevice(plat::HKey deviceRecord) override;
  int CheckPin(GSM_Generic* model) override;

  // Memory selections of the current connection (1 SIM, 2 phone). Each
  // answers whether the asked memory is the selected one afterwards.
  int SelectPhoneBookMemory(int memory);
  int SelectMessageMemoryForReading(int memory);
  int SelectMessageMemoryForWriting(int memory);
  [[nodiscard]] int selectedMessageMemory() const noexcept { return selectedMessageMemory_; }
  [[nodiscard]] int lastPhoneBookIndex() const noexcept { return lastIndex_; }

  // The pairs (maker, model) of phones the program does not serve.
  [[nodiscard]] static bool IsRefusedPhone(std::string_view manufacturer, std::string_view model);

 private:
  bool skipCodeStates_ = false;  // CheckPin leaves the owner's code states unread
  void PlaceCall(std::string_view number, std::string_view name, bool dialAtOnce = false);
  // Opens the connection of `line` (one retry on the other port for a COM
  // record) and makes the model object; false when either fails.
  bool OpenAndIdentify(const CNUVLine& line, std::uint32_t forcedSpeed);
  void StopThreads();
  void StartPollThread(const CNUVLine& line);
  void MakeRingThread(const CNUVLine& line);
  // A live identity text of the model, quotes stripped, and 1; 0 (and an
  // empty text) only when the phone did not answer the query.
  int LiveText(std::string (CGSMInfo_Generic::*read)(), std::string& out);
  // Fill levels of the live memory codes; -1 when the phone refuses.
  int PhoneBookUsed(int memory);
  int MessagesUsed(int memory);
  // The object-store rule of the five anchor operations: `run` is the
  // store's operation.
  int ObjectStoreRule(const std::function<int(CObjectStoreView&)>& run);
  // The first connection's values of the object store; the capabilities
  // written at every connection (1 when written).
  void StoreObjectStoreValues();
  int StoreObjectStoreCapabilities();
  int ObjectStoreUsed(MemoryInfoMemory memory);
  // The vCard memory's size, range and lengths against the profile's.
  bool CheckVCardSizes();
  static constexpr int kFieldMapEntries = 7;
  // A calendar read (events or tasks) to the manager.
  int ReadCalendar(bool tasks);
  int StoreProfileIdentity();
  void StoreMemorySizes();
  // Writes through `store` the size (-1: not known, the phone refused the
  // memory) of phone-book memory `keys` (an index into the memories the
  // identity keeps) and, for a memory the phone has and selected, its
  // limits.
  void StorePhoneBookSizes(std::size_t keys, int total, const std::function<void(std::string_view, int)>& store);
  bool CheckText(std::string_view what, std::string_view storedName, int (CGSMPhoneDevice::*read)(std::string&));
  bool CheckStoredSizes();
  // Capacities for the identity: 0 for a memory the phone does not have,
  // -1 for one it refuses to select.
  int PhoneBookTotal(int memory);
  int MessageTotal(int memory);
  // True for a memory the phone's list of memories leaves out (a list the
  // phone refuses leaves nothing out).
  bool PhoneBookMemoryAbsent(int memory);
  bool MessageMemoryAbsent(int memory);
  // Tells the user (once a connection, 64110) that texts of the phone came
  // with '?' for characters the ANSI page lacks.
  void TellTextsNotShown();

  void OpenRingLine(const CNUVLine& line);
  // An unsolicited code the AT channel took out of an answer on the
  // transport (any thread): a new message or status report that another
  // exchange met is read by the poll thread as soon as polling resumes (the
  // poll thread's own readings list the messages anyway); every code is
  // traced.
  void OnUnsolicited(std::string_view code);

  IMainFrame* frame_;
  std::unique_ptr<CDeviceConnection> connection_;
  std::atomic<IPortChannel*> transport_{nullptr};
  GSM_Generic* model_ = nullptr;
  std::unique_ptr<CDeviceIdentifier> identifier_;
  CObjectStoreView* objectStore_ = nullptr;  // owned by the identifier
  int contactsIncremental_ = 0;
  int eventsIncremental_ = 0;
  int tasksIncremental_ = 0;
  int selectedPhoneBookMemory_ = -1;
  bool textsNotShownTold_ = false;
  std::set<std::pair<int, int>> lossyPositions_;  // (memory, index) read with '?'
  int firstIndex_ = -1;
  int lastIndex_ = -1;
  int textLength_ = 0;
  int numberLength_ = 0;
  int selectedMessageMemory_ = -1;
  bool identityJustStored_ = false;  // this connection stored the profile's identity
  std::vector<std::pair<std::string, int>> measuredSizes_;  // the memory sizes it stored
  // The entries in use the identity check's size reads answered, memory 1 and
  // 2 of the phone book, then of the messages (-1 not known), and the port's
  // write count when the check ended: the memory codes read right after it
  // take them while nothing more was written.
  struct MeasuredUse {
    int phoneBook[2] = {-1, -1};
    int messages[2] = {-1, -1};
    std::uint64_t atWrite = 0;
    bool valid = false;
  };
  MeasuredUse measuredUse_;
  [[nodiscard]] bool MeasuredUseCurrent() const;
  std::mutex pollLock_;  // poll_ as the unsolicited handler reaches it from the thread that read the code
  std::atomic<bool> messageIndicated_{false};
  std::unique_ptr<CBackGSMInfo> poll_;
  std::unique_ptr<CBackRIInfo> ring_;
  std::unique_ptr<CTAPIApp> ringLineApp_;
  std::unique_ptr<CTAPIModemChannel> ringLine_;  // before its application in destruction
};

}  // namespace dravinsel
