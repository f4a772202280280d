// Reading vCard and vCalendar texts in both dialects: a contacts file of
// well-formed cards as a mail or the phone gives it, and texts of hostile
// shape (cards without END, AGENT cards nested far past the limit). The
// counter MB/s is the reading speed; hostile texts must read at about the
// speed of good ones, as reading is one pass whatever the text holds.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "phonemanager/data/versit/CalendarVCalendar.h"
#include "phonemanager/data/versit/PhoneVersitObject.h"
#include "phonemanager/data/versit/VersitObject.h"
#include "testing/BenchmarkMain.h"

namespace {

using namespace dravinsel;

constexpr NumberTypeMap kMap{0, 4, 3, -1, 1, 2, -1};

std::string Repeat(const std::string& piece, std::size_t times) {
  std::string out;
  out.reserve(piece.size() * times);
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

std::string Text(int shape) {
  switch (shape) {
    case 0:
      return Repeat(
          "BEGIN:VCARD\r\nVERSION:2.1\r\nN:Martin;Jeanne;;;\r\nFN:Jeanne Martin\r\nTEL;CELL;VOICE:+33612345678\r\n"
          "TEL;WORK;VOICE:+33140000000\r\nEMAIL;INTERNET:jeanne.martin@example.org\r\n"
          "ADR;WORK;ENCODING=QUOTED-PRINTABLE:;;12 rue de la Paix=0D=0A2e =C3=A9tage;Paris;;75002;France\r\n"
          "NOTE;ENCODING=QUOTED-PRINTABLE:Rappeler avant =\r\nvendredi\r\nEND:VCARD\r\n",
          20000);
    case 1:
      return "BEGIN:VCALENDAR\r\nVERSION:1.0\r\n" +
             Repeat("BEGIN:VEVENT\r\nSUMMARY;ENCODING=QUOTED-PRINTABLE:R=C3=A9union\r\nDTSTART:20261215T090000Z\r\n"
                    "DTEND:20261215T100000Z\r\nAALARM:20261215T085000Z;;0;\r\nEND:VEVENT\r\n",
                    20000) +
             "END:VCALENDAR\r\n";
    case 2:
      return Repeat("BEGIN:VCARD\r\nFN:x\r\n", 200000);
    default:
      return Repeat("BEGIN:VCARD\r\nAGENT:\r\n", 100000);
  }
}

const char* kShapes[] = {"contacts", "events", "cards without END", "AGENT nested"};

void BM_ReadVersit(benchmark::State& state) {
  const int shape = static_cast<int>(state.range(0));
  const bool phone = state.range(1) != 0;
  const std::string text = Text(shape);
  std::size_t objects = 0;
  for (auto _ : state) {
    std::unique_ptr<CVersitObject> reader =
        phone ? std::make_unique<CPhoneVersitObject>(kMap, text) : std::make_unique<CVersitObject>(text);
    while (!reader->AtEnd()) {
      if (reader->Parse() != versitobject::kNothing) ++objects;
    }
  }
  benchmark::DoNotOptimize(objects);
  state.SetLabel(std::string(kShapes[shape]) + (phone ? ", phone dialect" : ""));
  state.counters["MB/s"] = benchmark::Counter(static_cast<double>(text.size()) / (1 << 20) * state.iterations(),
                                              benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ReadVersit)->ArgsProduct({{0, 1, 2, 3}, {0, 1}})->Unit(benchmark::kMillisecond);

// A file of `levels` vCards each holding the next as its AGENT (20 000
// levels are under 1 MB), read as a file of the computer is: its contacts,
// then its calendar items. Reading is one pass: twice the levels, twice
// the time.
void BM_ReadNestedAgentFile(benchmark::State& state) {
  const std::string text = Repeat("BEGIN:VCARD\r\nVERSION:2.1\r\nN:Level\r\nAGENT:\r\n",
                                  static_cast<std::size_t>(state.range(0)));
  const bool calendar = state.range(1) != 0;
  std::size_t read = 0;
  for (auto _ : state) {
    if (calendar) {
      read += CCalendarVCalendar::ReadVCalendar(text, false).items.size();
      continue;
    }
    CVersitObject reader(text);
    while (!reader.AtEnd()) {
      if (reader.Parse() == versitobject::kContact && reader.TakeContact()) ++read;
    }
  }
  benchmark::DoNotOptimize(read);
  state.SetLabel(std::to_string(text.size() / 1024) + " KB, " + (calendar ? "calendar reader" : "contact reader"));
}
BENCHMARK(BM_ReadNestedAgentFile)->ArgsProduct({{10000, 20000, 40000}, {0, 1}})->Unit(benchmark::kMillisecond);

}  // namespace

NUV_BENCHMARK_MAIN();
