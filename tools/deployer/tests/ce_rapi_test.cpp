// The Remote API client against the simulated handheld, on virtual time: no
// handheld (ten one-second steps, then failure), Cancel at once, a device
// that refuses; the connection manager's folder of each edition or none;
// copies equal to the PC files byte for byte (cmp), an empty one included;
// the device library build chosen by processor family (2577, 4000, 10003,
// another), a build of another family refused by the device, the window
// that takes WM_USER + 1 by class or by title; without "rapi.dll" nothing
// reaches the device.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <fstream>

#include "connect/app/tracelog/LogClient.h"
#include "platform/rapi/SimulatedHandheld.h"
#include "testing/OracleProcess.h"
#include "testing/TrustedDataRoot.h"
#include "testing/VirtualTime.h"
#include "tools/deployer/CeRAPI.h"

namespace deployer {
namespace {

namespace fs = std::filesystem;

// Keeps the last status text and range but every position, so a test can check the whole course of
// the progress bar. Cancelled gives the same answer for the whole attempt, as `cancel` is set
// before Connect.
class RecordingConnectProgress : public IConnectProgress {
 public:
  void SetStatusText(std::string_view text) override { status = std::string(text); }
  void SetRange(int low, int high) override { range = {low, high}; }
  void SetPos(int position) override { positions.push_back(position); }
  bool Cancelled() override { return cancel; }
  std::string status;
  std::pair<int, int> range;
  std::vector<int> positions;
  bool cancel = false;
};

// Gives each test its own device tree and a scratch folder for the PC's files. The handheld and
// the CCeRAPI are left to the tests, because their order, link and processor are what is being
// varied.
class CeRapiTest : public ::testing::Test {
 protected:
  CeRapiTest() : root_(fs::path(RAPI_PROVIDER).parent_path(), "nuvtest-rapi") {}
  void SetUp() override {
    // A fatal failure here leaves SetUp at once, and GoogleTest then skips the test's body, so no
    // test runs on a half-made tree.
    if (!root_.trusted()) GTEST_FAIL() << root_.why();
    root_.Provide(RAPI_PROVIDER, "rapi.so");
    device_ = root_.root() / "device";
    fs::create_directories(device_ / "windows");
    ::chmod(device_.c_str(), 0755);
    ::chmod((device_ / "windows").c_str(), 0755);
    scratch_ = root_.root() / "scratch";
    fs::create_directories(scratch_);
  }
  // Calls add up: a second edition is installed beside the first, which the folder test relies on.
  void InstallDeviceNuvgprs(const std::string& edition) {
    fs::create_directories(device_ / "Program files" / edition);
    std::ofstream(device_ / "Program files" / edition / "NUVGPRS.exe") << "ce";
  }
  // The progress used here does not cancel, so the result depends on the link and the library
  // alone.
  bool ConnectNow(CCeRAPI& rapi) {
    RecordingConnectProgress progress;
    return rapi.Connect(&progress, CCeRAPI::kConnectTimeoutMs);
  }

