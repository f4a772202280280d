/*
 * Asks for one or more existing files, through the installed hook if there is one and otherwise
 * through a QFileDialog, and keeps the chosen paths for GetPathNames.
 */
#include "platform/ui/MultipleFileDialog.h"

#include <QFileDialog>

#include "platform/ui/QtConvert.h"
#include "platform/ui/UiTypes.h"
#include "platform/ui/Window.h"

namespace plat::ui {
namespace {

// A local static, so the slot exists at its first use, even during static initialization.
MultipleFileDialogHook& MultipleFileDialogHookSlot() {
  static MultipleFileDialogHook hook;
  return hook;
}

}  // namespace

// An empty function brings the real dialog back.
void SetMultipleFileDialogHook(MultipleFileDialogHook hook) { MultipleFileDialogHookSlot() = std::move(hook); }

MultipleFileDialog::MultipleFileDialog(std::string_view filter, Window* parent) : parent_(parent) {
  request_.open = true;
  request_.filter = std::string(filter);
}

int MultipleFileDialog::DoModal() {
  // Cleared first, so a cancelled run leaves no paths of an earlier one.
  paths_.clear();
  if (MultipleFileDialogHook& hook = MultipleFileDialogHookSlot()) {
    std::optional<std::vector<std::filesystem::path>> answer = hook(request_);
    if (!answer || answer->empty()) return IDCANCEL;
    paths_ = std::move(*answer);
    return IDOK;
  }
  QFileDialog dialog(parent_ != nullptr ? parent_->widget() : nullptr, ToQString(request_.title));
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::ExistingFiles);
  QStringList filters;
  for (const std::string& f : FileDialogNameFilters(request_.filter)) filters << ToQString(f);
  dialog.setNameFilters(filters);
  if (!request_.folder.empty()) dialog.setDirectory(ToQString(request_.folder.string()));
  // Accepting with nothing selected counts as a cancel, so IDOK comes with at least one path.
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return IDCANCEL;
  for (const QString& file : dialog.selectedFiles()) paths_.emplace_back(ToUtf8(file));
  return IDOK;
}

}  // namespace plat::ui
