#pragma once
// CEMSViewer: an EMS drawn as the phone shows it - pictures, animations
// that move every 450 ms, melody icons that play their tune when clicked,
// and text lines - split into pages of the window's height. Two forms:
// embedded in the message preview (dialog 302, a child window) and the EMS
// composer's modal preview (dialog 131 "Preview the message --- Page"
// with its page counter " %d / %d " and a Close button).
//
// Layout: the drawing area is the client area less the scroll bar, 3
// pixels from the top and 9 from the bottom embedded, 38 from the bottom in
// the modal form (room for Close). A text line holds (area width - scroll
// bar width - 6) / ((average + widest character width) / 2) characters of
// the font, at least one; the codec cuts the text into media and lines
// (EmsSplitText). An element is as high as its picture, its animation's
// frame, the melody icon (bitmap 3300) or a line of the font, and a new
// page starts with an element that would end below the area. The embedded
// form lays out again when it is resized.
//
// Paging: the scroll bar's line and page steps go to the previous or the
// next page (never past the first or the last), stopping the old page's
// melodies; its position follows the page (the first at the minimum, the
// last at the maximum). A left click on the drawing stops the page's
// melodies and plays the one clicked.
//
// Failure modes: names the libraries lack are text (the codec's rule); an
// animation or melody that cannot be found adds no record.
#include <memory>
#include <string>
#include <vector>

#include <QImage>

#include "phonemanager/ui/messages/EMSViewPage.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/Font.h"

class QFontMetrics;
class QScrollBar;

namespace dravinsel {

// The modal form's title (string 702) and its size.
inline constexpr char kEmsViewerTitle[] = "Preview the message --- Page";
inline constexpr int kEmsViewerWidth = 230;
inline constexpr int kEmsViewerHeight = 320;

// The viewer's font: "MS Sans Serif", 12 pixels high, characters 5 pixels
// wide on average, normal weight.
inline constexpr int kEmsViewerCharWidth = 5;
// The widest character of the ANSI page in the font (the font's maximum
// character width as a line of a message can meet it).
[[nodiscard]] int EmsViewerWidestCharacter(const QFontMetrics& metrics);
[[nodiscard]] plat::ui::Font EmsViewerFont();

class CEMSViewer : public plat::ui::Dialog {
 public:
  // `embedded`: dialog 302, else the modal dialog 131.
  explicit CEMSViewer(bool embedded, plat::ui::Window* parent = nullptr);
  ~CEMSViewer() override;

  // The modal form, 230 x 320, centred on the screen; its result.
  int ShowModal(const EmsMediaLibraries& media, const plat::ui::Font& font, std::string text);
  // The embedded form as a child of `parent` at `rect` (the parent's client
  // coordinates); false when it could not be made.
  bool CreateEmbedded(const plat::ui::Rect& rect, plat::ui::Window& parent, const EmsMediaLibraries& media,
                      const plat::ui::Font& font, std::string text);
  // Stops the timer and the sounds, frees the pages, ends the dialog.
  void Close();
  // Cuts the text into elements and pages; the first page becomes current.
  void Layout();

  [[nodiscard]] int GetPageCount() const { return static_cast<int>(pages_.size()); }
  [[nodiscard]] int GetCurrentPage() const { return current_; }
  [[nodiscard]] CEMSViewPage* GetPage(int index) const;
  [[nodiscard]] int CharsPerLine() const { return charsPerLine_; }
  [[nodiscard]] plat::ui::Rect DrawingArea() const;
  [[nodiscard]] QScrollBar* ScrollBar() const { return scrollBar_; }
  // A scroll bar step: -1 the previous page, +1 the next.
  void StepPage(int direction);

 protected:
  bool OnInitDialog() override;
  void OnTimer(std::uintptr_t id) override;
  void OnCancel() override;

 private:
  class Canvas;
  void PaintPage(plat::ui::DeviceContext& dc);
  void OnClick(plat::ui::Point point);
  void OnResized();
  void ShowPage(int index);
  void UpdateTitle();
  [[nodiscard]] int ElementHeight(const EmsTextPiece& piece) const;

  bool embedded_;
  EmsMediaLibraries media_;
  plat::ui::Font font_;
  std::string text_;
  QImage melodyIcon_;
  std::vector<std::unique_ptr<EmsViewElement>> elements_;
  std::vector<std::unique_ptr<CEMSViewPage>> pages_;
  int current_ = 0;
  int charsPerLine_ = 1;
  Canvas* canvas_ = nullptr;
  QScrollBar* scrollBar_ = nullptr;
  bool initialised_ = false;
};

}  // namespace dravinsel
