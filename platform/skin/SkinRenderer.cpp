// Drawing of skinned windows: one event filter on the application sees the
// paint events of skinned windows and of the push buttons inside them, and
// the first polish of dialogs while a default dialog skin is set.
#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QPainter>
#include <QFontMetrics>
#include <QPushButton>
#include <algorithm>
#include <cmath>

#include "platform/skin/SkinKit.h"
#include "platform/skin/SkinKitState.h"
#include "platform/ui/QtConvert.h"
#include "platform/ui/Window.h"

namespace plat::skinkit {

namespace {

// The level is kept on the button as a dynamic property, so it goes away with the button and needs
// no table of its own.
constexpr char kSkinLevelProperty[] = "nuvSkinLevel";

QColor SkinQColor(std::uint32_t rgb) { return QColor(int((rgb >> 16) & 0xFF), int((rgb >> 8) & 0xFF), int(rgb & 0xFF)); }

// Cell `cell` of `cells` equal columns of a picture, in its own pixels.
QRect SkinCellRect(const QImage& picture, int cell, int cells) {
  // Integer division: a picture 103 pixels wide with 4 cells has cells of 25, and its last 3
  // columns are not drawn.
  const int w = picture.width() / cells;
  return QRect(cell * w, 0, w, picture.height());
}

void DrawSkinCell(QPainter& painter, const QRect& target, const QImage& picture, int cell, int cells) {
  painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
  painter.drawImage(target, picture, SkinCellRect(picture, cell, cells));
}

// Device pixels per logical pixel where the painter draws: the screen's
// ratio, or a picture's when the window is rendered into one.
qreal SkinPaintRatio(const QPainter& painter, const QWidget& widget) {
  // m11 is the painter's horizontal scale; its absolute value is taken because a mirrored painter
  // has a negative one.
  return std::max(widget.devicePixelRatioF(), std::abs(painter.deviceTransform().m11()));
}

// Adding 19 rounds up to the next step: 20 gives 39 / 20 = 1 and 21 gives 40 / 20 = 2. Values
// above 100 stay at 5.
int SkinLevelStep(int percent) {
  if (percent <= 0) return 0;
  return std::min(5, (percent + 19) / 20);
}

// Answering true consumes the event, so the widget's own painting does not run; false lets Qt draw
// it as usual. Polish is only observed and always passed on, since the widget still needs it.
class SkinRendererFilter : public QObject {
 public:
  bool eventFilter(QObject* watched, QEvent* event) override {
    switch (event->type()) {
      case QEvent::Paint: return Paint(watched);
      case QEvent::Polish: Polished(watched); return false;
      default: return false;
    }
  }

 private:
  // A top-level window is found by its own record, a push button by the record of the window it
  // sits in; other widgets are left to Qt. The section is looked up by name at each paint, so no
  // pointer into a replaced skin is held between paints.
  static bool Paint(QObject* watched) {
    if (!watched->isWidgetType()) return false;
    auto* widget = static_cast<QWidget*>(watched);
    KitState& kit = Kit();
    if (widget->isWindow()) {
      auto it = kit.windows.find(widget);
      if (it == kit.windows.end() || it->second.widget.data() != widget) return false;
      const SkinObjectData* section = FindSection(it->second.section);
      if (section == nullptr) return false;
      PaintWindow(*widget, *section);
      return true;
    }
    auto* button = qobject_cast<QPushButton*>(widget);
    if (button == nullptr) return false;
    auto it = kit.windows.find(widget->window());
    if (it == kit.windows.end() || it->second.widget.data() != widget->window()) return false;
    const SkinObjectData* section = FindSection(it->second.section);
    if (section == nullptr) return false;
    return PaintButton(*button, *section);
  }

