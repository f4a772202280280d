// A panel's full repaint through the framework's window tree, as the title
// and info panels are drawn: three picture buttons, six gradient labels
// with text and a slider over the panel's background picture, painted
// offscreen into an image of the panel's size. The target: under 4 ms.
#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>
#include <cstdlib>
#include <memory>
#include <vector>

#include "kvshx/shell/window/NSControls.h"
#include "kvshx/shell/window/NSCursor.h"
#include "kvshx/shell/window/NSSurface.h"
#include "platform/messages/Messages.h"
#include "platform/ui/DeviceContext.h"
#include "platform/ui/Graphics.h"
#include "platform/ui/MessagePump.h"
#include "testing/BenchmarkMain.h"

namespace {

// The left half is opaque and the right half has alpha 0x80, so a repaint pays for both plain
// copying and blending. Red follows x times the seed and green follows y, each kept to its low
// eight bits: with seed 1, x = 300 gives red 44.
std::unique_ptr<plat::Bitmap> RepaintBenchPicture(std::uint32_t width, std::uint32_t height, std::uint32_t seed) {
  auto picture = plat::Bitmap::Create(width, height, plat::PixelFormat::Argb32);
  for (std::uint32_t y = 0; y < height; ++y)
    for (std::uint32_t x = 0; x < width; ++x)
      picture->SetPixelArgb(x, y, (x < width / 2 ? 0xFF000000u : 0x80000000u) | ((x * seed) & 0xFF) << 16 | (y & 0xFF) << 8);
  return picture;
}

class RepaintBenchPanel : public kvshx::CNSWindow {
 public:
  // The window is destroyed here and not left to the base class: once this destructor has ended,
  // virtual calls no longer reach this WindowProc.
  ~RepaintBenchPanel() override { DestroyWindowNow(); }
  plat::LResult WindowProc(kvshx::NSWindowHandle hWnd, plat::MessageId message, plat::WParam wParam,
                           plat::LParam lParam) override {
    if (message == plat::WM_PAINT) {
      if (plat::ui::DeviceContext* dc = kvshx::NSBeginPaint(hWnd); dc != nullptr && picture != nullptr)
        plat::ui::Graphics(dc->painter()).DrawImageAt(*picture, 0, 0);
      return 0;
    }
    return plat::DefWindowProc(hWnd, message, wParam, lParam);
  }
  const plat::Bitmap* picture = nullptr;
};

void BM_PanelFullRepaint(benchmark::State& state) {
  // The last argument 0 keeps a platform already set in the environment. It must come before the
  // application is made, because Qt chooses its platform plugin then.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  plat::ui::EnsureQtApplication();
  for (const char* name : {"Panel_NSClass", "Label_NSClass", "Cursor_NSClass"}) (void)kvshx::RegisterNSClass(name, 32512, 5, 0);
  (void)kvshx::RegisterNSClass("Button_NSClass", 32649, 5, 0);
  constexpr std::uint32_t kStyle = plat::WS_CHILD | plat::WS_VISIBLE;
  // Declared before the panel, which only borrows it, so that it is destroyed after the panel. The
  // panel in turn comes before its child controls and outlives them.
  auto background = RepaintBenchPicture(640, 120, 1);
  RepaintBenchPanel panel;
  panel.picture = background.get();
  if (!panel.CreateAt("Panel_NSClass", 0, 0, 640, 120, 0, {}, plat::WS_VISIBLE)) {
    state.SkipWithError("no panel window");
    return;
  }
  // Declared before the buttons, which hold bare pointers to these bitmaps. The vector may grow
  // and move its unique_ptrs, but the bitmaps themselves stay where they are.
  std::vector<std::unique_ptr<plat::Bitmap>> pictures;
  std::vector<std::unique_ptr<kvshx::CNSButton>> buttons;
  for (int i = 0; i < 3; ++i) {
    auto& button = buttons.emplace_back(std::make_unique<kvshx::CNSButton>());
    // Each image slot of a button gets a bitmap of its own, so whichever one the button's state
    // selects, there is a picture to draw.
    for (auto& image : button->m_pImages) image = pictures.emplace_back(RepaintBenchPicture(32, 32, 3 + i)).get();
    (void)button->CreateAt("Button_NSClass", 8 + 40 * i, 8, 32, 32, 1001 + i, panel.m_hWnd, kStyle);
    button->Enable(true);
    if (i == 0) button->SetBackgroundColour(0xFF5298BCu);
  }
  std::vector<std::unique_ptr<kvshx::CNSLabel>> labels;
  for (int i = 0; i < 6; ++i) {
    auto& label = labels.emplace_back(std::make_unique<kvshx::CNSLabel>());
    label->m_nBackMode = kvshx::CNSLabel::kGradient;
    label->m_clrBack1 = 0xFF5298BCu;
    label->m_clrBack2 = 0xFF1F4E6Bu;
    label->m_clrText = 0xFFFFFFFFu;
    label->m_bCenterVert = 1;
    label->m_bWrap = 0;
    label->m_fFontSize = 9;
    // Three labels to a row, 165 apart across and 30 down: label 4 is in column 1 of row 1, at x =
    // 305 and y = 38.
    label->m_rcLayout = {float(140 + 165 * (i % 3)), float(8 + 30 * (i / 3)), 160, 26};
    (void)label->Create("Label_NSClass", 20 + i, panel.m_hWnd, kStyle);
    label->Move();
    label->SetText(u"Mes Images — 128 objets");
  }
  // The slider borrows both pictures, so they are declared before it and destroyed after it.
  auto bar = RepaintBenchPicture(300, 4, 7);
  auto thumb = RepaintBenchPicture(10, 16, 9);
  kvshx::CNSCursor slider;
  slider.m_pBarImage = bar.get();
  slider.m_pThumbImage = thumb.get();
  (void)slider.CreateAt("Cursor_NSClass", 140, 80, 310, 16, 50, panel.m_hWnd, kStyle);
  slider.m_nMax = 1000;
  slider.SetPosition(400);

  // One image serves all runs, which keeps its allocation out of the measured time.
  QImage target(640, 120, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    QPainter painter(&target);
    kvshx::NSPaintWindowTree(panel.m_hWnd, painter);
    // Ends the painting before the pixels are read; a QPainter must no longer be active on the
    // image when its result is taken.
    painter.end();
    benchmark::DoNotOptimize(target.constBits());
  }
}
BENCHMARK(BM_PanelFullRepaint)->Unit(benchmark::kMillisecond);

}  // namespace

NUV_BENCHMARK_MAIN();
