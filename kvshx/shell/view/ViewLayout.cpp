/*
 * Computes the rectangles of the view's parts from plain numbers, without touching a window. The
 * side panel takes the left; pane, splitter and list are stacked beside it from top to bottom.
 */
#include "kvshx/shell/view/ViewLayout.h"

#include <algorithm>

namespace kvshx {

std::int32_t SidePanelWidthFor(bool hasSidePanel, std::int32_t paneImageWidth) {
  if (!hasSidePanel) return 0;
  if (paneImageWidth < 0) return kSidePanelDefaultWidth;
  const std::int32_t w = paneImageWidth + 10;
  return w < 50 ? kSidePanelDefaultWidth : w;
}

ViewLayout ComputeViewLayout(const ViewLayoutInput& in) {
  ViewLayout out;
  out.sidePanelWidth = SidePanelWidthFor(in.hasSidePanel, in.paneImageWidth);
  if (in.hasSidePanel) out.sidePanel = {0, 0, out.sidePanelWidth, in.height};
  if (!in.hasPane) return out;
  out.placed = true;
  const std::int32_t layoutWidth = std::max(in.width, kViewMinimumWidth);
  std::int32_t h = 0;
  if (in.hasSplitter) {
    // At height 600 and share 40 the pane gets 240, raised to a minimum of 250; a maximum of -1 or
    // below the minimum is ignored.
    h = in.height * in.heightShare / 100;
    h = std::max(h, in.minHeight);
    if (in.maxHeight != -1 && in.maxHeight >= in.minHeight) h = std::min(h, in.maxHeight);
  } else {
    h = in.height / 2;
  }
  if (h == 0) h = in.height / 2;
  const std::int32_t t = in.hasSplitter ? in.splitterThickness : 0;
  const std::int32_t w = out.sidePanelWidth;
  out.pane = {w, 0, layoutWidth, h};
  if (in.hasSplitter) out.splitter = {w, h, layoutWidth, h + t};
  out.list = {w, h + t, layoutWidth, in.height};
  return out;
}

std::int32_t SplitterShare(std::int32_t position, std::int32_t clientHeight, std::int32_t minHeight) {
  if (clientHeight <= 0) return kSplitterShareMin;
  std::int32_t share = position * 100 / clientHeight;
  // With height 600, a position of 150 under a minimum of 200 gives 200 * 100 / 600 = 33 instead
  // of 25, before the clamp.
  if (minHeight > 0 && position < minHeight) share = minHeight * 100 / clientHeight;
  return std::clamp(share, kSplitterShareMin, kSplitterShareMax);
}

}  // namespace kvshx
