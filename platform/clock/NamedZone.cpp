/*
 * Turns a zone name into a table of UTC offsets and answers from it. Load derives candidate names,
 * checks each before it becomes a path, reads the file whole and hands the bytes to FromFileBytes.
 * That parser tests the counts against the size before it fills the vectors. The lookups rely on
 * those tests and check no index themselves; WallToUtc builds on OffsetAtUtc.
 */
#include "platform/clock/NamedZone.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

namespace plat {
namespace {

constexpr std::size_t kMaxZoneNameLength = 128;
constexpr std::size_t kMaxZoneFileBytes = 1 << 20;
constexpr std::size_t kZoneHeaderBytes = 44;
constexpr std::int64_t kZoneDaySeconds = 86'400;

// The caller must have checked that four bytes exist at `at`. Without the unsigned char step, a
// signed 0xFF would widen to all ones and spoil the higher bytes.
std::uint32_t ZoneBe32(std::string_view b, std::size_t at) {
  return (static_cast<std::uint32_t>(static_cast<unsigned char>(b[at])) << 24) |
         (static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 1])) << 16) |
         (static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 2])) << 8) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 3]));
}

std::int64_t ZoneBe64(std::string_view b, std::size_t at) {
  return static_cast<std::int64_t>((static_cast<std::uint64_t>(ZoneBe32(b, at)) << 32) | ZoneBe32(b, at + 4));
}

// ZoneHeader fills this by position, so the member order must match the header's.
struct ZoneCounts {
  std::uint32_t isUt, isStd, leap, time, type, chars;
};

// The six counts of a header at `at`; nullopt without the magic.
std::optional<ZoneCounts> ZoneHeader(std::string_view b, std::size_t at) {
  if (b.size() < at + kZoneHeaderBytes || b.substr(at, 4) != "TZif") return std::nullopt;
  const std::size_t c = at + 20;
  return ZoneCounts{ZoneBe32(b, c), ZoneBe32(b, c + 4), ZoneBe32(b, c + 8),
                    ZoneBe32(b, c + 12), ZoneBe32(b, c + 16), ZoneBe32(b, c + 20)};
}

// The bytes of a data block with times of `timeBytes`; nullopt when the
// counts are out of bounds.
std::optional<std::uint64_t> ZoneBlockBytes(const ZoneCounts& n, std::uint64_t timeBytes) {
  // At least one type is needed because FromFileBytes reads offsets_.front(), and at most 256
  // because a type index is one byte.
  if (n.type == 0 || n.type > 256 || n.time > 100'000 || n.leap > 100'000 || n.chars > 100'000 ||
      n.isUt > 256 || n.isStd > 256) {
    return std::nullopt;
  }
  // With 2 transitions, 2 types, 8 chars and the rest zero, this gives 8 + 2 + 12 + 8 = 30 bytes
  // for 4-byte times and 38 for 8-byte ones.
  return n.time * timeBytes + n.time + n.type * 6ull + n.chars + n.leap * (timeBytes + 4) + n.isStd + n.isUt;
}

bool IsZoneNameChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '+' ||
         c == '-' || c == '.';
}

std::optional<std::string> ReadZoneFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat st {};
  std::optional<std::string> bytes;
  // A folder such as Europe opens read-only too, so the file type is tested here.
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<std::uint64_t>(st.st_size) <= kMaxZoneFileBytes) {
    std::string data(static_cast<std::size_t>(st.st_size), '\0');
    std::size_t done = 0;
    while (done < data.size()) {
      const ssize_t got = ::read(fd, data.data() + done, data.size() - done);
      if (got <= 0) break;
      done += static_cast<std::size_t>(got);
    }
    if (done == data.size()) bytes = std::move(data);
  }
  ::close(fd);
  return bytes;
}

// The names to try for a name: itself, or for a prefixed one ("/vendor/...")
// its last three, two and one components.
std::vector<std::string> ZoneNameCandidates(std::string_view name) {
  if (name.empty() || name.front() != '/') return {std::string(name)};
  std::vector<std::string_view> parts;
  std::size_t start = 1;
  while (start <= name.size()) {
    const std::size_t slash = name.find('/', start);
    const std::size_t end = slash == std::string_view::npos ? name.size() : slash;
    parts.push_back(name.substr(start, end - start));
    start = end + 1;
  }
  std::vector<std::string> names;
  // "/a/b/Europe/Berlin" yields "b/Europe/Berlin", "Europe/Berlin" and "Berlin", longest first so
  // that a three-part zone name is tried before its tail.
  for (std::size_t keep = std::min<std::size_t>(3, parts.size()); keep >= 1; --keep) {
    std::string candidate;
    for (std::size_t i = parts.size() - keep; i < parts.size(); ++i) {
      if (!candidate.empty()) candidate += '/';
      candidate += parts[i];
    }
    names.push_back(candidate);
  }
  return names;
}

}  // namespace

bool NamedZone::IsAcceptableName(std::string_view name) {
  if (name.empty() || name.size() > kMaxZoneNameLength || name.front() == '/' || name.back() == '/') return false;
  std::size_t start = 0;
  while (start <= name.size()) {
    const std::size_t slash = name.find('/', start);
    const std::size_t end = slash == std::string_view::npos ? name.size() : slash;
    const std::string_view part = name.substr(start, end - start);
    // An empty part comes from a doubled slash; ".." would let the name climb out of the zone
    // folder.
    if (part.empty() || part == "." || part == "..") return false;
    if (!std::all_of(part.begin(), part.end(), IsZoneNameChar)) return false;
    start = end + 1;
  }
  return true;
}

