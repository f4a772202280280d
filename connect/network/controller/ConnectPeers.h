#pragma once
// The windows a connection reaches beyond the controller: the statistics
// window, the connections list with the main window's device detection,
// and the profile wizard's runs. Their owners implement these and hand
// them to the controller (CGPRSUI::SetStatsWindow, SetConnectionsWindow,
// SetProfileWizard); without one the step is left out and traced.
//
// Threads: the user-interface thread only.
#include <cstdint>
#include <string_view>

#include "platform/ras/RasRecords.h"

namespace nuvgprs {

class IConnectionStatsWindow {
 public:
  virtual ~IConnectionStatsWindow() = default;
  // The window made again (on top when `topMost`), showing the port, reset.
  virtual void Recreate(bool topMost, std::string_view portText) = 0;
  // The dial started at `startTick` (the platform's tick count).
  virtual void MarkConnected(std::uint64_t startTick) = 0;
  // Follows the connection; false when it could not start.
  virtual bool Start(plat::ras::HRASCONN connection, std::uint32_t kind) = 0;
  // Shown and put on top, neither moved nor sized.
  virtual void ShowOnTop() = 0;
  // What the menus ask of it.
  virtual bool Exists() = 0;
  virtual bool HasConnectionToShow() = 0;
  virtual bool IsVisible() = 0;
  virtual void Hide() = 0;
  virtual void SetTopMost(bool topMost) = 0;
};

class IConnectionsWindow {
 public:
  virtual ~IConnectionsWindow() = default;
  // The profile's connected mark in the list.
  virtual void SetConnected(std::string_view profileName, bool connected) = 0;
  // The main window's device detection (its Tools > Detect command).
  virtual void DetectDevices() = 0;
};

class IProfileWizardRuns {
 public:
  virtual ~IProfileWizardRuns() = default;
  // A new profile through the wizard.
  virtual void NewProfile() = 0;
  // The profile at `index` changed through the wizard.
  virtual void ModifyProfile(int index) = 0;
  // The wizard's repair run: the modem declaration only, for a default
  // packet-data record; its result is not stored.
  virtual void RepairRun() = 0;
};

}  // namespace nuvgprs
