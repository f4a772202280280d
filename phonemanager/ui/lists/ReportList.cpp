/*
 * Gives the phone manager's lists their shared behaviour: shortening text to a cell, finding the
 * document, and turning notifications and context-menu requests into calls of virtual hooks. The
 * document is looked up through the parent window on each call and is not stored, so the helpers
 * follow whatever document the view returns at that moment. OnNotify and OnContextMenu are the
 * entry points; derived lists act by overriding the hooks these call.
 */
#include "phonemanager/ui/lists/ReportList.h"

#include <QCursor>
#include <QItemSelectionModel>
#include <QTreeView>
#include <algorithm>

#include "phonemanager/data/document/GSMSyncDoc.h"
#include "platform/text/Conversion.h"

namespace dravinsel {
namespace {

constexpr std::string_view kEllipsis = "...";
// As much as the one buffer of 260 characters held, less "..." and its end.
constexpr std::size_t kMaxKept = 256;

// The text's characters as UTF-8 pieces, so that a cut never splits one.
std::vector<std::size_t> CharacterEnds(std::string_view text) {
  std::vector<std::size_t> ends;
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    // The lead byte gives the length; a stray continuation byte counts as one character. For an
    // "a" and a two-byte letter the ends are 1 and 3. The min below keeps a sequence broken off at
    // the end inside the text.
    std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    i = std::min(text.size(), i + length);
    ends.push_back(i);
  }
  return ends;
}

}  // namespace

std::string FitTextToWidth(const plat::ui::DeviceContext& dc, std::string_view text, int width, int margin) {
  if (text.empty() || dc.GetTextExtent(text).cx + margin <= width) return std::string(text);
  const std::vector<std::size_t> ends = CharacterEnds(text);
  std::size_t kept = std::min(ends.size(), kMaxKept);
  const int ellipsis = dc.GetTextExtent(kEllipsis).cx;
  // From one character less than the copy down to one character.
  std::size_t k = kept > 1 ? kept - 1 : 1;
  // Tries ever shorter prefixes, measuring each with the dots and the margin. A text of 300
  // characters starts at 255, one of 10 at 9. At k = 1 the loop ends unmeasured, so a very narrow
  // cell still gets one character and the dots, even if they are too wide.
  for (; k > 1; --k) {
    if (dc.GetTextExtent(text.substr(0, ends[k - 1])).cx + ellipsis + margin <= width) break;
  }
  std::string out(text.substr(0, ends[k - 1]));
  out += kEllipsis;
  return out;
}

CReportList::CReportList() = default;
CReportList::~CReportList() = default;

void CReportList::Fill() { (void)DeleteAllItems(); }

bool CReportList::Create(plat::ui::Window& parent, unsigned style) {
  // The parent's widget must exist already, as the view is created inside it.
  if (parent.widget() == nullptr) return false;
  SetParentWindow(&parent);
  if (!CreateView(parent.widget(), style | plat::ui::LVS_REPORT, 0)) return false;
  ShowWindow(plat::ui::SW_SHOW);
  return true;
}

void CReportList::SelectAll() {
  for (int row = 0; row < GetItemCount(); ++row) (void)SetItemState(row, plat::ui::LVIS_SELECTED, plat::ui::LVIS_SELECTED);
}

void CReportList::OnUpdateSelectionCommand(plat::ui::CmdUI& cmdUI) { cmdUI.Enable(GetSelectedCount() > 0); }

CGSMSyncDoc* CReportList::GetDocument() const {
  // The parent is held as a window, so the cast asks whether the same object is also a document
  // view. A null parent gives null here too.
  const auto* view = dynamic_cast<const IDocumentView*>(GetParent());
  return view != nullptr ? view->GetViewDocument() : nullptr;
}

void CReportList::SetContactsModified(bool modified) {
  if (CGSMSyncDoc* doc = GetDocument()) doc->SetContactsModified(modified);
}

void CReportList::SetMessagesModified(bool modified) {
  if (CGSMSyncDoc* doc = GetDocument()) doc->SetMessagesModified(modified);
}

void CReportList::SetCalendarModified(bool modified) {
  if (CGSMSyncDoc* doc = GetDocument()) doc->SetCalendarModified(modified);
}

void CReportList::TakeUndoSnapshot(bool take) {
  if (CGSMSyncDoc* doc = GetDocument()) doc->TakeUndoSnapshot(take);
}

void CReportList::ClearStateOfSelected(unsigned mask) {
  // The next selected row is found before the current one loses its
  // selection, so clearing does not end the walk early.
  int row = GetNextItem(-1, plat::ui::LVNI_SELECTED);
  while (row >= 0) {
    const int next = GetNextItem(row, plat::ui::LVNI_SELECTED);
    (void)SetItemState(row, 0, mask);
    row = next;
  }
}

// The view keeps the one focused (current) row: asked once, not row by row.
int CReportList::GetFocusedItem() const {
  const auto* view = qobject_cast<QTreeView*>(widget());
  const QItemSelectionModel* selection = view != nullptr ? view->selectionModel() : nullptr;
  if (selection == nullptr) return -1;
  const QModelIndex current = selection->currentIndex();
  // A current row beyond the item count is treated as no focus.
  return current.isValid() && current.row() < GetItemCount() ? current.row() : -1;
}

void CReportList::OnContextMenu(plat::ui::Point screen) {
  auto* view = qobject_cast<QTreeView*>(widget());
  if (view == nullptr) return;
  // The keyboard gives no point, so the mouse position stands in for it.
  if (screen.x == -1 && screen.y == -1) {
    const QPoint cursor = QCursor::pos();
    screen = plat::ui::Point{cursor.x(), cursor.y()};
  }
  // The hit test needs coordinates relative to the viewport, the area that holds the rows.
  const QPoint client = view->viewport()->mapFromGlobal(QPoint(screen.x, screen.y));
  plat::ui::ListHitTestInfo hit;
  hit.pt = plat::ui::Point{client.x(), client.y()};
  (void)SubItemHitTest(hit);
  // Can still be -1 when no row has the focus, so ShowContextMenu overrides must accept a hit
  // without a row.
  if (hit.iItem < 0) hit.iItem = GetFocusedItem();
  if (hit.iSubItem < 0) hit.iSubItem = 0;
  ShowContextMenu(hit);
}

bool CReportList::OnNotify(plat::ui::NotifyHeader& header, plat::LResult& result) {
  // The header is read as a list notification only in the four cases below; other codes go to the
  // base class with the plain header.
  const auto& info = reinterpret_cast<const plat::ui::ListViewNotify&>(header);
  switch (header.code) {
    case plat::ui::LVN_ITEMCHANGED: result = OnItemChanged(info); return true;
    case plat::ui::LVN_COLUMNCLICK: result = OnColumnClick(info); return true;
    case plat::ui::NM_DBLCLK: result = OnDblClk(info); return true;
    case plat::ui::LVN_BEGINDRAG: result = OnBeginDrag(info); return true;
    default: return plat::ui::ReportList::OnNotify(header, result);
  }
}

}  // namespace dravinsel
