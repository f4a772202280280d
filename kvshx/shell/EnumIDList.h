#pragma once
// The enumerators of the extension's namespace objects: CEnumIDList lists
// the items of one level from the cache (phones at the root, the phone's
// category folders below it, a folder's media objects below that), filled
// once when it is made; CEnumFormatEtc hands out a data object's formats.
//
// Both count in the application context's object count while they live.
#include <cstdint>
#include <vector>

#include "kvshx/shell/PidlMgr.h"
#include "platform/com/Unknown.h"
#include "platform/shell/ShellTypes.h"

namespace kvshx {

class CEnumIDList final : public plat::RefCounted<plat::IEnumIDList> {
 public:
  // `folder`: the list of the folder asked (null for the root); `flags`: SHCONTF_*.
  CEnumIDList(plat::LPCITEMIDLIST folder, std::uint32_t flags);

  plat::HRESULT QueryInterface(const plat::IID& iid, void** out) override {
    return QueryOneOf<plat::IEnumIDList>(iid, out);
  }
  plat::HRESULT Next(std::uint32_t celt, plat::LPITEMIDLIST* rgelt, std::uint32_t* pceltFetched) override;
  plat::HRESULT Skip(std::uint32_t celt) override;
  plat::HRESULT Reset() override;
  plat::HRESULT Clone(plat::IEnumIDList** out) override;

  [[nodiscard]] std::size_t ItemCount() const { return m_Items.size(); }

 private:
  ~CEnumIDList() override;
  void Fill(plat::LPCITEMIDLIST folder, std::uint32_t flags);
  void Append(plat::LPITEMIDLIST item);

  CPidlMgr m_PidlMgr;
  std::vector<plat::LPITEMIDLIST> m_Items;
  std::size_t m_nCurrent = 0;
};

class CEnumFormatEtc final : public plat::RefCounted<plat::IEnumFORMATETC> {
 public:
  CEnumFormatEtc(const plat::FORMATETC* formats, std::uint32_t count);

  plat::HRESULT QueryInterface(const plat::IID& iid, void** out) override {
    return QueryOneOf<plat::IEnumFORMATETC>(iid, out);
  }
  plat::HRESULT Next(std::uint32_t celt, plat::FORMATETC* rgelt, std::uint32_t* pceltFetched) override;
  plat::HRESULT Skip(std::uint32_t celt) override;
  plat::HRESULT Reset() override;
  plat::HRESULT Clone(plat::IEnumFORMATETC** out) override;

 private:
  ~CEnumFormatEtc() override;

  std::vector<plat::FORMATETC> m_Formats;
  bool m_bHasArray = false;
  std::uint32_t m_nIndex = 0;
};

}  // namespace kvshx
