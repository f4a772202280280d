/*
 * Answers for the application from plain public members: a test sets them, the overrides read
 * them, and saved settings and message boxes leave a trace in saves and boxes. No override touches
 * a real connection, settings file or window. The link flags and counters do not follow one
 * another, so a test must set each one its case depends on.
 */
#pragma once
// The application's side of the statistics and log windows, scripted by the
// tests: counters the test moves on, settings, message boxes recorded and
// answered from a queue.
#include <deque>
#include <string>
#include <vector>

#include "connect/app/application/NUVGPRSApp.h"
#include "connect/network/stats/ConnStatsHost.h"
#include "platform/ui/UiTypes.h"

namespace nuvtest {

class ScriptedStatsHost : public nuvgprs::IConnStatsHost {
 public:
  struct Box {
    std::string text;
    unsigned style = 0;
  };

  nuvgprs::CNUVGPRSSettings settings;
  int saves = 0;
  std::vector<Box> boxes;
  // Used front first, one for each box; once the queue is empty, a box is answered with IDOK.
  std::deque<int> answers;

  std::string entryName = "Office";
  bool hasDialUpStatistics = true;
  // The query fails when either this or hasDialUpStatistics is false, but HasDialUpStatistics
  // reports only the latter.
  bool dialUpUp = true;
  // Source 1: word 2 sent, 3 received, 15 the duration.
  nuvgprs::StatsRecord dialUp{1, 60};

  bool wifiEnabled = true;
  // Clearing this does not stop QueryWiFiStatistics, which looks only at hasWiFiStatistics and
  // wifiUp.
  bool wifiConnected = true;
  bool hasWiFiStatistics = true;
  bool wifiUp = true;
  // Words 4 received and 5 sent, as the adapter's estimates.
  nuvgprs::StatsRecord wifi{4};

  bool skinned = false;
  std::optional<std::string> installedLog;

  // Sets new totals rather than adding to the old ones; the other words of the record stay as they
  // are.
  void SetDialUp(std::uint32_t sent, std::uint32_t received, std::uint32_t durationMs) {
    dialUp[2] = sent;
    dialUp[3] = received;
    dialUp[15] = durationMs;
  }

  nuvgprs::CNUVGPRSSettings& Settings() override { return settings; }
  void SaveSettings() override { ++saves; }
  nuvgprs::CLogClient* Log() override { return nullptr; }
  std::optional<std::string> ConnectionEntryName(plat::ras::HRASCONN connection) override {
    // An empty entryName lets a test play a connection whose name cannot be found.
    if (connection == nullptr || entryName.empty()) return std::nullopt;
    return entryName;
  }
  bool HasDialUpStatistics() override { return hasDialUpStatistics; }
  bool QueryDialUpStatistics(plat::ras::HRASCONN, std::string_view, nuvgprs::StatsRecord& record) override {
    // On failure the caller's record is left untouched.
    if (!hasDialUpStatistics || !dialUpUp) return false;
    record = dialUp;
    return true;
  }
  bool WiFiEnabled() override { return wifiEnabled; }
  bool WiFiConnected() override { return wifiConnected; }
  bool HasWiFiStatistics() override { return hasWiFiStatistics; }
  bool QueryWiFiStatistics(nuvgprs::StatsRecord& record) override {
    if (!hasWiFiStatistics || !wifiUp) return false;
    record = wifi;
    return true;
  }
  bool SkinnedPopups() override { return skinned; }
  int MessageBox(std::string_view text, unsigned style) override {
    boxes.push_back(Box{std::string(text), style});
    if (answers.empty()) return plat::ui::IDOK;
    const int answer = answers.front();
    answers.pop_front();
    return answer;
  }
  plat::ui::Window* DialogParent() override { return nullptr; }
  std::optional<std::string> InstalledLogFileName() override { return installedLog; }
};

}  // namespace nuvtest
