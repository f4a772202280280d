/*
 * Turns raw vCard or iCalendar text into upper-cased names, parameters and UTF-8 values.
 * ReadContentLines works in two passes: the first joins physical lines into logical ones, the
 * second splits each at its colon, sends the parameters through ReadMailParameter and decodes the
 * value. Backslash escapes stay in the value at that stage, because a structured value must be
 * split at its unescaped semicolons first. Callers therefore finish with DecodedText for a plain
 * value, or with ValueComponent for one field of a structured value.
 */
#include "platform/mapi/MailContentLines.h"

#include <cctype>

#include "platform/text/Conversion.h"
#include "platform/text/Unicode.h"

namespace plat::mapi {

namespace {

// The cast to unsigned char is needed: toupper has undefined behaviour for negative values, which
// bytes above 0x7F would be where char is signed.
std::string UpperMailText(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

int MailHexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Quoted-printable: "=XX" in either case; any other "=" stays as it is.
std::string DecodeMailQuotedPrintable(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Both digits must lie inside the text, so an "=" with fewer than two characters after it is
    // copied as it stands. "=C3" becomes 12 * 16 + 3 = 195, one byte.
    if (text[i] == '=' && i + 2 < text.size()) {
      const int hi = MailHexDigit(text[i + 1]);
      const int lo = MailHexDigit(text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
        continue;
      }
    }
    out.push_back(text[i]);
  }
  return out;
}

// The value's bytes as UTF-8: the charset named, else UTF-8 when it is
// valid, else the Windows page most such files come from.
std::string MailValueToUtf8(const std::string& bytes, const std::string& charset) {
  // Expects the charset already upper-cased, as ReadMailParameter leaves it. Latin-1 is read
  // through page 1252 too.
  if (charset == "ISO-8859-1" || charset == "WINDOWS-1252" || charset == "CP1252") return AnsiToUtf8(bytes, 1252);
  if (IsValidUtf8(bytes)) return bytes;
  return AnsiToUtf8(bytes, 1252);
}

// Splits "A=b" / "b" parameters of a line into the record.
void ReadMailParameter(std::string_view param, ContentLine& line, std::string& encoding, std::string& charset) {
  const std::size_t eq = param.find('=');
  if (eq == std::string_view::npos) {
    line.types.insert(UpperMailText(param));
    return;
  }
  const std::string name = UpperMailText(param.substr(0, eq));
  std::string value(param.substr(eq + 1));
  // The length check keeps a single quote character from counting as both the opening and the
  // closing one.
  if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
  if (name == "TYPE") {
    std::size_t start = 0;
    // "<=" lets a trailing comma end the loop normally: start then equals the size, the part is
    // empty and no further comma is found.
    while (start <= value.size()) {
      const std::size_t comma = value.find(',', start);
      const std::string part = value.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
      if (!part.empty()) line.types.insert(UpperMailText(part));
      if (comma == std::string::npos) break;
      start = comma + 1;
    }
  } else if (name == "ENCODING") {
    encoding = UpperMailText(value);
  } else if (name == "CHARSET") {
    charset = UpperMailText(value);
  } else if (name == "VALUE") {
    line.valueParam = UpperMailText(value);
  } else if (name == "RELATED") {
    line.related = UpperMailText(value);
  } else if (name == "TZID") {
    line.tzid = value;
  }
}

}  // namespace

std::vector<ContentLine> ReadContentLines(std::string_view text) {
  // Physical lines, unfolded.
  std::vector<std::string> logical;
  std::size_t pos = 0;
  bool continueQp = false;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view physical = text.substr(pos, end - pos);
    pos = end + 1;
    if (!physical.empty() && physical.back() == '\r') physical.remove_suffix(1);
    // A blank-led line at the very start has nothing to continue and becomes a line of its own.
    // After a soft break the next line is joined whatever it starts with, even when empty.
    if (!logical.empty() && (continueQp || (!physical.empty() && (physical[0] == ' ' || physical[0] == '\t')))) {
      std::string& last = logical.back();
      if (continueQp) {
        last.pop_back();  // the soft break's "="
        last.append(physical);
      } else {
        last.append(physical.substr(1));
      }
    } else {
      logical.emplace_back(physical);
    }
    std::string& last = logical.back();
    // The placeholder keeps the slot, so folded lines that follow attach to it and not to the line
    // before.
    if (last.size() > kMaxContentLine) last.assign("X-DROPPED:");
    const std::size_t colon = last.find(':');
    // Looking for the encoding before the colon keeps a base64 value that ends in "=" padding from
    // swallowing the next line.
    continueQp = !last.empty() && last.back() == '=' && colon != std::string::npos &&
                 UpperMailText(std::string_view(last).substr(0, colon)).find("QUOTED-PRINTABLE") != std::string::npos;
  }

