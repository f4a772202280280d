// Reading a whole source phone the way the migration wizard does: 250 SIM
// entries, 500 contact objects of the maker's object store and 200 messages
// (100 in the SIM, 100 in the phone), from the phone simulator behind a pty
// whose answers take their transfer time at 115200 bit/s. The counters give
// the time, the wire time of every byte that crossed the line (both ways),
// which no reader can beat, and their ratio; the target is a ratio below 2.
//
//   build/bin/migrate_reader_bench
//
// Each benchmark runs once per repetition: the read takes real seconds on
// the line.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "phonemanager/access/connection/NUVLine.h"
#include "phonemanager/data/document/MigrationImport.h"
#include "phonemanager/shell/wizards/MigrateReader.h"
#include "platform/serial/ComPortMap.h"
#include "testing/BenchmarkMain.h"
#include "testing/phonesim/PhonePty.h"
#include "testing/phonesim/PhoneSim.h"
#include "testing/phonesim/SmsPdu.h"

namespace {

using namespace dravinsel;

constexpr int kSimEntries = 250;
constexpr int kContacts = 500;
constexpr int kMessagesPerMemory = 100;
constexpr std::uint32_t kLineSpeed = 115200;
// A start bit, eight data bits and a stop bit, so 115200 bit/s carries 11520 bytes a second.
constexpr double kBitsPerByte = 10.0;  // 8N1

// A data root of the benchmark's own, removed at the end.
class MigrateBenchRoot {
 public:
  MigrateBenchRoot() {
    // mkdtemp replaces the X characters in place, so the pattern must be a writable array.
    char pattern[] = "/tmp/migrate_reader_bench.XXXXXX";
    if (char* made = ::mkdtemp(pattern)) path_ = made;
    std::filesystem::create_directories(path_ / "root");
    std::filesystem::create_directories(path_ / "sysfs");
    ::setenv("NUV_ROOT", (path_ / "root").c_str(), 1);
    ::setenv("NUV_SYSFS_ROOT", (path_ / "sysfs").c_str(), 1);
  }
  ~MigrateBenchRoot() {
    std::error_code ignored;
    // The overload with an error code reports a failed removal without throwing, which a
    // destructor must not do.
    std::filesystem::remove_all(path_, ignored);
  }

