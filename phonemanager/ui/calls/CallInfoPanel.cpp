/*
 * Shows a journal call in an embedded panel and supplies the painting and comment conversion that
 * the call edit dialog shares. ShowRecord turns a record into display strings and pushes them to
 * the controls; the name and status buttons are painted on demand by an event filter that calls
 * back into DrawButton. The panel keeps only a pointer to the record and reads it again at each
 * status paint, so the record must stay valid until another one, or null, is shown.
 */
#include "phonemanager/ui/calls/CallInfoPanel.h"

#include <QEvent>
#include <QPainter>
#include <QWidget>

#include "phonemanager/data/contacts/ContactNumber.h"
#include "phonemanager/data/document/CallJournalRecord.h"
#include "phonemanager/data/document/GSMSyncDoc.h"
#include "phonemanager/ui/lists/ContactInfoPanel.h"
#include "platform/resources/ResourceTable.h"
#include "platform/text/Conversion.h"
#include "platform/ui/DataExchange.h"
#include "platform/ui/DeviceContext.h"
#include "platform/ui/SystemColors.h"
#include "ui_CallInfoPanel.h"

namespace dravinsel {
namespace {

constexpr plat::ui::Color kCallPanelMagenta = plat::ui::RGB(255, 0, 255);
constexpr std::uint32_t kStatusIcons = 172;
constexpr int kNameIcon = 18;
constexpr int kStatusIcon = 25;
constexpr int kDirectionIcon = 27;

std::string CallPanelText(std::uint32_t id) { return plat::LoadResourceString(id).value_or(""); }

// An owner-drawn button painted by its dialog.
class CallButtonFace : public QObject {
 public:
  CallButtonFace(std::function<void(plat::ui::DeviceContext&, const plat::ui::Rect&)> draw, QObject* parent)
      : QObject(parent), draw_(std::move(draw)) {}

 protected:
  // Only paint events are taken. Returning true keeps the button from drawing its own face over
  // this one; clicks, focus and the rest pass through untouched.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::Paint) return false;
    auto* button = static_cast<QWidget*>(watched);
    QPainter painter(button);
    plat::ui::DeviceContext dc(painter);
    // A fresh context does not carry the control's font by itself, so the button's is selected
    // before drawing.
    dc.SelectFont(plat::ui::Font(button->font()));
    draw_(dc, plat::ui::Rect{0, 0, button->width(), button->height()});
    return true;
  }

 private:
  std::function<void(plat::ui::DeviceContext&, const plat::ui::Rect&)> draw_;
};

}  // namespace

// Stored comments break lines with CR LF, while the edit wants LF alone: "a\r\nb" becomes "a\nb".
// The result is UTF-8.
std::string CommentForEdit(const std::string& comment) {
  std::string shown;
  for (char c : comment) {
    if (c != '\r') shown += c;
  }
  return plat::AnsiToUtf8(shown);
}

// The way back from CommentForEdit. Every CR is dropped and one is put before each LF, so "a\nb"
// and "a\r\nb" both become "a\r\nb" and no CR is ever doubled.
std::string CommentFromEdit(const std::string& text) {
  std::string ansi = plat::Utf8ToAnsi(text);
  std::string out;
  for (std::size_t i = 0; i < ansi.size(); ++i) {
    if (ansi[i] == '\r') continue;
    if (ansi[i] == '\n') out += '\r';
    out += ansi[i];
  }
  return out;
}

// Any state other than 0 gets the second text; the direction below follows the same pattern.
std::string CallStatusText(int state) { return CallPanelText(state == 0 ? 368 : 369); }
std::string CallDirectionText(int direction) { return CallPanelText(direction == 0 ? 365 : 366); }

// Paints the whole face: background, icon at the left, then one line of text.
void DrawCallLine(plat::ui::DeviceContext& dc, const plat::ui::Rect& rect, const plat::ui::ImageList& icons, int icon,
                  const std::string& text) {
  dc.FillSolidRect(rect, plat::ui::GetSysColor(plat::ui::COLOR_BTNFACE));
  const plat::ui::Rect inner{rect.left + 1, rect.top + 1, rect.right - 1, rect.bottom - 1};
  // The icon is centred in height: in a rectangle 24 high the inner part is 22, so a 16-pixel icon
  // starts 3 below its top.
  const plat::ui::Size size = icons.ImageSize();
  (void)icons.Draw(dc, icon, {inner.left, inner.top + (inner.Height() - size.cy) / 2}, plat::ui::ILD_TRANSPARENT);
  (void)dc.SetBkMode(plat::ui::TRANSPARENT);
  (void)dc.SetTextColor(plat::ui::GetSysColor(plat::ui::COLOR_BTNTEXT));
  // The text begins 20 pixels in, clear of the 16-pixel icon. Without DT_NOPREFIX an ampersand in
  // a contact's name would be taken as a shortcut mark.
  dc.DrawText(text, plat::ui::Rect{inner.left + 20, inner.top, inner.right, inner.bottom},
              plat::ui::DT_SINGLELINE | plat::ui::DT_VCENTER | plat::ui::DT_NOPREFIX);
}

