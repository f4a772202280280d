#pragma once
// A throwaway machine for the uninstaller's tests: a NUV_ROOT of the test's
// own in the build tree (so the dial-up provider may be loaded from its
// install folder), real hive files (so the registry tool, a process of its
// own, exports what the test wrote), a test installer that makes files,
// folders and keys and writes the journal of every change in the
// uninstaller's script layout, a recording user interface, and snapshots of
// the tree (find) and of the hives (regtool export) to compare before and
// after. Everything stays inside the root, which goes at the end.
#include <sys/stat.h>

#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/files/Locations.h"
#include "platform/ras/RasPhoneBook.h"
#include "platform/registry/RegKey.h"
#include "platform/registry/RegistryHives.h"
#include "platform/ui/UiTypes.h"
#include "testing/OracleProcess.h"
#include "testing/TrustedDataRoot.h"
#include "tools/uninstaller/ScriptRecord.h"
#include "tools/uninstaller/UninstallUi.h"

namespace uninstaller::test {

namespace fs = std::filesystem;

// Answers boxes from a queue (IDOK, IDYES, IDNO ...; empty: IDNO for a
// question, IDOK otherwise) and keeps what was shown.
class RecordingUninstallUi : public IUninstallUi {
 public:
  struct Box {
    std::string text;
    std::string caption;
    unsigned style;
  };
  std::deque<int> answers;
  std::vector<Box> boxes;
  std::vector<unsigned> beeps;
  std::vector<std::string> steps;
  bool progressShown = false;
  bool progressDestroyed = false;

  int MessageBox(std::string_view text, std::string_view caption, unsigned style) override {
    boxes.push_back({std::string(text), std::string(caption), style});
    if (!answers.empty()) {
      const int answer = answers.front();
      answers.pop_front();
      return answer;
    }
    return (style & plat::ui::MB_TYPEMASK) == plat::ui::MB_YESNO ? plat::ui::IDNO : plat::ui::IDOK;
  }
  void Beep(unsigned type) override { beeps.push_back(type); }
  void CreateProgress(std::string_view) override { progressShown = true; }
  void DestroyProgress() override { progressDestroyed = true; }
  void SetStepText(std::string_view text) override { steps.emplace_back(text); }
  void SetItemText(std::string_view) override {}
  void SetProgressPos(int) override {}
  void ShowProgressBar(bool) override {}

  [[nodiscard]] bool Showed(std::string_view fragment) const {
    for (const Box& box : boxes) {
      if (box.text.find(fragment) != std::string::npos) return true;
    }
    return false;
  }
};

// Writes what an installation does, and its journal.
class TestInstaller {
 public:
  TestInstaller() : install_(plat::LocationPath(plat::Location::Install) / "bin") {}
  // An installation elsewhere (a "bin" folder of some prefix).
  explicit TestInstaller(fs::path install) : install_(std::move(install)) {}

  [[nodiscard]] const fs::path& install() const { return install_; }
  [[nodiscard]] std::vector<SCRIPTRECORD>& journal() { return journal_; }

  void Start() { Record(kScriptStart, "20241216093000", 0); }
  void Folder(const fs::path& folder, std::uint32_t flags = 0) {
    fs::create_directory(folder);
    ::chmod(folder.c_str(), 0755);
    Record(kScriptCreateDir, folder.string(), flags);
  }
  void File(const fs::path& file, const std::string& content, std::uint32_t flags = 0) {
    std::ofstream(file, std::ios::binary) << content;
    ::chmod(file.c_str(), 0644);
    Record(kScriptCreateFile, file.string(), flags);
  }
  // A shared library: its count raised as an installer does.
  void Shared(const fs::path& file, const std::string& content, std::optional<std::uint32_t> count) {
    std::ofstream(file, std::ios::binary) << content;
    auto shared = plat::RegKey::Create(plat::HKeyLocalMachine, kSharedDllsKey);
    if (count) (void)shared.SetDword(file.string(), *count);
    SCRIPTRECORD record;
    record.SetKind(kScriptSharedFile);
    record.SetPath(file.string(), 259);
    record.SetCount(count.value_or(0));
    journal_.push_back(record);
  }
  void Key(std::uint32_t root, const std::string& subKey, std::uint16_t kind = kScriptCreateRegKey) {
    (void)plat::RegKey::Create(RootOf(root), subKey);
    SCRIPTRECORD record;
    record.SetKind(kind);
    record.SetRoot(root);
    record.SetSubKey(subKey);
    journal_.push_back(record);
  }
  void Value(std::uint32_t root, const std::string& subKey, const std::string& name, const std::string& value) {
    (void)plat::RegKey::Create(RootOf(root), subKey).SetString(name, value);
    SCRIPTRECORD record;
    record.SetKind(kScriptCreateRegValue);
    record.SetRoot(root);
    record.SetSubKey(subKey);
    record.SetValueName(name);
    journal_.push_back(record);
  }
  // A record as it stands (hostile ones included).
  void Raw(const SCRIPTRECORD& record) { journal_.push_back(record); }
  void RawPath(std::uint16_t kind, const std::string& path, std::uint32_t flags = 0) { Record(kind, path, flags); }

