// Dezinst32: the suite's uninstaller (Win32App.h), with real windows.
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "platform/ui/MessagePump.h"
#include "tools/uninstaller/ProgressWnd.h"
#include "tools/uninstaller/Win32App.h"

int main(int argc, char** argv) {
  (void)plat::ui::EnsureQtApplication();
  // Declared before the application, which keeps only a pointer to it, so it outlives every use.
  uninstaller::CUninstallWindows windows;
  uninstaller::AppStart start;
  for (int i = 1; i < argc; ++i) start.arguments.emplace_back(argv[i]);
  std::error_code ec;
  start.modulePath = std::filesystem::read_symlink("/proc/self/exe", ec);
  // Without a readable /proc link, the path comes from argv[0], taken against the current folder.
  if (ec && argc > 0) start.modulePath = std::filesystem::absolute(argv[0], ec);
  start.ui = &windows;
  int code = 0;
  {
    // The inner block destroys the application before the progress window goes.
    uninstaller::CWin32App app(std::move(start));
    code = app.Run();
  }
  windows.DestroyProgress();
  return code;
}
