#pragma once
// A one-bit EMS picture as the screen draws it: black and white, or in the
// disabled style (the black pixels in the grey-text colour on a clear
// ground).
#include <QImage>

#include "phonemanager/access/text/EmsMediaLibrary.h"

namespace dravinsel {

[[nodiscard]] QImage EmsPictureImage(const EmsMonoBitmap& bitmap, bool disabled = false);

}  // namespace dravinsel
