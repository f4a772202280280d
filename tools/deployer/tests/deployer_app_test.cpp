// The deployer's start: "REGISTER" and "unregister" in any case handle the
// file types and end; the first instance lists its start file (of a known
// type only) and runs the wizard; a second start hands its file to the
// first, whose list takes it while the file page shows, and without a file
// only logs and ends; each instance has its own log, gone at the end.
#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>

#include "platform/files/Locations.h"
#include "platform/messages/Messages.h"
#include "platform/registry/RegKey.h"
#include "platform/sync/Thread.h"
#include "platform/text/Format.h"
#include "testing/DataRootFixture.h"
#include "tools/deployer/DeployerApp.h"

namespace deployer {
namespace {

namespace fs = std::filesystem;

class WizardOnFilePage : public IFilePageHost {
 public:
  bool WizardRunning() const override { return true; }
  bool OnFilePage() const override { return true; }
  void RefillFileList() override {}
};

class DeployerAppTest : public nuvtest::DataRootFixture {
 protected:
  void SetUp() override {
    DataRootFixture::SetUp();
    exports_ = plat::LocationPath(plat::Location::UserData) / "exports";
    fs::create_directories(exports_);
    std::ofstream(exports_ / "Orange.nuvgprs") << "NUVG";
    std::ofstream(exports_ / "Mail.nuvlnk") << "NUVL";
    std::ofstream(exports_ / "notes.txt") << "x";
  }
  const fs::path program_ = "/opt/nuv/bin/ZORAREVUrirazuv";
  fs::path exports_;
};

TEST_F(DeployerAppTest, RegisterAndUnregisterEndTheStart) {
  int wizards = 0;
  const auto countWizard = [&](CDeployerApp&) { ++wizards; };
  {
    CDeployerApp app(program_);
    app.InitInstance({"REGISTER"}, countWizard);
  }
  EXPECT_EQ(plat::RegKey::Open(plat::HKeyClassesRoot, ".nuvlnk").GetString(""), "NUVGPRSLink");
  EXPECT_EQ(plat::RegKey::Open(plat::HKeyClassesRoot, "NUVGPRSConn").GetString(""), "Connection profile");
  {
    CDeployerApp app(program_);
    app.InitInstance({"Unregister"}, countWizard);
  }
  EXPECT_FALSE(plat::RegKey::Open(plat::HKeyClassesRoot, ".nuvlnk"));
  EXPECT_EQ(wizards, 0);
}

TEST_F(DeployerAppTest, TheFirstInstanceListsItsFileAndRunsTheWizard) {
  for (const auto& [file, listed] : {std::pair{std::string("Orange.nuvgprs"), true}, std::pair{std::string("notes.txt"), false}}) {
    std::vector<fs::path> seen;
    fs::path log;
    {
      CDeployerApp app(program_);
      EXPECT_FALSE(app.AnotherInstanceRuns());
      log = app.logFilePath();
      EXPECT_EQ(log.filename(), "ZORAREVUrirazuv.rlg");
      app.InitInstance({(exports_ / file).string()}, [&](CDeployerApp& running) { seen = running.files().files(); });
      EXPECT_TRUE(fs::exists(log));
    }
    EXPECT_EQ(seen.size(), listed ? 1u : 0u) << file;
    EXPECT_FALSE(fs::exists(log));  // the log lives only while the program runs
  }
}

TEST_F(DeployerAppTest, ASecondStartHandsItsFileToTheFirst) {
  CDeployerApp first(program_);
  WizardOnFilePage host;
  std::vector<fs::path> listed;
  std::string secondLog;
  first.InitInstance({}, [&](CDeployerApp& app) {
    app.files().SetHost(&host);
    for (const std::vector<std::string>& words :
         {std::vector<std::string>{}, std::vector<std::string>{(exports_ / "Mail.nuvlnk").string()}}) {
      plat::Thread second([&] {
        CDeployerApp again(program_);
        EXPECT_TRUE(again.AnotherInstanceRuns());
        secondLog = again.logFilePath().filename().string();
        again.InitInstance(words, {});
      });
      // The first instance's thread answers the hand-over as it pumps.
      while (!second.Join(0)) {
        plat::Waitable* objects[] = {&second};
        (void)plat::MsgWaitForMultipleObjects(objects, 100);
        (void)plat::DispatchPendingMessages();
      }
    }
    listed = app.files().files();
  });
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0], exports_ / "Mail.nuvlnk");
  EXPECT_EQ(secondLog, plat::Format("ZORAREVUrirazuv%lX.rlg", static_cast<unsigned long>(::getpid())));
}

}  // namespace
}  // namespace deployer
