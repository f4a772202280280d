/*
 * Mirrors values pushed in by setters onto the panel's controls and paints its icon buttons. Text
 * values pass through SetText, which stores them in texts_ and shows just those that differ;
 * OnInitDialog later shows whatever was stored before the window existed. Icons hold no picture of
 * their own: a paint filter calls DrawButton, which asks ButtonImage to choose from the current
 * members, so a state change has to be stored before the button is invalidated. Layout and
 * preferred size are worked out from the template geometry recorded in OnInitDialog.
 */
#include "phonemanager/shell/frame/PhonePanel.h"

#include <QEvent>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QWidget>
#include <algorithm>

#include "phonemanager/access/threads/BackGSMInfo.h"
#include "phonemanager/shell/dialogs/DibPainter.h"
#include "platform/text/Format.h"
#include "platform/ui/ResourceImages.h"
#include "platform/ui/SystemColors.h"
#include "ui_PhonePanel.h"

namespace dravinsel {
namespace {

constexpr std::uint32_t kPanelIcons = 172;
constexpr std::uint32_t kPanelSimPicture = 142;
constexpr int kPanelPhonePicture = 1049;
constexpr int kPanelSimButton = 1045;
constexpr int kPanelProfileGroup = 1007;
constexpr int kPanelProfileButton = 1069;
constexpr int kPanelBatteryText = 1120;
constexpr int kPanelBatteryIcon = 1020;
constexpr int kPanelSignalIcon = 1019;
constexpr int kPanelConnectionIcon = 1022;
constexpr char kPanelUnknown[] = "<Unknown>";

// Text controls and the icon beside each (-1: none), with the icon's picture.
struct PanelField {
  int text;
  int icon;
  int image;
  bool question;  // starts as "?"
  // When set, Show hides the icon while the text is empty and ButtonImage returns -1 for it.
  bool iconFollowsText;
};
// The constructor, OnInitDialog, ButtonImage, Show and ShowAll all walk this table, so a new text
// with an icon needs just a row here. A text missing from it would not be refreshed by ShowAll.
constexpr PanelField kPanelFields[] = {
    {1111, 1026, 18, true, false},  {1108, 1032, 14, true, false},  {1109, 1030, 19, true, false},
    {1122, 1031, 20, false, false}, {1110, 1029, 21, true, false},  {1112, 1027, 18, true, false},
    {1113, 1028, 21, true, false},  {1118, 1025, 17, false, true},  {1117, 1024, 16, false, true},
    {1116, 1023, 17, false, true},  {1115, 1021, 16, false, true},  {1123, 1033, 30, false, true},
    {1124, 1034, 31, false, true},  {1125, 1035, 32, false, true},  {1120, -1, -1, false, false},
    {1119, -1, -1, false, false},   {1121, -1, -1, false, false},   {1114, -1, -1, false, false},
};

std::string PanelOrUnknown(std::string_view text) { return text.empty() ? std::string(kPanelUnknown) : std::string(text); }

// Removes one pair of quotes, and only when both ends have one. The length test matters for a lone
// quote, which is front and back at once and would make size() - 2 wrap around.
std::string WithoutQuotes(std::string_view text) {
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"') text = text.substr(1, text.size() - 2);
  return std::string(text);
}

// Paints an owner-drawn button of the panel through the panel.
class PanelButtonPainter final : public QObject {
 public:
  // The button becomes the filter's parent, so the filter is deleted together with it.
  PanelButtonPainter(QWidget& button, std::function<void(plat::ui::DeviceContext&, const plat::ui::Rect&)> draw)
      : QObject(&button), draw_(std::move(draw)) {}

 protected:
  // Returning true for a paint event keeps the button's own painting from running afterwards;
  // other events pass through untouched.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::Paint) return false;
    auto* widget = static_cast<QWidget*>(watched);
    QPainter painter(widget);
    plat::ui::DeviceContext dc(painter);
    draw_(dc, plat::ui::Rect{0, 0, widget->width(), widget->height()});
    return true;
  }

