/*
 * Carries the phone manager from process start to end. The constructor starts the trace log first,
 * so that the later steps can write to it. InitInstance then builds frame, manager and document,
 * each given plain pointers to the ones before it, and ExitInstance and the destructor release
 * them the other way round. OnFileNew opens the profile and refills the lists, and InitInstance
 * goes through it too. One settings block is shared by all of this, read and written through
 * short-lived profile objects.
 */
#include "phonemanager/shell/frame/GSMSync.h"

#include <unistd.h>

#include <QApplication>

#include "connect/app/edition/EditionTexts.h"
#include "connect/app/tracelog/LogClient.h"
#include "connect/app/tracelog/LogSink.h"
#include "connect/app/tracelog/LogSinkFlags.h"
#include "phonemanager/data/exchangeui/ExchangeClipboard.h"
#include "phonemanager/access/device/GSMPhoneDevice.h"
#include "phonemanager/data/contacts/ContactNumber.h"
#include "phonemanager/data/document/GSMSyncDoc.h"
#include "phonemanager/shell/frame/AboutDlg.h"
#include "phonemanager/shell/frame/DataFolders.h"
#include "phonemanager/shell/frame/MainFrame.h"
#include "phonemanager/shell/frame/TabView.h"
#include "phonemanager/shell/frame/VersionLabel.h"
#include "phonemanager/shell/settings/AppProfile.h"
#include "phonemanager/sync/SyncManager.h"
#include "platform/messages/Messages.h"
#include "platform/registry/RegKey.h"
#include "platform/resources/ResourceTable.h"
#include "platform/ui/UiTypes.h"

