#pragma once
// The fields of one information answer of a phone, as the device information
// and phone-book parts read them: the value of "+CSQ: 15,99", of
// "+CPBR: 3,"+4930123",145,"Alice"" or of a test answer such as
// "+COPS: (2,"Velnet","VN","26201"),(1,...),,(0-4),(0-2)".
//
//   info::AnswerFields f = info::SplitAnswerFields("15,99");
//   f[0].IsNumber() && f[0].number == 15
//
// Fields are separated by commas outside double quotes. A field is
//   Number    decimal digits, with an optional leading '-' (`text` keeps
//             them as written, leading zeros included);
//   Range     two numbers joined by '-' ("0-4"), low never above high;
//   Text      a quoted text (without its quotes; `quoted` is set) or any
//             other unquoted characters (blanks around them dropped);
//   Empty     nothing between two separators;
//   GroupEnd  a closing parenthesis: the end of a group such as "(0-4)".
// An opening parenthesis starts a group and makes no field of its own. Only
// the first line counts: a carriage return or line feed outside quotes ends
// the answer (see LineEnd).
//
// Unlike the AT channel's list parser, texts are never cut (a UCS2 name of
// 128 characters is 512 digits long) and the number of fields is not
// bounded by a fixed array; blanks behind a comma do not make a field.
//
// Failure modes: none. A quote that is never closed runs to the end of the
// line; a number too long for 64 bits is kept as text.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace dravinsel::info {

struct AnswerField {
  enum class Kind { Number, Range, Text, Empty, GroupEnd };

  Kind kind = Kind::Empty;
  std::int64_t number = 0;  // Number: the value; Range: the low end
  std::int64_t high = 0;    // Range: the high end
  std::string text;         // Text: the characters, quotes removed
  bool quoted = false;      // Text: it stood in double quotes

  [[nodiscard]] bool IsNumber() const noexcept { return kind == Kind::Number; }
  [[nodiscard]] bool IsText() const noexcept { return kind == Kind::Text; }
  [[nodiscard]] bool IsRange() const noexcept { return kind == Kind::Range; }
  [[nodiscard]] bool IsGroupEnd() const noexcept { return kind == Kind::GroupEnd; }
  [[nodiscard]] bool IsEmpty() const noexcept { return kind == Kind::Empty; }
};

using AnswerFields = std::vector<AnswerField>;

[[nodiscard]] AnswerFields SplitAnswerFields(std::string_view value);

// Field i when it exists and is of the kind asked, else nullptr.
[[nodiscard]] const AnswerField* NumberAt(const AnswerFields& fields, std::size_t i) noexcept;
[[nodiscard]] const AnswerField* TextAt(const AnswerFields& fields, std::size_t i) noexcept;

// The value of an answer line: the text behind its first colon (or the whole
// line without one), from its first non-blank character to the line's end.
[[nodiscard]] std::string_view AnswerValue(std::string_view line) noexcept;

// Where the line that starts at `from` ends: at the first carriage return or
// line feed outside double quotes, or at a "\r\n" pair even inside them (a
// name may hold a lone control byte, but a quote that is never closed must
// not swallow the lines behind it); text.size() without a line end.
[[nodiscard]] std::size_t LineEnd(std::string_view text, std::size_t from = 0) noexcept;

}  // namespace dravinsel::info
