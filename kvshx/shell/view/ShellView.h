#pragma once
// CShellView: the folder view the shell shows for the namespace root, a
// phone and a category folder of a phone. One object is the IShellView the
// folder hands out and the window base its pane calls (CNSViewBase); it
// owns the view window ("Pellarex_NSClass") and its children — the side
// panel on the left (phone and media folders), the pane above (the info
// panel at the root, the phone panel for a phone, the blank pane for the
// media folders), the pane's splitter and the object list below.
//
// Between CreateViewWindow and DestroyViewWindow the view is registered
// with the application context under its identifier (NewViewId: a
// monotonic counter of the process, so two views never share one) with
// its window, so that the detection and synchronisation threads reach it
// by posting its private messages (ViewMessages.h); everything else runs
// on the window's thread.
//
// Locking: while a synchronisation runs (the context's flag, or
// MSG_NOTIFY_DISABLE_SHELLVIEW) the list and the pane are disabled and the
// side panel's buttons too; MSG_NOTIFY_ENABLE_SHELLVIEW and every paint
// without a running synchronisation bring them back. A view opened while
// the context is locked starts locked.
//
// When the context could not start (its start-up error text), the window
// has no children and paints that text.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "kvshx/shell/EncoderSettings.h"
#include "kvshx/shell/ObjectCounter.h"
#include "kvshx/shell/PidlMgr.h"
#include "kvshx/shell/ShellFolder.h"
#include "kvshx/shell/ObjectList.h"
#include "kvshx/shell/view/ListViewFace.h"
#include "kvshx/shell/view/TitlePanel.h"
#include "kvshx/shell/view/ViewMessages.h"
#include "kvshx/shell/window/NSNotifier.h"
#include "platform/com/Malloc.h"
#include "platform/messages/WindowProc.h"
#include "platform/shell/ShellInterfaces.h"

namespace plat::ui {
class Menu;
}

namespace kvshx {

class CPreviewBase;
class CNSSurfaceWidget;
class CViewDropTarget;
struct ObjectMenuFacts;

// The view identifier: one more than the last one handed out in the
// process, starting from the framework's boot time in milliseconds + 1.
[[nodiscard]] std::uint64_t NewViewId();

inline constexpr plat::IID IID_IOleWindow = plat::ParseGuid("{00000114-0000-0000-C000-000000000046}");
inline constexpr std::uint32_t kTextAskSync = 9933, kTextYes = 9921, kTextNo = 9922;

class CShellView final : public plat::IShellView, public CNSViewBase {
 public:
  // The maker the folder calls (SetShellViewMaker).
  static plat::HRESULT Make(CShellFolder* folder, plat::LPCITEMIDLIST ownList, const plat::IID& iid, void** out);

  CShellView(CShellFolder* folder, plat::LPCITEMIDLIST pidl);
  CShellView(const CShellView&) = delete;
  CShellView& operator=(const CShellView&) = delete;
  [[nodiscard]] bool IsUsable() const { return m_pMalloc != nullptr && m_pPidlMgr != nullptr; }

  // IUnknown
  plat::HRESULT QueryInterface(const plat::IID& iid, void** out) override;
  std::uint32_t AddRef() override;
  std::uint32_t Release() override;
  // IShellView
  plat::HRESULT GetWindow(plat::WindowHandle* out) override;
  plat::HRESULT ContextSensitiveHelp(bool) override { return plat::E_NOTIMPL; }
  plat::HRESULT TranslateAccelerator(plat::MessageId message, plat::WParam wParam, plat::LParam lParam) override;
  plat::HRESULT EnableModeless(bool) override { return plat::E_NOTIMPL; }
  plat::HRESULT UIActivate(std::uint32_t state) override;
  plat::HRESULT Refresh() override;
  plat::HRESULT CreateViewWindow(plat::IShellView* previous, const plat::FOLDERSETTINGS* settings,
                                 plat::IShellBrowser* browser, const plat::ShellRect* rect,
                                 plat::WindowHandle* out) override;
  plat::HRESULT DestroyViewWindow() override;
  plat::HRESULT GetCurrentInfo(plat::FOLDERSETTINGS* out) override;
  plat::HRESULT AddPropertySheetPages(std::uint32_t, void*, plat::LParam) { return plat::E_NOTIMPL; }
  plat::HRESULT SaveViewState() override { return plat::E_NOTIMPL; }
  plat::HRESULT SelectItem(plat::LPCITEMIDLIST, std::uint32_t) override { return plat::E_NOTIMPL; }
  plat::HRESULT GetItemObject(std::uint32_t, const plat::IID&, void** out) override;

