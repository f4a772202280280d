#pragma once
// The content lines of vCard and iCalendar texts, read leniently: lines
// end in CR LF or LF, a line starting with a blank or tab continues the one
// before (that one character removed), a quoted-printable value ending in
// "=" continues on the next line. A line is "group.NAME;PARAM=a,b;FLAG:value";
// names and parameter names are upper-cased, bare parameters (vCard 2.1's
// "TEL;WORK;FAX") count as TYPE values.
//
// Lines longer than kMaxContentLine bytes are dropped whole. Values are
// decoded (quoted-printable, the charset named, else UTF-8 read leniently)
// to UTF-8; the escapes of vCard 3.0 and iCalendar (\n, \, \; \\) are
// resolved by DecodedText, component by component for structured values.
#include <cstddef>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace plat::mapi {

inline constexpr std::size_t kMaxContentLine = 1u << 20;

struct ContentLine {
  std::string name;             // upper-case, no group
  std::set<std::string> types;  // upper-case TYPE values and bare parameters
  std::string valueParam;       // VALUE=...
  std::string related;          // RELATED=...
  std::string tzid;             // TZID=...
  std::string value;            // decoded to UTF-8, escapes still in
  [[nodiscard]] bool Has(std::string_view type) const { return types.count(std::string(type)) != 0; }
};

[[nodiscard]] std::vector<ContentLine> ReadContentLines(std::string_view text);
// The value with escapes resolved.
[[nodiscard]] std::string DecodedText(std::string_view value);
// Component n of a ';'-separated value (an escaped "\;" does not split),
// escapes resolved; "" when there are fewer.
[[nodiscard]] std::string ValueComponent(std::string_view value, std::size_t n);

}  // namespace plat::mapi
