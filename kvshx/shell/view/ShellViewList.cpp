// The view's object list: its columns, filling, cells, sort, owner-drawn
// rows, the selection kept across refills, the list's notifications and
// keys, and what the pane and the browser's status bar are told.
//
// The rules themselves are the object list's (ObjectList.h); here they meet
// the list window, the folder, the cache and the pane.
#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "kvshx/media/picture/editor/PreviewBase.h"
#include "kvshx/shell/AppDatas.h"
#include "kvshx/shell/CacheLookups.h"
#include "kvshx/shell/CategoryNames.h"
#include "kvshx/shell/Device.h"
#include "kvshx/shell/DeviceCaps.h"
#include "kvshx/shell/ObjectListRows.h"
#include "kvshx/shell/ResourceModule.h"
#include "kvshx/shell/ShellFolder.h"
#include "kvshx/shell/ShellTrace.h"
#include "kvshx/shell/view/ListViewFace.h"
#include "kvshx/shell/view/ShellView.h"
#include "kvshx/shell/view/ViewMenus.h"
#include "kvshx/shell/window/NSDialog.h"
#include "kvshx/shell/window/NSSurface.h"
#include "platform/messages/Messages.h"
#include "platform/text/Unicode.h"
#include "platform/ui/Cursor.h"
#include "platform/ui/DeviceContext.h"

