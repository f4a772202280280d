#pragma once
// A small skin of the tests' own (folder form, pictures written by PIL)
// and the kit started for each test and stopped after it.
#include <gtest/gtest.h>

#include <QImage>
#include <QPushButton>
#include <memory>

#include "platform/skin/SkinKit.h"
#include "platform/skin/tests/SkinTestFiles.h"
#include "platform/ui/Dialog.h"
#include "testing/TempDir.h"
#include "testing/uidriver/UiDriver.h"

namespace skintest {

// cells.png: four 10 x 10 cells red, green, blue, grey (normal, hot,
// pressed, disabled); levels.png: six cells, transparent but for a square
// in the middle of colour (step * 40, 0, 255); plain.png: four cells of
// yellow shades.
inline constexpr const char* kKitPictures = R"PY(
import sys
from PIL import Image
d = sys.argv[1]
im = Image.new('RGBA', (40, 10))
for i, c in enumerate([(255, 0, 0), (0, 255, 0), (0, 0, 255), (128, 128, 128)]):
    im.paste(c + (255,), (i * 10, 0, i * 10 + 10, 10))
im.save(d + '/cells.png')
lv = Image.new('RGBA', (60, 10), (0, 0, 0, 0))
for i in range(6):
    lv.paste((i * 40, 0, 255, 255), (i * 10 + 3, 3, i * 10 + 7, 7))
lv.save(d + '/levels.png')
pl = Image.new('RGBA', (40, 10))
for i in range(4):
    pl.paste((255, 255 - i * 40, 0, 255), (i * 10, 0, i * 10 + 10, 10))
pl.save(d + '/plain.png')
)PY";

inline constexpr const char* kKitDescription =
    "NUVSKIN 1\n"
    "[Main]\n"
    "kind = frame\n"
    "color = #102030\n"
    "[Dlg]\n"
    "kind = dialog\n"
    "size = 200, 120\n"
    "color = #336699\n"
    "text-color = #FFEE00\n"
    "button = plain.png\n"
    "[Dlg/7]\n"
    "kind = button\n"
    "rect = 10, 10, 50, 30\n"
    "image = cells.png\n"
    "levels = levels.png\n"
    "DV.FUNCTION = 61\n"
    "DV.PARAMETER = \"GPRS;EDGE \"\n"
    "[Dlg/8]\n"
    "kind = button\n"
    "DV.FUNCTION = 12a\n"
    "[Dlg/Close]\n"
    "kind = button\n"
    "rect = 60, 10, 80, 30\n"
    "DV.FUNCTION = -31\n"
    "[Other]\n"
    "kind = dialog\n"
    "[Other/7]\n"
    "kind = button\n"
    "DV.FUNCTION = 99\n";

class SkinKitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RunSkinPython(kKitPictures, {folder_.path().string()}, scratch_.path());
    const std::string text = kKitDescription;
    nuvtest::WriteWholeFile(folder_ / "test.smf", text.data(), text.size());
    ASSERT_EQ(plat::SkinKitStart(nullptr), 1);
  }
  void TearDown() override { plat::SkinKitStop(); }

  [[nodiscard]] std::filesystem::path SkinPath() const { return folder_ / "test.smf"; }

  nuvtest::UiDriver ui_;
  nuvtest::TempDir folder_{"skinkit"};
  nuvtest::TempDir scratch_{"skinkit-py"};
};

// A dialog 100 x 60 with push buttons 7 (at 10, 10, 40 x 20), 99 and a plain one.
inline plat::ui::DialogTemplate SkinTestDialogTemplate() {
  return plat::ui::DialogTemplate{4711, [](QDialog& dialog) {
    dialog.resize(100, 60);
    auto add = [&](int id, QRect where) {
      auto* b = new QPushButton(&dialog);
      b->setGeometry(where);
      b->setProperty(plat::ui::kControlIdProperty, id);
      return b;
    };
    add(7, QRect(10, 10, 40, 20));
    add(99, QRect(60, 10, 20, 20));
  }};
}

}  // namespace skintest
