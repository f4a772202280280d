#pragma once
// MIDI output in the shape the programs were written against (midiOutOpen,
// midiOutShortMsg, midiOutReset, midiOutClose): one opened output is a
// handle, a short message is a status byte and up to two data bytes packed
// into the low three bytes of a 32-bit value (status in the lowest), and every
// call answers a multimedia result number (0 success).
//
// Where the sound goes is the process's MIDI provider. The default one is the
// machine's: this build has no MIDI driver, so opening answers
// kMidiNoDriver ("no MIDI device") and no handle is made, which callers take
// for "sounds unavailable". Tests install a provider of their own
// (MidiRecorder.h records every message with its virtual time).
//
// A handle belongs to whoever opened it; it stays valid until a close
// succeeds, so a close that fails can be tried again. Calls with a null or
// closed handle answer kMidiInvalidHandle. Messages may be sent from any
// thread; the device of one handle sees them one at a time.
#include <cstdint>
#include <memory>

namespace plat {

using MidiResult = std::uint32_t;

// The multimedia result numbers that callers compare against.
inline constexpr MidiResult kMidiOk = 0;
inline constexpr MidiResult kMidiError = 1;           // unspecified failure
inline constexpr MidiResult kMidiBadDeviceId = 2;
inline constexpr MidiResult kMidiAllocated = 4;       // the device is in use by another program
inline constexpr MidiResult kMidiInvalidHandle = 5;
inline constexpr MidiResult kMidiNoDriver = 6;        // no MIDI device on this machine
inline constexpr MidiResult kMidiNoMemory = 7;
inline constexpr MidiResult kMidiInvalidParameter = 11;
inline constexpr MidiResult kMidiStillPlaying = 65;   // close refused while the device is busy

// The device number that asks for the system's default output.
inline constexpr std::uint32_t kMidiMapper = 0xFFFFFFFFu;

// One opened output, as a provider implements it.
class MidiOutDevice {
 public:
  virtual ~MidiOutDevice() = default;
  virtual MidiResult ShortMessage(std::uint32_t message) = 0;
  // Silences every note on every channel.
  virtual MidiResult Reset() = 0;
  // kMidiOk lets the handle go; any other result keeps it open.
  virtual MidiResult Close() = 0;
};

class MidiOutProvider {
 public:
  virtual ~MidiOutProvider() = default;
  // A device for `deviceId` (kMidiMapper: the default output), or a result
  // other than kMidiOk and no device.
  virtual MidiResult Open(std::uint32_t deviceId, std::unique_ptr<MidiOutDevice>& device) = 0;
};

struct MidiOutObject;
using MidiOutHandle = MidiOutObject*;

// Puts `provider` in place of the process's MIDI provider (null: the
// machine's own again) and gives back the one it replaces. Handles already
// open keep their device.
std::shared_ptr<MidiOutProvider> SetMidiOutProvider(std::shared_ptr<MidiOutProvider> provider);

// Opens a MIDI output; `out` is the new handle on kMidiOk and null otherwise.
MidiResult MidiOutOpen(MidiOutHandle* out, std::uint32_t deviceId = kMidiMapper);
MidiResult MidiOutShortMessage(MidiOutHandle handle, std::uint32_t message);
MidiResult MidiOutReset(MidiOutHandle handle);
// On kMidiOk the handle is gone; on any other result it stays usable.
MidiResult MidiOutClose(MidiOutHandle handle);

// A short message from its status and data bytes.
[[nodiscard]] constexpr std::uint32_t MidiShortMessage(std::uint8_t status, std::uint8_t data1 = 0,
                                                       std::uint8_t data2 = 0) {
  return static_cast<std::uint32_t>(status) | (static_cast<std::uint32_t>(data1) << 8) |
         (static_cast<std::uint32_t>(data2) << 16);
}

}  // namespace plat
