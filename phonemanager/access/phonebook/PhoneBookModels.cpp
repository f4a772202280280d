/*
 * Adapts the generic phone-book access to single phone models. Small helper classes change one
 * behaviour or a few, such as how a number is coded or a list is read; the model classes combine
 * them with an information class and override the rest. Writes filter and cut the number, encode
 * the name and send +CPBW; list reads settle the character set, send +CPBR and pass decoded
 * entries to the callback. The methods share members, above all the limits, currentStorage_ and
 * inList_, which tells the name and line hooks that a list read is running.
 */
#include "phonemanager/access/phonebook/PhoneBookModels.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "connect/app/tracelog/LogClient.h"
#include "phonemanager/access/channel/ATCommandText.h"
#include "phonemanager/access/info/AnswerFields.h"
#include "phonemanager/access/info/ChannelTimeoutScope.h"
#include "platform/clock/Clock.h"
#include "platform/text/AnsiLimits.h"
#include "platform/text/Format.h"

namespace dravinsel {
namespace {

// Given to PhoneBookStorageByLimits by the two Novatel classes and Voxson that use it; the other
// users of that helper pass 0.
constexpr std::uint32_t kSlowLimitsMs = 10000;
// Working size of a number in characters: longer input is cut to it before filtering and encoding.
constexpr std::size_t kNumberWork = 259;

// True for the life of a scope (the list reads of the classes whose names
// differ in lists only).
class ScopedFlag {
 public:
  // The destructor clears the flag on early returns and exceptions too. It writes false, not the
  // former value, so two scopes on the same flag must not be nested: the inner one would end the
  // outer one's effect.
  explicit ScopedFlag(bool& flag) : flag_(flag) { flag_ = true; }
  ~ScopedFlag() { flag_ = false; }
  ScopedFlag(const ScopedFlag&) = delete;
  ScopedFlag& operator=(const ScopedFlag&) = delete;

