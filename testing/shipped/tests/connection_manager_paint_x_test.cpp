// The connection manager as the run command starts it, on a phone that
// takes many seconds to list the operators (as real phones do): while the
// window waits on the phone it keeps repainting. A second X client of the
// test's own covers the main window with a window of its own and uncovers it
// again, and counts what the program draws into its window (the Damage
// extension's reports, as a compositor sees them); the uncovered part must
// be drawn again, not left showing the cover.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "testing/shipped/tests/ConnectionManagerX.h"

#if NUV_HAVE_XDAMAGE
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xdamage.h>
#endif

namespace connection_manager_paint_x {

using namespace connection_manager_x;

#if NUV_HAVE_XDAMAGE
// What one window of the display draws, counted from a client of its own;
// and a cover of a colour the program never draws, laid over the window and
// taken away.
class RepaintWatch {
 public:
  RepaintWatch(const std::string& display, const std::string& window)
      : display_(XOpenDisplay(display.c_str())), window_(std::stoul(window)) {
    int error = 0;
    if (display_ == nullptr || XDamageQueryExtension(display_, &damageEvent_, &error) == 0) return;
    damage_ = XDamageCreate(display_, window_, XDamageReportRawRectangles);
    XSync(display_, False);
  }
  ~RepaintWatch() {
    if (display_ == nullptr) return;
    if (damage_ != 0) XDamageDestroy(display_, damage_);
    XCloseDisplay(display_);
  }
  RepaintWatch(const RepaintWatch&) = delete;
  RepaintWatch& operator=(const RepaintWatch&) = delete;
  [[nodiscard]] bool ok() const { return damage_ != 0; }

  // The reports of drawing into the window since the last call.
  int Repaints() {
    XSync(display_, False);
    int count = 0;
    while (XPending(display_) > 0) {
      XEvent event;
      XNextEvent(display_, &event);
      if (event.type == damageEvent_ + XDamageNotify) ++count;
    }
    return count;
  }

  // Lays the cover over the window's whole area for a moment, then takes it
  // away; the window's own drawing since then is left to Repaints().
  void CoverAndUncover() {
    XWindowAttributes shown{};
    XGetWindowAttributes(display_, window_, &shown);
    x_ = shown.x;
    y_ = shown.y;
    width_ = shown.width;
    height_ = shown.height;
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    attributes.background_pixel = kCover;
    const Window cover = XCreateWindow(display_, DefaultRootWindow(display_), x_, y_, width_, height_, 0, CopyFromParent,
                                       InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel, &attributes);
    XMapRaised(display_, cover);
    XSync(display_, False);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    (void)Repaints();  // what it drew before, or under the cover
    XDestroyWindow(display_, cover);
    XSync(display_, False);
  }

  // How many pixels of the window's area still show the cover.
  int CoverPixelsLeft() {
    XImage* image = XGetImage(display_, DefaultRootWindow(display_), x_, y_, static_cast<unsigned>(width_),
                              static_cast<unsigned>(height_), AllPlanes, ZPixmap);
    if (image == nullptr) return -1;
    int left = 0;
    for (int y = 0; y < height_; ++y) {
      for (int x = 0; x < width_; ++x) left += (XGetPixel(image, x, y) & 0xFFFFFF) == kCover ? 1 : 0;
    }
    XDestroyImage(image);
    return left;
  }

 private:
  // A colour no skin or frame of the program has.
  static constexpr unsigned long kCover = 0xFF00FE;
  Display* display_;
  Window window_;
  int damageEvent_ = 0;
  Damage damage_ = 0;
  int x_ = 0, y_ = 0, width_ = 0, height_ = 0;
};
#endif

class ConnectionManagerPaintX : public ConnectionManagerX {};

// The generic phone, slow only on the operator list ("+COPS=?"): the
// current operator's reading of the status poll stays quick.
std::filesystem::path SlowOperatorList(const std::filesystem::path& folder, int latencyMs) {
  const std::filesystem::path scenario = folder / "slow-operator-list.phone";
  std::ofstream out(scenario);
  out << nuvtest::ReadWholeFile(kSource / "testing" / "phonesim" / "scenarios" / "generic.phone") << "\n[timing +COPS=?]\n"
      << "latency-ms = " << latencyMs << "\n";
  return scenario;
}

TEST_F(ConnectionManagerPaintX, TheWindowKeepsRepaintingWhileTheOperatorListWaitsOnASlowPhone) {
#if !NUV_HAVE_XDAMAGE
  GTEST_SKIP() << "built without the X Damage library (scripts/setup.sh installs libxdamage-dev)";
#else
  // The classic window, whose Tools menu has Operator selection.
  ASSERT_EQ(Regtool({"set", kSettings, "SkinInUse", "dword", "0"}).exitCode, 0);
  constexpr int kListMs = 15000;
  ASSERT_NO_FATAL_FAILURE(Start(SlowOperatorList(dataRoot(), kListMs).string()));
  RepaintWatch watch(display(), main_);
  ASSERT_TRUE(watch.ok()) << "no Damage extension on the display";
  (void)nuvtest::Xdotool(display(), "mousemove --sync 1200 1000");
  // Idle, an uncovered window is drawn again: what the count shows.
  watch.CoverAndUncover();
  std::this_thread::sleep_for(1s);
  ASSERT_GT(watch.Repaints(), 0) << "the idle window did not draw what was uncovered";
  ASSERT_EQ(watch.CoverPixelsLeft(), 0);

  const std::size_t before = Trace().size();
  Keys(main_, "alt+t");
  std::this_thread::sleep_for(500ms);
  (void)nuvtest::Xdotool(display(), "key --delay 100 s");
  ASSERT_TRUE(WaitForTrace("AT+COPS=?", 30s)) << Trace().substr(before);
  const auto asked = std::chrono::steady_clock::now();
  Shot("operator-list-waiting");
  // Uncovered again and again while the phone has not answered.
  int uncovered = 0;
  int answered = 0;
  while (std::chrono::steady_clock::now() - asked < std::chrono::milliseconds(kListMs - 4000)) {
    watch.CoverAndUncover();
    std::this_thread::sleep_for(1s);
    ++uncovered;
    const int repaints = watch.Repaints();
    const int left = watch.CoverPixelsLeft();
    if (repaints > 0 && left == 0) ++answered;
    EXPECT_GT(repaints, 0) << "uncovered " << uncovered << " times during the wait";
    EXPECT_EQ(left, 0) << "the cover still shows after uncover " << uncovered;
  }
  Shot("operator-list-uncovered");
  constexpr const char* kList = "^Selection of the active operator$";
  EXPECT_TRUE(nuvtest::WaitForWindow(display(), kList, 0s).empty()) << "the list came before the uncovering ended";
  EXPECT_GE(uncovered, 3);
  EXPECT_EQ(answered, uncovered);
  // The list comes once the phone answers.
  const std::string list = nuvtest::WaitForWindow(display(), kList, 30s);
  Shot("operator-list");
  ASSERT_FALSE(list.empty()) << Trace().substr(before);
  Keys(list, "Escape");
#endif
}

}  // namespace connection_manager_paint_x
