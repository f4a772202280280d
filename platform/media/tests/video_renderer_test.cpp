// The video renderer in a graph fed by a picture source, on virtual time:
// the intelligent connection picks it for video, every picture reaches the
// owner's surface at its time, top row first and in its colours (RGB24 rows
// padded to four bytes, bottom-up and top-down pictures), the paused graph
// shows a still, the placement the caller sets reaches the surface, and the
// graph answers the video calls once the renderer is in it.
#include <gtest/gtest.h>

#include <mutex>
#include <vector>

#include "platform/media/VideoSurface.h"
#include "platform/media/tests/MediaTestFiles.h"
#include "platform/media/tests/PictureSource.h"
#include "platform/sync/Event.h"
#include "platform/sync/Wait.h"
#include "testing/VirtualTime.h"

namespace {

using mediatest::NewGraph;

// Drives the video renderer from a source of computable pictures and checks what arrives at a
// recording surface. The fixture installs a provider that makes a surface for one known owner
// handle; Place and Show store their arguments in this log, which outlives a single surface and is
// shared with the test body under its mutex. A test builds the graph, sets the owner, runs or
// pauses, and then compares the log with the source's own pixel function. Calls that may reach the
// provider or a surface are made without holding the mutex, because those take it themselves.
struct SurfaceLog {
  std::mutex mutex;
  std::vector<plat::WindowHandle> owners;
  std::vector<plat::VideoPlacement> placements;
  std::vector<std::shared_ptr<const plat::VideoFrame>> frames;
  std::vector<std::uint64_t> ticks;
  plat::Event shown{plat::EventReset::Auto};
};

// Holds a reference to the fixture's log and no state of its own, so the log must outlive the
// surface.
class RecordingVideoSurface final : public plat::VideoSurface {
 public:
  explicit RecordingVideoSurface(SurfaceLog& log) : log_(log) {}
  void Place(const plat::VideoPlacement& placement) override {
    std::lock_guard lock(log_.mutex);
    log_.placements.push_back(placement);
  }
  void Show(std::shared_ptr<const plat::VideoFrame> frame) override {
    {
      std::lock_guard lock(log_.mutex);
      log_.frames.push_back(std::move(frame));
      // Stamped under the same lock as the frame, so frames[i] and ticks[i] describe the same
      // picture.
      log_.ticks.push_back(plat::TickCount64());
    }
    // Signalled after the lock is released, so that a woken test can take the mutex at once and
    // finds the frame already stored.
    log_.shown.Set();
  }

 private:
  SurfaceLog& log_;
};

// The one handle for which the fixture's provider makes a surface; other values stand for windows
// it does not know.
constexpr plat::WindowHandle kVideoOwner{0x0000000100000042ull};

// Replaces the surface provider for the length of a test and restores the earlier one afterwards,
// since the lambda points into this object.
class VideoRendererTest : public nuvtest::VirtualTimeTest {
 protected:
  void SetUp() override {
    VirtualTimeTest::SetUp();
    previous_ = plat::SetVideoSurfaceProvider([this](plat::WindowHandle owner) -> std::unique_ptr<plat::VideoSurface> {
      std::lock_guard lock(log_.mutex);
      // Recorded before the refusal below, so an unknown owner is counted even though it gets no
      // surface.
      log_.owners.push_back(owner);
      if (owner != kVideoOwner) return nullptr;
      return std::make_unique<RecordingVideoSurface>(log_);
    });
  }
  void TearDown() override {
    plat::SetVideoSurfaceProvider(std::move(previous_));
    VirtualTimeTest::TearDown();
  }

  // A graph holding the source and what Render put after it.
  plat::ComPtr<plat::IGraphBuilder> GraphOf(mediatest::PictureSourceFilter* source) {
    auto graph = NewGraph();
    EXPECT_EQ(graph->AddFilter(source, u"pictures"), plat::S_OK);
    // Rendering from the output pin leaves the choice of renderer to the graph, which is what the
    // tests want to see.
    EXPECT_EQ(graph->Render(mediatest::FirstPin(source, plat::PINDIR_OUTPUT).Get()), plat::S_OK);
    return graph;
  }

