// The phone manager: one instance per user, on the phone of the current
// profile (the demonstration phone when there is none).
#include <string>
#include <vector>

#include "phonemanager/shell/frame/GSMSync.h"
#include "phonemanager/shell/frame/VersionLabel.h"

int main(int argc, char** argv) {
  dravinsel::SetProgramVersion(dravinsel::ModuleVersion{{NUV_VERSION_MAJOR, NUV_VERSION_MINOR, NUV_VERSION_BUILD, 0}});
  std::vector<std::string> arguments(argv + 1, argv + argc);
  dravinsel::CGSMSync app(std::move(arguments));
  return app.Run(argc, argv);
}
