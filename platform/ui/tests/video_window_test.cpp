// The video renderer's surface in the windowed layer: a child of the owner
// window that paints the renderer's pictures where the caller placed them,
// fed from a graph's streaming thread, and that passes mouse clicks and keys
// on to the message drain. Pixels are read back from what the widget paints.
#include <QImage>
#include <QTest>
#include <QWidget>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "platform/com/ClassRegistry.h"
#include "platform/media/VideoSurface.h"
#include "platform/media/tests/PictureSource.h"
#include "platform/ui/Window.h"
#include "testing/uidriver/UiDriver.h"

namespace {

// A window that keeps the mouse and key messages it is sent.
class DrainWindow final : public plat::ui::Window {
 public:
  using Window::Window;
  // Logs only the three message kinds the tests look at, then hands each message to the base class
  // whether it was logged or not. Other messages, such as a key release, therefore never show up
  // in received.
  plat::LResult WindowProc(plat::MessageId message, plat::WParam wParam, plat::LParam lParam) override {
    if (message == plat::WM_LBUTTONDOWN || message == plat::WM_LBUTTONUP || message == plat::WM_KEYDOWN)
      received.push_back({message, wParam, lParam});
    return Window::WindowProc(message, wParam, lParam);
  }
  struct Received {
    plat::MessageId message;
    plat::WParam wParam;
    plat::LParam lParam;
  };
  std::vector<Received> received;
};

class VideoWindowTest : public ::testing::Test {
 protected:
  // The surface is created from a window handle, so the plain widget is wrapped in a Window to
  // obtain one.
  void SetUp() override {
    owner->resize(400, 300);
    owner->show();
    window = std::make_unique<plat::ui::Window>(owner.get());
  }
  // Finds the child by its object name and gives null when there is none, so it also serves to
  // check that the child was created or removed.
  QWidget* VideoChild() const { return owner->findChild<QWidget*>(QStringLiteral("videoWindow")); }
  // Renders the widget into an image without reading the screen. Format_RGB32 makes pixel() return
  // an opaque 0xFFRRGGBB value, which the exact comparisons rely on.
  QImage Painted(QWidget& widget) const { return widget.grab().toImage().convertToFormat(QImage::Format_RGB32); }

