#pragma once
// What the synchronisation manager's tests share: a shell whose wizards
// answer from a script and which records what the manager told it, and
// small helpers over the registry and the profile files.
#include <gtest/gtest.h>

#include <deque>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "phonemanager/access/connection/NUVLine.h"
#include "phonemanager/data/document/GSMSyncDoc.h"
#include "phonemanager/sync/SyncManager.h"
#include "platform/registry/RegKey.h"
#include "platform/registry/Registry.h"
#include "testing/OracleProcess.h"
#include "testing/phonesim/PhoneSim.h"
#include "testing/uidriver/UiDriver.h"

namespace dravinsel::synctest {

class ScriptedShell : public ISyncShell {
 public:
  std::deque<ProfileWizardChoice> wizardAnswers;  // none left: cancelled
  std::deque<std::optional<CNUVLine>> deviceAnswers;  // none left or nullopt: not finished
  std::vector<bool> wizardRuns;  // the first-opening flag of each run
  std::vector<bool> openedVirtual;
  int imports = 0;

  ProfileWizardChoice RunProfileWizard(CSyncManager&, bool firstOpening) override {
    wizardRuns.push_back(firstOpening);
    if (wizardAnswers.empty()) return {};
    ProfileWizardChoice choice = wizardAnswers.front();
    wizardAnswers.pop_front();
    return choice;
  }
  bool RunAddDeviceWizard(CNUVLine& line) override {
    if (deviceAnswers.empty()) return false;
    std::optional<CNUVLine> answer = deviceAnswers.front();
    deviceAnswers.pop_front();
    if (!answer) return false;
    line = *answer;
    return true;
  }
  void OnProfileOpened(bool isVirtual) override { openedVirtual.push_back(isVirtual); }
  void RunImport() override { ++imports; }
};

inline CNUVLine SerialLine(std::uint32_t port, std::uint32_t speed = 115200) {
  CNUVLine line;
  line.SetTypeAndName(nuvline::kTypeCom, "Phone on COM" + std::to_string(port));
  line.SetParameters(port, speed);
  return line;
}

inline std::string ProfileKey(int index) { return "Software\\NUV\\Dravinsel\\Profile_" + std::to_string(index); }

// The user's registry database, through the sqlite3 tool, refuses to make a
// key of that name or to give that name to one (a disk that fills, a file
// another program holds): what a registry write failing half-way through a
// change looks like. Allowed again by AllowKeyNames.
inline ::testing::AssertionResult RefuseKeyName(const std::string& name, const std::filesystem::path& scratch) {
  const std::string tag = "refuse_" + std::to_string(std::hash<std::string>{}(name));
  const std::string when = " ON keys WHEN NEW.name = '" + name + "' BEGIN SELECT RAISE(ABORT, 'refused'); END;";
  const std::string sql = "CREATE TRIGGER " + tag + "_insert BEFORE INSERT" + when + "CREATE TRIGGER " + tag +
                          "_update BEFORE UPDATE" + when;
  const auto run =
      nuvtest::RunOracle({"/usr/bin/sqlite3", plat::RegistryHiveFile(plat::HKeyCurrentUser).string(), sql}, scratch);
  if (run.exitCode != 0) return ::testing::AssertionFailure() << run.err;
  return ::testing::AssertionSuccess();
}

inline ::testing::AssertionResult AllowKeyNames(const std::filesystem::path& scratch) {
  const std::string hive = plat::RegistryHiveFile(plat::HKeyCurrentUser).string();
  const auto list = nuvtest::RunOracle(
      {"/usr/bin/sqlite3", hive, "SELECT name FROM sqlite_master WHERE type = 'trigger' AND name LIKE 'refuse_%';"},
      scratch);
  if (list.exitCode != 0) return ::testing::AssertionFailure() << list.err;
  std::istringstream names(list.out);
  std::string sql;
  for (std::string name; std::getline(names, name);) {
    if (!name.empty()) sql += "DROP TRIGGER " + name + ";";
  }
  if (sql.empty()) return ::testing::AssertionSuccess();
  const auto run = nuvtest::RunOracle({"/usr/bin/sqlite3", hive, sql}, scratch);
  if (run.exitCode != 0) return ::testing::AssertionFailure() << run.err;
  return ::testing::AssertionSuccess();
}

inline bool KeyExists(const std::string& path) {
  return static_cast<bool>(plat::RegKey::Open(plat::HKeyCurrentUser, path));
}

inline std::string ReadText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// The number of the document at that place of a phone memory, or null.
inline const CContactNumber* FindEntry(const CGSMSyncDoc& document, int storageCode, int position) {
  for (const auto& contact : document.contacts()) {
    for (int i = 0; i < contact->GetNumberCount(); ++i) {
      const CContactNumber& n = contact->GetNumber(i);
      if (n.GetStorage() == storageCode && n.GetPosition() == position) return &n;
    }
  }
  return nullptr;
}

// The AT commands a simulated phone received, one per line, for checks of
// what a pass sent (and did not send). The phone calls it from its own
// thread.
class CommandLog {
 public:
  void Attach(nuvtest::PhoneSim& phone) {
    phone.SetTrace([this](char direction, std::string_view bytes) {
      if (direction != 'H') return;
      std::lock_guard lock(mutex_);
      for (const char c : bytes) {
        if (c == '\r' || c == '\n') {
          if (!line_.empty()) lines_.push_back(std::move(line_));
          line_.clear();
        } else {
          line_ += c;
        }
      }
    });
  }
  void Clear() {
    std::lock_guard lock(mutex_);
    lines_.clear();
  }
  // The commands that begin with `prefix` ("AT+CPBW").
  [[nodiscard]] std::vector<std::string> Starting(std::string_view prefix) const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> found;
    for (const std::string& line : lines_) {
      if (line.rfind(prefix, 0) == 0) found.push_back(line);
    }
    return found;
  }

 private:
  mutable std::mutex mutex_;
  std::string line_;
  std::vector<std::string> lines_;
};

// The texts of the message boxes shown so far.
inline std::vector<std::string> BoxTexts(const nuvtest::UiDriver& ui) {
  std::vector<std::string> texts;
  for (const auto& box : ui.MessageBoxes()) texts.push_back(box.text);
  return texts;
}

}  // namespace dravinsel::synctest
