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
// Texts and images given as LPSTR_TEXTCALLBACKW / I_IMAGECALLBACK are asked
// of the parent (LVN_GETDISPINFOW) when they are read or painted; an
// answer with LVIF_DI_SETITEM is kept, so the parent is asked once. Every
// deleted row is told (LVN_DELETEITEM) so that the parent frees its data.
// LVM_SORTITEMS orders the rows with the parent's comparison, keeping the
// order of rows that compare equal.
//
// The parent hears of the mouse and keys as a list view tells them: NM_CLICK,
// NM_DBLCLK, NM_RCLICK (selecting the row under the pointer first), NM_RETURN,
// LVN_KEYDOWN (arrows, Home and End then move the selection), LVN_BEGINDRAG,
// NM_SETFOCUS. A label edit (LVM_EDITLABELW) puts an edit control over the
// row's first cell (LVM_GETEDITCONTROL), asks LVN_BEGINLABELEDITW (nonzero:
// refused, the control goes) and ends with LVN_ENDLABELEDITW on Enter or
// when the list is clicked (the text typed) or on Escape (no text); an
// answer of nonzero to a typed text makes it the row's first text.
//
// The header is a child window ("SysHeader32", LVM_GETHEADER), so that it
// can be a drop target of its own; HDM_SETIMAGELIST gives it its marks,
// drawn beside the titles of the items whose format has HDF_IMAGE. A click
// on a title is LVN_COLUMNCLICK of the list; dragging a divider sets the
// column's width and tells HDN_ENDTRACKW, a double click on one
// HDN_DIVIDERDBLCLICKW (the header's notifications reach the list's parent).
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
// The edit control of a label edit.
inline constexpr char kListEditClass[] = "SysListEdit32";

inline constexpr std::uint32_t WS_HSCROLL = 0x00100000u, WS_TABSTOP = 0x00010000u, WS_CLIPSIBLINGS = 0x04000000u;
inline constexpr std::uint32_t LVS_REPORT = 0x0001, LVS_SHAREIMAGELISTS = 0x0040, LVS_AUTOARRANGE = 0x0100,
                               LVS_EDITLABELS = 0x0200, LVS_OWNERDRAWFIXED = 0x0400;
inline constexpr std::uint32_t WS_EX_CLIENTEDGE = 0x200;

inline constexpr plat::MessageId LVM_SETIMAGELIST = 0x1003, LVM_GETITEMCOUNT = 0x1004, LVM_DELETEITEM = 0x1008,
                                 LVM_DELETEALLITEMS = 0x1009, LVM_GETNEXTITEM = 0x100C, LVM_ENSUREVISIBLE = 0x1013,
                                 LVM_GETCOLUMNWIDTH = 0x101D, LVM_SETCOLUMNWIDTH = 0x101E, LVM_GETHEADER = 0x101F,
                                 LVM_SETITEMSTATE = 0x102B, LVM_GETITEMSTATE = 0x102C,
                                 LVM_GETSELECTEDCOUNT = 0x1032, LVM_GETITEMW = 0x104B, LVM_SETITEMW = 0x104C,
                                 LVM_INSERTITEMW = 0x104D, LVM_INSERTCOLUMNW = 0x1061, LVM_GETITEMTEXTW = 0x1073,
                                 LVM_SETITEMTEXTW = 0x1074, LVM_GETCOLUMNW = 0x105F, LVM_SETCOLUMNW = 0x1060,
                                 LVM_SORTITEMS = 0x1030, LVM_HITTEST = 0x1012, LVM_SUBITEMHITTEST = 0x1039,
                                 LVM_GETEDITCONTROL = 0x1018, LVM_EDITLABELW = 0x1076,
                                 LVM_GETIMAGELIST = 0x1002;
inline constexpr plat::MessageId CCM_SETUNICODEFORMAT = 0x2005, HDM_SETIMAGELIST = 0x1208, HDM_GETITEMCOUNT = 0x1200,
                                 HDM_GETITEMW = 0x120B, HDM_SETITEMW = 0x120C;
inline constexpr plat::MessageId WM_DRAWITEM = 0x002B, WM_MEASUREITEM = 0x002C, WM_NOTIFY = 0x004E,
                                 WM_SETREDRAW = 0x000B, WM_GETFONT = 0x0031, WM_GETTEXTLENGTH = 0x000E;
// The label edit's selection: start and end into the two addresses given (either may be null).
inline constexpr plat::MessageId EM_GETSEL = 0x00B0;
inline constexpr std::uint32_t LVIS_FOCUSED = 0x1, LVIS_SELECTED = 0x2;
inline constexpr std::uint32_t LVNI_ALL = 0, LVNI_FOCUSED = 0x1, LVNI_SELECTED = 0x2;
inline constexpr std::uint32_t LVIF_TEXT = 0x1, LVIF_IMAGE = 0x2, LVIF_PARAM = 0x4, LVIF_STATE = 0x8,
                               LVIF_DI_SETITEM = 0x1000;
