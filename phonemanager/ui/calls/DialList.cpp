/*
 * Shows the calls of one direction from the document's journal as an owner-drawn, sortable list
 * and runs the commands on the selected ones. Fill stores the address of each matching record as
 * its row's item data, and sorting, drawing, the detail panel and the commands all find the record
 * again through it. The records stay with the document, so the rows must be refilled after a
 * deletion. While rows are rebuilt or reordered, refilling_ keeps focus notifications away from
 * the panel. Sort keys and column widths are loaded in the constructor, kept current by clicks and
 * by drawing, and stored by the destructor.
 */
#include "phonemanager/ui/calls/DialList.h"

#include <QCursor>
#include <QPainter>
#include <QPixmap>

#include <algorithm>
#include <exception>

#include "connect/app/edition/EditionTexts.h"
#include "connect/app/tracelog/LogClient.h"
#include "phonemanager/data/contacts/ContactNumber.h"
#include "phonemanager/data/contacts/NumberEntryMode.h"
#include "phonemanager/data/document/CallJournalRecord.h"
#include "phonemanager/data/document/GSMSyncDoc.h"
#include "phonemanager/shell/dialogs/StandardMessageBox.h"
#include "phonemanager/shell/settings/AppProfile.h"
#include "phonemanager/shell/settings/AppSettings.h"
#include "phonemanager/ui/calls/CallEditDlg.h"
#include "phonemanager/ui/calls/CallInfoPanel.h"
#include "phonemanager/ui/calls/CallListHost.h"
#include "platform/resources/ResourceTable.h"
#include "platform/text/Conversion.h"
#include "platform/ui/DeviceContext.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MenuTemplates.h"
#include "platform/ui/SystemColors.h"
#include "platform/ui/UiTypes.h"

