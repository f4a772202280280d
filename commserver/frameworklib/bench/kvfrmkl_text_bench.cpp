// Throughput of the text converters both ways (MB/s of input) on 64 KiB of
// text each set can hold, and of the block queue: 4 KiB blocks added and
// drained by peek-and-release, and bytes taken one at a time.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "commserver/frameworklib/DataBlockLinkedList.h"
#include "commserver/frameworklib/FrameworkLib.h"
#include "commserver/frameworklib/GsmConv.h"
#include "commserver/frameworklib/Latin1Conv.h"
#include "commserver/frameworklib/NativeConv.h"
#include "commserver/frameworklib/UcsConv.h"
#include "commserver/frameworklib/UcsHexConv.h"
#include "platform/text/CodePage.h"
#include "testing/BenchmarkMain.h"

namespace {

using System::Text::Utf8Converter;

constexpr std::size_t kTextBytes = 64 * 1024;

// A phone-book-like mix: ASCII with accented letters, the euro sign and a
// Greek capital, all of which the GSM alphabet, 1252 (but the Greek) and
// UCS-2 hold.
const std::string kSample = "Dupont, H\xC3\xA9l\xC3\xA8ne +33612345678 \xE2\x82\xAC" "5 \xCE\x94 {note} ";

// Whole samples are appended, so the text runs past kTextBytes by less than one sample and never
// ends inside a multi-byte character.
std::string Utf8Text() {
  std::string text;
  while (text.size() < kTextBytes) text += kSample;
  return text;
}

struct Started {
  Started() {
    (void)InitFramework();
    (void)plat::SetAnsiCodePage(plat::kCodePageWestern);
  }
};

// Times one converter in one direction. The converter comes as a function, not as a pointer to an
// instance, because benchmarks are registered before main, while Instance() should be called only
// once the framework has started.
void Convert(benchmark::State& state, Utf8Converter* (*conv)(), bool toUtf8) {
  // A function static: the framework and the Western code page are set up on the first run only,
  // outside the timed loop. Fixing the code page keeps the native converter's work from depending
  // on the machine's setting.
  static Started started;
  Utf8Converter* c = conv();
  std::string input = Utf8Text();
  // To measure the way to UTF-8, the sample is first converted into the set, untimed, so that the
  // input is text the converter itself produced.
  if (toUtf8) {
    std::string foreign;
    (void)c->StrFromUtf8(input, foreign);
    input = foreign;
  }
  // Taken after the input may have been replaced, so the buffer size and the reported rate both
  // refer to the bytes really converted.
  const auto length = static_cast<unsigned>(input.size());
  std::vector<char> out(toUtf8 ? c->ToUtf8BufferSize(input.data(), length) : c->FromUtf8BufferSize(input.data(), length));
  for (auto _ : state) {
    unsigned written = 0;
    const int r = toUtf8 ? c->ToUtf8(input.data(), length, out.data(), static_cast<unsigned>(out.size()), written)
                         : c->FromUtf8(input.data(), length, out.data(), static_cast<unsigned>(out.size()), written);
    // Keeps the compiler from dropping a conversion whose result is not used.
    benchmark::DoNotOptimize(r);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * length);
}

// These wrappers give the converters one signature, as Convert's parameter needs, and put off
// Instance() until the benchmark runs.
Utf8Converter* Gsm() { return System::Text::GsmConv::Instance(); }
Utf8Converter* Ucs() { return System::Text::UcsConv::Instance(); }
Utf8Converter* UcsHex() { return System::Text::UcsHexConv::Instance(); }
Utf8Converter* Latin1() { return System::Text::Latin1Conv::Instance(); }
Utf8Converter* Native() { return System::Text::NativeConv::Instance(); }

BENCHMARK_CAPTURE(Convert, GsmToUtf8, &Gsm, true);
BENCHMARK_CAPTURE(Convert, GsmFromUtf8, &Gsm, false);
BENCHMARK_CAPTURE(Convert, UcsToUtf8, &Ucs, true);
BENCHMARK_CAPTURE(Convert, UcsFromUtf8, &Ucs, false);
BENCHMARK_CAPTURE(Convert, UcsHexToUtf8, &UcsHex, true);
BENCHMARK_CAPTURE(Convert, UcsHexFromUtf8, &UcsHex, false);
BENCHMARK_CAPTURE(Convert, Latin1ToUtf8, &Latin1, true);
BENCHMARK_CAPTURE(Convert, Latin1FromUtf8, &Latin1, false);
BENCHMARK_CAPTURE(Convert, NativeToUtf8, &Native, true);
BENCHMARK_CAPTURE(Convert, NativeFromUtf8, &Native, false);

// What a reader thread and its consumer do with received data.
void BlockListPeekRelease(benchmark::State& state) {
  static Started started;
  std::vector<unsigned char> block(4096, 0x41);
  // Large enough for four of the 4 KiB blocks, while each iteration queues 16, or 64 KiB.
  std::vector<unsigned char> buffer(16 * 1024);
  System::Collection::FDataBlockLinkedList queue;
  for (auto _ : state) {
    for (int i = 0; i < 16; ++i) queue.Add(block.data(), block.size());
    // GetDataBlock only copies; ReleaseDataBlock then removes exactly the number of bytes copied.
    // Without the release the same data would be returned again and the loop would not end. Each
    // iteration leaves the queue empty, so it does not grow.
    std::uint64_t copied = 0;
    while (queue.GetDataBlock(buffer.data(), buffer.size(), copied)) (void)queue.ReleaseDataBlock(copied);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 16 * 4096);
}
BENCHMARK(BlockListPeekRelease);

void BlockListByteByByte(benchmark::State& state) {
  static Started started;
  std::vector<unsigned char> block(4096, 0x41);
  System::Collection::FDataBlockLinkedList queue;
  for (auto _ : state) {
    // One block gives 4096 successful takes and a last one that returns false and ends the loop.
    queue.Add(block.data(), block.size());
    unsigned char b = 0;
    while (queue.NextDataElement(&b)) benchmark::DoNotOptimize(b);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 4096);
}
BENCHMARK(BlockListByteByByte);

}  // namespace

NUV_BENCHMARK_MAIN();
