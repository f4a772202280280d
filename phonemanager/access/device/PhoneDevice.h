#pragma once
// CPhoneDevice: the one object through which the phone manager's document,
// synchronisation manager and windows reach a phone. It is the base of the
// real phone (CGSMPhoneDevice) and of the demonstration phone
// (CVirtualPhoneDevice) and is never made by itself. It fixes the virtual
// interface, keeps the profile the device belongs to, and gives every
// operation a derived class does not replace its base answer: from the
// profile's stored capability values (PhoneProfileKeys.h) or a fixed
// not-available value.
//
// Calling order the synchronisation manager keeps: make the object and
// SetProfile(owner, profile); SuspendPolling before any exchange; then
// ConnectProfile, IsDialEnabled, CheckProfileIdentity (stop when 0), the
// memory information and capability readings, the reads and writes,
// UpdateSyncAnchors and SetMessageIndication(0, 0, 0, 0, 0); at the end
// SetPollPeriod and ResumePolling. Pointers from GetPollThread, GetRingThread,
// GetTransport, GetIdentifier, GetModelObject and GetObjectStore are valid
// for the current operation only (Disconnect and ConnectProfile replace
// them).
//
// Results: operations that talk to a phone follow DeviceResults.h unless the
// operation says otherwise; the base never talks to a phone.
//
// Failure modes: none raises. Without a bound profile (SetProfile with a
// number below 0, or not called) every profile read answers its default and
// every profile write answers 0 and changes nothing. Operations the base
// cannot perform answer their not-available value (0, 2 or -1); the dialling
// operations show message 260 "Device does not support dialing function."
// through the main frame (nothing when there is none).
//
// Threads: everything runs on the main thread, except GetTransport, which
// the poll and ring threads call. The object has no lock of its own.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "connect/app/tracelog/LogClient.h"
#include "phonemanager/access/device/ContactFieldLimits.h"
#include "phonemanager/access/device/DeviceNameMaps.h"
#include "phonemanager/access/device/PhoneProfile.h"
#include "platform/registry/Registry.h"

namespace dravinsel {

// The parts of the access layer the interface hands out or takes; the real
// phone's folders define them.
class CBackGSMInfo;
class CBackRIInfo;
class IPortChannel;
class CDeviceIdentifier;
class GSM_Generic;
class CObjectStore;
struct PasswordFacilities;
struct FacilityBlock;
struct CallEntry;
struct ForwardingEntry;
struct RawMessageRecord;
// The document's.
class CContactNumber;
class CMessageRecord;
class IMainFrame;
class ISyncManager;

// String-table ids of the texts the device objects put in front of the user.
namespace devtext {
inline constexpr int kFunctionNotImplemented = 158;  // "Function not implemented"
inline constexpr int kMemoryFull = 257;              // "Memory full"
inline constexpr int kNoDialing = 260;               // "Device does not support dialing function."
inline constexpr int kMemorySelectionError = 269;    // "SMS memory selection error"
}  // namespace devtext

class CPhoneDevice {
 public:
  virtual ~CPhoneDevice();
  CPhoneDevice(const CPhoneDevice&) = delete;
  CPhoneDevice& operator=(const CPhoneDevice&) = delete;

  // Stores the owner and the profile number and builds the section name
  // ("Profile_%d" for 0 or more, else none). May be called again to rebind.
  virtual void SetProfile(ISyncManager* owner, int profile);

  virtual CBackGSMInfo* GetPollThread();
  virtual CBackRIInfo* GetRingThread();
  virtual IPortChannel* GetTransport();
  virtual CDeviceIdentifier* GetIdentifier();
  virtual GSM_Generic* GetModelObject();
  virtual CObjectStore* GetObjectStore();

  // Memory sizes and fill levels by code (PhoneProfileKeys.h); the base: -1.
  virtual int GetMemoryInfo(int code);
  // The base: the profile's `VoiceMail` (empty when absent), result 0.
  virtual int GetVoiceMailNumber(std::string& number);
  // Connection, network, battery and charge states (codes 0 to 3); the base: -1.
  virtual int GetExtendedInfo(int code);

  // Identity texts; the base: the stored identity of the profile, result 0.
  virtual int GetManufacturer(std::string& text);
  virtual int GetModel(std::string& text);
  virtual int GetRevision(std::string& text);
  virtual int GetSerialNumber(std::string& text);
  virtual int GetSubscriber(std::string& text);
  virtual int GetOperator(std::string& text);