  // --- the window base: what the panes ask of the view ---
  int IsStoreSuppressed() override { return 0; }
  int IsItemStored() override { return 0; }
  int IsItemPending() override { return 0; }
  void OnPictureModified() override {}
  void GetNewFileNames(int, std::u16string&, std::size_t, std::u16string&, std::size_t) override {}
  void UpdateItemFiles(const char16_t*, const char16_t*, const char16_t*, std::int32_t, const char16_t*, float,
                       std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t) override {}
  void SetSelection(std::int64_t, std::int64_t, std::int64_t) override {}
  std::int64_t GetSelectionStart() override { return -1; }
  std::int64_t GetSelectionEnd() override { return -1; }
  void OnItemNotStored() override {}
  plat::WindowHandle GetViewWindow() override { return m_hWnd; }
  void EnableToolbarButton2026(int enable) override { EnableToolbarButton(2026, enable != 0); }
  void EnableToolbarButton2027(int enable) override { EnableToolbarButton(2027, enable != 0); }
  void EnableExportButton(int enable) override;
  int IsPhoneConnected() override;
  int IsValidItemNumber(int number) override { return number > 0 ? 1 : 0; }
  int GetMaxFileSize() override { return 0; }
  void GetCurrentMobileName(std::u16string& name, std::size_t bytes) override;
  void RefreshAfterChange() override;
  void SetFocusToList() override;
  void ResetTypeCombo() override {}
  void TypeComboAddString(const char16_t*) override {}
  int TypeComboFindExact(const char16_t*) override { return -1; }
  void TypeComboSetSelection(int) override {}
  int TypeComboGetSelection() override { return -1; }
  void TypeComboGetText(int, std::u16string&) override {}
  int TypeComboGetCount() override { return -1; }
  void TypeComboEnable(int) override {}
  void ResetAudioCombo() override {}
  void AudioComboAddString(const char16_t*, std::uint32_t) override {}
  void AudioComboSetSelection(int) override {}
  int AudioComboGetSelection() override { return -1; }
  void AudioComboGetText(int, std::u16string&) override {}
  int AudioComboGetCount() override { return -1; }
  int AudioComboGetItemData(int) override { return -1; }
  int AudioComboFindExact(const char16_t*) override { return -1; }
  void AudioComboEnable(int) override {}
  void ResetAttributesCombo() override {}
  void AttributesComboAddString(const char16_t*, std::uint32_t) override {}
  void AttributesComboSetSelection(int) override {}
  int AttributesComboGetSelection() override { return -1; }
  void AttributesComboGetText(int, std::u16string&) override {}
  int AttributesComboGetCount() override { return -1; }
  int AttributesComboGetItemData(int) override { return -1; }
  int AttributesComboFindExact(const char16_t*) override { return -1; }
  void AttributesComboEnable(int) override {}
  void ResetVideoCombo() override {}
  void VideoComboAddString(const char16_t*, std::uint32_t) override {}
  void VideoComboSetSelection(int) override {}
  int VideoComboGetSelection() override { return -1; }
  void VideoComboGetText(int, std::u16string&) override {}
  int VideoComboGetCount() override { return -1; }
  int VideoComboGetItemData(int) override { return -1; }
  int VideoComboFindExact(const char16_t*) override { return -1; }
  void VideoComboEnable(int) override {}
  void ShowCacheWriteError() override;
  int GetItemWidth() override { return 0; }
  int GetItemHeight() override { return 0; }
  CEncoderSettings GetEncoderSettings() override { return CEncoderSettings{}; }
  int GetItemAccepted() override { return 0; }
  void GetItemName(std::u16string& name) override { name.clear(); }
  void CancelAllChanges() override;
  void DeleteSelection(int restore) override;
  void SetItemAdded(int) override {}
  int GetItemCount() override { return 0; }
  int IsItemExcluded() override { return 0; }
  void RefreshList() override;

