// The shared small dialogs, opened from their templates and driven through
// the real widgets by control id: results and do-not-ask-again states, the
// texts the dialogs put in, the wait box's progress, and the framework's
// routing of a dialog (binding at WM_INITDIALOG, the close box, painting).
#include <gtest/gtest.h>

#include <QImage>
#include <QLabel>
#include <QPainter>
#include <filesystem>
#include <string>
#include <vector>

#include "kvshx/shell/AppDatas.h"
#include "kvshx/shell/ResourceModule.h"
#include "kvshx/shell/window/SmallDialogs.h"
#include "platform/messages/Messages.h"
#include "platform/image/Bitmap.h"
#include "platform/ui/MessagePump.h"
#include "platform/ui/QtConvert.h"
#include "testing/uidriver/UiDriver.h"

namespace {

using kvshx::CConfirmDlg;
using kvshx::CSyncChoiceDlg;
using kvshx::CWaitDlg;

// Callers pass a bare name and ".png" is added here. NUV_SCREENSHOT_DIR, set when compiling, picks
// the folder; without it the pictures go to the system's temporary folder.
std::filesystem::path SmallDialogShot(const std::string& name) {
#ifdef NUV_SCREENSHOT_DIR
  return std::filesystem::path(NUV_SCREENSHOT_DIR) / (name + ".png");
#else
  return std::filesystem::temp_directory_path() / (name + ".png");
#endif
}

// The window as the screen shows it at 100 % and at 200 %, saved for looking at.
void ShootSmallDialog(QWidget& window, const std::string& name) {
  // Saving does not create folders, so the target is made first; the call does nothing when the
  // folder already exists.
  std::filesystem::create_directories(SmallDialogShot(name).parent_path());
  EXPECT_TRUE(nuvtest::UiDriver::Screenshot(window, SmallDialogShot(name)));
  // Twice the pixels with a device pixel ratio of 2 keeps the drawing in logical units: a 300 x
  // 100 window renders into 600 x 200 pixels with sharp text, not an enlarged copy of the first
  // shot.
  QImage doubled(window.size() * 2, QImage::Format_ARGB32);
  doubled.setDevicePixelRatio(2.0);
  // A new QImage holds uninitialised pixels, so it is filled before the window is drawn over it.
  doubled.fill(Qt::white);
  window.render(&doubled);
  EXPECT_TRUE(doubled.save(QString::fromStdString(SmallDialogShot(name + "_200").string())));
}

// The colour the dialog shows at a point of its client area.
QRgb ShownColour(QWidget& window, QPoint at) { return window.grab().toImage().pixel(at); }

// Gives each test its own resource module, put into the application's singleton before any dialog
// opens, and resets the static state that would otherwise carry over into the next test.
class NSSmallDialogsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::ui::EnsureQtApplication();
    own_ = kvshx::CResourceModule::LoadOwn();
    // A fatal failure here skips the test body, but TearDown still runs, so it must cope with app_
    // being null; it goes through the static DeleteInstance for that.
    ASSERT_NE(own_, nullptr);
    app_ = kvshx::CAppDatas::GetInstance();
    // The singleton gets a bare pointer while own_ keeps the ownership. TearDown deletes the
    // singleton first and own_ goes later with the fixture, so the pointer does not dangle.
    app_->SetModuleInstance(own_.get());
    // The About test reads this same text back from control 1119.
    app_->m_szVersion = u"2.1.0.7";
  }
  void TearDown() override {
    kvshx::CAppDatas::DeleteInstance();
    // These two are static members and outlive the dialogs; a test that stopped halfway would
    // otherwise leave the next one with a hook marked as installed.
    kvshx::CNSWindow::s_bHookInstalled = false;
    kvshx::CNSWindow::s_hCurrentDialog = {};
  }

  std::unique_ptr<kvshx::CResourceModule> own_;
  kvshx::CAppDatas* app_ = nullptr;
  nuvtest::UiDriver ui_;
};

// What the user does in a confirmation box.
enum class ConfirmAction { ClickOk, ClickCancel, ClickRetry, Escape, CloseBox };

