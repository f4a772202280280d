/*
 * Reads, writes and searches the phone book with the standard "+CPBS", "+CPBW", "+CPBR" and
 * "+CPBF" commands. Selecting a storage and asking its limits fills the members that later calls
 * lean on: the index range for reading, the text and number lengths for writing and searching.
 * Writes go through EntryCommand, which fits name and number to those limits, and are repeated
 * with a shorter name if the phone finds it too long. Listings all end in ReadListingAnswer, which
 * parses the answer piece by piece, hands each entry to a sink and reads on to the final result.
 */
#include "phonemanager/access/phonebook/GSMPhoneBookGeneric.h"

#include <algorithm>
#include <utility>

#include "connect/app/tracelog/LogClient.h"
#include "phonemanager/access/channel/ATCommandText.h"
#include "phonemanager/access/info/AnswerFields.h"
#include "phonemanager/access/channel/ChannelSyntaxScope.h"
#include "phonemanager/access/info/ChannelTimeoutScope.h"
#include "phonemanager/access/transport/IPortChannel.h"
#include "platform/clock/Clock.h"
#include "platform/text/AnsiLimits.h"
#include "platform/text/Format.h"

namespace dravinsel {
namespace {

constexpr std::string_view kLineEnd = "\r\n";

nuvgprs::CLogClient* GSMPhoneBookGenericLoggerOf(IPortChannel* transport) { return transport ? transport->GetLogger() : nullptr; }

// In the GSM alphabet the Greek capitals are the codes 0x10 to 0x1A and the
// characters of the extension table (the euro sign, brackets ...) begin with
// ESC (0x1B): inside a command line these bytes end it or cancel it on the
// phone. A name that holds one goes in the phone's Unicode set.
bool HasLineControlCodes(std::string_view ansi) {
  // Leaves room for two codes per byte of the name, as a character of the extension table takes
  // ESC and a second code.
  const std::string codes = CGSMCharset(CGSMCharset::kModeGsm).EncodeFromAnsi(ansi, 2 * ansi.size() + 2, false);
  return std::any_of(codes.begin(), codes.end(), [](char c) { return c >= 0x10 && c <= 0x1B; });
}

// The most bytes one character takes on any ANSI page (UTF-8).
constexpr std::size_t kMaxAnsiCharBytes = 4;

// What a caller's buffer of `size` characters (its end included) keeps: the
// limits are the phone's, in characters, so a multi-byte character counts
// one and is never split.
std::string GSMPhoneBookGenericCut(std::string_view text, std::size_t size) { return plat::CutAnsiChars(text, size > 0 ? size - 1 : 0); }

// The channel's item types, for the trace of a field that is not a name.
int ListItemType(const info::AnswerField& field) {
  if (field.IsRange()) return 2;
  if (field.IsText()) return 4;
  if (field.IsGroupEnd()) return 1;
  return 3;
}

}  // namespace

GSMPhoneBook_Generic::GSMPhoneBook_Generic(IPortChannel* transport)
    : CATPhoneChannel(transport), CGSMInfo_Generic(transport) {
  TraceInstantiation("GSMPhoneBook_Generic");
}

// --- storages and limits --------------------------------------------------------

phonebook::StorageTable GSMPhoneBook_Generic::StorageNames() const { return phonebook::kStandardStorages; }

// Bit n of the mask stands for entry n of StorageNames, so storages at positions 0 and 2 give 5. A
// successful answer is kept for the life of the object, even when it is 0; a failed query leaves
// -1 and is asked again next time.
int GSMPhoneBook_Generic::GetStorages() {
  if (storageMask_ != -1) return storageMask_;
  std::string value;
  if (Query("+CPBS=?", &value, kResponseBufferSize) != 1) return -1;
  storageMask_ = 0;
  for (const info::AnswerField& field : info::SplitAnswerFields(value)) {
    if (field.IsGroupEnd()) continue;
    if (!field.IsText()) {
      nuvgprs::LogTraceRes(GSMPhoneBookGenericLoggerOf(transport()), 'W', 2, kTraceMemorySyntax, ListItemType(field));
      continue;
    }
    const std::optional<int> position = phonebook::StoragePosition(field.text, StorageNames());
    if (position) {
      storageMask_ |= 1 << *position;
    } else {
      nuvgprs::LogTraceRes(GSMPhoneBookGenericLoggerOf(transport()), 'D', 2, kTraceUnknownMemory, field.text);
    }
  }
  return storageMask_;
}

// Returns the mask of the current storage. When the query fails or the answer has no name in
// front, the last known mask is returned and both outputs stay -1. A well-formed answer with a
// name the table lacks gives 0, but still delivers its counts.
int GSMPhoneBook_Generic::GetStorage(int* used, int* total) {
  if (used) *used = -1;
  if (total) *total = -1;
  std::string value;
  if (Query("+CPBS?", &value) != 1) return currentStorage_;
  const info::AnswerFields fields = info::SplitAnswerFields(value);
  if (!info::TextAt(fields, 0)) {
    nuvgprs::LogTraceRes(GSMPhoneBookGenericLoggerOf(transport()), 'W', 2, kTraceMemorySyntax, fields.empty() ? 0 : ListItemType(fields[0]));
    return currentStorage_;
  }
  const phonebook::CurrentStorage current = phonebook::CurrentStorageFromValue(value, StorageNames());
  currentStorage_ = 0;
  if (current.position) {
    currentStorage_ = 1 << *current.position;
  } else {
    nuvgprs::LogTraceRes(GSMPhoneBookGenericLoggerOf(transport()), 'D', 2, kTraceUnknownMemory, current.name);
  }
  if (current.used >= 0 && used) *used = current.used;
  if (current.total >= 0 && total) *total = current.total;
  return currentStorage_;
}

// selectedHere_ records only a selection that succeeded. A failure sets it to 0, which keeps
// GetLimits from serving remembered limits for a storage that may not be the current one.
int GSMPhoneBook_Generic::SelectStorage(int mask) {
  const phonebook::StorageTable names = StorageNames();
  const int position = phonebook::StoragePositionOfMask(mask, names.size());
  const int result = Execute(plat::Format("+CPBS=\"%s\"", names[static_cast<std::size_t>(position)]));
  selectedHere_ = result == 1 ? 1 << position : 0;
  return result;
}

// Limits are remembered per storage selected through SelectStorage. A remembered set is still
// copied into the members, because writing and reading work from those and they may hold another
// storage's values. With no known selection the phone is asked each time and nothing is
// remembered.
int GSMPhoneBook_Generic::GetLimits(int* first, int* last, int* textLength, int* numberLength) {
  if (const auto known = knownLimits_.find(selectedHere_); selectedHere_ != 0 && known != knownLimits_.end()) {
    SetLimitMembers(known->second);
    ReportLimits(first, last, textLength, numberLength);
    return 1;
  }
  phonebook::Limits read;
  const int result = QueryLimits("+CPBW=?", first, last, textLength, numberLength, &read);
  if (result == 1 && selectedHere_ != 0) knownLimits_[selectedHere_] = read;
  return result;
}

int GSMPhoneBook_Generic::QueryLimits(std::string_view command, int* first, int* last, int* textLength, int* numberLength,
                                      phonebook::Limits* read) {
  phonebook::Limits limits;
  std::string value;
  const int result = Query(command, &value, kResponseBufferSize);
  if (result == 1) limits = phonebook::LimitsFromValue(value);
  // Done on failure too: the members then take the values of a fresh Limits, not those of the
  // storage asked before.
  SetLimitMembers(limits);
  if (read) *read = limits;
  ReportLimits(first, last, textLength, numberLength);
  return result;
}

void GSMPhoneBook_Generic::SetLimitMembers(const phonebook::Limits& limits) noexcept {
  firstIndex_ = limits.first;
  lastIndex_ = limits.last;
  textLength_ = limits.textLength;
  numberLength_ = limits.numberLength;
}

void GSMPhoneBook_Generic::ReportLimits(int* first, int* last, int* textLength, int* numberLength) const noexcept {
  if (first) *first = firstIndex_;
  if (last) *last = lastIndex_;
  if (textLength) *textLength = textLength_;
  if (numberLength) *numberLength = numberLength_;
}

// Derives the total from the index range, so limits of 1 to 250 give 250, and leaves `used` at -1.
// The return value is the storage mask, not the result of the limits query; a failed query shows
// only as a total of -1.
int GSMPhoneBook_Generic::StorageByLimits(int* used, int* total, std::uint32_t limitsTimeoutMs) {
  if (used) *used = -1;
  int result = 0;
  if (limitsTimeoutMs > 0) {
    // Lasts for the limits query only, so the storage query below runs under the channel's usual
    // time-out.
    ChannelTimeoutScope timeout(*this, limitsTimeoutMs);
    result = GetLimits(nullptr, nullptr, nullptr, nullptr);
  } else {
    result = GetLimits(nullptr, nullptr, nullptr, nullptr);
  }
  if (total) *total = result == 1 ? lastIndex_ - firstIndex_ + 1 : -1;
  // The qualified name runs this class's own version, whatever a derived class puts in its place.
  return GSMPhoneBook_Generic::GetStorage(nullptr, nullptr);
}

// EntryCommand takes the name room for a Unicode set from here. This version gives the same
// textLength_ as for other sets, which EntryCommand reads as no separate Unicode room.
void GSMPhoneBook_Generic::GetTextAndNumberLength(int* textLength, int* numberLength) {
  if (textLength) *textLength = textLength_;
  if (numberLength) *numberLength = numberLength_;
}

int GSMPhoneBook_Generic::IsCpbrAnswerComplete(std::string& buffer) { return phonebook::IsEntryAnswerComplete(buffer); }

int GSMPhoneBook_Generic::ReservedPhoneBookOperation() { return 10; }

// --- character set and texts -------------------------------------------------------

CGSMCharset GSMPhoneBook_Generic::TransferCharSet(bool unicode) {
  // The set returned is the one the phone uses from now on. Callers must encode and decode the
  // whole exchange with it, since the same bytes mean other characters in another set.
  const int best = GetBestCharSet(unicode);
  if (SetCharSetCode(best) == 1) return CGSMCharset(best);
  // The phone kept its own set: texts must travel in that one.
  return CGSMCharset(GetCharSetCode());
}

// `limit` bounds the encoded text, not the characters. Outside UCS2 the result is checked once
// more after encoding: line ends are dropped and a double quote becomes a single one, so the name
// can't close its quotes or end the command early.
std::string GSMPhoneBook_Generic::EncodeQuotable(std::string_view ansi, std::size_t limit, const CGSMCharset& charset) {
  std::string encoded = charset.EncodeName(atcommand::QuoteText(ansi), limit, true);
  if (charset.GetMode() == CGSMCharset::kModeUcs2) return encoded;  // hexadecimal digits only
  // The alphabets keep CR, LF and '"' at their ASCII places; none may stand
  // inside the quotes, whatever the tables made of the text.
  std::string safe;
  safe.reserve(encoded.size());
  for (char c : encoded) {
    if (c == '\r' || c == '\n') continue;
    safe += c == '"' ? '\'' : c;
  }
  return safe;
}

// Reduces the number to its dialling characters before cutting it, so separators don't use up the
// phone's room: with a limit of 20, a number of 24 digits loses its last 4. A negative limit means
// no cut.
std::string GSMPhoneBook_Generic::NumberForWriting(std::string_view number, const CGSMCharset& /*charset*/) {
  std::string kept(number);
  KeepDialChars(kept);
  if (numberLength_ >= 0 && kept.size() > static_cast<std::size_t>(numberLength_)) kept.resize(static_cast<std::size_t>(numberLength_));
  return kept;
}

// Builds the write command in the order the cuts need: first the caller's limit in characters,
// then what the phone's field holds, then the encoding. `binary` tells the caller that the text
// holds a 0xFF byte and must go out by the binary route; `sentChars` tells how many characters
// survived the cuts.
std::string GSMPhoneBook_Generic::EntryCommand(std::string_view number, std::string_view text, int index, int textLength,
                                               const CGSMCharset& charset, bool* binary, std::size_t* sentChars) {
  const std::string kept = NumberForWriting(number, charset);
  // Judged on the number as given, before filtering and cutting.
  const int type = IsInternational(number) ? phonebook::kTypeInternational : phonebook::kTypeNational;
  int unicodeLength = textLength_;
  GetTextAndNumberLength(&unicodeLength, nullptr);
  const bool unicodeSet = IsUnicodeCode(charset.GetMode()) != 0;
  // In a Unicode set the characters the field holds bound the name (below);
  // a model that gives a Unicode room of its own is cut to that too.
  const int limit = !unicodeSet                  ? textLength_
                    : unicodeLength != textLength_ ? 2 * unicodeLength
                                                   : static_cast<int>(kTextBufferBytes - 1);
  // The caller's limit counts characters; a multi-byte one is never split.
  std::string part =
      textLength < 0 ? std::string(text) : plat::CutAnsiChars(text, static_cast<std::size_t>(textLength));
  // What the phone's name field holds in the set in use: cut here, it is a
  // shorter name; left to the phone, it is an entry refused.
  part = plat::CutAnsiChars(part, CGSMCharset::NameCharsKept(part, textLength_, unicodeSet));
  // A limit of 0 or less leaves no room, so the name is sent empty.
  const std::size_t room = std::min<std::size_t>(kTextBufferBytes - 1, limit > 0 ? static_cast<std::size_t>(limit) : 0);
  const std::string encoded = AdjustEncodedName(EncodeQuotable(part, room, charset));
  if (sentChars != nullptr) *sentChars = plat::AnsiCharCount(part);
  *binary = encoded.find('\xFF') != std::string::npos;
  // By the AT standard, a write without a position lets the phone pick a free one.
  if (index < 0) return plat::Format("+CPBW=,\"%s\",%u,\"%s\"", kept, unsigned(type), encoded);
  // By the AT standard, a position alone erases the entry. EraseEntry depends on this form, but a
  // number without dialling characters together with an empty name ends here too.
  if (kept.empty() && encoded.empty()) return plat::Format("+CPBW=%u", unsigned(index));
  return plat::Format("+CPBW=%u,\"%s\",%u,\"%s\"", unsigned(index), kept, unsigned(type), encoded);
}

// Asks for a Unicode set when the caller wishes it or when the name would put line control codes
// into the command.
int GSMPhoneBook_Generic::WriteEntry(std::string_view number, std::string_view text, int index, int textLength,
                                     int unicodeWish) {
  const bool unicode = unicodeWish != 0 || HasLineControlCodes(text);
  return WriteEntryWith(number, text, index, textLength, TransferCharSet(unicode));
}

// Each retry allows one character less than was sent, so the loop must end: a name of 18
// characters is tried with 17, then 16, and at 1 the refusal is returned. Any other result,
// success included, returns at once.
int GSMPhoneBook_Generic::WriteEntryWith(std::string_view number, std::string_view text, int index, int textLength,
                                         const CGSMCharset& charset) {
  int limit = textLength;
  for (;;) {
    bool binary = false;
    std::size_t sent = 0;
    const std::string command = EntryCommand(number, text, index, limit, charset, &binary, &sent);
    const int result = binary ? ExecuteBinary(command, true) : Execute(command);
    // A phone that measures its name field more tightly than its limit
    // said refuses the name as too long: one character less is asked again,
    // so that the entry is written with a shorter name rather than lost.
    if (ErrorNumber(result) != phonebook::kCmeTextTooLong || sent <= 1) return result;
    limit = static_cast<int>(sent) - 1;
    nuvgprs::LogTrace(GSMPhoneBookGenericLoggerOf(transport()), 'W', 2,
                      "Phonebook entry %d: name too long for the phone, written with %d characters", index, limit);
  }
}

// The index must not be negative: EntryCommand would then build the form without a position, which
// writes and doesn't erase.
int GSMPhoneBook_Generic::EraseEntry(int index) { return WriteEntry("", "", index, -1, 0); }

// --- reading ------------------------------------------------------------------------

std::string GSMPhoneBook_Generic::EntryLineValue(std::string_view value) { return std::string(value); }

std::string GSMPhoneBook_Generic::RawNameBytes(std::string_view text) { return std::string(text); }

// Turns the raw fields of a line into an entry in the ANSI page. Under UCS2, a name that
// EightBitNameOfHex recognises is taken from there and skips the set's own decoding, and with it
// the check for lost characters.
std::optional<PhoneBookEntry> GSMPhoneBook_Generic::DecodeEntry(const phonebook::EntryFields& fields,
                                                                const CGSMCharset& charset) {
  PhoneBookEntry entry;
  entry.index = fields.index;
  entry.number =
      phonebook::DeliveredNumber(phonebook::KeptNumber(fields.number), fields.type).substr(0, PhoneBookEntry::kNumberMax);
  const std::string raw = RawNameBytes(fields.text);
  std::optional<std::string> eightBit;
  if (charset.GetMode() == CGSMCharset::kModeUcs2) eightBit = phonebook::EightBitNameOfHex(raw);
  // kTextMax counts characters: a name of as many Chinese characters as
  // Latin ones is kept as long.
  entry.text = plat::CutAnsiChars(
      eightBit ? *eightBit : charset.DecodeToAnsi(raw, kMaxAnsiCharBytes * PhoneBookEntry::kTextMax, true, &entry.lossy),
      PhoneBookEntry::kTextMax);
  return entry;
}

std::optional<PhoneBookEntry> GSMPhoneBook_Generic::DecodeAndNote(const phonebook::EntryFields& fields,
                                                                  const CGSMCharset& charset) {
  std::optional<PhoneBookEntry> entry = DecodeEntry(fields, charset);
  if (entry && entry->lossy) {
    nuvgprs::LogTrace(GSMPhoneBookGenericLoggerOf(transport()), 'W', 2,
                      "Phonebook entry %d: the name holds characters the ANSI page cannot show; it stays on the phone as it is",
                      entry->index);
    // Remembered by text, not by position, so that WasReadLossily can answer for a name wherever
    // the caller holds it.
    lossyNames_.insert(entry->text);
  }
  return entry;
}

bool GSMPhoneBook_Generic::WasReadLossily(std::string_view text) const {
  return !text.empty() && lossyNames_.contains(std::string(text));
}

bool GSMPhoneBook_Generic::NameMayBeDigits(const CGSMCharset& charset) const {
  // Under UCS2 a name is hexadecimal digits, which some phones leave unquoted.
  return NameMayBeNumber() || charset.GetMode() == CGSMCharset::kModeUcs2;
}

void GSMPhoneBook_Generic::TraceBadSyntax() { nuvgprs::LogTraceRes(GSMPhoneBookGenericLoggerOf(transport()), 'D', 2, kTraceBadSyntax); }

// The outputs are emptied first and filled only from an entry at the position asked for. If the
// phone answers but the line doesn't parse or names another position, the result is still 1 and
// both stay empty, so callers must look at the outputs too.
int GSMPhoneBook_Generic::ReadEntry(std::string* number, std::size_t numberSize, std::string* text, std::size_t textSize,
                                    int index) {
  if (number) number->clear();
  if (text) text->clear();
  const CGSMCharset charset = TransferCharSet(true);
  std::string value;
  int result = 0;
  {
    ChannelSyntaxScope fewer(*this, 2);
    result = Query(plat::Format("+CPBR=%u", unsigned(index)), &value, kResponseBufferSize);
  }
  if (result != 1) return result;
  const std::optional<phonebook::EntryFields> fields = phonebook::EntryFromValue(EntryLineValue(value), NameMayBeDigits(charset));
  if (!fields || fields->index != index) {
    TraceBadSyntax();
    return result;
  }
  const std::optional<PhoneBookEntry> entry = DecodeAndNote(*fields, charset);
  if (!entry) return result;
  if (number) *number = GSMPhoneBookGenericCut(entry->number, numberSize);
  if (text) *text = GSMPhoneBookGenericCut(entry->text, textSize);
  if (text && entry->lossy) lossyNames_.insert(*text);  // the form the caller holds
  return result;
}

// A negative bound means the limit member, so the limits must have been read before a caller asks
// for everything. Reversed bounds are swapped: 50 and 10 become 10 to 50.
GSMPhoneBook_Generic::Range GSMPhoneBook_Generic::NormalisedRange(int first, int last) const noexcept {
  Range range{first < 0 ? firstIndex_ : first, last < 0 ? lastIndex_ : last};
  if (range.first > range.last) std::swap(range.first, range.last);
  return range;
}

// Works through the complete lines in `buffer` and leaves an unfinished one there for the next
// read: from a whole line followed by "+CPB", only "+CPB" stays. Returns false only when the sink
// wants no more; `*result` is set once the final line is met.
bool GSMPhoneBook_Generic::ParseCompleteLines(std::string& buffer, std::string_view prefix, const CGSMCharset& charset,
                                              const EntrySink& sink, Listing& listing, std::optional<int>* result) {
  nuvgprs::CLogClient* log = GSMPhoneBookGenericLoggerOf(transport());
  const std::size_t lastEnd = buffer.rfind(kLineEnd);
  if (lastEnd == std::string::npos) return true;
  // A copy of its own, because the repair below may change the text and the line views must point
  // into the repaired form.
  std::string complete = buffer.substr(0, lastEnd + kLineEnd.size());
  buffer.erase(0, lastEnd + kLineEnd.size());
  (void)IsCpbrAnswerComplete(complete);  // repairs names that hold quotes
  std::size_t at = 0;
  while (at < complete.size()) {
    const std::size_t end = complete.find(kLineEnd, at);
    const std::string_view line = std::string_view(complete).substr(at, end - at);
    at = end + kLineEnd.size();
    switch (phonebook::ClassifyListingLine(line, prefix)) {
      case phonebook::ListingLine::Entry: {
        const std::optional<phonebook::EntryFields> fields =
            phonebook::EntryFromValue(EntryLineValue(info::AnswerValue(line)), NameMayBeDigits(charset));
        const std::optional<PhoneBookEntry> entry = fields ? DecodeAndNote(*fields, charset) : std::nullopt;
        if (!entry) {
          TraceBadSyntax();
          nuvgprs::LogTrace(log, 'W', 2, "Phonebook line refused: not an entry (%u bytes)", unsigned(line.size()));
          // Lost and dropped lines weigh differently. A lost line may have been an entry, so even
          // one makes the listing fail at its end; a dropped entry is tolerated until there are
          // more of them than the range has positions.
          ++listing.lost;
          continue;
        }
        if (listing.rangeChecked && (entry->index < listing.range.first || entry->index > listing.range.last)) {
          nuvgprs::LogTrace(log, 'W', 2, "Phonebook entry %d dropped: outside %d-%d", entry->index, listing.range.first,
                            listing.range.last);
          ++listing.dropped;
          continue;
        }
        // The insertion fails for an index already seen, so the first line for a position wins.
        if (!listing.seen.insert(entry->index).second) {
          nuvgprs::LogTrace(log, 'W', 2, "Phonebook entry %d dropped: repeated", entry->index);
          ++listing.dropped;
          continue;
        }
        if (!sink(*entry)) return false;
        continue;
      }
      case phonebook::ListingLine::Final:
        *result = phonebook::FinalResultOfLine(line);
        // Lines behind the final result in the same read are discarded with the copy.
        return true;
      case phonebook::ListingLine::Ignored:
        continue;
      case phonebook::ListingLine::Garbage:
        nuvgprs::LogTrace(log, 'W', 2, "Phonebook line refused: noise or control bytes (%u bytes)", unsigned(line.size()));
        ++listing.lost;
        continue;
    }
  }
  return true;
}

// Reads until the final result, a silent phone, too many bad lines or the overall time bound.
// Entries reach the sink as they arrive, so a failed listing may already have delivered some.
// `listing` is taken by value and serves as the working record of this one read.
int GSMPhoneBook_Generic::ReadListingAnswer(std::string_view prefix, std::size_t limitBytes, const CGSMCharset& charset,
                                            const EntrySink& sink, Listing listing) {
  nuvgprs::CLogClient* log = GSMPhoneBookGenericLoggerOf(transport());
  std::string pending;
  std::vector<char> chunk(std::max<std::size_t>(limitBytes, 2) + 1);
  const std::size_t readSize = chunk.size();
  // Once the caller has had enough, the rest of the answer is still read
  // (and dropped), so that it cannot be taken for the next command's.
  bool stopped = false;
  // Always returns true, so parsing goes on to the final line; the caller's refusal is kept in
  // `stopped`.
  const EntrySink deliver = [&](const PhoneBookEntry& entry) {
    if (!stopped && !sink(entry)) stopped = true;
    return true;
  };
  // The phone has the time-out to begin and 250 ms per position to list; a
  // phone silent for a gap once it has begun has stopped.
  const std::uint64_t started = plat::TickCount64();
  // A time-out of 2500 ms and ten positions allow 5000 ms in all.
  const std::uint64_t bound = std::uint64_t(listing.timeoutMs) + listing.range.count() * kTimeoutPerEntryMs;
  std::optional<ChannelTimeoutScope> gap;  // put back when the read ends
  // Every read is parsed as it comes and the final result ends the listing:
  // left to the line's silence, the last read would wait the read interval.
  ScopedReadsEndWithData atOnce(transport());
  bool skippingLongLine = false;
  std::size_t received = 0;
  while (true) {
    if (!ReadResponse(chunk.data(), static_cast<std::uint32_t>(readSize), false, false)) {
      nuvgprs::LogTrace(log, 'W', 2, "Phonebook read failed: no answer after %u bytes%s", unsigned(received),
                        pending.empty() ? "" : ", a line unfinished");
      return 0;
    }
    std::string_view got(chunk.data());
    received += got.size();
    // Set once, after the first bytes: until then the phone has the full time-out to begin.
    if (!gap) gap.emplace(*this, std::min(listing.timeoutMs, kListingGapMs));
    if (skippingLongLine) {
      const std::size_t end = got.find('\n');
      if (end == std::string_view::npos) {
        got = {};
      } else {
        // What follows the line end belongs to the next line and is kept.
        got.remove_prefix(end + 1);
        skippingLongLine = false;
      }
    }
    pending.append(got);
    std::optional<int> result;
    (void)ParseCompleteLines(pending, prefix, charset, deliver, listing, &result);
    if (result) {
      // A listing the caller broke off returns 0, the same as a failure, even if the phone ended
      // it with OK.
      if (stopped) return 0;
      if (listing.lost > 0) {
        nuvgprs::LogTrace(log, 'W', 2, "Phonebook read incomplete: %d lines refused", listing.lost);
        return 0;
      }
      return *result;
    }
    // The complete lines are already gone from `pending`, so what is left is one unfinished line.
    // It counts as lost, and its remainder is skipped up to the next line feed.
    if (pending.size() > kMaxLineBytes) {
      nuvgprs::LogTrace(log, 'W', 2, "Phonebook line refused: longer than %u bytes", unsigned(kMaxLineBytes));
      ++listing.lost;
      pending.clear();
      skippingLongLine = true;
    }
    // More refused lines than the range has positions: the phone is not
    // listing the storage, whatever it sends.
    const int positions = static_cast<int>(std::min<std::size_t>(listing.range.count(), 1u << 20));
    // With ten positions, ten dropped entries pass and the eleventh ends the read.
    if (listing.dropped > positions) {
      nuvgprs::LogTrace(log, 'W', 2, "Phonebook read failed: %d entries outside the range or repeated", listing.dropped);
      return 0;
    }
    if (listing.lost > positions) {
      nuvgprs::LogTrace(log, 'W', 2, "Phonebook read failed: %d lines refused", listing.lost);
      return 0;
    }
    // Looked at only after a read that brought data; a silent phone is caught by the read's own
    // time-out.
    if (plat::TickCount64() - started > bound) {
      nuvgprs::LogTrace(log, 'W', 2, "Phonebook read failed: no final result within %u ms", unsigned(bound));
      return 0;
    }
  }
}

// Sends the command and reads its answer under one time-out, held to kMaxTimeoutMs. Returns 0 if
// the command can't be sent.
int GSMPhoneBook_Generic::ReadListing(std::string_view command, bool binary, const Range& range, std::uint32_t timeoutMs,
                                      std::string_view prefix, const CGSMCharset& charset, const EntrySink& sink) {
  const std::uint32_t timeout = std::min(timeoutMs, kMaxTimeoutMs);
  ChannelTimeoutScope scope(*this, timeout);
  const int sent = binary ? SendBinary(command, true) : Send(command, true);
  if (!sent) return 0;
  Listing listing;
  listing.range = range;
  listing.timeoutMs = timeout;
  listing.rangeChecked = prefix == "+CPBR:";  // a search lists positions anywhere in the storage
  // Sizes the read buffer at 200 bytes per position, 2000 for ten, but not above kChunkBytes.
  return ReadListingAnswer(prefix, std::min<std::size_t>(range.count() * 200, kChunkBytes), charset, sink, std::move(listing));
}

// The entries found are handed over whatever the result is, so after a failure `entries` may hold
// part of the range; only a result of 1 means a complete listing.
int GSMPhoneBook_Generic::ReadRange(std::vector<PhoneBookEntry>* entries, int first, int last) {
  const Range range = NormalisedRange(first, last);
  if (entries) entries->clear();
  std::vector<PhoneBookEntry> found;
  found.reserve(std::min<std::size_t>(range.count(), 1024));
  const CGSMCharset charset = TransferCharSet(true);
  // Forty positions at 250 ms each give 10 seconds, unless kMaxTimeoutMs is lower.
  const std::uint32_t timeoutMs = static_cast<std::uint32_t>(std::min<std::size_t>(range.count() * kTimeoutPerEntryMs, kMaxTimeoutMs));
  const int result = ReadListing(plat::Format("+CPBR=%u,%u", unsigned(range.first), unsigned(range.last)), false, range,
                                 timeoutMs, "+CPBR:", charset, [&](const PhoneBookEntry& entry) {
                                   // A phone that repeats lines never overfills the array;
                                   // the rest of its answer is still read to the end.
                                   if (found.size() < range.count()) found.push_back(entry);
                                   return true;
                                 });
  if (entries) *entries = std::move(found);
  return result;
}

int GSMPhoneBook_Generic::ReadAll(PhoneBookEntryCallback callback, void* context, int first, int last) {
  const Range range = NormalisedRange(first, last);
  return ReadAllWith(callback, context, range.first, range.last, TransferCharSet(true));
}

// For a caller that has already settled the character set. A null callback accepts every entry, so
// the answer is read and checked without being delivered; a callback that returns 0 gets no
// further entries and makes the result 0.
int GSMPhoneBook_Generic::ReadAllWith(PhoneBookEntryCallback callback, void* context, int first, int last,
                                      const CGSMCharset& charset) {
  const Range range = NormalisedRange(first, last);
  const std::uint32_t timeoutMs = static_cast<std::uint32_t>(std::min<std::size_t>(range.count() * kTimeoutPerEntryMs, kMaxTimeoutMs));
  return ReadListing(plat::Format("+CPBR=%u,%u", unsigned(range.first), unsigned(range.last)), false, range, timeoutMs,
                     "+CPBR:", charset,
                     [&](const PhoneBookEntry& entry) { return callback == nullptr || callback(entry, context) != 0; });
}

// Searches the current storage in the character set already in use, without switching it. The
// limits must have been read before: they cut the search text and bound the number of entries
// kept.
int GSMPhoneBook_Generic::Find(std::string_view text, std::vector<PhoneBookEntry>* entries) {
  if (entries) entries->clear();
  const Range range = NormalisedRange(firstIndex_, lastIndex_);
  const CGSMCharset charset(GetCharSetCode());
  // A text length of 0 or less leaves an empty search text.
  const std::string part = plat::CutAnsiChars(text, textLength_ > 0 ? static_cast<std::size_t>(textLength_) : 0);
  const std::string encoded = EncodeQuotable(part, kTextBufferBytes - 1, charset);
  // The same test as in EntryCommand: a 0xFF byte in the encoded text calls for the binary way of
  // sending.
  const bool binary = encoded.find('\xFF') != std::string::npos;
  std::vector<PhoneBookEntry> found;
  const int result = ReadListing(plat::Format("+CPBF=\"%s\"", encoded), binary, range, kFindTimeoutMs, "+CPBF:", charset,
                                 [&](const PhoneBookEntry& entry) {
                                   if (found.size() < range.count()) found.push_back(entry);
                                   return true;
                                 });
  if (entries) *entries = std::move(found);
  return result;
}

}  // namespace dravinsel
