#pragma once
// Pure readers of the phone-book answers (+CPBS, +CPBW=?, +CPBR, +CPBF) and
// the storage names: text in, values out, no I/O. GSMPhoneBook_Generic and
// the model classes send the commands and read the answers through these.
//
// Storages travel as bit masks: bit i stands for name i of the storage table
// (kStandardStorages: "SM" bit 0, "ME" bit 1, ..., "MN" bit 9; one model card
// has a table of its own).
//
// Entry lines are "+CPBR: index,"number",type,"text"" (and the same after
// "+CPBF:"); the text is still in the phone's character set here. Phones
// leave fields empty (no number, no type: "unknown") and add fields behind
// the name (the date and time of a call-list entry, a group, an address),
// quoted or not; those are ignored. A name holding double quotes makes a
// line whose quotes do not pair up at the field boundaries; the completeness
// check repairs such lines in place by turning the inner quotes into
// apostrophes, so that the line parses and the name keeps its place. A line
// ends at CR or LF outside quotes (info::LineEnd): a name may hold a lone
// control byte.
//
// Failure modes: a reader gives std::nullopt (or leaves the defaults) when
// the answer does not have the form it needs; nothing throws except
// std::bad_alloc.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace dravinsel {

// One entry as the list reads deliver it.
struct PhoneBookEntry {
  static constexpr std::size_t kNumberMax = 31;  // characters
  static constexpr std::size_t kTextMax = 128;   // ANSI characters

  std::int32_t index = 0;
  std::string number;  // as dialled, "+" for an international number
  std::string text;    // ANSI
  // The name held characters the ANSI page lacks: '?' stands for them, so
  // the text must never go back to the phone in their place.
  bool lossy = false;

  friend bool operator==(const PhoneBookEntry&, const PhoneBookEntry&) = default;
};

// Nonzero to go on, 0 to stop.
using PhoneBookEntryCallback = int (*)(const PhoneBookEntry& entry, void* context);

namespace phonebook {

using StorageTable = std::span<const std::string_view>;

inline constexpr std::array<std::string_view, 10> kStandardStorages{"SM", "ME", "MT", "FD", "DC",
                                                                     "ON", "LD", "MC", "RC", "MN"};
inline constexpr int kStorageSim = 1;      // "SM"
inline constexpr int kStoragePhone = 2;    // "ME"
inline constexpr int kStorageOwn = 512;    // "MN"

inline constexpr int kTypeInternational = 145;
inline constexpr int kTypeNational = 129;
// "+CME ERROR: 24": the text is longer than the phone's field.
inline constexpr int kCmeTextTooLong = 24;

// The position of a storage name in the table (case-insensitive).
[[nodiscard]] std::optional<int> StoragePosition(std::string_view name, StorageTable table = kStandardStorages);
// The position a mask selects: its highest set bit; 0 for a mask of 0 or 1
// and for a position the table does not have.
[[nodiscard]] int StoragePositionOfMask(int mask, std::size_t tableSize = kStandardStorages.size()) noexcept;

// +CPBS=? value.
struct StorageList {
  int mask = 0;
  std::vector<std::string> unknownNames;  // listed names the table lacks
  int badFields = 0;                      // fields that are neither names nor group ends
};
[[nodiscard]] StorageList StoragesFromValue(std::string_view value, StorageTable table = kStandardStorages);

// +CPBS? value: the selected storage and, when given, its used and total.
struct CurrentStorage {
  std::string name;            // empty when the first field is not a text
  std::optional<int> position; // in the table
  int used = -1;
  int total = -1;
};
[[nodiscard]] CurrentStorage CurrentStorageFromValue(std::string_view value, StorageTable table = kStandardStorages);

// The limits of the selected storage (+CPBW=?, or +CPBR=? whose answer
// has no type list: "(1-250),40,18"), defaults 1, 10, 14, 20.
struct Limits {
  int first = 1;
  int last = 10;
  int textLength = 14;
  int numberLength = 20;
  bool hadRange = false;  // the answer began with the position range

