#pragma once
// CPSheetWiz: the diagnostic wizard's sheet, on the add-device wizard's
// base: seven pages, the report log NUVWDIAG.rlg that the run collects, the
// tracking files chosen for support and their archive.
//
//   nuvdiag::CPSheetWiz sheet(1, nullptr, 0, wlanOption);
//   int result = sheet.DoModal();            // ID_WIZFINISH or IDCANCEL
//
// Page flow (Next / Back): 1 -> 41 with "No, I just want to send my
// tracking files via email." (no report); 1 -> 21 with "Yes" (the report
// opened); 21 -> 22 through the device search; 22 -> 3; 3 -> 41; 41 -> 42
// with "Yes" (the archive made) or -> 5 with "No"; 42 -> 5 after the mail
// or the folder view. Back returns where the page was reached from; Back
// to page 1 deletes the report. With the connection manager's last line a
// phone (and no wireless LAN tests offered), Next on page 1 detects it and
// goes straight to page 3 when it answers.
//
// Mobile detection (DetectMobile): the line opened (under its port lock),
// the phone identified, its SIM asked for the code it needs (CheckPin), and
// GPRS, automatic speed and the two DTE speeds recorded in `device`; a line
// that does not open leaves `device` without a device. A wireless LAN line
// only has its adapter looked up by name (manufacturer and model into the
// text area) and gives false, so the test page takes its branch by type.
//
// SIM codes (CheckPin): nothing when "+CPIN=?" is not answered OK or the
// SIM is ready; otherwise the PIN dialog for each state the phone asks for
// until it is ready, 1510 for an unreadable state (one more reading
// decides), 1511 for a blocked SIM. Cancel in the dialog ends the check
// (the tests then run without the SIM). After a code was entered, a model
// still starting up gets message 328.
//
// Telling the truth: a mail that no mail program took is saved as a file
// and the user is told where it and the archive are (with a button that
// opens the folder when the desktop can); a failing mail program gives
// 7039 and 7032 and the page stays; a folder that no file manager opened
// gives 7033 with the archive's path (only the path on a desktop without an
// opener) and the wizard goes on to its last page. A zip library that cannot be loaded
// is said (with where the files are) and the wizard goes on.
//
// Privacy: the report and the archive live in the user's private temporary
// folder; the report is created exclusively (mode 0600, no link followed,
// a left-over or planted one removed first) and deleted when the wizard
// ends or goes back to page 1; the archive is deleted when the wizard ends
// unless a mail program took it (it attaches the file when the user sends)
// or the user chose to send it another way. Page 41 says which
// identifiers the files hold.
//
// Threads: the user-interface thread only.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "connect/device/wizard/AddWizardBase.h"
#include "diagnostic/DiagDevice.h"
#include "diagnostic/PPageWiz.h"

namespace nuvgprs {
class CGSMInfo_Generic;
class CLogClient;
class CLogSink;
}  // namespace nuvgprs

namespace nuvdiag {

class CPSheetWiz : public nuvgprs::CAddWizardBase {
 public:
  static constexpr std::string_view kReportName = "NUVWDIAG.rlg";
  static constexpr std::string_view kDiagnosticKey = "Software\\NUV\\NUVDiag";

  CPSheetWiz(std::uint32_t captionId, plat::ui::Window* parent, int startPage, bool wlanOption);
  ~CPSheetWiz() override;

  int DoModal() override;
  [[nodiscard]] nuvgprs::CLogClient* GetLogClient() override { return reportLog_.get(); }

  int OpenReport();
  int CloseReport();
  [[nodiscard]] bool reportOpen() const { return reportOpen_; }
  [[nodiscard]] const std::filesystem::path& reportPath() const { return reportPath_; }
  // The report file closed (page 41 measures and archives it) and reopened.
  void CloseReportFile();
  void ReopenReportFile();

  // False when no archive was made; zipMissing() tells that the zip
  // library is not there (said to the user, the wizard goes on, the report
  // kept after the end).
  bool MakeArchive();
  [[nodiscard]] bool zipMissing() const { return zipMissing_; }
  // True when the message went to the mail program or was saved for the
  // user to send (told where; the archive kept in both); false when the
  // user cancelled (mailCancelled()) or the mail program failed (7039 said).
  bool SendMail();
  [[nodiscard]] bool mailCancelled() const { return mailCancelled_; }
  bool OpenTempFolder();
  [[nodiscard]] bool MailAvailable() const;
  [[nodiscard]] std::filesystem::path TempFolder() const;
  [[nodiscard]] std::filesystem::path ArchivePath() const;
  // The user chose to send the archive another way: it stays after the end.
  void KeepArchive(bool keep) { keepArchive_ = keep; }

  int MessageBoxId(std::uint32_t id, unsigned flags);
  int MessageBoxText(std::string_view text, unsigned flags);
  // String 1 with the edition's names, as every page's caption.
  void SetDiagCaption();

  [[nodiscard]] bool wlanOption() const { return wlanOption_; }
  // The program's wireless LAN detector (none: no board object ever).
  void SetWlanHost(IDiagWlanHost* host) { wlanHost_ = host; }
  [[nodiscard]] IDiagWlanHost* wlanHost() const { return wlanHost_; }

  bool DetectMobile(CDiagDevice& out, CDiagText& text);
  void CheckPin(nuvgprs::CGSMInfo_Generic& gsm);

  CDiagDevice device;
  CDiagText wlanText{};
  std::vector<std::filesystem::path> filesToSend;
  bool detectOk = false;

  CPPageWiz1 page1;
  CPPageWiz21 page21;
  CPPageWiz22 page22;
  CPPageWiz3 page3;
  CPPageWiz41 page41;
  CPPageWiz42 page42;
  CPPageWiz5 page5;

 private:
  bool wlanOption_;
  IDiagWlanHost* wlanHost_ = nullptr;
  void TellWhereTheMessageIs(const std::filesystem::path& message);

  bool keepArchive_ = false;
  bool keepReport_ = false;
  bool zipMissing_ = false;
  bool mailCancelled_ = false;
  bool reportOpen_ = false;
  std::filesystem::path reportPath_;
  std::unique_ptr<nuvgprs::CLogSink> reportSink_;
  std::unique_ptr<nuvgprs::CLogClient> reportLog_;
};

// The program's string `id` with the edition's names put in ("" when missing).
[[nodiscard]] std::string DiagText(std::uint32_t id);

// The ids of the wizard's search and list pages (133 and 136).
[[nodiscard]] nuvgprs::AddWizardIds DiagnosticWizardIds();

// The wait cursor for the life of the scope.
class DiagWaitCursor {
 public:
  DiagWaitCursor();
  ~DiagWaitCursor();
  DiagWaitCursor(const DiagWaitCursor&) = delete;
  DiagWaitCursor& operator=(const DiagWaitCursor&) = delete;
};

}  // namespace nuvdiag
