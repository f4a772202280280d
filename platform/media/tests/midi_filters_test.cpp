// MIDI files in the graph: files written by mido (an independent writer and
// reader) are read as mido reads them, and play through RenderFile on the
// MIDI recorder at their times on virtual time; hand-made files show the
// file forms (running status, SMPTE time, damaged tracks) and what is refused.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/media/MidiFilters.h"
#include "platform/media/tests/MediaTestFiles.h"
#include "platform/sound/MidiRecorder.h"
#include "testing/TempDir.h"
#include "testing/VirtualTime.h"

namespace {

using mediatest::NewGraph;
using mediatest::WidePath;

// Two tracks, a tempo change, a program change (one data byte), notes on a
// melody channel and on the drums, pitch bend, a closing rest.
constexpr char kMidoSong[] = R"PY(
import sys, mido
f = mido.MidiFile(type=1, ticks_per_beat=96)
meta = mido.MidiTrack(); f.tracks.append(meta)
meta.append(mido.MetaMessage('set_tempo', tempo=500000, time=0))
meta.append(mido.MetaMessage('set_tempo', tempo=250000, time=192))
meta.append(mido.MetaMessage('end_of_track', time=384))
tune = mido.MidiTrack(); f.tracks.append(tune)
tune.append(mido.Message('program_change', channel=0, program=12, time=0))
for i, note in enumerate([60, 64, 67, 72]):
    tune.append(mido.Message('note_on', channel=0, note=note, velocity=100, time=0 if i == 0 else 24))
    tune.append(mido.Message('note_off', channel=0, note=note, velocity=0, time=72))
tune.append(mido.Message('pitchwheel', channel=0, pitch=1000, time=10))
tune.append(mido.Message('note_on', channel=9, note=36, velocity=90, time=50))
tune.append(mido.Message('note_off', channel=9, note=36, velocity=0, time=96))
tune.append(mido.MetaMessage('end_of_track', time=48))
f.save(sys.argv[1])
t = 0.0
for m in mido.MidiFile(sys.argv[1]):
    t += m.time
    if not m.is_meta:
        b = m.bytes()
        print('%.6f %d %d %d' % (t, b[0], b[1] if len(b) > 1 else 0, b[2] if len(b) > 2 else 0))
print('end %.6f' % t)
)PY";

// One channel message from mido's reading: its time in seconds from the start of the song, and its
// bytes packed by MidiShortMessage so that they compare directly with what the reader or the
// recorder gives.
struct MidoEvent {
  double seconds;
  std::uint32_t message;
};

// Gives each test virtual time and its own folder. The tests call MidoSong first, since the same
// run of the script both writes the file and prints the events and the length they compare
// against.
class MidiFiltersTest : public nuvtest::VirtualTimeTest {
 protected:
  // Writes the song with mido; its own reading of the file into `events`, its length into `length`.
  std::filesystem::path MidoSong(std::vector<MidoEvent>& events, double& length) {
    const auto path = dir_ / "song.mid";
    // With -c the script's first argument is sys.argv[1], so the path lands there for both the
    // save and the reading back.
    const auto run = nuvtest::RunOracle({"/usr/bin/python3", "-c", kMidoSong, path.string()}, dir_.path());
    // A fatal assertion cannot be used in a function that returns a value; after a failed run the
    // events may be empty, which the reading test checks before it compares.
    EXPECT_EQ(run.exitCode, 0) << run.err;
    std::istringstream lines(run.out);
    std::string line;
    while (std::getline(lines, line)) {
      // The script's last line carries the length. The meta track ends last, at tick 576: 192
      // ticks at 500 ms per 96 make one second, and the other 384 at 250 ms per 96 make another,
      // so it is 2 seconds.
      if (line.rfind("end ", 0) == 0) {
        length = std::atof(line.c_str() + 4);
        continue;
      }
      double t = 0;
      unsigned s = 0, a = 0, b = 0;
      // The script prints missing data bytes as 0, so an event line has four fields. The program
      // change comes as status 192, data 12 and 0, and packs like a message with two data bytes.
      if (std::sscanf(line.c_str(), "%lf %u %u %u", &t, &s, &a, &b) == 4)
        events.push_back({t, plat::MidiShortMessage(static_cast<std::uint8_t>(s), static_cast<std::uint8_t>(a),
                                                    static_cast<std::uint8_t>(b))});
    }
    return path;
  }

  nuvtest::TempDir dir_{"midi"};
};

