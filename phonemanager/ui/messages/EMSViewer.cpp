/*
 * Turns an EMS text into a column of pictures, animation frames, melody icons and text lines, cut
 * into pages and painted on a child widget beside a scroll bar. Both ways of opening store the
 * media, font and text first, because the layout that starts with the dialog reads them. Layout
 * builds the elements and the pages; from then on scroll bar, clicks, timer and painting all act
 * on the page at current_. The pages are handed bare pointers to elements the viewer owns, so the
 * two lists are built and cleared together.
 */
#include "phonemanager/ui/messages/EMSViewer.h"

#include <QApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QStyle>
#include <QWidget>
#include <algorithm>

#include "phonemanager/ui/ems/EMSAnimation.h"
#include "phonemanager/ui/ems/EMSAnimationList.h"
#include "phonemanager/ui/ems/EMSMelodyList.h"
#include "phonemanager/ui/ems/EMSPicture.h"
#include "phonemanager/ui/ems/EMSPictureList.h"
#include "platform/text/Conversion.h"
#include "platform/text/Format.h"
#include "platform/ui/DeviceContext.h"
#include "platform/ui/ResourceImages.h"
#include "platform/ui/SystemColors.h"
#include "ui_EMSViewer.h"
#include "ui_EMSViewerEmbedded.h"

namespace dravinsel {
namespace {

constexpr int kViewerClose = 1025;
constexpr std::uintptr_t kViewerTimer = 1;
constexpr std::uint32_t kMelodyIconBitmap = 3300;
constexpr int kViewerScrollRange = 100;
constexpr int kViewerGap = 3;

int ViewerScrollBarWidth() { return QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent); }

}  // namespace

int EmsViewerWidestCharacter(const QFontMetrics& metrics) {
  // The widest of the characters a line can hold (the ANSI page's), as the
  // phone's font has no others: a face standing in for it has thousands of
  // glyphs, some far wider, that no message shows.
  int widest = 0;
  // The counter is an int: an unsigned char could never pass 0xFF and the loop would not end.
  for (int byte = 0x20; byte <= 0xFF; ++byte) {
    const char c = static_cast<char>(byte);
    widest = std::max(widest, metrics.horizontalAdvance(QString::fromStdString(plat::AnsiToUtf8(std::string_view(&c, 1)))));
  }
  return widest > 0 ? widest : metrics.maxWidth();
}

plat::ui::Font EmsViewerFont() {
  plat::ui::Font font;
  (void)font.CreateFont(-12, 400, false, "MS Sans Serif");
  // The phone's narrow characters: 5 pixels on average, whatever face stands
  // in for the named one, so that a line holds as much as on the phone.
  // Measuring needs the window system; before it there is nothing to draw.
  if (qGuiApp == nullptr) return font;
  QFont narrow = font.qfont();
  // Each round scales the stretch by wanted over measured width and measures again, because real
  // widths do not follow the stretch exactly. An average of 7 at stretch 100 gives 100 * 5 / 7 =
  // 71. It ends on a match, when the stretch stops changing, or after four rounds.
  for (int step = 0; step < 4; ++step) {
    const int average = QFontMetrics(narrow).averageCharWidth();
    if (average == kEmsViewerCharWidth || average <= 0) break;
    const int stretch = narrow.stretch() > 0 ? narrow.stretch() : QFont::Unstretched;
    // The lower bound matters: a quotient of 0 would mean "any stretch" to Qt, not a very narrow
    // face.
    const int next = std::clamp(stretch * kEmsViewerCharWidth / average, 1, 4000);
    if (next == stretch) break;
    narrow.setStretch(next);
  }
  return plat::ui::Font(narrow);
}

