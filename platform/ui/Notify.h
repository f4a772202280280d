#pragma once
// What a control sends its parent with WM_NOTIFY: the header every
// notification starts with, and the list-view one that carries an item.
#include <cstdint>

#include "platform/messages/MessageTypes.h"

namespace plat::ui {

struct NotifyHeader {
  WindowHandle hwndFrom;
  std::uintptr_t idFrom = 0;
  int code = 0;
};

// LVN_ITEMCHANGED, LVN_COLUMNCLICK, NM_CLICK, NM_DBLCLK of a report list.
struct ListViewNotify {
  NotifyHeader hdr;
  int iItem = -1;
  int iSubItem = 0;
  unsigned uNewState = 0;
  unsigned uOldState = 0;
  unsigned uChanged = 0;  // LVIF_STATE (8) for state changes
  LParam lParam = 0;      // the item's data
};

inline constexpr unsigned LVIF_STATE = 0x8;

// A tooltip about to show (hwndFrom the tooltip, idFrom the tool window):
// a holder that placed the tooltip window itself answers nonzero, and the
// tooltip shows where its window stands instead of at the pointer.
inline constexpr int TTN_SHOW = -521;

// LVN_KEYDOWN of a report list: a key pressed while the list has the focus
// (the list still handles the key itself, unless the holder answers
// nonzero: then the key has been dealt with, and neither the list nor the
// dialog's default button sees it).
struct ListKeyNotify {
  NotifyHeader hdr;
  std::uint16_t wVKey = 0;
  unsigned flags = 0;
};

inline constexpr int LVN_KEYDOWN = -155;
// Virtual keys a list reports.
inline constexpr std::uint16_t kVkReturn = 0x0D;
inline constexpr std::uint16_t kVkDelete = 0x2E;
inline constexpr std::uint16_t kVkF2 = 0x71;

}  // namespace plat::ui
