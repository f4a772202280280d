/*
 * Keeps one process-wide cursor shape and mirrors it in Qt's override cursor. The mutex is held
 * across the Qt calls too, so the recorded shape and the override flag change together. Without a
 * QApplication the shape is still recorded and answered, but nothing is shown.
 */
#include "platform/ui/Cursor.h"

#include <QApplication>
#include <QCursor>
#include <mutex>

namespace plat::ui {
namespace {

std::mutex g_cursorLock;
CursorShape g_cursorShape = CursorShape::Arrow;
bool g_cursorOverridden = false;

Qt::CursorShape QtShapeOf(CursorShape shape) {
  switch (shape) {
    case CursorShape::IBeam: return Qt::IBeamCursor;
    case CursorShape::Wait: return Qt::WaitCursor;
    case CursorShape::SizeWE: return Qt::SizeHorCursor;
    case CursorShape::SizeNS: return Qt::SizeVerCursor;
    case CursorShape::Hand: return Qt::PointingHandCursor;
    case CursorShape::Arrow: break;
  }
  return Qt::ArrowCursor;
}

}  // namespace

CursorShape SetCursor(CursorShape shape) {
  std::lock_guard<std::mutex> guard(g_cursorLock);
  const CursorShape previous = g_cursorShape;
  g_cursorShape = shape;
  // Only the override this layer put up is changed or taken away: others
  // (a modal loop's own) stay as they are.
  if (qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr) {
    // Qt stacks override cursors, so the flag keeps this layer to one entry: from Arrow, Wait
    // pushes an entry, Hand then changes that entry, and Arrow pops it.
    if (shape == CursorShape::Arrow) {
      if (g_cursorOverridden) QApplication::restoreOverrideCursor();
      g_cursorOverridden = false;
    } else if (g_cursorOverridden) {
      QApplication::changeOverrideCursor(QCursor(QtShapeOf(shape)));
    } else {
      QApplication::setOverrideCursor(QCursor(QtShapeOf(shape)));
      g_cursorOverridden = true;
    }
  }
  return previous;
}

CursorShape GetCursor() {
  std::lock_guard<std::mutex> guard(g_cursorLock);
  return g_cursorShape;
}

}  // namespace plat::ui
