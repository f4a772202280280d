#pragma once
// The file-open dialog of several files (CFileDialog with
// OFN_ALLOWMULTISELECT, explorer style, files and folder that must exist,
// no read-only box): the filter in the framework's form, DoModal gives IDOK
// with every chosen path, or IDCANCEL.
//
// The names come back as the system's dialog hands them over: in the
// program's name buffer, the folder, then each name, each with its
// terminator, and one more at the end (one file: its whole path). A
// selection that does not fit the buffer the program gave
// (SetNameBufferSize) ends the dialog as a cancel, with the error
// FNERR_BUFFERTOOSMALL (GetExtendedError): the program says so, instead of
// going on with part of the selection.
//
// The dialog is Qt's own, made as FileDialog's (both in FileDialog.cpp). A
// test answers it through the hook, which also sees what the program asked
// for.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/FileDialog.h"

namespace plat::ui {

// The common dialogs' error of a selection whose names overflow the buffer.
inline constexpr std::uint32_t FNERR_BUFFERTOOSMALL = 0x3003;
// The system's text of a file dialog's error, in the language of the
// user's desktop (English for a language without texts here); empty for a
// code it has no text of.
[[nodiscard]] std::string FileDialogErrorText(std::uint32_t code);
// The characters (UTF-16 units) a selection takes in the name buffer.
[[nodiscard]] std::size_t MultipleSelectionBufferChars(const std::vector<std::filesystem::path>& paths);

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
  // 0 (the default): no limit.
  void SetNameBufferSize(std::size_t characters) { bufferChars_ = characters; }
  int DoModal();
  // 0, or FNERR_BUFFERTOOSMALL when the last DoModal's selection did not fit.
  [[nodiscard]] std::uint32_t GetExtendedError() const { return extendedError_; }
  [[nodiscard]] const std::vector<std::filesystem::path>& GetPathNames() const { return paths_; }

 private:
  FileDialogRequest request_;
  std::vector<std::filesystem::path> paths_;
  Window* parent_;
  std::size_t bufferChars_ = 0;
  std::uint32_t extendedError_ = 0;
};

}  // namespace plat::ui
