/*
 * Draws, measures and handles clicks for list boxes whose rows show an optional picture above a
 * name. When a Qt list widget is attached, a delegate sends its painting and size requests to the
 * list object, and an event filter sends it the left clicks. Both drawing and measuring find the
 * picture through the item's kind and text, so the text must be the library name and the libraries
 * must be set before pictures can show. A handled click selects the row first and then calls the
 * owner.
 */
#include "phonemanager/ui/ems/EMSMediaList.h"

#include <QAbstractItemView>
#include <QEvent>
#include <QFontMetrics>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <algorithm>

#include "phonemanager/ui/ems/EmsPictureImage.h"
#include "platform/ui/QtConvert.h"
#include "platform/ui/SystemColors.h"

namespace dravinsel {

namespace {

// Hands the list widget's drawing and sizes to the list object.
class EmsMediaDelegate final : public QStyledItemDelegate {
 public:
  EmsMediaDelegate(QObject* parent, CEMSMediaList& list) : QStyledItemDelegate(parent), list_(list) {}

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    plat::ui::DeviceContext dc(*painter);
    unsigned state = 0;
    if ((option.state & QStyle::State_Selected) != 0) state |= plat::ui::ODS_SELECTED;
    if ((option.state & QStyle::State_HasFocus) != 0) state |= plat::ui::ODS_FOCUS;
    if ((option.state & QStyle::State_Enabled) == 0) state |= plat::ui::ODS_DISABLED;
    const QRect r = option.rect;
    // QRect's right and bottom are the last pixels inside, while this rectangle ends one past
    // them: a row 100 pixels wide at 0 has right() 99 and is passed on as 100.
    list_.DrawItem(dc, index.row(), {r.left(), r.top(), r.right() + 1, r.bottom() + 1}, state);
  }
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    return {option.rect.width(), list_.MeasureItem(index.row())};
  }

 private:
  CEMSMediaList& list_;
};

// Left clicks on the list's viewport go to the list object first.
class EmsMediaClickFilter final : public QObject {
 public:
  EmsMediaClickFilter(QListWidget* widget, CEMSMediaList& list) : QObject(widget), widget_(widget), list_(list) {}

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    const bool press = event->type() == QEvent::MouseButtonPress;
    const bool doubleClick = event->type() == QEvent::MouseButtonDblClick;
    // Returning false lets the event go on to the view, so other events and other buttons keep
    // their normal handling.
    if (!press && !doubleClick) return false;
    auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() != Qt::LeftButton) return false;
    const QModelIndex at = widget_->indexAt(mouse->position().toPoint());
    if (doubleClick) {
      // The view never saw the press, so it would not tell of the double
      // click itself (LBN_DBLCLK to the page).
      if (!at.isValid()) return false;
      emit widget_->itemDoubleClicked(widget_->item(at.row()));
      return true;
    }
    // A handled press answers true and ends here, which is why OnLButtonDown has to set the
    // selection and the focus itself; -1 makes it answer false, and the view then gets the press.
    return list_.OnLButtonDown(at.isValid() ? at.row() : -1);
  }

 private:
  QListWidget* widget_;
  CEMSMediaList& list_;
};

constexpr int kEmsItemMargin = 2;
constexpr int kEmsTextSide = 4;
constexpr int kEmsItemExtra = 11;

}  // namespace

void CEMSMediaList::SetLibraries(const CEMSAnimationList* animations, const CEMSPictureList* pictures) {
  animations_ = animations;
  pictures_ = pictures;
}

void CEMSMediaList::OnAttached() {
  auto* list = qobject_cast<QListWidget*>(widget());
  if (list == nullptr) return;
  // The delegate and the filter are children of the widget and are deleted with it, but they keep
  // a reference to this object, which must therefore live as long as they are in use.
  list->setItemDelegate(new EmsMediaDelegate(list, *this));
  // Rows differ in height with their picture and wrapped name, so the view must ask for the size
  // of each one.
  list->setUniformItemSizes(false);
  list->setWordWrap(true);
  // Mouse events of a scrolling view arrive at its viewport, so a filter on the list widget itself
  // would not see these clicks.
  list->viewport()->installEventFilter(new EmsMediaClickFilter(list, *this));
}

int CEMSMediaList::AddItem(std::string_view text, int kind) {
  const int index = AddString(text);
  // A negative index means that no item was added, so there is none to give the kind to.
  if (index >= 0) (void)SetItemData(index, static_cast<std::uintptr_t>(kind));
  return index;
}

