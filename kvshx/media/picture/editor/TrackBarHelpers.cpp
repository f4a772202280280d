/*
 * Looks up a dialog's slider by item id and reads or changes it. Each setter holds a
 * QSignalBlocker until it returns, so the slider's widget emits no Qt signals for the change, and
 * finishes by requesting a repaint.
 */
#include "kvshx/media/picture/editor/TrackBarHelpers.h"

#include <QSignalBlocker>

#include "platform/ui/Slider.h"

namespace kvshx {

int GetTrackBarPos(plat::ui::Window& dialog, int itemId) { return dialog.Item<plat::ui::Slider>(itemId).GetPos(); }

void SetTrackBarPos(plat::ui::Window& dialog, int itemId, int position) {
  plat::ui::Slider& slider = dialog.Item<plat::ui::Slider>(itemId);
  const QSignalBlocker quiet(slider.widget());
  slider.SetPos(position);
  slider.widget()->update();
}

void SetTrackBarRange(plat::ui::Window& dialog, int itemId, int minimum, int maximum) {
  plat::ui::Slider& slider = dialog.Item<plat::ui::Slider>(itemId);
  const QSignalBlocker quiet(slider.widget());
  slider.SetRange(minimum, maximum);
  slider.widget()->update();
}

}  // namespace kvshx
