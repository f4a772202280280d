#pragma once
// What the device layer's tests share: each test its own data root and
// registry (so its own port map), a port map that sees none of the machine's
// serial devices, a virtual clock, and the connection manager's trace log in
// a file of the test, read back as lines without their stamps
// (testing/TraceCapture.h).
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "platform/clock/VirtualClock.h"
#include "testing/DataRootFixture.h"
#include "testing/TempDir.h"
#include "testing/TraceCapture.h"

namespace devicetest {

class DeviceFixture : public nuvtest::DataRootFixture {
 protected:
  // Files: hive databases under the root, for tests whose other processes
  // read the same registry.
  explicit DeviceFixture(nuvtest::RegistryKind registry = nuvtest::RegistryKind::Memory) : DataRootFixture(registry) {}
  void SetUp() override {
    DataRootFixture::SetUp();
    setenv("NUV_SYSFS_ROOT", noDevices_.path().c_str(), 1);
    clock_.emplace(plat::VirtualClock::Options{});
    trace_.emplace(dataRoot());
  }
  void TearDown() override {
    trace_.reset();
    clock_.reset();
    unsetenv("NUV_SYSFS_ROOT");
    DataRootFixture::TearDown();
  }

  [[nodiscard]] nuvgprs::CLogClient* log() const { return trace_->client(); }
  [[nodiscard]] std::uint64_t Elapsed() const { return clock_->ElapsedMs(); }
  [[nodiscard]] std::vector<std::string> TraceLines() const { return trace_->Lines(); }
  [[nodiscard]] std::string Trace() const { return trace_->All(); }
  [[nodiscard]] std::size_t TraceCount(std::string_view fragment) const { return trace_->Count(fragment); }

 private:
  nuvtest::TempDir noDevices_{"sysfs"};
  std::optional<plat::VirtualClock> clock_;
  std::optional<nuvtest::TraceCapture> trace_;
};

}  // namespace devicetest