  // --- the window ---
  static plat::LResult nameSpaceWndProc(plat::WindowHandle hwnd, plat::MessageId message, plat::WParam wParam,
                                        plat::LParam lParam);
  plat::LResult onCreate();
  void OnSize(std::int32_t width, std::int32_t height);
  void OnSplitterMoved(std::int32_t position);
  void OnPaint();
  void UpdateSidePanel(plat::WParam state, plat::LParam mode);
  void RefreshShellTree(plat::LParam action);
  void SelectFirstTreeChild();
  static plat::LResult ListSubclassProc(plat::WindowHandle hwnd, plat::MessageId message, plat::WParam wParam,
                                        plat::LParam lParam);
  // The folder kind of the view's own list: root, phone, or the category
  // of a folder; also the view's phone (m_szMobile) and whether it is connected.
  std::uint32_t GetFolderKind();

  // --- the object list (ShellViewList.cpp) ---
  void InitListColumns();
  void SetColumnTitles();
  void FillList(bool keepOrder);
  void RefreshList(bool keepFocused, bool matchById, bool keepSelection);
  void OnGetDispInfo(NMLVDISPINFOW* info);
  // LVM_SORTITEMS's comparison; `view` is the view. The rows it compares
  // were read once before the sort (SortList).
  static int CompareItems(plat::LParam item1, plat::LParam item2, plat::LParam view);
  void SortList();
  void OnColumnClick(int column);
  void ShowSortIndicator();
  plat::LResult OnDrawItem(DRAWITEMSTRUCT* dis);
  void Update_Mobile_List(plat::WParam afterSync, plat::LParam reason);
  plat::LResult onNotify(std::uintptr_t idCtrl, plat::ui::NotifyHeader* header);
  void OnItemChanged(const NMLISTVIEW* change);
  void OnListKeyDown(const NMLVKEYDOWN* key);
  void NotifySelection(int index, bool open, std::uint32_t flag);
  void NotifyMultiSelection();
  void RefreshAfterChange(bool flag);
  void SelectAllItems();
  plat::LResult OnBeginLabelEdit(NMLVDISPINFOW* info);

  // --- menus and commands (ShellViewCommands.cpp) ---
  // The browser's shared menu with the view's Edit items, and the status bar.
  void ActivateUI(std::uint32_t state);
  void DeactivateUI();
  plat::LResult OnSetFocus();
  // Copy (9) and Paste (11) at the end of the browser's Edit menu.
  void AddEditMenuItems(plat::ui::Menu* menu);
  // The Edit items' states before a popup of the view's menus shows.
  plat::LResult OnInitMenuPopup(plat::ui::Menu* menu);
  // The folder's own menu for the selected phones or folders; with
  // defaultOnly, its default command without showing it.
  void ShowShellContextMenu(int x, int y, bool defaultOnly);
  // The folder's menu command `id` on the selected items, without a menu.
  void InvokeShellCommand(std::uint32_t id);
  // The folder's menu for the selected items (null when none); `count` their number.
  plat::ComPtr<plat::IContextMenu> SelectionContextMenu(std::size_t* count);
  plat::LResult OnCommand(plat::LParam control, std::uint32_t code, std::uint32_t id);
  void Change_Current_Language(std::uint16_t language);
  int ShowPreferences();
  // A column's new width (at least 20), kept in the settings of the view's kind.
  plat::LResult OnColumnResized(plat::WindowHandle header, int column);
  void EditSelectedLabel(plat::WindowHandle list, bool wait);
  // The list's own popup: mode 0 the phones' menu, 2 the objects' menu;
  // the command chosen (posted to the owner), 0 for none.
  std::uint32_t ShowContextMenu(plat::WindowHandle owner, int x, int y, int mode);
  // What the objects' menu is built from (the selection's states, the pane, the phone, the clipboard).
  [[nodiscard]] ObjectMenuFacts GatherObjectMenuFacts();
  // Modes 0 delete, 1 undo the deletion, 2 undo all changes, 3 store in
  // the phone; 1 when the selection was handled.
  int ModifyStateObjects(int mode);
  // The end of a label edit: true keeps the typed text in the list.
  bool OnEndEditLabel(int item, const char16_t* text);
  int OnClick_RemoveMobile();
  // The selected rows, in list order, and the item list of a row.
  [[nodiscard]] std::vector<int> SelectedRows() const;
  [[nodiscard]] plat::LPCITEMIDLIST RowList(int row) const;