 private:
  std::function<void(plat::ui::DeviceContext&, const plat::ui::Rect&)> draw_;
};

// Controls whose right edge lies this near the template's grow with the
// panel; the profile button beside the information text moves instead.
constexpr int kPanelStretchMargin = 50;
// Limits what PreferredWidth asks for. LayOut does not apply it and follows whatever width the
// panel is given.
constexpr int kPanelMaxWidth = 480;
// Room kept under the panel's last box.
constexpr int kPanelBottomMargin = 6;

// Lays the panel out again at every change of its width.
class PanelResizeWatcher final : public QObject {
 public:
  PanelResizeWatcher(QWidget& panel, std::function<void(int)> layOut) : QObject(&panel), layOut_(std::move(layOut)) {}

 protected:
  // Returns false so that the panel still handles the resize itself.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Resize) layOut_(static_cast<QWidget*>(watched)->width());
    return false;
  }

 private:
  std::function<void(int)> layOut_;
};

}  // namespace

namespace phonepanel {

// The limits are exclusive: 86 gives picture 2 while 85 gives 3, and 0 gives 6. A negative level
// has no picture.
int BatteryImage(int level) {
  if (level < 0) return -1;
  if (level > 85) return 2;
  if (level > 60) return 3;
  if (level > 40) return 4;
  if (level > 15) return 5;
  return 6;
}

// Levels 0 to 5 give pictures 7 to 12. Unlike the battery, an unknown signal still has a picture,
// 22.
int SignalImage(int level) { return level >= 0 ? 7 + level : 22; }

int ConnectionImage(bool connected, bool phoneDataValid) {
  if (!connected) return -1;
  return phoneDataValid ? 14 : 15;
}

// With emptyWhenNone, 0 of 0 gives an empty text but 0 of 250 still gives "0/250".
std::string PairCounter(int used, int total, bool emptyWhenNone) {
  if (used < 0 || total < 0) return {};
  if (emptyWhenNone && used == 0 && total == 0) return {};
  return plat::Format("%d/%d", used, total);
}

std::string SingleCounter(int used, int total) {
  if (used < 0) return {};
  if (total < 0) return plat::Format("%d", used);
  return plat::Format("%d/%d", used, total);
}

}  // namespace phonepanel

CPhonePanel::CPhonePanel()
    : Dialog(plat::ui::UiTemplate<Ui::PhonePanel>(103)), picture_(std::make_unique<CPhonePicture>()) {
  // Creates an entry for each field, which ButtonImage relies on: it reads texts_ with at(), and
  // that throws for a missing key.
  for (const PanelField& field : kPanelFields) texts_[field.text] = std::string(field.question ? 1 : 0, '?');
  // The callback is looked up at the click, so it may be set after construction or left empty.
  messageMap().OnCommand(kPanelProfileButton, [this] {
    if (m_onProfileCommand) m_onProfileCommand();
  });
  (void)images_.Create(kPanelIcons, 16, 1, plat::ui::RGB(255, 0, 255));
  sim_ = plat::ui::LoadBitmapResource(kPanelSimPicture);
}

CPhonePanel::~CPhonePanel() = default;

bool CPhonePanel::Create(plat::ui::Window* parent) {
  if (!Dialog::Create(parent)) return false;
  m_created = true;
  return true;
}

