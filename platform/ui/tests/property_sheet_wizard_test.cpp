// A property sheet in wizard mode driven through the real buttons: the
// buttons each page posts on activation, Next and Back answering the
// neighbour, a page id or -1, a page refusing to be shown, Finish, and a
// Cancel the page may refuse.
#include <gtest/gtest.h>

#include <QDialog>
#include <QLineEdit>

#include "platform/ui/DataExchange.h"
#include "platform/ui/PropertySheet.h"
#include "testing/uidriver/UiDriver.h"

namespace {

using plat::ui::ID_WIZBACK;
using plat::ui::ID_WIZFINISH;
using plat::ui::ID_WIZNEXT;

constexpr int kWizardEdit = 1200;

plat::ui::DialogTemplate WizardPageTemplate(std::uint32_t id) {
  return plat::ui::DialogTemplate{id, [id](QDialog& dialog) {
                                    dialog.setWindowTitle(QString("Page %1").arg(id));
                                    dialog.resize(300, 120);
                                    auto* edit = new QLineEdit(&dialog);
                                    edit->setProperty(plat::ui::kControlIdProperty, kWizardEdit);
                                    edit->setGeometry(10, 10, 200, 22);
                                  }};
}

// A page that posts its buttons when shown and answers as the test says.
class ScriptedWizardPage : public plat::ui::PropertyPage {
 public:
  ScriptedWizardPage(std::uint32_t id, unsigned buttons) : PropertyPage(WizardPageTemplate(id)), buttons_(buttons) {}

  bool OnSetActive() override {
    ++activations;
    if (!acceptActivation) return false;
    (void)GetSheet()->PostMessage(plat::ui::PropertySheet::kSetWizardButtons, 0,
                                  static_cast<plat::LParam>(buttons_));
    return true;
  }
  int OnWizardNext() override { return nextAnswer; }
  int OnWizardBack() override { return backAnswer; }
  bool OnWizardFinish() override { return PropertyPage::OnWizardFinish() && finishAnswer; }
  bool OnQueryCancel() override {
    ++cancelQuestions;
    return cancelAnswer;
  }
  void DoDataExchange(plat::ui::DataExchange& dx) override { plat::ui::DDX_Text(dx, kWizardEdit, text); }

  int nextAnswer = 0;
  int backAnswer = 0;
  bool finishAnswer = true;
  bool cancelAnswer = true;
  bool acceptActivation = true;
  int activations = 0;
  int cancelQuestions = 0;
  std::string text;

 private:
  unsigned buttons_;
};

class PropertySheetWizardTest : public ::testing::Test {
 protected:
  PropertySheetWizardTest() {
    sheet.SetWizardMode();
    sheet.AddPage(&first);
    sheet.AddPage(&second);
    sheet.AddPage(&third);
  }
  int Run(const std::function<void()>& script) {
    return ui.RunModal([&] { return sheet.DoModal(); }, script);
  }
  [[nodiscard]] std::uint32_t Shown() const { return ui.Active().templateId(); }

