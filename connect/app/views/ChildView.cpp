/*
 * Shows connection profiles and shortcuts as icons in a list, together with fixed rows for
 * creating new ones. RefreshList rebuilds everything: it reloads the picture table, collects the
 * rows, sorts them and stores on each item a packed data number and a picture index. Later calls
 * decode that number to get back to the application's profile or shortcut, so the rows must be
 * rebuilt when those lists change order. Connection and default changes only repaint matching
 * rows, while double clicks and the context menu go to the parent window. Shortcut pictures come
 * from following a command line to its program, document handler or browser.
 */
#include "connect/app/views/ChildView.h"

#include <QContextMenuEvent>
#include <QIcon>
#include <QListWidget>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <algorithm>
#include <filesystem>
#include <system_error>

#include "connect/app/application/AppTexts.h"
#include "connect/app/application/NUVGPRSApp.h"
#include "connect/app/edition/EditionTexts.h"
#include "connect/app/records/ProfileRecord.h"
#include "connect/app/tracelog/LogClient.h"
#include "platform/core/Errors.h"
#include "platform/files/DesktopApplications.h"
#include "platform/text/Format.h"
#include "platform/ui/Menu.h"
#include "platform/ui/ResourceImages.h"

namespace nuvgprs {
namespace {

constexpr int kItemDataRole = Qt::UserRole;
// Index into images_, kept beside the icon because a QIcon cannot be traced back to its table
// entry.
constexpr int kItemImageRole = Qt::UserRole + 1;
// An association leads to a program at most this many times (a loop of
// documents naming each other as their program ends here).
constexpr int kMaxTargetIconHops = 2;

std::string ViewText(std::uint32_t id) { return LoadAppText(id); }

std::string UpperAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

// Keeps the proportions, so with small set a 64x32 image becomes 16x8. A null image gives a null
// pixmap.
QPixmap ScaledIcon(const QImage& image, bool small) {
  if (image.isNull()) return {};
  const int size = small ? 16 : CChildView::kIconSize;
  return QPixmap::fromImage(image.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

// The picture of an icon file (a theme's PNG, SVG or XPM); null when it
// cannot be read.
QPixmap IconFilePicture(const std::filesystem::path& file, bool small) {
  const int size = small ? 16 : CChildView::kIconSize;
  QIcon icon(QString::fromStdString(file.string()));
  if (icon.isNull()) return {};
  return icon.pixmap(size, size);
}

// The desktop's program for a file, as the shell's FindExecutable answers:
// its MIME type's default application's program.
std::optional<std::filesystem::path> ProgramForDocument(const std::filesystem::path& file) {
  const std::string type = plat::MimeTypeOfFileName(file.filename().string());
  if (type.empty()) return std::nullopt;
  const std::string id = plat::DefaultApplicationFor(type);
  const auto entry = plat::FindDesktopEntry(id);
  if (!entry) return std::nullopt;
  const std::vector<std::string> words = plat::SplitDesktopExec(entry->exec);
  if (words.empty()) return std::nullopt;
  // Just the first word of the entry's command names the program; its arguments and placeholders
  // play no part in finding an icon.
  return plat::FindProgramOnPath(words.front());
}

// The picture the desktop shows for an existing file: an executable's
// desktop entry icon, a document's MIME type icon.
QPixmap ShellIcon(const std::filesystem::path& file, bool small) {
  if (plat::IsExecutableFile(file)) {
    if (auto entry = plat::FindDesktopEntryForProgram(file)) {
      if (auto path = plat::FindIconFile(entry->icon, small ? 16 : CChildView::kIconSize)) {
        return IconFilePicture(*path, small);
      }
    }
    // An executable without a usable desktop entry icon ends here and does not fall back to its
    // MIME type. TargetIcon then answers 0 for it.
    return {};
  }
  std::string type = plat::MimeTypeOfFileName(file.filename().string());
  if (type.empty()) return {};
  // Icon themes name MIME icons with a dash, so text/html is looked up as text-html.
  std::replace(type.begin(), type.end(), '/', '-');
  if (auto path = plat::FindIconFile(type, small ? 16 : CChildView::kIconSize)) return IconFilePicture(*path, small);
  return {};
}

// Returns 1 with a picture (stored if icon is not null), 0 when the target exists but has no
// picture, and -1 when it cannot be found or the line cannot be split. hops counts the
// associations followed so far: a link starts at 0, its browser is examined at 1, and a handler
// for that file at 2, where no further step is taken.
int TargetIcon(std::string_view commandLine, QPixmap* icon, bool small, int hops) {
  std::string program;
  std::string arguments;
  if (!CChildView::SplitCommandLine(commandLine, program, arguments)) return -1;
  const bool link = CChildView::IsInternetLink(program);
  const std::optional<std::filesystem::path> found = plat::FindProgramOnPath(program);
  // The error_code overloads below answer false on a file system error instead of throwing, so
  // such a target counts as not found.
  std::error_code ec;
  // A folder is there and opens (the shortcut's run hands it to the desktop),
  // so it is never "cannot be found"; the desktop's folder picture is the
  // icon theme's, which the lookup below does not read.
  if (found && std::filesystem::is_directory(*found, ec)) return 0;
  const bool exists = found && std::filesystem::is_regular_file(*found, ec);
  if (exists) {
    QPixmap picture = ShellIcon(*found, small);
    if (!picture.isNull()) {
      if (icon != nullptr) *icon = picture;
      return 1;
    }
    if (!plat::IsExecutableFile(*found) && hops < kMaxTargetIconHops) {
      if (auto handler = ProgramForDocument(*found)) {
        // The quotes keep a path with blanks in one piece when the next round splits the line
        // again.
        return TargetIcon("\"" + handler->string() + "\"", icon, small, hops + 1);
      }
    }
    return 0;
  }
  // Links are tried after the file lookup, so an existing file whose name looks like a link is
  // treated as a file.
  if (!link) return -1;
  std::string browser;
  if (hops < kMaxTargetIconHops && CChildView::GetDefaultExplorerPath(browser)) {
    return TargetIcon(browser, icon, small, hops + 1);
  }
  return -1;
}

}  // namespace

// The order matters: LoadFixedImages puts these at the front of images_, so a position here is the
// picture index that GetImage takes. Moving an entry changes the picture behind its kImage
// constant.
const std::uint32_t CChildView::kImageResources[kFixedImages] = {184, 138, 135, 183, 229, 145, 137,
                                                                  182, 194, 195, 230, 196, 231, 232};

// The list widget: a keyboard menu request comes as (-1, -1).
class CChildView::ListWidget : public QListWidget {
 public:
  explicit ListWidget(CChildView& view, QWidget* parent) : QListWidget(parent), view_(view) {}

  // Where the item's icon is drawn, in the viewport's coordinates.
  [[nodiscard]] QRect IconRect(QListWidgetItem* item) const {
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    option.rect = visualItemRect(item);
    option.index = indexFromItem(item);
    // The style lays out the icon only if told that the item has one, and the text flag makes it
    // leave room for the caption as in the drawn item.
    option.features |= QStyleOptionViewItem::HasDecoration | QStyleOptionViewItem::HasDisplay;
    option.icon = item->icon();
    option.text = item->text();
    return style()->subElementRect(QStyle::SE_ItemViewItemDecoration, &option, this);
  }

 protected:
  void contextMenuEvent(QContextMenuEvent* event) override {
    if (event->reason() == QContextMenuEvent::Keyboard) {
      view_.OnContextMenu(plat::ui::Point{-1, -1});
    } else {
      view_.OnContextMenu(plat::ui::Point{event->globalPos().x(), event->globalPos().y()});
    }
    // Keeps the event from travelling on to the parent widget, which could otherwise answer the
    // same request again.
    event->accept();
  }

 private:
  CChildView& view_;
};

// The view keeps a reference to app, which must outlive it. host may be null; status texts are
// then dropped.
CChildView::CChildView(CNUVGPRSApp& app, IChildViewHost* host) : app_(app), host_(host) { RegisterConnectionMenus(); }

CChildView::~CChildView() = default;

bool CChildView::Create(QWidget* parent, int id) {
  // A second call while the window exists is refused, as is a null parent.
  if (parent == nullptr || IsWindow()) return false;
  auto* list = new ListWidget(*this, parent);
  list->setObjectName("connectionsList");
  list->setViewMode(QListView::IconMode);
  list->setResizeMode(QListView::Adjust);
  list->setMovement(QListView::Static);
  list->setWrapping(true);
  list->setWordWrap(true);
  list->setSelectionMode(QAbstractItemView::SingleSelection);
  list->setIconSize(QSize(kIconSize, kIconSize));
  list->setGridSize(QSize(110, 80));
  list->setTextElideMode(Qt::ElideNone);
  list->setFrameShape(QFrame::StyledPanel);
  list->setFrameShadow(QFrame::Sunken);
  list->setGeometry(0, 0, 50, 50);
  list->setProperty(plat::ui::kControlIdProperty, id);
  Attach(list);
  // With the list as context object, Qt drops the connection when the list is destroyed, so the
  // captured list pointer is not used after that.
  QObject::connect(list, &QListWidget::itemDoubleClicked, list,
                   [this, list](QListWidgetItem* item) { OnDoubleClick(list->row(item)); });
  images_.clear();
  return true;
}

// Null until Create has attached a list, which is why the callers test it before use.
QListWidget* CChildView::list() const { return qobject_cast<QListWidget*>(widget()); }

void CChildView::LoadFixedImages() {
  images_.clear();
  for (std::uint32_t resource : kImageResources) {
    images_.push_back(ScaledIcon(plat::ui::LoadIconResource(resource), false));
  }
}

// Returns the new picture's index. After LoadFixedImages the first one appended gets kFixedImages,
// and the numbers hold until the table is next cleared.
int CChildView::AppendImage(const QPixmap& picture) {
  images_.push_back(picture);
  return static_cast<int>(images_.size()) - 1;
}

QPixmap CChildView::GetImage(int image) const {
  if (image < 0 || image >= static_cast<int>(images_.size())) return {};
  return images_[static_cast<std::size_t>(image)];
}

int CChildView::DefaultConnection() const { return app_.Settings().defaultConn; }

// A live connection outranks the kind, so connected profiles of all kinds share two pictures.
// Kinds other than 0, 2 and 3 get the circuit data picture.
int CChildView::ProfileImage(std::uint32_t kind, bool isDefault, bool connected) {
  if (connected) return isDefault ? kImageConnectedDefault : kImageConnected;
  switch (kind) {
    case 0: return isDefault ? kImageDefaultPacketData : kImagePacketData;
    case 2: return isDefault ? kImageDefaultCdma : kImageCdma;
    case 3: return isDefault ? kImageDefaultWireless : kImageWireless;
    default: return isDefault ? kImageDefaultCircuitData : kImageCircuitData;
  }
}

// Rebuilds list and picture table together, since the indices stored on old items mean nothing
// once images_ is cleared. displayMode_ 1 leaves out the shortcut side, 2 leaves out the profile
// side, and other values show both. The selection is lost with the old items.
void CChildView::RefreshList() {
  QListWidget* view = list();
  if (view == nullptr) return;
  view->setUpdatesEnabled(false);
  view->clear();
  LoadFixedImages();
  struct Row {
    std::string text;
    std::int32_t data;
    int image;
  };
  std::vector<Row> rows;
  if (displayMode_ != 2) rows.push_back({ViewText(viewtext::kNewConnection), kNewConnectionData, kImageNewConnection});
  if (displayMode_ != 1) rows.push_back({ViewText(viewtext::kNewShortcut), kNewShortcutData, kImageNewShortcut});
  if (displayMode_ != 2) {
    const int defaultConn = DefaultConnection();
    for (int i = 0; i < app_.GetProfileCount(); ++i) {
      const CONNPROFILE& profile = app_.GetProfile(i);
      // The low four bits hold the kind (0 profile, 1 shortcut) and the rest the index. Shortcut 3
      // is stored as 3 * 16 + 1 = 49; 49 & 0xF gives 1 and 49 >> 4 gives 3.
      rows.push_back({std::string(ProfileText(profile.szName)), i * 16, ProfileImage(profile.dwType, i == defaultConn, false)});
    }
  }
  if (displayMode_ != 1) {
    const std::vector<SHORTCUTINFO>& shortcuts = app_.ShortCuts();
    for (std::size_t j = 0; j < shortcuts.size(); ++j) {
      const SHORTCUTINFO& shortcut = shortcuts[j];
      std::string command(ProfileText(shortcut.szTarget));
      if (shortcut.dwType == 1) {
        // For types 1 and 2 the desktop's browser or mail program replaces the stored target. If
        // there is none, the cleared command makes GetTargetIcon return -1, and the row keeps the
        // "program missing" picture.
        if (!GetDefaultExplorerPath(command)) command.clear();
      } else if (shortcut.dwType == 2) {
        if (!GetDefaultMailCommand(command, app_.GetLog())) command.clear();
      }
      int image = kImageProgramMissing;
      // A positive icon number wins over the target's own picture, and the target is then not
      // examined at all. Only its low 16 bits select the resource.
      if (shortcut.nIconId > 0) {
        const QImage picture = plat::ui::LoadIconResource(static_cast<std::uint32_t>(shortcut.nIconId) & 0xFFFFu);
        if (!picture.isNull()) image = AppendImage(ScaledIcon(picture, false));
      } else {
        QPixmap picture;
        const int found = GetTargetIcon(command, &picture, false);
        if (found == 1) image = AppendImage(picture);
        else if (found == 0) image = kImageNoIcon;
      }
      rows.push_back({std::string(ProfileText(shortcut.szName)), static_cast<std::int32_t>(j) * 16 + 1, image});
    }
  }
  // A stable sort leaves entries that compare equal in the order of the application's lists.
  std::stable_sort(rows.begin(), rows.end(), [this](const Row& a, const Row& b) { return CompareItems(a.data, b.data) < 0; });
  for (const Row& row : rows) {
    auto* item = new QListWidgetItem(QIcon(GetImage(row.image)), QString::fromStdString(row.text));
    item->setData(kItemDataRole, row.data);
    item->setData(kItemImageRole, row.image);
    view->addItem(item);
  }
  view->setUpdatesEnabled(true);
  // The new rows carry plain names and unconnected pictures, so the mark of a live connection has
  // to be put back.
  if (!connectedName_.empty()) SetConnected(std::string(connectedName_), true);
}

// Puts the new-connection row first, then the new-shortcut row, shortcuts and profiles. For
// example 33 (shortcut 2) against 16 (profile 1) gives -1. The fixed rows must be tested first, as
// their numbers are not packed from kind and index. Within one kind, an index outside the
// application's list compares as equal.
int CChildView::CompareItems(std::int32_t a, std::int32_t b) {
  if (a == kNewConnectionData) return -1;
  if (b == kNewConnectionData) return 1;
  if (a == kNewShortcutData) return -1;
  if (b == kNewShortcutData) return 1;
  const int kindA = a & 0xF;
  const int kindB = b & 0xF;
  const int indexA = a >> 4;
  const int indexB = b >> 4;
  if (kindA == 1 && kindB == 1) {
    const auto& shortcuts = app_.ShortCuts();
    if (indexA < 0 || indexB < 0 || indexA >= static_cast<int>(shortcuts.size()) ||
        indexB >= static_cast<int>(shortcuts.size())) {
      return 0;
    }
    return CompareShortCuts(shortcuts[static_cast<std::size_t>(indexA)], shortcuts[static_cast<std::size_t>(indexB)]);
  }
  if (kindA == 0 && kindB == 0) {
    if (indexA < 0 || indexB < 0 || indexA >= app_.GetProfileCount() || indexB >= app_.GetProfileCount()) return 0;
    return CompareProfilesForList(app_.GetProfile(indexA), app_.GetProfile(indexB));
  }
  if (kindA == 1 && kindB == 0) return -1;
  return 1;
}

int CChildView::GetItemCount() const {
  QListWidget* view = list();
  return view != nullptr ? view->count() : 0;
}

// Gives the text as displayed, so a connected profile's name comes with its suffix. A bad row
// number gives an empty string.
std::string CChildView::GetItemText(int item) const {
  QListWidget* view = list();
  if (view == nullptr || view->item(item) == nullptr) return {};
  return view->item(item)->text().toStdString();
}

std::int32_t CChildView::GetItemData(int item) const {
  QListWidget* view = list();
  // The fallback 0 is also the number of profile 0, so a caller must check the row number itself
  // before trusting the result.
  if (view == nullptr || view->item(item) == nullptr) return 0;
  return view->item(item)->data(kItemDataRole).toInt();
}

int CChildView::GetItemImage(int item) const {
  QListWidget* view = list();
  if (view == nullptr || view->item(item) == nullptr) return -1;
  return view->item(item)->data(kItemImageRole).toInt();
}

int CChildView::FindProfileItemByText(const std::string& text) const {
  // Only profile items: a shortcut may bear a profile's name, and it comes
  // first in the list.
  for (int i = 0; i < GetItemCount(); ++i) {
    const std::int32_t data = GetItemData(i);
    if (data >= 0 && (data & 0xF) == 0 && GetItemText(i) == text) return i;
  }
  return -1;
}

void CChildView::SetStatus(const std::string& text) {
  if (host_ != nullptr) host_->SetStatusText(text);
}

// Marks or unmarks a profile's row and records the state. The name is remembered and the status
// text sent even if no row matches, as when displayMode_ hides the profiles; a later RefreshList
// can then still set the mark.
void CChildView::SetConnected(std::string_view name, bool connected) {
  if (name.empty()) return;
  const std::string plain(name);
  const std::string marked = plain + ViewText(viewtext::kConnectedSuffix);
  // Searches for the text the row has before the change: the plain name when connecting, the name
  // with suffix when disconnecting. A row already marked is therefore not given a second suffix.
  const int item = FindProfileItemByText(connected ? plain : marked);
  if (item >= 0) {
    const std::int32_t data = GetItemData(item);
    const int index = data >> 4;
    if (data >= 0 && (data & 0xF) == 0 && index < app_.GetProfileCount()) {
      const int image = ProfileImage(app_.GetProfile(index).dwType, index == DefaultConnection(), connected);
      QListWidgetItem* row = list()->item(item);
      row->setData(kItemImageRole, image);
      row->setIcon(QIcon(GetImage(image)));
      row->setText(QString::fromStdString(connected ? marked : plain));
    }
  }
  if (connected) {
    connectedName_ = plain;
    SetStatus(plat::Format(ViewText(viewtext::kConnectedStatus), plain));
  } else {
    connectedName_.clear();
    SetStatus(ViewText(viewtext::kDisconnected));
  }
}

// Swaps the default and ordinary pictures without rebuilding the list, so the selection stays. An
// index outside the profile list, such as -1 for no default, is simply passed over.
void CChildView::UpdateDefaultConnection(int newIndex, int oldIndex) {
  QListWidget* view = list();
  if (view == nullptr) return;
  const std::string suffix = ViewText(viewtext::kConnectedSuffix);
  auto nameOf = [this](int index) -> std::optional<std::string> {
    if (index < 0 || index >= app_.GetProfileCount()) return std::nullopt;
    return std::string(ProfileText(app_.GetProfile(index).szName));
  };
  const auto oldName = nameOf(oldIndex);
  const auto newName = nameOf(newIndex);
  for (int i = 0; i < view->count(); ++i) {
    QListWidgetItem* row = view->item(i);
    const std::int32_t data = row->data(kItemDataRole).toInt();
    if (data < 0 || (data & 0xF) != 0) continue;  // a shortcut of a profile's name keeps its picture
    const std::string text = row->text().toStdString();
    int image = -1;
    if (oldName && (text == *oldName || text == *oldName + suffix)) {
      // The row's text tells whether it is connected: if it matches but differs from the plain
      // name, it bears the suffix.
      image = ProfileImage(app_.GetProfile(oldIndex).dwType, false, text != *oldName);
    }
    // Tested after the old default so that the new one wins when both match the same row.
    if (newName && (text == *newName || text == *newName + suffix)) {
      image = ProfileImage(app_.GetProfile(newIndex).dwType, true, text != *newName);
    }
    if (image < 0) continue;
    row->setData(kItemImageRole, image);
    row->setIcon(QIcon(GetImage(image)));
  }
  view->viewport()->repaint();
}

void CChildView::SelectItem(int item) {
  QListWidget* view = list();
  if (view == nullptr || view->item(item) == nullptr) return;
  view->setCurrentRow(item);
  view->item(item)->setSelected(true);
}

// Returns the first selected row, or -1. The selected kind and index are derived from it on each
// call, so nothing has to be kept in step with the list.
int CChildView::GetSelectedItem() const {
  QListWidget* view = list();
  if (view == nullptr) return -1;
  for (int i = 0; i < view->count(); ++i) {
    if (view->item(i)->isSelected()) return i;
  }
  return -1;
}

bool CChildView::HasProfileOrShortcutSelected() const {
  const int item = GetSelectedItem();
  return item >= 0 && GetItemData(item) >= 0;
}

int CChildView::GetSelectedKind() const {
  const int item = GetSelectedItem();
  // A negative number belongs to no profile or shortcut, so it is reported like an empty
  // selection.
  if (item < 0 || GetItemData(item) < 0) return -1;
  return GetItemData(item) & 0xF;
}

int CChildView::GetSelectedIndex() const {
  const int item = GetSelectedItem();
  if (item < 0 || GetItemData(item) < 0) return -1;
  return GetItemData(item) >> 4;
}

void CChildView::OnDoubleClick(int item) {
  if (item < 0 || item >= GetItemCount()) return;
  plat::ui::Window* frame = GetParent();
  if (frame == nullptr) return;
  const std::int32_t data = GetItemData(item);
  // Profiles and shortcuts share the connect command; the fixed rows have commands of their own.
  const unsigned command = data == kNewShortcutData     ? viewcmd::kNewShortcut
                           : data == kNewConnectionData ? viewcmd::kNewConnection
                                                        : viewcmd::kConnect;
  (void)frame->OnCommand(command, 0);
}

// Shows the popup at a screen position, where (-1, -1) stands for a keyboard request and is
// replaced by a place in the list. The texts are substituted on the freshly loaded menu each time,
// before it is shown.
void CChildView::OnContextMenu(plat::ui::Point screen) {
  QListWidget* view = list();
  if (view == nullptr) return;
  plat::ui::Menu menu;
  if (!menu.LoadMenu(kContextMenu)) return;
  plat::ui::Menu* popup = menu.GetSubMenu(0);
  if (popup == nullptr) return;
  SubstituteMenuTexts(*popup);
  if (screen.x == -1 && screen.y == -1) {
    int item = GetSelectedItem();
    // With nothing selected the menu opens at the first row, and in an empty list at the middle of
    // the widget.
    if (item < 0) item = 0;
    if (QListWidgetItem* row = view->item(item)) {
      // The cast relies on Create having attached a ListWidget. The rectangle is in viewport
      // coordinates, so the viewport and not the list must map it to the screen.
      const QRect icon = static_cast<ListWidget*>(view)->IconRect(row);
      const QPoint centre = view->viewport()->mapToGlobal(icon.topLeft() + QPoint(icon.width() / 2, icon.height() / 2));
      screen = plat::ui::Point{centre.x(), centre.y()};
    } else {
      const QPoint centre = view->mapToGlobal(view->rect().center());
      screen = plat::ui::Point{centre.x(), centre.y()};
    }
  }
  plat::ui::Window* owner = GetParent() != nullptr ? GetParent() : this;
  (void)popup->TrackPopupMenu(plat::ui::TPM_LEFTALIGN | plat::ui::TPM_RIGHTBUTTON, screen.x, screen.y, owner);
}

// Works through nested menus by calling itself; a submenu's entries are substituted while its own
// title stays as loaded. Separators and owner-drawn entries are skipped because they have no plain
// text to replace.
void SubstituteMenuTexts(plat::ui::Menu& menu) {
  for (int i = 0; i < menu.GetMenuItemCount(); ++i) {
    const unsigned position = static_cast<unsigned>(i);
    if (plat::ui::Menu* sub = menu.GetSubMenu(i)) {
      SubstituteMenuTexts(*sub);
      continue;
    }
    const unsigned state = menu.GetMenuState(position, plat::ui::MF_BYPOSITION);
    if ((state & (plat::ui::MF_SEPARATOR | plat::ui::MF_OWNERDRAW)) != 0) continue;
    (void)menu.SetItemText(i, nuvedition::GetEditionTexts().Substitute(menu.GetMenuString(position, plat::ui::MF_BYPOSITION)));
  }
}

// ---- shortcut helpers -------------------------------------------------------

bool CChildView::SplitCommandLine(std::string_view line, std::string& program, std::string& arguments) {
  // Splits "/opt/My App/run" -a b, with its quotes, into /opt/My App/run and -a b; an unquoted
  // line is cut at its first blank. An empty line or an unclosed quote gives false, with the whole
  // line left in program. The line must not view either output string, as both are written while
  // it is still being read.
  program.assign(line);
  arguments.clear();
  if (line.empty()) return false;
  if (line.front() == '"') {
    std::size_t start = 0;
    while (start < line.size() && line[start] == '"') ++start;
    if (start == line.size()) return false;
    const std::size_t close = line.find('"', start);
    if (close == std::string_view::npos) return false;
    program.assign(line.substr(start, close - start));
    std::string_view rest = line.substr(close + 1);
    if (const std::size_t blank = rest.find(' '); blank != std::string_view::npos) {
      // Drops everything up to the first blank after the closing quote, and only that one blank,
      // so further blanks stay in the arguments.
      rest.remove_prefix(blank + 1);
    } else {
      // Without a blank the text after the quote stays whole.
    }
    arguments.assign(rest);
    return true;
  }
  if (const std::size_t blank = line.find(' '); blank != std::string_view::npos) {
    program.assign(line.substr(0, blank));
    arguments.assign(line.substr(blank + 1));
  }
  return true;
}

bool CChildView::IsInternetLink(std::string_view text) {
  const std::string upper = UpperAscii(text);
  return upper.rfind("HTTP:\\\\", 0) == 0 || upper.rfind("WWW", 0) == 0 || upper.rfind("HTTP://", 0) == 0;
}

bool CChildView::GetDefaultExplorerPath(std::string& path) {
  path.clear();
  // The program that opens a web page (a ".htm" file).
  const auto program = plat::DefaultWebBrowser();
  if (!program) return false;
  // Quoted so that SplitCommandLine returns a path with blanks as one program.
  path = "\"" + program->string() + "\"";
  return true;
}

// Turns the mailto handler's desktop entry into a command line. On failure the command stays
// empty, a trace entry is written and false is returned.
bool CChildView::GetDefaultMailCommand(std::string& command, CLogClient* log) {
  command.clear();
  const std::string id = plat::DefaultApplicationFor("x-scheme-handler/mailto");
  const auto entry = plat::FindDesktopEntry(id);
  if (!entry) {
    // An empty id shows that no default was found; otherwise the lookup of its entry failed, and
    // the trace names the step concerned.
    LogTraceResError(log, 'W', 2, 10000, plat::err::FileNotFound, "CChildView::RunApp",
                     id.empty() ? "DefaultApplicationFor" : "FindDesktopEntry");
    return false;
  }
  const std::vector<std::string> words = plat::SplitDesktopExec(entry->exec);
  if (words.empty()) {
    LogTraceResError(log, 'W', 2, 10000, plat::err::InvalidData, "CChildView::RunApp", "SplitDesktopExec");
    return false;
  }
  for (const std::string& word : words) {
    if (!command.empty()) command += ' ';
    // Words with blanks get their quotes back, so the words /opt/My Mail/run and -c become
    // "/opt/My Mail/run" -c and can be split again.
    command += word.find(' ') != std::string::npos ? "\"" + word + "\"" : word;
  }
  return true;
}

// Entry point with the hop count at zero; the results 1, 0 and -1 are those of TargetIcon.
int CChildView::GetTargetIcon(std::string_view commandLine, QPixmap* icon, bool small) {
  return TargetIcon(commandLine, icon, small, 0);
}

}  // namespace nuvgprs
