#pragma once
// CDeploymentRun: what Next on the deployer's target page does, without its
// windows. To the Pocket PC: connect (Retry or Cancel on a failure), copy
// every listed profile (".nuvgprs"; shortcuts are not deployed to the
// device) into the folder of the handheld's connection manager, then warn
// it through the device library build of its processor family. To the PC:
// copy every listed file into the user's private temporary folder (0700,
// where the connection manager takes dropped files from) and ask the
// running connection manager to import them (WM_USER + 4, answered 1).
// The flags say what was reached; ReportLines turns them into the report
// page's lines (PC first), with a line of its own for a device that only
// got shortcuts (which it cannot take).
//
// Failure: every failure becomes a flag, only a failed connection asks
// the user; copies already made stay.
#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "connect/app/tracelog/LogClient.h"
#include "platform/messages/WindowHandle.h"
#include "tools/deployer/CeRAPI.h"

namespace deployer {

struct DeploymentFlags {
  bool pocketChosen = false;
  bool pcChosen = false;
  bool pocketDeployed = false;
  bool pocketNotified = true;
  bool pcDeployed = false;
  bool pcNotified = true;
  bool pocketShortcutsOnly = false;  // the list held no profile for the device
};

// The run's progress dialog (template 139) and its one question.
class IDeploymentUi : public IConnectProgress {
 public:
  virtual void ShowProgress(bool shown) = 0;
  // String 250 with Retry and Cancel: true for Retry.
  [[nodiscard]] virtual bool AskRetryConnection() = 0;
};

class CDeploymentRun {
 public:
  enum class Outcome { Report, StayOnTargets };

  CDeploymentRun(CCeRAPI& rapi, nuvgprs::CLogClient* log, DeviceBuilds builds);

  // `flags` holds the chosen targets; the rest is set here.
  Outcome Run(const std::vector<std::filesystem::path>& files, IDeploymentUi& ui, DeploymentFlags& flags);

 private:
  Outcome DeployToPocketPc(const std::vector<std::filesystem::path>& files, IDeploymentUi& ui,
                           DeploymentFlags& flags);
  void DeployToPc(const std::vector<std::filesystem::path>& files, DeploymentFlags& flags);

  CCeRAPI& rapi_;
  nuvgprs::CLogClient* log_;
  DeviceBuilds builds_;
};

// The PC connection manager's window: its class "NUVGPRS", else a window of
// any class titled "NUVGPRSApp", else one titled "Dravinsel" (the older
// editions' windows).
[[nodiscard]] plat::WindowHandle FindPcConnectionManager();

// The deployer's text `id` with the edition's names put in (%$GROUPE...).
[[nodiscard]] std::string DeployerText(std::uint32_t id);
// The group's name and the two targets' names.
inline constexpr std::uint32_t kGroupName = 650;
inline constexpr std::uint32_t kPocketPcName = 651;
inline constexpr std::uint32_t kPcName = 652;

// The report page's texts 1010 and 1011 (strings 600, 601, 602 and 603,
// with the group name and the target's name).
[[nodiscard]] std::pair<std::string, std::string> ReportLines(const DeploymentFlags& flags);

}  // namespace deployer
