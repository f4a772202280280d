#pragma once
// The shell's namespace types that a namespace extension and its host
// exchange: item identifier lists (items of cb bytes, cb counting itself,
// ended by a 16-bit zero; the bytes after cb belong to the extension that
// made the item), the enumeration flags, the item enumerator, the clipboard
// format descriptor and its enumerator.
//
// Lists are blocks of the shell's allocator (plat::SHGetMalloc): whoever
// receives one from an interface frees it with that allocator.
#include <cstdint>

#include "platform/com/Guid.h"
#include "platform/com/HResult.h"
#include "platform/com/Unknown.h"

namespace plat {

#pragma pack(push, 1)
struct SHITEMID {
  std::uint16_t cb;
  std::uint8_t abID[1];
};
struct ITEMIDLIST {
  SHITEMID mkid;
};
#pragma pack(pop)
using LPITEMIDLIST = ITEMIDLIST*;
using LPCITEMIDLIST = const ITEMIDLIST*;

// IShellFolder::EnumObjects flags.
inline constexpr std::uint32_t SHCONTF_FOLDERS = 0x20;
inline constexpr std::uint32_t SHCONTF_NONFOLDERS = 0x40;
inline constexpr std::uint32_t SHCONTF_INCLUDEHIDDEN = 0x80;

struct IEnumIDList : IUnknown {
  static constexpr IID kIid = ParseGuid("{000214F2-0000-0000-C000-000000000046}");
  virtual HRESULT Next(std::uint32_t celt, LPITEMIDLIST* rgelt, std::uint32_t* pceltFetched) = 0;
  virtual HRESULT Skip(std::uint32_t celt) = 0;
  virtual HRESULT Reset() = 0;
  virtual HRESULT Clone(IEnumIDList** out) = 0;

 protected:
  ~IEnumIDList() = default;
};

// One clipboard or drag format: the format number, the target device (not
// used here), the aspect, the page index and the medium kinds (TYMED_*).
struct FORMATETC {
  std::uint32_t cfFormat = 0;
  void* ptd = nullptr;
  std::uint32_t dwAspect = 1;  // DVASPECT_CONTENT
  std::int32_t lindex = -1;
  std::uint32_t tymed = 0;
};
inline constexpr std::uint32_t TYMED_HGLOBAL = 1;

struct IEnumFORMATETC : IUnknown {
  static constexpr IID kIid = ParseGuid("{00000103-0000-0000-C000-000000000046}");
  virtual HRESULT Next(std::uint32_t celt, FORMATETC* rgelt, std::uint32_t* pceltFetched) = 0;
  virtual HRESULT Skip(std::uint32_t celt) = 0;
  virtual HRESULT Reset() = 0;
  virtual HRESULT Clone(IEnumFORMATETC** out) = 0;

 protected:
  ~IEnumFORMATETC() = default;
};

}  // namespace plat
