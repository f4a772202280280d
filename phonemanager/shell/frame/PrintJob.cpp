/*
 * Prints an address book or a message list, either as a table or, when m_notepad is set, item by
 * item as labelled text. Print fixes resolution, label width and column widths, then goes through
 * the items; the row and item methods draw at m_y and move it down, and EnsureRoom or NewPage
 * continues on another page. MeasureItem runs the same item code without drawing to learn its
 * height. NewPage ends one page and starts the next, so the first must be open before Print and
 * the last closed after it. Distances given in Lines depend on the font set last.
 */
#include "phonemanager/shell/frame/PrintJob.h"

#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <algorithm>
#include <cmath>

#include "phonemanager/data/contacts/Contact.h"
#include "phonemanager/data/contacts/ContactNumber.h"
#include "phonemanager/data/messages/MessageRecord.h"
#include "platform/resources/ResourceTable.h"
#include "platform/ui/ImageList.h"

namespace dravinsel {
namespace {

constexpr double kMargin = 0.07;
constexpr double kCellMargin = 0.005;
// The step from row to row in units of m_lineHeight, which is itself 1.5 font heights, so rows lie
// 1.65 font heights apart.
constexpr double kAdvance = 1.1;
constexpr plat::ui::Color kInk = plat::ui::RGB(64, 64, 64);
constexpr plat::ui::Color kBand = plat::ui::RGB(192, 192, 192);
constexpr plat::ui::Color kPictureMask = plat::ui::RGB(255, 0, 255);
constexpr char kPrintFace[] = "Arial";

// Strings of the printed lists.
constexpr std::uint32_t kListTitles[] = {336, 334, 335};
constexpr std::uint32_t kPageWord = 337;
constexpr std::uint32_t kPosHeader = 130;
constexpr std::uint32_t kFullNameText = 133;
constexpr std::uint32_t kNumberText = 132;
constexpr std::uint32_t kEmailText = 373;
constexpr std::uint32_t kAddressText = 374;
constexpr std::uint32_t kCompanyText = 134;
constexpr std::uint32_t kTypeText = 214;
constexpr std::uint32_t kSenderText = 218;
constexpr std::uint32_t kRecipientText = 217;
constexpr std::uint32_t kMessageText = 216;
constexpr std::uint32_t kDateTimeText = 215;
constexpr std::uint32_t kLocationText = 333;
constexpr std::uint32_t kStatusText = 332;
constexpr std::uint32_t kCommentText = 650;
constexpr std::uint32_t kEmail2Text = 652;
constexpr std::uint32_t kComment2Text = 651;
// The labels handed to PrintLabelledLine. Print takes m_labelWidth from the widest of them, so a
// new label belongs here too, or its value may run into it.
constexpr std::uint32_t kLabelIds[] = {333, 133, 132, 214, 374, 373, 134, 217, 218, 215, 332, 216, 650, 652, 651};
// Indexed by storage family 0 to 2 and by a message's memory. Family 9 is out of its range and
// uses kContactMemoryText.
constexpr std::uint32_t kStorageTexts[] = {136, 137, 138};
constexpr std::uint32_t kContactMemoryText = 17000;
constexpr std::uint32_t kFirstNumberTypeText = 32802;

std::string PrintString(std::uint32_t id) { return plat::LoadResourceString(id).value_or(std::string()); }

// The storage family of a storage code: 0 computer, 1 SIM, 2 phone memory,
// 9 contact memory, -1 the placeholder (nothing).
int PrintStorageFamily(int storage) {
  switch (storage) {
    case 0: case 4: return 0;
    case 1: case 5: case 7: return 1;
    case 2: case 6: case 8: return 2;
    case 9: case 13: case 15: return 9;
    default: return -1;
  }
}

// The program's print pictures are the lists' own pictures: id -> strip,
// index and width.
struct PrintPicture {
  int id;
  std::uint32_t strip;
  int index;
  int width;
};
constexpr PrintPicture kPrintPictures[] = {
    {294, 131, 0, 16}, {295, 131, 1, 16}, {296, 131, 2, 16}, {320, 131, 20, 16},
    {306, 149, 0, 24}, {307, 149, 1, 24}, {308, 149, 2, 24}, {309, 149, 3, 24},
    {310, 149, 4, 24}, {311, 149, 5, 24}, {312, 149, 6, 24},
    {300, 132, 7, 16}, {301, 132, 8, 16}, {304, 132, 9, 16}, {305, 132, 10, 16},
};

// An unknown id, a strip that does not load or an index past its end gives a null image, for which
// PrintBitmap draws nothing.
QImage LoadPrintPicture(int id) {
  for (const PrintPicture& p : kPrintPictures) {
    if (p.id != id) continue;
    plat::ui::ImageList strip;
    if (!strip.Create(p.strip, p.width, 1, kPictureMask) || p.index >= strip.GetImageCount()) return {};
    return strip.Image(p.index).toImage();
  }
  return {};
}

int StoragePicture(int family) {
  switch (family) {
    case 0: return 294;
    case 1: return 295;
    case 2: return 296;
    case 9: return 320;
    default: return 0;
  }
}

std::string Trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t");
  return std::string(text.substr(first, last - first + 1));
}

// True guarantees a non-null owner, so callers follow GetOwner() only after this test.
bool BelongsToContact(const CContactNumber& entry) {
  const CContact* owner = entry.GetOwner();
  return owner != nullptr && !owner->IsUnnamedGroup();
}

// The number of bytes of the UTF-8 character starting at text[i].
std::size_t PrintCharLength(std::string_view text, std::size_t i) {
  const auto c = static_cast<unsigned char>(text[i]);
  // The lead byte tells the length: 0xC3 shifted right by 5 is 6, so two bytes. A stray byte
  // counts as one, which keeps the calling loops moving, and the limit below stops a cut-off
  // character from reaching past the end.
  std::size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 1;
  return std::min(n, text.size() - i);
}

}  // namespace

