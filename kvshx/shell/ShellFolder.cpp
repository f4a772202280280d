/*
 * Answers the shell's requests on one namespace folder, mostly by making helper objects on demand
 * and reading item lists through CPidlMgr. The constructor builds the folder's own list;
 * Initialize then sets the absolute list, which BindToObject extends for a child and the two
 * notify methods extend for the shell. CAppDatas is the shared context whose state can withhold a
 * view or a drop target. Methods that hand out an interface clear the caller's pointer first, so a
 * refusal leaves null there.
 */
#include "kvshx/shell/ShellFolder.h"

#include <cstring>
#include <vector>

#include "kvshx/shell/AppDatas.h"
#include "kvshx/shell/ContextMenu.h"
#include "kvshx/shell/DataObject.h"
#include "kvshx/shell/DropTarget.h"
#include "kvshx/shell/EnumIDList.h"
#include "kvshx/shell/ExtensionRegistration.h"
#include "kvshx/shell/ExtractIcon.h"
#include "kvshx/shell/ShellFiles.h"
#include "kvshx/shell/ShellTrace.h"
#include "platform/shell/ShellApi.h"
#include "platform/text/CaseMapping.h"
#include "platform/text/Unicode.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/WindowFromHandle.h"

namespace kvshx {
namespace {

ShellViewMaker& ViewMaker() {
  static ShellViewMaker maker;
  return maker;
}

constexpr std::size_t kPathBytes = 520;  // 260 characters with the terminator

bool IsEmptyList(plat::LPCITEMIDLIST list) { return list == nullptr || list->mkid.cb == 0; }

}  // namespace

ShellViewMaker SetShellViewMaker(ShellViewMaker maker) { return std::exchange(ViewMaker(), std::move(maker)); }

// Works without the application context too: with no instance, cache and detection are simply not
// started. Their results are ignored here, and CreateViewObject asks IsCacheReady later.
CShellFolder::CShellFolder(CShellFolder* parent, plat::LPCITEMIDLIST pidl) : m_pParent(parent) {
  if (CAppDatas* context = CAppDatas::PeekInstance()) {
    (void)context->InitCache();
    (void)context->StartDetection();
  }
  (void)plat::SHGetMalloc(&m_pMalloc);
  // The path from the namespace root: the parent's own list, then the item.
  const plat::LPCITEMIDLIST parentList = parent != nullptr ? parent->OwnList() : nullptr;
  // A parent list of [phone] and an item [category] give [phone, category]. With both lists empty
  // the own list stays null, as it does for the root.
  if (!IsEmptyList(pidl) || !IsEmptyList(parentList))
    m_pidlRelative = m_PidlMgr.Concat(IsEmptyList(parentList) ? nullptr : parentList, IsEmptyList(pidl) ? nullptr : pidl);
}

CShellFolder::~CShellFolder() {
  m_PidlMgr.Delete(m_pidlAbsolute);
  m_PidlMgr.Delete(m_pidlRelative);
  if (m_pMalloc != nullptr) m_pMalloc->Release();
}

plat::HRESULT CShellFolder::GetClassID(plat::CLSID* clsid) {
  if (clsid == nullptr) return plat::E_POINTER;
  *clsid = CLSID_DravinselMultimedia;
  return plat::S_OK;
}

// May be called again: the previous absolute list is freed before the new one is copied, so pidl
// must not point into the list AbsoluteList returns.
plat::HRESULT CShellFolder::Initialize(plat::LPCITEMIDLIST pidl) {
  m_PidlMgr.Delete(m_pidlAbsolute);
  m_pidlAbsolute = m_PidlMgr.Copy(pidl);
  return plat::S_OK;
}

plat::HRESULT CShellFolder::ParseDisplayName(plat::WindowHandle, void*, const char16_t*, std::uint32_t*,
                                             plat::LPITEMIDLIST* pidl, std::uint32_t*) {
  if (pidl != nullptr) *pidl = nullptr;
  return plat::E_NOTIMPL;
}

plat::HRESULT CShellFolder::EnumObjects(plat::WindowHandle, std::uint32_t flags, plat::IEnumIDList** out) {
  if (out == nullptr) return plat::E_POINTER;
  *out = nullptr;
  if (!m_PidlMgr.HasAllocator()) return plat::E_OUTOFMEMORY;
  *out = new CEnumIDList(m_pidlRelative, flags);
  return plat::S_OK;
}

plat::HRESULT CShellFolder::BindToObject(plat::LPCITEMIDLIST pidl, void*, const plat::IID& iid, void** out) {
  if (out == nullptr) return plat::E_POINTER;
  *out = nullptr;
  if (IsEmptyList(pidl)) return plat::E_INVALIDARG;
  // Adopt takes over the creation reference, so when QueryInterface refuses the iid the child is
  // destroyed on return.
  plat::ComPtr<CShellFolder> child = plat::ComPtr<CShellFolder>::Adopt(new CShellFolder(this, pidl));
  // The child's constructor derives only its own list from the parent; the absolute list has to be
  // joined here and given through Initialize, or the child's notifications would lack the path
  // from the shell's root.
  plat::LPITEMIDLIST absolute = m_PidlMgr.Concat(m_pidlAbsolute, pidl);
  (void)child->Initialize(absolute);
  m_PidlMgr.Delete(absolute);
  return child->QueryInterface(iid, out);
}

plat::HRESULT CShellFolder::BindToStorage(plat::LPCITEMIDLIST, void*, const plat::IID&, void** out) {
  if (out != nullptr) *out = nullptr;
  return plat::E_NOTIMPL;
}

plat::HRESULT CShellFolder::CompareIDs(plat::LParam, plat::LPCITEMIDLIST pidl1, plat::LPCITEMIDLIST pidl2) {
  if (pidl1 == nullptr || pidl2 == nullptr) return plat::MakeCompareResult(1);
  const std::uint32_t kind1 = CPidlMgr::GetKind(pidl1);
  const std::uint32_t kind2 = CPidlMgr::GetKind(pidl2);
  // Only a folder against a file is settled by kind; other pairs, two folders for instance, fall
  // through to the paths.
  if (kind1 == PT_FOLDER && kind2 == PT_FILE) return plat::MakeCompareResult(-1);
  if (kind1 == PT_FILE && kind2 == PT_FOLDER) return plat::MakeCompareResult(1);
  const int order = plat::WideCompareNoCase(CPidlMgr::GetFullPath(pidl1, kPathBytes), CPidlMgr::GetFullPath(pidl2, kPathBytes));
  return plat::MakeCompareResult(order < 0 ? -1 : order > 0 ? 1 : 0);
}

plat::HRESULT CShellFolder::CreateViewObject(plat::WindowHandle owner, const plat::IID& iid, void** out) {
  if (out == nullptr) return plat::E_POINTER;
  *out = nullptr;
  CAppDatas* context = CAppDatas::PeekInstance();
  if (iid == plat::IShellView::kIid) {
    if (context == nullptr || !context->IsCacheReady()) {
      const std::u16string text = context != nullptr ? context->LoadString(kErrorInstallation) : u"";
      (void)plat::ui::MessageBox(plat::ui::WindowFromUiHandle(owner), plat::WideToUtf8(text), kMessageBoxCaption,
                                 plat::ui::MB_ICONERROR | plat::ui::MB_TOPMOST);
      return plat::E_NOTIMPL;
    }
    if (context->IsImportWizardOpen()) return plat::E_NOTIMPL;
    // A copy, so that SetShellViewMaker called while the view is being made does not destroy the
    // function that is running.
    const ShellViewMaker maker = ViewMaker();
    if (!maker) return plat::E_NOTIMPL;
    return maker(this, m_pidlRelative, iid, out);
  }
  // No items are passed: this is the menu of the folder itself.
  if (iid == plat::IContextMenu::kIid) {
    *out = static_cast<plat::IContextMenu*>(new CContextMenu(this, 0, nullptr));
    return plat::S_OK;
  }
  if (iid == plat::IDropTarget::kIid) {
    CDropTarget* target = CDropTarget::Create(this);
    if (target == nullptr) return plat::E_NOTIMPL;
    *out = static_cast<plat::IDropTarget*>(target);
    return plat::S_OK;
  }
  return plat::E_NOTIMPL;
}

plat::HRESULT CShellFolder::GetAttributesOf(std::uint32_t count, plat::LPCITEMIDLIST* items, std::uint32_t* rgfInOut) {
  if (rgfInOut == nullptr) return plat::E_POINTER;
  if (count == 0) {
    *rgfInOut &= kPhoneAttributes;
    return plat::S_OK;
  }
  if (items == nullptr) return plat::E_INVALIDARG;
  // What every item of the selection has, within what was asked.
  std::uint32_t common = *rgfInOut;
  for (std::uint32_t i = 0; i < count; ++i) {
    std::uint32_t value = kPhoneAttributes;
    switch (CPidlMgr::GetKind(CPidlMgr::GetLastItem(items[i]))) {
      case PT_FOLDER: value = kFolderAttributes; break;
      case PT_FILE: value = kObjectAttributes; break;
      default: break;
    }
    // Asked 0xA0000100 for a category folder and a media object, the first leaves 0x20000100 and
    // the second 0x100, so only the drop target bit is common.
    common &= value;
  }
  *rgfInOut = common;
  return plat::S_OK;
}

plat::HRESULT CShellFolder::GetUIObjectOf(plat::WindowHandle, std::uint32_t count, plat::LPCITEMIDLIST* items,
                                          const plat::IID& iid, std::uint32_t*, void** out) {
  if (out == nullptr) return plat::E_POINTER;
  *out = nullptr;
  if (count > 0 && items == nullptr) return plat::E_INVALIDARG;
  if (iid == plat::IContextMenu::kIid) {
    *out = static_cast<plat::IContextMenu*>(new CContextMenu(this, count, items));
    return plat::S_OK;
  }
  // Windows 98 and ME get the ANSI icon interface, other systems the wide one; asking for the one
  // that does not fit ends in E_NOINTERFACE.
  const bool ansiSystem = IsWindows98() || IsWindowsME();
  if ((!ansiSystem && iid == plat::IExtractIconW::kIid) || (ansiSystem && iid == plat::IExtractIconA::kIid)) {
    plat::ComPtr<CExtractIcon> icon =
        plat::ComPtr<CExtractIcon>::Adopt(new CExtractIcon(count > 0 ? items[0] : nullptr, !ansiSystem));
    return icon->QueryInterface(iid, out);
  }
  if (iid == plat::IDataObject::kIid) {
    CDataObject* data = CDataObject::Create(this, count, items);
    if (data == nullptr) return plat::E_OUTOFMEMORY;
    plat::ComPtr<CDataObject> held = plat::ComPtr<CDataObject>::Adopt(data);
    return held->QueryInterface(iid, out);
  }
  CAppDatas* context = CAppDatas::PeekInstance();
  // Only the drop target is left to answer here, so menus, icons and data objects stay available
  // during a synchronisation while drops are refused.
  if (context != nullptr && context->get_SynchroRunning()) return plat::E_NOINTERFACE;
  if (iid == plat::IDropTarget::kIid && count > 0) {
    plat::ComPtr<plat::IShellFolder> bound;
    CDropTarget* target = nullptr;
    if (plat::Succeeded(BindToObject(items[0], nullptr, plat::IShellFolder::kIid, bound.PutVoid())) && bound)
      target = CDropTarget::Create(static_cast<CShellFolder*>(bound.Get()));
    // Records where an import would go: the item's own name for PT_ROOT, the path of this folder's
    // own list for a category inside it. Media objects leave the recorded name as it is, and an
    // equal name is not set again.
    if (context != nullptr) {
      std::u16string targetName;
      const std::uint32_t kind = CPidlMgr::GetKind(items[0]);
      if (kind == PT_ROOT)
        targetName = CPidlMgr::GetName(items[0]);
      else if (kind == PT_FOLDER && !IsEmptyList(m_pidlRelative))
        targetName = CPidlMgr::GetFullPath(m_pidlRelative, kPathBytes);
      if (!targetName.empty() && targetName != context->GetImportTargetName()) context->SetImportTargetName(targetName);
    }
    if (target == nullptr) return plat::E_NOINTERFACE;
    *out = static_cast<plat::IDropTarget*>(target);
    return plat::S_OK;
  }
  return plat::E_NOINTERFACE;
}

plat::HRESULT CShellFolder::GetDisplayNameOf(plat::LPCITEMIDLIST pidl, std::uint32_t flags, plat::STRRET* name) {
  if (m_pMalloc == nullptr) return plat::E_OUTOFMEMORY;
  if (name == nullptr) return plat::E_INVALIDARG;
  const std::uint32_t high = flags & 0xFF00, low = flags & 0xFF;
  // The high byte must be zero or exactly one of the two flags, so both together are refused. It
  // does not affect the text, which the low byte alone selects.
  if ((high != 0 && high != plat::SHGDN_FORADDRESSBAR && high != plat::SHGDN_FORPARSING) ||
      (low != plat::SHGDN_NORMAL && low != plat::SHGDN_INFOLDER) || (flags & ~0xFFFFu) != 0)
    return plat::E_INVALIDARG;
  const std::u16string text = low == plat::SHGDN_INFOLDER ? CPidlMgr::GetName(CPidlMgr::GetLastItem(pidl))
                                                          : CPidlMgr::GetFullPath(pidl, kPathBytes);
  // Taken from the shell's allocator because the receiver of a STRRET_WSTR string frees it there.
  // Five characters take (5 + 1) * 2 = 12 bytes, terminator included.
  auto* block = static_cast<char16_t*>(m_pMalloc->Alloc((text.size() + 1) * 2));
  if (block == nullptr) return plat::E_OUTOFMEMORY;
  std::memcpy(block, text.c_str(), (text.size() + 1) * 2);
  name->uType = plat::STRRET_WSTR;
  name->pOleStr = block;
  return plat::S_OK;
}

plat::HRESULT CShellFolder::SetNameOf(plat::WindowHandle, plat::LPCITEMIDLIST, const char16_t*, std::uint32_t,
                                      plat::LPITEMIDLIST* out) {
  if (out != nullptr) *out = nullptr;
  return plat::E_NOTIMPL;
}

plat::HRESULT CShellFolder::NotifyItemsRemoved(plat::LPCITEMIDLIST* items, std::uint32_t count) {
  if (count == 0 || items == nullptr) return plat::E_OUTOFMEMORY;
  std::vector<plat::LPITEMIDLIST> lists;
  lists.reserve(count);
  // All lists are built before the first notification, so `items` is not read again once the shell
  // starts to react. A null list is passed over in the next loop.
  for (std::uint32_t i = 0; i < count; ++i) lists.push_back(m_PidlMgr.Concat(m_pidlAbsolute, items[i]));
  for (plat::LPITEMIDLIST list : lists) {
    if (list != nullptr) plat::SHChangeNotify(plat::SHCNE_RMDIR, plat::SHCNF_IDLIST, list, nullptr);
    m_PidlMgr.Delete(list);
  }
  return plat::S_OK;
}

plat::HRESULT CShellFolder::NotifyPhoneAdded(std::u16string_view screenName) {
  plat::LPITEMIDLIST item = m_PidlMgr.CreatePhoneItem(screenName);
  if (item == nullptr) return plat::E_FAIL;
  // The shell needs the path from its own root, so the new item is joined to the absolute list.
  plat::LPITEMIDLIST list = m_PidlMgr.Concat(m_pidlAbsolute, item);
  m_PidlMgr.Delete(item);
  if (list == nullptr) return plat::E_FAIL;
  plat::SHChangeNotify(plat::SHCNE_MKDIR, plat::SHCNF_IDLIST, list, nullptr);
  m_PidlMgr.Delete(list);
  return plat::S_OK;
}

}  // namespace kvshx
