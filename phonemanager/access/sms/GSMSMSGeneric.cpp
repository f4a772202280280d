/*
 * Talks to a phone's message store and sending service through AT commands: it learns which
 * formats and storages are offered, lists, reads, writes, sends and deletes messages, and sets the
 * service centre and related options. A listing prepares PDU mode, selects or queries a storage,
 * then reads the answer in chunks that are cut into entries, decoded and passed to a sink. Sending
 * builds a PDU or a text body and runs one exchange of command, prompt, body and final result,
 * with outcome_ recording how far it got. Supported formats and storages are cached once the phone
 * has answered, while currentStorage_ and the two user data lists carry state from one call to the
 * next.
 */
#include "phonemanager/access/sms/GSMSMSGeneric.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "phonemanager/access/channel/ATCommandText.h"
#include "phonemanager/access/channel/ATDialNumber.h"
#include "phonemanager/access/info/ChannelTimeoutScope.h"
#include "phonemanager/access/transport/IPortChannel.h"
#include "phonemanager/access/text/GSMCharset.h"
#include "phonemanager/access/text/GsmAlphabet.h"
#include "platform/clock/Clock.h"
#include "platform/text/Format.h"

namespace dravinsel {
namespace {

// ListStorage multiplies this by the message count, so a storage with 60 messages gets at least
// 30000 ms.
constexpr std::uint32_t kListTimeoutPerMessageMs = 500;
constexpr std::size_t kBytesPerMessage = 512;
constexpr std::uint32_t kGSMSMSGenericChunkSize = 1026;
constexpr std::size_t kMaxListingBuffer = 1u << 20;  // what one listing answer may cost at most
// Far more than an entry's header line and the longest PDU in hexadecimal
// (two digits for each of at most 176 octets).
constexpr std::size_t kMaxListEntryBytes = 4096;
constexpr std::size_t kAnswerLimit = 4096;
constexpr int kAnswerReads = 16;
constexpr int kPromptReads = 3;
// Stands in for the message count when the phone gives none; through ListStorage it also sets the
// timeout, 1000 times 500 ms, and through ListOnce a buffer limit of 1001 times 512 bytes.
constexpr int kUnknownStorageCount = 1000;
constexpr std::size_t kMaxServiceCentreDigits = 32;
constexpr std::string_view kListPrefix = "+CMGL:";
constexpr char kCtrlZ = '\x1A';
constexpr char kEscape = '\x1B';

// The sign test comes first because -1, the value for a failed query, has every bit set and would
// otherwise seem to offer each format.
bool FormatsOffer(int formats, int bit) { return formats >= 0 && (formats & bit) != 0; }

void SetOut(int* out, int value) {
  if (out) *out = value;
}

// The length of the text's unfinished last line when it is the beginning
// of the listing prefix ("+CM" of "+CMGL:"), else 0.
std::size_t UnfinishedPrefixLength(std::string_view text) {
  // With "OK\r\n+CM" the tail is "+CM" and the result is 3. A text that ends in a line break has
  // an empty tail and gives 0.
  const std::size_t lineEnd = text.find_last_of("\r\n");
  const std::string_view tail = text.substr(lineEnd == std::string_view::npos ? 0 : lineEnd + 1);
  // A tail as long as the prefix or longer cannot be a mere beginning of it; a complete prefix is
  // left to the normal entry search.
  if (tail.empty() || tail.size() >= kListPrefix.size()) return 0;
  return atresponse::StartsWithNoCase(kListPrefix, tail) ? tail.size() : 0;
}

}  // namespace

GSMSMS_Generic::GSMSMS_Generic(IPortChannel* transport) : CATPhoneChannel(transport), CGSMInfo_Generic(transport) {
  TraceInstantiation("GSMSMS_Generic");
}

// --- formats and storages ----------------------------------------------------

int GSMSMS_Generic::GetSupportedFormats() {
  // -1 means not yet known. A failed query returns before the field is touched, so the next call
  // asks the phone again.
  if (supportedFormats_ != -1) return supportedFormats_;
  std::string value;
  if (Query("+CMGF=?", &value, kResponseBufferSize) != 1) return -1;
  supportedFormats_ = 0;
  const auto addMode = [this](int mode) {
    if (mode == 0 || mode == 1) {
      // Mode 0 (PDU) becomes bit 1 and mode 1 (text) becomes bit 2, so a phone that answers (0,1)
      // yields 3. Callers test these bits, not the mode numbers.
      supportedFormats_ |= 1 << mode;
    } else {
      TraceRes('D', 2, kTraceUnknownFormat, mode);
    }
  };
  for (const ResponseListItem& item : ParseList(value)) {
    if (item.type == ResponseListItem::kEnd) break;
    if (item.type == ResponseListItem::kNumber || item.type == ResponseListItem::kRange) {
      const int high = item.type == ResponseListItem::kRange ? item.high : item.low;
      // The upper end is capped so that an absurd range cannot run on: 0-5000 adds modes 0 and 1,
      // traces 2 to 10 as unknown and stops.
      for (int mode = item.low; mode <= std::min(high, 10); ++mode) addMode(mode);
    } else if (item.type != ResponseListItem::kText && item.type != ResponseListItem::kGroup) {
      TraceRes('W', 2, kTraceBadFormatSyntax, item.type);
    }
  }
  return supportedFormats_;
}

// Returns the phone's own mode number, 0 for PDU and 1 for text, or -1 if the query fails or the
// answer does not start with a number. SetFormat counts from one, so this value needs 1 added
// before it can be handed back there.
int GSMSMS_Generic::GetFormat() {
  std::string value;
  if (Query("+CMGF?", &value) != 1) return -1;
  const std::vector<ResponseListItem> items = ParseList(value);
  return !items.empty() && items[0].IsNumber() ? items[0].number() : -1;
}

// Takes the mode plus one, which matches the single bits of GetSupportedFormats: 1 sends +CMGF=0
// and 2 sends +CMGF=1. Anything below 1 is refused with 2 before a command goes out.
int GSMSMS_Generic::SetFormat(int formatPlusOne) {
  if (formatPlusOne < 1) return 2;
  return Execute(plat::Format("+CMGF=%u", static_cast<unsigned>(formatPlusOne - 1)));
}

int GSMSMS_Generic::GetSupportedStorages() { return SupportedStoragesFrom(StorageNames()); }

// The table matters only for the call that gets the phone's answer. Later calls return the cached
// mask, whatever table they bring.
int GSMSMS_Generic::SupportedStoragesFrom(const sms::StorageTable& table) {
  if (supportedStorages_ != -1) return supportedStorages_;
  std::string value;
  if (Query("+CPMS=?", &value, kResponseBufferSize) != 1) return -1;
  // From here the answer counts as known, even if no name in it is recognised and the mask stays
  // 0.
  supportedStorages_ = 0;
  for (const ResponseListItem& item : ParseList(value)) {
    if (item.type == ResponseListItem::kEnd) break;
    if (item.type == ResponseListItem::kText) {
      const std::string name = Unquote(item.text);
      const int mask = sms::StorageMask(name, table);
      if (mask != 0) {
        supportedStorages_ |= mask;
      } else {
        TraceRes('D', 2, kTraceUnknownMemory, name);
      }
    } else if (item.type != ResponseListItem::kGroup) {
      TraceRes('W', 2, kTraceBadMemorySyntax, item.type);
    }
  }
  return supportedStorages_;
}

// The counts are zeroed first, so a total of 0 tells the caller that the phone gave none. On a
// failed or malformed answer the last known storage is returned, which may be -1 after a
// selection.
int GSMSMS_Generic::GetCurrentStorage(int* used, int* total) {
  SetOut(used, 0);
  SetOut(total, 0);
  std::string value;
  if (Query("+CPMS?", &value, kResponseBufferSize) != 1) return currentStorage_;
  const std::vector<ResponseListItem> items = ParseList(value);
  if (items.empty() || items[0].type != ResponseListItem::kText) {
    TraceRes('W', 2, kTraceBadMemorySyntax, items.empty() ? 0 : items[0].type);
    return currentStorage_;
  }
  const std::string name = Unquote(items[0].text);
  currentStorage_ = sms::StorageMask(name, StorageNames());
  if (currentStorage_ == 0) TraceRes('D', 2, kTraceUnknownMemory, name);
  // The query answer starts with the storage name, so the counts are items 1 and 2: "SM",5,20
  // gives used 5 and total 20. SelectWith finds them at 0 and 1 because a selection's answer has
  // no name.
  if (items.size() > 2 && items[1].IsNumber() && items[2].IsNumber()) {
    SetOut(used, items[1].number());
    SetOut(total, items[2].number());
  }
  return currentStorage_;
}

int GSMSMS_Generic::SelectStorage(std::string_view name, int* used, int* total) {
  return SelectWith("+CPMS=\"" + atcommand::QuoteText(name) + "\"", used, total);
}

int GSMSMS_Generic::SelectWith(std::string_view command, int* used, int* total) {
  std::string value;
  const int result = Query(command, &value, kResponseBufferSize);
  if (result != 1) return result;
  // The command names the storage as text, so its mask is unknown until GetCurrentStorage asks.
  // Until then CaptureEntryUserData falls back on the mask its caller passes.
  currentStorage_ = -1;
  const std::vector<ResponseListItem> items = ParseList(value);
  if (items.size() > 1 && items[0].IsNumber() && items[1].IsNumber()) {
    SetOut(total, items[1].number());
    // With no capacity the used count means nothing and is reported as 0. If the answer holds no
    // two numbers, the outputs keep what the caller put there, which is why callers zero them
    // beforehand.
    SetOut(used, items[1].number() == 0 ? 0 : items[0].number());
  }
  return result;
}

int GSMSMS_Generic::SelectStorageByMask(int mask, int* used, int* total) {
  SetOut(used, 0);
  SetOut(total, 0);
  return SelectStorage(sms::StorageName(mask, StorageNames()), used, total);
}

int GSMSMS_Generic::SelectStorages(std::string_view first, std::string_view second) {
  std::string value;
  const int result = Query("+CPMS=\"" + atcommand::QuoteText(first) + "\",\"" + atcommand::QuoteText(second) + "\"",
                           &value, kResponseBufferSize);
  if (result == 1) currentStorage_ = -1;
  return result;
}

// Any failure of the command with two memories leads to a second try with the first memory alone,
// so a returned error belongs to that second try.
int GSMSMS_Generic::SelectStoragesByMask(int first, int second) {
  const int result = SelectStorages(sms::StorageName(first, StorageNames()), sms::StorageName(second, StorageNames()));
  if (result == 1) return result;
  // A phone that takes one memory only: its read and write memory are one.
  return SelectStorageByMask(first, nullptr, nullptr);
}

// --- the listing loop ------------------------------------------------------------

int GSMSMS_Generic::PrepareListing() {
  // The next two results are dropped here, but the storage query fills supportedStorages_, which
  // ListMemories reads directly after this call.
  const int formats = GetSupportedFormats();
  (void)GetSupportedStorages();
  (void)GetCharSetCode();
  if (!FormatsOffer(formats, 1)) return kNoPduMode;
  // Entries are decoded as PDUs, and 1 selects PDU mode. Success is 1, and callers go on only with
  // that value.
  return SetFormat(1);
}

// Appends one read to pending and leaves it unchanged when nothing came. The first byte is cleared
// beforehand so that a read that writes nothing counts as empty, not as leftover stack data.
bool GSMSMS_Generic::ReadChunk(std::string& pending) {
  char chunk[kGSMSMSGenericChunkSize + 1];
  chunk[0] = '\0';
  if (ReadResponse(chunk, sizeof chunk, false, false) == 0 || chunk[0] == '\0') return false;
  pending.append(chunk);
  return true;
}

// Reads away the rest of a listing the caller has stopped; otherwise the next command would take
// the remaining entries for its own answer. It begins with the text already read, since the final
// result may be in there, and gives up when a read brings nothing or the buffer limit is reached.
void GSMSMS_Generic::Drain(std::string_view sofar) {
  std::string rest(sofar);
  const atresponse::ResultTexts texts = ResultTexts();
  atresponse::FinalResultScan scan(texts);  // each chunk searched once, however long the rest grows
  while (scan.Check(rest) == 0 && rest.size() < kMaxListingBuffer && ReadChunk(rest)) {
  }
}

// Decodes each entry in text and passes it to the sink. False means that the sink asked to stop,
// and the entries after that one are not looked at.
bool GSMSMS_Generic::HandleEntries(std::string_view text, const ListingPlan& plan, const RecordSink& sink, int* handled) {
  for (std::size_t at = atresponse::FindAfter(text, kListPrefix); at != atresponse::kNoMatch;) {
    // A text-mode entry's data is counted, not searched: a body may hold "+CMGL:" itself.
    const std::size_t size = plan.textEntries ? sms::TextModeEntrySize(text.substr(at)) : 0;
    const std::size_t from = size == std::string_view::npos ? text.size() : at + size;
    const std::size_t next = atresponse::FindAfter(text, kListPrefix, from);
    // Both positions lie just after a prefix, so the next prefix's six characters are taken off.
    // With prefixes at 0 and 50, at is 6 and next is 56, and the entry is the 44 characters from 6
    // to 49.
    const std::string_view entry =
        text.substr(at, next == atresponse::kNoMatch ? std::string_view::npos : next - kListPrefix.size() - at);
    at = next;
    // Counted before decoding, so entries that are undecodable, dropped or refused by adjust still
    // use up the phone's count; a count-limited listing would otherwise wait for entries that
    // never come.
    ++*handled;
    RawMessageRecord record;
    if (ParseListEntry(entry, record, -1) == 0) {
      // ParseEntryWith stores the status before it decodes the PDU, so it can be tested here even
      // though the entry failed. A dropped entry that does not decode is no cause for a trace.
      if (record.status != RawMessageRecord::kDropped) TraceBadPdu();
      continue;
    }
    if (plan.dropDropped && record.status == RawMessageRecord::kDropped) continue;
    record.memory = plan.memory;
    if (plan.adjust && !plan.adjust(record)) continue;
    // Only the user data of a message that is handed on goes to the codec:
    // a part the document never sees must not be joined to another message.
    if (plan.captureUserData) {
      bool hasHeader = false;
      (void)ParseUserData(entry, &hasHeader, plan.captureMask, false, plan.skipStoredUnsent);
      // Either source may have noticed the header: the PDU decoder or the user data capture.
      record.hasHeader = record.hasHeader || hasHeader;
    }
    if (!sink(record)) return false;
  }
  return true;
}

// Sends one listing command and feeds its entries to the sink as they arrive. The result is the
// phone's own, 0 if the command or the reading fails, or kStoppedByCaller. The handled count
// belongs to ListStorage and runs on across several statuses.
int GSMSMS_Generic::ListOnce(int n, int stat, const ListingPlan& plan, const RecordSink& sink, int* handled,
                             bool* stopped) {
  const std::string command =
      plan.command.empty() ? plat::Format("+CMGL=%u", static_cast<unsigned>(std::max(stat, 0))) : plan.command;
  if (Send(command, true) == 0) return 0;
  if (plan.pauseAfterSimListMs != 0 && plan.memory == sms::kSimStorage) plat::Sleep(plan.pauseAfterSimListMs);
  // Room grows with the count between two bounds: n = 1 gives 1024 and is raised to 2052, n = 10
  // gives 5632, and n = 3000 would give 1536512 and is held at 1048576.
  const std::size_t limit =
      std::min(std::max(static_cast<std::size_t>(n + 1) * kBytesPerMessage, std::size_t{2} * kGSMSMSGenericChunkSize), kMaxListingBuffer);
  // The listing is judged after every chunk and ends with its final result,
  // so reads hand over what has come at once: left to the line's silence,
  // the last read would wait the read interval. A listing cut off by a
  // count still takes its chunks whole, so that no final result is left
  // behind for the next command.
  std::optional<ScopedReadsEndWithData> atOnce;
  if (!plan.countLimited) atOnce.emplace(transport());
  std::string pending;
  const atresponse::ResultTexts texts = ResultTexts();
  ListingScan scan(texts);  // each chunk searched once, however long the answer grows
  for (;;) {
    bool readOk = ReadChunk(pending);
    // Silence with nothing pending means the phone never finished its answer. If text is pending,
    // it is still handled once below before the failed read ends the loop.
    if (!readOk && pending.empty()) return 0;
    while (readOk && pending.size() < limit && IsListCompleteScanned(pending, scan) == 0) readOk = ReadChunk(pending);
    // Whole entries are handled now; an entry still arriving waits for the next chunk.
    std::size_t keepFrom = pending.size();
    if (IsListCompleteScanned(pending, scan) == 0) {
      // The last entry may be cut off, so only the text before it is handled. With 2052 bytes read
      // and the last prefix at 1900, the first 1900 bytes go to HandleEntries and 152 stay.
      // Without any entry LastEntry gives npos, and the minimum turns that into the whole text.
      keepFrom = std::min(scan.LastEntry(pending), pending.size());
    } else {
      // A read may end inside the next entry's "+CMGL:": that beginning
      // stays for the next chunk, or the entry would be lost.
      keepFrom -= UnfinishedPrefixLength(pending);
    }
    if (!HandleEntries(std::string_view(pending).substr(0, keepFrom), plan, sink, handled)) {
      Drain(pending);
      *stopped = true;
      return kStoppedByCaller;
    }
    // A listing limited by count ends here without waiting for a final result, as soon as the
    // expected number of entries has been seen.
    if (plan.countLimited && *handled >= n) return 1;
    // Judged on the whole pending text before the handled part is erased, because the final result
    // may lie in that part.
    const int result = CheckResult(pending);
    if (result != 0) return result;
    // No final result and no more data: the entries already handed on stay with the caller, but
    // the listing counts as failed.
    if (!readOk) return 0;
    pending.erase(0, keepFrom);
    if (pending.size() >= limit) pending.clear();  // one entry larger than the whole buffer cannot be whole
    // The scan remembers offsets into the text before the erase. They would point into the wrong
    // places now, and LastEntry notices only a text that has become shorter than what it searched.
    scan.Reset();
  }
}

// Runs one listing command per status, or the plan's own command once. An empty storage sends
// nothing and succeeds with 1.
int GSMSMS_Generic::ListStorage(int n, const ListingPlan& plan, const RecordSink& sink, bool* stopped) {
  bool stop = false;
  if (stopped) *stopped = false;
  if (n <= 0) return 1;
  ChannelTimeoutScope slow(*this, std::max(plan.timeoutMs, kListTimeoutPerMessageMs * static_cast<std::uint32_t>(n)));
  int result = 1;
  int handled = 0;
  // A ready-made command does not depend on a status, so this single dummy value makes the loop
  // run exactly once.
  const std::vector<int> once{0};
  for (const int stat : plan.command.empty() ? plan.stats : once) {
    const int one = ListOnce(n, stat, plan, sink, &handled, &stop);
    if (stop) {
      result = one;
      break;
    }
    // A failed status does not keep the later ones from being listed; only a stop or a reached
    // count ends the loop early.
    if (result == 1) result = one;  // the first failure is kept
    if (plan.countLimited && handled >= n) break;
  }
  if (stopped) *stopped = stop;
  return result;
}

// Lists the SIM memory, then the phone memory, as far as the phone offers them. A count of -1 on
// return means that memory was not selected. A failed selection ends the call at once, and records
// passed on before it stay with the sink.
int GSMSMS_Generic::ListMemories(ListingPlan plan, const RecordSink& sink, bool simOnly, int* simCount,
                                 int* phoneCount) {
  SetOut(simCount, -1);
  SetOut(phoneCount, -1);
  ChannelTimeoutScope slow(*this, plan.timeoutMs);
  const int start = PrepareListing();
  if (start != 1) return start;
  // Valid only after PrepareListing, which asks for the storages; a negative value means the phone
  // did not answer that query.
  const int storages = supportedStorages_;
  if (storages < 0) return 2;
  int result = 1;
  for (const int mask : {sms::kSimStorage, sms::kPhoneStorage}) {
    if ((storages & mask) == 0 || (simOnly && mask != sms::kSimStorage)) continue;
    int used = 0;
    int total = 0;
    const int selected = SelectStorageByMask(mask, &used, &total);
    if (selected != 1) return selected;
    SetOut(mask == sms::kSimStorage ? simCount : phoneCount, used);
    plan.memory = static_cast<std::uint16_t>(mask);
    // The selection has just set currentStorage_ to -1, so this mask decides which user data list
    // receives the captured blocks.
    plan.captureMask = mask;
    bool stopped = false;
    const int listed = ListStorage(used, plan, sink, &stopped);
    // A stop during the SIM memory ends its listing only; the phone memory is still read.
    if (stopped && mask == sms::kPhoneStorage) return kStoppedByCaller;
    if (result == 1) result = listed;
  }
  return result;
}

// Records are appended to out, which is not cleared first. The sink always returns true, so this
// listing is never stopped by its caller.
int GSMSMS_Generic::ListAllWith(ListingPlan plan, std::vector<RawMessageRecord>& out, int* simCount, int* phoneCount,
                                bool simOnly) {
  return ListMemories(std::move(plan), [&out](RawMessageRecord& r) {
    out.push_back(r);
    return true;
  }, simOnly, simCount, phoneCount);
}

int GSMSMS_Generic::EnumAllWith(ListingPlan plan, const MessageCallback& callback, bool simOnly) {
  // Dropped entries that decode reach the callback here, whereas EnumCurrentWith filters them out.
  // In both, a callback that returns 0 stops the listing.
  plan.dropDropped = false;
  return ListMemories(std::move(plan), [&callback](RawMessageRecord& r) { return callback(r) != 0; }, simOnly, nullptr,
                      nullptr);
}

int GSMSMS_Generic::EnumCurrentWith(ListingPlan plan, const MessageCallback& callback) {
  ChannelTimeoutScope slow(*this, plan.timeoutMs);
  const int start = PrepareListing();
  if (start != 1) return start;
  int used = 0;
  int total = 0;
  const int current = GetCurrentStorage(&used, &total);
  // A memory always holds room for some message: no capacity means the
  // phone gave no counts (its SIM not ready, an answer not understood), and
  // reading nothing would report a full memory as an empty one. The
  // listing then runs without a count and ends on the phone's own result.
  const int n = current == 0 || total <= 0 ? kUnknownStorageCount : used;
  plan.memory = 0;
  // -1 names no list, so user data is kept only if GetCurrentStorage has just recognised the SIM
  // or the phone memory.
  plan.captureMask = -1;
  plan.dropDropped = true;
  return ListStorage(n, plan, [&callback](RawMessageRecord& r) { return callback(r) != 0; });
}

// Does not choose the message format: entries are decoded as PDUs, so the phone has to be in PDU
// mode before this call.
int GSMSMS_Generic::ListMessages(std::string_view storage, std::vector<RawMessageRecord>& out, int stat) {
  int used = 0;
  int total = 0;
  const int selected = SelectStorage(storage, &used, &total);
  if (selected != 1) return selected;
  ListingPlan plan;
  plan.stats = {stat};
  plan.memory = sms::kSimStorage;
  return ListStorage(used, plan, [&out](RawMessageRecord& r) {
    out.push_back(r);
    return true;
  });
}

int GSMSMS_Generic::ListAllMessages(std::vector<RawMessageRecord>& out, int stat, int* simCount, int* phoneCount) {
  ListingPlan plan;
  plan.stats = {stat};
  // The captured blocks are added to the lists of the memories they came from. Nothing here
  // empties those lists, so call FreeUserDataList before listing again or the blocks appear twice.
  plan.captureUserData = true;
  return ListAllWith(plan, out, simCount, phoneCount);
}

int GSMSMS_Generic::EnumAllMessages(const MessageCallback& callback, int stat) {
  ListingPlan plan;
  plan.stats = {stat};
  return EnumAllWith(plan, callback);
}

int GSMSMS_Generic::EnumMessages(const MessageCallback& callback, int stat) {
  ListingPlan plan;
  plan.stats = {stat};
  plan.captureUserData = true;
  return EnumCurrentWith(plan, callback);
}

// Returns the offset where the last listing prefix begins, or npos, and searches only what was
// added since the previous call. It relies on the text growing at its end between calls.
std::size_t GSMSMS_Generic::ListingScan::LastEntry(std::string_view response) {
  if (response.size() < searched_) Reset();
  // A prefix not found before ends inside what was added.
  const std::size_t overlap = kListPrefix.size() - 1;
  // Goes back five characters, because a prefix split between two reads was not found before:
  // after 100 searched characters the search resumes at 95. nextFrom_ keeps it from finding a
  // known prefix again.
  std::size_t from = std::max(nextFrom_, searched_ > overlap ? searched_ - overlap : 0);
  for (std::size_t at; (at = atresponse::FindAfter(response, kListPrefix, from)) != atresponse::kNoMatch; from = at) {
    lastEntry_ = at - kListPrefix.size();
    nextFrom_ = at;
  }
  searched_ = response.size();
  return lastEntry_;
}

void GSMSMS_Generic::ListingScan::Reset() {
  final_.Reset();
  searched_ = nextFrom_ = walkFrom = 0;
  lastEntry_ = walkedEntry = std::string_view::npos;
}

// CheckResult goes over the text only once the incremental scan has seen a final result, which
// keeps the test after each chunk cheap.
int GSMSMS_Generic::ScannedResult(std::string_view response, ListingScan& scan) {
  return scan.Final(response) != 0 ? CheckResult(response) : 0;
}

int GSMSMS_Generic::IsListComplete(std::string_view response) {
  const atresponse::ResultTexts texts = ResultTexts();
  ListingScan scan(texts);
  return IsListCompleteScanned(response, scan);
}

// An answer counts as complete when it has a final result, or when its last entry decodes and its
// user data length matches. The second case lets ListOnce hand entries on before the phone has
// finished.
int GSMSMS_Generic::IsListCompleteScanned(std::string_view response, ListingScan& scan) {
  if (ScannedResult(response, scan) != 0) return 1;
  const std::size_t last = scan.LastEntry(response);
  if (last == std::string_view::npos) return 0;
  const std::string_view entry = response.substr(last + kListPrefix.size());
  // No entry of a listing is this long: such a one is judged (and refused)
  // once the answer has ended, not decoded again after every read.
  if (entry.size() > kMaxListEntryBytes) return 0;
  RawMessageRecord scratch;
  bool hasHeader = false;
  // The fourth argument asks only for the length check, so testing the same entry after several
  // reads stores nothing in the user data lists.
  return ParseListEntry(entry, scratch, -1) != 0 && ParseUserData(entry, &hasHeader, -1, true, false) != 0 ? 1 : 0;
}

// --- entries, PDUs and user data ---------------------------------------------

int GSMSMS_Generic::ParseEntryWith(std::string_view text, RawMessageRecord& record, int index,
                                   const std::function<bool(std::string_view pdu, RawMessageRecord& record)>& decode) {
  // Reset first, so an entry that fails leaves no data from an earlier one in the record.
  record = RawMessageRecord{};
  // A negative index marks a listing entry, whose header carries its own position. The answer to a
  // single read has none, so there the caller's index is used.
  const std::optional<sms::EntryHeader> header = sms::ParseEntryHeader(text, index < 0);
  if (!header) return 0;
  const int position = index < 0 ? header->index : index;
  // The record holds the position in 16 bits; 65536 would turn into 0 and point to another
  // message.
  if (position < 0 || position > 0xFFFF) return 0;
  record.index = static_cast<std::uint16_t>(position);
  record.status = header->status;
  return decode(header->pdu, record) ? 1 : 0;
}

int GSMSMS_Generic::ParseListEntry(std::string_view text, RawMessageRecord& record, int index) {
  return ParseEntryWith(text, record, index,
                        [this](std::string_view pdu, RawMessageRecord& r) { return DecodePdu(pdu, r) != 0; });
}

int GSMSMS_Generic::DecodePdu(std::string_view pdu, RawMessageRecord& record) {
  // The qualified name reaches the free function. Without it the member would be found first and
  // call itself without end.
  return ::dravinsel::DecodePdu(pdu, record) ? 1 : 0;
}

int GSMSMS_Generic::DecodeStatusReport(std::string_view pdu, RawMessageRecord& record, bool clear) {
  return ::dravinsel::DecodeStatusReport(pdu, record, clear) ? 1 : 0;
}

// The result depends on countOnly: if set, 1 means that the user data has the announced length and
// nothing is stored; if not, the result is 1 even when there is nothing to store.
int GSMSMS_Generic::CaptureEntryUserData(std::string_view text, bool* hasHeader, int mask, bool countOnly,
                                         bool skipStoredUnsent, bool serviceCentrePart) {
  if (hasHeader) *hasHeader = false;
  const std::optional<sms::EntryHeader> header = sms::ParseEntryHeader(text, true);
  if (!header) return countOnly ? 0 : 1;
  const sms::UserDataCapture capture = sms::CaptureUserData(*header, serviceCentrePart);
  if (hasHeader) *hasHeader = capture.hasHeader;
  if (countOnly) return capture.lengthMatches ? 1 : 0;
  // Status 2 is a stored message that has not been sent. For the rest, a known current storage
  // takes precedence over the mask passed in when the list is chosen below.
  if (!capture.hasBlock || (skipStoredUnsent && header->status == 2)) return 1;
  (void)AddUserDataEntry(capture.block, header->index, currentStorage_ > 0 ? currentStorage_ : mask, capture.hasHeader);
  return 1;
}

int GSMSMS_Generic::ParseUserData(std::string_view text, bool* hasHeader, int mask, bool countOnly,
                                  bool skipStoredUnsent) {
  return CaptureEntryUserData(text, hasHeader, mask, countOnly, skipStoredUnsent, true);
}

// Stores a copy of the block that the list owns. A mask other than exactly the SIM or the phone
// memory has no list: nothing is stored and null is returned.
UserDataEntry* GSMSMS_Generic::AddUserDataEntry(const EmsUserData& block, int index, int mask, bool hasHeader) {
  UserDataList* list = mask == sms::kSimStorage ? &simList_ : mask == sms::kPhoneStorage ? &phoneList_ : nullptr;
  if (!list) return nullptr;
  list->push_back(UserDataEntry{std::make_unique<EmsUserData>(block), index, hasHeader});
  return &list->back();
}

const UserDataList* GSMSMS_Generic::GetUserDataList(int mask) {
  if (mask == sms::kSimStorage) return &simList_;
  if (mask == sms::kPhoneStorage) return &phoneList_;
  return nullptr;
}

// -1 empties both lists. Pointers to their entries or blocks are invalid afterwards.
void GSMSMS_Generic::FreeUserDataList(int mask) {
  if (mask == sms::kSimStorage || mask == -1) simList_.clear();
  if (mask == sms::kPhoneStorage || mask == -1) phoneList_.clear();
}

void GSMSMS_Generic::TraceBadPdu() { TraceRes('W', 2, kTraceBadPdu); }

// --- reading one message and status reports ------------------------------------

int GSMSMS_Generic::ReadAnswer(std::string* answer, std::size_t limit, int reads) {
  // Unlike ReadFinalAnswer, this gives up at the first read that brings nothing, which suits
  // answers the phone gives from its own memory.
  for (int i = 0; i < reads; ++i) {
    if (!ReadChunk(*answer)) break;
    const int result = CheckResult(*answer);
    if (result != 0) return result;
    if (answer->size() >= limit) break;
  }
  return CheckResult(*answer);
}

int GSMSMS_Generic::ReadFinalAnswer(std::string* answer) {
  // The network's confirmation of a send can take tens of seconds: a read
  // that brings nothing is one of the reads, not the end, or a message the
  // phone did send would be reported as failed and sent again by the user.
  std::string buffer(kAnswerLimit, '\0');
  const int result = ReadUntilResult(buffer.data(), static_cast<std::uint32_t>(buffer.size()), kAnswerReads);
  // Appending through c_str stops at the first zero byte, so the unused rest of the buffer is not
  // added to the answer.
  answer->append(buffer.c_str());
  return result;
}

// Returns the phone's result, not whether a message was found: it can be 1 with an empty record if
// the answer has no entry or the entry does not decode.
int GSMSMS_Generic::ReadMessage(RawMessageRecord& record, int index) {
  record = RawMessageRecord{};
  const int start = PrepareListing();
  if (start != 1) return start;
  if (index < 0 || Send(plat::Format("+CMGR=%u", static_cast<unsigned>(index)), true) == 0) return 0;
  std::string answer;
  const int result = ReadAnswer(&answer, kAnswerLimit, kAnswerReads);
  const std::size_t at = atresponse::FindAfter(answer, "+CMGR:");
  if (at != atresponse::kNoMatch) {
    if (ParseListEntry(std::string_view(answer).substr(at), record, index) != 0) {
      // Memory 0 stands for unknown, as it is after a selection that GetCurrentStorage has not
      // followed up.
      record.memory = static_cast<std::uint16_t>(currentStorage_ > 0 ? currentStorage_ : 0);
    } else {
      TraceBadPdu();
    }
  }
  return result;
}

// Sends no command: it takes a single chunk of what the phone has reported by itself and returns 0
// if that holds no report that can be decoded.
int GSMSMS_Generic::ReadStatusReport(RawMessageRecord& record) {
  std::string answer;
  if (!ReadChunk(answer)) return 0;
  const std::optional<std::string_view> pdu = sms::StatusReportPdu(answer);
  if (!pdu) return 0;
  return DecodeStatusReport(*pdu, record, true) != 0 ? 1 : 0;
}

// --- sending and writing -----------------------------------------------------------

std::string GSMSMS_Generic::ToDefaultAlphabet(std::string_view text) {
  // The converter sends every character of the alphabet and its extension
  // table ([ \\ ] ^ { | } ~, form feed, the euro sign) as its code or escape
  // pair, as the message's measured length already counts them; a character
  // takes at most two codes, and every character at least one byte.
  const CGSMCharset charset(CGSMCharset::kModeGsm);
  return charset.EncodeFromAnsi(text, 2 * text.size() + 2, true);
}

// A prepared or Unicode text goes to the PDU builder as it is; other text is first turned into
// default alphabet codes. No value is returned if the builder refuses the request.
std::optional<SubmitPdu> GSMSMS_Generic::BuildSubmitPdu(const OutgoingMessage& message) {
  SubmitPduRequest request;
  request.destination = message.destination;
  request.serviceCentre = message.serviceCentre;
  request.prepared = message.prepared;
  request.preparedUdl = message.preparedUdl;
  request.unicode = message.unicode;
  request.validity = message.validity;
  request.reportRequested = message.reportRequested;
  request.messageClass = messageClass_;
  int single = 0;
  GetMaxLength(&single, nullptr, false);
  request.maxSeptets = static_cast<std::size_t>(single);
  GetMaxLength(&single, nullptr, true);
  request.maxOctets = static_cast<std::size_t>(single);
  // In PDU mode the 7-bit user data is always the default alphabet, whatever
  // character set the phone uses for its texts.
  const std::string codes = message.prepared || message.unicode ? std::string() : ToDefaultAlphabet(message.text);
  // This is a view of codes, which therefore has to stay alive until BuildSubmitPdu has returned.
  request.payload = message.prepared || message.unicode ? message.text : std::string_view(codes);
  return ::dravinsel::BuildSubmitPdu(request);
}

// Waits for the ">" after which the phone accepts the message body, for at most three reads. What
// came instead stays in answer, so the caller can read an error from it.
bool GSMSMS_Generic::WaitForPrompt(std::string* answer) {
  for (int i = 0; i < kPromptReads; ++i) {
    char chunk[kResponseBufferSize];
    chunk[0] = '\0';
    if (ReadResponse(chunk, sizeof chunk, true, false) == 0 || chunk[0] == '\0') return false;
    answer->append(chunk);
    if (answer->find('>') != std::string::npos) return true;
    // A final result in place of the prompt means the command is over and no prompt will follow.
    if (CheckResult(*answer) != 0) return false;
  }
  return false;
}

// Carries out one send or write: command, prompt, body, Ctrl-Z, final result. outcome_ tells more
// than the result: NotSent if the command did not get out, Refused on an error or a missing
// prompt, Unknown if the body went out without a clear answer, and Done on success.
int GSMSMS_Generic::SubmitExchange(std::string_view command, std::string_view body, const SubmitPlan& plan,
                                   std::string* answer) {
  outcome_ = SubmitOutcome::NotSent;
  std::optional<ChannelTimeoutScope> slow;
  if (plan.timeoutMs != 0) slow.emplace(*this, plan.timeoutMs);
  if (Send(command, true) == 0) return 0;
  std::string prompt;
  const bool prompted = !plan.waitForPrompt || WaitForPrompt(&prompt);
  bool written = false;
  if (prompted) {
    if (plan.pauseAfterPromptMs != 0) plat::Sleep(plan.pauseAfterPromptMs);
    // Ctrl-Z tells the phone that the text is complete, so it is written only after the body has
    // been written successfully.
    written = WriteBytes(body.data(), static_cast<std::uint32_t>(body.size())) != 0 && WriteBytes(&kCtrlZ, 1) != 0;
  }
  int result = 0;
  if (written) {
    // Set before the answer is read: from here the phone may have sent the message even if no
    // reply arrives, so a failed result alone does not justify sending again.
    outcome_ = SubmitOutcome::Unknown;
    if (plan.pauseAfterCtrlZMs != 0) plat::Sleep(plan.pauseAfterCtrlZMs);
    result = ReadFinalAnswer(answer);
    if (result == 1) outcome_ = SubmitOutcome::Done;
    if (IsError(result)) outcome_ = SubmitOutcome::Refused;
  } else {
    // A prompt that comes late must not take the next command as message text.
    (void)WriteBytes(&kEscape, 1);
    if (plan.pauseAfterFailureMs != 0) plat::Sleep(plan.pauseAfterFailureMs);
    // The prompt text may hold the phone's error. If nothing usable came the result is 0, while
    // outcome_ still becomes Refused.
    result = CheckResult(prompt);
    *answer = prompt;
    outcome_ = SubmitOutcome::Refused;
  }
  if (plan.pauseBeforeReturnMs != 0) plat::Sleep(plan.pauseBeforeReturnMs);
  return result;
}

int GSMSMS_Generic::SubmitInPduMode(std::string_view verb, const OutgoingMessage& message, const SubmitPlan& plan,
                              std::string* answer) {
  // Cleared before the early returns below; a Done left from the previous message would make
  // SendWith treat this one as sent.
  outcome_ = SubmitOutcome::NotSent;
  if (!FormatsOffer(GetSupportedFormats(), 1)) return kCannotSubmit;
  const int format = SetFormat(1);
  if (format != 1) return format;
  const std::optional<SubmitPdu> pdu = BuildSubmitPdu(message);
  if (!pdu) return kCannotSubmit;
  // The command announces the length of the transport PDU in octets, not the number of hexadecimal
  // digits that follow; the service centre part in front is not counted.
  return SubmitExchange(plat::Format("%s=%u", std::string(verb), pdu->tpduLength), pdu->hex, plan, answer);
}

int GSMSMS_Generic::SendWith(const OutgoingMessage& message, const SubmitPlan& plan) {
  std::string answer;
  const int result = SubmitInPduMode("+CMGS", message, plan, &answer);
  // Only a confirmed send updates lastReference_, so after a failure it still holds the earlier
  // reference.
  if (outcome_ == SubmitOutcome::Done) (void)ParseSendAnswer(answer);
  return result;
}

int GSMSMS_Generic::WriteWith(int* index, const OutgoingMessage& message, const SubmitPlan& plan) {
  SetOut(index, -1);
  std::string answer;
  const int result = SubmitInPduMode("+CMGW", message, plan, &answer);
  // The output stays -1 unless the phone both confirmed the write and named a position.
  if (const std::optional<int> at = sms::ParseWriteIndex(answer); at && result == 1) SetOut(index, *at);
  return result;
}

int GSMSMS_Generic::SendMessage(const OutgoingMessage& message) { return SendWith(message, SubmitPlan{}); }

// The phone gets the write delay to store the message, after Ctrl-Z as well as after a failed
// attempt.
int GSMSMS_Generic::WriteMessage(int* index, const OutgoingMessage& message) {
  SubmitPlan plan;
  plan.pauseAfterCtrlZMs = GetWriteDelay();
  plan.pauseAfterFailureMs = GetWriteDelay();
  return WriteWith(index, message, plan);
}

// A prepared message keeps its own flag, since its content is already encoded and must not be
// judged as text.
OutgoingMessage GSMSMS_Generic::WithUnicodeDecided(const OutgoingMessage& message) {
  OutgoingMessage decided = message;
  if (!message.prepared) decided.unicode = NeedsUnicode(message.text) != 0;
  return decided;
}

// Sends or writes in text mode, where the phone builds the PDU itself. The number therefore goes
// into the command in place of a length, and messageClass_ has no effect here.
int GSMSMS_Generic::SubmitText(std::string_view verb, int* index, const OutgoingMessage& message) {
  SetOut(index, -1);
  outcome_ = SubmitOutcome::NotSent;
  if (!FormatsOffer(GetSupportedFormats(), 2)) return kCannotSubmit;
  // The phone stays in text mode afterwards; PrepareListing and SubmitInPduMode each switch back
  // to PDU mode before they rely on it.
  const int format = SetFormat(2);
  if (format != 1) return format;
  const std::string number = atdial::KeepDialChars(message.destination);
  // 145 is the address type of an international number and 129 that of an unknown kind. It is
  // judged from the destination as given, before the filtering.
  const std::string command = plat::Format("%s=\"%s\",%d", std::string(verb), number,
                                           IsInternational(message.destination) != 0 ? 145 : 129);
  // Text mode takes the text in the phone's character set (hexadecimal in UCS2).
  const std::size_t euros = CountEuroSigns(message.text.data(), message.text.size());
  const std::string converted =
      CGSMCharset(GetCharSetCode()).EncodeFromAnsi(message.text, 2 * (euros + message.text.size()) + 2, true);
  std::string answer;
  const int result = SubmitExchange(command, sms::NeutraliseTextBody(converted), SubmitPlan{}, &answer);
  if (outcome_ == SubmitOutcome::Done && verb == "+CMGS") (void)ParseSendAnswer(answer);
  if (const std::optional<int> at = sms::ParseWriteIndex(answer); at && result == 1) SetOut(index, *at);
  return result;
}

// Keeps the low eight bits in lastReference_ and returns the full number: 300 is stored as 44. An
// answer without a reference gives 0, which cannot be told from a real reference of 0.
int GSMSMS_Generic::ParseSendAnswer(std::string_view response) {
  const std::optional<int> reference = sms::ParseSendReference(response);
  lastReference_ = static_cast<std::uint8_t>(reference.value_or(0) & 0xFF);
  return reference.value_or(0);
}

// Sends a message that is already in the phone's memory. With an empty number the command names
// none, and the phone uses the destination stored with the message.
int GSMSMS_Generic::SendStoredMessage(int index, std::string_view number) {
  outcome_ = SubmitOutcome::NotSent;
  if (index < 0) return 2;
  std::string command = plat::Format("+CMSS=%u", static_cast<unsigned>(index));
  if (!number.empty()) {
    const std::string kept = atdial::KeepDialChars(number);
    // A number with nothing to dial must not fall back to the stored destination.
    if (kept.empty()) return 2;
    command += plat::Format(",\"%s\",%u", kept, IsInternational(number) != 0 ? 145u : 129u);
  }
  if (Send(command, true) == 0) return 0;
  // There is no prompt here that could hold the message back: once the command is out, the phone
  // may send it even if the answer gets lost.
  outcome_ = SubmitOutcome::Unknown;
  std::string answer;
  const int result = ReadFinalAnswer(&answer);
  if (result == 1) outcome_ = SubmitOutcome::Done;
  if (IsError(result)) outcome_ = SubmitOutcome::Refused;
  (void)ParseSendAnswer(answer);
  return result;
}

// A negative index is refused with 2, since the unsigned conversion would turn -1 into 4294967295.
int GSMSMS_Generic::DeleteMessage(int index) {
  if (index < 0) return 2;
  return Execute(plat::Format("+CMGD=%u", static_cast<unsigned>(index)));
}

// One message holds 140 octets or 160 septets. A part of a longer one gives 7 octets to its
// header, which leaves 133 octets, and 133 * 8 / 7 = 152 septets.
void GSMSMS_Generic::GetMaxLength(int* single, int* part, bool eightBit) {
  SetOut(single, eightBit ? 140 : 160);
  SetOut(part, eightBit ? 133 : 152);
}

// --- service centre, indication, class, error texts ------------------------------

int GSMSMS_Generic::GetServiceCentreFormats(std::vector<ResponseListItem>* out) {
  std::string value;
  const int result = Query("+CSCA=?", &value, kResponseBufferSize);
  if (result == 1 && out) *out = ParseList(value);
  return result;
}

// The output is cleared first and may stay empty although the result is 1, when the answer does
// not begin with a text.
int GSMSMS_Generic::GetServiceCentre(std::string* out) {
  if (out) out->clear();
  std::string value;
  const int result = Query("+CSCA?", &value, kResponseBufferSize);
  if (result != 1 || !out) return result;
  const std::vector<ResponseListItem> items = ParseList(value);
  if (items.empty() || items[0].type != ResponseListItem::kText) return result;
  const std::string number = Unquote(items[0].text);
  const bool international = items.size() > 1 && items[1].IsNumber() && items[1].number() == 145;
  // Type 145 marks an international number that may come without its plus: "4412" with 145 becomes
  // "+4412", while "+4412" stays as it is.
  if (international && number.find('+') == std::string::npos) out->push_back('+');
  out->append(number);
  return result;
}

int GSMSMS_Generic::SetServiceCentre(std::string_view number) {
  const std::string kept = atdial::KeepDialChars(number);
  // At most 31 characters are accepted; a longer number returns 2 and leaves the phone's setting
  // untouched.
  if (kept.size() >= kMaxServiceCentreDigits) return 2;
  return Execute(plat::Format("+CSCA=\"%s\",%u", kept, IsInternational(number) != 0 ? 145u : 129u));
}

void GSMSMS_Generic::GetSendFlags(int* /*flags*/) {}

// Returns the previous class so that a caller can restore it. Values outside 0 to 3 are stored as
// -1, and the setting applies to each PDU built from then on.
int GSMSMS_Generic::SetMessageClass(int messageClass) {
  const int previous = messageClass_;
  messageClass_ = messageClass >= 0 && messageClass <= 3 ? messageClass : -1;
  return previous;
}

// Every outcome other than success is folded into 0, so the kind of error is lost to the caller.
int GSMSMS_Generic::SetNewMessageIndication(int mode, int mt, int bm, int ds, int bfr) {
  return Execute(plat::Format("+CNMI=%d,%d,%d,%d,%d", mode, mt, bm, ds, bfr)) == 1 ? 1 : 0;
}

int GSMSMS_Generic::UsesMessageReference() { return 0; }

int GSMSMS_Generic::MapErrorCode(int code) {
  // The message service's error number sits in the upper 16 bits: 0x012C0000 is looked up as 300.
  // Only a code without a text of its own goes on to the general mapping.
  if (const std::uint32_t id = sms::CmsErrorTextId(static_cast<std::uint32_t>(code) >> 16); id != 0) return static_cast<int>(id);
  const int text = CATPhoneChannel::MapErrorCode(code);
  return text == 22026 ? static_cast<int>(kTextUnknownSmsError) : text;
}

int GSMSMS_Generic::ExecuteWithTimeout(std::string_view command, std::uint32_t ms) {
  // A named object, because the longer timeout has to last until Execute has returned; a temporary
  // would be gone at the end of this statement.
  ChannelTimeoutScope slow(*this, ms);
  return Execute(command);
}

}  // namespace dravinsel