  nuvtest::UiDriver ui;
  // Members are destroyed in reverse order, so the Window goes before the widget it wraps, and the
  // driver goes last.
  std::unique_ptr<QWidget> owner = std::make_unique<QWidget>();
  std::unique_ptr<plat::ui::Window> window;
};

// Builds a 4 by 2 picture, stored row by row, with columns 0 and 1 in one colour and columns 2 and
// 3 in the other.
std::shared_ptr<plat::VideoFrame> SplitPicture(std::uint32_t left, std::uint32_t right) {
  auto frame = std::make_shared<plat::VideoFrame>();
  frame->width = 4;
  frame->height = 2;
  frame->pixels = {left, left, right, right, left, left, right, right};
  return frame;
}

TEST_F(VideoWindowTest, PaintsThePictureScaledIntoTheDestinationOnBlack) {
  auto surface = plat::CreateVideoSurface(window->GetSafeHwnd());
  ASSERT_NE(surface, nullptr);
  QWidget* video = VideoChild();
  ASSERT_NE(video, nullptr);
  EXPECT_FALSE(video->isVisible());

  plat::VideoPlacement placement;
  placement.visible = true;
  placement.left = 20;
  placement.top = 10;
  placement.width = 200;
  placement.height = 100;
  placement.source = plat::VideoRect{0, 0, 4, 2};
  // Rectangles are left, top, right, bottom, relative to the video child. The picture fills x 50
  // to 149 of 200, so its colours meet at x = 100 and black bars remain on both sides.
  placement.destination = plat::VideoRect{50, 0, 150, 100};  // pillar-boxed
  surface->Place(placement);
  surface->Show(SplitPicture(0xFFFF0000u, 0xFF0000FFu));
  ui.Pump();
  ASSERT_TRUE(video->isVisible());
  EXPECT_EQ(video->geometry(), QRect(20, 10, 200, 100));
  const QImage painted = Painted(*video);
  ASSERT_EQ(painted.size(), QSize(200, 100));
  EXPECT_EQ(painted.pixel(10, 50), 0xFF000000u);   // left bar
  EXPECT_EQ(painted.pixel(60, 50), 0xFFFF0000u);   // the picture's red half
  EXPECT_EQ(painted.pixel(140, 50), 0xFF0000FFu);  // its blue half
  EXPECT_EQ(painted.pixel(190, 50), 0xFF000000u);  // right bar

  // Only the right half of the picture, over the whole window.
  placement.source = plat::VideoRect{2, 0, 4, 2};
  // Source columns 2 and 3 are both blue and now span the full width. Sampling close to each edge
  // would reveal a bar, or red from the neighbouring column.
  placement.destination = plat::VideoRect{0, 0, 200, 100};
  surface->Place(placement);
  ui.Pump();
  const QImage half = Painted(*video);
  EXPECT_EQ(half.pixel(5, 50), 0xFF0000FFu);
  EXPECT_EQ(half.pixel(195, 50), 0xFF0000FFu);

  placement.visible = false;
  surface->Place(placement);
  // Checked without pumping events first: a Place call from this thread hides the child at once.
  EXPECT_FALSE(video->isVisible());
  surface.reset();
  EXPECT_EQ(VideoChild(), nullptr);
}

// Both a handle value that no window here was given and an empty handle must yield null instead of
// a surface.
TEST_F(VideoWindowTest, OnlyWindowsOfThisLayerGetASurface) {
  EXPECT_EQ(plat::CreateVideoSurface(plat::WindowHandle{0x0000000100005151ull}), nullptr);
  EXPECT_EQ(plat::CreateVideoSurface({}), nullptr);
}

TEST_F(VideoWindowTest, AnOwnerClosedFirstLeavesTheSurfaceHarmless) {
  auto surface = plat::CreateVideoSurface(window->GetSafeHwnd());
  ASSERT_NE(surface, nullptr);
  // The wrapper is released before the widget it refers to. After that, Show, Place and the
  // surface's destructor each run with the video child already deleted, and the pumps let work
  // they may have queued run as well.
  window.reset();
  owner.reset();  // deletes the video child with it
  surface->Show(SplitPicture(0xFF00FF00u, 0xFF00FF00u));
  plat::VideoPlacement placement;
  placement.visible = true;
  surface->Place(placement);
  ui.Pump();
  surface.reset();
  ui.Pump();
}

TEST_F(VideoWindowTest, ClicksAndKeysOnTheVideoGoToTheMessageDrain) {
  QWidget drainWidget;
  // A window separate from the owner, so whatever it receives must have come through
  // placement.drain.
  DrainWindow drain(&drainWidget);
  auto surface = plat::CreateVideoSurface(window->GetSafeHwnd());
  ASSERT_NE(surface, nullptr);
  plat::VideoPlacement placement;
  placement.visible = true;
  placement.width = 176;
  placement.height = 144;
  placement.drain = drain.GetSafeHwnd();
  surface->Place(placement);
  QWidget* video = VideoChild();
  ASSERT_NE(video, nullptr);
  QTest::mouseClick(video, Qt::LeftButton, Qt::NoModifier, QPoint(30, 40));
  QTest::keyClick(video, Qt::Key_Escape);
  QTest::keyClick(video, Qt::Key_F5);  // no number for it: not passed on
  ui.Pump();
  // The click gives a press and a release, and Escape gives a key press. F5 adds nothing.
  ASSERT_EQ(drain.received.size(), 3u);
  EXPECT_EQ(drain.received[0].message, plat::WM_LBUTTONDOWN);
  EXPECT_EQ(drain.received[0].wParam, 0x0001u);
  // The position is packed with y in the high 16 bits and x in the low ones: (40 << 16) | 30 is
  // 2621470 for the click at (30, 40).
  EXPECT_EQ(drain.received[0].lParam, (40 << 16) | 30);
  EXPECT_EQ(drain.received[1].message, plat::WM_LBUTTONUP);
  EXPECT_EQ(drain.received[2].message, plat::WM_KEYDOWN);
  EXPECT_EQ(drain.received[2].wParam, 0x1Bu);
}

// Runs a whole filter graph, from a 64 by 48 picture source to the video renderer, and checks that
// pausing alone is enough to get the first picture painted in the owner.
TEST_F(VideoWindowTest, APausedGraphShowsItsFirstPictureInTheOwnersWindow) {
  auto source = plat::MakeComObject<mediatest::PictureSourceFilter>(64, 48, 24, 3, 40 * plat::kUnitsPerMs);
  plat::ComPtr<plat::IGraphBuilder> graph;
  ASSERT_EQ(plat::CreateInstance(plat::CLSID_FilterGraph, graph), plat::S_OK);
  ASSERT_EQ(graph->AddFilter(source.Get(), u"pictures"), plat::S_OK);
  plat::ComPtr<plat::IEnumPins> pins;
  ASSERT_EQ(source->EnumPins(pins.Put()), plat::S_OK);
  plat::IPin* output = nullptr;
  ASSERT_EQ(pins->Next(1, &output, nullptr), plat::S_OK);
  ASSERT_EQ(graph->Render(output), plat::S_OK);
  // Next handed out a raw pointer carrying its own reference, which must be released by hand once
  // Render has used the pin.
  output->Release();
  plat::ComPtr<plat::IVideoWindow> video;
  plat::ComPtr<plat::IMediaControl> control;
  ASSERT_EQ(graph.As(video), plat::S_OK);
  ASSERT_EQ(graph.As(control), plat::S_OK);
  ASSERT_EQ(video->put_Owner(window->GetSafeHwnd()), plat::S_OK);
  ASSERT_EQ(video->SetWindowPosition(0, 0, 128, 96), plat::S_OK);
  ASSERT_EQ(video->put_Visible(plat::OATRUE), plat::S_OK);
  ASSERT_EQ(control->Pause(), plat::S_OK);
  QWidget* child = VideoChild();
  ASSERT_NE(child, nullptr);
  // The still comes from the streaming thread: wait for it to be painted.
  QImage painted;
  // Polls for up to 200 rounds with a 5 ms wait in each, so a slow machine gets at least about a
  // second. The bottom right pixel serves as the signal because the child is painted black until
  // the picture arrives.
  for (int i = 0; i < 200; ++i) {
    ui.Pump();
    painted = Painted(*child);
    if (painted.pixel(127, 95) != 0xFF000000u) break;  // picture pixel (63, 47) is not black
    QTest::qWait(5);
  }
  ASSERT_EQ(painted.size(), QSize(128, 96));
  // Twice the picture's size: picture pixel (x, y) covers (2x, 2y) and (2x+1, 2y+1).
  for (const QPoint p : {QPoint(0, 0), QPoint(63, 0), QPoint(0, 47), QPoint(40, 20)}) {
    // Samples the second pixel of each 2 by 2 block: picture pixel (63, 0) is read at (127, 1).
    // Each colour channel may then differ by at most 2 from the source's first picture.
    const QRgb got = painted.pixel(2 * p.x() + 1, 2 * p.y() + 1);
    const std::uint32_t want = mediatest::PictureSourcePixel(0, p.x(), p.y());
    EXPECT_NEAR(qRed(got), static_cast<int>((want >> 16) & 0xFF), 2) << p.x() << "," << p.y();
    EXPECT_NEAR(qGreen(got), static_cast<int>((want >> 8) & 0xFF), 2) << p.x() << "," << p.y();
    EXPECT_NEAR(qBlue(got), static_cast<int>(want & 0xFF), 2) << p.x() << "," << p.y();
  }
  ASSERT_EQ(control->Stop(), plat::S_OK);
  // The graph is stopped first; clearing the owner then removes the video child from the window.
  ASSERT_EQ(video->put_Owner({}), plat::S_OK);
  ui.Pump();
  EXPECT_EQ(VideoChild(), nullptr);
}

}  // namespace
