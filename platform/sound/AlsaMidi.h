#pragma once
// The machine's MIDI output where the ALSA sequencer is there: the program
// becomes a sequencer client with one output port, connected to the first
// synthesizer (or other MIDI port that takes events, "Midi Through"
// excepted) of another client, or to the port NUV_MIDI_PORT names as
// "client:port". Short messages go out at once, without queueing.
//
// Failure modes: no sequencer, or nothing to connect to, answers
// kMidiNoDriver ("no MIDI device"); a sequencer that is busy, kMidiAllocated;
// short of memory, kMidiNoMemory; anything else, kMidiError.
#include <memory>

#include "platform/sound/MidiOut.h"

namespace plat {

// Null when this build has no ALSA.
[[nodiscard]] std::shared_ptr<MidiOutProvider> MakeAlsaMidiProvider();

}  // namespace plat
