/*
 * Drives the message box helpers through a recording UI driver. A test first queues the answer a
 * box will get, then calls MessageBoxRes or MessageBoxStr, and last reads the recorded boxes and
 * beeps to check caption, text, style and owner.
 */
#include <QWidget>
#include <memory>

#include <gtest/gtest.h>

#include "connect/app/edition/EditionTexts.h"
#include "connect/app/msgbox/MessageBoxes.h"
#include "platform/resources/ResourceTable.h"
#include "platform/ui/UiTypes.h"
#include "platform/ui/Window.h"
#include "testing/uidriver/UiDriver.h"

namespace nuvgprs {
namespace {

using namespace plat::ui;

class MessageBoxesTest : public ::testing::Test {
 protected:
  nuvtest::UiDriver ui;
  // As the program sets it up at start: its ids, its string table, this
  // build's edition names for the rows the table lacks.
  const nuvedition::CEditionTexts& edition =
      nuvedition::GetEditionTexts(nuvedition::ConnectionManagerEditionIds(), [](std::uint32_t id) {
        return plat::LoadResourceString(id).value_or(nuvedition::EditionDefaultString(id));
      });
};

TEST_F(MessageBoxesTest, ResourceTextKeepsItsTokensAndTheLoadedOneHasThemReplaced) {
  // Answers are handed out in the order they were queued: the MessageBoxRes call below gets IDYES
  // and the MessageBoxStr call gets IDNO.
  ui.AnswerNextMessageBox(IDYES);
  ui.AnswerNextMessageBox(IDNO);
  EXPECT_EQ(MessageBoxRes(nullptr, 62990, MB_YESNO | MB_ICONQUESTION), IDYES);
  EXPECT_EQ(MessageBoxStr(nullptr, edition.LoadString(62990), MB_YESNO | MB_ICONQUESTION), IDNO);
  ASSERT_EQ(ui.MessageBoxes().size(), 2u);
  EXPECT_EQ(ui.MessageBoxes()[0].text, "Start %$DIAGNOSTIC now?");
  EXPECT_EQ(ui.MessageBoxes()[1].text, "Start NUV Diagnostic Wizard now?");
  for (const auto& box : ui.MessageBoxes()) {
    EXPECT_EQ(box.caption, "NUV Connection Manager");
    // The calls don't pass MB_TOPMOST; the helpers add it to the caller's style.
    EXPECT_EQ(box.style, MB_YESNO | MB_ICONQUESTION | MB_TOPMOST);
    EXPECT_TRUE(box.topmost);
  }
}

TEST_F(MessageBoxesTest, WithAndWithoutOwnerWindow) {
  auto widget = std::make_unique<QWidget>();
  widget->show();
  // Declared after the widget, so it is destroyed first and doesn't outlive the widget it points
  // at.
  Window owner(widget.get());
  struct Case {
    Window* owner;
    bool owned;
  };
  for (const Case& c : {Case{nullptr, false}, Case{&owner, true}}) {
    // The driver lives through both cases; without this the second pass would see two boxes and
    // fail the size check.
    ui.ClearRecords();
    ui.AnswerNextMessageBox(IDOK);
    EXPECT_EQ(MessageBoxRes(c.owner, 62991, MB_OK), IDOK);
    ASSERT_EQ(ui.MessageBoxes().size(), 1u);
    const auto& box = ui.MessageBoxes()[0];
    EXPECT_EQ(box.owned, c.owned);
    EXPECT_EQ(box.caption, "NUV Connection Manager");
    EXPECT_TRUE(box.topmost) << "topmost with and without owner";
    EXPECT_EQ(box.text, "Could not create or modify the RAS entry.");
    EXPECT_TRUE(ui.Beeps().empty()) << "a plain box makes no sound";
  }
}

TEST_F(MessageBoxesTest, MissingStringShowsAnEmptyText) {
  ui.AnswerNextMessageBox(IDCANCEL);
  EXPECT_EQ(MessageBoxRes(nullptr, 64999, MB_OKCANCEL | MB_ICONHAND), IDCANCEL);
  // at(0) throws if no box was recorded, so the test fails instead of reading past the end.
  EXPECT_EQ(ui.MessageBoxes().at(0).text, "");
  EXPECT_EQ(ui.Beeps(), std::vector<unsigned>{MB_ICONHAND});
}

}  // namespace
}  // namespace nuvgprs
