/*
 * Fills, sorts, draws and edits a report list of calendar items. Each row's item data is the
 * address of an item the document owns, and sorting, drawing, selection and the commands all reach
 * the item through it. Commands that change items take the undo snapshot, make the change, set the
 * modified flag and call Refresh, which rebuilds the rows by Fill and SortRows. While refilling_
 * is set, the selection notices from the control are kept away from the items and the detail
 * window. Sort state and widths are loaded in the constructor and stored in the destructor.
 */
#include "phonemanager/data/calendarui/CalendarList.h"

#include <QAbstractScrollArea>
#include <QImage>
#include <QPainter>
#include <algorithm>

#include "phonemanager/data/calendar/CalendarItem.h"
#include "phonemanager/data/calendar/CalendarPhoneSettings.h"
#include "phonemanager/data/calendarui/CalendarListRows.h"
#include "phonemanager/data/calendarui/CalendarUiText.h"
#include "phonemanager/data/calendarui/VCalendarDlg.h"
#include "phonemanager/data/document/GSMSyncDoc.h"
#include "phonemanager/data/exchange/ExchangeFiles.h"
#include "phonemanager/data/exchange/OwnDrag.h"
#include "phonemanager/data/exchangeui/ExchangeClipboard.h"
#include "phonemanager/data/versit/CalendarVCalendar.h"
#include "phonemanager/shell/dialogs/StandardMessageBox.h"
#include "phonemanager/shell/settings/AppProfile.h"
#include "phonemanager/shell/settings/AppSettings.h"
#include "connect/app/edition/EditionTexts.h"
#include "platform/files/DropFileList.h"
#include "platform/text/Conversion.h"
#include "platform/ui/DropTarget.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/ResourceImages.h"
#include "platform/ui/SystemColors.h"

namespace dravinsel {
namespace {

// The transparent key of both image strips. The strips below are filled with the same 255, 0, 255,
// so a change here has to be made there too.
constexpr plat::ui::Color kCalendarMagenta = plat::ui::RGB(255, 0, 255);
constexpr plat::ui::Color kOverdueGrey = plat::ui::RGB(153, 153, 153);
// DT_NOPREFIX keeps an ampersand in an item's text visible instead of turning it into an
// underline.
constexpr unsigned kCalendarTextFormat = plat::ui::DT_SINGLELINE | plat::ui::DT_VCENTER | plat::ui::DT_NOPREFIX;
constexpr int kCalendarCellMargin = 6;
// In the order of calendarimage.
constexpr std::uint32_t kCalendarIcons[] = {328, 329, 150, 343, 344};

// Places the icons side by side in 16-pixel cells, so that the calendarimage constants serve as
// indexes: kComputer = 2 starts at x = 32. An icon that fails to load leaves its cell in the key
// colour, and the later indexes keep their places.
QImage CalendarIconStrip() {
  QImage strip(16 * static_cast<int>(std::size(kCalendarIcons)), 16, QImage::Format_RGB32);
  strip.fill(QColor(255, 0, 255));
  QPainter painter(&strip);
  for (std::size_t i = 0; i < std::size(kCalendarIcons); ++i) {
    const QImage icon = plat::ui::LoadIconResource(kCalendarIcons[i]);
    if (!icon.isNull()) painter.drawImage(static_cast<int>(i) * 16, 0, icon.scaled(16, 16));
  }
  return strip;
}

// The sort marks of bitmap 153 (0 ascending, 3 its variant, 6 descending)
// with a descending variant at 7: the upturned ascending variant.
QImage CalendarSortMarks() {
  // Marks are 7 pixels wide and the strip holds eight of them. Without the bitmap the strip stays
  // all key colour, so the header shows no mark.
  const QImage marks = plat::ui::LoadBitmapResource(CCalendarList::kHeaderBitmap);
  QImage strip(7 * 8, 7, QImage::Format_RGB32);
  strip.fill(QColor(255, 0, 255));
  if (marks.isNull()) return strip;
  QPainter painter(&strip);
  painter.drawImage(0, 0, marks);
  // Mark 3 begins at x = 21 and needs a bitmap at least 28 wide; its upside-down copy goes to x =
  // 49, which is index 7.
  if (marks.width() >= 28) painter.drawImage(49, 0, marks.copy(21, 0, 7, 7).mirrored(false, true));
  return strip;
}

// An icon of a highlighted row: half in the highlight colour, as the list
// control blends it.
QPixmap CalendarBlendedIcon(const QPixmap& icon, plat::ui::Color highlight) {
  QPixmap out = icon;
  QPainter painter(&out);
  // SourceAtop paints only where the icon has pixels, so its transparent parts stay transparent.
  // With alpha 128 about half of each colour remains: a channel of 0 under a highlight of 200
  // becomes about 100.
  painter.setCompositionMode(QPainter::CompositionMode_SourceAtop);
  painter.fillRect(out.rect(), QColor(static_cast<int>(plat::ui::GetRValue(highlight)),
                                      static_cast<int>(plat::ui::GetGValue(highlight)),
                                      static_cast<int>(plat::ui::GetBValue(highlight)), 128));
  return out;
}

// Maps a column's format to the text flag for DrawText. Only the two low bits carry the alignment,
// so other format bits are masked off first.
unsigned CalendarAlignment(int format) {
  switch (format & 3) {
    case plat::ui::LVCFMT_RIGHT: return plat::ui::DT_RIGHT;
    case plat::ui::LVCFMT_CENTER: return plat::ui::DT_CENTER;
    default: return plat::ui::DT_LEFT;
  }
}

}  // namespace

namespace {

// Greys the menu's items the list cannot run now.
class CalendarMenuGreying {
 public:
  explicit CalendarMenuGreying(plat::ui::Menu& menu) : menu_(menu) {}
  // The result of EnableMenuItem is dropped because the messages-only menu lacks some of the ids
  // that ShowContextMenu sets.
  void Set(unsigned id, bool enabled) {
    (void)menu_.EnableMenuItem(id, plat::ui::MF_BYCOMMAND | (enabled ? plat::ui::MF_ENABLED : plat::ui::MF_GRAYED));
  }

