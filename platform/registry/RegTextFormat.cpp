/*
 * Turns registry keys and values into lines of text and such text back into keys and values.
 * Formatting uses a typed form only where the stored bytes fit it, and otherwise writes type
 * number and bytes as hex(N):. Parse cuts the text into lines and hands each to ParseKeyLine or
 * ParseValueLine; the latter runs one Reader over the line, and its value joins the key read last.
 * Helpers answer false with a reason in *error, which Parse turns into the result for the whole
 * text. No state lasts between calls, and the registry code is used only to check names and paths.
 */
#include "platform/registry/RegTextFormat.h"

#include <strings.h>

#include <charconv>
#include <cstring>
#include <optional>

#include "platform/registry/KeyName.h"
#include "platform/text/Unicode.h"
#include "platform/registry/Registry.h"

namespace plat::regtext {

namespace {

constexpr char kHex[] = "0123456789abcdef";

// Writes two digits even for a small byte (0x0A gives 0a), because the readers take digits in
// pairs. The parameter is unsigned so that bytes from 0x80 up give a valid index into kHex.
void AppendHexByte(std::string& out, unsigned char b) {
  out.push_back(kHex[b >> 4]);
  out.push_back(kHex[b & 0xF]);
}

// Counterpart of Reader::Quoted. A newline has to be escaped because Parse splits the text at
// newlines before it looks at quotes. Bytes from 0x80 up pass unchanged, which keeps UTF-8
// readable.
std::string Quote(std::string_view text) {
  std::string out = "\"";
  for (const char ch : text) {
    const auto b = static_cast<unsigned char>(ch);
    switch (ch) {
      case '\\': out += "\\\\"; break;
      case '"': out += "\\\""; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        // Compared as an unsigned byte: where char is signed, 0xC3 would be negative and pass for
        // a control character.
        if (b < 0x20 || b == 0x7F) {
          out += "\\x";
          AppendHexByte(out, b);
        } else {
          out.push_back(ch);
        }
    }
  }
  out.push_back('"');
  return out;
}

// Empty data gives an empty list, which ParseHexList reads back as no bytes.
std::string HexList(const RegBytes& data) {
  std::string out;
  for (std::size_t i = 0; i < data.size(); ++i) {
    if (i) out.push_back(',');
    AppendHexByte(out, data[i]);
  }
  return out;
}

// The text of a String value when its bytes are exactly that text and one
// NUL; otherwise nothing (the value is then written as hex).
std::optional<std::string> CanonicalString(const RegBytes& data) {
  // The bytes 61 00 give the text a. 61 alone lacks its NUL and 61 00 00 would keep one inside the
  // text, so both give nothing.
  if (data.empty() || data.back() != 0) return std::nullopt;
  std::string text(data.begin(), data.end() - 1);
  if (text.find('\0') != std::string::npos || !plat::IsValidUtf8(text)) return std::nullopt;
  return text;
}

// Decodes, encodes again and compares, so bytes that the item list cannot reproduce, such as
// missing terminators, are left to the hex form. UTF-8 is checked apart, since the comparison says
// nothing about the encoding of an item.
std::optional<std::vector<std::string>> CanonicalMulti(const RegBytes& data) {
  auto items = regdata::DecodeMultiString(data.data(), data.size());
  if (regdata::EncodeMultiString(items) != data) return std::nullopt;
  for (const auto& item : items) {
    if (!plat::IsValidUtf8(item)) return std::nullopt;
  }
  return items;
}

// A typed case returns as soon as its data fits; one that does not fit breaks out to the last
// line, so no value is left without a text.
std::string FormatData(const Value& v) {
  const RegBytes& d = v.data;
  switch (v.type) {
    case regtype::String:
    case regtype::ExpandString:
      if (auto text = CanonicalString(d)) return (v.type == regtype::String ? "sz:" : "expand:") + Quote(*text);
      break;
    case regtype::MultiString:
      if (auto items = CanonicalMulti(d)) {
        std::string out = "multi:";
        for (std::size_t i = 0; i < items->size(); ++i) out += (i ? "," : "") + Quote((*items)[i]);
        return out;
      }
      break;
    case regtype::Dword:
      if (auto n = regdata::DecodeDword(d.data(), d.size())) return "dword:" + std::to_string(*n);
      break;
    case regtype::Qword:
      if (auto n = regdata::DecodeQword(d.data(), d.size())) return "qword:" + std::to_string(*n);
      break;
    case regtype::Binary: return "hex:" + HexList(d);
    default: break;
  }
  // The type number is decimal, as ParseNumber reads it by default: type 100 with the bytes 01 ff
  // becomes hex(100):01,ff.
  return "hex(" + std::to_string(v.type) + "):" + HexList(d);
}

// ---- reading --------------------------------------------------------------

// A cursor over one line.
class Reader {
 public:
  // Keeps a view, not a copy, so the line must outlive the reader.
  explicit Reader(std::string_view line) : s_(line) {}
  void SkipSpace() {
    while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\t')) ++i_;
  }
  bool AtEnd() const { return i_ >= s_.size(); }
  bool Take(char c) {
    if (i_ < s_.size() && s_[i_] == c) return ++i_, true;
    return false;
  }
  // Moves the cursor only on a full match, so ParseData can try one prefix after another from the
  // same place. Near the end of the line substr gives a shorter piece, which simply does not
  // match.
  bool TakeWord(std::string_view word) {
    if (s_.substr(i_, word.size()) != word) return false;
    i_ += word.size();
    return true;
  }
  std::string_view Rest() const { return s_.substr(i_); }
  // The caller keeps n within Rest().size(); with the cursor past the end, the next substr would
  // throw.
  void Skip(std::size_t n) { i_ += n; }

