/*
 * Sends, stores and deletes message records on the phone, and writes the outcome back into the
 * record as status, error text, memory and position. A send expands the record's fields, splits
 * the text where needed and passes each piece through one retry loop; a store tries the memories
 * in order of preference and may then send from the memory that took the message. EMS records take
 * their parts from the manager's list, whose count of confirmed parts lets a stopped send go on
 * where it ended. The message class and the memory selection are state of the phone model, so they
 * are set before the submits and writes that depend on them.
 */
#include "phonemanager/access/actions/MessageActions.h"

#include <mutex>
#include <string>
#include <vector>

#include "phonemanager/access/actions/EmsPartList.h"
#include "phonemanager/access/actions/MessageActionRules.h"
#include "phonemanager/access/device/DeviceResults.h"
#include "phonemanager/access/device/GSMPhoneDevice.h"
#include "phonemanager/access/device/ISyncManager.h"
#include "phonemanager/access/device/MessageCodes.h"
#include "phonemanager/access/models/GSMGeneric.h"
#include "phonemanager/access/text/AnsiText.h"
#include "phonemanager/access/text/EmsCodec.h"
#include "phonemanager/access/text/GSMCharset.h"
#include "phonemanager/access/text/GsmAlphabet.h"
#include "phonemanager/data/messages/MessageRecord.h"

namespace dravinsel {
namespace {

constexpr std::size_t kServiceCentreLength = 32;
constexpr std::size_t kSingleSeptets = 160;
constexpr std::size_t kSingleUnits = 70;

// The text of part `part` (from 0) as the phone gets it.
std::string PartText(const CMessageRecord& message, int part, int& offset) {
  // The same offset variable goes to Subdivide for each part, starting at 0 and in ascending part
  // order; keep that order when calling this.
  if (!message.IsSubdivided()) return message.text();
  return message.Subdivide(part, offset);
}

int PartCount(const CMessageRecord& message) {
  // The result is at least 1, so the loop in Send also runs for a record that is not subdivided or
  // reports no parts.
  return message.IsSubdivided() && message.GetPartCount() > 1 ? message.GetPartCount() : 1;
}

// Whether a text goes as UCS-2: it holds a character the GSM alphabet lacks.
bool PrepareText(const std::string& text) { return CGSMCharset::NeedsUnicode(text, true); }

// The concatenation references of the long texts this process sends.
EmsReferenceCounters& SendCounters(std::unique_lock<std::mutex>& lock) {
  static std::mutex mutex;
  static EmsReferenceCounters counters;
  // The lock moves into the caller's variable, so the mutex stays held after the return. The
  // counters may be used only while that lock lives.
  lock = std::unique_lock<std::mutex>(mutex);
  return counters;
}

// A text too long for one message is never cut: it goes as a concatenated
// message, in the coding it needs (UCS-2: 67 units a part, a surrogate pair
// kept whole; 7-bit: 153 septets, an escape pair kept whole). Nothing when
// it fits one message and goes as it stands.
std::vector<EmsPart> SegmentIfLong(const std::string& text, bool unicode) {
  const std::u16string wide = ansi::ToWide(text);
  // The limits are for a single message without a header, and the size of the wide text counts
  // UTF-16 units, so a surrogate pair counts as two. 160 septets still fit; 161 become parts of
  // 153 and 8, and 71 UCS-2 units become 67 and 4, when no pair falls on the cut.
  if (unicode ? wide.size() <= kSingleUnits : gsm::SeptetCount(wide) <= kSingleSeptets) return {};
  std::vector<EmsUserData> blocks;
  bool header = false;
  // Declared at function level so that the counters stay locked through the whole encoding; two
  // threads cannot draw from them at once.
  std::unique_lock<std::mutex> lock;
  EmsReferenceCounters& counters = SendCounters(lock);
  if (!EmsEncodeText(text, unicode ? EmsSendCoding::Ucs2 : EmsSendCoding::SevenBit, nullptr, nullptr, nullptr,
                     blocks, header, counters)) {
    return {};
  }
  std::vector<EmsPart> parts;
  for (const EmsUserData& block : blocks) {
    EmsPart part;
    part.hasHeader = header;
    part.coding = unicode ? EmsCoding::Ucs2 : EmsCoding::SevenBit;
    part.userData = block;
    parts.push_back(part);
  }
  return parts;
}

// The memories a message is stored into by preference, in the order tried.
std::vector<int> MemoryOrder(int preference) {
  switch (preference) {
    case msgpreference::kSimThenPhone:
      return {msgmemory::kSim, msgmemory::kPhone};
    case msgpreference::kPhoneThenSim:
      return {msgmemory::kPhone, msgmemory::kSim};
    case msgpreference::kSimOnly:
      return {msgmemory::kSim};
    // Any value not listed above means the phone's memory alone.
    default:
      return {msgmemory::kPhone};
  }
}

// The codec wants LF line ends.
std::string WithLfLineEnds(std::string_view text) {
  std::string out(text);
  // Only the CR is erased and the search goes on at the same index, which now holds the LF: in
  // "a\r\nb" the match at 1 gives "a\nb". A CR without an LF after it stays.
  for (std::size_t at = out.find("\r\n"); at != std::string::npos; at = out.find("\r\n", at)) out.erase(at, 1);
  return out;
}

// The service centre of the record for as long as it lives; the phone's own
// is read first and set back at the end.
class CentreOverride {
 public:
  // An empty centre makes the object inactive: the phone's own centre is neither read nor written,
  // here or in the destructor.
  CentreOverride(GSM_Generic& model, const std::string& centre) : model_(model), active_(!centre.empty()) {
    if (!active_) return;
    (void)model_.GetServiceCentre(&previous_);
    if (previous_.size() > kServiceCentreLength) previous_.resize(kServiceCentreLength);
    (void)model_.SetServiceCentre(centre);
  }
  ~CentreOverride() {
    // Running in the destructor, this also covers the early returns and the next turn of a loop
    // that declares the object in its body.
    if (active_) (void)model_.SetServiceCentre(previous_);
  }
  // A copy would set the previous centre back at its own end, while the first object still needs
  // the override.
  CentreOverride(const CentreOverride&) = delete;
  CentreOverride& operator=(const CentreOverride&) = delete;

