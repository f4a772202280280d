#pragma once
// The PC connection manager's window for the deployer's tests, in the test's
// own process: the class "NUVGPRS", answering WM_USER + 4 (import the
// dropped files) with the answer given and counting the requests, and
// keeping the file names the deployer's WM_COPYDATA lists, in order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "connect/app/records/HandedFiles.h"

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
      if (message == plat::WM_COPYDATA) {
        const auto& data = *reinterpret_cast<const plat::CopyData*>(l);
        EXPECT_EQ(data.dwData, nuvgprs::kHandedFilesData);
        const auto names = nuvgprs::DecodeHandedFiles({static_cast<const std::uint8_t*>(data.lpData), data.cbData});
        EXPECT_TRUE(names.has_value());
        if (names) handed.insert(handed.end(), names->begin(), names->end());
        ++lists;
        return 1;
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
  int lists = 0;
  std::vector<std::string> handed;

 private:
  plat::WindowHandle window_;
};

}  // namespace deployer