  // Leaves the cursor just after the closing quote, where the caller looks for '=', a comma or the
  // end of the line. After a failure *out may hold the part read so far.
  bool Quoted(std::string* out, std::string* error) {
    if (!Take('"')) return *error = "expected a quoted text", false;
    out->clear();
    while (i_ < s_.size()) {
      const char c = s_[i_++];
      if (c == '"') return true;
      if (c != '\\') {
        out->push_back(c);
        continue;
      }
      // A backslash as the last character has nothing to escape and ends as a text that is not
      // closed.
      if (i_ >= s_.size()) break;
      const char e = s_[i_++];
      switch (e) {
        case '\\': out->push_back('\\'); break;
        case '"': out->push_back('"'); break;
        case 'n': out->push_back('\n'); break;
        case 'r': out->push_back('\r'); break;
        case 't': out->push_back('\t'); break;
        case 'x': {
          int b = -1;
          // Needs both digits on the line, otherwise b stays -1. For \x41 the digits give 4 * 16 +
          // 1 = 65, the letter A.
          if (i_ + 2 <= s_.size()) b = HexByte(s_.substr(i_, 2));
          if (b < 0) return *error = "bad \\x escape", false;
          // The NUL ends a stored string, so one inside the text would make the value read back
          // shorter than it was written.
          if (b == 0) return *error = "a NUL cannot stand in a quoted text (write the value as hex)", false;
          out->push_back(static_cast<char>(b));
          i_ += 2;
          break;
        }
        default: return *error = std::string("unknown escape \\") + e, false;
      }
    }
    return *error = "quoted text not closed", false;
  }

  // Takes digits of either case and gives -1 at the first other character; fF is 15 * 16 + 15 =
  // 255. It does not check the length, so callers must pass exactly two characters.
  static int HexByte(std::string_view two) {
    int v = 0;
    for (const char c : two) {
      int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
      if (d < 0) return -1;
      v = v * 16 + d;
    }
    return v;
  }

