#pragma once
// The extension's item identifiers and CPidlMgr, which alone builds and
// reads them.
//
// One item (little-endian, offsets from its start): cb (2), 8 reserved
// zero bytes, kind (4: 0 phone, 1 category folder, 2 media object), size
// high and low (4 + 4), file attributes (4: 0x10 folders, 0x80 objects),
// last-write time (8), the byte counts of the name with its terminator,
// of the type text and of the object identifier without (4 each), then
// three fixed fields of 255 UTF-16 units: name at 46, type text at 556,
// object identifier at 1066; zero from 1576 to cb. cb = 1580 + the three
// counts, a phone item name count + 2 more. Explorer stores these bytes
// and hands them back, also after a restart.
//
// Items from the host are checked before use: an item shorter than its
// fixed fields, with a count above 510 or odd, with a name not ended
// inside its field, or of an unknown kind reads as PT_NONE with empty
// texts (nothing is read past what the item claims).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/com/Malloc.h"
#include "platform/shell/ShellTypes.h"

namespace kvshx {

inline constexpr std::uint32_t PT_ROOT = 0, PT_FOLDER = 1, PT_FILE = 2, PT_NONE = 4;
inline constexpr std::size_t kPidlKindOffset = 10, kPidlSizeHighOffset = 14, kPidlSizeLowOffset = 18,
                             kPidlAttributesOffset = 22, kPidlTimeOffset = 26, kPidlNameBytesOffset = 34,
                             kPidlTypeBytesOffset = 38, kPidlIdBytesOffset = 42, kPidlNameOffset = 46,
                             kPidlTypeOffset = 556, kPidlIdOffset = 1066, kPidlFixedEnd = 1576;
inline constexpr std::size_t kPidlTextUnits = 255, kPidlTextBytes = 510, kPidlMaxTextChars = 254;
inline constexpr std::uint32_t kPidlDirectory = 0x10, kPidlNormalFile = 0x80;
inline constexpr std::uint32_t IDS_PIDL_PHONE_TYPE = 5262, IDS_PIDL_FOLDER_TYPE = 5263;

// What a builder takes of a WIN32_FIND_DATAW-shaped record.
struct CPidlFindData {
  std::uint32_t nFileSizeHigh = 0;
  std::uint32_t nFileSizeLow = 0;
  std::uint32_t dwFileAttributes = 0;
  std::uint64_t ftLastWriteTime = 0;
};

// The desktop's type name of a file name extension (".jpg") in the
// interface's language; empty when it has none.
[[nodiscard]] std::u16string ShellTypeNameOf(std::u16string_view extension);

class CPidlMgr {
 public:
  CPidlMgr();
  ~CPidlMgr();
  CPidlMgr(const CPidlMgr&) = delete;
  CPidlMgr& operator=(const CPidlMgr&) = delete;
  [[nodiscard]] bool HasAllocator() const { return m_pMalloc != nullptr; }

  // --- lists ---
  [[nodiscard]] static std::size_t GetSize(plat::LPCITEMIDLIST list);
  [[nodiscard]] static plat::LPITEMIDLIST GetNextItem(plat::LPCITEMIDLIST item);
  [[nodiscard]] static plat::LPITEMIDLIST GetLastItem(plat::LPCITEMIDLIST list);
  [[nodiscard]] static const std::uint8_t* GetDataPointer(plat::LPCITEMIDLIST item);
  plat::LPITEMIDLIST Copy(plat::LPCITEMIDLIST list);
  plat::LPITEMIDLIST Concat(plat::LPCITEMIDLIST first, plat::LPCITEMIDLIST second);
  void Delete(plat::LPITEMIDLIST list);

  // --- one item ---
  [[nodiscard]] static std::uint32_t GetKind(plat::LPCITEMIDLIST item);
  [[nodiscard]] static std::uint64_t GetItemSize(plat::LPCITEMIDLIST item);
  [[nodiscard]] static std::uint32_t GetAttributes(plat::LPCITEMIDLIST item);
  // The text into a buffer of `bytes` bytes (terminated, cut to fit); the text is also returned.
  static std::u16string GetName(plat::LPCITEMIDLIST item, char16_t* buffer = nullptr, std::size_t bytes = 0);
  static std::u16string GetObjectId(plat::LPCITEMIDLIST item, char16_t* buffer = nullptr, std::size_t bytes = 0);
  static std::u16string GetTypeText(plat::LPCITEMIDLIST item);
  // The names of every item, joined by "\", cut to `bytes` (terminator included).
  static std::u16string GetFullPath(plat::LPCITEMIDLIST list, std::size_t bytes = 520);
  // Whether an item carries the fixed fields intact (what every reader checks).
  [[nodiscard]] static bool IsValidItem(plat::LPCITEMIDLIST item);

  // --- builders (null when the allocator fails) ---
  plat::LPITEMIDLIST CreatePhoneItem(std::u16string_view name);
  plat::LPITEMIDLIST CreateFolderItem(std::u16string_view name, const CPidlFindData& data);
  plat::LPITEMIDLIST CreateItem(std::uint32_t kind, std::u16string_view name, const CPidlFindData& data,
                                std::u16string_view objectId);

 private:
  plat::IMalloc* m_pMalloc = nullptr;
};

}  // namespace kvshx
