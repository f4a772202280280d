// The diagnostic wizard's pages: their buttons, lists and moves.
#include "diagnostic/PPageWiz.h"

#include <algorithm>

#include "connect/app/edition/EditionTexts.h"
#include "connect/app/tracelog/LogClient.h"
#include "connect/device/DeviceConnection.h"
#include "connect/device/DeviceIdentifier.h"
#include "diagnostic/DiagArchive.h"
#include "diagnostic/DiagDialogs.h"
#include "diagnostic/PSheetWiz.h"
#include "diagnostic/Session.h"
#include "platform/files/ProgramLauncher.h"
#include "platform/text/Format.h"
#include "platform/ui/Beep.h"
#include "platform/ui/ReportList.h"
#include "platform/ui/UiTypes.h"
#include "ui_NuvDiagPage1.h"
#include "ui_NuvDiagPage21.h"
#include "ui_NuvDiagPage22.h"
#include "ui_NuvDiagPage3.h"
#include "ui_NuvDiagPage41.h"
#include "ui_NuvDiagPage42.h"
#include "ui_NuvDiagPage5.h"

namespace nuvdiag {
// ---- page 1 ----

CPPageWiz1::CPPageWiz1() : PropertyPage(plat::ui::UiTemplate<Ui::NuvDiagPage1>(kPage1)) {}

// The default is set here and not in OnSetActive, which would undo the user's choice on every
// return to this page.
bool CPPageWiz1::OnInitDialog() {
  PropertyPage::OnInitDialog();
  CheckRadioButton(kRunDiagnostics, kSendOnly, kRunDiagnostics);
  return true;
}

bool CPPageWiz1::OnSetActive() {
  sheet->SetDiagCaption();
  sheet->SetWizardButtons(plat::ui::PSWIZB_NEXT);
  return true;
}

// The value returned is the template id of the page to show. The target's backTarget is set first,
// because its Back handler returns it: "send only" stores 129 in page 41 and returns 139, so Back
// there leads here again.
int CPPageWiz1::OnWizardNext() {
  if (GetCheckedRadioButton(kRunDiagnostics, kSendOnly) == kSendOnly) {
    sheet->page41.backTarget = static_cast<int>(kPage1);
    return static_cast<int>(kPage41);
  }
  (void)sheet->OpenReport();
  // Comes after OpenReport, which creates the client that GetLogClient returns. OpenReport gives 1
  // even when the report file could not be made, and the client is then null.
  nuvgprs::LogTrace(sheet->GetLogClient(), 'T', 2, "Diagnostic started.");
  // The connection manager's last phone, when it still answers, spares the
  // search; with the wireless tests offered the user always chooses.
  const std::int32_t type = sheet->m_line.devType();
  // DetectMobile stands last in the condition because it works on the line and fills
  // sheet->device; the checks before it rule that out cheaply. When it gives false the search page
  // follows.
  if (!sheet->wlanOption() && type != -1 && type != 0 && sheet->DetectMobile(sheet->device, sheet->wlanText)) {
    sheet->page3.backTarget = static_cast<int>(kPage1);
    return static_cast<int>(kPage3);
  }
  sheet->page21.backTarget = static_cast<int>(kPage1);
  return static_cast<int>(kPage21);
}

// ---- page 21: the search ----

CPPageWiz21::CPPageWiz21()
    : CAddWizTypePage(plat::ui::UiTemplate<Ui::NuvDiagPage21>(kPage21), DiagnosticWizardIds()) {}

bool CPPageWiz21::OnInitDialog() {
  const bool result = CAddWizTypePage::OnInitDialog();
  // 1512 and 1110 are also irdaIcon and wifiIcon in DiagnosticWizardIds; a change of either id has
  // to be made in both places.
  ShowIcon(*this, 1512, 152);
  ShowIcon(*this, 1110, 226);
  return result;
}

// The base handler's result is passed on unchanged, so it decides whether the wizard moves. Page
// 22's way back is therefore set before the call.
int CPPageWiz21::OnWizardNext() {
  sheet->page22.backTarget = static_cast<int>(kPage21);
  return CAddWizTypePage::OnWizardNext();
}

// OpenReport returns at once while a report is open, so without this close the next start from
// page 1 would go on writing into the old report.
int CPPageWiz21::OnWizardBack() {
  (void)sheet->CloseReport();
  return backTarget;
}

// ---- page 22: the devices found ----

CPPageWiz22::CPPageWiz22()
    : CAddWizDevicePage(plat::ui::UiTemplate<Ui::NuvDiagPage22>(kPage22), static_cast<int>(kPage21),
                        DiagnosticWizardIds()) {}

bool CPPageWiz22::OnSetActive() {
  const bool shown = CAddWizDevicePage::OnSetActive();
  sheet->SetDiagCaption();
  return shown;
}

int CPPageWiz22::OnWizardNext() {
  // Cleared before each attempt, since RunTests hands this flag to the session and a result from
  // an earlier choice must not reach it.
  sheet->detectOk = false;
  const int r = CAddWizDevicePage::OnWizardNext();
  // The base page refused the move, so detection is skipped and the user stays on the list.
  // Otherwise page 3 follows even when DetectMobile fails: its result is ignored, as the tests
  // open a connection of their own.
  if (r == -1) return -1;
  (void)sheet->DetectMobile(sheet->device, sheet->wlanText);
  sheet->page3.backTarget = static_cast<int>(kPage22);
  return static_cast<int>(kPage3);
}

int CPPageWiz22::OnWizardBack() { return backTarget; }

// ---- page 3: the test results ----

CPPageWiz3::CPPageWiz3() : PropertyPage(plat::ui::UiTemplate<Ui::NuvDiagPage3>(kPage3)) {
  // The report in the desktop's viewer: its path one word, no shell.
  messageMap().OnCommand(kDetails, [this] {
    // reportPath() keeps its value after the report is closed, so only reportOpen() tells whether
    // there is a file to show.
    if (sheet->reportOpen()) (void)plat::OpenDocument(sheet->reportPath().string());
  });
}

bool CPPageWiz3::OnInitDialog() {
  PropertyPage::OnInitDialog();
  sheet->SetDiagCaption();
  auto& list = Item<plat::ui::ReportList>(kResults);
  const plat::ui::Rect client = list.GetClientRect();
  // Two equal columns with 20 pixels left over: a client width of 420 gives 420 / 2 - 10 = 200 for
  // each.
  const int half = (client.right - client.left) / 2 - 10;
  (void)list.InsertColumn(0, DiagText(7021), plat::ui::LVCFMT_LEFT, half);
  (void)list.InsertColumn(1, DiagText(7022), plat::ui::LVCFMT_LEFT, half);
  (void)images_.Create(kTestImages, 16, 0, plat::ui::RGB(128, 0, 128));
  // The list is given the address of images_, which is a member so that it outlives this call.
  list.SetImageList(&images_);
  return true;
}

bool CPPageWiz3::OnSetActive() {
  auto& list = Item<plat::ui::ReportList>(kResults);
  (void)list.DeleteAllItems();
  (void)list.InsertItem(0, DiagText(7004));
  // No buttons until OnTimer turns them on again after RunTests, so RunTests has to return on
  // every path or the user is stuck here.
  sheet->SetWizardButtons(0);
  GetDlgItem(kDetails)->EnableWindow(false);
  // The tests run from the timer, so the page is drawn first.
  (void)SetTimer(kRunTimer, 10);
  return true;
}

void CPPageWiz3::OnTimer(std::uintptr_t id) {
  if (id != kRunTimer) return;
  // Stopped first: the port waits of the tests dispatch messages, and a
  // second run inside the first would talk over it.
  (void)KillTimer(kRunTimer);
  RunTests();
  sheet->SetWizardButtons(plat::ui::PSWIZB_BACK | plat::ui::PSWIZB_NEXT);
  // Stays off when OpenReport could not create the file: there are results on the page then, but
  // no report to open.
  GetDlgItem(kDetails)->EnableWindow(sheet->reportOpen());
}

// Takes one of three ways: a wireless LAN session on the host's board, a phone session on an
// opened port, or a session without a model when the port does not open. The last one still runs,
// so the list gets its results in that case too.
void CPPageWiz3::RunTests() {
  auto& list = Item<plat::ui::ReportList>(kResults);
  nuvgprs::CLogClient* log = sheet->GetLogClient();
  IDiagWlanHost* host = sheet->wlanHost();
  // The host is null until SetWlanHost is called, so it is checked before its board is asked for.
  // A wireless line without a board goes on to the port tests below.
  if (sheet->m_line.devType() == nuvgprs::CNUVLine::kTypeWirelessLan && host != nullptr &&
      host->wlanBoard() != nullptr) {
    CWiFiSession session(host->wlanBoard(), &list, &images_, log);
    session.Run();
    return;
  }
  DiagWaitCursor cursor;
  // A copy, so that messages dispatched during the port waits cannot change the device in the
  // middle of a run.
  const CDiagDevice device = sheet->device;
  nuvgprs::CDeviceConnection connection(log, device.line);
  std::uint32_t code = 0;
  if (nuvgprs::IPortChannel* channel = connection.Open(&code); channel != nullptr) {
    // The identifier works on the connection's channel. Its scope, and with it the use of model,
    // ends before connection.Close() below.
    nuvgprs::CDeviceIdentifier identifier(channel);
    nuvgprs::GPRS_Generic* model = identifier.Identify(device.manufacturer, device.model);
    CSession session(model, &list, &images_, log, sheet->detectOk);
    (void)session.Run();
    (void)identifier.IdentifyAndCreateDevice(false);
  } else {
    CSession session(nullptr, &list, &images_, log, false);
    (void)session.Run();
  }
  connection.Close();
}

int CPPageWiz3::OnWizardNext() {
  sheet->page41.backTarget = static_cast<int>(kPage3);
  return static_cast<int>(kPage41);
}

int CPPageWiz3::OnWizardBack() {
  // Only the way to page 1 ends the report, since Next there starts a new one. Back to page 22
  // keeps it open, and a second run is added to the same report.
  if (backTarget == static_cast<int>(kPage1)) (void)sheet->CloseReport();
  return backTarget;
}

// ---- page 41: the tracking files ----

CPPageWiz41::CPPageWiz41() : PropertyPage(plat::ui::UiTemplate<Ui::NuvDiagPage41>(kPage41)) {
  // Both buttons share one handler, which reads the checked state instead of relying on which
  // button was pressed.
  messageMap().OnCommand(kYes, [this] { UpdateChoice(); });
  messageMap().OnCommand(kNo, [this] { UpdateChoice(); });
}

bool CPPageWiz41::OnInitDialog() {
  PropertyPage::OnInitDialog();
  auto& list = Item<plat::ui::ReportList>(kFileList);
  (void)list.SetExtendedStyle(plat::ui::LVS_EX_FULLROWSELECT);
  const plat::ui::Rect client = list.GetClientRect();
  // The columns take a quarter, a quarter and a half, less 7 pixels each: a width of 428 gives
  // 100, 100 and 207.
  const int width = client.right - client.left;
  (void)list.InsertColumn(0, DiagText(7023), plat::ui::LVCFMT_LEFT, width / 4 - 7);
  (void)list.InsertColumn(1, DiagText(7024), plat::ui::LVCFMT_LEFT, width / 4 - 7);
  (void)list.InsertColumn(2, DiagText(7025), plat::ui::LVCFMT_LEFT, width / 2 - 7);
  return true;
}

// Also called at the end of OnSetActive, so the list follows the choice when code has set it and
// not the user.
void CPPageWiz41::UpdateChoice() {
  const bool yes = GetCheckedRadioButton(kYes, kNo) == kYes;
  GetDlgItem(kFileList)->EnableWindow(yes);
}

bool CPPageWiz41::OnSetActive() {
  sheet->SetDiagCaption();
  sheet->CloseReportFile();  // its size final, readable by the archive
  auto& list = Item<plat::ui::ReportList>(kFileList);
  (void)list.DeleteAllItems();
  // Rebuilt together with the list on each activation. Every row carries its index in listed_ as
  // item data, which OnWizardNext uses to find the entry again, so listed_ must not change while
  // the page is shown.
  listed_ = ListTrackingFiles(sheet->TempFolder(), DiagText(7018));
  for (std::size_t i = 0; i < listed_.size(); ++i) {
    const TrackingListing& row = listed_[i];
    const int at = list.InsertItem(static_cast<int>(i), row.fileText);
    (void)list.SetItemText(at, 1, row.sizeText);
    (void)list.SetItemText(at, 2, DiagText(kTrackingFiles[static_cast<std::size_t>(row.row)].descriptionId));
    (void)list.SetItemData(at, static_cast<std::uint64_t>(i));
    // Readable files start out selected, so sending them all is the default. An unreadable one is
    // still listed, but unselected and with its error logged.
    if (row.readable) (void)list.SetItemState(at, plat::ui::LVIS_SELECTED | plat::ui::LVIS_FOCUSED,
                                              plat::ui::LVIS_SELECTED | plat::ui::LVIS_FOCUSED);
    else nuvgprs::LogTrace(sheet->GetLogClient(), 'W', 2, "%s : %s", row.fileText, row.error);
  }
  sheet->SetWizardButtons(plat::ui::PSWIZB_BACK | plat::ui::PSWIZB_NEXT);
  const bool any = std::any_of(listed_.begin(), listed_.end(), [](const TrackingListing& r) { return r.readable; });
  // On later visits "Yes" is checked again whenever a file is readable, even if the user had
  // answered "No" before going to page 5 and back.
  if (firstActivation_ || any) CheckRadioButton(kYes, kNo, kYes);
  firstActivation_ = false;
  GetDlgItem(kYes)->EnableWindow(any);
  // With nothing readable "No" is forced and "Yes" is off, which leaves Next leading to page 5.
  if (!any) {
    CheckRadioButton(kYes, kNo, kNo);
    (void)sheet->MessageBoxId(7034, plat::ui::MB_OK | plat::ui::MB_ICONINFORMATION);
  }
  UpdateChoice();
  return true;
}

int CPPageWiz41::OnWizardNext() {
  if (GetCheckedRadioButton(kYes, kNo) != kYes) {
    sheet->page5.backTarget = static_cast<int>(kPage41);
    return static_cast<int>(kPage5);
  }
  auto& list = Item<plat::ui::ReportList>(kFileList);
  std::vector<TrackingListing> chosen;
  // The search starts before the first row and ends on a negative result: with rows 0 and 2
  // selected it gives 0, 2, then -1.
  for (int i = list.GetNextItem(-1, plat::ui::LVNI_SELECTED); i >= 0; i = list.GetNextItem(i, plat::ui::LVNI_SELECTED))
    chosen.push_back(listed_.at(static_cast<std::size_t>(list.GetItemData(i))));
  // MakeArchive reads its files from this member. It is empty again on every way out below, so no
  // choice carries over to the next attempt.
  sheet->filesToSend = FilesToSend(sheet->TempFolder(), chosen);
  // Nothing chosen: nothing to send, the page stays.
  if (sheet->filesToSend.empty()) {
    plat::ui::MessageBeep(plat::ui::MB_ICONEXCLAMATION);
    return -1;
  }
  if (!sheet->MakeArchive()) {
    if (sheet->zipMissing()) {
      // Said already; the user may still choose "No" or go back.
      sheet->filesToSend.clear();
      return -1;
    }
    (void)sheet->MessageBoxId(7031, plat::ui::MB_OK | plat::ui::MB_ICONEXCLAMATION);
    sheet->filesToSend.clear();
    // Any failure other than the missing zip library ends the wizard; DoModal then does its
    // cleaning up. The -1 that follows asks for no further page.
    sheet->EndDialog(plat::ui::ID_WIZFINISH);
    return -1;
  }
  sheet->page42.backTarget = static_cast<int>(kPage41);
  // Reopened only now that the archive has been made; what is logged from here on is not in it.
  // When the page stays, the file stays closed for the next attempt.
  sheet->ReopenReportFile();
  sheet->filesToSend.clear();
  return static_cast<int>(kPage42);
}

int CPPageWiz41::OnWizardBack() {
  sheet->filesToSend.clear();
  // Lets a new test run on page 3 write to the report again. It does nothing when the user came
  // straight from page 1, as no report is open then.
  sheet->ReopenReportFile();
  return backTarget;
}

// ---- page 42: how to send ----

CPPageWiz42::CPPageWiz42() : PropertyPage(plat::ui::UiTemplate<Ui::NuvDiagPage42>(kPage42)) {}

bool CPPageWiz42::OnSetActive() {
  sheet->SetDiagCaption();
  sheet->SetWizardButtons(plat::ui::PSWIZB_BACK | plat::ui::PSWIZB_NEXT);
  // The control's own text is the format, kept before the first overwrite. Read back on a later
  // visit, it would already have the archive name filled in.
  if (folderText_.empty()) folderText_ = GetDlgItemText(kFolderText);
  // On a desktop that can show no folder, promising to open one would be
  // untrue: the page says where the file stays instead.
  SetDlgItemText(kFolderText, CanOpenDiagFolder() ? plat::Format(folderText_, kArchiveName)
                                                  : plat::Format(DiagText(7045), sheet->ArchivePath().string()));
  // Mail is looked for once, and later visits keep the user's choice. Without mail the other
  // method is preselected and the mail choice is off.
  if (firstActivation_) {
    firstActivation_ = false;
    const bool mail = sheet->MailAvailable();
    CheckRadioButton(kByMail, kOtherMethod, mail ? kByMail : kOtherMethod);
    if (!mail) {
      GetDlgItem(kMailText)->EnableWindow(false);
      GetDlgItem(kByMail)->EnableWindow(false);
    }
  }
  return true;
}

// On both ways forward the archive outlives the wizard: SendMail sees to that itself, and the
// other branch calls KeepArchive before trying the folder, so a failure there cannot cost the user
// the file. After a mail that did not go, the page stays and the other method can still be chosen.
int CPPageWiz42::OnWizardNext() {
  if (GetCheckedRadioButton(kByMail, kOtherMethod) == kByMail) {
    if (!sheet->SendMail()) {
      // A cancelled mail leaves the choice open; a failed one says so.
      if (!sheet->mailCancelled()) (void)sheet->MessageBoxId(7032, plat::ui::MB_OK | plat::ui::MB_ICONEXCLAMATION);
      return -1;
    }
  } else {
    // Whether or not a file manager shows it, the archive is the user's to
    // send. A desktop with no opener, or one that fails, must not hold the
    // user on this page: they are told where the file is, and the wizard
    // goes on to its end.
    sheet->KeepArchive(true);
    const std::string where = plat::Format(DiagText(7045), sheet->ArchivePath().string());
    // No opener gives just the path, a failed one gives text 7033 and the path, and a folder that
    // opens needs no message.
    if (!CanOpenDiagFolder()) {
      (void)sheet->MessageBoxText(where, plat::ui::MB_OK | plat::ui::MB_ICONINFORMATION);
    } else if (!sheet->OpenTempFolder()) {
      (void)sheet->MessageBoxText(DiagText(7033) + "\n" + where, plat::ui::MB_OK | plat::ui::MB_ICONEXCLAMATION);
    }
  }
  sheet->page5.backTarget = static_cast<int>(kPage42);
  return static_cast<int>(kPage5);
}

int CPPageWiz42::OnWizardBack() { return backTarget; }

// ---- page 5 ----

CPPageWiz5::CPPageWiz5() : PropertyPage(plat::ui::UiTemplate<Ui::NuvDiagPage5>(kPage5)) {}

bool CPPageWiz5::OnSetActive() {
  sheet->SetDiagCaption();
  // Finish takes the place of Next. Back stays on and leads to page 41 after "No" there, or to
  // page 42 after the archive was dealt with.
  sheet->SetWizardButtons(plat::ui::PSWIZB_BACK | plat::ui::PSWIZB_FINISH);
  return true;
}

int CPPageWiz5::OnWizardBack() { return backTarget; }

}  // namespace nuvdiag
