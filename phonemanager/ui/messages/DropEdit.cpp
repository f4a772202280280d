#include "phonemanager/ui/messages/DropEdit.h"

#include <QCursor>
#include <QWidget>

#include <algorithm>

namespace dravinsel {

CDropEdit::~CDropEdit() { dropTarget_.Revoke(); }

void CDropEdit::SaveSelection() { GetSel(savedStart_, savedEnd_); }

void CDropEdit::RestoreSelection() {
  if (savedStart_ != -1 && savedEnd_ != -1) SetSel(savedStart_, savedEnd_, true);
}

int CDropEdit::CharUnderCursor() const {
  const QWidget* edit = widget();
  if (edit == nullptr) return 0;
  const QPoint at = edit->mapFromGlobal(QCursor::pos());
  return std::max(0, CharFromPos({at.x(), at.y()}));
}

void CDropEdit::MoveCaretToCursor() {
  const int at = CharUnderCursor();
  SetSel(at, at, true);
}

// Qt draws the caret of an edit at its cursor, so the caret follows the
// mouse by moving the cursor; the selection it replaces was saved when the
// drag came in and is put back if the drag leaves.
void CDropEdit::ShowDropCaret() { MoveCaretToCursor(); }

void CDropEdit::ReplaceSelection(std::string_view text) { ReplaceSel(text, true); }

}  // namespace dravinsel
