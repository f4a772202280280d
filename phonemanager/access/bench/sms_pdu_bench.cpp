// PDUs encoded and decoded per second: a one-part text and a ten-part
// message, from composer text to hexadecimal PDUs and back to joined text.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "phonemanager/access/text/EmsCodec.h"
#include "phonemanager/access/text/EmsMessageTable.h"
#include "phonemanager/access/text/SmsPdu.h"
#include "testing/BenchmarkMain.h"

namespace {

using namespace dravinsel;

// Lets EmsEncodeText split the text into user data blocks, then wraps each block in its own submit
// PDU. The counters are the caller's, so successive calls carry on with the same ones.
std::vector<std::string> Encode(const std::string& text, EmsReferenceCounters& counters) {
  std::vector<EmsUserData> blocks;
  bool header = false;
  (void)EmsEncodeText(text, EmsSendCoding::SevenBit, nullptr, nullptr, nullptr, blocks, header, counters);
  std::vector<std::string> pdus;
  for (const EmsUserData& block : blocks) {
    SubmitPduRequest request;
    request.destination = "+4917012345";
    request.serviceCentre = "+4917000";
    // Only the first octetsInUse octets count as payload; whatever block.data holds past them
    // stays out of the PDU.
    const std::string data(block.data.begin(), block.data.begin() + block.octetsInUse);
    request.payload = data;
    request.prepared = header;
    // The length comes from the block because seven-bit user data is measured in septets, which
    // octets alone can't settle: 7 octets may hold 7 or 8.
    request.preparedUdl = block.udl;
    pdus.push_back(BuildSubmitPdu(request)->hex);
  }
  return pdus;
}

// Appends whole 31-byte phrases until the limit is reached, so the text overshoots it: 155 bytes
// for 1, 1519 for 10.
std::string Text(std::size_t parts) {
  std::string text;
  while (text.size() < (parts == 1 ? 150 : 153 * parts - 20)) text += "Meet me at the station [8pm] \x80 ";
  return text;
}

void BM_Encode(benchmark::State& state) {
  const std::string text = Text(static_cast<std::size_t>(state.range(0)));
  EmsReferenceCounters counters;
  std::size_t pdus = 0;
  for (auto _ : state) {
    const auto out = Encode(text, counters);
    // Counting PDUs rather than messages keeps the rates of both arguments comparable.
    pdus += out.size();
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["pdus/s"] = benchmark::Counter(static_cast<double>(pdus), benchmark::Counter::kIsRate);
}

void BM_Decode(benchmark::State& state) {
  EmsReferenceCounters counters;
  // Encoded ahead of the loop, so that only decoding is timed.
  const auto pdus = Encode(Text(static_cast<std::size_t>(state.range(0))), counters);
  std::size_t decoded = 0;
  for (auto _ : state) {
    // A new table each pass keeps earlier parts out, which lets the keys restart at 0.
    EmsMessageTable table;
    std::uint32_t key = 0;
    for (const std::string& pdu : pdus) {
      RawMessageRecord record;
      benchmark::DoNotOptimize(DecodePdu(pdu, record));
      (void)table.AddPart(record.hasHeader, record.userData, key++, record.coding, record.number, 1);
      ++decoded;
    }
    benchmark::DoNotOptimize(table.GetObjectList(0));
  }
  state.counters["pdus/s"] = benchmark::Counter(static_cast<double>(decoded), benchmark::Counter::kIsRate);
}

BENCHMARK(BM_Encode)->Arg(1)->Arg(10);
BENCHMARK(BM_Decode)->Arg(1)->Arg(10);

}  // namespace

NUV_BENCHMARK_MAIN();
