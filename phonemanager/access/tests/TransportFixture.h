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
#include "testing/TempDir.h"

namespace transporttest {

// The phone manager's trace log, written to a file of the test.
class TraceCapture {
 public:
  explicit TraceCapture(const std::filesystem::path& folder)
      : path_(folder / "trace.rlg"),
        sink_(nuvgprs::CLogSink::Start(nuvgprs::kLogFlagFile | nuvgprs::kLogFlagOn, path_, {}, 0)),
        client_(std::make_unique<nuvgprs::CLogClient>(0x1003, sink_.get())) {
    client_->SetDateFlag(false);
    client_->SetTickFlag(false);
  }
  ~TraceCapture() {
    client_.reset();
    sink_->Stop();
  }
  TraceCapture(const TraceCapture&) = delete;
  TraceCapture& operator=(const TraceCapture&) = delete;

  [[nodiscard]] nuvgprs::CLogClient* client() const { return client_.get(); }

  // The trace lines so far, without the component's prefix.
  [[nodiscard]] std::vector<std::string> Lines() const {
    sink_->Flush();
    std::ifstream in(path_, std::ios::binary);
    const std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < content.size()) {
      std::size_t end = content.find("\r\n", at);
      if (end == std::string::npos) end = content.size();
      std::string line = content.substr(at, end - at);
      const std::size_t text = line.find('-', line.find('-') + 1);  // behind "%08lX-%04hX-"
      lines.push_back(text == std::string::npos ? line : line.substr(text + 1));
      at = end + 2;
    }
    return lines;
  }
  [[nodiscard]] std::size_t Count(std::string_view fragment) const {
    std::size_t n = 0;
    for (const std::string& line : Lines()) n += line.find(fragment) != std::string::npos ? 1 : 0;
    return n;
  }
  [[nodiscard]] bool Has(std::string_view fragment) const { return Count(fragment) > 0; }
  [[nodiscard]] std::string All() const {
    std::string all;
    for (const std::string& line : Lines()) all += line + "\n";
    return all;
  }

 private:
  std::filesystem::path path_;
  std::unique_ptr<nuvgprs::CLogSink> sink_;
  std::unique_ptr<nuvgprs::CLogClient> client_;
};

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
  explicit TransportFixture(bool deferBegin = false) : deferBegin_(deferBegin) {}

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
