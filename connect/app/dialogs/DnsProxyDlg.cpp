/*
 * Edits two IPv4 name server addresses and an HTTP proxy through a shared base, with the address
 * fields left to each form. OnInitDialog fills the controls from the public members, every edit of
 * an address field chooses the radio button again from what the fields hold, and OnOK checks the
 * input, writes the members and ends the dialog. The base reaches the address fields only through
 * ShowAddresses, AddressesNonZero, TakeAddresses and EmptyAddresses. The parsing and formatting
 * helpers at the top hold no state.
 */
#include "connect/app/dialogs/DnsProxyDlg.h"

#include "platform/ui/Beep.h"
#include "platform/ui/Edit.h"
#include "platform/ui/IPAddressCtrl.h"
#include "ui_DnsProxyDlg.h"
#include "ui_DnsProxyEditDlg.h"

namespace nuvgprs {

int ReadDottedQuad(std::string_view text, DnsAddress& out, bool* complete) {
  out = DnsAddress{};
  int fields = 0;
  std::size_t at = 0;
  bool whole = false;
  while (fields < 4) {
    std::size_t digits = 0;
    unsigned value = 0;
    // Scans up to four digits, one more than allowed, so that "1234" is rejected as a whole
    // instead of being read as 123 with a digit left over. The value stays below 10000 and cannot
    // overflow.
    while (at + digits < text.size() && digits < 4 && text[at + digits] >= '0' && text[at + digits] <= '9') {
      value = value * 10 + static_cast<unsigned>(text[at + digits] - '0');
      ++digits;
    }
    if (digits == 0 || digits > 3 || value > 255) break;
    out[static_cast<std::size_t>(fields)] = static_cast<std::uint8_t>(value);
    ++fields;
    at += digits;
    if (fields == 4) {
      whole = at == text.size();
      break;
    }
    if (at >= text.size() || text[at] != '.') break;
    ++at;
  }
  if (complete != nullptr) *complete = whole;
  return fields;
}

// The limit of five characters keeps the value at 99999 or less, so the sum cannot overflow before
// the range check. Leading zeros count towards the five: "00080" is 80, "000080" is refused.
std::optional<std::uint16_t> ProxyPortValue(std::string_view text) {
  if (text.empty() || text.size() > 5) return std::nullopt;
  std::uint32_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint32_t>(c - '0');
  }
  if (value == 0 || value > 65535) return std::nullopt;
  return static_cast<std::uint16_t>(value);
}

std::string FormatDottedQuad(const DnsAddress& address, int fields) {
  std::string text;
  for (int i = 0; i < fields && i < 4; ++i) {
    if (i > 0) text.push_back('.');
    text += std::to_string(address[static_cast<std::size_t>(i)]);
  }
  return text;
}

CDnsProxyBase::CDnsProxyBase(plat::ui::DialogTemplate dialogTemplate, plat::ui::Window* parent)
    : Dialog(std::move(dialogTemplate), parent) {
  messageMap().OnControl(plat::ui::EN_CHANGE, kPrimary, [this] { ChooseRadio(); });
  messageMap().OnControl(plat::ui::EN_CHANGE, kSecondary, [this] { ChooseRadio(); });
  messageMap().OnCommand(kUseAddresses, [this] { OnUseAddresses(); });
  messageMap().OnCommand(kUseProxy, [this] { OnUseProxy(); });
}

// The address fields must be filled before ChooseRadio, which reads the controls and not the
// members.
bool CDnsProxyBase::OnInitDialog() {
  Dialog::OnInitDialog();
  Item<plat::ui::Edit>(kProxyPort).SetDigitsOnly(true);
  ShowAddresses();
  ChooseRadio();
  SetDlgItemText(kProxyAddress, m_strProxyAddress);
  SetDlgItemText(kProxyPort, m_strProxyPort);
  // No separate flag says whether the proxy is on: a non-empty proxy address means it is, so a
  // port without an address opens as switched off.
  const bool proxy = !m_strProxyAddress.empty();
  CheckDlgButton(kUseProxy, proxy ? plat::ui::BST_CHECKED : plat::ui::BST_UNCHECKED);
  GetDlgItem(kProxyAddress)->EnableWindow(proxy);
  GetDlgItem(kProxyPort)->EnableWindow(proxy);
  return true;
}

// Called at opening and after each change of an address field, so clearing both addresses moves
// the choice back to automatic.
void CDnsProxyBase::ChooseRadio() {
  CheckRadioButton(kAutomatic, kUseAddresses, AddressesNonZero() ? kUseAddresses : kAutomatic);
}

void CDnsProxyBase::OnUseAddresses() { GetDlgItem(kPrimary)->SetFocus(); }

// Switching off clears both texts for good; switching on again enables the fields but does not
// bring the former values back.
void CDnsProxyBase::OnUseProxy() {
  const bool on = IsDlgButtonChecked(kUseProxy) == plat::ui::BST_CHECKED;
  std::string address = GetDlgItemText(kProxyAddress);
  std::string port = GetDlgItemText(kProxyPort);
  if (!on) {
    address.clear();
    port.clear();
  }
  GetDlgItem(kProxyAddress)->EnableWindow(on);
  GetDlgItem(kProxyPort)->EnableWindow(on);
  SetDlgItemText(kProxyAddress, address);
  SetDlgItemText(kProxyPort, port);
}

