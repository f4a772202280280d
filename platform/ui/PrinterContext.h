#pragma once
// Printing: a print job's output (a PDF file through Qt's PDF writer, or a
// system printer through Qt's print support where one is installed) and the
// drawing context a print routine draws its pages with (the framework's
// printer CDC).
//
//   auto doc = PrinterDocument::OpenPdf(path);
//   PrinterDC& dc = doc->dc();
//   dc.TextOut(x, y, "text");   // device units: dc.GetDeviceCaps(LOGPIXELSY) per inch
//   dc.EndPage(); dc.StartPage();
//   bool written = doc->End();
//
// Coordinates are device units of the output (dots of its resolution); the
// page rectangle is the whole sheet, the printer's own margins are not
// applied. Text is measured with the output's own metrics, so what a
// routine measures is what lands on the page. The current position
// (MoveTo / LineTo, TextOut) is the framework's.
//
// Failure modes: OpenPdf gives null when the file cannot be made;
// OpenPrinter null for an unknown printer or when the system has no print
// support; End returns false when the output could not be completed (the
// PDF writer could not write all of its file).
#include <QPainter>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/DeviceContext.h"

class QImage;
class QPagedPaintDevice;

namespace plat::ui {

class Window;

inline constexpr int LOGPIXELSX = 88;
inline constexpr int LOGPIXELSY = 90;
inline constexpr int HORZRES = 8;
inline constexpr int VERTRES = 10;

class PrinterDC : public DeviceContext {
 public:
  PrinterDC(QPainter& painter, QPagedPaintDevice& device, int dpiX, int dpiY);

  // LOGPIXELSX/Y: dots per inch; HORZRES/VERTRES: the page in dots.
  [[nodiscard]] int GetDeviceCaps(int index) const;
  [[nodiscard]] Rect PageRect() const;
  // The font the context starts with (before any SelectFont).
  [[nodiscard]] const Font& DefaultFont() const { return defaultFont_; }

  // The first page is open when the context is made; StartPage after
  // EndPage opens the next one.
  bool StartPage();
  bool EndPage();
  [[nodiscard]] int PagesStarted() const { return pagesStarted_; }

  void MoveTo(int x, int y) { position_ = Point{x, y}; }
  [[nodiscard]] Point GetCurrentPosition() const { return position_; }
  // A line from the current position to (x, y) with the selected pen; the
  // position moves there.
  void LineTo(int x, int y);
  // A solid pen `width` dots wide (0: one dot).
  void SelectPen(int width, Color color);
  // The outline of `rect` with the selected pen, nothing filled.
  void FrameRectangle(const Rect& rect);
  // The text with its top-left corner at (x, y) in the selected font and
  // text colour, no background (a printed page has none).
  void TextOut(int x, int y, std::string_view text);
  [[nodiscard]] Size GetTextExtent(std::string_view text) const override;
  // The height of a line of the selected font (the font's cell).
  [[nodiscard]] int GetFontHeight() const;
  // The picture stretched into w x h dots at (x, y), its pixels of
  // `transparent` left out.
  void DrawTransparentImage(int x, int y, int w, int h, const QImage& image, Color transparent);

 private:
  QPagedPaintDevice& device_;
  int dpiX_;
  int dpiY_;
  Font defaultFont_;
  Point position_{};
  QPen pen_;
  bool pageOpen_ = true;
  int pagesStarted_ = 1;
};

class PrinterDocument {
 public:
  ~PrinterDocument();
  PrinterDocument(const PrinterDocument&) = delete;
  PrinterDocument& operator=(const PrinterDocument&) = delete;

  // A4 portrait at `dpi`; `title` is the document's title.
  [[nodiscard]] static std::unique_ptr<PrinterDocument> OpenPdf(const std::filesystem::path& path, int dpi = 600,
                                                                std::string_view title = {});
  [[nodiscard]] static std::unique_ptr<PrinterDocument> OpenPrinter(std::string_view printerName,
                                                                    std::string_view title = {});
  // The printers the system offers (empty without print support).
  [[nodiscard]] static std::vector<std::string> SystemPrinterNames();

  [[nodiscard]] PrinterDC& dc() { return *dc_; }
  // Ends the job; false when the output is incomplete.
  bool End();

 private:
  struct Impl;
  explicit PrinterDocument(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
  std::unique_ptr<PrinterDC> dc_;
};

// Where a print job goes: a system printer by name, or a PDF file.
struct PrintSetup {
  std::string printerName;        // empty: the PDF file
  std::filesystem::path pdfPath;
};

// The print set-up the user answers: with system printers the print
// dialog (its "print to file" gives the PDF path), without any the choice
// of a PDF file. False when cancelled.
[[nodiscard]] bool RunPrintSetup(Window* parent, std::string_view documentName, PrintSetup& setup);
// Opens the output a set-up names.
[[nodiscard]] std::unique_ptr<PrinterDocument> OpenPrintSetup(const PrintSetup& setup, std::string_view title);

}  // namespace plat::ui
