/*
 * Takes a snapshot of one namespace level from the cache and hands it out piece by piece. The
 * constructor runs Fill, which derives the level from the folder list it is given, and from then
 * on the calls only move a position through the finished list. A change in the cache therefore
 * shows only in a new enumerator, not after Reset. The format enumerator walks its own copy of an
 * array in the same manner, and unlike the item enumerator it can be cloned.
 */
#include "kvshx/shell/EnumIDList.h"

#include <memory>
#include <string>

#include "kvshx/shell/AppDatas.h"
#include "kvshx/shell/Device.h"
#include "kvshx/shell/DeviceUpdater.h"
#include "kvshx/shell/LibraryStack.h"
#include "kvshx/shell/ShellTrace.h"
#include "platform/text/Unicode.h"

namespace kvshx {

CEnumIDList::CEnumIDList(plat::LPCITEMIDLIST folder, std::uint32_t flags) {
  if (CAppDatas* context = CAppDatas::PeekInstance()) context->AddObjectCount(1);
  // An exception leaving the constructor would skip the destructor: the count added above would
  // never be taken back and the items listed so far would not be deleted.
  try {
    Fill(folder, flags);
  } catch (...) {
    // A failing cache call ends the fill; what was found stays listed.
    LogError("CEnumIDList::Fill - the cache failed.");
  }
}

CEnumIDList::~CEnumIDList() {
  // The lists in m_Items belong to the enumerator. Next gives out copies, so what a caller frees
  // is never deleted here again.
  for (plat::LPITEMIDLIST item : m_Items) m_PidlMgr.Delete(item);
  if (CAppDatas* context = CAppDatas::PeekInstance()) context->AddObjectCount(-1);
}

// Takes ownership of the item. Null is dropped here, so a null seen in Next can only come from a
// failed copy.
void CEnumIDList::Append(plat::LPITEMIDLIST item) {
  if (item != nullptr) m_Items.push_back(item);
}

void CEnumIDList::Fill(plat::LPCITEMIDLIST folder, std::uint32_t flags) {
  CAppDatas* context = CAppDatas::PeekInstance();
  // In these states the level reads as empty rather than as an error, since a constructor has no
  // result to return.
  if (context == nullptr || context->IsImportWizardOpen() || !context->IsCacheReady() || context->ArePicturesMissing())
    return;
  ICacheClient* cache = context->GetCacheClient();
  if (cache == nullptr) return;
  const std::shared_ptr<IRootRepositoryLink> root = cache->KvcGetCachePtr(context->get_CacheRoot());
  if (!root) return;
  // The root is either a null list or one whose first entry has size 0, the terminator of an item
  // list.
  const bool atRoot = folder == nullptr || folder->mkid.cb == 0;

  if ((flags & plat::SHCONTF_FOLDERS) != 0 && atRoot) {
    CDeviceUpdater* updater = context->GetDeviceUpdater();
    // Only neighbours are compared: the names A, A, B give two items, while A, B, A would give
    // three.
    std::u16string previous;
    const std::uint32_t count = root->GetDeviceCount();
    for (std::uint32_t i = 0; i < count; ++i) {
      const std::shared_ptr<IDeviceRepositoryLink> phone = root->GetDeviceAt(i);
      if (!phone || !phone->IsValidObject()) continue;
      const std::u16string name = phone->ScreenName();
      // Repositories of one name side by side give one phone.
      if (name.empty() || name == previous) continue;
      previous = name;
      plat::LPITEMIDLIST item = m_PidlMgr.CreatePhoneItem(name);
      // Listing the root also has a side effect: a phone the updater does not know by this name
      // gets a record built from the cache's phone. CExtractIcon looks the phone up by the same
      // name and shows the plain phone icon when there is no record.
      if (updater != nullptr && updater->GetDeviceByScreenName(name) == nullptr) {
        auto record = std::make_unique<CDevice>(*phone);
        (void)updater->AddDevice(record);
      }
      Append(item);
    }
    return;  // the root lists phones only
  }
  if (atRoot) return;

  const std::u16string path = CPidlMgr::GetFullPath(folder);
  CCategoryNames* names = context->GetCategoryNames();
  if ((flags & plat::SHCONTF_FOLDERS) != 0) {
    // The whole path serves as the phone's name here, so category folders are found when the list
    // holds the phone alone.
    const std::string screenName = plat::WideToUtf8(path);
    const std::shared_ptr<IDeviceRepositoryLink> phone = cache->KvcGetDevicePtr(context->get_CacheRoot(), screenName.c_str());
    if (phone && phone->IsValidObject() && names != nullptr) {
      // The order of these numbers is the order of the folders in the list. A category the phone
      // does not support, or one without a name, is left out.
      for (std::uint32_t category : {1u, 2u, 8u}) {
        std::u16string folderName;
        if (!phone->IsCategorySupported(category) || !names->GetName(category, folderName) || folderName.empty())
          continue;
        Append(m_PidlMgr.CreateFolderItem(folderName, CPidlFindData{}));
      }
    }
  }
  if ((flags & plat::SHCONTF_NONFOLDERS) != 0) {
    // The first backslash parts phone from folder: "Phone1\Music" splits at 6 into "Phone1" and
    // "Music". A path without one is a phone, which holds no files directly.
    const std::size_t split = path.find(u'\\');
    if (split == std::u16string::npos || names == nullptr) return;
    const std::string screenName = plat::WideToUtf8(path.substr(0, split));
    const std::u16string folderName = path.substr(split + 1);
    const std::shared_ptr<IDeviceRepositoryLink> phone = cache->KvcGetDevicePtr(context->get_CacheRoot(), screenName.c_str());
    std::uint32_t category = 0;
    if (!phone || !phone->IsValidObject() || !names->FindCategory(folderName, &category)) return;
    const std::optional<std::uint32_t> count = phone->GetObjectsCount(category);
    if (!count) return;
    for (std::uint32_t i = 0; i < *count; ++i) {
      const std::shared_ptr<ICacheObjectLink> object = phone->GetObjectAt(category, i);
      // A missing object ends the listing but keeps the items already appended, whereas an object
      // without a name is only passed over.
      if (!object) return;
      const std::u16string name = object->ScreenNameWithExt();
      if (name.empty()) continue;
      CPidlFindData data;
      data.nFileSizeLow = object->FileSize();
      data.dwFileAttributes = kPidlNormalFile;
      Append(m_PidlMgr.CreateItem(PT_FILE, name, data, object->ObjectId()));
    }
  }
}

// Hands out copies that the caller must free. With three items and celt 2, the first call gives
// two and S_OK, the second gives one and S_FALSE.
plat::HRESULT CEnumIDList::Next(std::uint32_t celt, plat::LPITEMIDLIST* rgelt, std::uint32_t* pceltFetched) {
  if (pceltFetched != nullptr) *pceltFetched = 0;
  // Without pceltFetched a caller asking for several could not tell how many entries were filled.
  if (celt > 1 && pceltFetched == nullptr) return plat::E_INVALIDARG;
  if (celt == 0) return plat::S_OK;
  if (rgelt == nullptr) return plat::E_POINTER;
  std::uint32_t fetched = 0;
  while (fetched < celt && m_nCurrent < m_Items.size()) {
    rgelt[fetched] = m_PidlMgr.Copy(m_Items[m_nCurrent]);
    // The position has not moved yet, so an item whose copy failed is offered again by the next
    // call.
    if (rgelt[fetched] == nullptr) break;
    ++fetched;
    ++m_nCurrent;
  }
  if (pceltFetched != nullptr) *pceltFetched = fetched;
  return fetched == celt ? plat::S_OK : plat::S_FALSE;
}

// Moves as far as it can even when it falls short: from position 1 of 3 items, skipping 5 ends at
// 3 with S_FALSE.
plat::HRESULT CEnumIDList::Skip(std::uint32_t celt) {
  for (std::uint32_t i = 0; i < celt; ++i) {
    if (m_nCurrent >= m_Items.size()) return plat::S_FALSE;
    ++m_nCurrent;
  }
  return plat::S_OK;
}

plat::HRESULT CEnumIDList::Reset() {
  m_nCurrent = 0;
  return plat::S_OK;
}

plat::HRESULT CEnumIDList::Clone(plat::IEnumIDList** out) {
  if (out != nullptr) *out = nullptr;
  return plat::E_NOTIMPL;
}

// --- formats ---------------------------------------------------------------------

CEnumFormatEtc::CEnumFormatEtc(const plat::FORMATETC* formats, std::uint32_t count)
    : m_bHasArray(formats != nullptr) {
  // The formats are copied, so the caller's array need not outlive the enumerator.
  if (formats != nullptr) m_Formats.assign(formats, formats + count);
  if (CAppDatas* context = CAppDatas::PeekInstance()) context->AddObjectCount(1);
}

CEnumFormatEtc::~CEnumFormatEtc() {
  if (CAppDatas* context = CAppDatas::PeekInstance()) context->AddObjectCount(-1);
}

plat::HRESULT CEnumFormatEtc::Next(std::uint32_t celt, plat::FORMATETC* rgelt, std::uint32_t* pceltFetched) {
  if (pceltFetched != nullptr) *pceltFetched = 0;
  if (!m_bHasArray) return plat::S_FALSE;
  if (rgelt == nullptr) return plat::E_INVALIDARG;
  std::uint32_t copied = 0;
  while (copied < celt && m_nIndex < m_Formats.size()) rgelt[copied++] = m_Formats[m_nIndex++];
  if (pceltFetched != nullptr) *pceltFetched = copied;
  return copied < celt ? plat::S_FALSE : plat::S_OK;
}

plat::HRESULT CEnumFormatEtc::Skip(std::uint32_t celt) {
  // The sum is taken in 64 bits because in 32 bits a huge celt would wrap: 1 + 0xFFFFFFFF would
  // become 0 and pass as a valid position.
  if (std::uint64_t(m_nIndex) + celt >= m_Formats.size()) return plat::S_FALSE;
  m_nIndex += celt;
  return plat::S_OK;
}

plat::HRESULT CEnumFormatEtc::Reset() {
  m_nIndex = 0;
  return plat::S_OK;
}

plat::HRESULT CEnumFormatEtc::Clone(plat::IEnumFORMATETC** out) {
  if (out == nullptr) return plat::E_POINTER;
  auto* copy = new CEnumFormatEtc(m_bHasArray ? m_Formats.data() : nullptr, std::uint32_t(m_Formats.size()));
  // The clone goes on from the current position, and the two then advance independently.
  copy->m_nIndex = m_nIndex;
  *out = copy;
  return plat::S_OK;
}

}  // namespace kvshx