// Compares the parser with mido event by event, without a graph. The order must agree too, since
// both lists are walked by the same index.
TEST_F(MidiFiltersTest, AFileIsReadAsMidoReadsIt) {
  std::vector<MidoEvent> theirs;
  double length = 0;
  const auto path = MidoSong(theirs, length);
  ASSERT_FALSE(theirs.empty());
  // The span below points into this string, so it has to stay alive and unchanged during the read.
  const std::string bytes = nuvtest::ReadWholeFile(path);
  plat::MidiFileContents ours;
  ASSERT_TRUE(plat::ReadStandardMidiFile(
      std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), ours));
  // A fatal check, because the loop indexes our events by the length of mido's list.
  ASSERT_EQ(ours.events.size(), theirs.size());
  for (std::size_t i = 0; i < theirs.size(); ++i) {
    EXPECT_EQ(ours.events[i].message, theirs[i].message) << i;
    // Times are held in units of kUnitsPerSecond; the tolerance of a microsecond matches the six
    // decimals the script prints.
    EXPECT_NEAR(static_cast<double>(ours.events[i].at) / plat::kUnitsPerSecond, theirs[i].seconds, 1e-6) << i;
  }
  EXPECT_NEAR(static_cast<double>(ours.length) / plat::kUnitsPerSecond, length, 1e-6);
}

// Plays the same song through the graph and checks both the chosen filters and the moments at
// which messages reach the MIDI device.
TEST_F(MidiFiltersTest, AFilePlaysThroughTheGraphAtItsTimesAndEndsSilenced) {
  std::vector<MidoEvent> theirs;
  double length = 0;
  const auto path = MidoSong(theirs, length);
  auto recorder = std::make_shared<plat::MidiRecorder>();
  // Installed before the graph is made and, as locals are destroyed in reverse order, still in
  // place when the graph goes.
  plat::ScopedMidiOutProvider use(recorder);
  auto graph = NewGraph();
  ASSERT_EQ(graph->RenderFile(WidePath(path).c_str(), nullptr), plat::S_OK);
  std::vector<plat::CLSID> classes;
  for (const auto& f : mediatest::GraphFilters(graph.Get())) classes.push_back(mediatest::ClassOf(f.Get()));
  // The search asks for presence alone, so the order in which the graph lists its filters does not
  // matter.
  EXPECT_NE(std::find(classes.begin(), classes.end(), plat::CLSID_MidiFileSource), classes.end());
  EXPECT_NE(std::find(classes.begin(), classes.end(), plat::CLSID_MidiRenderer), classes.end());
  // The recorder stamps messages with absolute ticks; subtracting this start turns them into song
  // time.
  const std::uint64_t began = plat::TickCount64();
  nuvtest::VirtualStopwatch watch;
  ASSERT_EQ(mediatest::RunGraphToEnd(graph.Get()), plat::EC_COMPLETE);
  // Ticks are whole milliseconds but song times need not be: the pitch bend at tick 370 falls at 1
  // s + 178 * 250 / 96 ms, about 1463.54 ms. The 2 ms allowance covers such rounding.
  EXPECT_NEAR(static_cast<double>(watch.ElapsedMs()) / 1000.0, length, 0.002);

  const auto sent = recorder->ShortMessages();
  ASSERT_EQ(sent.size(), theirs.size());
  for (std::size_t i = 0; i < sent.size(); ++i) {
    EXPECT_EQ(sent[i].message, theirs[i].message) << i;
    EXPECT_NEAR(static_cast<double>(sent[i].tick - began) / 1000.0, theirs[i].seconds, 0.002) << i;
  }
  const auto all = recorder->Events();
  // Guards the index below, since size() - 2 would wrap around on a shorter list.
  ASSERT_GE(all.size(), 2u);
  // The reset has to come before the close, because a closed device can no longer be told to
  // silence its notes.
  EXPECT_EQ(all[all.size() - 2].kind, plat::MidiEvent::Kind::Reset);
  EXPECT_EQ(all.back().kind, plat::MidiEvent::Kind::Close);
}

// A device that fails to open must not fail the graph: rendering succeeds, the run still reaches
// EC_COMPLETE, and nothing is sent.
TEST_F(MidiFiltersTest, WithoutAMidiDeviceTheFilePlaysInSilence) {
  std::vector<MidoEvent> theirs;
  double length = 0;
  const auto path = MidoSong(theirs, length);
  auto recorder = std::make_shared<plat::MidiRecorder>();
  // Set before the graph exists, so that an open made as early as RenderFile already meets the
  // refusal.
  recorder->SetOpenResult(plat::kMidiNoDriver);
  plat::ScopedMidiOutProvider use(recorder);
  auto graph = NewGraph();
  ASSERT_EQ(graph->RenderFile(WidePath(path).c_str(), nullptr), plat::S_OK);
  EXPECT_EQ(mediatest::RunGraphToEnd(graph.Get()), plat::EC_COMPLETE);
  EXPECT_TRUE(recorder->ShortMessages().empty());
}

