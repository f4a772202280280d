/*
 * Makes a short readable name out of the raw identity texts a device reports.
 * BuildDeviceDescription composes or cleans the text, then adds a network suffix;
 * CleanIdentityText prepares each identity text for it. Both rely on one filter that walks the
 * bytes character by character, and every cut backs up to a character boundary, so the limit in
 * bytes does not split a character.
 */
#include "connect/device/DeviceDescription.h"

namespace nuvgprs {
namespace {

// The length of the UTF-8 character at `at`, or 0 when the bytes are none.
std::size_t Utf8Length(std::string_view text, std::size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  std::size_t length = 0;
  if (lead < 0x80) return 1;
  // C0 and C1 could only begin overlong forms and bytes from F5 up lie beyond Unicode, so neither
  // counts as a lead byte.
  if (lead >= 0xC2 && lead <= 0xDF) length = 2;
  else if (lead >= 0xE0 && lead <= 0xEF) length = 3;
  else if (lead >= 0xF0 && lead <= 0xF4) length = 4;
  else return 0;
  // A character cut off by the end of the text counts as none, which also keeps the loop below
  // inside the text.
  if (at + length > text.size()) return 0;
  for (std::size_t i = 1; i < length; ++i)
    if ((static_cast<unsigned char>(text[at + i]) & 0xC0) != 0x80) return 0;
  return length;
}

std::string WithoutBinary(std::string_view text) {
  std::string kept;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t length = Utf8Length(text, at);
    // Only the one bad byte is skipped, so reading resumes at the next: in 41 C3 28 the C3 goes,
    // and "A(" remains.
    if (length == 0) {
      ++at;
      continue;
    }
    const auto c = static_cast<unsigned char>(text[at]);
    // Tabs and line ends become blanks so that words on separate lines do not run together.
    const bool blank = c == '\t' || c == '\r' || c == '\n';
    if (length > 1 || (c >= 0x20 && c != 0x7F)) kept.append(text.substr(at, length));
    else if (blank) kept += ' ';
    at += length;
  }
  return kept;
}

void CutDescription(std::string& text, std::size_t limit = kMaxDescription) {
  if (text.size() <= limit) return;
  // If a two-byte character fills bytes 121 and 122 and the limit is 122, byte 122 is a
  // continuation byte, so the cut moves back to 121 and drops the whole character.
  std::size_t end = limit;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  text.resize(end);
}

bool DescriptionHas(const std::string& text, std::string_view what) { return text.find(what) != std::string::npos; }

}  // namespace

std::string CleanIdentityText(std::string_view raw) {
  const std::string kept = WithoutBinary(raw);
  std::string_view text = kept;
  constexpr std::string_view kBlanks = " \t\r\n\v\f";
  const std::size_t first = text.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  text = text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
  // Quotes are looked for after trimming, so a quoted text followed by a line end still loses
  // them. One pair goes, and blanks inside it stay.
  if (text.size() > 2 && text.front() == '"' && text.back() == '"') text = text.substr(1, text.size() - 2);
  return std::string(text);
}

std::string& BuildDeviceDescription(std::string& description, const DeviceInfo& info, std::string_view modemText) {
  const bool found = info.found != 0;
  if (description.empty()) {
    const bool makerUsable = info.manufacturer.size() < kDescriptionTextLimit;
    const bool modelUsable = info.model.size() < kDescriptionTextLimit;
    if (!found || (!makerUsable && !modelUsable)) {
      description = modemText;
    } else {
      if (makerUsable && info.model.find(info.manufacturer) == std::string::npos)
        description += CleanIdentityText(info.manufacturer);
      if (modelUsable) {
        const std::string model = CleanIdentityText(info.model);
        if (!description.empty() && !model.empty()) description += ' ';
        description += model;
      }
    }
  } else {
    // A text the caller supplied is only filtered; the maker and model are not added.
    description = WithoutBinary(description);
  }
  if (info.packetData != 0 && !DescriptionHas(description, "GPRS")) {
    // Room for the suffix is made first: 122 bytes plus the 5 of " GPRS" give exactly 127, so the
    // final cut cannot remove it.
    CutDescription(description, kMaxDescription - 5);
    description += " GPRS";
  } else if (found && !DescriptionHas(description, "GSM") && !DescriptionHas(description, "GPRS")) {
    CutDescription(description, kMaxDescription - 4);
    description += " GSM";
  }
  CutDescription(description);
  return description;
}

}  // namespace nuvgprs
