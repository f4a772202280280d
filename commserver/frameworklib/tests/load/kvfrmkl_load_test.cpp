// The framework library as its hosts load it: by path, with dlopen, into a
// process that already runs the platform. It must use that one platform (the
// same clock, virtual in tests, and the same last error), hold no Qt, and
// read the same machine-wide clock in every process.
//
// This program links the platform only, never the framework library, and
// reaches the library's functions by their exported names.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/clock/Clock.h"
#include "platform/core/Errors.h"
#include "testing/VirtualTime.h"

namespace {

std::string RunCommand(const std::string& command) {
  std::FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return {};
  std::string out;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
  const int status = ::pclose(pipe);
  EXPECT_EQ(status, 0) << command << "\n" << out;
  return out;
}

class LoadedFramework : public ::testing::Test {
 protected:
  void SetUp() override {
    handle_ = ::dlopen(KVFRMKL_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle_, nullptr) << ::dlerror();
  }
  void TearDown() override {
    if (handle_) ::dlclose(handle_);
  }
  template <class F>
  F* Find(const char* name) {
    void* symbol = ::dlsym(handle_, name);
    EXPECT_NE(symbol, nullptr) << name;
    return reinterpret_cast<F*>(symbol);
  }

  void* handle_ = nullptr;
};

TEST_F(LoadedFramework, RunsOnTheVirtualClockOfTheProcess) {
  auto* init = Find<bool()>("_Z13InitFrameworkv");
  auto* exit = Find<bool()>("_Z13ExitFrameworkv");
  auto* bootTime = Find<std::uint64_t()>("_Z9FBootTimev");
  auto* delay = Find<void(std::uint32_t, int)>("_ZN6System10CCommTimer7myDelayEji");
  ASSERT_TRUE(init && exit && bootTime && delay);
  plat::VirtualClock::Options options;
  options.startTick = 123'456'789;
  nuvtest::VirtualTimeScope virtualTime(options);
  ASSERT_TRUE(init());
  EXPECT_EQ(bootTime(), 123'456'789u);
  delay(2500, 0);  // the library's delay moves the process's virtual time
  EXPECT_EQ(plat::TickCount64(), 123'456'789u + 2500);
  plat::Sleep(500);  // and the test's sleep moves the library's clock
  EXPECT_EQ(bootTime(), 123'456'789u + 3000);
  EXPECT_TRUE(exit());
}

TEST_F(LoadedFramework, SharesTheLastErrorOfTheCallingThread) {
  auto* init = Find<bool()>("_Z13InitFrameworkv");
  auto* exit = Find<bool()>("_Z13ExitFrameworkv");
  auto* setLevels = Find<void(const char16_t*)>("_ZN6System11Diagnostics4FLog16SetSeverityLevelEPKDs");
  ASSERT_TRUE(init && exit && setLevels);
  ASSERT_TRUE(init());
  plat::SetLastError(0);
  const char16_t loneSurrogate[] = {u'V', 0xDC00, 0};
  setLevels(loneSurrogate);  // the library's conversion fails: "no Unicode translation"
  EXPECT_EQ(plat::LastError(), 1113u);
  EXPECT_TRUE(exit());
}

TEST(FrameworkLinks, NeitherTheFrameworkNorThePlatformNeedsQt) {
  for (const char* library : {KVFRMKL_PATH, NUVPLAT_PATH}) {
    const std::string needed = RunCommand(std::string("readelf -d ") + library + " | grep NEEDED");
    EXPECT_NE(needed.find("NEEDED"), std::string::npos) << library;
    EXPECT_EQ(needed.find("Qt"), std::string::npos) << library << "\n" << needed;
  }
  const std::string framework = RunCommand(std::string("readelf -d ") + KVFRMKL_PATH + " | grep NEEDED");
  EXPECT_NE(framework.find("libnuvplat.so"), std::string::npos) << framework;
}

TEST(FrameworkClock, AChildProcessReadsTheSameClock) {
  // Another program (Python loading the library by itself) reads FBootTime
  // between two readings of ours.
  const std::string script = std::string("import ctypes; lib = ctypes.CDLL('") + KVFRMKL_PATH +
                             "'); f = lib._Z9FBootTimev; f.restype = ctypes.c_uint64; print(f())";
  const std::uint64_t before = plat::TickCount64();
  const std::string out = RunCommand("python3 -c \"" + script + "\"");
  const std::uint64_t after = plat::TickCount64();
  ASSERT_FALSE(out.empty());
  const std::uint64_t child = std::stoull(out);
  EXPECT_LE(before, child);
  EXPECT_LE(child, after);
}

}  // namespace
