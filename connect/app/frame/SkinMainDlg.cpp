/*
 * Builds the elements of the skinned main window from the push buttons of the loaded skin, keeps
 * them in step with the connection and the phone's readings, and turns clicks into commands,
 * shortcuts and menus. BuildElements creates one element per button and then fills the shortcut
 * slots; elements_ owns them, while the lists by role hold plain pointers into it. A change of
 * skin therefore runs clear, load, build, update, in that order. State arrives by two paths: a
 * timer runs UpdateState for the connection, and a status message runs OnStatusReading for the
 * indicators. Clicks come in through OnCommand and are told apart by the DV.FUNCTION number of the
 * clicked button.
 */
#include "connect/app/frame/SkinMainDlg.h"

#include <QDialog>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <algorithm>
#include <charconv>
#include <fstream>

#include "connect/app/application/AppTexts.h"
#include "connect/app/application/NUVGPRSApp.h"
#include "connect/app/frame/MainFrame.h"
#include "connect/app/frame/MenuEditing.h"
#include "connect/app/msgbox/MessageBoxes.h"
#include "connect/app/records/ProfileRecord.h"
#include "connect/app/views/ChildView.h"
#include "connect/app/views/IconMenu.h"
#include "connect/device/BackGSMInfo.h"
#include "connect/network/controller/MobileDescription.h"
#include "connect/network/controller/GPRSUI.h"
#include "platform/registry/RegKey.h"
#include "platform/skin/SkinKit.h"
#include "platform/text/Format.h"
#include "platform/ui/DeviceContext.h"
#include "platform/ui/FileDialog.h"
#include "platform/ui/MenuTemplates.h"
#include "platform/ui/Font.h"
#include "platform/ui/ResourceImages.h"
#include "platform/ui/UiTypes.h"

