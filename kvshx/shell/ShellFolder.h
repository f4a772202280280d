#pragma once
// CShellFolder: the namespace folder the shell binds to for the junction
// "Dravinsel Multimedia" (the root: no parent, no own list) and for every
// phone and category folder below it. It enumerates, binds, compares, names
// and gives the attributes of its items, hands out their icon extractor,
// context menu, data object and drop target, and makes the view.
//
// Lists: a folder's own list is its path from the namespace root (the
// parent's own list followed by the item it was bound with), so that a
// category folder bound from a phone folder lists its objects; its
// absolute list (IPersistFolder::Initialize) is the path from the shell's
// root. Items the host hands in are read through CPidlMgr, which treats a
// damaged item as PT_NONE.
//
// CompareIDs answers success codes whose 16-bit code is the order (category
// folders before media objects, then the full paths without case);
// GetAttributesOf ANDs the items' attributes into the caller's mask.
//
// The first folder made starts the application context's cache and
// detection. The view (IShellView) comes from the maker the view's code
// registers (SetShellViewMaker); without one the folder gives none
// (E_NOTIMPL) and the host shows its own list of the items.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "kvshx/shell/ObjectCounter.h"
#include "kvshx/shell/PidlMgr.h"
#include "platform/com/Unknown.h"
#include "platform/shell/ShellInterfaces.h"

namespace kvshx {

inline constexpr std::uint32_t kPhoneAttributes = 0xA0000100u;   // SFGAO_HASSUBFOLDER | SFGAO_FOLDER | SFGAO_DROPTARGET
inline constexpr std::uint32_t kFolderAttributes = 0x20000100u;  // SFGAO_FOLDER | SFGAO_DROPTARGET
inline constexpr std::uint32_t kObjectAttributes = 0x100u;       // SFGAO_DROPTARGET

class CShellFolder;
// Makes the view of a folder (its own list given) and queries it for `iid`.
using ShellViewMaker = std::function<plat::HRESULT(CShellFolder* folder, plat::LPCITEMIDLIST ownList,
                                                   const plat::IID& iid, void** out)>;
// Returns the previous maker.
ShellViewMaker SetShellViewMaker(ShellViewMaker maker);

class CShellFolder final : public plat::RefCounted<plat::IShellFolder, plat::IPersistFolder> {
 public:
  // `parent` (not referenced) is null for the root; `pidl` the list it was bound with (from the parent's own list).
  CShellFolder(CShellFolder* parent, plat::LPCITEMIDLIST pidl);

  plat::HRESULT QueryInterface(const plat::IID& iid, void** out) override {
    return QueryOneOf<plat::IShellFolder, plat::IPersistFolder, plat::IPersist>(iid, out);
  }

  // IPersistFolder
  plat::HRESULT GetClassID(plat::CLSID* clsid) override;
  plat::HRESULT Initialize(plat::LPCITEMIDLIST pidl) override;

  // IShellFolder
  plat::HRESULT ParseDisplayName(plat::WindowHandle owner, void* bindContext, const char16_t* name,
                                 std::uint32_t* eaten, plat::LPITEMIDLIST* pidl, std::uint32_t* attributes) override;
  plat::HRESULT EnumObjects(plat::WindowHandle owner, std::uint32_t flags, plat::IEnumIDList** out) override;
  plat::HRESULT BindToObject(plat::LPCITEMIDLIST pidl, void* bindContext, const plat::IID& iid, void** out) override;
  plat::HRESULT BindToStorage(plat::LPCITEMIDLIST pidl, void* bindContext, const plat::IID& iid, void** out) override;
  plat::HRESULT CompareIDs(plat::LParam column, plat::LPCITEMIDLIST pidl1, plat::LPCITEMIDLIST pidl2) override;
  plat::HRESULT CreateViewObject(plat::WindowHandle owner, const plat::IID& iid, void** out) override;
  plat::HRESULT GetAttributesOf(std::uint32_t count, plat::LPCITEMIDLIST* items, std::uint32_t* rgfInOut) override;
  plat::HRESULT GetUIObjectOf(plat::WindowHandle owner, std::uint32_t count, plat::LPCITEMIDLIST* items,
                              const plat::IID& iid, std::uint32_t* reserved, void** out) override;
  plat::HRESULT GetDisplayNameOf(plat::LPCITEMIDLIST pidl, std::uint32_t flags, plat::STRRET* name) override;
  plat::HRESULT SetNameOf(plat::WindowHandle owner, plat::LPCITEMIDLIST pidl, const char16_t* name,
                          std::uint32_t flags, plat::LPITEMIDLIST* out) override;

  // Tells the shell that these items (relative to this folder) are gone.
  plat::HRESULT NotifyItemsRemoved(plat::LPCITEMIDLIST* items, std::uint32_t count);
  // Tells the shell that a phone of that screen name appeared in this (the root) folder.
  plat::HRESULT NotifyPhoneAdded(std::u16string_view screenName);

  [[nodiscard]] plat::LPCITEMIDLIST OwnList() const { return m_pidlRelative; }
  [[nodiscard]] plat::LPCITEMIDLIST AbsoluteList() const { return m_pidlAbsolute; }
  [[nodiscard]] CShellFolder* Parent() const { return m_pParent; }

 private:
  ~CShellFolder() override;

  CObjectCounter m_Counter;
  plat::IMalloc* m_pMalloc = nullptr;
  CPidlMgr m_PidlMgr;
  plat::LPITEMIDLIST m_pidlRelative = nullptr;
  plat::LPITEMIDLIST m_pidlAbsolute = nullptr;
  CShellFolder* m_pParent = nullptr;
};

}  // namespace kvshx
