// The skinned main window headless, over a skin file of the user's with a
// button of every function: the elements the skin's buttons become, what
// each button does, which ones the state enables or shows, how the
// elements read their parameters, the three menus, the programs a skin
// file names (asked once, refused ones never started, started as one
// program), the placement, and the switch between the classic and the
// skinned face in a started program, with screenshots.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QMainWindow>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

#include "connect/app/frame/tests/SkinWindowFixture.h"
#include "connect/app/views/IconMenu.h"
#include "platform/registry/RegKey.h"
#include "platform/ui/PopupMenuWidget.h"
#include "testing/DataRootFixture.h"

namespace nuvgprs::skinwintest {
namespace {

std::filesystem::path SkinShotPath(const std::string& name) {
#ifdef NUV_SCREENSHOT_DIR
  std::filesystem::create_directories(NUV_SCREENSHOT_DIR);
  return std::filesystem::path(NUV_SCREENSHOT_DIR) / (name + ".png");
#else
  return std::filesystem::temp_directory_path() / (name + ".png");
#endif
}

std::string ReadAll(const std::filesystem::path& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class SkinWindowTest : public nuvtest::DataRootFixture {
 protected:
  SkinWindowTest() : DataRootFixture(nuvtest::RegistryKind::Files) {}
  void SetUp() override {
    DataRootFixture::SetUp();
    (void)plat::ui::EnsureQtApplication();
    ui_ = std::make_unique<nuvtest::UiDriver>();
    ASSERT_TRUE(plat::RegisterClass(
        plat::WindowClass{std::string(CNUVGPRSApp::kWindowClass), plat::ui::Window::ClassWindowProc, true}));
    app_ = std::make_unique<CNUVGPRSApp>(nullptr, nullptr);
    app_->AddProfile(SkinProfile("Mine", kProfileGprs));
    app_->AddProfile(SkinProfile("Air", kProfileWlan));
    app_->AddShortCut(SkinShortCut("Built in", 1));
    app_->AddShortCut(SkinShortCut("Mail tool"));
    app_->AddShortCut(SkinShortCut("Web tool"));
    program_ = SkinWindowParts::MakeProgram(programs_.path(), "tool", marker_);
  }
  void TearDown() override {
    parts_.frame.reset();
    app_.reset();
    (void)plat::SkinKitStop();
    (void)plat::UnregisterClass(CNUVGPRSApp::kWindowClass);
    ui_.reset();
    DataRootFixture::TearDown();
  }
  CSkinMainDlg& Window() {
    if (!parts_.frame) parts_.Make(*app_, skinFolder_.path(), program_.string());
    return parts_.Window();
  }
  CSkinElement& Element(int id) {
    CSkinElement* element = Window().ElementOf(id);
    if (element == nullptr) throw std::logic_error("no element " + std::to_string(id));
    return *element;
  }
  CGPRSUI& Controller() { return *parts_.frame->GetController(); }

  nuvtest::TempDir skinFolder_{"skin"};
  nuvtest::TempDir programs_{"programs"};
  std::filesystem::path marker_ = programs_.path() / "ran.txt";
  std::filesystem::path program_;
  std::unique_ptr<nuvtest::UiDriver> ui_;
  std::unique_ptr<CNUVGPRSApp> app_;
  SkinWindowParts parts_;
};

TEST_F(SkinWindowTest, EveryNumberedButtonOfTheSkinBecomesAnElementInItsGroup) {
  CSkinMainDlg& window = Window();
  // "Label" is not a number and gets no element; 32803 does.
  EXPECT_EQ(window.Elements().size(), FixtureButtons(program_.string()).size() - 1);
  EXPECT_EQ(window.ElementOf(0), nullptr);
  ASSERT_NE(window.ElementOf(32803), nullptr);
  ASSERT_EQ(window.DisconnectedGroup().size(), 1u);
  EXPECT_EQ(window.DisconnectedGroup()[0]->id(), 60100);
  ASSERT_EQ(window.ConnectedGroup().size(), 1u);
  EXPECT_EQ(window.Slots().size(), 4u);
  EXPECT_EQ(window.Launchers().size(), 4u);
  EXPECT_EQ(window.Indicators().size(), 6u);
  // Elements sit at their skin rectangles, buttons of this window.
  QPushButton* connect = Element(60100).button();
  ASSERT_NE(connect, nullptr);
  EXPECT_EQ(connect->parentWidget(), window.widget());
  EXPECT_EQ(connect->geometry(), QRect(8, 8, 88, 32));
  // The skin kit draws the window.
  EXPECT_TRUE(plat::SkinIsWindowSkinned(&window));
  // Tab reaches the plain buttons (Connect), never a shortcut slot, a
  // launcher or an indicator, which only a click works.
  const auto tabReaches = [](const CSkinElement* element) {
    return element->button() != nullptr && (element->button()->focusPolicy() & Qt::TabFocus) != 0;
  };
  EXPECT_TRUE(tabReaches(&Element(60100)));
  for (const CSkinElement* slot : window.Slots()) EXPECT_FALSE(tabReaches(slot)) << slot->id();
  for (const CSkinElement* launcher : window.Launchers()) EXPECT_FALSE(tabReaches(launcher)) << launcher->id();
  for (const CSkinElement* indicator : window.Indicators()) EXPECT_FALSE(tabReaches(indicator)) << indicator->id();
  // The built-in shortcut takes no slot: "Mail tool" is 1 (both slots of that
  // number show it), "Web tool" is 2; a word without number is slot 0.
  EXPECT_EQ(Element(60115).Text(), "Mail tool");
  EXPECT_TRUE(Element(60115).IsShown());
  EXPECT_TRUE(Element(60116).IsShown());
  EXPECT_EQ(Element(60117).Text(), "Web tool");
  EXPECT_FALSE(Element(60118).IsShown());
  // A launch element without an executable target is hidden; the explorer
  // view's without the view; one of a real program is shown.
  EXPECT_FALSE(Element(60132).IsShown());
  EXPECT_FALSE(Element(60131).IsShown());
  EXPECT_TRUE(Element(60105).IsShown());
  // Indicators start at level 0, disabled.
  for (CSkinIndicator* indicator : window.Indicators()) {
    EXPECT_FALSE(indicator->IsEnabled()) << indicator->id();
    EXPECT_EQ(indicator->level, indicator->networkType == CSkinIndicator::kGprs ? 0 : indicator->level);
  }
}

TEST_F(SkinWindowTest, EachButtonDoesWhatItsFunctionSays) {
  CSkinMainDlg& window = Window();
  window.ShowWindowAtPlacement();
  const std::string quoted = "\"" + program_.string() + "\"";
  struct Case {
    int id;
    std::vector<unsigned> frameCommands;
    int shortcutType;  // -1: no shortcut run
    std::string target;
    std::uint32_t useProfile;
    std::vector<std::uint32_t> views;
  } const cases[] = {
      {60100, {32803}, -1, "", 0, {}},
      {60101, {32804}, -1, "", 0, {}},
      {60102, {}, 2, "", 1, {}},
      {60103, {}, 1, "", 1, {}},
      {60104, {}, 0, program_.string() + " --fast", 1, {}},
      {60105, {}, 0, quoted, 1, {}},
      {60106, {}, 0, quoted, 0, {}},
      {60107, {}, 3, "", 1, {}},
      {60108, {}, -1, "", 0, {4097}},
      {60109, {}, -1, "", 0, {4099}},
      {60110, {}, -1, "", 0, {4098}},
      {60111, {}, -1, "", 0, {12307}},
      {60112, {}, -1, "", 0, {12323}},
      {60113, {}, -1, "", 0, {12353}},
      {60114, {}, -1, "", 0, {20739}},
      {60133, {}, -1, "", 0, {}},
  };
  // The skin is a file of the user's: its programs are agreed to once each.
  ui_->AnswerNextMessageBox(plat::ui::IDYES);
  ui_->AnswerNextMessageBox(plat::ui::IDYES);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    parts_.handed = Handed{};
    parts_.Press(c.id);
    EXPECT_EQ(parts_.handed.frameCommands, c.frameCommands);
    EXPECT_EQ(parts_.handed.views, c.views);
    if (c.shortcutType < 0) {
      EXPECT_TRUE(parts_.handed.shortcuts.empty());
      continue;
    }
    ASSERT_EQ(parts_.handed.shortcuts.size(), 1u);
    const SHORTCUTINFO& s = parts_.handed.shortcuts[0];
    EXPECT_EQ(s.dwType, static_cast<std::uint32_t>(c.shortcutType));
    EXPECT_EQ(ProfileText(s.szTarget), c.target);
    EXPECT_EQ(s.bUseProfile, c.useProfile);
    EXPECT_EQ(ProfileText(s.szName), "Virtual ShortCut");
    EXPECT_EQ(ProfileText(s.szProfile), "<default_nuv>");
    EXPECT_EQ(s.nIconId, -1);
    EXPECT_EQ(s.nSortKey, 50u);
  }
  EXPECT_EQ(ui_->MessageBoxes().size(), 2u) << "one question per program: the line and the path";

  // A slot runs the shortcut it shows.
  parts_.handed = Handed{};
  parts_.Press(60117);
  ASSERT_EQ(parts_.handed.shortcuts.size(), 1u);
  EXPECT_EQ(ProfileText(parts_.handed.shortcuts[0].szName), "Web tool");

  // F1 opens the help.
  parts_.handed = Handed{};
  window.widget()->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window.widget()));
  QTest::keyClick(window.widget(), Qt::Key_F1);
  ASSERT_EQ(parts_.handed.shortcuts.size(), 1u);
  EXPECT_EQ(parts_.handed.shortcuts[0].dwType, 3u);

