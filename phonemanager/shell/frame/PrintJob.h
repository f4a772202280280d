#pragma once
// CPrintJob: prints the list of the address book, the received messages or
// the sent messages on a printer drawing context, in table style (one row
// per item under column headers, in a framed table) or in notepad style
// (one block of labelled lines per item), starting new pages as it goes
// and ending every page with its footer ("List of contacts - page 3").
//
//   PrintItems items = CollectPrintItems(...);     // what the list shows, in its order
//   CPrintJob job(dc, items, dc.PageRect());
//   job.m_notepad = dlg.m_notepad;
//   job.Print();
//
// Every measure is a fraction of the page rectangle or of the line height
// of the current font; a font of size n is n x (printer resolution / the
// screen's logical resolution) dots high, so a page holds as many lines
// whatever the printer's resolution. In notepad style each item is first
// measured (nothing drawn) to decide whether it moves to the next page: an
// address-book item that does not fit on the rest of the page always
// starts a new one; a message item does when it is not taller than a whole
// page's printed area (a taller one starts where it stands and runs on),
// and a message item that stays on the page gets a thin rule above it.
//
// Failure modes: none; an empty field prints nothing, an entry without a
// name prints nothing, a picture that cannot be loaded is left out.
#include <array>
#include <functional>
#include <string_view>
#include <string>
#include <vector>

#include "platform/ui/PrinterContext.h"

namespace dravinsel {

class CContactNumber;
class CMessageRecord;

// What a print job prints, in the list's order.
struct PrintItems {
  enum Kind { kAddressBook = 0, kReceived = 1, kSent = 2 };
  int kind = kAddressBook;
  std::string profileName;  // the title of the notepad style
  // One per number entry (a contact of several numbers gives one per number).
  std::vector<const CContactNumber*> entries;
  struct Message {
    const CMessageRecord* record = nullptr;
    std::string correspondent;  // the address book's name, else the number
  };
  std::vector<Message> messages;
  // The message list's first four column widths on the screen (type, date,
  // correspondent, message).
  std::array<int, 4> messageColumns{48, 120, 120, 280};
};

class CPrintJob {
 public:
  CPrintJob(plat::ui::PrinterDC& dc, const PrintItems& items, const plat::ui::Rect& page);

  bool m_notepad = false;

  void Print();
  [[nodiscard]] int GetPageCount() const { return m_page; }

  // The list title of a kind (strings 336, 334, 335).
  [[nodiscard]] static std::string ListTitle(int kind);
  // The footer text of a page: "List of contacts - page 3".
  [[nodiscard]] static std::string FooterText(int kind, int page);
  // A table cell's text: line breaks as blanks, and when it is wider than
  // `width`, the characters that fit less one and "...".
  [[nodiscard]] static std::string FitCellText(std::string text, int width,
                                               const std::function<int(std::string_view)>& measure);
  // A notepad value split into lines of at most `width`: a line feed ends a
  // line, carriage returns go, and a line that must break breaks after a
  // blank, a full stop or a hyphen where it can.
  [[nodiscard]] static std::vector<std::string> WrapText(std::string_view text, int width,
                                                          const std::function<int(std::string_view)>& measure);

 private:
  struct Column {
    int width = 0;
  };

  void SetFont(int size, bool bold);
  [[nodiscard]] int Lines(double count) const;
  [[nodiscard]] int W(double fraction) const;
  [[nodiscard]] int H(double fraction) const;
  void PrintFooter();
  void NewPage();
  void EnsureRoom();
  void PrintTableFrame();
  void PrintColumnHeaders();
  void PrintCell(int left, int width, const std::string& text);
  void PrintBitmap(int pictureId, int x);
  void PrintTitle();
  void PrintContactRow(const CContactNumber& entry);
  void PrintMessageRow(const PrintItems::Message& message);
  void PrintLabelledLine(const std::string& label, const std::string& value);
  void PrintContactItem(const CContactNumber& entry);
  void PrintMessageItem(const PrintItems::Message& message);
  [[nodiscard]] int MeasureItem(const std::function<void()>& print);
  void Rule(int penWidth, int right);
  [[nodiscard]] int MeasureText(std::string_view text) const;

  plat::ui::PrinterDC& m_dc;
  const PrintItems& m_items;
  plat::ui::Rect m_rect;
  int m_kind;
  int m_dpiX = 600;
  int m_dpiY = 600;
  int m_screenDpiY = 96;
  int m_fontSize = 14;
  bool m_bold = false;
  int m_lineHeight = 0;
  int m_page = 1;
  bool m_measuring = false;
  int m_labelWidth = 0;
  int m_x = 0;
  int m_y = 0;
  std::string m_title;
  std::array<int, 4> m_messageColumns{};
};

}  // namespace dravinsel
