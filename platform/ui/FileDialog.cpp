/*
 * Runs the single-file and multiple-file dialogs and keeps their results for the caller. Each
 * DoModal first asks its hook, if one is set, and otherwise builds a QFileDialog through the
 * shared SetUpQtFileDialog. Results are stored only on the way to IDOK. The multiple-file dialog
 * also measures the selection against a caller's buffer size and reports an overflow through an
 * error code, for which FileDialogErrorText has the message.
 */
#include "platform/ui/FileDialog.h"

#include <optional>
#include <vector>

#include <QFileDialog>

#include "platform/text/StringUtil.h"
#include "platform/text/Unicode.h"
#include "platform/text/UserLanguage.h"
#include "platform/ui/DialogPlacement.h"
#include "platform/ui/MultipleFileDialog.h"
#include "platform/ui/QtConvert.h"
#include "platform/ui/UiTypes.h"
#include "platform/ui/Window.h"

namespace plat::ui {
namespace {

// A static inside the function is built on first use, so a hook can be set even during static
// initialisation. The reference lets the setter and DoModal share one object.
FileDialogHook& FileDialogHookSlot() {
  static FileDialogHook hook;
  return hook;
}

MultipleFileDialogHook& MultipleFileDialogHookSlot() {
  static MultipleFileDialogHook hook;
  return hook;
}

// Qt's own dialog (not the desktop's) for `request`, with its filters in
// Qt's form (the list the chosen one is looked up in).
QStringList SetUpQtFileDialog(QFileDialog& dialog, const FileDialogRequest& request, QFileDialog::FileMode mode) {
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setAcceptMode(request.open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
  dialog.setFileMode(mode);
  QStringList filters;
  for (const std::string& f : FileDialogNameFilters(request.filter)) filters << ToQString(f);
  dialog.setNameFilters(filters);
  // The index is 1-based, so 2 selects filters[1]. Out of range, nothing is selected and Qt keeps
  // its first filter.
  if (request.filterIndex >= 1 && request.filterIndex <= filters.size()) dialog.selectNameFilter(filters[request.filterIndex - 1]);
  if (!request.folder.empty()) dialog.setDirectory(ToQString(request.folder.string()));
  if (!request.fileName.empty()) dialog.selectFile(ToQString(request.fileName));
  return filters;
}

}  // namespace

void SetFileDialogHook(FileDialogHook hook) { FileDialogHookSlot() = std::move(hook); }

std::vector<std::string> FileDialogNameFilters(std::string_view filter) {
  std::vector<std::string> out;
  const std::vector<std::string> fields = plat::Split(filter, '|');
  // Fields come in pairs of description and patterns; a last description without patterns is
  // dropped. "Text (*.txt)|*.txt;*.log||" gives the single entry "Text (*.txt *.log)".
  for (std::size_t i = 0; i + 1 < fields.size(); i += 2) {
    if (fields[i].empty()) break;  // the closing "||"
    std::string patterns = fields[i + 1];
    for (char& c : patterns) {
      if (c == ';') c = ' ';
    }
    // Qt reads the patterns from the last parentheses: give it exactly the
    // second field's, after the description as the program wrote it.
    std::string description = fields[i];
    // Only the last parenthesis is cut: "Images (raw) (*.raw)" keeps "Images (raw)". A description
    // without one stays whole.
    const auto open = description.rfind('(');
    if (open != std::string::npos) description = TrimRight(description.substr(0, open));
    out.push_back(description + " (" + patterns + ")");
  }
  return out;
}

// The filter text is copied, but the parent is kept as a plain pointer and must still exist when
// DoModal runs.
FileDialog::FileDialog(bool open, std::string_view filter, Window* parent) : parent_(parent) {
  request_.open = open;
  request_.filter = std::string(filter);
}

int FileDialog::DoModal() {
  if (FileDialogHook& hook = FileDialogHookSlot()) {
    const std::optional<FileDialogAnswer> answer = hook(request_);
    // answer_ is untouched on Cancel, so the getters go on returning what they held before the
    // call.
    if (!answer) return IDCANCEL;
    answer_ = *answer;
    return IDOK;
  }
  QFileDialog dialog(parent_ != nullptr ? parent_->widget() : nullptr, ToQString(request_.title));
  OwnerlessDialogPlacement placement(parent_ != nullptr ? parent_->widget() : nullptr);
  // The filter must be in place before exec() shows the dialog. Declared after the dialog, it is
  // destroyed before it.
  dialog.installEventFilter(&placement);
  const QStringList filters =
      SetUpQtFileDialog(dialog, request_, request_.open ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return IDCANCEL;
  answer_.path = std::filesystem::path(ToUtf8(dialog.selectedFiles().front()));
  // indexOf counts from 0 and gives -1 for no match, so the stored index is 1-based with 0 for
  // none.
  answer_.filterIndex = static_cast<int>(filters.indexOf(dialog.selectedNameFilter())) + 1;
  return IDOK;
}

void SetMultipleFileDialogHook(MultipleFileDialogHook hook) { MultipleFileDialogHookSlot() = std::move(hook); }

std::string FileDialogErrorText(std::uint32_t code) {
  if (code != FNERR_BUFFERTOOSMALL) return {};
  const bool french = UserLanguageIsFrench();
  return french ? "La mémoire tampon des noms de fichiers est trop petite pour les fichiers sélectionnés.\n"
                  "Sélectionnez moins de fichiers à la fois."
                : "The buffer for the file names is too small for the files selected.\n"
                  "Select fewer files at a time.";
}

// Counts wide characters, not UTF-8 bytes, each name with its terminator and one more closing the
// list. For /a/b.txt and /a/cd.txt: folder 2+1, names 5+1 and 6+1, closing 1, in all 17.
std::size_t MultipleSelectionBufferChars(const std::vector<std::filesystem::path>& paths) {
  const auto chars = [](const std::filesystem::path& path) { return plat::Utf8ToWide(path.string()).size(); };
  if (paths.empty()) return 1;
  if (paths.size() == 1) return chars(paths.front()) + 2;
  // The folder, then the names of the files in it (a file elsewhere: its whole path).
  const std::filesystem::path folder = paths.front().parent_path();
  std::size_t total = chars(folder) + 1;
  for (const std::filesystem::path& path : paths)
    total += (path.parent_path() == folder ? chars(path.filename()) : chars(path)) + 1;
  return total + 1;
}

MultipleFileDialog::MultipleFileDialog(std::string_view filter, Window* parent) : parent_(parent) {
  request_.open = true;
  request_.filter = std::string(filter);
}

int MultipleFileDialog::DoModal() {
  // Clearing first means that a cancelled or failed run leaves no paths or error from an earlier
  // one.
  paths_.clear();
  extendedError_ = 0;
  std::vector<std::filesystem::path> chosen;
  if (MultipleFileDialogHook& hook = MultipleFileDialogHookSlot()) {
    std::optional<std::vector<std::filesystem::path>> answer = hook(request_);
    // An empty list from the hook counts as Cancel, so IDOK always comes with at least one path.
    if (!answer || answer->empty()) return IDCANCEL;
    chosen = std::move(*answer);
  } else {
    QFileDialog dialog(parent_ != nullptr ? parent_->widget() : nullptr, ToQString(request_.title));
    OwnerlessDialogPlacement placement(parent_ != nullptr ? parent_->widget() : nullptr);
    dialog.installEventFilter(&placement);
    (void)SetUpQtFileDialog(dialog, request_, QFileDialog::ExistingFiles);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return IDCANCEL;
    for (const QString& file : dialog.selectedFiles()) chosen.emplace_back(ToUtf8(file));
  }
  // A bufferChars_ of 0 means no limit. An overflow also returns IDCANCEL; the caller tells it
  // from a real Cancel by the nonzero extended error, and paths_ stays empty.
  if (bufferChars_ != 0 && MultipleSelectionBufferChars(chosen) > bufferChars_) {
    extendedError_ = FNERR_BUFFERTOOSMALL;
    return IDCANCEL;
  }
  paths_ = std::move(chosen);
  return IDOK;
}

}  // namespace plat::ui