  // A button named 32803 is the menu command: the frame's Connect.
  parts_.handed = Handed{};
  parts_.Press(32803);
  EXPECT_EQ(parts_.handed.frameCommands, std::vector<unsigned>{32803});

  // Always on top without touching the setting; minimise; hide.
  const std::uint32_t stored = app_->Settings().topMost;
  parts_.Press(60121);
  EXPECT_TRUE(window.IsTopMost());
  EXPECT_TRUE(window.widget()->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  EXPECT_TRUE(window.IsWindowVisible()) << "it comes back after the flag changed";
  EXPECT_EQ(app_->Settings().topMost, stored);
  parts_.Press(60121);
  EXPECT_FALSE(window.IsTopMost());
  parts_.Press(60120);
  EXPECT_TRUE(window.widget()->isMinimized());
  window.ShowWindowAtPlacement();
  EXPECT_FALSE(window.widget()->isMinimized());
  // Hide: with no notification area to bring it back from (this desktop
  // has none), it goes to the task bar instead of out of reach.
  parts_.Press(60119);
  EXPECT_TRUE(window.IsWindowVisible());
  EXPECT_TRUE(window.widget()->isMinimized());
  // Through the real button, as a user clicks it.
  window.ShowWindowAtPlacement();
  parts_.handed = Handed{};
  QTest::mouseClick(Element(60100).button(), Qt::LeftButton);
  parts_.TakeFrameCommands();
  EXPECT_EQ(parts_.handed.frameCommands, std::vector<unsigned>{32803});
}

TEST_F(SkinWindowTest, TheStateEnablesAndShowsTheElements) {
  CSkinMainDlg& window = Window();
  // Busy: every element but the indicators is disabled.
  Controller().SetState(CGPRSUI::kStateBusy);
  for (const auto& element : window.Elements()) {
    if (element->kind() != CSkinElement::kKindIndicator) EXPECT_FALSE(element->IsEnabled()) << element->id();
  }
  Controller().SetState(CGPRSUI::kStateIdle);
  EXPECT_TRUE(Element(60100).IsEnabled());
  // Connected (a wireless link): Disconnect shows in Connect's place, and
  // the network type is the connected profile's kind.
  EXPECT_TRUE(Element(60100).IsShown());
  EXPECT_FALSE(Element(60101).IsShown());
  EXPECT_TRUE(Element(60126).IsShown()) << "the GPRS indicator stands, disabled, while not connected";
  EXPECT_FALSE(Element(60126).IsEnabled());
  EXPECT_FALSE(Element(60127).IsShown());
  Controller().SetWiFiConnected(true, "Air");
  window.UpdateState();
  EXPECT_FALSE(Element(60100).IsShown());
  EXPECT_TRUE(Element(60101).IsShown());
  EXPECT_TRUE(Element(60127).IsShown());
  EXPECT_TRUE(Element(60127).IsEnabled());
  EXPECT_EQ(dynamic_cast<CSkinIndicator&>(Element(60127)).level, 100);
  EXPECT_FALSE(Element(60126).IsShown());
  EXPECT_FALSE(Element(60128).IsShown());
  Controller().SetWiFiConnected(false);
  window.UpdateState();
  EXPECT_TRUE(Element(60100).IsShown());
  EXPECT_TRUE(Element(60126).IsShown());
  EXPECT_FALSE(Element(60127).IsShown());

  // The help button needs the help file; the explorer view, when there is
  // one, shows its launcher and takes the indicators' place.
  EXPECT_FALSE(window.HasHelp());
  EXPECT_FALSE(Element(60107).IsShown());
  std::filesystem::create_directories(app_->GetHelpFilePath().parent_path());
  std::ofstream(app_->GetHelpFilePath()) << "<html></html>";
  parts_.frame.reset();
  CSkinMainDlg& again = Window();
  EXPECT_TRUE(again.HasHelp());
  EXPECT_TRUE(Element(60107).IsShown());
  again.SetExplorerViewCommand([] { return std::string("viewer"); });
  again.ClearElements();
  again.BuildElements(true);
  EXPECT_TRUE(Element(60131).IsShown());
  EXPECT_EQ(dynamic_cast<CSkinLaunchElement&>(Element(60131)).shortcutType, 2014u + 0x40000u);
  for (int id : {60125, 60126, 60127, 60128, 60129, 60130}) EXPECT_FALSE(Element(id).IsShown()) << id;
  again.OnStatusReading(0);
  EXPECT_FALSE(Element(60125).IsShown()) << "a reading changes nothing then";
}

TEST_F(SkinWindowTest, SlotAndIndicatorParametersAreReadAsTheSkinsWriteThem) {
  CSkinMainDlg& window = Window();
  struct SlotCase {
    const char* parameter;
    int slot;
    CSkinSlotElement::Content content;
    std::uint32_t alignment;
  } const slotCases[] = {
      {"2;right;bicon", 2, CSkinSlotElement::Content::LargeIcon, skinstyle::kRight | skinstyle::kVCenter},
      {"1", 1, CSkinSlotElement::Content::Text, skinstyle::kCenter | skinstyle::kVCenter},
      {"RIGHT", 0, CSkinSlotElement::Content::Text, skinstyle::kCenter | skinstyle::kVCenter},
      {"1;RIGHT", 1, CSkinSlotElement::Content::Text, skinstyle::kRight | skinstyle::kVCenter},
      {"3;left;bottom;icon;text", 3, CSkinSlotElement::Content::Text, skinstyle::kLeft | skinstyle::kBottom},
      {"4;SICON;LEFT;CENTER;frog", 4, CSkinSlotElement::Content::SmallIcon, skinstyle::kCenter | skinstyle::kVCenter},
      {"", -1, CSkinSlotElement::Content::Text, skinstyle::kCenter | skinstyle::kVCenter},
      {"7;;TOP;", 7, CSkinSlotElement::Content::Text, skinstyle::kCenter | skinstyle::kTop},
  };
  for (const SlotCase& c : slotCases) {
    SCOPED_TRACE(c.parameter);
    CSkinSlotElement slot(60199, &window, c.parameter);
    EXPECT_EQ(slot.slot, c.slot);
    EXPECT_EQ(slot.content, c.content);
    EXPECT_EQ(slot.alignment, c.alignment);
    EXPECT_EQ(slot.styles(), c.content == CSkinSlotElement::Content::Text ? c.alignment : skinstyle::kIcon);
    // An object the skin does not have sits at the default rectangle.
    EXPECT_EQ(slot.rect(), CSkinElement::kDefaultRect);
  }
  struct IndicatorCase {
    const char* parameter;
    int type;
  } const indicators[] = {
      {"EDGE;WIFI", CSkinIndicator::kWiFi}, {"GPRS/EDGE", CSkinIndicator::kGprs}, {"gsm", CSkinIndicator::kGsm},
      {"UMTS;bars", CSkinIndicator::kNoType}, {"", CSkinIndicator::kNoType},     {"cdma2000", CSkinIndicator::kCdma},
      {"WiFi;", CSkinIndicator::kWiFi},
  };
  for (const IndicatorCase& c : indicators) {
    CSkinIndicator indicator(60199, &window, c.parameter);
    EXPECT_EQ(indicator.networkType, c.type) << c.parameter;
    EXPECT_EQ(indicator.kind(), CSkinElement::kKindIndicator);
  }
  EXPECT_EQ(SplitSkinTokens("a;;b;"), (std::vector<std::string>{"a", "", "b"}));
}

TEST_F(SkinWindowTest, LaunchPathsExpandTheirNamesAndNameOnlyExecutables) {
  LaunchPathNames names;
  names.environment = [](const std::string& name) -> std::optional<std::string> {
    if (name == "APPDATA") return std::string("C:\\Users\\Ann\\");
    if (name == "LONG") return std::string(300, 'x');
    return std::nullopt;
  };
  names.dravinsel = "C:\\Program Files\\NUV\\Dravinsel\\";
  names.nuv = "C:\\Program Files\\NUV\\";
  struct Case {
    const char* parameter;
    std::string expanded;
  } const cases[] = {
      {"%NUV%\\NUVDiag.exe", "C:\\Program Files\\NUV\\NUVDiag.exe"},
      {"%DRAVINSEL%\\bin\\\\tool.exe", "C:\\Program Files\\NUV\\Dravinsel\\bin\\tool.exe"},
      {"%APPDATA%\\x.exe", "C:\\Users\\Ann\\x.exe"},
      {"\\\\server\\share\\%NUV%\\a.exe", "\\\\server\\share\\C:\\Program Files\\NUV\\a.exe"},
      {"\\\\server\\\\share\\b.exe", "\\\\server\\\\share\\b.exe"},
      {"%UNKNOWN%\\c.exe", "%UNKNOWN%\\c.exe"},
      {"%UNKNOWN%\\%NUV%d.exe", "%UNKNOWN%\\C:\\Program Files\\NUV\\d.exe"},
      {"%nuv%\\e.exe", "%nuv%\\e.exe"},
      {"100%", "100%"},
      {"%LONG%", std::string(260, 'x')},
      {"%NUV%%NUV%", "C:\\Program Files\\NUV\\C:\\Program Files\\NUV\\"},
  };
  for (const Case& c : cases) EXPECT_EQ(ExpandLaunchPath(c.parameter, names), c.expanded) << c.parameter;

  // Here: the install folder's program is the target when it can run.
  CSkinMainDlg& window = Window();
  LaunchPathNames here;
  here.nuv = programs_.path().string() + "\\";
  CSkinLaunchElement tool(60199, &window, "%NUV%\\tool", here);
  EXPECT_EQ(tool.target, program_.string());
  std::ofstream(programs_.path() / "notes.txt") << "text";
  CSkinLaunchElement notes(60199, &window, "%NUV%\\notes.txt", here);
  EXPECT_TRUE(notes.target.empty()) << "not an executable file";
  CSkinLaunchElement folder(60199, &window, "%NUV%", here);
  EXPECT_TRUE(folder.target.empty());
  CSkinLaunchElement view(60199, &window, "x <MULTIMEDIA> y", here);
  EXPECT_EQ(view.target, "<MULTIMEDIA>");
  EXPECT_EQ(view.shortcutType, 2014u + 0x40000u);
}

TEST_F(SkinWindowTest, ProgramsOfASkinFileStartOnlyOnceTheUserAgreed) {
  CSkinMainDlg& window = Window();
  window.ShowWindowAtPlacement();
  // No agreement: nothing runs, and the next press asks again.
  ui_->AnswerNextMessageBox(plat::ui::IDNO);
  parts_.Press(60106);
  EXPECT_TRUE(parts_.handed.shortcuts.empty());
  ASSERT_EQ(ui_->MessageBoxes().size(), 1u);
  EXPECT_NE(ui_->MessageBoxes()[0].text.find(program_.string()), std::string::npos) << ui_->MessageBoxes()[0].text;
  ui_->AnswerNextMessageBox(plat::ui::IDYES);
  parts_.Press(60106);
  EXPECT_EQ(parts_.handed.shortcuts.size(), 1u);
  parts_.Press(60106);
  parts_.Press(60105);
  EXPECT_EQ(parts_.handed.shortcuts.size(), 3u) << "agreed once for that program";
  EXPECT_EQ(ui_->MessageBoxes().size(), 2u);
  // The skinned window's fixed programs never ask.
  parts_.Press(60102);
  parts_.Press(60103);
  EXPECT_EQ(ui_->MessageBoxes().size(), 2u);
}

TEST_F(SkinWindowTest, AProgramWhosePathHoldsShellCharactersStartsAsOneProgram) {
  // A real start through the shortcut runner, no connection first.
  const std::filesystem::path odd =
      SkinWindowParts::MakeProgram(programs_.path(), "run me;touch pwned $(id)", marker_);
  WriteFixtureSkin(skinFolder_.path(), odd.string());
  parts_.Make(*app_, skinFolder_.path(), odd.string());
  parts_.frame->GetController()->CommandHooks().runShortCut = nullptr;
  CSkinMainDlg& window = parts_.Window();
  window.ShowWindowAtPlacement();
  ASSERT_EQ(dynamic_cast<CSkinLaunchElement&>(*window.ElementOf(60106)).target, odd.string());
  ui_->AnswerNextMessageBox(plat::ui::IDYES);
  parts_.Press(60106);
  for (int i = 0; i < 200 && ReadAll(marker_).empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(ReadAll(marker_), odd.string() + " 0\n") << "the whole path ran, with no words";
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::current_path() / "pwned"));
  EXPECT_FALSE(std::filesystem::exists(programs_.path() / "pwned"));
  for (const auto& box : ui_->MessageBoxes()) EXPECT_EQ(box.text.find("rror"), std::string::npos) << box.text;
}

