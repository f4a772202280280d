#pragma once
// GSMPhoneBook_Generic: the phone-book part of every phone model object. It
// selects the phone's number memories (SIM "SM", phone "ME", own numbers
// "MN" and the other 27.007 storages), reads their limits, writes and erases
// entries, and reads single entries, blocks, whole memories and searches
// with +CPBS, +CPBW, +CPBR and +CPBF, converting names between the ANSI page
// and the phone's character set (CGSMCharset).
//
//   GSMPhoneBook_Generic book(&serialChannel);      // alone, or as a base of a model object
//   book.SelectStorage(phonebook::kStorageSim);
//   book.GetLimits(nullptr, nullptr, nullptr, nullptr);
//   book.ReadAll(&OnEntry, &context, -1, -1);       // one "+CPBR=first,last", parsed as it arrives
//
// Transfers: reads and Unicode writes pick the best character set with the
// Unicode preference, other writes without it (GetBestCharSet, made current
// with SetCharSetCode); when the phone refuses the set, texts travel in the
// set it keeps, never in one it does not speak.
//
// Writing: the number keeps dial characters only and is cut to the number
// length; type 145 for an international number, else 129; the name is cut
// to the text limit (in characters). A name whose GSM form would hold the
// codes 0x10-0x1B (Greek capitals, the ESC of the extension table's
// characters), which end or cancel a command line, goes in the Unicode set. A name can never end the command: a double quote
// travels as an apostrophe and the control characters that would end the
// line are dropped. A name holding '@' (code 0 of the GSM alphabet) goes out
// with its zero byte (ExecuteBinary).
//
// Block reads (ReadRange, ReadAll, Find) send one command for the whole range
// and parse the answer as it arrives, in reads of at most 1026 bytes, with a
// read time-out of 250 ms per position (at most 65535 ms, put back at the
// end) until the first data, then of at most kListingGapMs between reads.
// Only complete lines are parsed; a line still arriving waits for the next
// read, so an answer split at any byte gives the same entries. An entry line
// whose quotes do not pair up (a name holding quotes) is repaired
// (IsCpbrAnswerComplete) and delivered. The final result is the whole line
// "OK", "ERROR" or "+CME ERROR: n" outside the entry lines, so a name such as
// "ERROR: 22" never ends a read. When the callback stops a read, the rest of
// the answer is still read and dropped, so that it is never taken for the
// answer of the next command.
//
// Bounds and refusals, each traced with what was refused: an entry outside
// the range asked for, or at a position already delivered, is dropped (more
// such entries than the range has positions: the phone repeats itself and
// the read ends); a malformed entry line (10039), a line of noise or control
// bytes and a line longer than kMaxLineBytes are refused and count as lost;
// the whole read may take the time-out plus 250 ms per position. A read that
// lost a line ends with 0 even when the phone said OK, so a listing that
// may miss an entry is never taken for the whole storage.
//
// Names the ANSI page cannot hold: a name read from the phone whose
// characters the page lacks comes with '?' for them (PhoneBookEntry::lossy).
// The object traces it and remembers the text it gave, so that the device
// object can refuse to write such a text back over what the phone holds
// (WasReadLossily) and tell the user once (LossyNameCount).
//
// Results: the channel's codes (1 OK, 2 ERROR, (n << 16) + 2 for
// "+CME ERROR: n", 0 when no final result came, a send or a read failed, or
// the callback stopped the read). Entries delivered before a failure stay
// delivered.
//
// Per-model classes (PhoneBookModels.h) replace single operations or the
// protected hooks below (how a number is written, how an entry line is
// turned into an entry, which storage names the phone uses).
//
// Threads: no lock; the device object serialises the use of a model object.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "phonemanager/access/info/GSMInfoGeneric.h"
#include "phonemanager/access/phonebook/PhoneBookAnswers.h"
#include "phonemanager/access/text/GSMCharset.h"

