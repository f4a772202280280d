#pragma once
// CDropEdit: the message editor's edit control with text drops at the
// mouse. Its drop target (CTextDropTarget) puts dropped text in at the
// character under the mouse, the caret following the mouse during the
// drag; a drag that leaves (Escape included) gives the selection back.
// The target is registered only when the holder asks (RegisterDropTarget);
// the destructor revokes it before the edit goes.
//
// The selection calls serve the drag and the field insertion alike:
// SaveSelection keeps the current selection, RestoreSelection puts it back
// only when one was kept (start and end not -1), ReplaceSelection replaces
// the selection as one undoable change.
#include <string_view>

#include "phonemanager/data/exchangeui/TextDropTarget.h"
#include "platform/ui/Edit.h"

namespace dravinsel {

class CDropEdit : public plat::ui::Edit {
 public:
  CDropEdit() = default;
  ~CDropEdit() override;

  void SaveSelection();
  void RestoreSelection();
  // Selects the empty range at the character under the mouse.
  void MoveCaretToCursor();
  // Moves the caret to the character under the mouse.
  void ShowDropCaret();
  virtual void ReplaceSelection(std::string_view text);

  // The character under the mouse (EM_CHARFROMPOS at the cursor; a point
  // before the text counts as 0).
  [[nodiscard]] int CharUnderCursor() const;
  [[nodiscard]] int savedStart() const { return savedStart_; }
  [[nodiscard]] int savedEnd() const { return savedEnd_; }

 protected:
  bool RegisterTextDropTarget() { return dropTarget_.Register(*this); }
  void RevokeTextDropTarget() { dropTarget_.Revoke(); }
  [[nodiscard]] bool IsDropTargetRegistered() const { return dropTarget_.RegisteredWindow() != nullptr; }

 private:
  CTextDropTarget dropTarget_;
  int savedStart_ = -1;
  int savedEnd_ = -1;
};

}  // namespace dravinsel
