#pragma once
// CDeployerApp: the deployer's application object without its windows. It
// keeps one running instance (the mutex "ZORAREVUrirazuv"), its trace log
// ("ZORAREVUrirazuv.rlg" in the private temporary folder, a second
// instance's with its process id in hexadecimal; flags 36, size 4096;
// deleted when the program ends), the list of files and the Remote API
// client, and runs the start's command: "unregister" and "register" (any
// letter case) handle the file types and end; any other start registers
// them, then a second instance hands its file to the first (HandOver.h)
// and ends, and the first instance lists its start file (when of a known
// type) and runs the wizard, which the program supplies.
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "connect/app/tracelog/LogClient.h"
#include "connect/app/tracelog/LogSink.h"
#include "platform/ipc/NamedMutex.h"
#include "tools/deployer/CeRAPI.h"
#include "tools/deployer/DeployFileList.h"

namespace deployer {

class CDeployerApp {
 public:
  // The wizard of the first instance, over the application's list.
  using WizardRunner = std::function<void(CDeployerApp& app)>;

  explicit CDeployerApp(std::filesystem::path program);
  ~CDeployerApp();
  CDeployerApp(const CDeployerApp&) = delete;
  CDeployerApp& operator=(const CDeployerApp&) = delete;

  // The start's command (the words after the program's path).
  void InitInstance(const std::vector<std::string>& arguments, const WizardRunner& runWizard);

  [[nodiscard]] bool AnotherInstanceRuns() const { return anotherInstance_; }
  [[nodiscard]] const std::filesystem::path& logFilePath() const { return logFilePath_; }
  [[nodiscard]] CDeployFileList& files() { return files_; }
  [[nodiscard]] CCeRAPI& rapi() { return *rapi_; }
  [[nodiscard]] nuvgprs::CLogClient* log() { return log_.get(); }
  // The device library builds beside the program.
  [[nodiscard]] DeviceBuilds Builds() const { return DeviceBuilds::InFolder(program_.parent_path()); }
  // The connection manager is installed on this PC (its install key opens).
  [[nodiscard]] static bool ConnectionManagerInstalled();

 private:
  std::filesystem::path program_;
  std::unique_ptr<plat::NamedMutex> instance_;
  bool anotherInstance_ = false;
  std::filesystem::path logFilePath_;
  std::unique_ptr<nuvgprs::CLogSink> sink_;
  std::unique_ptr<nuvgprs::CLogClient> log_;
  CDeployFileList files_;
  std::unique_ptr<CCeRAPI> rapi_;
};

}  // namespace deployer