// The drawing of the viewer: its pages painted, its clicks, and the
// dialog's size changes (it covers the dialog, less the scroll bar).
class CEMSViewer::Canvas : public QWidget {
 public:
  // The canvas watches its parent's events because the dialog's resize is what has to move the
  // children; the filter returns false, so the dialog still gets the event itself.
  Canvas(QWidget* parent, CEMSViewer& owner) : QWidget(parent), owner_(&owner) { parent->installEventFilter(this); }
  // From here on painting, clicks and resizes do nothing, so a late event no longer reaches a
  // viewer that is going away.
  void Forget() { owner_ = nullptr; }

 protected:
  void paintEvent(QPaintEvent*) override {
    if (owner_ == nullptr) return;
    QPainter painter(this);
    plat::ui::DeviceContext dc(painter);
    owner_->PaintPage(dc);
  }
  void mousePressEvent(QMouseEvent* event) override {
    if (owner_ != nullptr && event->button() == Qt::LeftButton) {
      owner_->OnClick({event->position().toPoint().x(), event->position().toPoint().y()});
    }
  }
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (owner_ != nullptr && watched == parent() && event->type() == QEvent::Resize) owner_->OnResized();
    return false;
  }

 private:
  CEMSViewer* owner_;
};

CEMSViewer::CEMSViewer(bool embedded, plat::ui::Window* parent)
    : Dialog(embedded ? plat::ui::UiTemplate<Ui::EMSViewerEmbedded>(302) : plat::ui::UiTemplate<Ui::EMSViewer>(131),
             parent),
      embedded_(embedded) {
  if (!embedded_) messageMap().OnCommand(kViewerClose, [this] { Close(); });
}

CEMSViewer::~CEMSViewer() {
  if (canvas_ != nullptr) canvas_->Forget();
  for (auto& page : pages_) page->StopSounds();
}

int CEMSViewer::ShowModal(const EmsMediaLibraries& media, const plat::ui::Font& font, std::string text) {
  media_ = media;
  font_ = font;
  text_ = std::move(text);
  return DoModal();
}

bool CEMSViewer::CreateEmbedded(const plat::ui::Rect& rect, plat::ui::Window& parent, const EmsMediaLibraries& media,
                                const plat::ui::Font& font, std::string text) {
  media_ = media;
  font_ = font;
  text_ = std::move(text);
  if (!Dialog::Create(&parent)) return false;
  // Turns the dialog into a plain child widget. Qt hides a widget whose window flags change, so
  // show() has to come after this.
  widget()->setWindowFlags(Qt::Widget);
  MoveWindow(rect);
  widget()->show();
  // Cuts the pages for the final rectangle; a layout made during creation used the size before
  // MoveWindow.
  OnResized();
  return true;
}

bool CEMSViewer::OnInitDialog() {
  Dialog::OnInitDialog();
  QWidget* dialog = widget();
  scrollBar_ = new QScrollBar(Qt::Vertical, dialog);
  scrollBar_->setRange(0, kViewerScrollRange);
  // Qt emits actionTriggered after moving the slider position but before the value follows, so the
  // position ShowPage sets is the one that counts. A drag has direction 0 and simply springs back
  // to the current page's position.
  QObject::connect(scrollBar_, &QScrollBar::actionTriggered, scrollBar_, [this](int action) {
    int direction = 0;
    if (action == QAbstractSlider::SliderSingleStepAdd || action == QAbstractSlider::SliderPageStepAdd) direction = 1;
    if (action == QAbstractSlider::SliderSingleStepSub || action == QAbstractSlider::SliderPageStepSub) direction = -1;
    if (direction != 0) StepPage(direction);
    ShowPage(current_);  // the position always follows the page
  });
  canvas_ = new Canvas(dialog, *this);
  // The canvas also covers the strip where Close lies, so it goes beneath its sibling widgets to
  // leave the button visible and clickable.
  canvas_->lower();
  if (!embedded_) {
    MoveWindow(0, 0, kEmsViewerWidth, kEmsViewerHeight);
    CenterWindow();
    // Centred in the room below the drawing area (the window's size here is
    // its client's, with no caption to take off).
    const plat::ui::Rect client = GetClientRect();
    // With a 16 pixel scroll bar in a 230 x 320 client the button lands at x (230 - 16 - 70) / 2 =
    // 72 and y 291, ending 9 pixels above the bottom.
    GetDlgItem(kViewerClose)->MoveWindow((client.Width() - ViewerScrollBarWidth() - 70) / 2, client.bottom - 38 + 9, 70, 20);
  }
  melodyIcon_ = plat::ui::LoadBitmapResource(kMelodyIconBitmap);
  (void)SetTimer(kViewerTimer, kEmsAnimationPeriodMs);
  // Set only now because MoveWindow above can already send a resize through the canvas, and a
  // layout needs the melody icon's height.
  initialised_ = true;
  OnResized();
  return true;
}

