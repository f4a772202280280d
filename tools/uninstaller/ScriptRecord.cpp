/*
 * Turns the uninstall script's bytes into records and back, and thins out repeated ones.
 * ReadScriptBytes cuts the stream into fixed-size records, the accessors decode their fields by
 * offset on demand, and ScriptRecordDetail renders one as trace text. UnifyScriptRecords asks
 * ScriptRecordMerges which kinds may be dropped at all and ScriptUnifyKey when two records mean
 * the same change. No state is kept between calls: a record is nothing but its byte array, and its
 * kind decides which fields make sense.
 */
#include "tools/uninstaller/ScriptRecord.h"

#include <algorithm>
#include <cstring>
#include <unordered_set>

#include "platform/text/CaseMapping.h"
#include "platform/text/Format.h"

namespace uninstaller {
namespace {

constexpr std::size_t kPathOffset = 4;
constexpr std::size_t kPathField = 260;
constexpr std::size_t kLongPathEnd = 332;  // kinds 2 and 3 run on to offset 331
constexpr std::size_t kRootOffset = 4;
constexpr std::size_t kSubKeyOffset = 8;
constexpr std::size_t kSubKeyField = 260;
constexpr std::size_t kCountOffset = 264;
constexpr std::size_t kValueNameOffset = 268;
constexpr std::size_t kValueNameField = 64;
constexpr std::size_t kFlagsOffset = 332;

// Built byte by byte, so the host's byte order does not matter. The offset is not checked and must
// be 332 or less.
std::uint32_t RecordWord(const SCRIPTRECORD& record, std::size_t offset) {
  const auto& b = record.bytes;
  return static_cast<std::uint32_t>(b[offset]) | static_cast<std::uint32_t>(b[offset + 1]) << 8 |
         static_cast<std::uint32_t>(b[offset + 2]) << 16 | static_cast<std::uint32_t>(b[offset + 3]) << 24;
}

void PutRecordWord(SCRIPTRECORD& record, std::size_t offset, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) record.bytes[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// A text that fills its field without a NUL is still read within bounds, because the length is
// capped by the field and by the end of the record.
std::string RecordText(const SCRIPTRECORD& record, std::size_t offset, std::size_t field) {
  const char* start = reinterpret_cast<const char*>(record.bytes.data() + offset);
  const std::size_t room = std::min(field, kScriptRecordSize - offset);
  return std::string(start, strnlen(start, room));
}

// The whole field is cleared first, so a shorter text leaves no tail of the old one. At most field
// - 1 bytes are copied to keep a closing NUL: the 64-byte value name holds 63 characters.
void PutRecordText(SCRIPTRECORD& record, std::size_t offset, std::size_t field, std::string_view text) {
  std::fill(record.bytes.begin() + offset, record.bytes.begin() + offset + field, 0);
  const std::size_t n = std::min(text.size(), field - 1);
  std::memcpy(record.bytes.data() + offset, text.data(), n);
}

// Each char goes through uint8_t because char may be signed: 0x80 would otherwise widen to
// 0xFFFFFF80 and spoil the upper bytes. The caller must have checked that four bytes are there.
std::uint32_t ReadLittleLength(std::string_view bytes) {
  return static_cast<std::uint8_t>(bytes[0]) | static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[1])) << 8 |
         static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[2])) << 16 |
         static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[3])) << 24;
}

}  // namespace

std::uint16_t SCRIPTRECORD::Kind() const { return static_cast<std::uint16_t>(bytes[0] | bytes[1] << 8); }
std::uint32_t SCRIPTRECORD::Flags() const { return RecordWord(*this, kFlagsOffset); }

std::string SCRIPTRECORD::Path() const {
  const std::uint16_t kind = Kind();
  const bool longPath = kind == kScriptCreateDir || kind == kScriptCreateFile;
  return RecordText(*this, kPathOffset, longPath ? kLongPathEnd - kPathOffset : kPathField);
}

std::uint32_t SCRIPTRECORD::Root() const { return RecordWord(*this, kRootOffset); }
std::string SCRIPTRECORD::SubKey() const { return RecordText(*this, kSubKeyOffset, kSubKeyField); }
std::uint32_t SCRIPTRECORD::Count() const { return RecordWord(*this, kCountOffset); }
std::string SCRIPTRECORD::ValueName() const { return RecordText(*this, kValueNameOffset, kValueNameField); }

void SCRIPTRECORD::SetKind(std::uint16_t kind) {
  bytes[0] = static_cast<std::uint8_t>(kind);
  bytes[1] = static_cast<std::uint8_t>(kind >> 8);
}
void SCRIPTRECORD::SetFlags(std::uint32_t flags) { PutRecordWord(*this, kFlagsOffset, flags); }
// Clears offsets 4 to 331 whatever the kind, so a root, subkey, count or value name set earlier is
// lost: set the path first. The flags at 332 are untouched.
void SCRIPTRECORD::SetPath(std::string_view path, std::size_t limit) {
  PutRecordText(*this, kPathOffset, kLongPathEnd - kPathOffset, path.substr(0, std::min(limit, path.size())));
}
void SCRIPTRECORD::SetRoot(std::uint32_t root) { PutRecordWord(*this, kRootOffset, root); }
void SCRIPTRECORD::SetSubKey(std::string_view subKey) { PutRecordText(*this, kSubKeyOffset, kSubKeyField, subKey); }
void SCRIPTRECORD::SetCount(std::uint32_t count) { PutRecordWord(*this, kCountOffset, count); }
void SCRIPTRECORD::SetValueName(std::string_view name) {
  PutRecordText(*this, kValueNameOffset, kValueNameField, name);
}