// ---- menus ---------------------------------------------------------------------------------

std::vector<std::string> ItemTexts(const plat::ui::Menu& menu) {
  std::vector<std::string> texts;
  for (int i = 0; i < menu.GetMenuItemCount(); ++i) {
    const bool separator = (menu.GetMenuState(static_cast<unsigned>(i), plat::ui::MF_BYPOSITION) & plat::ui::MF_SEPARATOR) != 0;
    texts.push_back(separator ? "-" : menu.GetMenuString(static_cast<unsigned>(i), plat::ui::MF_BYPOSITION));
  }
  return texts;
}

TEST_F(SkinWindowTest, TheMenusAsShown) {
  CSkinMainDlg& window = Window();
  // CONNECT with no profile: the three profile popups say "< Empty >".
  while (app_->GetProfileCount() > 0) app_->RemoveProfileAt(0);
  {
    auto menu = window.BuildConnectMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->GetMenuItemID(0), 32805u);
    for (int position : {2, 8, 9}) {
      plat::ui::Menu* popup = menu->GetSubMenu(position);
      ASSERT_NE(popup, nullptr) << position;
      EXPECT_EQ(ItemTexts(*popup), std::vector<std::string>{"< Empty >"}) << position;
    }
    const int history = [&] {
      for (int i = 0; i < menu->GetMenuItemCount(); ++i)
        if (menu->GetMenuItemID(i) == 32808) return i;
      return -1;
    }();
    ASSERT_GT(history, 2);
    EXPECT_EQ(menu->GetMenuString(static_cast<unsigned>(history - 2), plat::ui::MF_BYPOSITION), "Establishing a connection");
    EXPECT_EQ(ItemTexts(*menu->GetSubMenu(history - 2)), (std::vector<std::string>{"&Reliable", "&Fast"}));
    // The strip's icons of new connection and detection.
    std::vector<std::pair<unsigned, int>> icons;
    for (const auto& r : menu->Records()) icons.emplace_back(r.id, r.icon);
    EXPECT_NE(std::find(icons.begin(), icons.end(), std::pair<unsigned, int>{32799, 1}), icons.end());
    EXPECT_NE(std::find(icons.begin(), icons.end(), std::pair<unsigned, int>{32805, 4}), icons.end());
  }
  app_->AddProfile(SkinProfile("Mine", kProfileGprs));
  {
    auto menu = window.BuildConnectMenu();
    EXPECT_EQ(ItemTexts(*menu->GetSubMenu(8)), std::vector<std::string>{"Mine"});
    EXPECT_EQ(menu->GetSubMenu(8)->GetMenuItemID(0), 14192u);
  }
  // SHORTCUT: the user's shortcuts after a separator; none, no separator.
  {
    auto menu = window.BuildShortcutMenu();
    const std::vector<std::string> texts = ItemTexts(*menu);
    ASSERT_GE(texts.size(), 7u);
    EXPECT_EQ(texts[4], "-");
    EXPECT_EQ(texts[5], "Mail tool");
    EXPECT_EQ(texts[6], "Web tool");
  }
  app_->ShortCuts().erase(app_->ShortCuts().begin() + 1, app_->ShortCuts().end());
  {
    auto menu = window.BuildShortcutMenu();
    EXPECT_EQ(ItemTexts(*menu).back(), "Import a shortcut...");
    EXPECT_EQ(ItemTexts(*menu).size(), 4u);
  }
  // OPTIONS: no power item without a PC card; with one whose radio is on it
  // powers down. Never the clock, the band, the emergency call.
  struct OptionsCase {
    std::uint32_t pcCard;
    std::uint32_t radio;
    const char* power;
  } const options[] = {{0, 1, nullptr}, {1, 1, "Power down the PCMCIA card"}, {1, 0, "Power up the PCMCIA card"}};
  for (const OptionsCase& c : options) {
    app_->Settings().isPcmciaCard = c.pcCard;
    app_->MobileCounters()[3] = c.radio;
    auto menu = window.BuildOptionsMenu();
    const unsigned power = menu->GetMenuState(32831, plat::ui::MF_BYCOMMAND);
    if (c.power == nullptr) {
      EXPECT_EQ(power, plat::ui::kNoMenuItem);
    } else {
      EXPECT_NE(power, plat::ui::kNoMenuItem);
      EXPECT_EQ(menu->GetMenuString(32831, plat::ui::MF_BYCOMMAND), c.power);
    }
    for (unsigned gone : {32847u, 32845u, 32844u, 32895u}) {
      EXPECT_EQ(menu->GetMenuState(gone, plat::ui::MF_BYCOMMAND), plat::ui::kNoMenuItem) << gone;
    }
    const std::vector<std::string> texts = ItemTexts(*menu);
    for (std::size_t i = 1; i < texts.size(); ++i) EXPECT_FALSE(texts[i] == "-" && texts[i - 1] == "-") << i;
    EXPECT_NE(texts.back(), "-");
  }
}

