#pragma once
// CEMSPageMain: the EMS composer's message page (dialog 259): the text
// with media tags in the message editor (EMS mode), the part count of the
// EMS, the illustrations (pictures and animations) and sounds of the
// libraries with their Add buttons, the picture area showing or running
// the selected illustration, "Mute", Preview (the modal EMS viewer), and
// the SMS composer's recipients, class, disposition and insertion field.
//
// A text change that needs UCS-2 puts the last accepted text back; the
// part count is what the codec encodes the text into (0 for an empty text
// or one that does not encode), and Preview is enabled while there is
// text. Add, or a double click in a list, puts the selected medium's tag
// ("<I>name<!I>", "<A>name<!A>", "<S>name<!S>") in place of the editor's
// selection, as one undoable change. Selecting a sound plays it unless
// Mute is checked; without a MIDI output Mute is checked and disabled.
//
// While the page exists its editor is the program's drop target (in place
// of the main window's, through the services' holder); message 714 when
// that cannot be.
#include <memory>
#include <string>

#include "phonemanager/ui/ems/EMSMediaList.h"
#include "phonemanager/ui/ems/EMSPreviewStatic.h"
#include "phonemanager/ui/messages/MessagePageMain.h"

namespace dravinsel {

class CEMSAnimation;
class CEMSMelody;
class CEMSSendProp;

inline constexpr char kEmsDropTargetFailed[] = "Editor\xE2\x80\x99s drag and drop configuration failed. Drag and drop impossible";

class CEMSPageMain : public CMessagePageMain, public IEMSMediaListOwner {
 public:
  explicit CEMSPageMain(CEMSSendProp& sheet);
  ~CEMSPageMain() override;

  void Recount() override;
  bool OnSetActive() override;
  bool OnApply() override;
  [[nodiscard]] int GetPartCount() const { return parts_; }

  // IEMSMediaListOwner
  void OnIllustrationSelected(int index) override;
  void OnSoundSelected(int index) override;

 protected:
  bool OnInitDialog() override;
  bool DispositionMultiPart() const override { return true; }
  bool RefusesOk() const override;

 private:
  void AddTag(CEMSMediaList& list, int id);
  void OnMute();
  void OnPreview();
  void StopMedia();
  void UpdateAddButtons();
  [[nodiscard]] CEMSMediaList& Illustrations();
  [[nodiscard]] CEMSMediaList& Sounds();

  CEMSSendProp& emsSheet_;
  CEMSPreviewStatic picture_;
  CEMSAnimation* animation_ = nullptr;
  CEMSMelody* melody_ = nullptr;
  std::string lastAccepted_;
  int parts_ = 0;
  bool dropTargetTaken_ = false;
};

}  // namespace dravinsel
