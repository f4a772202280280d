#pragma once
// The file-open dialog of several files (CFileDialog with
// OFN_ALLOWMULTISELECT, explorer style, files and folder that must exist,
// no read-only box): the filter in the framework's form, DoModal gives IDOK
// with every chosen path, or IDCANCEL.
//
// The dialog is Qt's own, made as FileDialog's (both in FileDialog.cpp). A
// test answers it through the hook, which also sees what the program asked
// for.
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/ui/FileDialog.h"

namespace plat::ui {

// Answers instead of the user while set; nothing means Cancel.
using MultipleFileDialogHook =
    std::function<std::optional<std::vector<std::filesystem::path>>(const FileDialogRequest&)>;
void SetMultipleFileDialogHook(MultipleFileDialogHook hook);

class MultipleFileDialog {
 public:
  explicit MultipleFileDialog(std::string_view filter, Window* parent = nullptr);
  void SetTitle(std::string_view title) { request_.title = std::string(title); }
  void SetFolder(const std::filesystem::path& folder) { request_.folder = folder; }
  void SetFilterIndex(int index) { request_.filterIndex = index; }
  int DoModal();
  [[nodiscard]] const std::vector<std::filesystem::path>& GetPathNames() const { return paths_; }

 private:
  FileDialogRequest request_;
  std::vector<std::filesystem::path> paths_;
  Window* parent_;
};

}  // namespace plat::ui
