/*
 * Translates between Qt's drag events and drop-effect handlers. Register puts an event filter on
 * the widget that receives the drags; the filter turns each event into a data view, key bits and a
 * window point, calls the target's virtual handlers and converts the effect they answer into a Qt
 * action. The last answer to an enter or move is kept in the target, because OnDrop works with it
 * later. DoDragDrop covers the other side, starting a drag and mapping its outcome back to an
 * effect.
 */
#include "platform/ui/DropTarget.h"

#include <QAbstractScrollArea>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QMimeData>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include "platform/ui/Window.h"

namespace plat::ui {

namespace {

// The scroll bit has no Qt counterpart and is dropped here.
Qt::DropActions QtActionsOf(DropEffect effects) {
  Qt::DropActions actions;
  if (effects & DROPEFFECT_COPY) actions |= Qt::CopyAction;
  if (effects & DROPEFFECT_MOVE) actions |= Qt::MoveAction;
  if (effects & DROPEFFECT_LINK) actions |= Qt::LinkAction;
  return actions;
}

DropEffect EffectsOfQt(Qt::DropActions actions) {
  DropEffect effects = DROPEFFECT_NONE;
  if (actions & Qt::CopyAction) effects |= DROPEFFECT_COPY;
  if (actions & Qt::MoveAction) effects |= DROPEFFECT_MOVE;
  if (actions & Qt::LinkAction) effects |= DROPEFFECT_LINK;
  return effects;
}

// Qt wants a single action, so with several bits set, move wins over copy and copy over link: an
// effect of 3 (copy and move) becomes MoveAction. Callers mask with the allowed effects first, so
// that the choice falls on one the source offers.
Qt::DropAction QtActionOf(DropEffect effect) {
  if (effect & DROPEFFECT_MOVE) return Qt::MoveAction;
  if (effect & DROPEFFECT_COPY) return Qt::CopyAction;
  if (effect & DROPEFFECT_LINK) return Qt::LinkAction;
  return Qt::IgnoreAction;
}

std::uint32_t KeyStateOf(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons) {
  std::uint32_t keys = 0;
  if (buttons & Qt::LeftButton) keys |= MK_LBUTTON;
  if (buttons & Qt::RightButton) keys |= MK_RBUTTON;
  if (buttons & Qt::MiddleButton) keys |= MK_MBUTTON;
  if (modifiers & Qt::ShiftModifier) keys |= MK_SHIFT;
  if (modifiers & Qt::ControlModifier) keys |= MK_CONTROL;
  if (modifiers & Qt::AltModifier) keys |= MK_ALT;
  return keys;
}

}  // namespace

// Qt's drag events of the registered widget (or its viewport) to the target.
class DropTargetFilter : public QObject {
 public:
  // Receiver and window widget are the same for a plain widget; for a scroll area the receiver is
  // its viewport. Both are guarded pointers that turn null when the widget is destroyed.
  DropTargetFilter(DropTarget& target, QWidget* receiver, QWidget* windowWidget)
      : target_(target), receiver_(receiver), windowWidget_(windowWidget) {}

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched != receiver_) return false;
    switch (event->type()) {
      case QEvent::DragEnter:
      case QEvent::DragMove: {
        auto* move = static_cast<QDragMoveEvent*>(event);
        const DataObject data = DataObject::View(move->mimeData());
        const std::uint32_t keys = KeyStateOf(move->modifiers(), move->buttons());
        const Point point = PointOf(move->position().toPoint());
        Window* window = target_.window_;
        DropEffect effect = target_.OnDragScroll(window, keys, point);
        // Without the scroll bit, whatever OnDragScroll answered is discarded and the enter or
        // move handler decides. With it, neither of those is called for this event.
        if ((effect & DROPEFFECT_SCROLL) == 0) {
          effect = event->type() == QEvent::DragEnter ? target_.OnDragEnter(window, data, keys, point)
                                                      : target_.OnDragOver(window, data, keys, point);
        }
        Answer(*move, effect);
        // Returning true ends the event here, so the widget's own drag handling does not see it.
        return true;
      }
      case QEvent::DragLeave:
        target_.OnDragLeave(target_.window_);
        return true;
      case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        const DataObject data = DataObject::View(drop->mimeData());
        const std::uint32_t keys = KeyStateOf(drop->modifiers(), drop->buttons());
        const Point point = PointOf(drop->position().toPoint());
        const DropEffect allowed = EffectsOfQt(drop->possibleActions());
        DropEffect effect = target_.OnDropEx(target_.window_, data, DefaultDropEffect(keys, allowed), allowed, point);
        // The not-handled value has all bits set, so it must be compared whole, before any
        // masking; masked, it would look like consent to every allowed effect.
        if (effect == kDropExNotHandled) {
          // The stored answer may still carry the scroll bit. A last answer of copy plus scroll
          // (0x80000001) is passed to OnDrop as 1, and 1 is the result if OnDrop returns true.
          const DropEffect last = target_.lastEffect_ & ~DROPEFFECT_SCROLL;
          effect = target_.OnDrop(target_.window_, data, last, point) ? last : DROPEFFECT_NONE;
        }
        // Limits a handler's answer to what the source offers. This also removes a scroll bit,
        // since `allowed` holds only copy, move and link.
        effect &= allowed;
        if (effect == DROPEFFECT_NONE) {
          drop->ignore();
        } else {
          drop->setDropAction(QtActionOf(effect));
          drop->accept();
        }
        // Cleared so that the next drag does not start with the answer of this one.
        target_.lastEffect_ = DROPEFFECT_NONE;
        return true;
      }
      default:
        return false;
    }
  }

 private:
  // Handlers expect window coordinates, while the event's are the receiver's. With a viewport at
  // (2, 24) inside its widget, the point (10, 5) becomes (12, 29).
  Point PointOf(QPoint inReceiver) const {
    const QPoint inWindow = receiver_ == windowWidget_ || windowWidget_.isNull()
                                ? inReceiver
                                : receiver_->mapTo(windowWidget_.data(), inReceiver);
    return Point{inWindow.x(), inWindow.y()};
  }

  void Answer(QDragMoveEvent& event, DropEffect effect) {
    // Kept as the handler gave it, before masking, so the drop can use it; only the masked value
    // goes to Qt. A copy answer to a source that allows only move gives 1 & 2 = 0, and the event
    // is ignored.
    target_.lastEffect_ = effect;
    const DropEffect allowed = EffectsOfQt(event.possibleActions());
    const DropEffect answered = effect & ~DROPEFFECT_SCROLL & allowed;
    if (answered == DROPEFFECT_NONE) {
      event.ignore();
      return;
    }
    event.setDropAction(QtActionOf(answered));
    event.accept();
  }

  DropTarget& target_;
  QPointer<QWidget> receiver_;
  QPointer<QWidget> windowWidget_;
};

