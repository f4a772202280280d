/*
 * Moves DataObjects to and from Qt's clipboard, where each call reports false or an empty object
 * when no GUI application exists.
 */
#include "platform/ui/Clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace plat::ui {

namespace {

QClipboard* SystemClipboard() {
  if (QGuiApplication::instance() == nullptr) return nullptr;
  return QGuiApplication::clipboard();
}

}  // namespace

bool SetClipboardData(const DataObject& data) {
  QClipboard* clipboard = SystemClipboard();
  if (clipboard == nullptr) return false;
  // Empty data still clears the clipboard, but the result is false because nothing was placed on
  // it.
  if (data.IsEmpty()) {
    clipboard->clear();
    return false;
  }
  // The clipboard takes ownership of the mime data passed to it.
  clipboard->setMimeData(data.ToMimeData());
  return true;
}

bool EmptyClipboard() {
  QClipboard* clipboard = SystemClipboard();
  if (clipboard == nullptr) return false;
  clipboard->clear();
  return true;
}

DataObject GetClipboardData() {
  QClipboard* clipboard = SystemClipboard();
  if (clipboard == nullptr) return {};
  return DataObject::View(clipboard->mimeData());
}

bool IsClipboardFormatAvailable(ClipFormat format) { return GetClipboardData().IsDataAvailable(format); }

}  // namespace plat::ui
