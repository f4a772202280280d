// The view's menus and commands: the browser's shared menu and status
// bar, the Edit items, the folder's own menu on phones and folders, the
// list's popups, the command routing, the language and the preferences,
// and the changes the user records on the phone's objects (deleting,
// undoing, storing in the phone, renaming, removing a phone).
#include <algorithm>
#include <filesystem>
#include <system_error>

#include "kvshx/media/picture/editor/PreviewBase.h"
#include "kvshx/shell/AppDatas.h"
#include "kvshx/shell/CacheLookups.h"
#include "kvshx/shell/CategoryNames.h"
#include "kvshx/shell/ControlClasses.h"
#include "kvshx/shell/Device.h"
#include "kvshx/shell/DeviceCaps.h"
#include "kvshx/shell/DeviceUpdater.h"
#include "kvshx/shell/RegistryAccess.h"
#include "kvshx/shell/ShellFiles.h"
#include "kvshx/shell/ShellFolder.h"
#include "kvshx/shell/ShellTrace.h"
#include "kvshx/shell/view/ListViewFace.h"
#include "kvshx/shell/view/ShellView.h"
#include "kvshx/shell/view/ViewMenus.h"
#include "kvshx/shell/window/LanguageDialogs.h"
#include "kvshx/shell/window/NSDialog.h"
#include "kvshx/shell/window/NSSurface.h"
#include "kvshx/shell/window/SmallDialogs.h"
#include "platform/messages/Messages.h"
#include "platform/messages/WindowState.h"
#include "platform/text/CaseMapping.h"
#include "platform/text/Format.h"
#include "platform/text/Unicode.h"
#include "platform/ui/Clipboard.h"
#include "platform/ui/Cursor.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/WindowFromHandle.h"

