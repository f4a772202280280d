/*
 * Offers the selected media files to a drop target or the clipboard as a list of full paths, along
 * with a small flag block for the shell's drag loop. The constructor copies the items and sets the
 * two formats. The paths are worked out only when GetData is asked for them, so they reflect the
 * files present in the temporary folder at that moment. Each successful GetData hands over a new
 * memory block.
 */
#include "kvshx/shell/DataObject.h"

#include <cstring>
#include <filesystem>

#include "kvshx/shell/CacheLookups.h"
#include "kvshx/shell/EnumIDList.h"
#include "kvshx/shell/ShellFiles.h"
#include "kvshx/shell/ShellFolder.h"
#include "platform/files/DropFileList.h"
#include "platform/text/Unicode.h"
#include "platform/ui/DataObject.h"

namespace kvshx {
namespace {

constexpr char kShellDragLoopFormat[] = "InShellDragLoop";

// Writes the lowest byte first and needs no alignment: 1 becomes the bytes 1, 0, 0, 0.
void PutU32(std::uint8_t* at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = std::uint8_t(value >> (8 * i));
}

}  // namespace

// The caller owns the block; null means it could not be had. One path of 4 units needs 4 + 1 for
// its own zero + 1 for the list's, so 6 units or 12 bytes after the header.
plat::HGLOBAL BuildWideDropBlock(const std::vector<std::u16string>& paths) {
  std::size_t units = 1;  // the list's closing zero
  for (const std::u16string& path : paths) units += path.size() + 1;
  plat::HGLOBAL block =
      plat::GlobalAlloc(plat::GMEM_MOVEABLE | plat::GMEM_ZEROINIT | plat::GMEM_DDESHARE, plat::kDropFilesHeaderBytes + units * 2);
  std::uint8_t* bytes = plat::GlobalLock(block);
  if (bytes == nullptr) return nullptr;
  // The offset from the block's start to the first name.
  PutU32(bytes, std::uint32_t(plat::kDropFilesHeaderBytes));  // pFiles; pt and fNC stay 0
  // Offset 16 comes after pFiles (4 bytes), pt (8) and fNC (4). The 1 tells the receiver that the
  // names are UTF-16.
  PutU32(bytes + 16, 1);                      // fWide
  std::uint8_t* at = bytes + plat::kDropFilesHeaderBytes;
  for (const std::u16string& path : paths) {
    for (const char16_t unit : path) {
      at[0] = std::uint8_t(unit);
      at[1] = std::uint8_t(unit >> 8);
      at += 2;
    }
    // Skipping is enough, as the block was allocated filled with zeros; the closing zero of the
    // list comes about the same way.
    at += 2;  // the name's zero
  }
  plat::GlobalUnlock(block);
  return block;
}

// May return null, when the object's item list manager has no allocator; otherwise the caller owns
// the reference. The check comes after construction because the manager is a member of the object.
CDataObject* CDataObject::Create(CShellFolder* folder, std::uint32_t count, plat::LPCITEMIDLIST* items) {
  auto* object = new CDataObject(folder, count, items);
  if (!object->m_PidlMgr.HasAllocator()) {
    object->Release();
    return nullptr;
  }
  return object;
}

CDataObject::CDataObject(CShellFolder* folder, std::uint32_t count, plat::LPCITEMIDLIST* items) : m_pSF(folder) {
  if (m_pSF != nullptr) m_pSF->AddRef();
  for (std::uint32_t i = 0; i < count && items != nullptr; ++i) {
    if (plat::LPITEMIDLIST copy = m_PidlMgr.Copy(items[i])) m_aPidls.push_back(copy);
  }
  // The number is given out at run time, so it is kept in a member for GetData and QueryGetData to
  // compare with.
  m_cfShellDragLoop = plat::ui::RegisterClipboardFormat(kShellDragLoopFormat);
  m_Formats = {{plat::CF_HDROP, nullptr, plat::DVASPECT_CONTENT, -1, plat::TYMED_HGLOBAL},
               {m_cfShellDragLoop, nullptr, plat::DVASPECT_CONTENT, -1, plat::TYMED_HGLOBAL}};
}

CDataObject::~CDataObject() {
  for (plat::LPITEMIDLIST pidl : m_aPidls) m_PidlMgr.Delete(pidl);
  if (m_pSF != nullptr) m_pSF->Release();
}

// The result can be shorter than the selection, even empty: folders, names that clean to nothing
// and files not present in the temporary folder are left out.
std::vector<std::u16string> CDataObject::DropPaths() {
  std::u16string folder;
  if (!GetCacheTempPath(folder, 520)) folder.clear();
  while (!folder.empty() && (folder.back() == u'\\' || folder.back() == u'/')) folder.pop_back();
  std::vector<std::u16string> paths;
  for (plat::LPITEMIDLIST pidl : m_aPidls) {
    if (CPidlMgr::GetKind(pidl) != PT_FILE) continue;
    std::u16string clean;
    (void)CleanFileName(CPidlMgr::GetName(pidl), clean, 260);
    const std::filesystem::path path = ShellPath(folder + u"/" + clean);
    std::error_code error;
    // The error code form makes a missing file count as not regular instead of throwing.
    if (clean.empty() || !std::filesystem::is_regular_file(path, error)) continue;
    paths.push_back(plat::Utf8ToWide(path.string()));
  }
  return paths;
}

plat::HRESULT CDataObject::GetData(const plat::FORMATETC* format, plat::STGMEDIUM* medium) {
  if (format == nullptr || medium == nullptr) return plat::E_INVALIDARG;
  if (format->cfFormat == plat::CF_HDROP) {
    // Without a folder that has an absolute list no paths are offered, and the failure is reported
    // as lack of memory.
    if (m_pSF == nullptr || m_pSF->AbsoluteList() == nullptr) return plat::E_OUTOFMEMORY;
    // With no paths to give, the block holds only the header and the closing zero, and the call
    // still succeeds.
    plat::HGLOBAL block = BuildWideDropBlock(DropPaths());
    if (block == nullptr) return plat::E_OUTOFMEMORY;
    medium->tymed = plat::TYMED_HGLOBAL;
    medium->hGlobal = block;
    // Null here makes the receiver the owner, who frees the block itself by ReleaseStgMedium.
    medium->pUnkForRelease = nullptr;
    return plat::S_OK;
  }
  // The test for 0 keeps a request for format 0 from matching when the registration gave no
  // number.
  if (format->cfFormat == m_cfShellDragLoop && m_cfShellDragLoop != 0) {
    plat::HGLOBAL block = plat::GlobalAlloc(plat::GMEM_MOVEABLE, 4);
    std::uint8_t* bytes = plat::GlobalLock(block);
    if (bytes == nullptr) return plat::E_OUTOFMEMORY;
    PutU32(bytes, 1);
    plat::GlobalUnlock(block);
    medium->tymed = plat::TYMED_HGLOBAL;
    medium->hGlobal = block;
    medium->pUnkForRelease = nullptr;
    return plat::S_OK;
  }
  return plat::E_INVALIDARG;
}

plat::HRESULT CDataObject::QueryGetData(const plat::FORMATETC* format) {
  if (format == nullptr) return plat::E_INVALIDARG;
  // `tymed` is a set of bits, so a request that allows global memory among other media passes.
  if ((format->tymed & plat::TYMED_HGLOBAL) == 0) return plat::DV_E_TYMED;
  if (format->cfFormat != plat::CF_HDROP && format->cfFormat != m_cfShellDragLoop) return plat::DV_E_FORMATETC;
  for (const plat::FORMATETC& offered : m_Formats)
    if ((offered.tymed & format->tymed) != 0) return plat::S_OK;
  return plat::DV_E_FORMATETC;
}

// Only `ptd` is written; the result tells the caller that its own format description would give
// the same data.
plat::HRESULT CDataObject::GetCanonicalFormatEtc(const plat::FORMATETC*, plat::FORMATETC* out) {
  if (out == nullptr) return plat::E_INVALIDARG;
  out->ptd = nullptr;
  return plat::DATA_S_SAMEFORMATETC;
}

plat::HRESULT CDataObject::EnumFormatEtc(std::uint32_t direction, plat::IEnumFORMATETC** out) {
  if (out == nullptr) return plat::E_POINTER;
  *out = nullptr;
  // Only formats for reading are listed, in keeping with SetData, which refuses.
  if (direction != plat::DATADIR_GET) return plat::E_NOTIMPL;
  *out = new CEnumFormatEtc(m_Formats.data(), std::uint32_t(m_Formats.size()));
  return plat::S_OK;
}

plat::HRESULT CDataObject::GetDataHere(const plat::FORMATETC*, plat::STGMEDIUM*) { return plat::E_NOTIMPL; }
plat::HRESULT CDataObject::SetData(const plat::FORMATETC*, plat::STGMEDIUM*, bool) { return plat::E_NOTIMPL; }
plat::HRESULT CDataObject::DAdvise(const plat::FORMATETC*, std::uint32_t, plat::IUnknown*, std::uint32_t*) {
  return plat::E_NOTIMPL;
}
plat::HRESULT CDataObject::DUnadvise(std::uint32_t) { return plat::E_NOTIMPL; }
// The pointer is cleared despite the refusal, so a caller that ignores the result does not use a
// stale one.
plat::HRESULT CDataObject::EnumDAdvise(plat::IUnknown** out) {
  if (out != nullptr) *out = nullptr;
  return plat::E_NOTIMPL;
}

}  // namespace kvshx
