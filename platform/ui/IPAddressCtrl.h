#pragma once
// An IP address control (the common controls' address field): four numbers
// of 0 to 255 on a QLineEdit that takes only digits and dots, at most three
// digits per field and four fields. A field typed above 255 reads as 255, as
// the system's control clamps it; an empty field reads as 0.
//
//   IPAddressCtrl& primary = dialog.Item<IPAddressCtrl>(1036);
//   primary.SetAddress({10, 0, 0, 1});        // shows "10.0.0.1"
//   std::array<std::uint8_t, 4> address{};
//   int fields = primary.GetAddress(address); // 0 when the control is blank
//
// Changes reach the dialog as EN_CHANGE, like an edit's.
#include <array>
#include <cstdint>

#include "platform/ui/Window.h"

namespace plat::ui {

class IPAddressCtrl : public Window {
 public:
  using Address = std::array<std::uint8_t, 4>;

  [[nodiscard]] bool AcceptsWidget(const QWidget& widget) const override;
  void SetAddress(const Address& address);
  void ClearAddress();
  [[nodiscard]] bool IsBlank() const;
  // The number of fields that hold a number (0 for a blank control); the
  // address gets every field, empty ones as 0.
  int GetAddress(Address& address) const;

 protected:
  void OnAttached() override;
};

}  // namespace plat::ui
