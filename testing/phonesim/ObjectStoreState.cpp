/*
 * Edits the list of stored objects, records each edit under its category, and turns objects and
 * records into little-endian binary blocks. Add, Modify and Remove change `objects` and append to
 * `changes` through Log; ChangeLog later replays those records behind the category's anchor, while
 * PartedBlock wraps one object at a time. The dialect settings in `protocol` are consulted only
 * when an id or a block is made, so the records themselves stay in a single numbering.
 */
#include "testing/phonesim/ObjectStoreState.h"

#include <algorithm>
#include <cstdio>
#include <string_view>
#include <strings.h>
#include <utility>

#include "testing/phonesim/PhoneText.h"

namespace nuvtest {
namespace {

// Takes two digits at a time and stops at the first pair sscanf cannot read, keeping the bytes so
// far. An odd last digit is dropped: "0A1" gives the single byte 0x0A.
std::string HexToBytes(const std::string& hex) {
  std::string bytes;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    unsigned value = 0;
    if (std::sscanf(hex.c_str() + i, "%2x", &value) != 1) break;
    bytes.push_back(static_cast<char>(value));
  }
  return bytes;
}

// A logged change's code on the wire: the phone manager's phones keep the
// log's own numbering (1 added, 2 deleted); the device library's models
// swap the first two (1 deleted, 2 created); 3 is a modification in both.
int WireChangeCode(int state, bool deletedFirst) {
  if (!deletedFirst) return state;
  return state == 1 ? 2 : state == 2 ? 1 : state;
}

// 0x00010001 in 4 bytes comes out as 01 00 01 00; bits beyond the requested width are cut off.
void PutLittleEndian(std::string& out, std::uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

void PutPart(std::string& out, int typeCode, int nature, std::string_view bytes) {
  PutLittleEndian(out, static_cast<std::uint64_t>(typeCode), 2);
  PutLittleEndian(out, static_cast<std::uint64_t>(nature), 2);
  // The length counts the content alone, not the 8 header bytes in front of it.
  PutLittleEndian(out, bytes.size(), 4);
  out.append(bytes);
}

}  // namespace

ObjectProtocolSettings ObjectProtocolSettings::DeviceLibraryModel(bool gprsNumbering, bool finalOk) {
  ObjectProtocolSettings s;
  s.flaggedListLines = true;
  s.partedBlocks = true;
  s.syncLock = true;
  s.writeFinalOk = finalOk;
  s.secondWriteCommand = true;
  s.versionAsAction = true;
  s.errorBase = gprsNumbering ? 10'000'000 : 0;
  s.deletedFirstChangeCodes = true;
  s.upperCaseIds = true;
  return s;
}

int ObjectStoreState::TypeCodeOf(const std::string& format) {
  // The codes of the formats this phone stores, as its parts carry them.
  static constexpr std::pair<const char*, int> kCodes[] = {
      {"WAV", 1},    {"MIDI", 2},   {"MP3", 3},    {"IMEL", 4},   {"AMR", 14},   {"WBMP", 101}, {"BMP", 102},
      {"PNG", 103},  {"JPEG", 104}, {"FGIF", 105}, {"EMSG", 109}, {"AGIF", 201}, {"EMSA", 205}, {"VCRD", 220},
      {"VCAL", 221}, {"MPG4", 232},  {"3GPP", 233},
  };
  // Case is ignored, so "vcrd" also gives 220.
  for (const auto& [tag, code] : kCodes) {
    if (strcasecmp(format.c_str(), tag) == 0) return code;
  }
  return 0;
}

std::string ObjectStoreState::PartedBlock(const StoredObject& object) const {
  // A type code set on the object wins over its format's; with neither known the parts carry 0.
  const int code = object.typeCode != 0 ? object.typeCode : TypeCodeOf(object.format);
  std::string parts;
  PutLittleEndian(parts, 0x00010001u, 4);
  if (!object.name.empty()) {
    // UCS-2, low byte first.
    std::string label = Utf8ToUtf16Be(object.name);
    // Swaps each pair of bytes: 00 41 for "A" becomes 41 00.
    for (std::size_t i = 0; i + 1 < label.size(); i += 2) std::swap(label[i], label[i + 1]);
    PutPart(parts, 0, 0, label);
  }
  PutPart(parts, code, 1, object.data);
  if (!object.optional.empty()) PutPart(parts, code, 2, object.optional);
  std::string block;
  // This length leaves out its own 4 bytes. An object with 5 data bytes, no name and no second
  // content gives 4 + 8 + 5 = 17 here and a block of 21 bytes.
  PutLittleEndian(block, parts.size(), 4);
  return block + parts;
}

std::string ObjectStoreState::NewId() {
  // 20 digits and the terminating zero. The counter only moves forward here, so a removed object's
  // id is not handed out again.
  char id[21];
  std::snprintf(id, sizeof id, protocol.upperCaseIds ? "%020llX" : "%020llx", static_cast<unsigned long long>(nextId++));
  return id;
}

void ObjectStoreState::Log(int category, int state, const std::string& id) { changes[category].emplace_back(state, id); }

std::string ObjectStoreState::Add(int category, std::string data, std::string name, std::string format) {
  StoredObject object{NewId(), category, std::move(format), std::move(name), std::move(data), false, 0, {}};
  Log(category, 1, object.id);
  objects.push_back(object);
  return object.id;
}

bool ObjectStoreState::Modify(const std::string& id, std::string data) {
  StoredObject* object = Find(id);
  if (object == nullptr) return false;
  object->data = std::move(data);
  Log(object->category, 3, id);
  return true;
}

bool ObjectStoreState::Remove(const std::string& id) {
  const auto at = std::find_if(objects.begin(), objects.end(), [&](const StoredObject& o) { return o.id == id; });
  if (at == objects.end()) return false;
  // Logged before the erase, which invalidates `at` and with it the category read here.
  Log(at->category, 2, id);
  objects.erase(at);
  return true;
}

// The pointer leads into the `objects` vector, so adding or removing an object can invalidate it.
StoredObject* ObjectStoreState::Find(const std::string& id) {
  for (StoredObject& o : objects) {
    if (o.id == id) return &o;
  }
  return nullptr;
}

std::vector<const StoredObject*> ObjectStoreState::InCategory(int category) const {
  std::vector<const StoredObject*> found;
  for (const StoredObject& o : objects) {
    if (o.category == category) found.push_back(&o);
  }
  return found;
}

// One zero byte and the 10-byte anchor come first, then 11 bytes per change: two changes make 11 +
// 22 = 33 bytes. An anchor never set is sent as ten zero bytes.
std::string ObjectStoreState::ChangeLog(int category) const {
  std::string block(1, '\0');
  const auto anchor = anchors.find(category);
  std::string anchorBytes = anchor != anchors.end() ? HexToBytes(anchor->second) : std::string();
  anchorBytes.resize(10, '\0');
  block += anchorBytes;
  const auto log = changes.find(category);
  if (log == changes.end()) return block;
  for (const auto& [state, id] : log->second) {
    std::string idBytes = HexToBytes(id);
    // Padding or cutting to 10 bytes keeps the records at a fixed stride.
    idBytes.resize(10, '\0');
    block.push_back(static_cast<char>(WireChangeCode(state, protocol.deletedFirstChangeCodes)));
    block += idBytes;
  }
  return block;
}

std::optional<int> ObjectStoreState::CategoryOf(const std::string& text) {
  if (strcasecmp(text.c_str(), "SOUNDS") == 0) return 1;
  // The bound is inclusive, so "ALL" yields 9 and callers have to expect it.
  for (int i = 0; i <= kAll; ++i) {
    if (strcasecmp(text.c_str(), kCategories[i]) == 0) return i;
  }
  return std::nullopt;
}

}  // namespace nuvtest
