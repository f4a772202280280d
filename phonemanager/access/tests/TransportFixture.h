#pragma once
// What the transport tests share: each test its own data root and registry
// (so its own port map and named objects), a port map that sees none of the
// machine's serial devices, a virtual clock, and a real trace log whose lines
// the test reads back.
//
// Trace lines come back without their component prefix and with no stamps:
// "T1 Opening of port \\.\COM7", "O2 (    3) -> \"AT\r\"" (see LogClient.h).
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "connect/app/tracelog/LogClient.h"
#include "connect/app/tracelog/LogSink.h"
#include "phonemanager/access/transport/SystemVersion.h"
#include "platform/clock/VirtualClock.h"
#include "testing/DataRootFixture.h"
#include "testing/TraceCapture.h"
#include "testing/TempDir.h"

namespace transporttest {

// The phone manager's trace log, written to a file of the test.
using TraceCapture = nuvtest::TraceCapture;

// Sets the system version the phone manager behaves as, for one test.
class ScopedSystemVersion {
 public:
  explicit ScopedSystemVersion(const dravinsel::SystemVersion& version) : saved_(dravinsel::SystemVersion::Current()) {
    dravinsel::SystemVersion::SetCurrent(version);
  }
  ~ScopedSystemVersion() { dravinsel::SystemVersion::SetCurrent(saved_); }
  ScopedSystemVersion(const ScopedSystemVersion&) = delete;
  ScopedSystemVersion& operator=(const ScopedSystemVersion&) = delete;

 private:
  dravinsel::SystemVersion saved_;
};

class TransportFixture : public nuvtest::DataRootFixture {
 protected:
  // deferBegin: the test starts virtual time and the trace log itself
  // (Begin()), after it has forked the peers that must not inherit threads.
  explicit TransportFixture(bool deferBegin = false, nuvtest::RegistryKind registry = nuvtest::RegistryKind::Memory)
      : DataRootFixture(registry), deferBegin_(deferBegin) {}

  void SetUp() override {
    DataRootFixture::SetUp();
    setenv("NUV_SYSFS_ROOT", noDevices_.path().c_str(), 1);
    if (!deferBegin_) Begin();
  }
  void TearDown() override {
    trace_.reset();
    clock_.reset();
    unsetenv("NUV_SYSFS_ROOT");
    DataRootFixture::TearDown();
  }
  void Begin(const plat::VirtualClock::Options& options = {}) {
    clock_.emplace(options);
    trace_.emplace(dataRoot());
  }
  // The trace log on the machine's own time, for a test that watches what
  // a user sees while the phone takes real seconds.
  void BeginOnRealTime() { trace_.emplace(dataRoot()); }

  [[nodiscard]] nuvgprs::CLogClient* log() const { return trace_->client(); }
  [[nodiscard]] TraceCapture& trace() { return *trace_; }
  [[nodiscard]] std::uint64_t Elapsed() const { return clock_->ElapsedMs(); }

 private:
  const bool deferBegin_;
  nuvtest::TempDir noDevices_{"sysfs"};
  std::optional<plat::VirtualClock> clock_;
  std::optional<TraceCapture> trace_;
};

}  // namespace transporttest