TEST_F(SkinWindowTest, AMenuOpensBelowItsButtonAndNotWhileBusy) {
  CSkinMainDlg& window = Window();
  window.ShowWindowAtPlacement();
  ui_->Pump();
  // Busy: no menu at all (a menu would wait here for a choice).
  Controller().SetState(CGPRSUI::kStateBusy);
  parts_.Press(60122);
  EXPECT_EQ(ui_->ActivePopup(), nullptr);
  Controller().SetState(CGPRSUI::kStateIdle);
  // DV.PARAMETER 4: four pixels below the button; "0" right at its edge.
  struct Case {
    int id;
    int below;
  } const cases[] = {{60122, 4}, {60124, 0}};
  for (const Case& c : cases) {
    QPushButton* button = Element(c.id).button();
    const QPoint edge = button->mapToGlobal(QPoint(0, button->height()));
    QPoint at;
    QSize size;
    (void)ui_->RunModal([&] { parts_.Press(c.id); return 0; }, [&] {
      plat::ui::PopupMenuWidget* popup = ui_->ActivePopup();
      ASSERT_NE(popup, nullptr);
      at = popup->pos();
      size = popup->size();
      popup->Dismiss();
    });
    // Below the button where the screen has room for it, else above it.
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    const plat::ui::Point expected =
        plat::ui::PopupMenuOrigin({area.left(), area.top(), area.left() + area.width(), area.top() + area.height()},
                                  edge.x(), edge.y() + c.below, size.width(), size.height(), edge.x());
    EXPECT_EQ(at, QPoint(expected.x, expected.y)) << c.id;
    if (edge.y() + c.below + size.height() <= area.top() + area.height() &&
        edge.x() + size.width() <= area.left() + area.width()) {
      EXPECT_EQ(at, QPoint(edge.x(), edge.y() + c.below)) << c.id;
    }
  }
  // A choice comes back as a command: "Always on top" from OPTIONS toggles
  // the setting (the dispatcher) and the window (its own table).
  const std::uint32_t before = app_->Settings().topMost;
  (void)ui_->RunModal([&] { parts_.Press(60124); return 0; }, [&] {
    ASSERT_NE(ui_->ActivePopup(), nullptr);
    EXPECT_TRUE(ui_->ActivePopup()->Choose(60096));
  });
  ui_->Pump();
  (void)plat::DispatchPendingMessages();
  EXPECT_NE(app_->Settings().topMost, before);
  EXPECT_TRUE(window.IsTopMost());
}

