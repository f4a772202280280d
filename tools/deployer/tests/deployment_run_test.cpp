// The deployment run against the simulated handheld and a stand-in PC
// connection manager, on virtual time: shortcut-only lists (a line of
// their own), a device without its connection manager (600, the device
// still warned), Cancel during the connection (600, no question), Retry
// then Cancel (back on the target page), a PC without a running connection
// manager (601, the files waiting in the private temporary folder), both
// targets (the PC line first), byte-for-byte copies.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>

#include "platform/files/Locations.h"
#include "platform/messages/Messages.h"
#include "platform/rapi/SimulatedHandheld.h"
#include "testing/OracleProcess.h"
#include "testing/TrustedDataRoot.h"
#include "testing/VirtualTime.h"
#include "tools/deployer/DeploymentRun.h"
#include "tools/deployer/tests/StandInPcConnectionManager.h"

namespace deployer {
namespace {

namespace fs = std::filesystem;

// Collects every status text in order and counts the questions. One object can serve several runs,
// and then its texts and counts add up.
class RecordingDeploymentUi : public IDeploymentUi {
 public:
  void SetStatusText(std::string_view text) override { texts.emplace_back(text); }
  void SetRange(int, int) override {}
  void SetPos(int) override {}
  bool Cancelled() override { return cancel; }
  void ShowProgress(bool) override {}
  bool AskRetryConnection() override {
    ++questions;
    // Answers Retry as often as `retries` says, then Cancel: with 1 the first question gives true
    // and the second false, with 0 the first is already false.
    return retries-- > 0;
  }
  std::vector<std::string> texts;
  bool cancel = false;
  int retries = 0;
  int questions = 0;
};

// Holds the device tree and the exports folder of one test. ui_ is a member, so that a test can
// set its answers before RunDeployment and read its records afterwards.
class DeploymentRunTest : public ::testing::Test {
 protected:
  DeploymentRunTest() : root_(fs::path(RAPI_PROVIDER).parent_path(), "nuvtest-deploy") {}
  void SetUp() override {
    if (!root_.trusted()) GTEST_FAIL() << root_.why();
    root_.Provide(RAPI_PROVIDER, "rapi.so");
    device_ = root_.root() / "device";
    fs::create_directories(device_ / "windows");
    ::chmod(device_.c_str(), 0755);
    ::chmod((device_ / "windows").c_str(), 0755);
    files_ = root_.root() / "exports";
    fs::create_directories(files_);
  }
  fs::path Export(const std::string& name, const std::string& bytes) {
    // The temporary stream closes with this statement, so the file is complete when its path is
    // returned. A second export of the same name replaces the first.
    std::ofstream(files_ / name, std::ios::binary) << bytes;
    return files_ / name;
  }
  void InstallDeviceNuvgprs() {
    fs::create_directories(device_ / "Program files" / "NUVGPRS");
    std::ofstream(device_ / "Program files" / "NUVGPRS" / "NUVGPRS.exe") << "ce";
  }
  // Each call builds its own CCeRAPI, so no connection is carried from one run to the next. The
  // outcome is checked here, and the flags are returned even if it differs, because EXPECT_EQ does
  // not end the function.
  DeploymentFlags RunDeployment(const std::vector<fs::path>& files, bool pocket, bool pc,
                                CDeploymentRun::Outcome expected = CDeploymentRun::Outcome::Report) {
    nuvtest::VirtualTimeScope time;
    CCeRAPI rapi(nullptr);
    CDeploymentRun run(rapi, nullptr, DeviceBuilds::InFolder(NUVRAPI_BUILDS));
    DeploymentFlags flags;
    flags.pocketChosen = pocket;
    flags.pcChosen = pc;
    EXPECT_EQ(run.Run(files, ui_, flags), expected);
    return flags;
  }