 private:
  std::filesystem::path path_;
};

// Builds the same phone on every call, with entries, contacts and messages that differ by their
// number, so that runs can be compared.
nuvtest::PhoneState MigrateBenchPhone() {
  nuvtest::PhoneState state;
  state.identity.manufacturer = "MARVO";
  state.identity.model = "MX-301";
  state.phoneBooks[0].size = kSimEntries;
  // Entries are keyed from 1: entry 1 is "Contact 1" with number +4930100001, entry 250 ends in
  // 100250.
  for (int i = 1; i <= kSimEntries; ++i) {
    state.phoneBooks[0].entries[i] = {"+4930" + std::to_string(100000 + i), "Contact " + std::to_string(i)};
  }
  state.objectStore.version = "2.04";
  for (int i = 0; i < kContacts; ++i) {
    (void)state.objectStore.Add(4, "BEGIN:VCARD\r\nVERSION:2.1\r\nN:Person" + std::to_string(i) +
                                       ";Anna\r\nTEL;CELL:+49151" + std::to_string(1000000 + i) +
                                       "\r\nEMAIL;INTERNET:anna" + std::to_string(i) + "@example.org\r\nEND:VCARD\r\n");
  }
  // Leaves the list of changes empty after the store was filled, so the benchmark starts with
  // none.
  state.objectStore.changes.clear();
  for (int memory = 0; memory < 2; ++memory) {
    state.memories[static_cast<std::size_t>(memory)].size = kMessagesPerMemory;
    for (int i = 1; i <= kMessagesPerMemory; ++i) {
      nuvtest::SmsMessage m;
      m.type = nuvtest::SmsType::Deliver;
      m.smsc = "+491710760000";
      m.address = "+49170" + std::to_string(2000000 + i);
      m.text = "Message " + std::to_string(i) + " of memory " + std::to_string(memory) + ", sent before the move.";
      // The day stays within 1 to 28: message 27 gets day 28, message 28 gets day 1, and message
      // 100 gets day 17.
      m.timestamp = nuvtest::SmsTime{2024, 3, 1 + i % 28, 10, 20, 30, 4};
      state.memories[static_cast<std::size_t>(memory)].messages[i] =
          nuvtest::StoredMessage{nuvtest::MessageStatus::ReceivedRead, nuvtest::EncodePdu(m).value().hex};
    }
  }
  return state;
}

void BM_ReadWholeSourcePhone(benchmark::State& state) {
  // Created on the first call, before the simulator, the pty and the port map, so both environment
  // variables are set by then. Being static, it serves all repetitions and is removed at exit.
  static MigrateBenchRoot root;
  nuvtest::PhoneSettings settings;
  settings.timing.bytesPerSecond = kLineSpeed / 10;
  nuvtest::PhoneSim phone(MigrateBenchPhone(), settings);
  std::atomic<std::uint64_t> bytes{0};
  // The first argument is ignored, so the bytes of both directions add up in one count.
  phone.SetTrace([&bytes](char, std::string_view data) { bytes += data.size(); });
  nuvtest::PhonePty pty(phone);
  plat::ComPortMap map;
  std::uint16_t com = 0;
  // The line is addressed by a COM number, so the pty first needs one from the port map.
  if (map.AddDevice(pty.slavePath(), &com) != plat::err::Success) return state.SkipWithError("no COM number for the pty");
  CNUVLine line;
  line.SetTypeAndName(nuvline::kTypeCom, "Source phone");
  line.SetParameters(com, kLineSpeed);
  double seconds = 0;
  double openSeconds = 0;
  double simSeconds = 0;
  double contactSeconds = 0;
  double messageSeconds = 0;
  MigrationImport import;
  for (auto _ : state) {
    import.Clear();
    // The byte count restarts with the clock, so wire time and elapsed time cover the same single
    // read.
    bytes = 0;
    const auto start = std::chrono::steady_clock::now();
    CMigrateReader reader(nullptr, nullptr);
    if (!reader.Open(line, kLineSpeed)) return state.SkipWithError("the phone did not open");
    const auto since = [](std::chrono::steady_clock::time_point from) {
      return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
    };
    openSeconds = since(start);
    // These two queries fall between the opening and the first timed step. They count in the total
    // but in none of the parts, so the parts add up to less than the total.
    const MigrateMemoryInfo sim = reader.GetPhoneBookInfo(1);
    const MigrateMemoryInfo contacts = reader.GetVCardBookInfo();
    auto step = std::chrono::steady_clock::now();
    if (!reader.ReadPhoneBook(1, sim.first, sim.last, import)) return state.SkipWithError("the SIM read failed");
    simSeconds = since(step);
    step = std::chrono::steady_clock::now();
    if (!reader.ReadVCardContacts(contacts.first, contacts.last, import)) return state.SkipWithError("the vCard read failed");
    contactSeconds = since(step);
    step = std::chrono::steady_clock::now();
    if (!reader.ReadMessages(1, import) || !reader.ReadMessages(2, import)) return state.SkipWithError("a message read failed");
    messageSeconds = since(step);
    // The object session is ended while the line is still open. Both closing steps are inside the
    // total time.
    reader.EndObjectSession();
    reader.Close();
    seconds = since(start);
    state.SetIterationTime(seconds);
  }
  // Bytes times ten bits over the line speed: 115200 bytes would take 10 seconds. If the whole
  // read took 15 seconds, the ratio would be 1.5.
  const double wire = static_cast<double>(bytes.load()) * kBitsPerByte / kLineSpeed;
  // The three item counts show whether a fast result really read the 250 entries, 500 contacts and
  // 200 messages.
  state.counters["sim_entries"] = static_cast<double>(import.phonebook.size());
  state.counters["contacts"] = static_cast<double>(import.vCardContacts.size());
  state.counters["messages"] = static_cast<double>(import.messages.size());
  state.counters["seconds"] = seconds;
  state.counters["open_s"] = openSeconds;
  state.counters["sim_s"] = simSeconds;
  state.counters["contacts_s"] = contactSeconds;
  state.counters["messages_s"] = messageSeconds;
  state.counters["wire_seconds"] = wire;
  state.counters["ratio"] = wire > 0 ? seconds / wire : 0;
}
// The time given to SetIterationTime is used only with UseManualTime. One iteration also means
// that the counters describe exactly the read that was timed.
BENCHMARK(BM_ReadWholeSourcePhone)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

NUV_BENCHMARK_MAIN();