bool CPhonePanel::OnInitDialog() {
  Dialog::OnInitDialog();
  picture_->Attach(*GetDlgItem(kPanelPhonePicture));
  // The SIM button and the three indicators have no row as icons in kPanelFields, so they are
  // listed by hand to get the paint filter too.
  std::vector<int> buttons = {kPanelSimButton, kPanelBatteryIcon, kPanelSignalIcon, kPanelConnectionIcon};
  for (const PanelField& field : kPanelFields) {
    if (field.icon >= 0) buttons.push_back(field.icon);
  }
  for (const int id : buttons) {
    QWidget& button = Control(id);
    button.installEventFilter(new PanelButtonPainter(
        button, [this, id](plat::ui::DeviceContext& dc, const plat::ui::Rect& rect) { DrawButton(id, dc, rect); }));
  }
  SetWindowText(title_);
  // The template places its controls for one width; a panel made wider by
  // its dock gives the extra room to the texts, so that long names,
  // versions and serial numbers are read in full.
  QWidget& panel = *widget();
  // Width and places are recorded before the resize filter is installed, because LayOut measures
  // each new width against them.
  templateWidth_ = panel.width();
  // Direct children are enough, since deeper widgets move along with their parent.
  for (QWidget* child : panel.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
    templateGeometry_[child] = child->geometry();
  }
  panel.setMinimumWidth(templateWidth_ / 2);
  panel.installEventFilter(new PanelResizeWatcher(panel, [this](int width) { LayOut(width); }));
  ShowAll();
  return true;
}

// Starts from the template places each time rather than from the current ones, so repeated
// resizing does not add up rounding or clamping. For a template 200 wide and a panel of 260, a
// control ending at 190 grows by 60, while one ending at 140 keeps its place.
void CPhonePanel::LayOut(int width) {
  const int extra = width - templateWidth_;
  for (const auto& [child, place] : templateGeometry_) {
    // QRect::right() is one less than left plus width, hence the + 1. PreferredWidth uses the same
    // test and must keep doing so, or it would ask for room that LayOut gives to no label.
    if (place.right() + 1 < templateWidth_ - kPanelStretchMargin) continue;
    QRect moved = place;
    if (child == FindControl(kPanelProfileButton)) {
      // The button moves to the right but never left of its template place when the panel is
      // narrower.
      moved.translate(std::max(extra, 0), 0);
    } else {
      moved.setWidth(std::max(place.width() + extra, place.width() / 2));
    }
    child->setGeometry(moved);
  }
}

// Finds the label that lacks the most room and adds that shortage to the template width. A label
// 100 wide whose text needs 150 asks for 54 more, 4 of them spare. Labels that wrap are passed
// over, as they can fold their text instead. Without a window the result is 0.
int CPhonePanel::PreferredWidth() const {
  if (widget() == nullptr) return 0;
  int extra = 0;
  for (const auto& [child, place] : templateGeometry_) {
    auto* label = qobject_cast<QLabel*>(child);
    if (label == nullptr || place.right() + 1 < templateWidth_ - kPanelStretchMargin) continue;
    if (label->wordWrap()) continue;
    const int needed = QFontMetrics(label->font()).horizontalAdvance(label->text());
    extra = std::max(extra, needed + 4 - place.width());
  }
  // The limit is raised to the template width if that is larger, so the result cannot fall below
  // the template.
  return std::min(templateWidth_ + extra, std::max(kPanelMaxWidth, templateWidth_));
}

int CPhonePanel::PreferredHeight() const {
  int bottom = 0;
  for (const auto& [child, place] : templateGeometry_) {
    // isHidden() tells whether the control was hidden itself, so the answer is also right while
    // the panel is not yet on screen. Template places serve here because LayOut changes no
    // vertical position.
    if (!child->isHidden()) bottom = std::max(bottom, place.bottom() + 1);
  }
  return bottom + kPanelBottomMargin;
}

// The indicators choose by state, the other icons by their row in kPanelFields. The SIM button has
// no entry and yields -1, since DrawButton paints it from its own bitmap.
int CPhonePanel::ButtonImage(int id) const {
  if (id == kPanelBatteryIcon) return phonepanel::BatteryImage(battery_);
  if (id == kPanelSignalIcon) return phonepanel::SignalImage(signal_);
  if (id == kPanelConnectionIcon) return phonepanel::ConnectionImage(m_connected, m_phoneDataValid);
  for (const PanelField& field : kPanelFields) {
    if (field.icon != id) continue;
    if (field.iconFollowsText && texts_.at(field.text).empty()) return -1;
    return field.image;
  }
  return -1;
}

