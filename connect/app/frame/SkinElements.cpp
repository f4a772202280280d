/*
 * Turns the elements of a skin into flat push buttons on a parent window, whose clicks go back to
 * it as commands under the element's id. The base constructor looks up the rectangle in the skin
 * and makes a first button; the derived kinds then parse their parameter string and call Create,
 * which replaces that button with one in the style the parse chose. Parsing therefore has to come
 * before Create. Launch elements also expand names between percent signs, from the environment or
 * the install key, into a program path.
 */
#include "connect/app/frame/SkinElements.h"

#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QPushButton>
#include <QWidget>
#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdlib>
#include <filesystem>

#include "connect/app/application/CompanionPrograms.h"
#include "connect/app/application/NUVGPRSApp.h"
#include "platform/files/DesktopApplications.h"
#include "platform/registry/RegKey.h"
#include "platform/ui/Window.h"

namespace nuvgprs {
namespace {

constexpr std::size_t kMaxValueChars = 260;
constexpr int kSmallIcon = 16;
constexpr int kLargeIcon = 32;

std::string Upper(std::string_view text) {
  std::string upper(text);
  // toupper is undefined for negative values, so a byte above 127 must pass through unsigned char
  // first.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return upper;
}

// Qt's alignment of a button text style.
int QtAlignment(std::uint32_t style) {
  int flags = 0;
  // kCenter doubles as the mask for the horizontal bits, so a style that is neither exactly left
  // nor exactly right ends up centred; kVCenter does the same for the vertical ones.
  switch (style & skinstyle::kCenter) {
    case skinstyle::kLeft: flags |= Qt::AlignLeft; break;
    case skinstyle::kRight: flags |= Qt::AlignRight; break;
    default: flags |= Qt::AlignHCenter; break;
  }
  switch (style & skinstyle::kVCenter) {
    case skinstyle::kTop: flags |= Qt::AlignTop; break;
    case skinstyle::kBottom: flags |= Qt::AlignBottom; break;
    default: flags |= Qt::AlignVCenter; break;
  }
  return flags;
}

// Runs of backslashes become one, but for a pair at the very start (a
// network path).
std::string ReduceDoubledBackslashes(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  // The leading pair is copied as it stands and the rest of its run skipped, so three or more
  // backslashes at the start also become two.
  if (text.rfind("\\\\", 0) == 0) {
    out = "\\\\";
    i = 2;
    while (i < text.size() && text[i] == '\\') ++i;
  }
  for (; i < text.size(); ++i) {
    if (text[i] == '\\' && !out.empty() && out.back() == '\\') continue;
    out += text[i];
  }
  return out;
}

}  // namespace

// Splits at semicolons and keeps empty tokens between them: "3;;TEXT" gives "3", "" and "TEXT". A
// semicolon at the very end adds no empty token, and an empty parameter gives no tokens.
std::vector<std::string> SplitSkinTokens(std::string_view parameter) {
  std::vector<std::string> tokens;
  std::size_t start = 0;
  while (start < parameter.size()) {
    const std::size_t end = parameter.find(';', start);
    if (end == std::string_view::npos) {
      tokens.emplace_back(parameter.substr(start));
      break;
    }
    tokens.emplace_back(parameter.substr(start, end - start));
    start = end + 1;
  }
  return tokens;
}

LaunchPathNames LaunchPathNames::FromSystem() {
  LaunchPathNames names;
  names.environment = [](const std::string& name) -> std::optional<std::string> {
    const char* value = std::getenv(name.c_str());
    if (value == nullptr) return std::nullopt;
    return std::string(value);
  };
  // Without the key, or without one of its values, the matching name keeps its default; the
  // environment lookup works either way.
  const plat::RegKey install = plat::RegKey::Open(plat::HKeyLocalMachine, CNUVGPRSApp::kSuiteInstallKey);
  if (install) {
    std::string value;
    if (install.QueryString("Path", &value) == plat::err::Success) names.dravinsel = value;
    if (install.QueryString("CommonPath", &value) == plat::err::Success) names.nuv = value;
  }
  return names;
}

std::string ExpandLaunchPath(std::string_view parameter, const LaunchPathNames& names) {
  std::string out;
  bool replaced = false;
  std::size_t at = 0;
  while (at < parameter.size()) {
    const std::size_t open = parameter.find('%', at);
    const std::size_t close = open == std::string_view::npos ? open : parameter.find('%', open + 1);
    if (close == std::string_view::npos) {
      out.append(parameter.substr(at));
      break;
    }
    out.append(parameter.substr(at, open - at));
    const std::string name(parameter.substr(open + 1, close - open - 1));
    // The environment is asked first, so a variable of the same name wins over the path from the
    // install key.
    std::optional<std::string> value = names.environment ? names.environment(name) : std::nullopt;
    if (!value && name == "DRAVINSEL") value = names.dravinsel;
    if (!value && name == "NUV") value = names.nuv;
    if (value) {
      // The limit holds for each value by itself, counted in bytes; the finished path may be
      // longer.
      if (value->size() > kMaxValueChars) value->resize(kMaxValueChars);
      out += *value;
      replaced = true;
    } else {
      // A name nothing knows stays as written.
      out.append(parameter.substr(open, close - open + 1));
    }
    at = close + 1;
  }
  return replaced ? ReduceDoubledBackslashes(out) : out;
}

// ---- CSkinElement -------------------------------------------------------------

CSkinElement::CSkinElement(int id, plat::ui::Window* parent, int kind) : kind_(kind), id_(id) {
  const plat::SkinObject object = plat::SkinFindObject(std::string(kWelcomeSkin) + "/" + std::to_string(id));
  plat::ui::Rect r;
  bool set = false;
  // When the skin gives no rectangle, rect_ keeps its initial value and the button is placed by
  // that.
  if (plat::SkinObjectRect(object, r, set) != 0 && set) rect_ = r;
  MakeButton(parent, id, skinstyle::kTabStop);
}

CSkinElement::CSkinElement(int id, plat::ui::Window* parent, std::string_view /*parameter*/)
    : CSkinElement(id, parent, kKindElement) {}

CSkinElement::~CSkinElement() {
  (void)wrapper_.Detach();
  delete button_.data();
}

// Replaces any earlier button, so text, icon and the enabled or hidden state set on it are lost
// and must be set again; rect_ stays, which puts the new one in the same place. The wrapper is
// detached before the delete so that it does not hold a destroyed widget. Without a parent widget
// the element has no button, and calls such as Enable or SetText do nothing.
void CSkinElement::MakeButton(plat::ui::Window* parent, int id, std::uint32_t styles) {
  (void)wrapper_.Detach();
  delete button_.data();
  button_ = nullptr;
  styles_ = styles;
  QWidget* host = parent != nullptr ? parent->widget() : nullptr;
  if (host == nullptr) return;
  auto* button = new QPushButton(host);
  button->setProperty(plat::ui::kControlIdProperty, id);
  button->setObjectName(QString::number(id));
  button->setGeometry(rect_.left, rect_.top, rect_.Width(), rect_.Height());
  button->setFocusPolicy((styles & skinstyle::kTabStop) != 0 ? Qt::TabFocus : Qt::NoFocus);
  button->setFlat(true);
  const auto command = static_cast<unsigned>(id);
  // The parent is captured as a plain pointer and must outlive the button. The button as context
  // object ends the connection with it.
  QObject::connect(button, &QPushButton::clicked, button, [parent, command] { parent->ReportCommand(command, 0); });
  button_ = button;
  wrapper_.Attach(button);
  // Qt keeps a child added to an already visible window hidden until it is shown explicitly.
  button->setVisible(true);
}

void CSkinElement::Create(plat::ui::Window* parent, int id) { MakeButton(parent, id, skinstyle::kTabStop); }

void CSkinElement::Enable() {
  if (button_) button_->setEnabled(true);
}
void CSkinElement::Disable() {
  if (button_) button_->setEnabled(false);
}
void CSkinElement::Show() {
  if (button_) button_->setVisible(true);
}
void CSkinElement::Hide() {
  if (button_) button_->setVisible(false);
}
void CSkinElement::SetText(std::string_view text) {
  if (button_) button_->setText(QString::fromUtf8(text.data(), static_cast<int>(text.size())));
}
void CSkinElement::Redraw() {
  if (button_) button_->update();
}
// isHidden looks at the button's own flag, so an element on a hidden window still counts as shown.
// IsEnabled differs: Qt reports a button as disabled when its parent is.
bool CSkinElement::IsShown() const { return button_ && !button_->isHidden(); }
bool CSkinElement::IsEnabled() const { return button_ && button_->isEnabled(); }
std::string CSkinElement::Text() const { return button_ ? button_->text().toStdString() : std::string(); }

// ---- shortcut slot ---------------------------------------------------------------

CSkinSlotElement::CSkinSlotElement(int id, plat::ui::Window* parent, std::string_view parameter)
    : CSkinElement(id, parent, kKindElement) {
  ParseSpec(parameter);
  Create(parent, id);
}

// The first token is the slot number, the others are words in either case, where a later one
// overrides an earlier one and unknown ones are ignored. "3;left;text" gives slot 3, text content,
// left and vertically centred. An empty parameter changes nothing.
void CSkinSlotElement::ParseSpec(std::string_view parameter) {
  const std::vector<std::string> tokens = SplitSkinTokens(parameter);
  if (tokens.empty()) return;
  int number = 0;
  const std::string& first = tokens.front();
  const auto [end, ec] = std::from_chars(first.data(), first.data() + first.size(), number);
  // Leading digits are enough, so "12a" gives 12; no number at the start, or one too large for
  // int, gives 0.
  slot = ec == std::errc() ? number : 0;
  (void)end;
  std::uint32_t horizontal = skinstyle::kCenter;
  // A text set left or right without a vertical word stays centred
  // vertically.
  std::uint32_t vertical = skinstyle::kVCenter;
  for (std::size_t i = 1; i < tokens.size(); ++i) {
    const std::string word = Upper(tokens[i]);
    if (word == "LEFT") horizontal = skinstyle::kLeft;
    else if (word == "CENTER") horizontal = skinstyle::kCenter;
    else if (word == "RIGHT") horizontal = skinstyle::kRight;
    else if (word == "TOP") vertical = skinstyle::kTop;
    else if (word == "MIDDLE") vertical = skinstyle::kVCenter;
    else if (word == "BOTTOM") vertical = skinstyle::kBottom;
    else if (word == "TEXT") content = Content::Text;
    else if (word == "ICON" || word == "SICON") content = Content::SmallIcon;
    else if (word == "BICON") content = Content::LargeIcon;
  }
  alignment = horizontal | vertical;
}

void CSkinSlotElement::Create(plat::ui::Window* parent, int id) {
  const bool text = content == Content::Text;
  MakeButton(parent, id, text ? alignment : skinstyle::kIcon);
  if (QPushButton* b = button()) {
    if (text) {
      // QPushButton has no setting for text alignment, so the Qt flags travel as a property of the
      // button.
      b->setProperty(plat::kSkinTextAlignProperty, QtAlignment(alignment));
    } else {
      const int side = content == Content::LargeIcon ? kLargeIcon : kSmallIcon;
      b->setIconSize(QSize(side, side));
    }
  }
}

// The image belongs to the current button, so it has to be set again after Create.
void CSkinSlotElement::SetImage(const QImage& image) {
  if (QPushButton* b = button()) b->setIcon(QIcon(QPixmap::fromImage(image)));
}

// ---- launch element -----------------------------------------------------------------

CSkinLaunchElement::CSkinLaunchElement(int id, plat::ui::Window* parent, std::string_view parameter,
                                       const LaunchPathNames& names)
    : CSkinElement(id, parent, kKindElement) {
  ParseWith(parameter, names);
  Create(parent, id);
}

void CSkinLaunchElement::ParseSpec(std::string_view parameter) { ParseWith(parameter, LaunchPathNames::FromSystem()); }

void CSkinLaunchElement::ParseWith(std::string_view parameter, const LaunchPathNames& names) {
  // Cleared first, so that a parameter which names no usable program leaves the target empty
  // instead of keeping the previous one.
  shortcutType = 0;
  target.clear();
  // The word may stand anywhere in the parameter, in exactly this case. The target is then the
  // word itself, not a path, and the type comes from the companion table; for an ordinary program
  // the type stays 0.
  if (parameter.find(kMultimediaWord) != std::string_view::npos) {
    shortcutType = kCompanionPrograms[kExplorerViewRow].shortcutType;
    target = kMultimediaWord;
    return;
  }
  std::string path = ExpandLaunchPath(parameter, names);
  // The skins name programs the Windows way; here a backslash is a folder
  // separator too. A path with a double quote could not be handed on as one
  // program, so it names none.
  std::replace(path.begin(), path.end(), '\\', '/');
  if (path.empty() || path.find('"') != std::string::npos) return;
  std::error_code ec;
  // The error code overload makes a missing or unreadable path a plain "no" instead of an
  // exception. The regular file test is needed as well, since folders can carry execute
  // permission.
  if (std::filesystem::is_regular_file(path, ec) && plat::IsExecutableFile(path)) target = path;
}

void CSkinLaunchElement::Create(plat::ui::Window* parent, int id) { MakeButton(parent, id, skinstyle::kIcon); }

// ---- indicator -------------------------------------------------------------------------

CSkinIndicator::CSkinIndicator(int id, plat::ui::Window* parent, std::string_view parameter)
    : CSkinElement(id, parent, kKindIndicator) {
  ParseSpec(parameter);
  Create(parent, id);
}

void CSkinIndicator::ParseSpec(std::string_view parameter) {
  struct Word {
    const char* text;
    int type;
  };
  static constexpr Word kWords[] = {{"GSM", kGsm},   {"GPRS", kGprs}, {"CDMA", kCdma},
                                    {"UMTS", kUmts}, {"EDGE", kEdge}, {"WIFI", kWiFi}};
  // Each token starts again from kNoType, so the last one decides: "GPRS;EDGE" gives kEdge. Within
  // a token a word matches anywhere, and the first match in table order wins.
  for (const std::string& token : SplitSkinTokens(parameter)) {
    const std::string upper = Upper(token);
    networkType = kNoType;
    for (const Word& w : kWords) {
      if (upper.find(w.text) != std::string::npos) {
        networkType = w.type;
        break;
      }
    }
  }
}

// Shows a level, works nothing: not a Tab stop.
void CSkinIndicator::Create(plat::ui::Window* parent, int id) { MakeButton(parent, id, 0); }

void CSkinIndicator::SetLevel(int percent) {
  // Kept as given, without a range check, and also when the skin call fails, since its result is
  // ignored.
  level = percent;
  (void)plat::SkinSetLevel(&buttonWindow(), 0, percent);
}

}  // namespace nuvgprs