 private:
  GSM_Generic& model_;
  bool active_;
  std::string previous_;
};

// A part as the short-message layer takes it; `text` is the plain text of
// a part without header.
OutgoingMessage PartMessage(const EmsPart& part, const std::string& text, std::string_view destination,
                            const CMessageRecord& message) {
  // The coding and the report request are left to the callers, because they depend on the part's
  // place in the message and on the plain text.
  OutgoingMessage outgoing;
  outgoing.destination = destination;
  outgoing.validity = msgrules::ValidityOctet(message.validityChoice);
  outgoing.serviceCentre = message.serviceCentre;
  if (part.hasHeader) {
    // The text then holds raw user-data octets, not characters. The length field travels
    // separately because for 7-bit coding it counts septets: 160 septets fill 140 octets, so the
    // octet count cannot stand in for it.
    outgoing.prepared = true;
    outgoing.preparedUdl = part.userData.udl;
    outgoing.text =
        std::string_view(reinterpret_cast<const char*>(part.userData.data.data()), part.userData.octetsInUse);
  } else {
    outgoing.text = text;
  }
  return outgoing;
}

// Only these two outcomes allow another attempt. After any other one the message may already be on
// its way, and a repeat could reach the recipient twice.
bool RetrySafe(SubmitOutcome outcome) { return outcome == SubmitOutcome::Refused || outcome == SubmitOutcome::NotSent; }

}  // namespace

// The manager may be null: there is then no progress or cancelling, fields stay unexpanded, and
// EMS records fail for want of a part list.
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
  // Without a manager nobody can cancel, so the work goes on. A false result means to the callers
  // that the user stopped the action.
  if (manager_ == nullptr) return true;
  std::string action;
  (void)message.GetActionText(&action);
  return manager_->StepProgress(msgrules::ProgressText(action, part, partCount, retry));
}