CPrintJob::CPrintJob(plat::ui::PrinterDC& dc, const PrintItems& items, const plat::ui::Rect& page)
    : m_dc(dc), m_items(items), m_rect(page), m_kind(items.kind) {}

std::string CPrintJob::ListTitle(int kind) {
  // A kind outside the three lists is brought to the nearest one, so the table is not read out of
  // range.
  return PrintString(kListTitles[std::clamp(kind, 0, 2)]);
}

std::string CPrintJob::FooterText(int kind, int page) {
  std::string word = PrintString(kPageWord);
  // Spaces inside the page word are dropped, because the line below sets its own single spaces
  // around it.
  std::erase(word, ' ');
  return Trimmed(ListTitle(kind)) + " - " + word + " " + std::to_string(page);
}

// Makes a text fit one line of a cell. The loop notes the byte position after each character that
// fits, so the cut cannot split a UTF-8 character. If five characters fit, four are kept and the
// dots added; if fewer than two fit, only the dots remain.
std::string CPrintJob::FitCellText(std::string text, int width, const std::function<int(std::string_view)>& measure) {
  std::replace(text.begin(), text.end(), '\n', ' ');
  std::replace(text.begin(), text.end(), '\r', ' ');
  if (measure(text) <= width) return text;
  // The characters that fit, less one, then the ellipsis.
  std::vector<std::size_t> ends;
  for (std::size_t i = 0; i < text.size();) {
    i += PrintCharLength(text, i);
    if (measure(std::string_view(text).substr(0, i)) > width) break;
    ends.push_back(i);
  }
  const std::size_t keep = ends.size() >= 2 ? ends[ends.size() - 2] : 0;
  return text.substr(0, keep) + "...";
}