  friend bool operator==(const Limits&, const Limits&) = default;
};
[[nodiscard]] Limits LimitsFromValue(std::string_view value);

// The fields of one entry line (the value behind "+CPBR:"), text still
// coded; nullopt when they are not index, number, type, text. The number
// and the text may be empty; an empty type becomes 145 for a number that
// begins with "+", else 129. Some phones write a name of digits without
// quotes: `textMayBeNumber` takes it, as written.
struct EntryFields {
  int index = 0;
  std::string number;
  int type = 0;
  std::string text;
};
[[nodiscard]] std::optional<EntryFields> EntryFromValue(std::string_view value, bool textMayBeNumber = false);

// A number field as the phone manager keeps it: its dial characters
// (digits, "+*#", A to D, the pauses p, w and ","); control bytes, what
// they became in the phone's character set, bytes outside ASCII and the
// blanks, brackets, dashes, dots and slashes some handsets store for show
// are dropped.
[[nodiscard]] std::string KeptNumber(std::string_view number);

// The number as delivered: type 145 without a "+" gets one in front, behind
// a leading "#31#" (calling line identity suppression) when there is one.
[[nodiscard]] std::string DeliveredNumber(std::string_view number, int type);

// A name a phone in UCS2 sent as its 8-bit text (IRA / 8859-1, one byte
// per character) rather than four hexadecimal digits per character. Two
// forms come: the hexadecimal digits of the 8-bit text, taken when the
// digits cannot be read as UCS-2 (not a whole number of four-digit units, or
// units that are controls, surrogates outside a pair or have no place in the
// ANSI page) but can as 8-bit text (no control bytes, every character in the
// ANSI page); and the text itself when it is no whole number of hexadecimal
// bytes, taken as it came (read as digits it would give characters the
// phone never stored).
// nullopt otherwise, and the name is decoded as UCS-2.
[[nodiscard]] std::optional<std::string> EightBitNameOfHex(std::string_view hex);

// How a phone writes its entry lines, for the completeness test.
struct EntryLineRule {
  bool countQuotes = true;      // judge a line by its quotes (else by its line end)
  int quotes = 4;               // a whole line has this many
  bool repair = true;           // more than four: inner quotes become apostrophes (else 0)
  bool textMayBeNumber = false; // the name may be a bare number
  bool wholeFields = true;      // an ended line whose quoted fields are whole is judged by its form
};
// The completeness test of a block read, as the answer stands so far (see
// the header comment for the repair; the buffer may be changed):
//   0 when there is no line end yet, when the text behind the last line end
//   is a line still arriving, or when an entry line has fewer quotes than a
//   whole one (unless it has ended and its quoted fields are whole) or is not
//   index, number, type, text; 1 otherwise. A line with more quotes is
//   repaired only when its quotes do not pair up at field boundaries.
[[nodiscard]] int IsEntryAnswerComplete(std::string& buffer, std::string_view prefix = "+CPBR:",
                                        const EntryLineRule& rule = {});
// Turns the inner quotes of the line [lineStart, lineEnd) into apostrophes
// until four are left; the line's last quote stays.
void RepairQuotes(std::string& buffer, std::size_t lineStart, std::size_t lineEnd);
// Quotes between `from` and the end of its line.
[[nodiscard]] int QuotesInLine(std::string_view buffer, std::size_t from) noexcept;
// True when every quote of the line opens a field and closes it right before
// a comma or the line's end ("","09/11/21" yes; "Bob "the" Builder" no).
[[nodiscard]] bool QuotedFieldsAreWhole(std::string_view line) noexcept;

// What a line of a listing answer is, for the block reads.
enum class ListingLine {
  Entry,    // begins with the entry prefix
  Final,    // a final result (FinalResultOfLine)
  Ignored,  // empty, the command's echo ("AT..."), an unsolicited result
            // ("+CREG: 1", "RING"): nothing of the listing is in it
  Garbage,  // anything else: control bytes, line noise, a part of a line;
            // an entry may have been lost in it
};
[[nodiscard]] ListingLine ClassifyListingLine(std::string_view line, std::string_view prefix);

// The final result a whole answer line stands for: 1 "OK", 2 "ERROR" (and
// an error form without a number), (n << 16) + 2 "+CME ERROR: n" or
// "+CMS ERROR: n"; nullopt for any other line, so that a name such as
// "ERROR: 22" inside an entry line is never taken for a result.
[[nodiscard]] std::optional<int> FinalResultOfLine(std::string_view line);

}  // namespace phonebook
}  // namespace dravinsel