  // The install folder's record at the machine, and the journal as the
  // installer leaves it: the administrator's, readable by all.
  void Finish() {
    Record(kScriptCreateFile, (install_ / kScriptFileName).string(), 0);  // the journal itself
    (void)plat::RegKey::Create(plat::HKeyLocalMachine, "SOFTWARE\\NUV\\Dravinsel\\Install").SetString("Path", install_.string());
    WriteJournal();
  }
  void WriteJournal() {
    const std::string bytes = WriteScriptBytes(journal_);
    const fs::path script = install_ / kScriptFileName;
    std::ofstream(script, std::ios::binary | std::ios::trunc) << bytes;
    ::chmod(script.c_str(), 0644);
  }

  static plat::HKey RootOf(std::uint32_t root) {
    switch (root) {
      case kScriptRootClasses: return plat::HKeyClassesRoot;
      case kScriptRootUser: return plat::HKeyCurrentUser;
      default: return plat::HKeyLocalMachine;
    }
  }
  static constexpr char kSharedDllsKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs";

 private:
  void Record(std::uint16_t kind, const std::string& path, std::uint32_t flags) {
    SCRIPTRECORD record;
    record.SetKind(kind);
    record.SetPath(path, 327);
    record.SetFlags(flags);
    journal_.push_back(record);
  }

  fs::path install_;
  std::vector<SCRIPTRECORD> journal_;
};

class UninstallRootFixture : public ::testing::Test {
 protected:
  UninstallRootFixture() : root_(fs::path(RASAPI32_PROVIDER).parent_path(), "nuvtest-uninstall") {}

  void SetUp() override {
    if (!root_.trusted()) GTEST_FAIL() << root_.why();
    savedBackend_ = plat::SelectedRegistryBackend();
    plat::SelectRegistryBackend(plat::RegistryBackend::Files);
    root_.Provide(RASAPI32_PROVIDER, "Rasapi32.so");
    for (plat::Location location : {plat::Location::Temp, plat::Location::UserData, plat::Location::CommonData,
                                    plat::Location::UserConfig, plat::Location::MachineConfig,
                                    plat::Location::Runtime})
      (void)plat::LocationPath(location);
    fs::create_directories(plat::LocationPath(plat::Location::Install) / "bin");
    ::chmod((plat::LocationPath(plat::Location::Install) / "bin").c_str(), 0755);
    scratch_ = root_.root() / "scratch";
    fs::create_directory(scratch_);
  }
  void TearDown() override {
    if (root_.trusted()) plat::SelectRegistryBackend(savedBackend_);
  }

  // Every name below the root but the test's own scratch folder, the hive
  // files, the runtime folders and the uninstaller's own log.
  std::string TreeSnapshot() {
    const nuvtest::OracleRun run = nuvtest::RunOracle(
        {"/usr/bin/find", root_.root().string(), "-mindepth", "1", "(", "-path", (root_.root() / "scratch").string(),
         "-o", "-path", (root_.root() / "run").string(), "-o", "-path", (root_.root() / "run-global").string(), ")",
         "-prune", "-o", "!", "-name", "*.hive.db*", "!", "-name", "DravinselUnInst.rlg", "!", "-name",
         "restart-moves.list", "-printf", "%P %y %m\\n"},
        scratch_);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    return SortedLines(run.out);
  }
  std::string RegistrySnapshot() {
    std::string all;
    for (const char* root : {"HKCU", "HKLM", "HKCR"}) {
      const nuvtest::OracleRun run = nuvtest::RunOracle({REGTOOL_PROGRAM, "export", root}, scratch_);
      EXPECT_EQ(run.exitCode, 0) << run.err;
      all += run.out;
    }
    return all;
  }
  static std::string SortedLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
      std::size_t end = text.find('\n', start);
      if (end == std::string::npos) end = text.size();
      lines.push_back(text.substr(start, end - start));
      start = end + 1;
    }
    std::sort(lines.begin(), lines.end());
    std::string out;
    for (const std::string& line : lines) out += line + "\n";
    return out;
  }

  static void AddDialUpEntry(const std::string& name) {
    plat::ras::RASENTRYA entry{};
    entry.dwSize = plat::ras::kEntrySizeXp;
    std::strcpy(entry.szLocalPhoneNumber, "*99***1#");
    std::strcpy(entry.szDeviceType, "modem");
    std::strcpy(entry.szDeviceName, "Mobile 115200");
    ASSERT_EQ(plat::ras::SetEntry(name, entry, entry.dwSize), 0u);
  }
  // A stored connection profile of `size` bytes named `name` at offset 4.
  static void AddProfile(std::uint32_t number, const std::string& name, std::size_t size = 4752) {
    plat::RegBytes value(size, 0);
    std::memcpy(value.data() + 4, name.data(), name.size());
    ASSERT_EQ(plat::RegKey::Create(plat::HKeyCurrentUser, "Software\\NUV\\NUVGPRS\\Profiles")
                  .SetBinary("Profile" + std::to_string(number), value),
              plat::err::Success);
  }

  nuvtest::TrustedDataRoot root_;
  plat::RegistryBackend savedBackend_{};
  fs::path scratch_;
};

}  // namespace uninstaller::test
