#pragma once
// The owner-drawn list boxes of the EMS composer's media: pictures and
// animations ("Illustrations") with their image above their name, sounds as
// one line of text. Each item keeps its kind as its data (kPicture,
// kAnimation, kSound); the images come from the libraries the page hands
// over, looked up by the item's text.
//
// A left click selects the item under the mouse, gives the list the focus
// and tells the page: its illustration handler for a picture or an
// animation, its sound handler for a sound. A click on no item gets the
// list box's own handling.
#include <string_view>

#include "phonemanager/ui/ems/EMSAnimationList.h"
#include "phonemanager/ui/ems/EMSPictureList.h"
#include "platform/ui/DeviceContext.h"
#include "platform/ui/ListBox.h"

namespace dravinsel {

// The page that owns the lists (the EMS composer's main page).
class IEMSMediaListOwner {
 public:
  virtual void OnIllustrationSelected(int index) = 0;
  virtual void OnSoundSelected(int index) = 0;

 protected:
  ~IEMSMediaListOwner() = default;
};

class CEMSMediaList : public plat::ui::ListBox {
 public:
  static constexpr int kPicture = 1;
  static constexpr int kAnimation = 2;
  static constexpr int kSound = 3;

  void SetLibraries(const CEMSAnimationList* animations, const CEMSPictureList* pictures);
  void SetOwner(IEMSMediaListOwner* owner) { owner_ = owner; }

  // Adds the text with its kind as the item's data; gives the index.
  int AddItem(std::string_view text, int kind);

  // Owner drawing. `state` holds ODS_SELECTED, ODS_FOCUS and ODS_DISABLED.
  [[nodiscard]] int MeasureItem(int index) const;
  void DrawItem(plat::ui::DeviceContext& dc, int index, const plat::ui::Rect& rect, unsigned state) const;
  // The left button pressed on item `index` (-1: on no item); true when
  // the list handled it.
  bool OnLButtonDown(int index);

  // The height of the name text word-wrapped to `width` pixels, and of one line.
  [[nodiscard]] virtual int WrappedTextHeight(std::string_view text, int width) const;
  [[nodiscard]] virtual int LineHeight() const;

 protected:
  void OnAttached() override;

 private:
  // The image of an item: a picture, an animation's first frame, or none.
  [[nodiscard]] const CEMSPicture* ItemPicture(int index) const;

  const CEMSAnimationList* animations_ = nullptr;
  const CEMSPictureList* pictures_ = nullptr;
  IEMSMediaListOwner* owner_ = nullptr;
};

}  // namespace dravinsel
