// The clipboard and drag and drop on Qt's own clipboard (the offscreen
// platform's) and Qt's drag events: formats by name, the MIME forms other
// programs read, and the drop target's handler order, keys and effects.
#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QUrl>
#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/files/DropFileList.h"
#include "platform/ui/Clipboard.h"
#include "platform/ui/DataObject.h"
#include "platform/ui/DropTarget.h"
#include "platform/ui/Window.h"
#include "testing/ScopedAnsiPage.h"
#include "testing/uidriver/UiDriver.h"

namespace {

using namespace plat::ui;

// The tests turn these names into format numbers at run time, since a registered format has no
// fixed number to compare with.
constexpr char kClipVCardName[] = "+//ISBN 1-887687-00-9::versit::PDI//vCard";
constexpr char kClipVCalendarName[] = "+//ISBN 1-887687-00-9::versit::PDI//vCalendar";

// A null clipboard object and a type that is not offered both give an empty string, so a missing
// form shows up as a failed comparison rather than a crash.
std::string ClipMimeText(const QMimeData* mime, const char* type) {
  return mime == nullptr ? std::string() : mime->data(type).toStdString();
}

TEST(ClipboardFormats, NamesGiveOneNumberAndTheirMimeTypes) {
  const ClipFormat vcard = RegisterClipboardFormat(kClipVCardName);
  EXPECT_GE(vcard, 0xC000u);
  // Names match without regard to case. The second spelling gets the first one's number and leaves
  // the stored name as it was first registered, which the next line checks.
  EXPECT_EQ(RegisterClipboardFormat("+//isbn 1-887687-00-9::VERSIT::pdi//vcard"), vcard);
  EXPECT_EQ(GetClipboardFormatName(vcard), kClipVCardName);
  EXPECT_EQ(RegisterClipboardFormat(""), 0u);
  EXPECT_EQ(GetClipboardFormatName(0xFFFF), "");
  EXPECT_TRUE(MimeTypesOfFormat(0xFFFF).empty());

  struct MimeCase {
    ClipFormat format;
    std::vector<std::string> mime;
  };
  // The MIME lists are compared in order, so a reordered list fails too. A name without MIME types
  // of its own goes behind the private prefix, percent-encoded: the space becomes %20, the slash
  // %2F and each quote %22.
  const std::vector<MimeCase> cases = {
      {CF_TEXT, {"text/plain"}},
      {CF_HDROP, {"text/uri-list"}},
      {vcard, {"text/x-vcard", "text/vcard", "text/directory"}},
      {RegisterClipboardFormat(kClipVCalendarName), {"text/x-vcalendar", "text/calendar"}},
      {RegisterClipboardFormat("FileGroupDescriptor"), {"application/x-nuv-format.FileGroupDescriptor"}},
      {RegisterClipboardFormat("Odd name/\"x\""), {"application/x-nuv-format.Odd%20name%2F%22x%22"}},
  };
  for (const MimeCase& c : cases) EXPECT_EQ(MimeTypesOfFormat(c.format), c.mime) << c.format;
}

TEST(Clipboard, WhatTheProgramCopiesOthersReadInTheirForms) {
  nuvtest::UiDriver ui;
  // Under code page 1252 the bytes FC and DF are the u-umlaut and the sharp s. The UTF-8 expected
  // further down depends on this page being set before the text is converted.
  nuvtest::ScopedAnsiPage page(1252);
  const ClipFormat vcard = RegisterClipboardFormat(kClipVCardName);
  const std::string card = "BEGIN:VCARD\r\nVERSION:2.1\r\nN:M\xfcller;Ann\r\nEND:VCARD\r\n";
  DataObject data;
  // The literal is split because e is a hex digit: written in one piece, the escape would run on
  // as \xdfe.
  data.SetText("Gr\xfc\xdf" "e");
  data.SetData(vcard, DataBlock(card.begin(), card.end()));
  // Unlike the text, the paths are UTF-8 on the program's side already, and they come back as the
  // same bytes.
  data.SetData(CF_HDROP, plat::BuildDropFileBlock(std::vector<std::string>{"/tmp/a b.vcf", "/tmp/M\xc3\xbcller.vcf"}));
  ASSERT_TRUE(SetClipboardData(data));

  const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
  ASSERT_NE(mime, nullptr);
  EXPECT_EQ(mime->text().toStdString(), "Gr\xc3\xbc\xc3\x9f" "e");  // UTF-8 for other programs
  // The card's FC byte arrives unconverted: a registered format travels as raw bytes, while
  // CF_TEXT is translated between the code page and UTF-8.
  EXPECT_EQ(ClipMimeText(mime, "text/x-vcard"), card);
  EXPECT_EQ(ClipMimeText(mime, "text/vcard"), card);
  ASSERT_EQ(mime->urls().size(), 2);
  EXPECT_EQ(mime->urls()[1].toLocalFile().toStdString(), "/tmp/M\xc3\xbcller.vcf");

  // And the program reads it back as it put it there.
  const DataObject back = GetClipboardData();
  ASSERT_TRUE(back.IsView());
  EXPECT_EQ(TextOfBlock(*back.GetData(CF_TEXT)), "Gr\xfc\xdf" "e");
  // The text block ends in a zero byte that TextOfBlock leaves out of its result. The card's block
  // below has no terminator and must equal the original bytes exactly.
  EXPECT_EQ(back.GetData(CF_TEXT)->back(), 0);
  EXPECT_EQ(*back.GetData(vcard), DataBlock(card.begin(), card.end()));
  const auto files = plat::ParseDropFileBlock(*back.GetData(CF_HDROP));
  ASSERT_TRUE(files.has_value());
  EXPECT_EQ(files->paths, (std::vector<std::string>{"/tmp/a b.vcf", "/tmp/M\xc3\xbcller.vcf"}));

  EXPECT_TRUE(EmptyClipboard());
  EXPECT_FALSE(IsClipboardFormatAvailable(CF_TEXT));
  EXPECT_FALSE(IsClipboardFormatAvailable(vcard));
}

TEST(Clipboard, WhatOtherProgramsOfferIsReadByFormat) {
  nuvtest::UiDriver ui;
  const ClipFormat vcard = RegisterClipboardFormat(kClipVCardName);
  const ClipFormat vcal = RegisterClipboardFormat(kClipVCalendarName);
  struct OfferCase {
    const char* mimeType;
    ClipFormat format;
  };
  // Each type is offered alone, so any one of a format's MIME names must be enough to find it.
  const std::vector<OfferCase> cases = {
      {"text/vcard", vcard}, {"text/directory", vcard}, {"text/calendar", vcal}, {"text/x-vcalendar", vcal}};
  for (const OfferCase& c : cases) {
    // The clipboard takes ownership of the object in setMimeData, so each pass allocates a new one
    // and nothing here deletes it.
    auto* mime = new QMimeData;
    mime->setData(c.mimeType, "BEGIN:X\r\n");
    QGuiApplication::clipboard()->setMimeData(mime);
    EXPECT_TRUE(IsClipboardFormatAvailable(c.format)) << c.mimeType;
    // A card or calendar type begins with text/ but must not count as plain text.
    EXPECT_FALSE(IsClipboardFormatAvailable(CF_TEXT)) << c.mimeType;
    EXPECT_EQ(TextOfBlock(*GetClipboardData().GetData(c.format)), "BEGIN:X\r\n");
  }
  // Remote URLs are no dropped files.
  auto* web = new QMimeData;
  web->setUrls({QUrl("https://example.org/a.vcf")});
  QGuiApplication::clipboard()->setMimeData(web);
  EXPECT_FALSE(IsClipboardFormatAvailable(CF_HDROP));
  EXPECT_FALSE(GetClipboardData().GetData(CF_HDROP).has_value());
  // A list of files or addresses is no text either (Qt would give the
  // addresses as text).
  auto* files = new QMimeData;
  files->setUrls({QUrl::fromLocalFile("/tmp/a.vcf")});
  QGuiApplication::clipboard()->setMimeData(files);
  EXPECT_TRUE(IsClipboardFormatAvailable(CF_HDROP));
  EXPECT_FALSE(IsClipboardFormatAvailable(CF_TEXT));
  EXPECT_FALSE(GetClipboardData().GetData(CF_TEXT).has_value());
  // Text another program offers in UTF-8 under the charset name.
  auto* utf8 = new QMimeData;
  // To Qt the whole string, parameter included, is the type's name, so a lookup of text/plain
  // alone would not find this data.
  utf8->setData("text/plain;charset=utf-8", "Gr\xc3\xbc\xc3\x9f" "e");
  QGuiApplication::clipboard()->setMimeData(utf8);
  ASSERT_TRUE(IsClipboardFormatAvailable(CF_TEXT));
}

// A target that writes down every call.
class RecordingDropTarget : public DropTarget {
 public:
  // The handlers answer from the fields below, so a test scripts the target by setting them before
  // a drag. Keys and effects are recorded as decimal numbers.
  DropEffect OnDragEnter(Window*, const DataObject& data, std::uint32_t keys, Point point) override {
    calls.push_back("enter " + std::to_string(keys) + " " + std::to_string(point.x) + "," + std::to_string(point.y));
    sawText = data.IsDataAvailable(CF_TEXT);
    return enterAnswer;
  }
  DropEffect OnDragOver(Window*, const DataObject&, std::uint32_t keys, Point point) override {
    calls.push_back("over " + std::to_string(keys) + " " + std::to_string(point.x) + "," + std::to_string(point.y));
    return overAnswer;
  }
  void OnDragLeave(Window*) override { calls.push_back("leave"); }
  // The text is read before the answer is given, so it is recorded even when the answer passes the
  // drop on to OnDrop.
  DropEffect OnDropEx(Window*, const DataObject& data, DropEffect defaultEffect, DropEffect allowed,
                      Point) override {
    calls.push_back("dropex " + std::to_string(defaultEffect) + " " + std::to_string(allowed));
    if (auto text = data.GetData(CF_TEXT)) dropped = TextOfBlock(*text);
    return dropExAnswer;
  }
  bool OnDrop(Window*, const DataObject&, DropEffect effect, Point) override {
    calls.push_back("drop " + std::to_string(effect));
    return dropAnswer;
  }
  // This handler leaves no entry in the call list. Any answer other than DROPEFFECT_NONE takes the
  // place of OnDragOver for that point.
  DropEffect OnDragScroll(Window*, std::uint32_t, Point point) override {
    return point.y < kDragScrollInset ? (DROPEFFECT_SCROLL | DROPEFFECT_COPY) : DROPEFFECT_NONE;
  }

