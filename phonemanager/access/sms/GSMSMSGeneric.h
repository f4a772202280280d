#pragma once
// GSMSMS_Generic: the short-message part of every phone model object. It
// speaks the commands of 3GPP TS 27.005 in PDU mode on the shared AT
// channel: +CMGF (format), +CPMS (storages), +CMGL (list), +CMGR (read),
// +CMGS (send), +CMSS (send from storage), +CMGW (write), +CMGD (delete),
// +CSCA (service centre), +CNMI (new-message indication) and the +CDS status
// report. PDUs are built and decoded by the codec (text/SmsPdu.h); the
// answers are read by the pure readers of SmsAnswers.h.
//
//   class GSM_Generic : public virtual CATPhoneChannel, public virtual CGSMInfo_Generic,
//                       public virtual GSMSMS_Generic, public virtual GSMPhoneBook_Generic { ... };
//   std::vector<RawMessageRecord> records;
//   int sim = 0, phone = 0;
//   if (model.ListAllMessages(records, 4, &sim, &phone) == 1) ...
//
// The model classes of SmsModels.h derive from it (virtually, as the whole
// model family does) and replace single operations.
//
// Results are the channel's codes: 1 success, 2 failure or not supported,
// (n << 16) + 2 for "+CMS ERROR: n" / "+CME ERROR: n", 0 when nothing could
// be written or no final result came. This part adds kNoPduMode (no PDU
// mode among the formats, a listing or read cannot start), kCannotSubmit (a
// send or write cannot start) and kStoppedByCaller (an enumeration's
// callback answered 0). MapErrorCode is replaced for the whole model
// object: "+CMS ERROR" numbers get the short-message texts 23001-23022.
//
// Storages: the read/delete memory (mem1) and the write/send memory (mem2)
// are separate in 27.005. SelectStorage / SelectStorageByMask set mem1 only
// (what listings, reads and deletions use); SelectStorages /
// SelectStoragesByMask set mem1 and mem2 (what a write must use to land
// where it is recorded).
//
// Sending: a PDU is written at most once per call. When the phone does not
// prompt, or a write to the port fails, an ESC cancels whatever entry the
// phone might still open, and the result is the phone's answer. After the
// Ctrl-Z the outcome may be unknown (no final result within the reads
// allowed): LastSubmitOutcome() tells a caller whether the network may have
// the message already, so that a message of unknown outcome is never sent
// again (a paid duplicate) and a long message resumes from the part that
// failed.
//
// Received messages are attacker-controlled: the listing loop, the user-data
// capture and the decoders bound every count by the bytes present; an entry
// that does not decode is traced (10050) and skipped, and the listing goes
// on. A listing answer that does not fit its buffer is carried over entry
// by entry, never cut in the middle of one.
//
// Every operation that changes the channel's read time-out puts the old one
// back on every way out.
//
// Threads: none of its own; the device object and the poll thread use one
// model object from one thread at a time.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "phonemanager/access/channel/ATResponse.h"
#include "phonemanager/access/info/GSMInfoGeneric.h"
#include "phonemanager/access/sms/SmsAnswers.h"
#include "phonemanager/access/text/RawMessageRecord.h"
#include "phonemanager/access/text/SmsPdu.h"

namespace dravinsel {

// Raw user data of one listed message, as the SMS/EMS codec joins them.
struct UserDataEntry {
  std::unique_ptr<EmsUserData> block;
  int index = 0;        // the message's index in its storage
  bool hasHeader = false;
};
using UserDataList = std::vector<UserDataEntry>;

// One message to send or write.
struct OutgoingMessage {
  std::string_view destination;     // as the user gave it
  std::string_view text;            // ANSI text, or prepared user data
  std::uint8_t validity = 0xFF;     // TP-VP, relative format
  std::string_view serviceCentre;   // empty: the phone's own
  bool reportRequested = false;
  bool prepared = false;            // text holds prepared user data (header included)
  std::uint8_t preparedUdl = 0;     // TP-UDL of the prepared user data
  bool unicode = false;
};

// What became of the last send or write.
enum class SubmitOutcome {
  NotSent,   // nothing reached the phone (no PDU mode, the command could not be written)
  Refused,   // the phone refused before taking the message (no prompt, an error): safe to try again
  Unknown,   // the message was written but no final result came: it may be on its way
  Done,      // the phone answered OK
};

// The callback of the enumerations: nonzero to go on. The record is valid
// only during the call.
using MessageCallback = std::function<int(const RawMessageRecord& record)>;

class GSMSMS_Generic : public virtual CATPhoneChannel, public virtual CGSMInfo_Generic {
 public:
  static constexpr int kNoPduMode = (302 << 16) + 2;
  static constexpr int kCannotSubmit = (4 << 16) + 2;
  static constexpr int kStoppedByCaller = (500 << 16) + 2;
  static constexpr int kAllMessages = 4;
  // Trace texts.
  static constexpr std::uint32_t kTraceUnknownFormat = 10035;     // "Unknown MGF mode: %d"
  static constexpr std::uint32_t kTraceBadFormatSyntax = 10036;   // "Bad MGF syntax (%d)"
  static constexpr std::uint32_t kTraceUnknownMemory = 10037;     // "Unknown memory type:  %s"
  static constexpr std::uint32_t kTraceBadMemorySyntax = 10038;   // "Unknown memory type syntax (%d)"
  static constexpr std::uint32_t kTraceBadPdu = 10050;            // "Bad PDU or not complete"
  static constexpr std::uint32_t kTextUnknownSmsError = 23022;

