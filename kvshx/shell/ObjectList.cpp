/*
 * Works out what the list view shows and how it answers input, without touching a window: columns,
 * cell texts, sort order, selection, notices to the pane, keys and label editing. The functions
 * keep no state; they take plain values and lookup callbacks and return results for the caller to
 * apply. For sorting, ListSortRowOf gathers an item's keys and SortListRows orders the gathered
 * rows. Around a refill, RememberListSelection must run while the old rows are still there, and
 * ListSelectionAfterRefill once the new count is known.
 */
#include "kvshx/shell/ObjectList.h"

#include <algorithm>
#include <numeric>

#include "kvshx/shell/CategoryNames.h"
#include "kvshx/shell/Language.h"
#include "kvshx/shell/PidlMgr.h"
#include "kvshx/shell/ResourceModule.h"
#include "platform/text/CaseMapping.h"

namespace kvshx {

namespace {

constexpr CListColumn kPhoneColumns[] = {
    {IDS_LIST_NAME, LVCFMT_LEFT, 160}, {IDS_LIST_TYPE, LVCFMT_LEFT, 80}, {IDS_LIST_MOBILE, LVCFMT_LEFT, 220}};
// The position in this table is the column number that ListCellText, ListSortRowOf and
// CompareListRows switch on; reordering it means changing them too.
constexpr CListColumn kObjectColumns[kListObjectColumns] = {
    {IDS_LIST_OBJECT_NAME, LVCFMT_LEFT, 160},  {IDS_LIST_OBJECT_SIZE, LVCFMT_RIGHT, 80},
    {IDS_LIST_OBJECT_TYPE, LVCFMT_LEFT, 80},   {IDS_LIST_OBJECT_SYNC, LVCFMT_LEFT, 160},
    {IDS_LIST_OBJECT_STATUS, LVCFMT_LEFT, 120}};

// The capacity counts a terminator, as for a character buffer: 5 keeps four characters, and 0 or 1
// keeps none.
std::u16string Cut(std::u16string text, std::size_t capacity) {
  const std::size_t most = capacity > 0 ? capacity - 1 : 0;
  if (text.size() > most) text.resize(most);
  return text;
}

// Widens byte by byte, which is right for ASCII only; UTF-8 text with accents would come out
// wrong.
std::u16string Ascii(std::string_view text) { return {text.begin(), text.end()}; }

int Sign(int value) { return value < 0 ? -1 : (value > 0 ? 1 : 0); }

// Compares instead of subtracting, since a difference of unsigned sizes or states would wrap
// around.
template <typename T>
int Compare(T a, T b) {
  return a < b ? -1 : (b < a ? 1 : 0);
}

// The phone is the part before the first backslash. Without one, find gives npos and the minimum
// takes the whole path.
std::u16string PhoneOfPath(std::u16string_view fullPath) {
  return std::u16string(fullPath.substr(0, std::min(fullPath.find(u'\\'), fullPath.size())));
}

}  // namespace

// The argument is the kind of the last item in the open folder's path, and the answer is the level
// of what lies inside it. Kinds not named here list the phones.
EListLevel ListLevelOfKind(std::uint32_t lastItemKind) {
  switch (lastItemKind) {
    case PT_ROOT: return EListLevel::Folders;
    case PT_FOLDER:
    case PT_FILE: return EListLevel::Objects;
    default: return EListLevel::Phones;
  }
}

bool IsMediaFolderKind(std::uint32_t folderKind) { return folderKind == 1 || folderKind == 2 || folderKind == 8; }

std::span<const CListColumn> ListColumnsOf(EListLevel level) {
  switch (level) {
    case EListLevel::Phones: return kPhoneColumns;
    // The same table without its third column, the phone's state, which has no meaning for a
    // folder.
    case EListLevel::Folders: return std::span<const CListColumn>(kPhoneColumns, 2);
    case EListLevel::Objects: return kObjectColumns;
  }
  return {};
}

// Stored widths count at the object level only, where 0 or a missing entry means none was kept.
// With stored {200, 0} the widths are 200, 80, 80, 160, 120, and toStore receives 1, 2, 3 and 4,
// the columns that fell back to their default.
std::vector<std::int32_t> ListColumnWidths(EListLevel level, std::span<const std::int32_t> stored,
                                           std::vector<int>* toStore) {
  const std::span<const CListColumn> columns = ListColumnsOf(level);
  std::vector<std::int32_t> widths;
  for (std::size_t i = 0; i < columns.size(); ++i) {
    std::int32_t width = columns[i].defaultWidth;
    if (level == EListLevel::Objects) {
      const std::int32_t kept = i < stored.size() ? stored[i] : 0;
      if (kept != 0) {
        width = kept;
      } else if (toStore != nullptr) {
        toStore->push_back(static_cast<int>(i));
      }
    }
    widths.push_back(width);
  }
  return widths;
}

std::optional<std::int32_t> DividerDefaultWidth(int column) {
  if (column < 0 || column >= kListObjectColumns) return std::nullopt;
  return kObjectColumns[column].defaultWidth;
}

// A category other than 0 is taken as the kind. Otherwise the first item decides: anything but a
// real phone means the root, a phone the lookup knows means a phone, and an unknown phone leaves
// the kind at 0.
CListFolderKind ListFolderKindOf(std::u16string_view fullPath, std::uint32_t category, std::uint32_t firstKind,
                                 std::u16string_view firstName, const ListPhoneLookup& phones) {
  CListFolderKind result;
  result.kind = category;
  if (result.kind == 0) {
    if (firstKind != PT_ROOT || firstName == kListRootPhoneName) {
      result.kind = kListKindRoot;
    } else if (phones && phones(firstName)) {
      result.kind = kListKindPhone;
    }
  }
  if (!fullPath.empty()) {
    // The last folder is cut off to get the phone: "Phone\Pictures" gives "Phone". The name and
    // connection are filled in only if the lookup knows that phone.
    const std::size_t cut = fullPath.rfind(u'\\');
    const std::u16string_view phone = cut == std::u16string_view::npos ? fullPath : fullPath.substr(0, cut);
    if (phones) {
      if (const std::optional<CListPhoneState> state = phones(phone)) {
        result.mobile = std::u16string(phone);
        result.connected = state->connected;
      }
    }
  }
  return result;
}

std::u16string FormatByteSize(std::uint64_t size) { return FormatByteSize(size, InterfaceSpeaksFrench()); }

// Below 1024 the exact byte count is written; above, three digits of the largest fitting unit.
// 1536 gives 150 hundredths and "1.50 KB"; 12345 gives 1205 and "12.0 KB".
std::u16string FormatByteSize(std::uint64_t size, bool french) {
  if (size < 1024) return Ascii(std::to_string(size)) + (french ? u" octets" : u" bytes");
  static constexpr const char* kUnits[] = {"KB", "MB", "GB", "TB", "PB", "EB"};
  static constexpr const char* kFrenchUnits[] = {"Ko", "Mo", "Go", "To", "Po", "Eo"};
  const char* point = french ? "," : ".";
  int unit = 0;
  long double divisor = 1024.0L;
  // Moves up a unit as soon as the value would reach 1024 in the present one: 1048575 stays in KB,
  // 1048576 becomes "1.00 MB". The bound on unit keeps the index inside the six names.
  while (static_cast<long double>(size) >= divisor * 1024.0L && unit + 1 < 6) {
    divisor *= 1024.0L;
    ++unit;
  }
  // Hundredths of the unit, so that three digits are cut, not rounded.
  const auto scaled = static_cast<std::uint64_t>(static_cast<long double>(size) * 100.0L / divisor);
  const std::uint64_t hundredths = scaled;
  std::string text;
  if (hundredths < 1000) {
    text = std::to_string(hundredths / 100) + point + std::to_string(hundredths / 10 % 10) +
           std::to_string(hundredths % 10);
  } else if (hundredths < 10000) {
    text = std::to_string(hundredths / 100) + point + std::to_string(hundredths / 10 % 10);
  } else {
    text = std::to_string(hundredths / 100);
  }
  return Ascii(text + " " + (french ? kFrenchUnits : kUnits)[unit]);
}

// Writes the label, a colon and the raw number, which StateCellValue and StateCellLabel take apart
// again. The number stands last and is the first to be lost in a short buffer: "Synced:8" with
// capacity 8 is cut to "Synced:", which has no value any more.
std::u16string StateCellText(const CCategoryNames& names, const CResourceModule* module, bool sync,
                             std::uint32_t state, std::size_t capacity) {
  std::u16string label;
  const bool known = sync ? names.GetSyncStateText(state, label, capacity)
                          : names.GetCacheStateText(state, label, capacity);
  if (!known) label = module != nullptr ? module->StringOrEmpty(IDS_LIST_STATE_UNKNOWN) : u"";
  return Cut(label + u":" + Ascii(std::to_string(state)), capacity);
}

// Reads the digits after the first colon and stops at the first other character, so a label must
// not hold a colon itself. No colon, no digit or a number beyond 32 bits gives nothing.
std::optional<std::uint32_t> StateCellValue(std::u16string_view text) {
  const std::size_t colon = text.find(u':');
  if (colon == std::u16string_view::npos) return std::nullopt;
  std::uint64_t value = 0;
  std::size_t digits = 0;
  for (std::size_t i = colon + 1; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i, ++digits) {
    value = value * 10 + static_cast<std::uint64_t>(text[i] - u'0');
    // Checked after each digit, so the 64-bit value cannot overflow however long the text is.
    if (value > 0xFFFFFFFFu) return std::nullopt;
  }
  if (digits == 0) return std::nullopt;
  return static_cast<std::uint32_t>(value);
}

// Without a colon find gives npos, and the whole text is the label.
std::u16string_view StateCellLabel(std::u16string_view text) { return text.substr(0, text.find(u':')); }

// The same column number means different things by item kind: column 1 is a type for phones and
// folders but a size for files, column 2 a phone's state or a file's type. What cannot be found
// out leaves the cell empty.
std::u16string ListCellText(const CListCellSources& sources, plat::LPCITEMIDLIST item, int column,
                            std::size_t capacity) {
  const std::uint32_t kind = CPidlMgr::GetKind(item);
  const auto text = [&](std::uint32_t id) {
    return sources.module != nullptr ? sources.module->StringOrEmpty(id) : std::u16string();
  };
  std::u16string result;
  switch (column) {
    case 0: result = CPidlMgr::GetName(item); break;
    case 1:
      if (kind == PT_ROOT) result = text(IDS_PIDL_PHONE_TYPE);
      else if (kind == PT_FOLDER) result = text(IDS_PIDL_FOLDER_TYPE);
      else if (kind == PT_FILE) result = FormatByteSize(CPidlMgr::GetItemSize(item));
      break;
    case 2:
      if (kind == PT_FILE) {
        result = CPidlMgr::GetTypeText(item);
      } else if (kind == PT_ROOT && sources.phones) {
        if (const std::optional<CListPhoneState> phone = sources.phones(PhoneOfPath(CPidlMgr::GetFullPath(item)))) {
          // In use is tested first, so it wins over connected.
          result = text(phone->inUse       ? IDS_LIST_PHONE_IN_USE
                        : phone->connected ? IDS_LIST_PHONE_CONNECTED
                                           : IDS_LIST_PHONE_DISCONNECTED);
        }
      }
      break;
    case 3:
    case 4: {
      if (kind != PT_FILE || !sources.objects || sources.names == nullptr) break;
      const std::shared_ptr<ICacheObjectLink> object = sources.objects(CPidlMgr::GetObjectId(item));
      std::uint32_t state = 0;
      // A failed property call leaves the cell empty rather than showing state 0.
      if (object == nullptr || !(column == 3 ? object->GetSyncState(state) : object->GetCacheState(state))) break;
      result = StateCellText(*sources.names, sources.module, column == 3, state, capacity);
      break;
    }
    default: break;
  }
  return Cut(std::move(result), capacity);
}

// Reads all keys of one item before sorting, so that comparing rows makes no calls to the cache.
// The state is fetched only when column 3 or 4 is sorted, and stays unset for phones, folders and
// objects that cannot be read.
CListSortRow ListSortRowOf(plat::LPCITEMIDLIST item, int column,
                           const std::function<std::shared_ptr<ICacheObjectLink>(std::u16string_view)>& objects) {
  CListSortRow row;
  row.kind = CPidlMgr::GetKind(item);
  row.name = CPidlMgr::GetFullPath(item);
  row.type = CPidlMgr::GetTypeText(item);
  row.size = CPidlMgr::GetItemSize(item);
  if ((column == 3 || column == 4) && row.kind == PT_FILE && objects) {
    if (const std::shared_ptr<ICacheObjectLink> object = objects(CPidlMgr::GetObjectId(item))) {
      std::uint32_t state = 0;
      if (column == 3 ? object->GetSyncState(state) : object->GetCacheState(state)) row.state = state;
    }
  }
  return row;
}

int CompareListRows(const CListSortRow& a, const CListSortRow& b, int column, bool ascending) {
  const bool fileA = a.kind == PT_FILE, fileB = b.kind == PT_FILE;
  const int direction = ascending ? 1 : -1;
  switch (column) {
    case 0:
      // Folders stay above files in both directions, so the sort direction is not applied here.
      if (a.kind == PT_FOLDER && fileB) return -1;
      if (fileA && b.kind == PT_FOLDER) return 1;
      return direction * Sign(plat::WideCompareNoCase(a.name, b.name));
    case 1:
      if (fileA && fileB) return direction * Compare(a.size, b.size);
      if (!fileA && !fileB) return direction * Sign(plat::WideCompareNoCase(a.type, b.type));
      // A file against a phone or folder: files come last when ascending and first when
      // descending, unlike in column 0.
      return direction * (fileA ? 1 : -1);
    case 2:
      if (fileA && fileB) return direction * Sign(plat::WideCompareNoCase(a.type, b.type));
      if (!fileA && !fileB) return 0;
      return direction * (fileA ? 1 : -1);
    case 3:
    case 4:
      if (a.state && b.state) return direction * Compare(*a.state, *b.state);
      if (a.state.has_value() == b.state.has_value()) return 0;
      // Rows without a state stay at the top in both directions.
      return a.state ? 1 : -1;
    default: return 0;
  }
}

// Returns positions, not rows: result[0] is the index in rows of the item to show first. The sort
// is stable, so equal rows keep their present order in both directions, and descending is not
// simply ascending reversed.
std::vector<std::size_t> SortListRows(std::span<const CListSortRow> rows, int column, bool ascending) {
  std::vector<std::size_t> order(rows.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return CompareListRows(rows[a], rows[b], column, ascending) < 0;
  });
  return order;
}

