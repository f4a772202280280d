#pragma once
// What the picture pane asks of the view that hosts it: the folder view of a
// phone (kind 32) or the import wizard (kind 64). The editing operations
// tell the import wizard that its picture changed, and give the keyboard
// focus back to the host's view after a change.
namespace kvshx {

class IPictureEditorHost {
 public:
  static constexpr int kFolderView = 32;
  static constexpr int kImportWizard = 64;

  virtual ~IPictureEditorHost() = default;
  [[nodiscard]] virtual int GetHostKind() const = 0;
  // The wizard's current item must be stored again; nothing in the folder view.
  virtual void OnPictureModified() = 0;
  // The folder view gives the focus to its object list; nothing in the wizard.
  virtual void SetFocusToView() = 0;
};

}  // namespace kvshx
