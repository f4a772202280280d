// The files other programs leave for import, shown before anything is
// imported: each listed with what it would change, imported on Import,
// left where it is on Leave them; a clash with a read-only profile and a
// file whose commands forward calls or change a PIN are refused in the
// list with their reason; without a desktop session nothing is asked and
// nothing imported.
#include <gtest/gtest.h>

#include <QTreeWidget>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "connect/app/application/NUVGPRSApp.h"
#include "connect/app/dialogs/DroppedFilesDlg.h"
#include "connect/app/records/ProfileFile.h"
#include "platform/files/Locations.h"
#include "platform/ui/MessagePump.h"
#include "testing/DataRootFixture.h"
#include "testing/uidriver/UiDriver.h"

namespace nuvgprs {
namespace {

namespace fs = std::filesystem;

// The dial-up entries the imports make, kept in memory: the entries are
// not what these tests look at.
class DroppedPhoneBook : public IDialUpEntries {
 public:
  bool GetEntry(std::string_view name, DialUpEntry& entry) override {
    const auto it = entries.find(std::string(name));
    if (it == entries.end()) return false;
    entry = it->second;
    return true;
  }
  bool CreateOrUpdateEntry(const CONNPROFILE& profile) override {
    // Adds an empty entry for a new name and leaves an existing one untouched, so that an update
    // does not wipe what SetEntry stored.
    entries.try_emplace(std::string(ProfileText(profile.szName)));
    return true;
  }
  bool SetEntry(std::string_view name, const DialUpEntry& entry) override {
    entries[std::string(name)] = entry;
    return true;
  }
  std::map<std::string, DialUpEntry> entries;
};

// The program's answer to the hook, over the test's app.
class DroppedFilesHost : public IAppHost {
 public:
  bool ConfirmDroppedImport(const std::vector<DroppedFileSummary>& files) override {
    // Counted before the dialog function is called, so a question that ends without a window is
    // counted as well.
    ++asked;
    return ConfirmDroppedFiles(files, nullptr);
  }
  int asked = 0;
};

// The desktop session the program sees while the scope lives (a display
// name, or none).
class DesktopScope {
 public:
  // Both variables are saved and removed first, so the session in which the tests run cannot
  // decide their outcome.
  explicit DesktopScope(const char* display) {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
      const char* value = std::getenv(name);
      // An unset variable is kept as nullopt, apart from an empty one: the destructor removes the
      // first again and sets the second back to empty.
      saved_.emplace_back(name, value != nullptr ? std::optional<std::string>(value) : std::nullopt);
      ::unsetenv(name);
    }
    // Only DISPLAY is set; WAYLAND_DISPLAY stays unset in either case while the scope lives.
    if (display != nullptr) ::setenv("DISPLAY", display, 1);
  }
  ~DesktopScope() {
    for (const auto& [name, value] : saved_) {
      if (value) {
        ::setenv(name.c_str(), value->c_str(), 1);
      } else {
        ::unsetenv(name.c_str());
      }
    }
  }

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

CONNPROFILE DroppedProfile(std::uint32_t kind, const char* name) {
  CONNPROFILE p{};
  InitProfile(p);
  // Kind and name are written after InitProfile, so that its defaults cannot replace them.
  p.dwType = kind;
  SetProfileText(p.szName, name);
  return p;
}

// Gives each test an app with two folders to drop files in, the program's own folder and the
// temporary one, with the host and phone book above in place of the real ones. Qt has to exist
// before the driver, and the folders before a test drops a file.
class DroppedFilesTest : public nuvtest::DataRootFixture {
 protected:
  void SetUp() override {
    DataRootFixture::SetUp();
    (void)plat::ui::EnsureQtApplication();
    ui_ = std::make_unique<nuvtest::UiDriver>();
    programDir_ = dataRoot() / "install" / "bin";
    fs::create_directories(programDir_);
    dropDir_ = plat::LocationPath(plat::Location::Temp);
    fs::create_directories(dropDir_);
    app_.emplace(nullptr, &host_);
    app_->SetProgramPath(programDir_ / "NUVGPRS");
    app_->SetDialUpEntries(&phoneBook_);
  }
  void TearDown() override {
    // The app goes before the driver and before the base class takes down its data root.
    app_.reset();
    ui_.reset();
    DataRootFixture::TearDown();
  }
  // Writes a profile in the real file format, so the import reads it just as it would a file from
  // another program. The path is returned for later checks of whether the file is still there.
  fs::path Drop(const fs::path& folder, const char* file, const CONNPROFILE& p, const PhoneBookTrailer& t = {}) {
    const std::vector<std::uint8_t> bytes = FormatProfileFile(p, t);
    const fs::path path = folder / file;
    std::FILE* out = std::fopen(path.c_str(), "wb");
    EXPECT_NE(out, nullptr);
    if (out != nullptr) {
      (void)std::fwrite(bytes.data(), 1, bytes.size(), out);
      (void)std::fclose(out);
    }
    return path;
  }
  std::vector<std::string> Names() {
    std::vector<std::string> names;
    for (int i = 0; i < app_->GetProfileCount(); ++i) names.emplace_back(ProfileText(app_->GetProfile(i).szName));
    return names;
  }
  // The list's rows as the dialog shows them, column texts joined by " | ".
  std::vector<std::string> Rows() {
    std::vector<std::string> rows;
    auto* list = qobject_cast<QTreeWidget*>(&ui_->Control(CDroppedFilesDlg::kFiles));
    // A control that is not a tree gives no rows, so the test fails on the comparison instead of
    // through a null pointer.
    for (int i = 0; list != nullptr && i < list->topLevelItemCount(); ++i) {
      std::string row;
      // Empty columns keep their separators: the texts "a", "" and "b" give "a |  | b". This is
      // why the expected rows below hold runs of bars.
      for (int c = 0; c < list->columnCount(); ++c) row += (c > 0 ? " | " : "") + list->topLevelItem(i)->text(c).toStdString();
      rows.push_back(row);
    }
    return rows;
  }

