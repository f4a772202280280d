/*
 * Turns the platform's drag events on a surface into calls on a COM-style drop target: enter,
 * over, then leave or drop. m_bEntered records that the target has been entered and is still owed
 * a leave or a drop, and m_pData holds the dragged file list for that time. Events arrive only
 * after Attach has registered the surface.
 */
#include "kvshx/shell/view/ViewDropTarget.h"

#include <utility>

#include "platform/messages/WindowState.h"
#include "platform/shell/FileListData.h"
#include "platform/ui/Window.h"

namespace kvshx {

CViewDropTarget::CViewDropTarget(plat::WindowHandle root, plat::ComPtr<plat::IDropTarget> target)
    : m_hRoot(root), m_pTarget(std::move(target)) {}

CViewDropTarget::~CViewDropTarget() {
  if (m_bEntered && m_pTarget) (void)m_pTarget->DragLeave();
  // Members are destroyed after this body, so Revoke still finds m_pWindow alive.
  Revoke();
}

bool CViewDropTarget::Attach(QWidget* surface) {
  if (surface == nullptr || !m_pTarget) return false;
  m_pWindow = std::make_unique<plat::ui::Window>(surface);
  return Register(*m_pWindow);
}

plat::POINTL CViewDropTarget::ScreenPointOf(plat::ui::Point point) const {
  plat::WindowRect rect;
  // Without a rectangle the point passes through unchanged; with the root at 200, 100 the point
  // 15, 30 becomes 215, 130.
  if (!plat::GetWindowRect(m_hRoot, rect)) rect = {};
  return {rect.left + point.x, rect.top + point.y};
}

plat::ui::DropEffect CViewDropTarget::OnDragEnter(plat::ui::Window*, const plat::ui::DataObject& data,
                                                  std::uint32_t keys, plat::ui::Point point) {
  if (!m_pTarget) return plat::ui::DROPEFFECT_NONE;
  if (m_bEntered) (void)m_pTarget->DragLeave();
  const std::optional<plat::ui::DataBlock> block = data.GetData(plat::ui::CF_HDROP);
  m_pData = plat::MakeFileListDataObject(block ? *block : plat::ui::DataBlock{});
  std::uint32_t effect = plat::DROPEFFECT_COPY;
  // Set before the target answers, so that a refused enter is still followed by its leave.
  m_bEntered = true;
  if (plat::Failed(m_pTarget->DragEnter(m_pData.Get(), keys, ScreenPointOf(point), &effect)) ||
      effect == plat::DROPEFFECT_NONE)
    return plat::ui::DROPEFFECT_NONE;
  // The target may have overwritten effect, so copy is offered again before the drag-over call at
  // the same point.
  effect = plat::DROPEFFECT_COPY;
  if (plat::Failed(m_pTarget->DragOver(keys, ScreenPointOf(point), &effect))) return plat::ui::DROPEFFECT_NONE;
  return effect;
}

plat::ui::DropEffect CViewDropTarget::OnDragOver(plat::ui::Window*, const plat::ui::DataObject&, std::uint32_t keys,
                                                 plat::ui::Point point) {
  if (!m_pTarget || !m_bEntered) return plat::ui::DROPEFFECT_NONE;
  std::uint32_t effect = plat::DROPEFFECT_COPY;
  if (plat::Failed(m_pTarget->DragOver(keys, ScreenPointOf(point), &effect))) return plat::ui::DROPEFFECT_NONE;
  return effect;
}

void CViewDropTarget::OnDragLeave(plat::ui::Window*) {
  if (m_pTarget && m_bEntered) (void)m_pTarget->DragLeave();
  m_bEntered = false;
  m_pData.Reset();
}

plat::ui::DropEffect CViewDropTarget::OnDropEx(plat::ui::Window* window, const plat::ui::DataObject& data,
                                               plat::ui::DropEffect, plat::ui::DropEffect allowed,
                                               plat::ui::Point point) {
  if (!m_pTarget) return plat::ui::DROPEFFECT_NONE;
  // A drop without an earlier enter gets one first; if that is refused, the leave closes it. An
  // accepted drop ends the drag itself, so no leave follows.
  if (!m_bEntered && OnDragEnter(window, data, 0, point) == plat::ui::DROPEFFECT_NONE) {
    OnDragLeave(window);
    return plat::ui::DROPEFFECT_NONE;
  }
  std::uint32_t effect = allowed;
  const plat::HRESULT hr = m_pTarget->Drop(m_pData.Get(), 0, ScreenPointOf(point), &effect);
  m_bEntered = false;
  m_pData.Reset();
  return plat::Succeeded(hr) ? effect : plat::ui::DROPEFFECT_NONE;
}

}  // namespace kvshx