  std::vector<ContentLine> lines;
  for (const std::string& raw : logical) {
    // The name part ends at the first ':' outside quotes.
    std::size_t colon = std::string::npos;
    // A colon inside quotes belongs to a parameter, as in X;CN="a:b":value, where the value starts
    // after the second colon.
    bool quoted = false;
    for (std::size_t i = 0; i < raw.size(); ++i) {
      if (raw[i] == '"') quoted = !quoted;
      if (raw[i] == ':' && !quoted) {
        colon = i;
        break;
      }
    }
    if (colon == std::string::npos || colon == 0) continue;
    const std::string_view head = std::string_view(raw).substr(0, colon);
    ContentLine line;
    std::string encoding;
    std::string charset;
    std::size_t start = 0;
    bool first = true;
    while (start <= head.size()) {
      const std::size_t semi = head.find(';', start);
      const std::string_view part = head.substr(start, semi == std::string_view::npos ? std::string_view::npos : semi - start);
      if (first) {
        // Drops the group: "item1.TEL" gives "TEL".
        const std::size_t dot = part.rfind('.');
        line.name = UpperMailText(dot == std::string_view::npos ? part : part.substr(dot + 1));
        first = false;
      } else if (!part.empty()) {
        ReadMailParameter(part, line, encoding, charset);
      }
      if (semi == std::string_view::npos) break;
      start = semi + 1;
    }
    std::string value = raw.substr(colon + 1);
    // vCard 2.1 may give the encoding as a bare parameter, which ReadMailParameter files under
    // types.
    if (encoding == "QUOTED-PRINTABLE" || line.types.count("QUOTED-PRINTABLE") != 0) {
      value = DecodeMailQuotedPrintable(value);
    }
    // The charset applies to the decoded bytes, so this must follow the quoted-printable step.
    line.value = MailValueToUtf8(value, charset);
    lines.push_back(std::move(line));
  }
  return lines;
}

// "\n" and "\N" become CR LF; before anything else the backslash is just removed, so "a\,b" gives
// "a,b". A lone backslash at the end is kept.
std::string DecodedText(std::string_view value) {
  std::string out;
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (value[i] == '\\' && i + 1 < value.size()) {
      const char next = value[++i];
      if (next == 'n' || next == 'N') {
        out += "\r\n";
      } else {
        out.push_back(next);
      }
      continue;
    }
    out.push_back(value[i]);
  }
  return out;
}

// Splits on the raw text and resolves escapes afterwards, so "\;" cannot be taken for a separator.
// For ";;High St" and n = 2, the two semicolons move start to 2 and the end of the text closes
// "High St".
std::string ValueComponent(std::string_view value, std::size_t n) {
  std::size_t index = 0;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= value.size(); ++i) {
    if (i < value.size() && value[i] == '\\') {
      ++i;
      continue;
    }
    if (i == value.size() || value[i] == ';') {
      if (index == n) return DecodedText(value.substr(start, i - start));
      ++index;
      start = i + 1;
    }
  }
  return {};
}

}  // namespace plat::mapi