// Splits at line feeds first and then by width. The result has at least one line, and an empty
// paragraph gives an empty line: "ab", two line feeds and "cd" become "ab", "" and "cd".
// PrintLabelledLine relies on this to keep blank lines.
std::vector<std::string> CPrintJob::WrapText(std::string_view text, int width,
                                             const std::function<int(std::string_view)>& measure) {
  std::vector<std::string> lines;
  std::string clean;
  for (char c : text) {
    if (c != '\r') clean += c;
  }
  // rest and paragraph are views into clean, which therefore must not change from here on.
  std::string_view rest(clean);
  while (true) {
    const std::size_t feed = rest.find('\n');
    std::string_view paragraph = rest.substr(0, feed);
    do {
      // The characters that fit (at least one, so a line always moves on).
      std::size_t fit = 0;
      for (std::size_t i = 0; i < paragraph.size();) {
        const std::size_t next = i + PrintCharLength(paragraph, i);
        if (fit > 0 && measure(paragraph.substr(0, next)) > width) break;
        fit = next;
        i = next;
      }
      if (fit < paragraph.size()) {
        // Prefers to break after the last space, dot or hyphen that fits: when ten characters of
        // "one two-three" fit, the line is "one two-" and "three" follows. Without such a place
        // the word is cut where the width ends.
        const std::size_t brk = paragraph.substr(0, fit).find_last_of(" .-");
        if (brk != std::string_view::npos && brk > 0) fit = brk + 1;
      }
      std::string line(paragraph.substr(0, fit));
      while (!line.empty() && line.back() == ' ') line.pop_back();
      lines.push_back(std::move(line));
      paragraph.remove_prefix(fit);
      while (!paragraph.empty() && paragraph.front() == ' ') paragraph.remove_prefix(1);
    } while (!paragraph.empty());
    if (feed == std::string_view::npos) break;
    rest.remove_prefix(feed + 1);
  }
  return lines;
}

int CPrintJob::W(double fraction) const { return static_cast<int>(std::lround(fraction * m_rect.Width())); }
int CPrintJob::H(double fraction) const { return static_cast<int>(std::lround(fraction * m_rect.Height())); }
// Counts in the line height of the current font, so the same count gives a different distance
// after SetFont. With a line height of 100, 1.1 gives 110.
int CPrintJob::Lines(double count) const { return static_cast<int>(std::lround(count * m_lineHeight)); }
int CPrintJob::MeasureText(std::string_view text) const { return m_dc.GetTextExtent(text).cx; }

// Sizes are in screen pixels and scaled to the printer's resolution: 14 on a 96 dpi screen becomes
// 88 dots at 600 dpi. The two resolutions must be set before the first call, as Print does.
void CPrintJob::SetFont(int size, bool bold) {
  plat::ui::Font font;
  const int height = static_cast<int>(std::lround(static_cast<double>(size) * m_dpiY / m_screenDpiY));
  (void)font.CreateFont(height, bold ? plat::ui::FW_BOLD : plat::ui::FW_NORMAL, false, kPrintFace);
  (void)m_dc.SelectFont(font);
  // The height is the whole line's (ascent and descent), as printers take
  // a font's height; the letters are smaller by the face's leading. Taken
  // as the letters' size, "Pos." and "Company" no longer fit their columns.
  if (const int cell = m_dc.GetFontHeight(); height > 0 && cell > height) {
    QFont scaled = font.qfont();
    // Shrinks the letters by the ratio of wanted to measured height: for 88 wanted and 100
    // measured, the pixel size becomes 77.
    scaled.setPixelSize(std::max(1, static_cast<int>(std::lround(static_cast<double>(height) * height / cell))));
    (void)m_dc.SelectFont(plat::ui::Font(scaled));
  }
  m_fontSize = size;
  m_bold = bold;
  // Taken from the font actually selected, after the correction above.
  m_lineHeight = static_cast<int>(std::lround(1.5 * m_dc.GetFontHeight()));
}

