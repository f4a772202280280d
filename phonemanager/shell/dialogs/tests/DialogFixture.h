#pragma once
// The fixture of the dialog tests: a data root and registry of the test's
// own, the headless UI driver, and the fake main frame.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "phonemanager/shell/dialogs/tests/FakeShell.h"
#include "testing/DataRootFixture.h"
#include "testing/uidriver/UiDriver.h"

namespace dialogtest {

class DialogFixture : public nuvtest::DataRootFixture {
 protected:
  nuvtest::UiDriver ui;
  FakeFrame frame;

  FakeSync& sync() { return frame.sync; }
  FakeDevice& device() { return frame.sync.device; }
  std::vector<std::string> Texts() const {
    std::vector<std::string> texts;
    for (const auto& box : ui.MessageBoxes()) texts.push_back(box.text);
    return texts;
  }
  void Remember(int kind, const std::string& code) { frame.sync.SetProfileField(kind, true, code); }
};

// Where the screenshots of the dialogs go: the build folder.
inline std::filesystem::path ScreenshotPath(const std::string& name) {
#ifdef NUV_SCREENSHOT_DIR
  return std::filesystem::path(NUV_SCREENSHOT_DIR) / (name + ".png");
#else
  return std::filesystem::temp_directory_path() / (name + ".png");
#endif
}

}  // namespace dialogtest
