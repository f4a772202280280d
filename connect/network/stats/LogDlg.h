#pragma once
// CLogDlg: the connections log window (modal, template 161, "Connections
// log"). It lists the log's records newest first (texts and pictures come
// from the list's display callback, so a log of a hundred thousand records
// opens at once), sums the selected records (or all) in the summary row,
// sorts by any column (the header's arrow shows the direction), removes the
// selected records and clears the whole log.
//
// Remove works on the file as it is when the user confirms: the selection
// is matched to the records shown by their index, checked against what the
// file holds again (another program may have changed it meanwhile), and
// the rest is written to a temporary file that then replaces the log, so a
// failure half-way leaves the log as it was. Removing every record deletes
// the file.
//
// GetLogFileName: "NUV/NUVGPRS/NUVGPRSLog.dat" below the user's data folder
// (the folders are made when missing); the installer's "LogFileName" only
// on the Windows 9x branch.
#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "connect/network/stats/ConnLogFile.h"
#include "connect/network/stats/ConnStatsHost.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/ImageList.h"

namespace plat::ui {
class ReportList;
}

namespace nuvgprs {

// The framework's standard file-error box (and nothing else) for `error`.
void ReportLogFileError(IConnStatsHost& host, const CFileException& error);

class CLogDlg : public plat::ui::Dialog {
 public:
  static constexpr int kTemplateId = 161;
  static constexpr int kRecordsList = 1054;
  static constexpr int kSummaryList = 1055;
  static constexpr int kRemove = 1017;
  static constexpr int kClear = 1018;
  static constexpr int kColumnCount = 11;
  enum Column { kType, kName, kDate, kDuration, kTransmitted, kSent, kReceived, kAvgOut, kAvgIn, kBestOut, kBestIn };

  explicit CLogDlg(IConnStatsHost& host, plat::ui::Window* parent = nullptr);
  ~CLogDlg() override;

  [[nodiscard]] static std::filesystem::path GetLogFileName(IConnStatsHost& host);

  // -1 without a window when there is no log or it cannot be read.
  int DoModal() override;

  // The list's texts and pictures of a record, and the order of two records
  // by a column and direction (1 or -1): equal values order by time, later
  // first, whatever the direction.
  [[nodiscard]] static std::string RecordText(const CONNLOGRECORD& record, int column);
  [[nodiscard]] static int RecordImage(std::int16_t type);
  [[nodiscard]] static int CompareRecords(const CONNLOGRECORD& a, const CONNLOGRECORD& b, int column, int direction);
  // Whole days between two record times: (whole hours + 12) / 24.
  [[nodiscard]] static std::uint32_t PeriodDays(plat::FileTime first, plat::FileTime last);
  // The summary row over the records at `indexes` (all of them when empty).
  [[nodiscard]] static std::array<std::string, kColumnCount> SummaryTexts(const std::vector<CONNLOGRECORD>& records,
                                                                          const std::vector<std::size_t>& indexes);

  void OnColumnClick(int column);
  void OnRemove();
  void OnClear();

  [[nodiscard]] const std::vector<CONNLOGRECORD>& Records() const { return records_; }
  [[nodiscard]] int SortColumn() const { return sortColumn_; }
  [[nodiscard]] int SortDirection() const { return sortDirection_; }
  // The record indexes of the selected rows, in list order.
  [[nodiscard]] std::vector<std::size_t> SelectedRecords() const;
  [[nodiscard]] plat::ui::ReportList& RecordsList();
  [[nodiscard]] plat::ui::ReportList& SummaryList();
  void UpdateSummary();

 protected:
  bool OnInitDialog() override;
  bool OnNotify(plat::ui::NotifyHeader& header, plat::LResult& result) override;
  bool DestroyWindow() override;

 private:
  void FillLists();
  void SortRecords();
  void Place();
  void SavePlacement();

  IConnStatsHost& host_;
  std::vector<CONNLOGRECORD> records_;
  int sortColumn_ = -1;
  int sortDirection_ = 1;
  plat::ui::ImageList typeImages_;
  plat::ui::ImageList sortImages_;
  bool summaryPending_ = false;
  bool placementSaved_ = false;
};

}  // namespace nuvgprs
