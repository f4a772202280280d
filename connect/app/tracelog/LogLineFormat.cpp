/*
 * Builds trace lines by appending pieces to one string. The fixed head of a line is appended
 * directly, since it is far shorter than the limit, while stamps and texts go through AppendCut,
 * which stops at kMaxLine; a long text thus loses its end and never its id or level. The dump
 * bodies and error texts made here carry no head of their own and still have to pass through a
 * line builder.
 */
#include "connect/app/tracelog/LogLineFormat.h"

#include <algorithm>
#include <iterator>

#include "platform/core/Errors.h"
#include "platform/text/Format.h"

namespace nuvgprs::tracelog {

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";
constexpr std::string_view kCutForm = "...";
constexpr std::string_view kMaskedPart = "***";
constexpr std::string_view kNoErrorText = "???";

// Upper-case hexadecimal with at least `minDigits` digits, as "%0*lX" gives.
void AppendHex(std::string& out, std::uint32_t value, int minDigits) {
  // Eight digits hold any 32-bit value. They come out lowest first and are copied backwards; the
  // do loop gives 0 its one digit.
  char digits[8];
  int n = 0;
  do {
    digits[n++] = kHexDigits[value & 0xF];
    value >>= 4;
  } while (value != 0);
  for (int i = n; i < minDigits; ++i) out += '0';
  while (n > 0) out += digits[--n];
}

void AppendDecimal(std::string& out, unsigned value, int minDigits) {
  char digits[10];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  for (int i = n; i < minDigits; ++i) out += '0';
  while (n > 0) out += digits[--n];
}

// Appends as much of `text` as the line can still take.
void AppendCut(std::string& line, std::string_view text) {
  // Without this test the subtraction below could wrap around for a line already beyond the limit.
  if (line.size() >= kMaxLine) return;
  line.append(text.substr(0, kMaxLine - line.size()));
}

void AppendTracePrefix(std::string& line, std::uint32_t componentId, char level, std::uint16_t subLevel,
                       std::string_view stamp) {
  AppendHex(line, componentId, 8);
  line += "-0000-";
  line += level;
  AppendHex(line, subLevel, 1);
  AppendCut(line, stamp);
  AppendCut(line, " ");
}

std::string DumpHead(std::size_t length, bool sent) {
  return plat::Format("(%5lu) %s ", static_cast<std::uint64_t>(length), sent ? "->" : "<-");
}

void AppendByteCode(std::string& out, unsigned char byte) {
  out += '[';
  AppendHex(out, byte, 2);
  out += ']';
}

}  // namespace

std::string DateStamp(const plat::SystemTime& local) {
  const unsigned fields[] = {local.year,   local.month,  local.day,
                             local.hour,   local.minute, local.second,
                             local.milliseconds / 10u};
  // One character per field, in step with the array above: a field added or moved there needs its
  // character here.
  constexpr std::string_view kAfter = "// ::.]";  // what follows each field
  std::string out;
  out.reserve(24);
  out += '[';
  for (std::size_t i = 0; i < std::size(fields); ++i) {
    AppendDecimal(out, fields[i], i == 0 ? 4 : 2);
    out += kAfter[i];
  }
  return out;
}

std::string ElapsedStamp(std::uint32_t elapsedMs) {
  std::string out;
  out.reserve(12);
  out += '[';
  // 61005 ms gives [061.005]; from 1000 seconds on the stamp grows wider, as in [1234.567].
  AppendDecimal(out, elapsedMs / 1000u, 3);
  out += '.';
  AppendDecimal(out, elapsedMs % 1000u, 3);
  out += ']';
  return out;
}

std::string_view CutPlainText(std::string_view text) noexcept {
  // The result points into the caller's text or at a constant, so it must not be used after that
  // text is gone.
  return text.size() >= kCutTextLength ? kCutForm : text;
}

