/*
 * Prints to either a PDF file or a system printer through one QPainter. An opener configures the
 * output device, begins the painter on it, and only then builds the document, whose drawing
 * context borrows both the painter and the device. Page breaks are made when a page starts, not
 * when it ends, because beginning the painter already opens page one. End finishes the painter
 * and, for a PDF, checks the file on disk. The set-up functions at the bottom turn the user's
 * choice into a printer name or a path and then into one of the two openers.
 */
#include "platform/ui/PrinterContext.h"

#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QStandardPaths>

#include "platform/ui/FileDialog.h"
#include "platform/ui/QtConvert.h"
#include "platform/ui/UiTypes.h"
#include "platform/ui/Window.h"

namespace plat::ui {

PrinterDC::PrinterDC(QPainter& painter, QPagedPaintDevice& device, int dpiX, int dpiY)
    : DeviceContext(painter), device_(device), dpiX_(dpiX), dpiY_(dpiY), defaultFont_(painter.font()) {
  // Until SelectPen is called, lines are black and one dot wide, with Qt's default square caps
  // instead of SelectPen's flat ones.
  pen_ = QPen(Qt::black);
  pen_.setWidth(1);
}

int PrinterDC::GetDeviceCaps(int index) const {
  switch (index) {
    case LOGPIXELSX: return dpiX_;
    case LOGPIXELSY: return dpiY_;
    case HORZRES: return device_.width();
    case VERTRES: return device_.height();
    default: return 0;
  }
}

Rect PrinterDC::PageRect() const { return Rect{0, 0, device_.width(), device_.height()}; }

// Starting a page that is already open adds no sheet, so a StartPage before any EndPage keeps the
// count at 1; EndPage then StartPage makes it 2. If newPage fails, the page stays closed and
// uncounted.
bool PrinterDC::StartPage() {
  if (pageOpen_) return true;
  if (!device_.newPage()) return false;
  pageOpen_ = true;
  ++pagesStarted_;
  return true;
}

// Nothing is sent to the device here. The break waits for the next StartPage, so ending the last
// page leaves no blank sheet behind it.
bool PrinterDC::EndPage() {
  pageOpen_ = false;
  return true;
}

void PrinterDC::LineTo(int x, int y) {
  QPainter& p = painter();
  p.save();
  p.setPen(pen_);
  p.drawLine(position_.x, position_.y, x, y);
  p.restore();
  position_ = Point{x, y};
}

void PrinterDC::SelectPen(int width, Color color) {
  pen_ = QPen(ToQColor(color));
  // Qt treats width 0 as a cosmetic pen, so zero and negative widths are raised to one dot.
  pen_.setWidth(std::max(1, width));
  // Flat caps stop the line at its end points; square caps on a 10-dot pen would run 5 dots past
  // each end.
  pen_.setCapStyle(Qt::FlatCap);
  pen_.setJoinStyle(Qt::MiterJoin);
}

void PrinterDC::FrameRectangle(const Rect& rect) {
  QPainter& p = painter();
  p.save();
  p.setPen(pen_);
  p.setBrush(Qt::NoBrush);
  p.drawRect(QRect(rect.left, rect.top, rect.Width(), rect.Height()));
  p.restore();
}

void PrinterDC::TextOut(int x, int y, std::string_view text) {
  if (text.empty()) return;
  QPainter& p = painter();
  p.save();
  p.setFont(GetCurrentFont().qfont());
  p.setPen(ToQColor(GetTextColor()));
  // The metrics are taken for the output device, so the font is sized at its resolution and not
  // the screen's.
  const QFontMetrics metrics(GetCurrentFont().qfont(), &device_);
  // drawText places the baseline, so the ascent is added to keep y as the top: with y 100 and
  // ascent 40 the baseline is at 140.
  p.drawText(QPoint(x, y + metrics.ascent()), ToQString(text));
  p.restore();
}

Size PrinterDC::GetTextExtent(std::string_view text) const {
  const QFontMetrics metrics(GetCurrentFont().qfont(), &device_);
  return Size{metrics.horizontalAdvance(ToQString(text)), metrics.height()};
}

int PrinterDC::GetFontHeight() const { return QFontMetrics(GetCurrentFont().qfont(), &device_).height(); }

void PrinterDC::DrawTransparentImage(int x, int y, int w, int h, const QImage& image, Color transparent) {
  if (image.isNull() || w <= 0 || h <= 0) return;
  // A 32-bit format with alpha is needed both for the QRgb access below and for clearing pixels.
  // The caller's image is not changed, since scanLine detaches shared data.
  QImage masked = image.convertToFormat(QImage::Format_ARGB32);
  const QRgb key = ToQColor(transparent).rgb() & 0xFFFFFF;
  for (int row = 0; row < masked.height(); ++row) {
    auto* line = reinterpret_cast<QRgb*>(masked.scanLine(row));
    for (int col = 0; col < masked.width(); ++col) {
      // Alpha is ignored in the match. Keying comes before the stretch, while the pixels still
      // have their exact source colours.
      if ((line[col] & 0xFFFFFF) == key) line[col] = 0;
    }
  }
  painter().drawImage(QRect(x, y, w, h), masked);
}

// The openers set exactly one of pdf and printer. Both are declared before the painter so that
// they are destroyed after it; a painter must not outlive its device.
struct PrinterDocument::Impl {
  std::unique_ptr<QPdfWriter> pdf;
  std::unique_ptr<QPrinter> printer;
  QPainter painter;
  std::filesystem::path path;
  QPagedPaintDevice* device() { return pdf ? static_cast<QPagedPaintDevice*>(pdf.get()) : printer.get(); }
};

PrinterDocument::PrinterDocument(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {
  QPagedPaintDevice* device = impl_->device();
  const int dpiX = device->logicalDpiX();
  const int dpiY = device->logicalDpiY();
  dc_ = std::make_unique<PrinterDC>(impl_->painter, *device, dpiX, dpiY);
}

PrinterDocument::~PrinterDocument() {
  // The context refers to the painter and the device, so it goes first.
  dc_.reset();
  if (impl_->painter.isActive()) impl_->painter.end();
}

std::unique_ptr<PrinterDocument> PrinterDocument::OpenPdf(const std::filesystem::path& path, int dpi,
                                                          std::string_view title) {
  auto impl = std::make_unique<Impl>();
  impl->path = path;
  impl->pdf = std::make_unique<QPdfWriter>(QString::fromStdString(path.string()));
  impl->pdf->setResolution(dpi);
  // Layout and resolution are set before the painter begins, because that opens the first page. A4
  // at 600 dpi gives about 4960 by 7016 dots.
  impl->pdf->setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
  impl->pdf->setTitle(ToQString(title));
  impl->pdf->setCreator(QStringLiteral("Dravinsel"));
  if (!impl->painter.begin(impl->pdf.get())) return nullptr;
  return std::unique_ptr<PrinterDocument>(new PrinterDocument(std::move(impl)));
}

std::unique_ptr<PrinterDocument> PrinterDocument::OpenPrinter(std::string_view printerName, std::string_view title) {
  const QPrinterInfo info = QPrinterInfo::printerInfo(ToQString(printerName));
  if (info.isNull()) return nullptr;
  auto impl = std::make_unique<Impl>();
  impl->printer = std::make_unique<QPrinter>(info, QPrinter::HighResolution);
  impl->printer->setFullPage(true);
  impl->printer->setDocName(ToQString(title));
  if (!impl->painter.begin(impl->printer.get())) return nullptr;
  return std::unique_ptr<PrinterDocument>(new PrinterDocument(std::move(impl)));
}

std::vector<std::string> PrinterDocument::SystemPrinterNames() {
  std::vector<std::string> names;
  for (const QString& name : QPrinterInfo::availablePrinterNames()) names.push_back(name.toStdString());
  return names;
}

bool PrinterDocument::End() {
  // A second End returns false, as the painter is no longer active.
  if (!impl_->painter.isActive()) return false;
  const bool ended = impl_->painter.end();
  if (!ended) return false;
  if (impl_->pdf) {
    // From here the context's device is gone, so dc() must not be used after End.
    impl_->pdf.reset();  // flushes and closes the file
    std::error_code ec;
    // On error file_size returns the largest value, which passes the > 0 test, so ec has to be
    // checked too.
    return std::filesystem::file_size(impl_->path, ec) > 0 && !ec;
  }
  return true;
}

bool RunPrintSetup(Window* parent, std::string_view documentName, PrintSetup& setup) {
  if (!PrinterDocument::SystemPrinterNames().empty()) {
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(ToQString(documentName));
    QPrintDialog dialog(&printer, parent != nullptr ? parent->widget() : nullptr);
    // Cancelling either dialog leaves the caller's setup as it was.
    if (dialog.exec() != QDialog::Accepted) return false;
    if (printer.outputFormat() == QPrinter::PdfFormat || !printer.outputFileName().isEmpty()) {
      setup.printerName.clear();
      setup.pdfPath = printer.outputFileName().toStdString();
    } else {
      setup.printerName = printer.printerName().toStdString();
      setup.pdfPath.clear();
    }
    return true;
  }
  FileDialog dialog(false, "PDF (*.pdf)|*.pdf||", parent);
  // The file goes to the user's documents (the home folder without them),
  // not to the folder the program was started from.
  const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  dialog.SetFolder((!documents.isEmpty() && QDir(documents).exists() ? documents : QDir::homePath()).toStdString());
  dialog.SetFileName(std::string(documentName) + ".pdf");
  if (dialog.DoModal() != IDOK) return false;
  setup.printerName.clear();
  setup.pdfPath = dialog.GetPathName();
  // "report" becomes "report.pdf", while a name that already has an extension, such as
  // "report.txt", is kept.
  if (setup.pdfPath.extension().empty()) setup.pdfPath += ".pdf";
  return true;
}

// A printer name wins over a PDF path; with neither set there is nothing to open and the result is
// null.
std::unique_ptr<PrinterDocument> OpenPrintSetup(const PrintSetup& setup, std::string_view title) {
  if (!setup.printerName.empty()) return PrinterDocument::OpenPrinter(setup.printerName, title);
  if (setup.pdfPath.empty()) return nullptr;
  return PrinterDocument::OpenPdf(setup.pdfPath, 600, title);
}

}  // namespace plat::ui