namespace dravinsel {
namespace fs = std::filesystem;
namespace {

constexpr std::uint32_t kMakerFolder = 62040;
constexpr std::uint32_t kNoModemConnection = 22002;

// The loader handed to GetEditionTexts: the resource table is asked first, and the edition's
// default text stands in for an id the table lacks.
std::string ProgramString(std::uint32_t id) {
  if (auto text = plat::LoadResourceString(id)) return *text;
  return nuvedition::EditionDefaultString(id);
}

}  // namespace

CGSMSync::CGSMSync(std::vector<std::string> arguments)
    : plat::ui::Application("Dravinsel"), arguments_(std::move(arguments)) {
  logFile_ = nuvgprs::ChooseInstanceLogFile("Dravinsel", "NUVTestComDev");
  // The sink comes before the client, which is given a plain pointer to it; the destructor
  // therefore ends the client first.
  sink_ = nuvgprs::CLogSink::Start(nuvgprs::kRotatedLogFlags, logFile_.path, {}, nuvgprs::kRotatedLogUnits);
  log_ = std::make_unique<nuvgprs::CLogClient>(0, sink_.get());
  log_->SetStringLoader([](std::uint32_t id) { return plat::LoadResourceString(id); });
}

CGSMSync::~CGSMSync() {
  // Manager and document were handed the plain log pointer, so they go before the log does. After
  // ExitInstance these three are already empty and the resets do nothing.
  document_.reset();
  manager_.reset();
  frame_.reset();
  if (log_) log_->WriteStatistics();
  log_.reset();
  if (sink_) sink_->Stop();
  sink_.reset();
}

// Without a sink this is the path chosen in the constructor, whether or not a file exists there.
fs::path CGSMSync::GetLogFilePath() const { return sink_ ? sink_->FilePath() : logFile_.path; }

const nuvedition::CEditionTexts& CGSMSync::GetAppEditionTexts() const {
  return nuvedition::GetEditionTexts(nuvedition::PhoneManagerEditionIds(), ProgramString);
}

bool CGSMSync::ActivatePreviousInstance() {
  // The message is posted, not sent, so this start does not wait for the other program. True means
  // that a window was found, not that it has come to the front.
  const plat::WindowHandle other = plat::FindWindow(kFrameClassName);
  if (!other) return false;
  (void)plat::PostMessage(other, plat::WM_SYSCOMMAND, kSysCommandRestore, 0);
  return true;
}

fs::path CGSMSync::GetProgramFolder() {
  std::error_code ec;
  // The error_code form does not throw: when the link cannot be read, an empty path goes to
  // ProgramFolderOf, which then has only the profile to go by.
  const fs::path self = fs::read_symlink("/proc/self/exe", ec);
  return ProgramFolderOf(ec ? fs::path() : self, CAppProfile());
}

// The path is filled in whenever the key gave a folder, even if the tool is not there, so callers
// must test the result and not the path. A null log only silences the tracing.
bool CGSMSync::GetDiagnosticPath(fs::path& path, nuvgprs::CLogClient* log) {
  path.clear();
  const plat::RegKey install = plat::RegKey::Open(plat::HKeyLocalMachine, "Software\\NUV\\Dravinsel\\Install");
  std::string folder;
  if (!install) {
    if (log != nullptr) log->Write('W', 0, "Error Method CGSMSync::InitInstance / Function RegOpenKeyEx");
  } else {
    folder = install.GetString("CommonPath");
    if (folder.empty() && log != nullptr) {
      log->Write('W', 0, "Error Method CGSMSync::InitInstance / Function RegQueryValueEx");
    }
  }
  while (folder.size() > 1 && (folder.back() == '/' || folder.back() == '\\')) folder.pop_back();
  // Trailing separators are gone by now, but a lone one is kept: "/opt/nuv//" gives
  // /opt/nuv/NUVDiag and "/" gives /NUVDiag. With no folder the path stays empty and the result is
  // false.
  if (!folder.empty()) path = fs::path(folder) / "NUVDiag";
  if (log != nullptr) log->Write('I', 0, "NUVDiag Common Path : " + path.string());
  std::error_code ec;
  return !path.empty() && fs::is_regular_file(path, ec) && ::access(path.c_str(), X_OK) == 0;
}

fs::path CGSMSync::GetCommonFolder() const {
  CAppProfile profile;
  // A stored value is returned as it is, without a look at whether the folder exists.
  const std::string stored = profile.GetProfileString("Path", "CommonAppData", "");
  if (!stored.empty()) return stored;
  return GetProgramFolder();
}

void CGSMSync::InitDataFolders() {
  CAppProfile profile;
  // The namespace is written out because the member of the same name hides the free function;
  // without it the call would not compile. LoadSettings and SaveSettings below do the same.
  const DataFolders folders = dravinsel::InitDataFolders(
      profile, SystemDataFolderSources(GetProgramFolder(), GetAppEditionTexts().LoadString(kMakerFolder)));
  // The start goes on (an emergency call needs no folder); a profile file
  // that cannot be written there says so when it is saved.
  if (!folders.error.empty() && log_) log_->Write('W', 0, "CGSMSync::InitDataFolders : " + folders.error);
}

void CGSMSync::LoadSettings() {
  CAppProfile profile;
  dravinsel::LoadSettings(settings_, profile);
}

void CGSMSync::SaveSettings() {
  CAppProfile profile;
  (void)dravinsel::SaveSettings(settings_, profile);
}

bool CGSMSync::InitInstance() {
  // Nothing but the log exists yet, so a second start can leave here without touching the class,
  // the settings or the data folders.
  if (ActivatePreviousInstance()) {
    if (log_) log_->Write('I', 0, "Another instance runs: it was brought to the front");
    return false;
  }
  if (!plat::RegisterClass(plat::WindowClass{kFrameClassName, plat::ui::Window::ClassWindowProc, true})) return false;
  classRegistered_ = true;
  SetRegistryKey("NUV");
  SetTitle(GetAppEditionTexts().LoadString(frametext::kAppTitle));
  InitDataFolders();
  LoadSettings();

  commandLine_.ParseCommandLine(arguments_);
  frame_ = std::make_unique<CMainFrame>(*this);
  // The manager takes the frame in three parameters and must exist before the document, whose
  // constructor needs it. SetDocument below closes the circle between the two.
  manager_ = std::make_unique<CSyncManager>(frame_.get(), frame_.get(), frame_.get(), log_.get(), &commandLine_);
  document_ = std::make_unique<CGSMSyncDoc>(manager_.get(), frame_.get());
  document_->SetTraceClient(log_.get());
  document_->SetClipboardWriter(SystemClipboardWriter());
  frame_->HandEmsMediaTo(*document_);
  manager_->SetDocument(document_.get());
  document_->LoadSettings();
  document_->SetDialListMaxDay(settings_.dialListMaxDay);
  insertionFields_ = InitInsertionFieldKeys();
  // The windows are made only now, so that GetDocument and GetSyncManager already answer with live
  // objects when something asks during their creation.
  if (!frame_->Create()) return false;
  SetMainWindow(frame_.get());
  if (!document_->OnNewDocument(false, false)) return false;

  const bool emergency = commandLine_.IsEmergencyCallMode();
  frame_->SetEmergencyMode(emergency);
  frame_->RestoreWindowPlacement(plat::ui::SW_SHOWNORMAL, commandLine_.GetView());
  // Stands before initialised_ is set and OnFileNew runs, so the call is made over the empty
  // document; returning false then ends the program.
  if (emergency) {
    RunEmergencyCall();
    return false;
  }
  frame_->UpdateWindow();

  // Must precede OnFileNew, which passes the flag on to OnNewDocument: with false it would repeat
  // the empty document made above instead of opening the profile.
  initialised_ = true;
  OnFileNew();
  // Posted rather than carried out here, so the commands wait for the message loop and find the
  // profile opening done. 1 asks for an SMS, 2 for an EMS, and another value posts nothing.
  if (commandLine_.GetNewMessage() == 1) frame_->PostMessage(plat::WM_COMMAND, appcmd::kNewSms, 0);
  if (commandLine_.GetNewMessage() == 2) frame_->PostMessage(plat::WM_COMMAND, appcmd::kNewEms, 0);
  TraceStart();
  if (commandLine_.GetDial() > 0) frame_->PostMessage(plat::WM_COMMAND, appcmd::kDial, 0);
  return true;
}

void CGSMSync::TraceStart() {
  if (!log_) return;
  CVersionLabel version;
  // An edition without text 4 gives an empty product name; the line is still written, with the
  // version in two forms.
  const std::string product(GetAppEditionTexts().GetText(4).value_or(""));
  log_->Write('I', 0,
              product + " " + version.GetVersionText(false, true, true) + " [" + version.GetVersionText(false, false, true) + "]");
}

void CGSMSync::OnFileNew() {
  if (!document_) return;
  // When SaveModified returns false nothing has been changed yet, so the open document and its
  // lists stay as they are.
  if (initialised_ && !document_->SaveModified()) return;
  if (frame_) frame_->OnProfileOpening();
  {
    // Every list is refilled below: the opening's own refreshes would fill
    // them once more (a big address book twice at every start).
    CTabView* view = frame_ ? frame_->GetTabView() : nullptr;
    if (view != nullptr) view->HoldRefreshes(true);
    (void)document_->OnNewDocument(initialised_, false);
    // Released before the refreshes below, which are the ones meant to fill the lists.
    if (view != nullptr) view->HoldRefreshes(false);
  }
  if (frame_ && frame_->mainWindow() != nullptr) {
    frame_->mainWindow()->setWindowTitle(QString::fromStdString(document_->GetTitle() + " - " + Title()));
    if (frame_->GetTabView() != nullptr) {
      frame_->GetTabView()->Refresh(DocumentPart::Contacts);
      frame_->GetTabView()->Refresh(DocumentPart::Messages);
      frame_->GetTabView()->Refresh(DocumentPart::Calendar);
      frame_->GetTabView()->Refresh(DocumentPart::Calls);
    }
    const int tab = document_->GetCurrentTab();
    // The command follows the document's current tab: 1 sends 32773, 2 sends 32775, and 0 or
    // another value sends 32772.
    frame_->SendCommand(tab == 1 ? 32773 : tab == 2 ? 32775 : 32772);
  }
}

// The emergency call of /View 10: the number of the settings dialled on the
// device line the command line names, without opening any profile.
void CGSMSync::RunEmergencyCall() {
  LoadSettings();
  SaveSettings();
  // The key object has to outlive ConnectDevice, which works on its raw handle. A line key that
  // could not be opened skips the connection and ends in the same message as a failed one.
  plat::RegKey line = commandLine_.OpenRegLineKey();
  CGSMPhoneDevice device(log_.get(), frame_.get());
  const bool connected = line && device.ConnectDevice(line.handle()) != 0;
  if (!connected) {
    (void)frame_->MessageBoxRes(kNoModemConnection, plat::ui::MB_OK | plat::ui::MB_ICONEXCLAMATION);
    return;
  }
  // The call window follows the call until the user ends it.
  device.PlaceVoiceCall(settings_.emergencyCall, true);
  device.Disconnect();
}

void CGSMSync::OnAppAbout() {
  CAboutDlg about(GetAppEditionTexts(), frame_.get());
  (void)about.DoModal();
}

int CGSMSync::ExitInstance() {
  // The device's poll and ring threads end before the windows they post
  // to; the document and its manager go before the frame they ask.
  if (manager_) manager_->ResetPhoneData();
  // The pointer tests cover a start that ended before these objects were made.
  if (document_) document_->SetViews(nullptr);
  if (manager_) manager_->SetDocument(nullptr);
  // The lists' rows are the document's records, and a list repaints while
  // the panels beside it are taken down: they go while the records live.
  if (frame_ && frame_->GetTabView()) frame_->GetTabView()->DestroyLists();
  document_.reset();
  manager_.reset();
  frame_.reset();
  SetMainWindow(nullptr);
  // An instance that stopped because another one was running never registered the class, and so
  // does not unregister it.
  if (classRegistered_) (void)plat::UnregisterClass(kFrameClassName);
  classRegistered_ = false;
  // Comes after the frame is gone, since its dialogs take their texts from there.
  nuvedition::FreeEditionTexts();
  return plat::ui::Application::ExitInstance();
}

}  // namespace dravinsel
