#pragma once
// Helpers of the message tests: a class with a recording procedure, and a
// thread that owns a window and runs a message loop.
#include <atomic>
#include <cstdlib>
#include <optional>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/files/Locations.h"
#include "platform/messages/Messages.h"
#include "platform/sync/Event.h"
#include "platform/sync/Thread.h"
#include "testing/TempDir.h"

namespace plat::testsupport {

// Points NUV_ROOT at a fresh folder for the life of the object, so that the
// runtime folder where programs meet is this test's own.
class ScopedRuntimeRoot {
 public:
  ScopedRuntimeRoot() {
    if (const char* old = std::getenv("NUV_ROOT")) saved_ = old;
    ::setenv("NUV_ROOT", dir_.path().c_str(), 1);
    ResetLocations();
  }
  ~ScopedRuntimeRoot() {
    if (saved_) {
      ::setenv("NUV_ROOT", saved_->c_str(), 1);
    } else {
      ::unsetenv("NUV_ROOT");
    }
    ResetLocations();
  }
  ScopedRuntimeRoot(const ScopedRuntimeRoot&) = delete;
  ScopedRuntimeRoot& operator=(const ScopedRuntimeRoot&) = delete;

  [[nodiscard]] const std::filesystem::path& root() const { return dir_.path(); }

 private:
  nuvtest::TempDir dir_{"nuvmsg"};
  std::optional<std::string> saved_;
};

// A class name no other test of the process uses.
inline std::string UniqueClassName(const char* base) {
  static std::atomic<int> counter{0};
  return std::string(base) + "_" + std::to_string(++counter);
}

struct Received {
  WindowHandle hwnd;
  MessageId message;
  WParam wParam;
  LParam lParam;
  ThreadId thread;
};

// Registers a class whose windows record every message and answer through
// `answer` (DefWindowProc when it is empty); unregisters it at the end.
class RecordingClass {
 public:
  using Answer = std::function<LResult(WindowHandle, MessageId, WParam, LParam)>;

  explicit RecordingClass(const char* base, Answer answer = {}, bool findable = false)
      : name_(UniqueClassName(base)), answer_(std::move(answer)) {
    WindowClass cls;
    cls.name = name_;
    cls.findable = findable;
    cls.proc = [this](WindowHandle h, MessageId m, WParam w, LParam l) -> LResult {
      {
        std::lock_guard lock(mutex_);
        received_.push_back(Received{h, m, w, l, CurrentThreadId()});
      }
      return answer_ ? answer_(h, m, w, l) : DefWindowProc(h, m, w, l);
    };
    registered_ = RegisterClass(cls);
    EXPECT_TRUE(registered_) << LastError();
  }
  ~RecordingClass() {
    if (registered_) UnregisterClass(name_);
  }

  [[nodiscard]] const std::string& name() const { return name_; }
  // The messages at WM_USER and above (WM_CREATE and the like left out).
  [[nodiscard]] std::vector<Received> UserMessages() const {
    std::lock_guard lock(mutex_);
    std::vector<Received> out;
    for (const Received& r : received_) {
      if (r.message >= WM_USER || r.message == WM_TIMER || r.message == WM_COPYDATA) out.push_back(r);
    }
    return out;
  }
  [[nodiscard]] std::vector<MessageId> AllMessages() const {
    std::lock_guard lock(mutex_);
    std::vector<MessageId> out;
    for (const Received& r : received_) out.push_back(r.message);
    return out;
  }

 private:
  std::string name_;
  Answer answer_;
  bool registered_ = false;
  mutable std::mutex mutex_;
  std::vector<Received> received_;
};

// A thread that creates a window of `className` and runs its message loop
// until WM_QUIT; the destructor posts WM_QUIT to it and joins.
class WindowThread {
 public:
  explicit WindowThread(const std::string& className) {
    thread_.emplace([this, className] {
      hwnd_ = CreateWindow(className, "worker");
      tid_ = CurrentThreadId();
      ready_.Set();
      return RunMessageLoop();
    });
    (void)WaitOne(ready_, kInfinite);
  }
  ~WindowThread() { Quit(0); }

  [[nodiscard]] WindowHandle hwnd() const { return hwnd_; }
  [[nodiscard]] ThreadId tid() const { return tid_; }

  // Ends the loop with `code`; returns the loop's result.
  int Quit(int code) {
    if (!thread_) return -1;
    PostThreadMessage(tid_, WM_QUIT, static_cast<WParam>(code), 0);
    return Join();
  }
  // Waits for the loop to end by itself; returns its result.
  int Join() {
    if (!thread_) return -1;
    (void)thread_->Join();
    const int result = static_cast<int>(thread_->ExitCode().value_or(~0u));
    thread_.reset();
    return result;
  }

 private:
  Event ready_{EventReset::Manual};
  WindowHandle hwnd_;
  ThreadId tid_ = 0;
  std::optional<Thread> thread_;
};

}  // namespace plat::testsupport