// ---- placement ---------------------------------------------------------------------------------

TEST_F(SkinWindowTest, TheFirstShowTakesTheStoredPlaceOrOneOnAScreen) {
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  struct Case {
    const char* name;
    std::optional<QPoint> stored;
    bool centred;
  } const cases[] = {
      {"nothing stored", std::nullopt, true},
      {"on the screen", QPoint(screen.left() + 10, screen.top() + 20), false},
      {"on a screen that is gone", QPoint(screen.right() + 3000, screen.bottom() + 2000), true},
      {"far to the left", QPoint(-5000, 10), true},
  };
  QPoint lastPlace;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The last case's window saves its place as it goes.
    parts_.frame.reset();
    auto key = plat::RegKey::Create(plat::HKeyCurrentUser, "Software\\NUV\\NUVGPRS\\WNDSTATUS");
    (void)key.DeleteValue("LEFT");
    (void)key.DeleteValue("TOP");
    if (c.stored) {
      (void)key.SetDword("LEFT", static_cast<std::uint32_t>(c.stored->x()));
      (void)key.SetDword("TOP", static_cast<std::uint32_t>(c.stored->y()));
    }
    CSkinMainDlg& window = Window();
    window.ShowWindowAtPlacement();
    const QSize size = window.widget()->size();
    const QPoint at = window.widget()->pos();
    if (c.centred) {
      EXPECT_EQ(at, QPoint(screen.left() + (screen.width() - size.width()) / 2, screen.top() + (screen.height() - size.height()) / 2));
    } else {
      EXPECT_EQ(at, *c.stored);
    }
    // Later shows leave it where it is.
    window.widget()->move(at + QPoint(7, 9));
    (void)window.ShowWindow(plat::ui::SW_HIDE);
    window.ShowWindowAtPlacement();
    EXPECT_EQ(window.widget()->pos(), at + QPoint(7, 9));
    lastPlace = at + QPoint(7, 9);
  }
  // Saved at the end, without the view.
  parts_.frame.reset();
  auto key = plat::RegKey::Open(plat::HKeyCurrentUser, "Software\\NUV\\NUVGPRS\\WNDSTATUS");
  ASSERT_TRUE(key);
  EXPECT_EQ(static_cast<int>(key.GetDword("LEFT", 0)), lastPlace.x());
  EXPECT_EQ(static_cast<int>(key.GetDword("TOP", 0)), lastPlace.y());
  EXPECT_FALSE(key.HasValue("VIEW"));
}

