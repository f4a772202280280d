/*
 * Shows the details of a contact, call, message, event or task in one scroll area, which holds a
 * plain text label and panels made when first asked for. Each Show method shows its own panel,
 * hides the other of its pair and hides the label, but leaves the other methods' panels alone, so
 * a caller changing kinds must turn the old one off. Only ShowContactPanel(false) brings the label
 * back, so it belongs before the call that shows another panel. DetailWindow finds what is
 * showing, and LinkControl looks up link ids in it.
 */
#include "phonemanager/shell/frame/InfoView.h"

#include <QLabel>
#include <QVBoxLayout>

namespace dravinsel {

CInfoView::CInfoView() = default;

CInfoView::~CInfoView() {
  // The windows are taken down while this view is still whole, since the contact, call and message
  // panels were given a pointer to it.
  if (contactPanel_) contactPanel_->DestroyWindow();
  if (eventDetail_) eventDetail_->DestroyWindow();
  if (taskDetail_) taskDetail_->DestroyWindow();
  if (receivedPanel_) receivedPanel_->DestroyWindow();
  if (dialledPanel_) dialledPanel_->DestroyWindow();
  if (receivedPreview_) receivedPreview_->DestroyWindow();
  if (sentPreview_) sentPreview_->DestroyWindow();
}

bool CInfoView::Create(QWidget* parent, int id) {
  auto* area = new QScrollArea(parent);
  area->setProperty(plat::ui::kControlIdProperty, id);
  area->setObjectName("infoView");
  area->setFrameShape(QFrame::StyledPanel);
  area->setFrameShadow(QFrame::Sunken);
  // The content follows the size of the area and scrolls only when its minimum size no longer
  // fits; the minimum sizes set on the panels rely on this.
  area->setWidgetResizable(true);
  // The text and, for the address book, the contact panel share the area.
  auto* content = new QWidget(area);
  auto* layout = new QVBoxLayout(content);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  detail_ = new QLabel(content);
  detail_->setObjectName("detailWindow");
  // Plain text keeps a "<b>" in the details as typed; Qt's automatic format could read it as
  // markup.
  detail_->setTextFormat(Qt::PlainText);
  detail_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  detail_->setMargin(6);
  detail_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  detail_->setMinimumHeight(kDetailHeight);
  layout->addWidget(detail_);
  area->setWidget(content);
  area->hide();
  // From here on widget() is the scroll area. Before that the Show methods find no area and return
  // null.
  Attach(area);
  return true;
}

CContactInfoPanel* CInfoView::ShowContactPanel(bool show, CGSMSyncDoc* document) {
  auto* area = qobject_cast<QScrollArea*>(widget());
  if (area == nullptr || detail_ == nullptr) return nullptr;
  if (show && !contactPanel_) {
    panelHost_ = std::make_unique<plat::ui::Window>(area->widget());
    contactPanel_ = std::make_unique<CContactInfoPanel>();
    // A panel that cannot be created is dropped, so the next call tries again, and the label stays
    // as it was.
    if (!contactPanel_->Create(*panelHost_, this, document)) {
      contactPanel_.reset();
      return nullptr;
    }
    QWidget* panel = contactPanel_->widget();
    // The size at creation becomes the least the layout may give the panel, so a small area
    // scrolls instead of squeezing the controls.
    panel->setMinimumSize(panel->size());
    // The cast holds because Create gave the content a QVBoxLayout.
    static_cast<QVBoxLayout*>(area->widget()->layout())->addWidget(panel);
  }
  if (contactPanel_) {
    // Done on hiding too, so that a hidden panel also follows a change of document.
    contactPanel_->SetDocument(document);
    contactPanel_->ShowWindow(show ? plat::ui::SW_SHOW : plat::ui::SW_HIDE);
  }
  detail_->setVisible(!show);
  // -1 stands for no link; LinkControl answers null for a negative id.
  if (!show) SetLinkPositions(-1, -1);
  return show ? contactPanel_.get() : nullptr;
}

// A tab other than 3 or 4 hides both windows and returns null without touching the label, which is
// how the calendar details are turned off.
plat::ui::Window* CInfoView::ShowCalendarDetail(int tabKind) {
  auto* area = qobject_cast<QScrollArea*>(widget());
  if (area == nullptr || detail_ == nullptr) return nullptr;
  constexpr int kEventsTab = 3;
  constexpr int kTasksTab = 4;
  if (!panelHost_) panelHost_ = std::make_unique<plat::ui::Window>(area->widget());
  // One body serves both windows: the type to make comes from the pointer passed in, and the
  // reference fills the member itself. After a failed Create the member is empty again and the
  // next call retries.
  const auto make = [&](auto& window) {
    using Detail = typename std::decay_t<decltype(window)>::element_type;
    if (window) return;
    window = std::make_unique<Detail>();
    if (!window->Create(*panelHost_)) {
      window.reset();
      return;
    }
    static_cast<QVBoxLayout*>(area->widget()->layout())->addWidget(window->widget());
  };
  if (tabKind == kEventsTab) make(eventDetail_);
  if (tabKind == kTasksTab) make(taskDetail_);
  if (eventDetail_) eventDetail_->ShowWindow(tabKind == kEventsTab ? plat::ui::SW_SHOW : plat::ui::SW_HIDE);
  if (taskDetail_) taskDetail_->ShowWindow(tabKind == kTasksTab ? plat::ui::SW_SHOW : plat::ui::SW_HIDE);
  plat::ui::Window* shown = tabKind == kEventsTab ? static_cast<plat::ui::Window*>(eventDetail_.get())
                            : tabKind == kTasksTab ? static_cast<plat::ui::Window*>(taskDetail_.get())
                                                   : nullptr;
  if (shown != nullptr) {
    detail_->setVisible(false);
    SetLinkPositions(-1, -1);
  }
  return shown;
}

// True shows the panel for received calls, false the one for dialled calls, and an empty value
// hides both. The document is handed over only when a panel is made; later calls reuse the panel.
CCallInfoPanel* CInfoView::ShowCallPanel(std::optional<bool> incoming, CGSMSyncDoc* document) {
  auto* area = qobject_cast<QScrollArea*>(widget());
  if (area == nullptr || detail_ == nullptr) return nullptr;
  if (!panelHost_) panelHost_ = std::make_unique<plat::ui::Window>(area->widget());
  CCallInfoPanel* shown = nullptr;
  if (incoming) {
    std::unique_ptr<CCallInfoPanel>& panel = *incoming ? receivedPanel_ : dialledPanel_;
    if (!panel) {
      panel = std::make_unique<CCallInfoPanel>();
      if (panel->Create(*panelHost_, this, document)) {
        QWidget* window = panel->widget();
        window->setMinimumSize(window->size());
        static_cast<QVBoxLayout*>(area->widget()->layout())->addWidget(window);
      } else {
        panel.reset();
      }
    }
    shown = panel.get();
  }
  // If the panel could not be made, shown is null and the other one is hidden as well, so no call
  // of the wrong direction stays in view.
  for (CCallInfoPanel* panel : {receivedPanel_.get(), dialledPanel_.get()}) {
    if (panel != nullptr) panel->ShowWindow(panel == shown ? plat::ui::SW_SHOW : plat::ui::SW_HIDE);
  }
  if (shown != nullptr) {
    detail_->setVisible(false);
    // The panel names its links when it shows a call.
    SetLinkPositions(-1, -1);
    // The record the panel already holds is shown again after the links were cleared, because
    // showing it is what sets them; in the other order they would be lost.
    shown->ShowRecord(shown->GetRecord());
  }
  return shown;
}

// Works like ShowCallPanel, with a received and a sent preview. The document and the media
// libraries count only on the call that makes a preview; passing others later does not change an
// existing one.
CMessagePreview* CInfoView::ShowMessagePreview(std::optional<bool> received, CGSMSyncDoc* document,
                                              const EmsMediaLibraries& media) {
  auto* area = qobject_cast<QScrollArea*>(widget());
  if (area == nullptr || detail_ == nullptr) return nullptr;
  if (!panelHost_) panelHost_ = std::make_unique<plat::ui::Window>(area->widget());
  CMessagePreview* shown = nullptr;
  if (received) {
    std::unique_ptr<CMessagePreview>& preview = *received ? receivedPreview_ : sentPreview_;
    if (!preview) {
      preview = std::make_unique<CMessagePreview>();
      if (preview->Create(*panelHost_, this, document, media)) {
        QWidget* window = preview->widget();
        window->setMinimumSize(window->size());
        static_cast<QVBoxLayout*>(area->widget()->layout())->addWidget(window);
      } else {
        preview.reset();
      }
    }
    shown = preview.get();
  }
  for (CMessagePreview* preview : {receivedPreview_.get(), sentPreview_.get()}) {
    if (preview != nullptr) preview->ShowWindow(preview == shown ? plat::ui::SW_SHOW : plat::ui::SW_HIDE);
  }
  if (shown != nullptr) {
    detail_->setVisible(false);
    // The preview names its links when it shows a message.
    SetLinkPositions(-1, -1);
    // Shows the same message again to restore the links just cleared, so it has to stay last.
    shown->ShowMessage(shown->GetMessage());
  }
  return shown;
}

int CInfoView::DetailHeightOf(int kind) {
  // (A detail window shown grows with the panel: its template says what it needs.)
  switch (kind) {
    case 0: return kContactPanelHeight;
    case 1:
    case 2: return kMessagePanelHeight;
    case 5:
    case 6: return kCallPanelHeight;
    // The calendar kinds 3 and 4 land here together with unknown ones.
    default: return kDetailHeight;
  }
}

// Goes through calendar, calls, messages and contact in that order and gives the first one
// showing, or the label when none is.
QWidget* CInfoView::DetailWindow() const {
  for (const plat::ui::Dialog* calendar : {static_cast<const plat::ui::Dialog*>(eventDetail_.get()),
                                           static_cast<const plat::ui::Dialog*>(taskDetail_.get())}) {
    // Shown in the panel (the panel itself may be off screen).
    if (calendar != nullptr && calendar->widget() != nullptr && !calendar->widget()->isHidden()) return calendar->widget();
  }
  for (const CCallInfoPanel* panel : {receivedPanel_.get(), dialledPanel_.get()}) {
    if (panel != nullptr && panel->widget() != nullptr && !panel->widget()->isHidden()) return panel->widget();
  }
  for (const CMessagePreview* preview : {receivedPreview_.get(), sentPreview_.get()}) {
    if (preview != nullptr && preview->widget() != nullptr && !preview->widget()->isHidden()) return preview->widget();
  }
  // Unlike isHidden above, isVisible also needs the parents to be shown: while the area itself is
  // hidden, an open contact panel is passed over and the label is returned.
  if (contactPanel_ && contactPanel_->widget() != nullptr && contactPanel_->widget()->isVisible()) {
    return contactPanel_->widget();
  }
  return detail_;
}

QWidget* CInfoView::LinkControl(int id) const {
  if (id < 0) return nullptr;
  for (CCallInfoPanel* panel : {receivedPanel_.get(), dialledPanel_.get()}) {
    // Only the panel that is showing is searched, so an id used in two panels cannot lead to a
    // control of the hidden one.
    if (panel != nullptr && DetailWindow() == panel->widget()) return panel->FindControl(id);
  }
  for (CMessagePreview* preview : {receivedPreview_.get(), sentPreview_.get()}) {
    if (preview != nullptr && DetailWindow() == preview->widget()) return preview->FindControl(id);
  }
  // With the label or a calendar window showing there is no link control to find.
  if (!contactPanel_ || DetailWindow() != contactPanel_->widget()) return nullptr;
  return contactPanel_->FindControl(id);
}

void CInfoView::SetDetailText(std::string_view text) {
  if (detail_ == nullptr) return;
  // The length is passed because a string_view need not end in a zero byte.
  detail_->setText(QString::fromUtf8(text.data(), static_cast<int>(text.size())));
}

std::string CInfoView::GetDetailText() const { return detail_ != nullptr ? detail_->text().toStdString() : std::string(); }

}  // namespace dravinsel
