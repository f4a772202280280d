#pragma once
// What the list tests share: a drawing surface that records what a row
// draws with fixed text metrics (7 pixels a character, 14 high), a view
// that holds a list and gives it its document, and the screenshot folder.
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QWidget>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "phonemanager/ui/lists/ReportList.h"
#include "platform/ui/DeviceContext.h"
#include "platform/ui/Window.h"

namespace dravinsel::uitest {

inline constexpr int kCharWidth = 7;

struct DrawnText {
  std::string text;
  plat::ui::Rect rect;
  plat::ui::Color color;
};
struct DrawnFill {
  plat::ui::Rect rect;
  plat::ui::Color color;
};
struct DrawnPicture {
  int x;
  int y;
  int width;
  QImage image;  // what was drawn, to tell one picture of a list from another
};

// The picture a recording surface's painter paints on (nothing is looked
// at), made before the surface itself.
struct RecordingCanvas {
  QImage image{4, 4, QImage::Format_ARGB32};
  QPainter painter{&image};
};

class RecordingDC : private RecordingCanvas, public plat::ui::DeviceContext {
 public:
  RecordingDC() : DeviceContext(RecordingCanvas::painter) {}

  void FillSolidRect(const plat::ui::Rect& rect, plat::ui::Color color) override { fills.push_back({rect, color}); }
  void DrawText(std::string_view text, const plat::ui::Rect& rect, unsigned) override {
    texts.push_back({std::string(text), rect, GetTextColor()});
  }
  [[nodiscard]] plat::ui::Size GetTextExtent(std::string_view text) const override {
    int chars = 0;
    for (const char c : text) {
      if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++chars;
    }
    return {chars * kCharWidth, 14};
  }
  void DrawFocusRect(const plat::ui::Rect& rect) override { focus.push_back(rect); }
  void DrawPixmap(int x, int y, const QPixmap& pixmap) override {
    pictures.push_back({x, y, pixmap.width(), pixmap.toImage().convertToFormat(QImage::Format_ARGB32)});
  }

  // The texts drawn inside the horizontal span of a cell.
  [[nodiscard]] std::vector<DrawnText> TextsIn(const plat::ui::Rect& cell) const {
    std::vector<DrawnText> out;
    for (const DrawnText& t : texts) {
      if (t.rect.left >= cell.left && t.rect.left < cell.right) out.push_back(t);
    }
    return out;
  }
  void Clear() {
    texts.clear();
    fills.clear();
    pictures.clear();
    focus.clear();
  }

  std::vector<DrawnText> texts;
  std::vector<DrawnFill> fills;
  std::vector<DrawnPicture> pictures;
  std::vector<plat::ui::Rect> focus;
};

// The view a list lives in: a plain widget of its own, with the document.
class ListHostView : public plat::ui::Window, public IDocumentView {
 public:
  explicit ListHostView(CGSMSyncDoc* document, int width = 720, int height = 260) : document_(document) {
    widget_ = std::make_unique<QWidget>();
    widget_->resize(width, height);
    Attach(widget_.get());
  }
  [[nodiscard]] CGSMSyncDoc* GetViewDocument() const override { return document_; }
  [[nodiscard]] QWidget& Widget() const { return *widget_; }

 private:
  CGSMSyncDoc* document_;
  std::unique_ptr<QWidget> widget_;
};

[[nodiscard]] inline std::filesystem::path ScreenshotFolder() {
#ifdef NUV_SCREENSHOT_DIR
  return NUV_SCREENSHOT_DIR;
#else
  return std::filesystem::temp_directory_path();
#endif
}

}  // namespace dravinsel::uitest
