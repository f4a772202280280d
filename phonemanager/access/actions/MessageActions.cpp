#include "phonemanager/access/actions/MessageActions.h"

#include <string>

#include "phonemanager/access/actions/MessageActionRules.h"
#include "phonemanager/access/device/DeviceResults.h"
#include "phonemanager/access/device/GSMPhoneDevice.h"
#include "phonemanager/access/device/ISyncManager.h"
#include "phonemanager/access/device/MessageCodes.h"
#include "phonemanager/access/models/GSMGeneric.h"
#include "phonemanager/access/text/GSMCharset.h"
#include "phonemanager/data/messages/MessageRecord.h"

namespace dravinsel {
namespace {

constexpr std::size_t kUnicodeLimit = 160;
constexpr std::size_t kServiceCentreLength = 32;

// The text of part `part` (from 0) as the phone gets it.
std::string PartText(const CMessageRecord& message, int part, int& offset) {
  if (!message.IsSubdivided()) return message.text();
  return message.Subdivide(part, offset);
}

int PartCount(const CMessageRecord& message) {
  return message.IsSubdivided() && message.GetPartCount() > 1 ? message.GetPartCount() : 1;
}

// What a text needs before it goes out: the Unicode flag, and a Unicode
// text kept to its limit.
bool PrepareText(std::string& text) {
  if (!CGSMCharset::NeedsUnicode(text, true)) return false;
  if (text.size() > kUnicodeLimit) text.resize(kUnicodeLimit);
  return true;
}

}  // namespace

CMessageActions::CMessageActions(CGSMPhoneDevice& device, GSM_Generic& model, ISyncManager* manager,
                                 nuvgprs::CLogClient* log)
    : device_(device), model_(model), manager_(manager), log_(log) {}

bool CMessageActions::NeedsPhone(int action) noexcept {
  switch (action) {
    case msgaction::kSendAndKeep:
    case msgaction::kSend:
    case msgaction::kStoreAndSend:
    case msgaction::kStore:
    case msgaction::kDeleteFromPhone:
    case msgaction::kDelete:
      return true;
    default:
      return false;
  }
}

bool CMessageActions::Step(const CMessageRecord& message, int part, int partCount, int retry) {
  if (manager_ == nullptr) return true;
  std::string action;
  (void)message.GetActionText(&action);
  return manager_->StepProgress(msgrules::ProgressText(action, part, partCount, retry));
}

bool CMessageActions::Delete(CMessageRecord& message) {
  if (device_.SelectMessageMemoryForReading(message.memory) != 1) return false;
  const int result = model_.DeleteMessage(message.position);
  if (devresult::IsMessageDeletionDone(result)) return true;
  message.statusTextId = model_.MapErrorCode(result);
  return false;
}

int CMessageActions::SendWithRetries(const OutgoingMessage& outgoing, const CMessageRecord& message, int part,
                                     int partCount) {
  int result = 0;
  for (int attempt = 1; attempt <= msgrules::kAttempts; ++attempt) {
    if (attempt > 1) (void)Step(message, part, partCount, attempt - 1);
    result = model_.SendMessage(outgoing);
    if (result == devresult::kSuccess) return result;
    const SubmitOutcome outcome = model_.LastSubmitOutcome();
    if (outcome != SubmitOutcome::Refused && outcome != SubmitOutcome::NotSent) {
      nuvgprs::LogTrace(log_, 'W', 1, "Send of part %d: outcome unknown, not sent again", part);
      return result;
    }
  }
  return result;
}

int CMessageActions::Send(CMessageRecord& message) {
  if (message.ems) {
    message.statusTextId = kNotImplemented;
    return 0;
  }
  const std::string destination = msgrules::DestinationNumber(message.number());
  const int parts = PartCount(message);
  (void)model_.SetMessageClass(message.messageClass);
  int offset = 0;
  for (int part = 0; part < parts; ++part) {
    if (!Step(message, part + 1, parts, 0)) {
      message.statusTextId = kCancelledByUser;
      message.status = msgtype::kStoredUnsent;
      return 0;
    }
    std::string text = PartText(message, part, offset);
    OutgoingMessage outgoing;
    outgoing.destination = destination;
    outgoing.unicode = PrepareText(text);
    outgoing.text = text;
    outgoing.validity = msgrules::ValidityOctet(message.validityChoice);
    outgoing.serviceCentre = message.serviceCentre;
    outgoing.reportRequested = message.deliveryReportRequested;
    const int result = SendWithRetries(outgoing, message, part + 1, parts);
    if (result != devresult::kSuccess) {
      message.statusTextId = model_.MapErrorCode(result);
      return 0;
    }
    if (part == 0 && parts > 1 && message.messageClass == 0) (void)model_.SetMessageClass(3);
  }
  if (message.deliveryReportRequested && model_.UsesMessageReference() != 0) {
    message.messageReference = model_.lastMessageReference();
  }
  message.status = msgtype::kStoredSent;
  return 1;
}

bool CMessageActions::WriteInto(int memory, const OutgoingMessage& outgoing, int& index, int& last, bool& attempted) {
  if (device_.SelectMessageMemoryForWriting(memory) != 1) return false;
  attempted = true;
  last = model_.WriteMessage(&index, outgoing);
  return last == devresult::kSuccess;
}

int CMessageActions::SendStoredWithRetries(CMessageRecord& message) {
  std::string previousCentre;
  const bool ownCentre = !message.serviceCentre.empty();
  int result = 0;
  for (int attempt = 1; attempt <= msgrules::kAttempts; ++attempt) {
    if (ownCentre) {
      previousCentre.clear();
      (void)model_.GetServiceCentre(&previousCentre);
      if (previousCentre.size() > kServiceCentreLength) previousCentre.resize(kServiceCentreLength);
      (void)model_.SetServiceCentre(message.serviceCentre);
    }
    result = model_.SendStoredMessage(message.position, {});
    if (ownCentre) (void)model_.SetServiceCentre(previousCentre);
    if (result == devresult::kSuccess) return result;
    const SubmitOutcome outcome = model_.LastSubmitOutcome();
    if (outcome != SubmitOutcome::Refused && outcome != SubmitOutcome::NotSent) return result;
  }
  return result;
}

int CMessageActions::Store(CMessageRecord& message) {
  if (message.ems) {
    message.statusTextId = kNotImplemented;
    return 0;
  }
  (void)model_.SetMessageClass(message.messageClass);
  int offset = 0;
  std::string text = PartText(message, 0, offset);
  OutgoingMessage outgoing;
  outgoing.destination = message.number();
  outgoing.unicode = PrepareText(text);
  outgoing.text = text;
  outgoing.validity = msgrules::ValidityOctet(message.validityChoice);
  outgoing.serviceCentre = message.serviceCentre;
  outgoing.reportRequested = message.deliveryReportRequested;

  int preference = message.storageChoice;
  model_.GetSendFlags(&preference);
  // The memories by preference, in the order they are tried.
  int order[2] = {msgmemory::kPhone, 0};
  if (preference == msgpreference::kSimThenPhone) order[0] = msgmemory::kSim, order[1] = msgmemory::kPhone;
  if (preference == msgpreference::kPhoneThenSim) order[0] = msgmemory::kPhone, order[1] = msgmemory::kSim;
  if (preference == msgpreference::kSimOnly) order[0] = msgmemory::kSim;

  int index = 0;
  int last = 0;
  bool attempted = false;
  int stored = 0;
  for (int memory : order) {
    if (memory == 0) break;
    if (WriteInto(memory, outgoing, index, last, attempted)) {
      stored = memory;
      break;
    }
  }
  if (stored == 0) {
    message.statusTextId = attempted ? model_.MapErrorCode(last) : devtext::kMemorySelectionError;
    return 0;
  }
  message.memory = stored;
  message.position = index;
  message.status = msgtype::kStoredUnsent;
  if (message.pendingAction != msgaction::kStoreAndSend) return 1;

  const int sent = SendStoredWithRetries(message);
  if (sent == devresult::kSuccess) {
    message.status = msgtype::kStoredSent;
  } else {
    // The message stays stored and unsent; the user learns why.
    message.statusTextId = model_.MapErrorCode(sent);
  }
  return 1;
}

}  // namespace dravinsel