void CPrintJob::Print() {
  m_dpiX = m_dc.GetDeviceCaps(plat::ui::LOGPIXELSX);
  m_dpiY = m_dc.GetDeviceCaps(plat::ui::LOGPIXELSY);
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    // At least 1, because SetFont divides by it. Without a primary screen the member keeps the
    // value it had.
    m_screenDpiY = std::max(1, static_cast<int>(std::lround(screen->logicalDotsPerInchY())));
  }
  m_page = 1;
  m_title = m_items.profileName;

  // The label column: the widest label with its colon, measured with the
  // context's own font and with the bold body font the labels print in, so
  // a value never runs into its label.
  (void)m_dc.SelectFont(m_dc.DefaultFont());
  int widest = 0;
  for (std::uint32_t id : kLabelIds) widest = std::max(widest, MeasureText(PrintString(id) + " : "));
  SetFont(14, true);
  for (std::uint32_t id : kLabelIds) widest = std::max(widest, MeasureText(PrintString(id) + " : "));
  m_labelWidth = widest;

  if (m_kind != PrintItems::kAddressBook) {
    const int printable = W(1 - 2 * kMargin);
    // Shares the printable width in the proportion of the list's own columns: widths 50, 100, 150
    // and 100 on 800 dots give 100, 200, 300 and 200. Negative widths count as 0, and if nothing
    // is left each column gets a quarter.
    long total = 0;
    for (int w : m_items.messageColumns) total += std::max(0, w);
    for (std::size_t i = 0; i < 4; ++i) {
      m_messageColumns[i] = total > 0 ? static_cast<int>(printable * static_cast<long>(std::max(0, m_items.messageColumns[i])) / total)
                                      : printable / 4;
    }
  }

  // Measuring the labels left the bold font selected; the rows expect the plain body font.
  SetFont(14, false);
  (void)m_dc.SetTextColor(kInk);
  m_x = W(kMargin);
  m_y = H(kMargin);
  // Covers the first page; NewPage prints the footer of those that follow.
  PrintFooter();

  if (!m_notepad) {
    PrintTableFrame();
    PrintColumnHeaders();
    // Steps over the header band, which is 1.1 lines high, and leaves 0.2 lines free before the
    // first row.
    m_y += Lines(0.2 + kAdvance);
    if (m_kind == PrintItems::kAddressBook) {
      for (const CContactNumber* entry : m_items.entries) PrintContactRow(*entry);
    } else {
      for (const auto& message : m_items.messages) PrintMessageRow(message);
    }
    return;
  }

  PrintTitle();
  const int bottom = H(1 - kMargin);
  bool first = true;
  if (m_kind == PrintItems::kAddressBook) {
    for (const CContactNumber* entry : m_items.entries) {
      if (entry->GetName().empty()) continue;
      // The item is printed twice, first without drawing, so that one that would cross the bottom
      // margin can start on a fresh page.
      const int height = MeasureItem([&] { PrintContactItem(*entry); });
      if (m_y + height > bottom) NewPage();
      PrintContactItem(*entry);
      m_y += Lines(2 * kAdvance);
    }
    return;
  }
  for (const auto& message : m_items.messages) {
    const int height = MeasureItem([&] { PrintMessageItem(message); });
    bool newPage = false;
    // A message too tall for a whole page starts where it is, as a new page would not hold it
    // either. On a page 1000 high the bottom is 930 and the room 860: at 700, a message of 300
    // moves to the next page, while one of 900 begins at once and is split by EnsureRoom.
    if (m_y + height > bottom && height <= H(1 - 2 * kMargin)) {
      NewPage();
      newPage = true;
    }
    // The rule separates two messages on the same page, so the first message and one that opens a
    // new page go without it.
    if (!first && !newPage) {
      Rule(std::max(1, m_dpiY / 100), W(0.86));
      m_y += Lines(0.4 + kAdvance);
    }
    PrintMessageItem(message);
    m_y += Lines(0.8);
    first = false;
  }
}

// Runs the callback with m_measuring set and returns how far m_y moved, then puts position, page
// number and font back. This works only if each drawing step tests m_measuring and still moves m_y
// by the same amount as in printing.
int CPrintJob::MeasureItem(const std::function<void()>& print) {
  const int x = m_x;
  const int y = m_y;
  const int page = m_page;
  const int size = m_fontSize;
  const bool bold = m_bold;
  m_measuring = true;
  print();
  m_measuring = false;
  const int height = m_y - y;
  m_x = x;
  m_y = y;
  m_page = page;
  SetFont(size, bold);
  return height;
}

// May run in the middle of an item, when EnsureRoom changes the page between choosing a font and
// drawing with it. Font and pen position are therefore restored at the end.
void CPrintJob::PrintFooter() {
  if (m_measuring) return;
  const int size = m_fontSize;
  const bool bold = m_bold;
  const plat::ui::Point saved = m_dc.GetCurrentPosition();
  SetFont(12, false);
  const std::string text = FooterText(m_kind, m_page);
  const plat::ui::Size extent = m_dc.GetTextExtent(text);
  // Right-aligned to the margin by subtracting the text's width, and placed below the printable
  // area.
  m_dc.TextOut(W(1 - kMargin) - extent.cx, H(1 - kMargin) + extent.cy / 2 + m_lineHeight, text);
  SetFont(size, bold);
  m_dc.MoveTo(saved.x, saved.y);
}

