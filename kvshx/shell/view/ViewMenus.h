#pragma once
// The view's menus as rules, apart from the windows: which commands the
// Edit menu and the list's context menus offer, in which order and
// whether each is enabled, from what the view knows of its selection, its
// pane, its phone and the clipboard. The view gathers the facts, these
// functions decide, the view builds the menu from the entries.
//
// The command each WM_COMMAND identifier stands for is one table too
// (ViewCommandOf), so that the command routing reads as a table.
#include <cstdint>
#include <vector>

#include "kvshx/shell/view/ViewMessages.h"

namespace kvshx {

// The view's command identifiers (WM_COMMAND wParam).
inline constexpr std::uint32_t kCmdCopy = 9, kCmdNeverEnabled = 10, kCmdPaste = 11;
inline constexpr std::uint32_t kCmdToolbar1014 = 2026, kCmdToolbar1025 = 2027, kCmdToolbarExport = 2029;
inline constexpr std::uint32_t kCmdLanguage = 2030, kCmdAddMobile = 2031, kCmdDelete = 2033, kCmdExplore = 2035,
                               kCmdOpen = 2036, kCmdUndoDelete = 2037, kCmdUndoAll = 2038, kCmdExport = 2040,
                               kCmdSave = 2046, kCmdSaveAs = 2048, kCmdRename = 2052, kCmdStoreInPhone = 2054;
// What the panes receive for the toolbar's buttons and the export.
inline constexpr std::uint32_t CMD_PANE_1014 = 1014, CMD_PANE_1025 = 1025, CMD_PANE_EXPORT = 1013;
// The control value of an "open" that the list's own activation sends.
inline constexpr std::int64_t kOpenFromList = 0x1234;
// The browser's Edit menu and its refresh command.
inline constexpr std::uint32_t kBrowserEditMenu = 0xA040, kBrowserRefresh = 0xA220;

// Menu texts.
inline constexpr std::uint32_t kTextCopy = 3305, kTextPaste = 3306, kTextAddMobile = 3050, kTextRemoveMobile = 3055,
                               kTextExplore = 3012, kTextOpen = 2900, kTextSave = 3302, kTextSaveAs = 3303,
                               kTextExport = 3160, kTextDelete = 3100, kTextRename = 3301, kTextUndoDelete = 3130,
                               kTextUndoAll = 3140, kTextStoreInPhone = 3175, kTextSynchronize = 3120;
inline constexpr std::uint32_t kTextItemCount = 9002;

// What a command does.
enum class ViewCommand {
  None,
  Copy,
  Paste,
  Pane1014,
  Pane1025,
  PaneExport,
  Language,
  AddMobile,
  RemoveMobile,
  Delete,
  Synchronize,
  ExploreOrOpen,
  UndoDelete,
  UndoAll,
  PaneSave,
  PaneSaveAs,
  Rename,
  StoreInPhone,
  Preferences,
};
[[nodiscard]] ViewCommand ViewCommandOf(std::uint32_t id);

// One item of a menu: a text of the resource module and its command, or a separator.
struct ViewMenuEntry {
  std::uint32_t text = 0;
  std::uint32_t command = 0;
  bool enabled = false;
  [[nodiscard]] bool IsSeparator() const { return command == 0; }
  bool operator==(const ViewMenuEntry&) const = default;
};

// The cache and synchronisation states of the selected objects, counted.
struct SelectionCounts {
  int toDelete = 0, modified = 0, downloaded = 0, notDownloaded = 0, isNew = 0, archived = 0;
  // Adds one object of those states.
  void Add(std::uint32_t cacheState, std::uint32_t syncState);
};

struct ObjectMenuFacts {
  int selected = 0;  // n
  int items = 0;     // the list's count
  SelectionCounts counts;
  // Over the selected objects: every one can be saved as it is (a still
  // picture or a wave), every one can be exported.
  bool canSave = true, canExport = true;
  bool connected = false;
  bool hasPane = false;
  bool paneSave = false, paneSaveAs = false, paneExport = false, paneUnsaved = false;
  bool clipboardHasFiles = false;
};
[[nodiscard]] std::vector<ViewMenuEntry> ObjectMenuEntries(const ObjectMenuFacts& facts);

struct PhoneMenuFacts {
  int items = 0;
  bool hasPane = false;
  bool panePhoneSelected = false;
};
[[nodiscard]] std::vector<ViewMenuEntry> PhoneMenuEntries(const PhoneMenuFacts& facts);

// The Edit menu's two items and the one never enabled.
struct EditMenuFacts {
  bool mediaView = false;  // the side panel exists for pictures, sounds or videos
  int selected = 0;
  bool hasPane = false;
  bool paneEditing = false;  // either edit-state flag of the pane
  bool clipboardHasFiles = false;
};
struct EditMenuState {
  bool copy = false, paste = false;
  bool operator==(const EditMenuState&) const = default;
};
[[nodiscard]] EditMenuState EditMenuStateOf(const EditMenuFacts& facts);

}  // namespace kvshx
