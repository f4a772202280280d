// Throughput of the conversions and of the formatter that every program
// runs through: trace lines, AT answers, phone-book names.
#include <benchmark/benchmark.h>

#include <string>

#include "platform/text/CaseMapping.h"
#include "platform/text/Conversion.h"
#include "platform/text/Format.h"
#include "platform/text/Unicode.h"
#include "testing/BenchmarkMain.h"

namespace {

// Windows-1252 bytes, several of them from 0x80 to 0x9F, where that page differs from Latin-1. The
// literal is split after \xDF because the following "e" would otherwise be read as a further hex
// digit.
const std::string kAnsi = "Ren\xE9 M\xFCller, Stra\xDF" "e 12, \x80 99,50 \x96 \x9Akoda \x8E" "ilina";

void AnsiToWide1252(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(plat::AnsiToWide(kAnsi, 1252));
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(kAnsi.size()));
}
BENCHMARK(AnsiToWide1252);

void WideToAnsi1252(benchmark::State& state) {
  const std::u16string wide = plat::AnsiToWide(kAnsi, 1252);
  for (auto _ : state) benchmark::DoNotOptimize(plat::WideToAnsi(wide, 1252));
  // Counts the ANSI bytes, not the UTF-16 input, so the rate compares directly with
  // AnsiToWide1252.
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(kAnsi.size()));
}
BENCHMARK(WideToAnsi1252);

// Japanese text on page 932, seven characters of two bytes each and four ASCII ones. No byte count
// is set, so this reports time per call without a throughput.
void WideToAnsiThroughIconv(benchmark::State& state) {
  const std::u16string wide = u"\u65E5\u672C\u8A9E\u30C6\u30AD\u30B9\u30C8 abc";
  for (auto _ : state) benchmark::DoNotOptimize(plat::WideToAnsi(wide, 932));
}
BENCHMARK(WideToAnsiThroughIconv);

// The UTF-8 text is prepared outside the timed loop. Each iteration makes two conversions but
// counts the bytes once.
void Utf8RoundTrip(benchmark::State& state) {
  const std::string utf8 = plat::AnsiToUtf8(kAnsi, 1252);
  for (auto _ : state) benchmark::DoNotOptimize(plat::WideToUtf8(plat::Utf8ToWide(utf8)));
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(utf8.size()));
}
BENCHMARK(Utf8RoundTrip);

// The needle matches only at the very end and in the other case, so the search has to cross the
// whole answer.
void AnsiFindNoCase(benchmark::State& state) {
  const std::string answer = "\r\n+CPBR: 1,\"0123456789\",129,\"" + kAnsi + "\"\r\n\r\nOK\r\n";
  for (auto _ : state) benchmark::DoNotOptimize(plat::AnsiFindNoCase(answer, "\r\nok\r\n", 0, 1252));
}
BENCHMARK(AnsiFindNoCase);

// The UL suffixes match %lu; the two numbers come out as [012.007].
void FormatTraceLine(benchmark::State& state) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(plat::Format("00000000-0000-%s[%s][%03lu.%03lu] %X %s %s %s\r\n", "I", "2024/03/09",
                                          12UL, 7UL, 0x1A2Bu, "kvcomml", "ATTask.cpp", "Send AT+CGMI"));
  }
}
BENCHMARK(FormatTraceLine);

}  // namespace

NUV_BENCHMARK_MAIN();
