/*
 * Sets up the deployer's single-instance mutex, trace log, file list and Remote API client, then
 * carries out the start's command. InitInstance either handles the file types and returns, passes
 * a file to the instance already running, or runs the wizard. The destructor takes the parts down
 * in an order that keeps the log usable until the last trace.
 */
#include "tools/deployer/DeployerApp.h"

#include <unistd.h>

#include <system_error>

#include "platform/files/Locations.h"
#include "platform/registry/RegKey.h"
#include "platform/resources/ResourceTable.h"
#include "platform/text/Format.h"
#include "tools/deployer/FileTypes.h"
#include "tools/deployer/HandOver.h"

namespace deployer {
namespace fs = std::filesystem;
namespace {

constexpr char kInstanceMutex[] = "ZORAREVUrirazuv";
constexpr std::uint32_t kDeployerLogFlags = 36;
constexpr std::uint32_t kDeployerLogUnits = 4096;
constexpr std::uint32_t kDeployerComponent = 0x1501;
constexpr std::uint32_t kMultipleInstances = 20001;
constexpr std::uint32_t kRunningApplication = 20010;
constexpr std::uint32_t kApplicationTerminated = 20011;

std::string DeployerDescription(unsigned id) { return plat::LoadResourceString(id).value_or(""); }

}  // namespace

CDeployerApp::CDeployerApp(fs::path program) : program_(std::move(program)), files_(nullptr) {
  instance_ = plat::NamedMutex::Create(kInstanceMutex, true);
  // If the mutex cannot be created, the program goes on as a first instance.
  anotherInstance_ = instance_ != nullptr && instance_->AlreadyExisted();
  std::string name = kInstanceMutex;
  // Gives each further instance its own log file: process 4660 adds "1234" to the name.
  if (anotherInstance_) name += plat::Format("%lX", static_cast<unsigned long>(::getpid()));
  try {
    // If no temporary folder can be had, the path stays empty and the destructor has nothing to
    // delete.
    logFilePath_ = plat::LocationPath(plat::Location::Temp) / (name + ".rlg");
  } catch (const std::system_error&) {
  }
  sink_ = nuvgprs::CLogSink::Start(kDeployerLogFlags, logFilePath_, {}, kDeployerLogUnits);
  log_ = std::make_unique<nuvgprs::CLogClient>(kDeployerComponent, sink_.get());
  // log_ exists only now, so the list made with a null log is replaced. Do this before a host is
  // set or a file added, as the assignment discards both.
  files_ = CDeployFileList(log_.get());
  rapi_ = std::make_unique<CCeRAPI>(log_.get());
}

CDeployerApp::~CDeployerApp() {
  // The client traces while it is destroyed, so it goes before log_, and log_ before the sink it
  // writes to. The file is removed once the sink has stopped.
  rapi_.reset();
  nuvgprs::LogTraceRes(log_.get(), 'T', 1, kApplicationTerminated);
  log_->WriteStatistics();
  log_.reset();
  sink_->Stop();
  std::error_code ec;
  if (!logFilePath_.empty()) fs::remove(logFilePath_, ec);
  if (instance_ && !anotherInstance_) (void)instance_->Release();
}

bool CDeployerApp::ConnectionManagerInstalled() {
  return static_cast<bool>(plat::RegKey::Open(plat::HKeyLocalMachine, "SOFTWARE\\NUV\\NUVGPRS\\Install"));
}

void CDeployerApp::InitInstance(const std::vector<std::string>& arguments, const WizardRunner& runWizard) {
  const DeployerCommand command = ParseDeployerCommand(arguments);
  if (command.kind == DeployerCommand::Kind::Unregister) {
    UnregisterFileTypes();
    return;
  }
  // Repeated on every start other than "unregister", by a second instance too.
  RegisterFileTypes(program_, DeployerDescription);
  if (command.kind == DeployerCommand::Kind::Register) return;
  if (anotherInstance_) {
    nuvgprs::LogTraceRes(log_.get(), 'T', 1, kMultipleInstances);
    if (command.kind == DeployerCommand::Kind::File) (void)HandOverToFirstInstance(command.path);
    return;
  }
  nuvgprs::LogTraceRes(log_.get(), 'T', 1, kRunningApplication);
  // Lives until this function returns, and so for the whole run of the wizard.
  CHandOverWindow handOver(files_);
  if (command.kind == DeployerCommand::Kind::File) (void)files_.AddStartFile(command.path);
  if (runWizard) runWizard(*this);
}

}  // namespace deployer
