/*
 * Turns resource ids into Qt images by decoding the stored bytes, and maps the system icon ids to
 * the current style's icons.
 */
#include "platform/ui/ResourceImages.h"

#include <QApplication>
#include <QStyle>

#include "platform/resources/ResourceTable.h"
#include "platform/ui/UiTypes.h"

namespace plat::ui {
namespace {

QImage Decode(ResourceKind kind, std::uint32_t id) {
  const std::optional<ResourceImage> image = LoadResourceImage(kind, id);
  if (!image) return {};
  QImage decoded;
  // No format is named, so Qt detects it from the data. On failure `decoded` stays null, which is
  // why the result is not tested.
  decoded.loadFromData(reinterpret_cast<const uchar*>(image->bytes.data()), static_cast<int>(image->bytes.size()));
  return decoded;
}

}  // namespace

QImage LoadBitmapResource(std::uint32_t id) { return Decode(ResourceKind::Bitmap, id); }
QImage LoadIconResource(std::uint32_t id) { return Decode(ResourceKind::Icon, id); }

// Needs a running QApplication, whose style supplies the pictures. Any id not listed,
// IDI_APPLICATION included, gets the desktop icon.
QIcon StandardIcon(int idi) {
  QStyle* style = QApplication::style();
  switch (idi) {
    case IDI_QUESTION: return style->standardIcon(QStyle::SP_MessageBoxQuestion);
    case IDI_ASTERISK: return style->standardIcon(QStyle::SP_MessageBoxInformation);
    case IDI_EXCLAMATION: return style->standardIcon(QStyle::SP_MessageBoxWarning);
    case IDI_HAND: return style->standardIcon(QStyle::SP_MessageBoxCritical);
    default: return style->standardIcon(QStyle::SP_DesktopIcon);
  }
}

}  // namespace plat::ui
