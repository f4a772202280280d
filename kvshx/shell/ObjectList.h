#pragma once
// The object list's own rules, apart from the list window that shows them:
// the folder kind of a view and its phone, the columns of each level, the
// texts of every cell, the sort order, the selection kept across a refill,
// what the pane is told of a selection, the keys and the start of a label
// edit, and how a cell's text is cut to its width.
//
// Everything here is computed from item identifiers, cache objects and
// small records the view fills; nothing draws, posts or writes. Displaying
// never writes to the cache: a state the texts do not know shows as
// "unknown" and the object keeps it (the next synchronisation would
// otherwise send the object to the phone again).
//
// The sort is a total order (a list sort with an inconsistent comparison
// may read outside the rows): category folders before media objects in
// both directions on the name column, objects the cache cannot find
// before the others on the state columns, both ways; rows that compare
// equal keep their order. The state values are read once per sort.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kvshx/shell/LibraryStack.h"
#include "kvshx/shell/PidlMgr.h"
#include "kvshx/shell/ViewNotification.h"

namespace kvshx {

class CCategoryNames;
class CResourceModule;

// The view's folder kinds besides the cache categories 1, 2 and 8.
inline constexpr std::uint32_t kListKindRoot = 160, kListKindPhone = 161;
// The product's own name: a phone item of that name stands for the root.
inline constexpr std::u16string_view kListRootPhoneName = u"Dravinsel Multimedia";

enum class EListLevel : std::uint8_t { Phones, Folders, Objects };
// The level a view shows from the kind of the last item of its list.
[[nodiscard]] EListLevel ListLevelOfKind(std::uint32_t lastItemKind);
[[nodiscard]] bool IsMediaFolderKind(std::uint32_t folderKind);

inline constexpr int LVCFMT_LEFT = 0, LVCFMT_RIGHT = 1;
inline constexpr int kListObjectColumns = 5;
struct CListColumn {
  std::uint32_t titleId = 0;
  int format = LVCFMT_LEFT;
  std::int32_t defaultWidth = 0;
};
[[nodiscard]] std::span<const CListColumn> ListColumnsOf(EListLevel level);
// The widths the columns get: the object level's from `stored` (a stored 0
// becomes the default, and its column is added to `toStore`), the other
// levels' always the defaults.
[[nodiscard]] std::vector<std::int32_t> ListColumnWidths(EListLevel level, std::span<const std::int32_t> stored,
                                                         std::vector<int>* toStore);
// The width a double click on a column's divider gives back; nothing for
// a column that has none.
[[nodiscard]] std::optional<std::int32_t> DividerDefaultWidth(int column);

// A detected phone as the list shows it.
struct CListPhoneState {
  bool connected = false;
  bool inUse = false;
};
using ListPhoneLookup = std::function<std::optional<CListPhoneState>(std::u16string_view screenName)>;

struct CListFolderKind {
  std::uint32_t kind = 0;
  std::u16string mobile;  // the view's phone when it is a detected one
  bool connected = false;
};
// `fullPath`: the names of the view's items joined by "\"; `category`: the
// category of that path (0 when its folder names none); the first item's
// kind and name (PT_NONE when the view is the root).
[[nodiscard]] CListFolderKind ListFolderKindOf(std::u16string_view fullPath, std::uint32_t category,
                                               std::uint32_t firstKind, std::u16string_view firstName,
                                               const ListPhoneLookup& phones);

// --- cell texts ---

inline constexpr std::uint32_t IDS_LIST_NAME = 5260, IDS_LIST_TYPE = 5261, IDS_LIST_MOBILE = 5262,
                               IDS_LIST_OBJECT_NAME = 5272, IDS_LIST_OBJECT_SIZE = 5273,
                               IDS_LIST_OBJECT_TYPE = 5274, IDS_LIST_OBJECT_SYNC = 5275,
                               IDS_LIST_OBJECT_STATUS = 5276, IDS_LIST_STATE_UNKNOWN = 5289,
                               IDS_LIST_PHONE_CONNECTED = 9929, IDS_LIST_PHONE_DISCONNECTED = 9930,
                               IDS_LIST_PHONE_IN_USE = 9931;
inline constexpr std::size_t kListCellChars = 260;

// The size as the desktop writes it ("512 bytes", "1.50 KB", "10.0 MB":
// three significant digits, cut, not rounded), in French ("512 octets",
// "1,50 Ko") where the interface is; the second form names the language.
[[nodiscard]] std::u16string FormatByteSize(std::uint64_t size);
[[nodiscard]] std::u16string FormatByteSize(std::uint64_t size, bool french);

// Where the cells of one view come from: the texts' module, the state
// names, the detected phones and the view's phone's cache objects.
struct CListCellSources {
  const CResourceModule* module = nullptr;
  const CCategoryNames* names = nullptr;
  ListPhoneLookup phones;
  std::function<std::shared_ptr<ICacheObjectLink>(std::u16string_view objectId)> objects;
};

// The text of one cell (columns 1 to 4; column 0 is the folder's display
// name), at most `capacity` - 1 characters. A state cell reads "<state
// text>:<value>"; an unknown state reads "<unknown>:<value>" and is left
// as the cache has it.
[[nodiscard]] std::u16string ListCellText(const CListCellSources& sources, plat::LPCITEMIDLIST item, int column,
                                          std::size_t capacity = kListCellChars);
[[nodiscard]] std::u16string StateCellText(const CCategoryNames& names, const CResourceModule* module, bool sync,
                                           std::uint32_t state, std::size_t capacity = kListCellChars);
// The value after the first ":" of a state cell (nothing without one or
// without digits), and the part shown (before it).
[[nodiscard]] std::optional<std::uint32_t> StateCellValue(std::u16string_view text);
[[nodiscard]] std::u16string_view StateCellLabel(std::u16string_view text);

// --- sorting ---

// What a comparison reads of one row.
struct CListSortRow {
  std::uint32_t kind = PT_NONE;
  std::u16string name;
  std::u16string type;
  std::uint64_t size = 0;
  std::optional<std::uint32_t> state;  // the sort column's state, when it is one and the cache has the object
};
// The row of an item identifier; `state` read when `column` is 3 or 4.
[[nodiscard]] CListSortRow ListSortRowOf(plat::LPCITEMIDLIST item, int column,
                                         const std::function<std::shared_ptr<ICacheObjectLink>(
                                             std::u16string_view objectId)>& objects);
// <0, 0 or >0: whether a goes before b for that column and direction.
[[nodiscard]] int CompareListRows(const CListSortRow& a, const CListSortRow& b, int column, bool ascending);
// The rows' new order (indices into `rows`).
[[nodiscard]] std::vector<std::size_t> SortListRows(std::span<const CListSortRow> rows, int column, bool ascending);

struct CListSortState {
  int column = 0;
  bool ascending = true;
  int lastColumn = 0;
};
// A click on a column's header: the same column flips, another starts ascending.
[[nodiscard]] CListSortState SortAfterColumnClick(CListSortState state, int clicked);
// The header image of a column: 1 the ascending sort column, 0 the
// descending one, 2 every other.
[[nodiscard]] int SortHeaderImage(const CListSortState& state, int column);

// --- the selection kept across a refill ---

struct CListSelectionMemory {
  int oldCount = 0;
  std::vector<int> selected;  // kept only when the refill keeps the selection
  int index = 0;              // the item to select when no other rule applies
  std::u16string objectId;    // that item's object, to find it again
  bool keepSelection = false;
  bool matchById = false;
};
struct CListSelection {
  std::vector<int> selected;
  int focused = -1;
  int visible = -1;  // the item to scroll to, -1 none
};
// `before`: the items selected before the refill (in order), the item
// count; `objectIdOf` answers the object identifier of a new item.
[[nodiscard]] CListSelectionMemory RememberListSelection(int count, std::span<const int> selected,
                                                         bool keepFocused, bool matchById, bool keepSelection,
                                                         std::u16string_view firstSelectedObjectId);
[[nodiscard]] CListSelection ListSelectionAfterRefill(
    const CListSelectionMemory& memory, int newCount,
    const std::function<std::optional<std::u16string>(int index)>& objectIdOf);

// --- what the pane is told ---

inline constexpr std::uint32_t kNotifySelected = 1, kNotifyOpened = 7, kNotifyCleared = 8, kNotifyNoSelection = 9,
                               kNotifyObjects = 11, kNotifyObjectsMostlyDeleted = 12, kNotifyPhones = 14;
inline constexpr std::uint32_t kNotifyObjectsValue = 2051;

// To delete, modified, downloaded, not downloaded, new, archived, count.
using CPaneItemState = std::array<std::uint32_t, 7>;
[[nodiscard]] CPaneItemState ObjectItemState(std::uint32_t cacheState, std::uint32_t syncState);

// Six equal texts: " " (a click, a selection gone) or empty (after a change).
[[nodiscard]] CViewNotification ListPlainNotification(std::uint32_t code, bool spaces);
[[nodiscard]] CViewNotification PhoneSelectedNotification(std::u16string_view screenName);
struct CObjectFiles {
  std::u16string workFile, transferedFile, transferedPreview;
};
[[nodiscard]] CViewNotification ObjectSelectedNotification(bool opened, const CObjectFiles& files,
                                                           std::u16string_view objectId,
                                                           std::u16string_view screenName,
                                                           std::u16string_view objectName, std::uint32_t flag);

// One selected item of a multiple selection.
struct CSelectedListItem {
  std::uint32_t kind = PT_NONE;
  bool found = false;  // a media object the cache has
  std::uint32_t cacheState = 0;
  std::uint32_t syncState = 0;
};
struct CMultiSelectionNotice {
  CPaneItemState state{};
  std::optional<CViewNotification> notification;
};
[[nodiscard]] CMultiSelectionNotice MultiSelectionNotice(std::span<const CSelectedListItem> items);

// --- keys ---

inline constexpr std::uint32_t VK_LIST_RETURN = 0x0D, VK_LIST_DELETE = 0x2E, VK_LIST_APPS = 0x5D,
                               VK_LIST_ADD = 0x6B, VK_LIST_SUBTRACT = 0x6D, VK_LIST_F2 = 0x71,
                               VK_LIST_OEM_PLUS = 0xBB, VK_LIST_OEM_MINUS = 0xBD;
inline constexpr std::uint32_t kPanePlayPause = 1051, kPaneRotateLeft = 1011, kPaneRotateRight = 1012,
                               kPaneZoomIn = 1023, kPaneZoomOut = 1024, kPaneLevelUp = 1004, kPaneLevelDown = 1005,
                               kPaneSaveMessage = 0x4414;

enum class EListKeyAction : std::uint8_t {
  None,
  PaneCommand,   // WM_COMMAND `paneCommand` to the pane
  MarkToDelete,  // the selected objects marked to delete
  RemovePhone,
  SelectAll,
  Copy,
  SavePane,  // the pane's save posted
  Paste,
  ContextMenu,
  EditLabel,
};
struct CListKey {
  std::uint32_t vk = 0;
  bool ctrl = false;
  bool shift = false;
  char16_t character = 0;  // what the key types, 0 none
};
struct CListKeyView {
  std::uint32_t folderKind = 0;
  bool hasPane = false;
  bool paneModified = false;
};
struct CListKeyResult {
  EListKeyAction action = EListKeyAction::None;
  std::uint32_t paneCommand = 0;
  friend bool operator==(const CListKeyResult&, const CListKeyResult&) = default;
};
[[nodiscard]] CListKeyResult ListKeyAction(const CListKey& key, const CListKeyView& view);

// --- the start of a label edit ---

inline constexpr std::int32_t kDefaultMaxNameLength = 30;
struct CLabelEditRequest {
  std::uint32_t kind = PT_NONE;
  bool byClick = false;        // the edit follows a click
  int hitColumn = -1;          // the column under the pointer then
  bool hasSelection = false;   // an item is selected
  bool objectFound = false;    // the cache has the object
  std::uint32_t cacheState = 0;
  std::int32_t maxNameLength = 0;  // the phone's title length, 0 when it gives none
  std::u16string name;         // the item's name with its extension
};
struct CLabelEditStart {
  bool allowed = false;
  std::u16string text;  // the name without its extension
  std::int32_t limit = 0;
};
[[nodiscard]] CLabelEditStart LabelEditStart(const CLabelEditRequest& request);

// --- a cell's text cut to its width ---

// The width of a text in pixels; nothing when it cannot be measured.
using ListTextMeasure = std::function<std::optional<int>(std::u16string_view text)>;
// Leaves `text` when it fits width - 4; otherwise cuts characters from its
// end until the rest and "..." fit (and fit `capacity` with the
// terminator). False, the text as it was, when a measure fails; the text
// also stays when nothing of it would be left.
bool FitTextToWidth(const ListTextMeasure& measure, std::u16string& text, std::size_t capacity, int width);

}  // namespace kvshx