 private:
  std::string_view s_;
  std::size_t i_ = 0;
};

// Separators are dropped before the digits are paired, so 00,01 and 0001 and 00 01 all give the
// same two bytes. An empty text is valid and gives no bytes.
bool ParseHexList(std::string_view text, RegBytes* out, std::string* error) {
  out->clear();
  std::string digits;
  for (const char c : text) {
    if (c == ',' || c == ' ' || c == '\t') continue;
    digits.push_back(c);
  }
  // With an even count, each substr below has its full two digits.
  if (digits.size() % 2) return *error = "hex bytes need two digits each", false;
  for (std::size_t i = 0; i < digits.size(); i += 2) {
    const int b = Reader::HexByte(std::string_view(digits).substr(i, 2));
    if (b < 0) return *error = "not a hex byte: " + digits.substr(i, 2), false;
    out->push_back(static_cast<std::uint8_t>(b));
  }
  return true;
}

// Accepts the text only if all of it is the number: from_chars skips no spaces and takes no sign
// here. *out is set only on success.
bool ParseNumber(std::string_view text, std::uint64_t max, std::uint64_t* out) {
  int base = 10;
  // A bare 0x is too short for the prefix and is read as decimal; that stops at the x and fails
  // the end check below.
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) text.remove_prefix(2), base = 16;
  if (text.empty()) return false;
  std::uint64_t v = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v, base);
  // ec catches what overflows 64 bits, and max the smaller range: 4294967296 parses but is refused
  // for a dword.
  if (ec != std::errc() || end != text.data() + text.size() || v > max) return false;
  *out = v;
  return true;
}

bool ParseData(Reader& r, Value* v, std::string* error) {
  r.SkipSpace();
  // Remembered because TakeWord has already consumed the prefix when the type is chosen.
  const bool isString = r.TakeWord("sz:");
  if (isString || r.TakeWord("expand:")) {
    std::string text;
    if (!r.Quoted(&text, error)) return false;
    v->type = isString ? regtype::String : regtype::ExpandString;
    v->data = regdata::EncodeString(text);
  } else if (r.TakeWord("multi:")) {
    std::vector<std::string> items;
    r.SkipSpace();
    // With nothing after the colon the loop does not run, which gives a multi-string without
    // items.
    while (!r.AtEnd()) {
      std::string item;
      if (!r.Quoted(&item, error)) return false;
      items.push_back(std::move(item));
      r.SkipSpace();
      // Without a comma the list is over; a second text after a mere space is then refused by the
      // check for leftover text at the end.
      if (!r.Take(',')) break;
      r.SkipSpace();
      // Without this check the loop would end quietly and a trailing comma would be accepted.
      if (r.AtEnd()) return *error = "a comma must be followed by an item", false;
    }
    v->type = regtype::MultiString;
    v->data = regdata::EncodeMultiString(items);
  } else if (const bool dword = r.TakeWord("dword:"); dword || r.TakeWord("qword:")) {
    std::uint64_t n = 0;
    if (!ParseNumber(r.Rest(), dword ? 0xFFFFFFFFull : ~0ull, &n)) return *error = "not a number in range", false;
    v->type = dword ? regtype::Dword : regtype::Qword;
    v->data = dword ? regdata::EncodeDword(static_cast<std::uint32_t>(n)) : regdata::EncodeQword(n);
    // ParseNumber works on a view and does not move the cursor, so the text it used is skipped
    // here to pass the final AtEnd check.
    r.Skip(r.Rest().size());
  } else if (r.TakeWord("hex:")) {
    v->type = regtype::Binary;
    if (!ParseHexList(r.Rest(), &v->data, error)) return false;
    r.Skip(r.Rest().size());
  } else if (r.TakeWord("hex(")) {
    const std::string_view rest = r.Rest();
    const std::size_t close = rest.find("):");
    std::uint64_t type = 0;
    // The type number may be decimal or 0x hex, up to 32 bits, which makes the cast below
    // lossless.
    if (close == std::string_view::npos || !ParseNumber(rest.substr(0, close), 0xFFFFFFFFull, &type)) {
      return *error = "hex(N): needs a type number", false;
    }
    v->type = static_cast<RegValueType>(type);
    if (!ParseHexList(rest.substr(close + 2), &v->data, error)) return false;
    r.Skip(rest.size());
  } else {
    return *error = "unknown value type (sz, expand, multi, dword, qword, hex, hex(N))", false;
  }
  // Matters for hex(N):, where N may be the number of the Dword or Qword type while the list has
  // any length.
  if ((v->type == regtype::Dword && v->data.size() != 4) || (v->type == regtype::Qword && v->data.size() != 8)) {
    return *error = "a dword has 4 bytes and a qword 8", false;
  }
  r.SkipSpace();
  if (!r.AtEnd()) return *error = "unexpected text after the value", false;
  return true;
}