namespace dravinsel {

class GSMPhoneBook_Generic : public virtual CATPhoneChannel, public virtual CGSMInfo_Generic {
 public:
  // Trace strings.
  static constexpr std::uint32_t kTraceUnknownMemory = 10037;  // "Unknown memory type:  %s"
  static constexpr std::uint32_t kTraceMemorySyntax = 10038;   // "Unknown memory type syntax (%d)"
  static constexpr std::uint32_t kTraceBadSyntax = 10039;      // "Bad phonebook syntax"
  // Block reads.
  static constexpr std::uint32_t kChunkBytes = 1026;
  static constexpr std::uint32_t kTimeoutPerEntryMs = 250;
  static constexpr std::uint32_t kMaxTimeoutMs = 65535;
  static constexpr std::uint32_t kFindTimeoutMs = 9000;
  static constexpr std::size_t kTextBufferBytes = 260;
  // Once a listing has begun, a phone silent this long has stopped.
  static constexpr std::uint32_t kListingGapMs = 5000;
  // A line longer than this is refused (and the rest of it skipped).
  static constexpr std::size_t kMaxLineBytes = 64 * 1024;

  explicit GSMPhoneBook_Generic(IPortChannel* transport);
  ~GSMPhoneBook_Generic() override = default;

  // --- operations in slot order ---------------------------------------------
  // The storages the phone offers (cached; -1 while unknown).
  virtual int GetStorages();
  // The selected storage's bit (or -1); used and total when the phone says.
  virtual int GetStorage(int* used, int* total);
  // +CPBS="name" of the mask's highest bit ("SM" for 0, 1 and unknown bits).
  virtual int SelectStorage(int mask);
  // +CPBW=? into the limit members (reset to 1, 10, 14, 20 first). A
  // memory's limits do not change while the phone is connected: after a
  // selection made here they are asked once per memory and kept.
  virtual int GetLimits(int* first, int* last, int* textLength, int* numberLength);
  // index < 0: the first free position; textLength -1: the whole text;
  // unicodeWish: the text needs Unicode (CGSMCharset::NeedsUnicode).
  virtual int WriteEntry(std::string_view number, std::string_view text, int index, int textLength, int unicodeWish);
  // One entry; both outputs empty when the position is empty or unreadable.
  virtual int ReadEntry(std::string* number, std::size_t numberSize, std::string* text, std::size_t textSize, int index);
  // The entries of a range (negative ends: the storage's limits), in the
  // order the phone sends them.
  virtual int ReadRange(std::vector<PhoneBookEntry>* entries, int first, int last);
  // Each entry of the range to the callback; 0 when it stopped the read.
  virtual int ReadAll(PhoneBookEntryCallback callback, void* context, int first, int last);
  virtual int EraseEntry(int index);
  // +CPBF="text" in the current character set.
  virtual int Find(std::string_view text, std::vector<PhoneBookEntry>* entries);
  virtual void GetTextAndNumberLength(int* textLength, int* numberLength);
  virtual int IsCpbrAnswerComplete(std::string& buffer);
  // Nothing calls it; every class answers 10.
  virtual int ReservedPhoneBookOperation();

  // Whether `text` is a name this object read with '?' for characters the
  // ANSI page lacks, and how many such names it has read.
  [[nodiscard]] bool WasReadLossily(std::string_view text) const;
  [[nodiscard]] std::size_t LossyNameCount() const noexcept { return lossyNames_.size(); }

  [[nodiscard]] int storageMask() const noexcept { return storageMask_; }
  [[nodiscard]] int currentStorage() const noexcept { return currentStorage_; }
  [[nodiscard]] phonebook::Limits limits() const noexcept { return {firstIndex_, lastIndex_, textLength_, numberLength_}; }

 protected:
  // A block read's range after normalising (negative ends, swapped ends).
  struct Range {
    int first = 1;
    int last = 1;
    [[nodiscard]] std::size_t count() const noexcept { return static_cast<std::size_t>(last - first) + 1; }
  };
  // What the reader does with each good entry: false stops the read.
  using EntrySink = std::function<bool(const PhoneBookEntry&)>;

