/*
 * Registers and unregisters a fixed set of window classes through a pair of functions that can be
 * exchanged. The current pair is shared state behind a lock; both operations copy it under the
 * lock and make their calls after releasing it. A registrar may therefore call
 * SetControlClassRegistrar itself without a deadlock, and an exchange during a run takes effect
 * from the next run.
 */
#include "kvshx/shell/ControlClasses.h"

#include <array>
#include <mutex>
#include <string>

#include "kvshx/shell/AppDatas.h"
#include "kvshx/shell/ShellTrace.h"
#include "kvshx/shell/window/NSWindow.h"

namespace kvshx {
namespace {

// The four fields go to registerClass unchanged and in this order, followed by the module.
struct ControlClassRow {
  std::string_view name;
  std::uint32_t cursor;
  std::uint32_t background;
  int flag;
};

// The button and the splitter have cursors of their own, and only the splitter has another
// background and flag. The size is written by hand: raising it without adding a row would register
// a class with an empty name.
constexpr std::array<ControlClassRow, 15> kControlClassRows{{
    {"Button_NSClass", kCursorHand, 5, 0},
    {"Label_NSClass", kCursorArrow, 5, 0},
    {"Text_NSClass", kCursorArrow, 5, 0},
    {"Image_NSClass", kCursorArrow, 5, 0},
    {"Cursor_NSClass", kCursorArrow, 5, 0},
    {"Sound_NSClass", kCursorArrow, 5, 0},
    {"Video_NSClass", kCursorArrow, 5, 0},
    {"Info_NSClass", kCursorArrow, 5, 0},
    {"Mobile_NSClass", kCursorArrow, 5, 0},
    {"Splitter_NSClass", kCursorSizeNS, 15, 1},
    {"Picture_NSClass", kCursorArrow, 5, 0},
    {"EventCom_NSClass", kCursorArrow, 5, 0},
    {"Frame_NSClass", kCursorArrow, 5, 0},
    {"AVI_NSClass", kCursorArrow, 5, 0},
    {"Panel_NSClass", kCursorArrow, 5, 0},
}};

// The same fifteen names as the table above in another order, the splitter first. A class added
// there must be added here too, or it stays registered after UnRegisterControls.
constexpr std::array<std::string_view, 15> kUnregisterOrder{
    "Splitter_NSClass", "Button_NSClass",  "Label_NSClass",    "Cursor_NSClass", "Text_NSClass",
    "Image_NSClass",    "Sound_NSClass",   "Video_NSClass",    "Info_NSClass",   "Mobile_NSClass",
    "Picture_NSClass",  "EventCom_NSClass", "Frame_NSClass",   "AVI_NSClass",    "Panel_NSClass"};

// The window framework's registration: classes served by its shared procedure.
ControlClassRegistrar DefaultControlClassRegistrar() {
  ControlClassRegistrar registrar;
  // The module is ignored here, and only a result of 1 counts as registered.
  registrar.registerClass = [](std::string_view name, std::uint32_t cursor, std::uint32_t background, int flag,
                               const CResourceModule*) { return RegisterNSClass(name, cursor, background, flag) == 1; };
  registrar.unregisterClass = [](std::string_view name) {
    UnregisterNSClass(name);
    return true;
  };
  return registrar;
}

std::mutex& RegistrarLock() {
  // Made at the first call, so it is ready even for code that runs during static initialisation.
  static std::mutex lock;
  return lock;
}

// Gives a reference to the shared registrar, so callers must hold RegistrarLock while they use it.
ControlClassRegistrar& CurrentRegistrar() {
  static ControlClassRegistrar registrar = DefaultControlClassRegistrar();
  return registrar;
}

ControlClassRegistrar TakeRegistrar() {
  std::lock_guard<std::mutex> guard(RegistrarLock());
  return CurrentRegistrar();
}

}  // namespace

ControlClassRegistrar SetControlClassRegistrar(ControlClassRegistrar registrar) {
  std::lock_guard<std::mutex> guard(RegistrarLock());
  ControlClassRegistrar previous = CurrentRegistrar();
  // Only registerClass decides whether the registrar is empty. One that sets it must set
  // unregisterClass as well, since calling an empty std::function throws.
  CurrentRegistrar() = registrar.registerClass ? std::move(registrar) : DefaultControlClassRegistrar();
  return previous;
}

void RegisterControls() {
  LogVerbose("Begin RegisterControls");
  const ControlClassRegistrar registrar = TakeRegistrar();
  // Without a context the classes are still registered, with a null module.
  CAppDatas* context = CAppDatas::PeekInstance();
  const CResourceModule* module = context != nullptr ? context->GetResourceModule() : nullptr;
  // Results are dropped, so one class that fails does not keep the rest from being registered.
  for (const ControlClassRow& row : kControlClassRows) {
    (void)registrar.registerClass(row.name, row.cursor, row.background, row.flag, module);
  }
  LogVerbose("End RegisterControls");
}

void UnRegisterControls() {
  LogVerbose("Begin UnRegisterControls");
  const ControlClassRegistrar registrar = TakeRegistrar();
  for (std::string_view name : kUnregisterOrder) (void)registrar.unregisterClass(name);
  LogVerbose("End UnRegisterControls");
}

}  // namespace kvshx
