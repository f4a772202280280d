#pragma once
// The line rules that ".anim" files and iMelody texts share (pure).
//
// A text is a run of lines "KEY:value" ending in CR LF. The key runs from
// the start of a line to its first ':' and must be one of the caller's keys
// (exactly, case included: a blank line or an unknown key makes the text
// invalid). A value runs to the first CR LF that is not followed by a space
// or a tab; a CR LF followed by one is a folded line, and the CR, the LF and
// that one space or tab are dropped. A value without its closing CR LF makes
// the text invalid. Reading stops where no ':' remains, so whatever follows
// the last full line without a colon is ignored.
//
// Failure modes: false for an invalid text; `out` then holds the lines read
// before the fault. Nothing is ever read past the end of the text.
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace dravinsel {

struct EmsKeyValue {
  std::string key;
  std::string value;
};

[[nodiscard]] bool ReadEmsKeyValues(std::string_view text, std::span<const std::string_view> keys,
                                    std::vector<EmsKeyValue>& out);

// A decimal number made of digits only ("0" exactly for zero: "00", an empty
// value or anything that is not a digit gives nothing). Values beyond
// `limit` give nothing as well.
[[nodiscard]] bool ReadEmsStrictNumber(std::string_view value, long limit, long& number);

// The value as C's atoi reads it: optional blanks and sign, then digits;
// nothing readable gives 0. Bounded: digits beyond the ninth are ignored.
[[nodiscard]] long ReadEmsLooseNumber(std::string_view value);

}  // namespace dravinsel