 private:
  bool& flag_;
};

// A name cut to the phone's limit in characters (a multi-byte character of
// the ANSI page counts one and is never split); a negative limit keeps all.
std::string PhoneBookModelsCutTo(std::string_view text, int length) {
  return length < 0 ? std::string(text) : plat::CutAnsiChars(text, static_cast<std::size_t>(length));
}

// The cast keeps std::isdigit within its valid range for bytes from 0x80 up. "+" and "," are not
// included; callers that want them add them.
bool IsDialDigit(char c) { return std::isdigit(static_cast<unsigned char>(c)) || c == '*' || c == '#'; }

// GSM codes some phones cannot store: the accented letters become plain ones.
std::string PlainGsmLetters(std::string encoded) {
  // Works on codes, not ANSI letters, so it fits only names already encoded for the GSM alphabet,
  // which is what the two classes using it write with. One code replaces one, so the length stays
  // within a limit applied earlier.
  for (char& c : encoded) {
    switch (static_cast<unsigned char>(c)) {
      case 4:
      case 5: c = 'e'; break;
      case 127: c = 'a'; break;
      case 6: c = 'u'; break;
      case 9: c = 'c'; break;
      default: break;
    }
  }
  return encoded;
}

// The cap is applied in std::size_t, before the cast, so a very long range gives the maximum and
// not a truncated product.
std::uint32_t ListTimeout(std::size_t positions) {
  return static_cast<std::uint32_t>(std::min<std::size_t>(positions * GSMPhoneBook_Generic::kTimeoutPerEntryMs,
                                                          GSMPhoneBook_Generic::kMaxTimeoutMs));
}

}  // namespace

// Every class of the family builds the shared bases when it is the most
// derived object and writes its own trace line after them.
#define NUV_PHONEBOOK_CTOR(Name, Info, ...)                                                            \
  Name::Name(IPortChannel* transport)                                                                  \
      : CATPhoneChannel(transport), CGSMInfo_Generic(transport), GSMPhoneBook_Generic(transport),      \
        Info(transport) __VA_OPT__(, ) __VA_ARGS__ {                                                   \
    TraceInstantiation(#Name);                                                                         \
  }

// --- helpers ----------------------------------------------------------------------------

PhoneBookStorageByLimits::PhoneBookStorageByLimits(IPortChannel* transport, std::uint32_t limitsTimeoutMs)
    : CATPhoneChannel(transport), CGSMInfo_Generic(transport), GSMPhoneBook_Generic(transport),
      limitsTimeoutMs_(limitsTimeoutMs) {}

// The timeout fixed at construction goes with each size query, so a model sets it once in its
// constructor line.
int PhoneBookStorageByLimits::GetStorage(int* used, int* total) { return StorageByLimits(used, total, limitsTimeoutMs_); }

PhoneBookNumbersInCharset::PhoneBookNumbersInCharset(IPortChannel* transport)
    : CATPhoneChannel(transport), CGSMInfo_Generic(transport), GSMPhoneBook_Generic(transport) {}

// Changes the caller's string in place and returns the same string.
std::string& PhoneBookNumbersInCharset::FilterForWriting(std::string& number) { return KeepDialChars(number); }

// Decides for both directions: NumberForWriting encodes and DecodeEntry decodes a number by this
// one answer, so an override keeps the two in step.
bool PhoneBookNumbersInCharset::NumbersCoded(const CGSMCharset& charset) { return IsUnicodeCode(charset.GetMode()) == 1; }

// The order matters. Filtering first keeps blanks and brackets from using up numberLength_, and
// cutting before encoding makes the limit count dial characters: in UCS-2, 20 of them become 80
// hexadecimal digits.
std::string PhoneBookNumbersInCharset::NumberForWriting(std::string_view number, const CGSMCharset& charset) {
  std::string kept(number.substr(0, kNumberWork));
  FilterForWriting(kept);
  kept = PhoneBookModelsCutTo(std::move(kept), numberLength_);
  return NumbersCoded(charset) ? charset.EncodeFromAnsi(kept, kNumberWork, true) : kept;
}

std::optional<PhoneBookEntry> PhoneBookNumbersInCharset::DecodeEntry(const phonebook::EntryFields& fields,
                                                                     const CGSMCharset& charset) {
  // Only the number is replaced in this copy; the text stays coded and is passed on with the same
  // charset.
  phonebook::EntryFields decoded = fields;
  // The "+" rule looks at the number as decoded, so a coded "+49..." never
  // becomes "++49...".
  if (NumbersCoded(charset)) decoded.number = charset.DecodeToAnsi(fields.number, 128, true);
  return GSMPhoneBook_Generic::DecodeEntry(decoded, charset);
}

PhoneBookFilteredNumbers::PhoneBookFilteredNumbers(IPortChannel* transport)
    : CATPhoneChannel(transport), CGSMInfo_Generic(transport), GSMPhoneBook_Generic(transport),
      PhoneBookNumbersInCharset(transport) {}

// A phone that gives no version is treated like one below 3: the result must be 1 as well as the
// number high enough.
bool PhoneBookFilteredNumbers::VersionAtLeast3() {
  float version = -1.0F;
  return ObjectStoreVersion(&version) == 1 && version >= 3.0F;
}

// The version is asked once, before the erase, and not for each character. "+49,12p3" becomes
// "49,123" below version 3 and "+49,123" from version 3 on.
std::string& PhoneBookFilteredNumbers::FilterNumber(std::string& number) {
  const bool plus = VersionAtLeast3();
  std::erase_if(number, [plus](char c) { return !(IsDialDigit(c) || c == ',' || (plus && c == '+')); });
  return number;
}

// namePrefix is the number of leading bytes a name carries in lists only: the GC8x class passes 2,
// the other classes of this group 0.
PhoneBookEricssonList::PhoneBookEricssonList(IPortChannel* transport, std::size_t namePrefix)
    : CATPhoneChannel(transport), CGSMInfo_Generic(transport), GSMPhoneBook_Generic(transport),
      PhoneBookStorageByLimits(transport, 0), namePrefix_(namePrefix) {}

// The prefix is dropped only while ReadAll has inList_ set; at other times the text passes whole.
// std::min is needed because substr throws when the start lies behind the end, as with a one-byte
// name and a prefix of 2.
std::string PhoneBookEricssonList::RawNameBytes(std::string_view text) {
  return std::string(inList_ ? text.substr(std::min(namePrefix_, text.size())) : text);
}

// Reads in rounds, since the phone may end a list before the range is done. If 1 to 100 is asked
// and the last entry of the answer is 40, the next command asks for 41 to 100. A send that fails,
// an answer of 0 and a stop by the callback all give 0; otherwise the result of the last round is
// returned.
int PhoneBookEricssonList::ReadAll(PhoneBookEntryCallback callback, void* context, int first, int last) {
  const Range range = NormalisedRange(first, last);
  const CGSMCharset charset = TransferCharSet(true);
  ChannelTimeoutScope timeout(*this, ListTimeout(range.count()));
  // Covers all rounds, so the name prefix is stripped in the later answers as well.
  ScopedFlag list(inList_);
  int delivered = 0;  // the index of the last entry handed over
  bool stopped = false;
  for (int from = range.first;;) {
    if (!Send(plat::Format("+CPBR=%u,%u", unsigned(from), unsigned(range.last)), true)) return 0;
    bool arrived = false;
    Listing listing;
    // The listing's range moves on with each round, while its timeout stays that of the whole
    // range.
    listing.range = {from, range.last};
    listing.timeoutMs = ListTimeout(range.count());
    const int result = ReadListingAnswer("+CPBR:", range.count() * 200, charset, [&](const PhoneBookEntry& entry) {
      arrived = true;
      delivered = entry.index;
      // The lambda's false ends the answer being read, and stopped carries the wish out to the
      // loop, so no further round is sent.
      if (callback && callback(entry, context) == 0) stopped = true;
      return !stopped;
    }, std::move(listing));
    if (stopped || result == 0) return 0;
    // The phone ended its list early: ask again behind the last entry, as
    // long as each answer brings the read further.
    if (!arrived || delivered >= range.last || delivered < from) return result;
    from = delivered + 1;
  }
}

PhoneBookNormalisedNumbers::PhoneBookNormalisedNumbers(IPortChannel* transport)
    : CATPhoneChannel(transport), CGSMInfo_Generic(transport), GSMPhoneBook_Generic(transport) {}

// The charset is not used, so the number goes out uncoded. Normalising comes before the cut, so
// that numberLength_ applies to the form that is sent.
std::string PhoneBookNormalisedNumbers::NumberForWriting(std::string_view number, const CGSMCharset& /*charset*/) {
  std::string kept(number);
  NormaliseNumber(kept);
  return PhoneBookModelsCutTo(std::move(kept), numberLength_);
}

// --- MARVO ------------------------------------------------------------------------------

NUV_PHONEBOOK_CTOR(GSMPhoneBook_MARVO_M01, GSMInfo_MARVO_M01, PhoneBookFilteredNumbers(transport))
NUV_PHONEBOOK_CTOR(GSMPhoneBook_MARVO_M02, GSMInfo_MARVO_M02, PhoneBookNumbersInCharset(transport))
NUV_PHONEBOOK_CTOR(GSMPhoneBook_MARVO_M03, GSMInfo_MARVO_M01)
NUV_PHONEBOOK_CTOR(GSMPhoneBook_MARVO_M04, GSMInfo_MARVO_M04, PhoneBookFilteredNumbers(transport))
NUV_PHONEBOOK_CTOR(GSMPhoneBook_MARVO_M06, GSMInfo_MARVO_M06, PhoneBookNumbersInCharset(transport))

int GSMPhoneBook_MARVO_M03::GetLimits(int* first, int* last, int* textLength, int* numberLength) {
  // The nulls keep the generic method from handing out limits before the members are adjusted
  // below; ReportLimits then gives the caller the adjusted ones.
  const int result = GSMPhoneBook_Generic::GetLimits(nullptr, nullptr, nullptr, nullptr);
  numberLength_ = phonebook::Limits{}.numberLength;
  if (GetCharSetCode() == info::kCharSetUcs2) --textLength_;
  ReportLimits(first, last, textLength, numberLength);
  return result;
}

// From version 3 on numbers are plain even in a Unicode character set. The version is asked only
// when the base class says the numbers would be coded.
bool GSMPhoneBook_MARVO_M04::NumbersCoded(const CGSMCharset& charset) {
  return PhoneBookNumbersInCharset::NumbersCoded(charset) && !VersionAtLeast3();
}

int GSMPhoneBook_MARVO_M04::GetStorage(int* used, int* total) {
  const int result = GSMPhoneBook_Generic::GetStorage(used, total);
  // Only the two counts are replaced; the return value remains that of the generic query, so the
  // caller still learns the selected storage.
  if (currentStorage_ == phonebook::kStoragePhone && ObjectStoreVersion(nullptr) == 1) {
    // The phone memory of these phones is the object store, not a phone book.
    if (used) *used = 0;
    if (total) *total = 0;
  }
  return result;
}

int GSMPhoneBook_MARVO_M04::GetLimits(int* first, int* last, int* textLength, int* numberLength) {
  // Goes by currentStorage_ as it stands and does not ask the phone which storage is selected.
  if (ObjectStoreVersion(nullptr) != 1 || currentStorage_ != phonebook::kStoragePhone) {
    return GSMPhoneBook_Generic::GetLimits(first, last, textLength, numberLength);
  }
  // In member order: first and last position 0, text and number length 160, and the range marked
  // as read. No limits command is sent for the object store.
  SetLimitMembers({0, 0, 160, 160, true});
  ReportLimits(first, last, textLength, numberLength);
  return 1;
}

// The total comes from the position range: 1 to 250 gives 250 - 1 + 1 = 250. The used count is not
// known this way and is reported as -1, as is the total when the limits cannot be read.
int GSMPhoneBook_MARVO_M06::GetStorage(int* used, int* total) {
  if (used) *used = -1;
  const int result = GetLimits(nullptr, nullptr, nullptr, nullptr);
  if (total) *total = result == 1 ? lastIndex_ - firstIndex_ + 1 : -1;
  return currentStorage_;
}

int GSMPhoneBook_MARVO_M06::SelectStorage(int mask) {
  // GetStorage of this class returns this member without asking the phone, so the selection has to
  // be noted here.
  currentStorage_ = mask;
  return GSMPhoneBook_Generic::SelectStorage(mask);
}

// --- Kaldrun ------------------------------------------------------------------------------

NUV_PHONEBOOK_CTOR(GSMPhoneBook_Kaldrun, GSMInfo_Kaldrun)
NUV_PHONEBOOK_CTOR(GSMPhoneBook_Kaldrun_K04, GSMInfo_Kaldrun, GSMPhoneBook_Kaldrun(transport))

void GSMPhoneBook_Kaldrun::GetTextAndNumberLength(int* textLength, int* /*numberLength*/) {
  // Converts a length in 7-bit characters to 16-bit ones: 14 * 7 = 98 bits hold 6 whole units.
  // Multiplying first matters, as 7 / 16 alone is 0 in integers. The number length is left as the
  // caller set it.
  if (textLength) *textLength = textLength_ * 7 / 16;
}

// --- the Ericsson list and the "limits" group ------------------------------------------------

NUV_PHONEBOOK_CTOR(GSMPhoneBook_ERICSSONT39, GSMInfo_ERICSSONT39, PhoneBookEricssonList(transport, 0))
NUV_PHONEBOOK_CTOR(GSMPhoneBook_ERICSSONT300, GSMInfo_ERICSSONT300, PhoneBookEricssonList(transport, 0))
NUV_PHONEBOOK_CTOR(GSMPhoneBook_ERICSSONP800, GSMInfo_ERICSSONP800, PhoneBookEricssonList(transport, 0))
NUV_PHONEBOOK_CTOR(GSMPhoneBook_ERICSSONGC7x, GSMInfo_ERICSSONGC7x, PhoneBookEricssonList(transport, 0))
NUV_PHONEBOOK_CTOR(GSMPhoneBook_ERICSSONGC8x, GSMInfo_ERICSSONGC8x, PhoneBookEricssonList(transport, 2))

NUV_PHONEBOOK_CTOR(GSMPhoneBook_ERICSSONSH888, GSMInfo_EricssonT18, PhoneBookStorageByLimits(transport, 0))
NUV_PHONEBOOK_CTOR(GSMPhoneBook_ERICSSONT610, GSMInfo_ERICSSONT610, PhoneBookStorageByLimits(transport, 0))
NUV_PHONEBOOK_CTOR(GSMPhoneBook_ERICSSONZ1010, GSMInfo_ERICSSONZ1010, PhoneBookStorageByLimits(transport, 0))
NUV_PHONEBOOK_CTOR(GSMPhoneBook_TRIUM, GSMInfo_TRIUM, PhoneBookStorageByLimits(transport, 0))
NUV_PHONEBOOK_CTOR(GSMPhoneBook_LEGEND, GSMInfo_LEGEND, PhoneBookStorageByLimits(transport, 0))
NUV_PHONEBOOK_CTOR(GSMPhoneBook_TOSHIBATS21i, GSMInfo_TOSHIBATS21i, PhoneBookStorageByLimits(transport, 0))
NUV_PHONEBOOK_CTOR(GSMPhoneBook_SHARP, GSMInfo_SHARP, PhoneBookStorageByLimits(transport, 0))
NUV_PHONEBOOK_CTOR(GSMPhoneBook_MORLAKL3, CGSMInfo_MORLAKL3, PhoneBookStorageByLimits(transport, 0))
NUV_PHONEBOOK_CTOR(GSMPhoneBook_Novatel, GSMInfo_Novatel, PhoneBookStorageByLimits(transport, kSlowLimitsMs))
NUV_PHONEBOOK_CTOR(GSMPhoneBook_NovatelU630, GSMInfo_NovatelU630, PhoneBookStorageByLimits(transport, kSlowLimitsMs))
NUV_PHONEBOOK_CTOR(GSMPhoneBook_Voxson, GSMInfo_Voxson, PhoneBookStorageByLimits(transport, kSlowLimitsMs))

// --- Nokia, Alcatel ----------------------------------------------------------------------------

NUV_PHONEBOOK_CTOR(GSMPhoneBook_NOKIA6100, GSMInfo_NOKIA6100, PhoneBookNormalisedNumbers(transport))
NUV_PHONEBOOK_CTOR(GSMPhoneBook_NOKIA8210, GSMInfo_NOKIA8310, PhoneBookNormalisedNumbers(transport))
NUV_PHONEBOOK_CTOR(GSMPhoneBook_ALCATEL500, GSMInfo_ALCATEL500)

int GSMPhoneBook_ALCATEL500::ReadAll(PhoneBookEntryCallback callback, void* context, int first, int last) {
  // Asks for one position per command instead of a range. A position whose command cannot be sent
  // is skipped, and the result is that of the last position read, or 0 when none was.
  const Range range = NormalisedRange(first, last);
  const CGSMCharset charset = TransferCharSet(true);
  ChannelTimeoutScope timeout(*this, ListTimeout(range.count()));
  int result = 0;
  for (int position = range.first; position <= range.last; ++position) {
    if (!Send(plat::Format("+CPBR=%u", unsigned(position)), true)) continue;  // skipped
    // A callback answer of 0 ends this position only.
    Listing listing;
    // Both ends are the same position, so the listing expects just the entry asked for.
    listing.range = {position, position};
    listing.timeoutMs = ListTimeout(range.count());
    result = ReadListingAnswer("+CPBR:", kChunkBytes, charset, [&](const PhoneBookEntry& entry) {
      return callback == nullptr || callback(entry, context) != 0;
    }, std::move(listing));
  }
  return result;
}

// --- Wavecom CDMA ----------------------------------------------------------------------------

NUV_PHONEBOOK_CTOR(GSMPhoneBook_WavecomCDMA, GSMInfo_WavecomCDMA)

int GSMPhoneBook_WavecomCDMA::GetLimits(int* first, int* last, int* textLength, int* numberLength) {
  // This model reports its limits to +CPBU? and not to the +CPBW=? test command.
  return QueryLimits("+CPBU?", first, last, textLength, numberLength);
}

void GSMPhoneBook_WavecomCDMA::GetTextAndNumberLength(int* textLength, int* /*numberLength*/) {
  // A Unicode name has room for 5 units here; WriteEntry doubles this to 10 characters when it
  // cuts one.
  if (textLength) *textLength = 5;
}

int GSMPhoneBook_WavecomCDMA::WriteEntry(std::string_view number, std::string_view text, int index, int textLength,
                                         int unicodeWish) {
  // No character set is chosen: a Unicode name goes as "80" and UCS2 digits.
  const std::string kept = NumberForWriting(number.substr(0, kNumberWork), CGSMCharset(CGSMCharset::kModeGsm));
  // The type is taken from the number as given, not from kept, because filtering may have changed
  // its beginning.
  const int type = IsInternational(number) ? phonebook::kTypeInternational : phonebook::kTypeNational;
  const std::string part = PhoneBookModelsCutTo(text, textLength);
  std::string name;
  if (unicodeWish) {
    int unicodeLength = 0;
    GetTextAndNumberLength(&unicodeLength, nullptr);
    // The cut is made on characters, before encoding: 10 of them give 40 hexadecimal digits behind
    // the "80". DecodeEntry looks for the same two characters to know a coded name.
    const std::string cut = PhoneBookModelsCutTo(part, 2 * unicodeLength);
    name = "80" + CGSMCharset(CGSMCharset::kModeUcs2).EncodeName(cut, kTextBufferBytes - 3, true);
  } else {
    // Quoting can change the length, so the name is cut to textLength_ after it.
    name = PhoneBookModelsCutTo(atcommand::QuoteText(part), textLength_);
  }
  // Without an index the position is left out and the phone picks a free one. This test comes
  // first because the erase form below needs an index.
  if (index < 0) return Execute(plat::Format("+CPBW=,\"%s\",%u,\"%s\"", kept, unsigned(type), name));
  // +CPBW with an index alone erases that entry. It is used only when both the filtered number and
  // the text are empty.
  if (kept.empty() && text.empty()) return Execute(plat::Format("+CPBW=%u", unsigned(index)));
  return Execute(plat::Format("+CPBW=%u,\"%s\",%u,\"%s\"", unsigned(index), kept, unsigned(type), name));
}

std::optional<PhoneBookEntry> GSMPhoneBook_WavecomCDMA::DecodeEntry(const phonebook::EntryFields& fields,
                                                                    const CGSMCharset& /*charset*/) {
  PhoneBookEntry entry;
  entry.index = fields.index;
  // The cut comes last, so a "+" added by DeliveredNumber counts towards the 31 characters.
  entry.number =
      phonebook::DeliveredNumber(phonebook::KeptNumber(fields.number), fields.type).substr(0, PhoneBookEntry::kNumberMax);
  // The mark is skipped before decoding. Only this branch can set lossy, since a plain name is
  // copied without conversion.
  entry.text = fields.text.starts_with("80")
                   ? PhoneBookModelsCutTo(CGSMCharset(CGSMCharset::kModeUcs2)
                               .DecodeToAnsi(fields.text.substr(2), 4 * PhoneBookEntry::kTextMax, true, &entry.lossy),
                           static_cast<int>(PhoneBookEntry::kTextMax))
                   : PhoneBookModelsCutTo(fields.text, static_cast<int>(PhoneBookEntry::kTextMax));
  return entry;
}

int GSMPhoneBook_WavecomCDMA::ReadAll(PhoneBookEntryCallback callback, void* context, int first, int last) {
  // The charset is fixed, as in WriteEntry, and none is selected on the phone; coded names are
  // found by their "80" instead.
  return ReadAllWith(callback, context, first, last, CGSMCharset(CGSMCharset::kModeGsm));
}

// --- Zentax, Motorola, Mobicom -------------------------------------------------------------------

NUV_PHONEBOOK_CTOR(GSMPhoneBook_Zentax, GSMInfo_Zentax)

std::string GSMPhoneBook_Zentax::RawNameBytes(std::string_view text) {
  // In lists the first two bytes of a name are not part of it. std::min keeps substr from throwing
  // on a name of one byte or none.
  return std::string(inList_ ? text.substr(std::min<std::size_t>(2, text.size())) : text);
}

int GSMPhoneBook_Zentax::ReadAll(PhoneBookEntryCallback callback, void* context, int first, int last) {
  // The flag must stay set while the generic read runs, because RawNameBytes strips the two bytes
  // only then.
  ScopedFlag list(inList_);
  return GSMPhoneBook_Generic::ReadAll(callback, context, first, last);
}

NUV_PHONEBOOK_CTOR(GSMPhoneBook_MOTOROLAV300, GSMInfo_MOTOROLAV300, PhoneBookStorageByLimits(transport, 0))

int GSMPhoneBook_MOTOROLAV300::ReadAll(PhoneBookEntryCallback callback, void* context, int first, int last) {
  // Switches on the quoting in EntryLineValue for the time of the list read.
  ScopedFlag list(inList_);
  return GSMPhoneBook_Generic::ReadAll(callback, context, first, last);
}

std::string GSMPhoneBook_MOTOROLAV300::EntryLineValue(std::string_view value) {
  if (!inList_) return std::string(value);
  // The name comes without quotes: quote what stands behind the third comma.
  std::size_t at = 0;
  // 5,"123",129,Bob becomes 5,"123",129,"Bob". Counting stops at the third comma, so commas in the
  // name land inside the quotes; a line with fewer commas is returned as it came.
  for (int commas = 0; commas < 3; ++commas) {
    at = value.find(',', at);
    if (at == std::string_view::npos) return std::string(value);
    ++at;
  }
  return std::string(value.substr(0, at)) + "\"" + std::string(value.substr(at)) + "\"";
}

int GSMPhoneBook_MOTOROLAV300::IsCpbrAnswerComplete(std::string& buffer) {
  // A whole line has two quotes here, those of the number, as the name comes bare. A bare name may
  // consist of digits, so a number is accepted in its place.
  return phonebook::IsEntryAnswerComplete(buffer, "+CPBR:", {true, 2, true, true, false});
}

NUV_PHONEBOOK_CTOR(GSMPhoneBook_MOTOROLAA835, GSMInfo_MOTOROLAA835, PhoneBookStorageByLimits(transport, 0))

int GSMPhoneBook_MOTOROLAA835::IsCpbrAnswerComplete(std::string& buffer) {
  // With quote counting off, a line is judged once its line end has arrived and its fields parse;
  // the quote count of 4 has no effect then.
  return phonebook::IsEntryAnswerComplete(buffer, "+CPBR:", {false, 4, false, true});
}

std::string& GSMPhoneBook_MOTOROLAA835::KeepDialChars(std::string& number) {
  // Stricter than the usual set: pauses and letters go too, so "+49,12p3" becomes "+49123".
  std::erase_if(number, [](char c) { return !(IsDialDigit(c) || c == '+'); });
  return number;
}

NUV_PHONEBOOK_CTOR(GSMPhoneBook_Mobicom, GSMInfo_Mobicom, PhoneBookStorageByLimits(transport, 0))

int GSMPhoneBook_Mobicom::SelectStorage(int /*mask*/) { return Execute("+CPBS=SM"); }

int GSMPhoneBook_Mobicom::GetLimits(int* first, int* last, int* textLength, int* numberLength) {
  // No command is sent. The members get the defaults, positions 1 to 10, text 14 and number 20,
  // and the call reports success.
  SetLimitMembers(phonebook::Limits{});
  ReportLimits(first, last, textLength, numberLength);
  return 1;
}

// --- Samsung, LG ------------------------------------------------------------------------------------

NUV_PHONEBOOK_CTOR(GSMPhoneBook_Samsung, GSMInfo_Samsung)
NUV_PHONEBOOK_CTOR(GSMPhoneBook_SamsungE310, GSMInfo_Samsung)

int GSMPhoneBook_SamsungE310::GetLimits(int* first, int* last, int* textLength, int* numberLength) {
  // The +CPBR=? answer has no list of number types, a form LimitsFromValue reads as well.
  return QueryLimits("+CPBR=?", first, last, textLength, numberLength);
}

int GSMPhoneBook_SamsungE310::WriteEntry(std::string_view number, std::string_view text, int index, int textLength,
                                         int /*unicodeWish*/) {
  (void)SetCharSetCode(info::kCharSetUtf8);
  // Matches the set just selected on the phone; the two must name the same coding or names are
  // stored wrongly.
  const CGSMCharset charset(CGSMCharset::kModeUtf8);
  bool binary = false;
  std::string command = EntryCommand(number, text, index, textLength, charset, &binary);
  // The full form carries a fifth field on this phone.
  const bool full = index >= 0 && command.find(',') != std::string::npos;
  // A command that has an index but no comma carries the index alone and must stay that way, and
  // one without an index gets no extra field either.
  if (full) command += ",0";
  return Execute(command);
}

int GSMPhoneBook_SamsungE310::ReadAll(PhoneBookEntryCallback callback, void* context, int first, int last) {
  (void)SetCharSetCode(info::kCharSetUtf8);
  // Reads with the coding WriteEntry uses, so names come back as they were written.
  return ReadAllWith(callback, context, first, last, CGSMCharset(CGSMCharset::kModeUtf8));
}

NUV_PHONEBOOK_CTOR(GSMPhoneBook_SamsungD500, GSMInfo_SamsungD500)

int GSMPhoneBook_SamsungD500::GetStorages() {
  // The mask is not asked from the phone: "SM" and "ME" give 1 | 2 = 3, set once and kept in
  // storageMask_.
  if (storageMask_ == -1) storageMask_ = phonebook::kStorageSim | phonebook::kStoragePhone;
  return storageMask_;
}

int GSMPhoneBook_SamsungD500::GetLimits(int* first, int* last, int* textLength, int* numberLength) {
  phonebook::Limits read;
  const int result = QueryLimits("+CPBW=?", nullptr, nullptr, nullptr, nullptr, &read);
  // When the phone answers but names no range, the storage's total serves as the last position: a
  // total of 200 makes it 200. A total that is missing or 0 leaves lastIndex_ alone.
  if (result == 1 && !read.hadRange) {
    int total = -1;
    (void)GetStorage(nullptr, &total);
    if (total > 0) lastIndex_ = total;
  }
  ReportLimits(first, last, textLength, numberLength);
  return result;
}

int GSMPhoneBook_SamsungD500::WriteEntry(std::string_view number, std::string_view text, int index, int textLength,
                                         int /*unicodeWish*/) {
  (void)SetCharSetCode(info::kCharSetGsm);
  // Names are written in the GSM alphabet although ReadAll of this class uses UTF-8, so each
  // method selects its own set before it starts.
  return WriteEntryWith(number, text, index, textLength, CGSMCharset(CGSMCharset::kModeGsm));
}

std::string GSMPhoneBook_SamsungD500::AdjustEncodedName(std::string encoded) { return PlainGsmLetters(std::move(encoded)); }

int GSMPhoneBook_SamsungD500::IsCpbrAnswerComplete(std::string& buffer) {
  // Lines with more than four quotes are not repaired but count as incomplete, and whole quoted
  // fields make no exception.
  return phonebook::IsEntryAnswerComplete(buffer, "+CPBR:", {true, 4, false, false, false});
}

int GSMPhoneBook_SamsungD500::ReadAll(PhoneBookEntryCallback callback, void* context, int first, int last) {
  const Range range = NormalisedRange(first, last);
  (void)SetCharSetCode(info::kCharSetUtf8);
  const CGSMCharset charset(CGSMCharset::kModeUtf8);
  int used = -1;
  (void)GetStorage(&used, nullptr);
  (void)SetTimeout(kReadTimeoutMs);
  int result = 0;
  unsigned answered = 0;  // positions answered OK; an unknown count (-1) bounds nothing
  // Ends at the last position or as soon as as many positions have answered OK as the storage says
  // are used, which spares asking for the empty rest. A used count of 0 sends no read at all.
  for (int position = range.first; position <= range.last && answered < static_cast<unsigned>(used); ++position) {
    int sent = 0;
    // Up to three tries per position with a pause after each failure; a position that still fails
    // is skipped and the read goes on. Inside the loop nothing returns, so the timeout set behind
    // it is reached.
    for (int attempt = 0; attempt < 3 && !sent; ++attempt) {
      sent = Send(plat::Format("+CPBR=%u", unsigned(position)), true);
      if (!sent) {
        plat::Sleep(kRetryPauseMs);
        nuvgprs::LogTrace(transport() ? transport()->GetLogger() : nullptr, 'D', 2, "Retry Cmd");
      }
    }
    if (!sent) continue;
    char answer[400];
    if (!ReadResponse(answer, sizeof answer, false, true)) continue;
    const std::string_view text(answer);
    result = CheckResult(text);
    // Counted before the entry is parsed, so a position that answers OK with a line that cannot be
    // read still counts.
    if (result == 1) ++answered;
    const std::size_t line = text.find("+CPBR:");
    if (line == std::string_view::npos) continue;
    const std::string value = EntryLineValue(info::AnswerValue(text.substr(line)));
    const info::AnswerFields fields = info::SplitAnswerFields(value);
    std::optional<phonebook::EntryFields> entry = phonebook::EntryFromValue(value);
    if (!entry) {
      TraceBadSyntax();
      continue;
    }
    // A fifth field is a further piece of the name on this phone: with "Bob" and 7 the text
    // becomes "Bob7". It is joined before decoding, so both pieces go through the charset
    // together.
    if (fields.size() > 4) entry->text += fields[4].IsNumber() ? std::to_string(fields[4].number) : fields[4].text;
    const std::optional<PhoneBookEntry> decoded = DecodeAndNote(*entry, charset);
    if (decoded && callback) (void)callback(*decoded, context);  // a 0 ends this position only
  }
  (void)SetTimeout(kAfterReadTimeoutMs);
  return result;
}

NUV_PHONEBOOK_CTOR(GSMPhoneBook_LG_F2400, GSMInfo_LG_F2400, PhoneBookStorageByLimits(transport, 0))

int GSMPhoneBook_LG_F2400::WriteEntry(std::string_view number, std::string_view text, int index, int textLength,
                                      int /*unicodeWish*/) {
  (void)SetCharSetCode(info::kCharSetGsm);
  // Uses the GSM set just selected, which PlainGsmLetters needs, as it replaces GSM codes.
  return WriteEntryWith(number, text, index, textLength, CGSMCharset(CGSMCharset::kModeGsm));
}

std::string GSMPhoneBook_LG_F2400::AdjustEncodedName(std::string encoded) { return PlainGsmLetters(std::move(encoded)); }

std::string GSMPhoneBook_LG_F2400::RawNameBytes(std::string_view text) {
  std::string bytes(text);
  if (inList_) {
    // Clears the top bit, so 0xC1 becomes 0x41, an "A". This is done in lists only and for the
    // first 128 bytes at most.
    for (std::size_t i = 0; i < bytes.size() && i < 128; ++i) bytes[i] = static_cast<char>(bytes[i] & 0x7F);
  }
  return bytes;
}

int GSMPhoneBook_LG_F2400::ReadAll(PhoneBookEntryCallback callback, void* context, int first, int last) {
  // Has to outlive the read below, since RawNameBytes clears the top bits only while the flag is
  // set.
  ScopedFlag list(inList_);
  (void)SetCharSetCode(info::kCharSetGsm);
  return ReadAllWith(callback, context, first, last, CGSMCharset(CGSMCharset::kModeGsm));
}

// --- Capitel --------------------------------------------------------------------------------------

NUV_PHONEBOOK_CTOR(GSMPhoneBook_Capitel, GSMInfo_Capitel)
NUV_PHONEBOOK_CTOR(GSMPhoneBook_Capitel_PCMCIA, CGSMInfo_Capitel_PCMCIA)

phonebook::StorageTable GSMPhoneBook_Capitel_PCMCIA::StorageNames() const { return kStorages; }

int GSMPhoneBook_Capitel_PCMCIA::GetStorage(int* used, int* total) {
  // A named object, so the longer timeout lasts until the generic query has returned.
  ChannelTimeoutScope slow(*this, kSlowAnswerMs);
  return GSMPhoneBook_Generic::GetStorage(used, total);
}

int GSMPhoneBook_Capitel_PCMCIA::GetLimits(int* first, int* last, int* textLength, int* numberLength) {
  // The limits query needs the same longer wait as the storage query, and only for its own
  // duration.
  ChannelTimeoutScope slow(*this, kSlowAnswerMs);
  return GSMPhoneBook_Generic::GetLimits(first, last, textLength, numberLength);
}

// --- classes that bring only their information class -----------------------------------------------

NUV_PHONEBOOK_CTOR(GSMPhoneBook_KaldrunRB1, GSMInfo_KaldrunRB1)
NUV_PHONEBOOK_CTOR(GSMPhoneBook_KaldrunRB2, GSMInfo_KaldrunRB2)
NUV_PHONEBOOK_CTOR(GSMPhoneBook_KaldrunRB3, GSMInfo_KaldrunRB3)
NUV_PHONEBOOK_CTOR(GSMPhoneBook_WaveCOM, GSMInfo_WaveCom)
NUV_PHONEBOOK_CTOR(GSMPhoneBook_ZentaxMeldrixUMTS, GSMInfo_ZentaxMeldrixUMTS)
NUV_PHONEBOOK_CTOR(GSMPhoneBook_NovatelU530, GSMInfo_NovatelU530)
NUV_PHONEBOOK_CTOR(GSMPhoneBook_FISIO825, GSMInfo_FISIO825)
NUV_PHONEBOOK_CTOR(GSMPhoneBook_DBTel, GSMInfo_DBTel)
NUV_PHONEBOOK_CTOR(GSMPhoneBook_LPGPRS160C, GSMInfo_LPGPRS160C)
NUV_PHONEBOOK_CTOR(GSMPhoneBook_NOKIA12EDGE, CGSMInfo_NOKIA12EDGE)

#undef NUV_PHONEBOOK_CTOR

}  // namespace dravinsel
