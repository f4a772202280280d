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
// The commands of the tab (AddressListCommands.cpp, AddressListSend.cpp)
// act on the selected rows: every change of the address book takes the
// document's undo snapshot first and ends with the contacts marked modified
// and a refill; nothing is written to the phone here (the next
// synchronisation does it). In SMS/EMS-only mode the book is read-only.
// The context menus by view are in AddressListMenus.cpp; Copy and the drag
// hand the selection on as vCard files (AddressListClipboard.cpp).
//
// Failure modes: without a document the list shows nothing and its
// operations do nothing; an entry without owner counts as unassigned.
#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "phonemanager/ui/contacts/ContactDialogContext.h"
#include "phonemanager/ui/lists/AddressListServices.h"
#include "phonemanager/ui/lists/AddressListSort.h"
#include "phonemanager/ui/lists/ReportList.h"
#include "platform/ui/DropTarget.h"
#include "platform/ui/ImageList.h"
#include "platform/ui/Menu.h"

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

  void SetServices(AddressListServices services) { services_ = std::move(services); }
  [[nodiscard]] const AddressListServices& Services() const { return services_; }

  // --- commands (addresscmd::) ---
  // Runs a command of the tab's menus; false when it is not the list's.
  bool RunCommand(unsigned id);
  // The command's state; false when the list has no rule for it.
  bool UpdateCommand(plat::ui::CmdUI& cmdUI);
  void OnNewNumber();
  void OnDelete() override;
  void OnRemoveFromPhone() override;
  void OnSwapPositions();
  void DetachFromUser();
  void OnDeleteUser();
  void OnDeleteUserAndNumbers();
  void OnAssignToUser();
  void OnSetNumberType(int type);
  void OnNumberFormat(int mode);
  void OnReorganisePositions();
  void OnTransferToSIM();
  void OnTransferToPhoneMemory();
  void OnProperties() override;
  void ModifyUser();
  // The contact editor on the entry's contact with `numbers` (a private
  // drop onto a contact gives the dropped ones; none: the contact's own).
  void EditUser(CContactNumber& entry, const std::vector<CContactNumber*>& numbers = {});
  // Dragged entries of this list dropped onto a contact: they move to it
  // under the contact memory rules and the contact editor opens on it;
  // its Cancel puts everything back. The effect done.
  plat::ui::DropEffect DropEntriesOnContact(const std::vector<CContactNumber*>& entries, CContact& contact);
  void NewUser(bool inCompany);
  void OnCallNumber();
  void OnSendNumbersInMessage();
  // type 0 SMS, 1 EMS, 2 MMS.
  void DisplayEMSDialog(int type);
  plat::LResult OnDblClk(const plat::ui::ListViewNotify& info) override;

  // --- update rules ---
  void OnUpdateAssignToUser(plat::ui::CmdUI& cmdUI);
  void OnUpdateTransferToPhoneMemory(plat::ui::CmdUI& cmdUI);
  void OnUpdateTransferToSIM(plat::ui::CmdUI& cmdUI);
  void OnUpdateRemoveFromPhone(plat::ui::CmdUI& cmdUI);
  void OnUpdateNumberType(plat::ui::CmdUI& cmdUI);
  void OnUpdateNumberFormat(plat::ui::CmdUI& cmdUI);
  void OnUpdateSwapPositions(plat::ui::CmdUI& cmdUI);

  // --- context menu, clipboard and drag ---
  void ShowContextMenu(const plat::ui::ListHitTestInfo& hit) override;
  // The menu a right click at the hit shows (before its update pass).
  [[nodiscard]] std::unique_ptr<plat::ui::Menu> BuildContextMenu(const plat::ui::ListHitTestInfo& hit);
  void OnCopy() override;
  plat::LResult OnBeginDrag(const plat::ui::ListViewNotify& info) override;
  // The dropped-file list of the selection's vCard files written into the
  // folder (a subfolder of the private temporary folder); none when
  // nothing is selected.
  // `vCards`, when given, receives the texts of the files written, one
  // after the other (what a drag offers programs that take vCard text).
  [[nodiscard]] std::optional<std::vector<std::uint8_t>> BuildVCardFileDrop(std::string_view folder,
                                                                           std::string* vCards = nullptr);
  // Writes one vCard file named after `baseName` into the folder: 1 with
  // its path in `fileName`, 0 with `fileName` cleared when it could not be
  // created.
  int WriteTempVCardFile(std::string_view vCardText, std::string_view baseName, std::filesystem::path& fileName,
                         std::string_view folder);
  // The entries of the selected rows, in the order of the rows.
  [[nodiscard]] std::vector<CContactNumber*> SelectedEntries() const;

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
  // Commands.
  void BindCommands();
  [[nodiscard]] int GetColumnLeft(int column) const;
  int Ask(std::string_view text, unsigned type);
  void Tell(std::string_view text, unsigned type);
  void Beep();
  [[nodiscard]] bool ContactsView() const { return viewMode_ == viewmode::kContacts; }
  [[nodiscard]] bool IsNamedContactRow(const CContactNumber& entry) const;
  [[nodiscard]] bool IsMultiNumberContactRow(const CContactNumber& entry) const;
  void BeginChange(bool& started);
  void EndChange(bool changed);
  void SetTypeOf(CContactNumber& entry, int type);
  bool DeleteEntry(CContactNumber& entry);
  // Delete on the selection: false when nothing was deleted (no selection,
  // the read-only mode, or the question answered No).
  bool DeleteSelection();
  bool RemoveEntriesFromPhone(const std::vector<CContactNumber*>& entries);
  // The mobile contacts of the contacts view's selected rows (none in the
  // other views).
  [[nodiscard]] std::vector<CContact*> SelectedMobileContacts(const std::vector<CContactNumber*>& entries) const;
  // Remove from phone on the entries: each to the computer, and in the
  // contacts view their mobile contacts out of the contact memory after
  // the question. Whether anything changed.
  bool TakeOutOfPhone(const std::vector<CContactNumber*>& entries);
  [[nodiscard]] std::vector<CContactNumber*> FocusedUserNumbers() const;
  // Which selected numbers a new user takes without vCard contacts.
  static constexpr int kAttachNone = 0;
  static constexpr int kAttachUnassigned = 1;
  static constexpr int kAttachAll = 2;
  void NewUserFromNumbers(bool inCompany, int attach);
  [[nodiscard]] ContactPhoneFormat PhoneFormat() const;
  void NewUserWithNumbers(const std::vector<CContactNumber*>& numbers);
  // The number dialog on the entry ("Number properties"); `started` tells
  // whether the command took the undo snapshot already. False when the
  // dialog put the document back (every entry pointer is stale then).
  bool RunNumberDialog(CContactNumber* entry, bool& started);
  bool RunComposer(int type, const std::string& text, std::vector<std::unique_ptr<CContactNumber>> recipients);
  void Dial(CContactNumber& entry);
  [[nodiscard]] plat::ui::Window* Owner();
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
  // Whether the settings held the width (the user gave it), by sort column.
  std::array<bool, sortcol::kCount> widthSaved_{};
  AddressListServices services_;
};

}  // namespace dravinsel
