#pragma once
// CDialList: the list of one call tab, the received calls (CDialRecList,
// type 0) or the dialled ones (CDialSendList, type 1) of the document's
// call journal. Rows are owner-drawn: the status picture (completed or
// not), the date ("Today" for today's), the caller's address-book name (or
// the number) and the comment's summary. A click on a header sorts by
// that column or, on the sort column, steps its mode (DialListSort.h); the
// sort and the column widths are settings of section Settings
// (dxDialRecType ... SortRecDialComment, dxDialSendType ...
// SortSendDialComment), read when the list is made and written back when
// it goes.
//
// Commands (menu 256 and the frame's): Delete (asks first), Modify (dialog
// 255), Save the number(s), Call number, Send a message / an EMS / an MMS to
// the numbers (each number once), Send the numbers in a message. Every
// change of the journal is saved into the profile file at once. The focused
// record is shown in the tab's CCallInfoPanel.
//
// Failure modes: without a document the list shows nothing and its
// commands do nothing; without a host (ICallListHost) nothing is dialled
// and no message is composed; an error in the EMS composer's path is
// traced (10047) and shown (11000), and the list stays as it was.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "phonemanager/data/contacts/ContactNumber.h"
#include "phonemanager/ui/calls/DialListSort.h"
#include "phonemanager/ui/lists/ReportList.h"
#include "platform/ui/ImageList.h"

namespace nuvgprs {
class CLogClient;
}

namespace dravinsel {

class CCallInfoPanel;
class CCallJournalRecord;
class ICallListHost;

namespace dialcmd {
inline constexpr unsigned kDelete = 32892;
inline constexpr unsigned kModify = 32893;
inline constexpr unsigned kSaveNumbers = 32826;
inline constexpr unsigned kCallNumber = 32830;
inline constexpr unsigned kCallNumberKey = 32849;
inline constexpr unsigned kSendMessage = 32823;
inline constexpr unsigned kSendEms = 32898;
inline constexpr unsigned kSendMms = 32901;
inline constexpr unsigned kSendNumbers = 32831;
}  // namespace dialcmd

class CDialList : public CReportList {
 public:
  static constexpr std::uint32_t kStatusBitmap = 172;
  static constexpr std::uint32_t kHeaderBitmap = 153;
  static constexpr std::uint32_t kContextMenu = 256;
  static constexpr int kCompletedImage = 25;  // + status

  // Reads the settings of its direction.
  explicit CDialList(bool incoming);
  // Writes them back.
  ~CDialList() override;

  bool Create(plat::ui::Window& parent, unsigned style) override;
  void Fill() override;
  void DrawItem(plat::ui::DrawItemStruct& item) override;
  void ShowContextMenu(const plat::ui::ListHitTestInfo& hit) override;
  void OnDelete() override { DeleteSelected(); }
  void OnProperties() override { EditSelected(); }
  void OnUpdateNumberCommand(plat::ui::CmdUI& cmdUI) override { OnUpdateSelectionCommand(cmdUI); }
  plat::LResult OnItemChanged(const plat::ui::ListViewNotify& info) override;
  plat::LResult OnColumnClick(const plat::ui::ListViewNotify& info) override;
  plat::LResult OnDblClk(const plat::ui::ListViewNotify& info) override;
  virtual void Refresh();
  virtual void DeleteSelected();
  virtual void EditSelected();

  void OnSaveNumbers();
  void OnCallNumber();
  void OnSendNumbersInMessage();
  // 0 SMS, 1 EMS, 2 MMS to the selected calls' numbers.
  void DisplayEMSDialog(int kind);

  void SetHost(ICallListHost* host) { host_ = host; }
  void SetTrace(nuvgprs::CLogClient* trace) { trace_ = trace; }
  // Where the multimedia-message program is looked for.
  void SetProgramFolder(std::string folder) { programFolder_ = std::move(folder); }

  [[nodiscard]] bool IsIncoming() const { return incoming_; }
  [[nodiscard]] const DialSortKeys& SortKeys() const { return keys_; }
  [[nodiscard]] const std::array<int, 4>& ColumnWidths() const { return widths_; }
  [[nodiscard]] CCallJournalRecord* GetRecord(int row) const;
  // The focused row's record, else the first selected row's (which becomes
  // the current one); null when nothing is selected.
  [[nodiscard]] CCallJournalRecord* GetCurrentRecord();
  // The name of the first address-book entry with the number, empty when none.
  [[nodiscard]] std::string NameOfNumber(const std::string& number) const;
  // The rows' texts as they are drawn (date, correspondent, summary).
  [[nodiscard]] std::string CellText(int row, int column) const;
  void SortByColumn(int column);

 protected:
  bool OnCommand(unsigned id, unsigned code) override;

 private:
  void ApplySort();
  void ShowInPanel(CCallJournalRecord* record);
  [[nodiscard]] CCallInfoPanel* Panel() const;
  [[nodiscard]] std::vector<CCallJournalRecord*> SelectedRecords() const;
  void SaveJournal();
  [[nodiscard]] std::vector<CContactNumber> Recipients() const;

  bool incoming_;
  std::array<int, 4> widths_{};
  DialSortKeys keys_;
  int currentRow_ = -1;
  bool refreshLocked_ = false;
  bool refilling_ = false;
  int lastTopRow_ = -1;
  plat::ui::ImageList statusImages_;
  plat::ui::ImageList headerImages_;
  ICallListHost* host_ = nullptr;
  nuvgprs::CLogClient* trace_ = nullptr;
  std::string programFolder_;
};

class CDialRecList : public CDialList {
 public:
  CDialRecList() : CDialList(true) {}
};

class CDialSendList : public CDialList {
 public:
  CDialSendList() : CDialList(false) {}
};

}  // namespace dravinsel