// A second click on the same column turns the direction round; a click on another starts
// ascending.
CListSortState SortAfterColumnClick(CListSortState state, int clicked) {
  state.ascending = clicked == state.lastColumn ? !state.ascending : true;
  state.column = clicked;
  state.lastColumn = clicked;
  return state;
}

// Image 2 marks a column that is not sorted, 1 ascending and 0 descending.
int SortHeaderImage(const CListSortState& state, int column) {
  if (column != state.column) return 2;
  return state.ascending ? 1 : 0;
}

CListSelectionMemory RememberListSelection(int count, std::span<const int> selected, bool keepFocused,
                                           bool matchById, bool keepSelection,
                                           std::u16string_view firstSelectedObjectId) {
  CListSelectionMemory memory;
  memory.oldCount = count;
  memory.keepSelection = keepSelection;
  memory.matchById = matchById;
  if (keepSelection) memory.selected.assign(selected.begin(), selected.end());
  // Keeping the whole selection takes precedence: the single index and identifier are recorded
  // only without it.
  if (keepFocused && !keepSelection && !selected.empty()) {
    memory.index = selected.front();
    memory.objectId = std::u16string(firstSelectedObjectId);
  }
  return memory;
}

// Tries in turn the kept selection, then the remembered row, found by identifier if asked since
// its position may have changed. An identifier that is gone leaves the old index in use.
CListSelection ListSelectionAfterRefill(const CListSelectionMemory& memory, int newCount,
                                        const std::function<std::optional<std::u16string>(int)>& objectIdOf) {
  CListSelection result;
  int index = memory.index;
  if (memory.matchById && !memory.objectId.empty() && objectIdOf) {
    for (int i = 0; i < newCount; ++i) {
      if (objectIdOf(i) == memory.objectId) {
        index = i;
        break;
      }
    }
  }
  // An empty list selects nothing; the return also guards the clamp below, whose upper bound would
  // be -1.
  if (newCount <= 0) return result;
  if (memory.keepSelection && newCount != memory.oldCount) {
    if (newCount < memory.oldCount) {
      result.selected = {0};
      result.focused = 0;
      result.visible = 0;
    } else {
      // Rows were added: the new ones at the end are selected instead of the old ones. Going from
      // 5 to 7 rows selects 5 and 6 and focuses 5.
      for (int i = memory.oldCount; i < newCount; ++i) result.selected.push_back(i);
      result.focused = memory.oldCount;
    }
    return result;
  }
  for (const int kept : memory.selected) {
    if (kept >= 0 && kept < newCount) result.selected.push_back(kept);
  }
  if (!result.selected.empty()) {
    result.focused = result.selected.front();
    return result;
  }
  // If the last of four rows (index 3) was removed, the clamp lands on the new last row, 2.
  index = std::clamp(index, 0, newCount - 1);
  result.selected = {index};
  result.focused = index;
  result.visible = index;
  return result;
}