plat::ui::Rect CEMSViewer::DrawingArea() const {
  const plat::ui::Rect client = const_cast<CEMSViewer*>(this)->GetClientRect();
  plat::ui::Rect area{client.left, client.top, client.right - ViewerScrollBarWidth(), client.bottom};
  if (embedded_) {
    area.top += 3;
    area.bottom -= 9;
  } else {
    area.bottom -= 38;
  }
  return area;
}

void CEMSViewer::OnResized() {
  if (!initialised_ || widget() == nullptr) return;
  const plat::ui::Rect client = GetClientRect();
  const int bar = ViewerScrollBarWidth();
  scrollBar_->setGeometry(client.right - bar, 0, bar, client.Height());
  canvas_->setGeometry(0, 0, std::max(0, client.Width() - bar), client.Height());
  // The modal form lays out only while it has no pages, so a later resize does not throw the
  // reader back to page one, as Layout does.
  if (embedded_ || pages_.empty()) Layout();
}

// Media that cannot be found count as 0 high and take up only the gap between elements. An
// animation is measured by its frame 0.
int CEMSViewer::ElementHeight(const EmsTextPiece& piece) const {
  switch (piece.kind) {
    case EmsTextPiece::kPicture: {
      const CEMSPicture* picture = media_.pictures != nullptr ? media_.pictures->FindByName(piece.data) : nullptr;
      return picture != nullptr ? picture->GetHeight() : 0;
    }
    case EmsTextPiece::kAnimation: {
      const CEMSAnimation* animation = media_.animations != nullptr ? media_.animations->FindByName(piece.data) : nullptr;
      const CEMSPicture* frame = animation != nullptr ? animation->GetFrame(0) : nullptr;
      return frame != nullptr ? frame->GetHeight() : 0;
    }
    case EmsTextPiece::kSound:
      return melodyIcon_.height();
    default:
      return QFontMetrics(font_.qfont()).height();
  }
}

void CEMSViewer::Layout() {
  // Sounds stop while their pages still exist, and the pages go before the elements they point to.
  for (auto& page : pages_) page->StopSounds();
  pages_.clear();
  elements_.clear();
  const QFontMetrics metrics(font_.qfont());
  // Halfway between average and widest: 5 and 11 give 8 pixels per character, so a 214 pixel area
  // with a 16 pixel bar holds (214 - 16 - 6) / 8 = 24. The lower bounds of 1 prevent a division by
  // zero and an empty line length.
  const int perChar = std::max(1, (metrics.averageCharWidth() + EmsViewerWidestCharacter(metrics)) / 2);
  // The drawing area is what a window with its own scroll bar has as its
  // client; a line keeps the scroll bar's width and 6 pixels free of it.
  const plat::ui::Rect area = DrawingArea();
  charsPerLine_ = std::max(1, (area.Width() - ViewerScrollBarWidth() - 6) / perChar);
  std::vector<EmsTextPiece> pieces;
  (void)EmsSplitText(static_cast<std::size_t>(charsPerLine_), text_,
                     media_.animations != nullptr ? &media_.animations->Codec() : nullptr,
                     media_.pictures != nullptr ? &media_.pictures->Codec() : nullptr,
                     media_.melodies != nullptr ? &media_.melodies->Codec() : nullptr, pieces);
  int y = area.top;
  for (const EmsTextPiece& piece : pieces) {
    auto element = std::make_unique<EmsViewElement>(EmsViewElement{piece.kind, piece.data, ElementHeight(piece)});
    if (pages_.empty() || (y + element->height > area.bottom && !pages_.back()->elements().empty())) {
      pages_.push_back(std::make_unique<CEMSViewPage>(media_, &melodyIcon_, &font_));
      y = area.top;
    }
    pages_.back()->AddElement(element.get());
    y += element->height + kViewerGap;
    // Moving the unique_ptr leaves the element where it is, so the pointer just given to the page
    // stays valid.
    elements_.push_back(std::move(element));
  }
  current_ = 0;
  if (scrollBar_ != nullptr) scrollBar_->setSliderPosition(scrollBar_->minimum());
  UpdateTitle();
  if (canvas_ != nullptr) canvas_->update();
}

