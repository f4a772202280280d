// The shared stream between processes and the DOM functions: 64-byte records
// from this process to a reader process through a 1 MiB stream (records per
// second), the longest single Write of four writer processes contending for
// one stream (the platform's named mutex is polled, so a waiter sleeps in
// steps), and ChangeAttributeValue in a device file of 5 000 objects.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "commserver/frameworklib/FrameworkLib.h"
#include "commserver/frameworklib/SharedStream.h"
#include "commserver/frameworklib/XmlUtils.h"
#include "platform/files/Locations.h"
#include "platform/text/Unicode.h"
#include "platform/xml/XmlDom.h"
#include "testing/BenchmarkMain.h"
#include "testing/tests/ChildProcess.h"

namespace {

using System::RPC::SharedStream;

// The benchmark's named objects live in a data root of its own.
struct IpcBenchRoot {
  IpcBenchRoot() {
    char pattern[] = "/tmp/kvfrmkl-bench-XXXXXX";
    if (const char* made = ::mkdtemp(pattern)) dir = made;
    // NUV_ROOT must be set before ResetLocations, and both must come before InitFramework, so that
    // the framework starts on the new root.
    setenv("NUV_ROOT", dir.c_str(), 1);
    plat::ResetLocations();
    (void)InitFramework();
  }
  ~IpcBenchRoot() {
    (void)ExitFramework();
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
  }
  std::string dir;
};

// Built on the first call and shared by the benchmarks of this process; the folder goes when the
// process exits.
IpcBenchRoot& BenchRoot() {
  static IpcBenchRoot root;
  return root;
}

void StreamRecordsToAnotherProcess(benchmark::State& state) {
  (void)BenchRoot();
  SharedStream stream(u"BenchStream", 1 << 20);
  phonesimtest::ChildProcess reader({KVFRMKL_PEER_PATH, "drain", "BenchStream"}, {}, false);
  const std::string record(64, 'r');
  std::uint64_t records = 0;
  std::uint64_t fullAnswers = 0;
  for (auto _ : state) {
    for (int i = 0; i < 10000;) {
      // The index moves on only after a 0, so a record answered with 7 is offered again until the
      // stream takes it. Any other result ends the benchmark.
      const int result = stream.Write(record.data(), 64);
      if (result == 0) ++i;
      else if (result == 7) ++fullAnswers;
      else return state.SkipWithError("Write failed");
    }
    records += 10000;
  }
  const std::string quit(64, 'Q');
  // The closing record is retried while the stream is full, since the reader's total is awaited
  // next.
  while (stream.Write(quit.data(), 64) == 7) {
  }
  const std::optional<std::string> total = reader.ReadLine(120000);
  // The total counts bytes and includes the closing record: after one iteration of 10000 records
  // it must be 10001 * 64 = 640064.
  if (!total || std::stoull(*total) != (records + 1) * 64) return state.SkipWithError("the reader lost records");
  state.SetItemsProcessed(static_cast<std::int64_t>(records));
  state.counters["full_answers"] = static_cast<double>(fullAnswers);
}
BENCHMARK(StreamRecordsToAnotherProcess)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

void LongestWaitOfFourContendingWriters(benchmark::State& state) {
  (void)BenchRoot();
  constexpr int kRecords = 20000;
  for (auto _ : state) {
    SharedStream stream(u"BenchContend", 1 << 20);
    std::vector<std::unique_ptr<phonesimtest::ChildProcess>> writers;
    for (int w = 0; w < 4; ++w)
      writers.push_back(std::make_unique<phonesimtest::ChildProcess>(
          std::vector<std::string>{KVFRMKL_PEER_PATH, "contend", "BenchContend", std::to_string(kRecords), "64"},
          std::vector<std::string>{}, false));
    std::uint64_t taken = 0;
    // Four writers send 4 * 20000 * 64 = 5120000 bytes, nearly five times what the stream holds,
    // so this process has to keep draining while they write.
    while (taken < std::uint64_t{4} * kRecords * 64) {
      void* data = nullptr;
      unsigned length = 0;
      if (stream.Read_NF(&data, &length) != 0) return state.SkipWithError("Read_NF failed");
      taken += length;
      // Each read hands over an array that the caller must free.
      delete[] static_cast<unsigned char*>(data);
    }
    double longest = 0;
    for (auto& writer : writers) {
      // Each writer prints one number, its own longest write; the maximum over the four is
      // reported.
      const std::optional<std::string> line = writer->ReadLine(120000);
      if (!line) return state.SkipWithError("a writer did not finish");
      longest = std::max(longest, std::stod(*line));
    }
    state.counters["longest_write_us"] = longest;
  }
}
BENCHMARK(LongestWaitOfFourContendingWriters)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void ChangeAttributeValueIn5000Elements(benchmark::State& state) {
  (void)BenchRoot();
  plat::XmlPtr<plat::XmlDocument> doc;
  (void)plat::XmlDocument::Create(doc.Put());
  std::string text = "<object-list protocol-ver=\"0.1\">";
  for (int i = 0; i < 5000; ++i)
    text += "<object ID=\"" + std::to_string(i) + "\" name=\"picture" + std::to_string(i) + ".jpg\" size=\"1000\"/>";
  text += "</object-list>";
  if (doc->loadBytes(text) != plat::S_OK) return state.SkipWithError("load failed");
  int id = 0;
  for (auto _ : state) {
    // The identifier is digits only, so it can stand between plain quotes in the path.
    const std::string path = "//object[ @ID = \"" + std::to_string(id) + "\" ]";
    if (!System::XML::CXmlUtils::ChangeAttributeValue(doc.Get(), path.c_str(), "size", std::to_string(id)))
      return state.SkipWithError("ChangeAttributeValue failed");
    // 997 shares no factor with 5000, so the steps visit all 5000 objects before one repeats: 0,
    // 997, and on to 4985, then 982. Matches near the start and near the end of the document thus
    // weigh equally.
    id = (id + 997) % 5000;
  }
}
// Building and loading the document happens before the timed loop and is not measured.
BENCHMARK(ChangeAttributeValueIn5000Elements)->Unit(benchmark::kMicrosecond);

}  // namespace

NUV_BENCHMARK_MAIN();
