#pragma once
// Drops of other programs' files on the view: the surface that shows the
// view's window tree receives the drag (Qt's events through the platform's
// drop target) and hands it to the folder's drop target, with the point in
// the window table's screen coordinates, so that the drop target finds the
// view window under it (the list, the side panel: an import for the view's
// phone; the header and the panes: refused) as it does for any drop.
#include <memory>

#include "platform/com/Unknown.h"
#include "platform/messages/WindowHandle.h"
#include "platform/shell/ShellInterfaces.h"
#include "platform/ui/DropTarget.h"

class QWidget;

namespace plat::ui {
class Window;
}

namespace kvshx {

class CViewDropTarget final : public plat::ui::DropTarget {
 public:
  // `root` is the view window the surface shows.
  CViewDropTarget(plat::WindowHandle root, plat::ComPtr<plat::IDropTarget> target);
  ~CViewDropTarget() override;
  // Makes the surface accept drops; false when it cannot.
  bool Attach(QWidget* surface);

  plat::ui::DropEffect OnDragEnter(plat::ui::Window* window, const plat::ui::DataObject& data, std::uint32_t keys,
                                   plat::ui::Point point) override;
  plat::ui::DropEffect OnDragOver(plat::ui::Window* window, const plat::ui::DataObject& data, std::uint32_t keys,
                                  plat::ui::Point point) override;
  void OnDragLeave(plat::ui::Window* window) override;
  plat::ui::DropEffect OnDropEx(plat::ui::Window* window, const plat::ui::DataObject& data,
                                plat::ui::DropEffect defaultEffect, plat::ui::DropEffect allowed,
                                plat::ui::Point point) override;

  // A point of the surface in the window table's screen coordinates.
  [[nodiscard]] plat::POINTL ScreenPointOf(plat::ui::Point point) const;

 private:
  plat::WindowHandle m_hRoot;
  plat::ComPtr<plat::IDropTarget> m_pTarget;
  plat::ComPtr<plat::IDataObject> m_pData;
  std::unique_ptr<plat::ui::Window> m_pWindow;
  bool m_bEntered = false;
};

}  // namespace kvshx