  explicit GSMSMS_Generic(IPortChannel* transport);
  ~GSMSMS_Generic() override = default;

  // --- operations in slot order --------------------------------------------
  virtual int SetNewMessageIndication(int mode, int mt, int bm, int ds, int bfr);  // 0  1 on OK, else 0
  virtual int SendMessage(const OutgoingMessage& message);                         // 1
  virtual int SendStoredMessage(int index, std::string_view number);               // 2  0: not written
  virtual int ListMessages(std::string_view storage, std::vector<RawMessageRecord>& out, int stat);  // 3
  virtual int ListAllMessages(std::vector<RawMessageRecord>& out, int stat, int* simCount, int* phoneCount);  // 4
  virtual int ReadMessage(RawMessageRecord& record, int index);                    // 5
  virtual int WriteMessage(int* index, const OutgoingMessage& message);            // 6
  virtual int EnumAllMessages(const MessageCallback& callback, int stat);          // 7
  virtual int EnumMessages(const MessageCallback& callback, int stat);             // 8
  virtual int DeleteMessage(int index);                                            // 9  "+CMGD=%u"
  virtual int GetSupportedFormats();                                               // 10 bits, cached; -1 on failure
  virtual int GetFormat();                                                         // 11 -1 when unknown
  virtual int SetFormat(int formatPlusOne);                                        // 12 1 PDU, 2 text
  virtual int GetSupportedStorages();                                              // 13 mask, cached; -1 on failure
  virtual int GetCurrentStorage(int* used, int* total);                            // 14 mask of mem1
  virtual int SelectStorage(std::string_view name, int* used, int* total);         // 15 mem1
  virtual int SelectStorageByMask(int mask, int* used, int* total);                // 16 mem1
  virtual int SelectStorages(std::string_view first, std::string_view second);     // 17 mem1 and mem2
  virtual int SelectStoragesByMask(int first, int second);                         // 18
  virtual void GetMaxLength(int* single, int* part, bool eightBit);                // 19
  virtual int GetServiceCentreFormats(std::vector<ResponseListItem>* out);         // 20
  virtual int GetServiceCentre(std::string* out);                                  // 21
  virtual int SetServiceCentre(std::string_view number);                           // 22 2: too long
  virtual void GetSendFlags(int* flags);                                           // 23 leaves *flags
  virtual int SetMessageClass(int messageClass);                                   // 24 the previous class
  virtual int ReadStatusReport(RawMessageRecord& record);                          // 25 1 when decoded
  virtual int ParseListEntry(std::string_view text, RawMessageRecord& record, int index);  // 26
  virtual int DecodePdu(std::string_view pdu, RawMessageRecord& record);           // 27
  virtual int DecodeStatusReport(std::string_view pdu, RawMessageRecord& record, bool clear);  // 28
  virtual int UsesMessageReference();                                              // 29 0
  virtual const UserDataList* GetUserDataList(int mask);                           // 30 1 or 2, else null
  virtual void FreeUserDataList(int mask);                                         // 31 -1 both
  virtual std::optional<SubmitPdu> BuildSubmitPdu(const OutgoingMessage& message); // 32
  // Whether the listing answer so far is complete (a final result, or a
  // last entry that decodes whole): IsListCompleteScanned with a scan of
  // its own.
  virtual int IsListComplete(std::string_view response);                           // 38
  virtual int ParseSendAnswer(std::string_view response);                          // 39 reference, 0 none
  virtual int ParseUserData(std::string_view text, bool* hasHeader, int mask, bool countOnly,
                            bool skipStoredUnsent);                                // 40
  virtual UserDataEntry* AddUserDataEntry(const EmsUserData& block, int index, int mask, bool hasHeader);  // 41