  nuvtest::TrustedDataRoot root_;
  fs::path device_;
  fs::path scratch_;
};

// No SimulatedHandheld is built, so nothing can answer and the attempt has to use up its whole
// time.
TEST_F(CeRapiTest, WithoutAHandheldTheAttemptFailsAfterTenSeconds) {
  nuvtest::VirtualTimeScope time;
  CCeRAPI rapi(nullptr);
  ASSERT_TRUE(rapi.IsAvailable());
  RecordingConnectProgress progress;
  const std::uint64_t start = time.ElapsedMs();
  EXPECT_FALSE(rapi.Connect(&progress, CCeRAPI::kConnectTimeoutMs));
  const std::uint64_t waited = time.ElapsedMs() - start;
  EXPECT_GE(waited, 10000u);
  // The steps are 1000 ms each: ten give 10000, and an eleventh would reach 11000 and fail here.
  EXPECT_LT(waited, 11000u);
  EXPECT_EQ(progress.status, "Connection to Pocket PC via ActiveSync ...");
  EXPECT_EQ(progress.range, std::make_pair(0, 10000));
  // The position is the time already waited, so the first one is 1000, not 0, and the last one
  // equals the top of the range.
  EXPECT_EQ(progress.positions, (std::vector<int>{1000, 2000, 3000, 4000, 5000, 6000, 7000, 8000, 9000, 10000}));
}

TEST_F(CeRapiTest, CancelEndsTheAttemptAtOnce) {
  plat::rapi::SimulatedHandheld handheld(device_, plat::rapi::kProcessorStrongArm);
  // A silent link neither answers nor refuses, which leaves Cancel as the reason for the early
  // end.
  handheld.SetLink(plat::rapi::SimulatedHandheld::Link::Silent);
  nuvtest::VirtualTimeScope time;
  CCeRAPI rapi(nullptr);
  RecordingConnectProgress progress;
  progress.cancel = true;
  const std::uint64_t start = time.ElapsedMs();
  EXPECT_FALSE(rapi.Connect(&progress, CCeRAPI::kConnectTimeoutMs));
  // Less than one step of 1000 ms: the attempt may not wait out even its first step.
  EXPECT_LT(time.ElapsedMs() - start, 1000u);
}

TEST_F(CeRapiTest, AHandheldThatAnswersOrRefuses) {
  plat::rapi::SimulatedHandheld handheld(device_, plat::rapi::kProcessorStrongArm);
  nuvtest::VirtualTimeScope time;
  CCeRAPI rapi(nullptr);
  handheld.SetLink(plat::rapi::SimulatedHandheld::Link::Refuses);
  EXPECT_FALSE(ConnectNow(rapi));
  handheld.SetLink(plat::rapi::SimulatedHandheld::Link::Answers);
  // The same object connects after a refusal, so a failed attempt must leave it fit for another
  // one.
  EXPECT_TRUE(ConnectNow(rapi));
  EXPECT_TRUE(rapi.IsConnected());
  EXPECT_TRUE(rapi.LogOff());
  EXPECT_FALSE(rapi.IsConnected());
}

TEST_F(CeRapiTest, TheConnectionManagersFolderOfEachEdition) {
  plat::rapi::SimulatedHandheld handheld(device_, plat::rapi::kProcessorStrongArm);
  nuvtest::VirtualTimeScope time;
  CCeRAPI rapi(nullptr);
  ASSERT_TRUE(ConnectNow(rapi));
  // Connected, but no edition is installed yet: the answer is an empty string, not an error.
  EXPECT_EQ(rapi.GetNUVGPRSFolder(), u"");
  // The editions are installed from the lowest rank to the highest and stay side by side, so each
  // answer shows the new one winning over those before it. With NUVGPRS first, the other two would
  // not show. The changing answers also mean that the folder is looked up again on each call.
  InstallDeviceNuvgprs("KitKPZ");
  EXPECT_EQ(rapi.GetNUVGPRSFolder(), u"\\Program files\\KitKPZ");
  InstallDeviceNuvgprs("GPRS Ferlatel");
  EXPECT_EQ(rapi.GetNUVGPRSFolder(), u"\\Program files\\GPRS Ferlatel");
  InstallDeviceNuvgprs("NUVGPRS");
  EXPECT_EQ(rapi.GetNUVGPRSFolder(), u"\\Program files\\NUVGPRS");
}

TEST_F(CeRapiTest, CopiesEqualThePcFilesByteForByte) {
  plat::rapi::SimulatedHandheld handheld(device_, plat::rapi::kProcessorStrongArm);
  InstallDeviceNuvgprs("NUVGPRS");
  nuvtest::VirtualTimeScope time;
  CCeRAPI rapi(nullptr);
  ASSERT_TRUE(ConnectNow(rapi));
  // The sizes are 4 + 5032 = 5036 bytes, 3 * 4096 + 17 + 3 = 12308 bytes, and 0. The second starts
  // with zero bytes and ends in "end", so a copy that treated the content as text would stop too
  // early and differ.
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"Orange.nuvgprs", std::string("NUVG") + std::string(5032, '\x7f')},
      {"big.nuvgprs", std::string(3 * 4096 + 17, '\0') + "end"},
      {"empty.nuvgprs", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path pc = scratch_ / c.name;
    // The stream is a temporary and closes at the end of this statement, so all bytes are in the
    // file before CopyFile reads it.
    std::ofstream(pc, std::ios::binary) << c.bytes;
    // Each char is widened to one UTF-16 unit, which is right only for ASCII names such as these.
    const std::u16string target = u"\\Program files\\NUVGPRS\\" + std::u16string(c.name, c.name + std::strlen(c.name));
    ASSERT_TRUE(rapi.CopyFile(pc, target));
    const nuvtest::OracleRun cmp =
        nuvtest::RunOracle({"/usr/bin/cmp", pc.string(), (device_ / "Program files" / "NUVGPRS" / c.name).string()}, scratch_);
    EXPECT_EQ(cmp.exitCode, 0) << cmp.out << cmp.err;
  }
  // The first call fails for its missing source. The second has a source that the loop wrote, so
  // only its target can be the reason: from the device's root, ".." leads to root_, where the last
  // check looks for the file.
  EXPECT_FALSE(rapi.CopyFile(scratch_ / "missing.nuvgprs", u"\\Program files\\NUVGPRS\\missing.nuvgprs"));
  EXPECT_FALSE(rapi.CopyFile(scratch_ / "Orange.nuvgprs", u"\\..\\escape.nuvgprs"));
  EXPECT_FALSE(fs::exists(root_.root() / "escape.nuvgprs"));
}

TEST_F(CeRapiTest, TheBuildOfTheDevicesFamilyWarnsItsConnectionManager) {
  const DeviceBuilds builds = DeviceBuilds::InFolder(NUVRAPI_BUILDS);
  // `family` is the index into DeviceBuilds::byFamily, and -1 stands for a processor without a
  // build. `answer` is what WarnDravinsel is to return.
  struct Case {
    std::uint32_t processor;
    int family;
    std::uint8_t answer;
  } cases[] = {
      {plat::rapi::kProcessorStrongArm, 0, 1},
      {plat::rapi::kProcessorMipsR4000, 1, 1},
      {plat::rapi::kProcessorHitachiSh3, 2, 1},
      {586, -1, 0},  // no build for it: nothing is copied
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.processor);
    plat::rapi::SimulatedHandheld handheld(device_, c.processor);
    const std::size_t window = handheld.AddWindow("WCE_NUVGPRS", "Dravinsel GPRS", 1);
    nuvtest::VirtualTimeScope time;
    CCeRAPI rapi(nullptr);
    ASSERT_TRUE(ConnectNow(rapi));
    EXPECT_EQ(rapi.GetProcessorType(), c.family);
    EXPECT_EQ(rapi.WarnDravinsel(builds), c.answer);
    EXPECT_EQ(handheld.Received(window), c.family < 0 ? 0 : 1);
    // An empty optional means that no library was run on the device at all, which differs from
    // family 0.
    EXPECT_EQ(handheld.lastInvokedFamily(), c.family < 0 ? std::optional<int>() : std::optional<int>(c.family));
    EXPECT_FALSE(fs::exists(device_ / "windows" / "NUVRapi.dll"));  // deleted again
  }
}

