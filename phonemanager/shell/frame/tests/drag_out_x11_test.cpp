// Contacts and calendar events dragged out of the program onto another
// program, as a user at the real program does it: Dravinsel started as its
// own process on an X server with the phone simulator behind a pty, another
// program's window (dropsink, a process of its own) that takes vCard text
// and URI lists, and xdotool moving the mouse with the button held from a
// row of a list to that window. What the other program received is read
// back by python3-gammu: the vCard text and the vCard file the URI list
// names; for an event, the .vcs file the URI list names.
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
  // Waits (bounded) for the other program's record of its drop `n` (from 0).
  bool WaitForDrop(const fs::path& folder, int n = 0) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!fs::exists(folder / (std::to_string(n) + ".done"))) {
      if (std::chrono::steady_clock::now() >= end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return true;
  }

  // The row at (x, y) of the main window clicked, then the button held on
  // the way to the other program's window and let go there.
  void DragRow(const std::string& main, const std::string& target, int x, int y, const std::string& shot) {
    (void)desktop_->Xdotool("mousemove --window " + main + " " + std::to_string(x) + " " + std::to_string(y));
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
    Shot(shot);
    (void)desktop_->Xdotool("mouseup 1");
  }

  nuvtest::TempDir dir_{"dragout"};
};

// One run of the program: Anna's row of the address book, then the
// phone's event of the events tab. The event arrives as one .vcs file,
// named after its summary without the characters a file name cannot hold,
// with the event as vCalendar 1.0 (its times in UTC).
TEST_F(DragOutX11Test, AContactAndAnEventDraggedOntoAnotherProgramArriveAsTheirFiles) {
  nuvtest::PhoneState state;
  state.identity.manufacturer = "MARVO";
  state.identity.model = "MX-301";
  state.phoneBooks[0].size = 10;
  state.phoneBooks[0].entries[1] = {"+4917012345", "Anna"};
  state.objectStore.version = "2.04";
  constexpr int kEventObjects = 5;
  (void)state.objectStore.Add(kEventObjects,
                              "BEGIN:VCALENDAR\r\nVERSION:1.0\r\nBEGIN:VEVENT\r\nSUMMARY:Dentist / Dr. Weiss\r\n"
                              "DTSTART:20240310T090000Z\r\nDTEND:20240310T100000Z\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n",
                              "Dentist", "VCAL");
  state.objectStore.changes.clear();
  (void)PlugIn(std::move(state));
  const fs::path drops = dataRoot() / "drops";
  fs::create_directories(drops);
  x11test::ChildProcess sink({DropSinkPath().string(), "Drop sink", drops.string()}, desktop_->Environment());
  ASSERT_TRUE(sink.Started());
  StartProgram();
  ASSERT_TRUE(line_.WaitFor("AT+CPBR=")) << "the phone book was not read:\n" << line_.Host();
  ASSERT_TRUE(line_.WaitFor("AT+KPSR")) << "the calendar was not read:\n" << line_.Host();
  const std::string main = desktop_->WaitForWindow("Mine");
  ASSERT_FALSE(main.empty());
  const std::string target = desktop_->WaitForWindow("Drop sink");
  ASSERT_FALSE(target.empty());
  std::this_thread::sleep_for(std::chrono::seconds(3));
  (void)desktop_->Xdotool("windowmove " + main + " 0 0");
  (void)desktop_->Xdotool("windowactivate --sync " + main);
  std::this_thread::sleep_for(std::chrono::seconds(1));
  Shot("drag_out_before");

  // Anna's row, the first of the list.
  DragRow(main, target, 60, 135, "drag_out_over_other_program");
  ASSERT_TRUE(WaitForDrop(drops)) << "nothing was dropped on the other program; the trace:\n"
                                  << x11test::ProgramTraceOf(dataRoot());
  const std::string vCards = ReadWhole(drops / "0.text_x-vcard");
  ASSERT_NE(vCards.find("BEGIN:VCARD"), std::string::npos) << vCards;
  EXPECT_EQ(GammuNumbers(vCards), std::vector<std::string>{"+4917012345"}) << vCards;
  const std::vector<fs::path> files = FilesOfUriList(ReadWhole(drops / "0.text_uri-list"));
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0].extension(), ".vcf");
  EXPECT_EQ(GammuNumbers(ReadWhole(files[0])), std::vector<std::string>{"+4917012345"});

  // The events tab (the fourth tab), then its first row.
  (void)desktop_->Xdotool("windowactivate --sync " + main);
  desktop_->Click(main, 470, 84);
  std::this_thread::sleep_for(std::chrono::seconds(1));
  DragRow(main, target, 60, 135, "drag_out_event_over_other_program");
  ASSERT_TRUE(WaitForDrop(drops, 1)) << "the event was not dropped on the other program; the trace:\n"
                                     << x11test::ProgramTraceOf(dataRoot());
  EXPECT_FALSE(fs::exists(drops / "1.text_x-vcard")) << "an event is no contact";
  const std::vector<fs::path> events = FilesOfUriList(ReadWhole(drops / "1.text_uri-list"));
  ASSERT_EQ(events.size(), 1u) << ReadWhole(drops / "1.text_uri-list");
  EXPECT_EQ(events[0].filename(), "Dentist  Dr. Weiss.vcs");
  EXPECT_EQ(events[0].parent_path().filename(), "dvz_ole");
  const std::string vcs = ReadWhole(events[0]);
  EXPECT_NE(vcs.find("\r\nDTSTART:20240310T090000Z\r\n"), std::string::npos) << vcs;
  std::string raw;
  const std::vector<test::GammuEntry> read = test::RunGammuDecode(dir_, "vcs", vcs, "ansi", &raw);
  const auto summary = std::find_if(read.begin(), read.end(), [](const test::GammuEntry& e) { return e.type == "TEXT"; });
  ASSERT_NE(summary, read.end()) << raw;
  EXPECT_EQ(summary->value, "Dentist / Dr. Weiss") << raw;
}

}  // namespace
}  // namespace dravinsel