namespace kvshx {
namespace {

// Two forms of the status bar's first text, one for a list with selected rows and one for a list
// with none. WithNumber puts the count into whichever is loaded.
constexpr std::uint32_t kTextSelectedItems = 9001, kTextObjectCount = 9010;
// The mark of an open or explore request that comes from the list.
constexpr plat::LParam kFromList = 0x1234;

// An empty name and a phone that is not detected both answer nullopt, so a caller can tell "not
// there" from "there but not connected". The device is looked up at each call of the returned
// function, so the state is that of the moment and not of when the function was made.
ListPhoneLookup DetectedPhones() {
  return [](std::u16string_view name) -> std::optional<CListPhoneState> {
    const CDevice* device = name.empty() ? nullptr : FindDetectedDevice(name);
    if (device == nullptr) return std::nullopt;
    return CListPhoneState{device->IsConnected(), device->IsInUse()};
  };
}

// "%d" of a resource text replaced by a number.
std::u16string WithNumber(std::u16string text, std::int64_t number) {
  // Only the first "%d" is replaced: "%d rows" with 12 gives "12 rows". A text without the mark
  // comes back unchanged, so a resource that lacks it still shows, without the number.
  const std::size_t at = text.find(u"%d");
  const std::string digits = std::to_string(number);
  // The digits and the minus sign are ASCII, so copying them one char to one char16_t is a full
  // conversion.
  const std::u16string value(digits.begin(), digits.end());
  if (at == std::u16string::npos) return text;
  return text.replace(at, 2, value);
}

int SelectedCount(plat::WindowHandle list) { return int(plat::SendMessage(list, LVM_GETSELECTEDCOUNT, 0, 0)); }
int ItemCount(plat::WindowHandle list) { return int(plat::SendMessage(list, LVM_GETITEMCOUNT, 0, 0)); }
// The search begins with the row behind "after": -1 starts at the top, and the answer is -1 when
// no further row is selected.
int NextSelected(plat::WindowHandle list, int after) {
  return int(plat::SendMessage(list, LVM_GETNEXTITEM, plat::WParam(std::intptr_t(after)), LVNI_SELECTED));
}

// Only the bits in mask change, and state gives their new values. An index of -1 applies the
// change to all rows, which RefreshList uses to clear the selection with the mask 0xF: focused,
// selected, cut and drop highlight.
void SetItemState(plat::WindowHandle list, int index, std::uint32_t state, std::uint32_t mask) {
  LVITEMW item;
  item.state = state;
  item.stateMask = mask;
  (void)plat::SendMessage(list, LVM_SETITEMSTATE, plat::WParam(std::intptr_t(index)), reinterpret_cast<plat::LParam>(&item));
}

// The text as the list shows it. For a cell filled by callback the list first asks its parent, so
// this can run through OnGetDispInfo before it returns.
std::u16string ItemText(plat::WindowHandle list, int index, int column) {
  std::u16string text(kListCellChars, u'\0');
  LVITEMW item;
  item.iSubItem = column;
  item.pszText = text.data();
  item.cchTextMax = int(kListCellChars);
  const plat::LResult n = plat::SendMessage(list, LVM_GETITEMTEXTW, plat::WParam(index), reinterpret_cast<plat::LParam>(&item));
  // The message answers the number of characters copied, without the terminator. Cutting the
  // string to it drops the unused zeros of the buffer, and a negative answer counts as an empty
  // text.
  text.resize(std::size_t(std::max<plat::LResult>(n, 0)));
  return text;
}

void SetItemText(plat::WindowHandle list, int index, int column, const std::u16string& text) {
  LVITEMW item;
  item.iSubItem = column;
  // The structure serves reading and writing alike, hence the cast; setting a text only reads from
  // the pointer.
  item.pszText = const_cast<char16_t*>(text.c_str());
  (void)plat::SendMessage(list, LVM_SETITEMTEXTW, plat::WParam(index), reinterpret_cast<plat::LParam>(&item));
}

void CopyText(const std::u16string& text, char16_t* buffer, int capacity) {
  if (buffer == nullptr || capacity <= 0) return;
  // The capacity includes the terminator: with a capacity of 4, "abcdef" becomes "abc" and a zero.
  // Longer texts are cut without notice.
  const std::size_t n = std::min<std::size_t>(text.size(), std::size_t(capacity - 1));
  std::copy_n(text.begin(), n, buffer);
  buffer[n] = u'\0';
}

void SetPaneState(CPreviewBase* pane, const CPaneItemState& state) {
  if (pane == nullptr) return;
  // The pane takes signed 32-bit values, so the seven state entries are converted one by one into
  // an array that lives only for this call.
  std::int32_t values[7];
  for (std::size_t i = 0; i < 7; ++i) values[i] = std::int32_t(state[i]);
  pane->SetItemState(values);
}

}  // namespace

// --- what the list reads ------------------------------------------------------------

std::uint32_t CShellView::GetFolderKind() {
  // More than a query: when the path leads to a phone, the view's phone name and its connected
  // mark are renewed below. For any other path both keep their former values. A view without an
  // item list is judged by an empty path and PT_NONE.
  const std::u16string fullPath = m_pidl != nullptr ? CPidlMgr::GetFullPath(m_pidl, kViewNameBytes) : u"";
  const CCategoryNames* names = CAppDatas::GetInstance()->GetCategoryNames();
  const std::uint32_t category = names != nullptr && !fullPath.empty() ? names->CategoryOfPath(fullPath) : 0;
  const std::uint32_t firstKind = m_pidl != nullptr ? CPidlMgr::GetKind(m_pidl) : PT_NONE;
  const std::u16string firstName = m_pidl != nullptr ? CPidlMgr::GetName(m_pidl) : u"";
  const CListFolderKind kind = ListFolderKindOf(fullPath, category, firstKind, firstName, DetectedPhones());
  if (!kind.mobile.empty()) {
    m_szMobile = kind.mobile;
    m_bConnected = kind.connected ? 1 : 0;
  }
  return kind.kind;
}

EListLevel CShellView::ListLevel() const {
  // The last item of the view's list decides, as it is the folder being shown; GetFolderKind
  // passes on the kind of the first one. The columns, their titles and the row drawing all go by
  // this level, so they agree on the number of columns.
  return ListLevelOfKind(m_pidl != nullptr ? CPidlMgr::GetKind(CPidlMgr::GetLastItem(m_pidl)) : PT_NONE);
}

// The objects of the view's phone, its repository asked for once per call
// of the function made here.
CListCellSources CShellView::CellSources() const {
  CAppDatas* context = CAppDatas::GetInstance();
  CListCellSources sources;
  sources.module = context->GetResourceModule();
  sources.names = context->GetCategoryNames();
  sources.phones = DetectedPhones();
  std::u16string phone;
  GetPhoneScreenName(m_pidl != nullptr ? CPidlMgr::GetFullPath(m_pidl, kViewNameBytes) : u"", phone, kViewNameBytes);
  std::shared_ptr<IDeviceRepositoryLink> device;
  if (ICacheClient* client = context->GetCacheClient(); client != nullptr && !phone.empty())
    device = client->KvcGetDevicePtr(context->get_CacheRoot(), plat::WideToUtf8(phone).c_str());
  // The repository is captured by value, so the function holds it for as long as it lives, even
  // after this method has returned. Without a phone, a cache client or a repository each lookup
  // answers null, and the callers must accept that.
  sources.objects = [device](std::u16string_view objectId) -> std::shared_ptr<ICacheObjectLink> {
    return device ? device->GetObjectByOID(objectId) : nullptr;
  };
  return sources;
}

std::shared_ptr<ICacheObjectLink> CShellView::CacheObjectOf(plat::LPCITEMIDLIST item) const {
  // Only files have an object in the cache. Null therefore means one of three things: no item, an
  // item of another kind, or a file the cache does not find.
  if (item == nullptr || CPidlMgr::GetKind(item) != PT_FILE) return nullptr;
  std::u16string phone;
  GetPhoneScreenName(m_pidl != nullptr ? CPidlMgr::GetFullPath(m_pidl, kViewNameBytes) : u"", phone, kViewNameBytes);
  std::shared_ptr<ICacheObjectLink> object;
  if (!GetCacheObjectByOID(phone, kViewNameBytes, CPidlMgr::GetObjectId(item), object)) return nullptr;
  return object;
}

// --- columns, filling, refilling ----------------------------------------------------

void CShellView::InitListColumns() {
  if (!m_hWndList) return;
  CAppDatas* context = CAppDatas::GetInstance();
  const EListLevel level = ListLevel();
  CViewSettings settings;
  // A failed read may have left the settings partly filled, so they are reset to the defaults
  // before the widths are worked out.
  if (!context->GetViewSettings(m_nPaneKind, &settings)) settings = CViewSettings{};
  std::vector<int> toStore;
  const std::vector<std::int32_t> widths = ListColumnWidths(level, settings.m_nColumnWidths, &toStore);
  // Widths that the rules report in toStore are written back to the settings at once, under the
  // same pane kind they were read from.
  for (const int column : toStore) context->SetColumnWidth(m_nPaneKind, std::uint32_t(column), widths[std::size_t(column)]);
  const std::span<const CListColumn> columns = ListColumnsOf(level);
  for (std::size_t i = 0; i < columns.size(); ++i) {
    const std::u16string title = context->LoadString(columns[i].titleId);
    LVCOLUMNW column;
    column.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT;
    column.fmt = columns[i].format;
    column.cx = widths[i];
    column.pszText = title.c_str();
    (void)plat::SendMessage(m_hWndList, LVM_INSERTCOLUMNW, i, reinterpret_cast<plat::LParam>(&column));
  }
  (void)plat::SendMessage(m_hWndList, LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<plat::LParam>(&context->SmallIcons()));
  (void)plat::SendMessage(m_hWndList, LVM_SETIMAGELIST, LVSIL_NORMAL, reinterpret_cast<plat::LParam>(&context->LargeIcons()));
}

void CShellView::SetColumnTitles() {
  if (!m_hWndList) return;
  CAppDatas* context = CAppDatas::GetInstance();
  const std::span<const CListColumn> columns = ListColumnsOf(ListLevel());
  for (std::size_t i = 0; i < columns.size(); ++i) {
    const std::u16string title = context->LoadString(columns[i].titleId);
    LVCOLUMNW column;
    // Only the text is in the mask, so the widths the user has dragged and the alignment stay. The
    // index i must name the same column as in InitListColumns, which holds as long as the level
    // has not changed since.
    column.mask = LVCF_TEXT;
    column.pszText = title.c_str();
    (void)plat::SendMessage(m_hWndList, LVM_SETCOLUMNW, i, reinterpret_cast<plat::LParam>(&column));
  }
}

// Emptying the list makes it send LVN_DELETEITEM for each row, and onNotify frees the row's item
// list there. Pointers obtained from RowList are therefore dead once this has been called. With
// keepOrder the rows stay in the enumerator's order and the caller has to sort them.
void CShellView::FillList(bool keepOrder) {
  if (!m_hWndList) return;
  (void)plat::SendMessage(m_hWndList, WM_SETREDRAW, 0, 0);
  (void)plat::SendMessage(m_hWndList, LVM_DELETEALLITEMS, 0, 0);
  // Run on each way out after drawing was switched off, as the list would otherwise stay frozen.
  // What changed meanwhile was not painted, so the whole window is invalidated and drawn at once.
  const auto redraw = [this] {
    (void)plat::SendMessage(m_hWndList, WM_SETREDRAW, 1, 0);
    NSInvalidateRect(m_hWndList, nullptr, true);
    NSUpdateWindow(m_hWndList);
  };
  // The import wizard owns the phone's objects while it is open.
  if (CAppDatas::GetInstance()->IsImportWizardOpen() || !m_pFolder) {
    redraw();
    return;
  }
  plat::ComPtr<plat::IEnumIDList> items;
  if (plat::Succeeded(m_pFolder->EnumObjects(m_hWnd, plat::SHCONTF_FOLDERS | plat::SHCONTF_NONFOLDERS, items.Put())) &&
      items) {
    int index = 0;
    plat::LPITEMIDLIST next = nullptr;
    while (items->Next(1, &next, nullptr) == plat::S_OK && next != nullptr) {
      LVITEMW item;
      item.mask = LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM;
      item.iItem = index;
      // Text and icon are not set here but asked for when needed, through LVN_GETDISPINFOW and
      // OnGetDispInfo. Filling a long list thus costs no name or icon lookups.
      item.pszText = LPSTR_TEXTCALLBACKW;
      item.iImage = I_IMAGECALLBACK;
      // From a successful insertion on, the row owns this item list, and LVN_DELETEITEM gives it
      // back. The pointer is also the key by which SortList finds the row.
      item.lParam = reinterpret_cast<plat::LParam>(next);
      // A refused row will never send its delete notification, so its item list is freed here. The
      // index does not move on, and the next object takes the same place without a gap.
      if (plat::SendMessage(m_hWndList, LVM_INSERTITEMW, 0, reinterpret_cast<plat::LParam>(&item)) < 0) {
        m_pPidlMgr->Delete(next);
      } else {
        ++index;
      }
      // Cleared before the next round, so a call that delivers nothing cannot leave the former
      // pointer to be inserted a second time.
      next = nullptr;
    }
    items.Reset();
    if (!keepOrder) SortList();
  }
  redraw();
}

void CShellView::RefreshList(bool keepFocused, bool matchById, bool keepSelection) {
  if (!m_hWndList) return;
  const int count = ItemCount(m_hWndList);
  // The places, the count and the object id of the first selected row are read before the refill,
  // because FillList frees the item lists they come from.
  const std::vector<int> selected = SelectedRows();
  const plat::LPCITEMIDLIST first = selected.empty() ? nullptr : RowList(selected.front());
  const CListSelectionMemory memory =
      RememberListSelection(count, selected, keepFocused, matchById, keepSelection,
                            first != nullptr ? CPidlMgr::GetObjectId(first) : u"");
  // Kept in the enumerator's order, the new objects are the last rows:
  // that is how they are found and selected; the sort follows.
  FillList(keepSelection);
  const int newCount = ItemCount(m_hWndList);
  (void)plat::SendMessage(m_hWndList, WM_SETREDRAW, 0, 0);
  // With keepSelection, 5 rows before and 7 after mean new rows at the end of the still unsorted
  // list, so the sort must wait until they are selected. With an equal count the old places refer
  // to sorted rows, so the sort must come first. Without keepSelection FillList has sorted
  // already.
  const bool newRows = keepSelection && newCount != count;
  // The same rows: the remembered places are those of the sorted list.
  if (keepSelection && !newRows) SortList();
  // Only files answer an id. A folder or phone row gives nullopt, and so does a row without an
  // item list, so none of them can be matched by id.
  const CListSelection after = ListSelectionAfterRefill(memory, newCount, [this](int index) -> std::optional<std::u16string> {
    const plat::LPCITEMIDLIST item = RowList(index);
    if (item == nullptr || CPidlMgr::GetKind(item) != PT_FILE) return std::nullopt;
    return CPidlMgr::GetObjectId(item);
  });
  // The refill or the sort may have left marks of its own; all rows are cleared so that only the
  // remembered selection stands afterwards.
  SetItemState(m_hWndList, -1, 0, 0xF);
  for (const int index : after.selected)
    SetItemState(m_hWndList, index, index == after.focused ? LVIS_SELECTED | LVIS_FOCUSED : LVIS_SELECTED,
                 index == after.focused ? LVIS_SELECTED | LVIS_FOCUSED : LVIS_SELECTED);
  int visible = after.visible;
  if (newRows) {
    // The header shows the sort: the list is sorted again, the selection
    // going with its rows; the first new object comes into sight.
    SortList();
    // The sort has moved the rows, so the index in after.visible no longer fits. The focus travels
    // with its row and shows where that row is now.
    visible = int(plat::SendMessage(m_hWndList, LVM_GETNEXTITEM, plat::WParam(-1), LVNI_FOCUSED));
  }
  if (visible >= 0) (void)plat::SendMessage(m_hWndList, LVM_ENSUREVISIBLE, plat::WParam(visible), 0);
  (void)plat::SendMessage(m_hWndList, WM_SETREDRAW, 1, 0);
  // Emptied or refilled, the list tells no row change of its own: the
  // status bar would still count the rows before (a removed last phone
  // left "1 élément(s).").
  ShowListStatus();
  NSSetFocus(m_hWndList);
}

// The usual refill: the focused row is remembered, files are found again by their id, and new rows
// are not selected.
void CShellView::RefreshList() { RefreshList(true, true, false); }

void CShellView::RefreshAfterChange(bool flag) {
  RefreshList(flag, flag, false);
  // An emptied list has no row left to report, so the pane is told here; otherwise it would go on
  // showing the object that has gone.
  if (m_hWndList && ItemCount(m_hWndList) == 0) {
    SetPaneState(m_pPane, {});
    Notify(ListPlainNotification(kNotifyCleared, false));
  }
}

void CShellView::RefreshAfterChange() { RefreshAfterChange(true); }

// --- cells ------------------------------------------------------------------------------

void CShellView::OnGetDispInfo(NMLVDISPINFOW* info) {
  if (info == nullptr) return;
  LVITEMW& item = info->item;
  // Read before the next line adds its flag, so the tests below see only what the list asked for.
  const std::uint32_t wanted = item.mask;
  // Asks the list to store the answer and not to ask again. A later change of a name or state is
  // therefore seen only when the row is filled again or its text is set.
  item.mask |= LVIF_DI_SETITEM;
  const auto* pidl = reinterpret_cast<plat::LPCITEMIDLIST>(item.lParam);
  if (pidl == nullptr || !m_pFolder) return;
  if (item.iSubItem == 0) {
    if ((wanted & LVIF_TEXT) != 0) {
      plat::STRRET name;
      if (plat::Succeeded(m_pFolder->GetDisplayNameOf(pidl, plat::SHGDN_INFOLDER, &name)) &&
          name.uType == plat::STRRET_WSTR && name.pOleStr != nullptr) {
        CopyText(name.pOleStr, item.pszText, item.cchTextMax);
        // The folder allocated the name and leaves it to the caller to free, which has to happen
        // after the copy.
        if (m_pMalloc != nullptr) m_pMalloc->Free(name.pOleStr);
      } else {
        CopyText(u"", item.pszText, item.cchTextMax);
      }
    }
    if ((wanted & LVIF_IMAGE) != 0) {
      void* out = nullptr;
      plat::LPCITEMIDLIST one[] = {pidl};
      if (plat::Succeeded(m_pFolder->GetUIObjectOf(m_hWnd, 1, one, plat::IExtractIconW::kIid, nullptr, &out)) &&
          out != nullptr) {
        auto* extractor = static_cast<plat::IExtractIconW*>(out);
        int index = 0;
        std::uint32_t flags = 0;
        // The index refers to the image lists set in InitListColumns. When the extractor fails,
        // the field is left as the list sent it.
        if (plat::Succeeded(extractor->GetIconLocation(plat::GIL_FORSHELL, nullptr, 0, &index, &flags))) item.iImage = index;
        extractor->Release();
      }
    }
    return;
  }
  if ((wanted & LVIF_TEXT) == 0) return;
  // Cells exist for columns 1 to 4 only; the name in column 0 was answered above.
  if (item.iSubItem > 4) return;
  const std::size_t capacity = item.cchTextMax > 0 ? std::size_t(item.cchTextMax) : 0;
  CopyText(ListCellText(CellSources(), pidl, item.iSubItem, capacity), item.pszText, item.cchTextMax);
}

// --- sorting ----------------------------------------------------------------------------

void CShellView::SortList() {
  if (!m_hWndList) return;
  CAppDatas* context = CAppDatas::GetInstance();
  // The order is stored at each sort, including the one after a refill, so the settings follow the
  // view's own members.
  context->SetSortColumn(m_nPaneKind, m_nSortColumn);
  context->SetSortDirection(m_nPaneKind, m_nSortOrder);
  // Each row is read once for the sort, its state (columns 3 and 4) too.
  const CListCellSources sources = CellSources();
  // The comparison receives only the two lParam values, so the rows are read beforehand and kept
  // under those values. Reading them inside CompareItems would repeat the cache lookups for each
  // comparison.
  m_SortRows.clear();
  const int count = ItemCount(m_hWndList);
  m_SortRows.reserve(std::size_t(count));
  for (int i = 0; i < count; ++i) {
    const plat::LPCITEMIDLIST item = RowList(i);
    if (item != nullptr)
      m_SortRows.emplace(reinterpret_cast<plat::LParam>(item), ListSortRowOf(item, m_nSortColumn, sources.objects));
  }
  (void)plat::SendMessage(m_hWndList, LVM_SORTITEMS, reinterpret_cast<plat::WParam>(this),
                          reinterpret_cast<plat::LParam>(&CShellView::CompareItems));
  // The keys are pointers to item lists that the next refill frees. The sort message returns only
  // when the sort is done, so nothing needs the rows any more.
  m_SortRows.clear();
}

// Called by the list for each pair during SortList; the third value is the view passed with the
// message. A row without an entry in m_SortRows counts as equal to any other.
int CShellView::CompareItems(plat::LParam item1, plat::LParam item2, plat::LParam view) {
  auto* self = reinterpret_cast<CShellView*>(view);
  if (self == nullptr) return 0;
  const auto a = self->m_SortRows.find(item1), b = self->m_SortRows.find(item2);
  if (a == self->m_SortRows.end() || b == self->m_SortRows.end()) return 0;
  return CompareListRows(a->second, b->second, self->m_nSortColumn, self->m_nSortOrder != 0);
}

void CShellView::OnColumnClick(int column) {
  if (column < 0) return;
  const CListSortState state = SortAfterColumnClick(SortState(), column);
  // All three members must be set before SortList and ShowSortIndicator, which read them and take
  // no arguments.
  m_nSortColumn = state.column;
  m_nSortOrder = state.ascending ? 1 : 0;
  m_nLastSortColumn = state.lastColumn;
  SortList();
  ShowSortIndicator();
}

void CShellView::ShowSortIndicator() {
  if (!m_hWndList) return;
  const plat::WindowHandle header{std::uint64_t(plat::SendMessage(m_hWndList, LVM_GETHEADER, 0, 0))};
  if (!header) return;
  const CListSortState state = SortState();
  const int columns = int(plat::SendMessage(header, HDM_GETITEMCOUNT, 0, 0));
  // All columns are set again, not just the clicked one, so that the mark also leaves the column
  // that was sorted before.
  for (int column = 0; column < columns; ++column) {
    HDITEMW item;
    item.mask = HDI_FORMAT;
    (void)plat::SendMessage(header, HDM_GETITEMW, plat::WParam(column), reinterpret_cast<plat::LParam>(&item));
    item.mask = HDI_FORMAT | HDI_IMAGE;
    // The two lowest bits hold the alignment and are kept from the read just above; the other
    // format bits are set anew. The image stands to the right of the title.
    item.fmt = (item.fmt & 0x3) | HDF_STRING | HDF_IMAGE | HDF_BITMAP_ON_RIGHT;
    item.iImage = SortHeaderImage(state, column);
    (void)plat::SendMessage(header, HDM_SETITEMW, plat::WParam(column), reinterpret_cast<plat::LParam>(&item));
  }
}

// --- rows --------------------------------------------------------------------------------

plat::LResult CShellView::OnDrawItem(DRAWITEMSTRUCT* dis) {
  // Answering 1 says the row is dealt with, even when there is nothing to draw.
  if (dis == nullptr || dis->CtlType != ODT_LISTVIEW || dis->hDC == nullptr || !m_hWndList) return 1;
  const EListLevel level = ListLevel();
  const std::size_t columns = ListColumnsOf(level).size();
  LVITEMW item;
  item.mask = LVIF_IMAGE | LVIF_STATE;
  item.iItem = dis->itemID;
  item.stateMask = 0xF;
  (void)plat::SendMessage(m_hWndList, LVM_GETITEMW, 0, reinterpret_cast<plat::LParam>(&item));
  std::vector<std::u16string> texts;
  std::vector<std::int32_t> widths;
  // Texts and widths are gathered in column order, so entry c of both belongs to column c. The
  // widths are the current ones, after any dragging by the user.
  for (std::size_t c = 0; c < columns; ++c) {
    texts.push_back(ItemText(m_hWndList, dis->itemID, int(c)));
    widths.push_back(std::int32_t(plat::SendMessage(m_hWndList, LVM_GETCOLUMNWIDTH, c, 0)));
  }
  CListRowPaint row;
  row.level = level;
  row.rect = plat::ui::Rect{dis->rcItem.left, dis->rcItem.top, dis->rcItem.right, dis->rcItem.bottom};
  row.selected = (dis->itemState & ODS_SELECTED) != 0;
  row.focused = (dis->itemState & ODS_FOCUS) != 0;
  row.image = item.iImage;
  row.texts = texts;
  row.widths = widths;
  const plat::BitmapList& icons = CAppDatas::GetInstance()->SmallIcons();
  // Without a valid icon list a null pointer is passed, so the drawing routine must be ready to
  // draw a row without its icon.
  DrawListRow(*dis->hDC, row, icons.valid() ? &icons : nullptr);
  return 1;
}

bool CShellView::PaneAllowsDrag() {
  if (m_pPane == nullptr) return true;
  // The mark holds for one drag only: it is cleared as it refuses, and the next attempt is judged
  // by the unsaved changes again.
  if (m_pPane->m_bSkipDrag != 0) {
    m_pPane->m_bSkipDrag = 0;
    return false;
  }
  // The drag takes the object's files as the cache has them: the pane's
  // changes go there first, and a failed save leaves them unshared.
  return m_pPane->m_bUnsavedChanges == 0 || m_pPane->SaveBeforeDrag();
}

// --- the phones' update -----------------------------------------------------------------

void CShellView::Update_Mobile_List(plat::WParam afterSync, plat::LParam reason) {
  CAppDatas* context = CAppDatas::GetInstance();
  LogInfo("CShellView::Update_Mobile_List()");
  if (afterSync != 0 && m_pPane != nullptr) {
    const CDevice* device = m_szMobile.empty() ? nullptr : FindDetectedDevice(m_szMobile);
    if (device != nullptr) m_bConnected = device->IsConnected() ? 1 : 0;
    // The synchronisation is over: the views are unlocked whether the phone
    // is still there or not (a phone gone meanwhile would leave them locked).
    context->BroadcastToViews(MSG_NOTIFY_ENABLE_SHELLVIEW, 0, 0);
    // A phone that is still connected after the synchronisation needs no more than the unlocking:
    // tree and list are not read again, and no selection message is posted.
    if (device != nullptr && m_bConnected != 0) return;
  }
  {
    // The tree and the list are read again: the wait cursor meanwhile.
    const plat::ui::CursorShape previous = plat::ui::SetCursor(plat::ui::CursorShape::Wait);
    // The tree comes before the list, and the titles are set again on the existing columns without
    // touching their widths.
    RefreshShellTree(reason);
    SetColumnTitles();
    RefreshList(true, true, false);
    (void)plat::ui::SetCursor(previous);
  }
  if (m_pPane != nullptr && !m_szMobile.empty()) {
    // Asked again, as the connection may have changed during the refill. A phone that is no longer
    // detected leaves the last known value in place.
    if (const CDevice* device = FindDetectedDevice(m_szMobile)) m_bConnected = device->IsConnected() ? 1 : 0;
    UpdateSidePanel(plat::WParam(m_bConnected), context->get_SynchroRunning() ? 1 : 0);
  }
  // Posted and not sent, so the view handles the selection only after this update has returned.
  // Exactly one of the two messages goes out, and an empty list counts as having no selection.
  if (m_hWndList && ItemCount(m_hWndList) > 0 && SelectedCount(m_hWndList) > 0) {
    (void)plat::PostMessage(m_hWnd, WM_SV_OPEN_SELECTED, 0, 0);
  } else {
    (void)plat::PostMessage(m_hWnd, WM_SV_CLEAR_SELECTION, 0, 0);
  }
  LogInfo("CShellView::Update_Mobile_List(End)");
}

// --- notifications -----------------------------------------------------------------------

void CShellView::SetStatusText(int part, const std::u16string& text) {
  if (m_pShellBrowser == nullptr) return;
  plat::LResult result = 0;
  (void)m_pShellBrowser->SendControlMsg(plat::FCW_STATUS, plat::SB_SETTEXTW, plat::WParam(part),
                                        reinterpret_cast<plat::LParam>(text.c_str()), &result);
}

// The flag travels only with a file's notification. Folders and phones are told without it, and
// without the open mark.
void CShellView::NotifySelection(int index, bool open, std::uint32_t flag) {
  const plat::LPCITEMIDLIST item = RowList(index);
  if (item == nullptr) return;
  // The pane still handles the previous notification.
  if (m_pPane != nullptr && m_pPane->m_bBusy != 0) return;
  switch (CPidlMgr::GetKind(item)) {
    case PT_FILE: {
      const std::shared_ptr<ICacheObjectLink> object = CacheObjectOf(item);
      if (!object) return;
      std::uint32_t cacheState = 0, syncState = 0;
      (void)object->GetCacheState(cacheState);
      (void)object->GetSyncState(syncState);
      // Set before the file paths are checked, so the pane's state follows the selection even when
      // the object turns out to have no usable file and no notification is sent.
      SetPaneState(m_pPane, ObjectItemState(cacheState, syncState));
      CObjectFilePaths paths;
      if (!object->GetFilePaths(paths)) return;
      const CObjectFiles files{paths.work, paths.transferred, paths.preview};
      // The cache answers its folder for a file it names none.
      if (files.workFile.empty() || files.workFile.back() == u'\\' || files.workFile.back() == u'/') return;
      std::u16string phone;
      GetPhoneScreenName(CPidlMgr::GetFullPath(m_pidl, kViewNameBytes), phone, kViewNameBytes);
      Notify(ObjectSelectedNotification(open, files, CPidlMgr::GetObjectId(item), phone, CPidlMgr::GetName(item), flag));
      return;
    }
    case PT_FOLDER: Notify(ListPlainNotification(kNotifySelected, true)); return;
    case PT_ROOT: {
      const std::u16string path = CPidlMgr::GetFullPath(item);
      // The phone is the first part of the path: in "Phone\Pictures" the backslash is at 5, so
      // "Phone" is left. Without a backslash find answers npos, and min reduces it to the length,
      // which keeps the whole path.
      Notify(PhoneSelectedNotification(std::u16string_view(path).substr(0, std::min(path.find(u'\\'), path.size()))));
      return;
    }
    default: return;
  }
}

void CShellView::NotifyMultiSelection() {
  if (!m_hWndList) return;
  std::vector<CSelectedListItem> items;
  for (const int at : SelectedRows()) {
    const plat::LPCITEMIDLIST item = RowList(at);
    CSelectedListItem selected;
    selected.kind = CPidlMgr::GetKind(item);
    if (selected.kind == PT_FILE) {
      if (const std::shared_ptr<ICacheObjectLink> object = CacheObjectOf(item)) {
        // Marked as found only when both states could be read. Rows that are no files, or files
        // the cache does not find, still enter the list with their kind, so the rules see the
        // whole selection.
        selected.found = object->GetCacheState(selected.cacheState) && object->GetSyncState(selected.syncState);
      }
    }
    items.push_back(selected);
  }
  const CMultiSelectionNotice notice = MultiSelectionNotice(items);
  SetPaneState(m_pPane, notice.state);
  // The rules may decide that there is nothing to tell; the pane's item state has been set in that
  // case too.
  if (notice.notification) Notify(*notice.notification);
}

void CShellView::OnItemChanged(const NMLISTVIEW* change) {
  if (change == nullptr || !m_hWndList) return;
  CAppDatas* context = CAppDatas::GetInstance();
  const int selected = SelectedCount(m_hWndList);
  // While SelectAllItems runs, each row would bring its own notification. They are all treated as
  // "no selection" here, and the real one follows when the mark is off again.
  if (m_bSelectingAll != 0 || selected == 0) {
    SetStatusText(0, WithNumber(context->LoadString(kTextObjectCount), ItemCount(m_hWndList)));
    SetStatusText(1, u"");
    Notify(ListPlainNotification(kNotifyNoSelection, true));
    return;
  }
  context->SetImportTargetName(m_szMobile);
  SetStatusText(0, WithNumber(context->LoadString(kTextSelectedItems), selected));
  // Only a row becoming selected is passed on. One that loses its selection while others keep
  // theirs changes the status bar alone.
  if ((change->uChanged & LVIF_STATE) != 0 && (change->uNewState & LVIS_SELECTED) != 0) {
    const int first = NextSelected(m_hWndList, -1);
    // One selected row is reported as a single object only when it is the row that changed and it
    // has the focus. Adding a second row with Ctrl makes the count 2 and takes the other branch.
    if (selected == 1 && first == change->iItem && (change->uNewState & LVIS_FOCUSED) != 0) {
      NotifySelection(first, false, 0);
    } else {
      NotifyMultiSelection();
    }
  }
  ShowSelectionSize();
}

void CShellView::ShowSelectionSize() {
  std::uint64_t total = 0;
  for (const int at : SelectedRows()) {
    const plat::LPCITEMIDLIST item = RowList(at);
    // Folders and phones add nothing to the sum. A total of 0 leaves the status bar's second part
    // blank and shows no "0".
    if (CPidlMgr::GetKind(item) == PT_FILE) total += CPidlMgr::GetItemSize(item);
  }
  SetStatusText(1, total != 0 ? FormatByteSize(total) : u"");
}

// The same texts as in OnItemChanged, but without notifying the pane, so it can be called after a
// refill without starting a new selection.
void CShellView::ShowListStatus() {
  if (!m_hWndList) return;
  CAppDatas* context = CAppDatas::GetInstance();
  const int selected = SelectedCount(m_hWndList);
  if (selected == 0) {
    SetStatusText(0, WithNumber(context->LoadString(kTextObjectCount), ItemCount(m_hWndList)));
    SetStatusText(1, u"");
    return;
  }
  SetStatusText(0, WithNumber(context->LoadString(kTextSelectedItems), selected));
  ShowSelectionSize();
}

// (x, y): a point of the list's client area; the menus open at screen points.
void CShellView::ShowListContextMenu(std::int32_t x, std::int32_t y) {
  (void)NSClientToScreen(m_hWndList, x, y);
  // A folder's menu opens whatever the number of selected rows, even none. The other two levels
  // need exactly one row, and no menu appears otherwise.
  const int selected = SelectedCount(m_hWndList);
  const std::uint32_t level = m_pidl != nullptr ? CPidlMgr::GetKind(CPidlMgr::GetLastItem(m_pidl)) : PT_NONE;
  if (level == PT_ROOT && selected == 1) {
    ShowShellContextMenu(x, y, false);
  } else if (level == PT_FOLDER) {
    (void)ShowContextMenu(m_hWnd, x, y, 2);
  } else if (level == PT_NONE && selected == 1) {
    (void)ShowContextMenu(m_hWnd, x, y, 0);
  }
}

plat::LResult CShellView::onNotify(std::uintptr_t idCtrl, plat::ui::NotifyHeader* header) {
  if (header == nullptr) return 0;
  CAppDatas* context = CAppDatas::GetInstance();
  switch (header->code) {
    case NM_CLICK:
      // Marks a label edit that may follow as begun by the mouse, which makes OnBeginLabelEdit
      // check the column under the pointer. The rename key sets it back to 0.
      m_bClickRename = 1;
      if (m_hWndList && SelectedCount(m_hWndList) == 0) {
        SetPaneState(m_pPane, {});
        Notify(ListPlainNotification(kNotifyCleared, true));
      }
      return 0;
    case NM_DBLCLK:
    case NM_RETURN: {
      plat::WindowHandle tree;
      // With a folder tree in the browser the object is explored, so the tree goes along; without
      // one it is opened. The command is posted, so it runs after the list has finished with its
      // own click or key.
      const bool hasTree = m_pShellBrowser != nullptr &&
                           plat::Succeeded(m_pShellBrowser->GetControlWindow(plat::FCW_TREE, &tree)) && tree;
      (void)plat::PostMessage(m_hWnd, plat::WM_COMMAND, hasTree ? kCmdExplore : kCmdOpen, kFromList);
      return 0;
    }
    case NM_RCLICK: {
      if (context->get_SynchroRunning()) {
        LogInfo("CShellView::onNotify(NM_RCLICK) get_SynchroRunning()=%d", 1);
        return 0;
      }
      const auto* click = reinterpret_cast<const NMITEMACTIVATE*>(header);
      ShowListContextMenu(click->ptX, click->ptY);
      return 0;
    }
    case NM_SETFOCUS: return OnSetFocus();
    case LVN_ITEMCHANGED: OnItemChanged(reinterpret_cast<const NMLISTVIEW*>(header)); return 0;
    // The counterpart of the insertion in FillList: each row's item list is freed here, whether
    // one row goes or the whole list is emptied.
    case LVN_DELETEITEM: {
      const auto* deleted = reinterpret_cast<const NMLISTVIEW*>(header);
      if (deleted->lParam != 0 && m_pPidlMgr)
        m_pPidlMgr->Delete(reinterpret_cast<plat::LPITEMIDLIST>(deleted->lParam));
      return 0;
    }
    case LVN_COLUMNCLICK: OnColumnClick(reinterpret_cast<const NMLISTVIEW*>(header)->iSubItem); return 0;
    case LVN_BEGINDRAG: {
      if (!PaneAllowsDrag()) return 0;
      // The first selected row is noted before the drag, and only when there is a pane; -1 tells
      // beginDrag that there is none to select again.
      const int reselect = m_pPane != nullptr ? NextSelected(m_hWndList, -1) : -1;
      context->put_DragWindow(context->get_ContentWindow());
      beginDrag(reselect);
      // The drag window is set only while beginDrag runs. It is cleared afterwards so that later
      // drops are not taken for ones from this view.
      context->put_DragWindow({});
      return 0;
    }
    case LVN_KEYDOWN:
      if (idCtrl == kListId) OnListKeyDown(reinterpret_cast<const NMLVKEYDOWN*>(header));
      return 0;
    case LVN_BEGINLABELEDITW: return OnBeginLabelEdit(reinterpret_cast<NMLVDISPINFOW*>(header));
    case LVN_ENDLABELEDITW: {
      const auto* info = reinterpret_cast<const NMLVDISPINFOW*>(header);
      const bool accepted = OnEndEditLabel(info->item.iItem, info->item.pszText);
      // OnBeginLabelEdit emptied the cell, so a refused or cancelled edit has to put the old name
      // back. Without this the row would stay blank.
      if (!accepted && m_hWndList) SetItemText(m_hWndList, info->item.iItem, 0, m_szEditName);
      return accepted ? 1 : 0;
    }
    case LVN_GETDISPINFOW: OnGetDispInfo(reinterpret_cast<NMLVDISPINFOW*>(header)); return 0;
    case HDN_ENDTRACKW: {
      // Posted, so the new width is handled once the header has returned from this notification.
      // The header's handle goes along because the handler no longer has the structure.
      const auto* track = reinterpret_cast<const NMHEADERW*>(header);
      (void)plat::PostMessage(m_hWnd, WM_SV_COLUMN_RESIZED, plat::WParam(header->hwndFrom.value), plat::LParam(track->iItem));
      return 0;
    }
    case HDN_DIVIDERDBLCLICKW: {
      const auto* divider = reinterpret_cast<const NMHEADERW*>(header);
      // Only the object columns have a width of their own to go back to.
      if (ListLevel() != EListLevel::Objects) return 0;
      const std::optional<std::int32_t> width = DividerDefaultWidth(divider->iItem);
      if (!width) return 0;
      HDITEMW item;
      item.mask = HDI_WIDTH;
      (void)plat::SendMessage(header->hwndFrom, HDM_GETITEMW, plat::WParam(divider->iItem), reinterpret_cast<plat::LParam>(&item));
      item.mask = HDI_WIDTH;
      // Only the width is in the mask, so title, alignment and sort mark of the column stay as
      // they are.
      item.cxy = *width;
      (void)plat::SendMessage(header->hwndFrom, HDM_SETITEMW, plat::WParam(divider->iItem), reinterpret_cast<plat::LParam>(&item));
      NSInvalidateRect(m_hWndList, nullptr, true);
      return 0;
    }
    default: return 0;
  }
}

// --- keys, select all, label edit ---------------------------------------------------------

void CShellView::OnListKeyDown(const NMLVKEYDOWN* key) {
  if (key == nullptr) return;
  const NSKeyModifiers modifiers = NSAsyncKeyState();
  CListKey pressed;
  pressed.vk = key->wVKey;
  pressed.ctrl = modifiers.ctrl;
  pressed.shift = modifiers.shift;
  // For the letters A to Z and the digits of the main keyboard the key code equals the character
  // code. Other keys, those of the number pad included, leave the character at its initial value.
  if ((pressed.vk >= 'A' && pressed.vk <= 'Z') || (pressed.vk >= '0' && pressed.vk <= '9'))
    pressed.character = char16_t(pressed.vk);
  CListKeyView view;
  view.folderKind = m_nCategory;
  view.hasPane = m_pPane != nullptr;
  view.paneModified = m_pPane != nullptr && m_pPane->m_bUnsavedChanges != 0;
  const CListKeyResult action = ListKeyAction(pressed, view);
  // May be empty even though a pane exists, so the two actions that go to it test the handle first
  // and do nothing without one.
  const plat::WindowHandle pane = m_pPane != nullptr ? m_pPane->m_hPane : plat::WindowHandle{};
  switch (action.action) {
    case EListKeyAction::None: return;
    case EListKeyAction::PaneCommand:
      if (pane) (void)plat::SendMessage(pane, plat::WM_COMMAND, action.paneCommand, 0);
      return;
    // The commands' own handlers (the view's WM_COMMAND) do the work.
    case EListKeyAction::MarkToDelete: (void)plat::SendMessage(m_hWnd, plat::WM_COMMAND, kCmdDelete, 0); return;
    case EListKeyAction::RemovePhone: (void)plat::SendMessage(m_hWnd, plat::WM_COMMAND, kCmdRemoveMobile, 0); return;
    case EListKeyAction::Copy: (void)plat::SendMessage(m_hWnd, plat::WM_COMMAND, kCmdCopy, 0); return;
    case EListKeyAction::Paste: (void)plat::SendMessage(m_hWnd, plat::WM_COMMAND, kCmdPaste, 0); return;
    case EListKeyAction::SelectAll: SelectAllItems(); return;
    case EListKeyAction::SavePane:
      if (pane) (void)plat::PostMessage(pane, kPaneSaveMessage, 0, 0);
      return;
    // The key has no pointer position, so the menu opens at a fixed point near the top left of the
    // list, in client coordinates like those of a click.
    case EListKeyAction::ContextMenu: ShowListContextMenu(50, 20); return;
    case EListKeyAction::EditLabel: {
      // Must come before the edit message, which reaches OnBeginLabelEdit before it returns. A
      // value of 1 would test the column under a mouse pointer that may be anywhere.
      m_bClickRename = 0;
      const int first = NextSelected(m_hWndList, -1);
      if (first >= 0) (void)plat::SendMessage(m_hWndList, LVM_EDITLABELW, plat::WParam(first), 0);
      return;
    }
  }
}

void CShellView::SelectAllItems() {
  if (!m_hWndList) return;
  (void)plat::SendMessage(m_hWndList, WM_SETREDRAW, 0, 0);
  // Taken before the loop, after which the first selected row would be row 0 and the user's own
  // place lost.
  const int remembered = NextSelected(m_hWndList, -1);
  m_bSelectingAll = 1;
  const int count = ItemCount(m_hWndList);
  for (int i = 0; i < count; ++i) {
    // The focus moves along with the loop and ends on the last row. With 5 rows and row 2
    // remembered it stands on row 4, and giving it back to row 2 below brings the one change that
    // reports all 5.
    SetItemState(m_hWndList, i, LVIS_SELECTED | LVIS_FOCUSED, 0xF);
    (void)plat::SendMessage(m_hWndList, LVM_ENSUREVISIBLE, plat::WParam(i), 0);
  }
  // Switched off before the focus moves back, or OnItemChanged would answer that change with "no
  // selection" as well.
  m_bSelectingAll = 0;
  if (SelectedCount(m_hWndList) > 0) {
    int again = remembered;
    if (again < 0) again = std::max(NextSelected(m_hWndList, -1), 0);
    // The focus moves back to it: the change tells the pane of the whole
    // selection (told here when it already had the focus, the last row).
    if (plat::SendMessage(m_hWndList, LVM_GETITEMSTATE, plat::WParam(again), LVIS_FOCUSED) != 0) {
      NMLISTVIEW change;
      change.iItem = again;
      change.uChanged = LVIF_STATE;
      change.uOldState = change.uNewState = LVIS_SELECTED | LVIS_FOCUSED;
      OnItemChanged(&change);
    } else {
      SetItemState(m_hWndList, again, LVIS_SELECTED | LVIS_FOCUSED, 0xF);
    }
  }
  (void)plat::SendMessage(m_hWndList, WM_SETREDRAW, 1, 0);
}

plat::LResult CShellView::OnBeginLabelEdit(NMLVDISPINFOW* info) {
  // For this notification a value other than 0 forbids the edit, so each early return below leaves
  // the row as it was.
  constexpr plat::LResult kRefuse = 1;
  if (info == nullptr || !m_hWndList) return kRefuse;
  CLabelEditRequest request;
  request.byClick = m_bClickRename == 1;
  if (request.byClick) {
    const ListPoint pointer = ListViewPointer(m_hWndList);
    LVHITTESTINFO hit;
    hit.x = pointer.x;
    hit.y = pointer.y;
    (void)plat::SendMessage(m_hWndList, LVM_SUBITEMHITTEST, 0, reinterpret_cast<plat::LParam>(&hit));
    request.hitColumn = hit.iSubItem;
    // Only a click on the name may rename; one on another column of the same row is refused. The
    // keyboard way skips this test.
    if (hit.iSubItem != 0) return kRefuse;
  }
  const int index = NextSelected(m_hWndList, -1);
  request.hasSelection = index >= 0;
  if (index < 0) return kRefuse;
  // Must be read before the cell is emptied further down: it is the text onNotify puts back when
  // the edit is not accepted.
  m_szEditName = ItemText(m_hWndList, index, 0);
  const plat::LPCITEMIDLIST item = RowList(index);
  request.kind = CPidlMgr::GetKind(item);
  if (request.kind != PT_FILE) return kRefuse;
  const std::shared_ptr<ICacheObjectLink> object = CacheObjectOf(item);
  request.objectFound = object != nullptr && object->GetCacheState(request.cacheState);
  // A length of 0 stands for "not yet known". The default is stored in the member, so it holds for
  // later edits as well.
  if (m_nMaxNameLength == 0) m_nMaxNameLength = kDefaultMaxNameLength;
  request.maxNameLength = m_nMaxNameLength;
  request.name = CPidlMgr::GetName(item);
  const CLabelEditStart start = LabelEditStart(request);
  if (!start.allowed) return kRefuse;
  const plat::WindowHandle edit{std::uint64_t(plat::SendMessage(m_hWndList, LVM_GETEDITCONTROL, 0, 0))};
  if (!edit) return kRefuse;
  // Done only after the last possible refusal, so no refused edit leaves an empty cell. It keeps
  // the old name from showing behind the edit field, whose own text is set separately.
  SetItemText(m_hWndList, index, 0, u"");
  (void)plat::SendMessage(edit, EM_LIMITTEXT, plat::WParam(start.limit), 0);
  (void)plat::SendMessage(edit, plat::WM_SETTEXT, 0, reinterpret_cast<plat::LParam>(start.text.c_str()));
  // Set only when the edit really begins, as none of the refusals above reaches this line.
  m_bEditingLabel = 1;
  return 0;
}

}  // namespace kvshx
