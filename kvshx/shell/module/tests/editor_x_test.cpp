// The picture editor of the explorer the run command starts, under Xvfb on
// the media phone simulator, driven from a second X client: while the
// mouse pans the picture and while it drags a handle of the crop frame,
// the screen follows each motion before the button is let go (screenshots
// taken between the motion events differ in the canvas); a PNG with
// half-transparent pixels dropped on the pictures and added through the
// wizard's editor comes out as the phone's JPEG composed on white (PIL
// reads its pixels).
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

// What PIL reads of a picture file: "FORMAT width height r g b" with the
// colour at the fractions (fx, fy) of its width and height.
std::string PilColourAt(const std::filesystem::path& file, double fx, double fy, const std::filesystem::path& scratch) {
  const nuvtest::OracleRun run = nuvtest::RunOracle(
      {"/usr/bin/python3", "-c",
       "import sys\nfrom PIL import Image\nim = Image.open(sys.argv[1])\nw, h = im.size\n"
       "p = im.convert('RGB').getpixel((int(w * float(sys.argv[2])), int(h * float(sys.argv[3]))))\n"
       "print(im.format, w, h, *p)",
       file.string(), std::to_string(fx), std::to_string(fy)},
      scratch);
  std::string out = run.out;
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return run.exitCode == 0 ? out : "error: " + run.err;
}

TEST_F(EditorOnScreenTest, AHalfTransparentPngImportedBecomesAJpegComposedOnWhite) {
  ASSERT_FALSE(display_.name().empty()) << "Xvfb did not start (scripts/setup.sh installs it)";
  const std::filesystem::path png = sources_.path() / "Verre.png";
  // Half-transparent red on the left, opaque blue on the right.
  const nuvtest::OracleRun made = nuvtest::RunOracle(
      {"/usr/bin/python3", "-c",
       "import sys\nfrom PIL import Image\nim = Image.new('RGBA', (200, 150), (0, 0, 255, 255))\n"
       "im.paste((255, 0, 0, 128), (0, 0, 100, 150))\nim.save(sys.argv[1])",
       png.string()},
      sources_.path());
  ASSERT_EQ(made.exitCode, 0) << made.err;
  const std::unique_ptr<XClient> explorer = RunCommand("Dravinsel Multimedia/Mon M09/Mes Images");
  ASSERT_GT(program_, 0) << "the run script starts the explorer";
  const std::string hostWindow = HostWindow();
  ASSERT_FALSE(hostWindow.empty()) << explorer->Errors();
  const std::map<std::string, int> host = Geometry(hostWindow);
  ASSERT_TRUE(WaitForTrace("Supported Device is New", std::chrono::seconds(60))) << explorer->Errors();
  std::this_thread::sleep_for(std::chrono::seconds(2));
  // Dropped on the pictures' row of the tree; the phone takes PNG only
  // converted: "Modifier..." shows it in the wizard's editor, then "Ajouter tout".
  ASSERT_EQ(DragTo({png}, host.at("X") + 113, host.at("Y") + 103), "copy");
  const std::map<std::string, int> wizard = Wizard();
  ScreenShot("editor_x_wizard_png");
  Click(wizard.at("X") + 469, wizard.at("Y") + 420);
  std::this_thread::sleep_for(std::chrono::seconds(2));
  ScreenShot("editor_x_wizard_png_edit");
  ASSERT_TRUE(AddAll(wizard, 469, 420));
  const std::filesystem::path work = AwaitWorkFile("Verre");
  ASSERT_FALSE(work.empty()) << "the picture is in the phone's file";
  ScreenShot("editor_x_png_imported");
  for (const auto& [fx, r, g, b] : {std::tuple{0.1, 255, 127, 127}, std::tuple{0.9, 0, 0, 255}}) {
    const std::string read = PilColourAt(work, fx, 0.5, sources_.path());
    SCOPED_TRACE(read);
    char format[16] = {};
    int w = 0, h = 0, pr = 0, pg = 0, pb = 0;
    ASSERT_EQ(std::sscanf(read.c_str(), "%15s %d %d %d %d %d", format, &w, &h, &pr, &pg, &pb), 6);
    EXPECT_STREQ(format, "JPEG");
    EXPECT_NEAR(pr, r, 8);
    EXPECT_NEAR(pg, g, 10);
    EXPECT_NEAR(pb, b, 10);
  }
  EXPECT_EQ(explorer->Wait(std::chrono::seconds(0)), -1) << "the explorer runs on";
}

}  // namespace
