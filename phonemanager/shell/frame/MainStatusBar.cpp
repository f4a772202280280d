/*
 * Holds the latest counters and phone state and draws them in small panes beside a text prompt. A
 * setter checks and limits its input, stores it in values_ and has the pane concerned repainted;
 * the pane then asks Content for its icon and text, which depend on the current tab and the
 * device's capabilities as well as on the values. Several setters share a pane, since the tab
 * decides which of the stored values it shows. Create has to run before anything can be seen,
 * though values stored earlier are kept and appear at the first paint.
 */
#include "phonemanager/shell/frame/MainStatusBar.h"

#include <QLabel>
#include <QPainter>
#include <algorithm>
#include <optional>

#include "platform/ui/QtConvert.h"

namespace dravinsel {
namespace {

constexpr std::uint32_t kIconBitmap = 172;
constexpr plat::ui::Color kMagenta = plat::ui::RGB(255, 0, 255);

// The text serves only to measure the pane's minimum width and is never drawn. The order of the
// table is the order in which the panes are added to the bar.
struct Indicator {
  unsigned id;
  const char* sizeText;
};
constexpr Indicator kIndicators[] = {
    {statuspane::kFirstMemory, " 9999/9999"}, {statuspane::kSecondMemory, " 9999/9999"},
    {statuspane::kVCard, " 999/999"},         {statuspane::kBattery, " 100%"},
    {statuspane::kSignal, "."},
};

}  // namespace

// One owner-drawn pane: asks the bar for its content at each paint.
class CMainStatusBar::Pane : public QWidget {
 public:
  Pane(CMainStatusBar& bar, unsigned id, const char* sizeText, QWidget* parent)
      : QWidget(parent), bar_(bar), id_(id) {
    setProperty(plat::ui::kControlIdProperty, static_cast<int>(id));
    setObjectName(QString("pane%1").arg(id, 0, 16));
    // If the sample text measures 60 pixels, the pane is at least 60 + 16 + 6 = 82 wide.
    const int width = fontMetrics().horizontalAdvance(QString::fromUtf8(sizeText)) + kIconSpace + 6;
    setMinimumWidth(width);
    setMinimumHeight(kMinHeight - 2);
  }
  [[nodiscard]] unsigned id() const { return id_; }
  // What the pane's last paint drew: drawing it once more shows nothing new.
  [[nodiscard]] bool Shows(const PaneContent& content) const { return shown_.has_value() && *shown_ == content; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    const QPalette& pal = palette();
    painter.fillRect(rect(), pal.color(QPalette::Window));
    const PaneContent content = bar_.Content(id_);
    // Remembered before the early return for an empty text, so that an empty pane too counts as
    // drawn and Shows can compare against it.
    shown_ = content;
    QRect textRect = rect();
    if (content.icon >= 0) {
      const QPixmap icon = bar_.images().Image(content.icon);
      if (!icon.isNull()) painter.drawPixmap(1, (height() - icon.height()) / 2, icon);
      // The icon starts at pixel 1 and the image list is cut in widths of 16, so 18 leaves a pixel
      // between icon and text. A left-aligned text gets 4 more and starts at 22.
      textRect.setLeft(textRect.left() + 18);
    }
    if (content.text.empty()) return;
    painter.setPen(pal.color(QPalette::ButtonText));
    const int align = Qt::AlignVCenter | Qt::TextSingleLine | (content.leftAligned ? Qt::AlignLeft : Qt::AlignHCenter);
    if (content.leftAligned) textRect.setLeft(textRect.left() + 4);
    painter.drawText(textRect, align, QString::fromStdString(content.text));
  }

