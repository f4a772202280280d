/*
 * Builds item identifier lists and copies, joins and frees them, using blocks from the shell's
 * allocator, which the constructor fetches once. The phone and folder builders settle the kind and
 * attributes and pass on to CreateItem, which lays out the bytes that the static readers of the
 * same class later check and decode. A list handed out belongs to the caller and goes back through
 * Delete while the object still holds the allocator. Without an allocator nothing is built and
 * null comes back.
 */
#include "kvshx/shell/PidlMgr.h"

#include <algorithm>
#include <cstring>

#include "kvshx/shell/AppDatas.h"
#include "kvshx/shell/Language.h"
#include "platform/shell/ShellApi.h"

namespace kvshx {
namespace {

// Bytes go out one at a time, lowest first, because fields such as the kind at offset 10 are not
// aligned for a 32-bit store. 1580 (0x62C) becomes 2C 06 00 00.
void PutPidlU32(std::uint8_t* at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = std::uint8_t(value >> (8 * i));
}

// Writes no terminator and checks no length: CreateItem has cut the text to 254 characters, 508 of
// the field's 510 bytes, and zeroed the block.
void PutPidlText(std::uint8_t* field, std::u16string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    field[2 * i] = std::uint8_t(text[i]);
    field[2 * i + 1] = std::uint8_t(text[i] >> 8);
  }
}

// The type text an item of that kind and name carries.
std::u16string PidlTypeText(std::uint32_t kind, std::u16string_view name) {
  // The context may be absent, hence the fixed words for a phone and a folder.
  CAppDatas* context = CAppDatas::PeekInstance();
  if (kind == PT_ROOT) return context != nullptr ? context->LoadString(IDS_PIDL_PHONE_TYPE) : u"Mobile";
  if (kind == PT_FOLDER) return context != nullptr ? context->LoadString(IDS_PIDL_FOLDER_TYPE) : u"Dossier";
  // The extension starts at the last dot and keeps it: "a.tar.gz" is looked up as ".gz".
  const std::size_t dot = name.rfind(u'.');
  std::u16string extension = dot == std::u16string_view::npos ? std::u16string() : std::u16string(name.substr(dot));
  std::u16string type = ShellTypeNameOf(extension);
  if (!type.empty()) return type;
  // Only a to z are raised. With no type name found, "a.xyz" gives "Fichier .XYZ" or ".XYZ File".
  for (char16_t& c : extension) {
    if (c >= u'a' && c <= u'z') c = char16_t(c - u'a' + u'A');
  }
  return InterfaceSpeaksFrench() ? u"Fichier " + extension : extension + u" File";
}

}  // namespace

std::u16string ShellTypeNameOf(std::u16string_view extension) {
  return plat::ShellTypeNameOfExtension(extension, InterfaceLocaleName());
}

// The result code can be dropped, since the methods that allocate or free test m_pMalloc itself.
CPidlMgr::CPidlMgr() { (void)plat::SHGetMalloc(&m_pMalloc); }

CPidlMgr::~CPidlMgr() {
  if (m_pMalloc != nullptr) m_pMalloc->Release();
}

plat::LPITEMIDLIST CPidlMgr::Copy(plat::LPCITEMIDLIST list) {
  if (list == nullptr || m_pMalloc == nullptr) return nullptr;
  // The size covers the items, the two-byte zero cb that ends the list and one extra zero byte.
  // The source need not have that last byte, so it is set here and not copied.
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
  // Taking off the 3 drops the first list's ending, so the second list's items follow directly.
  // Items of 1604 and 1600 bytes need 1604 + 1603 = 3207 bytes.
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
  // A folder "DCIM" of type "Dossier" has counts 10 and 14, so cb is 1604 and the block 1610
  // bytes.
  std::size_t cb = 1580 + typeBytes + nameBytes + idBytes;
  if (kind == PT_ROOT) cb += nameBytes + 2;
  auto* block = static_cast<std::uint8_t*>(m_pMalloc->Alloc(cb + 6));
  if (block == nullptr) return nullptr;
  // The zeros supply the reserved bytes, the text terminators and, after the item, the zero cb
  // that makes the block a complete one-item list.
  std::memset(block, 0, cb + 6);
  // Two bytes are enough: with the texts cut, cb reaches at most 3110, for a phone.
  block[0] = std::uint8_t(cb);
  block[1] = std::uint8_t(cb >> 8);
  PutPidlU32(block + kPidlKindOffset, kind);
  PutPidlU32(block + kPidlSizeHighOffset, kind == PT_FILE ? data.nFileSizeHigh : 0);
  PutPidlU32(block + kPidlSizeLowOffset, kind == PT_FILE ? data.nFileSizeLow : 0);
  // The attributes follow from the kind; data.dwFileAttributes is not read.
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
