// A stand-in for one of the suite's companion programs, as a process of its
// own: it shows a findable window of the class it is given and ends when
// that window has had the given number of WM_CLOSE messages (0: never; it
// then ends by itself after two minutes, so no test leaves it behind).
//
//   companion_window <class> <closes-after> <ready-file>
//
// The ready file is written once the window can be found; each request to
// restore the window (WM_SYSCOMMAND SC_RESTORE) adds a line to
// "<ready-file>.restored".
#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/messages/Messages.h"

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  const std::string windowClass = argv[1];
  int closesLeft = std::atoi(argv[2]);
  constexpr std::uintptr_t kLifeTimer = 1;
  plat::EnsureMessageQueue();
  const bool registered = plat::RegisterClass(plat::WindowClass{
      windowClass,
      [&closesLeft, &argv](plat::WindowHandle hwnd, plat::MessageId message, plat::WParam wParam, plat::LParam) {
        if (message == plat::WM_SYSCOMMAND && (wParam & 0xFFF0) == plat::SC_RESTORE) {
          std::ofstream(std::string(argv[3]) + ".restored", std::ios::app) << "restore\n";
        }
        if ((message == plat::WM_CLOSE && closesLeft != 0 && --closesLeft == 0) ||
            (message == plat::WM_TIMER && wParam == kLifeTimer)) {
          (void)plat::DestroyWindow(hwnd);
          plat::PostQuitMessage(0);
        }
        return plat::LResult{0};
      },
      true});
  if (!registered) return 3;
  const plat::WindowHandle window = plat::CreateWindow(windowClass);
  if (!window) return 4;
  (void)plat::SetTimer(window, kLifeTimer, 120000);
  std::ofstream(argv[3]) << "ready\n";
  return plat::RunMessageLoop();
}
