/*
 * Turns the text of an attached line edit into four address bytes and back. The text is the sole
 * state: SetAddress writes it, and GetAddress parses it afresh on each call.
 */
#include "platform/ui/IPAddressCtrl.h"

#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <string>

namespace plat::ui {

bool IPAddressCtrl::AcceptsWidget(const QWidget& widget) const {
  return qobject_cast<const QLineEdit*>(&widget) != nullptr;
}

void IPAddressCtrl::OnAttached() {
  auto* edit = qobject_cast<QLineEdit*>(widget());
  if (edit == nullptr || edit->validator() != nullptr) return;
  // Up to four fields of up to three digits; partial forms stay typable.
  static const QRegularExpression kFields(QStringLiteral("^\\d{0,3}(\\.\\d{0,3}){0,3}$"));
  // The edit becomes the validator's parent and deletes it; a validator already on the edit is
  // left alone.
  edit->setValidator(new QRegularExpressionValidator(kFields, edit));
}

void IPAddressCtrl::SetAddress(const Address& address) {
  SetWindowText(std::to_string(address[0]) + "." + std::to_string(address[1]) + "." + std::to_string(address[2]) +
                "." + std::to_string(address[3]));
}

void IPAddressCtrl::ClearAddress() { SetWindowText(""); }

bool IPAddressCtrl::IsBlank() const {
  Address ignored{};
  return GetAddress(ignored) == 0;
}

int IPAddressCtrl::GetAddress(Address& address) const {
  address = {0, 0, 0, 0};
  const std::string text = GetWindowText();
  int fields = 0;
  std::size_t field = 0;
  // -1 means no digit seen yet, which keeps an empty field apart from a typed 0.
  int value = -1;
  auto close = [&] {
    if (value >= 0 && field < address.size()) {
      address[field] = static_cast<std::uint8_t>(value > 255 ? 255 : value);
      ++fields;
    }
    value = -1;
    ++field;
  };
  for (const char c : text) {
    if (c == '.') {
      close();
    } else if (c >= '0' && c <= '9') {
      value = (value < 0 ? 0 : value) * 10 + (c - '0');
      // The cap keeps a long run of digits from overflowing the int and still ends as 255.
      if (value > 999) value = 999;
    }
  }
  // The last field has no dot after it to close it.
  close();
  return fields;
}

}  // namespace plat::ui
