#include "kvshx/shell/view/ListViewFace.h"

#include <algorithm>
#include <memory>

#include "kvshx/shell/window/NSDialog.h"
#include "kvshx/shell/window/NSSurface.h"
#include "kvshx/shell/window/NSWindow.h"
#include "platform/messages/Messages.h"
#include "platform/ui/DeviceContext.h"
#include "platform/ui/Graphics.h"

namespace kvshx {
namespace {

struct ListRow {
  std::vector<std::u16string> texts;
  int image = -1;
  std::uint32_t state = 0;
  plat::LParam data = 0;
};

struct ListColumn {
  std::u16string text;
  int width = 100;
};

struct ListState {
  std::vector<ListColumn> columns;
  std::vector<ListRow> rows;
  const plat::BitmapList* smallImages = nullptr;
  plat::WindowHandle header;
  std::int32_t rowHeight = 16;
  int topRow = 0;
};

ListState* StateOf(plat::WindowHandle list) {
  return reinterpret_cast<ListState*>(plat::GetWindowUserData(list));
}

std::uint32_t StyleOf(plat::WindowHandle list) {
  std::uint32_t style = 0;
  (void)plat::GetWindowStyle(list, style);
  return style;
}

void NotifyChange(plat::WindowHandle list, int row, std::uint32_t oldState, std::uint32_t newState, plat::LParam data) {
  if (oldState == newState) return;
  plat::ui::ListViewNotify notify;
  notify.hdr.hwndFrom = list;
  notify.hdr.idFrom = plat::GetDlgCtrlID(list);
  notify.hdr.code = LVN_ITEMCHANGED;
  notify.iItem = row;
  notify.uOldState = oldState;
  notify.uNewState = newState;
  notify.uChanged = LVIF_STATE;
  notify.lParam = data;
  (void)plat::SendMessage(plat::GetParent(list), WM_NOTIFY, notify.hdr.idFrom, reinterpret_cast<plat::LParam>(&notify));
}

// Sets the bits of `mask` to `state` on one row (row -1: every row).
void SetRowState(plat::WindowHandle list, ListState& s, int row, std::uint32_t state, std::uint32_t mask) {
  const auto apply = [&](int i) {
    ListRow& r = s.rows[std::size_t(i)];
    const std::uint32_t before = r.state;
    r.state = (r.state & ~mask) | (state & mask);
    // Only one row holds the focus.
    if ((mask & LVIS_FOCUSED) != 0 && (state & LVIS_FOCUSED) != 0 && row >= 0) {
      for (std::size_t j = 0; j < s.rows.size(); ++j)
        if (int(j) != i && (s.rows[j].state & LVIS_FOCUSED) != 0) {
          const std::uint32_t old = s.rows[j].state;
          s.rows[j].state &= ~LVIS_FOCUSED;
          NotifyChange(list, int(j), old, s.rows[j].state, s.rows[j].data);
        }
    }
    NotifyChange(list, i, before, r.state, r.data);
  };
  if (row < 0) {
    for (int i = 0; i < int(s.rows.size()); ++i) apply(i);
  } else if (row < int(s.rows.size())) {
    apply(row);
  }
}

void PaintList(plat::WindowHandle list, ListState& s) {
  plat::ui::DeviceContext* dc = NSBeginPaint(list);
  if (dc == nullptr) return;
  const plat::WindowRect client = NSClientRect(list);
  const bool enabled = plat::IsWindowEnabled(list);
  plat::ui::Graphics g(dc->painter());
  g.FillRectangle(enabled ? 0xFFFFFFFFu : 0xFFF0F0F0u, {0, 0, float(client.width()), float(client.height())});
  // The header: the column texts over a light band.
  g.FillRectangle(0xFFE8E8E8u, {0, 0, float(client.width()), float(kListHeaderHeight)});
  plat::ui::StringFormat cell;
  cell.vertical = plat::ui::StringAlignment::Center;
  cell.noWrap = true;
  cell.ellipsis = true;
  const std::uint32_t textColour = enabled ? 0xFF000000u : 0xFF808080u;
  float x = 0;
  for (const ListColumn& c : s.columns) {
    g.DrawString(c.text, u"MS Sans Serif", 8, 0, textColour, {x + 4, 0, float(c.width - 8), float(kListHeaderHeight)}, cell);
    g.FillRectangle(0xFFB0B0B0u, {x + float(c.width) - 1, 2, 1, float(kListHeaderHeight - 4)});
    x += float(c.width);
  }
  const bool ownerDrawn = (StyleOf(list) & LVS_OWNERDRAWFIXED) != 0;
  for (int i = s.topRow; i < int(s.rows.size()); ++i) {
    const plat::WindowRect rect = ListViewRowRect(list, i);
    if (rect.top >= client.height()) break;
    const ListRow& r = s.rows[std::size_t(i)];
    if (ownerDrawn) {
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
    if ((r.state & LVIS_SELECTED) != 0)
      g.FillRectangle(enabled ? 0xFF3875D7u : 0xFFC0C0C0u,
                      {0, float(rect.top), float(rect.width()), float(rect.height())});
    const std::uint32_t rowColour = (r.state & LVIS_SELECTED) != 0 && enabled ? 0xFFFFFFFFu : textColour;
    float cx = 0;
    for (std::size_t c = 0; c < s.columns.size(); ++c) {
      float textX = cx + 4;
      if (c == 0 && s.smallImages != nullptr && r.image >= 0 && r.image < s.smallImages->Count()) {
        if (const plat::Bitmap* icon = s.smallImages->Image(r.image))
          g.DrawImage(*icon, {cx + 2, float(rect.top), float(s.rowHeight), float(s.rowHeight)});
        textX += float(s.rowHeight) + 2;
      }
      const std::u16string text = c < r.texts.size() ? r.texts[c] : std::u16string();
      g.DrawString(text, u"MS Sans Serif", 8, 0, rowColour,
                   {textX, float(rect.top), float(s.columns[c].width) - (textX - cx) - 2, float(rect.height())}, cell);
      cx += float(s.columns[c].width);
    }
  }
}

plat::LResult HeaderProc(plat::WindowHandle hWnd, plat::MessageId message, plat::WParam wParam, plat::LParam lParam) {
  if (message == HDM_SETIMAGELIST) return 0;
  // The header's texts are painted by the list under it.
  if (message == plat::WM_PAINT) return 0;
  return plat::DefWindowProc(hWnd, message, wParam, lParam);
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
      state->header = plat::CreateWindowEx(header);
      MEASUREITEMSTRUCT measure;
      measure.CtlID = plat::GetDlgCtrlID(hWnd);
      if ((StyleOf(hWnd) & LVS_OWNERDRAWFIXED) != 0 &&
          plat::SendMessage(plat::GetParent(hWnd), WM_MEASUREITEM, measure.CtlID,
                            reinterpret_cast<plat::LParam>(&measure)) != 0 &&
          measure.itemHeight > 0)
        state->rowHeight = std::int32_t(measure.itemHeight);
      (void)plat::SetWindowUserData(hWnd, reinterpret_cast<plat::LParam>(state.release()));
      return 0;
    }
    case plat::WM_NCDESTROY:
      delete s;
      (void)plat::SetWindowUserData(hWnd, 0);
      return plat::DefWindowProc(hWnd, message, wParam, lParam);
    default: break;
  }
  if (s == nullptr) return plat::DefWindowProc(hWnd, message, wParam, lParam);
  switch (message) {
    case plat::WM_PAINT: PaintList(hWnd, *s); return 0;
    case plat::WM_ERASEBKGND: return 1;
    case CCM_SETUNICODEFORMAT: return 0;
    case LVM_GETHEADER: return plat::LResult(s->header.value);
    case LVM_SETIMAGELIST: {
      const plat::BitmapList* previous = wParam == LVSIL_SMALL ? s->smallImages : nullptr;
      if (wParam == LVSIL_SMALL) s->smallImages = reinterpret_cast<const plat::BitmapList*>(lParam);
      return reinterpret_cast<plat::LResult>(previous);
    }
    case LVM_GETITEMCOUNT: return plat::LResult(s->rows.size());
    case LVM_GETSELECTEDCOUNT:
      return std::count_if(s->rows.begin(), s->rows.end(), [](const ListRow& r) { return (r.state & LVIS_SELECTED) != 0; });
    case LVM_INSERTCOLUMNW: {
      const auto* column = reinterpret_cast<const LVCOLUMNW*>(lParam);
      if (column == nullptr) return -1;
      const std::size_t at = std::min<std::size_t>(std::size_t(wParam), s->columns.size());
      s->columns.insert(s->columns.begin() + std::ptrdiff_t(at),
                        ListColumn{column->pszText != nullptr ? column->pszText : u"", column->cx});
      return plat::LResult(at);
    }
    case LVM_GETCOLUMNWIDTH:
      return wParam < s->columns.size() ? s->columns[wParam].width : 0;
    case LVM_SETCOLUMNWIDTH:
      if (wParam >= s->columns.size()) return 0;
      s->columns[wParam].width = int(lParam);
      return 1;
    case LVM_INSERTITEMW: {
      const auto* item = reinterpret_cast<const LVITEMW*>(lParam);
      if (item == nullptr || item->iSubItem != 0) return -1;
      ListRow row;
      row.texts.emplace_back((item->mask & LVIF_TEXT) != 0 && item->pszText != nullptr ? item->pszText : u"");
      if ((item->mask & LVIF_IMAGE) != 0) row.image = item->iImage;
      if ((item->mask & LVIF_PARAM) != 0) row.data = item->lParam;
      const std::size_t at = std::min<std::size_t>(std::size_t(std::max(item->iItem, 0)), s->rows.size());
      s->rows.insert(s->rows.begin() + std::ptrdiff_t(at), std::move(row));
      if ((item->mask & LVIF_STATE) != 0) SetRowState(hWnd, *s, int(at), item->state, item->stateMask);
      return plat::LResult(at);
    }
    case LVM_SETITEMW: {
      const auto* item = reinterpret_cast<const LVITEMW*>(lParam);
      if (item == nullptr || item->iItem < 0 || item->iItem >= int(s->rows.size()) || item->iSubItem < 0) return 0;
      ListRow& row = s->rows[std::size_t(item->iItem)];
      if ((item->mask & LVIF_TEXT) != 0) {
        if (row.texts.size() <= std::size_t(item->iSubItem)) row.texts.resize(std::size_t(item->iSubItem) + 1);
        row.texts[std::size_t(item->iSubItem)] = item->pszText != nullptr ? item->pszText : u"";
      }
      if ((item->mask & LVIF_IMAGE) != 0 && item->iSubItem == 0) row.image = item->iImage;
      if ((item->mask & LVIF_PARAM) != 0) row.data = item->lParam;
      if ((item->mask & LVIF_STATE) != 0) SetRowState(hWnd, *s, item->iItem, item->state, item->stateMask);
      return 1;
    }
    case LVM_GETITEMW:
    case LVM_GETITEMTEXTW: {
      auto* item = reinterpret_cast<LVITEMW*>(lParam);
      const int row = message == LVM_GETITEMW ? (item != nullptr ? item->iItem : -1) : int(wParam);
      if (item == nullptr || row < 0 || row >= int(s->rows.size())) return 0;
      const ListRow& r = s->rows[std::size_t(row)];
      if (message == LVM_GETITEMW) {
        if ((item->mask & LVIF_IMAGE) != 0) item->iImage = r.image;
        if ((item->mask & LVIF_PARAM) != 0) item->lParam = r.data;
        if ((item->mask & LVIF_STATE) != 0) item->state = r.state & item->stateMask;
        if ((item->mask & LVIF_TEXT) == 0) return 1;
      }
      const std::u16string text =
          std::size_t(item->iSubItem) < r.texts.size() && item->iSubItem >= 0 ? r.texts[std::size_t(item->iSubItem)] : u"";
      if (item->pszText == nullptr || item->cchTextMax <= 0) return 0;
      const std::size_t n = std::min<std::size_t>(text.size(), std::size_t(item->cchTextMax - 1));
      std::copy_n(text.begin(), n, item->pszText);
      item->pszText[n] = u'\0';
      return message == LVM_GETITEMW ? 1 : plat::LResult(n);
    }
    case LVM_DELETEITEM:
      if (wParam >= s->rows.size()) return 0;
      s->rows.erase(s->rows.begin() + std::ptrdiff_t(wParam));
      return 1;
    case LVM_DELETEALLITEMS:
      s->rows.clear();
      s->topRow = 0;
      return 1;
    case LVM_SETITEMSTATE: {
      const auto* item = reinterpret_cast<const LVITEMW*>(lParam);
      if (item == nullptr) return 0;
      const int row = int(std::int64_t(wParam) == -1 || wParam == plat::WParam(-1) ? -1 : std::int64_t(wParam));
      if (row >= int(s->rows.size())) return 0;
      SetRowState(hWnd, *s, row, item->state, item->stateMask);
      return 1;
    }
    case LVM_GETITEMSTATE:
      return wParam < s->rows.size() ? plat::LResult(s->rows[wParam].state & std::uint32_t(lParam)) : 0;
    case LVM_GETNEXTITEM: {
      const int start = wParam == plat::WParam(-1) ? -1 : int(wParam);
      const std::uint32_t flags = std::uint32_t(lParam);
      for (int i = start + 1; i < int(s->rows.size()); ++i)
        if (flags == LVNI_ALL || (s->rows[std::size_t(i)].state & flags) != 0) return i;
      return -1;
    }
    case LVM_ENSUREVISIBLE: {
      const int row = int(wParam);
      if (row < 0 || row >= int(s->rows.size())) return 0;
      const int visible = std::max(1, (NSClientRect(hWnd).height() - kListHeaderHeight) / std::max(1, s->rowHeight));
      if (row < s->topRow) s->topRow = row;
      if (row >= s->topRow + visible) s->topRow = row - visible + 1;
      return 1;
    }
    case plat::WM_LBUTTONDOWN: {
      if (!plat::IsWindowEnabled(hWnd)) return 0;
      const int y = std::int16_t(std::uint16_t(std::uint64_t(lParam) >> 16));
      int hit = -1;
      if (y >= kListHeaderHeight) {
        const int row = s->topRow + (y - kListHeaderHeight) / std::max(1, s->rowHeight);
        if (row < int(s->rows.size())) hit = row;
      }
      if (y < kListHeaderHeight) return 0;
      for (int i = 0; i < int(s->rows.size()); ++i)
        if (i != hit) SetRowState(hWnd, *s, i, 0, LVIS_SELECTED);
      if (hit >= 0) SetRowState(hWnd, *s, hit, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
      NSInvalidateRect(hWnd, nullptr, true);
      return 0;
    }
    default: break;
  }
  return plat::DefWindowProc(hWnd, message, wParam, lParam);
}

}  // namespace

bool RegisterListViewClasses() {
  // COLOR_WINDOW (5): the system's window background under the rows.
  return RegisterOwnWindowClass(kListViewClass, &ListProc, 32512, 0, 5) == 1 &&
         RegisterOwnWindowClass(kHeaderClass, &HeaderProc, 32512, 5, 0) == 1;  // no background: the list paints it
}

void UnregisterListViewClasses() {
  UnregisterNSClass(kListViewClass);
  UnregisterNSClass(kHeaderClass);
}

plat::WindowRect ListViewRowRect(plat::WindowHandle list, int row) {
  const ListState* s = StateOf(list);
  const plat::WindowRect client = NSClientRect(list);
  if (s == nullptr) return {};
  const std::int32_t top = kListHeaderHeight + (row - s->topRow) * s->rowHeight;
  return {0, top, client.width(), top + s->rowHeight};
}

}  // namespace kvshx
