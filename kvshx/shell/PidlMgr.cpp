#include "kvshx/shell/PidlMgr.h"

#include <algorithm>
#include <cstring>

#include "kvshx/shell/AppDatas.h"
#include "platform/shell/ShellApi.h"

namespace kvshx {
namespace {

std::uint16_t PidlU16(const std::uint8_t* at) { return std::uint16_t(at[0] | (at[1] << 8)); }

std::uint32_t PidlU32(const std::uint8_t* at) {
  return std::uint32_t(at[0]) | (std::uint32_t(at[1]) << 8) | (std::uint32_t(at[2]) << 16) |
         (std::uint32_t(at[3]) << 24);
}

void PutPidlU32(std::uint8_t* at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = std::uint8_t(value >> (8 * i));
}

const std::uint8_t* PidlBytes(plat::LPCITEMIDLIST item) { return reinterpret_cast<const std::uint8_t*>(item); }

// The text of a fixed field whose count (without terminator) was checked.
std::u16string PidlText(const std::uint8_t* field, std::size_t bytes) {
  std::u16string text(bytes / 2, u'\0');
  for (std::size_t i = 0; i < text.size(); ++i) text[i] = char16_t(PidlU16(field + 2 * i));
  const std::size_t end = text.find(u'\0');
  if (end != std::u16string::npos) text.resize(end);
  return text;
}

void PutPidlText(std::uint8_t* field, std::u16string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    field[2 * i] = std::uint8_t(text[i]);
    field[2 * i + 1] = std::uint8_t(text[i] >> 8);
  }
}

std::u16string CopyToBuffer(std::u16string text, char16_t* buffer, std::size_t bytes) {
  if (buffer != nullptr && bytes >= sizeof(char16_t)) {
    const std::size_t units = std::min(text.size(), bytes / sizeof(char16_t) - 1);
    std::copy_n(text.data(), units, buffer);
    buffer[units] = u'\0';
  }
  return text;
}

bool IsPidlEnd(plat::LPCITEMIDLIST item) { return item == nullptr || item->mkid.cb == 0; }

bool IsPidlSentinel(plat::LPCITEMIDLIST item) {
  return reinterpret_cast<std::uintptr_t>(item) == 0xFFFFFFFEu;
}

// The type text an item of that kind and name carries.
std::u16string PidlTypeText(std::uint32_t kind, std::u16string_view name) {
  CAppDatas* context = CAppDatas::PeekInstance();
  if (kind == PT_ROOT) return context != nullptr ? context->LoadString(IDS_PIDL_PHONE_TYPE) : u"Mobile";
  if (kind == PT_FOLDER) return context != nullptr ? context->LoadString(IDS_PIDL_FOLDER_TYPE) : u"Dossier";
  const std::size_t dot = name.rfind(u'.');
  std::u16string extension = dot == std::u16string_view::npos ? std::u16string() : std::u16string(name.substr(dot));
  std::u16string type = ShellTypeNameOf(extension);
  if (!type.empty()) return type;
  for (char16_t& c : extension) {
    if (c >= u'a' && c <= u'z') c = char16_t(c - u'a' + u'A');
  }
  return extension + u" File";
}

}  // namespace

std::u16string ShellTypeNameOf(std::u16string_view extension) { return plat::ShellTypeNameOfExtension(extension); }

CPidlMgr::CPidlMgr() { (void)plat::SHGetMalloc(&m_pMalloc); }

CPidlMgr::~CPidlMgr() {
  if (m_pMalloc != nullptr) m_pMalloc->Release();
}

