#pragma once
// What the device layer's tests share: each test its own data root and
// registry (so its own port map), a port map that sees none of the machine's
// serial devices, a virtual clock, and the connection manager's trace log in
// a file of the test, read back as lines without their stamps:
// "T1 Opening port \\.\COM7", "O2 (    3) -> \"AT\r\"".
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
#include "platform/clock/VirtualClock.h"
#include "testing/DataRootFixture.h"
#include "testing/TempDir.h"

namespace devicetest {

class DeviceFixture : public nuvtest::DataRootFixture {
 protected:
  void SetUp() override {
    DataRootFixture::SetUp();
    setenv("NUV_SYSFS_ROOT", noDevices_.path().c_str(), 1);
    clock_.emplace(plat::VirtualClock::Options{});
    path_ = dataRoot() / "device.rlg";
    sink_ = nuvgprs::CLogSink::Start(nuvgprs::kLogFlagFile | nuvgprs::kLogFlagOn, path_, {}, 0);
    log_ = std::make_unique<nuvgprs::CLogClient>(0x1003, sink_.get());
    log_->SetDateFlag(false);
    log_->SetTickFlag(false);
  }
  void TearDown() override {
    log_.reset();
    if (sink_) sink_->Stop();
    sink_.reset();
    clock_.reset();
    unsetenv("NUV_SYSFS_ROOT");
    DataRootFixture::TearDown();
  }

  [[nodiscard]] nuvgprs::CLogClient* log() const { return log_.get(); }
  [[nodiscard]] std::uint64_t Elapsed() const { return clock_->ElapsedMs(); }

  // The trace lines so far, without the component's prefix.
  [[nodiscard]] std::vector<std::string> TraceLines() const {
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
  [[nodiscard]] std::string Trace() const {
    std::string all;
    for (const std::string& line : TraceLines()) all += line + "\n";
    return all;
  }
  [[nodiscard]] std::size_t TraceCount(std::string_view fragment) const {
    std::size_t n = 0;
    for (const std::string& line : TraceLines()) n += line.find(fragment) != std::string::npos ? 1 : 0;
    return n;
  }

 private:
  nuvtest::TempDir noDevices_{"sysfs"};
  std::optional<plat::VirtualClock> clock_;
  std::filesystem::path path_;
  std::unique_ptr<nuvgprs::CLogSink> sink_;
  std::unique_ptr<nuvgprs::CLogClient> log_;
};

}  // namespace devicetest
