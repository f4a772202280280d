#pragma once
// CTextDropTarget: the drop target of a message text editor. Dropped plain
// text goes in at the character under the mouse, replacing the selection,
// as one change the editor can undo. While a drag is inside, the caret
// follows the mouse; leaving puts the selection back as it was. In the
// border band of the editor the drag scrolls it a line at a time.
// Ctrl held copies, otherwise the drag moves.
#include "platform/ui/DropTarget.h"
#include "platform/ui/Edit.h"

namespace dravinsel {

class CTextDropTarget : public plat::ui::DropTarget {
 public:
  // Remembers the editor and registers its window.
  bool Register(plat::ui::Edit& editor);

  plat::ui::DropEffect OnDragEnter(plat::ui::Window* window, const plat::ui::DataObject& data, std::uint32_t keys,
                                   plat::ui::Point point) override;
  plat::ui::DropEffect OnDragOver(plat::ui::Window* window, const plat::ui::DataObject& data, std::uint32_t keys,
                                  plat::ui::Point point) override;
  void OnDragLeave(plat::ui::Window* window) override;
  bool OnDrop(plat::ui::Window* window, const plat::ui::DataObject& data, plat::ui::DropEffect effect,
              plat::ui::Point point) override;
  plat::ui::DropEffect OnDragScroll(plat::ui::Window* window, std::uint32_t keys, plat::ui::Point point) override;

 private:
  [[nodiscard]] static plat::ui::DropEffect EffectOf(std::uint32_t keys);
  plat::ui::Edit* editor_ = nullptr;
  bool inside_ = false;
  int savedStart_ = 0;
  int savedEnd_ = 0;
  std::uint32_t lastKeys_ = 0;
};

}  // namespace dravinsel