// The slots are to delete, modified, bit 0x8, not downloaded, new, archived, and a constant 1 that
// counts the object. A new, modified object (0x12) gives {0, 1, 0, 0, 1, 0, 1} when not archived.
// MultiSelectionNotice relies on this order.
CPaneItemState ObjectItemState(std::uint32_t cacheState, std::uint32_t syncState) {
  const auto bit = [](std::uint32_t value, std::uint32_t mask) { return (value & mask) != 0 ? 1u : 0u; };
  return {bit(cacheState, 0x20), bit(cacheState, 0x10), bit(cacheState, 0x8), bit(cacheState, 0x4),
          bit(cacheState, 0x2),  bit(syncState, 0x8),   1u};
}

CViewNotification ListPlainNotification(std::uint32_t code, bool spaces) {
  CViewNotification notice;
  notice.m_Texts.fill(spaces ? u" " : u"");
  notice.m_nCode = code;
  return notice;
}

CViewNotification PhoneSelectedNotification(std::u16string_view screenName) {
  CViewNotification notice = ListPlainNotification(kNotifySelected, true);
  // Slot 4 is the phone's screen name, as in ObjectSelectedNotification.
  notice.m_Texts[4] = std::u16string(screenName);
  return notice;
}

CViewNotification ObjectSelectedNotification(bool opened, const CObjectFiles& files, std::u16string_view objectId,
                                             std::u16string_view screenName, std::u16string_view objectName,
                                             std::uint32_t flag) {
  CViewNotification notice;
  notice.m_Texts = {files.workFile,          files.transferedFile,        files.transferedPreview,
                    std::u16string(objectId), std::u16string(screenName), std::u16string(objectName)};
  notice.m_nCode = opened ? kNotifyOpened : kNotifySelected;
  notice.m_nValue3 = flag;
  return notice;
}