  // SIM codes and locks.
  virtual int ChangePassword(std::string_view facility, std::string_view oldCode, std::string_view newCode);
  virtual int SetFacilityLock(std::string_view facility, int mode, std::string_view code);
  // The tries left for the code a SIM state (kinds 2 to 6) asks; -1 when
  // the phone does not tell.
  virtual int GetPinAttemptsLeft(int simState) {
    (void)simState;
    return -1;
  }
  virtual int UpdateFacilityBlock(FacilityBlock* block);
  virtual int GetPasswordFacilities(PasswordFacilities& facilities);
  virtual int GetFacilityLock(std::string_view facility);
  virtual int WaitSimReady();

  virtual int IsDialEnabled();
  virtual int IsUnicodeCapable();
  virtual int ReadCallerNumber(std::string& number);
  virtual int SetCallerIdPresentation(int on);
  virtual int SetRingIndicator(int on);
  // The five +CNMI parameters.
  virtual int SetMessageIndication(int mode, int mt, int bm, int ds, int bfr);

  // Poll and ring threads.
  virtual int SuspendPolling();
  virtual void ResumePolling();
  virtual void SetPollPeriod(int ms);
  virtual void PollNow();
  virtual int SuspendRingWatch();
  virtual void ResumeRingWatch();
  virtual void SetRingWatchPeriod(int ms);
  virtual void StartRingWatch();

  // Calls. The base shows message 260 for the first three.
  virtual void CallContactNumber(CContactNumber* number);
  virtual void CallNumber(std::string_view number);
  // A call the program places (the emergency call; `standalone` for the
  // device of the emergency-call mode, which no profile holds): the call
  // window opens on the number and dials it at once, so that the user can
  // follow and end the call. A device that cannot place calls says so.
  virtual void PlaceVoiceCall(std::string_view number, bool standalone);
  virtual int DialVoice(std::string_view number);
  virtual void SelectOperator();

  // Phone book (storage: the phone-book memory; index from 1).
  virtual int ReadPhoneBookEntry(int storage, int index, std::string& text, std::string& number);
  // A null text or number (or an empty one) clears that part of the entry.
  // Writing and deleting give 1 on success, 0 when the phone did not answer,
  // and another result of DeviceResults.h when it refused this entry.
  virtual int WritePhoneBookEntry(int storage, int index, const std::string* text, const std::string* number);
  virtual int DeletePhoneBookEntry(int storage, int index);
  virtual int CanReadWholePhoneBook(int storage);
  virtual int ReadPhoneBook(int storage, int first, int last);

  // Messages.
  virtual int ReadMessage(int storage, int index, RawMessageRecord& message);
  // The base completes the pending action locally (CompleteLocally) and
  // answers 1; 0 for no record.
  virtual int ProcessMessage(CMessageRecord* message);
  virtual int CanReadAllMessages(int storage);
  virtual int ReadMessages(int storage);
  virtual int GetEMSAbility();
  virtual int IsIncomingCallEnabled();

  // Connection.
  virtual int ConnectProfile(int* port);
  virtual void Disconnect();
  virtual int CheckProfileIdentity();
  virtual int ConnectDevice(plat::HKey deviceRecord);
  virtual int CheckPin(GSM_Generic* model);

  // Call list and call options.
  virtual int IsCallListAnswerComplete(std::string_view answer);
  virtual int ListCalls(std::vector<CallEntry>& calls, int& count);
  virtual int CallHold(std::string_view argument, int& value);
  virtual int GetCallWaiting(int presentation, int callClass, int& status);
  virtual int SetCallWaiting(int presentation, int mode, int& value);
  virtual int GetCallForwarding(int reason, int callClass, ForwardingEntry& entry);
  virtual int SetCallForwardingMode(int reason, int mode, int& value);
  virtual int SetCallForwarding(const ForwardingEntry& entry, int& value);
  virtual int GetCLIR(int& setting, int& provisioning);
  virtual int SetCLIR(int setting, int& value);

  // Object store. The base: the stored version (CPhoneProfile), result 0.
  virtual int GetObjectVersion(float& version);
  virtual int ReadEvents();
  virtual int ReadTasks();
  virtual int ReadContactObjects(int first, int last);
  virtual int GetVCardTypesSize();
  virtual void GetSpecialType(std::string& out, int index);
  virtual int GetFieldMap(int index);
  virtual ContactFieldLimits& GetContactFieldLimits(ContactFieldLimits& limits);
  virtual int GetUnsupportedCalendarFields(int& mask);
  virtual int DeleteVCardAt(int position);
  virtual int DeleteContactObject(std::string_view identifier);
  virtual int DeleteCalendarObject(std::string_view identifier);
  virtual int WriteVCardAt(int position, std::string_view vcard);
  // `name`: the object's name in, its new identifier out (when outputSize is
  // not 0).
  virtual int WriteContactObject(std::string& name, int outputSize, std::string_view vcard);
  virtual int WriteCalendarObject(std::string& name, int outputSize, std::string_view vcalendar);
  virtual int PrepareObjectStore();
  virtual int UpdateSyncAnchors(int setFlag, int contacts, int events, int tasks);
  virtual int RefreshObjectList(int category);
  virtual int ResetSyncAnchors();
  virtual int SetSyncAnchor(int category, int storeFlag);