void CPrintJob::NewPage() {
  if (m_measuring) {
    // Measuring runs on as if the page went on, so the height is the item's.
    return;
  }
  (void)m_dc.EndPage();
  (void)m_dc.StartPage();
  ++m_page;
  PrintFooter();
  m_x = W(kMargin);
  m_y = H(kMargin);
  // Table pages repeat the frame and the headings, and the first row starts as far below them as
  // on page one.
  if (!m_notepad) {
    PrintTableFrame();
    PrintColumnHeaders();
    m_y += Lines(0.2 + kAdvance);
  }
}

void CPrintJob::EnsureRoom() {
  // Tests where the line starts, not where it ends, so a line beginning exactly at the bottom
  // margin is still printed there.
  if (m_y > H(1 - kMargin)) NewPage();
}

void CPrintJob::PrintTableFrame() {
  const int left = W(kMargin);
  const int top = H(kMargin);
  const int band = Lines(kAdvance);
  // Filled before the frame is drawn, so that the lines lie on top of the band.
  m_dc.FillSolidRect({left, top, left + W(1 - 2 * kMargin + 0.0015), top + band}, kBand);
  // Two hundredths of an inch: 12 dots at 600 dpi, and never less than one.
  const int thick = std::max(1, m_dpiY * 2 / 100);
  m_dc.SelectPen(thick, kInk);
  // EnsureRoom lets a row start at the bottom margin itself. The extra 0.7 lines, about 1.05 font
  // heights, keep such a last row inside the frame.
  m_dc.FrameRectangle({left, top, W(1 - kMargin), top + H(1 - 2 * kMargin) + Lines(0.7)});
  m_dc.MoveTo(left, top + band);
  m_dc.LineTo(W(1 - kMargin), top + band);
}

void CPrintJob::PrintColumnHeaders() {
  const int size = m_fontSize;
  const bool bold = m_bold;
  SetFont(14, true);
  const int top = H(kMargin);
  const int textTop = top + (Lines(kAdvance) - m_dc.GetFontHeight()) / 2;
  int x = W(kMargin) + W(kCellMargin);
  const auto header = [&](std::uint32_t id, int width) {
    const int saveY = m_y;
    // PrintCell draws at m_y, so the heading's height is put there for the call and the real
    // position restored afterwards.
    m_y = textTop;
    PrintCell(x, width, PrintString(id));
    m_y = saveY;
    x += width;
  };
  if (m_kind == PrintItems::kAddressBook) {
    // These widths must match the steps in PrintContactRow. They add up to 0.85 of the page and,
    // with the cell margin in front, stay within the printable 0.86.
    header(kPosHeader, W(0.045));
    header(kFullNameText, W(0.145));
    header(kNumberText, W(0.255));
    header(kEmailText, W(0.15));
    header(kAddressText, W(0.165));
    header(kCompanyText, W(0.1 - 0.01));
  } else {
    header(kTypeText, m_messageColumns[0]);
    header(m_kind == PrintItems::kReceived ? kSenderText : kRecipientText, m_messageColumns[2]);
    header(kMessageText, m_messageColumns[3]);
    // Date and time is column 1 of the stored widths but printed last. The four widths fill the
    // printable area and start one cell margin in, so the last is cut by 3.5 cell margins to end
    // inside the frame.
    header(kDateTimeText, m_messageColumns[1] - static_cast<int>(std::lround(3.5 * W(kCellMargin))));
  }
  SetFont(size, bold);
}

// Needs the final font to be selected already, since the text is shortened by measuring with it.
void CPrintJob::PrintCell(int left, int width, const std::string& text) {
  if (text.empty() || m_measuring) return;
  const int cell = W(kCellMargin);
  const std::string shown = FitCellText(text, width - 2 * cell, [this](std::string_view t) { return MeasureText(t); });
  m_dc.TextOut(left + cell, m_y, shown);
}

void CPrintJob::PrintBitmap(int pictureId, int x) {
  if (pictureId == 0) return;
  EnsureRoom();
  if (m_measuring) return;
  const QImage picture = LoadPrintPicture(pictureId);
  if (picture.isNull()) return;
  // Each picture pixel becomes 0.008 inch on paper, whatever the resolution: 16 pixels give 77
  // dots at 600 dpi.
  const int w = static_cast<int>(std::lround(picture.width() * 0.008 * m_dpiX));
  const int h = static_cast<int>(std::lround(picture.height() * 0.008 * m_dpiY));
  m_dc.DrawTransparentImage(x, m_y, w, h, picture, kInk);
}

