/*
 * Prepares the EMS media at start-up and turns decoded message objects into tagged text. The
 * folder paths come from the current user's registry key, the three lists are filled from them,
 * and the MIDI output is opened last. The formatter relies on lists filled beforehand, because it
 * has only the number of a predefined sound or animation and takes the name from the lists.
 */
#include "phonemanager/ui/ems/EMSLibrary.h"

#include "phonemanager/access/text/EmsCodec.h"
#include "phonemanager/ui/ems/EMSAnimationList.h"
#include "phonemanager/ui/ems/EMSMelodyList.h"
#include "phonemanager/ui/ems/EMSPictureList.h"
#include "phonemanager/ui/ems/MidiOutput.h"
#include "platform/registry/RegKey.h"
#include "platform/resources/ResourceTable.h"
#include "platform/text/AnsiLimits.h"

namespace dravinsel {

namespace {

constexpr const char* kEmsPathKey = "Software\\NUV\\Dravinsel\\Path";
constexpr std::size_t kEmsTagLimit = 319;
constexpr std::size_t kEmsTextLimit = 320;

std::filesystem::path EmsFolderSetting(const plat::RegKey& key, const char* value, const char* fallback) {
  // An empty value counts as missing, so either case gives the fallback folder.
  const std::string folder = key.GetString(value);
  return folder.empty() ? std::filesystem::path(fallback) : std::filesystem::path(folder);
}

std::string EmsTag(char letter, std::string_view name) {
  const std::string open = std::string("<") + letter + ">";
  const std::string close = std::string("<!") + letter + ">";
  // The opening tag takes 3 characters and the closing tag 4, so the name may keep 319 - 7 = 312
  // of its own.
  return open + plat::CutAnsiChars(name, kEmsTagLimit - open.size() - close.size()) + close;
}

}  // namespace

EmsMediaFolders ReadEmsMediaFolders() {
  const plat::RegKey key = plat::RegKey::Open(plat::HKeyCurrentUser, kEmsPathKey);
  return {EmsFolderSetting(key, "Image", "res/image"), EmsFolderSetting(key, "Animations", "res/animation"),
          EmsFolderSetting(key, "Sound", "res/sons")};
}

plat::MidiOutHandle InitEMSLibrary(CEMSPictureList& pictures, CEMSAnimationList& animations,
                                   CEMSMelodyList& melodies, plat::ui::Window* window) {
  const EmsMediaFolders folders = ReadEmsMediaFolders();
  (void)pictures.LoadFolder(folders.pictures, "");
  (void)animations.LoadFolder(folders.animations, "");
  (void)melodies.LoadFolder(folders.sounds, "");
  return OpenMidiOut(window);
}

void FormatEMSElementsAsText(const EmsObjectList& elements, const CEMSAnimationList& animations,
                             const CEMSPictureList&, const CEMSMelodyList& melodies, std::string& out,
                             bool& noObject, std::size_t& length) {
  // Only a predefined element found in its list clears this flag; text runs and the placeholder
  // for other elements leave it true.
  noObject = true;
  out.clear();
  for (const EmsObject& element : elements) {
    const bool predefined = element.type == ems::kPredefinedSound || element.type == ems::kPredefinedAnimation;
    if (predefined) {
      // The number is the second byte, so shorter data is passed over before that byte is read.
      if (element.data.size() < 2) continue;
      const int number = element.data[1];
      const bool sound = element.type == ems::kPredefinedSound;
      // Only the list that fits the type is searched and the other pointer stays null, so past the
      // check below the pointer used for the name is set.
      const CEMSMelody* melody = sound ? melodies.FindByPredefinedNumber(number) : nullptr;
      const CEMSAnimation* animation = sound ? nullptr : animations.FindByPredefinedNumber(number);
      if (melody == nullptr && animation == nullptr) continue;  // not in the library: nothing
      out += EmsTag(sound ? 'S' : 'A', sound ? melody->GetName() : animation->GetName());
      noObject = false;
    } else if (element.type == ems::kTextRun) {
      out += plat::CutAnsiChars(EmsTextRunToAnsi(element), kEmsTextLimit);
    } else if (element.type != ems::kUnknownElement) {
      // An undecoded element (type 26) shows nothing, and the text around it stays.
      out += plat::LoadResourceString(729).value_or("<Unknown EMS>");
    }
  }
  length = out.size();
}

}  // namespace dravinsel
