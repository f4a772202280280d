#pragma once
// The one UI driver of the editor's test program: fonts, dialogs and
// message boxes all need the application object, and a message box must
// meet exactly one driver (each driver answers every box it sees). Made on
// first use and kept for the life of the program.
#include "testing/uidriver/UiDriver.h"

namespace kvshxtest {

inline nuvtest::UiDriver& EditorTestUi() {
  static nuvtest::UiDriver* const ui = new nuvtest::UiDriver();
  return *ui;
}

}  // namespace kvshxtest