  // --- objects leaving and entering (ShellViewTransfer.cpp) ---
  bool CopyObjects();
  void beginDrag(int item);
  // A drag from the list may start: false when the pane asked to skip it
  // (the request then used up) or its unsaved changes could not be saved.
  bool PaneAllowsDrag();
  void PasteFiles();
  // One file of a paste into the temporary folder as an import item; 1 when handed on.
  int doCopyFile(const std::u16string& path, std::uint32_t* counter);
  // A drag's files: the selection's checks and export copies (empty: no
  // drag); called by beginDrag once it holds the context's busy flag.
  std::vector<std::u16string> PrepareDrag();
  // The selected rows' objects copied out into the temporary folder: the files written.
  std::vector<std::u16string> ExportSelection(const std::vector<int>& rows, bool drag);
  // One object's export copy (its work file to `exportPath`, a phone ADPCM
  // sound converted to a ".WAV" beside it); the path written, "" when it failed.
  std::u16string ExportObjectFile(const std::u16string& phone, const std::u16string& source,
                                  const std::u16string& exportPath, bool drag);
  // How a phone's own ADPCM sound becomes PCM on its way out (the media
  // engine's converter for that phone, with its wait dialog); none set:
  // copied as it is.
  using ExportSoundConverter =
      std::function<bool(plat::WindowHandle owner, std::u16string_view phone, const std::filesystem::path& source,
                         const std::filesystem::path& target, std::uint32_t rate, std::uint32_t bits,
                         std::uint32_t channels)>;
  static ExportSoundConverter SetExportSoundConverter(ExportSoundConverter converter);

  // How the view shows a popup menu and returns the command (tests replace it).
  using MenuTracker = std::function<std::uint32_t(plat::ui::Menu& menu, plat::WindowHandle owner, int x, int y)>;
  static MenuTracker SetMenuTracker(MenuTracker tracker);

  // --- what the tests and the host read ---
  [[nodiscard]] std::uint64_t ViewId() const { return m_nViewId; }
  [[nodiscard]] CPreviewBase* Pane() const { return m_pPane; }
  [[nodiscard]] std::uint32_t PaneKind() const { return m_nPaneKind; }
  [[nodiscard]] CTitlePanel& SidePanel() { return m_SidePanel; }
  [[nodiscard]] plat::WindowHandle ListWindow() const { return m_hWndList; }
  [[nodiscard]] std::uint32_t RefCount() const { return m_cRef; }
  // Phone-list updates asked for while one ran (run once more afterwards).
  [[nodiscard]] std::int32_t MobileListBusy() const { return m_nMobileListBusy; }
  // How many phone-list updates ran (Update_Mobile_List, filled by the list code).
  [[nodiscard]] int MobileListUpdates() const { return m_nMobileListUpdates; }
  [[nodiscard]] bool IsLocked() const;
  [[nodiscard]] std::uint32_t UiState() const { return m_uState; }
  [[nodiscard]] plat::ui::Menu* SharedMenu() const { return m_hMenuShared.get(); }
  [[nodiscard]] plat::ui::Menu* LastContextMenu() const { return m_hContextMenu.get(); }
  [[nodiscard]] bool IsEditingLabel() const { return m_bEditingLabel != 0; }
  void SetEditingLabel(bool editing) { m_bEditingLabel = editing ? 1 : 0; }
  [[nodiscard]] std::uint32_t FolderKind() const { return m_nCategory; }
  [[nodiscard]] const std::u16string& Mobile() const { return m_szMobile; }
  [[nodiscard]] CListSortState SortState() const {
    return {m_nSortColumn, m_nSortOrder != 0, m_nLastSortColumn};
  }
  [[nodiscard]] std::int32_t MaxNameLength() const { return m_nMaxNameLength; }

