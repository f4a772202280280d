// The kit's operations: start and stop, loading from the program's resource
// and from files (and keeping the skin when a load fails), object queries,
// fitting texts, levels, image lists, and windows drawn and given back.
#include "platform/skin/SkinKit.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <QPushButton>
#include <set>

#include "platform/core/DebugOutput.h"
#include "platform/skin/tests/SkinKitFixture.h"
#include "platform/ui/Button.h"
#include "platform/ui/DeviceContext.h"

namespace skintest {
namespace {

using plat::SkinObject;

// Uses plain TEST, not the fixture, because the kit must not be running here. The dialog is a
// real, created one, so the zeros come from the stopped kit and not from a bad window.
TEST(SkinKitStopped, EveryCallAnswersNothing) {
  // Stops whatever an earlier test may have left running; its answer doesn't matter here. The stop
  // further down finds nothing to stop and has to answer 0.
  plat::SkinKitStop();
  nuvtest::UiDriver ui;
  plat::ui::Dialog dlg(SkinTestDialogTemplate());
  ASSERT_TRUE(dlg.Create());
  EXPECT_EQ(plat::SkinLoadFromResource(nullptr, "DEFAULT_SKINFILE", "SKINFILE"), 0);
  EXPECT_EQ(plat::SkinFindObject("WelcomeSkin2"), 0u);
  EXPECT_EQ(plat::SkinDialogWindow(&dlg, "Dialog"), 0);
  EXPECT_EQ(plat::SkinDialogsDefault("Dialog"), 0);
  EXPECT_EQ(plat::SkinImageListCreate(2, 16, 16), 0u);
  EXPECT_EQ(plat::SkinSetLevel(&dlg, 0, 50), 0);
  EXPECT_EQ(plat::SkinKitStop(), 0);
  EXPECT_FALSE(plat::SkinIsWindowSkinned(&dlg));
  dlg.DestroyWindow();
}

// Looks up objects by bare name, by path and in other letter case, then reads kind, rectangle and
// properties through the handle.
TEST_F(SkinKitTest, ObjectsKindsRectanglesAndProperties) {
  ASSERT_EQ(plat::SkinLoadFromFile(SkinPath()), 1) << plat::SkinLastError();
  EXPECT_FALSE(plat::SkinCurrentIsBuiltIn());
  struct Case { const char* name; int kind; bool rectSet; plat::ui::Rect rect; int function; const char* parameter; };
  // A bare "7" finds the button of the first section that has one, with function 61; "Other/7"
  // reaches the second, with 99. "dlg" and "close" are found although the skin spells them "Dlg"
  // and "Close". The space at the end of "GPRS;EDGE " belongs to the value and must survive.
  const Case cases[] = {
      {"Main", plat::kSkinKindFrame, false, {}, 0, ""},
      {"dlg", plat::kSkinKindDialog, false, {}, 0, ""},
      {"7", plat::kSkinKindButton, true, {10, 10, 50, 30}, 61, "GPRS;EDGE "},  // the first section's
      {"Other/7", plat::kSkinKindButton, false, {}, 99, ""},
      {"Dlg/8", plat::kSkinKindButton, false, {}, 0, ""},                     // "12a" is no number
      {"close", plat::kSkinKindButton, true, {60, 10, 80, 30}, -31, ""},
  };
  for (const auto& c : cases) {
    const SkinObject o = plat::SkinFindObject(c.name);
    ASSERT_NE(o, 0u) << c.name;
    EXPECT_EQ(plat::SkinObjectKind(o), c.kind) << c.name;
    // Both start with values that no row expects together, so an object without a rectangle shows
    // that the call really writes an empty rectangle and false instead of leaving them alone.
    plat::ui::Rect rect{1, 1, 1, 1};
    bool set = true;
    EXPECT_EQ(plat::SkinObjectRect(o, rect, set), 1) << c.name;
    EXPECT_EQ(set, c.rectSet) << c.name;
    EXPECT_EQ(rect, c.rect) << c.name;
    EXPECT_EQ(plat::SkinObjectIntProperty(o, "DV.FUNCTION"), c.function) << c.name;
    // Property names, too, are matched without regard to case.
    EXPECT_EQ(plat::SkinObjectIntProperty(o, "dv.function"), c.function) << c.name;
    EXPECT_EQ(plat::SkinObjectTextProperty(o, "DV.PARAMETER"), c.parameter) << c.name;
    // A property the object doesn't have reads as empty text and as 0, so a caller can't tell a
    // missing number from a zero one by the integer call alone.
    EXPECT_EQ(plat::SkinObjectTextProperty(o, "DV.ALPHA"), "") << c.name;
    EXPECT_EQ(plat::SkinObjectIntProperty(o, "DV.ALPHA"), 0) << c.name;
  }
  // Half a path finds nothing: "Dlg/" doesn't fall back to the section, nor "/7" to a button of
  // any section.
  for (const char* missing : {"", "Nothing", "Dlg/9", "Nothing/7", "Dlg/", "/7"}) {
    EXPECT_EQ(plat::SkinFindObject(missing), 0u) << missing;
  }
  plat::ui::Rect rect;
  bool set = false;
  // Handle 0 is what a failed lookup gives, so passing it straight on must be harmless and answer
  // 0.
  EXPECT_EQ(plat::SkinObjectRect(0, rect, set), 0);
  EXPECT_EQ(plat::SkinObjectKind(0x7777), 0);
}

// Compares both the count and the list of names, in order, for one kind of child at a time.
TEST_F(SkinKitTest, ChildCountsAndNamesByKind) {
  ASSERT_EQ(plat::SkinLoadFromFile(SkinPath()), 1) << plat::SkinLastError();
  struct Case { const char* object; int kind; std::vector<std::string> names; };
  // An object isn't its own child, so "Dlg" has no dialogs in it. "Close" comes back as the skin
  // spells it, though lookups ignore case.
  const Case cases[] = {
      {"Dlg", plat::kSkinKindButton, {"7", "8", "Close"}},
      {"Other", plat::kSkinKindButton, {"7"}},
      {"Dlg", plat::kSkinKindDialog, {}},
      {"Main", plat::kSkinKindButton, {}},
      {"Dlg/7", plat::kSkinKindButton, {}},
  };
  for (const auto& c : cases) {
    const SkinObject o = plat::SkinFindObject(c.object);
    ASSERT_NE(o, 0u) << c.object;
    EXPECT_EQ(plat::SkinChildCount(o, c.kind), static_cast<int>(c.names.size())) << c.object;
    EXPECT_EQ(plat::SkinChildNames(o, c.kind), c.names) << c.object;
  }
  EXPECT_EQ(plat::SkinChildCount(0, plat::kSkinKindButton), 0);
}

// The hook below is a plain function and can't capture, so the test lends it a vector through this
// pointer and takes it back at the end.
std::vector<std::string>* gSkinDebugTexts = nullptr;
// With no vector lent, a text is dropped.
void CollectSkinDebugText(void*, std::string_view text) {
  if (gSkinDebugTexts != nullptr) gSkinDebugTexts->emplace_back(text);
}

// Sets up a good skin, a handle into it and a dialog drawn by it, then lets loads fail and checks
// that all three still work. At the end a load succeeds and the old handle has to die.
TEST_F(SkinKitTest, FailedLoadsKeepTheSkinAndSayWhy) {
  ASSERT_EQ(plat::SkinLoadFromFile(SkinPath()), 1) << plat::SkinLastError();
  const SkinObject button = plat::SkinFindObject("Dlg/7");
  plat::ui::Dialog dlg(SkinTestDialogTemplate());
  ASSERT_TRUE(dlg.Create());
  ASSERT_EQ(plat::SkinDialogWindow(&dlg, "Dlg"), 1);

  // The bad size stands on the fourth line, which is the 4 expected in "broken.smf:4:".
  const std::string broken = "NUVSKIN 1\n[Dlg]\nkind = dialog\nsize = 0, 0\n";
  nuvtest::WriteWholeFile(folder_ / "broken.smf", broken.data(), broken.size());
  const std::string packed = PackSkinFolder(folder_.path(), "test.smf");
  ASSERT_FALSE(packed.empty());
  // Dropping 7 bytes at the end leaves the headers whole but the last entry short of its data, so
  // the reason names that entry, cells.png.
  nuvtest::WriteWholeFile(folder_ / "cut.sm2", packed.data(), packed.size() - 7);
  nuvtest::WriteWholeFile(folder_ / "whole.sm2", packed.data(), packed.size());

  struct Case { const char* file; const char* reason; };
  const Case cases[] = {
      {"missing.sm2", "the skin file does not exist"},
      {"broken.smf", "broken.smf:4: size \"0, 0\" leaves 1 to 4096"},
      {"cut.sm2", "cells.png) needs"},
  };
  std::vector<std::string> debugTexts;
  gSkinDebugTexts = &debugTexts;
  plat::SetDebugOutputHook(&CollectSkinDebugText, nullptr);
  for (const auto& c : cases) {
    // Cleared for each file, so the count of 1 below means one report for this load, not for all
    // so far.
    debugTexts.clear();
    EXPECT_EQ(plat::SkinLoadFromFile(folder_ / c.file), 0) << c.file;
    EXPECT_NE(plat::SkinLastError().find(c.reason), std::string::npos) << c.file << " -> " << plat::SkinLastError();
    ASSERT_EQ(debugTexts.size(), 1u) << c.file;
    // rfind with position 0 can match at the start alone, which makes this a test for the prefix.
    EXPECT_EQ(debugTexts[0].rfind("Skin: ", 0), 0u) << debugTexts[0];
    EXPECT_NE(debugTexts[0].find(c.reason), std::string::npos) << debugTexts[0];
    // The skin that was current stays, and so do the windows it draws.
    EXPECT_EQ(plat::SkinObjectKind(button), plat::kSkinKindButton) << c.file;
    // The dialog must not only count as skinned but keep the colour the section gave it.
    EXPECT_TRUE(plat::SkinIsWindowSkinned(&dlg)) << c.file;
    EXPECT_EQ(dlg.widget()->palette().color(QPalette::Window), QColor(0x33, 0x66, 0x99)) << c.file;
  }
  EXPECT_EQ(plat::SkinLoadFromResource(nullptr, "NO_SUCH_SKIN", "SKINFILE"), 0);
  EXPECT_NE(plat::SkinLastError().find("resource SKINFILE NO_SUCH_SKIN: not in the program"), std::string::npos);
  // The hook goes first and the pointer after it, both before debugTexts goes out of scope.
  plat::SetDebugOutputHook(nullptr, nullptr);
  gSkinDebugTexts = nullptr;

  // A skin that loads makes the old handles stale: they find nothing.
  ASSERT_EQ(plat::SkinLoadFromFile(folder_ / "whole.sm2"), 1) << plat::SkinLastError();
  // Success clears the last error, so a text found there belongs to the latest load.
  EXPECT_EQ(plat::SkinLastError(), "");
  // whole.sm2 holds the same objects, yet the handle from before the load finds nothing, and
  // looking up the same path gives a different number. Callers must look their objects up again
  // after every successful load.
  EXPECT_EQ(plat::SkinObjectKind(button), 0);
  EXPECT_EQ(plat::SkinObjectTextProperty(button, "DV.PARAMETER"), "");
  EXPECT_NE(plat::SkinFindObject("Dlg/7"), button);
  EXPECT_EQ(plat::SkinObjectIntProperty(plat::SkinFindObject("Dlg/7"), "DV.FUNCTION"), 61);
  dlg.DestroyWindow();
}

// The built-in flag follows whichever skin loaded last, in both directions. The second resource
// load uses lower case, since resource name and type are matched without regard to case.
TEST_F(SkinKitTest, BuiltInSkinFromTheProgramsResource) {
  ASSERT_EQ(plat::SkinLoadFromResource(nullptr, "DEFAULT_SKINFILE", "SKINFILE"), 1) << plat::SkinLastError();
  EXPECT_TRUE(plat::SkinCurrentIsBuiltIn());
  ASSERT_EQ(plat::SkinLoadFromFile(SkinPath()), 1);
  EXPECT_FALSE(plat::SkinCurrentIsBuiltIn());
  ASSERT_EQ(plat::SkinLoadFromResource(nullptr, "default_skinfile", "skinfile"), 1);
  EXPECT_TRUE(plat::SkinCurrentIsBuiltIn());
}

// Every character 6 pixels wide, whatever fonts the machine has.
class FixedWidthContext : public plat::ui::DeviceContext {
 public:
  using DeviceContext::DeviceContext;
  // Counts characters, not bytes, by skipping UTF-8 continuation bytes, whose top bits are 10.
  // "Z\xC3\xBC" has three bytes but two characters and so measures 12 pixels.
  [[nodiscard]] plat::ui::Size GetTextExtent(std::string_view text) const override {
    int chars = 0;
    for (char c : text) chars += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
    return {6 * chars, 13};
  }
};

// With a fixed width per character the results can be worked out by hand and don't depend on
// installed fonts.
TEST_F(SkinKitTest, FittingTextsToAWidth) {
  ASSERT_EQ(plat::SkinLoadFromFile(SkinPath()), 1);
  const SkinObject slot = plat::SkinFindObject("Dlg/7");
  // Nothing is drawn; the painter merely needs a surface to exist.
  QImage surface(1, 1, QImage::Format_ARGB32);
  QPainter painter(&surface);
  FixedWidthContext dc(painter);
  struct Case { const char* text; int width; const char* fitted; };
  // At 60 pixels there is room for 10 characters; three go to the dots and 7 remain, the last
  // being the space in "A much ...". At 24 there is room for 4, so one and the dots; at 23 not
  // even that, and the text becomes empty. "Z\xC3\xBCrich" at 48 has room for 8: five characters,
  // which are six bytes, and the dots.
  const Case cases[] = {
      {"Short", 60, "Short"},                       // fits
      {"Short", 30, "Short"},                       // fits exactly
      {"A much longer name", 60, "A much ..."},     // 7 characters and "..."
      {"Hello world", 24, "H..."},                  // one character is the least
      {"Hello world", 23, ""},                      // nothing fits
      {"Hello world", 0, ""},
      {"Z\xC3\xBCrich Flughafen", 48, "Z\xC3\xBCric..."},  // a character is never split
      {"", 10, ""},
  };
  for (const auto& c : cases) {
    // The old content shows that the result is replaced even where it ends up empty. The answer
    // stays 1 when nothing fits; it doesn't say whether any text is left.
    std::string fitted = "stale";
    EXPECT_EQ(plat::SkinFitText(slot, c.text, fitted, dc, {0, 0, c.width, 20}), 1) << c.text;
    EXPECT_EQ(fitted, c.fitted) << c.text << " in " << c.width;
  }
  std::string fitted = "stale";
  // 400 characters take 2400 of the 4000 pixels, so the width is no reason to cut. It is the
  // length limit that does it: 252 bytes and three dots make 255.
  const std::string longText(400, 'x');
  EXPECT_EQ(plat::SkinFitText(slot, longText, fitted, dc, {0, 0, 4000, 20}), 1);
  EXPECT_EQ(fitted, std::string(252, 'x') + "...");  // at most 255 bytes
  // Without an object the call answers 0 and still empties the text, which held 255 bytes a moment
  // ago.
  EXPECT_EQ(plat::SkinFitText(0, "Short", fitted, dc, {0, 0, 60, 20}), 0);
  EXPECT_EQ(fitted, "");
}

// Covers the range of indexes, the use of a destroyed list and the sizes a list can't have.
TEST_F(SkinKitTest, ImageListsKeepTheirBounds) {
  const plat::SkinImageList list = plat::SkinImageListCreate(3, 16, 16);
  ASSERT_NE(list, 0u);
  EXPECT_EQ(plat::SkinImageListCount(list), 3);
  QImage icon(16, 16, QImage::Format_ARGB32);
  icon.fill(Qt::red);
  struct Case { int index; bool ok; };
  // A list of 3 takes indexes 0 to 2; 3 and -1 lie just outside on either side.
  for (const Case c : {Case{0, true}, Case{2, true}, Case{3, false}, Case{-1, false}}) {
    EXPECT_EQ(plat::SkinImageListSetIcon(list, c.index, icon), c.ok ? 1 : 0) << c.index;
  }
  // Index 1 is in range, so it is the null picture that gets refused.
  EXPECT_EQ(plat::SkinImageListSetIcon(list, 1, QImage()), 0);
  EXPECT_EQ(plat::SkinImageListDestroy(list), 1);
  // Once destroyed, the handle is no longer known: a second destroy and a later icon both answer
  // 0.
  EXPECT_EQ(plat::SkinImageListDestroy(list), 0);
  EXPECT_EQ(plat::SkinImageListSetIcon(list, 0, icon), 0);
  // The first element spells out std::tuple so that the type can be deduced; the others can then
  // be bare braces. A negative count, a zero width or height, and a count or width that is too
  // large give no list.
  for (auto [count, w, h] : {std::tuple{-1, 16, 16}, {2, 0, 16}, {2, 16, 0}, {5000, 16, 16}, {2, 1000, 16}}) {
    EXPECT_EQ(plat::SkinImageListCreate(count, w, h), 0u) << count << " " << w << " " << h;
  }
}

// grab() paints the widget into a picture of its own, so pixels can be read without showing the
// window.
QColor SkinPixel(QWidget& widget, int x, int y) { return widget.grab().toImage().pixelColor(x, y); }

// Follows one dialog through skinning, disabling, levels, a change of section, removal and the
// stop of the kit. The steps build on each other, so their order matters.
TEST_F(SkinKitTest, DialogDrawnBySectionAndGivenBack) {
  ASSERT_EQ(plat::SkinLoadFromFile(SkinPath()), 1);
  plat::ui::Dialog dlg(SkinTestDialogTemplate());
  ASSERT_TRUE(dlg.Create());
  QWidget& w = *dlg.widget();
  // Taken before any skin touches the window; the two comparisons at the end need the untouched
  // palette.
  const QPalette before = w.palette();
  // Changing works on a window that is already skinned; the first skin has to come from
  // SkinDialogWindow.
  EXPECT_EQ(plat::SkinChangeWindowSkin(&dlg, "Dlg", 0), 0);  // not skinned yet
  EXPECT_EQ(plat::SkinDialogWindow(&dlg, "NoSuchSection"), 0);
  EXPECT_FALSE(plat::SkinIsWindowSkinned(&dlg));

  ASSERT_EQ(plat::SkinDialogWindow(&dlg, "Dlg"), 1);
  EXPECT_TRUE(plat::SkinIsWindowSkinned(&dlg));
  EXPECT_EQ(w.size(), QSize(200, 120));
  EXPECT_EQ(w.palette().color(QPalette::Window), QColor(0x33, 0x66, 0x99));
  EXPECT_EQ(w.palette().color(QPalette::WindowText), QColor(0xFF, 0xEE, 0x00));
  // A point away from the buttons, so that the window's own background is seen.
  EXPECT_EQ(SkinPixel(w, 150, 100), QColor(0x33, 0x66, 0x99));

  // Button 7 has an object in the section and is drawn with its own strip. Button 99 has none and
  // takes the strip the section gives for its buttons.
  auto& button7 = dlg.Item<plat::ui::Button>(7);
  auto& button99 = dlg.Item<plat::ui::Button>(99);
  QWidget& b7 = *button7.widget();
  EXPECT_EQ(SkinPixel(b7, 2, 2), QColor(255, 0, 0));       // its own strip, normal cell
  EXPECT_EQ(SkinPixel(*button99.widget(), 2, 2), QColor(255, 255, 0));  // the section's strip
  button7.EnableWindow(false);
  EXPECT_EQ(SkinPixel(b7, 2, 2), QColor(128, 128, 128));   // disabled cell
  button7.EnableWindow(true);

  // Levels in five steps of 20: the level strip's cell over the button.
  struct Level { int percent; int step; };
  // The step is the percentage divided by 20 and rounded up, so 1 and 20 both give step 1 and 21
  // gives 2. More than 100 stays at step 5. Each cell of the level strip has step * 40 as its red,
  // so 60 percent shows 120.
  for (const Level l : {Level{0, 0}, Level{1, 1}, Level{20, 1}, Level{21, 2}, Level{60, 3}, Level{100, 5}, Level{250, 5}}) {
    ASSERT_EQ(plat::SkinSetLevel(&button7, 0, l.percent), 1);
    EXPECT_EQ(SkinPixel(b7, 20, 10), QColor(l.step * 40, 0, 255)) << l.percent;
  }
  // A negative level takes the strip off, unlike 0, which shows its first cell; the button's own
  // red comes back.
  ASSERT_EQ(plat::SkinSetLevel(&button7, 0, -1), 1);
  EXPECT_EQ(SkinPixel(b7, 20, 10), QColor(255, 0, 0));

  // Another section, then the window given back as it was.
  ASSERT_EQ(plat::SkinChangeWindowSkin(&dlg, "Other", 0), 1);
  // "Other" sets neither size nor colour, so the window goes back to its own values instead of
  // keeping those of "Dlg".
  EXPECT_EQ(w.size(), QSize(100, 60));
  EXPECT_EQ(w.palette().color(QPalette::Window), before.color(QPalette::Window));
  // The same call with 1 as its last argument is refused, while 0 works on the next line.
  EXPECT_EQ(plat::SkinChangeWindowSkin(&dlg, "Dlg", 1), 0);
  ASSERT_EQ(plat::SkinChangeWindowSkin(&dlg, "Dlg", 0), 1);
  ASSERT_EQ(plat::SkinRemoveWindow(&dlg), 1);
  EXPECT_FALSE(plat::SkinIsWindowSkinned(&dlg));
  EXPECT_EQ(w.size(), QSize(100, 60));
  EXPECT_EQ(w.palette(), before);
  // Giving back the dialog gives back its buttons too: the red of the strip is gone.
  EXPECT_NE(SkinPixel(b7, 2, 2), QColor(255, 0, 0));
  EXPECT_EQ(plat::SkinRemoveWindow(&dlg), 0);

  // Stopping the kit gives back every window.
  ASSERT_EQ(plat::SkinDialogWindow(&dlg, "Dlg"), 1);
  // Nobody removes the window this time; the stop itself has to restore size and palette.
  plat::SkinKitStop();
  EXPECT_EQ(w.size(), QSize(100, 60));
  EXPECT_EQ(w.palette(), before);
  dlg.DestroyWindow();
}

// The default is applied when a dialog is shown, without a call for that dialog. One is shown
// while it is set and one after it is cleared.
TEST_F(SkinKitTest, DialogsShownAfterTheDefaultIsSetAreSkinned) {
  ASSERT_EQ(plat::SkinLoadFromFile(SkinPath()), 1);
  // A section name of 51 characters is refused.
  EXPECT_EQ(plat::SkinDialogsDefault(std::string(51, 'D')), 0);
  ASSERT_EQ(plat::SkinDialogsDefault("Dlg"), 1);
  {
    plat::ui::Dialog dlg(SkinTestDialogTemplate());
    ASSERT_TRUE(dlg.Create());
    dlg.ShowWindow(plat::ui::SW_SHOW);
    // Pumping lets pending events run before the check.
    ui_.Pump();
    EXPECT_TRUE(plat::SkinIsWindowSkinned(&dlg));
    EXPECT_EQ(dlg.widget()->size(), QSize(200, 120));
    dlg.DestroyWindow();
  }
  ASSERT_EQ(plat::SkinDialogsDefaultClear(), 1);
  plat::ui::Dialog later(SkinTestDialogTemplate());
  ASSERT_TRUE(later.Create());
  // Shown the same way as the first dialog, so the cleared default is what makes the difference.
  later.ShowWindow(plat::ui::SW_SHOW);
  ui_.Pump();
  EXPECT_FALSE(plat::SkinIsWindowSkinned(&later));
  later.DestroyWindow();
}

// Shows that a skinned window is tied to the name of its section and follows the current skin from
// one load to the next.
TEST_F(SkinKitTest, FrameColoursAndAnotherSkinsSection) {
  ASSERT_EQ(plat::SkinLoadFromFile(SkinPath()), 1);
  plat::ui::Dialog frame(SkinTestDialogTemplate());
  ASSERT_TRUE(frame.Create());
  ASSERT_EQ(plat::SkinFrameWindow(&frame, "Main"), 1);
  EXPECT_EQ(frame.widget()->palette().color(QPalette::Window), QColor(0x10, 0x20, 0x30));
  EXPECT_EQ(frame.widget()->size(), QSize(100, 60));  // a frame keeps its size

  // The built-in skin has no section "Main": the window is drawn plainly
  // until a skin with that section is current again.
  ASSERT_EQ(plat::SkinLoadFromResource(nullptr, "DEFAULT_SKINFILE", "SKINFILE"), 1);
  // The window still counts as skinned though nothing is drawn for it; losing that would leave
  // nothing to bring the colours back later.
  EXPECT_TRUE(plat::SkinIsWindowSkinned(&frame));
  EXPECT_NE(frame.widget()->palette().color(QPalette::Window), QColor(0x10, 0x20, 0x30));
  ASSERT_EQ(plat::SkinLoadFromFile(SkinPath()), 1);
  // SkinFrameWindow isn't called again: loading the skin alone repaints the frame.
  EXPECT_EQ(frame.widget()->palette().color(QPalette::Window), QColor(0x10, 0x20, 0x30));
  frame.DestroyWindow();
}

}  // namespace
}  // namespace skintest