namespace nuvgprs {
namespace {

// The frame's "Exit" (the tray menu's).
constexpr unsigned kExitCommand = 32818;

constexpr char kSkinPlacementSection[] = "WNDSTATUS";
constexpr char kVirtualName[] = "Virtual ShortCut";
// The profile name every shortcut made by VirtualShortCut carries; those shortcuts exist only for
// one run and are not in the application's list.
constexpr char kDefaultProfile[] = "<default_nuv>";
constexpr std::uint32_t kSkinEstablishing = 950;
constexpr std::uint32_t kSkinPowerUp = 980;
constexpr std::uint32_t kSkinPowerDown = 981;
// This text is formatted with the program a skin wants to start, the next one with the skin kit's
// last error, so both need a place for one argument.
constexpr std::uint32_t kAskTarget = 7220;
constexpr std::uint32_t kSkinNotRead = 7221;
// The picture of an icon slot whose command is empty or yields no icon.
constexpr std::uint32_t kNoIconResource = 137;
constexpr unsigned kEmptyMenu = 136;
constexpr plat::MessageId kHelpMessage = 0x0053;  // WM_HELP
// Shortcut kinds (SHORTCUTINFO::dwType).
constexpr std::uint32_t kShortCutProgram = 0;
// FillShortcutSlots tests the same kinds by their plain numbers, 1 for the browser and 2 for mail,
// so a change of these values has to be made there too.
constexpr std::uint32_t kShortCutBrowser = 1;
constexpr std::uint32_t kShortCutMail = 2;
constexpr std::uint32_t kShortCutHelp = 3;
constexpr unsigned kSpeedMenu = 191;

// Commands of the window's own table and the menus'.
namespace scmd {
constexpr unsigned kConnectItem = 32803;
constexpr unsigned kDisconnectItem = 32804;
constexpr unsigned kHistoryItem = 32808;
// The four skin and window commands have to stay consecutive: OnCommand treats everything from
// kTopMostItem to kClassicItem as a range that still reaches the window's own table after the
// controller has seen it.
constexpr unsigned kTopMostItem = 60096;
constexpr unsigned kDefaultSkinItem = 60097;
constexpr unsigned kCustomSkinItem = 60098;
constexpr unsigned kClassicItem = 60099;
constexpr unsigned kPowerItem = 32831;
constexpr unsigned kSyncClockItem = 32847;
constexpr unsigned kEmergencyItem = 32895;
constexpr unsigned kOperatorItem = 32830;
constexpr unsigned kBandItem = 32845;
constexpr unsigned kWiFiOptionsItem = 32844;
constexpr unsigned kNewConnectionItem = 32799;
constexpr unsigned kDetectItem = 32805;
constexpr unsigned kNewShortCutItem = 32797;
}  // namespace scmd

// The phone manager's views of functions 22 to 29 (27 is the slot).
std::optional<std::uint32_t> ViewCodeOf(int function) {
  switch (function) {
    case 22: return 4097;
    case 23: return 4099;
    case 24: return 4098;
    case 25: return 12307;
    case 26: return 12323;
    case 28: return 12353;
    case 29: return 20739;
    // No view belongs to the function, and OnSkinButton then does nothing.
    default: return std::nullopt;
  }
}

// Reads the number at the start of the text and ignores what follows it: "12px" gives 12. Text
// that does not start with a number, a leading blank or plus sign, and a value too large for an
// int all give 0.
int Decimal(std::string_view text) {
  int value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  (void)end;
  return ec == std::errc() ? value : 0;
}

// Looks the button up by its path in the skin, such as "WelcomeSkin2/1001" for id 1001; the
// object's name has to be the id in plain decimal.
plat::SkinObject ButtonObject(int id) { return plat::SkinFindObject(std::string(kWelcomeSkin) + "/" + std::to_string(id)); }

// Gives 0 when the object found for the id is not a push button. No function has the number 0, so
// such an id gets a plain element and its click has no effect.
int FunctionOf(int id) {
  const plat::SkinObject object = ButtonObject(id);
  return plat::SkinObjectKind(object) == plat::kSkinKindButton ? plat::SkinObjectIntProperty(object, "DV.FUNCTION") : 0;
}

std::string ParameterOf(int id) { return plat::SkinObjectTextProperty(ButtonObject(id), "DV.PARAMETER"); }

// Checks before it removes, so callers may pass a position that has turned out to hold an ordinary
// entry; that entry stays.
void RemoveSkinSeparatorAt(plat::ui::Menu& menu, int position) {
  if (menuedit::IsSeparatorAt(menu, position)) (void)menu.RemoveMenu(static_cast<unsigned>(position), plat::ui::MF_BYPOSITION);
}

std::unique_ptr<CSkinPopupMenu> EmptyPopupOf(CSkinPopupMenu& parent) {
  return std::make_unique<CSkinPopupMenu>(kEmptyMenu, 0, &parent);
}

}  // namespace

// The registration is a local static, so the template is registered at the first call and later
// calls add nothing. The order of the three popups is fixed by the builders, which load them by
// position: 0 for CONNECT, 1 for OPTIONS, 2 for SHORTCUT.
void RegisterSkinWindowMenus() {
  using plat::ui::MenuTemplate;
  using plat::ui::MenuTemplateItem;
  const MenuTemplateItem separator{"", 0, plat::ui::MF_SEPARATOR, {}};
  static const plat::ui::MenuTemplateRegistration skinMenu(MenuTemplate{
      CSkinMainDlg::kMenu,
      {MenuTemplateItem{"CONNECT",
                        0,
                        0,
                        {{"Detect the &mobile phone...", 32805, 0, {}},
                         separator,
                         {"Default connection", 32826, 0, {}},
                         {"&Connect", 32803, 0, {}},
                         {"&Disconnect", 32804, 0, {}},
                         separator,
                         {"Create a ne&w connection...", 32799, 0, {}},
                         {"Import a connection...", 32791, 0, {}},
                         {"Modify a connection", 42000, 0, {}},
                         {"Delete a connection", 42001, 0, {}},
                         separator,
                         {"Display the connection history...", 32808, 0, {}}}},
       MenuTemplateItem{"OPTIONS",
                        0,
                        0,
                        {{"&Automatic start-up", 32773, 0, {}},
                         {"Synchronisation of mobile clock", 32847, 0, {}},
                         {"&Operator selection...", 32830, 0, {}},
                         {"&Emergency call...", 32895, 0, {}},
                         {"Start &diagnostic tool...", 32792, 0, {}},
                         {"Power up the card", 32831, 0, {}},
                         separator,
                         {"&Custom skin...", 60098, 0, {}},
                         {"Default &skin", 60097, 0, {}},
                         {"Windows s&kin", 32838, 0, {}},
                         separator,
                         {"Display stat&istics on connection", 32813, 0, {}},
                         {"Always on &top", 60096, 0, {}},
                         separator,
                         {"Frequency band", 32845, 0, {}},
                         separator,
                         {"Enable &WiFi connection", 32842, 0, {}},
                         {"WiFi settings", 32844, 0, {}},
                         separator,
                         {"A&bout", 32772, 0, {}}}},
       MenuTemplateItem{"SHORTCUT",
                        0,
                        0,
                        {{"Create a new shortcut...", 32797, 0, {}},
                         {"Modify a shortcut", 42002, 0, {}},
                         {"Delete a shortcut", 42003, 0, {}},
                         {"Import a shortcut...", 32823, 0, {}}}}}});
}

CSkinMainDlg::CSkinMainDlg(CNUVGPRSApp& app, CMainFrame& frame)
    : Dialog(plat::ui::DialogTemplate{kTemplateId,
                                      [](QDialog& dialog) {
                                        dialog.setWindowTitle(QString());
                                        dialog.resize(486, 336);
                                      }},
             nullptr),
      app_(app),
      frame_(frame) {
  // Comes first so that the template is known before any of the menu builders asks for kMenu.
  RegisterSkinWindowMenus();
  BindCommands();
}

// Covers a window that was never destroyed explicitly: DestroyWindow then still saves the
// placement and stops the timer. When it has already run, destroyed_ keeps it from running twice,
// and clearing the empty lists changes nothing.
CSkinMainDlg::~CSkinMainDlg() {
  ClearElements();
  if (!destroyed_) (void)DestroyWindow();
}

CGPRSUI* CSkinMainDlg::Controller() const { return frame_.GetController(); }

// A command source set in explorerCommand_ takes the place of the application's. While a view is
// available the window hides its indicators, and UpdateNetworkIndicator and OnStatusReading return
// without touching them.
bool CSkinMainDlg::ExplorerViewAvailable() const {
  return explorerCommand_ ? !explorerCommand_().empty() : !app_.GetExplorerViewCommand().empty();
}

// Fills in what all button-made shortcuts share. The target stays empty for the caller to set, and
// the use of a profile is on until the caller turns it off, as function 14 does.
SHORTCUTINFO CSkinMainDlg::VirtualShortCut(std::uint32_t type) {
  SHORTCUTINFO shortcut{};
  shortcut.dwType = type;
  SetProfileText(shortcut.szName, kVirtualName);
  SetProfileText(shortcut.szProfile, kDefaultProfile);
  shortcut.bUseProfile = 1;
  shortcut.nIconId = -1;
  shortcut.bBuiltIn = 0;
  shortcut.nSortKey = 50;
  return shortcut;
}

// ---- initialisation and elements -------------------------------------------------

bool CSkinMainDlg::OnInitDialog() {
  (void)Dialog::OnInitDialog();
  // The setting gives the starting value; ToggleTopMost afterwards changes this copy.
  topMost_ = app_.Settings().topMost != 0;
  {
    // The file is opened to prove it can be read, not just that a path is set. This has to happen
    // before BuildElements, because CreateElement hides the help button (function 21) when help_
    // is false.
    const std::filesystem::path helpFile = app_.GetHelpFilePath();
    std::ifstream probe(helpFile);
    help_ = !helpFile.empty() && probe.good();
  }
  if (QWidget* w = widget()) {
    // A window of its own in the task bar, not a tool window.
    w->setWindowFlag(Qt::Tool, false);
    w->setWindowFlag(Qt::WindowStaysOnTopHint, topMost_);
    w->setWindowIcon(QIcon(QPixmap::fromImage(plat::ui::LoadIconResource(128))));
    // The widget is both the parent of the shortcut and the context of the connection, so the
    // lambda is no longer called once the widget is gone.
    auto* help = new QShortcut(QKeySequence(Qt::Key_F1), w);
    QObject::connect(help, &QShortcut::activated, w, [this] { (void)SendMessage(kHelpMessage); });
  }
  // The elements have to exist before UpdateState, which shows, hides and enables them through the
  // lists filled here. The first fill writes the shortcut names unshortened; later refreshes fit
  // them to the buttons.
  BuildElements(false);
  UpdateState();
  (void)SetTimer(kStateTimer, kStateTimerMs);
  return true;
}

// Adds to the lists without emptying them, so a rebuild needs ClearElements first. The slots are
// filled only after the loop, when all slot elements exist, and fit says whether shortcut names
// are shortened to their buttons.
void CSkinMainDlg::BuildElements(bool fit) {
  // New buttons: the network indicator is set again whatever the state.
  lastConnected_.reset();
  const plat::SkinObject welcome = plat::SkinFindObject(kWelcomeSkin);
  // A skin without push buttons leaves the window without elements; the lists stay as the caller
  // left them.
  if (plat::SkinChildCount(welcome, plat::kSkinKindButton) == 0) return;
  for (const std::string& name : plat::SkinChildNames(welcome, plat::kSkinKindButton)) {
    // A button whose name does not begin with a number reads as 0 and gets no element.
    const int id = Decimal(name);
    if (id != 0) CreateElement(id);
  }
  ClearShortcutSlots();
  FillShortcutSlots(fit);
  // With an explorer view the indicators are not kept up to date, so they are taken out of sight
  // once here.
  if (ExplorerViewAvailable()) ShowIndicators(false);
}

// Picks the element class by function number, puts the element into its role list and hands
// ownership to elements_. A function without a case of its own gets a plain element.
void CSkinMainDlg::CreateElement(int id) {
  const int function = FunctionOf(id);
  const std::string parameter = ParameterOf(id);
  std::unique_ptr<CSkinElement> element;
  switch (function) {
    case 13:
    case 14: {
      // The environment and install folders are read for the first launcher and kept, also for
      // launchers of skins loaded later.
      if (!launchNames_) launchNames_ = LaunchPathNames::FromSystem();
      auto launch = std::make_unique<CSkinLaunchElement>(id, this, parameter, *launchNames_);
      // A launcher that could start nothing is hidden: its parameter named no executable file, or
      // it asks for the multimedia view and there is none.
      if (launch->target.empty() || (launch->IsMultimedia() && !ExplorerViewAvailable())) launch->Hide();
      launchers_.push_back(launch.get());
      element = std::move(launch);
      break;
    }
    case 27: {
      auto slot = std::make_unique<CSkinSlotElement>(id, this, parameter);
      // Slots stay hidden until FillShortcutSlots finds a shortcut with their number.
      slot->Hide();
      slots_.push_back(slot.get());
      element = std::move(slot);
      break;
    }
    case 61:
    case 62:
    case 63:
    case 64: {
      auto indicator = std::make_unique<CSkinIndicator>(id, this, parameter);
      // Starts at zero and disabled, since no reading of the phone has been applied to the new
      // indicator yet.
      indicator->SetLevel(0);
      indicator->Disable();
      indicators_.push_back(indicator.get());
      element = std::move(indicator);
      break;
    }
    default:
      element = std::make_unique<CSkinElement>(id, this, parameter);
      // The button of function 1 connects and is shown while there is no connection; that of
      // function 2 disconnects and is shown while there is one. UpdateState swaps the two groups.
      if (function == 1) disconnected_.push_back(element.get());
      if (function == 2) connected_.push_back(element.get());
      if (function == 21 && !help_) element->Hide();
      break;
  }
  // Moving the unique_ptr leaves the element where it is, so the pointers stored above stay valid.
  // Both lists grow together: functions_[i] has to be the function of elements_[i], as
  // FirstIndicator reads them by the same index.
  elements_.push_back(std::move(element));
  functions_.push_back(function);
}

// The plain pointers go before the elements they point to, so no list holds a pointer to a deleted
// element at any moment. functions_ is emptied too, to keep its indices matching elements_.
void CSkinMainDlg::ClearElements() {
  disconnected_.clear();
  connected_.clear();
  slots_.clear();
  launchers_.clear();
  indicators_.clear();
  elements_.clear();
  functions_.clear();
}

// Returns null for an id without an element. The pointer is good until the next ClearElements, so
// it should not be kept across a change of skin.
CSkinElement* CSkinMainDlg::ElementOf(int id) const {
  for (const auto& element : elements_) {
    if (element->id() == id) return element.get();
  }
  return nullptr;
}

// Returns the first match in the order the skin lists its buttons, or null. Without a type, any
// indicator of the function will do; further indicators with the same function and type are not
// reached through here.
CSkinIndicator* CSkinMainDlg::FirstIndicator(int function, std::optional<int> type) const {
  for (std::size_t i = 0; i < elements_.size(); ++i) {
    if (functions_[i] != function) continue;
    auto* indicator = dynamic_cast<CSkinIndicator*>(elements_[i].get());
    if (indicator != nullptr && (!type || indicator->networkType == *type)) return indicator;
  }
  return nullptr;
}

// ---- state -------------------------------------------------------------------------------

bool CSkinMainDlg::Connection(std::string* name) const {
  CGPRSUI* controller = Controller();
  // WiFi is asked first, so when both kinds of connection are up the WiFi profile's name is the
  // one reported.
  if (controller != nullptr && controller->IsWiFiConnected()) {
    if (name != nullptr) *name = controller->WiFiProfileName();
    return true;
  }
  std::string entry;
  const bool dialUp = app_.IsRASConnected(&entry, nullptr, nullptr);
  // The name is emptied when nothing is connected, so a caller never goes on with an old one.
  if (name != nullptr) *name = dialUp ? entry : std::string();
  return dialUp;
}

// Brings buttons in line with the controller and the connection. It runs at each tick of the state
// timer, after a rebuild and when the subject reports a change, so it has to give the same result
// however often it is called.
void CSkinMainDlg::UpdateState() {
  CGPRSUI* controller = Controller();
  // Returning before updating_ is set matters: left set, it would make WindowProc refuse every
  // later message.
  if (controller == nullptr) return;
  updating_ = true;
  const bool busy = controller->StateValue() == CGPRSUI::kStateBusy;
  for (const auto& element : elements_) {
    // For an indicator, being enabled or disabled is part of what it displays, such as registered
    // or not, so the busy state must not overwrite it.
    if (element->kind() == CSkinElement::kKindIndicator) continue;
    if (busy) element->Disable();
    else element->Enable();
  }
  const bool connected = Connection(nullptr);
  for (CSkinElement* e : connected_) connected ? e->Show() : e->Hide();
  for (CSkinElement* e : disconnected_) connected ? e->Hide() : e->Show();
  if (!ExplorerViewAvailable()) UpdateNetworkIndicator();
  updating_ = false;
}

// Acts when the connection comes or goes, and at the first call after a rebuild, when
// lastConnected_ is empty. A new name while still connected does not count as a change here;
// OnStatusReading sets the indicator again at each valid reading.
void CSkinMainDlg::UpdateNetworkIndicator() {
  if (ExplorerViewAvailable()) return;
  std::string name;
  const bool connected = Connection(&name);
  if (lastConnected_ && *lastConnected_ == connected) return;
  lastConnected_ = connected;
  SetNetworkIndicator(connected, name);
}

// Hides the first indicator of each network type and then shows at most one. Connected, it is the
// one of the profile's type, at 100 percent, and none appears when the skin has no indicator of
// that type. Not connected, the GPRS one stands in, disabled.
void CSkinMainDlg::SetNetworkIndicator(bool connected, const std::string& name) {
  for (int type : {CSkinIndicator::kWiFi, CSkinIndicator::kGsm, CSkinIndicator::kGprs, CSkinIndicator::kEdge,
                   CSkinIndicator::kCdma, CSkinIndicator::kUmts}) {
    if (CSkinIndicator* indicator = FirstIndicator(62, type)) indicator->Hide();
  }
  if (connected) {
    if (CSkinIndicator* indicator = FirstIndicator(62, app_.GetProfileType(name))) {
      indicator->Enable();
      indicator->SetLevel(100);
      indicator->Show();
      indicator->Redraw();
    }
  } else if (CSkinIndicator* indicator = FirstIndicator(62, CSkinIndicator::kGprs)) {
    indicator->Disable();
    indicator->Show();
  }
}

// Applies the poller's last snapshot to the indicators. The cookie tells which poller queued the
// message; 0 comes from the window itself after a change of skin and skips that comparison.
void CSkinMainDlg::OnStatusReading(plat::LParam cookie) {
  if (ExplorerViewAvailable()) return;
  CGPRSUI* controller = Controller();
  CBackGSMInfo* poller = controller != nullptr ? controller->poller() : nullptr;
  // A reading queued by a poller that has been replaced since says nothing
  // of the current mobile.
  if (poller != nullptr && cookie != 0 && cookie != poller->cookie()) return;
  // One copy serves the whole method, so signal, battery and registration all come from the same
  // reading.
  const StatusSnapshot reading = poller != nullptr ? poller->CopySnapshot() : StatusSnapshot{};
  if (poller == nullptr || reading.valid == 0) {
    // Without a poller or a valid reading all indicators are disabled, the network ones included;
    // their levels are left as they were.
    for (CSkinIndicator* indicator : indicators_) {
      indicator->Disable();
      indicator->Redraw();
    }
    return;
  }
  if (CSkinIndicator* signal = FirstIndicator(61)) {
    signal->Enable();
    // Turns 0 to 5 bars into percent: 3 bars give 3 * 100 / 5 = 60, and a value of 7 is held at 5
    // and gives 100. The multiplication has to come first, as 3 / 5 is 0 in whole numbers.
    signal->SetLevel(std::clamp(reading.signalBars, 0, 5) * 100 / 5);
    signal->Redraw();
  }
  std::string name;
  const bool connected = Connection(&name);
  SetNetworkIndicator(connected, name);
  if (CSkinIndicator* battery = FirstIndicator(63)) {
    battery->Enable();
    battery->SetLevel(reading.battery);
    battery->Redraw();
  }
  if (CSkinIndicator* registration = FirstIndicator(64)) {
    if (reading.registered != 0) {
      registration->Enable();
      registration->SetLevel(100);
    } else {
      registration->Disable();
    }
    // The network the mobile is registered on, as its +COPS? answer names it.
    if (QPushButton* button = registration->button()) {
      // An empty text removes the tooltip, so the name of the last network does not linger once
      // the registration is lost.
      button->setToolTip(reading.registered != 0 ? QString::fromStdString(reading.operatorName) : QString());
    }
    registration->Redraw();
  }
}

void CSkinMainDlg::ShowIndicators(bool show) {
  // A skin need not have every indicator, so a lookup that found none is passed over.
  auto apply = [show](CSkinIndicator* indicator) {
    if (indicator == nullptr) return;
    show ? indicator->Show() : indicator->Hide();
  };
  apply(FirstIndicator(61));
  apply(FirstIndicator(63));
  apply(FirstIndicator(64));
  // Unlike SetNetworkIndicator, this includes kNoType, so a network indicator whose parameter
  // names no known type is shown or hidden as well.
  for (int type : {CSkinIndicator::kNoType, CSkinIndicator::kGprs, CSkinIndicator::kGsm, CSkinIndicator::kCdma,
                   CSkinIndicator::kWiFi, CSkinIndicator::kEdge, CSkinIndicator::kUmts}) {
    apply(FirstIndicator(62, type));
  }
}

// ---- shortcut slots ------------------------------------------------------------------------

void CSkinMainDlg::ClearShortcutSlots() {
  // The index -1 makes OnSkinButton ignore a click on the slot, and the text and the visibility go
  // with it, so nothing of an earlier shortcut remains.
  for (CSkinSlotElement* slot : slots_) {
    slot->SetText("");
    slot->shortcutIndex = -1;
    slot->Hide();
  }
}

// Gives the n-th shortcut that is not built in to every slot with number n. Two counts run side by
// side: for the list A, built-in B, C, the shortcut C has counter 2 and goes to slot 2, while
// shortcutIndex stores its place in the full list, also 2 counted from 0. A slot numbered 0 never
// matches, because the counter starts at 1.
void CSkinMainDlg::FillShortcutSlots(bool fit) {
  const std::vector<SHORTCUTINFO>& shortcuts = app_.ShortCuts();
  int counter = 0;
  for (std::size_t i = 0; i < shortcuts.size(); ++i) {
    const SHORTCUTINFO& shortcut = shortcuts[i];
    if (shortcut.bBuiltIn == 1) continue;
    ++counter;
    // The search goes on after a match, so several slots may show the same shortcut, for example
    // one its name and another its icon.
    for (CSkinSlotElement* slot : slots_) {
      if (slot->slot != counter) continue;
      slot->Show();
      slot->shortcutIndex = static_cast<int>(i);
      if (slot->content == CSkinSlotElement::Content::Text) {
        std::string text(ProfileText(shortcut.szName));
        if (fit && slot->button() != nullptr) {
          // Nothing is drawn on this one-pixel image; it only gives the painter a surface so that
          // text can be measured in the button's font.
          QImage scratch(1, 1, QImage::Format_ARGB32);
          QPainter painter(&scratch);
          plat::ui::DeviceContext dc(painter);
          (void)dc.SelectFont(plat::ui::Font(slot->button()->font()));
          std::string fitted;
          const plat::ui::Rect r = slot->rect();
          // The text gets the button's width less 12: a button 100 wide leaves 88. When the kit
          // reports 0 the full name is kept.
          if (plat::SkinFitText(ButtonObject(slot->id()), text, fitted, dc, plat::ui::Rect{0, 0, r.Width() - 12, r.Height()}) != 0) {
            text = fitted;
          }
        }
        slot->SetText(text);
      } else {
        std::string command;
        // Browser and mail shortcuts take the icon of the system's default program for the
        // purpose, all others that of their own target.
        switch (shortcut.dwType) {
          case 1: (void)CChildView::GetDefaultExplorerPath(command); break;
          case 2: (void)CChildView::GetDefaultMailCommand(command, nullptr); break;
          default: command = std::string(ProfileText(shortcut.szTarget)); break;
        }
        const bool small = slot->content == CSkinSlotElement::Content::SmallIcon;
        QPixmap picture;
        // Any failure, be it no command, no icon found or an empty picture, ends in the substitute
        // icon, so a visible slot is never blank.
        if (command.empty() || CChildView::GetTargetIcon(command, &picture, small) != 1 || picture.isNull()) {
          picture = QPixmap::fromImage(plat::ui::LoadIconResource(kNoIconResource));
        }
        slot->SetImage(picture.toImage());
      }
    }
  }
}

// Clearing first hides the slots whose shortcut no longer exists. The slots store indices into the
// application's list, so this has to run after each change of that list, or a click would start a
// different entry.
void CSkinMainDlg::RefreshShortcutSlots() {
  ClearShortcutSlots();
  FillShortcutSlots(true);
}

void CSkinMainDlg::OnUIStateChanged(CUISubject* /*subject*/) {
  RefreshShortcutSlots();
  UpdateState();
}

// ---- the window -------------------------------------------------------------------------------

void CSkinMainDlg::ToggleTopMost() {
  topMost_ = !topMost_;
  QWidget* w = widget();
  if (w == nullptr) return;
  const QPoint at = w->pos();
  // Read before the flag changes, because the change itself hides the window and would make this
  // false.
  const bool visible = w->isVisible();
  // Qt takes the window down to change the flag; it comes back where it was.
  w->setWindowFlag(Qt::WindowStaysOnTopHint, topMost_);
  w->move(at);
  if (visible) w->show();
}

void CSkinMainDlg::ShowWindowAtPlacement() {
  QWidget* w = widget();
  if (w == nullptr) return;
  // A minimised window is only restored, which returns it to the place it had; the stored
  // placement is not applied.
  if (w->isMinimized()) {
    w->showNormal();
    return;
  }
  const QSize size = w->size();
  QPoint at = w->pos();
  // The stored placement counts for the first show alone; later calls keep the window where the
  // user has moved it.
  if (firstShow_) {
    firstShow_ = false;
    QScreen* primary = QGuiApplication::primaryScreen();
    const QRect screen = primary != nullptr ? primary->availableGeometry() : QRect(0, 0, 1024, 768);
    // Centres the window in the free area of the primary screen: 486 wide on 1024 gives (1024 -
    // 486) / 2 = 269. A window as large as the screen or larger starts at 0. The result is also
    // the default when no placement is stored.
    const int centreX = size.width() < screen.width() ? screen.left() + (screen.width() - size.width()) / 2 : 0;
    const int centreY = size.height() < screen.height() ? screen.top() + (screen.height() - size.height()) / 2 : 0;
    at = QPoint(app_.GetProfileInt(kSkinPlacementSection, "LEFT", centreX), app_.GetProfileInt(kSkinPlacementSection, "TOP", centreY));
    // A place stored on a screen that is gone (or only its edge left in
    // sight) brings the window back where the user can reach it.
    const QRect wanted(at, size);
    bool reachable = false;
    for (QScreen* s : QGuiApplication::screens()) {
      const QRect visible = wanted.intersected(s->availableGeometry());
      // At least 48 by 24 pixels, or the whole of a smaller window, have to be visible on one
      // single screen. A window 486 wide at x = -450, on a lone screen that starts at 0, shows
      // only 36 pixels across and is centred instead.
      if (visible.width() >= std::min(size.width(), 48) && visible.height() >= std::min(size.height(), 24)) reachable = true;
    }
    if (!reachable) at = QPoint(centreX, centreY);
  }
  w->move(at);
  w->show();
  w->raise();
  w->activateWindow();
  // Allows SavePlacement to write; a window that never appeared has no position worth storing.
  shown_ = true;
}

void CSkinMainDlg::SavePlacement() {
  QWidget* w = widget();
  if (w == nullptr || !shown_) return;
  // While minimised, geometry() need not give the normal size, so the size then comes from
  // normalGeometry().
  const QRect normal = w->isMinimized() ? w->normalGeometry() : w->geometry();
  // pos() counts the window frame and is the same point that move() takes in
  // ShowWindowAtPlacement, so saving and restoring does not shift the window by the width of its
  // frame.
  const QPoint at = w->pos();
  (void)app_.WriteProfileInt(kSkinPlacementSection, "FLAG", 0);
  (void)app_.WriteProfileInt(kSkinPlacementSection, "SHOWCMD", w->isMinimized() ? plat::ui::SW_SHOWMINIMIZED : plat::ui::SW_SHOWNORMAL);
  (void)app_.WriteProfileInt(kSkinPlacementSection, "LEFT", at.x());
  (void)app_.WriteProfileInt(kSkinPlacementSection, "TOP", at.y());
  (void)app_.WriteProfileInt(kSkinPlacementSection, "RIGHT", at.x() + normal.width());
  (void)app_.WriteProfileInt(kSkinPlacementSection, "BOTTOM", at.y() + normal.height());
}

// Works once and answers false afterwards. The placement is saved while the widget still exists,
// and the timer is stopped and the elements are deleted before the base class takes the window
// down.
bool CSkinMainDlg::DestroyWindow() {
  if (destroyed_) return false;
  destroyed_ = true;
  SavePlacement();
  (void)KillTimer(kStateTimer);
  ClearElements();
  return Dialog::DestroyWindow();
}

void CSkinMainDlg::OnCancel() {
  // Escape and the close box hide the window; the program goes on in the
  // notification area.
  HideToTray();
}

void CSkinMainDlg::HideToTray() {
  // Without an icon in a notification area nothing could bring a hidden
  // window back: it goes to the task bar instead.
  if (!frame_.AddTrayIcon()) {
    if (QWidget* w = widget()) w->showMinimized();
    return;
  }
  (void)ShowWindow(plat::ui::SW_HIDE);
}

void CSkinMainDlg::OnTimer(std::uintptr_t id) {
  if (id == kStateTimer) UpdateState();
}

plat::LResult CSkinMainDlg::WindowProc(plat::MessageId message, plat::WParam wParam, plat::LParam lParam) {
  // Refuses whatever arrives while UpdateState is showing, hiding and enabling elements, so no
  // handler runs on a half-updated window.
  if (updating_) return static_cast<plat::LResult>(-1);
  switch (message) {
    case skinmsg::kStatusReading:
      OnStatusReading(lParam);
      return 0;
    case kHelpMessage:
      // F1 on the window: the help, as its help button opens it.
      RunVirtual(VirtualShortCut(kShortCutHelp));
      return 0;
    case plat::WM_INITMENUPOPUP:
      // The frame's update rules decide for the ids it knows; the others
      // keep what the controller's menu rules gave them.
      if (auto* menu = reinterpret_cast<plat::ui::Menu*>(wParam)) UpdateMenuItems(*menu, false);
      return 0;
    default: break;
  }
  return Dialog::WindowProc(message, wParam, lParam);
}

// ---- skins ------------------------------------------------------------------------------------

void CSkinMainDlg::SwitchToSkinnedMode() {
  CSkinOptions* skins = app_.GetSkinOptions();
  if (skins != nullptr && !skins->IsSkinnedWindow()) skins->UseSkinnedWindow(true);
}

// Lets the user pick a skin file and rebuilds the window from it. Cancelling returns before
// anything is changed; after a choice, the elements of the old skin are cleared before the kit
// loads the new one.
void CSkinMainDlg::ChooseCustomSkin() {
  plat::ui::FileDialog dialog(true, ProductName() + " Skin (*.sm2;*.smf)|*.sm2; *.smf||", this);
  const std::string& stored = app_.Settings().skinPath;
  std::filesystem::path folder;
  if (!stored.empty()) {
    // The dialog opens in the folder of the last chosen skin: "C:\Skins\a.sm2" is cut to
    // "C:\Skins". A stored name without a separator leaves the folder empty.
    const std::size_t cut = stored.find_last_of("\\/");
    folder = cut == std::string::npos ? std::filesystem::path() : std::filesystem::path(stored.substr(0, cut));
  } else {
    const plat::RegKey install = plat::RegKey::Open(plat::HKeyLocalMachine, CNUVGPRSApp::kSuiteInstallKey);
    const std::string common = install ? install.GetString("CommonPath", "") : std::string();
    // With no skin stored, the start folder is "Skins" below the suite's common folder, if the
    // install key names one.
    if (!common.empty()) folder = std::filesystem::path(common) / "Skins";
  }
  dialog.SetFolder(folder);
  if (dialog.DoModal() != plat::ui::IDOK) return;
  const std::filesystem::path chosen = dialog.GetPathName();
  SwitchToSkinnedMode();
  ClearElements();
  // A file the kit refuses leaves the skin it holds (the buttons follow
  // that) and the stored choice as it was; the user is told why.
  const bool loaded = plat::SkinLoadFromFile(chosen) != 0;
  BuildElements(true);
  UpdateState();
  // The new indicators show the phone's last reading, not nothing until
  // the next one.
  OnStatusReading(0);
  if (loaded) {
    app_.Settings().skinPath = chosen.string().substr(0, 259);
    // 2 stands for a skin file of the user's, 1 for the built-in skin that UseDefaultSkin loads.
    app_.Settings().skinInUse = 2;
    app_.SetSettingsChanged();
    app_.SaveSettings();
  }
  ShowWindowAtPlacement();
  if (!loaded) {
    (void)MessageBoxStr(this, plat::Format(LoadAppText(kSkinNotRead), plat::SkinLastError()), plat::ui::MB_ICONEXCLAMATION);
  }
}

// Goes through the same steps as ChooseCustomSkin but takes the skin from the program's resources.
// skinPath is left alone, so the file dialog still opens in the folder of the last custom skin.
void CSkinMainDlg::UseDefaultSkin() {
  SwitchToSkinnedMode();
  ClearElements();
  (void)plat::SkinLoadFromResource(nullptr, CSkinOptions::kResourceName, CSkinOptions::kResourceType);
  app_.Settings().skinInUse = 1;
  app_.SetSettingsChanged();
  app_.SaveSettings();
  BuildElements(true);
  UpdateState();
  OnStatusReading(0);
  ShowWindowAtPlacement();
}

// ---- commands ---------------------------------------------------------------------------------

void CSkinMainDlg::BindCommands() {
  plat::ui::MessageMap& map = messageMap();
  // These belong to the frame. They are posted, not called, so the window's own command handling
  // has finished before the frame acts on them.
  for (unsigned id : {32775u, scmd::kConnectItem, scmd::kDisconnectItem, 32774u, scmd::kHistoryItem, 32786u, 32841u, 32843u}) {
    map.OnCommand(id, [this, id] { (void)frame_.PostMessage(plat::WM_COMMAND, id, 0); });
  }
  map.OnCommand(scmd::kTopMostItem, [this] { ToggleTopMost(); });
  map.OnCommand(scmd::kDefaultSkinItem, [this] { UseDefaultSkin(); });
  map.OnCommand(scmd::kCustomSkinItem, [this] { ChooseCustomSkin(); });
  map.OnCommand(scmd::kClassicItem, [this] {
    if (CSkinOptions* skins = app_.GetSkinOptions()) skins->SetClassic(true);
  });
  // What the window does not handle goes on to the frame.
  SetCommandRoute(&frame_);
}

// Offers a command to four takers in turn: the skin's buttons, the controller, the window's own
// table and last the frame. The order matters, since the first taker that handles a command ends
// the search, apart from the skin and window commands.
bool CSkinMainDlg::OnCommand(unsigned id, unsigned code) {
  // The end of the range is not part of it: kEndSkinButton itself is already an ordinary command.
  if (id >= kFirstSkinButton && id < kEndSkinButton) {
    OnSkinButton(id);
    return true;
  }
  if (CGPRSUI* controller = Controller(); controller != nullptr && controller->OnCmde(id) != 0) {
    // The dispatcher's own commands; the skin and window commands it
    // knows (60096...) still get the window's handling below.
    if (id < scmd::kTopMostItem || id > scmd::kClassicItem) return true;
  }
  if (messageMap().DispatchCommand(id, code)) return true;
  return frame_.OnCommand(id, code);
}

// Decides whether a program named by the skin may be started. With the built-in skin there is no
// question. For another skin the user is asked once per target: a yes is remembered in
// agreedTargets_, also across a change of skin, while a no is asked again at the next click.
bool CSkinMainDlg::MayStart(const std::string& target) {
  if (plat::SkinCurrentIsBuiltIn() || agreedTargets_.contains(target)) return true;
  const std::string question = plat::Format(LoadAppText(kAskTarget), target);
  if (MessageBoxStr(this, question, plat::ui::MB_YESNO | plat::ui::MB_ICONQUESTION) != plat::ui::IDYES) return false;
  agreedTargets_.insert(target);
  return true;
}

void CSkinMainDlg::RunVirtual(const SHORTCUTINFO& shortcut) {
  CGPRSUI* controller = Controller();
  if (controller == nullptr) return;
  // A hook, when set, takes the place of the controller's own run, so exactly one of the two
  // starts the shortcut.
  if (controller->CommandHooks().runShortCut) {
    controller->CommandHooks().runShortCut(shortcut);
  } else {
    controller->RunShortCut(shortcut);
  }
}

void CSkinMainDlg::OnSkinButton(unsigned id) {
  // The function is read from the loaded skin at each click rather than from functions_, so the
  // skin object has to be present for a button to work.
  const int function = FunctionOf(static_cast<int>(id));
  CGPRSUI* controller = Controller();
  switch (function) {
    // Connecting and disconnecting are posted to the frame, like the menu commands of the same
    // ids, so both ways share one handling.
    case 1: (void)frame_.PostMessage(plat::WM_COMMAND, scmd::kConnectItem, 0); return;
    case 2: (void)frame_.PostMessage(plat::WM_COMMAND, scmd::kDisconnectItem, 0); return;
    case 11: RunVirtual(VirtualShortCut(kShortCutMail)); return;
    case 12: {
      const std::string parameter = ParameterOf(static_cast<int>(id));
      // Without a parameter the button opens the default browser; with one, the parameter is
      // itself the target to start and needs the user's consent first.
      if (parameter.empty()) {
        RunVirtual(VirtualShortCut(kShortCutBrowser));
        return;
      }
      if (!MayStart(parameter)) return;
      SHORTCUTINFO shortcut = VirtualShortCut(kShortCutProgram);
      SetProfileText(shortcut.szTarget, parameter);
      RunVirtual(shortcut);
      return;
    }
    case 13:
    case 14: {
      const CSkinLaunchElement* launch = nullptr;
      for (const CSkinLaunchElement* l : launchers_) {
        if (l->id() == static_cast<int>(id)) launch = l;
      }
      // Catches a launcher whose target was not accepted when it was built.
      if (launch == nullptr || launch->target.empty()) return;
      SHORTCUTINFO shortcut = VirtualShortCut(launch->shortcutType);
      if (launch->IsMultimedia()) {
        SetProfileText(shortcut.szTarget, launch->target);
      } else {
        if (!MayStart(launch->target)) return;
        // Quoted: the path is one program, whatever characters it holds.
        SetProfileText(shortcut.szTarget, "\"" + launch->target + "\"");
      }
      // This flag is the one difference between the two functions: 13 runs its target with a
      // profile, 14 without.
      shortcut.bUseProfile = function == 13 ? 1 : 0;
      RunVirtual(shortcut);
      return;
    }
    case 21: RunVirtual(VirtualShortCut(kShortCutHelp)); return;
    case 27:
      for (const CSkinSlotElement* slot : slots_) {
        if (slot->id() != static_cast<int>(id)) continue;
        // The list may have become shorter since the slots were filled, so the stored index is
        // checked against its present size before use.
        if (slot->shortcutIndex >= 0 && slot->shortcutIndex < static_cast<int>(app_.ShortCuts().size())) {
          RunVirtual(app_.ShortCuts()[static_cast<std::size_t>(slot->shortcutIndex)]);
        }
        return;
      }
      return;
    case 31: HideToTray(); return;
    case 32:
      if (QWidget* w = widget()) w->showMinimized();
      return;
    case 34: ToggleTopMost(); return;
    case 41: ShowConnectMenu(static_cast<int>(id)); return;
    case 42: ShowShortcutMenu(static_cast<int>(id)); return;
    case 43: ShowOptionsMenu(static_cast<int>(id)); return;
    case 51:
      ChooseCustomSkin();
      // The change of skin has already shown the last known reading; this asks the controller for
      // another. Changing the skin also works without a controller, hence the test.
      if (controller != nullptr) controller->ReadBackGSMNow();
      return;
    case 52:
      UseDefaultSkin();
      if (controller != nullptr) controller->ReadBackGSMNow();
      return;
    default: break;
  }
  // Reached by functions without a case above. Those with a phone manager view open it, by the
  // hook if one is set, else by the controller.
  if (const auto view = ViewCodeOf(function); view && controller != nullptr) {
    if (controller->CommandHooks().runApplication) {
      controller->CommandHooks().runApplication(*view);
    } else {
      controller->RunApplication(*view);
    }
  }
}

// ---- menus --------------------------------------------------------------------------------------

std::unique_ptr<CSkinPopupMenu> CSkinMainDlg::BuildConnectMenu() {
  CGPRSUI* controller = Controller();
  if (controller == nullptr) return nullptr;
  app_.SortProfiles(CompareProfilesForList);
  auto menu = std::make_unique<CSkinPopupMenu>(kMenu, 0);
  (void)menu->LoadStrip();
  (void)menu->SetItemIcon(scmd::kNewConnectionItem, plat::ui::MF_BYCOMMAND, 1, 0);
  (void)menu->SetItemIcon(scmd::kDetectItem, plat::ui::MF_BYCOMMAND, 4, 0);
  // Each call hands over a fresh empty popup together with its ownership, so the same popup cannot
  // be passed to two calls.
  controller->UpdateDynamicMenus(*menu, EmptyPopupOf(*menu), 8, 0x2000, true);
  controller->UpdateDynamicMenus(*menu, EmptyPopupOf(*menu), 9, 0x4000, true);
  controller->UpdateDynamicMenus(*menu, EmptyPopupOf(*menu), 2, 0xC000, true);
  // The popup takes the position of the history entry and pushes it down; the separator then goes
  // between the two. With the entry at 11, the popup ends at 11, the separator at 12 and the
  // history entry at 13.
  if (const int history = menuedit::PositionOfCommand(*menu, scmd::kHistoryItem); history >= 0) {
    (void)menu->InsertPopup(static_cast<unsigned>(history), plat::ui::MF_BYPOSITION,
                            std::make_unique<CSkinPopupMenu>(kSpeedMenu, 0, menu.get()), LoadAppText(kSkinEstablishing));
    (void)menu->InsertMenu(static_cast<unsigned>(history + 1), plat::ui::MF_BYPOSITION | plat::ui::MF_SEPARATOR);
  }
  // Comes after the insertions so that the new entries get their state as well.
  controller->UpdateMenuStates(*menu);
  return menu;
}

std::unique_ptr<CSkinPopupMenu> CSkinMainDlg::BuildShortcutMenu() {
  CGPRSUI* controller = Controller();
  if (controller == nullptr) return nullptr;
  auto menu = std::make_unique<CSkinPopupMenu>(kMenu, 2);
  (void)menu->LoadStrip();
  (void)menu->SetItemIcon(scmd::kNewShortCutItem, plat::ui::MF_BYCOMMAND, 2, 0);
  controller->UpdateDynamicMenus(*menu, EmptyPopupOf(*menu), 1, 0x8000, true);
  controller->UpdateDynamicMenus(*menu, EmptyPopupOf(*menu), 2, 0xA000, true);
  int count = 0;
  controller->AddShortCutItems(*menu, nullptr, 5, count, 0, true);
  // The template's four entries hold positions 0 to 3, so position 4 is the first after them. With
  // no shortcuts added there is nothing to divide and no separator is set.
  if (count > 0) (void)menu->InsertMenu(4, plat::ui::MF_BYPOSITION | plat::ui::MF_SEPARATOR);
  controller->UpdateMenuStates(*menu);
  return menu;
}

std::unique_ptr<CSkinPopupMenu> CSkinMainDlg::BuildOptionsMenu() {
  CGPRSUI* controller = Controller();
  if (controller == nullptr) return nullptr;
  auto menu = std::make_unique<CSkinPopupMenu>(kMenu, 1);
  (void)menu->LoadStrip();
  if (menu->DeleteMenu(scmd::kWiFiOptionsItem, plat::ui::MF_BYCOMMAND)) {
    // Of the template's 20 entries 19 remain after the deletion. The last, "About", is at 18 and
    // the separator before it at 17, which is 19 - 2.
    RemoveSkinSeparatorAt(*menu, menu->GetMenuItemCount() - 2);
  }
  const bool pcCard = app_.IsRecordedPCCard();
  const bool radioOff = app_.GetRecordedRadioState() == 0;
  if (const int power = menuedit::PositionOfCommand(*menu, scmd::kPowerItem); power >= 0) {
    // Offers to power up only when a PC card is recorded and its radio state is 0; otherwise the
    // entry offers to power down. Without a PC card the entry is deleted further below.
    const bool up = pcCard && radioOff;
    (void)menu->ModifyMenu(static_cast<unsigned>(power), plat::ui::MF_BYPOSITION | plat::ui::MF_STRING, scmd::kPowerItem,
                           LoadAppText(up ? kSkinPowerUp : kSkinPowerDown));
    (void)menu->SetItemIcon(scmd::kPowerItem, plat::ui::MF_BYCOMMAND, up ? 14 : 15, 0);
  }
  (void)menu->SetItemIcon(scmd::kOperatorItem, plat::ui::MF_BYCOMMAND, 12, 0);
  (void)menu->SetItemIcon(scmd::kEmergencyItem, plat::ui::MF_BYCOMMAND, 13, 0);
  (void)menu->DeleteMenu(scmd::kEmergencyItem, plat::ui::MF_BYCOMMAND);
  if (!pcCard) (void)menu->DeleteMenu(scmd::kPowerItem, plat::ui::MF_BYCOMMAND);
  // The position is looked up afresh in each round, because every removal moves the entries behind
  // it. After a removal, at holds the entry that followed, which is why at and at - 1 are the two
  // neighbours to compare.
  for (int at = menuedit::PositionOfCommand(*menu, scmd::kBandItem); at >= 0; at = menuedit::PositionOfCommand(*menu, scmd::kBandItem)) {
    (void)menu->RemoveMenu(static_cast<unsigned>(at), plat::ui::MF_BYPOSITION);
    // Two separators that met where it stood become one.
    if (menuedit::IsSeparatorAt(*menu, at) && menuedit::IsSeparatorAt(*menu, at - 1)) RemoveSkinSeparatorAt(*menu, at);
  }
  // Runs once the entries have their final texts and places; the clock entry is deleted only
  // afterwards.
  controller->UpdateMenuStates(*menu);
  (void)menu->DeleteMenu(scmd::kSyncClockItem, plat::ui::MF_BYCOMMAND);
  // The tray menu's Exit, where there is no tray to hold it.
  if (!frame_.AddTrayIcon()) {
    (void)menu->AppendMenu(plat::ui::MF_SEPARATOR, 0, "");
    (void)menu->AppendMenu(plat::ui::MF_STRING, kExitCommand, "E&xit");
  }
  return menu;
}

void CSkinMainDlg::ShowConnectMenu(int buttonId) {
  CGPRSUI* controller = Controller();
  // No menu opens while the controller is busy, so none of its commands can be chosen in the
  // middle of an operation; the other two menus keep the same rule.
  if (controller == nullptr || controller->StateValue() == CGPRSUI::kStateBusy) return;
  if (auto menu = BuildConnectMenu()) ShowMenuAtButton(buttonId, *menu);
}

void CSkinMainDlg::ShowShortcutMenu(int buttonId) {
  CGPRSUI* controller = Controller();
  if (controller == nullptr || controller->StateValue() == CGPRSUI::kStateBusy) return;
  if (auto menu = BuildShortcutMenu()) ShowMenuAtButton(buttonId, *menu);
}

void CSkinMainDlg::ShowOptionsMenu(int buttonId) {
  CGPRSUI* controller = Controller();
  if (controller == nullptr || controller->StateValue() == CGPRSUI::kStateBusy) return;
  if (auto menu = BuildOptionsMenu()) ShowMenuAtButton(buttonId, *menu);
}

void CSkinMainDlg::ShowMenuAtButton(int buttonId, CSkinPopupMenu& menu) {
  CSkinElement* element = ElementOf(buttonId);
  // The button can be gone although its element still exists, and without it there is no place to
  // open the menu.
  if (element == nullptr || element->button() == nullptr) return;
  QPushButton* button = element->button();
  const QPoint bottomLeft = button->mapToGlobal(QPoint(0, button->height()));
  // For a menu button the parameter is the distance in pixels below its lower edge: "8" opens the
  // menu 8 pixels lower, and a missing or unreadable value opens it right at the edge.
  const int below = Decimal(ParameterOf(buttonId));
  (void)menu.TrackPopupMenu(plat::ui::TPM_RETURNCMD | plat::ui::TPM_NONOTIFY, bottomLeft.x(), bottomLeft.y() + below, this);
}

}  // namespace nuvgprs