TEST_F(SkinWindowTest, AWindowNeverShownLeavesTheStoredPlacementAlone) {
  auto key = plat::RegKey::Create(plat::HKeyCurrentUser, "Software\\NUV\\NUVGPRS\\WNDSTATUS");
  (void)key.SetDword("LEFT", 123);
  (void)Window();
  parts_.frame.reset();
  EXPECT_EQ(key.GetDword("LEFT", 0), 123u) << "the classic frame's place stays";
}

// ---- the program's faces --------------------------------------------------------------------------

class SkinFacesTest : public nuvtest::DataRootFixture {
 protected:
  SkinFacesTest() : DataRootFixture(nuvtest::RegistryKind::Files) {}
  void SetUp() override {
    DataRootFixture::SetUp();
    (void)plat::ui::EnsureQtApplication();
    ui_ = std::make_unique<nuvtest::UiDriver>();
    settings_ = plat::RegKey::Create(plat::HKeyCurrentUser, "Software\\NUV\\NUVGPRS\\Settings");
    (void)settings_.SetDword("IsFirstLaunch", 0);
    (void)settings_.SetDword("HidePreview", 1);
  }
  void TearDown() override {
    (void)plat::SkinKitStop();
    ui_.reset();
    DataRootFixture::TearDown();
  }
  // The program started in-process with its frame, on a display that
  // allows skins, with the face the setting names.
  std::unique_ptr<CNUVGPRSApp> Start(std::uint32_t skinInUse) {
    (void)settings_.SetDword("SkinInUse", skinInUse);
    auto app = std::make_unique<CNUVGPRSApp>(CNUVGPRSApp::ProgramStart{});
    app->SetMainFrameMaker(MakeMainFrameMaker());
    app->SetDisplayDepthForStart(32);
    EXPECT_TRUE(app->InitInstance({}));
    frame_ = dynamic_cast<CMainFrame*>(app->GetMainWindow());
    EXPECT_NE(frame_, nullptr);
    return app;
  }
  std::unique_ptr<nuvtest::UiDriver> ui_;
  plat::RegKey settings_;
  CMainFrame* frame_ = nullptr;
};

