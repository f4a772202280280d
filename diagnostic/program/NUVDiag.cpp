// NUVDiag: the diagnostic wizard, a program with no main window of its own.
#include "diagnostic/DiagnosticApp.h"
#include "platform/ui/MessagePump.h"

int main() {
  (void)plat::ui::EnsureQtApplication();
  nuvdiag::CDiagnosticApp app;
  return app.InitInstance() ? 0 : 1;
}