  nuvtest::UiDriver ui;
  plat::ui::PropertySheet sheet{"Wizard"};
  ScriptedWizardPage first{500, plat::ui::PSWIZB_NEXT};
  ScriptedWizardPage second{501, plat::ui::PSWIZB_BACK | plat::ui::PSWIZB_NEXT};
  ScriptedWizardPage third{502, plat::ui::PSWIZB_BACK | plat::ui::PSWIZB_FINISH};
};

TEST_F(PropertySheetWizardTest, NextBackAndFinishFollowThePagesAndTheirButtons) {
  const int result = Run([&] {
    ui.Pump();
    EXPECT_EQ(Shown(), 500u);
    EXPECT_FALSE(ui.IsEnabled(ID_WIZBACK));
    EXPECT_TRUE(ui.IsEnabled(ID_WIZNEXT));
    EXPECT_FALSE(ui.IsVisible(ID_WIZFINISH));
    ui.Type(kWizardEdit, "one");
    ui.Click(ID_WIZNEXT);
    EXPECT_EQ(first.text, "one");  // leaving took the page's values
    EXPECT_EQ(Shown(), 501u);
    EXPECT_TRUE(ui.IsEnabled(ID_WIZBACK));
    ui.Click(ID_WIZBACK);
    EXPECT_EQ(Shown(), 500u);
    ui.Click(ID_WIZNEXT);
    ui.Click(ID_WIZNEXT);
    EXPECT_EQ(Shown(), 502u);
    EXPECT_FALSE(ui.IsVisible(ID_WIZNEXT));
    EXPECT_TRUE(ui.IsVisible(ID_WIZFINISH));
    EXPECT_TRUE(ui.IsEnabled(ID_WIZFINISH));
    ui.Click(ID_WIZFINISH);
  });
  EXPECT_EQ(result, ID_WIZFINISH);
  EXPECT_EQ(second.activations, 2);
}

TEST_F(PropertySheetWizardTest, PagesChooseWhereNextAndBackGo) {
  struct Case {
    const char* name;
    int nextAnswer;       // the first page's answer
    bool secondAccepts;   // whether page 501 lets itself be shown
    bool thirdAccepts;    // whether page 502 lets itself be shown
    std::uint32_t after;  // the page shown after Next
  };
  const Case cases[] = {
      {"the neighbour", 0, true, true, 501},
      {"a jump by template id", 502, true, true, 502},
      {"stay", -1, true, true, 500},
      {"a target that refuses: none beyond it, the page stays", 502, true, false, 500},
      // The page beyond counts on what the refusing one settles.
      {"a neighbour that refuses: the page stays, not the one beyond", 0, false, true, 500},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    plat::ui::PropertySheet sheet{"Wizard"};
    ScriptedWizardPage first{500, plat::ui::PSWIZB_NEXT};
    ScriptedWizardPage second{501, plat::ui::PSWIZB_BACK | plat::ui::PSWIZB_NEXT};
    ScriptedWizardPage third{502, plat::ui::PSWIZB_BACK | plat::ui::PSWIZB_FINISH};
    sheet.SetWizardMode();
    sheet.AddPage(&first);
    sheet.AddPage(&second);
    sheet.AddPage(&third);
    first.nextAnswer = c.nextAnswer;
    second.acceptActivation = c.secondAccepts;
    third.acceptActivation = c.thirdAccepts;
    const int result = ui.RunModal([&] { return sheet.DoModal(); }, [&] {
      ui.Pump();
      ui.Pump();
      ui.Click(ID_WIZNEXT);
      EXPECT_EQ(Shown(), c.after);
      if (c.after == 502u) {
        // Back to a page by id, past the one between.
        third.backAnswer = 500;
        ui.Click(ID_WIZBACK);
        EXPECT_EQ(Shown(), 500u);
      }
      ui.Click(plat::ui::IDCANCEL);
    });
    EXPECT_EQ(result, plat::ui::IDCANCEL);
  }
}

TEST_F(PropertySheetWizardTest, CancelAsksTheActivePageAndButtonsCanAllBeOff) {
  second.cancelAnswer = false;
  sheet.SetActivePage(1);
  const int result = Run([&] {
    ui.Pump();
    EXPECT_EQ(Shown(), 501u);
    sheet.SetWizardButtons(0);
    EXPECT_FALSE(ui.IsEnabled(ID_WIZBACK));
    EXPECT_FALSE(ui.IsEnabled(ID_WIZNEXT));
    ui.Click(plat::ui::IDCANCEL);
    EXPECT_EQ(second.cancelQuestions, 1);
    EXPECT_EQ(Shown(), 501u);
    sheet.SetWizardButtons(plat::ui::PSWIZB_BACK | plat::ui::PSWIZB_DISABLEDFINISH);
    EXPECT_TRUE(ui.IsVisible(ID_WIZFINISH));
    EXPECT_FALSE(ui.IsEnabled(ID_WIZFINISH));
    second.cancelAnswer = true;
    ui.PressKey(Qt::Key_Escape);
  });
  EXPECT_EQ(result, plat::ui::IDCANCEL);
  EXPECT_EQ(first.activations, 0);  // the sheet started on the second page
}

// Return typed in a page's field presses the sheet's default button, the
// one shown: Next, and Finish on the last page; the page takes its values
// as with a click.
TEST_F(PropertySheetWizardTest, ReturnInAPagePressesNextOrFinish) {
  const int result = Run([&] {
    ui.Pump();
    ui.Type(kWizardEdit, "typed");
    ui.Active().widget()->findChild<QLineEdit*>()->setFocus();
    ui.PressKey(Qt::Key_Return);
    EXPECT_EQ(Shown(), 501u) << "Return did not go on to the next page";
    EXPECT_EQ(first.text, "typed");
    ui.Click(ID_WIZNEXT);
    ASSERT_EQ(Shown(), 502u);
    ui.Type(kWizardEdit, "last");
    ui.Active().widget()->findChild<QLineEdit*>()->setFocus();
    ui.PressKey(Qt::Key_Return);
    // Finish took the page's values; without it the run is ended here.
    if (third.text != "last") {
      ADD_FAILURE() << "Return did not finish";
      ui.Click(ID_WIZFINISH);
    }
  });
  EXPECT_EQ(result, ID_WIZFINISH);
}

}  // namespace