  SurfaceLog log_;
  plat::VideoSurfaceProvider previous_;
};

// Describes an RGB picture format. The same record serves for formats that must play and for those
// the input pin must refuse.
struct PictureCase {
  std::int32_t width;
  std::int32_t height;  // negative: top-down rows
  std::uint16_t bits;
};

TEST_F(VideoRendererTest, EveryPictureReachesTheOwnersSurfaceAtItsTimeTopRowFirst) {
  // Three pixels at 24 bits take 9 bytes and are padded to 12, while 176 take 528 and need no
  // padding. The height of -4 supplies top-down rows.
  const PictureCase cases[] = {{3, 5, 24}, {176, 144, 24}, {7, -4, 32}, {64, 48, 32}};
  for (const PictureCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << ", " << c.bits << " bit");
    {
      // Cleared for each case because the loop shares one fixture; the braces end the lock before
      // the graph starts to record.
      std::lock_guard lock(log_.mutex);
      log_.frames.clear();
      log_.ticks.clear();
    }
    constexpr int kPictures = 5;
    constexpr plat::ReferenceTime kFrameTime = 40 * plat::kUnitsPerMs;
    auto source = plat::MakeComObject<mediatest::PictureSourceFilter>(c.width, c.height, c.bits, kPictures, kFrameTime);
    auto graph = GraphOf(source.Get());
    const auto filters = mediatest::GraphFilters(graph.Get());
    // Two filters mean the source is connected straight to the renderer, with no converter in
    // between.
    ASSERT_EQ(filters.size(), 2u);
    EXPECT_TRUE(mediatest::ClassOf(filters[0].Get()) == plat::CLSID_VideoRenderer ||
                mediatest::ClassOf(filters[1].Get()) == plat::CLSID_VideoRenderer);

    plat::ComPtr<plat::IVideoWindow> window;
    plat::ComPtr<plat::IBasicVideo> video;
    plat::ComPtr<plat::IMediaControl> control;
    plat::ComPtr<plat::IMediaEventEx> events;
    ASSERT_EQ(graph.As(window), plat::S_OK);
    ASSERT_EQ(graph.As(video), plat::S_OK);
    ASSERT_EQ(graph.As(control), plat::S_OK);
    ASSERT_EQ(graph.As(events), plat::S_OK);
    std::int32_t w = 0, h = 0;
    ASSERT_EQ(video->GetVideoSize(&w, &h), plat::S_OK);
    EXPECT_EQ(w, c.width);
    // The sign of the height tells the row order; the reported size must be positive either way.
    EXPECT_EQ(h, c.height < 0 ? -c.height : c.height);
    // Has to precede Run: a picture shown before there is an owner would be missing from the log.
    ASSERT_EQ(window->put_Owner(kVideoOwner), plat::S_OK);

    const std::uint64_t begin = plat::TickCount64();
    ASSERT_EQ(control->Run(), plat::S_OK);
    std::int32_t code = 0;
    ASSERT_EQ(events->WaitForCompletion(-1, &code), plat::S_OK);
    EXPECT_EQ(code, plat::EC_COMPLETE);
    // The last of five pictures starts at 160 ms and lasts 40, so the end comes at exactly 200 ms.
    // Virtual time allows equality here instead of a tolerance.
    EXPECT_EQ(plat::TickCount64() - begin, 200u);
    ASSERT_EQ(control->Stop(), plat::S_OK);

    std::lock_guard lock(log_.mutex);
    // Fatal, because the loop below indexes frames and ticks by picture number.
    ASSERT_EQ(log_.frames.size(), static_cast<std::size_t>(kPictures));
    for (int i = 0; i < kPictures; ++i) {
      const plat::VideoFrame& frame = *log_.frames[i];
      ASSERT_EQ(frame.width, w);
      ASSERT_EQ(frame.height, h);
      EXPECT_EQ(frame.start, kFrameTime * i);
      // Picture 3, for instance, must be shown 120 ms after Run, the same moment its start time
      // names.
      EXPECT_EQ(log_.ticks[i] - begin, static_cast<std::uint64_t>(40 * i));
      // Rows are stored without padding and from the top, so pixel (x, y) is at y * w + x whatever
      // the layout of the source format.
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
          ASSERT_EQ(frame.pixels[static_cast<std::size_t>(y * w + x)], mediatest::PictureSourcePixel(i, x, y))
              << "picture " << i << " at " << x << ", " << y;
    }
  }
}

