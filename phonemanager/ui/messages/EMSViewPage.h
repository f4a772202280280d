#pragma once
// CEMSViewPage: one screen of an EMS as the viewer draws it - pictures,
// animation frames, melody icons and text lines, top down, each centred,
// 3 pixels apart.
//
// Animations: each animation element has a record with a running id; a
// second element of the page naming the same animation shares the first
// one's state, so both always show the same frame. Tick moves every record
// with a state of its own one frame on (after the last frame, the first).
// Melodies: each melody element has a record whose click rectangle is where
// its icon was last painted; a click stops every melody of the page and
// plays the one under the point, when the page has a MIDI output.
//
// The page owns none of what it shows: the elements belong to the viewer,
// the media to the main frame's libraries.
#include <memory>
#include <string>
#include <vector>

#include <QImage>

#include "phonemanager/access/text/EmsCodec.h"
#include "phonemanager/ui/messages/EmsMediaLibraries.h"
#include "platform/sound/MidiOut.h"
#include "platform/ui/Font.h"
#include "platform/ui/UiTypes.h"

namespace plat::ui {
class DeviceContext;
}

namespace dravinsel {

class CEMSAnimation;
class CEMSMelody;
class CEMSPicture;

// One display element: the codec's piece and the height it takes.
struct EmsViewElement {
  int kind = EmsTextPiece::kText;
  std::string data;  // the media name, or one line of ANSI text
  int height = 0;
};

class CEMSViewPage {
 public:
  CEMSViewPage(const EmsMediaLibraries& media, const QImage* melodyIcon, const plat::ui::Font* font);
  ~CEMSViewPage();
  CEMSViewPage(const CEMSViewPage&) = delete;
  CEMSViewPage& operator=(const CEMSViewPage&) = delete;

  void AddElement(const EmsViewElement* element);
  // Draws the elements from the top of `area`, centred in its width; what
  // would start below it is not drawn.
  void Paint(plat::ui::DeviceContext& dc, const plat::ui::Rect& area);
  // Moves the animations on; 1 when the page has any animation record.
  int Tick();
  // Stops the page's melodies, then plays the one whose icon holds the
  // point; true when one was under it.
  bool OnClick(plat::ui::Point point);
  void StopSounds();

  [[nodiscard]] const std::vector<const EmsViewElement*>& elements() const { return elements_; }
  // The frame element `index` shows now (null for an element that is not
  // an animation with a record).
  [[nodiscard]] const CEMSPicture* FrameOf(std::size_t index) const;
  // The melody an element plays (null when it is none), and where its icon is.
  [[nodiscard]] CEMSMelody* MelodyOf(std::size_t index) const;
  [[nodiscard]] plat::ui::Rect ClickRectOf(std::size_t index) const;

 private:
  struct AnimationState {
    const CEMSAnimation* animation = nullptr;
    int frame = 0;
  };
  struct AnimationRecord {
    int id = 0;
    std::size_t element = 0;
    std::shared_ptr<AnimationState> state;
    bool ownState = true;
  };
  struct MelodyRecord {
    int id = 0;
    std::size_t element = 0;
    CEMSMelody* melody = nullptr;
    plat::ui::Rect click;
  };

  EmsMediaLibraries media_;
  const QImage* melodyIcon_;
  const plat::ui::Font* font_;
  std::vector<const EmsViewElement*> elements_;
  std::vector<AnimationRecord> animations_;
  std::vector<MelodyRecord> melodies_;
};

}  // namespace dravinsel
