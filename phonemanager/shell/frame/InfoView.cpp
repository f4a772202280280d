#include "phonemanager/shell/frame/InfoView.h"

#include <QLabel>

namespace dravinsel {

CInfoView::CInfoView() = default;
CInfoView::~CInfoView() = default;

bool CInfoView::Create(QWidget* parent, int id) {
  auto* area = new QScrollArea(parent);
  area->setProperty(plat::ui::kControlIdProperty, id);
  area->setObjectName("infoView");
  area->setFrameShape(QFrame::StyledPanel);
  area->setFrameShadow(QFrame::Sunken);
  area->setWidgetResizable(true);
  detail_ = new QLabel(area);
  detail_->setObjectName("detailWindow");
  detail_->setTextFormat(Qt::PlainText);
  detail_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  detail_->setMargin(6);
  detail_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  detail_->setMinimumHeight(kDetailHeight);
  area->setWidget(detail_);
  area->hide();
  Attach(area);
  return true;
}

void CInfoView::SetDetailText(std::string_view text) {
  if (detail_ == nullptr) return;
  detail_->setText(QString::fromUtf8(text.data(), static_cast<int>(text.size())));
}

std::string CInfoView::GetDetailText() const { return detail_ != nullptr ? detail_->text().toStdString() : std::string(); }

}  // namespace dravinsel