  [[nodiscard]] Range NormalisedRange(int first, int last) const noexcept;
  // Picks, sets and returns the converter of a transfer.
  CGSMCharset TransferCharSet(bool unicode);
  // The line written for an entry; *binary when it holds zero bytes,
  // *sentChars (when given) the characters of the name it carries.
  std::string EntryCommand(std::string_view number, std::string_view text, int index, int textLength,
                           const CGSMCharset& charset, bool* binary, std::size_t* sentChars = nullptr);
  // What a block read knows and keeps while its answer arrives.
  struct Listing {
    Range range;                  // the positions asked for
    bool rangeChecked = true;     // entries outside the range are dropped
    std::uint32_t timeoutMs = 0;  // the read time-out set for the command
    std::unordered_set<int> seen; // positions delivered
    int lost = 0;                 // lines refused that may have held an entry
    int dropped = 0;              // entries outside the range or repeated
  };
  // Sends the command and reads its listing (lines behind `prefix`),
  // handing each good entry to `sink`; the final result, or 0.
  int ReadListing(std::string_view command, bool binary, const Range& range, std::uint32_t timeoutMs,
                  std::string_view prefix, const CGSMCharset& charset, const EntrySink& sink);
  // Reads the answer of a listing already sent (the loop of ReadListing),
  // within the bounds of `listing` (see the header comment).
  int ReadListingAnswer(std::string_view prefix, std::size_t limitBytes, const CGSMCharset& charset, const EntrySink& sink,
                        Listing listing);
  // The complete lines of `buffer` (up to its last line end) handed to the
  // entry parser; the partial last line is left in the buffer. Sets
  // *result when a final result line came; false when the sink stopped.
  bool ParseCompleteLines(std::string& buffer, std::string_view prefix, const CGSMCharset& charset,
                          const EntrySink& sink, Listing& listing, std::optional<int>* result);

  // The limits query of GetLimits with another command; *read (when given)
  // the limits as the answer gave them.
  int QueryLimits(std::string_view command, int* first, int* last, int* textLength, int* numberLength,
                  phonebook::Limits* read = nullptr);
  // The limit members, and the outputs of GetLimits that were given.
  void SetLimitMembers(const phonebook::Limits& limits) noexcept;
  void ReportLimits(int* first, int* last, int* textLength, int* numberLength) const noexcept;
  // WriteEntry and ReadAll in a character set the caller chose.
  int WriteEntryWith(std::string_view number, std::string_view text, int index, int textLength, const CGSMCharset& charset);
  int ReadAllWith(PhoneBookEntryCallback callback, void* context, int first, int last, const CGSMCharset& charset);

  // The storage's size from its limits (used -1), then the generic query for
  // the current storage: the answer of phones whose "+CPBS?" gives no counts.
  // A time-out other than 0 is set around the limits query.
  int StorageByLimits(int* used, int* total, std::uint32_t limitsTimeoutMs = 0);

  // --- hooks of the model classes -------------------------------------------
  // The storage names of this phone, by bit.
  [[nodiscard]] virtual phonebook::StorageTable StorageNames() const;
  // The number as it goes into +CPBW (dial characters, cut to the length).
  virtual std::string NumberForWriting(std::string_view number, const CGSMCharset& charset);
  // The name's coded bytes as they go into +CPBW.
  virtual std::string AdjustEncodedName(std::string encoded) { return encoded; }
  // The value of an entry line before its fields are read.
  virtual std::string EntryLineValue(std::string_view value);
  // An entry line's fields made into an entry (number rule, decoded name).
  virtual std::optional<PhoneBookEntry> DecodeEntry(const phonebook::EntryFields& fields, const CGSMCharset& charset);
  // DecodeEntry, with a name read lossily traced and remembered.
  std::optional<PhoneBookEntry> DecodeAndNote(const phonebook::EntryFields& fields, const CGSMCharset& charset);
  // The name's bytes as the phone wrote them, before decoding.
  virtual std::string RawNameBytes(std::string_view text);
  // Accepts a name written as a bare number (phones that send it unquoted).
  [[nodiscard]] virtual bool NameMayBeNumber() const { return false; }
  // NameMayBeNumber, or the set is UCS2 (a name of hex digits left unquoted).
  [[nodiscard]] bool NameMayBeDigits(const CGSMCharset& charset) const;

  // Text in the set of `charset` for a quoted AT parameter (see the header).
  [[nodiscard]] static std::string EncodeQuotable(std::string_view ansi, std::size_t limit, const CGSMCharset& charset);
  void TraceBadSyntax();

  int storageMask_ = -1;
  int currentStorage_ = -1;
  // The memory SelectStorage last selected (0 when unknown) and the limits
  // the phone gave for each memory so far.
  int selectedHere_ = 0;
  std::map<int, phonebook::Limits> knownLimits_;
  int firstIndex_ = 1;
  int lastIndex_ = 10;
  int textLength_ = 14;
  int numberLength_ = 20;
  std::unordered_set<std::string> lossyNames_;
};

}  // namespace dravinsel
