/*
 * Moves values between dialog controls and variables, in the direction m_bSaveAndValidate gives.
 * Each helper finds its control through the exchange's dialog; a value the user must correct goes
 * through Fail, while a control of the wrong kind throws. The failed mark is set and not cleared
 * here, so each pass needs a new DataExchange.
 */
#include "platform/ui/DataExchange.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <charconv>

#include "platform/ui/Dialog.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/QtConvert.h"

namespace plat::ui {
namespace {

template <class W>
W& ControlAs(DataExchange& dx, int id, const char* kind) {
  auto* widget = qobject_cast<W*>(&dx.dialog().Control(id));
  if (widget == nullptr) {
    throw std::logic_error(dx.dialog().DescribeForErrors() + ": control " + std::to_string(id) + " is no " + kind);
  }
  return *widget;
}

}  // namespace

// The focus moves after the message box call returns, and an id without a control skips that step
// but still fails the exchange.
void DataExchange::Fail(int controlId, const std::string& message) {
  AppMessageBox(message, MB_ICONEXCLAMATION);
  if (QWidget* control = dialog_.FindControl(controlId)) control->setFocus();
  failed_ = true;
}

void DDX_Text(DataExchange& dx, int id, std::string& value) {
  Window* control = dx.dialog().GetDlgItem(id);
  if (dx.m_bSaveAndValidate) {
    value = control->GetWindowText();
  } else {
    control->SetWindowText(value);
  }
}

void DDX_Text(DataExchange& dx, int id, int& value) {
  Window* control = dx.dialog().GetDlgItem(id);
  if (!dx.m_bSaveAndValidate) return control->SetWindowText(std::to_string(value));
  const std::string text = ToUtf8(ToQString(control->GetWindowText()).trimmed());
  int parsed = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), parsed);
  // The whole trimmed text must be one int: " 42 " gives 42, "42x" fails because parsing stops
  // before the x, and 99999999999 fails as out of range. On failure `value` keeps its old content.
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) {
    return dx.Fail(id, "Please enter an integer.");
  }
  value = parsed;
}

void DDX_Check(DataExchange& dx, int id, int& value) {
  if (dx.m_bSaveAndValidate) {
    value = dx.dialog().IsDlgButtonChecked(id);
  } else {
    dx.dialog().CheckDlgButton(id, value);
  }
}

void DDX_Radio(DataExchange& dx, int firstId, int& index) {
  std::vector<QRadioButton*> group;
  // The first id that is missing or is no radio button ends the group, so a gap in the ids cuts it
  // short.
  for (int id = firstId;; ++id) {
    auto* radio = qobject_cast<QRadioButton*>(dx.dialog().FindControl(id));
    if (radio == nullptr) break;
    group.push_back(radio);
  }
  // Called for its exception: an empty group means the first id is missing or belongs to another
  // kind of control.
  if (group.empty()) ControlAs<QRadioButton>(dx, firstId, "radio button");
  if (dx.m_bSaveAndValidate) {
    index = -1;
    for (std::size_t i = 0; i < group.size(); ++i) {
      if (group[i]->isChecked()) index = static_cast<int>(i);
    }
    return;
  }
  // With firstId 100, three buttons and index 1 this passes the range 100 to 102 and checks 101.
  dx.dialog().CheckRadioButton(firstId, firstId + static_cast<int>(group.size()) - 1, firstId + index);
}

void DDX_CBIndex(DataExchange& dx, int id, int& index) {
  auto& combo = ControlAs<QComboBox>(dx, id, "combo box");
  if (dx.m_bSaveAndValidate) {
    index = combo.currentIndex();
  } else {
    combo.setCurrentIndex(index);
  }
}

void DDX_LBIndex(DataExchange& dx, int id, int& index) {
  auto& list = ControlAs<QListWidget>(dx, id, "list box");
  if (dx.m_bSaveAndValidate) {
    index = list.currentRow();
  } else {
    list.setCurrentRow(index);
  }
}

void DDX_Control(DataExchange& dx, int id, Window& control) {
  if (control.widget() != nullptr) return;  // attached by an earlier exchange
  control.SetParentWindow(&dx.dialog());
  control.Attach(&dx.dialog().Control(id));
}

void DDV_MaxChars(DataExchange& dx, int id, const std::string& value, int maxChars) {
  if (!dx.m_bSaveAndValidate) {
    // A line edit gets the limit while the controls are being filled, so typing stops there; other
    // controls are checked on saving.
    if (auto* line = qobject_cast<QLineEdit*>(dx.dialog().FindControl(id))) line->setMaxLength(maxChars);
    return;
  }
  if (ToQString(value).size() > maxChars) {
    dx.Fail(id, "Enter no more than " + std::to_string(maxChars) + " characters.");
  }
}

}  // namespace plat::ui
