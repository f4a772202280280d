// The melody and animation players on virtual time: what reaches the MIDI
// output (a recording device) and when; the same events written as a MIDI
// file and read back by python3-mido; opening and closing the output.
#include <gtest/gtest.h>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "phonemanager/ui/ems/EMSAnimation.h"
#include "phonemanager/ui/ems/EMSAnimationList.h"
#include "phonemanager/ui/ems/EMSMelody.h"
#include "phonemanager/ui/ems/EMSMelodyList.h"
#include "phonemanager/ui/ems/MidiOutput.h"
#include "phonemanager/ui/ems/tests/EmsMediaTestSupport.h"
#include "platform/clock/Clock.h"
#include "platform/messages/Messages.h"
#include "platform/sound/MidiRecorder.h"
#include "platform/ui/UiTypes.h"
#include "testing/TempDir.h"
#include "testing/VirtualTime.h"
#include "testing/uidriver/UiDriver.h"

namespace dravinsel {
namespace {

using plat::MidiEvent;

// Plays tunes and an animation against a virtual clock and checks which MIDI messages or window
// messages come out, and at which millisecond. The fixture puts a recording device behind the MIDI
// output; a tune built here is loaded, played, and its recorded messages are paired into notes
// timed from a shared start tick. That tick has to be taken again, and the recorder cleared,
// before each tune that is timed on its own. One test writes the recording as a MIDI file for an
// independent reader. The last tests cover closing the output, showing frames in a window, and the
// message boxes for a failed open.
std::string PlayerTune(const std::string& extra, const std::string& melody) {
  return "BEGIN:IMELODY\r\nVERSION:1.2\r\nFORMAT:CLASS1.0\r\n" + extra + "MELODY:" + melody + "\r\nEND:IMELODY\r\n";
}

// A note as the recording shows it: key, on and off ticks from the start.
struct PlayedNote {
  int key;
  std::uint64_t on;
  // 0 stands for "still sounding" until Notes() finds the matching note-off.
  std::uint64_t off;
  bool operator==(const PlayedNote&) const = default;
};

// Runs each test on virtual time with an output already opened on the recorder. The recorder is
// installed by the member initializers, so it is in place before SetUp opens output_.
class EmsPlayerTest : public nuvtest::VirtualTimeTest {
 protected:
  void SetUp() override {
    VirtualTimeTest::SetUp();
    ASSERT_EQ(plat::MidiOutOpen(&output_), plat::kMidiOk);
    // The zero point for the times Notes() reports; a test that plays several tunes moves it
    // forward before each one.
    start_ = plat::TickCount64();
  }
  void TearDown() override {
    (void)plat::MidiOutClose(output_);
    // The output is closed first, while the virtual clock of the base class is still up.
    VirtualTimeTest::TearDown();
  }

  // Plays a tune to its end.
  void PlayToEnd(CEMSMelody& melody) {
    // The wait goes in 10 ms steps, so it can return slightly after the last note; times are
    // therefore read from the recorded ticks and not from this loop. An endless tune would keep it
    // here forever.
    melody.Play(output_);
    while (melody.IsPlaying()) plat::Sleep(10);
    melody.Stop();
  }

  // Rebuilds notes from the raw messages. A note-on opens an entry and a note-off closes the open
  // entries of the same key, so c2c2 at 120 beats gives {60, 0, 500} and {60, 500, 1000}. The
  // channel is masked off, so notes from different channels are not told apart.
  std::vector<PlayedNote> Notes() const {
    std::vector<PlayedNote> notes;
    for (const MidiEvent& e : recorder_->ShortMessages()) {
      if ((e.status() & 0xF0) == 0x90) notes.push_back({e.data1(), e.tick - start_, 0});
      if ((e.status() & 0xF0) == 0x80) {
        for (PlayedNote& n : notes) {
          // Without the test for 0, the second note-off of a repeated key would overwrite the end
          // of the first note as well.
          if (n.key == e.data1() && n.off == 0) n.off = e.tick - start_;
        }
      }
    }
    return notes;
  }