  std::unique_ptr<nuvtest::UiDriver> ui_;
  DroppedPhoneBook phoneBook_;
  DroppedFilesHost host_;
  // Declared after the phone book and the host, whose addresses it is given, so that it is
  // destroyed before them.
  std::optional<CNUVGPRSApp> app_;
  fs::path programDir_;
  fs::path dropDir_;
};

// Offers the same two files twice, first answering with Leave and then with Import, and expects
// the same rows both times.
TEST_F(DroppedFilesTest, TheFilesAreListedWithWhatTheyChangeAndImportedOnlyOnImport) {
  const DesktopScope desktop(":0");
  auto office = DroppedProfile(kProfileGprs, "Office");
  SetProfileText(office.szAPN, "web.op");
  SetProfileText(office.szProxyAddress, "proxy.op");
  office.dwProxyPort = 8080;
  // The two commands are separated by a carriage return, which the list must show as a visible
  // backslash and "r" in a single row.
  SetProfileText(office.szInitCommands, "AT+CGQREQ=1\rAT+CMEE=1");
  PhoneBookTrailer number;
  // The number travels in the file's trailer, not in the profile record; the list shows it in the
  // column where the other profile has its APN.
  number.phoneNumber = "+33612345678";
  const fs::path dropped = Drop(dropDir_, "office.nuvgprs", office);
  const fs::path installed = Drop(programDir_, "home.nuvgprs", DroppedProfile(kProfileGsmData, "Home"), number);

  struct Case {
    int answer;
    std::vector<std::string> names;
    // The order matters: Leave keeps both files, so Import finds them again. The other way round,
    // the dropped file would be gone before the second round.
    bool droppedStays;
  } const cases[] = {{CDroppedFilesDlg::kLeave, {}, true}, {CDroppedFilesDlg::kImport, {"Office", "Home"}, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    std::vector<std::string> rows;
    bool importOffered = false;
    ui_->RunModal([&] {
      app_->ImportDroppedProfiles();
      return 0;
    }, [&] {
      // Rows and button are read while the dialog is up, before the click that closes it; the
      // results are checked once RunModal has returned.
      rows = Rows();
      importOffered = ui_->IsEnabled(CDroppedFilesDlg::kImport);
      ui_->Click(c.answer);
    });
    EXPECT_TRUE(importOffered);
    EXPECT_EQ(rows, (std::vector<std::string>{
                        "office.nuvgprs | Office | web.op | proxy.op:8080 | AT+CGQREQ=1\\rAT+CMEE=1 |  | To be imported",
                        "home.nuvgprs | Home | +33612345678 |  |  |  | To be imported"}));
    EXPECT_EQ(Names(), c.names);
    EXPECT_EQ(fs::exists(dropped), c.droppedStays);
    EXPECT_TRUE(fs::exists(installed)) << "the program folder's files stay for the next start";
  }
}

// None of the three files may be imported: one clashes with a read-only profile and two carry
// forbidden commands. The test also follows what becomes of each file after Import.
TEST_F(DroppedFilesTest, AClashWithAReadOnlyProfileAndForbiddenCommandsAreRefusedInTheList) {
  const DesktopScope desktop(":0");
  auto locked = DroppedProfile(kProfileGprs, "Office");
  locked.bReadOnly = 1;
  app_->AddProfile(locked);
  auto forwarding = DroppedProfile(kProfileGprs, "Forward");
  // AT+CCFC controls call forwarding; AT+CLCK with "SC", used below, controls the SIM's PIN lock.
  SetProfileText(forwarding.szInitCommands, "AT+CCFC=0,3,\"+339012345\"");
  auto pin = DroppedProfile(kProfileGprs, "Pin");
  SetProfileText(pin.szInitCommands, "AT+CLCK=\"SC\",0,\"1234\"");
  // The name differs from the stored "Office" in case alone, which must be enough for a clash.
  const fs::path clash = Drop(dropDir_, "clash.nuvgprs", DroppedProfile(kProfileGprs, "office"));
  const fs::path forward = Drop(dropDir_, "forward.nuvgprs", forwarding);
  const fs::path lock = Drop(dropDir_, "pin.nuvgprs", pin);
  std::vector<std::string> rows;
  bool importOffered = false;
  ui_->RunModal([&] {
    app_->ImportDroppedProfiles();
    return 0;
  }, [&] {
    rows = Rows();
    importOffered = ui_->IsEnabled(CDroppedFilesDlg::kImport);
    ui_->Click(CDroppedFilesDlg::kImport);
  });
  ASSERT_EQ(rows.size(), 3u);
  // Sorting makes the checks independent of the order in which the folder is read: the rows begin
  // with the file names, so clash, forward and pin follow one another.
  std::sort(rows.begin(), rows.end());
  EXPECT_EQ(rows[0], "clash.nuvgprs | office |  |  |  |  | The profile \"office\" already exists and is read only. You cannot import a profile with the same name.");
  EXPECT_EQ(rows[1], "forward.nuvgprs | Forward |  |  | AT+CCFC=0,3,\"+339012345\" |  | The initialisation commands \"AT+CCFC=0,3,\"+339012345\"\" of this file are not allowed: the file is not imported.");
  // For this row only the beginning and the reason are checked, not the full text.
  EXPECT_NE(rows[2].find("pin.nuvgprs | Pin"), std::string::npos);
  EXPECT_NE(rows[2].find("not allowed"), std::string::npos);
  EXPECT_TRUE(importOffered) << "the clash can be taken away";
  EXPECT_EQ(Names(), std::vector<std::string>{"Office"});
  // The profile that was there first must still be the read-only one, not a copy from the file.
  EXPECT_EQ(app_->GetProfile(0).bReadOnly, 1u);
  // The name stays taken: that file is gone. The refused commands were
  // shown once with their reason: those files are kept whole beside, under
  // ".refused", so the question does not come back at the next start.
  EXPECT_FALSE(fs::exists(clash));
  for (const fs::path& file : {forward, lock}) {
    EXPECT_FALSE(fs::exists(file)) << file;
    EXPECT_TRUE(fs::exists(file.string() + ".refused")) << file;
  }
  // The extension of "forward.nuvgprs.refused" is ".refused", so the files set aside pass this
  // check, while a remaining ".nuvgprs" file fails it.
  for (const auto& entry : fs::directory_iterator(dropDir_)) {
    EXPECT_NE(entry.path().extension(), ".nuvgprs") << entry.path() << " would be offered again";
  }
  // Runs outside RunModal because no question is expected: nothing is left in the folders to
  // offer, and the profiles must stay as they are.
  app_->ImportDroppedProfiles();
  EXPECT_EQ(Names(), std::vector<std::string>{"Office"});
}

TEST_F(DroppedFilesTest, WithoutADesktopNothingIsAskedNorImported) {
  const DesktopScope desktop(nullptr);
  const fs::path dropped = Drop(dropDir_, "office.nuvgprs", DroppedProfile(kProfileGprs, "Office"));
  app_->ImportDroppedProfiles();
  // The app does ask its host; it is ConfirmDroppedFiles that declines without a desktop, so the
  // count is 1 though no window opens.
  EXPECT_EQ(host_.asked, 1);
  EXPECT_TRUE(Names().empty());
  EXPECT_TRUE(fs::exists(dropped));
  EXPECT_TRUE(ui_->MessageBoxes().empty());
}

// Drops one file that can be imported and one that is refused, so that the picture shows both
// kinds of row. It checks that the picture can be saved, not what it looks like.
TEST_F(DroppedFilesTest, TheListIsShownOffscreen) {
  const DesktopScope desktop(":0");
  auto office = DroppedProfile(kProfileGprs, "Office");
  SetProfileText(office.szAPN, "web.op");
  (void)Drop(dropDir_, "office.nuvgprs", office);
  auto forwarding = DroppedProfile(kProfileGprs, "Forward");
  SetProfileText(forwarding.szInitCommands, "AT+CCFC=0,3,\"+339012345\"");
  (void)Drop(dropDir_, "forward.nuvgprs", forwarding);
  fs::create_directories(NUV_SCREENSHOT_DIR);
  ui_->RunModal([&] {
    app_->ImportDroppedProfiles();
    return 0;
  }, [&] {
    EXPECT_TRUE(nuvtest::UiDriver::Screenshot(*ui_->Active().widget(), fs::path(NUV_SCREENSHOT_DIR) / "dropped-files-238.png"));
    // The click ends the modal run, so it has to come after the screenshot.
    ui_->Click(CDroppedFilesDlg::kLeave);
  });
}

}  // namespace
}  // namespace nuvgprs
