/*
 * Carries a list of files between programs as one block of bytes, in both directions.
 * MakeFileListDataObject wraps a block in a data object that answers requests for CF_HDROP in
 * global memory, and FileListBlockOf asks a data object for that format and copies the bytes out.
 * The object keeps its block unchanged, so GetData can be asked repeatedly and fills new memory
 * each time.
 */
#include "platform/shell/FileListData.h"

#include <algorithm>
#include <utility>

namespace plat {
namespace {

class HostDataObject final : public RefCounted<IDataObject> {
 public:
  explicit HostDataObject(std::vector<std::uint8_t> block) : block_(std::move(block)) {}
  HRESULT QueryInterface(const IID& iid, void** out) override { return QueryOneOf<IDataObject>(iid, out); }
  HRESULT GetData(const FORMATETC* format, STGMEDIUM* medium) override {
    if (format == nullptr || medium == nullptr) return E_INVALIDARG;
    // Whatever the reason for the refusal, the caller gets DV_E_FORMATETC, even where QueryGetData
    // itself says DV_E_TYMED.
    if (QueryGetData(format) != S_OK) return DV_E_FORMATETC;
    medium->hGlobal = GlobalAlloc(GMEM_MOVEABLE, block_.size());
    std::uint8_t* bytes = GlobalLock(medium->hGlobal);
    if (bytes == nullptr) return E_OUTOFMEMORY;
    std::copy(block_.begin(), block_.end(), bytes);
    medium->tymed = TYMED_HGLOBAL;
    // Null here means that the receiver owns the memory and frees it through ReleaseStgMedium.
    medium->pUnkForRelease = nullptr;
    return S_OK;
  }
  HRESULT QueryGetData(const FORMATETC* format) override {
    if (format == nullptr) return E_INVALIDARG;
    // tymed is a set of bits: a caller that accepts several media is served as long as global
    // memory is among them.
    if ((format->tymed & TYMED_HGLOBAL) == 0) return DV_E_TYMED;
    return format->cfFormat == CF_HDROP && !block_.empty() ? S_OK : DV_E_FORMATETC;
  }
  HRESULT GetDataHere(const FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
  HRESULT GetCanonicalFormatEtc(const FORMATETC*, FORMATETC* out) override {
    if (out == nullptr) return E_INVALIDARG;
    out->ptd = nullptr;
    return DATA_S_SAMEFORMATETC;
  }
  HRESULT SetData(const FORMATETC*, STGMEDIUM*, bool) override { return E_NOTIMPL; }
  HRESULT EnumFormatEtc(std::uint32_t, IEnumFORMATETC** out) override {
    if (out != nullptr) *out = nullptr;
    return E_NOTIMPL;
  }
  HRESULT DAdvise(const FORMATETC*, std::uint32_t, IUnknown*, std::uint32_t*) override { return E_NOTIMPL; }
  HRESULT DUnadvise(std::uint32_t) override { return E_NOTIMPL; }
  HRESULT EnumDAdvise(IUnknown** out) override {
    if (out != nullptr) *out = nullptr;
    return E_NOTIMPL;
  }

 private:
  ~HostDataObject() override = default;
  std::vector<std::uint8_t> block_;
};

}  // namespace

ComPtr<IDataObject> MakeFileListDataObject(std::vector<std::uint8_t> block) {
  return ComPtr<IDataObject>::Adopt(new HostDataObject(std::move(block)));
}

std::vector<std::uint8_t> FileListBlockOf(IDataObject* data) {
  const FORMATETC format{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
  STGMEDIUM medium;
  if (data == nullptr || Failed(data->GetData(&format, &medium))) return {};
  const std::uint8_t* bytes = GlobalLock(medium.hGlobal);
  std::vector<std::uint8_t> block(bytes, bytes + GlobalSize(medium.hGlobal));
  ReleaseStgMedium(&medium);
  return block;
}

}  // namespace plat
