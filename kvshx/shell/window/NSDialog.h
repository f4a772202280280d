#pragma once
// Dialogs of the framework: what CNSWindow::DoModal and CreateModeless
// open, and the calls a dialog's WindowProc makes on its handle.
//
// A dialog is built from a template of the extension's own module (a
// language bundle gives its captions only) as a dialog of the platform's windowed
// layer, and gets a handle of the platform's window table whose procedure
// is one of the framework's two (NSModalDialogProc, or NSWindowProc for a
// modeless dialog with the keyboard filter). The handle's first message is
// WM_INITDIALOG with the object, so the object is bound as the framework
// says; then the windowed layer turns what happens on screen into the
// messages a Win32 dialog procedure gets:
//   - a button, check box or radio button clicked, Enter (the default
//     button) and Escape (IDCANCEL): WM_COMMAND (id, BN_CLICKED), lParam
//     the control's id;
//   - the close box: WM_CLOSE first; when the object does not end the
//     dialog then, WM_COMMAND IDCANCEL, as DefDlgProc does;
//   - painting: WM_PAINT, during which NSBeginPaint gives the surface;
//   - each static text before it is painted: WM_CTLCOLORSTATIC, wParam an
//     NSStaticDC (the object sets its background mode), lParam the text's
//     id; a brush answered with the TRANSPARENT mode leaves the text's
//     background to the dialog.
// Destroying the dialog sends WM_DESTROY and WM_NCDESTROY to the handle.
//
// A modeless dialog whose parent stands in a window tree (a view's, whose
// windows are painted in one surface, NSSurface.h) and whose template has
// no controls is a child window of that tree: bound at WM_INITDIALOG as
// every dialog, painted with WM_PAINT and moved as the tree's other windows.
//
// The keyboard filter of the modeless dialogs made with it (NSWindow.h)
// takes the key presses of the dialog it serves before its controls do and
// hands them to the dialog manager (NSIsDialogMessage): Tab and Shift+Tab
// move the focus to the next or previous control that takes it, Enter
// presses the focused push button, else the default one (a disabled one
// is not pressed), else sends IDOK, and Escape sends IDCANCEL unless the
// Cancel button is disabled. A control that takes the key itself keeps
// it: a list its Enter, a text editor its Tab and Enter.
//
// The helpers below do nothing (or answer 0 or empty) on a handle that is
// no open dialog of the framework, as Win32's do on a null window.
#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "kvshx/shell/window/NSWindow.h"
#include "platform/ui/DialogTemplate.h"
#include "platform/ui/UiTypes.h"

namespace plat::ui {
class DeviceContext;
class Dialog;
}  // namespace plat::ui