// One row of the table: what the dialog is given, what the user does, and what DoModal and
// m_bDontAsk must hold afterwards.
struct ConfirmCase {
  const char* name;
  std::uint16_t templateId;
  int showCheck;
  int dontAskGiven;
  // Ticking means flipping: the box is set to the opposite of dontAskGiven, so a row that starts
  // with 1 ends up unticked.
  bool tickCheck;  // the user ticks (or unticks) the check box first
  ConfirmAction action;
  std::intptr_t result;
  int dontAskAfter;
};

// OK gives 1, retry 4, and the three ways of cancelling give 0. The check box is copied into
// m_bDontAsk on OK and retry but not on cancel: given 1, unticked and cancelled, the state stays
// 1.
TEST_F(NSSmallDialogsTest, ConfirmationResultsAndCheckBox) {
  const std::vector<ConfirmCase> cases = {
      {"question OK ticked", 578, 1, 0, true, ConfirmAction::ClickOk, 1, 1},
      {"question OK as given", 578, 1, 1, false, ConfirmAction::ClickOk, 1, 1},
      {"question OK unticked", 578, 1, 1, true, ConfirmAction::ClickOk, 1, 0},
      {"question cancel keeps the given state", 578, 1, 1, true, ConfirmAction::ClickCancel, 0, 1},
      {"question cancel ticked keeps 0", 578, 1, 0, true, ConfirmAction::ClickCancel, 0, 0},
      {"question Escape is cancel", 578, 1, 0, true, ConfirmAction::Escape, 0, 0},
      {"question close box is cancel", 578, 1, 0, true, ConfirmAction::CloseBox, 0, 0},
      {"hidden box still read at OK", 578, 0, 1, false, ConfirmAction::ClickOk, 1, 1},
      {"message OK ticked", 581, 1, 0, true, ConfirmAction::ClickOk, 1, 1},
      {"retry returns 4 and reads the box", 585, 1, 0, true, ConfirmAction::ClickRetry, 4, 1},
      {"retry's ignore returns 1", 585, 1, 0, false, ConfirmAction::ClickOk, 1, 0},
      {"retry's cancel returns 0", 585, 1, 0, true, ConfirmAction::ClickCancel, 0, 0},
  };
  for (const ConfirmCase& c : cases) {
    SCOPED_TRACE(c.name);
    CConfirmDlg dlg(c.dontAskGiven);
    dlg.m_bShowCheck = c.showCheck;
    // Starts as true so that the hidden-box row, which expects false, fails if the driving lambda
    // did not run.
    bool visibleCheck = true;
    // DoModal blocks until the dialog ends, so RunModal takes two callables: the first opens the
    // dialog, the second acts as the user while it is open. The value of the first comes back as
    // the result.
    const std::intptr_t result = ui_.RunModal([&] { return int(dlg.DoModal({}, c.templateId, u"Supprimer l'objet ?")); },
                                              [&] {
                                                // Stored here and compared after the dialog has
                                                // ended, because the control no longer exists by
                                                // then.
                                                visibleCheck = ui_.IsVisible(kvshx::IDC_NS_DONT_ASK);
                                                // This holds for the hidden box too: the given state
                                                // is put into the control whether or not it is
                                                // shown, which is why OK can still read 1 from it.
                                                EXPECT_EQ(ui_.IsChecked(kvshx::IDC_NS_DONT_ASK), c.dontAskGiven != 0);
                                                if (c.tickCheck) ui_.SetCheck(kvshx::IDC_NS_DONT_ASK, c.dontAskGiven == 0);
                                                switch (c.action) {
                                                  // The numbers are the standard dialog ids: 1 is OK,
                                                  // 2 is cancel and 4 is retry. Template 585 labels
                                                  // its button 1 as ignore.
                                                  case ConfirmAction::ClickOk: ui_.Click(1); break;
                                                  case ConfirmAction::ClickCancel: ui_.Click(2); break;
                                                  case ConfirmAction::ClickRetry: ui_.Click(4); break;
                                                  case ConfirmAction::Escape: ui_.PressKey(Qt::Key_Escape); break;
                                                  // Closing the widget takes the path of the title
                                                  // bar's close box rather than that of a button.
                                                  case ConfirmAction::CloseBox: ui_.Active().widget()->close(); break;
                                                }
                                              });
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(dlg.m_bDontAsk, c.dontAskAfter);
    EXPECT_EQ(visibleCheck, c.showCheck != 0);
    EXPECT_FALSE(dlg.m_hWnd) << "the object is forgotten with its window";
  }
}

