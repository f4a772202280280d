#pragma once
// The process's mouse cursor (SetCursor / GetCursor with the system's
// cursor ids): any shape but the arrow is put over every window of the
// process (Qt's override cursor), the arrow takes it away again. SetCursor
// answers the shape it replaced, so that a caller can put it back.
#include <cstdint>

namespace plat::ui {

enum class CursorShape : std::uint32_t {
  Arrow = 32512,   // IDC_ARROW
  IBeam = 32513,   // IDC_IBEAM
  Wait = 32514,    // IDC_WAIT
  SizeWE = 32644,  // IDC_SIZEWE
  SizeNS = 32645,  // IDC_SIZENS
  Hand = 32649,    // IDC_HAND
};

CursorShape SetCursor(CursorShape shape);
[[nodiscard]] CursorShape GetCursor();

}  // namespace plat::ui