TEST_F(SkinFacesTest, TheSkinOptionChoosesTheFaceAndTheCommandsSwitchIt) {
  // The diagnostic tool installed where the suite keeps it.
  nuvtest::TempDir common("common");
  const std::filesystem::path diag = SkinWindowParts::MakeProgram(common.path(), "NUVDiag", common.path() / "ran");
  auto install = plat::RegKey::Create(plat::HKeyLocalMachine, CNUVGPRSApp::kSuiteInstallKey);
  (void)install.SetString("CommonPath", common.path().string());
  const std::unique_ptr<CNUVGPRSApp> started = Start(1);
  CNUVGPRSApp& app = *started;
  CMainFrame* frame = frame_;
  ASSERT_NE(frame, nullptr);
  CSkinMainDlg* skinned = frame->GetSkinnedWindow();
  ASSERT_NE(skinned, nullptr);
  app.AddProfile(SkinProfile("Office", kProfileGprs));
  app.AddShortCut(SkinShortCut("Company mail"));
  app.AddShortCut(SkinShortCut("Timesheets and expenses of the whole department"));
  skinned->RefreshShortcutSlots();
  ui_->Pump();
  EXPECT_TRUE(skinned->IsWindowVisible());
  EXPECT_FALSE(frame->IsWindowVisible());
  EXPECT_EQ(app.GetDialogParent(frame), skinned);
  EXPECT_EQ(skinned->widget()->size(), QSize(432, 276)) << "the built-in skin's size";
  EXPECT_FALSE(skinned->Elements().empty());
  // The built-in skin's launcher of the diagnostic tool finds it.
  ASSERT_NE(skinned->ElementOf(60133), nullptr);
  EXPECT_TRUE(skinned->ElementOf(60133)->IsShown());
  EXPECT_EQ(dynamic_cast<CSkinLaunchElement&>(*skinned->ElementOf(60133)).target, diag.string());

  // Hidden by its close button, back with "come forward".
  (void)skinned->ShowWindow(plat::ui::SW_HIDE);
  (void)frame->SendMessage(plat::WM_USER + 3);
  EXPECT_TRUE(skinned->IsWindowVisible());
  EXPECT_FALSE(frame->IsWindowVisible());

  // Screenshots of the face, disconnected and connected.
  ui_->Pump();
  EXPECT_TRUE(nuvtest::UiDriver::Screenshot(*skinned->widget(), SkinShotPath("skinned-disconnected")));
  frame->GetController()->SetWiFiConnected(true, "Office");
  skinned->UpdateState();
  ui_->Pump();
  EXPECT_TRUE(skinned->ElementOf(60181)->IsShown()) << "the connected profile's kind lights its indicator";
  EXPECT_TRUE(skinned->ElementOf(60181)->IsEnabled());
  // A shortcut name wider than its slot is cut to it.
  const std::string fitted = skinned->ElementOf(60121)->Text();
  EXPECT_LT(fitted.size(), std::string("Timesheets and expenses of the whole department").size());
  EXPECT_EQ(fitted.substr(fitted.size() - 3), "...");
  EXPECT_TRUE(nuvtest::UiDriver::Screenshot(*skinned->widget(), SkinShotPath("skinned-connected")));
  frame->GetController()->SetWiFiConnected(false);
  skinned->UpdateState();

  // Back to the classic frame (60099), then the default skin from the
  // frame's own menu (32840 reaches the skinned window as 60097).
  (void)skinned->SendMessage(plat::WM_COMMAND, 60099, 0);
  (void)plat::DispatchPendingMessages();
  ui_->Pump();
  EXPECT_FALSE(skinned->IsWindowVisible());
  EXPECT_TRUE(frame->IsWindowVisible());
  EXPECT_EQ(app.Settings().skinInUse, 0u);
  EXPECT_EQ(app.GetDialogParent(frame), frame);
  (void)frame->SendMessage(plat::WM_COMMAND, 32840, 0);
  (void)plat::DispatchPendingMessages();
  ui_->Pump();
  EXPECT_TRUE(skinned->IsWindowVisible());
  EXPECT_FALSE(frame->IsWindowVisible());
  EXPECT_EQ(app.Settings().skinInUse, 1u);
  EXPECT_TRUE(plat::SkinCurrentIsBuiltIn());

  // Ending on the classic frame after the skinned face was shown: the place
  // stored is the frame's, not the hidden face's.
  (void)skinned->SendMessage(plat::WM_COMMAND, 60099, 0);
  (void)plat::DispatchPendingMessages();
  ui_->Pump();
  ASSERT_TRUE(frame->IsWindowVisible());
  frame->mainWindow()->setGeometry(140, 130, 520, 380);
  ui_->Pump();
  (void)app.ExitInstance();
  auto placement = plat::RegKey::Open(plat::HKeyCurrentUser, "Software\\NUV\\NUVGPRS\\WNDSTATUS");
  ASSERT_TRUE(placement);
  EXPECT_EQ(static_cast<int>(placement.GetDword("LEFT", 0)), 140);
  EXPECT_EQ(static_cast<int>(placement.GetDword("TOP", 0)), 130);
  EXPECT_EQ(static_cast<int>(placement.GetDword("RIGHT", 0)), 660);
  EXPECT_EQ(static_cast<int>(placement.GetDword("BOTTOM", 0)), 510);
}

TEST_F(SkinFacesTest, ASkinFileOfTheUsersRebuildsTheFaceAndIsRemembered) {
  const std::unique_ptr<CNUVGPRSApp> started = Start(1);
  ASSERT_NE(frame_, nullptr);
  CSkinMainDlg* skinned = frame_->GetSkinnedWindow();
  ASSERT_NE(skinned, nullptr);
  nuvtest::TempDir folder("userskin");
  WriteFixtureSkin(folder.path(), "/nowhere/tool");
  // The built-in skin's "Custom skin" button (function 51).
  ui_->AnswerNextFileDialog(folder.path() / "skin.smf");
  (void)skinned->SendMessage(plat::WM_COMMAND, 60160, 0);
  ASSERT_EQ(ui_->FileDialogs().size(), 1u);
  EXPECT_TRUE(ui_->FileDialogs()[0].open);
  EXPECT_NE(ui_->FileDialogs()[0].filter.find("Skin (*.sm2;*.smf)|*.sm2; *.smf||"), std::string::npos);
  EXPECT_FALSE(plat::SkinCurrentIsBuiltIn());
  EXPECT_NE(skinned->ElementOf(60133), nullptr) << "the elements are the file's";
  EXPECT_EQ(skinned->ElementOf(60180), nullptr);
  EXPECT_EQ(started->Settings().skinInUse, 2u);
  EXPECT_EQ(started->Settings().skinPath, (folder.path() / "skin.smf").string());
  EXPECT_TRUE(skinned->IsWindowVisible());

  // A file the kit refuses: the skin it holds stays, and so do the buttons
  // and the stored choice; the user reads why.
  std::ofstream(folder.path() / "broken.smf") << "NUVSKIN 1\n[WelcomeSkin2]\nkind = buton\n";
  ui_->AnswerNextFileDialog(folder.path() / "broken.smf");
  ui_->AnswerNextMessageBox(plat::ui::IDOK);
  (void)skinned->SendMessage(plat::WM_COMMAND, 60098, 0);
  EXPECT_NE(skinned->ElementOf(60133), nullptr);
  EXPECT_EQ(started->Settings().skinPath, (folder.path() / "skin.smf").string());
  ASSERT_EQ(ui_->MessageBoxes().size(), 1u);
  EXPECT_NE(ui_->MessageBoxes()[0].text.find("broken.smf:3"), std::string::npos) << ui_->MessageBoxes()[0].text;
  ASSERT_EQ(ui_->FileDialogs().size(), 2u);
  EXPECT_EQ(ui_->FileDialogs()[1].folder, folder.path()) << "it opens where the last skin was";
  // Cancel changes nothing.
  (void)skinned->SendMessage(plat::WM_COMMAND, 60098, 0);
  EXPECT_NE(skinned->ElementOf(60133), nullptr);

  // The default skin again (the file's menu item 60097).
  (void)skinned->SendMessage(plat::WM_COMMAND, 60097, 0);
  EXPECT_TRUE(plat::SkinCurrentIsBuiltIn());
  EXPECT_NE(skinned->ElementOf(60180), nullptr);
  EXPECT_EQ(started->Settings().skinInUse, 1u);
  EXPECT_EQ(started->Settings().skinPath, (folder.path() / "skin.smf").string()) << "the path is kept";
  (void)started->ExitInstance();
}

