#pragma once
// The shell view's private window messages, its children's identifiers,
// its folder and pane kinds.
//
// Other threads (detection, synchronisation, the import hand-over) reach
// an open view only by posting these through the application context's
// broadcast; the view does all its work on its own window's thread.
#include <cstddef>
#include <cstdint>

#include "kvshx/shell/ShellMessages.h"
#include "kvshx/shell/window/NSDialog.h"
#include "kvshx/shell/window/NSSplitter.h"
#include "platform/messages/MessageTypes.h"

namespace kvshx {

inline constexpr plat::MessageId WM_SV_SELECT_TREE_CHILD = 0x440C;
inline constexpr plat::MessageId WM_SV_PANE_SAVE = 0x4414;
inline constexpr plat::MessageId WM_SV_PANEL_ENABLE = 0x4416;
inline constexpr plat::MessageId WM_SV_SYNC_REQUEST = 0x4417;
inline constexpr plat::MessageId WM_SV_RENAME_SELECTED = 0x4420;
inline constexpr plat::MessageId WM_SV_PANE_SAVE_AS = 0x4421;
inline constexpr plat::MessageId WM_SV_ASK_SYNC = 0x4422;
inline constexpr plat::MessageId WM_SV_CLEAR_SELECTION = 0x4423;
inline constexpr plat::MessageId WM_SV_PANEL_CONNECTED = 0x4424;
inline constexpr plat::MessageId WM_SV_LANGUAGE_CHANGED = 0x4425;
inline constexpr plat::MessageId WM_SV_PANE_ENABLE = 0x4427;
inline constexpr plat::MessageId WM_SV_COLUMN_RESIZED = 0x8065;
inline constexpr plat::MessageId WM_SV_OPEN_SELECTED = 0x8067;
// The picture editor's rotate and flip keys (wParam 0 left / up, 1 right / down).
inline constexpr plat::MessageId WM_SV_PICTURE_HORIZONTAL = 0x4405;
inline constexpr plat::MessageId WM_SV_PICTURE_VERTICAL = 0x4406;

// lParam of WM_SV_UPDATE_MOBILES besides kMobileAdded and kMobileStateChanged.
inline constexpr plat::LParam kMobileTreeReset = 105;

inline constexpr char kShellViewClass[] = "Pellarex_NSClass";
inline constexpr std::uint32_t kSidePanelId = 587;
inline constexpr std::uint32_t kListId = 502;

// Folder kinds besides the media categories 1 (pictures), 2 (sounds) and 8 (videos).
inline constexpr std::uint32_t FOLDER_KIND_ROOT = 160;
inline constexpr std::uint32_t FOLDER_KIND_PHONE = 161;

inline constexpr std::uint32_t PANE_PICTURES = 0, PANE_SOUNDS = 1, PANE_VIDEOS = 3, PANE_PHONE = 7, PANE_INFO = 8,
                               PANE_OTHER = 9;

// The view's commands the panes post (WM_COMMAND).
inline constexpr std::uint32_t kCmdRemoveMobile = 2032;
inline constexpr std::uint32_t kCmdSynchronize = 2034;
inline constexpr std::uint32_t kCmdPreferences = 2055;

// What the view's files share.
inline constexpr std::size_t kViewNameBytes = 520;  // 260 characters with the terminator
inline constexpr std::uint32_t kViewChildStyle = 0x40000000u | 0x10000000u;  // WS_CHILD | WS_VISIBLE
inline constexpr plat::MessageId WM_NS_CTLCOLORDLG = 0x0136, WM_NS_INITMENUPOPUP = 0x0117;
inline constexpr plat::LResult kNullBrushIndex = 5;
inline constexpr std::uint32_t kVkLeft = 0x25, kVkUp = 0x26, kVkRight = 0x27, kVkDown = 0x28;

}  // namespace kvshx
