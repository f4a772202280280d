#pragma once
// The picture area of the EMS composer (a static control of its own): it
// paints its client area in the window colour and the picture it holds
// centred on it, as a plain bitmap. The picture comes as kStmSetImage (a
// `const CEMSPicture*`, posted by the animation player or sent by the
// composer; null clears it) and is read with kStmGetImage.
//
// Failure modes: none; a picture must outlive the time it is shown (the
// libraries own every picture for the program's life).
#include <QWidget>

#include "phonemanager/ui/ems/EMSPicture.h"
#include "platform/ui/DeviceContext.h"
#include "platform/ui/Window.h"

namespace dravinsel {

class CEMSPreviewStatic : public plat::ui::Window {
 public:
  CEMSPreviewStatic() = default;
  ~CEMSPreviewStatic() override;

  // Makes the control's own widget as a child of `parent`.
  bool Create(QWidget* parent, const plat::ui::Rect& rect, int id);
  [[nodiscard]] const CEMSPicture* GetPicture() const { return picture_; }

  plat::LResult WindowProc(plat::MessageId message, plat::WParam wParam, plat::LParam lParam) override;
  void Paint(plat::ui::DeviceContext& dc);

 private:
  const CEMSPicture* picture_ = nullptr;
};

}  // namespace dravinsel