// The controls listed are the ones whose text is compared; a row need not name everything its
// template holds.
struct ConfirmTextsCase {
  std::uint16_t templateId;
  std::vector<std::pair<int, std::string>> texts;  // control id → text shown
};

// Two halves: first the owner sets no texts and the template's own captions must appear, then the
// owner's replacements must win over the captions of template 585.
TEST_F(NSSmallDialogsTest, ConfirmationTextsFromTemplatesAndOwners) {
  const std::vector<ConfirmTextsCase> templateTexts = {
      {578, {{1, "OK"}, {2, "Annuler"}, {1101, "Ne plus poser la question"}}},
      {581, {{1, "OK"}, {1101, "Ne plus afficher ce message"}}},
      {585, {{1, "Ignorer"}, {2, "Annuler"}, {4, "Réessayer"}, {1101, "Ne plus poser la question"}}},
  };
  for (const ConfirmTextsCase& c : templateTexts) {
    SCOPED_TRACE(c.templateId);
    CConfirmDlg dlg(0);
    // Icon value 1 must come out as 32515 in the control's nsIcon property; the second half goes
    // through the values 0, 1 and 2.
    dlg.m_nIcon = 1;
    ui_.RunModal([&] { return int(dlg.DoModal({}, c.templateId, u"Le fichier existe déjà.")); }, [&] {
      EXPECT_EQ(plat::ui::ToUtf8(ui_.Active().widget()->windowTitle()), "Dravinsel Multimedia");
      EXPECT_EQ(ui_.Text(kvshx::IDC_NS_MESSAGE), "Le fichier existe déjà.");
      for (const auto& [id, text] : c.texts) EXPECT_EQ(ui_.Text(id), text) << id;
      EXPECT_EQ(ui_.Control(kvshx::IDC_NS_ICON).property("nsIcon").toInt(), 32515);
      ui_.Click(1);
    });
  }

  // The owner's replacements, the icon of each value, and a message cut at 259 characters.
  const std::vector<std::pair<int, int>> icons = {{0, 32514}, {1, 32515}, {2, 32516}};
  for (const auto& iconCase : icons) {
    // Plain locals, since a lambda cannot capture structured bindings before C++20.
    const int icon = iconCase.first;
    const int system = iconCase.second;
    SCOPED_TRACE(icon);
    CConfirmDlg dlg(0);
    dlg.m_nIcon = icon;
    // SetText2 and SetText3 reach buttons 1 and 2, while button 4 and the check box take their
    // texts from the fields written directly below. All of it has to be in place before DoModal
    // opens the window.
    dlg.SetText2(u"Remplacer");
    dlg.SetText3(u"Garder");
    kvshx::CopyNSText(dlg.m_szButton4, u"Encore");
    kvshx::CopyNSText(dlg.m_szCheck, u"Toujours");
    // The letter takes one UTF-16 unit but two bytes in UTF-8, which shows whether the cut counts
    // characters or bytes.
    const std::u16string longMessage(300, u'é');
    ui_.RunModal([&] { return int(dlg.DoModal({}, 585, longMessage)); }, [&] {
      EXPECT_EQ(ui_.Text(1), "Remplacer");
      EXPECT_EQ(ui_.Text(2), "Garder");
      EXPECT_EQ(ui_.Text(4), "Encore");
      EXPECT_EQ(ui_.Text(1101), "Toujours");
      EXPECT_EQ(ui_.Control(kvshx::IDC_NS_ICON).property("nsIcon").toInt(), system);
      // Text returns UTF-8, where 259 such letters are 518 bytes; turning it back into a QString
      // makes size() count UTF-16 units.
      EXPECT_EQ(QString::fromStdString(ui_.Text(kvshx::IDC_NS_MESSAGE)).size(), 259);
      ui_.Click(2);
    });
    // The stored message is already cut, and it stays in the object after the window has gone.
    EXPECT_EQ(kvshx::NSTextOf(dlg.m_szMessage).size(), 259u);
  }
}

