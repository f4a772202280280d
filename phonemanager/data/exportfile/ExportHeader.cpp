/*
 * Turns export modes and reading types into the set of parts to handle, and writes and reads the
 * [INFOS] header. On reading, the header's first positions pass into SectionContextFor, which
 * compares them with the current phone's to get the offsets for the contact sections. Nothing is
 * kept between calls.
 */
#include "phonemanager/data/exportfile/ExportHeader.h"

#include "phonemanager/data/ini/IniFile.h"
#include "platform/text/Format.h"

namespace dravinsel {

namespace {
constexpr const char* kInfos = "INFOS";
}  // namespace

ExportParts PartsOfMode(int mode) {
  ExportParts p;
  p.calls = true;
  p.contacts = mode == exportmode::kContacts || mode >= exportmode::kAll;
  p.messages = mode == exportmode::kMessages || mode >= exportmode::kAll;
  p.events = mode == exportmode::kEvents || mode >= exportmode::kAll;
  p.tasks = mode == exportmode::kTasks || mode >= exportmode::kAll;
  return p;
}

ExportParts PartsOfReadType(int type) {
  ExportParts p;
  p.calls = true;
  p.contacts = type == readtype::kContacts || type >= readtype::kAll;
  // Type 5 takes contacts and messages but neither events nor tasks, so those two test for 4 and 6
  // by name instead of using a range.
  p.messages = type >= readtype::kMessages;
  p.events = type == readtype::kEvents || type == readtype::kAll || type == readtype::kRestoreReplace;
  p.tasks = type == readtype::kTasks || type == readtype::kAll || type == readtype::kRestoreReplace;
  return p;
}

std::string FormatExportHeader(const ExportPositions& positions, int mode) {
  return plat::Format(
      "[INFOS]\r\nExportVersion=1\r\nTelPhoneStart=%d\r\nTelSIMStart=%d\r\nExportMode=%d\r\nTelVCARDStart=%d\r\n"
      "ContactStart=%d\r\n",
      positions.phoneStart, positions.simStart, mode, positions.vCardStart, positions.contactStart);
}

namespace {

// Negative values are written in signed decimal by our writer; the INI
// reader's GetInt takes digits only, so the sign is read here.
int HeaderInt(CIniFile& file, const char* key, int fallback) {
  const std::string text = file.GetString(kInfos, key, "");
  if (text.empty()) return fallback;
  const bool negative = text[0] == '-';
  long long value = 0;
  // Stops at the first character that is not a digit: "12x" gives 12, and a lone "-" gives 0, not
  // the fallback.
  for (std::size_t i = negative ? 1 : 0; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
    // Checked after each digit, so value cannot overflow however long the text is; -2147483648
    // also falls back.
    if (value > 0x7fffffff) return fallback;
  }
  return static_cast<int>(negative ? -value : value);
}

}  // namespace

ExportHeader ReadExportHeader(CIniFile& file) {
  ExportHeader h;
  h.version = HeaderInt(file, "ExportVersion", 0);
  h.positions.phoneStart = HeaderInt(file, "TelPhoneStart", 0);
  h.positions.simStart = HeaderInt(file, "TelSIMStart", 0);
  h.mode = HeaderInt(file, "ExportMode", 0);
  h.positions.vCardStart = HeaderInt(file, "TelVCARDStart", 0);
  // Needs vCardStart read first, as it is the fallback here.
  h.positions.contactStart = HeaderInt(file, "ContactStart", h.positions.vCardStart);
  return h;
}

PhonebookSectionContext SectionContextFor(const ExportPositions& file, const ExportPositions& current,
                                          const IContactDevice* device) {
  PhonebookSectionContext c;
  c.device = device;
  if (file.vCardStart != 0) c.vCardOffset = file.vCardStart - current.vCardStart;
  if (file.contactStart != 0) c.contactOffset = file.contactStart - current.contactStart;
  // One nonzero start sets both offsets: with file starts 0 and 201 against current 1 and 1, they
  // become -1 and 200.
  if (file.phoneStart != 0 || file.simStart != 0) {
    c.phoneOffset = file.phoneStart - current.phoneStart;
    c.simOffset = file.simStart - current.simStart;
  }
  return c;
}

}  // namespace dravinsel
