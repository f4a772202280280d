#pragma once
// A MIDI provider that plays nothing and records everything (for tests):
// each short message, reset and close with the platform tick it came at, so
// that a test on virtual time reads what a player sent and when.
//
//   auto recorder = std::make_shared<plat::MidiRecorder>();
//   plat::ScopedMidiOutProvider use(recorder);
//   ... play ...
//   for (const plat::MidiEvent& e : recorder->Events()) ...
//
// Faults are scripted: the result of the next opens, how many closes fail
// before one succeeds (or that every close fails), and after how many short
// messages the sends start failing.
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/sound/MidiOut.h"

namespace plat {

struct MidiEvent {
  enum class Kind { Short, Reset, Close };
  Kind kind = Kind::Short;
  std::uint64_t tick = 0;      // TickCount64() when it arrived
  std::uint32_t message = 0;   // Short: the packed message
  MidiResult result = kMidiOk; // what the call answered

  [[nodiscard]] std::uint8_t status() const { return static_cast<std::uint8_t>(message & 0xFF); }
  [[nodiscard]] std::uint8_t data1() const { return static_cast<std::uint8_t>((message >> 8) & 0xFF); }
  [[nodiscard]] std::uint8_t data2() const { return static_cast<std::uint8_t>((message >> 16) & 0xFF); }
};

class MidiRecorder final : public MidiOutProvider, public std::enable_shared_from_this<MidiRecorder> {
 public:
  static constexpr int kAlways = -1;

  MidiResult Open(std::uint32_t deviceId, std::unique_ptr<MidiOutDevice>& device) override;

  // What opens answer from now on (kMidiOk by default).
  void SetOpenResult(MidiResult result);
  // The next `count` closes answer kMidiStillPlaying (kAlways: every one).
  void FailCloses(int count);
  // Sends succeed `count` more times, then answer kMidiError.
  void FailSendsAfter(int count);

  [[nodiscard]] std::vector<MidiEvent> Events() const;
  // Only the short messages that were accepted.
  [[nodiscard]] std::vector<MidiEvent> ShortMessages() const;
  [[nodiscard]] int OpenCount() const;
  void Clear();

 private:
  class Device;
  MidiResult Record(MidiEvent::Kind kind, std::uint32_t message);

  mutable std::mutex lock_;
  std::vector<MidiEvent> events_;
  MidiResult openResult_ = kMidiOk;
  int closeFailures_ = 0;
  int sendsLeft_ = kAlways;
  int opens_ = 0;
};

// Installs a provider for a scope and puts the previous one back.
class ScopedMidiOutProvider {
 public:
  explicit ScopedMidiOutProvider(std::shared_ptr<MidiOutProvider> provider)
      : previous_(SetMidiOutProvider(std::move(provider))) {}
  ~ScopedMidiOutProvider() { SetMidiOutProvider(std::move(previous_)); }
  ScopedMidiOutProvider(const ScopedMidiOutProvider&) = delete;
  ScopedMidiOutProvider& operator=(const ScopedMidiOutProvider&) = delete;

 private:
  std::shared_ptr<MidiOutProvider> previous_;
};

}  // namespace plat
