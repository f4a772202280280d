#pragma once
// The phone manager's one MIDI output, opened when the main frame is built
// and closed when it goes; every tune plays through it.
//
// OpenMidiOut opens the system's default MIDI output. When the device is
// taken by another program, or memory runs short, it tells the user in a box
// owned by `owner` that sounds will not be played; other failures (such as a
// machine without MIDI) say nothing. Either way it answers no handle, and the
// callers treat sounds as unavailable.
//
// CloseMidiOut silences the output (reset), then closes it, trying again at
// most kMidiCloseTries times 50 ms apart while the close is refused; it then
// gives up and traces the failure to `log` (when given) rather than hang the
// program's exit.
#include <cstdint>

#include "platform/sound/MidiOut.h"

namespace nuvgprs {
class CLogClient;
}
namespace plat::ui {
class Window;
}

namespace dravinsel {

inline constexpr int kMidiCloseTries = 10;
inline constexpr std::uint32_t kMidiCloseRetryMs = 50;

[[nodiscard]] plat::MidiOutHandle OpenMidiOut(plat::ui::Window* owner);
// True when the output was closed (or there was none).
bool CloseMidiOut(plat::MidiOutHandle handle, nuvgprs::CLogClient* log = nullptr);

}  // namespace dravinsel
