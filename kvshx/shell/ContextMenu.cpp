/*
 * Fills the shell's menu and carries out the command chosen from it. QueryContextMenu notes in
 * m_Commands which command stands behind each identifier, and InvokeCommand and GetCommandString
 * read offsets through that list, so an offset has a meaning only after a query and until the next
 * one. Explore and open end in Navigate, which hands an absolute item list to the shell; the
 * language change is posted to the open view's window.
 */
#include "kvshx/shell/ContextMenu.h"

#include <cstring>
#include <string>

#include "kvshx/shell/AppDatas.h"
#include "kvshx/shell/ShellFolder.h"
#include "kvshx/shell/ShellTrace.h"
#include "platform/messages/Messages.h"
#include "platform/shell/ShellApi.h"
#include "platform/text/Unicode.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MenuTemplates.h"
#include "platform/ui/UiTypes.h"

namespace kvshx {
namespace {

// The popup of the shell view's menu: its texts from the resource module.
std::vector<std::uint32_t> ShellViewPopupCommands() { return {IDM_EXPLORE, IDM_OPEN}; }

}  // namespace

// Holds a reference on the folder until the destructor. An item whose copy fails is left out, so
// m_aPidls can be shorter than `count`.
CContextMenu::CContextMenu(CShellFolder* folder, std::uint32_t count, plat::LPCITEMIDLIST* items) : m_pSF(folder) {
  if (m_pSF != nullptr) m_pSF->AddRef();
  for (std::uint32_t i = 0; i < count && items != nullptr; ++i) {
    plat::LPITEMIDLIST copy = m_PidlMgr.Copy(items[i]);
    if (copy != nullptr) m_aPidls.push_back(copy);
  }
}

CContextMenu::~CContextMenu() {
  for (plat::LPITEMIDLIST pidl : m_aPidls) m_PidlMgr.Delete(pidl);
  if (m_pSF != nullptr) m_pSF->Release();
}

// Accepts any selection without reading it, since the icon's handler works on no items.
plat::HRESULT CContextMenu::Initialize(plat::LPCITEMIDLIST, plat::IDataObject*, void*) { return plat::S_OK; }

plat::HRESULT CContextMenu::QueryContextMenu(plat::ui::Menu* menu, std::uint32_t index, std::uint32_t first,
                                             std::uint32_t last, std::uint32_t flags) {
  // Cleared before the early returns, so offsets of an earlier menu no longer resolve when this
  // query inserts nothing.
  m_Commands.clear();
  CAppDatas* context = CAppDatas::PeekInstance();
  if (menu == nullptr || context == nullptr || first > last) return plat::S_OK;
  const bool viewOpen = bool(context->get_ShellViewWindow());
  std::uint32_t position = index;
  const auto insert = [&](std::uint32_t command, unsigned state, const std::u16string& text) {
    // The identifier follows from the commands already stored. With first and last both 100, the
    // first entry gets 100 and the second, 101, is refused.
    const std::uint32_t id = first + std::uint32_t(m_Commands.size());
    if (id > last) return false;
    if (!menu->InsertMenu(position, plat::ui::MF_BYPOSITION | plat::ui::MF_STRING | state, id, plat::WideToUtf8(text)))
      return false;
    if ((state & plat::ui::MF_DEFAULT) != 0) (void)menu->SetDefaultItem(id);
    // Stored only once the menu has taken the entry, which keeps offsets and list positions equal
    // without gaps.
    m_Commands.push_back(command);
    ++position;
    return true;
  };
  if (m_pSF == nullptr) {
    // The handler of the extension's icon: the language change, while a view is open.
    if (!viewOpen) return plat::S_OK;
    const unsigned state = context->get_SynchroRunning() ? plat::ui::MF_GRAYED | plat::ui::MF_DISABLED : 0;
    (void)insert(IDM_CHANGE_LANGUAGE, state, context->LoadString(IDS_CHANGE_LANGUAGE_MENU));
    // The shell expects the highest offset used plus one; as offsets run from 0 without gaps, that
    // is the number of entries.
    return plat::HRESULT(m_Commands.size());
  }
  if (m_aPidls.empty()) return plat::S_OK;  // the folder's background gets nothing of ours
  const bool explore = (flags & plat::CMF_EXPLORE) != 0;
  for (const std::uint32_t command : ShellViewPopupCommands()) {
    unsigned state = 0;
    // One of the two entries is the default: explore when the shell's window is in explore mode,
    // otherwise open.
    if ((command == IDM_EXPLORE && explore) || (command == IDM_OPEN && !explore)) state = plat::ui::MF_DEFAULT;
    // The command number is also the number of its text in the resource module. The first refusal
    // ends the loop, as later identifiers would be higher still.
    if (!insert(command, state, context->LoadString(command))) break;
  }
  return plat::HRESULT(m_Commands.size());
}

// A numeric verb carries the offset in its low word: 1 means the second entry of the last query.
// The text verbs need no query before them.
std::uint32_t CContextMenu::CommandOfVerb(const char* verb) const {
  if (plat::IsIntVerb(verb)) {
    const std::size_t offset = reinterpret_cast<std::uintptr_t>(verb) & 0xFFFF;
    return offset < m_Commands.size() ? m_Commands[offset] : 0;
  }
  const std::string text = verb;
  if (text == "explore") return IDM_EXPLORE;
  if (text == "open") return IDM_OPEN;
  return 0;
}

// Only the first selected item is opened, whatever the size of the selection.
plat::HRESULT CContextMenu::Navigate(const char16_t* verb, plat::WindowHandle owner) {
  if (m_aPidls.empty()) return plat::E_FAIL;
  // The items are relative to their folder, so the folder's absolute list is put in front. The
  // joined list belongs to this method and must stay alive until ShellExecuteExW returns.
  plat::LPITEMIDLIST list = m_PidlMgr.Concat(m_pSF != nullptr ? m_pSF->AbsoluteList() : nullptr, m_aPidls.front());
  plat::SHELLEXECUTEINFOW info;
  info.fMask = plat::SEE_MASK_IDLIST | plat::SEE_MASK_CLASSNAME;
  info.lpVerb = verb;
  info.lpClass = u"folder";
  info.nShow = plat::SW_SHOWNORMAL;
  info.hwnd = owner;
  info.lpIDList = list;
  // A failure is only logged; the caller gets S_OK either way.
  if (!plat::ShellExecuteExW(&info)) LogWarning("CContextMenu::InvokeCommand - the shell opened nothing (%u).", info.lastError);
  m_PidlMgr.Delete(list);
  return plat::S_OK;
}

plat::HRESULT CContextMenu::InvokeCommand(const plat::CMINVOKECOMMANDINFO* info) {
  // A smaller structure is refused before its verb and window are read.
  if (info == nullptr || info->cbSize < 36) return plat::E_INVALIDARG;
  const std::uint32_t command = CommandOfVerb(info->lpVerb);
  const plat::WindowHandle owner = info->hwnd ? plat::GetParent(info->hwnd) : plat::WindowHandle{};
  switch (command) {
    case IDM_EXPLORE:
      return Navigate(u"explore", owner);
    case IDM_OPEN: {
      if (m_aPidls.empty()) return plat::E_FAIL;
      // The first item alone decides, as it is the one Navigate opens.
      const std::uint32_t kind = CPidlMgr::GetKind(m_aPidls.front());
      if (kind != PT_ROOT && kind != PT_FOLDER) return plat::S_OK;  // a media object is not opened here
      return Navigate(u"open", owner);
    }
    case IDM_CHANGE_LANGUAGE: {
      CAppDatas* context = CAppDatas::PeekInstance();
      const plat::WindowHandle view = context != nullptr ? context->get_ShellViewWindow() : plat::WindowHandle{};
      // Posted, not sent: this call returns before the view offers the choice. Without an open
      // view nothing happens and the result is still S_OK.
      if (view) (void)plat::PostMessage(view, plat::WM_COMMAND, IDC_VIEW_CHANGE_LANGUAGE, 0);
      return plat::S_OK;
    }
    default:
      return plat::E_FAIL;
  }
}

// Answers only for the language change. `type` chooses the encoding, not the text: the two wide
// types get UTF-16, any other UTF-8.
plat::HRESULT CContextMenu::GetCommandString(std::uintptr_t command, std::uint32_t type, std::uint32_t*, char* name,
                                             std::uint32_t cchMax) {
  const std::uint32_t resolved = command < m_Commands.size() ? m_Commands[command] : 0;
  CAppDatas* context = CAppDatas::PeekInstance();
  if (resolved != IDM_CHANGE_LANGUAGE || context == nullptr || name == nullptr || cchMax == 0) return plat::E_NOTIMPL;
  const std::u16string text = context->LoadString(IDS_CHANGE_LANGUAGE_HELP);
  if (type == plat::GCS_HELPTEXTW || type == plat::GCS_VERBW) {
    auto* wide = reinterpret_cast<char16_t*>(name);
    // `cchMax` counts characters here, one kept for the zero: 10 leaves room for 9, which is 18
    // bytes to copy.
    const std::size_t n = std::min<std::size_t>(text.size(), cchMax - 1);
    std::memcpy(wide, text.data(), n * 2);
    wide[n] = 0;
  } else {
    const std::string utf8 = plat::WideToUtf8(text);
    const std::size_t n = std::min<std::size_t>(utf8.size(), cchMax - 1);
    std::memcpy(name, utf8.data(), n);
    name[n] = 0;
  }
  return plat::S_OK;
}

}  // namespace kvshx