  std::vector<std::string> calls;
  DropEffect enterAnswer = DROPEFFECT_MOVE;
  DropEffect overAnswer = DROPEFFECT_MOVE;
  DropEffect dropExAnswer = kDropExNotHandled;
  bool dropAnswer = true;
  bool sawText = false;
  std::string dropped;
};

TEST(DropTarget, HandlersAnswerInTheFrameworksOrder) {
  nuvtest::UiDriver ui;
  QWidget widget;
  widget.resize(200, 100);
  // The window only looks at the widget. Locals are destroyed in reverse order, so the target goes
  // before the window and the window before the widget.
  Window window(&widget);
  RecordingDropTarget target;
  ASSERT_TRUE(target.Register(window));
  EXPECT_FALSE(target.Register(window));
  QMimeData text;
  text.setText("hello");

  // Ctrl held: the keys say so, the default effect is copy; OnDropEx does
  // not handle it, so OnDrop runs with the last answer (move).
  auto result = ui.Drag(widget, text, {QPoint(50, 50), QPoint(60, 55)}, Qt::ControlModifier);
  EXPECT_TRUE(result.enterAccepted);
  EXPECT_TRUE(result.dropAccepted);
  EXPECT_EQ(result.dropAction, Qt::MoveAction);
  EXPECT_TRUE(target.sawText);
  EXPECT_EQ(target.dropped, "hello");
  // The 9 is MK_CONTROL (8) plus MK_LBUTTON (1). In the dropex entry, 1 is the default effect copy
  // and 3 is copy plus move, which the source allows. The final 2 is the move that OnDragOver
  // answered.
  EXPECT_EQ(target.calls, (std::vector<std::string>{"enter 9 50,50", "over 9 60,55", "dropex 1 3", "drop 2"}));

  // The border band scrolls: OnDragOver is not asked there.
  target.calls.clear();
  result = ui.Drag(widget, text, {QPoint(50, 50), QPoint(50, 5)}, Qt::NoModifier, Qt::CopyAction | Qt::MoveAction,
                   false);
  // Enter answered move, so the copy seen here comes from OnDragScroll at y = 5, with the scroll
  // bit removed before it reaches Qt.
  EXPECT_EQ(result.lastAction, Qt::CopyAction);
  EXPECT_EQ(target.calls, (std::vector<std::string>{"enter 1 50,50", "leave"}));

  // A refused drag gets no drop (Qt's rule); a refused drop reaches the
  // source as refused.
  target.calls.clear();
  target.enterAnswer = DROPEFFECT_NONE;
  result = ui.Drag(widget, text, {QPoint(50, 50)}, Qt::ShiftModifier, Qt::CopyAction);
  EXPECT_FALSE(result.enterAccepted);
  EXPECT_FALSE(result.dropAccepted);
  EXPECT_EQ(target.calls, (std::vector<std::string>{"enter 5 50,50"}));
  target.calls.clear();
  target.enterAnswer = DROPEFFECT_COPY;
  // DROPEFFECT_NONE is a final answer, unlike kDropExNotHandled, so OnDrop is not called after it.
  target.dropExAnswer = DROPEFFECT_NONE;
  result = ui.Drag(widget, text, {QPoint(50, 50)}, Qt::ShiftModifier, Qt::CopyAction);
  EXPECT_TRUE(result.enterAccepted);
  EXPECT_FALSE(result.dropAccepted);
  // Shift asks for a move, but the source allows only copy (1), so the default effect is 0.
  // OnDropEx is still called, because enter answered copy.
  EXPECT_EQ(target.calls, (std::vector<std::string>{"enter 5 50,50", "dropex 0 1"}));

  // An effect the source does not allow is not answered.
  target.calls.clear();
  target.enterAnswer = DROPEFFECT_MOVE;
  target.dropExAnswer = DROPEFFECT_MOVE;
  result = ui.Drag(widget, text, {QPoint(50, 50)}, Qt::NoModifier, Qt::CopyAction);
  EXPECT_FALSE(result.enterAccepted);
  EXPECT_FALSE(result.dropAccepted);

  target.Revoke();
  target.calls.clear();
  result = ui.Drag(widget, text, {QPoint(50, 50)});
  EXPECT_TRUE(target.calls.empty());
}

TEST(DropTarget, ScrollingWidgetsGetTheirDropsThroughTheViewport) {
  nuvtest::UiDriver ui;
  QPlainTextEdit editor;
  editor.resize(200, 100);
  Window window(&editor);
  RecordingDropTarget target;
  ASSERT_TRUE(target.Register(window));
  QMimeData text;
  text.setText("x");
  const auto result = ui.Drag(editor, text, {QPoint(40, 40)});
  EXPECT_TRUE(result.dropAccepted);
  ASSERT_FALSE(target.calls.empty());
  // The point is in the editor's coordinates, not the viewport's.
  const QPoint offset = editor.viewport()->mapTo(&editor, QPoint(40, 40));
  // The expected point is computed with mapTo because the viewport's offset inside the editor
  // depends on the frame the style draws.
  EXPECT_EQ(target.calls.front(), "enter 1 " + std::to_string(offset.x()) + "," + std::to_string(offset.y()));
}

TEST(DropTarget, TheKeysChooseTheDefaultEffect) {
  struct KeyCase {
    std::uint32_t keys;
    DropEffect allowed;
    DropEffect expected;
  };
  const std::vector<KeyCase> cases = {
      {0, DROPEFFECT_COPY | DROPEFFECT_MOVE, DROPEFFECT_MOVE},
      {0, DROPEFFECT_COPY, DROPEFFECT_COPY},
      {MK_CONTROL, DROPEFFECT_COPY | DROPEFFECT_MOVE, DROPEFFECT_COPY},
      {MK_SHIFT, DROPEFFECT_COPY | DROPEFFECT_MOVE, DROPEFFECT_MOVE},
      {MK_SHIFT, DROPEFFECT_COPY, DROPEFFECT_NONE},
      {MK_CONTROL | MK_SHIFT, DROPEFFECT_COPY | DROPEFFECT_LINK, DROPEFFECT_LINK},
  };
  // Without keys, move is preferred and copy is the fallback. A key insists on its effect: Shift
  // with only copy allowed gives none instead of falling back.
  for (const KeyCase& c : cases) EXPECT_EQ(DefaultDropEffect(c.keys, c.allowed), c.expected) << c.keys;
}

}  // namespace