// The choice reaches the owner through m_bUseMobile and m_bDontAsk, and both are written on OK
// alone: the last row picks the phone and ticks the box, then cancels, and both stay 0.
TEST_F(NSSmallDialogsTest, SyncChoiceResults) {
  struct SyncChoiceCase {
    const char* name;
    int radio;  // 0: untouched
    bool tick;
    // 1 is OK and 2 is cancel, as in the confirmation box.
    int button;
    std::intptr_t result;
    int useMobile;
    int dontAsk;
  };
  const std::vector<SyncChoiceCase> cases = {
      {"untouched keeps the PC's version", 0, false, 1, 1, 0, 0},
      {"the phone's version", 1135, true, 1, 1, 1, 1},
      {"back to the PC's", 1134, false, 1, 1, 0, 0},
      {"cancel changes nothing", 1135, true, 2, 0, 0, 0},
  };
  for (const SyncChoiceCase& c : cases) {
    SCOPED_TRACE(c.name);
    CSyncChoiceDlg dlg(0);
    const std::intptr_t result = ui_.RunModal([&] { return int(dlg.DoModal({}, 590, u"L'objet a changé des deux côtés.")); },
                                              [&] {
                                                EXPECT_EQ(ui_.Text(1134), "Celui du PC");
                                                EXPECT_EQ(ui_.Text(1135), "Celui du mobile");
                                                // The PC's version is chosen when the dialog opens,
                                                // so OK without touching the radios gives
                                                // m_bUseMobile 0.
                                                EXPECT_TRUE(ui_.IsChecked(1134));
                                                EXPECT_FALSE(ui_.IsChecked(1135));
                                                if (c.radio != 0) ui_.ChooseRadio(c.radio);
                                                if (c.tick) ui_.SetCheck(1101, true);
                                                ui_.Click(c.button);
                                              });
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(dlg.m_bUseMobile, c.useMobile);
    EXPECT_EQ(dlg.m_bDontAsk, c.dontAsk);
  }
}

TEST_F(NSSmallDialogsTest, AboutShowsProductAndVersionAndEndsWithOne) {
  // Escape is IDCANCEL, which the About box does not handle: it stays open until OK.
  kvshx::CAboutDlg about;
  std::intptr_t result = ui_.RunModal([&] { return int(about.DoModal({})); }, [&] {
    EXPECT_EQ(plat::ui::ToUtf8(ui_.Active().widget()->windowTitle()), "A propos de");
    EXPECT_EQ(ui_.Text(1118), "Dravinsel Multimedia");
    EXPECT_EQ(ui_.Text(1119), "2.1.0.7");
    EXPECT_EQ(ui_.Text(1133), "Version :");
    ui_.PressKey(Qt::Key_Escape);
    // The dialog must still be there after Escape; otherwise the click on OK below would have
    // nothing to act on.
    EXPECT_NE(ui_.ActiveDialog(), nullptr);
    ui_.Click(1);
  });
  EXPECT_EQ(result, 1);
  // The close box ends it with 1 too.
  kvshx::CAboutDlg closed;
  // A second object, because the first has already ended. Unlike the confirmation box, where
  // closing counts as cancel and gives 0, this one gives 1.
  result = ui_.RunModal([&] { return int(closed.DoModal({})); }, [&] { ui_.Active().widget()->close(); });
  EXPECT_EQ(result, 1);
}

// An unknown template id must leave the objects usable: the modal call reports -1 and keeps its
// state, and the wait box has an empty handle that its methods tolerate.
TEST_F(NSSmallDialogsTest, MissingTemplateGivesMinusOne) {
  CConfirmDlg dlg(1);
  // Called directly instead of through RunModal, since no window opens and there is nothing to
  // drive.
  EXPECT_EQ(dlg.DoModal({}, 9999, u"x"), -1);
  EXPECT_EQ(dlg.m_bDontAsk, 1);
  EXPECT_FALSE(dlg.m_hWnd);
  CWaitDlg wait({}, 9999);
  EXPECT_FALSE(wait.m_hDlg);
  // Without a window there is no bar, so setting a range has no effect and both progress calls
  // answer 0.
  wait.SetRange(10);
  EXPECT_EQ(wait.SetProgress(5), 0);
  EXPECT_EQ(wait.GetProgress(), 0);
}

