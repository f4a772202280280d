/*
 * Answers the operations of a device object without exchanging anything with a phone. Descriptive
 * values and capability settings come from the profile bound by SetProfile, so that call has to
 * precede the getters that read it. Most other operations return a fixed code and leave their
 * output arguments as they were. Dialing requests end in a notice on the main frame, and a
 * message's pending action is carried out on the record alone. The small wrappers near the end
 * give access to the profile's stored values, and the getters above mostly go through them.
 */
#include "phonemanager/access/device/PhoneDevice.h"

#include <span>

#include "phonemanager/access/device/DeviceText.h"
#include "phonemanager/access/device/IMainFrame.h"
#include "phonemanager/access/device/MessageCodes.h"
#include "phonemanager/data/messages/MessageRecord.h"

namespace dravinsel {

namespace key = profilekey;

// The frame may be null: ShowNoDialing checks for it before showing anything.
CPhoneDevice::CPhoneDevice(nuvgprs::CLogClient* log, IMainFrame* frame) : log_(log), frame_(frame) {}

CPhoneDevice::~CPhoneDevice() = default;

// Keeps a plain pointer to the owner, which must outlive this object, and switches the stored
// values to those of the given profile number.
void CPhoneDevice::SetProfile(ISyncManager* owner, int profile) {
  owner_ = owner;
  profile_.Bind(profile);
}

// This accessor and the five after it answer null, so a caller has to test the pointer before
// using it.
CBackGSMInfo* CPhoneDevice::GetPollThread() { return nullptr; }
CBackRIInfo* CPhoneDevice::GetRingThread() { return nullptr; }
IPortChannel* CPhoneDevice::GetTransport() { return nullptr; }
CDeviceIdentifier* CPhoneDevice::GetIdentifier() { return nullptr; }
GSM_Generic* CPhoneDevice::GetModelObject() { return nullptr; }
CObjectStore* CPhoneDevice::GetObjectStore() { return nullptr; }

int CPhoneDevice::GetMemoryInfo(int) { return -1; }

// The result is 0 whatever the profile holds. A caller learns whether there is a value only by
// looking at the text.
int CPhoneDevice::StoredText(std::string_view name, std::string& text) const {
  text = ReadProfileString(name);
  return 0;
}

int CPhoneDevice::GetVoiceMailNumber(std::string& number) { return StoredText(key::kVoiceMail, number); }

int CPhoneDevice::GetExtendedInfo(int) { return -1; }

int CPhoneDevice::GetManufacturer(std::string& text) { return StoredText(key::kProfileManufacturer, text); }
int CPhoneDevice::GetModel(std::string& text) { return StoredText(key::kProfileModel, text); }
int CPhoneDevice::GetRevision(std::string& text) { return StoredText(key::kProfileRevision, text); }
int CPhoneDevice::GetSerialNumber(std::string& text) { return StoredText(key::kProfileSerial, text); }
int CPhoneDevice::GetSubscriber(std::string& text) { return StoredText(key::kProfileSubscriber, text); }
int CPhoneDevice::GetOperator(std::string& text) { return StoredText(key::kProfileOperator, text); }

int CPhoneDevice::ChangePassword(std::string_view, std::string_view, std::string_view) { return 0; }
int CPhoneDevice::SetFacilityLock(std::string_view, int, std::string_view) { return 0; }
int CPhoneDevice::UpdateFacilityBlock(FacilityBlock*) { return 0; }
int CPhoneDevice::GetPasswordFacilities(PasswordFacilities&) { return 0; }
// The answer is 2 for whichever facility is named, not the 0 that the neighbouring facility calls
// return.
int CPhoneDevice::GetFacilityLock(std::string_view) { return 2; }
int CPhoneDevice::WaitSimReady() { return 2; }

int CPhoneDevice::IsDialEnabled() { return 1; }
int CPhoneDevice::IsUnicodeCapable() { return 0; }
int CPhoneDevice::ReadCallerNumber(std::string&) { return 0; }
int CPhoneDevice::SetCallerIdPresentation(int) { return 0; }
int CPhoneDevice::SetRingIndicator(int) { return 0; }
int CPhoneDevice::SetMessageIndication(int, int, int, int, int) { return 2; }

// There is no poll or ring thread here, as GetPollThread and GetRingThread answer null, so
// suspending, resuming and setting periods change nothing.
int CPhoneDevice::SuspendPolling() { return 0; }
void CPhoneDevice::ResumePolling() {}
void CPhoneDevice::SetPollPeriod(int) {}
void CPhoneDevice::PollNow() {}
int CPhoneDevice::SuspendRingWatch() { return 0; }
void CPhoneDevice::ResumeRingWatch() {}
void CPhoneDevice::SetRingWatchPeriod(int) {}
void CPhoneDevice::StartRingWatch() {}

// The common end of the calling and operator-choice requests. It must run on the main thread,
// because MessageBoxRes does. Without a frame the notice becomes a log line. The box's answer is
// dropped because nothing depends on it.
void CPhoneDevice::ShowNoDialing() {
  if (frame_ == nullptr) {
    nuvgprs::LogTrace(log_, 'W', 1, "No main window for message %d", devtext::kNoDialing);
    return;
  }
  (void)frame_->MessageBoxRes(devtext::kNoDialing, IMainFrame::kOk | IMainFrame::kIconInformation, -1);
}

void CPhoneDevice::CallContactNumber(CContactNumber*) { ShowNoDialing(); }
void CPhoneDevice::CallNumber(std::string_view) { ShowNoDialing(); }
void CPhoneDevice::PlaceVoiceCall(std::string_view, bool) { ShowNoDialing(); }
// Unlike PlaceVoiceCall this shows no notice; the caller gets only the code 1.
int CPhoneDevice::DialVoice(std::string_view) { return 1; }
void CPhoneDevice::SelectOperator() { ShowNoDialing(); }

// Both strings keep their previous contents, so they must not be taken for an entry that was read.
int CPhoneDevice::ReadPhoneBookEntry(int, int, std::string&, std::string&) { return 0; }
int CPhoneDevice::WritePhoneBookEntry(int, int, const std::string*, const std::string*) { return 0; }
int CPhoneDevice::DeletePhoneBookEntry(int, int) { return 0; }
int CPhoneDevice::CanReadWholePhoneBook(int) { return 0; }
// Returns without calling the owner's OnPhonebookEntryRead, so the owner receives no entries.
int CPhoneDevice::ReadPhoneBook(int, int, int) { return 0; }

int CPhoneDevice::ReadMessage(int, int, RawMessageRecord&) { return 0; }

// The result is 0 only for a null record. With a record it is 1, even when the action is not one
// that CompleteLocally handles.
int CPhoneDevice::ProcessMessage(CMessageRecord* message) {
  if (message == nullptr) return 0;
  return CompleteLocally(*message);
}

// Changes only the record's fields; nothing is sent or stored elsewhere. For example, kSend (2)
// ends with status 3 and pending action 8, so the document drops the record, while kSendAndKeep
// (1) also ends with status 3 but with pending action 0, so the record stays.
int CPhoneDevice::CompleteLocally(CMessageRecord& message) {
  // The action is copied first because the switch may overwrite pendingAction, and the test after
  // the switch needs the original value.
  const int action = message.pendingAction;
  switch (action) {
    case msgaction::kSendAndKeep:
    case msgaction::kStoreAndSend:
      message.status = msgtype::kStoredSent;
      break;
    case msgaction::kSend:
      message.status = msgtype::kStoredSent;
      message.pendingAction = msgaction::kDone;
      break;
    case msgaction::kDelete:
      message.pendingAction = msgaction::kDone;
      break;
    case msgaction::kStore:
      message.status = msgtype::kStoredUnsent;
      break;
    // Position and memory are cleared together (-1 and 0), so the record no longer points at a
    // place in the phone and remains as the computer copy.
    case msgaction::kDeleteFromPhone:
      message.position = kMessageNoIndex;
      message.memory = msgmemory::kNone;
      break;
    // Also reached when no action is pending (0). The record gets a status text, and the pending
    // action is still cleared below.
    default:
      message.statusTextId = devtext::kFunctionNotImplemented;
      break;
  }
  // Tests the copy, not the field. After kSend the field holds 8, which is neither 2 nor 7, so
  // testing the field would reset it to 0 and the document would keep the record.
  if (action != msgaction::kSend && action != msgaction::kDelete) message.pendingAction = msgaction::kNone;
  return 1;
}

int CPhoneDevice::CanReadAllMessages(int) { return 0; }
int CPhoneDevice::ReadMessages(int) { return 0; }
int CPhoneDevice::GetEMSAbility() { return ReadProfileInt(key::kEmsAbility); }
int CPhoneDevice::IsIncomingCallEnabled() { return ReadProfileInt(key::kIncomingCallEnabled); }

int CPhoneDevice::ConnectProfile(int*) { return 1; }
void CPhoneDevice::Disconnect() {}
int CPhoneDevice::CheckProfileIdentity() { return 1; }
int CPhoneDevice::ConnectDevice(plat::HKey) { return 0; }
int CPhoneDevice::CheckPin(GSM_Generic*) { return 1; }

int CPhoneDevice::IsCallListAnswerComplete(std::string_view) { return 0; }
// Only the count is reset; entries already in the list stay, so the count is what tells the caller
// there are no calls.
int CPhoneDevice::ListCalls(std::vector<CallEntry>&, int& count) {
  count = 0;
  return 0;
}
// From here to SetCLIR the reference arguments are not written, so a caller that reads them
// afterwards must have set them beforehand.
int CPhoneDevice::CallHold(std::string_view, int&) { return 0; }
int CPhoneDevice::GetCallWaiting(int, int, int&) { return 0; }
int CPhoneDevice::SetCallWaiting(int, int, int&) { return 0; }
int CPhoneDevice::GetCallForwarding(int, int, ForwardingEntry&) { return 0; }
int CPhoneDevice::SetCallForwardingMode(int, int, int&) { return 0; }
int CPhoneDevice::SetCallForwarding(const ForwardingEntry&, int&) { return 0; }
int CPhoneDevice::GetCLIR(int&, int&) { return 0; }
int CPhoneDevice::SetCLIR(int, int&) { return 0; }

int CPhoneDevice::GetObjectVersion(float& version) {
  version = profile_.ReadStoredObjectVersion();
  return 0;
}

int CPhoneDevice::ReadEvents() { return 0; }
int CPhoneDevice::ReadTasks() { return 0; }
int CPhoneDevice::ReadContactObjects(int, int) { return 0; }
int CPhoneDevice::GetVCardTypesSize() { return ReadProfileInt(key::kVCardTypesSize); }
void CPhoneDevice::GetSpecialType(std::string& out, int index) { out = profile_.ReadSpecialType(index); }
int CPhoneDevice::GetFieldMap(int index) { return profile_.ReadFieldMap(index); }

// Fills the caller's object and returns a reference to that same object, so the result lives only
// as long as the argument does.
ContactFieldLimits& CPhoneDevice::GetContactFieldLimits(ContactFieldLimits& limits) {
  limits = profile_.ReadContactFieldLimits();
  return limits;
}

// The mask comes back through the argument; the returned 0 is not the mask.
int CPhoneDevice::GetUnsupportedCalendarFields(int& mask) {
  mask = ReadProfileInt(key::kUnsupportedCalendarFields);
  return 0;
}

int CPhoneDevice::DeleteVCardAt(int) { return 0; }
int CPhoneDevice::DeleteContactObject(std::string_view) { return 0; }
int CPhoneDevice::DeleteCalendarObject(std::string_view) { return 0; }
int CPhoneDevice::WriteVCardAt(int, std::string_view) { return 0; }
int CPhoneDevice::WriteContactObject(std::string&, int, std::string_view) { return 0; }
int CPhoneDevice::WriteCalendarObject(std::string&, int, std::string_view) { return 0; }
int CPhoneDevice::PrepareObjectStore() { return 0; }
int CPhoneDevice::UpdateSyncAnchors(int, int, int, int) { return 0; }
int CPhoneDevice::RefreshObjectList(int) { return 0; }
int CPhoneDevice::ResetSyncAnchors() { return 0; }
int CPhoneDevice::SetSyncAnchor(int, int) { return 0; }

// These capability getters pass on the stored integer as it is, without reducing it to 0 or 1.
int CPhoneDevice::IsVCardEnabled() { return ReadProfileInt(key::kVCardEnabled); }
int CPhoneDevice::IsVEventEnabled() { return ReadProfileInt(key::kVEventEnabled); }
int CPhoneDevice::IsVTodoEnabled() { return ReadProfileInt(key::kVTodoEnabled); }
int CPhoneDevice::IsVCardIndexed() { return ReadProfileInt(key::kVCardIndexed); }
int CPhoneDevice::IsVObjectMarvo() { return ReadProfileInt(key::kVObjectMarvo); }
int CPhoneDevice::IsUTCCompatible() { return ReadProfileInt(key::kUtcCompatible); }
int CPhoneDevice::IsCGEditable() { return ReadProfileInt(key::kCGEditable); }
int CPhoneDevice::IsRTEditable() { return ReadProfileInt(key::kRTEditable); }
int CPhoneDevice::IsPhotoEditable() { return ReadProfileInt(key::kPhotoEditable); }
int CPhoneDevice::GetPhotoMaxHeight() { return ReadProfileInt(key::kPhotoMaxHeight); }
int CPhoneDevice::GetPhotoMaxWidth() { return ReadProfileInt(key::kPhotoMaxWidth); }
int CPhoneDevice::IsPSContactCompatible() { return ReadProfileInt(key::kPSContactCompatible); }
int CPhoneDevice::IsPSEventCompatible() { return ReadProfileInt(key::kPSEventCompatible); }
int CPhoneDevice::IsPSTaskCompatible() { return ReadProfileInt(key::kPSTaskCompatible); }
int CPhoneDevice::WasContactReadIncremental() { return 0; }
int CPhoneDevice::WasEventReadIncremental() { return 0; }
int CPhoneDevice::WasTaskReadIncremental() { return 0; }

int CPhoneDevice::ReadCallerGroups(CallerGroupMap&) { return 0; }
int CPhoneDevice::ReadRingTones(RingToneMap&) { return 0; }
int CPhoneDevice::GetObjectChanges(int, int&, int&, int&, int&) { return 0; }

// Replaces the previous contents of out rather than appending, and returns out itself.
std::string& CPhoneDevice::HexUcs2ToAnsi(std::string& out, std::string_view hex) {
  out = HexUcs2ToAnsiText(hex);
  return out;
}

// Works in place. The length counts chars, and the buffer must hold at least that many, since the
// span is built from it unchecked.
void CPhoneDevice::SwapBytePairs(char* data, unsigned length) {
  if (data == nullptr) return;
  SwapBytePairsIn(std::span<char>(data, length));
}

int CPhoneDevice::ReadProfileInt(std::string_view name, int defaultValue) const {
  return profile_.ReadInt(name, defaultValue);
}

int CPhoneDevice::WriteProfileInt(std::string_view name, int value) { return profile_.WriteInt(name, value); }

std::string CPhoneDevice::ReadProfileString(std::string_view name, std::string_view defaultValue) const {
  return profile_.ReadString(name, defaultValue);
}

int CPhoneDevice::WriteProfileString(std::string_view name, std::string_view text) {
  return profile_.WriteString(name, text);
}

float CPhoneDevice::ReadProfileFloat(std::string_view name, float defaultValue) const {
  return profile_.ReadFloat(name, defaultValue);
}

int CPhoneDevice::WriteProfileFloat(std::string_view name, float value) { return profile_.WriteFloat(name, value); }

// Answers 0 for equal and 1 for different, so a nonzero result means a mismatch. With 3 stored and
// 5 passed it logs "3 <> 5" and returns 1. The read uses 0 as its default, so a value that falls
// back to it matches 0. The profile is not changed.
int CPhoneDevice::CompareParam(std::string_view name, int value) {
  const int stored = ReadProfileInt(name, 0);
  if (stored == value) return 0;
  nuvgprs::LogTrace(log_, 'W', 1, "CompareParam(%s) %d <> %d", name, stored, value);
  return 1;
}

}  // namespace dravinsel