// Adds up the states of the selected items and picks at most one notice. Each item counts in slot
// 6, even a phone or an object that was not found; only found files add to the other slots.
CMultiSelectionNotice MultiSelectionNotice(std::span<const CSelectedListItem> items) {
  CMultiSelectionNotice result;
  CPaneItemState& s = result.state;
  bool phones = false;
  for (const CSelectedListItem& item : items) {
    ++s[6];
    if (item.kind == PT_FILE && item.found) {
      const CPaneItemState one = ObjectItemState(item.cacheState, item.syncState);
      // Stops before slot 6, which was already raised above and would otherwise count files twice.
      for (std::size_t i = 0; i < 6; ++i) s[i] += one[i];
    } else if (item.kind == PT_ROOT) {
      phones = true;
    }
  }
  const std::uint32_t toDelete = s[0], downloaded = s[2], notDownloaded = s[3], isNew = s[4], count = s[6];
  if (notDownloaded > 0 || downloaded > 0 || isNew > 0 || toDelete > 0) {
    CViewNotification notice =
        ListPlainNotification(count - toDelete < toDelete ? kNotifyObjectsMostlyDeleted : kNotifyObjects, false);
    notice.m_nValue2 = kNotifyObjectsValue;
    notice.m_nValue3 = 1;
    result.notification = std::move(notice);
  } else if (count > 0 && phones) {
    result.notification = ListPlainNotification(kNotifyPhones, false);
  }
  return result;
}