void CPhonePanel::DrawButton(int id, plat::ui::DeviceContext& dc, const plat::ui::Rect& rect) {
  // The filter replaces the button's painting, so the background has to be filled here, even when
  // no picture follows.
  dc.FillSolidRect(rect, plat::ui::GetSysColor(plat::ui::COLOR_BTNFACE));
  if (id == kPanelSimButton) {
    if (sim_.isNull()) return;
    QImage picture = sim_.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < picture.height(); ++y) {
      auto* row = reinterpret_cast<QRgb*>(picture.scanLine(y));
      for (int x = 0; x < picture.width(); ++x) {
        // The mask ignores alpha and compares the colour alone; magenta becomes 0, which is fully
        // transparent in ARGB32. The change is made in the copy, so sim_ keeps its pixels.
        if ((row[x] & 0x00FFFFFF) == 0x00FF00FF) row[x] = 0;
      }
    }
    dc.DrawImage(rect.left + (rect.Width() - picture.width()) / 2, rect.top + (rect.Height() - picture.height()) / 2,
                 picture);
    return;
  }
  const int image = ButtonImage(id);
  if (image < 0) return;
  (void)images_.Draw(dc, image, plat::ui::Point{(rect.Width() - 16) / 2, (rect.Height() - 16) / 2},
                     plat::ui::ILD_TRANSPARENT);
}

// Returns whether the value differed, which SetDeviceInfo uses to decide if the phone picture must
// be selected again.
bool CPhonePanel::SetText(int id, std::string value) {
  std::string& held = texts_[id];
  if (held == value) return false;
  held = std::move(value);
  Show(id);
  return true;
}

void CPhonePanel::Show(int id) {
  if (widget() == nullptr || FindControl(id) == nullptr) return;
  SetDlgItemText(id, texts_[id]);
  for (const PanelField& field : kPanelFields) {
    if (field.text != id || field.icon < 0) continue;
    if (field.iconFollowsText) GetDlgItem(field.icon)->ShowWindow(texts_[id].empty() ? plat::ui::SW_HIDE : plat::ui::SW_SHOW);
    // The picture is chosen while painting, so a repaint is what brings the icon in line with the
    // new text.
    GetDlgItem(field.icon)->Invalidate();
  }
}

void CPhonePanel::ShowAll() {
  for (const PanelField& field : kPanelFields) Show(field.text);
  if (auto* group = qobject_cast<QGroupBox*>(FindControl(kPanelProfileGroup))) group->setTitle(QString::fromStdString(title_));
}

void CPhonePanel::SetProfileInfo(Text title, Text phoneName, Text simName, Text information) {
  if (title && *title != title_) {
    title_ = std::string(*title);
    if (widget() != nullptr) {
      SetWindowText(title_);
      if (auto* group = qobject_cast<QGroupBox*>(FindControl(kPanelProfileGroup))) {
        group->setTitle(QString::fromStdString(title_));
      }
    }
  }
  if (phoneName) (void)SetText(1111, PanelOrUnknown(*phoneName));
  if (simName) (void)SetText(1112, PanelOrUnknown(*simName));
  // An empty information text stays empty, while the two names fall back to the placeholder.
  if (information) (void)SetText(1114, std::string(*information));
}

void CPhonePanel::SetDeviceInfo(Text device, Text manufacturer, Text model, Text version, Text operatorName,
                                Text phoneSerial, Text simSerial) {
  bool pictureChanged = false;
  // SetText stands to the left of || on purpose: the other way round, an earlier change would
  // short-circuit the call and the text would not be stored.
  if (device) pictureChanged = SetText(1121, PanelOrUnknown(*device)) || pictureChanged;
  if (manufacturer) {
    pictureChanged = SetText(1108, PanelOrUnknown(*manufacturer)) || pictureChanged;
    // Keeps the text as given, so that the picture is selected by the real name and not by the
    // "<Unknown>" shown for an empty one.
    pictureMaker_ = std::string(*manufacturer);
  }
  if (model) {
    pictureChanged = SetText(1109, PanelOrUnknown(*model)) || pictureChanged;
    pictureModel_ = std::string(*model);
  }
  if (version) (void)SetText(1122, PanelOrUnknown(*version));
  if (operatorName) (void)SetText(1119, PanelOrUnknown(*operatorName));
  if (phoneSerial) (void)SetText(1110, PanelOrUnknown(*phoneSerial));
  if (simSerial) (void)SetText(1113, PanelOrUnknown(*simSerial));
  if (pictureChanged) picture_->Select(pictureMaker_, pictureModel_);
}

