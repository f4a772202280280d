/*
 * Keeps the address-book rows in step with the document. A row's item data is a raw pointer to its
 * document entry, and lookup, sorting and selection all work from that pointer, so rows must be
 * refilled once entries are destroyed. Refresh runs Fill, which walks the contacts, inserts rows,
 * restores their saved states and ends in ApplySort; the focused entry then goes to the detail
 * panel. While filling_ is set, OnItemChanged ignores the list's own changes. viewMode_ and
 * manageUsers_ decide which rows and columns exist, and HeaderOfColumn translates a sort column
 * into the header showing it.
 */
#include "phonemanager/ui/lists/AddressList.h"

#include <algorithm>

#include "phonemanager/data/contacts/Contact.h"
#include "phonemanager/data/contacts/ContactNumber.h"
#include "phonemanager/data/document/GSMSyncDoc.h"
#include "phonemanager/shell/settings/AppProfile.h"
#include "phonemanager/shell/settings/AppSettings.h"
#include "phonemanager/ui/lists/ContactInfoPanel.h"

namespace dravinsel {
namespace {

constexpr plat::ui::Color kMagenta = plat::ui::RGB(255, 0, 255);
constexpr plat::ui::Color kRed = plat::ui::RGB(255, 0, 0);

// By sort column: the mode's and the width's setting, the width's default.
struct ColumnSetting {
  const char* sortKey;
  const char* widthKey;
  int width;
};
// Indexed by sort column, so the order must match the sortcol constants. The array is also read in
// step with modes_, widths_ and widthSaved_.
constexpr ColumnSetting kColumns[sortcol::kCount] = {
    {"SortAddressPos", "dxAddressPos", 55},       {"SortAddressRepert", "dxAddressRepert", 120},
    {"SortAddressNumber", "dxAddressNumber", 120}, {"SortAddressName", "dxAddressName", 160},
    {"SortAddressCompany", "dxAddressCompany", 120},
};

// Ten digits in the dialog font the default widths were measured with.
constexpr int kDialogFontDigits = 60;

}  // namespace

CAddressList::CAddressList() {
  const CAppProfile profile;
  manageUsers_ = profile.GetProfileInt(kSettingsSection, "ManageUsers", 0) != 0;
  // Only the absence of the setting (or a stored -1) gives the classic view; any other value
  // starts in the contacts view.
  viewMode_ = profile.GetProfileInt(kSettingsSection, "VCardView", -1) == -1 ? viewmode::kClassic : viewmode::kContacts;
  sortColumn_ = profile.GetProfileInt(kSettingsSection, "SortAddress", -1);
  if (sortColumn_ < sortcol::kNone || sortColumn_ >= sortcol::kCount) sortColumn_ = sortcol::kNone;
  for (int c = 0; c < sortcol::kCount; ++c) {
    int mode = profile.GetProfileInt(kSettingsSection, kColumns[c].sortKey, 0);
    // Stored modes are limited to what SortByColumn can produce: 0 or 3 for the position, 0 to 3
    // for the full name, 0 or 1 for the others. Anything else falls back to 0.
    if (c == sortcol::kPosition && mode != 3) mode = 0;
    if (c == sortcol::kFullName && (mode < 0 || mode > 3)) mode = 0;
    if (c != sortcol::kPosition && c != sortcol::kFullName && mode != 1) mode = 0;
    modes_[static_cast<std::size_t>(c)] = mode;
    const int saved = profile.GetProfileInt(kSettingsSection, kColumns[c].widthKey, -1);
    // A negative value means no stored width. Create scales only such columns, so a width read
    // from the settings is left alone.
    widthSaved_[static_cast<std::size_t>(c)] = saved >= 0;
    widths_[static_cast<std::size_t>(c)] = saved >= 0 ? saved : kColumns[c].width;
  }
  useMemory_ = profile.GetProfileInt(kSettingsSection, "AddressUseMemory", 0);
  BindCommands();
}

CAddressList::~CAddressList() {
  CAppProfile profile;
  (void)profile.WriteProfileInt(kSettingsSection, "SortAddress", sortColumn_);
  // Default widths are written too, so the next start reads them back as saved and Create no
  // longer scales them.
  for (int c = 0; c < sortcol::kCount; ++c) {
    (void)profile.WriteProfileInt(kSettingsSection, kColumns[c].sortKey, modes_[static_cast<std::size_t>(c)]);
    (void)profile.WriteProfileInt(kSettingsSection, kColumns[c].widthKey, widths_[static_cast<std::size_t>(c)]);
  }
  (void)profile.WriteProfileInt(kSettingsSection, "AddressUseMemory", useMemory_);
}

bool CAddressList::Create(plat::ui::Window& parent, unsigned style) {
  if (!CReportList::Create(parent, style | plat::ui::LVS_OWNERDRAWFIXED | plat::ui::LVS_SHOWSELALWAYS)) return false;
  (void)typeImages_.Create(kTypeBitmap, 24, 1, kMagenta);
  (void)storageImages_.Create(kStorageBitmap, 16, 1, kMagenta);
  (void)headerImages_.Create(kHeaderBitmap, 7, 1, kMagenta);
  SetImageList(&storageImages_, plat::ui::LVSIL_SMALL);
  SetHeaderImageList(&headerImages_);
  (void)SetExtendedStyle(GetExtendedStyle() | plat::ui::LVS_EX_FULLROWSELECT);
  // The default widths were made for the 8-point dialog font, ten digits in
  // 60 pixels: with a wider font they grow alike, so that a whole number
  // shows at the first start. Widths the user gave are kept as they are.
  const int digits = GetFont().TextWidth("0000000000");
  for (int c = 0; c < sortcol::kCount; ++c) {
    if (!widthSaved_[static_cast<std::size_t>(c)] && digits > kDialogFontDigits) {
      // Multiplying first keeps the fraction until the end: with ten digits 75 pixels wide, 120
      // becomes 120 * 75 / 60 = 150, and 55 becomes 68 (68.75 cut off).
      widths_[static_cast<std::size_t>(c)] = kColumns[c].width * digits / kDialogFontDigits;
    }
  }
  InsertColumn(0, "Pos.", plat::ui::LVCFMT_LEFT, widths_[0]);
  InsertColumn(1, viewMode_ == viewmode::kContacts ? "Name/Directory" : "Phonebook entry", plat::ui::LVCFMT_LEFT,
               widths_[1]);
  InsertColumn(2, "Number", plat::ui::LVCFMT_LEFT, widths_[2]);
  InsertUserColumns();
  return true;
}

// The first three sort columns sit at the same header index in each view, and kNone passes through
// unchanged. The contacts view has no full name column, so company moves up from header 4 to
// header 3 there.
int CAddressList::HeaderOfColumn(int column) const {
  if (column < sortcol::kFullName) return column;
  if (!manageUsers_ || viewMode_ == viewmode::kNumbers) return -1;
  if (viewMode_ == viewmode::kContacts) return column == sortcol::kCompany ? 3 : -1;
  return column;
}

// Does nothing before the window exists; Create calls it once the three fixed columns are in
// place. It tests manageUsers_ and viewMode_, so both must hold their new values before the call.
void CAddressList::InsertUserColumns() {
  if (!manageUsers_ || viewMode_ == viewmode::kNumbers || widget() == nullptr) return;
  if (viewMode_ == viewmode::kContacts) {
    InsertColumn(3, "Company", plat::ui::LVCFMT_LEFT, widths_[sortcol::kCompany]);
    return;
  }
  InsertColumn(3, "Full name", plat::ui::LVCFMT_LEFT, widths_[sortcol::kFullName]);
  InsertColumn(4, "Company", plat::ui::LVCFMT_LEFT, widths_[sortcol::kCompany]);
}

// Deletes from the right, so the remaining indexes stay valid, and stops at the three fixed
// columns.
void CAddressList::RemoveUserColumns() {
  while (GetColumnCount() > 3) (void)DeleteColumn(GetColumnCount() - 1);
}

// Header 3 is company in the contacts view but full name elsewhere, so this must run before
// viewMode_ changes and before the columns are removed; otherwise a width lands in the wrong slot
// or is lost. The column counts guard against columns that are not there.
void CAddressList::SaveUserColumnWidths() {
  if (viewMode_ == viewmode::kContacts) {
    if (GetColumnCount() > 3) widths_[sortcol::kCompany] = GetColumnWidth(3);
    return;
  }
  if (GetColumnCount() > 3) widths_[sortcol::kFullName] = GetColumnWidth(3);
  if (GetColumnCount() > 4) widths_[sortcol::kCompany] = GetColumnWidth(4);
}

// Modes outside the known range become classic. The sort column is adjusted before Refresh because
// the refill sorts by it.
void CAddressList::SetViewMode(int mode) {
  if (mode < viewmode::kClassic || mode > viewmode::kMixed) mode = viewmode::kClassic;
  if (manageUsers_ && viewMode_ > 0) SaveUserColumnWidths();
  const int old = viewMode_;
  viewMode_ = mode;
  if (widget() != nullptr) {
    RemoveUserColumns();
    InsertUserColumns();
    (void)SetColumnText(1, mode == viewmode::kContacts ? "Name/Directory" : "Phonebook entry");
  }
  if ((mode == viewmode::kClassic || mode == viewmode::kNumbers) && sortColumn_ >= sortcol::kFullName &&
      HeaderOfColumn(sortColumn_) < 0) {
    sortColumn_ = sortcol::kNone;
  }
  // Applies only on entering the contacts view, so a company sort chosen while already in it
  // survives a repeated call. A full name sort carries on as a sort on the name column, as this
  // view has no full name header.
  if (mode == viewmode::kContacts && old != viewmode::kContacts) {
    if (sortColumn_ == sortcol::kFullName) sortColumn_ = sortcol::kName;
    if (sortColumn_ == sortcol::kCompany) sortColumn_ = sortcol::kNone;
  }
  Refresh();
}

void CAddressList::ShowUserColumns(bool on) {
  if (on == manageUsers_) return;
  if (!on) {
    SaveUserColumnWidths();
    RemoveUserColumns();
    manageUsers_ = false;
    if (sortColumn_ >= sortcol::kFullName) sortColumn_ = sortcol::kNone;
  } else {
    // Set before the insertion, because InsertUserColumns does nothing while the flag is off.
    manageUsers_ = true;
    InsertUserColumns();
  }
  Refresh();
}

bool CAddressList::IsVCardEnabled() const {
  const CGSMSyncDoc* doc = GetDocument();
  const IDocumentSync* sync = doc != nullptr ? doc->GetSyncManager() : nullptr;
  const IContactDevice* device = sync != nullptr ? sync->GetContactDevice() : nullptr;
  return device != nullptr && device->IsVCardEnabled();
}

// Concerns only entries in the vCard storage with a known type (not negative). Without a document,
// a sync manager or an enabled contact memory, no type is reported as unsupported.
bool CAddressList::IsTypeUnsupported(const CContactNumber& entry) const {
  if (entry.GetStorage() != storage::kVCard || entry.GetNumberType() < 0) return false;
  const CGSMSyncDoc* doc = GetDocument();
  const IDocumentSync* sync = doc != nullptr ? doc->GetSyncManager() : nullptr;
  return sync != nullptr && IsVCardEnabled() && !sync->IsNumberTypeMapped(entry.GetNumberType());
}

// A contact row shows where its contact is kept. Other rows use their storage number directly as
// the image index, except that vCard entries outside the contacts view get the mobile contact
// image.
int CAddressList::RowImage(const CContactNumber& entry) const {
  if (IsContactRow(entry, viewMode_)) {
    return entry.GetOwner()->GetStoredInVCardMemory() != 0 ? addressimage::kMobileContact
                                                            : addressimage::kComputerContact;
  }
  if (viewMode_ != viewmode::kContacts && entry.GetStorage() == storage::kVCard) return addressimage::kMobileContact;
  return entry.GetStorage();
}

// Gives null when the detail pane is absent or of another type; ShowInPanel then does nothing.
CContactInfoPanel* CAddressList::Panel() const { return dynamic_cast<CContactInfoPanel*>(m_detailPane); }

void CAddressList::ShowInPanel(const CContactNumber* entry) {
  if (CContactInfoPanel* panel = Panel()) panel->ShowEntry(const_cast<CContactNumber*>(entry));
}

void CAddressList::Fill() {
  CReportList::Fill();
  focusedRow_ = -1;
  // Clears the panel before the rows are rebuilt, and also when there is no document, so it does
  // not go on showing an entry from the previous fill.
  ShowInPanel(nullptr);
  CGSMSyncDoc* doc = GetDocument();
  if (doc == nullptr || widget() == nullptr) return;
  // Saved and restored rather than simply reset, since Refresh has already set the flag and still
  // relies on it after Fill returns.
  const bool wasFilling = filling_;
  filling_ = true;
  int row = 0;
  for (const auto& contact : doc->contacts()) {
    const bool named = !contact->IsUnnamedGroup();
    for (int i = 0; i < contact->GetNumberCount(); ++i) {
      CContactNumber& entry = contact->GetNumber(i);
      if (entry.GetStorage() == storage::kPlaceholder) {
        // A placeholder gets a row only for a named contact with user management on, and not in
        // the numbers view.
        if (viewMode_ == viewmode::kNumbers || !(manageUsers_ && named)) continue;
      }
      const int at = InsertItem(row, {}, RowImage(entry));
      (void)SetItemData(at, reinterpret_cast<std::uintptr_t>(&entry));
      // States go back onto the new rows before the sort, which works on the item data and so
      // needs no row numbers from here.
      const unsigned saved = static_cast<unsigned>(entry.GetSavedFlags()) & (plat::ui::LVIS_SELECTED | plat::ui::LVIS_FOCUSED);
      if (saved != 0) (void)SetItemState(at, saved, plat::ui::LVIS_SELECTED | plat::ui::LVIS_FOCUSED);
      if ((saved & plat::ui::LVIS_FOCUSED) != 0) focusedRow_ = at;
      ++row;
      // One row stands for the whole named contact. The break comes after an insertion, so if a
      // leading placeholder was skipped, the next entry becomes the contact's row. Entries of an
      // unnamed group each keep a row.
      if (viewMode_ == viewmode::kContacts && named) break;
    }
  }
  ApplySort();
  filling_ = wasFilling;
  // The index noted during insertion is out of date after sorting, so the list is asked again for
  // the focused row.
  if (focusedRow_ >= 0) focusedRow_ = GetFocusedItem();
}

AddressSortKeys CAddressList::SortKeys() const {
  AddressSortKeys keys;
  keys.viewMode = viewMode_;
  keys.column = sortColumn_;
  for (int c = 0; c < sortcol::kCount; ++c) keys.modes[c] = modes_[static_cast<std::size_t>(c)];
  keys.vCardEnabled = IsVCardEnabled();
  keys.manageUsers = manageUsers_;
  return keys;
}

int CAddressList::GetSortMode(int column) const {
  return column >= 0 && column < sortcol::kCount ? modes_[static_cast<std::size_t>(column)] : 0;
}

void CAddressList::ApplySort() {
  const AddressSortKeys keys = SortKeys();
  const int header = HeaderOfColumn(sortColumn_);
  if (header >= 0) {
    const int mode = modes_[static_cast<std::size_t>(sortColumn_)];
    // Picks the header picture: position and full name use mode + 1, so position mode 3 shows
    // image 4; the other columns use image 6 for mode 1 and image 0 for mode 0.
    const bool stepped = sortColumn_ == sortcol::kPosition || sortColumn_ == sortcol::kFullName;
    (void)SetColumnImage(header, stepped ? mode + 1 : (mode == 1 ? 6 : 0));
    (void)SortItems(
        [&keys](std::uint64_t a, std::uint64_t b, std::uint64_t) {
          return CompareAddressEntries(*reinterpret_cast<const CContactNumber*>(a),
                                       *reinterpret_cast<const CContactNumber*>(b), keys);
        },
        0);
  }
  // Runs even without a sort column. The key depends on the sort settings, so it is set anew after
  // each sort; the rows are drawn from their entries, not from this text.
  const int rows = GetItemCount();
  for (int row = 0; row < rows; ++row) {
    if (const CContactNumber* e = GetEntry(row)) (void)SetItemText(row, 0, TypeAheadKey(*e, keys));
  }
}

// A click on the current column steps its mode: position flips between 0 and 3, full name runs 0,
// 1, 2, 3 and back to 0, the others flip between 0 and 1. A newly chosen column starts in the mode
// it last had, and the old header loses its picture.
void CAddressList::SortByColumn(int column) {
  if (column < 0 || column >= sortcol::kCount) return;
  if (column == sortColumn_) {
    int& mode = modes_[static_cast<std::size_t>(column)];
    if (column == sortcol::kPosition) mode = mode == 0 ? 3 : 0;
    else if (column == sortcol::kFullName) mode = (mode + 1) % 4;
    else mode = mode == 0 ? 1 : 0;
  } else {
    const int old = HeaderOfColumn(sortColumn_);
    if (old >= 0) (void)SetColumnImage(old, -1);
    sortColumn_ = column;
  }
  const bool wasFilling = filling_;
  filling_ = true;
  ApplySort();
  filling_ = wasFilling;
  Invalidate();
}

plat::LResult CAddressList::OnColumnClick(const plat::ui::ListViewNotify& info) {
  int column = info.iSubItem;
  // In the contacts view header 3 is company, while sort column 3 is the full name. Elsewhere
  // header and sort column numbers agree.
  if (viewMode_ == viewmode::kContacts && column == 3) column = sortcol::kCompany;
  SortByColumn(column);
  return 0;
}

plat::LResult CAddressList::OnItemChanged(const plat::ui::ListViewNotify& info) {
  if (filling_ || info.iItem < 0) return 0;
  CContactNumber* entry = GetEntry(info.iItem);
  if (entry == nullptr) return 0;
  const unsigned state = GetItemState(info.iItem, plat::ui::LVIS_SELECTED | plat::ui::LVIS_FOCUSED);
  // The two low bits are the list view's focused (1) and selected (2) states; the other flags are
  // kept. A row selected without focus stores 2, which Fill reads back.
  entry->SetSavedFlags((entry->GetSavedFlags() & ~3) | static_cast<int>(state));
  // The panel follows only a change that gives the row the focus, not a mere change of selection
  // on a row already focused.
  if ((state & plat::ui::LVIS_FOCUSED) != 0 && (info.uNewState & plat::ui::LVIS_FOCUSED) != 0) {
    focusedRow_ = info.iItem;
    ShowInPanel(entry);
  }
  return 0;
}

// Skipped entirely while busy_ is set. Drawing is off during the refill, and the panel is filled
// afterwards because Fill empties it.
void CAddressList::Refresh() {
  if (busy_) return;
  filling_ = true;
  SetRedraw(false);
  Fill();
  SetRedraw(true);
  Invalidate();
  UpdateWindow();
  filling_ = false;
  ShowInPanel(GetFocusedEntry());
  if (CGSMSyncDoc* doc = GetDocument()) doc->UpdateContactMemoryStatus();
}

CContactNumber* CAddressList::GetEntry(int row) const {
  return reinterpret_cast<CContactNumber*>(static_cast<std::uintptr_t>(GetItemData(row)));
}

CContactNumber* CAddressList::GetFocusedEntry() const {
  // The remembered row may be out of date, for instance after SortByColumn moved the rows, so it
  // counts only if it still has the focus. Otherwise the list is asked.
  if (focusedRow_ >= 0 && focusedRow_ < GetItemCount() && GetItemState(focusedRow_, plat::ui::LVIS_FOCUSED) != 0) {
    return GetEntry(focusedRow_);
  }
  const int row = GetFocusedItem();
  return row >= 0 ? GetEntry(row) : nullptr;
}

int CAddressList::FindRow(const CContactNumber* entry) const {
  if (entry == nullptr) return -1;
  for (int row = 0; row < GetItemCount(); ++row) {
    if (GetEntry(row) == entry) return row;
  }
  return -1;
}

CContactNumber* CAddressList::FindNearestEntry(int index) const {
  const int count = GetItemCount();
  // Also protects the clamp below, whose upper bound would be -1 for an empty list.
  if (count == 0) return nullptr;
  // With 5 rows, index 9 becomes 4. The search goes down from there first and then up, so after a
  // deletion the row that moved into the gap is preferred.
  index = std::clamp(index, 0, count - 1);
  for (int row = index; row < count; ++row) {
    if (CContactNumber* e = GetEntry(row)) return e;
  }
  for (int row = index - 1; row >= 0; --row) {
    if (CContactNumber* e = GetEntry(row)) return e;
  }
  return nullptr;
}

// Returns the selected row or -1. Clearing comes before the search, so with `clear` set the old
// selection is gone even when the entry is null or has no row.
int CAddressList::SelectEntry(const CContactNumber* entry, bool scroll, bool clear) {
  constexpr unsigned kBoth = plat::ui::LVIS_SELECTED | plat::ui::LVIS_FOCUSED;
  if (clear) ClearStateOfSelected(kBoth);
  int row = FindRow(entry);
  // The contacts view shows one entry per named contact, so an entry without its own row is
  // represented by the row with the same owner.
  if (row < 0 && entry != nullptr && viewMode_ == viewmode::kContacts && entry->GetOwner() != nullptr) {
    const CContact& contact = *entry->GetOwner();
    for (int r = 0; r < GetItemCount() && row < 0; ++r) {
      if (const CContactNumber* e = GetEntry(r); e != nullptr && e->GetOwner() == &contact) row = r;
    }
  }
  if (row < 0) return -1;
  (void)SetItemState(row, kBoth, kBoth);
  if (scroll) (void)EnsureVisible(row);
  return row;
}

void CAddressList::SelectContactRows(const CContact& contact) {
  constexpr unsigned kBoth = plat::ui::LVIS_SELECTED | plat::ui::LVIS_FOCUSED;
  ClearStateOfSelected(kBoth);
  int last = -1;
  for (int row = 0; row < GetItemCount(); ++row) {
    const CContactNumber* e = GetEntry(row);
    if (e == nullptr || e->GetOwner() != &contact) continue;
    (void)SetItemState(row, plat::ui::LVIS_SELECTED, plat::ui::LVIS_SELECTED);
    last = row;
  }
  // Focus goes to the lowest of the contact's rows. With no match the old selection is already
  // cleared and nothing replaces it.
  if (last < 0) return;
  (void)SetItemState(last, plat::ui::LVIS_FOCUSED, plat::ui::LVIS_FOCUSED);
  (void)EnsureVisible(last);
}

void CAddressList::SaveSelectionMarks() {
  if (CGSMSyncDoc* doc = GetDocument()) {
    // Marks are cleared on the whole document, not just on the rows, so entries without a row in
    // this view keep none from an earlier save.
    for (const auto& contact : doc->contacts()) {
      for (int i = 0; i < contact->GetNumberCount(); ++i) {
        contact->GetNumber(i).SetSelected(false);
        contact->GetNumber(i).SetFocusMark(false);
      }
    }
  }
  for (int row = 0; row < GetItemCount(); ++row) {
    CContactNumber* e = GetEntry(row);
    if (e == nullptr) continue;
    const unsigned state = GetItemState(row, plat::ui::LVIS_SELECTED | plat::ui::LVIS_FOCUSED);
    if ((state & plat::ui::LVIS_SELECTED) != 0) e->SetSelected(true);
    if ((state & plat::ui::LVIS_FOCUSED) != 0) e->SetFocusMark(true);
  }
}

// Finds rows by the marks on their entries rather than by index, so it still works after a refill
// or a new order.
void CAddressList::ApplySavedSelection() {
  constexpr unsigned kBoth = plat::ui::LVIS_SELECTED | plat::ui::LVIS_FOCUSED;
  ClearStateOfSelected(kBoth);
  for (int row = 0; row < GetItemCount(); ++row) {
    const CContactNumber* e = GetEntry(row);
    if (e == nullptr) continue;
    if (e->IsSelected()) (void)SetItemState(row, plat::ui::LVIS_SELECTED, plat::ui::LVIS_SELECTED);
    if (e->HasFocusMark()) {
      (void)SetItemState(row, plat::ui::LVIS_FOCUSED, plat::ui::LVIS_FOCUSED);
      (void)EnsureVisible(row);
    }
  }
}

void CAddressList::SelectUserNumbers() {
  const CContactNumber* focused = GetFocusedEntry();
  if (focused == nullptr) return;
  const CContact* owner = focused->GetOwner();
  for (int row = GetItemCount() - 1; row >= 0; --row) {
    const CContactNumber* e = GetEntry(row);
    // Without an owner no row matches, so the loop clears the selection. Only the selected state
    // is in the mask; the focus stays where it is.
    const bool same = e != nullptr && owner != nullptr && e->GetOwner() == owner;
    (void)SetItemState(row, same ? plat::ui::LVIS_SELECTED : 0, plat::ui::LVIS_SELECTED);
  }
}

}  // namespace dravinsel