std::string TraceLine(std::uint32_t componentId, char level, std::uint16_t subLevel, std::string_view stamp,
                      std::string_view text) {
  std::string line;
  // 17 counts the id (8), -0000- (6), the level, one sub-level digit and the blank; a longer
  // sub-level costs a reallocation at most.
  line.reserve(std::min(kMaxLine, 17 + stamp.size() + text.size()));
  AppendTracePrefix(line, componentId, level, subLevel, stamp);
  AppendCut(line, text);
  return line;
}

std::string TraceLineWithError(std::uint32_t componentId, char level, std::uint16_t subLevel,
                               std::string_view stamp, std::string_view text, std::string_view errorText) {
  std::string line;
  line.reserve(std::min(kMaxLine, 21 + stamp.size() + text.size() + errorText.size()));
  AppendTracePrefix(line, componentId, level, subLevel, stamp);
  AppendCut(line, text);
  AppendCut(line, " { ");
  AppendCut(line, errorText);
  AppendCut(line, "}");
  return line;
}

std::string ControlLine(std::uint32_t componentId, std::uint16_t type, std::uint32_t value,
                        std::string_view dateStamp, std::string_view text) {
  std::string line;
  line.reserve(std::min(kMaxLine, 24 + dateStamp.size() + text.size()));
  AppendHex(line, componentId, 8);
  line += '-';
  AppendHex(line, type, 4);
  line += '-';
  AppendHex(line, value, 8);
  AppendCut(line, dateStamp);
  AppendCut(line, " ");
  AppendCut(line, text);
  return line;
}

std::string ErrorCodeText(std::uint32_t code) {
  std::string out = plat::Format("%lu (0x%lx) : ", code, code);
  // The platform words every number it knows as "error <n>: <text>" and
  // the others as "... unknown error".
  const std::string known = plat::ErrorText(code);
  // Only the first separator counts, so a text that holds another one stays whole. The view taken
  // below points into known, which has to live until the append.
  const std::size_t colon = known.find(": ");
  const std::string_view words =
      colon == std::string::npos ? std::string_view(known) : std::string_view(known).substr(colon + 2);
  out += words == "unknown error" ? kNoErrorText : words;
  if (out.size() > kMaxErrorText) out.resize(kMaxErrorText);
  return out;
}

std::string MissingResourceText(std::uint32_t id) { return plat::Format("Can't load resource string %u.", id); }

std::string StatisticsText(const LogStatistics& statistics) {
  return plat::Format("%lu/%lu-%lu", statistics.peakDepth, statistics.posted, statistics.dropped);
}

std::string DumpTextBody(std::string_view shown, std::size_t length, bool sent, bool visibleBlanks, bool masked) {
  std::string out = DumpHead(masked ? shown.size() : length, sent);
  out += '"';
  for (const char c : shown) {
    // The test comes before each character, so a body of 959 can still grow to 963 by one code
    // such as [0D]; the mask and the closing quote come on top.
    if (out.size() >= kDumpTextStop) break;
    const auto byte = static_cast<unsigned char>(c);
    // A data byte 0xB7 fails both tests and is written as [B7], so it can't be mistaken for a
    // visible blank.
    if (byte == ' ' && visibleBlanks) {
      out += kVisibleBlank;
    } else if (byte >= 0x20 && byte <= 0x7E) {
      out += c;
    } else {
      AppendByteCode(out, byte);
    }
  }
  if (masked) out += kMaskedPart;
  out += '"';
  return out;
}

std::string DumpBytesBody(std::span<const unsigned char> shown, std::size_t count, bool sent, bool masked) {
  std::string out = DumpHead(masked ? shown.size() : count, sent);
  // 17 bytes show 8 and 8 and hide one; in a masked dump the last 8 are those just before the
  // code.
  if (shown.size() > kDumpBytesWhole) {
    for (const unsigned char b : shown.first(kDumpBytesEnds)) AppendByteCode(out, b);
    out += kCutForm;
    for (const unsigned char b : shown.last(kDumpBytesEnds)) AppendByteCode(out, b);
  } else {
    for (const unsigned char b : shown) AppendByteCode(out, b);
  }
  if (masked) out += kMaskedPart;
  return out;
}

}  // namespace nuvgprs::tracelog