  static void Polished(QObject* watched) {
    if (!watched->isWidgetType()) return;
    auto* widget = static_cast<QWidget*>(watched);
    KitState& kit = Kit();
    if (kit.defaultDialogSkin.empty() || !widget->isWindow() || qobject_cast<QDialog*>(widget) == nullptr) return;
    // A dialog that was given a section before its first show keeps it; the default does not
    // override it.
    if (auto it = kit.windows.find(widget); it != kit.windows.end() && it->second.widget.data() == widget) return;
    if (FindSection(kit.defaultDialogSkin) == nullptr) return;
    SkinWidget(widget, kit.defaultDialogSkin);
  }

  static void PaintWindow(QWidget& widget, const SkinObjectData& section) {
    QPainter painter(&widget);
    if (section.color) painter.fillRect(widget.rect(), SkinQColor(*section.color));
    if (const QImage* background = PictureFor(section.background, SkinPaintRatio(painter, widget))) {
      // The normal picture sets the target size even when the doubled one is drawn, so a 400 x 300
      // picture covers 400 x 300 logical pixels at either scale. It cannot be null here, because
      // the same name has just been found.
      const QImage* normal = PictureFor(section.background, 1.0);
      painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
      painter.drawImage(QRect(QPoint(0, 0), normal->size()), *background);
    }
  }