  // The list's phone update (the list code's): refills the phones and
  // refreshes the tree for `action`; the view counts re-entries around it.
  using MobileListUpdater = std::function<void(CShellView& view, plat::WParam, plat::LParam)>;
  static MobileListUpdater SetMobileListUpdater(MobileListUpdater updater);

 private:
  ~CShellView() override;
  void EnableToolbarButton(int id, bool enable);
  void Lock(bool lock);
  void UpdateMobileList(plat::WParam wParam, plat::LParam lParam);
  void NotifyNothingSelected();
  void ShowListContextMenu(std::int32_t x, std::int32_t y);
  [[nodiscard]] EListLevel ListLevel() const;
  [[nodiscard]] CListCellSources CellSources() const;
  [[nodiscard]] std::shared_ptr<ICacheObjectLink> CacheObjectOf(plat::LPCITEMIDLIST item) const;
  void SetStatusText(int part, const std::u16string& text);
  // The status bar's parts for the list as it is: its selected rows (their
  // count and size) or, with none, its count of rows.
  void ShowListStatus();
  void ShowSelectionSize();
  void CreatePane(std::uint32_t kind);
  void RegisterDropTargets();
  void RevokeDropTargets();
  void ShowOnScreen(const plat::ShellRect& rect);
  void RefreshPhoneIcons(plat::WindowHandle tree);
  // The namespace root, bound afresh at the junction's absolute list.
  [[nodiscard]] plat::ComPtr<CShellFolder> RootFolder();

  CObjectCounter m_Counter;
  std::int32_t m_nIconSize = 32;
  std::uint32_t m_cRef = 1;
  plat::IMalloc* m_pMalloc = nullptr;
  plat::FOLDERSETTINGS m_fs;
  plat::WindowHandle m_hWnd;
  plat::WindowHandle m_hWndParent;
  plat::IShellBrowser* m_pShellBrowser = nullptr;
  plat::LPITEMIDLIST m_pidl = nullptr;
  std::unique_ptr<CPidlMgr> m_pPidlMgr;
  // The folder that made the view, held while the view lives (its drop
  // target and the tree's refresh use it after the host let it go).
  plat::ComPtr<CShellFolder> m_pFolder;
  std::int32_t m_nMaxNameLength = 0;
  std::int32_t m_nMobileListBusy = 0;
  std::int32_t m_bClickRename = 0;
  CPreviewBase* m_pPane = nullptr;
  std::uint32_t m_nCategory = 0;
  std::uint32_t m_nPaneKind = PANE_OTHER;
  std::int32_t m_bSelectingAll = 0;
  std::int32_t m_nSortOrder = 1;
  std::int32_t m_nSortColumn = 0;
  std::int32_t m_nLastSortColumn = 0;
  std::int32_t m_bConnected = 0;
  std::u16string m_szMobile;
  std::uint64_t m_nViewId = 0;
  std::uint32_t m_uState = plat::SVUIA_DEACTIVATE;
  plat::WindowHandle m_hWndList;
  std::int32_t m_bEditingLabel = 0;
  std::u16string m_szEditName;
  CTitlePanel m_SidePanel;
  plat::WindowProc m_pfnListProc;
  plat::ComPtr<plat::IDropTarget> m_pDropTarget;
  std::vector<plat::WindowHandle> m_DropWindows;
  std::unique_ptr<CNSSurfaceWidget> m_pSurface;
  std::unique_ptr<plat::ui::Menu> m_hMenuShared;
  std::unique_ptr<plat::ui::Menu> m_hContextMenu;
  std::unique_ptr<CViewDropTarget> m_pViewDrop;
  int m_nMobileListUpdates = 0;
  bool m_bRegistered = false;
  // The rows of the sort that runs (read once for it), by item.
  std::unordered_map<plat::LParam, CListSortRow> m_SortRows;
};

}  // namespace kvshx