  // Capability flags of the profile (PhoneProfileKeys.h gives the defaults).
  virtual int IsVCardEnabled();
  virtual int IsVEventEnabled();
  virtual int IsVTodoEnabled();
  virtual int IsVCardIndexed();
  virtual int IsVObjectMarvo();
  virtual int IsUTCCompatible();
  virtual int IsCGEditable();
  virtual int IsRTEditable();
  virtual int IsPhotoEditable();
  virtual int GetPhotoMaxHeight();
  virtual int GetPhotoMaxWidth();
  virtual int IsPSContactCompatible();
  virtual int IsPSEventCompatible();
  virtual int IsPSTaskCompatible();
  virtual int WasContactReadIncremental();
  virtual int WasEventReadIncremental();
  virtual int WasTaskReadIncremental();

  virtual int ReadCallerGroups(CallerGroupMap& groups);
  virtual int ReadRingTones(RingToneMap& tones);
  virtual int GetObjectChanges(int category, int& valid, int& added, int& modified, int& deleted);

  // DeviceText.h.
  virtual std::string& HexUcs2ToAnsi(std::string& out, std::string_view hex);
  virtual void SwapBytePairs(char* data, unsigned length);

  // Profile accessors (CPhoneProfile).
  [[nodiscard]] int ReadProfileInt(std::string_view name, int defaultValue) const;
  [[nodiscard]] int ReadProfileInt(const ProfileIntKey& key) const { return profile_.ReadInt(key); }
  int WriteProfileInt(std::string_view name, int value);
  [[nodiscard]] std::string ReadProfileString(std::string_view name, std::string_view defaultValue = {}) const;
  int WriteProfileString(std::string_view name, std::string_view text);
  [[nodiscard]] float ReadProfileFloat(std::string_view name, float defaultValue) const;
  int WriteProfileFloat(std::string_view name, float value);
  // 1 when the stored integer (default 0) differs from `value`, with the
  // trace line "CompareParam(%s) %d <> %d" (level W, sub-level 1); else 0.
  int CompareParam(std::string_view name, int value);

  // Whether the last CheckProfileIdentity failed because the phone stopped
  // answering (rather than because it is another phone or SIM).
  [[nodiscard]] bool IdentityCheckUnanswered() const noexcept { return identityCheckUnanswered_; }

  [[nodiscard]] ISyncManager* GetOwner() const { return owner_; }
  [[nodiscard]] int GetProfileNumber() const { return profile_.number(); }
  [[nodiscard]] const std::string& GetProfileSection() const { return profile_.section(); }
  [[nodiscard]] nuvgprs::CLogClient* GetLog() const { return log_; }

 protected:
  // `log`: the application's trace channel; `frame`: where the base's
  // message boxes go. Neither is owned; both may be null.
  explicit CPhoneDevice(nuvgprs::CLogClient* log, IMainFrame* frame = nullptr);

  // Completes a message's pending action without a phone; answers 1.
  //   1, 3  status 3 (stored, sent)        2  status 3, action 8 (done)
  //   4     status 2 (stored, unsent)      7  action 8
  //   6     position -1, memory 0          other  status text 158
  // Then, except after 2 and 7, the pending action becomes 0
  // (MessageCodes.h names the codes).
  static int CompleteLocally(CMessageRecord& message);

  void ShowNoDialing();
  [[nodiscard]] CPhoneProfile& profile() { return profile_; }
  void SetIdentityCheckUnanswered(bool unanswered) noexcept { identityCheckUnanswered_ = unanswered; }

 private:
  // A stored text of the profile into `text`; result 0.
  int StoredText(std::string_view name, std::string& text) const;

  ISyncManager* owner_ = nullptr;
  CPhoneProfile profile_;
  bool identityCheckUnanswered_ = false;
  nuvgprs::CLogClient* log_;
  IMainFrame* frame_;
};

}  // namespace dravinsel
