/*
 * Answers MIDI calls from scripted results and logs them as events. A device made by Open forwards
 * each message, reset and close to Record, which applies the scripted faults and appends to the
 * log, failed calls included. One mutex covers script, log and open counter, so calls from several
 * threads land in a single order.
 */
#include "platform/sound/MidiRecorder.h"

#include "platform/clock/Clock.h"

namespace plat {

class MidiRecorder::Device final : public MidiOutDevice {
 public:
  explicit Device(std::shared_ptr<MidiRecorder> owner) : owner_(std::move(owner)) {}
  MidiResult ShortMessage(std::uint32_t message) override { return owner_->Record(MidiEvent::Kind::Short, message); }
  MidiResult Reset() override { return owner_->Record(MidiEvent::Kind::Reset, 0); }
  MidiResult Close() override { return owner_->Record(MidiEvent::Kind::Close, 0); }

 private:
  // Shared ownership keeps the recorder alive for as long as an open device may still log to it.
  std::shared_ptr<MidiRecorder> owner_;
};

MidiResult MidiRecorder::Open(std::uint32_t, std::unique_ptr<MidiOutDevice>& device) {
  std::lock_guard guard(lock_);
  if (openResult_ != kMidiOk) return openResult_;
  ++opens_;
  // shared_from_this needs the recorder to be held by a shared_ptr already.
  device = std::make_unique<Device>(shared_from_this());
  return kMidiOk;
}

MidiResult MidiRecorder::Record(MidiEvent::Kind kind, std::uint32_t message) {
  std::lock_guard guard(lock_);
  MidiEvent event{kind, TickCount64(), message, kMidiOk};
  if (kind == MidiEvent::Kind::Short && sendsLeft_ != kAlways) {
    if (sendsLeft_ == 0) {
      event.result = kMidiError;
    } else {
      --sendsLeft_;
    }
  }
  if (kind == MidiEvent::Kind::Close && closeFailures_ != 0) {
    event.result = kMidiStillPlaying;
    // kAlways is negative, so it is never counted down and every close keeps failing.
    if (closeFailures_ > 0) --closeFailures_;
  }
  events_.push_back(event);
  return event.result;
}

void MidiRecorder::SetOpenResult(MidiResult result) {
  std::lock_guard guard(lock_);
  openResult_ = result;
}

void MidiRecorder::FailCloses(int count) {
  std::lock_guard guard(lock_);
  closeFailures_ = count;
}

void MidiRecorder::FailSendsAfter(int count) {
  std::lock_guard guard(lock_);
  sendsLeft_ = count;
}

std::vector<MidiEvent> MidiRecorder::Events() const {
  std::lock_guard guard(lock_);
  return events_;
}

std::vector<MidiEvent> MidiRecorder::ShortMessages() const {
  std::lock_guard guard(lock_);
  std::vector<MidiEvent> out;
  for (const MidiEvent& e : events_) {
    if (e.kind == MidiEvent::Kind::Short && e.result == kMidiOk) out.push_back(e);
  }
  return out;
}

int MidiRecorder::OpenCount() const {
  std::lock_guard guard(lock_);
  return opens_;
}

void MidiRecorder::Clear() {
  std::lock_guard guard(lock_);
  // Only the log goes; the open count and the scripted faults stay.
  events_.clear();
}

}  // namespace plat