// Checks that pausing delivers one picture and then holds the stream, although the source has
// three to give.
TEST_F(VideoRendererTest, APausedGraphShowsItsFirstPictureAsAStill) {
  auto source = plat::MakeComObject<mediatest::PictureSourceFilter>(8, 8, 32, 3, 100 * plat::kUnitsPerMs);
  auto graph = GraphOf(source.Get());
  plat::ComPtr<plat::IVideoWindow> window;
  plat::ComPtr<plat::IMediaControl> control;
  ASSERT_EQ(graph.As(window), plat::S_OK);
  ASSERT_EQ(graph.As(control), plat::S_OK);
  ASSERT_EQ(window->put_Owner(kVideoOwner), plat::S_OK);
  ASSERT_EQ(control->Pause(), plat::S_OK);
  // Waits for the surface instead of relying on Pause, which may return before the picture has
  // arrived.
  ASSERT_EQ(plat::WaitOne(log_.shown, 5000), plat::kWaitObject0);
  // The three pictures would take 300 ms if they ran on, so after a second any further one would
  // be in the log.
  plat::Sleep(1000);  // a second later the still is all there is
  {
    std::lock_guard lock(log_.mutex);
    ASSERT_EQ(log_.frames.size(), 1u);
    EXPECT_EQ(log_.frames[0]->pixels[0], mediatest::PictureSourcePixel(0, 0, 0));
  }
  ASSERT_EQ(control->Stop(), plat::S_OK);
}

// Follows window and video settings through to the last placement the surface received, then
// checks the getters, bad arguments and a change of owner.
TEST_F(VideoRendererTest, ThePlacementTheCallerSetsReachesTheSurface) {
  auto source = plat::MakeComObject<mediatest::PictureSourceFilter>(176, 144, 24, 1, 40 * plat::kUnitsPerMs);
  auto graph = GraphOf(source.Get());
  plat::ComPtr<plat::IVideoWindow> window;
  plat::ComPtr<plat::IBasicVideo> video;
  ASSERT_EQ(graph.As(window), plat::S_OK);
  ASSERT_EQ(graph.As(video), plat::S_OK);

  // Before an owner: the window is the picture's size and nothing is made.
  std::int32_t l = -1, t = -1, w = 0, h = 0;
  // The position starts as -1 in the caller's variables, so reading 0 shows that the call wrote
  // it.
  ASSERT_EQ(window->GetWindowPosition(&l, &t, &w, &h), plat::S_OK);
  EXPECT_EQ((std::vector<std::int32_t>{l, t, w, h}), (std::vector<std::int32_t>{0, 0, 176, 144}));
  plat::WindowHandle drain;
  ASSERT_EQ(window->get_MessageDrain(&drain), plat::S_OK);
  EXPECT_FALSE(drain);

  const plat::WindowHandle drainWindow{0x0000000100000077ull};
  // Set while there is still no surface, so the renderer must keep the value and include it in a
  // later placement.
  ASSERT_EQ(window->put_MessageDrain(drainWindow), plat::S_OK);
  ASSERT_EQ(window->put_Owner(kVideoOwner), plat::S_OK);
  ASSERT_EQ(window->put_WindowStyle(0x46000000), plat::S_OK);
  ASSERT_EQ(window->SetWindowPosition(10, 20, 352, 288), plat::S_OK);
  ASSERT_EQ(video->SetDestinationPosition(16, 0, 320, 288), plat::S_OK);
  ASSERT_EQ(window->put_Visible(plat::OATRUE), plat::S_OK);
  {
    std::lock_guard lock(log_.mutex);
    // Guards back(), which must not be called on an empty list.
    ASSERT_FALSE(log_.placements.empty());
    // Settings arrive one by one, but the last placement must carry them together, including those
    // made before it.
    const plat::VideoPlacement& last = log_.placements.back();
    EXPECT_TRUE(last.visible);
    EXPECT_EQ(last.style, 0x46000000);
    EXPECT_EQ((std::vector<std::int32_t>{last.left, last.top, last.width, last.height}),
              (std::vector<std::int32_t>{10, 20, 352, 288}));
    // The setter takes left, top, width and height, while the placement holds edges: 16 + 320
    // gives a right edge of 336.
    EXPECT_EQ((std::vector<std::int32_t>{last.destination.left, last.destination.top, last.destination.right,
                                         last.destination.bottom}),
              (std::vector<std::int32_t>{16, 0, 336, 288}));
    // No source rectangle was set, so the whole picture of 176 x 144 is expected.
    EXPECT_EQ(last.source.right, 176);
    EXPECT_EQ(last.source.bottom, 144);
    EXPECT_EQ(last.drain, drainWindow);
  }
  // The getter turns the edges back into a width, 320 and not 336.
  ASSERT_EQ(video->GetDestinationPosition(&l, &t, &w, &h), plat::S_OK);
  EXPECT_EQ((std::vector<std::int32_t>{l, t, w, h}), (std::vector<std::int32_t>{16, 0, 320, 288}));
  ASSERT_EQ(window->get_MessageDrain(&drain), plat::S_OK);
  EXPECT_EQ(drain, drainWindow);
  // A width of zero is refused for the destination and a negative one for the window.
  EXPECT_EQ(video->SetDestinationPosition(0, 0, 0, 10), plat::E_INVALIDARG);
  EXPECT_EQ(window->SetWindowPosition(0, 0, -1, 10), plat::E_INVALIDARG);

  // An owner the windowed layer does not know gets no surface; the calls still answer.
  ASSERT_EQ(window->put_Owner(plat::WindowHandle{0x0000000100000099ull}), plat::S_OK);
  plat::WindowHandle owner;
  ASSERT_EQ(window->get_Owner(&owner), plat::S_OK);
  EXPECT_EQ(owner.value, 0x0000000100000099ull);
  ASSERT_EQ(window->put_Visible(plat::OAFALSE), plat::S_OK);
  // Taken after the last window call, because the provider locks the same mutex when an owner is
  // set and would block.
  std::lock_guard lock(log_.mutex);
  // One entry for the known owner and one for the unknown, so the other calls made no further
  // request to the provider.
  EXPECT_EQ(log_.owners.size(), 2u);
  EXPECT_TRUE(log_.placements.back().visible);  // the old surface heard nothing more
}

