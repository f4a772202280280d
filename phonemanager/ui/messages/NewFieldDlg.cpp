/*
 * Lets the user create an insertion field, either a text or a list of choices, and writes it to
 * the current user's registry. The two radio buttons decide what the single edit box means:
 * ShowKindLabel keeps its label in step, and OnOK reads the same buttons to choose the key.
 */
#include "phonemanager/ui/messages/NewFieldDlg.h"

#include "phonemanager/ui/messages/InsertionFieldKeys.h"
#include "phonemanager/ui/messages/ListOfChoicesDlg.h"
#include "platform/registry/RegKey.h"
#include "platform/text/Format.h"
#include "ui_NewFieldDlg.h"

namespace dravinsel {
namespace {

using namespace plat::ui;

constexpr int kNewFieldText = 1096;
constexpr int kNewFieldLabel = 1179;
constexpr int kNewFieldKindText = 1000;
constexpr int kNewFieldKindList = 1054;

}  // namespace

CNewFieldDlg::CNewFieldDlg(Window* parent) : Dialog(UiTemplate<Ui::NewFieldDlg>(223), parent) {
  messageMap().OnCommand(kNewFieldKindText, [this] { ShowKindLabel(); });
  messageMap().OnCommand(kNewFieldKindList, [this] { ShowKindLabel(); });
}

bool CNewFieldDlg::OnInitDialog() {
  Dialog::OnInitDialog();
  // Text is the kind preselected, and the label is then set to match before the user clicks
  // anything.
  CheckRadioButton(kNewFieldKindText, kNewFieldKindList, kNewFieldKindText);
  ShowKindLabel();
  return true;
}

void CNewFieldDlg::ShowKindLabel() {
  const bool list = IsDlgButtonChecked(kNewFieldKindList) != 0;
  SetDlgItemText(kNewFieldLabel, list ? "Name of list of choices field" : "Value of text field");
}

void CNewFieldDlg::OnOK() {
  const std::string text = GetDlgItemText(kNewFieldText);
  if (text.empty()) return;
  if (IsDlgButtonChecked(kNewFieldKindList) == 0) {
    plat::RegKey key = plat::RegKey::Create(plat::HKeyCurrentUser, kMessageTextKey);
    // The index comes from the existing values, so with str[3] as the highest the new text becomes
    // str[4].
    if (key.valid()) (void)key.SetString(plat::Format("str[%d]", NextTextFieldIndex()), text);
    return EndDialog(IDOK);
  }
  plat::RegKey key = plat::RegKey::Create(plat::HKeyCurrentUser, kMessageListKey);
  if (key.valid()) (void)key.SetString(plat::Format("%s[%d]", text, NextListValueIndex(text)), "");
  // The list's first value is written before this dialog opens on the same name. Its result is
  // ignored: even if the user cancels there, this dialog ends with OK.
  CListOfChoicesDlg values(text, nullptr, this);
  (void)values.DoModal();
  EndDialog(IDOK);
}

}  // namespace dravinsel
