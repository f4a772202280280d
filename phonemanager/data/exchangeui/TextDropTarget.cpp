/*
 * Lets text be dragged into an edit control, with the caret following the pointer. OnDragEnter
 * saves the selection and sets inside_, which the later handlers require. The drag then ends
 * either in OnDragLeave, which puts the selection back, or in OnDrop, which inserts the text. The
 * editor is held by plain pointer and must outlive its use here.
 */
#include "phonemanager/data/exchangeui/TextDropTarget.h"

namespace dravinsel {

using plat::ui::DropEffect;

bool CTextDropTarget::Register(plat::ui::Edit& editor) {
  editor_ = &editor;
  return DropTarget::Register(editor);
}

// The Control key turns the default move into a copy.
DropEffect CTextDropTarget::EffectOf(std::uint32_t keys) {
  return (keys & plat::ui::MK_CONTROL) ? plat::ui::DROPEFFECT_COPY : plat::ui::DROPEFFECT_MOVE;
}

DropEffect CTextDropTarget::OnDragEnter(plat::ui::Window*, const plat::ui::DataObject&, std::uint32_t keys,
                                        plat::ui::Point) {
  if (editor_ == nullptr) return plat::ui::DROPEFFECT_NONE;
  inside_ = true;
  lastKeys_ = keys;
  editor_->SetFocus();
  // Saved before OnDragOver starts moving the caret, which would otherwise lose the user's
  // selection.
  editor_->GetSel(savedStart_, savedEnd_);
  return EffectOf(keys);
}

DropEffect CTextDropTarget::OnDragOver(plat::ui::Window*, const plat::ui::DataObject&, std::uint32_t keys,
                                       plat::ui::Point point) {
  if (!inside_ || editor_ == nullptr) return plat::ui::DROPEFFECT_NONE;
  lastKeys_ = keys;
  const int at = editor_->CharFromPos(point);
  editor_->SetSel(at, at, true);
  return EffectOf(keys);
}

void CTextDropTarget::OnDragLeave(plat::ui::Window*) {
  if (!inside_ || editor_ == nullptr) return;
  inside_ = false;
  editor_->SetSel(savedStart_, savedEnd_, true);
}

bool CTextDropTarget::OnDrop(plat::ui::Window*, const plat::ui::DataObject& data, DropEffect, plat::ui::Point point) {
  if (!inside_ || editor_ == nullptr) return false;
  inside_ = false;
  const auto block = data.GetData(plat::ui::CF_TEXT);
  if (!block) return false;
  const int at = editor_->CharFromPos(point);
  // Collapsing the selection to the drop position makes ReplaceSel insert there instead of
  // overwriting selected text.
  editor_->SetSel(at, at, true);
  editor_->ReplaceSel(plat::ui::TextOfBlock(*block));
  return true;
}

DropEffect CTextDropTarget::OnDragScroll(plat::ui::Window*, std::uint32_t keys, plat::ui::Point point) {
  if (!inside_ || editor_ == nullptr) return plat::ui::DROPEFFECT_NONE;
  const plat::ui::Rect client = editor_->GetClientRect();
  const int inset = plat::ui::kDragScrollInset;
  int chars = 0;
  int lines = 0;
  // The edge bands are half-open: with left 0, right 100 and an inset of 10, x = 9 scrolls left,
  // 10 to 89 does not scroll, and 90 scrolls right. A corner scrolls both ways at once.
  if (point.x < client.left + inset) chars = -1;
  else if (point.x >= client.right - inset) chars = 1;
  if (point.y < client.top + inset) lines = -1;
  else if (point.y >= client.bottom - inset) lines = 1;
  if (chars == 0 && lines == 0) return plat::ui::DROPEFFECT_NONE;
  editor_->LineScroll(chars, lines);
  return plat::ui::DROPEFFECT_SCROLL | EffectOf(keys);
}

}  // namespace dravinsel