// Gives null for a sound, for a library that is not set and for a name the library lacks; callers
// then treat the row as text only.
const CEMSPicture* CEMSMediaList::ItemPicture(int index) const {
  const auto kind = static_cast<int>(GetItemData(index));
  const std::string name = GetText(index);
  if (kind == kPicture && pictures_ != nullptr) return pictures_->FindByName(name);
  if (kind == kAnimation && animations_ != nullptr) {
    const CEMSAnimation* animation = animations_->FindByName(name);
    return animation != nullptr ? animation->GetFrame(0) : nullptr;
  }
  return nullptr;
}

int CEMSMediaList::WrappedTextHeight(std::string_view text, int width) const {
  const QFontMetrics metrics(widget() != nullptr ? widget()->font() : QFont());
  // The width is kept at 1 or more, since a client area narrower than the two side margins would
  // give a negative one; the great height leaves the wrapped text room to grow.
  return metrics.boundingRect(QRect(0, 0, std::max(1, width), 100000), Qt::TextWordWrap, plat::ui::ToQString(text))
      .height();
}

int CEMSMediaList::LineHeight() const {
  return QFontMetrics(widget() != nullptr ? widget()->font() : QFont()).height();
}

int CEMSMediaList::MeasureItem(int index) const {
  if (index < 0 || index >= GetCount()) return LineHeight();
  if (static_cast<int>(GetItemData(index)) == kSound) return LineHeight();
  const CEMSPicture* picture = ItemPicture(index);
  const int imageHeight = picture != nullptr ? picture->GetHeight() : 0;
  // The extra 11 pixels cover the 2 above the image and the 2 between image and name, leaving 7
  // below: a 32 pixel image with a 15 pixel name gives 58.
  return imageHeight + WrappedTextHeight(GetText(index), GetClientRect().Width() - 2 * kEmsTextSide) + kEmsItemExtra;
}

void CEMSMediaList::DrawItem(plat::ui::DeviceContext& dc, int index, const plat::ui::Rect& rect, unsigned state) const {
  using namespace plat::ui;
  if (index < 0 || index >= GetCount()) {
    if ((state & ODS_FOCUS) != 0) dc.DrawFocusRect(rect);
    return;
  }
  const bool selected = (state & ODS_SELECTED) != 0;
  const std::string name = GetText(index);
  const CEMSPicture* picture = ItemPicture(index);
  Rect image{rect.left, rect.top, rect.left, rect.top};
  // Without a picture the text keeps the full row height; with one it is moved below the image and
  // shrunk to the wrapped name, so the highlight covers the name only.
  Rect text{rect.left + kEmsTextSide, rect.top, rect.right - kEmsTextSide, rect.bottom};
  if (picture != nullptr) {
    image.left = rect.left + (rect.Width() - picture->GetWidth()) / 2;
    image.top = rect.top + kEmsItemMargin;
    image.right = image.left + picture->GetWidth();
    image.bottom = image.top + picture->GetHeight();
    text.top = image.bottom + kEmsItemMargin;
    text.bottom = text.top + WrappedTextHeight(name, text.Width());
  }
  dc.FillSolidRect(text, GetSysColor(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
  if (picture != nullptr) dc.DrawImage(image.left, image.top, EmsPictureImage(picture->GetBitmap(), !selected));
  const Color ink = selected ? GetSysColor(COLOR_HIGHLIGHTTEXT)
                    : (state & ODS_DISABLED) != 0 ? GetSysColor(COLOR_GRAYTEXT)
                                                  : GetSysColor(COLOR_WINDOWTEXT);
  // The text colour and background mode are put back after drawing, because the caller's device
  // context outlives this row.
  const Color previous = dc.SetTextColor(ink);
  const int mode = dc.SetBkMode(TRANSPARENT);
  dc.DrawText(name, text, DT_CENTER | DT_WORDBREAK | DT_NOPREFIX);
  dc.SetBkMode(mode);
  dc.SetTextColor(previous);
  if ((state & ODS_FOCUS) != 0) {
    // The focus frame spans image and name together, and the wider of the two sets its sides.
    const Rect both = picture != nullptr ? Rect{std::min(image.left, text.left), image.top, std::max(image.right, text.right), text.bottom}
                                         : text;
    dc.DrawFocusRect(both);
  }
}

bool CEMSMediaList::OnLButtonDown(int index) {
  if (index < 0 || index >= GetCount()) return false;
  (void)SetCurSel(index);
  SetFocus();
  // The owner is told last, so its handler already finds the new row selected.
  if (owner_ != nullptr) {
    if (static_cast<int>(GetItemData(index)) == kSound) {
      owner_->OnSoundSelected(index);
    } else {
      owner_->OnIllustrationSelected(index);
    }
  }
  return true;
}

}  // namespace dravinsel