bool CPidlMgr::IsValidItem(plat::LPCITEMIDLIST item) {
  if (IsPidlSentinel(item) || IsPidlEnd(item)) return false;
  const std::uint8_t* bytes = PidlBytes(item);
  if (item->mkid.cb < kPidlFixedEnd) return false;
  const std::uint32_t kind = PidlU32(bytes + kPidlKindOffset);
  if (kind != PT_ROOT && kind != PT_FOLDER && kind != PT_FILE) return false;
  const std::uint32_t nameBytes = PidlU32(bytes + kPidlNameBytesOffset);
  const std::uint32_t typeBytes = PidlU32(bytes + kPidlTypeBytesOffset);
  const std::uint32_t idBytes = PidlU32(bytes + kPidlIdBytesOffset);
  for (std::uint32_t count : {nameBytes, typeBytes, idBytes}) {
    if (count > kPidlTextBytes || count % 2 != 0) return false;
  }
  // The name's count includes its terminator, which must be there.
  if (nameBytes < 2 || PidlU16(bytes + kPidlNameOffset + nameBytes - 2) != 0) return false;
  return true;
}

std::size_t CPidlMgr::GetSize(plat::LPCITEMIDLIST list) {
  if (list == nullptr) return 0;
  std::size_t size = 0;
  for (plat::LPCITEMIDLIST item = list; !IsPidlEnd(item); item = GetNextItem(item)) size += item->mkid.cb;
  return size + 3;
}

plat::LPITEMIDLIST CPidlMgr::GetNextItem(plat::LPCITEMIDLIST item) {
  if (IsPidlEnd(item)) return nullptr;
  return reinterpret_cast<plat::LPITEMIDLIST>(const_cast<std::uint8_t*>(PidlBytes(item) + item->mkid.cb));
}

plat::LPITEMIDLIST CPidlMgr::GetLastItem(plat::LPCITEMIDLIST list) {
  plat::LPCITEMIDLIST last = nullptr;
  for (plat::LPCITEMIDLIST item = list; !IsPidlEnd(item); item = GetNextItem(item)) last = item;
  return const_cast<plat::LPITEMIDLIST>(last);
}

const std::uint8_t* CPidlMgr::GetDataPointer(plat::LPCITEMIDLIST item) {
  return item == nullptr ? nullptr : PidlBytes(item) + 2;
}

plat::LPITEMIDLIST CPidlMgr::Copy(plat::LPCITEMIDLIST list) {
  if (list == nullptr || m_pMalloc == nullptr) return nullptr;
  const std::size_t size = GetSize(list);
  auto* block = static_cast<std::uint8_t*>(m_pMalloc->Alloc(size));
  if (block == nullptr) return nullptr;
  std::memcpy(block, list, size - 1);
  block[size - 1] = 0;
  return reinterpret_cast<plat::LPITEMIDLIST>(block);
}

plat::LPITEMIDLIST CPidlMgr::Concat(plat::LPCITEMIDLIST first, plat::LPCITEMIDLIST second) {
  if (first == nullptr && second == nullptr) return nullptr;
  if (first == nullptr) return Copy(second);
  if (second == nullptr) return Copy(first);
  if (m_pMalloc == nullptr) return nullptr;
  const std::size_t firstItems = GetSize(first) - 3;
  const std::size_t secondSize = GetSize(second);
  auto* block = static_cast<std::uint8_t*>(m_pMalloc->Alloc(firstItems + secondSize));
  if (block == nullptr) return nullptr;
  std::memcpy(block, first, firstItems);
  std::memcpy(block + firstItems, second, secondSize - 1);
  block[firstItems + secondSize - 1] = 0;
  return reinterpret_cast<plat::LPITEMIDLIST>(block);
}

void CPidlMgr::Delete(plat::LPITEMIDLIST list) {
  if (list != nullptr && m_pMalloc != nullptr) m_pMalloc->Free(list);
}

std::uint32_t CPidlMgr::GetKind(plat::LPCITEMIDLIST item) {
  return IsValidItem(item) ? PidlU32(PidlBytes(item) + kPidlKindOffset) : PT_NONE;
}

std::uint64_t CPidlMgr::GetItemSize(plat::LPCITEMIDLIST item) {
  if (!IsValidItem(item)) return 0;
  return (std::uint64_t(PidlU32(PidlBytes(item) + kPidlSizeHighOffset)) << 32) |
         PidlU32(PidlBytes(item) + kPidlSizeLowOffset);
}

std::uint32_t CPidlMgr::GetAttributes(plat::LPCITEMIDLIST item) {
  return IsValidItem(item) ? PidlU32(PidlBytes(item) + kPidlAttributesOffset) : 0;
}

