#pragma once
// The file-open and file-save dialogs (CFileDialog): a title, the filter in
// the framework's form ("Text (*.txt)|*.txt|All (*.*)|*.*||"), a folder to
// start in; DoModal gives IDOK with the chosen path and the 1-based index of
// the filter chosen, or IDCANCEL.
//
// The dialog is Qt's own (not the desktop's), so it behaves the same on
// every machine. A test answers it through the hook (the UI driver's
// AnswerNextFileDialog), which also sees what the program asked for.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace plat::ui {

class Window;

struct FileDialogRequest {
  bool open = true;
  std::string title;
  std::string filter;  // the framework's form
  std::filesystem::path folder;
  std::string fileName;
  int filterIndex = 1;  // the filter shown first, from 1
};

struct FileDialogAnswer {
  std::filesystem::path path;
  int filterIndex = 1;
};

// Answers instead of the user while set; nothing means Cancel.
using FileDialogHook = std::function<std::optional<FileDialogAnswer>(const FileDialogRequest&)>;
void SetFileDialogHook(FileDialogHook hook);

// The framework's filter as Qt's name filters ("Text (*.txt)"); the
// description keeps its own text, the patterns come from the second field.
[[nodiscard]] std::vector<std::string> FileDialogNameFilters(std::string_view filter);

class FileDialog {
 public:
  FileDialog(bool open, std::string_view filter, Window* parent = nullptr);
  void SetTitle(std::string_view title) { request_.title = std::string(title); }
  void SetFolder(const std::filesystem::path& folder) { request_.folder = folder; }
  void SetFileName(std::string_view name) { request_.fileName = std::string(name); }
  // The filter shown first, from 1 (one beyond the list: the first).
  void SetFilterIndex(int index) { request_.filterIndex = index; }
  int DoModal();
  [[nodiscard]] const std::filesystem::path& GetPathName() const { return answer_.path; }
  [[nodiscard]] int GetFilterIndex() const { return answer_.filterIndex; }

 private:
  FileDialogRequest request_;
  FileDialogAnswer answer_;
  Window* parent_;
};

}  // namespace plat::ui