CEMSViewPage* CEMSViewer::GetPage(int index) const {
  return index >= 0 && index < GetPageCount() ? pages_[static_cast<std::size_t>(index)].get() : nullptr;
}

void CEMSViewer::ShowPage(int index) {
  if (pages_.empty()) return;
  index = std::clamp(index, 0, GetPageCount() - 1);
  // Only a real change of page stops the melodies; a step past either end, or a mere refresh of
  // the position, lets the tune play on.
  if (index != current_) pages_[static_cast<std::size_t>(current_)]->StopSounds();
  current_ = index;
  if (scrollBar_ != nullptr) {
    const int last = GetPageCount() - 1;
    // Three pages sit at 0, 33 and 100. The last is set to the maximum outright, since 33 * 2
    // would stop at 66.
    const int position = index == last && last > 0 ? scrollBar_->maximum()
                                                   : scrollBar_->minimum() + kViewerScrollRange / GetPageCount() * index;
    scrollBar_->setSliderPosition(position);
  }
}

void CEMSViewer::StepPage(int direction) {
  ShowPage(current_ + direction);
  UpdateTitle();
  if (!embedded_ && FindControl(kViewerClose) != nullptr) GetDlgItem(kViewerClose)->SetFocus();
  if (canvas_ != nullptr) canvas_->update();
}

void CEMSViewer::UpdateTitle() {
  if (embedded_ || widget() == nullptr) return;
  // A viewer with no pages shows "1 / 1" rather than "1 / 0".
  SetWindowText(plat::Format("%s %d / %d ", kEmsViewerTitle, current_ + 1, std::max(1, GetPageCount())));
}

void CEMSViewer::PaintPage(plat::ui::DeviceContext& dc) {
  dc.FillSolidRect(GetClientRect(), plat::ui::GetSysColor(plat::ui::COLOR_BTNFACE));
  if (CEMSViewPage* page = GetPage(current_)) page->Paint(dc, DrawingArea());
}

void CEMSViewer::OnClick(plat::ui::Point point) {
  if (CEMSViewPage* page = GetPage(current_)) (void)page->OnClick(point);
}

void CEMSViewer::OnTimer(std::uintptr_t id) {
  if (id != kViewerTimer) return;
  CEMSViewPage* page = GetPage(current_);
  // Only the current page is ticked, so animations on the other pages stand still until they are
  // shown.
  if (page != nullptr && page->Tick() == 1 && canvas_ != nullptr) canvas_->update();
}

void CEMSViewer::Close() {
  (void)KillTimer(kViewerTimer);
  for (auto& page : pages_) page->StopSounds();
  pages_.clear();
  elements_.clear();
  if (embedded_) {
    // The canvas lets go of the viewer before the window is destroyed, and both pointers are
    // cleared because the widgets go with the dialog; the destructor then finds nothing to call.
    if (canvas_ != nullptr) canvas_->Forget();
    canvas_ = nullptr;
    scrollBar_ = nullptr;
    DestroyWindow();
    return;
  }
  EndDialog(plat::ui::IDCANCEL);
}

void CEMSViewer::OnCancel() { Close(); }

}  // namespace dravinsel
