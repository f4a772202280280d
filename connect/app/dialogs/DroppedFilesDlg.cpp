/*
 * Lists files waiting to be imported and asks for one yes or no for all of them.
 * ConfirmDroppedFiles is the way in: it rules out an empty list and a session without a display,
 * then runs the dialog, whose two buttons end it with IDYES or IDNO. The dialog only shows the
 * summaries; the caller acts on the answer.
 */
#include "connect/app/dialogs/DroppedFilesDlg.h"

#include <QHeaderView>
#include <QTreeWidget>
#include <cstdlib>
#include <filesystem>

#include "connect/app/application/AppTexts.h"
#include "platform/ui/UiTypes.h"
#include "ui_DroppedFilesDlg.h"

namespace nuvgprs {
namespace {

constexpr std::uint32_t kQuestion = 1526;
constexpr std::uint32_t kWillImport = 1528;

QString Shown(const std::string& text) {
  // A line break inside a field stays visible as such, never a new row.
  QString out = QString::fromLocal8Bit(text.data(), static_cast<qsizetype>(text.size()));
  out.replace('\r', QStringLiteral("\\r"));
  out.replace('\n', QStringLiteral("\\n"));
  return out;
}

}  // namespace

// The list is kept by reference, not copied, so the caller's vector must outlive the dialog.
CDroppedFilesDlg::CDroppedFilesDlg(const std::vector<DroppedFileSummary>& files, plat::ui::Window* parent)
    : Dialog(plat::ui::UiTemplate<Ui::DroppedFilesDlg>(kTemplateId), parent), files_(files) {
  messageMap().OnCommand(kImport, [this] { EndDialog(plat::ui::IDYES); });
  messageMap().OnCommand(kLeave, [this] { EndDialog(plat::ui::IDNO); });
}

bool CDroppedFilesDlg::OnInitDialog() {
  Dialog::OnInitDialog();
  SetDlgItemText(kText, LoadAppText(kQuestion));
  auto* list = qobject_cast<QTreeWidget*>(FindControl(kFiles));
  // Stays false when the list control is missing, which disables Import: nothing can be agreed to
  // that was not shown.
  bool importable = false;
  if (list != nullptr) {
    list->setRootIsDecorated(false);
    list->setHeaderLabels({"File", "Name", "Number or APN", "Proxy", "Commands", "Starts", "Status"});
    for (const DroppedFileSummary& file : files_) {
      auto* row = new QTreeWidgetItem(list);
      row->setText(kFileColumn, Shown(std::filesystem::path(file.path).filename().string()));
      row->setToolTip(kFileColumn, Shown(file.path));
      row->setText(kNameColumn, Shown(file.name));
      row->setText(kAddressColumn, Shown(file.accessPoint));
      row->setText(kProxyColumn, Shown(file.proxy));
      row->setText(kCommandsColumn, Shown(file.initCommands));
      row->setText(kTargetColumn, Shown(file.target));
      // An empty refusal is what marks a file as importable; otherwise the reason itself is the
      // status.
      row->setText(kStatusColumn, Shown(file.refusal.empty() ? LoadAppText(kWillImport) : file.refusal));
      row->setToolTip(kStatusColumn, row->text(kStatusColumn));
      row->setToolTip(kCommandsColumn, row->text(kCommandsColumn));
      // Import also takes away what is refused by name.
      importable = importable || file.refusal.empty() || file.refusedByName;
    }
    list->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
  }
  if (QWidget* button = FindControl(kImport)) button->setEnabled(importable);
  if (!importable) GetDlgItem(kLeave)->SetFocus();
  // False tells the dialog that the focus was already set here, on the button that leaves the
  // files.
  return importable;
}

bool IsDesktopSession() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
    // A variable that is set but empty counts as absent.
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return true;
  }
  return false;
}

bool ConfirmDroppedFiles(const std::vector<DroppedFileSummary>& files, plat::ui::Window* parent) {
  // Checked before the dialog is built, so no window is created where none can be shown.
  if (files.empty() || !IsDesktopSession()) return false;
  CDroppedFilesDlg dialog(files, parent);
  return dialog.DoModal() == plat::ui::IDYES;
}

}  // namespace nuvgprs