 private:
  plat::ui::Menu& menu_;
};

}  // namespace

// Builds the full menu and copies over what may stay. In messages-only mode this leaves
// Properties, separator, Copy, separator, Information panel.
std::vector<CalendarMenuItem> CalendarContextMenuItems(bool eventList, bool messagesOnly) {
  const std::vector<CalendarMenuItem> all = {
      {eventList ? calendarcmd::kNewEvent : calendarcmd::kNewTask, eventList ? "New e&vent" : "New &task..."},
      {0, ""},
      {calendarcmd::kProperties, "&Properties"},
      {calendarcmd::kDelete, "&Delete"},
      {0, ""},
      {calendarcmd::kStoreInPhone, "&Store in the phone"},
      {calendarcmd::kRemoveFromPhone, "&Remove from the phone"},
      {0, ""},
      {calendarcmd::kCopy, "&Copy"},
      {calendarcmd::kPaste, "&Paste"},
      {0, ""},
      {calendarcmd::kInfoPanel, "Information &panel"},
  };
  constexpr unsigned kChanging[] = {calendarcmd::kNewEvent, calendarcmd::kNewTask, calendarcmd::kDelete,
                                    calendarcmd::kRemoveFromPhone, calendarcmd::kStoreInPhone, calendarcmd::kPaste};
  std::vector<CalendarMenuItem> items;
  for (const CalendarMenuItem& item : all) {
    if (messagesOnly && std::find(std::begin(kChanging), std::end(kChanging), item.id) != std::end(kChanging)) continue;
    // A separator is taken only after a real item. This drops the one left at the top when the
    // new-item entry goes, and the second of two that meet when the store and remove entries
    // between them go.
    if (item.id == 0 && (items.empty() || items.back().id == 0)) continue;
    items.push_back(item);
  }
  if (!items.empty() && items.back().id == 0) items.pop_back();
  return items;
}

// The key pointers are kept, not copied, and the destructor uses them again, so the strings must
// live as long as the list.
CCalendarList::CCalendarList(bool eventList, const char* sortKey, const char* sortTypeKey,
                             std::vector<ColumnSetting> columns)
    : isEventList_(eventList), sortKey_(sortKey), sortTypeKey_(sortTypeKey), columns_(std::move(columns)) {
  const CAppProfile profile;
  sortColumn_ = profile.GetProfileInt(kSettingsSection, sortKey_, 1);
  // A stored column outside the table falls back to column 1; with four columns, for example, 0 to
  // 3 are accepted and 4 or -1 becomes 1.
  if (sortColumn_ < 0 || sortColumn_ >= static_cast<int>(columns_.size())) sortColumn_ = 1;
  descending_ = profile.GetProfileInt(kSettingsSection, sortTypeKey_, 0) != 0;
  // widths_ gets one entry per column in the same order, and the code that inserts columns or
  // saves widths indexes both vectors alike.
  for (const ColumnSetting& c : columns_) widths_.push_back(profile.GetProfileInt(kSettingsSection, c.widthKey, c.width));
}

CCalendarList::~CCalendarList() {
  CAppProfile profile;
  (void)profile.WriteProfileInt(kSettingsSection, sortKey_, sortColumn_);
  (void)profile.WriteProfileInt(kSettingsSection, sortTypeKey_, descending_ ? 1 : 0);
  for (std::size_t c = 0; c < columns_.size(); ++c) {
    (void)profile.WriteProfileInt(kSettingsSection, columns_[c].widthKey, widths_[c]);
  }
}

int CCalendarList::GetKind() const { return isEventList_ ? CCalendarItem::kEvent : CCalendarItem::kTask; }

int CCalendarList::GetSavedWidth(int column) const {
  return column >= 0 && column < static_cast<int>(widths_.size()) ? widths_[static_cast<std::size_t>(column)] : 0;
}

// The owner-draw style brings the rows to DrawItem, and LVS_SHOWSELALWAYS keeps the selection
// highlighted there when the focus is elsewhere. InsertColumns is virtual and runs here rather
// than in the constructor, where a derived class's override would not be reached.
bool CCalendarList::Create(plat::ui::Window& parent, unsigned style) {
  if (!CReportList::Create(parent, style | plat::ui::LVS_OWNERDRAWFIXED | plat::ui::LVS_SHOWSELALWAYS)) return false;
  (void)itemImages_.Create(CalendarIconStrip(), 16, kCalendarMagenta);
  (void)headerImages_.Create(CalendarSortMarks(), 7, kCalendarMagenta);
  SetImageList(&itemImages_, plat::ui::LVSIL_SMALL);
  SetHeaderImageList(&headerImages_);
  (void)SetExtendedStyle(GetExtendedStyle() | plat::ui::LVS_EX_FULLROWSELECT);
  InsertColumns();
  return true;
}

void CCalendarList::InsertOwnColumns() {
  for (std::size_t c = 0; c < columns_.size(); ++c) {
    InsertColumn(static_cast<int>(c), CalendarUiText(columns_[c].title), plat::ui::LVCFMT_LEFT, widths_[c]);
  }
}

void CCalendarList::SaveOwnColumnWidths() {
  // The control may have fewer columns than the table, for instance none before InsertColumns, so
  // both counts limit the loop and the remaining widths keep their values.
  for (std::size_t c = 0; c < columns_.size() && static_cast<int>(c) < GetColumnCount(); ++c) {
    widths_[c] = GetColumnWidth(static_cast<int>(c));
  }
}

unsigned CCalendarList::UnsupportedFields() const { return GetCalendarPhoneSettings().unsupportedCalendarFields; }

// Gives null both when there is no pane and when the pane is not a calendar detail window; callers
// test for it.
ICalendarDetail* CCalendarList::Detail() const { return dynamic_cast<ICalendarDetail*>(m_detailPane); }

// Turns the row's item data back into the pointer Fill stored. A row of -1 or one past the end
// gives null, so callers can pass a row from a notice unchecked.
CCalendarItem* CCalendarList::GetItem(int row) const {
  if (row < 0 || row >= GetItemCount()) return nullptr;
  return reinterpret_cast<CCalendarItem*>(static_cast<std::uintptr_t>(GetItemData(row)));
}

// Collects the pointers in row order. Callers that refill the list work on this copy, since row
// numbers do not outlast a refill.
std::vector<CCalendarItem*> CCalendarList::GetSelectedItems() const {
  std::vector<CCalendarItem*> items;
  for (int row = GetNextItem(-1, plat::ui::LVNI_SELECTED); row >= 0; row = GetNextItem(row, plat::ui::LVNI_SELECTED)) {
    if (CCalendarItem* item = GetItem(row)) items.push_back(item);
  }
  return items;
}

// Rebuilds the rows from the document's calendar, taking only items of this list's kind. The
// detail window is emptied first, even when there is no document and nothing else is done.
void CCalendarList::Fill() {
  CReportList::Fill();
  if (ICalendarDetail* detail = Detail()) detail->SetItem(nullptr);
  CGSMSyncDoc* doc = GetDocument();
  if (doc == nullptr || widget() == nullptr) return;
  // The former value is put back at the end, so a Fill called from Refresh does not end Refresh's
  // own refilling state early.
  const bool wasRefilling = refilling_;
  refilling_ = true;
  const unsigned unsupported = UnsupportedFields();
  int row = 0;
  for (const auto& owned : doc->calendar()) {
    CCalendarItem& item = *owned;
    if (item.kind != GetKind()) continue;
    const int image = !item.inPhone ? calendarimage::kComputer : isEventList_ ? calendarimage::kEvent : calendarimage::kTask;
    // The text of column 0 goes in with the row, so the loop below starts at 1. The index
    // InsertItem returns is used for everything that follows, not the counter passed to it.
    const int at = InsertItem(row, plat::AnsiToUtf8(CalendarObjectText(item, unsupported)), image);
    (void)SetItemData(at, reinterpret_cast<std::uintptr_t>(&item));
    for (int c = 1; c < static_cast<int>(columns_.size()); ++c) {
      (void)SetItemText(at, c, plat::AnsiToUtf8(CalendarColumnText(item, c, isEventList_, unsupported)));
    }
    // The selection lives in the item, which is how it survives a refill. Each selected row is
    // given the focus as well, so the focus is asked for last by the last selected item inserted.
    if (item.selected) {
      (void)SetItemState(at, plat::ui::LVIS_SELECTED | plat::ui::LVIS_FOCUSED,
                         plat::ui::LVIS_SELECTED | plat::ui::LVIS_FOCUSED);
    }
    ++row;
  }
  if (isEventList_) {
    doc->UpdateEventMemoryStatus();
  } else {
    doc->UpdateTaskMemoryStatus();
  }
  // Sorting comes after the inserts because the rows go in in the order of the document's array.
  // The item data is what the comparison receives.
  SortRows();
  refilling_ = wasRefilling;
}

// Refills with drawing switched off. Redrawing must be switched on again before Invalidate so that
// the new rows are painted.
void CCalendarList::Refresh() {
  refilling_ = true;
  SetRedraw(false);
  Fill();
  SetRedraw(true);
  Invalidate();
  refilling_ = false;
  // The focused row's item is shown once the rows stand still.
  const int focused = GetFocusedItem();
  if (ICalendarDetail* detail = Detail()) {
    // OnItemChanged leaves the detail window alone during a refill, so it is set once here. A
    // focused row with nothing selected shows no item.
    detail->SetItem(focused >= 0 && GetSelectedCount() > 0 ? GetItem(focused) : nullptr);
  }
}

void CCalendarList::SortRows() {
  // Picks the header mark: 0 ascending, 6 descending. On the task list's type column the overdue
  // order has marks of its own, 3 ascending and 7 descending.
  int image = descending_ ? 6 : 0;
  if (!isEventList_ && sortColumn_ == 0) image = descending_ ? (overdueOrder_ ? 7 : 6) : (overdueOrder_ ? 3 : 0);
  (void)SetColumnImage(sortColumn_, image);
  CalendarSortKeys keys;
  keys.eventList = isEventList_;
  keys.column = sortColumn_;
  keys.descending = descending_;
  keys.overdueOrder = overdueOrder_;
  // Moving rows may raise change notices; the flag keeps them from altering the items' stored
  // selection. As in Fill, the former value is restored for an outer refill.
  const bool wasRefilling = refilling_;
  refilling_ = true;
  (void)SortItems(
      [&keys](std::uint64_t a, std::uint64_t b, std::uint64_t) {
        return CompareCalendarRows(*reinterpret_cast<const CCalendarItem*>(static_cast<std::uintptr_t>(a)),
                                   *reinterpret_cast<const CCalendarItem*>(static_cast<std::uintptr_t>(b)), keys);
      },
      0);
  refilling_ = wasRefilling;
}

// On the task list's type column, repeated clicks go through four states. From ascending, they
// give ascending with overdue order, descending, descending with overdue order, then ascending
// again: marks 0, 3, 6, 7, 0.
void CCalendarList::ClickColumn(int column) {
  if (column < 0 || column >= GetColumnCount()) return;
  // Another column takes over the current direction and the overdue flag unchanged. The old
  // header's mark is removed first, since SortRows only sets the mark of the new column.
  if (column != sortColumn_) {
    (void)SetColumnImage(sortColumn_, -1);
    sortColumn_ = column;
  } else if (!isEventList_ && column == 0) {
    // The type column first puts the overdue tasks ahead, then turns round.
    if (!overdueOrder_) {
      overdueOrder_ = true;
    } else {
      overdueOrder_ = false;
      descending_ = !descending_;
    }
  } else {
    descending_ = !descending_;
  }
  SortRows();
  SaveColumnWidths();
  Invalidate();
}

plat::LResult CCalendarList::OnColumnClick(const plat::ui::ListViewNotify& info) {
  ClickColumn(info.iSubItem);
  return 0;
}

// Copies the row's state into its item and keeps the detail window in step. The state is read from
// the control, not from the notice.
plat::LResult CCalendarList::OnItemChanged(const plat::ui::ListViewNotify& info) {
  CCalendarItem* item = GetItem(info.iItem);
  if (item == nullptr) return 0;
  const unsigned state = GetItemState(info.iItem, plat::ui::LVIS_SELECTED | plat::ui::LVIS_FOCUSED);
  if (!refilling_) {
    // Bit 1 stands for the focus and bit 2 for the selection, so a row with both stores 3. During
    // a refill nothing is written; otherwise clearing the rows could wipe the selection Fill has
    // yet to restore.
    item->listState = ((state & plat::ui::LVIS_FOCUSED) != 0 ? 1 : 0) | ((state & plat::ui::LVIS_SELECTED) != 0 ? 2 : 0);
    item->selected = (state & plat::ui::LVIS_SELECTED) != 0;
  }
  ICalendarDetail* detail = Detail();
  if (detail == nullptr || refilling_) return 0;
  if ((state & plat::ui::LVIS_FOCUSED) != 0) detail->SetItem(item);
  // This comes after the focus test on purpose: deselecting the only selected row leaves it
  // focused, and the detail window must still end up empty.
  if (GetSelectedCount() == 0) detail->SetItem(nullptr);
  return 0;
}

// Paints a whole row from the item itself; the texts are worked out anew, not read from the
// control. Column 0 shows only icons.
void CCalendarList::DrawItem(plat::ui::DrawItemStruct& draw) {
  const CCalendarItem* item = reinterpret_cast<const CCalendarItem*>(static_cast<std::uintptr_t>(draw.itemData));
  if (item == nullptr) return;
  plat::ui::DeviceContext& dc = draw.dc;
  const unsigned state = GetItemState(draw.itemID, plat::ui::LVIS_DROPHILITED);
  // A selected row is highlighted if the list has the focus or always shows its selection. A drop
  // target is highlighted too, and that state has to be asked of the control.
  const bool highlighted =
      ((draw.itemState & plat::ui::ODS_SELECTED) != 0 && (HasFocus() || (GetStyle() & plat::ui::LVS_SHOWSELALWAYS) != 0)) ||
      (state & plat::ui::LVIS_DROPHILITED) != 0;
  plat::ui::Rect label = draw.rcItem;
  // The highlight begins to the right of the icons: 20 pixels in for events with one icon, 40 for
  // tasks with two. The icon area keeps the window colour, and the icons are tinted instead.
  label.left += isEventList_ ? kIconStep : 2 * kIconStep;
  dc.FillSolidRect(draw.rcItem, plat::ui::GetSysColor(plat::ui::COLOR_WINDOW));
  dc.FillSolidRect(label, plat::ui::GetSysColor(highlighted ? plat::ui::COLOR_HIGHLIGHT : plat::ui::COLOR_WINDOW));
  plat::ui::Rect icon;
  (void)GetItemRect(draw.itemID, icon, plat::ui::LVIR_ICON);
  const int first = !item->inPhone ? calendarimage::kComputer : isEventList_ ? calendarimage::kEvent : calendarimage::kTask;
  const auto drawIcon = [&](int index, int x) {
    if (!highlighted) return (void)itemImages_.Draw(dc, index, {x, icon.top}, plat::ui::ILD_TRANSPARENT);
    dc.DrawPixmap(x, icon.top, CalendarBlendedIcon(itemImages_.Image(index), plat::ui::GetSysColor(plat::ui::COLOR_HIGHLIGHT)));
  };
  drawIcon(first, icon.left);
  if (!isEventList_) {
    drawIcon(item->overdue ? calendarimage::kOutstandingTask : calendarimage::kFutureTask, icon.left + kIconStep);
  }
  (void)dc.SetBkMode(plat::ui::TRANSPARENT);
  plat::ui::Color color = plat::ui::GetSysColor(highlighted ? plat::ui::COLOR_HIGHLIGHTTEXT : plat::ui::COLOR_WINDOWTEXT);
  // Set after the highlight choice, so an overdue item stays grey even in a selected row.
  if (item->overdue) color = kOverdueGrey;
  (void)dc.SetTextColor(color);
  const unsigned unsupported = UnsupportedFields();
  for (int column = 1; column < GetColumnCount(); ++column) {
    plat::ui::Rect cell;
    if (!GetSubItemRect(draw.itemID, column, plat::ui::LVIR_BOUNDS, cell)) continue;
    // The margin is taken off both sides before the text is fitted: a cell 100 wide leaves 88 for
    // the text.
    cell.left += kCalendarCellMargin;
    cell.right -= kCalendarCellMargin;
    const std::string text = plat::AnsiToUtf8(CalendarColumnText(*item, column, isEventList_, unsupported));
    dc.DrawText(FitTextToWidth(dc, text, cell.right - cell.left, 0), cell,
                kCalendarTextFormat | CalendarAlignment(GetColumnFormat(column)));
  }
  if ((draw.itemState & plat::ui::ODS_FOCUS) != 0 && HasFocus()) dc.DrawFocusRect(label);
}

void CCalendarList::OnDelete() {
  CGSMSyncDoc* doc = GetDocument();
  const int count = GetSelectedCount();
  if (doc == nullptr || count == 0) return;
  std::string question = CalendarUiText(calendartext::kDeleteQuestion);
  // The count is put in by hand, replacing the two characters of the first %d. A text without it
  // is shown as it stands.
  const std::size_t at = question.find("%d");
  if (at != std::string::npos) question.replace(at, 2, std::to_string(count));
  const int answer = StandardMessageBoxStr(environment_.mainWindow, nuvedition::GetEditionTexts(), question,
                                           plat::ui::MB_YESNO | plat::ui::MB_ICONQUESTION);
  if (answer != plat::ui::IDYES) return;
  // Taken only after a yes and before the first deletion, so undo brings back the state with all
  // the items.
  TakeUndoSnapshot(true);
  int lastSelected = -1;
  bool deleted = false;
  // The rows themselves are not removed in this loop, so the row numbers stay valid until Refresh.
  for (int row = GetNextItem(-1, plat::ui::LVNI_SELECTED); row >= 0; row = GetNextItem(row, plat::ui::LVNI_SELECTED)) {
    lastSelected = row;
    if (doc->DeleteCalendarItem(GetItem(row))) deleted = true;
  }
  if (!deleted) return;
  SetCalendarModified(true);
  Refresh();
  // Keeps the view near the deletion. If rows 8 and 9 of ten go, lastSelected is 9 and eight rows
  // remain, so row 7 is brought into view.
  if (GetItemCount() > 0) (void)EnsureVisible(std::min(lastSelected, GetItemCount() - 1));
}

// Shared by StoreInPhone and RemoveFromPhone. It only sets the items' inPhone flag; items already
// in the wanted place are skipped, and if all are, there is neither a modified flag nor a refill.
void CCalendarList::SetPlace(bool inPhone) {
  if (GetDocument() == nullptr || GetSelectedCount() == 0) return;
  TakeUndoSnapshot(true);
  bool changed = false;
  for (CCalendarItem* item : GetSelectedItems()) {
    if (item->inPhone == inPhone) continue;
    item->inPhone = inPhone;
    changed = true;
  }
  if (!changed) return;
  SetCalendarModified(true);
  Refresh();
}

void CCalendarList::StoreInPhone() { SetPlace(true); }
void CCalendarList::RemoveFromPhone() { SetPlace(false); }

// One selected item in the phone is enough. With a mixed selection this command and the store
// command are both enabled, each acting on its own share of the items.
void CCalendarList::OnUpdateRemoveFromPhone(plat::ui::CmdUI& cmdUI) {
  const std::vector<CCalendarItem*> items = GetSelectedItems();
  cmdUI.Enable(std::any_of(items.begin(), items.end(), [](const CCalendarItem* i) { return i->inPhone; }));
}

void CCalendarList::OnUpdateStoreInPhone(plat::ui::CmdUI& cmdUI) {
  const std::vector<CCalendarItem*> items = GetSelectedItems();
  cmdUI.Enable(std::any_of(items.begin(), items.end(), [](const CCalendarItem* i) { return !i->inPhone; }));
}

// A null item leaves the dialog unloaded, which makes it the dialog for a new item of the list's
// kind.
bool CCalendarList::RunItemDialog(CCalendarItem* item) {
  CGSMSyncDoc* doc = GetDocument();
  if (doc == nullptr) return false;
  CVCalendarDlg dialog(GetKind(), *doc, environment_, this);
  if (item != nullptr) dialog.LoadItem(*item);
  // The snapshot has to come before the dialog runs, so that it holds the state before an accepted
  // edit.
  TakeUndoSnapshot(true);
  if (dialog.DoModalEx(0, nullptr) != plat::ui::IDOK) return false;
  SetCalendarModified(true);
  Refresh();
  return true;
}

// Opens one dialog after another for the selected items. Cancelling one does not stop the rest,
// because the result is ignored.
void CCalendarList::OnProperties() {
  if (GetDocument() == nullptr || GetSelectedCount() == 0) return;
  for (CCalendarItem* item : GetSelectedItems()) {
    // A refill after an edit keeps the items; the rows are new.
    (void)RunItemDialog(item);
  }
}

plat::LResult CCalendarList::OnDblClk(const plat::ui::ListViewNotify&) {
  OnProperties();
  return 0;
}

void CCalendarList::NewItem() { (void)RunItemDialog(nullptr); }

void CCalendarList::OnCopy() {
  CGSMSyncDoc* doc = GetDocument();
  if (doc == nullptr) return;
  std::vector<const CCalendarItem*> items;
  for (CCalendarItem* item : GetSelectedItems()) items.push_back(item);
  if (items.empty()) return;
  const IDocumentSync* sync = doc->GetSyncManager();
  // The device's capability decides the vCalendar variant; without a sync manager the flag is
  // false. MakeDragData chooses in the same way.
  const bool marvo = sync != nullptr && sync->GetDeviceCaps().vObjectMarvo;
  (void)CopyCalendarToClipboard(doc->GetDropDataKeeper(), items, marvo);
}

plat::ui::DataObject CCalendarList::MakeDragData() {
  plat::ui::DataObject data;
  CGSMSyncDoc* doc = GetDocument();
  if (doc == nullptr) return data;
  // Releases the files of the previous drag before new ones are written, even if nothing is
  // selected now.
  doc->ReleaseDropFiles();
  const IDocumentSync* sync = doc->GetSyncManager();
  const bool marvo = sync != nullptr && sync->GetDeviceCaps().vObjectMarvo;
  std::vector<std::string> names;
  for (CCalendarItem* item : GetSelectedItems()) {
    const auto& calendar = doc->calendar();
    // Compares addresses only, so a pointer the document no longer owns is passed over without
    // being read.
    if (std::none_of(calendar.begin(), calendar.end(), [item](const auto& p) { return p.get() == item; })) continue;
    std::filesystem::path file;
    if (CCalendarVCalendar::WriteVcsFile(CCalendarVCalendar::ToVCalendar(*item, marvo), item->summary, file,
                                         exchangefolder::kDrag)) {
      names.push_back(file.string());
    }
  }
  // A name left empty would end the list early: the files not written are
  // left out.
  const std::vector<std::uint8_t> block = plat::BuildDropFileBlock(names);
  doc->StoreDropFiles(block);
  // With no file written the data object stays empty, and OnBeginDrag takes that as the sign not
  // to start a drag.
  if (!names.empty()) data.SetData(plat::ui::CF_HDROP, block);
  return data;
}

void CCalendarList::ShowContextMenu(const plat::ui::ListHitTestInfo& hit) {
  QWidget* view = widget();
  auto* tree = qobject_cast<QAbstractScrollArea*>(view);
  // The hit point is in viewport coordinates, so a scroll area's viewport is used both for the
  // bounds test and for the conversion to screen coordinates.
  QWidget* area = tree != nullptr ? tree->viewport() : view;
  if (area == nullptr || !area->rect().contains(QPoint(hit.pt.x, hit.pt.y))) return;
  plat::ui::Menu menu;
  (void)menu.CreatePopupMenu();
  for (const CalendarMenuItem& item : CalendarContextMenuItems(isEventList_, environment_.messagesOnly)) {
    (void)menu.AppendMenu(item.id == 0 ? plat::ui::MF_SEPARATOR : plat::ui::MF_STRING, item.id, item.text);
  }
  // The states the list knows; the frame's commands keep theirs.
  CalendarMenuGreying state(menu);
  // Properties, Delete and Copy need just a selection. The two place commands below follow the
  // same tests as their OnUpdate methods and are greyed for an empty selection, as any_of over
  // nothing is false.
  state.Set(calendarcmd::kProperties, GetSelectedCount() > 0);
  state.Set(calendarcmd::kDelete, GetSelectedCount() > 0);
  state.Set(calendarcmd::kCopy, GetSelectedCount() > 0);
  const std::vector<CCalendarItem*> items = GetSelectedItems();
  state.Set(calendarcmd::kStoreInPhone, std::any_of(items.begin(), items.end(), [](const CCalendarItem* i) { return !i->inPhone; }));
  state.Set(calendarcmd::kRemoveFromPhone, std::any_of(items.begin(), items.end(), [](const CCalendarItem* i) { return i->inPhone; }));
  const QPoint screen = area->mapToGlobal(QPoint(hit.pt.x, hit.pt.y));
  // TPM_RETURNCMD makes the call return the chosen id instead of sending a command; 0 means the
  // menu was closed without a choice.
  const int chosen = menu.TrackPopupMenu(plat::ui::TPM_LEFTALIGN | plat::ui::TPM_RIGHTBUTTON | plat::ui::TPM_RETURNCMD |
                                             plat::ui::TPM_NONOTIFY,
                                         screen.x(), screen.y(), environment_.mainWindow);
  if (chosen <= 0) return;
  // RunCommand returns false for ids it does not handle, such as Paste and Information panel;
  // those are posted to the main window, if there is one.
  if (!RunCommand(static_cast<unsigned>(chosen)) && environment_.mainWindow != nullptr) {
    (void)environment_.mainWindow->PostMessage(plat::WM_COMMAND, plat::ui::MakeWParam(static_cast<unsigned>(chosen), 0), 0);
  }
}

// True means the id belongs to the list, not that anything changed: Delete with nothing selected
// returns true as well. Both new-item ids do the same, as the kind comes from the list and not
// from the id.
bool CCalendarList::RunCommand(unsigned id) {
  switch (id) {
    case calendarcmd::kNewEvent:
    case calendarcmd::kNewTask: NewItem(); return true;
    case calendarcmd::kProperties: OnProperties(); return true;
    case calendarcmd::kDelete: OnDelete(); return true;
    case calendarcmd::kStoreInPhone: StoreInPhone(); return true;
    case calendarcmd::kRemoveFromPhone: RemoveFromPhone(); return true;
    case calendarcmd::kCopy: OnCopy(); return true;
    default: return false;
  }
}

plat::LResult CCalendarList::OnBeginDrag(const plat::ui::ListViewNotify&) {
  if (GetDocument() == nullptr || GetSelectedCount() == 0) return 0;
  const plat::ui::DataObject data = MakeDragData();
  if (data.IsEmpty()) return 0;
  // While it runs the drag is the program's own: the main window does not
  // import its items again from the files it offers.
  (void)COwnDrag::Instance().Begin({});
  // A startDrag supplied by the environment must not return until the drag is over, because End
  // follows at once and the drag then no longer counts as the program's own.
  if (environment_.startDrag) {
    environment_.startDrag(*this, data);
  } else {
    (void)plat::ui::DoDragDrop(*this, data, plat::ui::DROPEFFECT_COPY);
  }
  COwnDrag::Instance().End();
  return 0;
}

}  // namespace dravinsel