bool CMessageActions::Delete(CMessageRecord& message) {
  // The position is an index within the record's memory, so that memory must be selected before
  // the deletion.
  if (device_.SelectMessageMemoryForReading(message.memory) != 1) return false;
  const int result = model_.DeleteMessage(message.position);
  if (devresult::IsMessageDeletionDone(result)) return true;
  message.statusTextId = model_.MapErrorCode(result);
  return false;
}

// Makes up to three attempts and returns the last result, which the callers turn into the error
// text. The part number counts from 1 here, and the caller has already shown the progress for the
// first attempt.
int CMessageActions::SendWithRetries(const OutgoingMessage& outgoing, const CMessageRecord& message, int part,
                                     int partCount) {
  int result = 0;
  for (int attempt = 1; attempt <= msgrules::kAttempts; ++attempt) {
    // The second and third attempts show "(retry 1/3)" and "(retry 2/3)". The answer is ignored,
    // so a cancel during the retries does not end them.
    if (attempt > 1) (void)Step(message, part, partCount, attempt - 1);
    result = model_.SendMessage(outgoing);
    if (result == devresult::kSuccess) return result;
    // The outcome belongs to the submit just made, so it has to be read before anything else is
    // submitted.
    if (!RetrySafe(model_.LastSubmitOutcome())) {
      nuvgprs::LogTrace(log_, 'W', 1, "Send of part %d: outcome unknown, not sent again", part);
      return result;
    }
  }
  return result;
}

// Runs before the text is measured and split, since the inserted values can change its length and
// its coding. The record is rewritten only when the expansion changed something.
void CMessageActions::ExpandFields(CMessageRecord& message) {
  if (manager_ == nullptr) return;
  const ISyncManager::FieldValues values = manager_->InsertionFieldValues(message);
  if (!values) return;
  const std::string expanded = message.ExpandFields(values);
  if (expanded != message.text()) message.SetTextAndEncoding(&expanded);
}

int CMessageActions::Send(CMessageRecord& message) {
  ExpandFields(message);
  const std::string destination = msgrules::DestinationNumber(message.number());
  (void)model_.SetMessageClass(message.messageClass);
  // The EMS path also relies on the message class set just above, so the class must be set before
  // this branch.
  if (message.ems) return SendEms(message, destination);
  const int parts = PartCount(message);
  int offset = 0;
  for (int part = 0; part < parts; ++part) {
    if (!Step(message, part + 1, parts, 0)) {
      // Parts submitted before the cancel are not taken back; the record as a whole still counts
      // as unsent.
      message.statusTextId = kCancelledByUser;
      message.status = msgtype::kStoredUnsent;
      return 0;
    }
    const std::string text = PartText(message, part, offset);
    // Coding and length are judged for each part by itself, so one part may go as UCS-2 while its
    // neighbours stay 7-bit, and a part too long for one message is split again.
    const bool unicode = PrepareText(text);
    const std::vector<EmsPart> pieces = SegmentIfLong(text, unicode);
    const int result = pieces.empty() ? SendPlain(text, unicode, destination, message, part + 1, parts)
                                      : SendPieces(pieces, destination, message, part + 1, parts);
    if (result != devresult::kSuccess) {
      message.statusTextId = model_.MapErrorCode(result);
      return 0;
    }
    // Only the first of several parts goes out as class 0; the class is changed after that part
    // has succeeded, and the later parts go as class 3.
    if (part == 0 && parts > 1 && message.messageClass == 0) (void)model_.SetMessageClass(3);
  }
  // Read after the loop, so the reference kept is that of the last message submitted.
  if (message.deliveryReportRequested && model_.UsesMessageReference() != 0) {
    message.messageReference = model_.lastMessageReference();
  }
  message.status = msgtype::kStoredSent;
  return 1;
}

// The attempted flag is set but not cleared here, so over several memories it tells whether at
// least one write was tried. The last result is meaningful only when it is set.
bool CMessageActions::WriteInto(int memory, const OutgoingMessage& outgoing, int& index, int& last, bool& attempted) {
  if (device_.SelectMessageMemoryForWriting(memory) != 1) return false;
  attempted = true;
  last = model_.WriteMessage(&index, outgoing);
  return last == devresult::kSuccess;
}