TEST_F(CeRapiTest, TheDeviceRefusesABuildOfAnotherFamily) {
  DeviceBuilds swapped = DeviceBuilds::InFolder(NUVRAPI_BUILDS);
  // Slot 1 now holds the build of family 2. The MIPS handheld is of family 1, so the client picks
  // slot 1 and sends a library the device will not run.
  std::swap(swapped.byFamily[1], swapped.byFamily[2]);  // a list kept in another order
  plat::rapi::SimulatedHandheld handheld(device_, plat::rapi::kProcessorMipsR4000);
  const std::size_t window = handheld.AddWindow("WCE_NUVGPRS", "", 1);
  nuvtest::VirtualTimeScope time;
  CCeRAPI rapi(nullptr);
  ASSERT_TRUE(ConnectNow(rapi));
  EXPECT_EQ(rapi.WarnDravinsel(swapped), 0);
  // The window would have answered 1, so a count of 0 shows that the warning failed before any
  // message was sent.
  EXPECT_EQ(handheld.Received(window), 0);
}

TEST_F(CeRapiTest, TheDeviceLibraryFindsTheWindowByClassOrTitle) {
  const DeviceBuilds builds = DeviceBuilds::InFolder(NUVRAPI_BUILDS);
  // With no window there is nobody to warn, and that counts as success. With a window only the
  // answer 1 does: both 0 and 2 give 0.
  struct Case {
    const char* name;
    const char* className;
    const char* title;
    plat::LResult answer;
    std::uint8_t expected;
  } cases[] = {
      {"no connection manager running", nullptr, nullptr, 0, 1},
      {"found by its class", "WCE_NUVGPRS", "", 1, 1},
      {"an edition found by its title only", "", "Kit KPZ", 1, 1},
      {"a window that ignores the message", "", "GPRS Ferlatel", 0, 0},
      {"a window that answers 2", "WCE_NUVGPRS", "", 2, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    plat::rapi::SimulatedHandheld handheld(device_, plat::rapi::kProcessorStrongArm);
    std::optional<std::size_t> window;
    // A null class name means that no window exists; an empty one makes a window that can be found
    // by its title only.
    if (c.className != nullptr) window = handheld.AddWindow(c.className, c.title, c.answer);
    nuvtest::VirtualTimeScope time;
    CCeRAPI rapi(nullptr);
    ASSERT_TRUE(ConnectNow(rapi));
    EXPECT_EQ(rapi.WarnDravinsel(builds), c.expected);
    if (window) {
      // The message arrives even where the result is 0, so that 0 comes from the window's answer
      // and not from a failed search.
      EXPECT_EQ(handheld.Received(*window), 1);
    }
  }
}

TEST_F(CeRapiTest, WithoutTheRemoteApiNothingReachesTheDevice) {
  // SetUp has put the library there, so it has to be removed before the CCeRAPI is built.
  fs::remove(root_.providers() / "rapi.so");
  plat::rapi::SimulatedHandheld handheld(device_, plat::rapi::kProcessorStrongArm);
  InstallDeviceNuvgprs("NUVGPRS");
  nuvtest::VirtualTimeScope time;
  CCeRAPI rapi(nullptr);
  EXPECT_FALSE(rapi.IsAvailable());
  EXPECT_FALSE(ConnectNow(rapi));
  EXPECT_EQ(rapi.GetNUVGPRSFolder(), u"");
  const fs::path pc = scratch_ / "a.nuvgprs";
  // The source exists, so the refusal below cannot come from a missing file.
  std::ofstream(pc) << "x";
  EXPECT_FALSE(rapi.CopyFile(pc, u"\\Program files\\NUVGPRS\\a.nuvgprs"));
  EXPECT_EQ(rapi.WarnDravinsel(DeviceBuilds::InFolder(NUVRAPI_BUILDS)), 0);
  // 0 is also the family of the StrongArm, so this value alone does not tell that a device was
  // reached; an unknown processor gives -1.
  EXPECT_EQ(rapi.GetProcessorType(), 0);
  EXPECT_FALSE(fs::exists(device_ / "Program files" / "NUVGPRS" / "a.nuvgprs"));
}

}  // namespace
}  // namespace deployer