// Entries without a name take up no row. Email, address and company come from the owning contact
// and stay blank for a number that has none.
void CPrintJob::PrintContactRow(const CContactNumber& entry) {
  if (entry.GetName().empty()) return;
  EnsureRoom();
  const int cell = W(kCellMargin);
  int x = W(kMargin) + cell;
  const int family = PrintStorageFamily(entry.GetStorage());
  PrintBitmap(StoragePicture(family), x + cell);
  if (entry.GetPosition() >= 1 && !m_measuring) {
    // The position is set small to fit beside the storage picture; the body font must return
    // before the next cell is measured.
    SetFont(9, false);
    m_dc.TextOut(x + cell + W(0.015), m_y, std::to_string(entry.GetPosition()));
    SetFont(14, false);
  }
  x += W(0.045);
  const bool inContact = BelongsToContact(entry);
  PrintCell(x, W(0.145), inContact ? entry.GetOwner()->GetFullName() : entry.GetName());
  x += W(0.145);
  const int numberWidth = W(0.255);
  // Types 0 to 6 match picture ids 306 to 312 in kPrintPictures. The number itself starts a tenth
  // of the column further in, leaving room for the picture.
  if (entry.GetNumberType() >= 0 && entry.GetNumberType() <= 6) PrintBitmap(306 + entry.GetNumberType(), x + cell);
  PrintCell(x + numberWidth / 10, numberWidth - numberWidth / 10, entry.GetDisplayNumber());
  x += numberWidth;
  const CContact* owner = inContact ? entry.GetOwner() : nullptr;
  PrintCell(x, W(0.15), owner ? owner->GetEmail() : std::string());
  x += W(0.15);
  PrintCell(x, W(0.165), owner ? owner->GetAddress1Text() : std::string());
  x += W(0.165);
  PrintCell(x, W(0.1 - 0.01), owner ? owner->GetCompany() : std::string());
  m_x = W(kMargin);
  m_y += Lines(kAdvance);
}

void CPrintJob::PrintMessageRow(const PrintItems::Message& message) {
  const CMessageRecord& m = *message.record;
  EnsureRoom();
  const int cell = W(kCellMargin);
  int x = W(kMargin) + cell;
  if (m.status >= 0 && m.status <= 3) {
    // Indexed by the message status, in the same order as kStatusWords in PrintMessageItem.
    static constexpr int kStatusPictures[] = {300, 301, 304, 305};
    PrintBitmap(kStatusPictures[m.status], x + cell);
  }
  // Memory 0, 1 or 2 gives picture 294, 295 or 296, the same ones StoragePicture uses.
  if (m.memory >= 0 && m.memory <= 2) PrintBitmap(294 + m.memory, x + static_cast<int>(0.3 * m_messageColumns[0]));
  x += m_messageColumns[0];
  PrintCell(x, m_messageColumns[2], message.correspondent);
  x += m_messageColumns[2];
  PrintCell(x, m_messageColumns[3], m.text());
  x += m_messageColumns[3];
  PrintCell(x, m_messageColumns[1] - static_cast<int>(std::lround(3.5 * cell)), m.FormatDateTime(0, false));
  m_x = W(kMargin);
  m_y += Lines(kAdvance);
}

// right is a position on the page, not a length; the line starts at the left margin. m_y is left
// alone, so callers add their own spacing.
void CPrintJob::Rule(int penWidth, int right) {
  if (m_measuring) return;
  m_dc.SelectPen(penWidth, kInk);
  m_dc.MoveTo(W(kMargin), m_y);
  m_dc.LineTo(right, m_y);
}

void CPrintJob::PrintTitle() {
  SetFont(18, true);
  EnsureRoom();
  if (!m_measuring) m_dc.TextOut(W(kMargin), m_y, m_title + " - " + ListTitle(m_kind));
  m_y += Lines(kAdvance);
  Rule(std::max(1, m_dpiY * 2 / 100), W(0.86));
  // Switched before the next step, so that the gap under the title is counted in body lines and
  // not in the larger title lines.
  SetFont(14, false);
  m_y += Lines(0.4 + kAdvance);
}

