#pragma once
// The EMS media libraries as the program starts them, and a received EMS
// message turned back into the tagged text the program works with.
//
// InitEMSLibrary fills the picture, animation and melody libraries (in that
// order, each from its folder with an empty prefix) and then opens the MIDI
// output (MidiOutput.h), whose handle it answers (null: no sounds). The
// folders are the values "Image", "Animations" and "Sound" of the program's
// section "Path", or "res/image", "res/animation" and "res/sons" below the
// working folder when a value is missing.
//
// FormatEMSElementsAsText walks the codec's decoded objects in order: text
// runs are appended (at most 320 characters each); a predefined sound or
// animation the libraries hold becomes its tag "<S>name<!S>" or
// "<A>name<!A>" (at most 319 characters, the name cut so that the closing
// tag fits) and clears `noObject`; one they lack adds nothing; an element
// the codec did not decode (type 26) is passed over, so the rest of the
// text survives; every other element shows as "<Unknown EMS>".
#include <cstddef>
#include <filesystem>
#include <string>

#include "phonemanager/access/text/EmsObject.h"
#include "platform/sound/MidiOut.h"

namespace plat::ui {
class Window;
}

namespace dravinsel {

class CEMSAnimationList;
class CEMSMelodyList;
class CEMSPictureList;

struct EmsMediaFolders {
  std::filesystem::path pictures;
  std::filesystem::path animations;
  std::filesystem::path sounds;
};

[[nodiscard]] EmsMediaFolders ReadEmsMediaFolders();

[[nodiscard]] plat::MidiOutHandle InitEMSLibrary(CEMSPictureList& pictures, CEMSAnimationList& animations,
                                                 CEMSMelodyList& melodies, plat::ui::Window* window);

void FormatEMSElementsAsText(const EmsObjectList& elements, const CEMSAnimationList& animations,
                             const CEMSPictureList& pictures, const CEMSMelodyList& melodies, std::string& out,
                             bool& noObject, std::size_t& length);

}  // namespace dravinsel