// Undoes the %HH escapes of FormatKeyLine, then checks the result. Since decoding comes first, a
// backslash written as %5C separates levels like a plain one.
bool ParseKeyLine(std::string_view body, std::string* path, std::string* error) {
  path->clear();
  for (std::size_t i = 0; i < body.size(); ++i) {
    if (body[i] != '%') {
      path->push_back(body[i]);
      continue;
    }
    // Both digits must lie inside the body, so a % among the last two characters is an error.
    const int b = i + 2 < body.size() ? Reader::HexByte(body.substr(i + 1, 2)) : -1;
    if (b < 0) return *error = "bad %HH escape in key", false;
    if (b == 0) return *error = "a key name cannot hold a NUL", false;
    path->push_back(static_cast<char>(b));
    i += 2;
  }
  HKey root = nullptr;
  std::string_view sub;
  if (!RegSplitRootPath(*path, &root, &sub)) return *error = "the key must start with a root such as HKEY_CURRENT_USER", false;
  // Filled only because SplitKeyPath needs it; the split serves as a check, and *path keeps the
  // whole path with its root.
  std::vector<std::string_view> levels;
  if (keyname::SplitKeyPath(sub, levels) != err::Success) return *error = "bad key path", false;
  return true;
}

// An @ and an empty quoted name both give the default value. Spaces are allowed on either side of
// the '='.
bool ParseValueLine(std::string_view line, Value* v, std::string* error) {
  Reader r(line);
  if (r.Take('@')) {
    v->name.clear();
  } else if (!r.Quoted(&v->name, error)) {
    return false;
  }
  if (keyname::CheckValueName(v->name) != err::Success) return *error = "value name too long", false;
  r.SkipSpace();
  if (!r.Take('=')) return *error = "expected '=' after the value name", false;
  return ParseData(r, v, error);
}

// A carriage return is dropped only at the end, so lines ending in CR LF read like those ending in
// LF.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

}  // namespace

// The % is escaped too, or a name such as a%41 would come back as aA; it is written a%2541. A ']'
// needs no escape, because Parse takes only the last one on the line as the end.
std::string FormatKeyLine(std::string_view path) {
  std::string out = "[";
  for (const char ch : path) {
    const auto b = static_cast<unsigned char>(ch);
    if (b < 0x20 || b == 0x7F || ch == '%') {
      out.push_back('%');
      AppendHexByte(out, b);
    } else {
      out.push_back(ch);
    }
  }
  out.push_back(']');
  return out;
}

// Adds no line break; the caller puts one between lines.
std::string FormatValueLine(const Value& value) {
  return (value.name.empty() ? std::string("@") : Quote(value.name)) + "=" + FormatData(value);
}

}  // namespace plat::regtext

