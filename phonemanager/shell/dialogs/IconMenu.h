#pragma once
// A popup menu whose items draw themselves with a small picture of an image
// list beside their text (CIconMenu): SetItemIcon makes an item owner-drawn
// with a record of its text, picture and size; MeasureItem and DrawItem
// then give and paint it (selected, greyed, checked and default states; the
// default item in bold). An item left without a record measures 100 x 16 and
// draws nothing.
#include <memory>
#include <string>
#include <vector>

#include "phonemanager/shell/dialogs/PopupMenu.h"
#include "platform/ui/Font.h"
#include "platform/ui/ImageList.h"

namespace plat::ui {
class Window;
}

namespace dravinsel {

class CIconMenu : public CPopupMenu {
 public:
  struct ItemRecord {
    std::string text;
    int image = -1;
    int width = 0;
    int height = 0;
  };

  // `measureWindow`: the window whose font measures the items (the main
  // window); null measures with the default font.
  CIconMenu(unsigned menuId, int position, const nuvedition::CEditionTexts& edition, plat::ui::Window* measureWindow);
  ~CIconMenu() override;

  bool LoadImageList(std::uint32_t bitmapId, int imageWidth, int grow, plat::ui::Color mask);
  bool SetItemIcon(unsigned item, unsigned flags, int image);
  void SetDefaultItemId(unsigned id);
  [[nodiscard]] const plat::ui::ImageList& GetImageList() const { return images_; }
  [[nodiscard]] const ItemRecord* RecordOf(unsigned id) const;

  void MeasureItem(plat::ui::MeasureItemInfo& info) override;
  void DrawItem(const plat::ui::DrawItemInfo& info) override;

 private:
  unsigned defaultId_ = plat::ui::kNoMenuItem;
  bool hasImages_ = false;
  plat::ui::ImageList images_;
  int imageWidth_ = 0;
  plat::ui::Font font_;
  std::vector<std::unique_ptr<ItemRecord>> records_;
};

}  // namespace dravinsel