// Maps a key to an action by the kind of the open folder; an empty result means the key does
// nothing here. Zoom and rotation belong to pictures (1), play and level to sounds and videos (2
// and 8).
CListKeyResult ListKeyAction(const CListKey& key, const CListKeyView& view) {
  using A = EListKeyAction;
  const std::uint32_t kind = view.folderKind;
  const bool media = IsMediaFolderKind(kind);
  const bool player = kind == 2 || kind == 8;
  const auto pane = [](std::uint32_t command) { return CListKeyResult{A::PaneCommand, command}; };
  const auto plus = [&]() -> CListKeyResult {
    if (kind == 1) return pane(kPaneZoomIn);
    if (player) return pane(kPaneLevelUp);
    return {};
  };
  const auto minus = [&]() -> CListKeyResult {
    if (kind == 1) return pane(kPaneZoomOut);
    if (player) return pane(kPaneLevelDown);
    return {};
  };
  switch (key.vk) {
    case VK_LIST_RETURN: return player ? pane(kPanePlayPause) : CListKeyResult{};
    case VK_LIST_DELETE:
      if (media) return {A::MarkToDelete};
      if (kind == kListKindRoot) return {A::RemovePhone};
      return {};
    case VK_LIST_APPS: return {A::ContextMenu};
    case VK_LIST_ADD: return plus();
    case VK_LIST_SUBTRACT: return minus();
    // This key gives plus only with shift, while the minus key below works only without it.
    case VK_LIST_OEM_PLUS: return key.shift ? plus() : CListKeyResult{};
    case VK_LIST_OEM_MINUS: return key.shift ? CListKeyResult{} : minus();
    case VK_LIST_F2: return {A::EditLabel};
    default: break;
  }
  // Letter keys have their capital letter as key code. All of them end here, so the character
  // tests below never see them.
  if (key.vk >= 'A' && key.vk <= 'Z') {
    if (!key.ctrl) return {};
    switch (key.vk) {
      case 'A': return media ? CListKeyResult{A::SelectAll} : CListKeyResult{};
      case 'C': return media ? CListKeyResult{A::Copy} : CListKeyResult{};
      case 'L': return key.shift && kind == 1 ? pane(kPaneRotateLeft) : CListKeyResult{};
      case 'R': return key.shift && kind == 1 ? pane(kPaneRotateRight) : CListKeyResult{};
      case 'S': return media && view.hasPane && view.paneModified ? CListKeyResult{A::SavePane} : CListKeyResult{};
      case 'V': return media || kind == kListKindPhone ? CListKeyResult{A::Paste} : CListKeyResult{};
      default: return {};
    }
  }
  // Catches plus and minus typed on keys other than those handled above.
  if (key.character == u'+') return plus();
  if (key.character == u'-') return key.shift ? CListKeyResult{} : minus();
  return {};
}

