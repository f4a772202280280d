#pragma once
// CMessageActions: carries out the pending action of one message record on a
// connected real phone - send it, store it in the phone, store and send it,
// delete it from the phone - through the model object's short-message part.
// The real-phone device object makes one for each ProcessMessage.
//
//   CMessageActions actions(device, *device.GetModelObject(), manager, log);
//   if (actions.Send(record) == 1) ...   // else the status text says why
//
// The device's ProcessMessage picks the worker and completes the record;
// it answers 1 whenever it had a record: the user reads the outcome in the
// record's status text and pending action.
//
//   action 1, 2  send each part (up to 3 attempts); all sent: status 3,
//                local completion. The progress window closed before a
//                part: 23023, status 2. A part not sent: MapErrorCode of
//                the phone's answer, action kept.
//   action 3, 4  store by the memory preference (SIM then phone, phone then
//                SIM, SIM only, phone only), each memory selected for
//                reading and writing, so the message lands where the record
//                says; nothing stored: 269 when no memory could be
//                selected, else MapErrorCode, action kept. Action 3 then
//                sends the stored message (up to 3 attempts); status 3 when
//                sent, else 2 with MapErrorCode of the last answer.
//   action 6, 7  delete; done only when the phone confirmed it or answered
//                that the index holds nothing (+CMS ERROR 321). Any other
//                answer keeps the action, with MapErrorCode as status text.
//
// A send is tried again only when the phone refused it before taking the
// message; after a send of unknown outcome (no final answer) it is not
// repeated - a repeated send could reach the recipient twice, and costs -
// and the part counts as not sent.
//
// Before a send or a store the record's insertion fields are expanded with
// the manager's values for its recipient (the record keeps the expanded
// text).
//
// EMS messages (ems set) go as the parts the document builds for the text
// (ISyncManager::ReloadPduFile; line ends CR LF become LF first):
//   send         each part in turn, one progress step per part, the status
//                report asked with the last part only. A send that stops
//                (window closed, a part not sent) keeps the part list and
//                how far it got: the next send of the same text to the
//                same number resumes from the first part not confirmed,
//                with the same reference, instead of building new parts.
//   store        a memory is tried only when the manager counts enough free
//                places for every part; a write refused there deletes the
//                parts already written before the next memory is tried,
//                so no orphan part stays behind. No memory: 23016. The
//                record gets the memory and the first part's index, the
//                manager the group of indices and a record (type 4) for
//                each further part. Store and send sends every part
//                (a failed part does not stop the others) and is sent
//                (type 3) only when every part went out.
//
// Threads: main thread, inside an exchange of the synchronisation manager.
#include <string>
#include <vector>

#include "connect/app/tracelog/LogClient.h"

namespace dravinsel {

class CGSMPhoneDevice;
class CMessageRecord;
class GSM_Generic;
class ISyncManager;
struct EmsPart;
struct EmsPartList;
struct OutgoingMessage;

class CMessageActions {
 public:
  static constexpr int kCancelledByUser = 23023;  // "Operation cancelled by user"
  static constexpr int kNotImplemented = 158;     // "Function not implemented"
  static constexpr int kMemoryFull = 23016;       // "Memory full for SMS"
  static constexpr int kTraceEmsSend = 10048;       // "EMS Send (EMSIndex:%d)"
  static constexpr int kTraceEmsSendError = 10049;  // "Error Sending EMS (EMSIndex:%d)"

  CMessageActions(CGSMPhoneDevice& device, GSM_Generic& model, ISyncManager* manager, nuvgprs::CLogClient* log);

  // True for the actions that need the phone (1, 2, 3, 4, 6, 7).
  [[nodiscard]] static bool NeedsPhone(int action) noexcept;

  // The workers: 1 when done (the record says how), 0 on failure (the
  // record's status text says why).
  int Send(CMessageRecord& message);
  int Store(CMessageRecord& message);
  bool Delete(CMessageRecord& message);

 private:
  // One message with up to three attempts while the phone refuses before
  // taking it; the last answer.
  int SendWithRetries(const OutgoingMessage& outgoing, const CMessageRecord& message, int part, int partCount);
  // Sends the stored message at `index` with up to three attempts.
  // Up to three sends of a stored message; a non-empty centre is set for
  // each attempt and the phone's own set back after it.
  int SendStoredWithRetries(int index, const std::string& centreEachAttempt = {});
  int SendEms(CMessageRecord& message, const std::string& destination);
  int StoreEms(CMessageRecord& message);
  // Stores the parts of one message by memory preference (EMS parts, or a
  // long text cut into concatenated parts).
  int StoreParts(CMessageRecord& message, std::vector<EmsPart> parts);
  // One message text that fits one short message, with its retries.
  int SendPlain(const std::string& text, bool unicode, const std::string& destination,
                const CMessageRecord& message, int part, int partCount);
  // The concatenated parts of a long text, in order; the first failure.
  int SendPieces(const std::vector<EmsPart>& pieces, const std::string& destination,
                 const CMessageRecord& message, int part, int partCount);
  // The EMS parts for the record's text: the list of a send that stopped
  // part-way for the same text and number, else a list built anew.
  EmsPartList* EmsPartsFor(const std::string& text, const std::string& destination, bool resume);
  // Writes every part into `memory`; on a refused write deletes the parts
  // written and clears `indices`.
  bool WriteEmsParts(int memory, const std::vector<EmsPart>& parts, CMessageRecord& message,
                     std::vector<int>& indices);
  void ExpandFields(CMessageRecord& message);
  // Writes into `memory` after selecting it for reading and writing.
  bool WriteInto(int memory, const OutgoingMessage& outgoing, int& index, int& last, bool& attempted);
  bool Step(const CMessageRecord& message, int part, int partCount, int retry);

  CGSMPhoneDevice& device_;
  GSM_Generic& model_;
  ISyncManager* manager_;
  nuvgprs::CLogClient* log_;
};

}  // namespace dravinsel
