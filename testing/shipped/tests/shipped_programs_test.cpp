// The suite's programs started as scripts/run.sh starts them (its run
// scripts on this build's binaries, each with a root of its own), checked
// for what their own start-up must install: what a test fixture installs by
// hand is not there, so a program that leaves a service out fails here.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "testing/DataRootFixture.h"
#include "testing/OracleProcess.h"

namespace {

namespace fs = std::filesystem;

const fs::path kSource = NUV_SOURCE_DIR;
const fs::path kBuild = NUV_BUILD_DIR;

class ShippedProgramsTest : public nuvtest::DataRootFixture {
 protected:
  void SetUp() override {
    DataRootFixture::SetUp();
    scratch_ = dataRoot() / "scratch";
    fs::create_directories(scratch_);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
  }
  // scripts/<script> on this build, as run.sh hands over to it.
  nuvtest::OracleRun RunScript(const std::string& script, const std::vector<std::string>& arguments) {
    std::vector<std::string> argv{"/bin/sh", (kSource / "scripts" / script).string(), kBuild.string()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return nuvtest::RunOracle(argv, scratch_);
  }
  [[nodiscard]] std::string Trace(const fs::path& relative) const {
    return nuvtest::ReadWholeFile(dataRoot() / "tmp" / relative);
  }
  fs::path scratch_;
};

TEST_F(ShippedProgramsTest, TheMediaExplorerHasItsMediaEngines) {
  const fs::path shot = scratch_ / "sounds.png";
  const nuvtest::OracleRun run =
      RunScript("run-kvshx.sh", {"--open", "Dravinsel Multimedia/Mon M09/Mes Sons", "--screenshot", shot.string()});
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
  ASSERT_TRUE(fs::exists(shot)) << "the sounds folder's view was shown";
  const std::string trace = Trace("Velmoran/Log/kv_dvm.rlg");
  ASSERT_NE(trace.find("Dravinsel Multimedia Started"), std::string::npos) << trace;
  // The view starts its media engines when it opens; a missing one is
  // traced as an error.
  EXPECT_EQ(trace.find("InitDirectX - Init Fail"), std::string::npos)
      << "filter enumerator, media probe and converter made by the module's own factory\n" << trace;
}

}  // namespace