std::optional<NamedZone> NamedZone::Load(std::string_view name) {
  if (name.size() > kMaxZoneNameLength) return std::nullopt;
  const char* dir = std::getenv("TZDIR");
  const std::string folder = dir != nullptr && *dir != '\0' ? dir : "/usr/share/zoneinfo";
  for (const std::string& candidate : ZoneNameCandidates(name)) {
    // Each candidate is checked, not the full name, since a prefixed name begins with '/' and
    // would fail as a whole.
    if (!IsAcceptableName(candidate)) continue;
    const std::optional<std::string> bytes = ReadZoneFile(folder + "/" + candidate);
    if (!bytes) continue;
    if (std::optional<NamedZone> zone = FromFileBytes(*bytes)) return zone;
  }
  return std::nullopt;
}

std::optional<NamedZone> NamedZone::FromFileBytes(std::string_view b) {
  std::optional<ZoneCounts> counts = ZoneHeader(b, 0);
  if (!counts) return std::nullopt;
  const std::optional<std::uint64_t> v1Bytes = ZoneBlockBytes(*counts, 4);
  if (!v1Bytes || kZoneHeaderBytes + *v1Bytes > b.size()) return std::nullopt;
  std::size_t at = kZoneHeaderBytes;
  std::uint64_t timeBytes = 4;
  // Version 2 and later repeat the data with 64-bit times after the first block.
  if (b[4] >= '2') {
    const std::size_t second = kZoneHeaderBytes + static_cast<std::size_t>(*v1Bytes);
    // If the second header or its block does not fit, the first block with 32-bit times stays in
    // use.
    if (std::optional<ZoneCounts> wide = ZoneHeader(b, second)) {
      const std::optional<std::uint64_t> v2Bytes = ZoneBlockBytes(*wide, 8);
      if (v2Bytes && second + kZoneHeaderBytes + *v2Bytes <= b.size()) {
        counts = wide;
        at = second + kZoneHeaderBytes;
        timeBytes = 8;
      }
    }
  }
  NamedZone zone;
  const ZoneCounts& n = *counts;
  for (std::uint32_t i = 0; i < n.time; ++i) {
    const std::size_t p = at + i * timeBytes;
    zone.transitions_.push_back(timeBytes == 8 ? ZoneBe64(b, p)
                                               : static_cast<std::int32_t>(ZoneBe32(b, p)));
  }
  at += n.time * timeBytes;
  for (std::uint32_t i = 0; i < n.time; ++i) {
    const auto type = static_cast<std::uint8_t>(b[at + i]);
    // OffsetAtUtc indexes offsets_ with this value unchecked.
    if (type >= n.type) return std::nullopt;
    zone.typeOf_.push_back(type);
  }
  at += n.time;
  for (std::uint32_t i = 0; i < n.type; ++i) {
    const auto offset = static_cast<std::int32_t>(ZoneBe32(b, at + i * 6));
    if (offset < -26 * 3600 || offset > 26 * 3600) return std::nullopt;
    zone.offsets_.push_back(offset);
  }
  // The binary search in OffsetAtUtc needs ascending times; equal neighbours pass.
  if (!std::is_sorted(zone.transitions_.begin(), zone.transitions_.end())) return std::nullopt;
  zone.initialOffset_ = zone.offsets_.front();
  return zone;
}

std::int32_t NamedZone::OffsetAtUtc(std::int64_t unixSeconds) const {
  // This finds the first transition later than the moment, so the one before it is in force, from
  // its own second on. With transitions at 100 and 200, a query of 99 gets initialOffset_, 100 the
  // first transition's offset and 200 the second's.
  const auto after = std::upper_bound(transitions_.begin(), transitions_.end(), unixSeconds);
  if (after == transitions_.begin()) return initialOffset_;
  return offsets_[typeOf_[static_cast<std::size_t>(after - transitions_.begin() - 1)]];
}

std::optional<SystemTime> NamedZone::WallToUtc(const SystemTime& wall) const {
  const std::optional<FileTime> ft = ToFileTime(wall);
  if (!ft) return std::nullopt;
  const std::int64_t w = FileTimeToUnix(*ft);
  // The offsets before and after any change near that time: the one before
  // wins where both fit (a repeated hour) and where neither does (a skipped one).
  const std::int32_t before = OffsetAtUtc(w - kZoneDaySeconds);
  const std::int32_t after = OffsetAtUtc(w + kZoneDaySeconds);
  std::int64_t utc = w - before;
  // Berlin goes from 3600 to 7200 at 01:00 UTC in spring. Noon that day first gives 11:00 UTC,
  // where 7200 holds, so the second try, 10:00, is taken. For the skipped 02:30, the first try is
  // 01:30 UTC with 7200 in force and the second 00:30 with 3600; neither fits, so 01:30 UTC stays,
  // which a wall clock shows as 03:30.
  if (OffsetAtUtc(utc) != before && OffsetAtUtc(w - after) == after) utc = w - after;
  const std::optional<FileTime> back = FileTimeFromUnix(utc);
  if (!back) return std::nullopt;
  return ToSystemTime(*back);
}

}  // namespace plat