// Turns the dialog from a window of its own into a child of the parent's widget. It fills its own
// background, as a child would otherwise let the parent's show through.
void EmbedPanelDialog(plat::ui::Dialog& dialog, plat::ui::Window& parent) {
  QWidget* widget = dialog.widget();
  widget->setWindowFlags(Qt::Widget);
  widget->setParent(parent.widget());
  widget->setAutoFillBackground(true);
}

void InstallCallButtonFace(plat::ui::Dialog& dialog, int id,
                           std::function<void(plat::ui::DeviceContext&, const plat::ui::Rect&)> draw) {
  QWidget& button = dialog.Control(id);
  // The button owns the filter, which is deleted along with it. The draw function usually captures
  // the dialog, so it must not be called after the dialog is gone.
  button.installEventFilter(new CallButtonFace(std::move(draw), &button));
}

CCallInfoPanel::CCallInfoPanel() : Dialog(plat::ui::UiTemplate<Ui::CallInfoPanel>(callpanel::kTemplate)) {}
CCallInfoPanel::~CCallInfoPanel() = default;

bool CCallInfoPanel::Create(plat::ui::Window& parent, IInfoPanelHost* host, CGSMSyncDoc* document) {
  // Both are set before the window is created, so they are in place when OnInitDialog calls
  // ShowRecord. The panel only borrows them.
  host_ = host;
  document_ = document;
  if (!Dialog::Create(&parent)) return false;
  EmbedPanelDialog(*this, parent);
  return true;
}

bool CCallInfoPanel::OnInitDialog() {
  (void)icons_.Create(kStatusIcons, 16, 1, kCallPanelMagenta);
  Dialog::OnInitDialog();
  InstallCallButtonFace(*this, callpanel::kName, [this](plat::ui::DeviceContext& dc, const plat::ui::Rect& r) {
    DrawButton(callpanel::kName, dc, r);
  });
  InstallCallButtonFace(*this, callpanel::kStatus, [this](plat::ui::DeviceContext& dc, const plat::ui::Rect& r) {
    DrawButton(callpanel::kStatus, dc, r);
  });
  // Set ahead of ShowRecord, which otherwise stops before touching the controls. A record passed
  // in earlier was kept in record_ and appears now.
  initialised_ = true;
  ShowRecord(record_);
  return true;
}

void CCallInfoPanel::DoDataExchange(plat::ui::DataExchange& dx) {
  plat::ui::DDX_Text(dx, callpanel::kComment, comment_);
  plat::ui::DDX_Text(dx, callpanel::kDateTime, dateTime_);
  plat::ui::DDX_Text(dx, callpanel::kPhonebookLabel, phonebook_);
  plat::ui::DDX_Text(dx, callpanel::kNumber, number_);
  plat::ui::DDX_Text(dx, callpanel::kTitle, title_);
  plat::ui::DDX_Text(dx, callpanel::kCorrespondent, correspondent_);
}

// Null empties the panel. It may be called before the window exists: the strings are then prepared
// and the controls left alone.
void CCallInfoPanel::ShowRecord(const CCallJournalRecord* record) {
  record_ = record;
  // Only the panel on show names the information view's links.
  if (host_ != nullptr && initialised_ && !widget()->isHidden()) {
    if (record == nullptr) host_->SetInfoViewLinks(-1, -1);
    else host_->SetInfoViewLinks(callpanel::kDateTime, callpanel::kNumber);
  }
  if (record != nullptr) {
    dateTime_ = record->GetDateTimeText(true);
    comment_ = CommentForEdit(record->comment);
    number_ = plat::AnsiToUtf8(record->number);
    title_ = CallDirectionText(record->direction);
    // Direction decides the caption beside the correspondent as well as the title.
    correspondent_ = CallPanelText(record->direction == 0 ? 367 : 370);
  } else {
    dateTime_.clear();
    comment_.clear();
    number_.clear();
    title_.clear();
    correspondent_.clear();
  }
  // Cleared first, so the previous call's name cannot remain when there is no document, no number
  // or no matching entry.
  name_.clear();
  if (record != nullptr && document_ != nullptr && !record->number.empty()) {
    if (const CContactNumber* entry = document_->FindNumber(record->number)) name_ = entry->GetName();
  }
  // The label appears only together with a name found in the address book.
  phonebook_ = name_.empty() ? std::string() : CallPanelText(251);
  if (!initialised_) return;
  UpdateData(false);
  // The painted buttons take no part in the data exchange, so each needs its own request to
  // repaint with the new record.
  Control(callpanel::kName).update();
  Control(callpanel::kStatus).update();
}

// The name comes from the string ShowRecord looked up, the status from the live record; with
// nothing to show, either face is filled with the plain button colour.
void CCallInfoPanel::DrawButton(int id, plat::ui::DeviceContext& dc, const plat::ui::Rect& rect) const {
  if (id == callpanel::kName) {
    if (name_.empty()) return dc.FillSolidRect(rect, plat::ui::GetSysColor(plat::ui::COLOR_BTNFACE));
    return DrawCallLine(dc, rect, icons_, kNameIcon, plat::AnsiToUtf8(name_));
  }
  if (record_ == nullptr) return dc.FillSolidRect(rect, plat::ui::GetSysColor(plat::ui::COLOR_BTNFACE));
  DrawCallLine(dc, rect, icons_, kStatusIcon + record_->state, CallStatusText(record_->state));
}

}  // namespace dravinsel