// StoreParts passes no centre, because it already holds one override around all its parts; the one
// in this loop then stays inactive.
int CMessageActions::SendStoredWithRetries(int index, const std::string& centreEachAttempt) {
  int result = 0;
  for (int attempt = 1; attempt <= msgrules::kAttempts; ++attempt) {
    // A plain message's own service centre stands for one attempt only: the
    // phone has its own back between attempts.
    const CentreOverride centre(model_, centreEachAttempt);
    result = model_.SendStoredMessage(index, {});
    // The outcome is read while the override is still in place; the phone's own centre returns as
    // the loop body is left.
    if (result == devresult::kSuccess || !RetrySafe(model_.LastSubmitOutcome())) return result;
  }
  return result;
}

int CMessageActions::SendPlain(const std::string& text, bool unicode, const std::string& destination,
                               const CMessageRecord& message, int part, int partCount) {
  OutgoingMessage outgoing;
  outgoing.destination = destination;
  outgoing.unicode = unicode;
  outgoing.text = text;
  outgoing.validity = msgrules::ValidityOctet(message.validityChoice);
  outgoing.serviceCentre = message.serviceCentre;
  outgoing.reportRequested = message.deliveryReportRequested;
  return SendWithRetries(outgoing, message, part, partCount);
}

// Pieces go in order and the first failure ends the send, since the recipient could not complete
// the message without that piece. The progress shows the record's part, not the piece.
int CMessageActions::SendPieces(const std::vector<EmsPart>& pieces, const std::string& destination,
                                const CMessageRecord& message, int part, int partCount) {
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    OutgoingMessage outgoing = PartMessage(pieces[i], {}, destination, message);
    outgoing.unicode = pieces[i].coding == EmsCoding::Ucs2;
    // The record keeps a single message reference, that of the last submit, so only the last piece
    // asks for a report: of three pieces, the one with i = 2.
    outgoing.reportRequested = message.deliveryReportRequested && i + 1 == pieces.size();
    const int result = SendWithRetries(outgoing, message, part, partCount);
    if (result != devresult::kSuccess) return result;
  }
  return devresult::kSuccess;
}

int CMessageActions::Store(CMessageRecord& message) {
  ExpandFields(message);
  if (message.ems) return StoreEms(message);
  (void)model_.SetMessageClass(message.messageClass);
  int offset = 0;
  const std::string text = PartText(message, 0, offset);
  const bool unicode = PrepareText(text);
  const std::vector<EmsPart> pieces = SegmentIfLong(text, unicode);
  // A long text is stored like an EMS message, as several entries that all have to fit into the
  // same memory.
  if (!pieces.empty()) return StoreParts(message, pieces);
  OutgoingMessage outgoing;
  outgoing.destination = message.number();
  outgoing.unicode = unicode;
  outgoing.text = text;
  outgoing.validity = msgrules::ValidityOctet(message.validityChoice);
  outgoing.serviceCentre = message.serviceCentre;
  outgoing.reportRequested = message.deliveryReportRequested;

  int preference = message.storageChoice;
  // The record's choice goes in by pointer, so the model can replace it before the memory order is
  // derived from it.
  model_.GetSendFlags(&preference);

  int index = 0;
  int last = 0;
  bool attempted = false;
  // 0 stands for "no memory took it", so a memory code must not be 0.
  int stored = 0;
  for (int memory : MemoryOrder(preference)) {
    if (WriteInto(memory, outgoing, index, last, attempted)) {
      stored = memory;
      break;
    }
  }
  if (stored == 0) {
    // With no write attempted there is no phone result to map, so the text names the memory
    // selection instead.
    message.statusTextId = attempted ? model_.MapErrorCode(last) : devtext::kMemorySelectionError;
    return 0;
  }
  message.memory = stored;
  message.position = index;
  // Set before the optional send, so a send that fails leaves the right status behind.
  message.status = msgtype::kStoredUnsent;
  if (message.pendingAction != msgaction::kStoreAndSend) return 1;

  const int sent = SendStoredWithRetries(message.position, message.serviceCentre);
  if (sent == devresult::kSuccess) {
    message.status = msgtype::kStoredSent;
  } else {
    // The message stays stored and unsent; the user learns why.
    message.statusTextId = model_.MapErrorCode(sent);
  }
  return 1;
}