namespace kvshx {

class CResourceModule;

inline constexpr plat::MessageId WM_NS_PAINT = 0x000F;
inline constexpr plat::MessageId WM_NS_CLOSE = 0x0010;
inline constexpr plat::MessageId WM_NS_SIZE = 0x0005;
inline constexpr plat::MessageId WM_NS_SYNCPAINT = 0x0088;
inline constexpr plat::MessageId WM_NS_COMMAND = 0x0111;
inline constexpr plat::MessageId WM_NS_CTLCOLORSTATIC = 0x0138;
inline constexpr plat::MessageId WM_NS_NOTIFY = 0x004E;
inline constexpr plat::MessageId WM_NS_TIMER = 0x0113;

// What a dialog's list view tells it (WM_NOTIFY, lParam an NSListNotify*):
// the current row changed (LVN_ITEMCHANGED), a row double-clicked
// (NM_DBLCLK), Enter pressed in the list (NM_RETURN).
inline constexpr int NS_LVN_ITEMCHANGED = -101;
inline constexpr int NS_NM_DBLCLK = -3;
inline constexpr int NS_NM_RETURN = -4;
// A row's check box changed (a list with NS_LVS_EX_CHECKBOXES) comes as
// LVN_ITEMCHANGED with uChanged LVIF_STATE and the state image in the
// states: 1 unchecked, 2 checked (uNewState / uOldState & LVIS_STATEIMAGEMASK).
struct NSListNotify {
  int idFrom = 0;
  int code = 0;
  int iItem = -1;
  unsigned uChanged = 0;
  unsigned uNewState = 0;
  unsigned uOldState = 0;
};
inline constexpr unsigned NS_LVIF_STATE = 0x08, NS_LVIS_STATEIMAGEMASK = 0xF000;
[[nodiscard]] inline unsigned NSCheckStateImage(bool checked) { return (checked ? 2u : 1u) << 12; }
// A tab strip's current tab changed (WM_NOTIFY, lParam an NSListNotify*, iItem the new tab).
inline constexpr int NS_TCN_SELCHANGE = -551;
// List view extended styles the dialogs set.
inline constexpr unsigned NS_LVS_EX_GRIDLINES = 0x01, NS_LVS_EX_CHECKBOXES = 0x04, NS_LVS_EX_FULLROWSELECT = 0x20;

// Control messages the dialogs send to their items.
inline constexpr plat::MessageId STM_SETICON = 0x0170;
inline constexpr plat::MessageId EM_LIMITTEXT = 0x00C5;
inline constexpr plat::MessageId PBM_SETRANGE = 0x0401;
inline constexpr plat::MessageId PBM_SETPOS = 0x0402;
inline constexpr plat::MessageId PBM_GETPOS = 0x0408;
inline constexpr plat::MessageId TBM_GETPOS = 0x0400;
inline constexpr plat::MessageId TBM_SETPOS = 0x0405;
inline constexpr plat::MessageId TBM_SETRANGEMIN = 0x0407;
inline constexpr plat::MessageId TBM_SETRANGEMAX = 0x0408;
inline constexpr plat::MessageId CB_ADDSTRING = 0x0143;
inline constexpr plat::MessageId CB_GETCOUNT = 0x0146;
inline constexpr plat::MessageId CB_GETCURSEL = 0x0147;
inline constexpr plat::MessageId CB_RESETCONTENT = 0x014B;
inline constexpr plat::MessageId CB_SETCURSEL = 0x014E;
inline constexpr plat::MessageId CB_GETITEMDATA = 0x0150;
inline constexpr plat::MessageId CB_SETITEMDATA = 0x0151;
inline constexpr plat::LResult CB_ERR = -1;
// The notification of a combo box whose choice the user changed.
inline constexpr unsigned NS_CBN_SELCHANGE = 1;

// A fixed text field: copies at most N − 1 characters and terminates.
template <std::size_t N>
void CopyNSField(std::array<char16_t, N>& field, std::u16string_view text) {
  const std::size_t count = text.size() < N - 1 ? text.size() : N - 1;
  field.fill(u'\0');
  std::copy_n(text.data(), count, field.data());
}
template <std::size_t N>
[[nodiscard]] std::u16string_view NSFieldText(const std::array<char16_t, N>& field) {
  std::size_t length = 0;
  while (length < N && field[length] != u'\0') ++length;
  return std::u16string_view(field.data(), length);
}

// IsDialogMessage of an open dialog of the framework: true when the key
// was the dialog's (the caller then dispatches nothing).
bool NSIsDialogMessage(NSWindowHandle hDlg, const plat::Message& message);

// The dialog templates of the extension's own module, in the language in
// use when a dialog is built (LanguageDialogTemplate); null for an id it has
// none of.
[[nodiscard]] const plat::ui::DialogTemplate* FindNSDialogTemplate(std::uint32_t id);
// A template of a library above this one (the media side's dialogs),
// found by FindNSDialogTemplate from then on, in the language in use; an id
// already known keeps its template.
void RegisterNSDialogTemplate(plat::ui::DialogTemplate dialogTemplate);
// The ids FindNSDialogTemplate knows now, in increasing order.
[[nodiscard]] std::vector<std::uint32_t> NSDialogTemplateIds();

// The own template, built with the captions of the application context's
// resource module at the time (a language bundle's dialogs are the own
// templates with their captions, CResourceModule).
[[nodiscard]] plat::ui::DialogTemplate LanguageDialogTemplate(plat::ui::DialogTemplate own);
// The module's captions set on a dialog built from that template: the
// title, and the text of each control named (a label's, a button's, a
// group box's title); the others keep the template's.
void ApplyDialogCaptions(QDialog& dialog, std::uint32_t templateId, const CResourceModule& module);

// A brush of the dialogs' painting; its address is what WM_CTLCOLORSTATIC answers.
struct CNSBrush {
  plat::ui::Color color = 0;
  bool hollow = false;
};
[[nodiscard]] std::unique_ptr<CNSBrush> NSCreateSolidBrush(plat::ui::Color color);
// The stock hollow brush (stock object 5).
[[nodiscard]] const CNSBrush* NSHollowBrush();
[[nodiscard]] inline plat::LResult NSBrushResult(const CNSBrush* brush) {
  return reinterpret_cast<plat::LResult>(brush);
}

// What WM_CTLCOLORSTATIC's wParam points at: the static text's drawing state.
struct NSStaticDC {
  int bkMode = plat::ui::OPAQUE;
};
inline int NSSetBkMode(plat::WParam staticDC, int mode) {
  auto* dc = reinterpret_cast<NSStaticDC*>(staticDC);
  if (dc == nullptr) return 0;
  const int previous = dc->bkMode;
  dc->bkMode = mode;
  return previous;
}
[[nodiscard]] inline int NSCtlColorId(plat::LParam lParam) { return static_cast<int>(lParam); }

// The surface of the WM_PAINT being handled for this window; null outside one.
[[nodiscard]] plat::ui::DeviceContext* NSBeginPaint(NSWindowHandle hWnd);
// The client rectangle of a dialog (origin 0, 0).
[[nodiscard]] plat::WindowRect NSGetClientRect(NSWindowHandle hWnd);
void NSFillRect(plat::ui::DeviceContext& dc, const plat::WindowRect& rect, const CNSBrush& brush);
// InvalidateRect (whole client) and UpdateWindow of a dialog.
void NSRedrawNow(NSWindowHandle hWnd);

// Ends a modal dialog with `result` (DoModal returns it) or hides a modeless one.
bool NSEndDialog(NSWindowHandle hDlg, plat::LResult result);
// Takes away the dialogs' window classes, whose procedures are this
// library's (the module's detach, once no dialog is open); the next dialog
// registers them again.
void UnRegisterNSDialogClasses();
void NSSetWindowText(NSWindowHandle hDlg, std::u16string_view text);
[[nodiscard]] std::u16string NSGetWindowText(NSWindowHandle hDlg);
void NSSetDlgItemText(NSWindowHandle hDlg, int id, std::u16string_view text);
[[nodiscard]] std::u16string NSGetDlgItemText(NSWindowHandle hDlg, int id);
void NSCheckDlgButton(NSWindowHandle hDlg, int id, int state);
[[nodiscard]] int NSIsDlgButtonChecked(NSWindowHandle hDlg, int id);
void NSCheckRadioButton(NSWindowHandle hDlg, int first, int last, int check);
// SetFocus on an item.
void NSSetFocusItem(NSWindowHandle hDlg, int id);
// ShowWindow of an item (SW_SHOW / SW_HIDE).
void NSShowDlgItem(NSWindowHandle hDlg, int id, bool show);
// SendDlgItemMessage for the item messages above: progress bars
// (PBM_SETRANGE with MAKELPARAM(min, max), PBM_SETPOS returning the
// previous position, PBM_GETPOS), track bars (TBM_*), EM_LIMITTEXT on an
// edit box, and STM_SETICON on a
// static picture, lParam a system icon id (IDI_*).
plat::LResult NSSendDlgItemMessage(NSWindowHandle hDlg, int id, plat::MessageId message, plat::WParam wParam,
                                   plat::LParam lParam);
// Combo boxes take CB_RESETCONTENT, CB_ADDSTRING (lParam a terminated
// char16_t text; the new entry's index), CB_SETITEMDATA / CB_GETITEMDATA
// (wParam the index), CB_SETCURSEL (wParam the index, -1 none),
// CB_GETCURSEL and CB_GETCOUNT; CB_ERR for an index it has no entry of.
//
// EnableWindow of an item, and whether it is enabled.
void NSEnableDlgItem(NSWindowHandle hDlg, int id, bool enable);
[[nodiscard]] bool NSIsDlgItemEnabled(NSWindowHandle hDlg, int id);
// A list view with check boxes and one column (a list widget of the
// template): rows added with their check state, the number of rows, and a
// row's check state (false for a row it has not).
int NSCheckListAddItem(NSWindowHandle hDlg, int id, std::u16string_view text, bool checked);
[[nodiscard]] int NSCheckListCount(NSWindowHandle hDlg, int id);
[[nodiscard]] bool NSCheckListIsChecked(NSWindowHandle hDlg, int id, int row);
// SetWindowPos with HWND_TOPMOST or HWND_NOTOPMOST, no move, no size.
void NSSetTopmost(NSWindowHandle hDlg, bool topmost);
[[nodiscard]] bool NSIsTopmost(NSWindowHandle hDlg);

// ShowWindow of a whole dialog.
void NSShowDialog(NSWindowHandle hDlg, bool show);
// DestroyWindow of a modeless dialog from inside one of its own handlers:
// hidden now, destroyed once the handler has returned to the event loop (a
// handle that is gone by then is left alone).
void NSDestroyDialogSoon(NSWindowHandle hDlg);

// Timers of a dialog: WM_TIMER (wParam the id) to its handle.
std::uintptr_t NSSetTimer(NSWindowHandle hDlg, std::uintptr_t id, std::uint32_t periodMs);
bool NSKillTimer(NSWindowHandle hDlg, std::uintptr_t id);

// A report list view of a dialog (rows of texts; each row carries a text
// of its owner's). Rows and columns count from 0; an index outside the
// list does nothing (or answers -1 / empty).
void NSListViewSetExtendedStyle(NSWindowHandle hDlg, int id, unsigned style);
[[nodiscard]] unsigned NSListViewGetExtendedStyle(NSWindowHandle hDlg, int id);
// A right-aligned column (sizes, counts) has its title and its cells on the right.
void NSListViewInsertColumn(NSWindowHandle hDlg, int id, int column, std::u16string_view title, int width,
                            bool rightAligned = false);
// The row's index, -1 when it was not inserted.
int NSListViewInsertItem(NSWindowHandle hDlg, int id, int row, std::u16string_view text, std::u16string_view data);
void NSListViewSetItemText(NSWindowHandle hDlg, int id, int row, int column, std::u16string_view text);
[[nodiscard]] std::u16string NSListViewGetItemText(NSWindowHandle hDlg, int id, int row, int column);
[[nodiscard]] std::u16string NSListViewGetItemData(NSWindowHandle hDlg, int id, int row);
void NSListViewDeleteAllItems(NSWindowHandle hDlg, int id);
[[nodiscard]] int NSListViewGetItemCount(NSWindowHandle hDlg, int id);
[[nodiscard]] int NSListViewGetSelectedCount(NSWindowHandle hDlg, int id);
// The first selected row, -1 when none.
[[nodiscard]] int NSListViewGetSelectedItem(NSWindowHandle hDlg, int id);

// A list view's row check box (NS_LVS_EX_CHECKBOXES): setting it from code
// notifies the dialog as a click does; false for a row it has not.
void NSListViewSetCheckState(NSWindowHandle hDlg, int id, int row, bool checked);
[[nodiscard]] bool NSListViewGetCheckState(NSWindowHandle hDlg, int id, int row);

// A tab strip (a tab bar of the template): tabs inserted, counted, chosen.
int NSTabInsertItem(NSWindowHandle hDlg, int id, int index, std::u16string_view text);
void NSTabDeleteAllItems(NSWindowHandle hDlg, int id);
void NSTabSetItemText(NSWindowHandle hDlg, int id, int index, std::u16string_view text);
[[nodiscard]] std::u16string NSTabGetItemText(NSWindowHandle hDlg, int id, int index);
[[nodiscard]] int NSTabGetItemCount(NSWindowHandle hDlg, int id);
[[nodiscard]] int NSTabGetCurSel(NSWindowHandle hDlg, int id);
// Without a notification, as TCM_SETCURSEL.
void NSTabSetCurSel(NSWindowHandle hDlg, int id, int index);

// An item's place in the dialog's client area, and MoveWindow of it.
[[nodiscard]] plat::WindowRect NSGetDlgItemRect(NSWindowHandle hDlg, int id);
void NSMoveDlgItem(NSWindowHandle hDlg, int id, const plat::WindowRect& rect);
// The dialog's client size changed to (width, height) (SetWindowPos of the
// whole dialog; WM_SIZE follows, as for a user's resize).
void NSSetDialogClientSize(NSWindowHandle hDlg, std::int32_t width, std::int32_t height);
// Every resize of a dialog, by the user or by code, comes as WM_SIZE
// (wParam 0, lParam MAKELPARAM(client width, client height)).

// The windowed layer's dialog behind a handle (the test driver's and the
// screenshots' view); null when there is none.
[[nodiscard]] plat::ui::Dialog* NSDialogOf(NSWindowHandle hDlg);

}  // namespace kvshx
