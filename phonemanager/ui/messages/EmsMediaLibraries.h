#pragma once
// The main frame's EMS media as a composer or viewer borrows them (the
// frame owns them for the program's life); any may be null, and a null
// MIDI output means no sound.
#include "platform/sound/MidiOut.h"

namespace dravinsel {

class CEMSAnimationList;
class CEMSMelodyList;
class CEMSPictureList;

struct EmsMediaLibraries {
  const CEMSAnimationList* animations = nullptr;
  const CEMSPictureList* pictures = nullptr;
  const CEMSMelodyList* melodies = nullptr;
  plat::MidiOutHandle midiOut = nullptr;
};

}  // namespace dravinsel
