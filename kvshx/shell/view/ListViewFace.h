#pragma once
// The view's object list as a window of the platform's table, class
// "SysListView32": the list-view messages the view and its list code send
// (report mode only), painted in the window tree like the panels around
// it. Columns with a header text and width; rows with a text per column,
// an image of the list's small image list, a state (LVIS_SELECTED,
// LVIS_FOCUSED) and item data. A list made with LVS_OWNERDRAWFIXED paints
// only its background and header and asks its parent to draw each row
// (WM_DRAWITEM; a row the parent does not draw, answering 0, the list
// draws itself); its row height comes from the parent's WM_MEASUREITEM.
// Every change of a row's state is told to the parent as WM_NOTIFY
// LVN_ITEMCHANGED; a click selects the row under the pointer (nothing
// when it falls below the rows), as a list view does. A disabled list
// ignores the mouse and paints greyed.
//
// The header is a child window ("SysHeader32", LVM_GETHEADER), so that it
// can be a drop target of its own; HDM_SETIMAGELIST gives it its marks.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/image/BitmapList.h"
#include "platform/messages/MessageTypes.h"
#include "platform/messages/WindowHandle.h"
#include "platform/messages/WindowState.h"
#include "platform/ui/Notify.h"

namespace plat::ui {
class DeviceContext;
}

namespace kvshx {

inline constexpr char kListViewClass[] = "SysListView32";
inline constexpr char kHeaderClass[] = "SysHeader32";

inline constexpr std::uint32_t WS_HSCROLL = 0x00100000u, WS_TABSTOP = 0x00010000u, WS_CLIPSIBLINGS = 0x04000000u;
inline constexpr std::uint32_t LVS_REPORT = 0x0001, LVS_SHAREIMAGELISTS = 0x0040, LVS_AUTOARRANGE = 0x0100,
                               LVS_EDITLABELS = 0x0200, LVS_OWNERDRAWFIXED = 0x0400;
inline constexpr std::uint32_t WS_EX_CLIENTEDGE = 0x200;

inline constexpr plat::MessageId LVM_SETIMAGELIST = 0x1003, LVM_GETITEMCOUNT = 0x1004, LVM_DELETEITEM = 0x1008,
                                 LVM_DELETEALLITEMS = 0x1009, LVM_GETNEXTITEM = 0x100C, LVM_ENSUREVISIBLE = 0x1013,
                                 LVM_GETCOLUMNWIDTH = 0x101D, LVM_SETCOLUMNWIDTH = 0x101E, LVM_GETHEADER = 0x101F,
                                 LVM_SETITEMSTATE = 0x102B, LVM_GETITEMSTATE = 0x102C,
                                 LVM_GETSELECTEDCOUNT = 0x1032, LVM_GETITEMW = 0x104B, LVM_SETITEMW = 0x104C,
                                 LVM_INSERTITEMW = 0x104D, LVM_INSERTCOLUMNW = 0x1061, LVM_GETITEMTEXTW = 0x1073;
inline constexpr plat::MessageId CCM_SETUNICODEFORMAT = 0x2005, HDM_SETIMAGELIST = 0x1208;
inline constexpr plat::MessageId WM_DRAWITEM = 0x002B, WM_MEASUREITEM = 0x002C, WM_NOTIFY = 0x004E;
inline constexpr std::uint32_t LVIS_FOCUSED = 0x1, LVIS_SELECTED = 0x2;
inline constexpr std::uint32_t LVNI_ALL = 0, LVNI_SELECTED = 0x2;
inline constexpr std::uint32_t LVIF_TEXT = 0x1, LVIF_IMAGE = 0x2, LVIF_PARAM = 0x4, LVIF_STATE = 0x8;
inline constexpr std::uint32_t LVSIL_SMALL = 1;
inline constexpr int LVN_ITEMCHANGED = -101;
inline constexpr std::uint32_t ODT_LISTVIEW = 102;
inline constexpr std::uint32_t ODS_SELECTED = 0x1, ODS_DISABLED = 0x4, ODS_FOCUS = 0x10;

// LVITEMW: lParam of the item messages. pszText points at the caller's
// text (set) or buffer of cchTextMax characters (get).
struct LVITEMW {
  std::uint32_t mask = 0;
  int iItem = 0;
  int iSubItem = 0;
  std::uint32_t state = 0;
  std::uint32_t stateMask = 0;
  char16_t* pszText = nullptr;
  int cchTextMax = 0;
  int iImage = -1;
  plat::LParam lParam = 0;
};

struct LVCOLUMNW {
  std::uint32_t mask = 0;
  int fmt = 0;
  int cx = 0;
  const char16_t* pszText = nullptr;
};

// WM_MEASUREITEM's record: the parent sets itemHeight.
struct MEASUREITEMSTRUCT {
  std::uint32_t CtlType = ODT_LISTVIEW;
  std::uint32_t CtlID = 0;
  std::uint32_t itemHeight = 0;
};

// WM_DRAWITEM's record: the row to draw on the list's surface, in the list's coordinates.
struct DRAWITEMSTRUCT {
  std::uint32_t CtlType = ODT_LISTVIEW;
  std::uint32_t CtlID = 0;
  int itemID = -1;
  std::uint32_t itemState = 0;
  plat::WindowHandle hwndItem;
  plat::ui::DeviceContext* hDC = nullptr;
  plat::WindowRect rcItem;
  plat::LParam itemData = 0;
};

inline constexpr std::int32_t kListHeaderHeight = 18;

// Registers the two classes (idempotent); false when refused.
bool RegisterListViewClasses();
void UnregisterListViewClasses();

// The rectangle of a row in the list's client coordinates (below the header).
[[nodiscard]] plat::WindowRect ListViewRowRect(plat::WindowHandle list, int row);

}  // namespace kvshx
