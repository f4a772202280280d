// The object list's owner-drawn rows on a recording surface with fixed
// text metrics (what is drawn where, in which colour and font, whatever
// fonts the machine has), and the rows of each level rendered for a look.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <filesystem>
#include <string>
#include <vector>

#include "kvshx/shell/ObjectListRows.h"
#include "platform/image/BitmapList.h"
#include "platform/text/Unicode.h"
#include "platform/ui/DeviceContext.h"
#include "platform/ui/MessagePump.h"
#include "platform/ui/SystemColors.h"

namespace {

using namespace kvshx;
using plat::ui::Rect;

// Each row is described by a CListRowPaint and drawn by DrawListRow onto a device context. The
// first two tests pass a context that notes every text, picture and focus frame before drawing it,
// then compare the notes with positions worked out from the column widths. The last test draws
// onto a plain context with real fonts and looks for colours in the pixels instead. The notes pile
// up until a test clears them, so counts are right only when the lists are emptied between rows or
// the earlier entries are reckoned in.
struct DrawnText {
  std::string text;
  Rect rect;
  unsigned format;
  plat::ui::Color color;
  bool struck;
};
struct DrawnImage {
  int x, y;
};

// Ten pixels a character; records the texts, pictures and focus frames.
class RecordingRowSurface : public plat::ui::DeviceContext {
 public:
  explicit RecordingRowSurface(QPainter& painter) : DeviceContext(painter) {}
  void DrawText(std::string_view text, const Rect& rect, unsigned format) override {
    // The colour and font are read at the moment of the call, since the row code changes them on
    // the context between drawings and may restore them afterwards.
    texts.push_back({std::string(text), rect, format, GetTextColor(), GetCurrentFont().qfont().strikeOut()});
    DeviceContext::DrawText(text, rect, format);
  }
  [[nodiscard]] plat::ui::Size GetTextExtent(std::string_view text) const override {
    // Counts UTF-16 units rather than bytes: "é" takes two bytes in UTF-8 but must measure 10
    // pixels, not 20, or accented texts would be cut too early.
    return {int(plat::Utf8ToWide(text).size()) * 10, 13};
  }
  void DrawImage(int x, int y, const QImage& image) override {
    images.push_back({x, y});
    DeviceContext::DrawImage(x, y, image);
  }
  void DrawFocusRect(const Rect& rect) override {
    focus.push_back(rect);
    DeviceContext::DrawFocusRect(rect);
  }
  std::vector<DrawnText> texts;
  std::vector<DrawnImage> images;
  std::vector<Rect> focus;
};

// Fifteen 16 × 16 pictures, each its own colour.
plat::BitmapList SmallIcons() {
  plat::BitmapList list;
  list.Create(16, 16, 15, 4);
  for (int i = 0; i < 15; ++i) {
    const std::unique_ptr<plat::Bitmap> picture = plat::Bitmap::Create(16, 16, plat::PixelFormat::Argb32);
    // Picture i is filled with i times 0x110D07 at full alpha, from black for 0 to 0xEEB662 for
    // 14. No byte overflows into the next, so the colours stay distinct.
    for (std::uint32_t y = 0; y < 16; ++y)
      for (std::uint32_t x = 0; x < 16; ++x)
        picture->SetPixelArgb(x, y, 0xFF000000u | (std::uint32_t(i) * 0x110D07u & 0xFFFFFFu));
    list.Add(*picture);
  }
  return list;
}

class ObjectListRowsTest : public ::testing::Test {
 protected:
  ObjectListRowsTest() : image_(600, 200, QImage::Format_ARGB32), painter_(&image_), dc_(painter_) {
    image_.fill(Qt::white);
  }
  void Draw(EListLevel level, std::vector<std::u16string> texts, std::vector<std::int32_t> widths, bool selected,
            bool focused, int row = 0) {
    // The members own the texts and widths that the paint description refers to, so these stay
    // alive while the row is drawn.
    texts_ = std::move(texts);
    widths_ = std::move(widths);
    CListRowPaint paint;
    paint.level = level;
    paint.rect = Rect{0, row * 16, 600, row * 16 + 16};
    paint.selected = selected;
    paint.focused = focused;
    paint.image = 3;
    paint.texts = texts_;
    paint.widths = widths_;
    DrawListRow(dc_, paint, &icons_);
  }

