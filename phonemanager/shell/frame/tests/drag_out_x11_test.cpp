// Contacts dragged out of the address book onto another program, as a user
// at the real program does it: Dravinsel started as its own process on an X
// server with the phone simulator behind a pty, another program's window
// (dropsink, a process of its own) that takes vCard text and URI lists, and
// xdotool moving the mouse with the button held from a row of the list to
// that window. What the other program received is read back by
// python3-gammu: the vCard text, and the vCard file the URI list names.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "phonemanager/data/tests/VersitOracles.h"
#include "phonemanager/shell/frame/tests/DravinselProgram.h"
#include "phonemanager/shell/frame/tests/X11Desktop.h"
#include "testing/TempDir.h"

namespace dravinsel {
namespace {

namespace fs = std::filesystem;

fs::path DropSinkPath() { return x11test::DravinselProgramPath().parent_path() / "dropsink"; }

std::string ReadWhole(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The local files a text/uri-list names ("file://" URLs, one a line).
std::vector<fs::path> FilesOfUriList(const std::string& list) {
  std::vector<fs::path> files;
  std::istringstream lines(list);
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.rfind("file://", 0) != 0) continue;
    std::string path;
    for (std::size_t i = 7; i < line.size(); ++i) {
      if (line[i] == '%' && i + 2 < line.size()) {
        path += static_cast<char>(std::stoi(line.substr(i + 1, 2), nullptr, 16));
        i += 2;
      } else {
        path += line[i];
      }
    }
    files.emplace_back(path);
  }
  return files;
}

class DragOutX11Test : public x11test::RealProgramFixture {
 protected:
  void SetUp() override {
    SetUpWith({"/usr/bin/Xvfb", "/usr/bin/xdotool", "/usr/bin/ffmpeg", "/usr/bin/python3"});
    if (IsSkipped()) return;
    ASSERT_TRUE(fs::exists(DropSinkPath())) << DropSinkPath();
  }
  // The numbers of a vCard as gammu reads them.
  std::vector<std::string> GammuNumbers(const std::string& card) {
    std::string raw;
    std::vector<std::string> numbers;
    for (const test::GammuEntry& e : test::RunGammuDecode(dir_, "vcard", card, "ansi", &raw)) {
      if (e.type.rfind("Number_", 0) == 0) numbers.push_back(e.value);
    }
    return numbers;
  }
  // Waits (bounded) for the other program's record of its first drop.
  bool WaitForDrop(const fs::path& folder) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!fs::exists(folder / "0.done")) {
      if (std::chrono::steady_clock::now() >= end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return true;
  }

  nuvtest::TempDir dir_{"dragout"};
};

TEST_F(DragOutX11Test, AContactDraggedOntoAnotherProgramArrivesAsVCardTextAndAsItsFile) {
  nuvtest::PhoneState state;
  state.identity.manufacturer = "Velmoran";
  state.identity.model = "VX-2";
  state.phoneBooks[0].size = 10;
  state.phoneBooks[0].entries[1] = {"+4917012345", "Anna"};
  (void)PlugIn(std::move(state));
  const fs::path drops = dataRoot() / "drops";
  fs::create_directories(drops);
  x11test::ChildProcess sink({DropSinkPath().string(), "Drop sink", drops.string()}, desktop_->Environment());
  ASSERT_TRUE(sink.Started());
  StartProgram();
  ASSERT_TRUE(line_.WaitFor("AT+CPBR=")) << "the phone book was not read:\n" << line_.Host();
  const std::string main = desktop_->WaitForWindow("Mine");
  ASSERT_FALSE(main.empty());
  const std::string target = desktop_->WaitForWindow("Drop sink");
  ASSERT_FALSE(target.empty());
  std::this_thread::sleep_for(std::chrono::seconds(3));
  (void)desktop_->Xdotool("windowmove " + main + " 0 0");
  (void)desktop_->Xdotool("windowactivate --sync " + main);
  std::this_thread::sleep_for(std::chrono::seconds(1));
  Shot("drag_out_before");

  // Anna's row, the first of the list, then the button held on the way to
  // the other program's window.
  (void)desktop_->Xdotool("mousemove --window " + main + " 60 135");
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  (void)desktop_->Xdotool("click 1");
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  (void)desktop_->Xdotool("mousedown 1");
  for (int step = 1; step <= 6; ++step) {
    (void)desktop_->Xdotool("mousemove_relative -- 8 3");
    std::this_thread::sleep_for(std::chrono::milliseconds(80));
  }
  for (int step = 0; step < 5; ++step) {
    (void)desktop_->Xdotool("mousemove --window " + target + " " + std::to_string(120 + 10 * step) + " 100");
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
  }
  Shot("drag_out_over_other_program");
  (void)desktop_->Xdotool("mouseup 1");
  ASSERT_TRUE(WaitForDrop(drops)) << "nothing was dropped on the other program; the trace:\n"
                                  << x11test::ProgramTraceOf(dataRoot());

  const std::string vCards = ReadWhole(drops / "0.text_x-vcard");
  ASSERT_NE(vCards.find("BEGIN:VCARD"), std::string::npos) << vCards;
  EXPECT_EQ(GammuNumbers(vCards), std::vector<std::string>{"+4917012345"}) << vCards;
  const std::vector<fs::path> files = FilesOfUriList(ReadWhole(drops / "0.text_uri-list"));
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0].extension(), ".vcf");
  EXPECT_EQ(GammuNumbers(ReadWhole(files[0])), std::vector<std::string>{"+4917012345"});
}

}  // namespace
}  // namespace dravinsel
