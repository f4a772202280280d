#pragma once
// Drag and drop in the framework's shape: a window registers a drop target
// (COleDropTarget) whose handlers answer drop effects; a drag starts with
// DoDragDrop on a data object.
//
// The target's handlers are called on Qt's drag events of the registered
// widget (for a scrolling widget, of its viewport), with the window, a view
// of the dragged data (valid during the call only), the key state (MK_*)
// and the point in the window's client coordinates:
//  - entering: OnDragScroll first; an answer with DROPEFFECT_SCROLL is taken
//    as it stands, otherwise OnDragEnter answers;
//  - moving: the same with OnDragOver;
//  - leaving: OnDragLeave;
//  - dropping: OnDropEx with the effect the keys choose among those the
//    source allows (Ctrl copy, Shift move, Ctrl+Shift link, else move when
//    allowed, else copy); when it answers -1 (not handled), OnDrop with the
//    last effect answered, which counts as the effect when it returns true.
// An answer of DROPEFFECT_NONE refuses the drag or the drop. The scroll bit
// never reaches the source.
#include <QObject>
#include <QPointer>
#include <cstdint>

#include "platform/ui/DataObject.h"
#include "platform/ui/UiTypes.h"

class QWidget;

namespace plat::ui {

class Window;

using DropEffect = std::uint32_t;
inline constexpr DropEffect DROPEFFECT_NONE = 0;
inline constexpr DropEffect DROPEFFECT_COPY = 1;
inline constexpr DropEffect DROPEFFECT_MOVE = 2;
inline constexpr DropEffect DROPEFFECT_LINK = 4;
inline constexpr DropEffect DROPEFFECT_SCROLL = 0x80000000u;
// OnDropEx's "not handled here".
inline constexpr DropEffect kDropExNotHandled = 0xFFFFFFFFu;

// Key state bits of the handlers.
inline constexpr std::uint32_t MK_LBUTTON = 0x0001;
inline constexpr std::uint32_t MK_RBUTTON = 0x0002;
inline constexpr std::uint32_t MK_SHIFT = 0x0004;
inline constexpr std::uint32_t MK_CONTROL = 0x0008;
inline constexpr std::uint32_t MK_MBUTTON = 0x0010;
inline constexpr std::uint32_t MK_ALT = 0x0020;

// The band inside a window's border where a drag scrolls it, in pixels.
inline constexpr int kDragScrollInset = 11;

class DropTarget {
 public:
  DropTarget();
  virtual ~DropTarget();
  DropTarget(const DropTarget&) = delete;
  DropTarget& operator=(const DropTarget&) = delete;

  // Makes the window accept drops into this target; false when the window
  // has no widget or a target is registered already.
  bool Register(Window& window);
  void Revoke();
  [[nodiscard]] Window* RegisteredWindow() const { return window_; }

  virtual DropEffect OnDragEnter(Window* window, const DataObject& data, std::uint32_t keys, Point point);
  virtual DropEffect OnDragOver(Window* window, const DataObject& data, std::uint32_t keys, Point point);
  virtual void OnDragLeave(Window* window);
  virtual DropEffect OnDropEx(Window* window, const DataObject& data, DropEffect defaultEffect,
                              DropEffect allowedEffects, Point point);
  virtual bool OnDrop(Window* window, const DataObject& data, DropEffect effect, Point point);
  virtual DropEffect OnDragScroll(Window* window, std::uint32_t keys, Point point);

 private:
  friend class DropTargetFilter;
  Window* window_ = nullptr;
  QPointer<QObject> filter_;
  DropEffect lastEffect_ = DROPEFFECT_NONE;
};

// The effect the keys choose among the allowed ones (see above).
[[nodiscard]] DropEffect DefaultDropEffect(std::uint32_t keys, DropEffect allowed);

// Starts a drag of `data` from `source` (its widget) and blocks until it
// ends: the effect the target chose, DROPEFFECT_NONE when it was refused
// or cancelled. Without an application or a widget: DROPEFFECT_NONE.
DropEffect DoDragDrop(Window& source, const DataObject& data, DropEffect allowedEffects);

}  // namespace plat::ui