namespace dravinsel {
namespace {

using plat::ui::Rect;

// The mask colour handed to both image lists: pixels of this colour in the bitmaps are not
// painted.
constexpr plat::ui::Color kDialListMagenta = plat::ui::RGB(255, 0, 255);
constexpr unsigned kDialTextFormat = plat::ui::DT_SINGLELINE | plat::ui::DT_VCENTER | plat::ui::DT_NOPREFIX;
constexpr int kDialTextMargin = 12;
constexpr int kDialTextLeft = 6;
constexpr int kCorrespondentIndent = 26;
constexpr int kTypeColumnWidth = 36;
constexpr std::uint32_t kDialDeleteQuestion = 364;
constexpr std::uint32_t kEmsErrorTrace = 10047;
constexpr std::uint32_t kEmsErrorText = 11000;

// The settings of one list: the received list's names, the dialled list's,
// the default.
struct DialSetting {
  const char* received;
  const char* dialled;
  int value;
};
// The index in this table and in kDialModes is the column number, so their order must match the
// InsertColumn calls in Create. The strings are the names under which the settings are stored;
// changing one loses the value a user has saved.
constexpr DialSetting kDialWidths[4] = {{"dxDialRecType", "dxDialSendType", 36},
                                        {"dxDialRecTime", "dxDialSendTime", 120},
                                        {"dxDialRecNumber", "dxDialSendNumber", 120},
                                        {"dxDialRecComment", "dxDialSendComment", 245}};
constexpr DialSetting kDialSortColumn = {"SortRecDial", "SortSendDial", 1};
constexpr DialSetting kDialModes[4] = {{"SortRecDialType", "SortSendDialType", 0},
                                       {"SortRecDialDate", "SortSendDialDate", 0},
                                       {"SortRecDialNumber", "SortSendDialNumber", 0},
                                       {"SortRecDialComment", "SortSendDialComment", 0}};

const char* DialSettingName(const DialSetting& s, bool incoming) { return incoming ? s.received : s.dialled; }

std::string DialText(std::uint32_t id) { return plat::LoadResourceString(id).value_or(""); }

// The two low bits of a column format hold its justification; the mask drops other flags, and what
// is neither right nor centred is drawn from the left.
unsigned DialAlignment(int format) {
  switch (format & 3) {
    case plat::ui::LVCFMT_RIGHT: return plat::ui::DT_RIGHT;
    case plat::ui::LVCFMT_CENTER: return plat::ui::DT_CENTER;
    default: return plat::ui::DT_LEFT;
  }
}

// Half the highlight colour over the picture's own pixels.
void BlendDialIcon(plat::ui::DeviceContext& dc, const plat::ui::ImageList& images, int index, plat::ui::Point at) {
  const QPixmap picture = images.Image(index);
  if (picture.isNull()) return;
  // QPixmap shares its pixels until one copy is painted on, so tinting this copy leaves the image
  // list's own picture unchanged.
  QPixmap tinted = picture;
  {
    // The inner block ends this painter before the pixmap is drawn; a pixmap should not be used as
    // a source while a painter is still active on it.
    QPainter tint(&tinted);
    // SourceAtop keeps the alpha of the picture, so its transparent pixels stay transparent and no
    // coloured square appears. An alpha of 128 out of 255 gives the half mix: a channel of 0 under
    // a highlight of 200 becomes about 100.
    tint.setCompositionMode(QPainter::CompositionMode_SourceAtop);
    const plat::ui::Color c = plat::ui::GetSysColor(plat::ui::COLOR_HIGHLIGHT);
    tint.fillRect(tinted.rect(), QColor(plat::ui::GetRValue(c), plat::ui::GetGValue(c), plat::ui::GetBValue(c), 128));
  }
  dc.painter().drawPixmap(at.x, at.y, tinted);
}

// The static local registers the template on the first call and does nothing afterwards. It has to
// run before the first LoadMenu of kContextMenu.
void RegisterDialListMenu() {
  static const plat::ui::MenuTemplateRegistration menu(plat::ui::MenuTemplate{
      CDialList::kContextMenu,
      {plat::ui::MenuTemplateItem{"Calls",
                                  0,
                                  0,
                                  {{"&Delete", dialcmd::kDelete, 0, {}},
                                   {"&Modify...", dialcmd::kModify, 0, {}},
                                   {"", 0, plat::ui::MF_SEPARATOR, {}},
                                   {"&Save the number(s)...", dialcmd::kSaveNumbers, 0, {}},
                                   {"&Call number\tCtrl+D", dialcmd::kCallNumber, 0, {}},
                                   {"", 0, plat::ui::MF_SEPARATOR, {}},
                                   {"Send a &message to number(s)...", dialcmd::kSendMessage, 0, {}},
                                   {"Send an &enhanced message (EMS)...", dialcmd::kSendEms, 0, {}},
                                   {"Send a m&ultimedia message (MMS)...", dialcmd::kSendMms, 0, {}},
                                   {"Send the &numbers in a message...", dialcmd::kSendNumbers, 0, {}}}}}});
}

}  // namespace

CDialList::CDialList(bool incoming) : incoming_(incoming) {
  const CAppProfile profile;
  for (std::size_t c = 0; c < widths_.size(); ++c) {
    widths_[c] = profile.GetProfileInt(kSettingsSection, DialSettingName(kDialWidths[c], incoming), kDialWidths[c].value);
    keys_.modes[c] = profile.GetProfileInt(kSettingsSection, DialSettingName(kDialModes[c], incoming), kDialModes[c].value);
  }
  keys_.column = profile.GetProfileInt(kSettingsSection, DialSettingName(kDialSortColumn, incoming), kDialSortColumn.value);
  // The column is used as an index into keys_.modes, so a stored value outside 0 to 3 falls back
  // to the default, column 1.
  if (keys_.column < 0 || keys_.column > 3) keys_.column = kDialSortColumn.value;
  // Columns 1 to 3 know only the modes 0 and 1, so a stored 5 becomes 0. The loop starts at 1 and
  // leaves the mode of column 0 as it was read.
  for (std::size_t c = 1; c < keys_.modes.size(); ++c) keys_.modes[c] = keys_.modes[c] == 1 ? 1 : 0;
}

// Writes the widths that DrawItem last copied from the columns, so the control itself need not be
// asked while the list is being destroyed.
CDialList::~CDialList() {
  CAppProfile profile;
  for (std::size_t c = 0; c < widths_.size(); ++c) {
    (void)profile.WriteProfileInt(kSettingsSection, DialSettingName(kDialWidths[c], incoming_), widths_[c]);
    (void)profile.WriteProfileInt(kSettingsSection, DialSettingName(kDialModes[c], incoming_), keys_.modes[c]);
  }
  (void)profile.WriteProfileInt(kSettingsSection, DialSettingName(kDialSortColumn, incoming_), keys_.column);
}

bool CDialList::Create(plat::ui::Window& parent, unsigned style) {
  // The owner-draw style is what makes the control call DrawItem for its rows; DrawItem also tests
  // LVS_SHOWSELALWAYS when it decides on the highlight.
  if (!CReportList::Create(parent, style | plat::ui::LVS_OWNERDRAWFIXED | plat::ui::LVS_SHOWSELALWAYS)) return false;
  (void)statusImages_.Create(kStatusBitmap, 16, 1, kDialListMagenta);
  (void)headerImages_.Create(kHeaderBitmap, 7, 1, kDialListMagenta);
  // Both image lists are passed by address. They are members, so they stay in place for as long as
  // this object exists.
  SetImageList(&statusImages_, plat::ui::LVSIL_SMALL);
  SetHeaderImageList(&headerImages_);
  (void)SetExtendedStyle(GetExtendedStyle() | plat::ui::LVS_EX_FULLROWSELECT);
  InsertColumn(0, DialText(214), plat::ui::LVCFMT_LEFT, widths_[0]);
  InsertColumn(1, DialText(215), plat::ui::LVCFMT_LEFT, widths_[1]);
  // The heading of the number column is the one that differs between received and dialled calls.
  InsertColumn(2, DialText(incoming_ ? 367 : 370), plat::ui::LVCFMT_LEFT, widths_[2]);
  InsertColumn(3, DialText(650), plat::ui::LVCFMT_LEFT, widths_[3]);
  return true;
}

// Gives null for a row out of range and also for a row whose item data is 0, which DeleteSelected
// sets; callers have to test the result.
CCallJournalRecord* CDialList::GetRecord(int row) const {
  if (row < 0 || row >= GetItemCount()) return nullptr;
  return reinterpret_cast<CCallJournalRecord*>(static_cast<std::uintptr_t>(GetItemData(row)));
}

// The cast gives null both when there is no detail pane and when the pane is of another class;
// ShowInPanel then does nothing.
CCallInfoPanel* CDialList::Panel() const { return dynamic_cast<CCallInfoPanel*>(GetDetailPane()); }

void CDialList::ShowInPanel(CCallJournalRecord* record) {
  if (CCallInfoPanel* panel = Panel()) panel->ShowRecord(record);
}

void CDialList::Fill() {
  CReportList::Fill();
  // The panel lets go of its record and the current row is forgotten before new rows go in,
  // because the old row numbers no longer mean anything.
  ShowInPanel(nullptr);
  currentRow_ = -1;
  CGSMSyncDoc* document = GetDocument();
  if (document == nullptr) return;
  const int type = incoming_ ? CCallJournalRecord::kReceived : CCallJournalRecord::kDialled;
  int row = 0;
  for (const auto& call : document->calls()) {
    if (call->direction != type) continue;
    // The row counter advances only for calls of this direction. The text of column 0 stays empty
    // because DrawItem paints a picture there.
    const int at = InsertItem(row++, "");
    if (at < 0) continue;
    (void)SetItemData(at, reinterpret_cast<std::uintptr_t>(call.get()));
    (void)SetItemText(at, 1, call->GetDateTimeText(true));
    (void)SetItemText(at, 2, plat::AnsiToUtf8(call->number));
    (void)SetItemText(at, 3, plat::AnsiToUtf8(call->comment));
  }
  document->UpdateCallStatus();
  // Rows go in by journal order and are sorted at the end, when their item data is set: the
  // comparison dereferences the record of both rows.
  ApplySort();
}

void CDialList::Refresh() {
  if (refreshLocked_) return;
  // Clearing and inserting rows can raise item notifications; the flag makes OnItemChanged ignore
  // them until the list is complete.
  refilling_ = true;
  SetRedraw(false);
  Fill();
  SetRedraw(true);
  Invalidate();
  refilling_ = false;
  // Fill has reset currentRow_, so this looks for the first selected row and passes null to the
  // panel when there is none.
  ShowInPanel(GetCurrentRecord());
}

CCallJournalRecord* CDialList::GetCurrentRecord() {
  // The remembered row counts only while it is in range and still has the focus. After a sort the
  // same number can belong to another call; the focus test then fails and the selection decides.
  if (currentRow_ >= 0 && currentRow_ < GetItemCount() && GetItemState(currentRow_, plat::ui::LVIS_FOCUSED) != 0) {
    return GetRecord(currentRow_);
  }
  const int selected = GetNextItem(-1, plat::ui::LVNI_SELECTED);
  if (selected < 0) return nullptr;
  currentRow_ = selected;
  return GetRecord(selected);
}

plat::LResult CDialList::OnItemChanged(const plat::ui::ListViewNotify& info) {
  if (refilling_ || info.iItem < 0) return 0;
  // The notification must announce the focus and the row must still have it, so a late message for
  // a row that has already lost it is ignored. A change of selection alone does not touch the
  // panel.
  if ((info.uNewState & plat::ui::LVIS_FOCUSED) != 0 && GetItemState(info.iItem, plat::ui::LVIS_FOCUSED) != 0) {
    currentRow_ = info.iItem;
    ShowInPanel(GetRecord(info.iItem));
  }
  return 0;
}

void CDialList::ApplySort() {
  (void)SetColumnImage(keys_.column, DialSortImage(keys_));
  // The comparison works on a copy of the keys, captured by reference; that is enough because the
  // lambda is used only during this SortItems call.
  const DialSortKeys keys = keys_;
  (void)SortItems(
      [&keys](std::uint64_t a, std::uint64_t b, std::uint64_t) {
        // The two values compared are the rows' item data, that is record addresses, not row
        // numbers.
        return CompareCallRecords(*reinterpret_cast<const CCallJournalRecord*>(static_cast<std::uintptr_t>(a)),
                                  *reinterpret_cast<const CCallJournalRecord*>(static_cast<std::uintptr_t>(b)), keys);
      },
      0);
}

void CDialList::SortByColumn(int column) {
  if (column < 0 || column > 3) return;
  // A click on the sort column steps its mode in place. A click on another column clears the old
  // header picture and takes up the mode that column had last: going from 1 to 3 and back to 1
  // finds modes[1] as it was.
  if (column == keys_.column) {
    int& mode = keys_.modes[static_cast<std::size_t>(column)];
    mode = NextDialSortMode(mode);
  } else {
    (void)SetColumnImage(keys_.column, -1);
    keys_.column = column;
  }
  // The former value is restored instead of false, so a sort requested during a refill does not
  // end the refill's protection early.
  const bool was = refilling_;
  refilling_ = true;
  ApplySort();
  refilling_ = was;
  Invalidate();
}

plat::LResult CDialList::OnColumnClick(const plat::ui::ListViewNotify& info) {
  SortByColumn(info.iSubItem);
  return 0;
}

plat::LResult CDialList::OnDblClk(const plat::ui::ListViewNotify&) {
  // Opens the dialog for the whole selection, not only for the row under the mouse.
  EditSelected();
  return 1;
}

std::string CDialList::NameOfNumber(const std::string& number) const {
  const CGSMSyncDoc* document = GetDocument();
  // An empty number is not looked up, so a call without a number gets no name; callers take an
  // empty result as "use the number itself".
  if (document == nullptr || number.empty()) return {};
  const CContactNumber* entry = document->FindNumber(number);
  return entry != nullptr ? entry->GetName() : std::string();
}

std::string CDialList::CellText(int row, int column) const {
  const CCallJournalRecord* record = GetRecord(row);
  if (record == nullptr) return {};
  switch (column) {
    case 1: return record->GetDateTimeText(true);
    case 2: {
      // The name is looked up at each drawing, so a changed address book shows at the next repaint
      // without a refill. The item text set in Fill holds the plain number, which can differ from
      // what is drawn here.
      const std::string name = NameOfNumber(record->number);
      return plat::AnsiToUtf8(name.empty() ? record->number : name);
    }
    case 3: return plat::AnsiToUtf8(record->GetSummary());
    default: return {};
  }
}

void CDialList::DrawItem(plat::ui::DrawItemStruct& item) {
  const CCallJournalRecord* record = GetRecord(static_cast<int>(item.itemID));
  if (record == nullptr) return;
  plat::ui::DeviceContext& dc = item.dc;
  const int top = GetTopIndex();
  if (top != lastTopRow_) {
    // The first drawing, with lastTopRow_ at -1, does not count as scrolling up.
    const bool scrolledUp = lastTopRow_ >= 0 && top < lastTopRow_;
    // Stored before RedrawItems, so the drawing that call causes sees an unchanged top row and
    // does not ask again. Scrolling from top row 10 to 8 redraws rows 8 and 9; from 8 to 10 it
    // redraws row 10 alone, and only if another row is being drawn.
    lastTopRow_ = top;
    // Sorted by comment, the rows around the top redraw with it.
    if (keys_.column == 3 && (static_cast<int>(item.itemID) != top || scrolledUp)) RedrawItems(top, top + (scrolledUp ? 1 : 0));
  }
  const unsigned state =
      GetItemState(static_cast<int>(item.itemID), plat::ui::LVIS_SELECTED | plat::ui::LVIS_DROPHILITED);
  // A selected row is highlighted when the list has the focus or the style keeps the selection
  // visible; a drop target is highlighted in either case.
  const bool highlighted = ((item.itemState & plat::ui::ODS_SELECTED) != 0 &&
                            (HasFocus() || (GetStyle() & plat::ui::LVS_SHOWSELALWAYS) != 0)) ||
                           (state & plat::ui::LVIS_DROPHILITED) != 0;
  Rect icon;
  if (!GetItemRect(static_cast<int>(item.itemID), icon, plat::ui::LVIR_ICON)) icon = item.rcItem;
  // The whole row is cleared first, because nothing else removes the old text and picture under
  // transparent drawing.
  dc.FillSolidRect(item.rcItem, plat::ui::GetSysColor(plat::ui::COLOR_WINDOW));
  Rect highlight = item.rcItem;
  // The highlight begins a fixed 36 pixels right of the icon's edge and leaves the picture on the
  // window colour; that is why a selected picture is tinted separately.
  highlight.left = icon.left + kTypeColumnWidth;
  if (highlighted) dc.FillSolidRect(highlight, plat::ui::GetSysColor(plat::ui::COLOR_HIGHLIGHT));
  (void)dc.SetBkMode(plat::ui::TRANSPARENT);

  const int middle = (item.rcItem.top + item.rcItem.bottom) / 2;
  int x = icon.left;
  // Bits 12 to 15 of the item state hold the state image, counted from 1, with 0 for none: 0x2000
  // gives 2, which draws picture 1 of the list. The status picture's place comes from x, so it
  // moves right by the width of the state image.
  const unsigned stateImage = (GetItemState(static_cast<int>(item.itemID), plat::ui::LVIS_STATEIMAGEMASK) >> 12) & 0xF;
  if (const plat::ui::ImageList* states = GetImageList(plat::ui::LVSIL_STATE); states != nullptr && stateImage > 0) {
    (void)states->Draw(dc, static_cast<int>(stateImage) - 1, {x, middle - states->ImageSize().cy / 2},
                       plat::ui::ILD_TRANSPARENT);
    x += states->ImageSize().cx;
  }
  // With the column closed to a pixel or less no picture is drawn. Any state other than 0 counts
  // as 1, so the picture is number 25 or 26.
  if (icon.Width() > 1) {
    const plat::ui::Point at{x + 2, middle - statusImages_.ImageSize().cy / 2};
    (void)statusImages_.Draw(dc, kCompletedImage + (record->state != 0 ? 1 : 0), at, plat::ui::ILD_TRANSPARENT);
    // A selected row's picture is blended with the highlight colour.
    if ((item.itemState & plat::ui::ODS_SELECTED) != 0) BlendDialIcon(dc, statusImages_, kCompletedImage + (record->state != 0 ? 1 : 0), at);
  }
  // Column 0 is measured by itself because the bounds of subitem 0 cover the entire row; the other
  // widths come from their cells in the loop below.
  widths_[0] = GetColumnWidth(0);
  (void)dc.SetTextColor(plat::ui::GetSysColor(highlighted ? plat::ui::COLOR_HIGHLIGHTTEXT : plat::ui::COLOR_WINDOWTEXT));
  for (int column = 1; column < GetColumnCount() && column <= 3; ++column) {
    Rect cell;
    if (!GetSubItemRect(static_cast<int>(item.itemID), column, plat::ui::LVIR_BOUNDS, cell)) continue;
    widths_[static_cast<std::size_t>(column)] = cell.Width();
    const std::string text = CellText(static_cast<int>(item.itemID), column);
    if (text.empty()) continue;
    Rect area = cell;
    // The indent of column 2 replaces the usual one and is not added to it: 6 + (26 - 6) = 26
    // pixels, against 6 in the other columns.
    area.left += kDialTextLeft + (column == 2 ? kCorrespondentIndent - kDialTextLeft : 0);
    const std::string fitted = FitTextToWidth(dc, text, area.Width(), kDialTextMargin);
    // A text that had to be shortened is drawn from the left whatever the column's alignment, so
    // that its beginning stays in view.
    const unsigned align = fitted == text ? DialAlignment(GetColumnFormat(column)) : plat::ui::DT_LEFT;
    dc.DrawText(fitted, area, kDialTextFormat | align);
  }
  // Drawn last so that the text and fills do not cover it, and around the highlight area only,
  // without the picture.
  if ((item.itemState & plat::ui::ODS_FOCUS) != 0 && HasFocus()) dc.DrawFocusRect(highlight);
}

// Collects the records in the order the rows are shown. Commands loop over this copy, so a change
// of selection while a dialog is open does not alter which calls they handle.
std::vector<CCallJournalRecord*> CDialList::SelectedRecords() const {
  std::vector<CCallJournalRecord*> records;
  for (int row = GetNextItem(-1, plat::ui::LVNI_SELECTED); row >= 0; row = GetNextItem(row, plat::ui::LVNI_SELECTED)) {
    if (CCallJournalRecord* record = GetRecord(row)) records.push_back(record);
  }
  return records;
}

void CDialList::SaveJournal() {
  if (host_ != nullptr) (void)host_->SaveProfileFile();
}

void CDialList::DeleteSelected() {
  // The question comes before the checks for a document and a selection, and its second button,
  // No, is the default, so a stray Enter deletes nothing.
  const int answer = StandardMessageBoxStr(this, nuvedition::GetEditionTexts(), DialText(kDialDeleteQuestion),
                                           plat::ui::MB_YESNO | plat::ui::MB_ICONQUESTION | plat::ui::MB_DEFBUTTON2);
  if (answer != plat::ui::IDYES) return;
  CGSMSyncDoc* document = GetDocument();
  if (document == nullptr || GetSelectedCount() == 0) return;
  int deleted = 0;
  for (int row = GetNextItem(-1, plat::ui::LVNI_SELECTED); row >= 0; row = GetNextItem(row, plat::ui::LVNI_SELECTED)) {
    // The record is fetched before the item data is cleared. From then on GetRecord gives null for
    // this row, so a repaint during the deletion cannot reach the record. The rows themselves stay
    // until Refresh, which keeps the row number valid for GetNextItem.
    CCallJournalRecord* record = GetRecord(row);
    (void)SetItemData(row, 0);
    if (record != nullptr && document->DeleteCall(record)) ++deleted;
  }
  if (deleted == 0) return;
  Refresh();
  SaveJournal();
}

void CDialList::EditSelected() {
  CGSMSyncDoc* document = GetDocument();
  // Each selected call gets its own dialog in turn; cancelling one goes on to the next, and calls
  // already confirmed stay saved.
  for (CCallJournalRecord* record : SelectedRecords()) {
    CCallEditDlg dlg(*record, document, this);
    if (dlg.DoModal() == plat::ui::IDOK) {
      SaveJournal();
      // A repaint is enough to show the new text, because CellText reads the record and not the
      // stored item text.
      Invalidate();
    }
    ShowInPanel(record);
  }
}

void CDialList::OnSaveNumbers() {
  CGSMSyncDoc* document = GetDocument();
  if (document == nullptr) return;
  for (CCallJournalRecord* record : SelectedRecords()) (void)document->AddNumberToContact(*record);
  document->SetCurrentTab(document->GetCurrentTab());
}

void CDialList::OnCallNumber() {
  CGSMSyncDoc* document = GetDocument();
  if (document == nullptr || host_ == nullptr) return;
  for (CCallJournalRecord* record : SelectedRecords()) {
    // A number found in the address book is dialled through its entry, so the host receives the
    // contact and not just the digits.
    const CContactNumber* entry = record->number.empty() ? nullptr : document->FindNumber(record->number);
    if (entry != nullptr) host_->DialEntry(*entry);
    else host_->DialNumber(record->number);
  }
}

std::vector<CContactNumber> CDialList::Recipients() const {
  std::vector<CContactNumber> recipients;
  const CGSMSyncDoc* document = GetDocument();
  if (document == nullptr) return recipients;
  std::vector<std::string> seen;
  for (const CCallJournalRecord* record : SelectedRecords()) {
    if (record->number.empty()) continue;
    // Numbers are compared as exact text: selected calls from 0123, 0456 and 0123 give two
    // recipients, while 0123 and +44123 would count as different.
    if (std::find(seen.begin(), seen.end(), record->number) != seen.end()) continue;
    seen.push_back(record->number);
    if (const CContactNumber* entry = document->FindNumber(record->number)) {
      // The entry is copied into the result, so the list of recipients does not depend on the
      // document's own entry afterwards.
      recipients.push_back(*entry);
      continue;
    }
    // This object must be alive while the entry below is constructed. It ends with the loop pass,
    // so the copies made from address-book entries above are outside its scope.
    const ScopedRawNumberEntry raw;
    recipients.emplace_back("", record->number, storage::kComputer, -1, -1);
  }
  return recipients;
}

void CDialList::OnSendNumbersInMessage() {
  CGSMSyncDoc* document = GetDocument();
  if (document == nullptr || host_ == nullptr) return;
  std::string text;
  bool first = true;
  for (const CCallJournalRecord* record : SelectedRecords()) {
    // Every call's text already ends with a line break, so this extra one leaves a blank line
    // between calls: "Office", "0123", a blank line, "0456".
    if (!first) text += "\r\n";
    first = false;
    const std::string name = NameOfNumber(record->number);
    if (!name.empty()) text += name + "\r\n";
    text += record->number + "\r\n";
  }
  // The recipients are left empty because the selected numbers are the content here. When no
  // message comes back, nothing is stored or sent on.
  const std::optional<ComposedMessage> composed = host_->ComposeMessage(ICallListHost::kSms, {}, text);
  if (!composed) return;
  if (document->AddSentMessage(composed->message, composed->recipients)) host_->SynchronizeMessages();
}

void CDialList::DisplayEMSDialog(int kind) {
  CGSMSyncDoc* document = GetDocument();
  if (document == nullptr) return;
  const std::vector<CContactNumber> recipients = Recipients();
  // Multimedia messages go to a separate program through the document, so this branch comes before
  // the host check and works without a host.
  if (kind == 2) {
    std::vector<std::string> numbers;
    for (const CContactNumber& r : recipients) numbers.push_back(r.GetNumber());
    (void)document->StartMMSApp(numbers, programFolder_);
    return;
  }
  if (host_ == nullptr) return;
  try {
    const std::optional<ComposedMessage> composed = host_->ComposeMessage(kind, recipients, {});
    if (!composed) return;
    if (document->AddSentMessage(composed->message, composed->recipients)) host_->SynchronizeMessages();
  } catch (const std::exception&) {
    // Only the EMS kind is handled here; for another kind the bare throw passes the same exception
    // on to the caller.
    if (kind != ICallListHost::kEms) throw;
    nuvgprs::LogTraceRes(trace_, 'E', 1, kEmsErrorTrace, "CDialSendList::DisplayEMSDialog");
    (void)StandardMessageBoxStr(this, nuvedition::GetEditionTexts(), DialText(kEmsErrorText), plat::ui::MB_ICONHAND);
  }
}

void CDialList::ShowContextMenu(const plat::ui::ListHitTestInfo& hit) {
  RegisterDialListMenu();
  plat::ui::Menu loaded;
  if (!loaded.LoadMenu(kContextMenu) || loaded.GetSubMenu(0) == nullptr) return;
  plat::ui::Menu popup;
  // The entries are enabled or greyed in a copy of the submenu, so the loaded template menu keeps
  // its own state.
  popup.CopyFrom(*loaded.GetSubMenu(0));
  const bool any = GetSelectedCount() > 0;
  for (unsigned id : {dialcmd::kDelete, dialcmd::kModify, dialcmd::kSaveNumbers, dialcmd::kCallNumber,
                      dialcmd::kSendMessage, dialcmd::kSendEms, dialcmd::kSendMms, dialcmd::kSendNumbers}) {
    (void)popup.EnableMenuItem(id, plat::ui::MF_BYCOMMAND | (any ? plat::ui::MF_ENABLED : plat::ui::MF_GRAYED));
  }
  (void)hit;
  // The menu opens at the mouse position and not at the place given in hit. The list is its owner,
  // so the chosen command arrives in OnCommand.
  const QPoint cursor = QCursor::pos();
  (void)popup.TrackPopupMenu(plat::ui::TPM_LEFTALIGN | plat::ui::TPM_RIGHTBUTTON, cursor.x(), cursor.y(), this);
}

// True means the command was handled here; other numbers go on to the base class. The menu entry
// and the keyboard command for calling share one handler.
bool CDialList::OnCommand(unsigned id, unsigned code) {
  switch (id) {
    case dialcmd::kDelete: DeleteSelected(); return true;
    case dialcmd::kModify: EditSelected(); return true;
    case dialcmd::kSaveNumbers: OnSaveNumbers(); return true;
    case dialcmd::kCallNumber:
    case dialcmd::kCallNumberKey: OnCallNumber(); return true;
    case dialcmd::kSendNumbers: OnSendNumbersInMessage(); return true;
    case dialcmd::kSendMessage: DisplayEMSDialog(0); return true;
    case dialcmd::kSendEms: DisplayEMSDialog(1); return true;
    case dialcmd::kSendMms: DisplayEMSDialog(2); return true;
    default: return CReportList::OnCommand(id, code);
  }
}

}  // namespace dravinsel
