// The deployer's add rules and the hand-over from a second start: files
// that are missing, of another type or already listed under another
// spelling are ignored, as is anything while no wizard runs or its page is
// not the file page; a file handed over through "DeployNUV", "NUVDeploy"
// and WM_USER + 1 lands in the first instance's list only on its file page.
#include <gtest/gtest.h>

#include <fstream>

#include "platform/files/Locations.h"
#include "platform/messages/Messages.h"
#include "platform/sync/Thread.h"
#include "testing/DataRootFixture.h"
#include "tools/deployer/HandOver.h"

namespace deployer {
namespace {

namespace fs = std::filesystem;

class RecordingFilePageHost : public IFilePageHost {
 public:
  bool WizardRunning() const override { return running; }
  bool OnFilePage() const override { return filePage; }
  void RefillFileList() override { ++refills; }
  bool running = true;
  bool filePage = true;
  int refills = 0;
};

class HandOverTest : public nuvtest::DataRootFixture {
 protected:
  void SetUp() override {
    DataRootFixture::SetUp();
    folder_ = plat::LocationPath(plat::Location::UserData) / "exports";
    fs::create_directories(folder_);
    for (const char* name : {"Orange.nuvgprs", "ORANGE.NUVGPRS", "Mail.NUVLNK", "notes.txt", "Orange.nuvgprs.bak"})
      std::ofstream(folder_ / name) << "x";
    list_.SetHost(&host_);
  }
  fs::path folder_;
  RecordingFilePageHost host_;
  CDeployFileList list_{nullptr};
};

TEST_F(HandOverTest, TheAddRules) {
  struct Case {
    const char* name;
    fs::path file;
    bool added;
  } cases[] = {
      {"a profile", folder_ / "Orange.nuvgprs", true},
      {"a shortcut in capitals", folder_ / "Mail.NUVLNK", true},
      {"the same profile by another way", folder_ / "." / "Orange.nuvgprs", false},
      {"the same profile in other letters", folder_ / "ORANGE.NUVGPRS", false},
      {"another type", folder_ / "notes.txt", false},
      {"a type only in the middle of the name", folder_ / "Orange.nuvgprs.bak", false},
      {"a missing file", folder_ / "Missing.nuvgprs", false},
  };
  for (const Case& c : cases) EXPECT_EQ(list_.AddFile(c.file), c.added) << c.name;
  EXPECT_EQ(list_.files().size(), 2u);
  EXPECT_EQ(host_.refills, 2);

  std::ofstream(folder_ / "Later.nuvgprs") << "x";
  host_.filePage = false;
  EXPECT_FALSE(list_.AddFile(folder_ / "Later.nuvgprs"));
  host_.filePage = true;
  host_.running = false;
  EXPECT_FALSE(list_.AddFile(folder_ / "Later.nuvgprs"));
  // The start's own file is listed directly, when of a known type.
  CDeployFileList start(nullptr);
  EXPECT_FALSE(start.AddStartFile(folder_ / "notes.txt"));
  EXPECT_TRUE(start.AddStartFile(folder_ / "Orange.nuvgprs"));
}

TEST_F(HandOverTest, ASecondStartHandsItsFileToTheFirst) {
  EXPECT_FALSE(HandOverToFirstInstance(folder_ / "Orange.nuvgprs"));  // no first instance
  CHandOverWindow window(list_);
  ASSERT_TRUE(window.valid());
  for (bool filePage : {false, true}) {
    SCOPED_TRACE(filePage ? "on the file page" : "on another page");
    host_.filePage = filePage;
    bool handed = false;
    plat::Thread second([&] { handed = HandOverToFirstInstance(folder_ / "Orange.nuvgprs"); });
    // This thread is the first instance's: its window answers as it pumps.
    while (!second.Join(0)) {
      plat::Waitable* objects[] = {&second};
      (void)plat::MsgWaitForMultipleObjects(objects, 100);
      (void)plat::DispatchPendingMessages();
    }
    EXPECT_TRUE(handed);
    EXPECT_EQ(list_.files().size(), filePage ? 1u : 0u);
  }
}

}  // namespace
}  // namespace deployer
