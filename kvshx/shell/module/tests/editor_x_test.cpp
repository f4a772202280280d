// The picture editor of the explorer the run command starts, under Xvfb on
// the media phone simulator, driven from a second X client: while the
// mouse pans the picture and while it drags a handle of the crop frame,
// the screen follows each motion before the button is let go (screenshots
// taken between the motion events differ in the canvas).
#include "kvshx/shell/module/tests/ExplorerHostFixture.h"

namespace {

class EditorOnScreenTest : public RunCommandExplorerTest {
 protected:
  static QImage EditorShot(const std::string& name) {
    return QImage(QString::fromStdString(HostShot(name).string())).convertToFormat(QImage::Format_RGB32);
  }
  // The canvas: the box of the crop mask (the translucent steel blue over
  // the canvas's black, 27, 51, 71) in the pane, which stands 260 pixels
  // into the host and below its bars; the crop frame: the box of its steel
  // blue outline (70, 130, 180) inside it.
  struct Canvas {
    QRect box, frame;
  };
  static Canvas FindCanvas(const QImage& shot, int hostX, int hostY) {
    Canvas found;
    const QRect pane = QRect(hostX + 260, hostY, 600, 400).intersected(shot.rect());
    for (int y = pane.top(); y <= pane.bottom(); ++y)
      for (int x = pane.left(); x <= pane.right(); ++x)
        if ((shot.pixel(x, y) & 0xFFFFFF) == 0x1B3347u) found.box |= QRect(x, y, 1, 1);
    for (int y = found.box.top(); y <= found.box.bottom(); ++y)
      for (int x = found.box.left(); x <= found.box.right(); ++x)
        if ((shot.pixel(x, y) & 0xFFFFFF) == 0x4682B4u) found.frame |= QRect(x, y, 1, 1);
    return found;
  }
  // The canvas's pixels that differ between two shots.
  static int ChangedInside(const QImage& before, const QImage& after, const QRect& box) {
    int changed = 0;
    for (int y = box.top(); y <= box.bottom(); ++y)
      for (int x = box.left(); x <= box.right(); ++x) changed += before.pixel(x, y) != after.pixel(x, y) ? 1 : 0;
    return changed;
  }
};

TEST_F(EditorOnScreenTest, TheCanvasFollowsEachMotionOfAPanAndOfACropHandle) {
  ASSERT_FALSE(display_.name().empty()) << "Xvfb did not start (scripts/setup.sh installs it)";
  ASSERT_TRUE(std::filesystem::exists("/usr/bin/xdotool")) << "scripts/setup.sh installs it";
  const std::unique_ptr<XClient> explorer = RunCommand("Dravinsel Multimedia/Mon M09/Mes Images");
  ASSERT_GT(program_, 0) << "the run script starts the explorer";
  const std::string hostWindow = HostWindow();
  ASSERT_FALSE(hostWindow.empty()) << explorer->Errors();
  const std::map<std::string, int> host = Geometry(hostWindow);
  ASSERT_TRUE(WaitForTrace("Supported Device is New", std::chrono::seconds(60))) << explorer->Errors();
  std::this_thread::sleep_for(std::chrono::seconds(2));
  // The list's second row, the JPEG the phone takes as it is (its type
  // column), opened in the editor.
  Click(host.at("X") + 540, host.at("Y") + 345);
  std::this_thread::sleep_for(std::chrono::seconds(2));
  (void)XDo({"mousemove", std::to_string(host.at("X") + 100), std::to_string(host.at("Y") + 300), "sleep", "0.5"});
  ScreenShot("editor_x_opened");
  const Canvas canvas = FindCanvas(EditorShot("editor_x_opened"), host.at("X"), host.at("Y"));
  ASSERT_GT(canvas.box.width(), 100) << "the editor's canvas shows";
  ASSERT_GT(canvas.frame.width(), 10) << "with the crop frame on the picture";

  struct MotionCase {
    const char* what;
    QPoint press;
    QPoint step;
  };
  const QPoint middle = canvas.frame.center();
  const MotionCase cases[] = {
      {"pan", middle, {12, 8}},
      // The frame stands on the picture's edges: its right handle pulled in.
      {"crop", {canvas.frame.right(), middle.y()}, {-4, 0}},
  };
  for (const MotionCase& c : cases) {
    SCOPED_TRACE(c.what);
    (void)XDo({"mousemove", std::to_string(c.press.x() - 1), std::to_string(c.press.y()), "sleep", "0.3", "mousemove",
               std::to_string(c.press.x()), std::to_string(c.press.y()), "sleep", "0.3", "mousedown", "1", "sleep",
               "0.5"});
    std::string previous = std::string("editor_x_") + c.what + "_0";
    ScreenShot(previous);
    for (int step = 1; step <= 3; ++step) {
      const QPoint at = c.press + c.step * step;
      (void)XDo({"mousemove", std::to_string(at.x()), std::to_string(at.y()), "sleep", "0.6"});
      const std::string name = std::string("editor_x_") + c.what + "_" + std::to_string(step);
      ScreenShot(name);  // the button still held
      // More than the pointer could account for.
      EXPECT_GT(ChangedInside(EditorShot(previous), EditorShot(name), canvas.box), 20)
          << "step " << step << ": the canvas shows the motion";
      previous = name;
    }
    (void)XDo({"mouseup", "1", "sleep", "0.5"});
  }
  ScreenShot("editor_x_done");
  EXPECT_EQ(explorer->Wait(std::chrono::seconds(0)), -1) << "the explorer runs on";
}

}  // namespace
