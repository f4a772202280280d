#pragma once
// CAddressList: the list of the address-book tab. Every number of the
// document's address book (the computer's, the SIM's, the phone memory's,
// the phone's contact memory's) with the user that owns it, in one of four
// views:
//
//   mode  view       rows                                  columns
//   -1    classic    one per entry (a named contact's      Pos., Phonebook entry, Number
//                    placeholder with user management)     (+ Full name, Company)
//    0    numbers    one per entry but placeholders        Pos., Phonebook entry, Number
//    1    contacts   one per named contact (its first      Pos., Name/Directory, Number
//                    entry) and one per unassigned entry   (+ Company)
//    2    mixed      as classic                            as classic
//
// The columns in parentheses show with user management (setting
// ManageUsers). Rows are owner-drawn from their entries: storage and type
// pictures, the part of a name or number beyond what its phone memory
// keeps in red, unassigned rows' user columns in grey, the user groups of a
// sort on a user column. A click on a header sorts by that column or, on the
// sort column, steps its mode (AddressListSort.h); the sort and the column
// widths are settings (section Settings: SortAddress, SortAddressPos,
// SortAddressRepert, SortAddressNumber, SortAddressName,
// SortAddressCompany, dxAddressPos ... dxAddressCompany, AddressUseMemory),
// read when the list is made and written back when it goes.
//
// Each row remembers its state in its entry as it changes, and a refill
// gives the new rows those states back, so the selection survives the
// document's changes; SaveSelectionMarks / ApplySavedSelection carry it
// across operations that move entries.
//
// Failure modes: without a document the list shows nothing and its
// operations do nothing; an entry without owner counts as unassigned.
#include <array>
#include <string>

#include "phonemanager/ui/lists/AddressListSort.h"
#include "phonemanager/ui/lists/ReportList.h"
#include "platform/ui/ImageList.h"

namespace dravinsel {

class CContact;
class CContactNumber;
class CContactInfoPanel;

namespace addressimage {
inline constexpr int kMobileContact = 20;    // a contact of the phone's contact memory
inline constexpr int kComputerContact = 21;  // a contact kept on the computer
inline constexpr int kUnsupportedType = 10;  // added to a number type the contact memory lacks
}  // namespace addressimage

class CAddressList : public CReportList {
 public:
  static constexpr std::uint32_t kTypeBitmap = 149;
  static constexpr std::uint32_t kStorageBitmap = 131;
  static constexpr std::uint32_t kHeaderBitmap = 153;

  // Reads the settings.
  CAddressList();
  // Writes the sort, memory and width settings back.
  ~CAddressList() override;

  bool Create(plat::ui::Window& parent, unsigned style) override;
  void Fill() override;
  void DrawItem(plat::ui::DrawItemStruct& item) override;
  plat::LResult OnItemChanged(const plat::ui::ListViewNotify& info) override;
  plat::LResult OnColumnClick(const plat::ui::ListViewNotify& info) override;
  void OnUpdateNumberCommand(plat::ui::CmdUI& cmdUI) override { OnUpdateSelectionCommand(cmdUI); }

  void SetViewMode(int mode);
  [[nodiscard]] int GetViewMode() const { return viewMode_; }
  void ShowUserColumns(bool on);
  [[nodiscard]] bool IsManageUsers() const { return manageUsers_; }
  // Refills (unless busy), shows the focused entry in the panel and has the
  // document rebuild its memory maps.
  void Refresh();
  void SetBusy(bool busy) { busy_ = busy; }
  void SetDrawingOff(bool off) { drawingOff_ = off; }

  void SortByColumn(int column);
  [[nodiscard]] int GetSortColumn() const { return sortColumn_; }
  [[nodiscard]] int GetSortMode(int column) const;
  [[nodiscard]] AddressSortKeys SortKeys() const;

  [[nodiscard]] CContactNumber* GetEntry(int row) const;
  [[nodiscard]] CContactNumber* GetFocusedEntry() const;
  [[nodiscard]] int FindRow(const CContactNumber* entry) const;
  [[nodiscard]] CContactNumber* FindNearestEntry(int index) const;
  int SelectEntry(const CContactNumber* entry, bool scroll, bool clear);
  void SelectContactRows(const CContact& contact);
  void SaveSelectionMarks();
  void ApplySavedSelection();
  void SelectUserNumbers();

  [[nodiscard]] int GetMemoryPreference() const { return useMemory_; }
  void SetMemoryPreference(int memory) { useMemory_ = memory; }
  // The column's saved width (0 position ... 4 company).
  [[nodiscard]] int GetSavedWidth(int column) const { return widths_[static_cast<std::size_t>(column)]; }

  // The header column that shows a sort column in the current mode, -1 none.
  [[nodiscard]] int HeaderOfColumn(int column) const;

 private:
  [[nodiscard]] CContactInfoPanel* Panel() const;
  void InsertUserColumns();
  void RemoveUserColumns();
  void SaveUserColumnWidths();
  void ApplySort();
  void ShowInPanel(const CContactNumber* entry);
  [[nodiscard]] int RowImage(const CContactNumber& entry) const;
  [[nodiscard]] bool IsTypeUnsupported(const CContactNumber& entry) const;
  [[nodiscard]] bool IsVCardEnabled() const;
  void DrawCell(plat::ui::DrawItemStruct& item, int header, const CContactNumber& entry, bool highlighted,
                bool groupFollow);

  plat::ui::ImageList typeImages_;
  plat::ui::ImageList storageImages_;
  plat::ui::ImageList headerImages_;
  int topRow_ = -1;
  int focusedRow_ = -1;
  bool filling_ = false;
  bool busy_ = false;
  bool drawingOff_ = false;
  bool manageUsers_ = false;
  int viewMode_ = viewmode::kClassic;
  int sortColumn_ = sortcol::kNone;
  std::array<int, sortcol::kCount> modes_{};
  int useMemory_ = 0;
  std::array<int, sortcol::kCount> widths_{55, 120, 120, 160, 120};
  int cursorStorage_ = -1;  // the reorganisation's last place
  int cursorPosition_ = -1;
};

}  // namespace dravinsel