void CPhonePanel::SetContactCounts(int simUsed, int simTotal, int phoneUsed, int phoneTotal) {
  (void)SetText(1115, phonepanel::PairCounter(simUsed, simTotal, false));
  (void)SetText(1117, phonepanel::PairCounter(phoneUsed, phoneTotal, true));
}

void CPhonePanel::SetMessageCounts(int simUsed, int simTotal, int phoneUsed, int phoneTotal) {
  (void)SetText(1116, phonepanel::PairCounter(simUsed, simTotal, false));
  (void)SetText(1118, phonepanel::PairCounter(phoneUsed, phoneTotal, false));
}

void CPhonePanel::SetVCardContactCount(int used, int total) { (void)SetText(1123, phonepanel::SingleCounter(used, total)); }
void CPhonePanel::SetEventCount(int used, int total) { (void)SetText(1124, phonepanel::SingleCounter(used, total)); }
void CPhonePanel::SetTaskCount(int used, int total) { (void)SetText(1125, phonepanel::SingleCounter(used, total)); }

void CPhonePanel::UpdateStatus(const GSMInfoSnapshot& snapshot, bool phoneDataValid) {
  // Kept in named strings because the Text arguments are only views and must stay valid through
  // the call to SetDeviceInfo.
  const std::string maker = WithoutQuotes(snapshot.manufacturer);
  const std::string model = WithoutQuotes(snapshot.model);
  // A reading without the identity leaves the one the profile gave.
  const auto given = [](const std::string& text) { return text.empty() ? Text() : Text(text); };
  // The operator is passed even when empty and then shows as "<Unknown>"; an empty maker or model
  // becomes nullopt and changes nothing.
  SetDeviceInfo(std::nullopt, given(maker), given(model), std::nullopt, snapshot.operatorName, std::nullopt,
                std::nullopt);
  ShowLevels(snapshot.battery, snapshot.signal, phoneDataValid);
}

void CPhonePanel::ShowLevels(int battery, int signal, bool phoneDataValid) {
  // Limited before the comparison below, so a signal of 7 counts as 5 and does not cause a redraw
  // when 5 is already shown.
  signal = signal >= 0 ? std::min(signal, 5) : -1;
  battery = battery >= 0 ? std::min(battery, 100) : -1;
  // m_connected is not compared here, so a change of that flag needs a call to RedrawIndicators to
  // become visible.
  if (signal == signal_ && battery == battery_ && phoneDataValid == m_phoneDataValid) return;
  signal_ = signal;
  battery_ = battery;
  m_phoneDataValid = phoneDataValid;
  (void)SetText(kPanelBatteryText, battery >= 0 ? plat::Format("%d%%", battery) : std::string());
  RedrawIndicators();
}

void CPhonePanel::ForgetPhoneStatus() {
  battery_ = -1;
  signal_ = -1;
  (void)SetText(kPanelBatteryText, std::string());
  (void)SetText(1119, kPanelUnknown);
  // Negative counts make PairCounter return an empty text, which also hides the icons that follow
  // it.
  SetMessageCounts(-1, -1, -1, -1);
  RedrawIndicators();
}

void CPhonePanel::RedrawIndicators() {
  if (widget() == nullptr) return;
  ShowAll();
  // ShowAll repaints the icons listed in kPanelFields; these three are not among them and are
  // invalidated separately.
  for (const int id : {kPanelBatteryIcon, kPanelSignalIcon, kPanelConnectionIcon}) GetDlgItem(id)->Invalidate();
}

}  // namespace dravinsel
