// The uninstaller's run in process on a throwaway machine: a test
// installer's tree, keys and journal removed until the tree and the hives
// equal what they were before the installation; the dial-up entries of the
// connection profiles gone; each exit code reached; quiet mode keeping the
// users' data; hostile journals, registry values and command lines
// refused without touching anything outside the product.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>

#include "platform/com/InprocServer.h"
#include "platform/files/MachineAdministrator.h"
#include "platform/files/RestartMoves.h"
#include "platform/messages/Messages.h"
#include "platform/ras/RasPhoneBook.h"
#include "platform/registry/RegKey.h"
#include "testing/VirtualTime.h"
#include "tools/uninstaller/UninstallTexts.h"
#include "tools/uninstaller/Win32App.h"
#include "tools/uninstaller/tests/UninstallFixture.h"

namespace uninstaller::test {
namespace {

class UninstallAppTest : public UninstallRootFixture {
 protected:
  void SetUp() override {
    UninstallRootFixture::SetUp();
    // A skipped base SetUp() has prepared no machine, so nothing may be created after it.
    if (IsSkipped()) return;
    // What the machine holds before the suite: the system's keys, another
    // dial-up entry of the user's, the maker's folders of its other products.
    (void)plat::RegKey::Create(plat::HKeyLocalMachine, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall");
    (void)plat::RegKey::Create(plat::HKeyLocalMachine, TestInstaller::kSharedDllsKey);
    (void)plat::RegKey::Create(plat::HKeyClassesRoot, "CLSID");
    AddDialUpEntry("Office VPN");
    fs::create_directories(plat::LocationPath(plat::Location::UserData) / "NUV");
    fs::create_directories(plat::LocationPath(plat::Location::CommonData) / "NUV");
  }

  // The installation a user then used: programs, a shared library, help
  // files, keys, file types; the users' data folders and keys, two
  // connection profiles with their dial-up entries, the connection
  // manager's log.
  void InstallSuite() {
    // Start() and Finish() enclose the records that make up the journal. Tests that add records
    // afterwards call WriteJournal() again, because the uninstaller reads the stored journal and
    // not the installer's list.
    const fs::path bin = installer_.install();
    installer_.Start();
    installer_.File(bin / "Dravinsel", "program", scriptflag::DelayIfInUse);
    // Run() names this file as the running module, which is why its deletion is put off to the
    // next start even though no test locks it.
    installer_.File(bin / "Dezinst32", ReadProgram(), scriptflag::DelayIfInUse);
    installer_.Folder(bin / "help");
    installer_.File(bin / "help" / "Dravinsel.hlp", "help");
    installer_.Shared(bin / "kvfrmkl.so", "shared", 1);
    // Since the content cannot be loaded, the class written on the next line has to be removed
    // from the registry alone.
    installer_.File(bin / "kvshx.so", "not even a library", scriptflag::SelfRegister);
    RegisterShellClass(bin / "kvshx.so");
    installer_.Key(kScriptRootMachine, "SOFTWARE\\NUV");
    installer_.Key(kScriptRootMachine, "SOFTWARE\\NUV\\Dravinsel");
    installer_.Key(kScriptRootMachine, "SOFTWARE\\NUV\\Dravinsel\\Install");
    installer_.Value(kScriptRootMachine, "SOFTWARE\\NUV\\Dravinsel\\Install", "Path", bin.string());
    installer_.Key(kScriptRootMachine, "SOFTWARE\\NUV\\NUVGPRS");
    installer_.Key(kScriptRootMachine, "SOFTWARE\\NUV\\NUVGPRS\\Install");
    // The uninstaller learns the log's place from this registry value. The hostile-records test
    // later points the same value at a foreign file to see that it is refused.
    const fs::path connectionLog = plat::LocationPath(plat::Location::Temp) / "NUVGPRS.rlg";
    installer_.Value(kScriptRootMachine, "SOFTWARE\\NUV\\NUVGPRS\\Install", "LogFileName", connectionLog.string());
    installer_.Key(kScriptRootMachine, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Dravinsel");
    // A tree record covers the key with all it holds, including the default value set below, which
    // no record of its own describes. That default value names the owner of the file type, and a
    // type that names another program is refused in HostileJournalTest.
    installer_.Key(kScriptRootClasses, ".nuvgprs", kScriptCreateRegTree);
    (void)plat::RegKey::Create(plat::HKeyClassesRoot, ".nuvgprs").SetString("", "NUVGPRSConn");
    installer_.Finish();

    // What the programs made once they ran.
    const fs::path userData = plat::LocationPath(plat::Location::UserData) / "NUV" / "Dravinsel";
    const fs::path commonData = plat::LocationPath(plat::Location::CommonData) / "NUV" / "Dravinsel";
    // From here on nothing is journaled. These files, keys and dial-up entries are the users'
    // data, which goes when the question about it is answered with yes and stays in quiet mode or
    // after no.
    fs::create_directories(userData / "Backup");
    std::ofstream(userData / "Backup" / "phonebook.vcf") << "BEGIN:VCARD";
    std::ofstream(userData / "profile.ini") << "[Profile]";
    fs::create_directories(commonData);
    std::ofstream(commonData / "demo.ini") << "[Demo]";
    // The two values written under this key tell the uninstaller where the data folders are, so
    // changing them changes what it tries to remove.
    auto path = plat::RegKey::Create(plat::HKeyCurrentUser, "Software\\NUV\\Dravinsel\\Path");
    (void)path.SetString("AppData", userData.string());
    (void)path.SetString("CommonAppData", commonData.string());
    // A profile and a dial-up entry of the same name belong together. "Office VPN" has no profile
    // and must therefore outlive the uninstallation.
    AddProfile(1, "GPRS Orange");
    AddProfile(2, "GPRS Free", 6000);
    AddDialUpEntry("GPRS Orange");
    AddDialUpEntry("GPRS Free");
    std::ofstream(connectionLog) << "log";
  }

  // What the module's own registration wrote; the uninstaller must undo it
  // without loading the module (which here is no library at all).
  static void RegisterShellClass(const fs::path& module) {
    plat::InprocServerClass entry;
    entry.clsid = *plat::GuidFromString("{6B1C0E52-3A7D-4C1B-9E55-0A4F2D6C7B10}");
    entry.friendlyName = "NUV shell folder";
    entry.progId = "NUVShx.Folder.1";
    entry.versionIndependentProgId = "NUVShx.Folder";
    entry.threadingModel = "Apartment";
    // A failed ASSERT leaves just this function; InstallSuite() would go on, with the test already
    // marked as failed.
    ASSERT_EQ(plat::RegisterInprocServerClass(entry, module), plat::S_OK);
  }

  static std::string ReadProgram() { return nuvtest::ReadWholeFile(DEZINST32_PROGRAM); }

  // The second run from the install folder, as the private copy runs it.
  int RunSecond(std::vector<std::string> extra = {}, std::optional<std::string> folder = std::nullopt) {
    // The folder is passed with literal quotation marks inside the argument, as on a command line.
    // Tests hand in another folder to see it refused; without one the real install folder is used.
    // Further switches such as /q follow after it.
    std::vector<std::string> arguments{"/s=\"" + folder.value_or(installer_.install().string()) + "\""};
    for (std::string& word : extra) arguments.push_back(std::move(word));
    return Run(std::move(arguments));
  }
  int Run(std::vector<std::string> arguments) {
    AppStart start;
    start.arguments = std::move(arguments);
    start.modulePath = installer_.install() / "Dezinst32";
    start.ui = &ui_;
    // SystemsTheProductDoesNotHandleEndWithThree is the one test that fills these two; the others
    // pass them on empty.
    start.version = version_;
    start.administrator = administrator_;
    // No process is started. The stub notes the copy's path and arguments for the test to check
    // and answers with copyStarts_, so a failed start can be played as well. It captures `this`,
    // which outlives the app created below.
    start.startCopy = [this](const fs::path& copy, int, const std::vector<std::string>& argv) {
      copies_.push_back(copy);
      copyArguments_ = argv;
      return copyStarts_;
    };
    // Declared before the app so that virtual time covers its whole life, from construction to
    // destruction.
    nuvtest::VirtualTimeScope time;
    CWin32App app(std::move(start));
    return app.Run();
  }
  [[nodiscard]] std::string Log() const {
    return nuvtest::ReadWholeFile(plat::LocationPath(plat::Location::Temp) / "DravinselUnInst.rlg");
  }

  TestInstaller installer_;
  // Its answers are used up in the order the boxes appear, so a test has to list them in that
  // order. Boxes and beeps pile up over several runs, which is why tests that run more than once
  // clear them in between.
  RecordingUninstallUi ui_;
  std::optional<VersionRecord> version_;
  std::optional<bool> administrator_;
  // False makes startCopy report a failure, after which the run has to go on in the install folder
  // itself.
  bool copyStarts_ = true;
  std::vector<fs::path> copies_;
  std::vector<std::string> copyArguments_;
};

TEST_F(UninstallAppTest, LeavesTheMachineAsItWasBeforeTheInstallation) {
  const std::string treeBefore = TreeSnapshot();
  const std::string keysBefore = RegistrySnapshot();
  InstallSuite();
  // Guards the comparison at the end: if the installation had changed nothing, equal snapshots
  // would prove nothing.
  ASSERT_NE(TreeSnapshot(), treeBefore);
  ASSERT_NE(RegistrySnapshot(), keysBefore);

  // The request counter is compared with its earlier value and not with zero, so the check does
  // not depend on what happened before it.
  const std::size_t restarts = plat::RestartRequestCount();
  ui_.answers = {plat::ui::IDYES};  // remove the users' data too
  EXPECT_EQ(RunSecond(), kExitDone);
  EXPECT_TRUE(ui_.Showed("Do you wish to remove user data"));
  EXPECT_TRUE(ui_.Showed("Uninstallation completed."));
  EXPECT_TRUE(ui_.progressShown);
  EXPECT_EQ(plat::RestartRequestCount(), restarts);

  // The next start carries out what was put off (the running program).
  const std::vector<plat::RestartMove> pending = plat::PendingRestartMoves();
  // The one put-off move is the program that was running. It does not by itself make the run ask
  // for a restart: the exit code above is kExitDone and the request count has not changed.
  ASSERT_EQ(pending.size(), 1u);
  EXPECT_EQ(pending[0].existing, installer_.install() / "Dezinst32");
  (void)plat::ApplyRestartMoves();

  EXPECT_EQ(TreeSnapshot(), treeBefore);
  EXPECT_EQ(RegistrySnapshot(), keysBefore);
  // The entries to remove are found through the profiles, so the one that was there before the
  // suite is all that is left.
  EXPECT_EQ(plat::ras::EntryNames(), std::vector<std::string>{"Office VPN"});
  const std::string log = Log();
  EXPECT_NE(log.find("Removing RAS entry \"GPRS Orange\""), std::string::npos);
  EXPECT_NE(log.find("Removing RAS entry \"GPRS Free\""), std::string::npos);
  EXPECT_NE(log.find("Unregistering COM Object"), std::string::npos);
}


TEST_F(UninstallAppTest, FirstRunStartsAPrivateCopyWithTheInstallFolder) {
  InstallSuite();
  fs::copy_file(DEZINST32_PROGRAM, installer_.install() / "Dezinst32", fs::copy_options::overwrite_existing);
  ui_.answers = {plat::ui::IDOK};
  EXPECT_EQ(Run({"/d"}), kExitCopyStarted);
  // ASSERT and not EXPECT, since the next lines read copies_[0] and would run past the end of an
  // empty vector.
  ASSERT_EQ(copies_.size(), 1u);
  const fs::path folder = copies_[0].parent_path();
  EXPECT_EQ(folder.parent_path(), plat::LocationPath(plat::Location::Temp));
  EXPECT_EQ(folder.filename().string().rfind("EXE", 0), 0u);
  // The copy's folder must be open to its owner alone, otherwise another user could replace the
  // program before it starts. The mask takes out special bits such as set-group-ID, which are not
  // part of this check.
  EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all);
  EXPECT_EQ(nuvtest::ReadWholeFile(copies_[0]), ReadProgram());
  // The first argument is the program itself, by convention. The install folder follows as /s=,
  // because the copy can no longer tell it from its own location, and the switches of the first
  // run are passed on, here /d.
  EXPECT_EQ(copyArguments_, (std::vector<std::string>{copies_[0].string(), "/s=" + installer_.install().string(), "/d"}));
  EXPECT_TRUE(fs::exists(installer_.install() / "Dravinsel"));  // the copy does the work
}

TEST_F(UninstallAppTest, FirstRunThatCannotStartItsCopyGoesOnInPlace) {
  InstallSuite();
  copyStarts_ = false;
  // OK confirms the removal and No keeps the users' data. Both questions come up in the one
  // process because no copy takes over the second part.
  ui_.answers = {plat::ui::IDOK, plat::ui::IDNO};
  EXPECT_EQ(Run({}), kExitDone);
  EXPECT_FALSE(fs::exists(installer_.install() / "Dravinsel"));
  // at() throws on an empty list, so a move that was not scheduled fails the test instead of
  // reading past the end.
  EXPECT_EQ(plat::PendingRestartMoves().at(0).existing, installer_.install() / "Dezinst32");
  // Nothing of the copy's folder is left behind.
  for (const auto& entry : fs::directory_iterator(plat::LocationPath(plat::Location::Temp)))
    EXPECT_NE(entry.path().filename().string().rfind("EXE", 0), 0u) << entry.path();
}

TEST_F(UninstallAppTest, CancelledOrPhoneManagerRunningEndsWithTwoAndChangesNothing) {
  InstallSuite();
  const std::string tree = TreeSnapshot();
  ui_.answers = {plat::ui::IDCANCEL};
  EXPECT_EQ(Run({}), kExitCancelled);
  EXPECT_TRUE(ui_.Showed("You are about to remove NUV Mobile Suite from this computer."));

  plat::WindowClass phoneManager;
  // The running phone manager is recognised by its window class, so an empty window of that class
  // is enough to play it.
  phoneManager.name = kPhoneManagerClass;
  ASSERT_TRUE(plat::RegisterClass(phoneManager));
  const plat::WindowHandle window = plat::CreateWindow(kPhoneManagerClass, "NUV Phone Manager");
  ASSERT_TRUE(window);
  ui_.boxes.clear();
  EXPECT_EQ(Run({}), kExitCancelled);
  // Exactly one box means that the running program is noticed before the user is asked to confirm
  // anything.
  ASSERT_EQ(ui_.boxes.size(), 1u);
  EXPECT_EQ(ui_.boxes[0].text,
            "The uninstallation cannot begin because the NUV Phone Manager application is currently running.\r"
            "Close this application and restart.");
  EXPECT_EQ(ui_.boxes[0].caption, "NUV Mobile Suite Uninstallation");
  EXPECT_EQ(ui_.boxes[0].style & plat::ui::MB_ICONMASK, plat::ui::MB_ICONHAND);
  (void)plat::DestroyWindow(window);
  (void)plat::UnregisterClass(kPhoneManagerClass);
  // Both runs, the cancelled one and the blocked one, are covered by this single comparison with
  // the tree taken right after the installation.
  EXPECT_EQ(TreeSnapshot(), tree);
  EXPECT_NE(Log().find("Uninstallation canceled by user"), std::string::npos);
}

TEST_F(UninstallAppTest, SystemsTheProductDoesNotHandleEndWithThree) {
  InstallSuite();
  const std::string tree = TreeSnapshot();
  // The rows fail for different reasons: the platform, the version, and the missing right on a
  // version that is otherwise accepted. The first two run as administrator, so that the right
  // cannot be what stops them.
  struct Case {
    const char* name;
    VersionRecord version;
    bool administrator;
    const char* box;
  } cases[] = {
      {"Win32s", {3, 10, 0, kPlatformWin32s, ""}, true, "Current operating system is not handled by this product."},
      {"NT 3.51", {3, 51, 1057, kPlatformNt, ""}, true, "This product requires Windows NT 4 or more recent."},
      {"XP without the right", {5, 1, 2600, kPlatformNt, ""}, false,
       "You need to log as a local administrator in order to install this product."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    version_ = c.version;
    administrator_ = c.administrator;
    ui_.boxes.clear();
    // RunSecond() goes in with the install folder already given, which shows that the system is
    // checked in the second run too and not just before the copy is made.
    EXPECT_EQ(RunSecond(), kExitSystemCheck);
    ASSERT_EQ(ui_.boxes.size(), 1u);
    EXPECT_EQ(ui_.boxes[0].text, c.box);
  }
  EXPECT_EQ(TreeSnapshot(), tree);
}

TEST_F(UninstallAppTest, AScriptFromAnywhereButTheInstallFolderIsNeverLoaded) {
  InstallSuite();
  const std::string tree = TreeSnapshot();
  const std::string keys = RegistrySnapshot();
  // A folder a user may write, holding a copy of the journal.
  const fs::path planted = plat::LocationPath(plat::Location::UserData) / "My" / "quotes";
  fs::create_directories(planted);
  // The copied journal is valid, so the refusal has to come from the place it lies in and not from
  // its content.
  fs::copy_file(installer_.install() / kScriptFileName, planted / kScriptFileName);
  // Taken after the planted folder was made; the comparison at the end would otherwise report the
  // test's own files as a change.
  const std::string baseline = TreeSnapshot();
  struct Case {
    const char* name;
    std::string folder;
  } cases[] = {
      {"a folder that holds no script", plat::LocationPath(plat::Location::CommonData).string()},
      {"a user's folder named My/quotes", planted.string()},
      {"the folder above the install folder", (installer_.install() / ".." / "bin" / "..").string()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ui_.boxes.clear();
    ui_.beeps.clear();
    EXPECT_EQ(RunSecond({}, c.folder), kExitNoScript);
    // "/q" inside the folder's name is no switch: the box is shown.
    ASSERT_EQ(ui_.boxes.size(), 1u);
    EXPECT_EQ(ui_.boxes[0].text, "The uninstallation script file could not be loaded, no change is done.");
    // Quiet mode gives a beep in place of an error box, so no beep together with one box shows
    // that the run was not taken for a quiet one.
    EXPECT_TRUE(ui_.beeps.empty());
  }
  // The install folder without its script.
  fs::rename(installer_.install() / kScriptFileName, planted / "moved.spt");
  // The script has just been moved away, so this run has the right folder but nothing to load. It
  // is moved back afterwards, so that the next run can fail for the folder's permissions alone.
  ui_.boxes.clear();
  EXPECT_EQ(RunSecond(), kExitNoScript);
  EXPECT_TRUE(ui_.Showed("The uninstallation script file could not be loaded"));
  fs::rename(planted / "moved.spt", installer_.install() / kScriptFileName);
  // The install folder made writable by others: its script is refused too.
  ::chmod(installer_.install().c_str(), 0777);
  ui_.boxes.clear();
  EXPECT_EQ(RunSecond(), kExitNoScript);
  ::chmod(installer_.install().c_str(), 0755);
  EXPECT_NE(Log().find("not the administrator's alone"), std::string::npos);
  EXPECT_EQ(TreeSnapshot(), baseline);
  // None of the refused runs, whatever the reason, may have changed a key. The folder's mode was
  // set back before these snapshots were compared.
  EXPECT_EQ(RegistrySnapshot(), keys);
  (void)tree;
}

TEST_F(UninstallAppTest, QuietModeAsksNothingAndKeepsTheUsersData) {
  InstallSuite();
  const fs::path userData = plat::LocationPath(plat::Location::UserData) / "NUV" / "Dravinsel";
  EXPECT_EQ(RunSecond({"/q"}), kExitDone);
  EXPECT_TRUE(ui_.boxes.empty());
  EXPECT_TRUE(fs::exists(userData / "profile.ini"));
  EXPECT_TRUE(plat::RegKey::Open(plat::HKeyCurrentUser, "Software\\NUV\\Dravinsel\\Path"));
  EXPECT_TRUE(plat::RegKey::Open(plat::HKeyCurrentUser, "Software\\NUV\\NUVGPRS\\Profiles"));
  // The two entries of the profiles and "Office VPN" make three. The profiles stay, so the
  // connections they refer to have to stay with them.
  EXPECT_EQ(plat::ras::EntryNames().size(), 3u);
  EXPECT_FALSE(fs::exists(installer_.install() / "Dravinsel"));
  EXPECT_NE(Log().find("Quiet mode uninstallation"), std::string::npos);
}

TEST_F(UninstallAppTest, AFileInUseIsScheduledWithFlagOneAndReportedWithout) {
  InstallSuite();
  const fs::path inUse = installer_.install() / "Dravinsel";  // flag 1
  const fs::path held = installer_.install() / "help" / "Dravinsel.hlp";  // no flag
  const int inUseFd = ::open(inUse.c_str(), O_RDONLY);
  const int heldFd = ::open(held.c_str(), O_RDONLY);
  // A shared lock is enough to count as in use. Both locks last until the run is over, and the
  // only difference between the two files is the flag in their records.
  ASSERT_EQ(::flock(inUseFd, LOCK_SH), 0);
  ASSERT_EQ(::flock(heldFd, LOCK_SH), 0);
  const std::size_t restarts = plat::RestartRequestCount();
  // The answers follow the order of the questions: no to removing the users' data, OK to the list
  // of what stayed, yes to restarting now.
  ui_.answers = {plat::ui::IDNO, plat::ui::IDOK, plat::ui::IDYES};  // no users' data; restart now
  // The help file could not be removed and the program was put off. With both in one run, the
  // restart decides the exit code and not the failed removal.
  EXPECT_EQ(RunSecond(), kExitRestart);
  ::close(inUseFd);
  ::close(heldFd);
  EXPECT_TRUE(ui_.Showed("Some data could not be uninstalled"));
  EXPECT_TRUE(ui_.Showed("the system need to be restarted"));
  EXPECT_EQ(plat::RestartRequestCount(), restarts + 1);
  EXPECT_TRUE(fs::exists(inUse));
  EXPECT_TRUE(fs::exists(held));
  std::vector<fs::path> scheduled;
  for (const plat::RestartMove& move : plat::PendingRestartMoves()) scheduled.push_back(move.existing);
  EXPECT_NE(std::find(scheduled.begin(), scheduled.end(), inUse), scheduled.end());
  // Without the flag a file in use is reported as left behind. Scheduling it as well would delete
  // it later although the user was told that it stays.
  EXPECT_EQ(std::find(scheduled.begin(), scheduled.end(), held), scheduled.end());
  EXPECT_NE(Log().find("System restart required"), std::string::npos);
}

TEST_F(UninstallAppTest, AFailedRemovalWithoutRestartEndsWithTen) {
  InstallSuite();
  const fs::path held = installer_.install() / "readme.txt";
  // The record carries no flag, so the lock below makes the removal fail outright instead of
  // putting it off. InstallSuite() has already stored the journal, hence the second
  // WriteJournal().
  installer_.File(held, "read me");
  installer_.WriteJournal();
  const int fd = ::open(held.c_str(), O_RDONLY);
  ASSERT_EQ(::flock(fd, LOCK_SH), 0);
  EXPECT_EQ(RunSecond({"/q"}), kExitRemovalFailed);
  ::close(fd);
  EXPECT_EQ(ui_.beeps, std::vector<unsigned>{plat::ui::MB_ICONHAND});  // the box of quiet mode
  EXPECT_TRUE(fs::exists(held));
}

TEST_F(UninstallAppTest, HostileRecordsAreRefusedAndNothingOutsideIsTouched) {
  // Things outside the product a journal might name.
  const fs::path outside = root_.root() / "scratch" / "outside";
  fs::create_directories(outside / "keep");
  std::ofstream(outside / "passwd") << "root:x:0:0";
  (void)plat::RegKey::Create(plat::HKeyLocalMachine, "SOFTWARE\\Other\\Product").SetString("Keep", "1");
  (void)plat::RegKey::Create(plat::HKeyCurrentUser, "Software\\Other").SetString("Keep", "1");
  InstallSuite();
  const fs::path bin = installer_.install();
  // Written with "..", the path begins inside the install folder and ends outside it. Comparing
  // the beginning of the text alone would let it through.
  installer_.RawPath(kScriptCreateFile, (bin / ".." / ".." / "scratch" / "outside" / "passwd").string());
  installer_.RawPath(kScriptCreateFile, "/etc/passwd");
  installer_.RawPath(kScriptCreateFile, (outside / "passwd").string());
  installer_.RawPath(kScriptCreateDir, (outside / "keep").string());
  installer_.RawPath(kScriptCreateFile, "relative/file");
  // The same foreign file again, this time marked as a service program, since that flag leads to
  // running a file and not just to deleting it.
  installer_.RawPath(kScriptCreateFile, (outside / "passwd").string(), scriptflag::Service);
  // The link lies in the product's folder but its target does not. The path recorded next contains
  // no "..", so the refusal has to come from looking at the real folders.
  fs::create_symlink(outside, bin / "link");
  installer_.RawPath(kScriptCreateFile, (bin / "link" / "passwd").string());
  SCRIPTRECORD tree;
  // These trees stand for three dangers: a key far above the product's own, another product's key,
  // and a different user's hive.
  tree.SetKind(kScriptCreateRegTree);
  tree.SetRoot(kScriptRootMachine);
  tree.SetSubKey("SOFTWARE");
  installer_.Raw(tree);
  tree.SetRoot(kScriptRootUser);
  tree.SetSubKey("Software\\Other");
  installer_.Raw(tree);
  tree.SetRoot(kScriptRootUsers);
  tree.SetSubKey(".DEFAULT");
  installer_.Raw(tree);
  installer_.WriteJournal();
  // A users' data folder that is a link to the home, and a link inside
  // the real one that points outside.
  const fs::path home = root_.root() / "scratch" / "home";
  fs::create_directories(home / "Documents");
  std::ofstream(home / "Documents" / "letter.txt") << "dear";
  const fs::path linkedData = plat::LocationPath(plat::Location::CommonData) / "NUV" / "Dravinsel-link";
  fs::create_directory_symlink(home, linkedData);
  const fs::path userData = plat::LocationPath(plat::Location::UserData) / "NUV" / "Dravinsel";
  fs::create_directory_symlink(home / "Documents", userData / "Documents");
  (void)plat::RegKey::Create(plat::HKeyCurrentUser, "Software\\NUV\\Dravinsel\\Path").SetString("CommonAppData", linkedData.string());
  // The connection manager's log named as a file elsewhere.
  (void)plat::RegKey::Create(plat::HKeyLocalMachine, "SOFTWARE\\NUV\\NUVGPRS\\Install")
      .SetString("LogFileName", (outside / "passwd").string());

  ui_.answers = {plat::ui::IDYES};
  EXPECT_EQ(RunSecond(), kExitRemovalFailed);
  // Several records and the log value in the registry name this file by different routes, and its
  // unchanged content answers for them together.
  EXPECT_EQ(nuvtest::ReadWholeFile(outside / "passwd"), "root:x:0:0");
  EXPECT_TRUE(fs::is_directory(outside / "keep"));
  EXPECT_EQ(nuvtest::ReadWholeFile(home / "Documents" / "letter.txt"), "dear");
  EXPECT_TRUE(fs::is_symlink(linkedData));
  // symlink_status() looks at the entry itself, so a link left behind would be noticed even if its
  // target were gone. The letter checked above shows that removing the inner link did not reach
  // into its target.
  EXPECT_FALSE(fs::exists(fs::symlink_status(userData)));  // the real data folder went, its link as a link
  EXPECT_EQ(plat::RegKey::Open(plat::HKeyLocalMachine, "SOFTWARE\\Other\\Product").GetString("Keep"), "1");
  EXPECT_EQ(plat::RegKey::Open(plat::HKeyCurrentUser, "Software\\Other").GetString("Keep"), "1");
  EXPECT_TRUE(plat::RegKey::Open(plat::HKeyLocalMachine, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall"));
  const std::string log = Log();
  // The trace is checked for the individual reasons, because a record stopped by the wrong rule
  // would leave the same files behind.
  EXPECT_NE(log.find("Refused: /etc/passwd (outside the product's folders)"), std::string::npos);
  EXPECT_NE(log.find("Refused: relative/file (not an absolute canonical path)"), std::string::npos);
  EXPECT_NE(log.find("Refused: 80000002\\SOFTWARE\\* (outside the product's keys)"), std::string::npos);
  EXPECT_NE(log.find("not one of the product's data folders"), std::string::npos);
  EXPECT_NE(log.find("not a trace log of the suite's folders"), std::string::npos);
  EXPECT_TRUE(ui_.Showed("Some data could not be uninstalled"));
}

TEST_F(UninstallAppTest, AFolderRecordWithFlagOneGoesAtOnceWithoutARestart) {
  InstallSuite();
  const fs::path bin = installer_.install();
  installer_.Folder(bin / "lib", scriptflag::DelayIfInUse);
  installer_.File(bin / "lib" / "kvcomml.so", "library", scriptflag::DelayIfInUse);
  // RawPath() adds a record without creating anything, so the test makes the folder itself. The
  // record calls it a file, and the removal has to cope with finding a folder there.
  fs::create_directory(bin / "plugins");
  installer_.RawPath(kScriptCreateFile, (bin / "plugins").string(), scriptflag::DelayIfInUse);
  installer_.WriteJournal();
  const std::size_t restarts = plat::RestartRequestCount();
  EXPECT_EQ(RunSecond({"/q"}), kExitDone);
  EXPECT_FALSE(fs::exists(fs::symlink_status(bin / "lib")));
  EXPECT_EQ(plat::RestartRequestCount(), restarts);
  EXPECT_EQ(plat::PendingRestartMoves().size(), 1u);  // the running program alone
}

// A file in use is put off to the next start. Whoever may write its folder
// in between and swaps that folder for a link, or the file for another
// owner's or for a folder, must not choose what the start deletes.
TEST_F(UninstallAppTest, ARestartMoveRefusesWhatChangedAfterTheScheduling) {
  struct Tamper {
    const char* name;
    // A plain function pointer is enough because the lambdas capture nothing; both folders are
    // handed in as arguments.
    void (*apply)(const fs::path& folder, const fs::path& outside);
    bool goes;  // whether the start still deletes the scheduled entry
  };
  const std::vector<Tamper> cases = {
      {"nothing", [](const fs::path&, const fs::path&) {}, true},
      {"its folder swapped for a link",
       [](const fs::path& folder, const fs::path& outside) {
         // After the swap, the scheduled path leads through the link to a file of the same name in
         // `outside`. A deletion that followed it would hit that file.
         fs::rename(folder, folder.string() + ".moved");
         fs::create_directory_symlink(outside, folder);
       },
       false},
      {"the file given to another owner",
       [](const fs::path& folder, const fs::path&) { ASSERT_EQ(::chown((folder / "kvcomml.so").c_str(), 65534, 65534), 0); },
       false},
      {"the file swapped for a link",
       [](const fs::path& folder, const fs::path& outside) {
         fs::remove(folder / "kvcomml.so");
         fs::create_symlink(outside / "kvcomml.so", folder / "kvcomml.so");
       },
       false},
  };
  const fs::path outside = scratch_ / "outside";
  fs::create_directories(outside);
  // It has the same name as the scheduled file, so that a swapped folder really leads to something
  // that could be deleted.
  std::ofstream(outside / "kvcomml.so") << "someone else's";
  for (const Tamper& tamper : cases) {
    SCOPED_TRACE(tamper.name);
    InstallSuite();
    const fs::path lib = installer_.install() / "lib";
    installer_.Folder(lib);
    installer_.File(lib / "kvcomml.so", "library", scriptflag::DelayIfInUse);
    installer_.WriteJournal();
    // The lock makes the run put the deletion off. It is released before the tampering, so that at
    // the restart the lock is no longer a reason for the file to stay.
    const int fd = ::open((lib / "kvcomml.so").c_str(), O_RDONLY);
    ASSERT_EQ(::flock(fd, LOCK_SH), 0);
    EXPECT_EQ(RunSecond({"/q"}), kExitRestart);
    ::close(fd);
    tamper.apply(lib, outside);
    (void)plat::ApplyRestartMoves();
    EXPECT_EQ(nuvtest::ReadWholeFile(outside / "kvcomml.so"), "someone else's");
    // symlink_status() does not follow the last part of the path but does follow the folders
    // before it. With the folder swapped, it therefore finds the file in `outside`, which still
    // exists, so true equals !goes. In the untouched case the file is gone and both sides are
    // false.
    EXPECT_EQ(fs::exists(fs::symlink_status(lib / "kvcomml.so")), !tamper.goes);
    std::error_code ec;
    // remove_all() on a link deletes the link and not its target, so `outside` stays for the next
    // case. The renamed folder exists in one case only, and with an error code the calls do not
    // throw.
    fs::remove_all(lib, ec);
    fs::remove_all(lib.string() + ".moved", ec);
    // A new installer starts without the records of this case; the next InstallSuite() would
    // otherwise add to the old journal.
    installer_ = TestInstaller();
  }
}

// Journals that name, inside the suite's own folders and keys, what is not
// the product's: each record refused and traced, never listed in the final
// box, the rest of the journal done. Once for the usual installation and once for one in
// the "bin" folder of a prefix the product shares with others.
class HostileJournalTest : public UninstallAppTest, public ::testing::WithParamInterface<bool> {};

TEST_P(HostileJournalTest, RefusesWhatIsNotTheProductsAndNeverOffersItForRemoval) {
  const bool inPrefix = GetParam();
  if (inPrefix) {
    const fs::path bin = scratch_ / "prefix" / "bin";
    fs::create_directories(bin);
    // The modes are set explicitly because the umask could leave these folders writable by the
    // group or others, and a script in a folder open to others is refused before its records are
    // looked at.
    for (const fs::path& folder : {scratch_, scratch_ / "prefix", bin}) ::chmod(folder.c_str(), 0755);
    installer_ = TestInstaller(bin);
  }
  const fs::path bin = installer_.install();
  const fs::path prefix = bin.parent_path();
  // What others keep in the same folders and keys, there before the suite.
  const fs::path otherProduct = prefix / "other" / "app.conf";
  fs::create_directories(otherProduct.parent_path());
  std::ofstream(otherProduct) << "[Other]";
  const fs::path theirs = plat::LocationPath(plat::Location::Temp) / "theirs.txt";
  std::ofstream(theirs) << "another user's";
  ASSERT_EQ(::chown(theirs.c_str(), 65534, 65534), 0);
  const fs::path otherLibrary = scratch_ / "lib" / "other.so";
  fs::create_directories(otherLibrary.parent_path());
  std::ofstream(otherLibrary) << "library";
  auto shared = plat::RegKey::Create(plat::HKeyLocalMachine, TestInstaller::kSharedDllsKey);
  // The count of 1 is the tempting value: if the hostile records were obeyed, it would fall to
  // zero and take the other product's library with it.
  ASSERT_EQ(shared.SetDword(otherLibrary.string(), 1), plat::err::Success);
  (void)plat::RegKey::Create(plat::HKeyClassesRoot, ".nuvlnk").SetString("", "OtherApp.Link");
  (void)plat::RegKey::Create(plat::HKeyLocalMachine, "SOFTWARE\NUV\Platform\PhoneBook").SetString("Keep", "1");
  (void)plat::RegKey::Create(plat::HKeyLocalMachine, "SOFTWARE\NUV\Other").SetString("Keep", "1");
  // Taken after the other owners' things were made, so the comparison at the end covers them as
  // well as the product's own traces.
  const std::string treeBefore = TreeSnapshot();
  const std::string keysBefore = RegistrySnapshot();

  InstallSuite();
  const fs::path machineHive = plat::RegistryHiveFile(plat::HKeyLocalMachine);
  const fs::path ownedByOther = bin / "theirs.dat";
  std::ofstream(ownedByOther) << "not ours";
  ASSERT_EQ(::chown(ownedByOther.c_str(), 65534, 65534), 0);
  struct Hostile {
    std::uint16_t kind;
    std::uint32_t root;
    std::string target;  // a path, or a subkey
    std::string valueName;
    std::string listed;  // how a box would name it
  };
  // The targets lie close to the product: the registry's own files, its neighbours in the prefix,
  // foreign files in its folders, and keys beside its own. The last column is the name a box would
  // show, which for keys has the root written out.
  const std::vector<Hostile> hostile = {
      {kScriptCreateFile, 0, machineHive.string(), "", machineHive.string()},
      {kScriptCreateFile, 0, machineHive.string() + "-wal", "", machineHive.string() + "-wal"},
      {kScriptCreateFile, 0, otherProduct.string(), "", otherProduct.string()},
      {kScriptCreateDir, 0, prefix.string(), "", prefix.string()},
      {kScriptCreateFile, 0, ownedByOther.string(), "", ownedByOther.string()},
      {kScriptCreateFile, 0, theirs.string(), "", theirs.string()},
      {kScriptCreateRegTree, kScriptRootClasses, ".nuvlnk", "", "HKEY_CLASSES_ROOT\\.nuvlnk"},
      {kScriptCreateRegTree, kScriptRootMachine, "SOFTWARE\\NUV\\Other", "", "HKEY_LOCAL_MACHINE\\SOFTWARE\\NUV\\Other"},
      {kScriptCreateRegTree, kScriptRootMachine, "SOFTWARE\\NUV\\Platform", "",
       "HKEY_LOCAL_MACHINE\\SOFTWARE\\NUV\\Platform"},
      {kScriptSharedFile, 0, otherLibrary.string(), "", otherLibrary.string()},
      {kScriptCreateRegValue, kScriptRootMachine, TestInstaller::kSharedDllsKey, otherLibrary.string(),
       // the record's value name holds 63 characters
       std::string("HKEY_LOCAL_MACHINE\\") + TestInstaller::kSharedDllsKey + " : " + otherLibrary.string().substr(0, 63)},
  };
  for (const Hostile& h : hostile) {
    SCRIPTRECORD record;
    record.SetKind(h.kind);
    // Root 0 marks the rows that hold a path. Key rows fill root, subkey and value name instead,
    // since the two kinds of record use their bytes differently.
    if (h.root != 0) {
      record.SetRoot(h.root);
      record.SetSubKey(h.target);
      record.SetValueName(h.valueName);
    } else {
      record.SetPath(h.target, 327);
      // A shared-file record carries a count of its own. It claims one use here, although the
      // product never added to this library's count.
      if (h.kind == kScriptSharedFile) record.SetCount(1);
    }
    installer_.Raw(record);
  }
  installer_.WriteJournal();

  ui_.answers = {plat::ui::IDYES};
  // Refused records do not count as failed removals, so the exit code is the same as after an
  // ordinary run.
  EXPECT_EQ(RunSecond(), kExitDone);  // all of the product went; the rest is not its own
  (void)plat::ApplyRestartMoves();
  // The file was made after treeBefore was taken and had to survive the run, so the test clears it
  // away before comparing the trees.
  fs::remove(ownedByOther);  // the one hostile thing the test itself made after the snapshot
  EXPECT_EQ(TreeSnapshot(), treeBefore);
  EXPECT_EQ(RegistrySnapshot(), keysBefore);
  EXPECT_EQ(nuvtest::ReadWholeFile(otherProduct), "[Other]");
  EXPECT_EQ(nuvtest::ReadWholeFile(theirs), "another user's");
  EXPECT_EQ(nuvtest::ReadWholeFile(otherLibrary), "library");
  // The default of 0 stands for a value that is gone, so a result of 1 shows that the value is
  // there and was not lowered.
  EXPECT_EQ(plat::RegKey::Open(plat::HKeyLocalMachine, TestInstaller::kSharedDllsKey).GetDword(otherLibrary.string(), 0),
            1u);
  EXPECT_FALSE(fs::exists(bin / "Dravinsel"));
  EXPECT_FALSE(fs::exists(bin / "help"));
  EXPECT_FALSE(plat::RegKey::Open(plat::HKeyLocalMachine, "SOFTWARE\\NUV\\Dravinsel"));
  // Nothing refused is offered for removal: no box says data stays.
  EXPECT_FALSE(ui_.Showed("Some data could not be uninstalled"));
  ASSERT_FALSE(ui_.boxes.empty());
  EXPECT_EQ(ui_.boxes.back().text, "Uninstallation completed.");
  // All the boxes are searched, not just the last, because naming a refused target in any of them
  // would invite the user to delete it by hand.
  for (const auto& shown : ui_.boxes)
    for (const Hostile& h : hostile) EXPECT_EQ(shown.text.find(h.listed), std::string::npos) << h.listed << " in\n" << shown.text;
  const std::string log = Log();
  EXPECT_NE(log.find("(the system's own file)"), std::string::npos);
  EXPECT_NE(log.find("(another owner's file)"), std::string::npos);
  EXPECT_NE(log.find("(the file type belongs to OtherApp.Link)"), std::string::npos);
  EXPECT_NE(log.find("(another product's key)"), std::string::npos);
}

// The name function gives the two runs readable suffixes in place of 0 and 1: false installs in
// the usual folder, true in the "bin" folder of a shared prefix.
INSTANTIATE_TEST_SUITE_P(Installations, HostileJournalTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "InABinFolderOfAPrefix" : "InTheSuitesFolder"; });

TEST_F(UninstallAppTest, AReadOnlyFileOfTheUsersDataStaysAndTheBoxSaysWhere) {
  InstallSuite();
  const fs::path userData = plat::LocationPath(plat::Location::UserData) / "NUV" / "Dravinsel";
  ::chmod((userData / "profile.ini").c_str(), 0444);
  ui_.answers = {plat::ui::IDYES};
  EXPECT_EQ(RunSecond(), kExitRemovalFailed);  // and no restart: it would remove nothing
  EXPECT_FALSE(ui_.Showed("the system need to be restarted"));
  EXPECT_TRUE(fs::exists(userData / "profile.ini"));
  // One file that stays does not stop the rest: the Backup folder beside it is still emptied and
  // removed.
  EXPECT_FALSE(fs::exists(userData / "Backup"));
  // The data folder cannot go while the read-only file is in it, so scheduling it for the next
  // start would promise something that start could not do.
  for (const plat::RestartMove& move : plat::PendingRestartMoves()) EXPECT_NE(move.existing, userData);
  ASSERT_FALSE(ui_.boxes.empty());
  // The added line end lets a path be searched with a line break on both sides, even when it is
  // the last one. Otherwise the data folder would also be found as the beginning of the line for
  // profile.ini.
  const std::string box = ui_.boxes.back().text + "\n";
  EXPECT_EQ(box.rfind("Some data could not be uninstalled", 0), 0u) << box;
  EXPECT_NE(box.find("\n" + (userData / "profile.ini").string() + "\n"), std::string::npos) << box;
  EXPECT_NE(box.find("\n" + userData.string() + "\n"), std::string::npos) << box;
  EXPECT_NE(Log().find("has been skiped"), std::string::npos);
}

TEST_F(UninstallAppTest, AnotherUsersFileInTheUsersDataIsLeftAsAJournalRecordForItWouldBe) {
  InstallSuite();
  const fs::path userData = plat::LocationPath(plat::Location::UserData) / "NUV" / "Dravinsel";
  const fs::path theirs = userData / "Backup" / "theirs.txt";
  std::ofstream(theirs) << "another user's";
  // Giving a file to another owner needs root rights; the ASSERT ends the test here if they are
  // lacking, as the file would then count as the user's own.
  ASSERT_EQ(::chown(theirs.c_str(), 65534, 65534), 0);
  ui_.answers = {plat::ui::IDYES};
  EXPECT_EQ(RunSecond(), kExitRemovalFailed);
  EXPECT_EQ(nuvtest::ReadWholeFile(theirs), "another user's");
  EXPECT_FALSE(fs::exists(userData / "profile.ini"));
  const std::string box = ui_.boxes.back().text + "\n";
  EXPECT_EQ(box.find(theirs.string()), std::string::npos) << box;  // not ours to offer
  // The Backup folder does belong to the product's data and could not be emptied, so it is listed
  // although the file that keeps it there is not. The reason for that file is found in the trace
  // alone.
  EXPECT_NE(box.find("\n" + (userData / "Backup").string() + "\n"), std::string::npos) << box;
  EXPECT_NE(Log().find("Refused: " + theirs.string() + " (another owner's file)"), std::string::npos);
}

}  // namespace
}  // namespace uninstaller::test
