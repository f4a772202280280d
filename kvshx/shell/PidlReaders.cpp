// The readers of item identifiers: no allocator, no context, nothing but
// the bytes (the fuzz target for items from the host builds on this file).
#include <algorithm>
#include <cstring>

#include "kvshx/shell/PidlMgr.h"

namespace kvshx {
namespace {

// Reading by bytes works at odd addresses too, which matters because an item may start anywhere in
// a list.
std::uint16_t PidlU16(const std::uint8_t* at) { return std::uint16_t(at[0] | (at[1] << 8)); }

std::uint32_t PidlU32(const std::uint8_t* at) {
  return std::uint32_t(at[0]) | (std::uint32_t(at[1]) << 8) | (std::uint32_t(at[2]) << 16) |
         (std::uint32_t(at[3]) << 24);
}

const std::uint8_t* PidlBytes(plat::LPCITEMIDLIST item) { return reinterpret_cast<const std::uint8_t*>(item); }

// The text of a fixed field whose count (without terminator) was checked.
std::u16string PidlText(const std::uint8_t* field, std::size_t bytes) {
  // The count sets how much is read, and the first zero then ends the text. This also drops the
  // terminator that a name's count includes: "DCIM" with count 10 is read as 5 units and cut to 4.
  std::u16string text(bytes / 2, u'\0');
  for (std::size_t i = 0; i < text.size(); ++i) text[i] = char16_t(PidlU16(field + 2 * i));
  const std::size_t end = text.find(u'\0');
  if (end != std::u16string::npos) text.resize(end);
  return text;
}

// The buffer gets what fits with a terminator, while the returned text stays whole. A buffer of 10
// bytes takes 4 characters; one under 2 bytes is left untouched.
std::u16string CopyToBuffer(std::u16string text, char16_t* buffer, std::size_t bytes) {
  if (buffer != nullptr && bytes >= sizeof(char16_t)) {
    const std::size_t units = std::min(text.size(), bytes / sizeof(char16_t) - 1);
    std::copy_n(text.data(), units, buffer);
    buffer[units] = u'\0';
  }
  return text;
}

// Null and a zero cb both count as the end, so the loops over a list need no separate null test.
bool IsPidlEnd(plat::LPCITEMIDLIST item) { return item == nullptr || item->mkid.cb == 0; }

bool IsPidlSentinel(plat::LPCITEMIDLIST item) {
  return reinterpret_cast<std::uintptr_t>(item) == 0xFFFFFFFEu;
}

}  // namespace

bool CPidlMgr::IsValidItem(plat::LPCITEMIDLIST item) {
  // The sentinel test has to come first: IsPidlEnd reads through the pointer, and this value is
  // not an address to read from.
  if (IsPidlSentinel(item) || IsPidlEnd(item)) return false;
  const std::uint8_t* bytes = PidlBytes(item);
  // From here on the fixed offsets lie inside the item, so the reads below stay within its cb
  // bytes.
  if (item->mkid.cb < kPidlFixedEnd) return false;
  const std::uint32_t kind = PidlU32(bytes + kPidlKindOffset);
  if (kind != PT_ROOT && kind != PT_FOLDER && kind != PT_FILE) return false;
  const std::uint32_t nameBytes = PidlU32(bytes + kPidlNameBytesOffset);
  const std::uint32_t typeBytes = PidlU32(bytes + kPidlTypeBytesOffset);
  const std::uint32_t idBytes = PidlU32(bytes + kPidlIdBytesOffset);
  // The limit of 510 keeps each text inside its own field; the identifier, last of the three, ends
  // at 1066 + 510 = 1576 at the latest.
  for (std::uint32_t count : {nameBytes, typeBytes, idBytes}) {
    if (count > kPidlTextBytes || count % 2 != 0) return false;
  }
  // The name's count includes its terminator, which must be there.
  if (nameBytes < 2 || PidlU16(bytes + kPidlNameOffset + nameBytes - 2) != 0) return false;
  return true;
}

// Null gives 0, but an empty list gives 3, and one item of 1604 bytes gives 1607. Copy and Concat
// in CPidlMgr rely on this 3, so it must change together with them.
std::size_t CPidlMgr::GetSize(plat::LPCITEMIDLIST list) {
  if (list == nullptr) return 0;
  std::size_t size = 0;
  for (plat::LPCITEMIDLIST item = list; !IsPidlEnd(item); item = GetNextItem(item)) size += item->mkid.cb;
  return size + 3;
}

// After the last item this returns the address of the closing zero cb, not null. Loops must
// therefore test for the end and not for a null pointer.
plat::LPITEMIDLIST CPidlMgr::GetNextItem(plat::LPCITEMIDLIST item) {
  if (IsPidlEnd(item)) return nullptr;
  return reinterpret_cast<plat::LPITEMIDLIST>(const_cast<std::uint8_t*>(PidlBytes(item) + item->mkid.cb));
}

// The result points into the caller's list and must not be freed by itself; it is null for a null
// or empty list.
plat::LPITEMIDLIST CPidlMgr::GetLastItem(plat::LPCITEMIDLIST list) {
  plat::LPCITEMIDLIST last = nullptr;
  for (plat::LPCITEMIDLIST item = list; !IsPidlEnd(item); item = GetNextItem(item)) last = item;
  return const_cast<plat::LPITEMIDLIST>(last);
}

// Skips the two bytes of cb without checking the item.
const std::uint8_t* CPidlMgr::GetDataPointer(plat::LPCITEMIDLIST item) {
  return item == nullptr ? nullptr : PidlBytes(item) + 2;
}

std::uint32_t CPidlMgr::GetKind(plat::LPCITEMIDLIST item) {
  return IsValidItem(item) ? PidlU32(PidlBytes(item) + kPidlKindOffset) : PT_NONE;
}

std::uint64_t CPidlMgr::GetItemSize(plat::LPCITEMIDLIST item) {
  if (!IsValidItem(item)) return 0;
  // The high half is widened before the shift, as shifting a 32-bit value by 32 is undefined. High
  // 1 and low 0 give 4294967296.
  return (std::uint64_t(PidlU32(PidlBytes(item) + kPidlSizeHighOffset)) << 32) |
         PidlU32(PidlBytes(item) + kPidlSizeLowOffset);
}

std::uint32_t CPidlMgr::GetAttributes(plat::LPCITEMIDLIST item) {
  return IsValidItem(item) ? PidlU32(PidlBytes(item) + kPidlAttributesOffset) : 0;
}

std::u16string CPidlMgr::GetName(plat::LPCITEMIDLIST item, char16_t* buffer, std::size_t bytes) {
  std::u16string text;
  // An item that fails the check leaves the text empty, so a given buffer still receives a
  // terminator.
  if (IsValidItem(item)) text = PidlText(PidlBytes(item) + kPidlNameOffset, PidlU32(PidlBytes(item) + kPidlNameBytesOffset));
  return CopyToBuffer(std::move(text), buffer, bytes);
}

std::u16string CPidlMgr::GetObjectId(plat::LPCITEMIDLIST item, char16_t* buffer, std::size_t bytes) {
  std::u16string text;
  if (IsValidItem(item)) text = PidlText(PidlBytes(item) + kPidlIdOffset, PidlU32(PidlBytes(item) + kPidlIdBytesOffset));
  return CopyToBuffer(std::move(text), buffer, bytes);
}

std::u16string CPidlMgr::GetTypeText(plat::LPCITEMIDLIST item) {
  if (!IsValidItem(item)) return {};
  return PidlText(PidlBytes(item) + kPidlTypeOffset, PidlU32(PidlBytes(item) + kPidlTypeBytesOffset));
}

std::u16string CPidlMgr::GetFullPath(plat::LPCITEMIDLIST list, std::size_t bytes) {
  // One unit is kept back for the terminator: 520 bytes leave room for 259 characters. Sizes below
  // 2 give 0 instead of wrapping around.
  const std::size_t room = bytes / sizeof(char16_t) > 0 ? bytes / sizeof(char16_t) - 1 : 0;
  std::u16string path;
  for (plat::LPCITEMIDLIST item = list; !IsPidlEnd(item); item = GetNextItem(item)) {
    // The separator goes before a name once the path has text, so "Phone" and "DCIM" give
    // "Phone\DCIM" with none at the front.
    if (!path.empty()) {
      if (path.size() >= room) break;
      path.push_back(u'\\');
    }
    const std::u16string name = GetName(item);
    // The inner min keeps the unsigned subtraction from going below zero.
    path.append(name.substr(0, room - std::min(room, path.size())));
  }
  return path;
}

}  // namespace kvshx