  // The channel's error texts with the short-message numbers first.
  int MapErrorCode(int code) override;

  // What a listing has found in its answer so far. The answer grows at its
  // end one read after another; the scan searches each read's bytes once,
  // so a listing costs its size, not reads times size. After the listing
  // drops its handled front, Reset.
  class ListingScan {
   public:
    explicit ListingScan(const atresponse::ResultTexts& texts) : final_(texts) {}
    // The final result of the answer so far (atresponse::CheckFinal).
    [[nodiscard]] int Final(std::string_view response) { return final_.Check(response); }
    // The start of the answer's last "+CMGL:", npos when none.
    [[nodiscard]] std::size_t LastEntry(std::string_view response);
    void Reset();

    // For the text-mode walks of the model classes: where the next entry
    // is searched, and the start (behind its prefix) of the last entry met.
    std::size_t walkFrom = 0;
    std::size_t walkedEntry = std::string_view::npos;

   private:
    atresponse::FinalResultScan final_;
    std::size_t searched_ = 0;                        // bytes searched for the prefix
    std::size_t nextFrom_ = 0;                        // behind the last prefix found
    std::size_t lastEntry_ = std::string_view::npos;
  };
  // IsListComplete in the listing's scan; the model classes that judge a
  // listing otherwise replace this one.
  virtual int IsListCompleteScanned(std::string_view response, ListingScan& scan);
  // The answer's final result through the scan, confirmed by CheckResult
  // once the scan sees one (so a model's CheckResult keeps its say).
  int ScannedResult(std::string_view response, ListingScan& scan);

  [[nodiscard]] std::uint8_t lastMessageReference() const noexcept { return lastReference_; }
  [[nodiscard]] SubmitOutcome LastSubmitOutcome() const noexcept { return outcome_; }
  [[nodiscard]] int messageClass() const noexcept { return messageClass_; }

  // How one storage is listed (the model classes vary the plan, not the loop).
  struct ListingPlan {
    std::vector<int> stats;                 // one +CMGL per value, in order
    std::string command;                    // instead of "+CMGL=<stat>" (once), when not empty
    bool captureUserData = false;
    int captureMask = -1;                   // -1: the current storage decides
    bool skipStoredUnsent = false;
    bool dropDropped = true;                // entries of status -1 are not handed on
    bool countLimited = false;              // stop after as many entries as the storage holds
    bool textEntries = false;               // text-mode entries: the data is <length> bytes, whatever it holds
    std::uint32_t timeoutMs = 9000;         // the least read time-out of the listing
    std::uint32_t pauseAfterSimListMs = 0;  // after sending +CMGL for the SIM memory
    std::uint16_t memory = 0;               // what the records' memory field gets
    // Sees every decoded record before it is handed on; false drops it.
    std::function<bool(RawMessageRecord& record)> adjust;
  };
  // How a message goes out after its command.
  struct SubmitPlan {
    bool waitForPrompt = true;
    std::uint32_t pauseAfterPromptMs = 0;
    std::uint32_t pauseAfterCtrlZMs = 0;
    std::uint32_t pauseAfterFailureMs = 0;
    std::uint32_t pauseBeforeReturnMs = 0;
    std::uint32_t timeoutMs = 0;            // the read time-out around the exchange (0: unchanged)
  };

 protected:
  friend struct SmsModelBodies;
  // A decoded record: true to go on, false to stop the listing.
  using RecordSink = std::function<bool(RawMessageRecord& record)>;

  // The common start of every listing and read: formats and storages asked,
  // the TE character set known, PDU mode set. 1, kNoPduMode or SetFormat's result.
  int PrepareListing();
  // Lists one storage holding n messages. The final result (1 when n is 0,
  // 1 for a count-limited listing that reached its count); *stopped when the
  // sink ended it (the rest of the answer is read and dropped).
  int ListStorage(int n, const ListingPlan& plan, const RecordSink& sink, bool* stopped = nullptr);
  // Both memories, the SIM first (the phone memory unless simOnly), each
  // record to the sink; the counts of the memories (-1 for one not read).
  int ListMemories(ListingPlan plan, const RecordSink& sink, bool simOnly, int* simCount, int* phoneCount);
  // ListAllMessages with a plan: SIM then (unless simOnly) phone memory.
  int ListAllWith(ListingPlan plan, std::vector<RawMessageRecord>& out, int* simCount, int* phoneCount,
                  bool simOnly = false);
  // EnumAllMessages / EnumMessages with a plan.
  int EnumAllWith(ListingPlan plan, const MessageCallback& callback, bool simOnly = false);
  int EnumCurrentWith(ListingPlan plan, const MessageCallback& callback);
  // ParseUserData for a phone that lists PDUs with or without their
  // service-centre part.
  int CaptureEntryUserData(std::string_view text, bool* hasHeader, int mask, bool countOnly, bool skipStoredUnsent,
                           bool serviceCentrePart);