  // Declared before provider_, whose initializer uses it; members are built in this order and
  // destroyed in the reverse one.
  std::shared_ptr<plat::MidiRecorder> recorder_ = std::make_shared<plat::MidiRecorder>();
  plat::ScopedMidiOutProvider provider_{recorder_};
  plat::MidiOutHandle output_ = nullptr;
  std::uint64_t start_ = 0;
};

// Each row gives a tune, the program change that must come first, and the notes with their times.
// A whole note lasts 240000 / beat ms and each higher digit halves it: 9600 at 25 beats, 2000 at
// 120, and c5 at 120 is 62.5 cut to 62.
TEST_F(EmsPlayerTest, ProgramKeysAndLengths) {
  struct PlayCase {
    const char* what;
    std::string text;
    // 0xC0 plus the channel counted from 0, so PREDEF_CH:10 gives 0xC9.
    std::uint8_t programStatus;
    // Also counted from 0: PREDEF_PG:62 is sent as 61.
    std::uint8_t program;
    std::vector<PlayedNote> notes;
  };
  // In the row with keys past 127, the first note would be key 128. It is dropped and takes no
  // time, which is why 127 starts at 0 and not at 250.
  const std::vector<PlayCase> cases = {
      {"a whole note at 25 beats", PlayerTune("BEAT:25\r\n", "c0"), 0xC0, 5, {{60, 0, 9600}}},
      {"beat 10 plays at 120", PlayerTune("BEAT:10\r\n", "c0"), 0xC0, 5, {{60, 0, 2000}}},
      {"beat 1000 plays at 120", PlayerTune("BEAT:1000\r\n", "c1"), 0xC0, 5, {{60, 0, 1000}}},
      {"flat C and sharp B", PlayerTune("", "&c2#b2"), 0xC0, 5, {{60, 0, 500}, {60, 500, 1000}}},
      {"octave for one note", PlayerTune("", "*5c2c2"), 0xC0, 5, {{72, 0, 500}, {60, 500, 1000}}},
      {"rest between", PlayerTune("", "c3r3d3"), 0xC0, 5, {{60, 0, 250}, {62, 500, 750}}},
      {"program 0 keeps 5", PlayerTune("PREDEF_PG:0\r\n", "c5"), 0xC0, 5, {{60, 0, 62}}},
      {"program and channel", PlayerTune("PREDEF_PG:62\r\nPREDEF_CH:10\r\n", "c5"), 0xC9, 61, {{60, 0, 62}}},
      {"@2 plays three times", PlayerTune("", "(c3@2)"), 0xC0, 5, {{60, 0, 250}, {60, 250, 500}, {60, 500, 750}}},
      {"keys past 127 are left out", PlayerTune("", "*9#g3*9g3"), 0xC0, 5, {{127, 0, 250}}},
      {"predefined without melody", "BEGIN:IMELODY\r\nPREDEF_ID:2\r\nEND:IMELODY\r\n", 0xC0, 5, {}},
  };
  for (const PlayCase& c : cases) {
    // The rows share one recorder and a clock that keeps running, so both the recording and the
    // zero point are renewed for each row.
    recorder_->Clear();
    start_ = plat::TickCount64();
    CEMSMelody melody;
    ASSERT_TRUE(melody.LoadFromText(c.text, "t")) << c.what;
    PlayToEnd(melody);
    const auto sent = recorder_->ShortMessages();
    // Keeps the reads of sent[0] below from touching an empty vector.
    ASSERT_FALSE(sent.empty()) << c.what;
    EXPECT_EQ(sent[0].status(), c.programStatus) << c.what;
    EXPECT_EQ(sent[0].data1(), c.program) << c.what;
    EXPECT_EQ(Notes(), c.notes) << c.what;
    for (const MidiEvent& e : sent) {
      EXPECT_LT(e.data1(), 0x80) << c.what;  // never a status byte where a data byte belongs
      // The mask 0xE0 lets both 0x80 and 0x90 through, so note-offs and note-ons alike must use
      // the channel of the program change.
      if ((e.status() & 0xE0) == 0x80) EXPECT_EQ(e.status() & 0x0F, c.programStatus & 0x0F) << c.what;
    }
  }
}

TEST_F(EmsPlayerTest, TheDrumPlaysOnChannelTen) {
  CEMSMelodyList list;
  // The folder does not exist, so the ten melodies counted are the built-in ones.
  ASSERT_EQ(list.LoadFolder("/nonexistent", ""), 10);
  CEMSMelody* drum = list.FindByName("*Drum");
  PlayToEnd(*drum);
  const auto sent = recorder_->ShortMessages();
  // Channel 10 is 9 in the status byte; the program is the default 5.
  EXPECT_EQ(sent[0].message, plat::MidiShortMessage(0xC9, 5));
  const auto notes = Notes();
  ASSERT_EQ(notes.size(), 20u);  // the block of five twice, then ten
  // Octave 4 begins at key 60, so octave 2 begins at 36, and d lies two semitones higher.
  EXPECT_EQ(notes[0].key, 38);    // d of octave 2
  // 140 beats: a sixteenth is 107 ms, an eighth 214.
  EXPECT_EQ(notes[0].off - notes[0].on, 107u);
  EXPECT_EQ(notes[2].off - notes[2].on, 214u);
}

TEST_F(EmsPlayerTest, EndlessUntilStoppedAndStopWithinASlice) {
  CEMSMelody melody;
  ASSERT_TRUE(melody.LoadFromText(PlayerTune("BEAT:25\r\n", "(c0@0)"), "t"));
  melody.Play(output_);
  // Three full rounds of 9600 ms and a bit more, so that the stop lands inside the fourth note.
  plat::Sleep(9600 * 3 + 1234);
  const std::uint64_t asked = plat::TickCount64() - start_;
  melody.Stop();
  const std::uint64_t stopped = plat::TickCount64() - start_;
  EXPECT_FALSE(melody.IsPlaying());
  // Stop returns only after the player has ended, and that may take one slice of up to 50 ms.
  EXPECT_LE(stopped - asked, 50u);
  const auto notes = Notes();
  ASSERT_EQ(notes.size(), 4u);
  // The fourth note starts at 28800, so the repeats follow each other without a gap.
  EXPECT_EQ(notes[3].on, 9600u * 3);
  EXPECT_GE(notes[3].off, asked);          // the note still gets its note-off
  EXPECT_LE(notes[3].off, asked + 50);
  const auto count = recorder_->ShortMessages().size();
  plat::Sleep(20000);
  EXPECT_EQ(recorder_->ShortMessages().size(), count);  // nothing after the stop
  melody.Stop();  // stopping an idle tune does nothing
}

// c1 lasts 1000 ms, so a second Play at 300 ms cuts it short. The recording then holds the cut c
// followed by the whole tune: 60, 60, 62.
TEST_F(EmsPlayerTest, PlayingAgainRestartsFromTheBeginning) {
  CEMSMelody melody;
  ASSERT_TRUE(melody.LoadFromText(PlayerTune("", "c1d1"), "t"));
  melody.Play(output_);
  plat::Sleep(300);
  melody.Play(output_);
  // Longer than the 2000 ms of the tune, so the second run is complete when the notes are read.
  plat::Sleep(5000);
  std::vector<int> keys;
  for (const PlayedNote& n : Notes()) keys.push_back(n.key);
  EXPECT_EQ(keys, (std::vector<int>{60, 60, 62}));
  EXPECT_GE(Notes()[0].off, 300u);  // the first note ends within a slice of the restart
  EXPECT_LE(Notes()[0].off, 350u);
}

TEST_F(EmsPlayerTest, AFailedSendEndsThePlayback) {
  CEMSMelody melody;
  ASSERT_TRUE(melody.LoadFromText(PlayerTune("", "c3d3e3f3"), "t"));
  recorder_->FailSendsAfter(3);  // program change, note-on, note-off
  melody.Play(output_);
  plat::Sleep(5000);
  EXPECT_FALSE(melody.IsPlaying());
  // Counted with Events(), which also holds entries that are not short messages, such as a reset.
  // Four means that no note-off or reset followed the refused message.
  EXPECT_EQ(recorder_->Events().size(), 4u);  // the refused note-on, then nothing
  melody.Stop();
}

// A type 0 MIDI file of the recorded messages, one tick a millisecond
// (500 ticks a quarter at 500000 microseconds a quarter).
std::string RecordedMidiFile(const std::vector<MidiEvent>& events, std::uint64_t start) {
  // Appends the low n bytes of v, highest first, as MIDI files store numbers: 500 in two bytes is
  // 01 F4.
  auto be = [](std::string& s, std::uint32_t v, int n) {
    for (int i = n - 1; i >= 0; --i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  };
  // Appends a variable-length number: seven bits a byte, highest group first, with the top bit set
  // on all bytes but the last. 250 leaves 0x7A as its low group and 1 above it, giving 81 7A.
  auto vlq = [](std::string& s, std::uint32_t v) {
    std::string bytes(1, static_cast<char>(v & 0x7F));
    while ((v >>= 7) != 0) bytes.insert(bytes.begin(), static_cast<char>(0x80 | (v & 0x7F)));
    s += bytes;
  };
  std::string track;
  vlq(track, 0);
  // The tempo event: 07 A1 20 is 500000 microseconds a quarter. With 500 ticks a quarter this
  // makes one tick a millisecond, so recorded ticks go in unscaled.
  track += std::string("\xFF\x51\x03\x07\xA1\x20", 6);
  std::uint64_t last = start;
  for (const MidiEvent& e : events) {
    // Times in a track are distances from the previous event. The events must be in time order, or
    // the unsigned difference would wrap to a huge delay.
    vlq(track, static_cast<std::uint32_t>(e.tick - last));
    last = e.tick;
    track.push_back(static_cast<char>(e.status()));
    track.push_back(static_cast<char>(e.data1()));
    // A program change has one data byte, the note messages two; an extra byte here would shift
    // everything the reader sees after it.
    if ((e.status() & 0xF0) != 0xC0) track.push_back(static_cast<char>(e.data2()));
  }
  vlq(track, 0);
  // The length is given because the event ends in a zero byte, which would otherwise end the
  // string early.
  track += std::string("\xFF\x2F\x00", 3);
  std::string file = "MThd";
  // The header chunk: six bytes of content, then format 0, one track and 500 ticks a quarter.
  be(file, 6, 4);
  be(file, 0, 2);
  be(file, 1, 2);
  be(file, 500, 2);
  file += "MTrk";
  // The chunk states its size up front, so the track has to be complete, end event included,
  // before this point.
  be(file, static_cast<std::uint32_t>(track.size()), 4);
  return file + track;
}

// What python3-mido reads in the file: "time type channel value" lines.
std::string ReadWithMido(const std::string& path) {
  // mido gives each message the time since the one before, so the script adds them up. Meta events
  // print nothing, but their time still counts.
  const std::string script =
      "import mido, sys\n"
      "t = 0\n"
      "for m in mido.MidiFile(sys.argv[1]).tracks[0]:\n"
      "    t += m.time\n"
      "    if m.type == 'program_change': print(t, m.type, m.channel, m.program)\n"
      "    elif m.type in ('note_on', 'note_off'): print(t, m.type, m.channel, m.note, m.velocity)\n";
  return emstest::RunEmsPython({"-c", script, path});
}

// An independent reader confirms keys, times and velocity. Octave 5 starts at 72, so a# is 82 and
// d# is 75; at 120 beats digit 3 lasts 250 ms and digit 2 lasts 500, which ends the tune at 750.
TEST_F(EmsPlayerTest, MidoReadsTheSameEvents) {
  CEMSMelodyList list;
  ASSERT_EQ(list.LoadFolder("/nonexistent", ""), 10);
  PlayToEnd(*list.FindByName("*Notify"));
  nuvtest::TempDir dir;
  const std::string path = (dir / "notify.mid").string();
  // The stream is a temporary, closed at the end of this statement, so the file is complete before
  // mido opens it. Binary mode keeps bytes that look like line ends unchanged.
  std::ofstream(path, std::ios::binary) << RecordedMidiFile(recorder_->ShortMessages(), start_);
  // "*5#a3*5#d2" at 120 beats on program 55: a# and d# of octave 5.
  EXPECT_EQ(ReadWithMido(path),
            "0 program_change 0 54\n"
            "0 note_on 0 82 64\n"
            "250 note_off 0 82 64\n"
            "250 note_on 0 75 64\n"
            "750 note_off 0 75 64\n");
}

// A close that fails is tried again after 50 ms, ten tries in all. Three failures make four tries
// and 150 ms; a device that keeps failing gets ten tries but only nine waits, 450 ms, as there is
// no wait after the last.
TEST_F(EmsPlayerTest, CloseGivesUpAfterTenTries) {
  struct CloseCase {
    int failures;
    bool closed;
    std::size_t closes;
    std::uint64_t elapsed;
  };
  for (const CloseCase& c : std::vector<CloseCase>{{0, true, 1, 0},
                                                   {3, true, 4, 150},
                                                   {plat::MidiRecorder::kAlways, false, 10, 450}}) {
    plat::MidiOutHandle handle = nullptr;
    ASSERT_EQ(plat::MidiOutOpen(&handle), plat::kMidiOk);
    recorder_->Clear();
    recorder_->FailCloses(c.failures);
    nuvtest::VirtualStopwatch watch;
    EXPECT_EQ(CloseMidiOut(handle), c.closed);
    EXPECT_EQ(watch.ElapsedMs(), c.elapsed);
    const auto events = recorder_->Events();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events[0].kind, MidiEvent::Kind::Reset);  // silenced first
    // Everything after the reset is a close attempt, the failed ones included.
    EXPECT_EQ(events.size() - 1, c.closes);
    recorder_->FailCloses(0);
    // In the row that gave up, the handle is still open and is closed here once the device accepts
    // it again.
    if (!c.closed) EXPECT_EQ(plat::MidiOutClose(handle), plat::kMidiOk);
  }
  // With no handle there is nothing to close, and that counts as success.
  EXPECT_TRUE(CloseMidiOut(nullptr));
}

TEST_F(EmsPlayerTest, AnAnimationShowsItsFramesUntilStopped) {
  CEMSAnimationList list;
  ASSERT_EQ(list.LoadFolder("/nonexistent", ""), 15);
  CEMSAnimation* sad = list.FindByName("*Sad");
  // A window of this thread's queue that records the frames it is sent.
  struct FrameLog {
    std::vector<std::pair<std::uint64_t, plat::LParam>> frames;
  } log;
  // The window procedure below captures nothing and reaches the log through this static pointer.
  // The log is a local, so the window must not receive frames after the test returns.
  static FrameLog* current = nullptr;
  current = &log;
  const std::string className = "EmsFrameTarget";
  ASSERT_TRUE(plat::RegisterClass(plat::WindowClass{
      className,
      [](plat::WindowHandle hwnd, plat::MessageId message, plat::WParam wParam, plat::LParam lParam) -> plat::LResult {
        if (message == kStmSetImage) current->frames.emplace_back(plat::TickCount64(), lParam);
        return plat::DefWindowProc(hwnd, message, wParam, lParam);
      },
      false}));
  const plat::WindowHandle target = plat::CreateWindow(className);
  ASSERT_TRUE(plat::IsWindow(target));
  const std::uint64_t begin = plat::TickCount64();
  sad->Play(target, kEmsAnimationPeriodMs);
  // Runs for 2000 ms in steps of 10. Posted frames are handled only when this thread dispatches,
  // so a logged time can lag the posting by up to one step.
  for (int i = 0; i < 200; ++i) {
    plat::Sleep(10);
    plat::DispatchPendingMessages();
  }
  sad->Stop();
  // Handles a frame that was posted before the stop but not yet dispatched, so that it would show
  // up in the count.
  plat::DispatchPendingMessages();
  ASSERT_EQ(log.frames.size(), 5u);  // at 0, 450, 900, 1350, 1800 ms
  for (std::size_t i = 0; i < log.frames.size(); ++i) {
    // Posted every 450 ms; handled at the test's next look at its queue.
    EXPECT_GE(log.frames[i].first - begin, i * 450) << i;
    EXPECT_LE(log.frames[i].first - begin, i * 450 + 10) << i;
    // The message carries a pointer to the library's own picture, so the addresses can be
    // compared. The fifth entry, i = 4, is frame 0 again.
    EXPECT_EQ(reinterpret_cast<const CEMSPicture*>(log.frames[i].second), sad->GetFrame(static_cast<int>(i % 4)));
  }
  // A window that is gone ends the player by itself.
  plat::DestroyWindow(target);
  // Playing to a destroyed window must end without a Stop; the 1000 ms cover more than two frame
  // periods.
  sad->Play(target, kEmsAnimationPeriodMs);
  plat::Sleep(1000);
  EXPECT_FALSE(sad->IsPlaying());
  sad->Stop();
  (void)plat::UnregisterClass(className);
}

// No fixture is used because each row needs its own device with its own result for the open call.
// A device in use and a lack of memory are told to the user; a missing driver and a bad device
// number stay silent.
TEST(EmsMidiOpen, TellsWhyThereAreNoSounds) {
  struct OpenCase {
    plat::MidiResult result;
    const char* box;  // nullptr: silent
  };
  for (const OpenCase& c : std::vector<OpenCase>{
           {plat::kMidiAllocated, "The MIDI sequencer is reserved for another application.Sounds will not be played."},
           {plat::kMidiNoMemory, "Memory problem. The system cannot open the MIDI component.Sounds will not be played."},
           {plat::kMidiNoDriver, nullptr},
           {plat::kMidiBadDeviceId, nullptr}}) {
    auto recorder = std::make_shared<plat::MidiRecorder>();
    plat::ScopedMidiOutProvider use(recorder);
    recorder->SetOpenResult(c.result);
    nuvtest::UiDriver ui;
    // The answer is queued beforehand, since the box opens and is answered inside OpenMidiOut.
    if (c.box != nullptr) ui.AnswerNextMessageBox(plat::ui::IDOK);
    EXPECT_EQ(OpenMidiOut(nullptr), nullptr);
    ASSERT_EQ(ui.MessageBoxes().size(), c.box != nullptr ? 1u : 0u) << c.result;
    if (c.box != nullptr) {
      EXPECT_EQ(ui.MessageBoxes()[0].text, c.box);
      // The low four bits hold the choice of buttons; icon and other flags are left out of the
      // comparison.
      EXPECT_EQ(ui.MessageBoxes()[0].style & 0xF, plat::ui::MB_OK);
    }
  }
  // The other side: a device that opens gives a handle and can be closed again.
  auto recorder = std::make_shared<plat::MidiRecorder>();
  plat::ScopedMidiOutProvider use(recorder);
  const plat::MidiOutHandle handle = OpenMidiOut(nullptr);
  ASSERT_NE(handle, nullptr);
  EXPECT_TRUE(CloseMidiOut(handle));
}

}  // namespace
}  // namespace dravinsel
