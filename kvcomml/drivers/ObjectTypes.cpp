/*
 * Holds the constant tables of categories and object types and searches them row by row from the
 * top. Extension and tag searches return a row number, with 0 for nothing found, and ObjectTypeAt
 * turns that number into a row, so a failed search flows on as the empty row. Nothing here changes
 * after start, so no locking is needed.
 */
#include "kvcomml/drivers/ObjectTypes.h"

#include <algorithm>
#include <cstring>

namespace kvcomml {

namespace {

struct CategoryRow {
  std::uint32_t bit;
  const char* name;
};

constexpr CategoryRow kCategoryRows[] = {{1, "PICTURES"}, {2, "SOUNDS"}, {4, "RINGTONES"}, {8, "ANIMATIONS"},
                                         {16, "VCARDS"},  {32, "VEVENT"}, {64, "VTODO"}};

// Order matters, because searches stop at the first match. "gif" finds "FGIF" before "AGIF", "mp4"
// finds "MPG4" rather than "MP4", and the tag "JPEG" gives "jpg" because "jpeg" stands further
// down. Append alternatives after the preferred row and adjust kObjectTypeRows.
constexpr ObjectTypeRow kObjectTypes[kObjectTypeRows + 1] = {
    {nullptr, nullptr, 0},    {"WAV", "wav", 1},      {"MIDI", "mid", 2},      {"IMEL", "imy", 4},
    {"AMR", "amr", 14},       {"QAV1", "aqv1", 5},    {"QAV2", "aqv2", 6},     {"MP3", "mp3", 3},
    {"MFI", "mld", 15},       {"AAC", "aac", 17},     {"AWB", "awb", 18},      {"M4A", "m4a", 7},
    {"BMP", "bmp", 102},      {"JPEG", "jpg", 104},   {"FGIF", "gif", 105},    {"PNG", "png", 103},
    {"WBMP", "wbmp", 101},    {"EMSG", "ems_gr", 109}, {"TIFF", "tif", 106},   {"PICT", "pct", 107},
    {"EPS", "eps", 108},      {"EMSA", "ems_an", 205}, {"QV1", "qv1", 203},    {"MNG", "mng", 202},
    {"SSA", "ssa", 206},      {"QV2", "qv2", 204},    {"MJPEG", "mjpg", 207},  {"AVI", "avi", 231},
    {"MPG4", "mp4", 232},     {"3GPP", "3gp", 233},   {"SVG", "svg", 301},     {"VCRD", "vcf", 220},
    {"VCAL", "vcs", 221},     {"JAR", "jar", 1001},   {"JAD", "jad", 1002},    {"JAM", "jam", 1003},
    {"JPEG", "jpeg", 104},    {"JPEG", "jpe", 104},   {"JPEG", "jif", 104},    {"TIFF", "tiff", 106},
    {"PICT", "pict", 107},    {"EPS", "ai", 108},     {"EPS", "ps", 108},      {"AGIF", "gif", 201},
    {"MPG4", "mpg", 232},     {"MPG4", "mpeg", 232},  {"3GPP", "3gpp", 233},   {"MP4", "mp4", 7},
    {"MPG", "mpg", 234},
};

// Null equals nothing, not even null, so a missing argument ends as "not found".
bool SameTextIgnoringCase(const char* a, const char* b) {
  if (a == nullptr || b == nullptr) return false;
  for (; *a != '\0' && *b != '\0'; ++a, ++b) {
    const char ca = *a >= 'A' && *a <= 'Z' ? static_cast<char>(*a - 'A' + 'a') : *a;
    const char cb = *b >= 'A' && *b <= 'Z' ? static_cast<char>(*b - 'A' + 'a') : *b;
    if (ca != cb) return false;
  }
  // The loop stops at the shorter text's end; equality needs both to end there, so "mp" does not
  // match "mp4".
  return *a == *b;
}

}  // namespace

const char* CategoryNameOf(std::uint32_t category) {
  for (const CategoryRow& row : kCategoryRows) {
    if (row.bit == category) return row.name;
  }
  return nullptr;
}

const ObjectTypeRow& ObjectTypeAt(std::uint32_t row) { return kObjectTypes[row <= kObjectTypeRows ? row : 0]; }

std::uint32_t FindTypeByExtension(const char* extension) {
  for (std::uint32_t row = 1; row <= kObjectTypeRows; ++row) {
    if (SameTextIgnoringCase(kObjectTypes[row].extension, extension)) return row;
  }
  return 0;
}

std::uint32_t FindTypeByTag(const char* tag) {
  for (std::uint32_t row = 1; row <= kObjectTypeRows; ++row) {
    if (SameTextIgnoringCase(kObjectTypes[row].tag, tag)) return row;
  }
  return 0;
}

bool GetTypeTagFor(std::uint32_t category, const char* extension, char* buffer, std::uint32_t size) {
  if (buffer != nullptr && size > 0) std::memset(buffer, 0, size);
  std::uint32_t row = 0;
  // A plain extension search would stop at the picture row "FGIF", so the animation row is found
  // by its code, 201.
  if (category == 8 && SameTextIgnoringCase(extension, "GIF")) {
    for (std::uint32_t r = 1; r <= kObjectTypeRows && row == 0; ++r) {
      if (kObjectTypes[r].code == 201) row = r;
    }
  } else {
    row = FindTypeByExtension(extension);
  }
  if (row == 0) return false;
  if (buffer != nullptr && size > 0) {
    // Leaves the last byte as the zero written above, which terminates the tag: "JPEG" in a buffer
    // of 3 becomes "JP".
    const std::size_t length = std::min<std::size_t>(std::strlen(kObjectTypes[row].tag), size - 1);
    std::memcpy(buffer, kObjectTypes[row].tag, length);
  }
  return true;
}

}  // namespace kvcomml
