#pragma once
// The application object (the framework's CWinApp): one per program, with
// the start-up and exit hooks, the program's registry key with the profile
// read and write functions on the platform registry, its title, and its main
// window.
//
//   class CGSMSync : public plat::ui::Application {
//     bool InitInstance() override { SetRegistryKey("NUV"); ...; return true; }
//   };
//   int main(int argc, char** argv) { CGSMSync app; return app.Run(argc, argv); }
//
// Run creates the Qt application when there is none, attaches the platform
// message queue of the calling thread (which becomes the UI thread, see
// MessagePump.h), installs the user's date forms (LocaleDateForms.h), calls InitInstance - false ends the program at once with
// ExitInstance's code - then runs the event loop until WM_QUIT
// (PostQuitMessage) or the main window closes, and returns ExitInstance().
//
// Profile functions: with SetRegistryKey("NUV") the key is
// HKCU\Software\NUV\<program name>; section names a subkey. Without a
// registry key they read defaults and write nothing (false). Writes report
// the registry's error through LastError().
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace plat::ui {

class Window;

class Application {
 public:
  explicit Application(std::string appName);
  virtual ~Application();
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  // The application object of the process (AfxGetApp), or null.
  [[nodiscard]] static Application* Current();

  virtual bool InitInstance() { return true; }
  virtual int ExitInstance() { return exitCode_; }
  int Run(int argc, char** argv);

  [[nodiscard]] const std::string& AppName() const { return appName_; }
  // The title used as message-box caption; the program name until set.
  [[nodiscard]] std::string Title() const { return title_.empty() ? appName_ : title_; }
  void SetTitle(std::string title) { title_ = std::move(title); }

  void SetMainWindow(Window* window) { mainWindow_ = window; }
  [[nodiscard]] Window* MainWindow() const { return mainWindow_; }

  void SetRegistryKey(std::string_view company);
  // "Software\NUV\Dravinsel", empty before SetRegistryKey.
  [[nodiscard]] const std::string& RegistryKey() const { return registryKey_; }
  [[nodiscard]] std::uint32_t GetProfileInt(std::string_view section, std::string_view entry, std::uint32_t fallback) const;
  [[nodiscard]] std::string GetProfileString(std::string_view section, std::string_view entry, std::string_view fallback = {}) const;
  bool WriteProfileInt(std::string_view section, std::string_view entry, std::uint32_t value);
  bool WriteProfileString(std::string_view section, std::string_view entry, std::string_view value);
  bool DeleteProfileEntry(std::string_view section, std::string_view entry);

 protected:
  void SetExitCode(int code) { exitCode_ = code; }

 private:
  [[nodiscard]] std::string SectionPath(std::string_view section) const;

  std::string appName_;
  std::string title_;
  std::string registryKey_;
  Window* mainWindow_ = nullptr;
  int exitCode_ = 0;
};

}  // namespace plat::ui