 private:
  CMainStatusBar& bar_;
  unsigned id_;
  // Empty until the first paint, so a pane that was never drawn does not pass for up to date.
  std::optional<PaneContent> shown_;
};

CMainStatusBar::CMainStatusBar() = default;
CMainStatusBar::~CMainStatusBar() = default;

// To be called once, as panes_ is only appended to. The prompt has the stretch and takes the free
// width, while the permanent widgets keep to the right. Qt's parent ownership deletes the widgets;
// prompt_ and panes_ merely point to them.
bool CMainStatusBar::Create(QWidget* parentFrame, std::function<int()> tab, std::function<StatusCaps()> caps) {
  tab_ = std::move(tab);
  caps_ = std::move(caps);
  auto* bar = new QStatusBar(parentFrame);
  bar->setSizeGripEnabled(true);
  bar->setProperty(plat::ui::kControlIdProperty, kStatusBarId);
  bar->setMinimumHeight(kMinHeight);
  prompt_ = new QLabel(bar);
  prompt_->setProperty(plat::ui::kControlIdProperty, 0);
  bar->addWidget(prompt_, 1);
  for (const Indicator& indicator : kIndicators) {
    auto* pane = new Pane(*this, indicator.id, indicator.sizeText, bar);
    bar->addPermanentWidget(pane);
    panes_.push_back(pane);
  }
  (void)images_.Create(kIconBitmap, 16, 1, kMagenta);
  Attach(bar);
  return true;
}

// Null while the window has no widget attached, because qobject_cast passes null through.
QStatusBar* CMainStatusBar::bar() const { return qobject_cast<QStatusBar*>(widget()); }

// Without callbacks the content is worked out for tab 0 and default capabilities.
PaneContent CMainStatusBar::Content(unsigned pane) const {
  const int tab = tab_ ? tab_() : 0;
  const StatusCaps caps = caps_ ? caps_() : StatusCaps{};
  return StatusPaneContent(pane, tab, values_, caps);
}

// A counter set again to what it shows (each list refresh and tab change
// sets them all, several times in a profile's opening) is not painted again.
void CMainStatusBar::RepaintPane(unsigned pane) {
  for (Pane* p : panes_) {
    // repaint() draws at once instead of waiting for the event loop, so a counter moves even
    // during a long operation.
    if (p->id() == pane && !p->Shows(Content(pane))) p->repaint();
  }
}

void CMainStatusBar::RepaintPanes() {
  for (Pane* p : panes_) p->repaint();
}

void CMainStatusBar::SetPhoneState(int registered, int charging, int battery, int signal) {
  // The comparison uses the raw input: a battery of 120 is stored as 100 and differs again at the
  // next call, and RepaintPane then finds nothing new to draw. Negative levels become -1, and a
  // signal of 7 becomes 5.
  if (charging != values_.charging || battery != values_.battery) {
    values_.charging = charging;
    values_.battery = battery < 0 ? -1 : std::min(battery, 100);
    RepaintPane(statuspane::kBattery);
  }
  if (registered != values_.registered || signal != values_.signal) {
    values_.registered = registered;
    values_.signal = signal < 0 ? -1 : std::min(signal, 5);
    RepaintPane(statuspane::kSignal);
  }
}

void CMainStatusBar::SetSIMCount(int used, int total) {
  // A negative total leaves the stored counters as they were. Otherwise the used count is held to
  // the total: 260 of 250 is stored as 250 of 250.
  if (total < 0) return;
  values_.simTotal = total;
  values_.simUsed = std::min(used, total);
  RepaintPane(statuspane::kFirstMemory);
}

void CMainStatusBar::SetPhoneCount(int used, int total) {
  if (total < 0) return;
  values_.phoneTotal = total;
  values_.phoneUsed = std::min(used, total);
  RepaintPane(statuspane::kSecondMemory);
}

void CMainStatusBar::SetCallCount(int count, int total) {
  if (total < 0) return;
  values_.callCount = count;
  // SetMissedCallCount writes the same total, so the later of the two calls decides it. Unlike the
  // memory counters, the count is not held to the total.
  values_.callTotal = total;
  RepaintPane(statuspane::kFirstMemory);
}

void CMainStatusBar::SetMissedCallCount(int count, int total) {
  if (total < 0) return;
  values_.missedCount = count;
  values_.callTotal = total;
  RepaintPane(statuspane::kSecondMemory);
}

void CMainStatusBar::SetVCardCount(int used, int total) {
  if (used == -1 && total == -1) {
    // Cleared already (a phone without a contact memory clears it at each
    // change of the address book's counters): nothing new to paint.
    const bool cleared = values_.vcardUsed == -1 && values_.vcardTotal == -1;
    values_.vcardUsed = -1;
    values_.vcardTotal = -1;
    if (!cleared) UpdateWindow();
    return;
  }
  if (used < 0) return;
  values_.vcardTotal = total;
  // A negative total sets no limit: 12 with -1 stays 12, while 505 of 500 becomes 500.
  values_.vcardUsed = (total >= 0 && used >= total) ? total : used;
  RepaintPane(statuspane::kVCard);
}

void CMainStatusBar::SetEventCount(int count, int capacity) {
  if (count < 0) return;
  values_.eventCapacity = capacity;
  // The capacity limits the count only when it is not negative; SetTaskCount follows the same
  // rule.
  values_.eventCount = (capacity >= 0 && count >= capacity) ? capacity : count;
  RepaintPane(statuspane::kFirstMemory);
}

void CMainStatusBar::SetTaskCount(int count, int capacity) {
  if (count < 0) return;
  values_.taskCapacity = capacity;
  values_.taskCount = (capacity >= 0 && count >= capacity) ? capacity : count;
  RepaintPane(statuspane::kFirstMemory);
}

void CMainStatusBar::SetEventPCOnlyCount(int count) {
  if (count < 0) return;
  values_.eventComputerOnly = count;
  RepaintPane(statuspane::kSecondMemory);
}

void CMainStatusBar::SetTaskPCOnlyCount(int count) {
  if (count < 0) return;
  values_.taskComputerOnly = count;
  RepaintPane(statuspane::kSecondMemory);
}

void CMainStatusBar::SetConnected(bool connected) {
  values_.connected = connected ? 1 : 0;
  RepaintPane(statuspane::kSignal);
}

void CMainStatusBar::SetPaneText(int pane, std::string_view text) {
  // Only the prompt takes a text; the other panes draw theirs from the values. The size is passed
  // because a string_view need not end in a null character.
  if (pane == 0 && prompt_ != nullptr) prompt_->setText(QString::fromUtf8(text.data(), static_cast<int>(text.size())));
}

std::string CMainStatusBar::GetPaneText(int pane) const {
  if (pane != 0 || prompt_ == nullptr) return {};
  return prompt_->text().toStdString();
}

}  // namespace dravinsel