  // Answers false, leaving the button to Qt, when the section neither names its control id nor has
  // a usable "button" strip.
  static bool PaintButton(QPushButton& button, const SkinObjectData& section) {
    const int id = button.property(ui::kControlIdProperty).isValid() ? button.property(ui::kControlIdProperty).toInt() : 0;
    const SkinObjectData* own = id != 0 ? FindSectionButton(section, id) : nullptr;
    // The picture and its cell count must come from the same choice: an entry without an image of
    // its own borrows the section's strip together with that strip's count.
    const std::string& pictureName = own != nullptr && !own->image.empty() ? own->image : section.button;
    const int cells = own != nullptr && !own->image.empty() ? own->states : kSkinMaxStates;
    if (PictureFor(pictureName, 1.0) == nullptr && own == nullptr) return false;

    // Asks Qt to repaint when the pointer enters or leaves; otherwise the hot cell could linger or
    // appear late.
    button.setAttribute(Qt::WA_Hover, true);
    QPainter painter(&button);
    const qreal ratio = SkinPaintRatio(painter, button);
    const QImage* picture = PictureFor(pictureName, ratio);
    const QRect area = button.rect();
    int state = 0;
    if (!button.isEnabled()) state = 3;
    else if (button.isDown()) state = 2;
    else if (button.underMouse()) state = 1;
    if (picture != nullptr) {
      // A strip with too few cells shows its last one: disabled is state 3, which with 2 cells
      // becomes cell 1. A disabled button without a fourth cell is drawn half transparent instead,
      // and the opacity is then reset for the level and text.
      const int cell = std::min(state, cells - 1);
      if (!button.isEnabled() && cells < 4) painter.setOpacity(0.5);
      DrawSkinCell(painter, area, *picture, cell, cells);
      painter.setOpacity(1.0);
    }

    const QVariant level = button.property(kSkinLevelProperty);
    // SkinSetLevel stores -1 for no level, which skips the strip, while 0 still draws its first
    // cell.
    if (own != nullptr && level.isValid() && level.toInt() >= 0) {
      if (const QImage* levels = PictureFor(own->levels, ratio)) {
        DrawSkinCell(painter, area, *levels, SkinLevelStep(level.toInt()), kSkinLevelCells);
      }
    }

    QString text = button.text();
    if (text.isEmpty() && own != nullptr) text = QString::fromStdString(own->label);
    const QVariant align = button.property(plat::kSkinTextAlignProperty);
    const int flags = align.isValid() ? align.toInt() : static_cast<int>(Qt::AlignCenter);
    // The width is measured on the text from StripMnemonic, because TextShowMnemonic draws the
    // marked letter underlined and not the "&" itself.
    const SkinButtonFaces faces = LayOutSkinButton(area, button.icon().isNull() ? QSize() : button.iconSize(),
                                                   QFontMetrics(button.font()).horizontalAdvance(ui::StripMnemonic(text)),
                                                   flags);
    if (!button.icon().isNull()) {
      button.icon().paint(&painter, faces.icon, Qt::AlignCenter, button.isEnabled() ? QIcon::Normal : QIcon::Disabled);
    }
    if (!text.isEmpty()) {
      // The button's own colour comes first, then the section's, then the palette's.
      std::optional<std::uint32_t> colour = own != nullptr && own->textColor ? own->textColor : section.textColor;
      QColor pen = colour ? SkinQColor(*colour) : button.palette().color(QPalette::ButtonText);
      if (!button.isEnabled()) pen.setAlpha(128);
      painter.setPen(pen);
      painter.setFont(button.font());
      painter.drawText(faces.text, faces.textFlags | Qt::TextShowMnemonic, text);
    }
    return true;
  }
};

SkinRendererFilter* TheSkinRenderer = nullptr;

}  // namespace

// With an icon, both parts are placed as one group. In a centred area of 100 x 30 with a 16 x 16
// icon and text 40 wide, the group is 16 + 4 + 40 = 60, so the icon starts at x 20, y 7 and the
// text at x 40.
SkinButtonFaces LayOutSkinButton(const QRect& area, const QSize& iconSize, int textWidth, int flags) {
  constexpr int kEdgeRoom = 6;  // text set against an edge keeps a little room from it
  constexpr int kGap = 4;       // between the icon and the text
  const bool hasIcon = iconSize.isValid() && !iconSize.isEmpty();
  const bool centred = (flags & Qt::AlignHorizontal_Mask) == Qt::AlignHCenter;
  const int iconWidth = hasIcon ? iconSize.width() : 0;
  const int gap = hasIcon && textWidth > 0 ? kGap : 0;
  const int group = iconWidth + gap + textWidth;
  const QRect inner = centred ? area : area.adjusted(kEdgeRoom, 0, -kEdgeRoom, 0);
  int left = inner.left();
  if (centred) left = area.left() + (area.width() - group) / 2;
  else if ((flags & Qt::AlignRight) != 0) left = inner.right() + 1 - group;
  SkinButtonFaces faces;
  if (hasIcon) faces.icon = QRect(left, area.top() + (area.height() - iconSize.height()) / 2, iconSize.width(), iconSize.height());
  // Without an icon the alignment flags are passed on, and drawText places the text by itself.
  if (!hasIcon) {
    faces.text = inner;
    faces.textFlags = flags;
    return faces;
  }
  // A group wider than the button would give a negative width, which is held at 0.
  faces.text = QRect(left + iconWidth + gap, area.top(), std::max(0, area.right() + 1 - (left + iconWidth + gap)), area.height());
  // The group's position already carries the horizontal alignment, so the text is set left;
  // keeping the flag would shift it a second time.
  faces.textFlags = (flags & ~Qt::AlignHorizontal_Mask) | Qt::AlignLeft;
  return faces;
}

namespace {

// Undoes the previous section before applying the next, so colours that the new one does not set
// cannot linger. If the section is missing from the current skin, the window stays plain but keeps
// its record, and a later skin can draw it again.
void ApplySkinSection(SkinnedWindowRecord& record) {
  QWidget* widget = record.widget.data();
  if (widget == nullptr) return;
  widget->setPalette(record.savedPalette);
  if (record.resized) {
    widget->resize(record.savedSize);
    record.resized = false;
  }
  const SkinObjectData* section = FindSection(record.section);
  if (section != nullptr) {
    QPalette palette = record.savedPalette;
    if (section->color) {
      palette.setColor(QPalette::Window, SkinQColor(*section->color));
      palette.setColor(QPalette::Button, SkinQColor(*section->color));
    }
    if (section->textColor) {
      palette.setColor(QPalette::WindowText, SkinQColor(*section->textColor));
      palette.setColor(QPalette::ButtonText, SkinQColor(*section->textColor));
    }
    widget->setPalette(palette);
    if (section->width > 0 && section->height > 0) {
      // Taken again here, after any earlier resize was undone, so the size that comes back is the
      // one the window had just before this section changed it.
      record.savedSize = widget->size();
      record.resized = true;
      widget->resize(section->width, section->height);
    }
  }
  widget->update();
  // The buttons paint themselves from the skin, so each descendant is marked for repainting along
  // with the window.
  for (QWidget* child : widget->findChildren<QWidget*>()) child->update();
}

}  // namespace

bool SkinWidget(QWidget* widget, std::string_view section) {
  if (widget == nullptr) return false;
  InstallRenderer();
  KitState& kit = Kit();
  auto it = kit.windows.find(widget);
  // A null pointer marks the record of a destroyed widget at the same address, which is replaced
  // whole. A live record keeps its saved palette, so skinning a window twice does not store the
  // skin's colours as its own.
  if (it == kit.windows.end() || it->second.widget.isNull()) {
    SkinnedWindowRecord record;
    record.widget = widget;
    record.savedPalette = widget->palette();
    record.savedSize = widget->size();
    it = kit.windows.insert_or_assign(widget, std::move(record)).first;
  }
  it->second.section = std::string(section);
  ApplySkinSection(it->second);
  return true;
}

void UnskinWidget(QWidget* widget) {
  KitState& kit = Kit();
  auto it = kit.windows.find(widget);
  if (it == kit.windows.end()) return;
  // Moved out and erased before the widget is touched, because resize can deliver events at once
  // and a handler that asks the kit then finds the window already unskinned.
  SkinnedWindowRecord record = std::move(it->second);
  kit.windows.erase(it);
  if (QWidget* w = record.widget.data()) {
    w->setPalette(record.savedPalette);
    if (record.resized) w->resize(record.savedSize);
    w->update();
    for (QWidget* child : w->findChildren<QWidget*>()) child->update();
  }
}

// Also the place where records of destroyed widgets are dropped; erase returns the next position,
// so the loop advances only past live ones.
void ReapplyAllWindows() {
  KitState& kit = Kit();
  for (auto it = kit.windows.begin(); it != kit.windows.end();) {
    if (it->second.widget.isNull()) {
      it = kit.windows.erase(it);
      continue;
    }
    ApplySkinSection(it->second);
    ++it;
  }
}

// Each UnskinWidget call erases the record it is given, which is what ends the loop, even for
// widgets already destroyed.
void UnskinAllWindows() {
  KitState& kit = Kit();
  while (!kit.windows.empty()) UnskinWidget(kit.windows.begin()->first);
}

// Does nothing when the filter is already installed, so SkinKitStart and SkinWidget can both call
// it without events being filtered twice.
void InstallRenderer() {
  if (TheSkinRenderer != nullptr || QCoreApplication::instance() == nullptr) return;
  TheSkinRenderer = new SkinRendererFilter;
  QCoreApplication::instance()->installEventFilter(TheSkinRenderer);
}

void RemoveRenderer() {
  if (TheSkinRenderer == nullptr) return;
  if (QCoreApplication::instance() != nullptr) QCoreApplication::instance()->removeEventFilter(TheSkinRenderer);
  delete TheSkinRenderer;
  // Cleared so that a later InstallRenderer creates a new filter instead of taking the deleted one
  // for installed.
  TheSkinRenderer = nullptr;
}

}  // namespace plat::skinkit

namespace plat {

// Only stores the level and asks for a repaint; PaintButton reads it later. It shows only on a
// push button that the section names and gives a level strip, though the answer is 1 for other
// widgets too.
int SkinSetLevel(ui::Window* control, int, int percent) {
  if (!SkinKitStarted() || control == nullptr || control->widget() == nullptr) return 0;
  QWidget* widget = control->widget();
  widget->setProperty(skinkit::kSkinLevelProperty, percent < 0 ? -1 : percent);
  widget->update();
  return 1;
}

}  // namespace plat