// Returns the manager's own list, ready to send or store, or null when there is none. Storing
// passes resume as false and so builds the parts anew each time.
EmsPartList* CMessageActions::EmsPartsFor(const std::string& text, const std::string& destination, bool resume) {
  if (manager_ == nullptr) return nullptr;
  EmsPartList* list = manager_->GetEmsParts();
  // With three parts, a count of 1 or 2 marks a stopped send. 0 has nothing to resume and 3 is
  // complete, so both lead to a new build and a new reference.
  const bool stopped = list != nullptr && list->sent > 0 && list->sent < list->parts.size();
  // Text and recipient must both match; otherwise the remaining parts would complete a message the
  // recipient never got the start of.
  if (resume && stopped && list->text == text && list->destination == destination) return list;
  if (!manager_->ReloadPduFile(text)) return nullptr;
  // Fetched again because the reload may have replaced the list the earlier pointer refers to.
  list = manager_->GetEmsParts();
  if (list == nullptr || list->parts.empty()) return nullptr;
  list->destination = destination;
  // A fresh list starts unsent. Its text is not set here, so the comparison above relies on the
  // manager filling it in during the reload.
  list->sent = 0;
  return list;
}

int CMessageActions::SendEms(CMessageRecord& message, const std::string& destination) {
  // The normalised text is also what the resume check compares, so it must be formed the same way
  // for each send.
  const std::string text = WithLfLineEnds(message.text());
  EmsPartList* list = EmsPartsFor(text, destination, true);
  if (list == nullptr) {
    message.statusTextId = model_.MapErrorCode(devresult::kFailure);
    return 0;
  }
  const int count = static_cast<int>(list->parts.size());
  const std::string& plain = text;
  const bool unicode = PrepareText(plain);
  // Starts at the first unconfirmed part: with four parts and a count of 2 the loop begins at i =
  // 2 and shows "part 3/4".
  for (int i = static_cast<int>(list->sent); i < count; ++i) {
    if (!Step(message, i + 1, count, 0)) {
      message.statusTextId = kCancelledByUser;
      message.status = msgtype::kStoredUnsent;
      return 0;
    }
    const EmsPart& part = list->parts[static_cast<std::size_t>(i)];
    OutgoingMessage outgoing = PartMessage(part, plain, destination, message);
    // A part with a header brings its own coding. One without goes as the plain text, whose need
    // for UCS-2 has to be checked separately.
    outgoing.unicode = part.coding == EmsCoding::Ucs2 || (!part.hasHeader && unicode);
    outgoing.reportRequested = message.deliveryReportRequested && i == count - 1;
    const int result = SendWithRetries(outgoing, message, i + 1, count);
    if (result != devresult::kSuccess) {
      nuvgprs::LogTraceRes(log_, 'E', 1, kTraceEmsSendError, i);
      message.statusTextId = model_.MapErrorCode(result);
      return 0;
    }
    nuvgprs::LogTraceRes(log_, 'W', 1, kTraceEmsSend, i);
    // Advanced only after a success, so a cancel or an error leaves it at the part to resume from.
    // After the last part it equals the part count, which rules out a resume.
    list->sent = static_cast<std::size_t>(i + 1);
    if (i == 0 && count > 1 && message.messageClass == 0) (void)model_.SetMessageClass(3);
  }
  if (message.deliveryReportRequested && model_.UsesMessageReference() != 0) {
    message.messageReference = model_.lastMessageReference();
  }
  message.status = msgtype::kStoredSent;
  return 1;
}