TEST_F(NSSmallDialogsTest, WaitBoxProgressAndFilter) {
  // Declared outside the block so that the handle can still be checked once the wait box has been
  // destroyed.
  kvshx::NSWindowHandle hDlg;
  {
    // The constructor opens the box and returns at once, without a modal loop; the end of this
    // block destroys it.
    CWaitDlg wait({});
    hDlg = wait.m_hDlg;
    ASSERT_TRUE(hDlg);
    // Lets the pending window events run before visibility and texts are looked at.
    ui_.Pump();
    plat::ui::Dialog* shown = kvshx::NSDialogOf(hDlg);
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(shown->IsWindowVisible());
    EXPECT_EQ(plat::ui::ToUtf8(shown->widget()->windowTitle()), "Dravinsel Multimedia");
    EXPECT_EQ(shown->GetDlgItemText(1098), "Veuillez patienter...");
    // The modeless box is the one the keyboard filter serves.
    EXPECT_TRUE(kvshx::CNSWindow::s_bHookInstalled);
    EXPECT_EQ(kvshx::CNSWindow::s_hCurrentDialog, hDlg);

    // One call of SetProgress: the range set before it, the position asked for, the value
    // returned, and what GetProgress reports afterwards.
    struct WaitStep {
      int rangeEnd;  // 0: unchanged
      int position;
      int returned;
      int shown;
    };
    // The rows build on one another, so their order matters. At first 500 fits and 600 does not;
    // the refused 600 comes back as it was asked and the bar stays at 250. Narrowing the range to
    // 100 pulls the bar down from 600, so the next call returns 100 as the previous position.
    const std::vector<WaitStep> steps = {
        {0, 250, 0, 250},      // the previous position comes back
        {0, 600, 600, 250},    // above the range end: nothing
        {0, 500, 250, 500},
        {1000, 600, 500, 600}, // a wider range takes it
        {100, 90, 100, 90},    // a narrower one: the bar keeps inside it
    };
    for (const WaitStep& step : steps) {
      SCOPED_TRACE(step.position);
      // The range has to change before the position: with the end at 1000 the same 600 that was
      // refused earlier is accepted.
      if (step.rangeEnd != 0) wait.SetRange(step.rangeEnd);
      EXPECT_EQ(wait.SetProgress(step.position), step.returned);
      EXPECT_EQ(wait.GetProgress(), step.shown);
    }
    ShootSmallDialog(*shown->widget(), "kvshx_wait_577");
  }
  // Gone with its object, and the filter with it.
  EXPECT_EQ(kvshx::NSDialogOf(hDlg), nullptr);
  EXPECT_FALSE(plat::IsWindow(hDlg));
  // The hook is removed as the box goes, so the keyboard filter does not keep serving a destroyed
  // window.
  EXPECT_FALSE(kvshx::CNSWindow::s_bHookInstalled);
  EXPECT_TRUE(plat::ui::Dialog::OpenDialogs().empty());
}

// Cancelling sets m_bCancelled and nothing else: the window stays open with its progress, and the
// owner ends it by destroying the object. The button and Escape must behave alike.
TEST_F(NSSmallDialogsTest, WaitBoxCancelIsRecordedAndTheBoxStaysForItsOwner) {
  enum class WaitCancelWay { Button, Escape };
  for (const WaitCancelWay way : {WaitCancelWay::Button, WaitCancelWay::Escape}) {
    SCOPED_TRACE(way == WaitCancelWay::Button ? "button" : "Escape");
    // A new box for each way, so the second starts again with m_bCancelled at 0.
    CWaitDlg wait({});
    ASSERT_TRUE(wait.m_hDlg);
    ui_.Pump();
    plat::ui::Dialog* shown = kvshx::NSDialogOf(wait.m_hDlg);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->GetDlgItemText(plat::ui::IDCANCEL), "Annuler");
    EXPECT_EQ(wait.m_bCancelled, 0);
    (void)wait.SetProgress(120);
    if (way == WaitCancelWay::Button) {
      ui_.Click(plat::ui::IDCANCEL);
    } else {
      ui_.PressKey(Qt::Key_Escape);
    }
    ui_.Pump();
    EXPECT_EQ(wait.m_bCancelled, 1);
    // Comparing the pointer shows that it is the same window, not one that was closed and opened
    // again.
    EXPECT_EQ(kvshx::NSDialogOf(wait.m_hDlg), shown);
    EXPECT_TRUE(shown->IsWindowVisible());
    EXPECT_EQ(wait.GetProgress(), 120);
  }
}

