/*
 * Shows one picture centred in a small widget that is driven by static-control messages. Setting
 * an image stores the pointer and asks for a repaint, and the widget's paint event then calls back
 * into Paint. The picture is neither copied nor deleted here, so it must stay alive while it is
 * shown.
 */
#include "phonemanager/ui/ems/EMSPreviewStatic.h"

#include <QPaintEvent>
#include <QPainter>
#include <QPointer>

#include "phonemanager/ui/ems/EMSAnimation.h"
#include "phonemanager/ui/ems/EmsPictureImage.h"
#include "platform/ui/SystemColors.h"

namespace dravinsel {

namespace {

class EmsPreviewWidget final : public QWidget {
 public:
  EmsPreviewWidget(QWidget* parent, CEMSPreviewStatic& owner) : QWidget(parent), owner_(&owner) {}
  void Forget() { owner_ = nullptr; }

 protected:
  void paintEvent(QPaintEvent*) override {
    if (owner_ == nullptr) return;
    QPainter painter(this);
    plat::ui::DeviceContext dc(painter);
    owner_->Paint(dc);
  }

 private:
  CEMSPreviewStatic* owner_;
};

}  // namespace

CEMSPreviewStatic::~CEMSPreviewStatic() {
  // The widget may be painted after this object is gone; clearing its back pointer makes such a
  // paint do nothing.
  if (auto* own = dynamic_cast<EmsPreviewWidget*>(widget())) own->Forget();
}

bool CEMSPreviewStatic::Create(QWidget* parent, const plat::ui::Rect& rect, int id) {
  auto* widget = new EmsPreviewWidget(parent, *this);
  Attach(widget);
  SetOwnsWidget(true);
  SetDlgCtrlID(id);
  MoveWindow(rect);
  widget->show();
  return true;
}

plat::LResult CEMSPreviewStatic::WindowProc(plat::MessageId message, plat::WParam wParam, plat::LParam lParam) {
  if (message == kStmSetImage && wParam == kImageBitmap) {
    // The sender gets the previous picture back, so it can restore or release it; a null image
    // leaves just the background.
    const CEMSPicture* previous = picture_;
    picture_ = reinterpret_cast<const CEMSPicture*>(lParam);
    Invalidate();
    return reinterpret_cast<plat::LResult>(previous);
  }
  if (message == kStmGetImage) return reinterpret_cast<plat::LResult>(picture_);
  return Window::WindowProc(message, wParam, lParam);
}

void CEMSPreviewStatic::Paint(plat::ui::DeviceContext& dc) {
  const plat::ui::Rect client = GetClientRect();
  dc.FillSolidRect(client, plat::ui::GetSysColor(plat::ui::COLOR_WINDOW));
  if (picture_ == nullptr) return;
  // Centres the picture: a 32 pixel width in a 100 pixel client area starts 34 pixels from the
  // left.
  const int x = client.left + (client.Width() - picture_->GetWidth()) / 2;
  const int y = client.top + (client.Height() - picture_->GetHeight()) / 2;
  dc.DrawImage(x, y, EmsPictureImage(picture_->GetBitmap()));
}

}  // namespace dravinsel