// Writes all the parts or none: on success the indices hold one entry per part in order, on
// failure they are empty and the entries already written are deleted.
bool CMessageActions::WriteEmsParts(int memory, const std::vector<EmsPart>& parts, CMessageRecord& message,
                                    std::vector<int>& indices) {
  indices.clear();
  if (device_.SelectMessageMemoryForWriting(memory) != 1) return false;
  const std::string plain = WithLfLineEnds(message.text());
  const bool unicode = PrepareText(plain);
  for (const EmsPart& part : parts) {
    OutgoingMessage outgoing = PartMessage(part, plain, message.number(), message);
    outgoing.unicode = part.coding == EmsCoding::Ucs2 || (!part.hasHeader && unicode);
    outgoing.reportRequested = message.deliveryReportRequested;
    int index = -1;
    if (model_.WriteMessage(&index, outgoing) == devresult::kSuccess) {
      indices.push_back(index);
      // A part without a header was written as plain text, so the record is no longer an EMS one.
      if (!part.hasHeader) message.ems = false;
      continue;
    }
    // The writing form selected this memory for deletions too.
    for (int written : indices) {
      if (!devresult::IsMessageDeletionDone(model_.DeleteMessage(written))) {
        nuvgprs::LogTrace(log_, 'E', 1, "EMS part %d left in memory %d", written, memory);
      }
    }
    indices.clear();
    return false;
  }
  return true;
}

int CMessageActions::StoreEms(CMessageRecord& message) {
  const std::string text = WithLfLineEnds(message.text());
  EmsPartList* list = EmsPartsFor(text, message.number(), false);
  if (list == nullptr) {
    message.statusTextId = model_.MapErrorCode(devresult::kFailure);
    return 0;
  }
  return StoreParts(message, list->parts);
}

// The parts must not be empty, as the first index is read below; both callers check this. They are
// taken as a copy, so calls to the manager cannot change them during the loop.
int CMessageActions::StoreParts(CMessageRecord& message, std::vector<EmsPart> parts) {
  int preference = message.storageChoice;
  model_.GetSendFlags(&preference);
  std::vector<int> indices;
  int stored = 0;
  for (int memory : MemoryOrder(preference)) {
    const int free = manager_ != nullptr ? manager_->FreeMessagePlaces(memory) : -1;
    // A negative count means the free places are unknown, and the memory is tried anyway. With
    // three parts, two free places skip the memory and three are enough.
    if (free >= 0 && static_cast<std::size_t>(free) < parts.size()) continue;
    if (WriteEmsParts(memory, parts, message, indices)) {
      stored = memory;
      break;
    }
  }
  if (stored == 0) {
    message.statusTextId = kMemoryFull;
    return 0;
  }
  message.memory = stored;
  // The record itself stands for the first part; the others get records of their own below.
  message.position = indices.front();
  message.status = msgtype::kStoredUnsent;
  // The parts are already in memory at this point, so a group that cannot be recorded is logged
  // and does not undo the store.
  if (manager_ != nullptr && !manager_->AddMultipartGroup(stored, indices)) {
    nuvgprs::LogTrace(log_, 'W', 1, "EMS group of %d parts not recorded", static_cast<int>(indices.size()));
  }
  if (message.pendingAction == msgaction::kStoreAndSend) {
    // One override spans all the parts, so they leave through the same centre and the phone's own
    // returns once, at the end of this block.
    const CentreOverride centre(model_, message.serviceCentre);
    bool all = true;
    for (int index : indices) {
      const int sent = SendStoredWithRetries(index);
      if (sent == devresult::kSuccess) continue;
      // The loop goes on with the remaining parts. One failure is enough to keep the record
      // unsent, and the error text is that of the last part that failed.
      all = false;
      message.statusTextId = model_.MapErrorCode(sent);
    }
    if (all) message.status = msgtype::kStoredSent;
  }
  // Starts at 1 because the first index belongs to the record itself: with indices 5, 6 and 7 it
  // keeps 5, and two further records get 6 and 7.
  for (std::size_t k = 1; k < indices.size(); ++k) {
    CMessageRecord further = CMessageRecord::CopyForRecipient(&message, nullptr, message.timeStamp);
    // The copy carries over the record's pending action; left in place, it would ask for the same
    // store or send again for each further part.
    further.pendingAction = msgaction::kNone;
    further.status = msgtype::kFurtherPart;
    further.memory = stored;
    further.position = indices[k];
    if (manager_ != nullptr) manager_->AddMessage(further);
  }
  // The result speaks for the store alone; a failed send shows only in the record's status and
  // error text.
  return 1;
}

}  // namespace dravinsel