// Refuses unless one readable file is selected, it is downloaded and not marked for deletion, and
// a click fell on the name column. A refusal returns the result as constructed.
CLabelEditStart LabelEditStart(const CLabelEditRequest& request) {
  CLabelEditStart result;
  if (request.byClick && request.hitColumn != 0) return result;
  if (!request.hasSelection || request.kind != PT_FILE || !request.objectFound) return result;
  if ((request.cacheState & (kCacheStateNotDownloaded | kCacheStateToDelete)) != 0) return result;
  if (request.name.empty()) return result;
  // Only the last extension is left out of the edit text: "photo.old.jpg" offers "photo.old".
  const std::size_t dot = request.name.rfind(u'.');
  result.text = dot == std::u16string::npos ? request.name : request.name.substr(0, dot);
  result.limit = request.maxNameLength > 0 ? request.maxNameLength : kDefaultMaxNameLength;
  result.allowed = true;
  return result;
}

// Shortens the text from its end until it fits with three dots, keeping 4 units of the width free.
// False means that measuring failed, and the text is then unchanged.
bool FitTextToWidth(const ListTextMeasure& measure, std::u16string& text, std::size_t capacity, int width) {
  if (!measure) return false;
  const std::optional<int> whole = measure(text);
  if (!whole) return false;
  if (*whole <= width - 4) return true;
  static constexpr std::u16string_view kDots = u"...";
  std::u16string rest = text;
  while (!rest.empty()) {
    rest.pop_back();
    // Rest, dots and terminator must fit the capacity: with 10, at most six characters stay before
    // the dots.
    if (rest.size() + kDots.size() + 1 > capacity) continue;
    const std::optional<int> cut = measure(rest + std::u16string(kDots));
    if (!cut) return false;
    if (*cut <= width - 4) {
      text = rest + std::u16string(kDots);
      return true;
    }
  }
  // Not even the dots alone fitted, so the text stays whole.
  return true;
}

}  // namespace kvshx
