// What one keystroke in the SMS composer costs: the recount of a 1 000
// character text holding insertion fields, in the standardised mode (a
// concatenated message, its parts from the codec) and in standard
// subdivision (the record's parts with their texts). The typing loop adds
// one character at the end and recounts, as the text-change handler does.
#include <benchmark/benchmark.h>

#include <string>

#include "phonemanager/data/messages/InsertionFieldTable.h"
#include "phonemanager/data/messages/MessageRecord.h"
#include "phonemanager/ui/messages/ComposerCounts.h"
#include "testing/BenchmarkMain.h"

namespace {

using namespace dravinsel;

std::string ComposerBenchText() {
  std::string text;
  while (text.size() < 1000) text += "Dear [Recipient], meet at [Time] {room 2}\r\n";
  text.resize(1000);
  return text;
}

void RecountPerKeystroke(benchmark::State& state, int mode) {
  CInsertionFieldTable table;
  CInsertionFieldTable::Limits limits;
  limits.simNameLength = 14;
  limits.phoneNameLength = 20;
  table.LoadInsertionFields(limits);
  CMessageRecord message;
  message.SetInsertionFieldTable(&table);
  std::string text = ComposerBenchText();
  int parts = 0;
  for (auto _ : state) {
    text += 'x';
    ComposerSubdivision subdivision;
    subdivision.mode = mode;
    const ComposerCounts counts = RecountComposerText(message, text, subdivision);
    parts = counts.parts;
    benchmark::DoNotOptimize(parts);
    if (text.size() > 1100) text.resize(1000);
  }
  state.counters["parts"] = parts;
}

void BM_RecountConcatenated(benchmark::State& state) { RecountPerKeystroke(state, 0); }
BENCHMARK(BM_RecountConcatenated)->Unit(benchmark::kMicrosecond);

void BM_RecountStandardSubdivision(benchmark::State& state) { RecountPerKeystroke(state, 1); }
BENCHMARK(BM_RecountStandardSubdivision)->Unit(benchmark::kMicrosecond);

}  // namespace

NUV_BENCHMARK_MAIN();
