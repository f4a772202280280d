#pragma once
// The PC connection manager's window for the deployer's tests, in the test's
// own process: the class "NUVGPRS", answering WM_USER + 4 (import the
// dropped files) with the answer given and counting the requests.
#include <gtest/gtest.h>

#include "platform/messages/Messages.h"

namespace deployer {

class StandInPcConnectionManager {
 public:
  explicit StandInPcConnectionManager(plat::LResult answer) {
    plat::WindowClass windowClass;
    windowClass.name = "NUVGPRS";
    windowClass.proc = [this, answer](plat::WindowHandle hwnd, plat::MessageId message, plat::WParam w,
                                      plat::LParam l) -> plat::LResult {
      if (message == 0x0400 + 4) {
        ++imports;
        return answer;
      }
      return plat::DefWindowProc(hwnd, message, w, l);
    };
    EXPECT_TRUE(plat::RegisterClass(windowClass));
    window_ = plat::CreateWindow("NUVGPRS");
  }
  ~StandInPcConnectionManager() {
    (void)plat::DestroyWindow(window_);
    (void)plat::UnregisterClass("NUVGPRS");
  }
  int imports = 0;

 private:
  plat::WindowHandle window_;
};

}  // namespace deployer