std::string_view ScriptKindName(std::uint16_t kind) {
  static constexpr std::string_view kNames[] = {"None",           "Start",      "CreateDir",    "CreateFile",
                                                "CreateRegKey",   "CreateRegValue", "SharedFile", "CreateRegTree"};
  return kind < std::size(kNames) ? kNames[kind] : std::string_view("???");
}

std::string ScriptRecordDetail(const SCRIPTRECORD& record) {
  std::string detail;
  switch (record.Kind()) {
    case kScriptNone: break;
    case kScriptCreateRegKey: detail = plat::Format("%08x\\%s", record.Root(), record.SubKey()); break;
    case kScriptCreateRegValue:
      detail = plat::Format("%08x\\%s:%s", record.Root(), record.SubKey(), record.ValueName());
      break;
    case kScriptSharedFile: detail = plat::Format("%s (Ref = %lu)", record.Path(), record.Count()); break;
    case kScriptCreateRegTree: detail = plat::Format("%08x\\%s\\*", record.Root(), record.SubKey()); break;
    default: detail = record.Path(); break;
  }
  if (record.Flags() != 0) detail += plat::Format(" (Flags = %X)", record.Flags());
  return detail;
}

ScriptReadResult ReadScriptBytes(std::string_view bytes) {
  ScriptReadResult result;
  while (!bytes.empty()) {
    if (bytes.size() < 4) {
      result.problems.push_back(ScriptReadProblem::ShortLength);
      break;
    }
    const std::uint32_t length = ReadLittleLength(bytes);
    bytes.remove_prefix(4);
    // Must come before the copy below, as a larger length would write past the record's array.
    // Reading cannot resume after a bad length, since only the lengths tell where the next record
    // begins.
    if (length == 0 || length > kScriptMaxLength) {
      result.problems.push_back(ScriptReadProblem::BadLength);
      break;
    }
    if (bytes.size() < length) {
      result.problems.push_back(ScriptReadProblem::ShortRecord);
      break;
    }
    // Starts as zeros, so a record stored with length 100, for example, reads its flags at offset
    // 332 as 0.
    SCRIPTRECORD record;
    std::memcpy(record.bytes.data(), bytes.data(), length);
    result.records.push_back(record);
    bytes.remove_prefix(length);
  }
  return result;
}

std::string WriteScriptBytes(const std::vector<SCRIPTRECORD>& records) {
  std::string out;
  out.reserve(records.size() * (4 + kScriptRecordSize));
  for (const SCRIPTRECORD& record : records) {
    const std::uint32_t length = kScriptMaxLength;
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(length >> (8 * i)));
    out.append(reinterpret_cast<const char*>(record.bytes.data()), record.bytes.size());
  }
  return out;
}

bool ScriptRecordMerges(const SCRIPTRECORD& record) {
  const std::uint16_t kind = record.Kind();
  return kind != kScriptNone && kind != kScriptStart && kind != kScriptSharedFile;
}

// The flags are part of the key, so two entries for one path with different flags both stay.
std::string ScriptUnifyKey(const SCRIPTRECORD& record) {
  const std::uint16_t kind = record.Kind();
  std::string target;
  if (kind == kScriptCreateRegKey || kind == kScriptCreateRegTree) {
    target = plat::Format("%08x\\", record.Root()) + record.SubKey();
  } else if (kind == kScriptCreateRegValue) {
    // The NUL keeps subkey and value name apart: without it "A" with "BC" and "AB" with "C" would
    // give the same key. Neither text can contain one, as reading stops there.
    target = plat::Format("%08x\\", record.Root()) + record.SubKey() + '\0' + record.ValueName();
  } else {
    target = record.Path();
  }
  return plat::Format("%u:%08X:", kind, record.Flags()) + plat::AnsiUpper(target);
}

std::size_t UnifyScriptRecords(std::vector<SCRIPTRECORD>& records) {
  // From the last to the first: a record whose key a later one already has
  // goes. The same as removing, for each record, every earlier repeat.
  std::unordered_set<std::string> later;
  std::vector<bool> drop(records.size(), false);
  std::size_t removed = 0;
  // For the records A, B, A the last A and B enter the set, then the first A is found there and
  // dropped, leaving B, A. The order of the survivors is kept, which matters because undoing runs
  // backwards through it.
  for (std::size_t i = records.size(); i-- > 0;) {
    if (!ScriptRecordMerges(records[i])) continue;
    if (!later.insert(ScriptUnifyKey(records[i])).second) {
      drop[i] = true;
      ++removed;
    }
  }
  if (removed == 0) return 0;
  std::size_t out = 0;
  for (std::size_t i = 0; i < records.size(); ++i) {
    // Compacting in place works because out never passes i, so no unread record is overwritten.
    if (!drop[i]) records[out++] = records[i];
  }
  records.resize(out);
  return removed;
}

}  // namespace uninstaller
