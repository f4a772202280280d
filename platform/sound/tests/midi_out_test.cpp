/*
 * Checks the MIDI output calls against a machine without a sequencer and against a MidiRecorder
 * that stands in for the device. A ScopedMidiOutProvider routes opens to the recorder for the
 * length of its scope; the tests then send, reset and close through the handle and compare the
 * results with what the recorder kept. Failures are scripted on the recorder before the call they
 * should affect.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/sound/MidiOut.h"
#include "platform/sound/MidiRecorder.h"
#include "testing/VirtualTime.h"

namespace {

using plat::MidiEvent;

TEST(MidiOut, TheMachineHasNoMidiDevice) {
  if (std::filesystem::exists("/dev/snd/seq")) GTEST_SKIP() << "this machine has a MIDI sequencer";
  // Starts as a non-null dummy so that the null check below proves a failed open clears the
  // handle.
  plat::MidiOutHandle handle = reinterpret_cast<plat::MidiOutHandle>(1);
  EXPECT_EQ(plat::MidiOutOpen(&handle), plat::kMidiNoDriver);
  EXPECT_EQ(handle, nullptr);
  EXPECT_EQ(plat::MidiOutShortMessage(handle, 0x90), plat::kMidiInvalidHandle);
  EXPECT_EQ(plat::MidiOutClose(handle), plat::kMidiInvalidHandle);
  // A null out pointer is reported as a bad parameter even with no driver, so the argument check
  // comes first.
  EXPECT_EQ(plat::MidiOutOpen(nullptr), plat::kMidiInvalidParameter);
}

TEST(MidiOut, OpenFailuresGiveNoHandle) {
  for (const plat::MidiResult failure : {plat::kMidiAllocated, plat::kMidiNoMemory, plat::kMidiBadDeviceId}) {
    auto recorder = std::make_shared<plat::MidiRecorder>();
    plat::ScopedMidiOutProvider use(recorder);
    recorder->SetOpenResult(failure);
    plat::MidiOutHandle handle = nullptr;
    EXPECT_EQ(plat::MidiOutOpen(&handle), failure);
    EXPECT_EQ(handle, nullptr);
    EXPECT_EQ(recorder->OpenCount(), 0);
  }
}

// Runs on virtual time, so a Sleep of 250 moves the tick by exactly 250 and ticks can be compared
// for equality.
class MidiOutRecordingTest : public nuvtest::VirtualTimeTest {
 protected:
  std::shared_ptr<plat::MidiRecorder> recorder_ = std::make_shared<plat::MidiRecorder>();
};

TEST_F(MidiOutRecordingTest, RecordsEachCallWithItsTime) {
  plat::ScopedMidiOutProvider use(recorder_);
  plat::MidiOutHandle handle = nullptr;
  ASSERT_EQ(plat::MidiOutOpen(&handle), plat::kMidiOk);
  ASSERT_NE(handle, nullptr);
  const std::uint64_t start = plat::TickCount64();
  EXPECT_EQ(plat::MidiOutShortMessage(handle, plat::MidiShortMessage(0xC0, 5)), plat::kMidiOk);
  plat::Sleep(250);
  EXPECT_EQ(plat::MidiOutShortMessage(handle, plat::MidiShortMessage(0x90, 60, 64)), plat::kMidiOk);
  EXPECT_EQ(plat::MidiOutReset(handle), plat::kMidiOk);
  EXPECT_EQ(plat::MidiOutClose(handle), plat::kMidiOk);
  // A closed handle is gone: nothing reaches the device any more.
  EXPECT_EQ(plat::MidiOutShortMessage(handle, 0x80), plat::kMidiInvalidHandle);

  const auto events = recorder_->Events();
  // Two messages, the reset and the close: neither the open nor the send on the closed handle
  // leaves an event.
  ASSERT_EQ(events.size(), 4u);
  EXPECT_EQ(events[0].status(), 0xC0);
  EXPECT_EQ(events[0].data1(), 5);
  EXPECT_EQ(events[0].tick, start);
  // The status is in the low byte, then the data bytes: 0x90, 60 (0x3C) and 64 (0x40) pack to
  // 0x403C90.
  EXPECT_EQ(events[1].message, 0x403C90u);
  EXPECT_EQ(events[1].tick, start + 250);
  EXPECT_EQ(events[2].kind, MidiEvent::Kind::Reset);
  EXPECT_EQ(events[3].kind, MidiEvent::Kind::Close);
}

TEST_F(MidiOutRecordingTest, AFailedCloseKeepsTheHandle) {
  plat::ScopedMidiOutProvider use(recorder_);
  plat::MidiOutHandle handle = nullptr;
  ASSERT_EQ(plat::MidiOutOpen(&handle), plat::kMidiOk);
  // Two closes fail and the third succeeds; the send in between shows the handle stays usable
  // after a refused close.
  recorder_->FailCloses(2);
  EXPECT_EQ(plat::MidiOutClose(handle), plat::kMidiStillPlaying);
  EXPECT_EQ(plat::MidiOutClose(handle), plat::kMidiStillPlaying);
  EXPECT_EQ(plat::MidiOutShortMessage(handle, 0x90), plat::kMidiOk);
  EXPECT_EQ(plat::MidiOutClose(handle), plat::kMidiOk);
  EXPECT_EQ(plat::MidiOutClose(handle), plat::kMidiInvalidHandle);
}

TEST_F(MidiOutRecordingTest, SendsFailWhenScripted) {
  plat::ScopedMidiOutProvider use(recorder_);
  plat::MidiOutHandle handle = nullptr;
  ASSERT_EQ(plat::MidiOutOpen(&handle), plat::kMidiOk);
  recorder_->FailSendsAfter(1);
  EXPECT_EQ(plat::MidiOutShortMessage(handle, 0x90), plat::kMidiOk);
  EXPECT_EQ(plat::MidiOutShortMessage(handle, 0x80), plat::kMidiError);
  // Only the accepted send is recorded, not the refused one.
  EXPECT_EQ(recorder_->ShortMessages().size(), 1u);
  EXPECT_EQ(plat::MidiOutClose(handle), plat::kMidiOk);
}

TEST(MidiOut, AHandleOutlivesItsProviderSwap) {
  auto recorder = std::make_shared<plat::MidiRecorder>();
  plat::MidiOutHandle handle = nullptr;
  {
    plat::ScopedMidiOutProvider use(recorder);
    ASSERT_EQ(plat::MidiOutOpen(&handle), plat::kMidiOk);
  }
  plat::MidiOutHandle other = nullptr;
  // With the scope over, a new open no longer finds the recorder, yet the old handle still sends
  // to it and closes.
  EXPECT_EQ(plat::MidiOutOpen(&other), plat::kMidiNoDriver);
  EXPECT_EQ(plat::MidiOutShortMessage(handle, 0x90), plat::kMidiOk);
  EXPECT_EQ(plat::MidiOutClose(handle), plat::kMidiOk);
  EXPECT_EQ(recorder->ShortMessages().size(), 1u);
}

}  // namespace