DropTarget::DropTarget() = default;

// The filter refers to this object, so it must be gone before the object is.
DropTarget::~DropTarget() { Revoke(); }

// A target serves one window at a time. Since window_ stays set even if the widget is destroyed,
// Revoke has to come before the next Register.
bool DropTarget::Register(Window& window) {
  if (window_ != nullptr || window.widget() == nullptr) return false;
  QWidget* widget = window.widget();
  QWidget* receiver = widget;
  // A scroll area's content is covered by its viewport, and that is where the drag events arrive.
  if (auto* area = qobject_cast<QAbstractScrollArea*>(widget)) receiver = area->viewport();
  receiver->setAcceptDrops(true);
  if (receiver != widget) widget->setAcceptDrops(true);
  auto* filter = new DropTargetFilter(*this, receiver, widget);
  // The receiver owns the filter from here on; filter_ only observes it and turns null if the
  // receiver is deleted first.
  filter->setParent(receiver);
  receiver->installEventFilter(filter);
  filter_ = filter;
  window_ = &window;
  return true;
}

// Deleting a QObject also removes it as an event filter. Deleting null does nothing, so repeated
// calls, including the destructor's, are harmless.
void DropTarget::Revoke() {
  // The filter belongs to the widget: when the widget went first, so did it.
  delete filter_.data();
  filter_ = nullptr;
  window_ = nullptr;
}

// The defaults refuse everything: a target that overrides nothing accepts no drag. OnDropEx
// answers not handled rather than none, so a target that overrides only OnDrop still gets its
// call.
DropEffect DropTarget::OnDragEnter(Window*, const DataObject&, std::uint32_t, Point) { return DROPEFFECT_NONE; }
DropEffect DropTarget::OnDragOver(Window*, const DataObject&, std::uint32_t, Point) { return DROPEFFECT_NONE; }
void DropTarget::OnDragLeave(Window*) {}
DropEffect DropTarget::OnDropEx(Window*, const DataObject&, DropEffect, DropEffect, Point) {
  return kDropExNotHandled;
}
bool DropTarget::OnDrop(Window*, const DataObject&, DropEffect, Point) { return false; }

DropEffect DropTarget::OnDragScroll(Window* window, std::uint32_t keys, Point point) {
  // The framework's own rule: in the border band of a window that can
  // scroll, the drag scrolls. Plain windows do not scroll.
  (void)window;
  (void)keys;
  (void)point;
  // No scroll bit in the answer, so the filter goes on to OnDragEnter or OnDragOver.
  return DROPEFFECT_NONE;
}

DropEffect DefaultDropEffect(std::uint32_t keys, DropEffect allowed) {
  DropEffect wanted;
  // The pair is tested first, because Ctrl and Shift together would also satisfy either single
  // test below.
  if ((keys & MK_CONTROL) && (keys & MK_SHIFT)) {
    wanted = DROPEFFECT_LINK;
  } else if (keys & MK_CONTROL) {
    wanted = DROPEFFECT_COPY;
  } else if (keys & MK_SHIFT) {
    wanted = DROPEFFECT_MOVE;
  } else {
    wanted = (allowed & DROPEFFECT_MOVE) ? DROPEFFECT_MOVE : DROPEFFECT_COPY;
  }
  // Keys that ask for something the source does not allow yield no effect, not a substitute: Ctrl
  // with only move allowed gives 1 & 2 = 0.
  return wanted & allowed;
}

DropEffect DoDragDrop(Window& source, const DataObject& data, DropEffect allowedEffects) {
  if (QGuiApplication::instance() == nullptr || source.widget() == nullptr) return DROPEFFECT_NONE;
  auto* drag = new QDrag(source.widget());
  // The drag takes ownership of the mime data and is itself a child of the source widget.
  drag->setMimeData(data.ToMimeData());
  // Follows the choice DefaultDropEffect makes with no keys held: move when it is allowed, else
  // copy.
  const Qt::DropAction preferred = (allowedEffects & DROPEFFECT_MOVE) ? Qt::MoveAction : Qt::CopyAction;
  const Qt::DropAction result = drag->exec(QtActionsOf(allowedEffects), preferred);
  // The mask keeps the answer within the effects the caller offered; an ignored drag comes back as
  // DROPEFFECT_NONE.
  return EffectsOfQt(result) & allowedEffects;
}

}  // namespace plat::ui