namespace kvshx {
namespace {

// Turns the list's selection into actions on a phone's cached objects. SelectedRows and RowList
// read the selected rows and the item list stored with each one; the menus, the command switch and
// the recorded changes start from these. ShowContextMenu builds a popup from gathered facts and
// posts the chosen command to its owner window, while OnCommand maps an identifier to an action
// and either runs it here or hands it to the pane. ModifyStateObjects and OnEndEditLabel change
// cache objects first and then write the device's configuration once. Modal dialogs and message
// pumping can change the list in between, so identifiers are copied out of the rows before long
// work.
constexpr plat::MessageId kSetStatusParts = 0x0404;  // SB_SETPARTS
constexpr std::uint32_t kMenuReturnCommand = 0x100;  // TPM_RETURNCMD
constexpr std::uint32_t kMfString = 0, kMfGrayed = 0x1, kMfSeparator = 0x800, kMfDefault = 0x1000;
constexpr std::uint32_t kConfirmTemplate = 578;
constexpr std::uint32_t kTextDeleteOne = 9909, kTextDeleteMany = 9910, kTextUndoAllQuestion = 9918,
                        kTextBadName = 9928, kTextRemovePhone = 5560;
// Lower limit for a column that the user drags; OnColumnResized puts a narrower column back to
// this width before storing it.
constexpr int kMinColumnWidth = 20;
constexpr char16_t kProductTitle[] = u"Dravinsel Multimedia";

// One tracker serves every view, since it is a function-local static created at first use. It
// starts empty, and an empty tracker means that the popups are tracked by the real TrackPopupMenu.
CShellView::MenuTracker& ViewMenuTracker() {
  static CShellView::MenuTracker tracker;
  return tracker;
}

std::string Utf8Text(std::uint32_t id) { return plat::WideToUtf8(CAppDatas::GetInstance()->LoadString(id)); }

// Returns the button's identifier as the message box reports it. MB_TOPMOST is added to whatever
// style the caller asks for, so callers pass just the buttons and the icon.
int Box(plat::WindowHandle owner, const std::string& text, unsigned style) {
  return plat::ui::MessageBox(plat::ui::WindowFromUiHandle(owner), text, kMessageBoxCaption,
                              style | plat::ui::MB_TOPMOST);
}

void FillMenu(plat::ui::Menu& menu, const std::vector<ViewMenuEntry>& entries) {
  for (const ViewMenuEntry& entry : entries) {
    // A separator has neither text nor command, so it is appended without loading a string for it.
    if (entry.IsSeparator()) {
      (void)menu.AppendMenu(kMfSeparator);
      continue;
    }
    const std::string text = Utf8Text(entry.text).substr(0, 259);
    (void)menu.AppendMenu(kMfString | (entry.enabled ? 0 : kMfGrayed), entry.command, text);
  }
}

// The popup of `shared` that holds the browser's commands from `first` on
// (the browser numbers each popup's commands from its own base).
plat::ui::Menu* BrowserPopup(plat::ui::Menu& shared, std::uint32_t first) {
  for (int i = 0; i < shared.GetMenuItemCount(); ++i) {
    plat::ui::Menu* popup = shared.GetSubMenu(i);
    // Entries of the shared menu that open no popup of their own have nothing to search.
    if (popup == nullptr) continue;
    for (int j = 0; j < popup->GetMenuItemCount(); ++j) {
      const unsigned id = popup->GetMenuItemID(j);
      // The window is 0x40 identifiers wide: with first = 0x8040 an item numbered 0x8045
      // identifies the popup, while 0x8080 already belongs to the next base. One matching item is
      // enough.
      if (id >= first && id < first + 0x40) return popup;
    }
  }
  return nullptr;
}

bool ClipboardHasFiles() { return plat::ui::IsClipboardFormatAvailable(plat::ui::CF_HDROP); }

// Deletes without reporting: the error_code overload keeps a missing or locked file from throwing,
// and the result is dropped. An empty path, as for an object that lacks one of its files, is
// skipped.
void RemoveFile(const std::u16string& path) {
  if (path.empty()) return;
  std::error_code error;
  std::filesystem::remove(ShellPath(path), error);
}

// True only when the copy was made. An empty path on either side answers false before the file
// system is touched, an existing target is overwritten, and a failure arrives through the error
// code instead of an exception.
bool CopyOver(const std::u16string& from, const std::u16string& to) {
  std::error_code error;
  return !from.empty() && !to.empty() &&
         std::filesystem::copy_file(ShellPath(from), ShellPath(to), std::filesystem::copy_options::overwrite_existing,
                                    error);
}

}  // namespace

// Installs the tracker and returns the previous one, so a caller can put it back afterwards. The
// tracker stands in for the on-screen popup in both ShowShellContextMenu and ShowContextMenu, and
// its return value is taken as the chosen command, with 0 for none.
CShellView::MenuTracker CShellView::SetMenuTracker(MenuTracker tracker) {
  return std::exchange(ViewMenuTracker(), std::move(tracker));
}

// --- the list's selection ------------------------------------------------------

std::vector<int> CShellView::SelectedRows() const {
  std::vector<int> rows;
  if (!m_hWndList) return rows;
  const int count = int(plat::SendMessage(m_hWndList, LVM_GETITEMCOUNT, 0, 0));
  // LVM_GETNEXTITEM searches after the given row, so -1 starts at the top. With rows 2 and 5
  // selected the answers are 2, 5 and then -1, which ends the loop. The bound on the row count
  // ends it too if the list should keep answering.
  for (int at = -1; int(rows.size()) < count;) {
    at = int(plat::SendMessage(m_hWndList, LVM_GETNEXTITEM, plat::WParam(std::intptr_t(at)), LVNI_SELECTED));
    if (at < 0) break;
    rows.push_back(at);
  }
  return rows;
}

// Returns the pointer kept in the row's lParam, not a copy. It must not be held across anything
// that may refill the list; callers that pump messages copy the object identifier out of it first.
// A missing list, a negative row or a failed read gives null.
plat::LPCITEMIDLIST CShellView::RowList(int row) const {
  if (!m_hWndList || row < 0) return nullptr;
  LVITEMW item;
  item.mask = LVIF_PARAM;
  item.iItem = row;
  if (plat::SendMessage(m_hWndList, LVM_GETITEMW, 0, reinterpret_cast<plat::LParam>(&item)) == 0) return nullptr;
  return reinterpret_cast<plat::LPCITEMIDLIST>(item.lParam);
}

// --- the browser's menu and status bar -------------------------------------------

void CShellView::DeactivateUI() {
  // Nothing to take down when already inactive. OnSetFocus relies on this test looking at m_uState
  // alone.
  if (m_uState == plat::SVUIA_DEACTIVATE) return;
  // The browser is told to stop showing the menu, then takes its own items out, and only after
  // that is the menu destroyed below. Resetting it earlier would leave the browser with a
  // destroyed menu.
  if (m_hMenuShared && m_pShellBrowser != nullptr) {
    (void)m_pShellBrowser->SetMenuSB(nullptr, nullptr, {});
    (void)m_pShellBrowser->RemoveMenusSB(m_hMenuShared.get());
  }
  m_hMenuShared.reset();
  m_uState = plat::SVUIA_DEACTIVATE;
}

// Any earlier menu is taken down first, so moving between the focus and no-focus states rebuilds
// the shared menu instead of adding the items twice. A failed menu creation does not stop the
// activation: the status bar is still filled and the state is still recorded.
void CShellView::ActivateUI(std::uint32_t state) {
  DeactivateUI();
  if (state == plat::SVUIA_DEACTIVATE) {
    m_uState = plat::SVUIA_DEACTIVATE;
    return;
  }
  if (m_pShellBrowser != nullptr) {
    auto menu = std::make_unique<plat::ui::Menu>();
    if (menu->CreatePopupMenu()) {
      plat::OLEMENUGROUPWIDTHS widths;
      (void)m_pShellBrowser->InsertMenusSB(menu.get(), &widths);
      // The Edit items are added only while the view has the focus. They go into the browser's own
      // Edit popup, which exists only after InsertMenusSB has filled the menu; if none is found,
      // nothing is added.
      if (state == plat::SVUIA_ACTIVATE_FOCUS)
        if (plat::ui::Menu* edit = BrowserPopup(*menu, plat::FCIDM_MENU_EDIT)) AddEditMenuItems(edit);
      // The member takes ownership before the browser is given the pointer, so the menu outlives
      // this call and lasts until DeactivateUI.
      m_hMenuShared = std::move(menu);
      (void)m_pShellBrowser->SetMenuSB(m_hMenuShared.get(), nullptr, m_hWnd);
    }
    if (m_hWndList) {
      // Right edges of the two status parts: the first ends at 300, and -1 lets the second run to
      // the end of the bar. The item count goes into part 0.
      const std::int32_t parts[2] = {300, -1};
      plat::LResult result = 0;
      (void)m_pShellBrowser->SendControlMsg(plat::FCW_STATUS, kSetStatusParts, 2, reinterpret_cast<plat::LParam>(parts),
                                            &result);
      const int count = int(plat::SendMessage(m_hWndList, LVM_GETITEMCOUNT, 0, 0));
      const std::u16string text =
          plat::Utf8ToWide(plat::Format(Utf8Text(kTextItemCount), count)).substr(0, 259);
      (void)m_pShellBrowser->SendControlMsg(plat::FCW_STATUS, plat::SB_SETTEXTW, 0,
                                            reinterpret_cast<plat::LParam>(text.c_str()), &result);
    }
  }
  m_uState = state;
}

// Forcing the state beforehand makes DeactivateUI pass its early return and drop the old menu, so
// the Edit items are rebuilt for the focused view. The focus moves to the list last, after the
// menu and status bar are in place.
plat::LResult CShellView::OnSetFocus() {
  if (m_pShellBrowser != nullptr) (void)m_pShellBrowser->OnViewWindowActive(this);
  // As ActivateUI(SVUIA_ACTIVATE_FOCUS), even when the view is active already.
  m_uState = plat::SVUIA_ACTIVATE_NOFOCUS;
  ActivateUI(plat::SVUIA_ACTIVATE_FOCUS);
  SetFocusToList();
  return 0;
}

void CShellView::AddEditMenuItems(plat::ui::Menu* menu) {
  if (menu == nullptr) return;
  (void)menu->AppendMenu(kMfString, kCmdCopy, Utf8Text(kTextCopy));
  (void)menu->AppendMenu(kMfString, kCmdPaste, Utf8Text(kTextPaste));
}

// Recomputes the state of the Edit items each time a popup opens, because the selection, the pane
// and the clipboard may have changed since the items were added. Nothing about them is cached
// between two openings.
plat::LResult CShellView::OnInitMenuPopup(plat::ui::Menu* menu) {
  if (menu == nullptr) return 0;
  EditMenuFacts facts;
  // A folder of pictures, sounds or videos (whether or not its phone's
  // picture gave it a side panel).
  facts.mediaView = m_nCategory == 1 || m_nCategory == 2 || m_nCategory == 8;
  facts.selected = int(SelectedRows().size());
  facts.hasPane = m_pPane != nullptr;
  // Editing in either half of the pane counts, the picture editor or the player. Without a pane
  // the null test comes first and the fact stays false.
  facts.paneEditing = m_pPane != nullptr && (m_pPane->m_bEditorEditing != 0 || m_pPane->m_bPlayerEditing != 0);
  facts.clipboardHasFiles = ClipboardHasFiles();
  const EditMenuState state = EditMenuStateOf(facts);
  (void)menu->EnableMenuItem(kCmdPaste, state.paste ? 0 : kMfGrayed);
  (void)menu->EnableMenuItem(kCmdNeverEnabled, kMfGrayed);
  (void)menu->EnableMenuItem(kCmdCopy, state.copy ? 0 : kMfGrayed);
  return 0;
}

// --- the folder's own menu ---------------------------------------------------------

plat::ComPtr<plat::IContextMenu> CShellView::SelectionContextMenu(std::size_t* count) {
  plat::ComPtr<plat::IContextMenu> menu;
  std::vector<plat::LPCITEMIDLIST> items;
  for (int row : SelectedRows())
    if (plat::LPCITEMIDLIST list = RowList(row)) items.push_back(list);
  // Written before the early return, so the caller gets the number even when no menu comes back.
  // It counts the rows that had an item list, which can be fewer than the rows selected.
  if (count != nullptr) *count = items.size();
  if (items.empty() || !m_pFolder) return menu;
  if (plat::Failed(m_pFolder->GetUIObjectOf(m_hWndParent, std::uint32_t(items.size()), items.data(),
                                            plat::IContextMenu::kIid, nullptr, menu.PutVoid())))
    menu.Reset();
  return menu;
}

// With defaultOnly nothing appears on screen: the menu is still built, but only to find its
// default item and run it. Otherwise the popup is tracked and the user's choice is run. Either way
// a command of 0 means that nothing is invoked.
void CShellView::ShowShellContextMenu(int x, int y, bool defaultOnly) {
  std::size_t count = 0;
  const plat::ComPtr<plat::IContextMenu> menu = SelectionContextMenu(&count);
  if (!menu) return;
  plat::ui::Menu popup;
  if (!popup.CreatePopupMenu()) return;
  std::uint32_t flags = plat::CMF_NORMAL;
  plat::WindowHandle tree;
  // A browser that has a tree window is treated as exploring, which is passed to the folder's menu
  // as a flag. The tree handle is used for this test alone.
  if (m_pShellBrowser != nullptr && plat::Succeeded(m_pShellBrowser->GetControlWindow(plat::FCW_TREE, &tree)) && tree)
    flags |= plat::CMF_EXPLORE;
  constexpr std::uint32_t kCanRename = 0x10;
  // Renaming is offered for exactly one object, as a label edit works on a single row.
  if (count == 1) flags |= kCanRename;
  (void)menu->QueryContextMenu(&popup, 0, 1, 100, flags);
  std::uint32_t command = 0;
  if (defaultOnly) {
    // The search stops at the first item marked as default. A menu without one leaves the command
    // at 0.
    for (int i = 0; i < popup.GetMenuItemCount() && command == 0; ++i)
      if ((popup.GetMenuState(unsigned(i), plat::ui::MF_BYPOSITION) & kMfDefault) != 0)
        command = popup.GetMenuItemID(i);
  } else {
    const MenuTracker& tracker = ViewMenuTracker();
    command = tracker ? tracker(popup, m_hWnd, x & 0xFFFF, y & 0xFFFF)
                      : std::uint32_t(popup.TrackPopupMenu(kMenuReturnCommand, x & 0xFFFF, y & 0xFFFF,
                                                           plat::ui::WindowFromUiHandle(m_hWnd)));
  }
  if (command > 0) {
    plat::CMINVOKECOMMANDINFO info;
    info.hwnd = m_hWnd;
    // QueryContextMenu was given 1 as its first identifier, which leaves 0 free to mean no choice.
    // The folder expects an offset from that base, so command 1 is invoked as offset 0 and command
    // 7 as offset 6.
    info.lpVerb = plat::MakeIntVerb(command - 1);
    (void)menu->InvokeCommand(&info);
  }
}

// Runs a command of the folder's menu on the selection without building or showing the menu.
void CShellView::InvokeShellCommand(std::uint32_t id) {
  const plat::ComPtr<plat::IContextMenu> menu = SelectionContextMenu(nullptr);
  if (!menu) return;
  // Without a built menu the folder's menu has no offsets to map: its
  // explore (3000) and open (3001) commands go by their verbs.
  plat::CMINVOKECOMMANDINFO info;
  info.hwnd = m_hWnd;
  info.lpVerb = id == 3000 ? "explore" : id == 3001 ? "open" : plat::MakeIntVerb(id);
  (void)menu->InvokeCommand(&info);
}

// --- the commands ------------------------------------------------------------------

plat::LResult CShellView::OnCommand(plat::LParam control, std::uint32_t, std::uint32_t id) {
  // Commands are dropped while a label is being edited, so that nothing deletes or refills the row
  // under the edit box. OnEndEditLabel clears the flag.
  if (m_hWndList && m_bEditingLabel != 0) return 0;
  CAppDatas* context = CAppDatas::GetInstance();
  const plat::WindowHandle pane = m_pPane != nullptr ? plat::WindowHandle(m_pPane->m_hPane) : plat::WindowHandle{};
  // Sent, so the pane has handled the command before OnCommand returns; the save commands further
  // down are posted instead and run later. Without a pane the command is dropped.
  const auto toPane = [&](std::uint32_t command) {
    if (pane) (void)plat::SendMessage(pane, plat::WM_COMMAND, command, 0);
  };
  switch (ViewCommandOf(id)) {
    case ViewCommand::Copy: (void)CopyObjects(); break;
    case ViewCommand::Paste: PasteFiles(); break;
    case ViewCommand::Pane1014: toPane(CMD_PANE_1014); break;
    case ViewCommand::Pane1025: toPane(CMD_PANE_1025); break;
    case ViewCommand::PaneExport: toPane(CMD_PANE_EXPORT); break;
    case ViewCommand::Language: {
      CLangue dialog(m_pPane != nullptr ? m_pPane->m_pImages[0] : nullptr,
                     m_pPane != nullptr ? m_pPane->m_pImages[1] : nullptr,
                     m_pPane != nullptr ? m_pPane->m_pImages[2] : nullptr);
      // Result 1 is the accepted dialog. The language is then read from the context, and the side
      // panel and the pane are told only after Change_Current_Language has put the new resources
      // in place, since they would otherwise reload the old texts.
      if (dialog.DoModal(m_hWndList) == 1) {
        Change_Current_Language(context->m_wLangId);
        if (m_SidePanel.m_hWnd) (void)plat::PostMessage(m_SidePanel.m_hWnd, WM_SV_LANGUAGE_CHANGED, 0, 0);
        if (pane) (void)plat::PostMessage(pane, WM_SV_LANGUAGE_CHANGED, 0, 0);
      }
      break;
    }
    case ViewCommand::AddMobile: context->ShowDetectionDialog(); break;
    case ViewCommand::RemoveMobile: (void)OnClick_RemoveMobile(); break;
    case ViewCommand::Delete: (void)ModifyStateObjects(0); break;
    case ViewCommand::Synchronize: {
      // The panel is disabled before the start and enabled again here only if nothing was started,
      // which includes having no current phone. After a successful start this method leaves it
      // disabled.
      if (m_SidePanel.m_hWnd) (void)plat::PostMessage(m_SidePanel.m_hWnd, WM_SV_PANEL_ENABLE, 0, 0);
      std::u16string phone;
      GetCurrentMobileName(phone, kViewNameBytes);
      // The context sets the running flag and locks every view before the
      // dialog's worker starts, so that a quick failure cannot leave them locked.
      const bool started = !phone.empty() && context->SynchronizeCategory(phone, GetFolderKind());
      if (!started && m_SidePanel.m_hWnd) (void)plat::PostMessage(m_SidePanel.m_hWnd, WM_SV_PANEL_ENABLE, 1, 0);
      break;
    }
    case ViewCommand::ExploreOrOpen: {
      const std::vector<int> rows = SelectedRows();
      // Opening needs exactly one row; with none or several the command does nothing.
      if (rows.size() != 1) break;
      const plat::LPCITEMIDLIST list = RowList(rows.front());
      if (list == nullptr) break;
      // The kind of the last item decides: phones and folders go to the folder's own explore or
      // open command, files to the pane. Both menu commands arrive here, and the identifier tells
      // them apart.
      switch (CPidlMgr::GetKind(CPidlMgr::GetLastItem(list))) {
        case PT_ROOT:
        case PT_FOLDER: InvokeShellCommand(id == kCmdExplore ? 3000 : 3001); break;
        case PT_FILE:
          // The list's own activation opens the object in the pane.
          if (control == kOpenFromList) (void)plat::PostMessage(m_hWnd, WM_SV_OPEN_SELECTED, 1, 0);
          break;
        default: break;
      }
      break;
    }
    case ViewCommand::UndoDelete: (void)ModifyStateObjects(1); break;
    case ViewCommand::UndoAll: (void)ModifyStateObjects(2); break;
    case ViewCommand::PaneSave:
      if (pane) (void)plat::PostMessage(pane, WM_SV_PANE_SAVE, 0, 0);
      break;
    case ViewCommand::PaneSaveAs:
      if (pane) (void)plat::PostMessage(pane, WM_SV_PANE_SAVE_AS, 0, 0);
      break;
    case ViewCommand::Rename: EditSelectedLabel(m_hWndList, true); break;
    case ViewCommand::StoreInPhone: (void)ModifyStateObjects(3); break;
    case ViewCommand::Preferences: (void)ShowPreferences(); break;
    case ViewCommand::None: break;
  }
  return 0;
}

// The order matters. The resource module is switched first because the later steps load their
// texts through it: the window classes, the category names, the tree, the column titles and the
// list. The selection of the tree's child is posted, so it runs after this method has returned.
void CShellView::Change_Current_Language(std::uint16_t language) {
  LogVerbose("CShellView::Change_Current_Language newLanguage = %d", int(language));
  CAppDatas* context = CAppDatas::GetInstance();
  // Only data bundles are read for a language: the loader refuses anything else.
  const CResourceModule* module = context->LoadLanguageLibrary(language);
  // A language without a loadable bundle falls back to the program's own module, so the context is
  // not left with a null module.
  context->SetResourceModule(module != nullptr ? module : context->GetModuleInstance());
  UnRegisterControls();
  RegisterControls();
  if (CCategoryNames* names = context->GetCategoryNames()) names->Load(context->GetResourceModule());
  // The tree's names change with the language: the host reads the
  // namespace again under the root and the view opens the first phone.
  RefreshShellTree(kMobileTreeReset);
  SetColumnTitles();
  FillList(false);
  if (m_hWnd) (void)plat::PostMessage(m_hWnd, WM_SV_SELECT_TREE_CHILD, 0, 0);
}

// The dialog works on copies of the settings, so cancelling changes nothing. On acceptance the
// values go back to the context, then to the registry, and the windows are told last. The result
// is 1 in both cases.
int CShellView::ShowPreferences() {
  CAppDatas* context = CAppDatas::GetInstance();
  auto dialog = std::make_unique<CPrefs>(m_pPane != nullptr ? m_pPane->m_pImages[1] : nullptr,
                                         m_pPane != nullptr ? m_pPane->m_pImages[2] : nullptr);
  dialog->m_wLangId = context->m_wLangId;
  dialog->m_bNoSaveConfirmation = context->m_bNoSaveConfirmation;
  dialog->m_bNoDeleteConfirmation = context->m_bNoDeleteConfirmation;
  dialog->m_nArbitration = context->m_nArbitration;
  dialog->m_bArchive = context->m_bArchive;
  dialog->m_bProbeBuiltInPorts = ProbesBuiltInPorts() ? 1 : 0;
  if (dialog->DoModal(m_hWndList) == 1) {
    // Compared before the next line overwrites the context's language; afterwards the two would be
    // equal and a change would go unnoticed.
    const bool languageChanged = dialog->m_wLangId != context->m_wLangId;
    context->m_wLangId = dialog->m_wLangId;
    context->m_bNoSaveConfirmation = dialog->m_bNoSaveConfirmation;
    context->m_bNoDeleteConfirmation = dialog->m_bNoDeleteConfirmation;
    context->m_nArbitration = dialog->m_nArbitration;
    context->m_bArchive = dialog->m_bArchive;
    (void)context->Write_Registry();
    // The device library takes it at its next detection cycle.
    (void)SetProbesBuiltInPorts(dialog->m_bProbeBuiltInPorts != 0);
    if (languageChanged) {
      Change_Current_Language(context->m_wLangId);
      if (m_SidePanel.m_hWnd) (void)plat::PostMessage(m_SidePanel.m_hWnd, WM_SV_LANGUAGE_CHANGED, 0, 0);
      if (m_pPane != nullptr && m_pPane->m_hPane)
        (void)plat::PostMessage(m_pPane->m_hPane, WM_SV_LANGUAGE_CHANGED, 0, 0);
    }
  }
  return 1;
}

// Stores the width the user chose under the current pane kind, so each kind of list keeps its own
// columns. A column dragged to 5 is set back to 20 in the list, and 20 is what gets stored.
plat::LResult CShellView::OnColumnResized(plat::WindowHandle, int column) {
  if (!m_hWndList || column < 0) return 1;
  int width = int(plat::SendMessage(m_hWndList, LVM_GETCOLUMNWIDTH, plat::WParam(column), 0));
  if (width < kMinColumnWidth) {
    width = kMinColumnWidth;
    (void)plat::SendMessage(m_hWndList, LVM_SETCOLUMNWIDTH, plat::WParam(column), width);
  }
  CAppDatas::GetInstance()->SetColumnWidth(m_nPaneKind, std::uint32_t(column), width);
  if (m_hWnd) NSInvalidateRect(m_hWnd, nullptr, true);
  return 1;
}

// The pending click rename is cleared before the wait, so code reached through the pumped messages
// no longer sees it. The selected row is looked up after the wait, because those messages may have
// changed the selection. If several rows are selected, the first is edited.
void CShellView::EditSelectedLabel(plat::WindowHandle list, bool wait) {
  m_bClickRename = 0;
  if (wait) WaitPumping(200, true);
  if (!list) return;
  const int row = int(plat::SendMessage(list, LVM_GETNEXTITEM, plat::WParam(std::intptr_t(-1)), LVNI_SELECTED));
  if (row >= 0) (void)plat::SendMessage(list, LVM_EDITLABELW, plat::WParam(row), 0);
}

// --- the list's popups ---------------------------------------------------------------

ObjectMenuFacts CShellView::GatherObjectMenuFacts() {
  ObjectMenuFacts facts;
  const std::vector<int> rows = SelectedRows();
  facts.selected = int(rows.size());
  facts.items = m_hWndList ? int(plat::SendMessage(m_hWndList, LVM_GETITEMCOUNT, 0, 0)) : 0;
  std::u16string phone;
  GetCurrentMobileName(phone, kViewNameBytes);
  // The flags hold for the whole selection: one object that cannot be
  // saved or exported as it stands greys the command for all.
  for (int row : rows) {
    const plat::LPCITEMIDLIST list = RowList(row);
    if (list == nullptr || phone.empty()) continue;
    const plat::LPCITEMIDLIST item = CPidlMgr::GetLastItem(list);
    const std::u16string name = CPidlMgr::GetName(item);
    const std::size_t dot = name.rfind(u'.');
    // The extension keeps its dot: "song.mid" gives ".mid", and "a.b.jpg" gives ".jpg" because the
    // last dot counts. A name without a dot gives an empty extension.
    const std::u16string extension = dot == std::u16string::npos ? std::u16string() : name.substr(dot);
    facts.canSave = facts.canSave && CDeviceCaps::IsStillImageOrWave(extension, 0);
    facts.canExport = facts.canExport && CDeviceCaps::IsStillImageOrWaveOrMp3(extension, 0);
    std::shared_ptr<ICacheObjectLink> object;
    // An object that the cache does not find has already had its say on saving and exporting by
    // its name, but is left out of the state counts.
    if (!GetCacheObjectByOID(phone, kViewNameBytes, CPidlMgr::GetObjectId(item), object) || !object) continue;
    std::uint32_t cacheState = 0, syncState = 0;
    // An object is counted only if both states could be read, so a half-read one does not distort
    // the totals.
    if (object->GetCacheState(cacheState) && object->GetSyncState(syncState)) facts.counts.Add(cacheState, syncState);
  }
  facts.connected = IsPhoneConnected() != 0;
  facts.hasPane = m_pPane != nullptr;
  if (m_pPane != nullptr) {
    facts.paneSave = m_pPane->m_bSaveAllowed != 0;
    facts.paneSaveAs = m_pPane->m_bSaveAsAllowed != 0;
    facts.paneExport = m_pPane->m_bExportAllowed != 0;
    facts.paneUnsaved = m_pPane->m_bUnsavedChanges != 0;
    const bool mediaMode = m_pPane->m_nPaneMode == CPreviewBase::kModeSound || m_pPane->m_nPaneMode == CPreviewBase::kModeVideo;
    // This test comes after the loop so that it overrules the result of the extensions: sounds and
    // videos cannot be exported when DirectX is not usable, whatever is selected.
    if (CAppDatas::GetInstance()->m_bDirectXUsable == 0 && mediaMode) facts.canExport = false;
  }
  facts.clipboardHasFiles = ClipboardHasFiles();
  return facts;
}

// Mode 0 builds the popup for phones and mode 2 the one for objects; another mode shows nothing
// and returns 0. The chosen command is both posted to the owner and returned, so a caller must not
// run it a second time.
std::uint32_t CShellView::ShowContextMenu(plat::WindowHandle owner, int x, int y, int mode) {
  m_hContextMenu.reset();
  std::vector<ViewMenuEntry> entries;
  if (mode == 0) {
    PhoneMenuFacts facts;
    facts.items = m_hWndList ? int(plat::SendMessage(m_hWndList, LVM_GETITEMCOUNT, 0, 0)) : 0;
    facts.hasPane = m_pPane != nullptr;
    facts.panePhoneSelected = m_pPane != nullptr && m_pPane->m_bPhoneSelected != 0;
    entries = PhoneMenuEntries(facts);
  } else if (mode == 2) {
    entries = ObjectMenuEntries(GatherObjectMenuFacts());
  } else {
    return 0;
  }
  auto menu = std::make_unique<plat::ui::Menu>();
  if (!menu->CreatePopupMenu()) return 0;
  FillMenu(*menu, entries);
  // Kept in the member so that the menu stays alive after this call, until the next popup replaces
  // it.
  m_hContextMenu = std::move(menu);
  const MenuTracker& tracker = ViewMenuTracker();
  const std::uint32_t command =
      tracker ? tracker(*m_hContextMenu, owner, x, y)
              : std::uint32_t(m_hContextMenu->TrackPopupMenu(kMenuReturnCommand, x, y, plat::ui::WindowFromUiHandle(owner)));
  // Posting lets this method finish before the command runs, which matters for commands that open
  // dialogs or refill the list.
  if (command != 0) {
    (void)plat::PostMessage(owner, plat::WM_COMMAND, command, 0);
    return command;
  }
  // Without a choice the pane is repainted at once, as the popup may have covered it.
  if (m_pPane != nullptr && m_pPane->m_hPane) {
    NSInvalidateRect(m_pPane->m_hPane, nullptr, false);
    NSUpdateWindow(m_pPane->m_hPane);
  }
  return 0;
}

// --- the changes the user records ------------------------------------------------------

int CShellView::ModifyStateObjects(int mode) {
  CAppDatas* context = CAppDatas::GetInstance();
  if (m_szMobile.empty()) return 0;
  ICacheClient* cache = context->GetCacheClient();
  if (cache == nullptr) return 0;
  const std::string phoneName = plat::WideToUtf8(m_szMobile);
  const std::shared_ptr<IDeviceRepositoryLink> device = cache->KvcGetDevicePtr(context->get_CacheRoot(), phoneName.c_str());
  if (!device) return 0;
  const std::vector<int> rows = SelectedRows();
  // Repaints the pane at once where a question box has just covered it, before the longer work
  // begins.
  const auto redrawPane = [&] {
    if (m_pPane != nullptr && m_pPane->m_hPane) {
      NSInvalidateRect(m_pPane->m_hPane, nullptr, true);
      NSUpdateWindow(m_pPane->m_hPane);
    }
  };
  if (mode == 0) {
    if (rows.empty()) return 0;
    if (context->m_bNoDeleteConfirmation == 0) {
      CConfirmDlg question(0);
      question.m_bShowCheck = 1;
      question.SetText2(context->LoadString(kTextYes));
      question.SetText3(context->LoadString(kTextNo));
      const std::intptr_t answer = question.DoModal(
          context->get_ContentWindow(), kConfirmTemplate,
          context->LoadString(rows.size() == 1 ? kTextDeleteOne : kTextDeleteMany));
      // Stored before the answer is looked at, so the ticked box is kept whichever button closed
      // the dialog.
      context->m_bNoDeleteConfirmation = question.m_bDontAsk;
      (void)context->Write_Registry();
      redrawPane();
      if (answer != 1) return 0;
    }
  } else if (mode == 2) {
    // Restoring asks every time and hides the check box, because this question has no setting that
    // turns it off.
    CConfirmDlg question(0);
    question.m_bShowCheck = 0;
    question.SetText2(context->LoadString(kTextYes));
    question.SetText3(context->LoadString(kTextNo));
    const std::intptr_t answer =
        question.DoModal(context->get_ContentWindow(), kConfirmTemplate, context->LoadString(kTextUndoAllQuestion));
    redrawPane();
    if (answer != 1) return 0;
  }

  // The identifiers first: the messages handled between two objects may refill the list.
  std::vector<std::u16string> ids;
  for (int row : rows)
    if (plat::LPCITEMIDLIST list = RowList(row)) ids.push_back(CPidlMgr::GetObjectId(CPidlMgr::GetLastItem(list)));
  std::u16string phone;
  GetCurrentMobileName(phone, kViewNameBytes);

  // The wait cursor, the capture and the redraw switch are undone together after the loop. The
  // loop body therefore leaves by break or continue, never by return, which would leave the list
  // frozen and the mouse captured.
  const plat::ui::CursorShape cursor = plat::ui::SetCursor(plat::ui::CursorShape::Wait);
  if (m_hWndList) {
    (void)plat::SetCapture(m_hWndList);
    (void)plat::SendMessage(m_hWndList, WM_SETREDRAW, 0, 0);
  }
  bool marked = false;
  for (const std::u16string& id : ids) {
    plat::Message pending;
    // At most one waiting message is handled per object, which keeps the windows alive during a
    // long selection. The capture sends mouse input to the list meanwhile.
    if (plat::PeekMessage(pending, {}, 0, 0, plat::PM_REMOVE)) (void)plat::DispatchMessage(pending);
    std::shared_ptr<ICacheObjectLink> object;
    // An object that has gone since the selection was read is skipped, and the rest are still
    // handled.
    if (!GetCacheObjectByOID(phone, kViewNameBytes, id, object) || !object) continue;
    std::uint32_t cacheState = 0, syncState = 0;
    bool ok = true;
    switch (mode) {
      case 0: {
        // Cleared so that the pane does not treat its changes to the deleted object as still
        // waiting to be saved.
        if (m_pPane != nullptr) m_pPane->m_bUnsavedChanges = 0;
        ok = object->GetCacheState(cacheState) && object->GetSyncState(syncState);
        if (!ok) break;
        if ((cacheState & kCacheStateNew) != 0 || (syncState & kSyncStateArchived) != 0) {
          // The phone never had it (or no longer has it): it goes at once, with its files.
          CObjectFilePaths files;
          ok = object->GetFilePaths(files);
          // The files are deleted only after the device has dropped the object. If the removal is
          // refused they stay, and the object still has its data.
          if (ok && device->RemoveMultimediaObject(id)) {
            for (const std::u16string* path : {&files.work, &files.original, &files.transferred, &files.preview})
              RemoveFile(*path);
          }
        } else {
          // The phone still has this object, so it is only marked and can be undone with mode 1.
          // The marked flag records that some object changed state and stayed in the list, which
          // decides on the notification at the end.
          ok = object->SetToDelete(cacheState);
          marked = marked || ok;
        }
        break;
      }
      case 1:
        ok = object->UnsetToDelete(cacheState);
        // Forgetting the shown object's identifier keeps the pane from taking the object for the
        // one it has already loaded.
        if (m_pPane != nullptr) m_pPane->m_szObjectId.clear();
        break;
      case 2: {
        if (m_pPane != nullptr) m_pPane->m_bUnsavedChanges = 0;
        CObjectFilePaths files;
        ok = object->GetFilePaths(files);
        if (!ok) break;
        // Both the working file and the transferred file are rebuilt from the original. If a copy
        // fails, the object is skipped with its modified mark still set, and the operation goes on
        // with the next one.
        if (!CopyOver(files.original, files.work) || !CopyOver(files.original, files.transferred)) continue;
        const std::size_t dot = files.transferred.rfind(u'.');
        const std::u16string extension =
            plat::WideUpper(dot == std::u16string::npos ? std::u16string() : files.transferred.substr(dot));
        CFormatAnswer format;
        // The size is in bytes and includes the closing zero: a name of 5 characters gives (5 + 1)
        // * 2 = 12.
        const CDeviceCaps caps(phone.c_str(), (phone.size() + 1) * 2);
        const std::int32_t category = caps.GetFormatByExtension(extension, format) ? format.format.category : 0;
        if (category == 1 && m_pPane != nullptr) {
          (void)m_pPane->MakePhonePicture(phone, ShellPath(files.transferred), ShellPath(files.preview));
        } else if (category == 2) {
          // An object without range properties has nothing to reset and counts as a success. Where
          // they exist, the selection goes back to zeros so that it does not describe the edited
          // sound.
          if (const std::shared_ptr<IRangePropertiesLink> range = object->GetRangeProperties(false)) {
            ok = range->SetSelection(0, 0, 0) && range->EnableExtraInfos();
            if (!ok) break;
          }
        }
        std::uint32_t size = 0;
        // Measured after the copy, so the recorded size is that of the restored file and not of
        // the edited one.
        GetFileSizeByName(files.work, &size);
        ok = object->UnsetModified(cacheState) && object->SetFileSize(size);
        if (m_pPane != nullptr) m_pPane->m_szObjectId.clear();
        break;
      }
      // The states are set in this order, and the cache state is left alone if the first call
      // fails. Mode 0 tests for the new state, so an object in it is removed at once instead of
      // being marked.
      case 3: ok = object->SetSyncState(kSyncStateToSync) && object->SetCacheState(kCacheStateNew); break;
      default: break;
    }
    if (!ok) {
      // A property call that fails ends the operation; what was done is saved below.
      LogError("CShellView::ModifyStateObjects - a property call of %s failed", plat::WideToUtf8(id).c_str());
      break;
    }
  }
  (void)plat::ui::SetCursor(cursor);
  // Redrawing is switched on again before RefreshList, so that the refreshed rows become visible.
  if (m_hWndList) {
    (void)plat::SendMessage(m_hWndList, WM_SETREDRAW, 1, 0);
    (void)plat::ReleaseCapture();
  }
  // One write covers the whole selection. It also runs after a loop that ended early, so that the
  // objects already changed are kept.
  if (!device->UpdateConfig()) {
    LogError("CShellView::ModifyStateObjects - UpdateConfig FAIL");
    ShowCacheWriteError();
  }
  RefreshList();
  // With the list empty there is no object left to show, so the selection is cleared and the
  // notification below is not sent.
  if (m_hWndList && plat::SendMessage(m_hWndList, LVM_GETITEMCOUNT, 0, 0) == 0) {
    (void)plat::PostMessage(m_hWnd, WM_SV_CLEAR_SELECTION, 0, 0);
    return 1;
  }
  // Undoing and marking leave objects in the list with another state, which others must be told
  // about. Objects deleted at once are covered by the refresh alone.
  if (mode == 1 || mode == 2 || marked) {
    CViewNotification notification;
    notification.m_nCode = CViewNotification::kObjectsChangedState;
    notification.m_nValue3 = 0;
    Notify(std::move(notification));
  }
  return 1;
}

// The result tells the list whether to keep the typed text: false puts the old name back. A null
// text, which is how a cancelled edit arrives, becomes an empty name and is refused without a
// message.
bool CShellView::OnEndEditLabel(int item, const char16_t* text) {
  m_bEditingLabel = 0;
  if (item < 0) return false;
  // Cut to 259 characters, which leaves room for the closing zero in a buffer of 260.
  const std::u16string name = text != nullptr ? std::u16string(text).substr(0, 259) : std::u16string();
  if (name.empty()) return false;
  if (!IsValidFileName(name, int(name.size()), false)) {
    (void)Box(m_hWndList, Utf8Text(kTextBadName), plat::ui::MB_ICONHAND);
    return false;
  }
  const plat::LPCITEMIDLIST list = RowList(item);
  const std::u16string id = list != nullptr ? CPidlMgr::GetObjectId(CPidlMgr::GetLastItem(list)) : std::u16string();
  if (id.empty()) return false;
  const std::u16string path = m_pidl != nullptr ? CPidlMgr::GetFullPath(m_pidl, kViewNameBytes) : std::u16string();
  if (path.empty()) return false;
  // The folder's full path ends in the category, so the phone is what stands before the last
  // backslash: "Phone\Pictures" gives "Phone".
  const std::u16string phone = path.substr(0, path.rfind(u'\\'));
  CAppDatas* context = CAppDatas::GetInstance();
  ICacheClient* cache = context->GetCacheClient();
  const std::string phoneName = plat::WideToUtf8(phone);
  const std::shared_ptr<IDeviceRepositoryLink> device =
      cache != nullptr ? cache->KvcGetDevicePtr(context->get_CacheRoot(), phoneName.c_str()) : nullptr;
  if (!device) return true;
  std::shared_ptr<ICacheObjectLink> object = device->GetObjectByOID(id);
  if (m_pPane != nullptr && m_pPane->m_bUnsavedChanges != 0) {
    // The pane's changes are saved under the new name; the name is stored
    // first, so that a failing save cannot leave the list showing a name the
    // cache does not have.
    if (object && object->ChangeScreenName(name) && device->UpdateConfig()) {
      m_pPane->m_szSaveName = name;
      (void)plat::PostMessage(m_pPane->m_hPane, WM_SV_PANE_SAVE, 0, 0);
      return true;
    }
    LogError("CShellView::OnEndEditLabel - UpdateConfig FAIL");
    ShowCacheWriteError();
    return false;
  }
  if (object) {
    // The refresh is posted because the list is still ending its label edit; refilling it now
    // would change the rows under it.
    if (object->ChangeScreenName(name) && device->UpdateConfig()) {
      (void)plat::PostMessage(m_hWnd, WM_SV_REFRESH_LIST, 0, 0);
    } else {
      LogError("CShellView::OnEndEditLabel - UpdateConfig FAIL");
      ShowCacheWriteError();
    }
  }
  return true;
}

// Removes the single selected phone from the cache, then from the updater, the pane and the
// folder. Every check comes before the question, so the user is not asked about a removal that
// cannot be started. It returns 1 only when the device was really removed.
int CShellView::OnClick_RemoveMobile() {
  const std::vector<int> rows = SelectedRows();
  if (rows.size() != 1) return 0;
  const plat::LPCITEMIDLIST list = RowList(rows.front());
  if (list == nullptr) return 0;
  const plat::LPCITEMIDLIST item = CPidlMgr::GetLastItem(list);
  if (CPidlMgr::GetKind(item) != PT_ROOT) return 0;
  const std::u16string name = CPidlMgr::GetName(item);
  if (name.empty()) return 0;
  CAppDatas* context = CAppDatas::GetInstance();
  // Never under a running synchronisation, nor while another view shows
  // the phone: both would go on in a folder that is gone.
  if (context->get_SynchroRunning() || context->CountViewsOfPhone(name) > 0) {
    LogWarning("OnClick_RemoveMobile - %s is in use", plat::WideToUtf8(name).c_str());
    return 0;
  }
  ICacheClient* cache = context->GetCacheClient();
  const std::shared_ptr<IRootRepositoryLink> root = cache != nullptr ? cache->KvcGetCachePtr(context->get_CacheRoot()) : nullptr;
  if (!root) return 0;
  const std::string question = plat::Format(Utf8Text(kTextRemovePhone), plat::WideToUtf8(name).c_str());
  if (Box(m_hWndList, question, plat::ui::MB_YESNO | plat::ui::MB_ICONQUESTION) != plat::ui::IDYES) return 0;
  // The removal from the cache comes first. If it fails, the updater, the pane and the tree keep
  // the phone, so they still agree with the cache.
  if (!root->RemoveDevice(name)) {
    LogWarning("RemoveDevice failed: %s", plat::WideToUtf8(name).c_str());
    return 0;
  }
  if (CDeviceUpdater* updater = context->GetDeviceUpdater()) (void)updater->RemoveDevice(name);
  // A failed write is only logged: the device is already gone from the repository, so the windows
  // are brought up to date all the same.
  if (!root->UpdateConfig()) LogError("CInfos::OnClick_RemoveMobile - UpdateConfig FAIL");
  if (m_pPane != nullptr) m_pPane->m_szPhoneName.clear();
  if (m_pFolder) {
    // The item points into the row's own list, so the folder is told before RefreshList, which may
    // replace the rows.
    plat::LPCITEMIDLIST items[] = {item};
    (void)m_pFolder->NotifyItemsRemoved(items, 1);
  }
  RefreshList();
  return 1;
}

}  // namespace kvshx
