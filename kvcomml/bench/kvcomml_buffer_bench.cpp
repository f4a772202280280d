// The channel's input buffer over a port interface on the platform's fake
// serial device (in process, so the device itself costs nothing):
//   VerboseLines       40-byte verbose lines arriving together, each framed
//                      by one begin / end of a wait ("lines_per_s").
//   RawBlocks          blocks of raw data of announced length (bytes/s).
//   ExchangeLatency    a command written and its one-line answer received
//                      at once by the device: the time the buffers and the
//                      port's threads add to one exchange ("latency_us").
//   IdleChannel        an open channel whose analyzer waits for unsolicited
//                      lines without a time-out; "cpu_percent" is the
//                      process's processor time over the real time.
// Real time throughout (no virtual clock): these are measurements.
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "commserver/frameworklib/FrameworkLib.h"
#include "kvcomml/transport/CommSerial.h"
#include "kvcomml/transport/InputBuffer.h"
#include "kvcomml/transport/OutputBuffer.h"
#include "kvcomml/transport/Packet.h"
#include "platform/serial/FakeComPortRegistration.h"
#include "platform/serial/FakeSerialDevice.h"
#include "platform/text/Unicode.h"
#include "testing/BenchmarkMain.h"

namespace {

using namespace TransportLayer;
using BufferClock = std::chrono::steady_clock;

constexpr std::uint16_t kBufferBenchCom = 240;

// A channel's port and buffers on a fake device.
struct BenchChannel {
  BenchChannel() : device(plat::FakeSerialDevice::Create("bench phone")), registration(kBufferBenchCom, device) {
    (void)InitFramework();
    port = std::make_unique<CCommSerial>();
    CPortDescriptor d;
    const std::u16string name = plat::Utf8ToWide("COM" + std::to_string(kBufferBenchCom));
    d.put_PortName(name.c_str());
    d.put_Path((u"\\\\.\\" + name).c_str());
    ok = port->Init(115200, &d) && port->Open();
    output = std::make_unique<COutputBuffer>(port.get());
    input = std::make_unique<CInputBuffer>(port.get(), output.get());
    input->Start();
    input->put_ReplyTimeOut(5000);
  }
  ~BenchChannel() {
    input.reset();
    output.reset();
    port.reset();
    (void)ExitFramework();
  }
  // One wait: begin, end, and the packet's state (0 without a packet).
  std::uint64_t Wait(bool data, std::uint64_t length) {
    input->SetTimeOutMode(false);
    if (!(data ? input->BeginWaitDataPacket(length) : input->BeginWaitStringPacket(0x140))) return 0;
    CPacketBase* packet = nullptr;
    (void)input->EndWaitPacket(packet);
    const std::uint64_t state = packet != nullptr ? packet->GetState() : 0;
    delete packet;
    return state;
  }

  std::shared_ptr<plat::FakeSerialDevice> device;
  plat::FakeComPortRegistration registration;
  std::unique_ptr<CCommSerial> port;
  std::unique_ptr<COutputBuffer> output;
  std::unique_ptr<CInputBuffer> input;
  bool ok = false;
};

void VerboseLines(benchmark::State& state) {
  const auto lines = static_cast<int>(state.range(0));
  BenchChannel channel;
  if (!channel.ok) {
    state.SkipWithError("no port");
    return;
  }
  // "\r\n" + 36 characters + "\r\n": 40 bytes a line.
  std::string batch;
  for (int i = 0; i < lines; ++i) {
    char text[64];
    std::snprintf(text, sizeof text, "\r\n+KPSL: %05d,\"IMAGE%05d.JPG\",12345\r\n", i % 100000, i % 100000);
    batch += text;
  }
  std::int64_t framed = 0;
  for (auto _ : state) {
    channel.device->Feed(batch);
    for (int i = 0; i < lines; ++i) {
      if (channel.Wait(false, 0) != PacketState_Complete) {
        state.SkipWithError("a line was not framed");
        return;
      }
    }
    framed += lines;
  }
  state.counters["lines_per_s"] = benchmark::Counter(static_cast<double>(framed), benchmark::Counter::kIsRate);
  state.SetBytesProcessed(framed * 40);
}
BENCHMARK(VerboseLines)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();

void RawBlocks(benchmark::State& state) {
  const auto size = static_cast<std::size_t>(state.range(0));
  BenchChannel channel;
  if (!channel.ok) {
    state.SkipWithError("no port");
    return;
  }
  const std::string block(size, 'r');
  std::int64_t bytes = 0;
  for (auto _ : state) {
    channel.device->Feed(block);
    if (channel.Wait(true, size) != PacketState_Complete) {
      state.SkipWithError("a block was not framed");
      return;
    }
    bytes += static_cast<std::int64_t>(size);
  }
  state.SetBytesProcessed(bytes);
}
BENCHMARK(RawBlocks)->Arg(1 << 20)->Unit(benchmark::kMillisecond)->UseRealTime();

void ExchangeLatency(benchmark::State& state) {
  BenchChannel channel;
  if (!channel.ok) {
    state.SkipWithError("no port");
    return;
  }
  channel.device->SetWriteHook([&channel](std::string_view sent) {
    if (sent == "AT\r") channel.device->Feed("\r\nOK\r\n");
  });
  for (auto _ : state) {
    channel.input->SetTimeOutMode(true);
    if (!channel.input->BeginWaitStringPacket(0x140) || !channel.output->WriteAt("AT")) {
      state.SkipWithError("the exchange did not start");
      return;
    }
    CPacketBase* packet = nullptr;
    const bool ok = channel.input->EndWaitPacket(packet);
    delete packet;
    if (!ok) {
      state.SkipWithError("no answer");
      return;
    }
  }
  state.counters["latency_us"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert,
                                                     benchmark::Counter::kIs1000);
}
BENCHMARK(ExchangeLatency)->Unit(benchmark::kMicrosecond)->UseRealTime();

double BufferBenchCpuSeconds() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

void IdleChannel(benchmark::State& state) {
  BenchChannel channel;
  if (!channel.ok) {
    state.SkipWithError("no port");
    return;
  }
  double percent = 0;
  for (auto _ : state) {
    if (!channel.input->BeginWaitStringPacket(0x140)) {
      state.SkipWithError("no wait");
      return;
    }
    channel.input->SetUnsolicitedWait();
    channel.input->TimeOutOff();
    std::atomic<bool> ended{false};
    std::thread analyzer([&] {
      CPacketBase* packet = nullptr;
      (void)channel.input->EndWaitPacket(packet);
      ended = true;
    });
    const double cpu0 = BufferBenchCpuSeconds();
    const auto start = BufferClock::now();
    std::this_thread::sleep_for(std::chrono::seconds(state.range(0)));
    const double real = std::chrono::duration<double>(BufferClock::now() - start).count();
    percent = 100.0 * (BufferBenchCpuSeconds() - cpu0) / real;
    (void)channel.input->FreeUnsolicitedPacket();
    analyzer.join();
    (void)channel.input->AbortWaitPacketOperation(true);
    if (!ended) state.SkipWithError("the wait did not end");
  }
  state.counters["cpu_percent"] = percent;
}
BENCHMARK(IdleChannel)->Arg(10)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

NUV_BENCHMARK_MAIN();
