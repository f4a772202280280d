#pragma once
// The Explorer-style file dialog with a child template (CFileDialog with
// OFN_EXPLORER | OFN_ENABLETEMPLATE): the standard controls - the folder
// ("Save in" / "Look in", 1137), the list of its folders and of the files
// the current type shows (1120), the file name (1152), the file type
// (1136), OK (1) and Cancel (2) - with the program's own template below
// them, whose controls belong to the same dialog (found by id, reporting to
// the dialog's message map).
//
//   class CExportDlg : public TemplateFileDialog { ... };
//   CExportDlg dlg(...);              // the child template is 185
//   dlg.SetFilterIndex(3);            // the type shown first (1-based)
//   if (dlg.DoModal() == IDOK) use(dlg.GetPathName(), dlg.filterIndex());
//
// The dialog structure's values the Parts read and set: the filter index
// (1-based position of the type chosen), the default extension (added to
// a typed name without one), the folder and the file name. A type the
// user picks sets the filter index, refills the list and calls
// OnTypeChange (CDN_TYPECHANGE); a type set by the program (SetTypeComboIndex)
// calls nothing, as CB_SETCURSEL does not. OK with a name calls
// OnFileNameOK (CDN_FILEOK: true refuses the name and keeps the dialog);
// a name that is a folder opens it; with OFN_OVERWRITEPROMPT an existing
// file is replaced only after the user says so. The derived dialog's
// OnInitDialog runs after the standard controls are filled.
//
// The dialog is the program's own widgets, not the desktop's, so that it
// behaves the same on every machine and tests drive it by id like any
// other dialog. Failure modes: a folder that cannot be read shows an empty
// list; a name in a folder that does not exist is refused with a message.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/Dialog.h"

namespace plat::ui {

inline constexpr unsigned OFN_OVERWRITEPROMPT = 0x2;
inline constexpr unsigned OFN_HIDEREADONLY = 0x4;

class TemplateFileDialog : public Dialog {
 public:
  static constexpr int kFolderCombo = 1137;
  static constexpr int kFileList = 1120;
  static constexpr int kFileNameLabel = 1090;
  static constexpr int kFileNameEdit = 1152;
  static constexpr int kTypeLabel = 1089;
  static constexpr int kTypeCombo = 1136;
  static constexpr int kUpButton = 40961;

  // `filter` in the framework's form ("Text (*.txt)|*.txt|...||"); the
  // child template gives the dialog its id.
  TemplateFileDialog(bool open, std::string_view defaultExtension, std::string_view fileName, unsigned flags,
                     std::string_view filter, DialogTemplate childTemplate, Window* parent = nullptr);

  // --- the dialog structure ---
  [[nodiscard]] int filterIndex() const { return filterIndex_; }
  void SetFilterIndexValue(int index) { filterIndex_ = index; }
  [[nodiscard]] const std::string& defaultExtension() const { return defaultExtension_; }
  void SetDefExt(std::string_view extension) { defaultExtension_ = std::string(extension); }
  void SetFolder(const std::filesystem::path& folder) { folder_ = folder; }
  [[nodiscard]] const std::filesystem::path& folder() const { return folder_; }
  [[nodiscard]] const std::filesystem::path& GetPathName() const { return path_; }
  [[nodiscard]] int GetTypeCount() const { return static_cast<int>(types_.size()); }
  // Shows the type at the 0-based position in the type box without
  // reporting a change.
  void SetTypeComboIndex(int position);
  [[nodiscard]] bool IsOpenDialog() const { return open_; }

 protected:
  bool OnInitDialog() override;
  void OnOK() override;
  bool OnCommand(unsigned id, unsigned code) override;
  virtual void OnTypeChange() {}
  virtual bool OnFileNameOK() { return false; }

 private:
  struct FileType {
    std::string description;
    std::vector<std::string> patterns;
  };
  void ShowFolder(const std::filesystem::path& folder);
  void FillFolderCombo();
  void FillFileList();
  void OnTypeChosen();
  void OnListChoice(bool open);

  bool open_;
  std::string defaultExtension_;
  std::string fileName_;
  unsigned flags_;
  std::vector<FileType> types_;
  int filterIndex_ = 1;
  std::filesystem::path folder_;
  std::filesystem::path path_;
  std::vector<std::filesystem::path> folderChain_;
};

}  // namespace plat::ui
