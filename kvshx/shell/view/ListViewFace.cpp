/*
 * Implements a report-style list, its column header and its label edit as three window classes.
 * The list's ListState hangs on its window; the header has no state of its own and works on the
 * list's, while the edit keeps a separate EditState. Messages enter at ListProc, which hands
 * painting, mouse, keys and label edits to helpers, and these report to the parent by WM_NOTIFY. A
 * parent may change or destroy the list while it answers, so code that goes on after a
 * notification fetches the state again with StateOf. The classes must be registered before a list
 * is created.
 */
#include "kvshx/shell/view/ListViewFace.h"

#include <algorithm>
#include <memory>

#include "kvshx/shell/window/NSDialog.h"
#include "kvshx/shell/window/NSSurface.h"
#include "kvshx/shell/window/NSWindow.h"
#include "platform/messages/Messages.h"
#include "platform/ui/DeviceContext.h"
#include "platform/ui/Graphics.h"
#include "platform/ui/SystemColors.h"

namespace kvshx {
namespace {

// The size of the text buffers lent to the parent and to WM_GETTEXT, terminator included, so at
// most 259 characters come back through them.
constexpr std::size_t kCellChars = 260;
// The edit control tells the list that the edit ends (wParam 1: keep the text).
constexpr plat::MessageId kEndLabelEdit = 0x7F31;
// The click that starts a label edit on the selected row waits for a double click first.
constexpr std::uintptr_t kClickEditTimer = 0x4C45;
constexpr std::uint32_t kClickEditDelayMs = 500;
// A drag starts when the pointer is more than 4 pixels from the press on either axis. A divider is
// caught from 3 pixels left to 3 pixels right of a column's right edge, a zone 7 pixels wide.
constexpr std::int32_t kDragDistance = 4, kDividerZone = 3, kListMinColumnWidth = 0;
constexpr plat::WParam kListVkEscape = 0x1B, kListVkPrior = 0x21, kListVkNext = 0x22, kListVkEnd = 0x23, kListVkHome = 0x24,
                       kListVkUp = 0x26, kListVkDown = 0x28, kListVkBack = 0x08, kListVkReturn = 0x0D;

// One row with its cells by column. The vectors may be shorter than the list of columns: a missing
// text reads as empty.
struct ListRow {
  std::vector<std::u16string> texts;
  // The row's texts are the parent's (LPSTR_TEXTCALLBACKW) but those it already gave and kept.
  bool textCallback = false;
  // Says by column which texts need no more asking. It counts only while textCallback is set, and
  // a column past its end is not yet known.
  std::vector<bool> known;
  // While set, the parent is asked whenever the image is needed, and image merely holds its last
  // answer.
  bool imageCallback = false;
  int image = -1;
  std::uint32_t state = 0;
  // The parent's own value, handed back in notifications and to the sort's compare function. The
  // list never reads a meaning into it.
  plat::LParam data = 0;
};

struct ListColumn {
  std::u16string text;
  int width = 100;
  int fmt = HDF_LEFT | HDF_STRING;
  int image = 0;
};

// Everything the list and its header know. WM_CREATE makes it and WM_NCDESTROY deletes it, so a
// pointer to it must not be trusted across a message to the parent without asking StateOf again.
struct ListState {
  std::vector<ListColumn> columns;
  std::vector<ListRow> rows;
  // The image lists are borrowed: messages swap the pointers and nothing here deletes them, so
  // they must outlive their use by the list.
  const plat::BitmapList* smallImages = nullptr;
  const plat::BitmapList* normalImages = nullptr;
  const plat::BitmapList* headerImages = nullptr;
  plat::WindowHandle header;
  // 16 unless the list is owner drawn and its parent answers WM_MEASUREITEM with a height above 0.
  std::int32_t rowHeight = 16;
  int topRow = 0;
  // While false, Invalidate does nothing, so a long fill causes no repaint for each row.
  // WM_SETREDRAW repaints once when it goes back to true.
  bool redraw = true;
  ListPoint pointer;
  // The mouse: the row pressed, where, whether it was the single selection then, a drag begun.
  int downRow = -1;
  ListPoint down;
  // Taken before the press changes the selection: a click on a row that was already the single
  // selection may start a label edit, a click that selects it may not.
  bool downOnSelected = false;
  bool dragging = false;
  // The row whose label edit waits for the timer, -1 none. A double click or emptying the list
  // resets it.
  int clickEditRow = -1;
  // The label edit.
  plat::WindowHandle edit;
  int editRow = -1;
  // The header: the divider being dragged (its column), -1 none.
  int trackColumn = -1;
  // Where the pointer was and how wide the column was when the divider was pressed. The new width
  // is worked out from these two, not from the previous move.
  std::int32_t trackStart = 0, trackWidth = 0;
};

// The label edit's text, its caret and the other end of its selection
// (the same place: nothing selected).
struct EditState {
  std::u16string text;
  // The most characters that typing may reach. EM_LIMITTEXT sets it, and a limit of 0 there
  // restores this default.
  std::size_t limit = 0x7FFFFFFE;
  // Both are positions between characters, from 0 to the text's length. The anchor stays where a
  // selection began and the caret moves, so either may be the smaller one.
  std::size_t caret = 0, anchor = 0;
  [[nodiscard]] std::size_t SelectionStart() const { return std::min(caret, anchor); }
  [[nodiscard]] std::size_t SelectionEnd() const { return std::max(caret, anchor); }
  void EraseSelection() {
    const std::size_t from = SelectionStart();
    text.erase(from, SelectionEnd() - from);
    caret = anchor = from;
  }
};

constexpr plat::WParam kEditVkLeft = 0x25, kEditVkRight = 0x27, kEditVkDelete = 0x2E;
constexpr char16_t kEditFace[] = u"MS Sans Serif";
constexpr float kEditPoints = 8;

// A system colour (0x00BBGGRR) as the painter's opaque ARGB.
std::uint32_t EditArgb(plat::ui::Color colour) {
  // Red and blue change places, green stays and the alpha is set to full: 0x00D77538 becomes
  // 0xFF3875D7.
  return 0xFF000000u | ((colour & 0xFFu) << 16) | (colour & 0xFF00u) | ((colour >> 16) & 0xFFu);
}

// Null until WM_CREATE stores the state and again once WM_NCDESTROY clears it, which is how
// callers learn after a notification that the list is gone.
ListState* StateOf(plat::WindowHandle list) {
  return reinterpret_cast<ListState*>(plat::GetWindowUserData(list));
}

std::uint32_t StyleOf(plat::WindowHandle list) { return plat::GetWindowStyleBits(list); }

// The header given as hdr must be the one at the start of record, because it is filled in here
// while the parent receives record. The send waits for the answer, so records on the caller's
// stack are fine, and the parent's answer is returned.
plat::LResult SendNotify(plat::WindowHandle from, plat::ui::NotifyHeader& hdr, int code, void* record) {
  hdr.hwndFrom = from;
  hdr.idFrom = plat::GetDlgCtrlID(from);
  hdr.code = code;
  // A header's notifications go to the list's parent, as the list passes them on.
  plat::WindowHandle to = plat::GetParent(from);
  if (plat::GetClassName(from) == kHeaderClass) to = plat::GetParent(to);
  return plat::SendMessage(to, WM_NOTIFY, hdr.idFrom, reinterpret_cast<plat::LParam>(record));
}

// A change that leaves the bits as they were is not reported, so setting the same state twice
// tells the parent once.
void NotifyChange(plat::WindowHandle list, int row, std::uint32_t oldState, std::uint32_t newState, plat::LParam data) {
  if (oldState == newState) return;
  NMLISTVIEW notify;
  notify.iItem = row;
  notify.uOldState = oldState;
  notify.uNewState = newState;
  notify.uChanged = LVIF_STATE;
  notify.lParam = data;
  (void)SendNotify(list, notify.hdr, LVN_ITEMCHANGED, &notify);
}

void Invalidate(plat::WindowHandle list, const ListState& s) {
  if (s.redraw) NSInvalidateRect(list, nullptr, true);
}

// Sets the bits of `mask` to `state` on one row (row -1: every row).
void SetRowState(plat::WindowHandle list, ListState& s, int row, std::uint32_t state, std::uint32_t mask) {
  const auto apply = [&](int i) {
    if (i >= int(s.rows.size())) return;
    // Bits outside the mask are kept: a selected and focused row given state 0 with mask
    // LVIS_SELECTED loses the selection and keeps the focus.
    const std::uint32_t before = s.rows[std::size_t(i)].state;
    s.rows[std::size_t(i)].state = (before & ~mask) | (state & mask);
    // Only one row holds the focus.
    if ((mask & LVIS_FOCUSED) != 0 && (state & LVIS_FOCUSED) != 0 && row >= 0) {
      // The focus is taken from its former row, and that loss reported, before the gain on row i
      // is reported. The sizes are read again on each turn because the parent may shorten the list
      // in between.
      for (std::size_t j = 0; j < s.rows.size(); ++j)
        if (int(j) != i && (s.rows[j].state & LVIS_FOCUSED) != 0) {
          const std::uint32_t old = s.rows[j].state;
          s.rows[j].state &= ~LVIS_FOCUSED;
          NotifyChange(list, int(j), old, s.rows[j].state, s.rows[j].data);
        }
    }
    // The parent may change the list while it hears of the change.
    if (i < int(s.rows.size())) {
      const ListRow& r = s.rows[std::size_t(i)];
      NotifyChange(list, i, before, r.state, r.data);
    }
  };
  if (row < 0) {
    for (int i = 0; i < int(s.rows.size()); ++i) apply(i);
  } else if (row < int(s.rows.size())) {
    apply(row);
  }
  Invalidate(list, s);
}

bool IsCallbackCell(const ListRow& r, std::size_t column) {
  return r.textCallback && (column >= r.known.size() || !r.known[column]);
}

// Grows both vectors together and marks the cell as known, so the parent is not asked for it again
// until the cell is set back to LPSTR_TEXTCALLBACKW.
void KeepText(ListRow& r, std::size_t column, std::u16string text) {
  if (r.texts.size() <= column) r.texts.resize(column + 1);
  if (r.known.size() <= column) r.known.resize(column + 1, false);
  r.texts[column] = std::move(text);
  r.known[column] = true;
}

// Asks the parent for a cell's text or the row's image (LVN_GETDISPINFOW).
void AskDisplayInfo(plat::WindowHandle list, ListState& s, int row, int column, std::uint32_t mask) {
  // Filled with zeros, so a parent that writes nothing leaves an empty text.
  std::u16string buffer(kCellChars, u'\0');
  NMLVDISPINFOW info;
  info.item.mask = mask;
  info.item.iItem = row;
  info.item.iSubItem = column;
  info.item.pszText = buffer.data();
  info.item.cchTextMax = int(kCellChars);
  info.item.lParam = s.rows[std::size_t(row)].data;
  info.item.iImage = I_IMAGECALLBACK;
  (void)SendNotify(list, info.hdr, LVN_GETDISPINFOW, &info);
  // The answer goes into the state as it is after the notification. If the list or the row has
  // gone meanwhile, the answer is dropped.
  ListState* after = StateOf(list);
  if (after == nullptr || row >= int(after->rows.size())) return;
  ListRow& r = after->rows[std::size_t(row)];
  // With LVIF_DI_SETITEM the parent asks the list to remember the answer. Without it the cell or
  // image is asked for again at its next use.
  const bool keep = (info.item.mask & LVIF_DI_SETITEM) != 0;
  if ((mask & LVIF_TEXT) != 0) {
    std::u16string text;
    if (info.item.pszText != nullptr && info.item.pszText != LPSTR_TEXTCALLBACKW) {
      const char16_t* p = info.item.pszText;
      // The parent may fill the buffer or point pszText at a string of its own. The buffer is read
      // up to 259 characters, leaving its last place for the terminator; a foreign string up to
      // 1040 (260 * 4).
      const std::size_t most = info.item.pszText == buffer.data() ? kCellChars - 1 : kCellChars * 4;
      std::size_t n = 0;
      while (n < most && p[n] != u'\0') ++n;
      text.assign(p, n);
    }
    if (keep) {
      KeepText(r, std::size_t(column), std::move(text));
    } else {
      // The text is stored so that CellText can read it, but the cell is not marked as known, so
      // it stays a callback cell.
      if (r.texts.size() <= std::size_t(column)) r.texts.resize(std::size_t(column) + 1);
      r.texts[std::size_t(column)] = std::move(text);
    }
  }
  if ((mask & LVIF_IMAGE) != 0) {
    r.image = info.item.iImage;
    if (keep) r.imageCallback = false;
  }
}

// Gets a cell's text, asking the parent first if the cell is a callback one. AskDisplayInfo leaves
// its answer in the row, so the text is read from there afterwards. A row or column out of range
// gives an empty text.
std::u16string CellText(plat::WindowHandle list, ListState& s, int row, int column) {
  if (row < 0 || row >= int(s.rows.size()) || column < 0) return {};
  if (IsCallbackCell(s.rows[std::size_t(row)], std::size_t(column))) AskDisplayInfo(list, s, row, column, LVIF_TEXT);
  ListState* after = StateOf(list);
  if (after == nullptr || row >= int(after->rows.size())) return {};
  const ListRow& r = after->rows[std::size_t(row)];
  return std::size_t(column) < r.texts.size() ? r.texts[std::size_t(column)] : std::u16string();
}

// Works like CellText for the row's image. -1 means no icon, also when the row vanished while the
// parent was asked.
int RowImage(plat::WindowHandle list, ListState& s, int row) {
  if (row < 0 || row >= int(s.rows.size())) return -1;
  if (s.rows[std::size_t(row)].imageCallback) AskDisplayInfo(list, s, row, 0, LVIF_IMAGE);
  ListState* after = StateOf(list);
  return after != nullptr && row < int(after->rows.size()) ? after->rows[std::size_t(row)].image : -1;
}

// Called once the row is already out of the list, so the index is its former place and the data
// comes from the caller. This is the parent's chance to free that data.
void TellDeleted(plat::WindowHandle list, int row, plat::LParam data) {
  NMLISTVIEW notify;
  notify.iItem = row;
  notify.lParam = data;
  (void)SendNotify(list, notify.hdr, LVN_DELETEITEM, &notify);
}

// The row and column at a point of the list's client area (-1 none).
void HitTest(const ListState& s, std::int32_t x, std::int32_t y, int& row, int& column) {
  row = -1;
  column = -1;
  if (y < kListHeaderHeight) return;
  // With topRow 3 and rows 16 high, a point 40 pixels below the header gives 3 + 40 / 16 = 5. The
  // lower bound of 1 keeps the division from failing on a height of 0.
  const int at = s.topRow + (y - kListHeaderHeight) / std::max(1, s.rowHeight);
  if (at >= 0 && at < int(s.rows.size())) row = at;
  // The column is sought apart from the row, so a point to the right of the last column can still
  // be on a row with column -1.
  std::int32_t left = 0;
  for (std::size_t c = 0; c < s.columns.size(); ++c) {
    if (x >= left && x < left + s.columns[c].width) {
      column = int(c);
      break;
    }
    left += s.columns[c].width;
  }
}

ListPoint PointOf(plat::LParam lParam) {
  return {plat::ui::PointXOf(lParam), plat::ui::PointYOf(lParam)};
}

// Reports a mouse event with the row and column under the point. The parent also hears of events
// on empty ground, with iItem -1 and no data; a missing column is reported as 0.
plat::LResult NotifyActivate(plat::WindowHandle list, const ListState& s, int code, ListPoint point) {
  NMITEMACTIVATE notify;
  HitTest(s, point.x, point.y, notify.iItem, notify.iSubItem);
  if (notify.iSubItem < 0) notify.iSubItem = 0;
  notify.ptX = point.x;
  notify.ptY = point.y;
  if (notify.iItem >= 0) notify.lParam = s.rows[std::size_t(notify.iItem)].data;
  return SendNotify(list, notify.hdr, code, &notify);
}

// Clears the other rows before selecting this one, so the parent hears of the losses first. With
// row -1 the selection is emptied and the focus stays where it was.
void SelectOnly(plat::WindowHandle list, ListState& s, int row) {
  for (int i = 0; i < int(s.rows.size()); ++i)
    if (i != row) SetRowState(list, s, i, 0, LVIS_SELECTED);
  if (row >= 0 && row < int(s.rows.size()))
    SetRowState(list, s, row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
}

void EnsureVisible(plat::WindowHandle list, ListState& s, int row) {
  if (row < 0 || row >= int(s.rows.size())) return;
  // Counts whole rows below the header, at least one. With 10 visible and topRow 0, asking for row
  // 12 sets topRow to 3, which shows rows 3 to 12. Repainting is left to the caller.
  const int visible = std::max(1, (NSClientRect(list).height() - kListHeaderHeight) / std::max(1, s.rowHeight));
  if (row < s.topRow) s.topRow = row;
  if (row >= s.topRow + visible) s.topRow = row - visible + 1;
}

std::int32_t IconWidth(const ListState& s) {
  return s.smallImages != nullptr && s.smallImages->valid() ? std::int32_t(s.smallImages->width()) : 0;
}

void EndLabelEdit(plat::WindowHandle list, bool keep) {
  ListState* s = StateOf(list);
  if (s == nullptr || !s->edit) return;
  // The edit is taken out of the state before any message is sent, so a nested call, say from a
  // parent that touches the list in its answer, finds no edit and returns.
  const plat::WindowHandle edit = std::exchange(s->edit, {});
  const int row = std::exchange(s->editRow, -1);
  std::u16string text(kCellChars, u'\0');
  const plat::LResult n = plat::SendMessage(edit, plat::WM_GETTEXT, kCellChars, reinterpret_cast<plat::LParam>(text.data()));
  // Cut to the length the control returned; otherwise the buffer's trailing zeros would become
  // part of the label.
  text.resize(std::size_t(std::max<plat::LResult>(n, 0)));
  (void)plat::ShowWindow(edit, false);
  if (row >= 0 && row < int(s->rows.size())) {
    NMLVDISPINFOW info;
    info.item.mask = LVIF_TEXT | LVIF_PARAM;
    info.item.iItem = row;
    // A null text tells the parent that the edit was cancelled. It is notified in both cases, but
    // the new text is kept only if it was to be kept and the parent answers other than 0.
    info.item.pszText = keep ? text.data() : nullptr;
    info.item.cchTextMax = int(text.size() + 1);
    info.item.lParam = s->rows[std::size_t(row)].data;
    const plat::LResult accepted = SendNotify(list, info.hdr, LVN_ENDLABELEDITW, &info);
    ListState* after = StateOf(list);
    if (keep && accepted != 0 && after != nullptr && row < int(after->rows.size()))
      KeepText(after->rows[std::size_t(row)], 0, text);
  }
  (void)plat::DestroyWindow(edit);
  NSSetFocus(list);
  if (ListState* after = StateOf(list)) Invalidate(list, *after);
}

// Puts an edit control over the row's first cell and returns its handle, or 0 if the row does not
// exist, the window cannot be made or the parent refuses.
plat::LResult BeginLabelEdit(plat::WindowHandle list, ListState& s, int row) {
  if (row < 0 || row >= int(s.rows.size())) return 0;
  // An edit still open is finished first, keeping its text. That notifies the parent, so the state
  // and the row are checked anew.
  EndLabelEdit(list, true);
  ListState* now = StateOf(list);
  if (now == nullptr || row >= int(now->rows.size())) return 0;
  EnsureVisible(list, *now, row);
  const plat::WindowRect rect = ListViewRowRect(list, row);
  const std::int32_t left = IconWidth(*now);
  plat::CreateStruct create;
  create.className = kListEditClass;
  create.parent = list;
  create.style = plat::WS_CHILD | plat::WS_VISIBLE;
  create.x = left;
  create.y = rect.top;
  // The first column's width less the icon, at least 40: a column of 100 with a 16 pixel icon
  // gives 84, one of 50 gives 40 and not 34.
  create.width = std::max<std::int32_t>(40, (now->columns.empty() ? 100 : now->columns[0].width) - left);
  create.height = rect.height();
  const plat::WindowHandle edit = plat::CreateWindowEx(create);
  if (!edit) return 0;
  std::u16string text = CellText(list, *now, row, 0);
  (void)plat::SendMessage(edit, plat::WM_SETTEXT, 0, reinterpret_cast<plat::LParam>(text.c_str()));
  // Reading the cell may have asked the parent, so the list may have changed. The new control is
  // not yet in the state and has to be destroyed here.
  now = StateOf(list);
  if (now == nullptr || row >= int(now->rows.size())) {
    (void)plat::DestroyWindow(edit);
    return 0;
  }
  // Recorded before the parent is notified, so that LVM_GETEDITCONTROL already finds the control
  // while the parent handles LVN_BEGINLABELEDITW.
  now->edit = edit;
  now->editRow = row;
  NMLVDISPINFOW info;
  info.item.mask = LVIF_TEXT | LVIF_PARAM;
  info.item.iItem = row;
  info.item.pszText = text.data();
  info.item.cchTextMax = int(text.size() + 1);
  info.item.lParam = now->rows[std::size_t(row)].data;
  // An answer other than 0 refuses the edit. The state is cleared only if it still names this
  // control, since the parent may have ended the edit or begun another.
  if (SendNotify(list, info.hdr, LVN_BEGINLABELEDITW, &info) != 0) {
    if (ListState* after = StateOf(list); after != nullptr && after->edit == edit) {
      after->edit = {};
      after->editRow = -1;
    }
    (void)plat::DestroyWindow(edit);
    return 0;
  }
  NSSetFocus(edit);
  NSInvalidateRect(list, nullptr, true);
  return plat::LResult(edit.value);
}

void PaintHeader(plat::ui::Graphics& g, const ListState& s, std::int32_t width, std::uint32_t textColour) {
  g.FillRectangle(0xFFE8E8E8u, {0, 0, float(width), float(kListHeaderHeight)});
  plat::ui::StringFormat cell;
  cell.vertical = plat::ui::StringAlignment::Center;
  cell.noWrap = true;
  cell.ellipsis = true;
  float x = 0;
  for (const ListColumn& c : s.columns) {
    // The text has a margin of 4 pixels on each side, and a mark takes its width and 3 more from
    // its own side. In a column 100 wide at x 0, a 16 pixel mark on the right is drawn at 80 and
    // the text ends at 77.
    float textLeft = x + 4, textRight = x + float(c.width) - 4;
    const plat::Bitmap* mark = nullptr;
    if ((c.fmt & HDF_IMAGE) != 0 && s.headerImages != nullptr) mark = s.headerImages->Image(c.image);
    if (mark != nullptr) {
      const float w = float(mark->Width()), h = float(mark->Height());
      const float top = (float(kListHeaderHeight) - h) / 2;
      if ((c.fmt & HDF_BITMAP_ON_RIGHT) != 0) {
        g.DrawImage(*mark, {textRight - w, top, w, h});
        textRight -= w + 3;
      } else {
        g.DrawImage(*mark, {textLeft, top, w, h});
        textLeft += w + 3;
      }
    }
    // The low two bits of fmt hold the alignment. A value other than right is drawn from the left.
    cell.horizontal = (c.fmt & 0x3) == HDF_RIGHT ? plat::ui::StringAlignment::Far : plat::ui::StringAlignment::Near;
    g.DrawString(c.text, u"MS Sans Serif", 8, 0, textColour,
                 {textLeft, 0, std::max(0.0f, textRight - textLeft), float(kListHeaderHeight)}, cell);
    g.FillRectangle(0xFFB0B0B0u, {x + float(c.width) - 1, 2, 1, float(kListHeaderHeight - 4)});
    x += float(c.width);
  }
}

void PaintList(plat::WindowHandle list, ListState& s) {
  plat::ui::DeviceContext* dc = NSBeginPaint(list);
  if (dc == nullptr) return;
  const plat::WindowRect client = NSClientRect(list);
  const bool enabled = plat::IsWindowEnabled(list);
  plat::ui::Graphics g(dc->painter());
  g.FillRectangle(enabled ? 0xFFFFFFFFu : 0xFFF0F0F0u, {0, 0, float(client.width()), float(client.height())});
  const std::uint32_t textColour = enabled ? 0xFF000000u : 0xFF808080u;
  PaintHeader(g, s, client.width(), textColour);
  plat::ui::StringFormat cell;
  cell.vertical = plat::ui::StringAlignment::Center;
  cell.noWrap = true;
  cell.ellipsis = true;
  const bool ownerDrawn = (StyleOf(list) & LVS_OWNERDRAWFIXED) != 0;
  // Starts at the first row shown and stops at the first one below the window, so callback cells
  // of rows out of view are not asked for.
  for (int i = s.topRow; i < int(s.rows.size()); ++i) {
    const plat::WindowRect rect = ListViewRowRect(list, i);
    if (rect.top >= client.height()) break;
    if (ownerDrawn) {
      const ListRow& r = s.rows[std::size_t(i)];
      DRAWITEMSTRUCT draw;
      draw.CtlID = plat::GetDlgCtrlID(list);
      draw.itemID = i;
      draw.itemState = ((r.state & LVIS_SELECTED) != 0 ? ODS_SELECTED : 0) |
                       ((r.state & LVIS_FOCUSED) != 0 ? ODS_FOCUS : 0) | (enabled ? 0 : ODS_DISABLED);
      draw.hwndItem = list;
      draw.hDC = dc;
      draw.rcItem = rect;
      draw.itemData = r.data;
      // A parent that draws no row (answers 0) leaves it to the list.
      if (plat::SendMessage(plat::GetParent(list), WM_DRAWITEM, draw.CtlID, reinterpret_cast<plat::LParam>(&draw)) != 0)
        continue;
    }
    const int image = RowImage(list, s, i);
    // Asking for the image runs the parent's code, which may have removed rows, so the index is
    // checked again before the row's state is read.
    if (i >= int(s.rows.size())) break;
    const std::uint32_t state = s.rows[std::size_t(i)].state;
    if ((state & LVIS_SELECTED) != 0)
      g.FillRectangle(enabled ? 0xFF3875D7u : 0xFFC0C0C0u,
                      {0, float(rect.top), float(rect.width()), float(rect.height())});
    // White text goes with the blue bar of an enabled list. A disabled list paints a grey bar and
    // keeps the grey text.
    const std::uint32_t rowColour = (state & LVIS_SELECTED) != 0 && enabled ? 0xFFFFFFFFu : textColour;
    float cx = 0;
    for (std::size_t c = 0; c < s.columns.size(); ++c) {
      float textX = cx + 4;
      if (c == 0 && s.smallImages != nullptr && image >= 0 && image < s.smallImages->Count()) {
        if (const plat::Bitmap* icon = s.smallImages->Image(image))
          g.DrawImage(*icon, {cx + 2, float(rect.top), float(s.rowHeight), float(s.rowHeight)});
        // The icon is scaled to a square as high as the row, and the text moves past it by that
        // width and 2 more.
        textX += float(s.rowHeight) + 2;
      }
      const std::u16string text = CellText(list, s, i, int(c));
      cell.horizontal =
          (s.columns[c].fmt & 0x3) == HDF_RIGHT ? plat::ui::StringAlignment::Far : plat::ui::StringAlignment::Near;
      g.DrawString(text, u"MS Sans Serif", 8, 0, rowColour,
                   {textX, float(rect.top), float(s.columns[c].width) - (textX - cx) - 4, float(rect.height())}, cell);
      cx += float(s.columns[c].width);
    }
  }
}

// --- the header -------------------------------------------------------------------

// The divider near x (the column it ends), -1 none.
int DividerAt(const ListState& s, std::int32_t x) {
  // The first match wins. Columns of 100 and 50 have their edges at 100 and 150, so x from 97 to
  // 103 gives column 0 and from 147 to 153 column 1.
  std::int32_t right = 0;
  for (std::size_t c = 0; c < s.columns.size(); ++c) {
    right += s.columns[c].width;
    if (x >= right - kDividerZone && x <= right + kDividerZone) return int(c);
  }
  return -1;
}

// A column includes its left edge and not its right: with widths 100 and 50, x 100 belongs to
// column 1.
int HeaderColumnAt(const ListState& s, std::int32_t x) {
  std::int32_t left = 0;
  for (std::size_t c = 0; c < s.columns.size(); ++c) {
    if (x >= left && x < left + s.columns[c].width) return int(c);
    left += s.columns[c].width;
  }
  return -1;
}

// Passes the column's current width along, so a drag must have stored its result before this is
// called.
void NotifyHeader(plat::WindowHandle header, int code, int column, const ListColumn& c) {
  HDITEMW item;
  item.mask = HDI_WIDTH;
  item.cxy = c.width;
  NMHEADERW notify;
  notify.iItem = column;
  notify.pitem = &item;
  (void)SendNotify(header, notify.hdr, code, &notify);
}

plat::LResult HeaderProc(plat::WindowHandle hWnd, plat::MessageId message, plat::WParam wParam, plat::LParam lParam) {
  const plat::WindowHandle list = plat::GetParent(hWnd);
  // The header borrows the state of the list it sits in. Without a list or its state the messages
  // fall through to the default handling.
  ListState* s = list ? StateOf(list) : nullptr;
  if (s == nullptr) return plat::DefWindowProc(hWnd, message, wParam, lParam);
  switch (message) {
    // The header's texts and marks are painted by the list under it.
    case plat::WM_PAINT: return 0;
    case HDM_SETIMAGELIST:
      return reinterpret_cast<plat::LResult>(
          std::exchange(s->headerImages, reinterpret_cast<const plat::BitmapList*>(lParam)));
    case HDM_GETITEMCOUNT: return plat::LResult(s->columns.size());
    case HDM_GETITEMW:
    case HDM_SETITEMW: {
      auto* item = reinterpret_cast<HDITEMW*>(lParam);
      if (item == nullptr || wParam >= s->columns.size()) return 0;
      ListColumn& c = s->columns[wParam];
      if (message == HDM_GETITEMW) {
        if ((item->mask & HDI_WIDTH) != 0) item->cxy = c.width;
        if ((item->mask & HDI_FORMAT) != 0) item->fmt = c.fmt;
        if ((item->mask & HDI_IMAGE) != 0) item->iImage = c.image;
        if ((item->mask & HDI_TEXT) != 0 && item->pszText != nullptr && item->cchTextMax > 0) {
          // cchTextMax counts the terminator, so one place is held back for it and a longer text
          // is cut.
          const std::size_t n = std::min<std::size_t>(c.text.size(), std::size_t(item->cchTextMax - 1));
          std::copy_n(c.text.begin(), n, item->pszText);
          item->pszText[n] = u'\0';
        }
        return 1;
      }
      if ((item->mask & HDI_WIDTH) != 0) c.width = std::max(kListMinColumnWidth, item->cxy);
      if ((item->mask & HDI_FORMAT) != 0) c.fmt = item->fmt;
      if ((item->mask & HDI_IMAGE) != 0) c.image = item->iImage;
      if ((item->mask & HDI_TEXT) != 0) c.text = item->pszText != nullptr ? item->pszText : u"";
      Invalidate(list, *s);
      return 1;
    }
    case plat::WM_LBUTTONDOWN: {
      if (!plat::IsWindowEnabled(list)) return 0;
      const ListPoint p = PointOf(lParam);
      // The divider is tried before the column: a press close to an edge resizes, and only a press
      // elsewhere counts as a column click.
      s->trackColumn = DividerAt(*s, p.x);
      if (s->trackColumn >= 0) {
        s->trackStart = p.x;
        s->trackWidth = s->columns[std::size_t(s->trackColumn)].width;
        (void)plat::SetCapture(hWnd);
        return 0;
      }
      const int column = HeaderColumnAt(*s, p.x);
      if (column < 0) return 0;
      NMLISTVIEW notify;
      notify.iItem = -1;
      notify.iSubItem = column;
      (void)SendNotify(list, notify.hdr, LVN_COLUMNCLICK, &notify);
      return 0;
    }
    case plat::WM_MOUSEMOVE:
      if (s->trackColumn >= 0 && s->trackColumn < int(s->columns.size())) {
        // A column of 100 pressed at x 98 and dragged to x 130 becomes 100 + 130 - 98 = 132.
        // Dragging far to the left stops at 0.
        s->columns[std::size_t(s->trackColumn)].width =
            std::max(kListMinColumnWidth, s->trackWidth + PointOf(lParam).x - s->trackStart);
        Invalidate(list, *s);
      }
      return 0;
    case plat::WM_LBUTTONUP: {
      // Ends the drag before the parent hears of it. A release that ends no drag, such as the one
      // after a column click, sends nothing.
      const int column = std::exchange(s->trackColumn, -1);
      if (column < 0 || column >= int(s->columns.size())) return 0;
      (void)plat::ReleaseCapture();
      NotifyHeader(hWnd, HDN_ENDTRACKW, column, s->columns[std::size_t(column)]);
      return 0;
    }
    case plat::WM_LBUTTONDBLCLK: {
      const int column = DividerAt(*s, PointOf(lParam).x);
      if (column >= 0) NotifyHeader(hWnd, HDN_DIVIDERDBLCLICKW, column, s->columns[std::size_t(column)]);
      return 0;
    }
    default: break;
  }
  return plat::DefWindowProc(hWnd, message, wParam, lParam);
}

// --- the label edit's control -----------------------------------------------------

plat::LResult EditProc(plat::WindowHandle hWnd, plat::MessageId message, plat::WParam wParam, plat::LParam lParam) {
  // Null until WM_CREATE stores it, so creation and destruction are handled before the check for
  // null below.
  auto* e = reinterpret_cast<EditState*>(plat::GetWindowUserData(hWnd));
  switch (message) {
    case plat::WM_CREATE:
      (void)plat::SetWindowUserData(hWnd, reinterpret_cast<plat::LParam>(new EditState));
      return 0;
    case plat::WM_NCDESTROY:
      delete e;
      (void)plat::SetWindowUserData(hWnd, 0);
      return plat::DefWindowProc(hWnd, message, wParam, lParam);
    default: break;
  }
  if (e == nullptr) return plat::DefWindowProc(hWnd, message, wParam, lParam);
  switch (message) {
    case plat::WM_SETTEXT:
      e->text = lParam != 0 ? reinterpret_cast<const char16_t*>(lParam) : u"";
      // The whole name selected, as a label edit starts: typing replaces it.
      e->anchor = 0;
      e->caret = e->text.size();
      NSInvalidateRect(hWnd, nullptr, true);
      return 1;
    case plat::WM_GETTEXT: {
      auto* out = reinterpret_cast<char16_t*>(lParam);
      if (out == nullptr || wParam == 0) return 0;
      // The size in wParam includes the terminator; the number returned does not. EndLabelEdit
      // relies on that number to trim its buffer.
      const std::size_t n = std::min<std::size_t>(e->text.size(), std::size_t(wParam) - 1);
      std::copy_n(e->text.begin(), n, out);
      out[n] = u'\0';
      return plat::LResult(n);
    }
    case WM_GETTEXTLENGTH: return plat::LResult(e->text.size());
    case EM_LIMITTEXT:
      e->limit = wParam == 0 ? 0x7FFFFFFE : std::size_t(wParam);
      if (e->text.size() > e->limit) e->text.resize(e->limit);
      // The caret and the anchor are drawn back into the shortened text, or later inserts and
      // erases would use places past its end.
      e->caret = std::min(e->caret, e->text.size());
      e->anchor = std::min(e->anchor, e->text.size());
      return 0;
    case WM_NS_GETDLGCODE: return NS_DLGC_HASSETSEL | NS_DLGC_WANTCHARS;
    case EM_GETSEL: {
      const auto start = std::uint32_t(e->SelectionStart()), end = std::uint32_t(e->SelectionEnd());
      if (wParam != 0) *reinterpret_cast<std::uint32_t*>(wParam) = start;
      if (lParam != 0) *reinterpret_cast<std::uint32_t*>(lParam) = end;
      // The answer packs both ends into 16 bits each, capped at 0xFFFF: a selection from 2 to 5
      // gives 0x00050002. The pointers receive the full values.
      return plat::LResult((std::min<std::uint32_t>(start, 0xFFFF)) | (std::min<std::uint32_t>(end, 0xFFFF) << 16));
    }
    case plat::WM_CHAR: {
      const auto c = char16_t(wParam);
      if (c == kListVkBack) {
        if (e->caret != e->anchor) {
          e->EraseSelection();
        } else if (e->caret > 0) {
          e->text.erase(--e->caret, 1);
          e->anchor = e->caret;
        }
      } else if (c >= 0x20 && c != 0x7F) {
        // The limit applies to what remains once the selection is replaced. With limit 5 and
        // "Photo" fully selected, 0 characters remain and the key is taken; with nothing selected
        // 5 remain and it is refused. A refused key leaves the text and selection alone.
        const std::size_t kept = e->text.size() - (e->SelectionEnd() - e->SelectionStart());
        if (kept < e->limit) {
          e->EraseSelection();
          e->text.insert(e->caret, 1, c);
          e->anchor = ++e->caret;
        }
      }
      NSInvalidateRect(hWnd, nullptr, true);
      return 0;
    }
    case plat::WM_KEYDOWN: {
      // The end is posted, not sent, because EndLabelEdit destroys this control, and that must not
      // happen while its own procedure is still running.
      if (wParam == kListVkReturn || wParam == kListVkEscape) {
        (void)plat::PostMessage(plat::GetParent(hWnd), kEndLabelEdit, wParam == kListVkReturn ? 1 : 0, 0);
        return 0;
      }
      const NSKeyModifiers keys = NSAsyncKeyState();
      // Ctrl+A selects the whole name; the arrows, Home and End move the
      // caret (Shift: the selection with it); Delete takes the selection or
      // the character after the caret.
      if (keys.ctrl && wParam == 'A') {
        e->anchor = 0;
        e->caret = e->text.size();
      } else if (wParam == kEditVkLeft || wParam == kEditVkRight || wParam == kListVkHome || wParam == kListVkEnd) {
        // Without Shift, an arrow on a selection goes to that end of it and not one character on:
        // with "Photo" selected, Left gives 0 and Right gives 5. With Shift the anchor stays and
        // the selection grows or shrinks.
        std::size_t to = e->caret;
        if (wParam == kListVkHome) to = 0;
        else if (wParam == kListVkEnd) to = e->text.size();
        else if (!keys.shift && e->caret != e->anchor)
          to = wParam == kEditVkLeft ? e->SelectionStart() : e->SelectionEnd();
        else if (wParam == kEditVkLeft) to = e->caret > 0 ? e->caret - 1 : 0;
        else to = std::min(e->caret + 1, e->text.size());
        e->caret = to;
        if (!keys.shift) e->anchor = to;
      } else if (wParam == kEditVkDelete) {
        if (e->caret != e->anchor) e->EraseSelection();
        else if (e->caret < e->text.size()) e->text.erase(e->caret, 1);
      } else {
        return 0;
      }
      NSInvalidateRect(hWnd, nullptr, true);
      return 0;
    }
    case plat::WM_PAINT: {
      plat::ui::DeviceContext* dc = NSBeginPaint(hWnd);
      if (dc == nullptr) return 0;
      const plat::WindowRect client = NSClientRect(hWnd);
      plat::ui::Graphics g(dc->painter());
      // A black fill with a white one inside it, one pixel smaller on each side, leaves the frame.
      g.FillRectangle(0xFF000000u, {0, 0, float(client.width()), float(client.height())});
      g.FillRectangle(0xFFFFFFFFu, {1, 1, float(client.width() - 2), float(client.height() - 2)});
      plat::ui::StringFormat format;
      format.vertical = plat::ui::StringAlignment::Center;
      format.noWrap = true;
      const std::u16string_view text = e->text;
      const std::size_t from = e->SelectionStart(), to = e->SelectionEnd();
      const float left = 3, height = float(client.height()), room = float(client.width() - 4);
      // Measures in the font used for drawing, so that the three pieces of text and the caret meet
      // where they should.
      const auto widthOf = [](std::u16string_view part) { return plat::ui::TextWidth(part, kEditFace, kEditPoints, 0); };
      // Before the selection, the selection in the highlight colours, after it.
      const float start = left + widthOf(text.substr(0, from));
      const float end = start + widthOf(text.substr(from, to - from));
      g.DrawString(text.substr(0, from), kEditFace, kEditPoints, 0, 0xFF000000u, {left, 0, room, height}, format);
      if (to > from) {
        g.FillRectangle(EditArgb(plat::ui::GetSysColor(plat::ui::COLOR_HIGHLIGHT)),
                        {start, 2, end - start, height - 4});
        g.DrawString(text.substr(from, to - from), kEditFace, kEditPoints, 0,
                     EditArgb(plat::ui::GetSysColor(plat::ui::COLOR_HIGHLIGHTTEXT)),
                     {start, 0, room - (start - left), height}, format);
      }
      g.DrawString(text.substr(to), kEditFace, kEditPoints, 0, 0xFF000000u, {end, 0, room - (end - left), height}, format);
      const float caret = left + widthOf(text.substr(0, e->caret));
      g.FillRectangle(0xFF000000u, {caret, 3, 1, height - 6});
      return 0;
    }
    default: break;
  }
  return plat::DefWindowProc(hWnd, message, wParam, lParam);
}

// --- the list ---------------------------------------------------------------------

plat::LResult ListMouse(plat::WindowHandle hWnd, ListState& s, plat::MessageId message, plat::LParam lParam) {
  if (!plat::IsWindowEnabled(hWnd)) return 0;
  const ListPoint p = PointOf(lParam);
  // Stored before any notification goes out, so a parent can ask ListViewPointer for the place
  // while it handles one.
  s.pointer = p;
  int row = -1, column = -1;
  HitTest(s, p.x, p.y, row, column);
  switch (message) {
    case plat::WM_LBUTTONDOWN: {
      if (s.edit) EndLabelEdit(hWnd, true);
      if (p.y < kListHeaderHeight) return 0;
      // NM_SETFOCUS is sent only when the press brings the focus here, not for further presses in
      // a list that has it.
      if (NSGetFocus() != hWnd) {
        NSSetFocus(hWnd);
        plat::ui::NotifyHeader hdr;
        (void)SendNotify(hWnd, hdr, NM_SETFOCUS, &hdr);
      }
      ListState* now = StateOf(hWnd);
      if (now == nullptr) return 0;
      now->downRow = row;
      now->down = p;
      now->dragging = false;
      // Must come before SelectOnly below, which would make the pressed row the single selection
      // in any case.
      now->downOnSelected = row >= 0 && (now->rows[std::size_t(row)].state & LVIS_SELECTED) != 0 &&
                            std::count_if(now->rows.begin(), now->rows.end(), [](const ListRow& r) {
                              return (r.state & LVIS_SELECTED) != 0;
                            }) == 1;
      (void)plat::SetCapture(hWnd);
      SelectOnly(hWnd, *now, row);
      return 0;
    }
    case plat::WM_MOUSEMOVE:
      if (s.downRow >= 0 && !s.dragging && plat::GetCapture() == hWnd &&
          std::max(std::abs(p.x - s.down.x), std::abs(p.y - s.down.y)) > kDragDistance) {
        // The flag is set and the capture released before the parent is told, since it may run its
        // whole drag inside the notification. The point sent is that of the press, so the row
        // reported is the one picked up.
        s.dragging = true;
        (void)plat::ReleaseCapture();
        (void)NotifyActivate(hWnd, s, LVN_BEGINDRAG, s.down);
      }
      return 0;
    case plat::WM_LBUTTONUP: {
      // Without the capture the press was not made here or has been taken over, so the release is
      // no click. The release after a drag is none either.
      const bool pressed = plat::GetCapture() == hWnd;
      if (pressed) (void)plat::ReleaseCapture();
      if (s.dragging || !pressed) return 0;
      // Worked out before NM_CLICK, whose handler may change the selection. The edit itself waits
      // 500 ms on the timer, so that a double click can still cancel it.
      const bool editByClick = (StyleOf(hWnd) & LVS_EDITLABELS) != 0 && s.downOnSelected && row == s.downRow;
      (void)NotifyActivate(hWnd, s, NM_CLICK, p);
      ListState* now = StateOf(hWnd);
      if (editByClick && now != nullptr) {
        now->clickEditRow = row;
        (void)plat::SetTimer(hWnd, kClickEditTimer, kClickEditDelayMs);
      }
      return 0;
    }
    case plat::WM_LBUTTONDBLCLK:
      s.clickEditRow = -1;
      (void)plat::KillTimer(hWnd, kClickEditTimer);
      (void)NotifyActivate(hWnd, s, NM_DBLCLK, p);
      return 0;
    case plat::WM_RBUTTONDOWN:
      if (s.edit) EndLabelEdit(hWnd, true);
      // A right press on a row that is already selected leaves the selection alone, so a menu can
      // apply to several rows.
      if (ListState* now = StateOf(hWnd); now != nullptr && row >= 0 &&
                                          (now->rows[std::size_t(row)].state & LVIS_SELECTED) == 0)
        SelectOnly(hWnd, *now, row);
      return 0;
    case plat::WM_RBUTTONUP: (void)NotifyActivate(hWnd, s, NM_RCLICK, p); return 0;
    default: return 0;
  }
}

plat::LResult ListKey(plat::WindowHandle hWnd, ListState& s, plat::WParam key) {
  NMLVKEYDOWN notify;
  notify.wVKey = std::uint16_t(key);
  notify.hdr.hwndFrom = hWnd;
  notify.hdr.idFrom = plat::GetDlgCtrlID(hWnd);
  notify.hdr.code = LVN_KEYDOWN;
  // The parent sees the key first, and an answer other than 0 takes it away from the list.
  if (plat::SendMessage(plat::GetParent(hWnd), WM_NOTIFY, notify.hdr.idFrom, reinterpret_cast<plat::LParam>(&notify)) != 0)
    return 0;
  ListState* now = StateOf(hWnd);
  if (now == nullptr) return 0;
  if (key == kListVkReturn) {
    plat::ui::NotifyHeader hdr;
    (void)SendNotify(hWnd, hdr, NM_RETURN, &hdr);
    return 0;
  }
  const int count = int(now->rows.size());
  if (count == 0) return 0;
  // Stays -1 when no row has the focus; Down then gives row 0, and so does Up because of its lower
  // bound.
  int focused = -1;
  for (int i = 0; i < count; ++i)
    if ((now->rows[std::size_t(i)].state & LVIS_FOCUSED) != 0) focused = i;
  // One row less than fits, at least 1: with 10 visible rows a page moves by 9, so one row of the
  // old page stays in view.
  const int page = std::max(1, (NSClientRect(hWnd).height() - kListHeaderHeight) / std::max(1, now->rowHeight) - 1);
  int target = -1;
  switch (key) {
    case kListVkUp: target = std::max(0, focused - 1); break;
    case kListVkDown: target = std::min(count - 1, focused + 1); break;
    case kListVkHome: target = 0; break;
    case kListVkEnd: target = count - 1; break;
    case kListVkPrior: target = std::max(0, focused - page); break;
    case kListVkNext: target = std::min(count - 1, focused + page); break;
    default: return 0;
  }
  SelectOnly(hWnd, *now, target);
  if (ListState* after = StateOf(hWnd)) EnsureVisible(hWnd, *after, target);
  return 0;
}

plat::LResult ListProc(plat::WindowHandle hWnd, plat::MessageId message, plat::WParam wParam, plat::LParam lParam) {
  ListState* s = StateOf(hWnd);
  switch (message) {
    case plat::WM_CREATE: {
      auto state = std::make_unique<ListState>();
      plat::CreateStruct header;
      header.className = kHeaderClass;
      header.parent = hWnd;
      header.style = plat::WS_CHILD | plat::WS_VISIBLE;
      header.width = 4000;
      header.height = kListHeaderHeight;
      (void)plat::SetWindowUserData(hWnd, reinterpret_cast<plat::LParam>(state.get()));
      // From here on the window owns the state. It was stored before the header is created,
      // because the header's procedure looks it up through its parent.
      ListState* made = state.release();
      made->header = plat::CreateWindowEx(header);
      MEASUREITEMSTRUCT measure;
      measure.CtlID = plat::GetDlgCtrlID(hWnd);
      if ((StyleOf(hWnd) & LVS_OWNERDRAWFIXED) != 0 &&
          plat::SendMessage(plat::GetParent(hWnd), WM_MEASUREITEM, measure.CtlID,
                            reinterpret_cast<plat::LParam>(&measure)) != 0 &&
          measure.itemHeight > 0)
        made->rowHeight = std::int32_t(measure.itemHeight);
      return 0;
    }
    case plat::WM_DESTROY:
      // The rows' data is the parent's to free.
      if (s != nullptr) {
        (void)plat::KillTimer(hWnd, kClickEditTimer);
        // The rows are moved out before the parent is told, so a parent that queries the list from
        // its handler finds it empty and not half deleted.
        std::vector<ListRow> rows = std::move(s->rows);
        s->rows.clear();
        for (std::size_t i = 0; i < rows.size(); ++i) TellDeleted(hWnd, int(i), rows[i].data);
      }
      return plat::DefWindowProc(hWnd, message, wParam, lParam);
    case plat::WM_NCDESTROY:
      // Freed with the window's last message, so the notifications sent during WM_DESTROY still
      // find a state.
      delete s;
      (void)plat::SetWindowUserData(hWnd, 0);
      return plat::DefWindowProc(hWnd, message, wParam, lParam);
    default: break;
  }
  if (s == nullptr) return plat::DefWindowProc(hWnd, message, wParam, lParam);
  switch (message) {
    case plat::WM_PAINT: PaintList(hWnd, *s); return 0;
    // Painting fills the whole client area, so erasing first would only cause flicker.
    case plat::WM_ERASEBKGND: return 1;
    case WM_SETREDRAW:
      s->redraw = wParam != 0;
      if (s->redraw) NSInvalidateRect(hWnd, nullptr, true);
      return 0;
    case CCM_SETUNICODEFORMAT: return 0;
    case LVM_GETHEADER: return plat::LResult(s->header.value);
    case LVM_SETIMAGELIST: {
      const plat::BitmapList* given = reinterpret_cast<const plat::BitmapList*>(lParam);
      if (wParam == LVSIL_SMALL) return reinterpret_cast<plat::LResult>(std::exchange(s->smallImages, given));
      if (wParam == LVSIL_NORMAL) return reinterpret_cast<plat::LResult>(std::exchange(s->normalImages, given));
      return 0;
    }
    case LVM_GETIMAGELIST:
      return reinterpret_cast<plat::LResult>(wParam == LVSIL_SMALL    ? s->smallImages
                                             : wParam == LVSIL_NORMAL ? s->normalImages
                                                                      : nullptr);
    case LVM_GETITEMCOUNT: return plat::LResult(s->rows.size());
    case LVM_GETSELECTEDCOUNT:
      return std::count_if(s->rows.begin(), s->rows.end(), [](const ListRow& r) { return (r.state & LVIS_SELECTED) != 0; });
    case LVM_INSERTCOLUMNW: {
      const auto* column = reinterpret_cast<const LVCOLUMNW*>(lParam);
      if (column == nullptr) return -1;
      // A position past the end appends, and -1 does too, since it becomes the largest unsigned
      // value.
      const std::size_t at = std::min<std::size_t>(std::size_t(wParam), s->columns.size());
      ListColumn c;
      c.text = column->pszText != nullptr ? column->pszText : u"";
      c.width = column->cx;
      if ((column->mask & LVCF_FMT) != 0) c.fmt = (column->fmt & 0x3) | HDF_STRING;
      s->columns.insert(s->columns.begin() + std::ptrdiff_t(at), std::move(c));
      Invalidate(hWnd, *s);
      return plat::LResult(at);
    }
    case LVM_SETCOLUMNW:
    case LVM_GETCOLUMNW: {
      auto* column = reinterpret_cast<LVCOLUMNW*>(lParam);
      if (column == nullptr || wParam >= s->columns.size()) return 0;
      ListColumn& c = s->columns[wParam];
      if (message == LVM_GETCOLUMNW) {
        if ((column->mask & LVCF_FMT) != 0) column->fmt = c.fmt & 0x3;
        if ((column->mask & LVCF_WIDTH) != 0) column->cx = c.width;
        return 1;
      }
      if ((column->mask & LVCF_TEXT) != 0) c.text = column->pszText != nullptr ? column->pszText : u"";
      if ((column->mask & LVCF_WIDTH) != 0) c.width = column->cx;
      // Replaces the alignment bits alone, so an image mark set through the header survives a
      // change of alignment.
      if ((column->mask & LVCF_FMT) != 0) c.fmt = (c.fmt & ~0x3) | (column->fmt & 0x3);
      Invalidate(hWnd, *s);
      return 1;
    }
    case LVM_GETCOLUMNWIDTH:
      return wParam < s->columns.size() ? s->columns[wParam].width : 0;
    case LVM_SETCOLUMNWIDTH:
      if (wParam >= s->columns.size()) return 0;
      s->columns[wParam].width = int(lParam);
      Invalidate(hWnd, *s);
      return 1;
    case LVM_INSERTITEMW: {
      const auto* item = reinterpret_cast<const LVITEMW*>(lParam);
      if (item == nullptr || item->iSubItem != 0) return -1;
      ListRow row;
      // No cell is marked as known, so the callback holds for the row's other columns as well
      // until they are given texts.
      if ((item->mask & LVIF_TEXT) != 0 && item->pszText == LPSTR_TEXTCALLBACKW) {
        row.textCallback = true;
        row.texts.emplace_back();
      } else {
        row.texts.emplace_back((item->mask & LVIF_TEXT) != 0 && item->pszText != nullptr ? item->pszText : u"");
      }
      if ((item->mask & LVIF_IMAGE) != 0) {
        row.image = item->iImage;
        row.imageCallback = item->iImage == I_IMAGECALLBACK;
      }
      if ((item->mask & LVIF_PARAM) != 0) row.data = item->lParam;
      // The position is brought into range: in a list of 3 rows, 1000 inserts at 3 and a negative
      // one at 0. The answer is the place really used.
      const std::size_t at = std::min<std::size_t>(std::size_t(std::max(item->iItem, 0)), s->rows.size());
      s->rows.insert(s->rows.begin() + std::ptrdiff_t(at), std::move(row));
      // Set after the insertion and through SetRowState, so a focused new row takes the focus from
      // the old one and the parent is notified.
      if ((item->mask & LVIF_STATE) != 0) SetRowState(hWnd, *s, int(at), item->state, item->stateMask);
      Invalidate(hWnd, *s);
      return plat::LResult(at);
    }
    case LVM_SETITEMW:
    case LVM_SETITEMTEXTW: {
      const auto* item = reinterpret_cast<const LVITEMW*>(lParam);
      // LVM_SETITEMW names the row inside the record, LVM_SETITEMTEXTW in wParam.
      const int at = message == LVM_SETITEMW ? (item != nullptr ? item->iItem : -1) : int(wParam);
      if (item == nullptr || at < 0 || at >= int(s->rows.size()) || item->iSubItem < 0) return 0;
      ListRow& row = s->rows[std::size_t(at)];
      if (message == LVM_SETITEMTEXTW || (item->mask & LVIF_TEXT) != 0) {
        const std::size_t column = std::size_t(item->iSubItem);
        if (item->pszText == LPSTR_TEXTCALLBACKW) {
          row.textCallback = true;
          // Forgets a text kept earlier, so the parent is asked again at the next use.
          if (column < row.known.size()) row.known[column] = false;
        } else {
          KeepText(row, column, item->pszText != nullptr ? item->pszText : u"");
        }
      }
      if (message == LVM_SETITEMW) {
        if ((item->mask & LVIF_IMAGE) != 0 && item->iSubItem == 0) {
          row.image = item->iImage;
          row.imageCallback = item->iImage == I_IMAGECALLBACK;
        }
        if ((item->mask & LVIF_PARAM) != 0) row.data = item->lParam;
        if ((item->mask & LVIF_STATE) != 0) SetRowState(hWnd, *s, at, item->state, item->stateMask);
      }
      Invalidate(hWnd, *s);
      return 1;
    }
    case LVM_GETITEMW:
    case LVM_GETITEMTEXTW: {
      auto* item = reinterpret_cast<LVITEMW*>(lParam);
      const int row = message == LVM_GETITEMW ? (item != nullptr ? item->iItem : -1) : int(wParam);
      if (item == nullptr || row < 0 || row >= int(s->rows.size())) return 0;
      if (message == LVM_GETITEMW) {
        if ((item->mask & LVIF_IMAGE) != 0) item->iImage = RowImage(hWnd, *s, row);
        // Getting the image may have called the parent, so the row is looked up afresh.
        ListState* now = StateOf(hWnd);
        if (now == nullptr || row >= int(now->rows.size())) return 0;
        const ListRow& r = now->rows[std::size_t(row)];
        if ((item->mask & LVIF_PARAM) != 0) item->lParam = r.data;
        if ((item->mask & LVIF_STATE) != 0) item->state = r.state & item->stateMask;
        if ((item->mask & LVIF_TEXT) == 0) return 1;
      }
      const std::u16string text = item->iSubItem >= 0 ? CellText(hWnd, *s, row, item->iSubItem) : std::u16string();
      if (item->pszText == nullptr || item->cchTextMax <= 0) return 0;
      const std::size_t n = std::min<std::size_t>(text.size(), std::size_t(item->cchTextMax - 1));
      std::copy_n(text.begin(), n, item->pszText);
      item->pszText[n] = u'\0';
      // The item message answers 1 for success, the text message the number of characters copied
      // without the terminator.
      return message == LVM_GETITEMW ? 1 : plat::LResult(n);
    }
    case LVM_DELETEITEM: {
      if (wParam >= s->rows.size()) return 0;
      // The edit is dropped without keeping its text, since its row may be the one to go. This
      // notifies the parent, hence the second range check.
      if (s->edit) EndLabelEdit(hWnd, false);
      ListState* now = StateOf(hWnd);
      if (now == nullptr || wParam >= now->rows.size()) return 0;
      const plat::LParam data = now->rows[wParam].data;
      now->rows.erase(now->rows.begin() + std::ptrdiff_t(wParam));
      TellDeleted(hWnd, int(wParam), data);
      if (ListState* after = StateOf(hWnd)) Invalidate(hWnd, *after);
      return 1;
    }
    case LVM_DELETEALLITEMS: {
      if (s->edit) EndLabelEdit(hWnd, false);
      ListState* now = StateOf(hWnd);
      if (now == nullptr) return 0;
      // Taken out as a whole before the first notification, as in WM_DESTROY, and the indexes that
      // named old rows are reset.
      std::vector<ListRow> rows = std::move(now->rows);
      now->rows.clear();
      now->topRow = 0;
      now->downRow = -1;
      now->clickEditRow = -1;
      for (std::size_t i = 0; i < rows.size(); ++i) TellDeleted(hWnd, int(i), rows[i].data);
      if (ListState* after = StateOf(hWnd)) Invalidate(hWnd, *after);
      return 1;
    }
    case LVM_SORTITEMS: {
      const auto compare = reinterpret_cast<PFNLVCOMPARE>(lParam);
      if (compare == nullptr) return 0;
      if (s->edit) EndLabelEdit(hWnd, true);
      ListState* now = StateOf(hWnd);
      if (now == nullptr) return 0;
      // The rows are out of the list while the compare function runs, so a message it sends cannot
      // disturb the vector being sorted.
      std::vector<ListRow> rows = std::move(now->rows);
      now->rows.clear();
      const plat::LParam value = plat::LParam(wParam);
      // Compares the rows' data values, not their texts or indexes. Equal rows keep their order,
      // and the selection travels along because it is part of the row.
      std::stable_sort(rows.begin(), rows.end(),
                       [&](const ListRow& a, const ListRow& b) { return compare(a.data, b.data, value) < 0; });
      if (ListState* after = StateOf(hWnd)) {
        after->rows = std::move(rows);
        Invalidate(hWnd, *after);
      }
      return 1;
    }
    case LVM_SETITEMSTATE: {
      const auto* item = reinterpret_cast<const LVITEMW*>(lParam);
      if (item == nullptr) return 0;
      // -1 stands for every row, whether it arrives as a signed or an unsigned value, and is
      // passed on as such to SetRowState.
      const int row = int(std::int64_t(wParam) == -1 || wParam == plat::WParam(-1) ? -1 : std::int64_t(wParam));
      if (row >= int(s->rows.size())) return 0;
      SetRowState(hWnd, *s, row, item->state, item->stateMask);
      return 1;
    }
    case LVM_GETITEMSTATE:
      return wParam < s->rows.size() ? plat::LResult(s->rows[wParam].state & std::uint32_t(lParam)) : 0;
    case LVM_GETNEXTITEM: {
      // The search begins after the given row, so -1 starts at row 0 and passing back the last
      // answer walks on. Any one of the flag bits is enough for a match.
      const int start = wParam == plat::WParam(-1) ? -1 : int(wParam);
      const std::uint32_t flags = std::uint32_t(lParam);
      for (int i = std::max(start + 1, 0); i < int(s->rows.size()); ++i)
        if (flags == LVNI_ALL || (s->rows[std::size_t(i)].state & flags) != 0) return i;
      return -1;
    }
    case LVM_ENSUREVISIBLE: {
      const int row = int(wParam);
      if (row < 0 || row >= int(s->rows.size())) return 0;
      EnsureVisible(hWnd, *s, row);
      Invalidate(hWnd, *s);
      return 1;
    }
    case LVM_HITTEST:
    case LVM_SUBITEMHITTEST: {
      auto* info = reinterpret_cast<LVHITTESTINFO*>(lParam);
      if (info == nullptr) return -1;
      int row = -1, column = -1;
      HitTest(*s, info->x, info->y, row, column);
      info->iItem = row;
      // The plain hit test reports column 0; the subitem one reports the true column, or -1 beside
      // the columns.
      info->iSubItem = message == LVM_SUBITEMHITTEST ? column : 0;
      info->flags = row >= 0 ? LVHT_ONITEM : LVHT_NOWHERE;
      return row;
    }
    case LVM_EDITLABELW: return BeginLabelEdit(hWnd, *s, int(wParam));
    case LVM_GETEDITCONTROL: return plat::LResult(s->edit.value);
    case kEndLabelEdit: EndLabelEdit(hWnd, wParam != 0); return 0;
    case plat::WM_TIMER:
      if (wParam == kClickEditTimer) {
        (void)plat::KillTimer(hWnd, kClickEditTimer);
        // The timer serves once. The edit starts only if the row still exists and is still
        // selected, as the selection may have moved during the wait.
        const int row = std::exchange(s->clickEditRow, -1);
        if (row >= 0 && row < int(s->rows.size()) && (s->rows[std::size_t(row)].state & LVIS_SELECTED) != 0)
          (void)BeginLabelEdit(hWnd, *s, row);
      }
      return 0;
    case plat::WM_KEYDOWN: return ListKey(hWnd, *s, wParam);
    case plat::WM_LBUTTONDOWN:
    case plat::WM_LBUTTONUP:
    case plat::WM_LBUTTONDBLCLK:
    case plat::WM_RBUTTONDOWN:
    case plat::WM_RBUTTONUP:
    case plat::WM_MOUSEMOVE: return ListMouse(hWnd, *s, message, lParam);
    default: break;
  }
  return plat::DefWindowProc(hWnd, message, wParam, lParam);
}

}  // namespace

// A list needs all three classes: creating it creates a header, and editing a label creates the
// edit control. The first failure ends the chain and gives false.
bool RegisterListViewClasses() {
  // COLOR_WINDOW (5): the system's window background under the rows.
  return RegisterOwnWindowClass(kListViewClass, &ListProc, 32512, 0, 5) == 1 &&
         RegisterOwnWindowClass(kHeaderClass, &HeaderProc, 32512, 5, 0) == 1 &&  // no background: the list paints it
         RegisterOwnWindowClass(kListEditClass, &EditProc, 32513, 0, 5) == 1;
}

void UnregisterListViewClasses() {
  UnregisterNSClass(kListViewClass);
  UnregisterNSClass(kHeaderClass);
  UnregisterNSClass(kListEditClass);
}

plat::WindowRect ListViewRowRect(plat::WindowHandle list, int row) {
  const ListState* s = StateOf(list);
  const plat::WindowRect client = NSClientRect(list);
  if (s == nullptr) return {};
  // The counterpart of HitTest: with topRow 3 and rows 16 high, row 5 starts 32 pixels below the
  // header. Rows above topRow get places higher up, and the row is not checked against the list.
  const std::int32_t top = kListHeaderHeight + (row - s->topRow) * s->rowHeight;
  return {0, top, client.width(), top + s->rowHeight};
}

// The last mouse position in client coordinates, from any mouse message the enabled list handled.
// Without a state it is a default point.
ListPoint ListViewPointer(plat::WindowHandle list) {
  const ListState* s = StateOf(list);
  return s != nullptr ? s->pointer : ListPoint{};
}

}  // namespace kvshx
