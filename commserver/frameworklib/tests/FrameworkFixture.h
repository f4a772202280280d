#pragma once
// Test fixtures of the framework library: a started framework on virtual
// time, in a fixed time zone (Europe/Paris, so that local stamps differ from
// UTC), with every message the log lets through recorded.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "commserver/frameworklib/FrameworkLib.h"
#include "commserver/frameworklib/Log.h"
#include "testing/VirtualTime.h"

namespace kvfrmkltest {

struct LoggedMessage {
  std::uint32_t severity;
  std::uint64_t category;
  std::string component;
  std::uint32_t threadId;
  std::int32_t time;
  std::string file;
  std::string message;
};

// Registers itself as a log procedure for its lifetime.
class LogRecorder {
 public:
  LogRecorder() { System::Diagnostics::FLog::RegisterProc(&LogRecorder::Proc, this); }
  ~LogRecorder() { (void)System::Diagnostics::FLog::UnregisterProc(&LogRecorder::Proc, this); }
  LogRecorder(const LogRecorder&) = delete;
  LogRecorder& operator=(const LogRecorder&) = delete;

  std::vector<LoggedMessage> Messages() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return messages_;
  }
  std::vector<std::string> Texts() const {
    std::vector<std::string> texts;
    for (const auto& m : Messages()) texts.push_back(m.message);
    return texts;
  }
  int Count(const std::string& text) const {
    int n = 0;
    for (const auto& m : Messages()) n += m.message == text ? 1 : 0;
    return n;
  }
  void Clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    messages_.clear();
  }

  static void Proc(void* user, std::uint32_t severity, std::uint64_t category, const char* component,
                   std::uint32_t threadId, std::int32_t time, const char* file, const char* message) {
    auto* self = static_cast<LogRecorder*>(user);
    std::lock_guard<std::mutex> lock(self->mutex_);
    self->messages_.push_back({severity, category, component, threadId, time, file, message});
  }

 private:
  mutable std::mutex mutex_;
  std::vector<LoggedMessage> messages_;
};

class ScopedTimeZone {
 public:
  explicit ScopedTimeZone(const char* zone) {
    if (const char* old = std::getenv("TZ")) saved_ = old;
    setenv("TZ", zone, 1);
  }
  ~ScopedTimeZone() {
    if (saved_) setenv("TZ", saved_->c_str(), 1);
    else unsetenv("TZ");
  }
  ScopedTimeZone(const ScopedTimeZone&) = delete;
  ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

 private:
  std::optional<std::string> saved_;
};

// InitFramework for the test, on virtual time starting 2024-03-01 12:00 UTC
// (13:00 in Paris), with a recorder of the log.
class FrameworkTest : public nuvtest::VirtualTimeTest {
 protected:
  void SetUp() override {
    nuvtest::VirtualTimeTest::SetUp();
    ASSERT_TRUE(InitFramework());
    recorder_.emplace();
  }
  void TearDown() override {
    recorder_.reset();
    ASSERT_TRUE(ExitFramework());
    nuvtest::VirtualTimeTest::TearDown();
  }
  LogRecorder& log() { return *recorder_; }

 private:
  ScopedTimeZone zone_{"Europe/Paris"};
  std::optional<LogRecorder> recorder_;
};

}  // namespace kvfrmkltest
