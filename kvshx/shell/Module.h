#pragma once
// The start and stop of the extension in its host process. The host calls
// them explicitly — ModuleAttach before it asks for any object of the
// extension, ModuleDetach after it released the last — never from a static
// constructor or destructor, so threads and libraries stop in a known
// order while everything they use still exists.
//
// Attach makes the application context with the extension's own resources
// and the icon lists; detach unregisters the window classes, unloads the
// pictures, destroys the lists and then the context (which stops the
// library stack, the logs and the framework). A second attach without a
// detach, or a detach without an attach, does nothing.
#include "kvshx/shell/AppDatas.h"

namespace kvshx {

struct ModuleHost {
  ICommLibrary* comm = nullptr;
  ICacheClient* cache = nullptr;
  MediaEngineFactory media;
};

bool ModuleAttach(const ModuleHost& host);
void ModuleDetach();
[[nodiscard]] bool IsModuleAttached();

}  // namespace kvshx