namespace plat::regtext {

ParseResult Parse(std::string_view text) {
  ParseResult result;
  std::size_t lineNo = 0;
  while (!text.empty()) {
    // Counted before blank lines and comments are skipped, so errorLine matches the line in the
    // text.
    ++lineNo;
    const std::size_t nl = text.find('\n');
    const std::string_view line = Trim(text.substr(0, nl));
    text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
    if (line.empty() || line.front() == '#' || line.front() == ';') continue;
    std::string error;
    if (line.front() == '[') {
      Key key;
      // A lone [ fails here, so the substr below has at least two characters to take off.
      if (line.back() != ']') error = "a key line ends with ']'";
      else if (ParseKeyLine(line.substr(1, line.size() - 2), &key.path, &error)) result.keys.push_back(std::move(key));
    } else if (result.keys.empty()) {
      error = "a value before the first [key] line";
    } else {
      Value value;
      if (ParseValueLine(line, &value, &error)) result.keys.back().values.push_back(std::move(value));
    }
    if (!error.empty()) {
      // Drops the keys already read, so a caller that overlooks ok finds nothing to apply.
      result.keys.clear();
      result.errorLine = lineNo;
      result.error = std::move(error);
      return result;
    }
  }
  result.ok = true;
  return result;
}

bool ParseTypeName(std::string_view name, RegValueType* type) {
  struct Name {
    const char* longName;
    const char* shortName;
    RegValueType type;
  };
  static constexpr Name kNames[] = {
      {"REG_SZ", "sz", regtype::String},         {"REG_EXPAND_SZ", "expand", regtype::ExpandString},
      {"REG_MULTI_SZ", "multi", regtype::MultiString}, {"REG_DWORD", "dword", regtype::Dword},
      {"REG_QWORD", "qword", regtype::Qword},    {"REG_BINARY", "hex", regtype::Binary},
      {"REG_NONE", "none", regtype::None},
  };
  for (const auto& n : kNames) {
    // Lengths are compared first: the view may have no NUL after it, and a mere beginning such as
    // REG_ must not match.
    if ((name.size() == std::strlen(n.longName) && strncasecmp(name.data(), n.longName, name.size()) == 0) ||
        (name.size() == std::strlen(n.shortName) && strncasecmp(name.data(), n.shortName, name.size()) == 0)) {
      *type = n.type;
      return true;
    }
  }
  return false;
}

// Strings and numbers need exactly one argument, while a multi-string takes one item per argument,
// or none. Other types read the arguments as hex.
bool DataFromArguments(RegValueType type, const std::vector<std::string>& args, RegBytes* data, std::string* error) {
  switch (type) {
    case regtype::String:
    case regtype::ExpandString:
      if (args.size() != 1) return *error = "a string value takes one argument", false;
      *data = regdata::EncodeString(args[0]);
      return true;
    case regtype::MultiString:
      *data = regdata::EncodeMultiString(args);
      return true;
    case regtype::Dword:
    case regtype::Qword: {
      std::uint64_t n = 0;
      const bool dword = type == regtype::Dword;
      if (args.size() != 1 || !ParseNumber(args[0], dword ? 0xFFFFFFFFull : ~0ull, &n)) {
        return *error = "a number value takes one number (decimal, or hex with 0x)", false;
      }
      *data = dword ? regdata::EncodeDword(static_cast<std::uint32_t>(n)) : regdata::EncodeQword(n);
      return true;
    }
    default: {
      std::string joined;
      // ParseHexList ignores the commas, so 00 01 as two arguments and 0001 as one give the same
      // bytes.
      for (const auto& a : args) joined += a + ",";
      return ParseHexList(joined, data, error);
    }
  }
}

// Meant for display only: strings are neither quoted nor marked with their type, so Parse cannot
// read the result back.
std::string ShowValue(RegValueType type, const RegBytes& data) {
  switch (type) {
    case regtype::String:
    case regtype::ExpandString: return regdata::DecodeString(data.data(), data.size());
    case regtype::MultiString: {
      std::string out;
      for (const auto& item : regdata::DecodeMultiString(data.data(), data.size())) out += item + "\n";
      // Removes just the last separator, so an empty last item still shows as a line break at the
      // end.
      if (!out.empty()) out.pop_back();
      return out;
    }
    case regtype::Dword:
      if (auto n = regdata::DecodeDword(data.data(), data.size())) return std::to_string(*n);
      break;
    case regtype::Qword:
      if (auto n = regdata::DecodeQword(data.data(), data.size())) return std::to_string(*n);
      break;
    default: break;
  }
  // Also reached by a number whose bytes do not decode.
  return HexList(data);
}

}  // namespace plat::regtext