// Assembles a Standard MIDI File: a 14-byte header chunk, then for each track an 8-byte chunk
// header and its bytes as given. Nothing is checked or completed, so a case can hold a damaged
// track. The format and the track count are written into one byte each, which limits them to 255.
std::vector<std::uint8_t> SmfBytes(std::uint16_t format, std::uint16_t division,
                                   const std::vector<std::vector<std::uint8_t>>& tracks) {
  std::vector<std::uint8_t> b = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, static_cast<std::uint8_t>(format), 0,
                                 static_cast<std::uint8_t>(tracks.size()), static_cast<std::uint8_t>(division >> 8),
                                 static_cast<std::uint8_t>(division & 0xFF)};
  for (const auto& t : tracks) {
    // Chunk lengths are stored high byte first: a track of 300 bytes gets 00 00 01 2C.
    const auto n = static_cast<std::uint32_t>(t.size());
    b.insert(b.end(), {'M', 'T', 'r', 'k', static_cast<std::uint8_t>(n >> 24), static_cast<std::uint8_t>(n >> 16),
                       static_cast<std::uint8_t>(n >> 8), static_cast<std::uint8_t>(n)});
    b.insert(b.end(), t.begin(), t.end());
  }
  return b;
}

// Runs small hand-made files through the parser. Damage inside a track keeps the events before it
// and still counts as read, while an unsuitable header refuses the whole file.
TEST(MidiFileForms, RunningStatusSmpteTimeAndDamagedTracks) {
  struct FormCase {
    const char* name;
    std::vector<std::uint8_t> bytes;
    // What ReadStandardMidiFile must return; a file can be read and still yield no events, as with
    // data bytes that have no status before them.
    bool read;
    std::vector<std::pair<plat::ReferenceTime, std::uint32_t>> events;  // in ms, message
  };
  const std::uint32_t on60 = plat::MidiShortMessage(0x90, 60, 100);
  // A note-on with velocity 0 acts as a note-off in MIDI. It keeps status 0x90 here because
  // running status repeats the last status byte, and the reader must not rewrite it as 0x80.
  const std::uint32_t off60 = plat::MidiShortMessage(0x90, 60, 0);
  // Delta times hold seven bits a byte, with the high bit set on all but the last: 0x60 is 96
  // ticks, and 0x81 0x70 is 1 * 128 + 112 = 240 ticks.
  const std::vector<FormCase> cases = {
      // 96 ticks a quarter at 120 bpm: 96 ticks = 500 ms; the second event uses running status.
      {"running status", SmfBytes(0, 96, {{0x00, 0x90, 60, 100, 0x60, 60, 0, 0x00, 0xFF, 0x2F, 0x00}}), true,
       {{0, on60}, {500, off60}}},
      // 25 frames of 40 ticks: a tick is 1 ms.
      {"SMPTE time", SmfBytes(0, 0xE728, {{0x00, 0x90, 60, 100, 0x81, 0x70, 0x80, 60, 0}}), true,
       {{0, on60}, {240, plat::MidiShortMessage(0x80, 60, 0)}}},
      {"system exclusive skipped",
       SmfBytes(0, 96, {{0x00, 0xF0, 0x03, 0x7E, 0x09, 0xF7, 0x00, 0x90, 60, 100}}), true, {{0, on60}}},
      {"a track cut inside an event keeps what came before",
       SmfBytes(0, 96, {{0x00, 0x90, 60, 100, 0x60, 0x80}}), true, {{0, on60}}},
      {"a status byte where a data byte belongs ends the track",
       SmfBytes(0, 96, {{0x00, 0x90, 60, 100, 0x00, 0x90, 0x90, 1}}), true, {{0, on60}}},
      {"a delta time longer than four bytes ends the track",
       SmfBytes(0, 96, {{0x00, 0x90, 60, 100, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 0x90, 61, 1}}), true, {{0, on60}}},
      {"data without a status", SmfBytes(0, 96, {{0x00, 60, 100}}), true, {}},
      {"a chunk longer than the file", [] {
         auto b = SmfBytes(0, 96, {{0x00, 0x90, 60, 100}});
         // The length field takes bytes 18 to 21, after the 14 header bytes and the four of the
         // track mark. Changing its lowest byte makes a track of 4 bytes claim 127.
         b[21] = 0x7F;  // the track's length
         return b;
       }(), true, {{0, on60}}},
      {"independent sequences are not played", SmfBytes(2, 96, {{0x00, 0x90, 60, 100}}), false, {}},
      {"no division", SmfBytes(0, 0, {{0x00, 0x90, 60, 100}}), false, {}},
      {"a WAVE file", {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 0, 0}, false, {}},
      {"a header cut short", {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0}, false, {}},
  };
  for (const FormCase& c : cases) {
    SCOPED_TRACE(c.name);
    plat::MidiFileContents contents;
    ASSERT_EQ(plat::ReadStandardMidiFile(c.bytes, contents), c.read);
    // Checked for refused files as well, which must leave the list empty.
    ASSERT_EQ(contents.events.size(), c.events.size());
    for (std::size_t i = 0; i < c.events.size(); ++i) {
      // The table gives milliseconds and the reader units of 100 ns, so 500 becomes 5,000,000.
      EXPECT_EQ(contents.events[i].at, c.events[i].first * 10'000);
      EXPECT_EQ(contents.events[i].message, c.events[i].second);
    }
  }
}

}  // namespace
