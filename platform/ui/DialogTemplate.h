#pragma once
// A dialog template: the numeric id the program knows it by, and the
// function that builds its controls into a QDialog.
//
// Templates are Qt Designer .ui files compiled by uic (nuv_ui_templates in
// platform/ui/CMakeLists.txt switches that on for a target): the root widget
// is a QDialog whose dynamic property "templateId" holds the template's id,
// and every control carries its id in the dynamic property "ctrlId". A
// QLabel with the property "iconResource" or "bitmapResource" shows that
// picture of the program's resources. The controls sit at fixed positions,
// siblings of each other as in a Win32 template (a group box frames controls
// without holding them). The code that
// opens a dialog names its template with UiTemplate:
//
//   #include "ui_PinCodeDlg.h"        // made by uic from PinCodeDlg.ui
//   CPinCodeDlg::CPinCodeDlg(...) : Dialog(UiTemplate<Ui::PinCodeDlg>(215), parent) {}
//
// Building a template whose "templateId" differs from the id asked for
// throws std::logic_error, so that a dialog opened with the wrong .ui is
// caught by the first test that opens it.
#include <QDialog>
#include <cstdint>
#include <functional>

namespace plat::ui {

struct DialogTemplate {
  std::uint32_t id = 0;
  std::function<void(QDialog& dialog)> build;
};

template <class UiClass>
[[nodiscard]] DialogTemplate UiTemplate(std::uint32_t id) {
  return DialogTemplate{id, [](QDialog& dialog) {
                          UiClass ui;
                          ui.setupUi(&dialog);
                        }};
}

inline constexpr char kTemplateIdProperty[] = "templateId";

}  // namespace plat::ui
