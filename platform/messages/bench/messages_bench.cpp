// What a message costs: a post and its retrieval on one thread, a send to a
// window of another thread (the poll thread's and the frame's round trip),
// and a send to a window of another process through its endpoint.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <optional>

#include "platform/files/Locations.h"
#include "platform/messages/Messages.h"
#include "platform/messages/RemoteWindows.h"
#include "platform/sync/Event.h"
#include "platform/sync/Thread.h"
#include "testing/TempDir.h"
#include "testing/BenchmarkMain.h"

namespace {

plat::LResult Echo(plat::WindowHandle h, plat::MessageId m, plat::WParam w, plat::LParam l) {
  return m == plat::WM_USER ? static_cast<plat::LResult>(w) : plat::DefWindowProc(h, m, w, l);
}

void BM_PostAndPeek(benchmark::State& state) {
  plat::EnsureMessageQueue();
  plat::Message m;
  for (auto _ : state) {
    (void)plat::PostThreadMessage(plat::CurrentThreadId(), plat::WM_USER, 1, 0);
    benchmark::DoNotOptimize(plat::PeekMessage(m, {}, 0, 0, plat::PM_REMOVE));
  }
}
BENCHMARK(BM_PostAndPeek);

// A window on a thread of its own, running its loop.
class Worker {
 public:
  explicit Worker(bool findable) {
    (void)plat::RegisterClass(plat::WindowClass{"BenchEcho", Echo, findable});
    thread_.emplace([this] {
      hwnd_ = plat::CreateWindow("BenchEcho");
      ready_.Set();
      return plat::RunMessageLoop();
    });
    (void)plat::WaitOne(ready_, plat::kInfinite);
  }
  ~Worker() {
    (void)plat::PostMessage(hwnd_, plat::WM_QUIT, 0, 0);
    thread_.reset();
    (void)plat::UnregisterClass("BenchEcho");
  }
  [[nodiscard]] plat::WindowHandle hwnd() const { return hwnd_; }

 private:
  plat::Event ready_{plat::EventReset::Manual};
  plat::WindowHandle hwnd_;
  std::optional<plat::Thread> thread_;
};

void BM_SendToAnotherThread(benchmark::State& state) {
  Worker worker(false);
  for (auto _ : state) benchmark::DoNotOptimize(plat::SendMessage(worker.hwnd(), plat::WM_USER, 2, 0));
}
BENCHMARK(BM_SendToAnotherThread);

// Through the endpoint of this very process: the same socket, request and
// reply as a send from another program, with the window on another thread.
void BM_SendThroughTheEndpoint(benchmark::State& state) {
  nuvtest::TempDir root("nuvmsg-bench");
  ::setenv("NUV_ROOT", root.path().c_str(), 1);
  plat::ResetLocations();
  {
    Worker worker(true);
    const plat::WindowHandle hwnd = worker.hwnd();
    for (auto _ : state) {
      plat::LResult result = 0;
      benchmark::DoNotOptimize(plat::RemoteWindows::Send(hwnd, plat::WM_USER, 3, 0, plat::kInfinite, result));
    }
  }
  ::unsetenv("NUV_ROOT");
  plat::ResetLocations();
}
BENCHMARK(BM_SendThroughTheEndpoint);

}  // namespace

NUV_BENCHMARK_MAIN();