inline constexpr std::uint32_t LVSIL_NORMAL = 0, LVSIL_SMALL = 1;
inline constexpr std::uint32_t LVCF_FMT = 0x1, LVCF_WIDTH = 0x2, LVCF_TEXT = 0x4;
inline constexpr std::uint32_t LVHT_NOWHERE = 0x1, LVHT_ONITEMICON = 0x2, LVHT_ONITEMLABEL = 0x4,
                               LVHT_ONITEM = 0xE;
inline constexpr std::uint32_t HDI_WIDTH = 0x1, HDI_TEXT = 0x2, HDI_FORMAT = 0x4, HDI_IMAGE = 0x20;
inline constexpr int HDF_LEFT = 0, HDF_RIGHT = 1, HDF_IMAGE = 0x0800, HDF_BITMAP_ON_RIGHT = 0x1000,
                     HDF_STRING = 0x4000;
// A text or image the parent gives when asked (LVN_GETDISPINFOW).
inline char16_t* const LPSTR_TEXTCALLBACKW = reinterpret_cast<char16_t*>(static_cast<std::intptr_t>(-1));
inline constexpr int I_IMAGECALLBACK = -1, I_IMAGENONE = -2;
inline constexpr int LVN_ITEMCHANGED = -101, LVN_DELETEITEM = -103, LVN_COLUMNCLICK = -108, LVN_BEGINDRAG = -109,
                     LVN_KEYDOWN = -155, LVN_BEGINLABELEDITW = -175, LVN_ENDLABELEDITW = -176,
                     LVN_GETDISPINFOW = -177;
inline constexpr int NM_CLICK = -2, NM_DBLCLK = -3, NM_RETURN = -4, NM_RCLICK = -5, NM_SETFOCUS = -7;
inline constexpr int HDN_ENDTRACKW = -327, HDN_DIVIDERDBLCLICKW = -325;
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

// LVN_GETDISPINFOW, LVN_BEGINLABELEDITW, LVN_ENDLABELEDITW: the item asked
// about (getting: pszText is the list's buffer of cchTextMax characters;
// ending an edit: the text typed, null when the edit was cancelled).
struct NMLVDISPINFOW {
  plat::ui::NotifyHeader hdr;
  LVITEMW item;
};

// NM_CLICK, NM_DBLCLK, NM_RCLICK, NM_RETURN, LVN_BEGINDRAG, LVN_COLUMNCLICK:
// the row and column under the pointer (iItem -1 below the rows) and the
// pointer in the list's client coordinates.
struct NMITEMACTIVATE {
  plat::ui::NotifyHeader hdr;
  int iItem = -1;
  int iSubItem = 0;
  std::int32_t ptX = 0, ptY = 0;
  plat::LParam lParam = 0;
};

// LVN_KEYDOWN of the list (hdr.code LVN_KEYDOWN).
using NMLVKEYDOWN = plat::ui::ListKeyNotify;

// LVN_DELETEITEM and LVN_ITEMCHANGED carry a plat::ui::ListViewNotify (NMLISTVIEW).
using NMLISTVIEW = plat::ui::ListViewNotify;

// LVM_HITTEST / LVM_SUBITEMHITTEST: the point in, the row and column out.
struct LVHITTESTINFO {
  std::int32_t x = 0, y = 0;
  std::uint32_t flags = 0;
  int iItem = -1;
  int iSubItem = -1;
};

// HDM_GETITEMW / HDM_SETITEMW: what of a header item `mask` names.
struct HDITEMW {
  std::uint32_t mask = 0;
  int cxy = 0;
  char16_t* pszText = nullptr;
  int cchTextMax = 0;
  int fmt = 0;
  int iImage = 0;
};

// HDN_ENDTRACKW, HDN_DIVIDERDBLCLICKW (hdr.hwndFrom the header).
struct NMHEADERW {
  plat::ui::NotifyHeader hdr;
  int iItem = -1;
  int iButton = 0;
  const HDITEMW* pitem = nullptr;
};

// The comparison LVM_SORTITEMS calls with two rows' data and the caller's value.
using PFNLVCOMPARE = int (*)(plat::LParam, plat::LParam, plat::LParam);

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
// Where the pointer last was over the list (its client coordinates): the
// list's GetCursorPos.
struct ListPoint {
  std::int32_t x = 0, y = 0;
};
[[nodiscard]] ListPoint ListViewPointer(plat::WindowHandle list);

}  // namespace kvshx
