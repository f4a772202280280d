/*
 * Collects up to four WEP keys, their common length and the number of the transmitting key. Each
 * edit reports its changes to OnKeyChanged, which strips unwanted characters while the user types.
 * OnOK then checks lengths on local copies and replaces the public members only when all typed
 * keys fit. The caller reads the members after OK; ForgetKeys overwrites the stored keys and also
 * runs on destruction.
 */
#include "connect/network/wifidlg/WEPKeysDlg.h"

#include <QLineEdit>

#include <cctype>

#include "platform/resources/ResourceTable.h"
#include "platform/text/Format.h"
#include "platform/ui/Beep.h"
#include "platform/ui/ListBox.h"
#include "platform/ui/UiTypes.h"
#include "ui_WEPKeysDlg.h"

namespace nuvgprs {
namespace {

// Writing through a volatile pointer keeps the compiler from dropping stores to text that is
// cleared right after.
void WipeWepText(std::string& text) {
  volatile char* bytes = text.data();
  for (std::size_t i = 0; i < text.size(); ++i) bytes[i] = 0;
  text.clear();
}

// The cast avoids undefined behaviour for negative char values, and the 0x80 limit shuts out
// accented letters that a locale may count as alphanumeric.
bool IsWepCharacter(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 && static_cast<unsigned char>(c) < 0x80; }

}  // namespace

CWEPKeysDlg::CWEPKeysDlg(IWiFiDialogHost& host, plat::ui::Window* parent)
    : Dialog(plat::ui::UiTemplate<Ui::WEPKeysDlg>(kTemplateId), parent), host_(host) {
  for (int i = 0; i < 4; ++i)
    messageMap().OnControl(plat::ui::EN_CHANGE, kKeyEdits[i], [this, i] { OnKeyChanged(i); });
  messageMap().OnCommand(kShowKeys, [this] { OnShowKeys(); });
}

CWEPKeysDlg::~CWEPKeysDlg() { ForgetKeys(); }

void CWEPKeysDlg::ForgetKeys() {
  for (std::string& key : m_keys) WipeWepText(key);
}

bool CWEPKeysDlg::OnInitDialog() {
  Dialog::OnInitDialog();
  SetWindowText(plat::LoadResourceString(62520).value_or(""));
  SetDlgItemText(kExplanation, plat::LoadResourceString(62521).value_or(""));
  auto& lengths = Item<plat::ui::ListBox>(kLengthList);
  (void)lengths.AddString("64 Bits Wep");
  (void)lengths.AddString("128 Bits Wep");
  (void)lengths.SetCurSel(m_dwWepKeyLength <= 1 ? static_cast<int>(m_dwWepKeyLength) : 0);
  CheckRadioButton(kFirstRadio, kLastRadio, kFirstRadio);
  return true;
}

void CWEPKeysDlg::OnKeyChanged(int index) {
  if (cleaning_) return;
  auto* edit = qobject_cast<QLineEdit*>(&Control(kKeyEdits[index]));
  if (edit == nullptr) return;
  const std::string typed = edit->text().toStdString();
  std::string cleaned;
  for (char c : typed)
    if (IsWepCharacter(c)) cleaned.push_back(c);
  if (cleaned == typed) return;
  // setText raises another change notification, so the flag makes the nested call return at once.
  cleaning_ = true;
  edit->setText(QString::fromStdString(cleaned));
  cleaning_ = false;
  plat::ui::MessageBeep(plat::ui::MB_ICONEXCLAMATION);
  if (index == 0) edit->setCursorPosition(static_cast<int>(cleaned.size()));
}

void CWEPKeysDlg::OnShowKeys() {
  const bool show = IsDlgButtonChecked(kShowKeys) != 0;
  for (int id : kKeyEdits)
    if (auto* edit = qobject_cast<QLineEdit*>(&Control(id)))
      edit->setEchoMode(show ? QLineEdit::Normal : QLineEdit::Password);
}

void CWEPKeysDlg::OnOK() {
  const int radio = GetCheckedRadioButton(kFirstRadio, kLastRadio);
  // Radio ids are consecutive, so the offset is the zero-based key number: 1124 gives 2.
  m_dwTransmitKey = radio >= kFirstRadio ? static_cast<std::uint32_t>(radio - kFirstRadio) : 0;
  const int selection = Item<plat::ui::ListBox>(kLengthList).GetCurSel();
  const std::size_t required = selection == 0 ? 5 : (selection == 1 ? 13 : 0);
  std::array<std::string, 4> keys;
  for (int i = 0; i < 4; ++i) keys[i] = GetDlgItemText(kKeyEdits[i]);
  // wrong holds a one-based key number for the message, with 0 meaning that no fault was found.
  int wrong = 0;
  bool any = false;
  for (int i = 0; i < 4 && wrong == 0; ++i) {
    if (keys[i].empty()) continue;
    any = true;
    if (keys[i].size() != required) wrong = i + 1;
  }
  // With no key typed at all, the message names key 1.
  if (wrong == 0 && !any) wrong = 1;
  if (wrong != 0) {
    // The local copies are wiped before the message box opens, so they don't stay in memory while
    // it waits.
    for (std::string& key : keys) WipeWepText(key);
    host_.ShowStopBox(plat::Format("WEP key %d must be %d alphanumeric characters.", wrong,
                                       static_cast<int>(required)));
    return;
  }
  ForgetKeys();
  m_keys = std::move(keys);
  m_dwWepKeyLength = static_cast<std::uint32_t>(required);
  Dialog::OnOK();
}

}  // namespace nuvgprs
