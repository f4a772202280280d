/*
 * Turns menu choices in a composer's text editor into edit operations. The constructor registers
 * the menu template and ties each command id to its action. A right click or the context-menu key
 * builds a fresh popup, greys it from the current selection and clipboard, and tracks it with the
 * editor as owner, so the choice comes back through the message map. Drop-target handling depends
 * on the EMS flag, which must be set before registering and kept until the target is revoked.
 */
#include "phonemanager/ui/messages/MessageEdit.h"

#include <QCursor>

#include <algorithm>

#include "platform/text/Format.h"
#include "platform/ui/Clipboard.h"
#include "platform/ui/DataObject.h"
#include "platform/ui/MenuTemplates.h"

namespace dravinsel {
namespace {

using namespace plat::ui;

// "Select all" selects up to this character: more than any message holds.
constexpr int kMessageEditSelectAllEnd = 65535;

}  // namespace

void RegisterMessageEditMenu() {
  static const MenuTemplateRegistration editMenu(MenuTemplate{
      kMessageEditMenu,
      {MenuTemplateItem{"Edit",
                        0,
                        0,
                        {{"&Insert fields...", kMessageEditInsertFields, 0, {}},
                         {"", 0, MF_SEPARATOR, {}},
                         {"Undo", kMessageEditUndo, 0, {}},
                         {"", 0, MF_SEPARATOR, {}},
                         {"Cut", kMessageEditCut, 0, {}},
                         {"Copy", kMessageEditCopy, 0, {}},
                         {"Paste", kMessageEditPaste, 0, {}},
                         {"Delete", kMessageEditDelete, 0, {}},
                         {"", 0, MF_SEPARATOR, {}},
                         {"Select all", kMessageEditSelectAll, 0, {}}}}}});
}

std::string InsertedFieldText(const std::string& text, int kind) {
  // With "Name", the calculated kind gives "[Name]"; the text and list-value kinds leave "Name" as
  // it is.
  return kind == kFieldKindCalculated ? plat::Format("[%s]", text) : text;
}

bool InsertChosenField(Edit& target, const std::function<bool(std::string&, int&)>& choose) {
  int start = 0;
  int end = 0;
  target.GetSel(start, end);
  std::string text;
  int kind = kFieldKindText;
  const bool chosen = choose && choose(text, kind);
  // The selection is put back even when nothing was chosen, so cancelling leaves the user's marked
  // text as it was.
  target.SetSel(start, end, true);
  const bool inserted = chosen && !text.empty();
  if (inserted) target.ReplaceSel(InsertedFieldText(text, kind), true);
  target.SetFocus();
  return inserted;
}

CMessageEdit::CMessageEdit() {
  RegisterMessageEditMenu();
  messageMap().OnMessage(plat::WM_RBUTTONDOWN, [this](plat::WParam, plat::LParam) -> plat::LResult {
    ShowContextMenu();
    return 0;
  });
  messageMap().OnMessage(plat::WM_KEYDOWN, [this](plat::WParam key, plat::LParam) -> plat::LResult {
    if (key == VK_APPS) ShowContextMenu();
    return 0;
  });
  messageMap().OnCommand(kMessageEditInsertFields, [this] { OnInsertFields(); });
  messageMap().OnCommand(kMessageEditUndo, [this] { (void)Undo(); });
  messageMap().OnCommand(kMessageEditCut, [this] { Cut(); });
  messageMap().OnCommand(kMessageEditCopy, [this] { Copy(); });
  messageMap().OnCommand(kMessageEditPaste, [this] { Paste(); });
  messageMap().OnCommand(kMessageEditDelete, [this] { Clear(); });
  messageMap().OnCommand(kMessageEditSelectAll, [this] {
    // The larger position goes first, so the selection runs backwards from past the text's end to
    // 0.
    SetSel(kMessageEditSelectAllEnd, 0, true);
    ScrollCaret();
  });
}

CMessageEdit::~CMessageEdit() { RevokeDropTarget(); }

void CMessageEdit::OnAttached() {
  CDropEdit::OnAttached();
  ReportContextMenuInput(true);
}

bool CMessageEdit::RegisterDropTarget(IMainDropTargetHolder* mainTarget) {
  if (!emsMode_) return true;
  mainTarget_ = mainTarget;
  if (mainTarget_ != nullptr) mainTarget_->RevokeMainDropTarget();
  return RegisterTextDropTarget();
}

void CMessageEdit::RevokeDropTarget() {
  // The registration test makes a second call harmless, so the destructor may follow an explicit
  // revoke. Since the destructor can call into mainTarget_, that object must outlive a registered
  // editor.
  if (!emsMode_ || !IsDropTargetRegistered()) return;
  RevokeTextDropTarget();
  if (mainTarget_ != nullptr) (void)mainTarget_->RegisterMainDropTarget();
  mainTarget_ = nullptr;
}

void CMessageEdit::GreyMenuItems(Menu& popup) const {
  int start = 0;
  int end = 0;
  GetSel(start, end);
  const bool empty = start == end;
  const auto grey = [&popup](unsigned id, bool off) {
    (void)popup.EnableMenuItem(id, MF_BYCOMMAND | (off ? MF_GRAYED : MF_ENABLED));
  };
  grey(kMessageEditUndo, !CanUndo());
  grey(kMessageEditCut, empty);
  grey(kMessageEditCopy, empty);
  grey(kMessageEditDelete, empty);
  grey(kMessageEditPaste, !IsClipboardFormatAvailable(CF_TEXT));
  // An empty text counts as fully selected too: 0 - 0 equals its length 0.
  grey(kMessageEditSelectAll, end - start == GetTextLength());
}

void CMessageEdit::ShowContextMenu() {
  if (widget() == nullptr) return;
  const Rect rect = GetWindowRect();
  const QPoint cursor = QCursor::pos();
  // The right edge is exclusive: with left 100 and right 300, a cursor at 350 gives 299. The inner
  // max keeps the upper bound from falling below the lower one for an empty rectangle, which
  // std::clamp does not allow.
  const int x = std::clamp(cursor.x(), rect.left, std::max(rect.left, rect.right - 1));
  const int y = std::clamp(cursor.y(), rect.top, std::max(rect.top, rect.bottom - 1));
  Menu loaded;
  if (!loaded.LoadMenu(kMessageEditMenu) || loaded.GetSubMenu(0) == nullptr) return;
  // The popup is copied into a member so that it outlives `loaded`. Each opening replaces the
  // previous copy, so a pointer from contextMenu() is good until the next one.
  menu_ = std::make_unique<Menu>();
  menu_->CopyFrom(*loaded.GetSubMenu(0));
  GreyMenuItems(*menu_);
  (void)menu_->TrackPopupMenu(TPM_LEFTALIGN | TPM_RIGHTBUTTON, x, y, this);
}

void CMessageEdit::OnInsertFields() {
  if (ownerPage_ == nullptr) return;
  // A page without a target gives null, and the field then goes into this editor.
  Edit* target = ownerPage_->InsertionTarget(emsMode_);
  (void)InsertChosenField(target != nullptr ? *target : *this, [this](std::string& text, int& kind) {
    return ownerPage_->ChooseInsertionField(text, kind);
  });
}

}  // namespace dravinsel