std::u16string CPidlMgr::GetName(plat::LPCITEMIDLIST item, char16_t* buffer, std::size_t bytes) {
  std::u16string text;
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
  const std::size_t room = bytes / sizeof(char16_t) > 0 ? bytes / sizeof(char16_t) - 1 : 0;
  std::u16string path;
  for (plat::LPCITEMIDLIST item = list; !IsPidlEnd(item); item = GetNextItem(item)) {
    if (!path.empty()) {
      if (path.size() >= room) break;
      path.push_back(u'\\');
    }
    const std::u16string name = GetName(item);
    path.append(name.substr(0, room - std::min(room, path.size())));
  }
  return path;
}

plat::LPITEMIDLIST CPidlMgr::CreatePhoneItem(std::u16string_view name) {
  return CreateItem(PT_ROOT, name, CPidlFindData{0, 0, kPidlDirectory, 0}, {});
}

plat::LPITEMIDLIST CPidlMgr::CreateFolderItem(std::u16string_view name, const CPidlFindData& data) {
  CPidlFindData folder = data;
  folder.dwFileAttributes = kPidlDirectory;
  return CreateItem(PT_FOLDER, name, folder, {});
}

plat::LPITEMIDLIST CPidlMgr::CreateItem(std::uint32_t kind, std::u16string_view name, const CPidlFindData& data,
                                        std::u16string_view objectId) {
  if (m_pMalloc == nullptr || (kind != PT_ROOT && kind != PT_FOLDER && kind != PT_FILE)) return nullptr;
  // Bounded copies: 254 characters of each text at most, plus the terminator.
  const std::u16string_view shownName = name.substr(0, std::min(name.size(), kPidlMaxTextChars));
  const std::u16string type = PidlTypeText(kind, shownName);
  const std::u16string_view shownType = std::u16string_view(type).substr(0, std::min(type.size(), kPidlMaxTextChars));
  const std::u16string_view shownId =
      kind == PT_FILE ? objectId.substr(0, std::min(objectId.size(), kPidlMaxTextChars)) : std::u16string_view();
  const std::uint32_t nameBytes = std::uint32_t((shownName.size() + 1) * 2);
  const std::uint32_t typeBytes = std::uint32_t(shownType.size() * 2);
  const std::uint32_t idBytes = std::uint32_t(shownId.size() * 2);
  std::size_t cb = 1580 + typeBytes + nameBytes + idBytes;
  if (kind == PT_ROOT) cb += nameBytes + 2;
  auto* block = static_cast<std::uint8_t*>(m_pMalloc->Alloc(cb + 6));
  if (block == nullptr) return nullptr;
  std::memset(block, 0, cb + 6);
  block[0] = std::uint8_t(cb);
  block[1] = std::uint8_t(cb >> 8);
  PutPidlU32(block + kPidlKindOffset, kind);
  PutPidlU32(block + kPidlSizeHighOffset, kind == PT_FILE ? data.nFileSizeHigh : 0);
  PutPidlU32(block + kPidlSizeLowOffset, kind == PT_FILE ? data.nFileSizeLow : 0);
  PutPidlU32(block + kPidlAttributesOffset, kind == PT_FILE ? kPidlNormalFile : kPidlDirectory);
  PutPidlU32(block + kPidlTimeOffset, std::uint32_t(data.ftLastWriteTime));
  PutPidlU32(block + kPidlTimeOffset + 4, std::uint32_t(data.ftLastWriteTime >> 32));
  PutPidlU32(block + kPidlNameBytesOffset, nameBytes);
  PutPidlU32(block + kPidlTypeBytesOffset, typeBytes);
  PutPidlU32(block + kPidlIdBytesOffset, idBytes);
  PutPidlText(block + kPidlNameOffset, shownName);
  PutPidlText(block + kPidlTypeOffset, shownType);
  PutPidlText(block + kPidlIdOffset, shownId);
  return reinterpret_cast<plat::LPITEMIDLIST>(block);
}

}  // namespace kvshx
