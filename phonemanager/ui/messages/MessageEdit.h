#pragma once
// CMessageEdit: the text editor of the SMS and EMS composers. Over
// CDropEdit it adds the context menu (menu 225: insert fields, undo, cut,
// copy, paste, delete, select all), opened by the right button or the
// context-menu key at the mouse, clamped into the editor. Items that would
// do nothing are greyed: Undo with nothing to undo, Cut, Copy and Delete
// without a selection, Paste without text on the clipboard, Select all
// when all is selected.
//
// "Insert fields" asks the owner page for a field (the insertion fields
// dialog) and puts it in place of the target's selection as one undoable
// change; a calculated field goes in as its name in square brackets. The
// target is the owner page's message text (the EMS page's in EMS mode).
//
// In EMS mode the editor is the program's drop target while it exists:
// RegisterDropTarget takes the place of the main window's target, and
// RevokeDropTarget gives it back. Outside EMS mode both do nothing and
// RegisterDropTarget answers true.
#include <memory>
#include <string>

#include "phonemanager/ui/messages/DropEdit.h"
#include "platform/ui/Menu.h"

namespace dravinsel {

// The insertion fields dialog's result kinds.
inline constexpr int kFieldKindText = 0;
inline constexpr int kFieldKindListValue = 1;
inline constexpr int kFieldKindCalculated = 2;

inline constexpr unsigned kMessageEditMenu = 225;
inline constexpr unsigned kMessageEditInsertFields = 60100;
inline constexpr unsigned kMessageEditUndo = 60101;
inline constexpr unsigned kMessageEditCut = 60102;
inline constexpr unsigned kMessageEditCopy = 60103;
inline constexpr unsigned kMessageEditPaste = 60104;
inline constexpr unsigned kMessageEditDelete = 60105;
inline constexpr unsigned kMessageEditSelectAll = 60106;

// What the editor needs of the composer page that holds it.
class IMessageEditOwner {
 public:
  virtual ~IMessageEditOwner() = default;
  // The edit that inserted fields go to (`emsMode`: the EMS page's text).
  virtual plat::ui::Edit* InsertionTarget(bool emsMode) = 0;
  // Runs the insertion fields dialog; true with a text and its kind when
  // the user chose a field.
  virtual bool ChooseInsertionField(std::string& text, int& kind) = 0;
};

// The main window's drop target, which the EMS editor stands in for.
class IMainDropTargetHolder {
 public:
  virtual ~IMainDropTargetHolder() = default;
  virtual void RevokeMainDropTarget() = 0;
  virtual bool RegisterMainDropTarget() = 0;
};

// Puts the field `choose` gives in place of `target`'s selection, as one
// undoable change ("[name]" for a calculated field); the selection is
// read before the choice and set back after it, and the target gets the
// focus. False when nothing was chosen or the choice is empty.
bool InsertChosenField(plat::ui::Edit& target, const std::function<bool(std::string&, int&)>& choose);
// The text a chosen field is inserted as.
[[nodiscard]] std::string InsertedFieldText(const std::string& text, int kind);

// Registers menu 225 (once per process).
void RegisterMessageEditMenu();

class CMessageEdit : public CDropEdit {
 public:
  CMessageEdit();
  ~CMessageEdit() override;

  void SetOwnerPage(IMessageEditOwner* page) { ownerPage_ = page; }
  void SetEmsMode(bool ems) { emsMode_ = ems; }
  [[nodiscard]] bool IsEmsMode() const { return emsMode_; }

  bool RegisterDropTarget(IMainDropTargetHolder* mainTarget);
  void RevokeDropTarget();

  // The menu of the last right click (null before the first).
  [[nodiscard]] plat::ui::Menu* contextMenu() const { return menu_.get(); }

 protected:
  void OnAttached() override;

 private:
  // Opens the menu at the mouse, clamped into the editor (screen points).
  void ShowContextMenu();
  void GreyMenuItems(plat::ui::Menu& popup) const;
  void OnInsertFields();

  std::unique_ptr<plat::ui::Menu> menu_;
  IMessageEditOwner* ownerPage_ = nullptr;
  IMainDropTargetHolder* mainTarget_ = nullptr;
  bool emsMode_ = false;
};

}  // namespace dravinsel