  // The command, the prompt, the body and Ctrl-Z; the final result. The
  // answer read after the Ctrl-Z goes to *answer. Sets the outcome.
  int SubmitExchange(std::string_view command, std::string_view body, const SubmitPlan& plan, std::string* answer);
  // PDU mode: format checks, the PDU, then the exchange with `verb` ("+CMGS", "+CMGW").
  int SubmitInPduMode(std::string_view verb, const OutgoingMessage& message, const SubmitPlan& plan, std::string* answer);
  // The generic send and write with a plan.
  int SendWith(const OutgoingMessage& message, const SubmitPlan& plan);
  int WriteWith(int* index, const OutgoingMessage& message, const SubmitPlan& plan);
  // A message whose Unicode coding this part decides: Unicode when the text
  // (not prepared data) needs it, whatever the caller asked.
  [[nodiscard]] OutgoingMessage WithUnicodeDecided(const OutgoingMessage& message);
  // The ANSI text as default-alphabet codes for a 7-bit PDU.
  [[nodiscard]] std::string ToDefaultAlphabet(std::string_view text);
  // Text mode: "+CMGS"/"+CMGW" with the quoted number and its type, then
  // the text (in the TE character set, made safe) after the prompt.
  int SubmitText(std::string_view verb, int* index, const OutgoingMessage& message);

  // A storage selection by `command`: used and total from the answer's first two numbers.
  int SelectWith(std::string_view command, int* used, int* total);
  // GetSupportedStorages with a table.
  int SupportedStoragesFrom(const sms::StorageTable& table);
  // The storage table this class uses.
  [[nodiscard]] virtual const sms::StorageTable& StorageNames() const { return sms::kStorageNames; }
  // Reads one chunk of an answer behind `pending`; false when nothing came.
  bool ReadChunk(std::string& pending);
  // Reads an answer into *answer (appended) until its final result, at most
  // `reads` reads and about `limit` bytes; the final result code (0: none).
  // A read that brings nothing ends it: for answers that follow at once.
  int ReadAnswer(std::string* answer, std::size_t limit, int reads);
  // The final result of a send, a write or +CMSS, whose confirmation may come
  // late: up to 16 reads of the read time-out each, empty ones included
  // (ReadUntilResult); what was read is appended to *answer.
  int ReadFinalAnswer(std::string* answer);
  // Execute with the read time-out set for its duration.
  int ExecuteWithTimeout(std::string_view command, std::uint32_t ms);
  // Header and PDU of an entry with the PDU decoded by `decode`.
  int ParseEntryWith(std::string_view text, RawMessageRecord& record, int index,
                     const std::function<bool(std::string_view pdu, RawMessageRecord& record)>& decode);
  // The trace of an entry that does not decode.
  void TraceBadPdu();
  template <class... Args>
  void TraceRes(char level, std::uint16_t subLevel, std::uint32_t id, const Args&... args) {
    nuvgprs::LogTraceRes(transport() ? transport()->GetLogger() : nullptr, level, subLevel, id, args...);
  }

  int supportedFormats_ = -1;
  int supportedStorages_ = -1;
  int currentStorage_ = -1;
  int messageClass_ = -1;
  std::uint8_t lastReference_ = 0;
  UserDataList simList_;
  UserDataList phoneList_;
  SubmitOutcome outcome_ = SubmitOutcome::NotSent;

 private:
  // One +CMGL listing of one <stat>.
  int ListOnce(int n, int stat, const ListingPlan& plan, const RecordSink& sink, int* handled, bool* stopped);
  // Hands every entry of `text` to the plan; false when the sink stopped.
  bool HandleEntries(std::string_view text, const ListingPlan& plan, const RecordSink& sink, int* handled);
  // Reads until the prompt "> " (or an error instead); true when prompted.
  bool WaitForPrompt(std::string* answer);
  // Reads what is left of an answer that is no longer wanted.
  void Drain(std::string_view sofar);
};

}  // namespace dravinsel
