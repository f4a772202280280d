// Speed of the skin kit: loading the built-in skin from the program's
// resource (unpacking, reading the description, decoding its pictures at
// both scales), and the first paint of the skinned main window with a
// button for every object of "WelcomeSkin2". Both should stay well under
// 100 ms on a desktop machine, since they lie on the connection manager's
// start.
#include <benchmark/benchmark.h>

#include <QDialog>
#include <QImage>
#include <QPushButton>
#include <cstdlib>

#include "platform/skin/SkinKit.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/MessagePump.h"
#include "testing/BenchmarkMain.h"

namespace {

void LoadBuiltInSkin(benchmark::State& state) {
  plat::SkinKitStart(nullptr);
  for (auto _ : state) {
    if (plat::SkinLoadFromResource(nullptr, "DEFAULT_SKINFILE", "SKINFILE") != 1) state.SkipWithError("no built-in skin");
  }
  plat::SkinKitStop();
}
BENCHMARK(LoadBuiltInSkin)->Unit(benchmark::kMillisecond);

// Loading, skinning the window, making its buttons and painting it once.
void LoadAndFirstPaint(benchmark::State& state) {
  plat::SkinKitStart(nullptr);
  const qreal ratio = static_cast<qreal>(state.range(0));
  for (auto _ : state) {
    if (plat::SkinLoadFromResource(nullptr, "DEFAULT_SKINFILE", "SKINFILE") != 1) state.SkipWithError("no built-in skin");
    plat::ui::Dialog dialog(plat::ui::DialogTemplate{220, [](QDialog&) {}});
    dialog.Create();
    plat::SkinDialogWindow(&dialog, "WelcomeSkin2");
    const plat::SkinObject welcome = plat::SkinFindObject("WelcomeSkin2");
    for (const std::string& name : plat::SkinChildNames(welcome, plat::kSkinKindButton)) {
      plat::ui::Rect r;
      bool set = false;
      plat::SkinObjectRect(plat::SkinFindObject("WelcomeSkin2/" + name), r, set);
      auto* button = new QPushButton(dialog.widget());
      button->setGeometry(r.left, r.top, r.Width(), r.Height());
      button->setProperty(plat::ui::kControlIdProperty, std::atoi(name.c_str()));
    }
    QImage shot(dialog.widget()->size() * ratio, QImage::Format_ARGB32_Premultiplied);
    shot.setDevicePixelRatio(ratio);
    dialog.widget()->render(&shot);
    benchmark::DoNotOptimize(shot.constBits());
    dialog.DestroyWindow();
  }
  plat::SkinKitStop();
}
BENCHMARK(LoadAndFirstPaint)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace

NUV_BENCHMARK_MAIN();
