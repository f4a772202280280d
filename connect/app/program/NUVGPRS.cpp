// The connection manager: one instance per user ("NUVGPRS"), started hidden
// in the notification area with "tray".
#include <string>
#include <vector>

#include "connect/app/application/NUVGPRSApp.h"
#include "connect/app/application/VersionStatic.h"
#include "connect/app/frame/MainFrame.h"
#include "platform/ui/Application.h"

namespace {

// The framework's application object around the connection manager's.
class CNUVGPRSProgram : public plat::ui::Application {
 public:
  explicit CNUVGPRSProgram(std::vector<std::string> arguments)
      : plat::ui::Application("NUVGPRS"), arguments_(std::move(arguments)), app_(nuvgprs::CNUVGPRSApp::ProgramStart{}) {}

  bool InitInstance() override {
    SetRegistryKey("NUV");
    // Handed over before app_.InitInstance, which is followed at once by the question for the main
    // window.
    app_.SetMainFrameMaker(nuvgprs::MakeMainFrameMaker());
    const bool run = app_.InitInstance(arguments_);
    // A start that returns false registers no window, and the false goes on to the framework.
    if (run) SetMainWindow(app_.GetMainWindow());
    return run;
  }
  int ExitInstance() override {
    // Unregistered first, so the framework holds no pointer to the window while app_ shuts down.
    SetMainWindow(nullptr);
    (void)app_.ExitInstance();
    return plat::ui::Application::ExitInstance();
  }

 private:
  std::vector<std::string> arguments_;
  nuvgprs::CNUVGPRSApp app_;
};

}  // namespace

int main(int argc, char** argv) {
  // Set before `program` exists, because constructing it already constructs the CNUVGPRSApp
  // member.
  nuvgprs::SetProgramVersion(nuvgprs::ProductVersion{
      {NUV_VERSION_MAJOR, NUV_VERSION_MINOR, NUV_VERSION_THIRD, NUV_VERSION_FOURTH}});
  CNUVGPRSProgram program(std::vector<std::string>(argv + 1, argv + argc));
  return program.Run(argc, argv);
}
