#pragma once
// CGSMSync: the phone manager's application object. It owns what exists
// before any window does - the trace log (Dravinsel.rlg in the private
// temporary folder, or Dravinsel<pid>.rlg while another instance holds the
// marker NUVTestComDev), the settings block, the command line, the edition
// texts - and, once started, the document, its synchronisation manager and
// the main frame.
//
// InitInstance, in order: a running instance (a window of class
// NUV_DRAVINSEL) is brought to the front and this start ends; the class is
// registered (findable by the suite's other programs); the registry root
// Software\NUV\Dravinsel; the data folders (section Path; one that no
// source can give is traced and the start goes on); the settings;
// the command line; the frame with its views and an empty document ("No
// profile selected"); the placement and the first tab (/View), or with
// /View 10 the emergency call, after which the program ends without
// opening a profile; then the current profile is opened and the phone
// connected; /NewMsg (32822 SMS, 32897 EMS) and /Dial (32849) are posted
// last, in that order.
//
// ExitInstance stops the device's threads (the document goes), unregisters
// the class and frees the edition texts; the destructor writes the log's
// statistics and stops it last.
//
// Threads: main thread only.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "connect/app/tracelog/InstanceLogFile.h"
#include "phonemanager/data/cmdline/GSMSyncCommandLineInfo.h"
#include "phonemanager/shell/frame/FrameApp.h"
#include "phonemanager/shell/settings/AppSettings.h"
#include "phonemanager/ui/messages/InsertionFieldKeys.h"
#include "platform/ui/Application.h"

namespace nuvgprs {
class CLogSink;
class CLogClient;
}

namespace dravinsel {

class CMainFrame;
class CSyncManager;
class CGSMSyncDoc;

namespace appcmd {
inline constexpr unsigned kNewSms = 32822;
inline constexpr unsigned kNewEms = 32897;
inline constexpr unsigned kDial = 32849;
}  // namespace appcmd

class CGSMSync : public plat::ui::Application, public FrameApp {
 public:
  // `arguments`: the command line after the program name.
  explicit CGSMSync(std::vector<std::string> arguments = {});
  ~CGSMSync() override;

  bool InitInstance() override;
  int ExitInstance() override;

  // A window of class NUV_DRAVINSEL: it is asked to come to the front; true.
  static bool ActivatePreviousInstance();
  // The data folders of section Path; one that cannot be made is traced
  // and the start goes on.
  void InitDataFolders();

  // FrameApp
  const nuvedition::CEditionTexts& GetAppEditionTexts() const override;
  CAppSettings& GetSettings() override { return settings_; }
  void LoadSettings() override;
  void SaveSettings() override;
  nuvgprs::CLogClient* GetLog() override { return log_.get(); }
  const CGSMSyncCommandLineInfo& GetCommandLine() const override { return commandLine_; }
  CGSMSyncDoc* GetDocument() override { return document_.get(); }
  CSyncManager* GetSyncManager() override { return manager_.get(); }
  void OnAppAbout() override;
  void OnFileNew() override;
  InsertionFieldFlags* InsertionFieldDisplayFlags() override { return &insertionFields_; }
  nuvgprs::CLogSink* GetLogSink() override { return sink_.get(); }
  void RunEmergencyCall() override;

  [[nodiscard]] CMainFrame* GetMainFrame() const { return frame_.get(); }
  // Which kinds of insertion fields the fields dialog shows: read at start
  // (InitInsertionFieldKeys, which also creates the fields' keys).
  [[nodiscard]] const InsertionFieldFlags& GetInsertionFieldFlags() const { return insertionFields_; }
  void SetInsertionFieldFlags(const InsertionFieldFlags& flags) { insertionFields_ = flags; }
  [[nodiscard]] bool IsInitialised() const { return initialised_; }
  [[nodiscard]] std::filesystem::path GetLogFilePath() const;
  [[nodiscard]] bool IsAnotherInstance() const { return logFile_.anotherInstance; }
  // The program's folder (with the installed program, its bin folder), or
  // the stored common data folder when the system cannot say where it is.
  [[nodiscard]] static std::filesystem::path GetProgramFolder();
  // The diagnostic tool "NUVDiag" in the folder the installation keeps
  // (machine key Software\NUV\Dravinsel\Install, value CommonPath); false
  // when it is not there. The path is traced.
  static bool GetDiagnosticPath(std::filesystem::path& path, nuvgprs::CLogClient* log);
  // The stored common data folder, or the program folder.
  [[nodiscard]] std::filesystem::path GetCommonFolder() const;

 private:
  void TraceStart();

  std::vector<std::string> arguments_;
  nuvgprs::InstanceLogFile logFile_;
  std::unique_ptr<nuvgprs::CLogSink> sink_;
  std::unique_ptr<nuvgprs::CLogClient> log_;
  CAppSettings settings_;
  CGSMSyncCommandLineInfo commandLine_;
  std::unique_ptr<CMainFrame> frame_;
  std::unique_ptr<CSyncManager> manager_;
  std::unique_ptr<CGSMSyncDoc> document_;
  InsertionFieldFlags insertionFields_;
  bool initialised_ = false;
  bool classRegistered_ = false;
};

}  // namespace dravinsel
