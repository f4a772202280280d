#pragma once
// What the trace log's tests share: each test its own data root (so its own
// temporary folder and pipe names), the local time of Paris, a virtual clock
// fixed at 2024-03-01 12:00:00 UTC (13:00 in Paris), sinks whose failure
// reports are collected, and reading back the real log files.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "connect/app/tracelog/LogSink.h"
#include "platform/clock/VirtualClock.h"
#include "platform/files/Locations.h"
#include "testing/DataRootFixture.h"

namespace tracelogtest {

// Reads a whole file as bytes ("" when it is missing).
inline std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteFile(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The lines of a log file without their CR LF; a file that does not end in
// CR LF, or holds a lone CR or LF, fails the test that reads it.
inline std::vector<std::string> FileLines(const std::filesystem::path& path) {
  const std::string content = ReadFile(path);
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < content.size()) {
    const std::size_t end = content.find("\r\n", at);
    if (end == std::string::npos) {
      ADD_FAILURE() << path << " ends in a torn line: " << content.substr(at);
      break;
    }
    lines.push_back(content.substr(at, end - at));
    at = end + 2;
  }
  for (const std::string& line : lines) {
    if (line.find_first_of("\r\n") != std::string::npos) ADD_FAILURE() << path << " holds a lone CR or LF";
  }
  return lines;
}

class TraceLogFixture : public nuvtest::DataRootFixture {
 protected:
  static constexpr std::uint64_t kStartTick = 3'600'000;
  static constexpr plat::FileTime kStartWall = 133'537'680'000'000'000ULL;  // 2024-03-01 12:00 UTC

  void SetUp() override {
    DataRootFixture::SetUp();
    if (const char* tz = std::getenv("TZ")) savedTz_ = tz;
    setenv("TZ", "Europe/Paris", 1);
    clock_.emplace(StartOptions());
  }

  void TearDown() override {
    clock_.reset();
    if (savedTz_) {
      setenv("TZ", savedTz_->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    DataRootFixture::TearDown();
  }

  // Tests that need another start override this (the tick counter's wrap).
  [[nodiscard]] virtual plat::VirtualClock::Options StartOptions() const { return {kStartTick, kStartWall}; }

  [[nodiscard]] plat::VirtualClock& clock() { return *clock_; }
  [[nodiscard]] static std::filesystem::path Temp() { return plat::LocationPath(plat::Location::Temp); }

  [[nodiscard]] std::unique_ptr<nuvgprs::CLogSink> StartSink(std::uint32_t flags, const std::filesystem::path& path,
                                                             std::string_view pipeName = {},
                                                             std::uint32_t sizeUnits = 0) {
    return nuvgprs::CLogSink::Start(flags, path, pipeName, sizeUnits, [this](std::string_view message) {
      const std::lock_guard lock(reportsMutex_);
      reports_.emplace_back(message);
    });
  }

  [[nodiscard]] std::vector<std::string> Reports() const {
    const std::lock_guard lock(reportsMutex_);
    return reports_;
  }

 private:
  std::optional<std::string> savedTz_;
  std::optional<plat::VirtualClock> clock_;
  mutable std::mutex reportsMutex_;
  std::vector<std::string> reports_;
};

}  // namespace tracelogtest