// Tests the renderer outside a graph: its video calls must report that nothing is connected, and
// its input pin must judge offered types by their format.
TEST_F(VideoRendererTest, AnUnconnectedRendererAnswersNotConnectedAndRefusesOtherTypes) {
  plat::ComPtr<plat::IBaseFilter> renderer;
  ASSERT_EQ(plat::CreateInstance(plat::CLSID_VideoRenderer, renderer), plat::S_OK);
  plat::ComPtr<plat::IBasicVideo> video;
  ASSERT_EQ(renderer.As(video), plat::S_OK);
  std::int32_t w = 0, h = 0;
  EXPECT_EQ(video->GetVideoSize(&w, &h), plat::VFW_E_NOT_CONNECTED);
  EXPECT_EQ(video->SetDestinationPosition(0, 0, 10, 10), plat::VFW_E_NOT_CONNECTED);

  const auto input = mediatest::FirstPin(renderer.Get(), plat::PINDIR_INPUT);
  plat::MediaType pcm = plat::MakePcmMediaType(8000, 16, 1);
  EXPECT_NE(input->QueryAccept(&pcm), plat::S_OK);
  plat::FreeMediaType(pcm);
  // Each entry breaks one thing: no width, no height, a width of 9000, or 16 bits a pixel.
  const PictureCase refused[] = {{0, 10, 32}, {10, 0, 32}, {9000, 10, 24}, {10, 10, 16}};
  for (const PictureCase& c : refused) {
    plat::MediaType mt = plat::MakeRgbVideoMediaType(c.width, c.height, c.bits, 0);
    EXPECT_NE(input->QueryAccept(&mt), plat::S_OK) << c.width << " x " << c.height << " " << c.bits;
    // The test made the type and frees it in the same pass; QueryAccept is merely asked about it.
    plat::FreeMediaType(mt);
  }
  plat::MediaType good = plat::MakeRgbVideoMediaType(16, 16, 24, 0);
  // Shows that the refusals above come from the formats, and that the pin does accept a proper
  // type while unconnected.
  EXPECT_EQ(input->QueryAccept(&good), plat::S_OK);
  good.cbFormat = 20;  // a format block too short to hold the bitmap header
  EXPECT_NE(input->QueryAccept(&good), plat::S_OK);
  // The true size is put back before freeing, so the block is released with the size it was made
  // with.
  good.cbFormat = sizeof(plat::VideoInfoHeader);
  plat::FreeMediaType(good);
}

}  // namespace