  // Must stay the first member: members are set up in the order of declaration, and the Qt
  // application has to exist before the painter and fonts are used. The painter likewise follows
  // the image it draws on, so it is destroyed before it.
  bool application_ = (plat::ui::EnsureQtApplication(), true);
  plat::BitmapList icons_ = SmallIcons();
  QImage image_;
  QPainter painter_;
  RecordingRowSurface dc_;
  std::vector<std::u16string> texts_;
  std::vector<std::int32_t> widths_;
};

TEST_F(ObjectListRowsTest, AnObjectRowsCellsIconsAndLook) {
  using plat::ui::GetSysColor;
  const plat::ui::Color window = GetSysColor(plat::ui::COLOR_WINDOWTEXT),
                        highlight = GetSysColor(plat::ui::COLOR_HIGHLIGHTTEXT), red = plat::ui::RGB(255, 0, 0);
  struct RowCase {
    const char* what;
    std::u16string status;
    bool selected;
    plat::ui::Color color;
    bool struck;
    int statusIcon;  // x of the status icon, -1 none
  };
  // The number after the colon decides the look, not the label: "A Supprimer" is struck out with
  // 32 but not with 40, which is 32 + 8, the 8 being the downloaded state. Selection replaces the
  // red with the highlight text colour but leaves the strike-out alone.
  const RowCase cases[] = {
      {"downloaded", u"Téléchargé:8", false, window, false, 480},
      {"not downloaded: red", u"Non Téléchargé:4", false, red, false, 480},
      {"not downloaded, selected: not red", u"Non Téléchargé:4", true, highlight, false, 480},
      {"marked to delete: struck out", u"A Supprimer:32", false, window, true, 480},
      {"marked and downloaded: not struck out", u"A Supprimer:40", false, window, false, 480},
      {"marked, selected: struck out", u"A Supprimer:32", true, highlight, true, 480},
      {"unknown state: no state icon", u"Inconnu:0", false, window, false, -1},
  };
  for (const RowCase& c : cases) {
    SCOPED_TRACE(c.what);
    dc_.texts.clear();
    dc_.images.clear();
    Draw(EListLevel::Objects, {u"plage.jpg", u"1.50 KB", u"JPEG", u"Synchronisé:4", c.status},
         {160, 80, 80, 160, 180}, c.selected, false);
    ASSERT_EQ(dc_.texts.size(), 5u);
    const std::string label = plat::WideToUtf8(StateCellLabel(c.status));
    // The columns start at 0, 160, 240, 320 and 480. A cell with an icon puts its text 20 pixels
    // in (320 + 20 = 340), and the last one does so even when no icon is drawn. The size ends 4
    // short of its column (240 - 4 = 236) and the type starts 4 inside its own (244). The last
    // cell runs to 480 + 180 = 660, past the row's own right edge of 600.
    const struct {
      std::string text;
      int left, right;
      unsigned align;
    } cells[] = {{"plage.jpg", 20, 160, plat::ui::DT_LEFT},     {"1.50 KB", 160, 236, plat::ui::DT_RIGHT},
                 {"JPEG", 244, 320, plat::ui::DT_LEFT},   {"Synchronisé", 340, 480, plat::ui::DT_LEFT},
                 {label, 500, 660, plat::ui::DT_LEFT}};
    for (std::size_t i = 0; i < 5; ++i) {
      const DrawnText& drawn = dc_.texts[i];
      EXPECT_EQ(drawn.text, cells[i].text) << i;
      EXPECT_EQ(drawn.rect.left, cells[i].left) << i;
      EXPECT_EQ(drawn.rect.right, cells[i].right) << i;
      EXPECT_EQ(drawn.rect.top, 1) << i;
      // DT_LEFT is 0 and can't be tested as a bit, so left alignment shows as the absence of
      // DT_RIGHT.
      EXPECT_EQ(drawn.format & plat::ui::DT_RIGHT, cells[i].align) << i;
      EXPECT_EQ(drawn.color, c.color) << i;
      EXPECT_EQ(drawn.struck, c.struck) << i;
    }
    // The item's icon, the sync icon, the status icon.
    ASSERT_GE(dc_.images.size(), 2u);
    EXPECT_EQ(dc_.images[0].x, 0);
    EXPECT_EQ(dc_.images[1].x, 320);
    EXPECT_EQ(dc_.images.size(), c.statusIcon < 0 ? 2u : 3u);
    if (c.statusIcon >= 0 && dc_.images.size() == 3) EXPECT_EQ(dc_.images[2].x, c.statusIcon);
    // The struck-out font must be put back after the row, or the rows drawn next would be struck
    // out as well.
    EXPECT_FALSE(dc_.GetCurrentFont().qfont().strikeOut());
  }
}

TEST_F(ObjectListRowsTest, LevelsCutTextsAndFocus) {
  Draw(EListLevel::Phones, {u"Mon Mobile", u"Mobile", u"Le mobile est connecté et en service."}, {160, 80, 220},
       false, true);
  ASSERT_EQ(dc_.texts.size(), 3u);
  EXPECT_EQ(dc_.texts[1].format & plat::ui::DT_RIGHT, 0u);  // left on the phones
  // 37 characters do not fit 216 pixels: 18 of them and "..." do.
  EXPECT_EQ(dc_.texts[2].text, "Le mobile est conn...");
  ASSERT_EQ(dc_.focus.size(), 1u);
  // The frame starts at 16, leaving the item's icon outside it.
  EXPECT_EQ(dc_.focus[0], (Rect{16, 0, 600, 16}));
  dc_.texts.clear();
  Draw(EListLevel::Folders, {u"Images", u"Dossier", u"ignored"}, {160, 80, 220}, true, false, 1);
  ASSERT_EQ(dc_.texts.size(), 2u);  // only two columns on a phone's folders
  EXPECT_EQ(dc_.texts[1].rect.top, 17);
  // This list was not cleared, so the one entry is still the first row's: a selected row without
  // the focus gets no frame.
  EXPECT_EQ(dc_.focus.size(), 1u);
}

// The rows of each level rendered with the desktop's fonts (kept under
// the build's screenshot folder to be looked at).
TEST_F(ObjectListRowsTest, RenderedRows) {
  // One row taller than the eight drawn below, so a white strip is left at the bottom.
  QImage shot(600, 16 * 9, QImage::Format_ARGB32);
  shot.fill(Qt::white);
  QPainter painter(&shot);
  plat::ui::DeviceContext dc(painter);
  dc.SelectFont(plat::ui::DefaultGuiFont());
  // The object columns add up to 600, the full width of the picture.
  const std::vector<std::int32_t> objects = {160, 80, 80, 160, 120}, others = {160, 80, 220};
  struct Shown {
    EListLevel level;
    std::vector<std::u16string> texts;
    bool selected;
  };
  const Shown rows[] = {
      {EListLevel::Phones, {u"Mon Mobile", u"Mobile", u"Le mobile est connecté et en service."}, false},
      {EListLevel::Phones, {u"Bureau", u"Mobile", u"Le mobile est déconnecté ou hors service."}, true},
      {EListLevel::Folders, {u"Images", u"Dossier"}, false},
      {EListLevel::Objects, {u"plage.jpg", u"1.50 KB", u"JPEG", u"Synchronisé:4", u"Téléchargé:8"}, false},
      {EListLevel::Objects, {u"selection.png", u"12.0 KB", u"PNG", u"A Synchroniser:2", u"Nouveau:2"}, true},
      {EListLevel::Objects, {u"absent.gif", u"3.00 KB", u"GIF", u"Synchronisé:4", u"Non Téléchargé:4"}, false},
      {EListLevel::Objects, {u"efface.bmp", u"900 bytes", u"BMP", u"Synchronisé:4", u"A Supprimer:32"}, false},
      {EListLevel::Objects,
       {u"un nom bien trop long pour sa colonne.jpg", u"1.00 MB", u"JPEG", u"Archivé:8", u"Téléchargé:8"}, false},
  };
  int index = 0;
  for (const Shown& shown : rows) {
    CListRowPaint paint;
    paint.level = shown.level;
    paint.rect = Rect{0, index * 16, 600, index * 16 + 16};
    paint.selected = shown.selected;
    paint.focused = shown.selected;
    paint.image = 2;
    paint.texts = shown.texts;
    // Both branches are turned into spans, which refer to the two vectors above without copying
    // them; the vectors outlive the loop.
    paint.widths = shown.level == EListLevel::Objects ? std::span<const std::int32_t>(objects)
                                                      : std::span<const std::int32_t>(others);
    DrawListRow(dc, paint, &icons_);
    ++index;
  }
  // Drawing must be finished before the pixels are read and the picture is saved. The context
  // still refers to this painter and can't be used from here on.
  painter.end();
  // The red of the not-downloaded row is there, the selected rows' highlight too.
  bool red = false, highlight = false;
  const QColor selection(plat::ui::GetRValue(plat::ui::GetSysColor(plat::ui::COLOR_HIGHLIGHT)),
                         plat::ui::GetGValue(plat::ui::GetSysColor(plat::ui::COLOR_HIGHLIGHT)),
                         plat::ui::GetBValue(plat::ui::GetSysColor(plat::ui::COLOR_HIGHLIGHT)));
  // Row 5 is absent.gif, so this index and the one for row 4 below must follow a change in the
  // order of the rows. The scan covers the first column's text, right of the icon. One pure red
  // pixel is enough, as the smoothed edges of the letters are blended with the background.
  for (int y = 5 * 16; y < 6 * 16; ++y)
    for (int x = 20; x < 160; ++x) red = red || shot.pixelColor(x, y) == QColor(255, 0, 0);
  // Looks at y = 65, one pixel below the top of the selected row, because the focus frame runs
  // along the top edge itself.
  for (int x = 20; x < 160; ++x) highlight = highlight || shot.pixelColor(x, 4 * 16 + 1) == selection;
  EXPECT_TRUE(red);
  EXPECT_TRUE(highlight);
#ifdef NUV_SCREENSHOT_DIR
  // Saving does not create missing folders, so the folder is made first; one that already exists
  // is no error.
  std::filesystem::create_directories(NUV_SCREENSHOT_DIR);
  EXPECT_TRUE(shot.save(QString::fromStdString(std::string(NUV_SCREENSHOT_DIR) + "/object_list_rows.png")));
#endif
}

}  // namespace