void CDnsProxyBase::Refuse(int id) {
  plat::ui::MessageBeep(plat::ui::MB_ICONEXCLAMATION);
  GetDlgItem(id)->SetFocus();
}

// Addresses are settled before the proxy is checked, so a refused proxy leaves the address members
// already updated while the dialog stays open. Callers should take the values only after IDOK.
void CDnsProxyBase::OnOK() {
  if (GetCheckedRadioButton(kAutomatic, kUseAddresses) == kUseAddresses) {
    if (!TakeAddresses()) return;
  } else {
    // Empties the visible fields too in the text form; the form with address controls keeps the
    // base's empty version.
    EmptyAddresses();
    m_primary = DnsAddress{};
    m_secondary = DnsAddress{};
  }
  const bool proxy = IsDlgButtonChecked(kUseProxy) == plat::ui::BST_CHECKED;
  const std::string address = GetDlgItemText(kProxyAddress);
  const std::string port = GetDlgItemText(kProxyPort);
  // The address is checked before the port, so with both missing the focus goes to the address. A
  // port such as "0" or "70000" is refused like an empty one.
  if (proxy && address.empty()) return Refuse(kProxyAddress);
  if (proxy && !ProxyPortValue(port)) return Refuse(kProxyPort);
  m_strProxyAddress = proxy ? address : std::string();
  m_strProxyPort = proxy ? port : std::string();
  EndDialog(plat::ui::IDOK);
}

// ---- dialog 156: address controls ----

CDnsProxyDlg::CDnsProxyDlg(plat::ui::Window* parent)
    : CDnsProxyBase(plat::ui::UiTemplate<Ui::DnsProxyDlg>(kTemplateId), parent) {}

void CDnsProxyDlg::ShowAddresses() {
  if (!IsZeroAddress(m_primary)) Item<plat::ui::IPAddressCtrl>(kPrimary).SetAddress(m_primary);
  if (!IsZeroAddress(m_secondary)) Item<plat::ui::IPAddressCtrl>(kSecondary).SetAddress(m_secondary);
}

bool CDnsProxyDlg::AddressesNonZero() {
  DnsAddress primary{};
  DnsAddress secondary{};
  (void)Item<plat::ui::IPAddressCtrl>(kPrimary).GetAddress(primary);
  (void)Item<plat::ui::IPAddressCtrl>(kSecondary).GetAddress(secondary);
  return !IsZeroAddress(primary) || !IsZeroAddress(secondary);
}

// Has nothing to refuse, since the control hands over four numbers and not free text.
bool CDnsProxyDlg::TakeAddresses() {
  (void)Item<plat::ui::IPAddressCtrl>(kPrimary).GetAddress(m_primary);
  (void)Item<plat::ui::IPAddressCtrl>(kSecondary).GetAddress(m_secondary);
  return true;
}

// ---- dialog 158: addresses as text ----

CDnsProxyEditDlg::CDnsProxyEditDlg(plat::ui::Window* parent)
    : CDnsProxyBase(plat::ui::UiTemplate<Ui::DnsProxyEditDlg>(kTemplateId), parent) {}

void CDnsProxyEditDlg::ShowAddresses() {
  SetDlgItemText(kPrimary, IsZeroAddress(m_primary) ? std::string() : FormatDottedQuad(m_primary));
  SetDlgItemText(kSecondary, IsZeroAddress(m_secondary) ? std::string() : FormatDottedQuad(m_secondary));
}

bool CDnsProxyEditDlg::AddressesNonZero() {
  for (const int id : {kPrimary, kSecondary}) {
    DnsAddress address{};
    bool complete = false;
    (void)ReadDottedQuad(GetDlgItemText(id), address, &complete);
    if (complete && !IsZeroAddress(address)) return true;
  }
  return false;
}

// Both texts are read into local values and stored only when both pass, so a refused secondary
// address leaves both members as they were. An empty text stands for 0.0.0.0.
bool CDnsProxyEditDlg::TakeAddresses() {
  DnsAddress read[2]{};
  const int ids[2] = {kPrimary, kSecondary};
  for (int i = 0; i < 2; ++i) {
    const std::string text = GetDlgItemText(ids[i]);
    if (text.empty()) continue;
    bool complete = false;
    const int fields = ReadDottedQuad(text, read[i], &complete);
    if (!complete) {
      SetDlgItemText(ids[i], FormatDottedQuad(read[i], fields));
      Refuse(ids[i]);
      return false;
    }
  }
  m_primary = read[0];
  m_secondary = read[1];
  return true;
}

void CDnsProxyEditDlg::EmptyAddresses() {
  SetDlgItemText(kPrimary, "");
  SetDlgItemText(kSecondary, "");
}

}  // namespace nuvgprs
