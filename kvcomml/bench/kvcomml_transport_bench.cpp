// The serial transport against a pty whose other side plays a wire at a
// fixed bit rate (10 bits a byte, both directions at once):
//   MegabyteBothWays   1 MiB written and 1 MiB read through the writer and
//                      reader threads; "ratio" is the time taken over the
//                      wire time (1.0 = the wire is the only limit).
//   IdlePort           an open port with nothing to do; "cpu_percent" is
//                      the process's processor time over the real time.
// Real time throughout (no virtual clock): these are measurements.
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "commserver/frameworklib/DataBlockLinkedList.h"
#include "commserver/frameworklib/FrameworkLib.h"
#include "kvcomml/transport/CommSerial.h"
#include "platform/text/Unicode.h"
#include "testing/BenchmarkMain.h"

namespace {

using Clock = std::chrono::steady_clock;

// Owns the master side of the pseudo-terminal, the end that plays the device, while slave holds
// the path the port under test opens. A master of -1 marks a failed setup, and both benchmarks
// check for it before they open a port.
struct BenchPty {
  int master = -1;
  std::string slave;
  BenchPty() {
    // O_NONBLOCK matters to the wire thread: a blocking read with no data waiting would keep it
    // from seeing stop, and the join would then hang.
    master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    char name[128] = {};
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0 || ::ptsname_r(master, name, sizeof name) != 0) {
      master = -1;
      return;
    }
    slave = name;
  }
  ~BenchPty() {
    if (master >= 0) ::close(master);
  }
};

std::unique_ptr<TransportLayer::CCommSerial> OpenBenchPort(const std::string& path, std::uint32_t baud) {
  auto port = std::make_unique<TransportLayer::CCommSerial>();
  TransportLayer::CPortDescriptor d;
  d.put_Path(plat::Utf8ToWide(path).c_str());
  d.put_PortName(u"COM250");
  if (!port->Init(baud, &d) || !port->Open()) return nullptr;
  return port;
}

// User plus system time of the whole process, so the port's own threads are counted too. For
// example, 2 s + 1 s and 300000 us + 400000 us give 3.7.
double ProcessCpuSeconds() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

void MegabyteBothWays(benchmark::State& state) {
  constexpr std::size_t kBytes = 1024 * 1024;
  const auto baud = static_cast<std::uint32_t>(state.range(0));
  // At 115200 baud this is 11520 bytes a second, so 1 MiB needs about 91 s in each direction.
  const double bytesPerSecond = baud / 10.0;
  (void)InitFramework();
  BenchPty pty;
  auto port = pty.master >= 0 ? OpenBenchPort(pty.slave, baud) : nullptr;
  if (!port) {
    state.SkipWithError("no pty port");
    (void)ExitFramework();
    return;
  }
  std::string pattern(kBytes, '\0');
  // i * 31 alone repeats every 256 bytes; the shifted term adds one per 512 bytes, so byte 0 is 0
  // and byte 512 is 1.
  for (std::size_t i = 0; i < kBytes; ++i) pattern[i] = static_cast<char>(i * 31 + (i >> 9));
  double ratio = 0;
  for (auto _ : state) {
    std::atomic<std::size_t> deviceGot{0};
    std::atomic<bool> stop{false};
    const auto start = Clock::now();
    // The wire: what the bit rate allows since the start, in each direction.
    std::thread wire([&] {
      std::size_t sent = 0, got = 0;
      std::vector<char> buffer(65536);
      while (!stop.load() && (sent < kBytes || got < kBytes)) {
        const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
        // The allowance comes from the total time since the start, not from a sum of ticks, so a
        // sleep that runs long is made up on the next round. At 115200 baud, 2 ms allow 23 bytes.
        const auto allowed = std::min<std::size_t>(kBytes, static_cast<std::size_t>(elapsed * bytesPerSecond));
        if (sent < allowed) {
          const ssize_t n = ::write(pty.master, pattern.data() + sent, allowed - sent);
          // A full pty gives -1 and a nearly full one takes only a part; sent moves by what was
          // accepted and the rest is tried again next round.
          if (n > 0) sent += static_cast<std::size_t>(n);
        }
        if (got < allowed) {
          // Reading no more than the allowance makes the port's output back up in the pty as it
          // would on a slow line.
          const ssize_t n = ::read(pty.master, buffer.data(), std::min(buffer.size(), allowed - got));
          if (n > 0) got += static_cast<std::size_t>(n);
          deviceGot.store(got);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
    });
    (void)port->SendData(reinterpret_cast<const unsigned char*>(pattern.data()), kBytes, 0);
    std::size_t received = 0;
    while (received < kBytes || deviceGot.load() < kBytes) {
      System::Collection::FDataBlockLinkedList* list = nullptr;
      if (port->PopDataList_NF(list) && list != nullptr) {
        received += static_cast<std::size_t>(list->GetFullDataLength());
        // A popped list belongs to this loop, which frees it once its length is counted.
        delete list;
      }
      // Gives up after three times the wire time, about 273 s at 115200 baud, so that lost bytes
      // end the run instead of hanging it.
      if (std::chrono::duration<double>(Clock::now() - start).count() > 3 * kBytes / bytesPerSecond) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    const double taken = std::chrono::duration<double>(Clock::now() - start).count();
    // After a timeout the wire loop still has bytes to move, so it must be told to stop before the
    // join. The join comes before the thread's captured locals go out of scope.
    stop.store(true);
    wire.join();
    if (received < kBytes || deviceGot.load() < kBytes) {
      state.SkipWithError("the transfer did not finish");
      break;
    }
    // 100 s taken against 91 s of wire time would give about 1.1.
    ratio = taken / (kBytes / bytesPerSecond);
    state.SetIterationTime(taken);
  }
  state.counters["ratio"] = ratio;
  state.counters["wire_s"] = kBytes / bytesPerSecond;
  // Frees the port while the framework is still up; left to the end of the scope, it would go
  // after ExitFramework.
  port.reset();
  (void)ExitFramework();
}
BENCHMARK(MegabyteBothWays)->Arg(115200)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

void IdlePort(benchmark::State& state) {
  (void)InitFramework();
  BenchPty pty;
  auto port = pty.master >= 0 ? OpenBenchPort(pty.slave, 115200) : nullptr;
  if (!port) {
    state.SkipWithError("no pty port");
    (void)ExitFramework();
    return;
  }
  double percent = 0;
  for (auto _ : state) {
    const double cpu0 = ProcessCpuSeconds();
    const auto start = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(state.range(0)));
    const double real = std::chrono::duration<double>(Clock::now() - start).count();
    // 0.05 s of processor time over 10 s is 0.5. Several busy threads can take the value above
    // 100.
    percent = 100.0 * (ProcessCpuSeconds() - cpu0) / real;
  }
  state.counters["cpu_percent"] = percent;
  port.reset();
  (void)ExitFramework();
}
BENCHMARK(IdlePort)->Arg(10)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

NUV_BENCHMARK_MAIN();
