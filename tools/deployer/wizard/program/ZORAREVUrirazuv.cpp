// ZORAREVUrirazuv: the deployer of connection profiles and shortcuts, a
// program whose only window is its wizard.
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "platform/ui/MessagePump.h"
#include "tools/deployer/DeployerApp.h"
#include "tools/deployer/wizard/DeployerSheet.h"

int main(int argc, char** argv) {
  (void)plat::ui::EnsureQtApplication();
  std::error_code ec;
  std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec && argc > 0) program = std::filesystem::absolute(argv[0], ec);
  std::vector<std::string> arguments;
  for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);
  deployer::CDeployerApp app(program);
  app.InitInstance(arguments, [](deployer::CDeployerApp& running) {
    deployer::CDeployerSheet sheet(running);
    (void)sheet.DoModal();
  });
  return 0;
}