TEST_F(NSSmallDialogsTest, DialogsPaintTheBlueGreyAndAreShot) {
  const QRgb blueGrey = qRgb(94, 159, 193);
  const std::vector<std::pair<std::uint16_t, std::string>> confirms = {
      {578, "kvshx_confirm_578"}, {581, "kvshx_message_581"}, {585, "kvshx_retry_585"}};
  for (const auto& confirm : confirms) {
    // Copied out of the pair so that the lambdas below can capture them by name.
    const std::uint16_t id = confirm.first;
    const std::string& name = confirm.second;
    SCOPED_TRACE(id);
    CConfirmDlg dlg(0);
    dlg.m_nIcon = id == 581 ? 1 : 0;
    ui_.RunModal([&] { return int(dlg.DoModal({}, id, u"Voulez-vous vraiment supprimer les 3 objets sélectionnés du cache ?")); },
                 [&] {
                   QWidget& window = *ui_.Active().widget();
                   // A point 4 pixels in from the left and bottom edges, where the dialog's own
                   // background shows and no control covers it.
                   EXPECT_EQ(ShownColour(window, QPoint(4, window.height() - 4)), blueGrey);
                   ShootSmallDialog(window, name);
                   ui_.Click(1);
                 });
  }
  CSyncChoiceDlg choice(0);
  choice.m_nIcon = 0;
  ui_.RunModal([&] { return int(choice.DoModal({}, 590, u"L'objet « Plage.jpg » a changé sur le PC et sur le mobile.")); },
               [&] {
                 QWidget& window = *ui_.Active().widget();
                 EXPECT_EQ(ShownColour(window, QPoint(4, window.height() - 4)), blueGrey);
                 ShootSmallDialog(window, "kvshx_sync_choice_590");
                 ui_.Click(2);
               });
  // The About box with its banner tiled across the top and the logo on it.
  auto banner = plat::Bitmap::Create(40, 60, plat::PixelFormat::Argb32);
  auto logo = plat::Bitmap::Create(30, 30, plat::PixelFormat::Argb32);
  // The left and right halves of the banner differ, so a pixel tells which part of a tile lies
  // there, not just that the banner was drawn.
  for (std::uint32_t y = 0; y < 60; ++y)
    for (std::uint32_t x = 0; x < 40; ++x) banner->SetPixelArgb(x, y, 0xFF000000u | (x < 20 ? 0x203060u : 0x304070u));
  for (std::uint32_t y = 0; y < 30; ++y)
    for (std::uint32_t x = 0; x < 30; ++x) logo->SetPixelArgb(x, y, 0xFFE0C020u);
  kvshx::CAboutDlg about;
  // The dialog gets bare pointers; both bitmaps are declared earlier in the test and outlive it.
  about.m_pBanner = banner.get();
  about.m_pLogo = logo.get();
  ui_.RunModal([&] { return int(about.DoModal({})); }, [&] {
    QWidget& window = *ui_.Active().widget();
    const QImage shown = window.grab().toImage();
    // Integer division finds the left edge of the last tile: for a width of 300, 299 / 40 is 7,
    // and 7 * 40 is 280. Two pixels to the right is then a tile's left half, two to the left the
    // right half of the tile before it.
    const int lastTile = (window.width() - 1) / 40 * 40;
    EXPECT_EQ(shown.pixel(lastTile + 2, 10), qRgb(0x20, 0x30, 0x60)) << "the banner tiles to the right edge";
    EXPECT_EQ(shown.pixel(lastTile - 2, 10), qRgb(0x30, 0x40, 0x70));
    // Rows 0 to 59 belong to the banner, so row 60 is the first one below it.
    EXPECT_EQ(shown.pixel(lastTile + 2, 60), blueGrey) << "the band is the picture's height";
    EXPECT_EQ(shown.pixel(10, 20), qRgb(0xE0, 0xC0, 0x20)) << "the logo at x 5, (60 - 30) / 2 - 2";
    // The logo starts at row 13, so row 12 still shows the banner, and column 10 lies in the left
    // half of the first tile.
    EXPECT_EQ(shown.pixel(10, 12), qRgb(0x20, 0x30, 0x60));
    EXPECT_EQ(shown.pixel(4, window.height() - 4), blueGrey);
    ShootSmallDialog(window, "kvshx_about_584");
    ui_.Click(1);
  });
}

}  // namespace
