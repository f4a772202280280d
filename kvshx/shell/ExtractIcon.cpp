/*
 * Answers Explorer's icon request in two steps: the location call turns the item's kind into an
 * index, and the extract call turns the index into pictures. The wide and ANSI methods forward to
 * the same two private methods, so both faces give the same answers. For phones and folders the
 * index is a position in the context's icon lists, so the constants and the order of those lists
 * must agree. For media objects the extract step ignores the index and goes by the name's
 * extension.
 */
#include "kvshx/shell/ExtractIcon.h"

#include "kvshx/shell/AppDatas.h"
#include "kvshx/shell/Device.h"
#include "kvshx/shell/DeviceUpdater.h"
#include "kvshx/shell/IconIndex.h"
#include "kvshx/shell/ShellTrace.h"
#include "platform/shell/ShellApi.h"
#include "platform/text/CaseMapping.h"

namespace kvshx {
namespace {

// The extension of a name from its last dot, upper-cased; empty without one.
std::u16string UpperExtensionOfName(const std::u16string& name) {
  const std::size_t dot = name.rfind(u'.');
  return dot == std::u16string::npos ? std::u16string() : plat::WideUpper(std::u16string_view(name).substr(dot));
}

}  // namespace

// The copy is made through m_PidlMgr, which must therefore stay declared before m_pidl: members
// are initialised in the order of their declaration.
CExtractIcon::CExtractIcon(plat::LPCITEMIDLIST item, bool wide) : m_pidl(m_PidlMgr.Copy(item)), m_bWide(wide) {}

CExtractIcon::~CExtractIcon() { m_PidlMgr.Delete(m_pidl); }

plat::HRESULT CExtractIcon::QueryInterface(const plat::IID& iid, void** out) {
  if (out == nullptr) return plat::E_POINTER;
  *out = nullptr;
  // The two interfaces are separate bases with different addresses, so the pointer is cast to the
  // chosen face before it becomes void*. IUnknown gets that same pointer, and the other face is
  // refused.
  if (iid == plat::IUnknown::kIid || (m_bWide ? iid == plat::IExtractIconW::kIid : iid == plat::IExtractIconA::kIid)) {
    *out = m_bWide ? static_cast<void*>(static_cast<plat::IExtractIconW*>(this))
                   : static_cast<void*>(static_cast<plat::IExtractIconA*>(this));
    AddRef();
    return plat::S_OK;
  }
  return plat::E_NOINTERFACE;
}

// Sets only an index and GIL_NOTFILENAME, which tells Explorer that there is no icon file to load
// and that it must call Extract. An empty item or a missing output pointer gives S_OK with nothing
// written.
plat::HRESULT CExtractIcon::IconLocation(std::uint32_t flags, int* index, std::uint32_t* outFlags) {
  if (m_pidl == nullptr || m_pidl->mkid.cb == 0 || index == nullptr || outFlags == nullptr) return plat::S_OK;
  switch (CPidlMgr::GetKind(m_pidl)) {
    case PT_ROOT: {
      *index = kIconPhone;
      const std::u16string path = CPidlMgr::GetFullPath(m_pidl);
      // Without a backslash find gives npos and substr keeps the whole path, so both "Phone1" and
      // "Phone1\Music" yield "Phone1".
      const std::u16string phone = path.substr(0, path.find(u'\\'));
      CAppDatas* context = CAppDatas::PeekInstance();
      CDeviceUpdater* updater = context != nullptr ? context->GetDeviceUpdater() : nullptr;
      if (CDevice* device = updater != nullptr ? updater->GetDeviceByScreenName(phone) : nullptr) {
        const std::uint32_t state = device->GetState();
        // Connected is tested first and wins when both bits are set.
        if ((state & kDeviceConnected) != 0)
          *index = kIconPhoneConnected;
        else if ((state & kDeviceInUse) != 0)
          *index = kIconPhoneInUse;
      }
      break;
    }
    case PT_FOLDER:
      *index = (flags & plat::GIL_OPENICON) != 0 ? kIconFolderOpen : kIconFolderClosed;
      break;
    default: {
      *index = kIconUnknownObject;
      // The table is asked with the dot and in upper case: "song.mp3" gives ".MP3". A name without
      // a dot keeps the icon for unknown objects.
      const std::u16string extension = UpperExtensionOfName(CPidlMgr::GetName(m_pidl));
      if (!extension.empty()) *index = GetIconIndexForExtension(extension);
      break;
    }
  }
  *outFlags = plat::GIL_NOTFILENAME;
  return plat::S_OK;
}

plat::HRESULT CExtractIcon::ExtractIcons(std::uint32_t index, plat::HICON* large, plat::HICON* small) {
  // Both outputs are cleared first, so each early return below leaves null rather than a stray
  // handle. S_OK therefore does not promise an icon.
  if (large != nullptr) *large = nullptr;
  if (small != nullptr) *small = nullptr;
  const std::uint32_t kind = CPidlMgr::GetKind(m_pidl);
  if (kind == PT_ROOT || kind == PT_FOLDER) {
    CAppDatas* context = CAppDatas::PeekInstance();
    if (context == nullptr) return plat::S_OK;
    const plat::Bitmap* big = context->LargeIcons().Image(int(index));
    const plat::Bitmap* little = context->SmallIcons().Image(int(index));
    LogVerbose("CExtractIcon::Extract - %d small icons", context->SmallIcons().Count());
    // The lists keep their own pictures. The caller gets a clone, and release() passes on its
    // ownership, so destroying the icon does not touch the list.
    if (large != nullptr && big != nullptr) *large = big->Clone().release();
    if (small != nullptr && little != nullptr) *small = little->Clone().release();
    return plat::S_OK;
  }
  if (kind == PT_FILE) {
    const std::u16string name = CPidlMgr::GetName(m_pidl);
    const std::size_t dot = name.rfind(u'.');
    // Here the extension keeps its dot and its case, ".mp3" for "song.mp3", and is empty for a
    // name without a dot.
    const std::u16string extension = dot == std::u16string::npos ? std::u16string() : name.substr(dot);
    if (large != nullptr) *large = plat::ShellIconOfExtension(extension, 32).release();
    if (small != nullptr) *small = plat::ShellIconOfExtension(extension, 16).release();
  }
  return plat::S_OK;
}

// The file name buffer is left unwritten, in line with GIL_NOTFILENAME.
plat::HRESULT CExtractIcon::GetIconLocation(std::uint32_t flags, char16_t*, std::uint32_t, int* index,
                                            std::uint32_t* outFlags) {
  return IconLocation(flags, index, outFlags);
}

plat::HRESULT CExtractIcon::GetIconLocation(std::uint32_t flags, char*, std::uint32_t, int* index,
                                            std::uint32_t* outFlags) {
  return IconLocation(flags, index, outFlags);
}

// The file name and the requested sizes are not used: media icons are asked for at 32 and 16
// pixels, the others come as the lists hold them.
plat::HRESULT CExtractIcon::Extract(const char16_t*, std::uint32_t index, plat::HICON* large, plat::HICON* small,
                                    std::uint32_t) {
  return ExtractIcons(index, large, small);
}

plat::HRESULT CExtractIcon::Extract(const char*, std::uint32_t index, plat::HICON* large, plat::HICON* small,
                                    std::uint32_t) {
  return ExtractIcons(index, large, small);
}

}  // namespace kvshx