  nuvtest::TrustedDataRoot root_;
  fs::path device_;
  fs::path files_;
  RecordingDeploymentUi ui_;
};

TEST_F(DeploymentRunTest, BothTargetsReachedPcLineFirst) {
  plat::rapi::SimulatedHandheld handheld(device_, plat::rapi::kProcessorMipsR4000);
  const std::size_t ceWindow = handheld.AddWindow("WCE_NUVGPRS", "Dravinsel GPRS", 1);
  InstallDeviceNuvgprs();
  StandInPcConnectionManager pcManager(1);
  // Two profiles and a shortcut between them: the device has to pass over the middle file and go
  // on, while the PC takes all three. The empty profile shows that a file of 0 bytes is copied
  // too.
  const std::vector<fs::path> files{Export("Orange.nuvgprs", std::string("NUVG") + std::string(4752, 'o')),
                                    Export("Mail.nuvlnk", std::string("NUVL") + std::string(604, 'l')),
                                    Export("Empty.nuvgprs", "")};
  const DeploymentFlags flags = RunDeployment(files, true, true);
  // The two notified flags start true, so alone they would prove little; the received messages
  // counted below show that the warnings were really sent.
  EXPECT_TRUE(flags.pocketDeployed && flags.pocketNotified && flags.pcDeployed && flags.pcNotified);
  EXPECT_EQ(handheld.Received(ceWindow), 1);
  EXPECT_EQ(handheld.lastInvokedFamily(), 1);
  EXPECT_EQ(pcManager.imports, 1);
  // The connection manager is told exactly which files are its to import.
  EXPECT_EQ(pcManager.lists, 1);
  EXPECT_EQ(pcManager.handed, (std::vector<std::string>{"Orange.nuvgprs", "Mail.nuvlnk", "Empty.nuvgprs"}));
  // Profiles on the device, every file for the PC, byte for byte.
  const fs::path scratch = root_.root();
  for (const char* name : {"Orange.nuvgprs", "Empty.nuvgprs"}) {
    const auto cmp = nuvtest::RunOracle(
        {"/usr/bin/cmp", (files_ / name).string(), (device_ / "Program files" / "NUVGPRS" / name).string()}, scratch);
    EXPECT_EQ(cmp.exitCode, 0) << name << cmp.err;
  }
  // Mail.nuvlnk was in the list, so its absence shows that the shortcut was filtered out and not
  // just left unlisted.
  EXPECT_FALSE(fs::exists(device_ / "Program files" / "NUVGPRS" / "Mail.nuvlnk"));
  for (const fs::path& file : files) {
    const auto cmp = nuvtest::RunOracle(
        {"/usr/bin/cmp", file.string(), (plat::LocationPath(plat::Location::Temp) / file.filename()).string()}, scratch);
    EXPECT_EQ(cmp.exitCode, 0) << file << cmp.err;
  }
  const auto [first, second] = ReportLines(flags);
  EXPECT_EQ(first, "The deployment of the profiles for NUV Mobile Suite PC has been carried out correctly.");
  EXPECT_EQ(second, "The deployment of the profiles for NUV Mobile Suite Pocket PC has been carried out correctly.");
  // DeployToPc gets no user interface, so the last text comes from the device's part, and there
  // from the last profile of the list.
  EXPECT_EQ(ui_.texts.back(), "Copy of the file Empty.nuvgprs");
}

TEST_F(DeploymentRunTest, AShortcutOnlyListSaysSoForTheHandheld) {
  plat::rapi::SimulatedHandheld handheld(device_, plat::rapi::kProcessorStrongArm);
  const std::size_t ceWindow = handheld.AddWindow("WCE_NUVGPRS", "", 1);
  // The connection manager is installed, so the list alone is the reason that nothing is copied.
  InstallDeviceNuvgprs();
  const DeploymentFlags flags = RunDeployment({Export("Mail.nuvlnk", "NUVL")}, true, false);
  EXPECT_EQ(handheld.Received(ceWindow), 1);  // still told
  EXPECT_TRUE(flags.pocketShortcutsOnly);
  EXPECT_EQ(ReportLines(flags).first,
            "No profile was deployed to NUV Mobile Suite Pocket PC: the list holds only shortcuts, which it does not take.");
}

TEST_F(DeploymentRunTest, FailuresBecomeTheirReportLines) {
  // Two different failures that end in the same report line. What tells them apart is the warning:
  // without the folder the device is still connected and gets it, after Cancel there is no
  // connection to send it over.
  struct Case {
    const char* name;
    bool installCe;
    plat::rapi::SimulatedHandheld::Link link;
    bool cancel;
    std::string pocketLine;
  } cases[] = {
      {"no connection manager on the device", false, plat::rapi::SimulatedHandheld::Link::Answers, false,
       "The deployment of the profiles for NUV Mobile Suite Pocket PC has failed. Please try again later ..."},
      {"Cancel while connecting", true, plat::rapi::SimulatedHandheld::Link::Silent, true,
       "The deployment of the profiles for NUV Mobile Suite Pocket PC has failed. Please try again later ..."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    plat::rapi::SimulatedHandheld handheld(device_, plat::rapi::kProcessorStrongArm);
    handheld.SetLink(c.link);
    const std::size_t ceWindow = handheld.AddWindow("WCE_NUVGPRS", "", 1);
    if (c.installCe) InstallDeviceNuvgprs();
    // The recorder is set anew for each case, or the texts and answers of the first case would
    // reach into the second.
    ui_ = RecordingDeploymentUi{};
    ui_.cancel = c.cancel;
    const DeploymentFlags flags = RunDeployment({Export("Orange.nuvgprs", "NUVG")}, true, false);
    EXPECT_EQ(ReportLines(flags).first, c.pocketLine);
    // Neither case may ask: in the first the connection succeeds, and in the second the user has
    // already given the answer by Cancel.
    EXPECT_EQ(ui_.questions, 0);
    EXPECT_EQ(handheld.Received(ceWindow), c.cancel ? 0 : 1);
  }
}

TEST_F(DeploymentRunTest, AFailedConnectionAsksRetryOrCancel) {
  plat::rapi::SimulatedHandheld handheld(device_, plat::rapi::kProcessorStrongArm);
  handheld.SetLink(plat::rapi::SimulatedHandheld::Link::Refuses);
  // The course is: refused, question 1 gives Retry, refused again, question 2 gives Cancel. That
  // makes two questions and the outcome StayOnTargets.
  ui_.retries = 1;  // Retry once, then Cancel
  StandInPcConnectionManager pcManager(1);
  (void)RunDeployment({Export("Orange.nuvgprs", "NUVG")}, true, true, CDeploymentRun::Outcome::StayOnTargets);
  EXPECT_EQ(ui_.questions, 2);
  // The PC was chosen and its window would have answered 1, so 0 requests show that Cancel ended
  // the whole run and not only the device's part.
  EXPECT_EQ(pcManager.imports, 0);  // the PC branch does not run
}

TEST_F(DeploymentRunTest, WithoutARunningPcConnectionManagerTheFilesWait) {
  const DeploymentFlags flags = RunDeployment({Export("Orange.nuvgprs", "NUVG")}, false, true);
  EXPECT_TRUE(flags.pcDeployed);
  // pcNotified starts true, so false here means that the run looked for the window and cleared the
  // flag.
  EXPECT_FALSE(flags.pcNotified);
  EXPECT_TRUE(fs::exists(plat::LocationPath(plat::Location::Temp) / "Orange.nuvgprs"));
  EXPECT_EQ(ReportLines(flags).first,
            "The deployment of the profiles for NUV Mobile Suite PC has been carried out correctly. Modifications will "
            "be taken into account after the next (re)start-up of NUV Mobile Suite PC.");
  // Only one target was chosen: its line comes first and the second text stays empty.
  EXPECT_EQ(ReportLines(flags).second, "");
}

// Older editions of the connection manager are found by their window's
// title, whatever its class: "NUVGPRSApp" before "Dravinsel".
TEST_F(DeploymentRunTest, AConnectionManagerWithoutItsClassIsFoundByItsTitles) {
  int told = 0;
  const auto answering = [&told](plat::WindowHandle hwnd, plat::MessageId message, plat::WParam w,
                                 plat::LParam l) -> plat::LResult {
    // The comma operator counts the request and then answers 1, whatever the count is.
    if (message == plat::WM_USER + 4) return ++told, 1;
    return plat::DefWindowProc(hwnd, message, w, l);
  };
  ASSERT_TRUE(plat::RegisterClass(plat::WindowClass{"OldEditionFrame", answering, true}));
  // The class is registered but has no window yet, and a class alone is not a connection manager.
  EXPECT_FALSE(FindPcConnectionManager());
  // The window of lower rank is made first and is found while it is alone. The second window then
  // takes its place although the first still exists, so the title decides.
  const plat::WindowHandle phoneManager = plat::CreateWindow("OldEditionFrame", "Dravinsel");
  EXPECT_EQ(FindPcConnectionManager(), phoneManager);
  const plat::WindowHandle connectionManager = plat::CreateWindow("OldEditionFrame", "NUVGPRSApp");
  EXPECT_EQ(FindPcConnectionManager(), connectionManager);
  const DeploymentFlags flags = RunDeployment({Export("Orange.nuvgprs", "NUVG")}, false, true);
  EXPECT_TRUE(flags.pcNotified);
  // Both windows share this counter, so 1 shows that a single window was asked; which one it is
  // follows from the search above.
  EXPECT_EQ(told, 1);
  (void)plat::DestroyWindow(connectionManager);
  (void)plat::DestroyWindow(phoneManager);
  (void)plat::UnregisterClass("OldEditionFrame");
}

}  // namespace
}  // namespace deployer