// Prints the label in bold and the wrapped value in plain type beside it, with further lines
// aligned under the first. An empty value still takes one line, because WrapText returns a single
// empty one.
void CPrintJob::PrintLabelledLine(const std::string& label, const std::string& value) {
  SetFont(14, true);
  EnsureRoom();
  if (!m_measuring) m_dc.TextOut(W(kMargin), m_y, label + " :");
  SetFont(14, false);
  const int left = W(kMargin) + m_labelWidth;
  const auto lines = WrapText(value, W(1 - kMargin) - left, [this](std::string_view t) { return MeasureText(t); });
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) {
      m_y += m_lineHeight;
      // Checked for each further line, so a long value can run on over several pages.
      EnsureRoom();
    }
    if (!m_measuring && !lines[i].empty()) m_dc.TextOut(left, m_y, lines[i]);
  }
  m_y += Lines(kAdvance);
}

// Called for measuring as well as for printing, so what it adds to m_y must not depend on
// m_measuring.
void CPrintJob::PrintContactItem(const CContactNumber& entry) {
  SetFont(16, true);
  EnsureRoom();
  if (!m_measuring) m_dc.TextOut(W(kMargin), m_y, entry.GetName());
  m_y += Lines(0.8);
  Rule(std::max(1, m_dpiY / 100), W(1 - kMargin));
  SetFont(14, false);
  m_y += Lines(0.4);

  std::string location;
  const int family = PrintStorageFamily(entry.GetStorage());
  if (family == 0) {
    location = PrintString(kStorageTexts[0]);
  } else if (family > 0) {
    // Family 9 has to be sorted out before the table is indexed. An unknown family of -1 reaches
    // neither branch, and its location line prints without a value.
    location = PrintString(family == 9 ? kContactMemoryText : kStorageTexts[family]);
    if (entry.GetPosition() >= 1) location += " (" + PrintString(kPosHeader) + std::to_string(entry.GetPosition()) + ")";
  }
  PrintLabelledLine(PrintString(kLocationText), location);
  const bool inContact = BelongsToContact(entry);
  if (inContact) PrintLabelledLine(PrintString(kFullNameText), entry.GetOwner()->GetFullName());
  if (const std::string number = entry.GetDisplayNumber(); !number.empty()) {
    PrintLabelledLine(PrintString(kNumberText), number);
  }
  if (entry.GetNumberType() >= 0 && entry.GetNumberType() <= 6) {
    PrintLabelledLine(PrintString(kTypeText), PrintString(kFirstNumberTypeText + entry.GetNumberType()));
  }
  // The remaining fields are read from the owner, which exists only for a number belonging to a
  // contact.
  if (!inContact) return;
  const CContact& c = *entry.GetOwner();
  const std::pair<std::uint32_t, std::string> fields[] = {
      {kAddressText, c.GetAddress1Text()}, {kEmailText, c.GetEmail()},     {kEmail2Text, c.GetEmail2()},
      {kCompanyText, c.GetCompany()},      {kCommentText, c.GetComment()}, {kComment2Text, c.GetComment2()},
  };
  for (const auto& [label, value] : fields) {
    // Empty contact fields are left out together with their label.
    if (!value.empty()) PrintLabelledLine(PrintString(label), value);
  }
}

// Unlike contact fields, all five lines are printed even when a value is empty, so messages keep
// the same layout. A status or memory out of range leaves its line blank instead of reading past
// the table.
void CPrintJob::PrintMessageItem(const PrintItems::Message& message) {
  const CMessageRecord& m = *message.record;
  static const char* const kStatusWords[] = {"Not read", "Read", "Stored (not sent)", "Sent"};
  PrintLabelledLine(PrintString(m_kind == PrintItems::kReceived ? kSenderText : kRecipientText), message.correspondent);
  PrintLabelledLine(PrintString(kDateTimeText), m.FormatDateTime(0, false));
  PrintLabelledLine(PrintString(kStatusText), m.status >= 0 && m.status <= 3 ? kStatusWords[m.status] : "");
  PrintLabelledLine(PrintString(kLocationText),
                    m.memory >= 0 && m.memory <= 2 ? PrintString(kStorageTexts[m.memory]) : std::string());
  PrintLabelledLine(PrintString(kMessageText), m.text());
}

}  // namespace dravinsel
