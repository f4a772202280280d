// The diagnostic command (32886): with the diagnostic tool installed, the
// program closes and hands over to it; without it, the trace log goes to
// the support address in a mail the user's mail program shows first.
#include <QApplication>
#include <QCursor>

#include "connect/app/tracelog/LogSink.h"
#include "phonemanager/access/threads/BackGSMInfo.h"
#include "phonemanager/data/document/GSMSyncDoc.h"
#include "phonemanager/shell/frame/FrameApp.h"
#include "phonemanager/shell/frame/GSMSync.h"
#include "phonemanager/shell/frame/MainFrame.h"
#include "phonemanager/shell/settings/AppProfile.h"
#include "phonemanager/shell/settings/AppSettings.h"
#include "platform/files/ProgramLauncher.h"
#include "platform/mapi/SimpleMail.h"
#include "platform/ui/FileDialog.h"
#include "platform/ui/UiTypes.h"

namespace dravinsel {
namespace {

// The support address (a setting of its own, no default).
constexpr char kSupportMailValue[] = "SupportMail";

// The wait cursor for the time of a step.
struct DiagnosticWaitCursor {
  DiagnosticWaitCursor() { QApplication::setOverrideCursor(QCursor(Qt::WaitCursor)); }
  ~DiagnosticWaitCursor() { QApplication::restoreOverrideCursor(); }
  DiagnosticWaitCursor(const DiagnosticWaitCursor&) = delete;
  DiagnosticWaitCursor& operator=(const DiagnosticWaitCursor&) = delete;
};

}  // namespace

void CMainFrame::OnDiagnostic() {
  if (IsVirtualProfile()) return;
  std::filesystem::path tool;
  if (CGSMSync::GetDiagnosticPath(tool, app_.GetLog())) {
    HandOverToDiagnosticTool(tool);
  } else {
    SendSupportMail();
  }
}

// The tool needs the port and the log: the program ends first. A reading
// of the poll thread is waited for a bounded time, so that a phone that
// stopped answering does not freeze the window.
void CMainFrame::HandOverToDiagnosticTool(const std::filesystem::path& tool) {
  if (MessageBoxRes(frametext::kCloseForDiagnostic, plat::ui::MB_YESNO | plat::ui::MB_ICONQUESTION) != plat::ui::IDYES) {
    return;
  }
  CGSMSyncDoc* document = Document();
  CBackGSMInfo* poll = document != nullptr ? PollObject() : nullptr;
  if (poll != nullptr) {
    poll->Suspend();
    if (!poll->WaitIdle(kDiagnosticPollWaitMs)) {
      poll->Release();
      (void)MessageBoxRes(frametext::kPhoneStillRead, plat::ui::MB_OK | plat::ui::MB_ICONEXCLAMATION);
      return;
    }
  }
  if (document != nullptr) {
    if (!IsVirtualProfile() && !document->SaveModified()) {
      if (poll != nullptr) poll->Release();
      return;
    }
    document->ClearModified();
  }
  OnClose();
  if (!closed_) {
    if (poll != nullptr) poll->Release();
    return;
  }
  if (!plat::LaunchProgram(tool.string(), {})) {
    if (nuvgprs::CLogClient* log = app_.GetLog()) log->Write('W', 0, "The diagnostic tool could not be started: " + tool.string());
  }
}

// The mail attaches the file the log writes now (a second instance has one
// of its own). The user is told first what the log holds and may keep a
// copy; the mail program then shows the mail before anything is sent.
void CMainFrame::SendSupportMail() {
  const int answer =
      MessageBoxRes(frametext::kSupportMailContents, plat::ui::MB_YESNOCANCEL | plat::ui::MB_ICONINFORMATION);
  if (answer == plat::ui::IDCANCEL) return;
  nuvgprs::CLogSink* sink = app_.GetLogSink();
  const std::filesystem::path logFile = sink != nullptr ? sink->FilePath() : std::filesystem::path();
  if (answer == plat::ui::IDYES && !logFile.empty()) {
    plat::ui::FileDialog dialog(false, "Log files (*.rlg)|*.rlg|All files (*.*)|*.*||", this);
    dialog.SetFileName(logFile.filename().string());
    if (dialog.DoModal() == plat::ui::IDOK && !dialog.GetPathName().empty()) {
      sink->CloseFile();
      std::error_code ec;
      std::filesystem::copy_file(logFile, dialog.GetPathName(), std::filesystem::copy_options::overwrite_existing, ec);
      (void)sink->OpenFile();
      if (ec) (void)MessageBoxStr(ec.message(), plat::ui::MB_OK | plat::ui::MB_ICONEXCLAMATION);
    }
  }
  DiagnosticWaitCursor cursor;
  if (!plat::mapi::IsSimpleMapiAvailable()) {
    (void)MessageBoxRes(frametext::kMailUnavailable, plat::ui::MB_OK | plat::ui::MB_ICONEXCLAMATION);
    return;
  }
  // No temporary folder, no log file: nothing to send.
  if (logFile.empty()) return;
  plat::mapi::MapiMessage message;
  message.subject = LoadText(frametext::kSupportMailSubject);
  CAppProfile profile;
  const std::string address = profile.GetProfileString(kSettingsSection, kSupportMailValue, "");
  if (!address.empty()) message.recips.push_back({plat::mapi::MAPI_TO, address, "SMTP:" + address});
  message.files.push_back({logFile.string(), logFile.string(), -1});
  sink->CloseFile();
  const unsigned long result = plat::mapi::MAPISendMail(message, plat::mapi::MAPI_DIALOG | plat::mapi::MAPI_LOGON_UI);
  (void)sink->OpenFile();
  if (result != plat::mapi::SUCCESS_SUCCESS && result != plat::mapi::MAPI_USER_ABORT) {
    (void)MessageBoxStr(plat::mapi::MapiResultText(result), plat::ui::MB_OK | plat::ui::MB_ICONINFORMATION);
  }
}

}  // namespace dravinsel
