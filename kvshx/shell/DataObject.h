#pragma once
// CDataObject: the selected media objects of a folder offered as files, for
// the clipboard and for drags to other programs. Two formats: CF_HDROP, a
// wide dropped-file list naming each object's working copy in the cache's
// temporary folder (the view writes those copies before it starts a drag or
// a copy; this object only names them), and "InShellDragLoop" (the value
// 1). Phones and folders of the selection are left out of the list, and so
// is an object whose copy is not there: an empty name would end the list.
// The block is sized from the names it holds, however long they are.
#include <cstdint>
#include <string>
#include <vector>

#include "kvshx/shell/ObjectCounter.h"
#include "kvshx/shell/PidlMgr.h"
#include "platform/com/Unknown.h"
#include "platform/shell/ShellInterfaces.h"

namespace kvshx {

class CShellFolder;

class CDataObject final : public plat::RefCounted<plat::IDataObject> {
 public:
  // Null without the shell allocator.
  static CDataObject* Create(CShellFolder* folder, std::uint32_t count, plat::LPCITEMIDLIST* items);

  plat::HRESULT QueryInterface(const plat::IID& iid, void** out) override {
    return QueryOneOf<plat::IDataObject>(iid, out);
  }
  plat::HRESULT GetData(const plat::FORMATETC* format, plat::STGMEDIUM* medium) override;
  plat::HRESULT GetDataHere(const plat::FORMATETC* format, plat::STGMEDIUM* medium) override;
  plat::HRESULT QueryGetData(const plat::FORMATETC* format) override;
  plat::HRESULT GetCanonicalFormatEtc(const plat::FORMATETC* in, plat::FORMATETC* out) override;
  plat::HRESULT SetData(const plat::FORMATETC* format, plat::STGMEDIUM* medium, bool release) override;
  plat::HRESULT EnumFormatEtc(std::uint32_t direction, plat::IEnumFORMATETC** out) override;
  plat::HRESULT DAdvise(const plat::FORMATETC* format, std::uint32_t flags, plat::IUnknown* sink,
                        std::uint32_t* connection) override;
  plat::HRESULT DUnadvise(std::uint32_t connection) override;
  plat::HRESULT EnumDAdvise(plat::IUnknown** out) override;

  // The paths the CF_HDROP list names (native paths), in selection order.
  [[nodiscard]] std::vector<std::u16string> DropPaths();

 private:
  CDataObject(CShellFolder* folder, std::uint32_t count, plat::LPCITEMIDLIST* items);
  ~CDataObject() override;

  CObjectCounter m_Counter;
  std::vector<plat::LPITEMIDLIST> m_aPidls;
  CPidlMgr m_PidlMgr;
  CShellFolder* m_pSF = nullptr;  // referenced
  std::vector<plat::FORMATETC> m_Formats;
  std::uint32_t m_cfShellDragLoop = 0;
};

// A wide CF_HDROP block of these paths (a 20-byte header, each name ended
// by a zero unit, one more zero unit after the last); null when it cannot
// be allocated.
[[nodiscard]] plat::HGLOBAL BuildWideDropBlock(const std::vector<std::u16string>& paths);

}  // namespace kvshx
