#pragma once
// Where the view window puts its children: the side panel on the left, the
// pane above, the splitter under it and the list below, all laid out for
// a width of at least 550 (a narrower view clips them). The pane's height
// is its share of the view's height, held between the pane's minimum and
// maximum; a pane whose minimum equals its maximum keeps that height.
#include <cstdint>

#include "platform/messages/WindowState.h"

namespace kvshx {

inline constexpr std::int32_t kViewMinimumWidth = 550;
inline constexpr std::int32_t kSidePanelDefaultWidth = 180;
inline constexpr std::int32_t kSplitterShareMin = 40, kSplitterShareMax = 90;

struct ViewLayoutInput {
  std::int32_t width = 0, height = 0;
  bool hasSidePanel = false;
  std::int32_t paneImageWidth = -1;  // -1: the pane has no image (or there is no pane)
  bool hasPane = true;
  bool hasSplitter = true;
  std::int32_t splitterThickness = 0;
  std::int32_t heightShare = 50;  // percent
  std::int32_t minHeight = 0;
  std::int32_t maxHeight = -1;  // -1: none
};

struct ViewLayout {
  plat::WindowRect sidePanel, pane, splitter, list;
  std::int32_t sidePanelWidth = 0;
  bool placed = false;  // false without a pane: only the side panel moves
};

// The side panel's width: the pane image's width + 10, or 180 when there is
// none or that makes less than 50; 0 without a side panel.
[[nodiscard]] std::int32_t SidePanelWidthFor(bool hasSidePanel, std::int32_t paneImageWidth);
[[nodiscard]] ViewLayout ComputeViewLayout(const ViewLayoutInput& in);
// The pane's new share after the splitter was dropped at `position` of a
// view `clientHeight` high: never above the pane's minimum, within 40 … 90 %.
[[nodiscard]] std::int32_t SplitterShare(std::int32_t position, std::int32_t clientHeight, std::int32_t minHeight);

}  // namespace kvshx