TEST_F(SkinFacesTest, ConnectOnTheSkinnedFaceConnectsTheDefaultConnection) {
  const std::unique_ptr<CNUVGPRSApp> started = Start(1);
  ASSERT_NE(frame_, nullptr);
  std::vector<int> connected;
  frame_->GetController()->CommandHooks().connect = [&](int index) {
    connected.push_back(index);
    return 1;
  };
  // One profile and no default yet: it becomes the default without asking.
  started->AddProfile(SkinProfile("Office", kProfileGprs));
  started->Settings().defaultConn = -1;
  (void)frame_->SendMessage(plat::WM_COMMAND, 32803, 0);
  EXPECT_EQ(connected, std::vector<int>{0});
  EXPECT_EQ(started->Settings().defaultConn, 0);
  EXPECT_EQ(frame_->GetController()->StateValue(), CGPRSUI::kStateIdle);
  (void)started->ExitInstance();
}

// The shortcuts' text buttons of the skinned face, by slot number.
std::map<int, std::string> ShortcutButtons(const CSkinMainDlg& skinned) {
  std::map<int, std::string> shown;
  for (const CSkinSlotElement* slot : skinned.Slots()) {
    if (slot->content == CSkinSlotElement::Content::Text && slot->IsShown()) shown[slot->slot] = slot->Text();
  }
  return shown;
}

// The stored shortcuts, in whatever order a store holds them, are the
// skinned face's buttons in their sorted order once the start is done, and
// one imported by File > Import a shortcut joins them at once.
TEST_F(SkinFacesTest, TheShortcutButtonsShowTheShortcutsInTheirOrder) {
  const std::filesystem::path file = dataRoot() / "Alpha.nuvlnk";
  {
    CNUVGPRSApp store;
    (void)store.LoadShortCuts();
    store.AddShortCut(SkinShortCut("Zeta"));
    store.AddShortCut(SkinShortCut("Mail"));
    ASSERT_TRUE(store.SaveShortCuts());
    SHORTCUTINFO alpha = SkinShortCut("Alpha");
    SetProfileText(alpha.szTarget, "/bin/sh");
    store.AddShortCut(alpha);
    ASSERT_TRUE(store.ExportShortCut(2, file));
  }
  const std::unique_ptr<CNUVGPRSApp> started = Start(1);
  ASSERT_NE(frame_, nullptr);
  CSkinMainDlg* skinned = frame_->GetSkinnedWindow();
  ASSERT_NE(skinned, nullptr);
  EXPECT_EQ(ShortcutButtons(*skinned), (std::map<int, std::string>{{1, "Mail"}, {2, "Zeta"}}));
  ui_->AnswerNextFileDialog(file);
  (void)frame_->SendMessage(plat::WM_COMMAND, 32824, 0);
  (void)plat::DispatchPendingMessages();
  ui_->Pump();
  EXPECT_EQ(ShortcutButtons(*skinned), (std::map<int, std::string>{{1, "Alpha"}, {2, "Mail"}, {3, "Zeta"}}));
  (void)started->ExitInstance();
}

TEST_F(SkinFacesTest, TheClassicSettingShowsTheFrameWithTheSkinnedWindowHidden) {
  const std::unique_ptr<CNUVGPRSApp> started = Start(0);
  CNUVGPRSApp& app = *started;
  CMainFrame* frame = frame_;
  ASSERT_NE(frame, nullptr);
  ASSERT_NE(frame->GetSkinnedWindow(), nullptr) << "it exists, hidden";
  EXPECT_FALSE(frame->GetSkinnedWindow()->IsWindowVisible());
  EXPECT_TRUE(frame->IsWindowVisible());

  // Ending on the skinned face after the frame was shown: the frame writes
  // nothing (no view), the place stored is the face's.
  (void)frame->SendMessage(plat::WM_COMMAND, 32840, 0);
  (void)plat::DispatchPendingMessages();
  ui_->Pump();
  CSkinMainDlg* skinned = frame->GetSkinnedWindow();
  ASSERT_TRUE(skinned->IsWindowVisible());
  const QPoint at = skinned->widget()->pos() + QPoint(11, 13);
  skinned->widget()->move(at);
  ui_->Pump();
  (void)app.ExitInstance();
  auto placement = plat::RegKey::Open(plat::HKeyCurrentUser, "Software\\NUV\\NUVGPRS\\WNDSTATUS");
  ASSERT_TRUE(placement);
  EXPECT_FALSE(placement.HasValue("VIEW"));
  EXPECT_EQ(static_cast<int>(placement.GetDword("LEFT", 0)), at.x());
  EXPECT_EQ(static_cast<int>(placement.GetDword("TOP", 0)), at.y());
}

}  // namespace
}  // namespace nuvgprs::skinwintest
