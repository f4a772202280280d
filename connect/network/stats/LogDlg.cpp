/*
 * Shows the connections log as a list of records with a one-row summary below, and removes or
 * clears records. DoModal reads the file into records_ before the window exists, and each row then
 * carries just an index into that vector. Sorting therefore moves rows and leaves records_ alone;
 * whatever changes records_ must fill the list again. A changed selection posts a message that
 * recomputes the summary, over the selected records or, with none selected, the whole log.
 * Removing works on a fresh read of the file, because records may have been appended since the
 * window opened.
 */
#include "connect/network/stats/LogDlg.h"

#include <unistd.h>

#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "connect/app/application/AppTexts.h"
#include "connect/app/application/NUVGPRSApp.h"
#include "connect/app/tracelog/LogClient.h"
#include "connect/network/stats/StatsFormat.h"
#include "connect/network/stats/StatsTexts.h"
#include "platform/clock/LocaleDates.h"
#include "platform/clock/TimeZone.h"
#include "platform/files/Locations.h"
#include "platform/resources/ResourceTable.h"
#include "platform/text/AnsiLimits.h"
#include "platform/text/CaseMapping.h"
#include "platform/text/Format.h"
#include "platform/text/StringUtil.h"
#include "platform/ui/Beep.h"
#include "platform/ui/DialogPlacement.h"
#include "platform/ui/ReportList.h"
#include "platform/ui/ResourceImages.h"
#include "platform/ui/UiTypes.h"
#include "ui_LogDlg.h"

namespace nuvgprs {

// A type outside 0 to 2, so 3 but also an unknown or negative value read from a file, takes the
// wireless name. That name alone has a literal to fall back on when its string resource is absent.
std::string statstext::ConnectionTypeName(std::int16_t type) {
  switch (type) {
    case 0: return LoadAppText(kTypePacketData);
    case 1: return LoadAppText(kTypeGsmData);
    case 2: return LoadAppText(kTypeCdma);
    default: return plat::LoadResourceString(kTypeWiFi).value_or("WiFi");
  }
}

namespace {

// Posted by OnNotify to the dialog itself and handled in the constructor's message map.
constexpr plat::MessageId kSummaryMessage = plat::WM_APP + 0x146;
// File times count 100 ns units, so an hour is 3,600 s times 10,000,000.
constexpr std::uint64_t kFileTimePerHour = 36'000'000'000ULL;
constexpr std::size_t kMaxLogPath = 259;

std::string LogWindowText(std::uint32_t id) { return plat::LoadResourceString(id).value_or(""); }

// The wait cursor for the length of a scope.
class LogWaitCursor {
 public:
  LogWaitCursor() {
    if (QGuiApplication::instance() != nullptr) QGuiApplication::setOverrideCursor(Qt::WaitCursor);
  }
  ~LogWaitCursor() { End(); }
  // Callable early, before a message box, and again by the destructor. Qt keeps override cursors
  // on a stack, so without active_ the second call would pop a cursor that someone else had set.
  void End() {
    if (active_ && QGuiApplication::instance() != nullptr) QGuiApplication::restoreOverrideCursor();
    active_ = false;
  }

 private:
  bool active_ = true;
};

// A column string: its first character the alignment, then the header up
// to the closing "!".
struct LogColumnSpec {
  int format = plat::ui::LVCFMT_LEFT;
  std::string header;
};

// ">Sent  !" gives right alignment and the header "Sent  ": the closing "!" marks where the blanks
// end, and AddLogColumns counts those blanks in the width. A first character other than "|" or ">"
// is dropped and means left; an empty string gives an empty left-aligned column.
LogColumnSpec ParseLogColumn(const std::string& text) {
  LogColumnSpec spec;
  if (text.empty()) return spec;
  if (text[0] == '|') spec.format = plat::ui::LVCFMT_CENTER;
  if (text[0] == '>') spec.format = plat::ui::LVCFMT_RIGHT;
  std::string rest = text.substr(1);
  if (!rest.empty() && rest.back() == '!') rest.pop_back();
  spec.header = rest;
  return spec;
}

constexpr int kCellMargins = 12;

// The width is the header text's, its trailing blanks included, plus the
// cell's own margins and, in the first column, the row's picture.
void AddLogColumns(plat::ui::ReportList& list, std::uint32_t firstId, int pictureWidth) {
  const QFontMetrics metrics(list.widget() != nullptr ? list.widget()->font() : QFont());
  for (int c = 0; c < CLogDlg::kColumnCount; ++c) {
    // The string ids run on from firstId, one per column, so the order of the resource strings has
    // to match the column numbers used by RecordText and SummaryTexts.
    const LogColumnSpec spec = ParseLogColumn(LogWindowText(firstId + static_cast<std::uint32_t>(c)));
    const std::string shown(plat::TrimRight(spec.header));
    const int width = metrics.horizontalAdvance(QString::fromUtf8(spec.header.c_str())) + kCellMargins;
    list.InsertColumn(c, shown, spec.format, c == 0 ? width + pictureWidth : width);
  }
}

// The header's blanks were counted for another font: a column is widened,
// never narrowed, to its widest text (a kind named "UMTS/EDGE/GPRS", a
// date, a volume in the megabytes), so that nothing in it is cut.
void WidenLogColumnsToTexts(plat::ui::ReportList& list, int pictureWidth) {
  const QFontMetrics metrics(list.widget() != nullptr ? list.widget()->font() : QFont());
  for (int c = 0; c < CLogDlg::kColumnCount; ++c) {
    int widest = 0;
    for (int row = 0; row < list.GetItemCount(); ++row) {
      widest = std::max(widest, metrics.horizontalAdvance(QString::fromUtf8(list.GetItemText(row, c).c_str())));
    }
    // In the first column with a picture allowance of 20, a text 90 pixels wide needs 90 + 12 + 20
    // = 122 pixels.
    const int needed = widest + kCellMargins + (c == 0 ? pictureWidth : 0);
    // A column with no text in its rows, as in an empty list, keeps the width its header gave it.
    if (widest > 0 && needed > list.GetColumnWidth(c)) (void)list.SetColumnWidth(c, needed);
  }
}

// Compares instead of subtracting: an unsigned 64-bit difference would wrap below zero and would
// not fit the int result.
int CompareLogValues(std::uint64_t a, std::uint64_t b) { return a < b ? -1 : (a > b ? 1 : 0); }

// Falls back to the primary screen, and to an empty rectangle when there is no screen; Place tests
// for that with isEmpty.
QRect LogWorkArea(const QWidget* widget) {
  QScreen* screen = widget != nullptr && widget->screen() != nullptr ? widget->screen() : QGuiApplication::primaryScreen();
  return screen != nullptr ? screen->availableGeometry() : QRect();
}

// The stored time is UTC. If it can't be converted to local time it is shown as it stands, and if
// it is no calendar date at all the cell stays empty. Without a user date format the result looks
// like "2024-03-05 09:07".
std::string LogDateText(plat::FileTime time) {
  const std::optional<plat::FileTime> local = plat::UtcToLocal(time);
  const std::optional<plat::SystemTime> t = plat::ToSystemTime(local.value_or(time));
  if (!t) return {};
  std::string date = plat::FormatUserDate(*t, plat::DateForm::Long)
                         .value_or(plat::Format("%04u-%02u-%02u", static_cast<unsigned>(t->year),
                                                static_cast<unsigned>(t->month), static_cast<unsigned>(t->day)));
  return date + plat::Format(" %02u:%02u", static_cast<unsigned>(t->hour), static_cast<unsigned>(t->minute));
}

}  // namespace

// A kGeneric cause replaces the access message by the one about a damaged log and gets no system
// text. For other causes the system's message is appended when there is an error code; code 0
// would add a text that names no error.
void ReportLogFileError(IConnStatsHost& host, const CFileException& error) {
  std::string text = "An error occurred while accessing " + error.file().string() + ".";
  if (error.cause() == CFileException::kGeneric) {
    text = error.file().string() + " is not a connections log, or it is damaged.";
  } else if (error.osError() != 0) {
    text += " " + std::system_category().message(error.osError());
  }
  (void)host.MessageBox(text, plat::ui::MB_ICONEXCLAMATION);
}

CLogDlg::CLogDlg(IConnStatsHost& host, plat::ui::Window* parent)
    : Dialog(plat::ui::UiTemplate<Ui::LogDlg>(kTemplateId), parent), host_(host) {
  messageMap().OnCommand(kRemove, [this] { OnRemove(); });
  messageMap().OnCommand(kClear, [this] { OnClear(); });
  messageMap().OnMessage(kSummaryMessage, [this](plat::WParam, plat::LParam) -> plat::LResult {
    // Cleared before the update, so that a selection change arriving from here on can post a new
    // message.
    summaryPending_ = false;
    UpdateSummary();
    return 0;
  });
}

// Destroys the window here, while records_ and the image lists still exist and this class's
// DestroyWindow can still be reached; from the base destructor the override would no longer be
// called.
CLogDlg::~CLogDlg() { DestroyWindow(); }

// An installed path wins when it is not empty. Otherwise the path lies in the user's data folder,
// which is created here, so even a caller that just wants to read may cause a folder to appear. A
// failure to create it is traced and the path is returned all the same.
std::filesystem::path CLogDlg::GetLogFileName(IConnStatsHost& host) {
  if (std::optional<std::string> installed = host.InstalledLogFileName(); installed && !installed->empty()) {
    return plat::CutAnsiBytes(*installed, kMaxLogPath);
  }
  std::filesystem::path folder = plat::LocationPath(plat::Location::UserData) / "NUV" / "NUVGPRS";
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) {
    LogTraceResError(host.Log(), 'W', 2, statstext::kErrorMethod, static_cast<std::uint32_t>(error.value()),
                     "CLogDlg::GetLogFileName", "CreateDirectory");
  }
  return folder / "NUVGPRSLog.dat";
}

// Returns -1 without opening the window when there is no log file or reading it fails. The records
// must be in records_ before Dialog::DoModal, since OnInitDialog fills the lists from them.
int CLogDlg::DoModal() {
  LogWaitCursor wait;
  const std::filesystem::path path = GetLogFileName(host_);
  std::error_code error;
  if (!std::filesystem::exists(path, error)) {
    // The wait cursor ends before the box opens, otherwise it would stay up while the user has to
    // answer. The error paths below do the same.
    wait.End();
    (void)host_.MessageBox(LogWindowText(statstext::kLogEmpty), plat::ui::MB_ICONINFORMATION);
    return -1;
  }
  try {
    // The file object lives just for the read. From then on the window shows the copy in records_,
    // which OnRemove compares with the file again before it deletes anything.
    CConnLogFile file;
    file.Open(path, CConnLogFile::Mode::kRead);
    records_ = file.ReadAll();
    LogTraceRes(host_.Log(), 'L', 1, statstext::kRecordsInLog, static_cast<unsigned long>(file.Count()));
  } catch (const CFileException& e) {
    wait.End();
    ReportLogFileError(host_, e);
    return -1;
  } catch (const std::exception&) {
    LogTraceResError(host_.Log(), 'E', 2, statstext::kErrorMethod, static_cast<std::uint32_t>(errno), "CLogDlg::DoModal",
                     "Exception::");
    plat::ui::MessageBeep(plat::ui::MB_ICONEXCLAMATION);
    wait.End();
    return -1;
  }
  wait.End();
  return Dialog::DoModal();
}

plat::ui::ReportList& CLogDlg::RecordsList() { return Item<plat::ui::ReportList>(kRecordsList); }
plat::ui::ReportList& CLogDlg::SummaryList() { return Item<plat::ui::ReportList>(kSummaryList); }

// The order matters: the image lists come before the columns, whose width allows for the picture;
// the columns and the display callback come before FillLists, which adds the rows and measures
// their texts.
bool CLogDlg::OnInitDialog() {
  Dialog::OnInitDialog();
  QWidget* self = widget();
  const QImage icon = plat::ui::LoadIconResource(apptext::kProgramIcon);
  if (self != nullptr && !icon.isNull()) self->setWindowIcon(QIcon(QPixmap::fromImage(icon)));

  plat::ui::ReportList& records = RecordsList();
  if (typeImages_.Create(statstext::kLogIcons, 16, 1, plat::ui::RGB(255, 0, 255))) records.SetImageList(&typeImages_);
  const QImage up = plat::ui::LoadBitmapResource(statstext::kSortUp);
  const QImage down = plat::ui::LoadBitmapResource(statstext::kSortDown);
  // The header pictures are used as a pair: one strip cut at the width of the up arrow, with index
  // 0 for up and index 1 for down, as SortRecords sets them. If either bitmap is absent the header
  // gets no arrows.
  if (!up.isNull() && !down.isNull()) {
    QImage strip(up.width() + down.width(), std::max(up.height(), down.height()), QImage::Format_RGB32);
    QPainter painter(&strip);
    painter.drawImage(0, 0, up);
    painter.drawImage(up.width(), 0, down);
    painter.end();
    if (sortImages_.Create(strip, up.width(), plat::ui::RGB(128, 0, 128))) records.SetHeaderImageList(&sortImages_);
  }
  AddLogColumns(records, statstext::kRecordColumns, typeImages_.valid() ? typeImages_.ImageSize().cx + 4 : 0);
  records.SetExtendedStyle(plat::ui::LVS_EX_FULLROWSELECT);
  // Cell texts are made on request from the record whose index the row carries. An index past the
  // end of records_ leaves text and image as they came in.
  records.SetDisplayCallback([this](std::uint64_t data, int column, std::string& text, int& image) {
    if (data >= records_.size()) return;
    const CONNLOGRECORD& r = records_[static_cast<std::size_t>(data)];
    text = RecordText(r, column);
    if (column == 0) image = RecordImage(r.type);
  });
  AddLogColumns(SummaryList(), statstext::kSummaryColumns, 0);

  // The size from the template becomes the minimum. This has to precede Place, which raises a
  // stored size to the minimum width and height.
  if (self != nullptr) self->setMinimumSize(self->size());
  Place();
  FillLists();
  return true;
}

void CLogDlg::Place() {
  QWidget* self = widget();
  if (self == nullptr) return;
  using plat::ui::WorkAreaPlacement;
  // Placed with its frame, which its client size alone left out.
  WorkAreaPlacement::Keep(self, [this] { Place(); });
  const QRect area = LogWorkArea(self);
  const CNUVGPRSSettings& s = host_.Settings();
  // Puts the frame 4 pixels from the right and 6 from the bottom of the work area. QRect::right()
  // is the last pixel inside, hence the + 1: in an area 1920 wide starting at 0, a frame 600 wide
  // goes to 1919 + 1 - 600 - 4 = 1316.
  auto bottomRight = [&] {
    const QRect frame = WorkAreaPlacement::FrameFor(self, QPoint(), self->size());
    if (!area.isEmpty())
      WorkAreaPlacement::MoveFrame(self, QPoint(area.right() + 1 - frame.width() - 4, area.bottom() + 1 - frame.height() - 6));
  };
  // One negative coordinate is enough to choose the corner, and the window then keeps its present
  // size.
  if (s.logPosX < 0 || s.logPosY < 0) {
    bottomRight();
    return;
  }
  // The stored size counts only if both of its parts are zero or more; one negative part makes
  // both width and height come from the present window.
  const int width = s.logSizeX >= 0 && s.logSizeY >= 0 ? std::max(s.logSizeX, self->minimumWidth()) : self->width();
  const int height = s.logSizeX >= 0 && s.logSizeY >= 0 ? std::max(s.logSizeY, self->minimumHeight()) : self->height();
  const QRect wanted = WorkAreaPlacement::FrameFor(self, QPoint(s.logPosX, s.logPosY), QSize(width, height));
  // The whole frame must fit, so a place saved on a larger screen leads to the corner, and the
  // stored size is dropped with it. With no work area known the stored place is taken unchecked.
  if (!area.isEmpty() && !area.contains(wanted)) {
    bottomRight();
    return;
  }
  self->resize(width, height);
  WorkAreaPlacement::MoveFrame(self, wanted.topLeft());
}

void CLogDlg::SavePlacement() {
  QWidget* self = widget();
  if (self == nullptr || placementSaved_) return;
  // Set before the next test, so a minimized or maximized window counts as handled too and the
  // settings keep the last ordinary place.
  placementSaved_ = true;
  if (self->isMinimized() || self->isMaximized()) return;
  CNUVGPRSSettings& s = host_.Settings();
  // In Qt x() and y() include the window frame while width() and height() leave it out. Place
  // relies on the same mix when it moves the frame and resizes the widget.
  s.logPosX = self->x();
  s.logPosY = self->y();
  s.logSizeX = self->width();
  s.logSizeY = self->height();
  host_.SaveSettings();
}

// Returns false when the window is already gone, which makes the destructor's call harmless after
// a normal close. The placement is read first, while there is still a widget to ask.
bool CLogDlg::DestroyWindow() {
  if (!IsWindow()) return false;
  SavePlacement();
  // The list may still paint while its window goes: it no longer asks for
  // records that are about to go too.
  if (FindControl(kRecordsList) != nullptr) RecordsList().SetDisplayCallback(nullptr);
  return Dialog::DestroyWindow();
}

// Rebuilds the rows from records_, whatever they held before. With three records, rows 0, 1 and 2
// carry the indexes 2, 1 and 0. A column order chosen earlier is lost, so OnRemove calls
// SortRecords afterwards.
void CLogDlg::FillLists() {
  plat::ui::ReportList& list = RecordsList();
  list.SetRedraw(false);
  list.DeleteAllItems();
  list.SetItemCount(static_cast<int>(records_.size()));
  // Newest first: the records are oldest first, and rows are appended.
  for (std::size_t i = records_.size(); i-- > 0;) list.InsertCallbackItem(list.GetItemCount(), i);
  WidenLogColumnsToTexts(list, typeImages_.valid() ? typeImages_.ImageSize().cx + 4 : 0);
  list.SetRedraw(true);
  UpdateSummary();
}

// Returns indexes into records_, not row numbers, in the order of the rows; after a sort they need
// not ascend. The const_cast is needed because RecordsList is not const, though the list is merely
// read here.
std::vector<std::size_t> CLogDlg::SelectedRecords() const {
  std::vector<std::size_t> out;
  auto& self = const_cast<CLogDlg&>(*this);
  if (FindControl(kRecordsList) == nullptr) return out;
  plat::ui::ReportList& list = self.RecordsList();
  for (int row = list.GetNextItem(-1, plat::ui::LVNI_SELECTED); row >= 0; row = list.GetNextItem(row, plat::ui::LVNI_SELECTED)) {
    out.push_back(static_cast<std::size_t>(list.GetItemData(row)));
  }
  return out;
}

void CLogDlg::UpdateSummary() {
  if (FindControl(kSummaryList) == nullptr) return;
  const std::vector<std::size_t> selected = SelectedRecords();
  if (FindControl(kRemove) != nullptr) Control(kRemove).setEnabled(!selected.empty());
  plat::ui::ReportList& summary = SummaryList();
  // The summary's single row is inserted once and then just rewritten.
  if (summary.GetItemCount() == 0) summary.InsertItem(0, "");
  const auto texts = SummaryTexts(records_, selected);
  for (int c = 0; c < kColumnCount; ++c) summary.SetItemText(0, c, texts[static_cast<std::size_t>(c)]);
  WidenLogColumnsToTexts(summary, 0);
}

bool CLogDlg::OnNotify(plat::ui::NotifyHeader& header, plat::LResult& result) {
  if (header.idFrom != static_cast<std::uintptr_t>(kRecordsList)) return Dialog::OnNotify(header, result);
  // Valid for this list's notifications, whose record begins with the header; that is why the
  // control id is tested first.
  auto& notify = reinterpret_cast<plat::ui::ListViewNotify&>(header);
  if (header.code == plat::ui::LVN_ITEMCHANGED) {
    // Selecting many rows sends one notification per row: one summary after them.
    if (!summaryPending_) summaryPending_ = PostMessage(kSummaryMessage);
    // Reached with the flag still false when the message could not be posted; the summary is then
    // updated at once instead of going stale.
    if (!summaryPending_) UpdateSummary();
    return true;
  }
  if (header.code == plat::ui::LVN_COLUMNCLICK) {
    OnColumnClick(notify.iSubItem);
    return true;
  }
  return Dialog::OnNotify(header, result);
}

std::string CLogDlg::RecordText(const CONNLOGRECORD& r, int column) {
  switch (column) {
    case kType: return statstext::ConnectionTypeName(r.type);
    case kName: return r.Name();
    case kDate: return LogDateText(r.time);
    case kDuration: return FormatDuration(r.duration);
    // Widened before adding: 3,000,000,000 + 2,000,000,000 would wrap to 705,032,704 in 32 bits.
    case kTransmitted: return FormatVolume(static_cast<std::uint64_t>(r.received) + r.sent);
    case kSent: return FormatVolume(r.sent);
    case kReceived: return FormatVolume(r.received);
    case kAvgOut: return FormatRate(r.avgRateSent);
    case kAvgIn: return FormatRate(r.avgRateReceived);
    case kBestOut: return FormatRate(r.bestRateSent);
    case kBestIn: return FormatRate(r.bestRateReceived);
    default: return {};
  }
}

// The result is an index into typeImages_. A type outside 0 to 3 shares picture 10 with type 1.
int CLogDlg::RecordImage(std::int16_t type) {
  switch (type) {
    case 0: return 11;
    case 1: return 10;
    case 2: return 16;
    case 3: return 12;
    default: return 10;
  }
}

// Negative puts a before b. Direction 1 is ascending, -1 descending, except that the type column
// counts downward from the start. SortRecords repeats the name order and the tie rule for speed,
// so a change to either belongs in both places.
int CLogDlg::CompareRecords(const CONNLOGRECORD& a, const CONNLOGRECORD& b, int column, int direction) {
  int result = 0;
  switch (column) {
    // The operands are reversed, so direction 1 lists type 3 before type 0. The 16-bit values are
    // promoted to int, so the difference can't overflow.
    case kType: result = b.type - a.type; break;
    case kName: result = plat::AnsiCompareNoCase(a.NameView(), b.NameView()); break;
    case kDate: result = CompareLogValues(a.time, b.time); break;
    case kDuration: result = CompareLogValues(a.duration, b.duration); break;
    case kTransmitted:
      result = CompareLogValues(static_cast<std::uint64_t>(a.sent) + a.received, static_cast<std::uint64_t>(b.sent) + b.received);
      break;
    case kSent: result = CompareLogValues(a.sent, b.sent); break;
    case kReceived: result = CompareLogValues(a.received, b.received); break;
    case kAvgOut: result = CompareLogValues(a.avgRateSent, b.avgRateSent); break;
    case kAvgIn: result = CompareLogValues(a.avgRateReceived, b.avgRateReceived); break;
    case kBestOut: result = CompareLogValues(a.bestRateSent, b.bestRateSent); break;
    case kBestIn: result = CompareLogValues(a.bestRateReceived, b.bestRateReceived); break;
    default: break;
  }
  result = (result > 0) - (result < 0);
  result *= direction;
  // Applied after the direction, so equal values stay newest first whichever way the column is
  // sorted: with times 100 for a and 200 for b the result is 1 and b comes first. Equal dates need
  // no second look at the time.
  if (result == 0 && column != kDate) result = CompareLogValues(b.time, a.time);
  return result;
}

// Rounds to the nearest day from whole hours: 35 h gives (35 + 12) / 24 = 1, 36 h gives 2, and
// less than 12 h gives 0. The order of the arguments doesn't matter, and the unsigned difference
// can't wrap.
std::uint32_t CLogDlg::PeriodDays(plat::FileTime first, plat::FileTime last) {
  const std::uint64_t span = last >= first ? last - first : first - last;
  return static_cast<std::uint32_t>((span / kFileTimePerHour + 12) / 24);
}

std::array<std::string, CLogDlg::kColumnCount> CLogDlg::SummaryTexts(const std::vector<CONNLOGRECORD>& records,
                                                                     const std::vector<std::size_t>& indexes) {
  std::array<std::string, kColumnCount> texts;
  std::vector<const CONNLOGRECORD*> summed;
  // No selection means the whole log; the first two cells then show the same number.
  if (indexes.empty()) {
    for (const CONNLOGRECORD& r : records) summed.push_back(&r);
  } else {
    for (std::size_t i : indexes) {
      if (i < records.size()) summed.push_back(&records[i]);
    }
  }
  texts[0] = std::to_string(summed.size());
  texts[1] = std::to_string(records.size());
  // Leaves the other cells empty. Going on would read the front of an empty vector and divide by
  // zero below.
  if (summed.empty()) return texts;
  plat::FileTime earliest = summed.front()->time;
  plat::FileTime latest = earliest;
  std::uint64_t duration = 0, sent = 0, received = 0, avgSent = 0, avgReceived = 0;
  std::uint32_t bestSent = 0, bestReceived = 0;
  for (const CONNLOGRECORD* r : summed) {
    earliest = std::min(earliest, r->time);
    latest = std::max(latest, r->time);
    duration += r->duration;
    sent += r->sent;
    received += r->received;
    avgSent += r->avgRateSent;
    avgReceived += r->avgRateReceived;
    bestSent = std::max(bestSent, r->bestRateSent);
    bestReceived = std::max(bestReceived, r->bestRateReceived);
  }
  const std::uint64_t n = summed.size();
  texts[kDate] = plat::Format(LogWindowText(statstext::kPeriodDays), static_cast<unsigned long>(PeriodDays(earliest, latest)));
  texts[kDuration] = FormatDuration(duration);
  texts[kTransmitted] = FormatVolume(sent + received);
  texts[kSent] = FormatVolume(sent);
  texts[kReceived] = FormatVolume(received);
  // The mean of the connections' own averages, not weighted by time: a ten-second connection at
  // 8000 and an hour at 2000 give 5000. Summed in 64 bits, the mean of 32-bit rates fits 32 bits
  // again.
  texts[kAvgOut] = FormatRate(static_cast<std::uint32_t>(avgSent / n));
  texts[kAvgIn] = FormatRate(static_cast<std::uint32_t>(avgReceived / n));
  texts[kBestOut] = FormatRate(bestSent);
  texts[kBestIn] = FormatRate(bestReceived);
  return texts;
}

// Does nothing while sortColumn_ is negative, which leaves the rows in the order FillLists gave
// them.
void CLogDlg::SortRecords() {
  if (sortColumn_ < 0 || FindControl(kRecordsList) == nullptr) return;
  plat::ui::ReportList& list = RecordsList();
  // Names are folded once, not at every comparison: the same order as
  // CompareRecords, a hundred thousand records sorted in a blink.
  std::vector<std::string> folded;
  if (sortColumn_ == kName) {
    folded.reserve(records_.size());
    // Indexed like records_, so the values a and b that the rows carry select the folded name
    // directly.
    for (const CONNLOGRECORD& r : records_) folded.push_back(plat::AnsiLower(r.NameView()));
  }
  list.SortItems(
      [this, &folded](std::uint64_t a, std::uint64_t b, std::uint64_t) {
        if (a >= records_.size() || b >= records_.size()) return 0;
        const CONNLOGRECORD& ra = records_[static_cast<std::size_t>(a)];
        const CONNLOGRECORD& rb = records_[static_cast<std::size_t>(b)];
        // An empty folded vector means another column than the name is being sorted.
        if (folded.empty()) return CompareRecords(ra, rb, sortColumn_, sortDirection_);
        const int byName = folded[static_cast<std::size_t>(a)].compare(folded[static_cast<std::size_t>(b)]);
        const int result = ((byName > 0) - (byName < 0)) * sortDirection_;
        return result != 0 ? result : CompareLogValues(rb.time, ra.time);
      },
      0);
  // Marks the sorted column with picture 0 (up) or 1 (down) and takes the arrow off the others
  // with -1.
  for (int c = 0; c < kColumnCount; ++c) list.SetColumnImage(c, c == sortColumn_ ? (sortDirection_ > 0 ? 0 : 1) : -1);
}

// A newly chosen column starts descending, so the first click on a volume brings the largest to
// the top and the second click the smallest.
void CLogDlg::OnColumnClick(int column) {
  if (column < 0 || column >= kColumnCount) return;
  if (column == sortColumn_) {
    sortDirection_ = -sortDirection_;
  } else {
    sortColumn_ = column;
    sortDirection_ = -1;
  }
  SortRecords();
}

// Rewrites the log without the selected records, through a temporary file, so that the log keeps
// its old contents until the new ones are complete. The second button is the default of the
// question, so Enter alone deletes nothing.
void CLogDlg::OnRemove() {
  const std::vector<std::size_t> selected = SelectedRecords();
  if (selected.empty()) return;
  if (host_.MessageBox(LogWindowText(statstext::kRemoveQuestion),
                       plat::ui::MB_YESNO | plat::ui::MB_ICONQUESTION | plat::ui::MB_DEFBUTTON2) != plat::ui::IDYES) {
    return;
  }
  LogWaitCursor wait;
  const std::filesystem::path path = GetLogFileName(host_);
  try {
    std::error_code error;
    // If the file has vanished, the window's own copy is the base and the remaining records are
    // written to a new log.
    std::vector<CONNLOGRECORD> fresh = records_;
    CConnLogFile original;
    if (std::filesystem::exists(path, error)) {
      // Held with writers kept out until the new file has replaced it.
      original.Open(path, CConnLogFile::Mode::kUpdate);
      fresh = original.ReadAll();
    }
    // A selected record goes only when the file still holds it at its place.
    std::vector<bool> marked(fresh.size(), false);
    for (std::size_t i : selected) {
      // Compares the encoded forms. If the window read five records and a sixth was appended
      // since, index 5 is not marked and survives; if the file was rearranged meanwhile, a record
      // that no longer matches is kept.
      if (i < fresh.size() && i < records_.size() && EncodeLogRecord(fresh[i]) == EncodeLogRecord(records_[i])) {
        marked[i] = true;
      }
    }
    std::vector<CONNLOGRECORD> kept;
    kept.reserve(fresh.size());
    for (std::size_t i = 0; i < fresh.size(); ++i) {
      if (!marked[i]) kept.push_back(fresh[i]);
    }
    // An empty log is stored as no file at all, which DoModal reports as empty.
    if (kept.empty()) {
      // remove also returns false when there was no file; just a set error counts as a failure.
      if (!std::filesystem::remove(path, error) && error) {
        LogTraceResError(host_.Log(), 'E', 2, statstext::kErrorMethod, static_cast<std::uint32_t>(error.value()),
                         "CLogDlg::OnRemove", "DeleteFile");
      }
    } else {
      std::filesystem::path temporary = path;
      // Beside the log, so the rename stays within one file system; the process id keeps two
      // running programs from sharing the name.
      temporary += ".new" + std::to_string(::getpid());
      {
        CConnLogFile rewritten;
        rewritten.Open(temporary, CConnLogFile::Mode::kCreate);
        try {
          rewritten.SetCount(0);
          rewritten.WriteHeader();
          rewritten.AppendRecords(kept);
          rewritten.Flush();
        } catch (...) {
          // Closed before it is deleted, then the exception goes on to the handlers below; the log
          // itself has not been touched.
          rewritten.Close();
          std::filesystem::remove(temporary, error);
          throw;
        }
      }
      // Replaces the log in one step, so a reader opening it finds either the old or the new
      // contents, not half of them.
      std::filesystem::rename(temporary, path, error);
      if (error) {
        std::filesystem::remove(temporary, error);
        throw CFileException(CFileException::kSystem, error.value(), path, "cannot replace the connections log");
      }
      LogTraceRes(host_.Log(), 'L', 1, statstext::kRecordsInLog, static_cast<unsigned long>(kept.size()));
    }
    original.Close();
    // Reached only if nothing was thrown; after an exception the window still holds the records it
    // showed before.
    records_ = std::move(kept);
  } catch (const CFileException& e) {
    LogTraceResError(host_.Log(), 'E', 2, statstext::kErrorMethod, static_cast<std::uint32_t>(e.osError()),
                     "CLogDlg::OnRemove", "CFileException::");
    wait.End();
    ReportLogFileError(host_, e);
  } catch (const std::exception&) {
    LogTraceResError(host_.Log(), 'E', 2, statstext::kErrorMethod, static_cast<std::uint32_t>(errno), "CLogDlg::OnRemove",
                     "Exception::");
    plat::ui::MessageBeep(plat::ui::MB_ICONEXCLAMATION);
  }
  // Runs after failures too. The indexes in the rows must match the new records_, and the chosen
  // sort order is then applied again.
  FillLists();
  SortRecords();
}

// Deletes the whole file, including records appended after the window read it. A file that is
// already absent sets no error and the lists are emptied as usual.
void CLogDlg::OnClear() {
  if (host_.MessageBox(LogWindowText(statstext::kClearQuestion), plat::ui::MB_YESNO | plat::ui::MB_ICONQUESTION) !=
      plat::ui::IDYES) {
    return;
  }
  std::error_code error;
  std::filesystem::remove(GetLogFileName(host_), error);
  if (error) {
    LogTraceResError(host_.Log(), 'E', 2, statstext::kErrorMethod, static_cast<std::uint32_t>(error.value()),
                     "CLogDlg::OnClear", "DeleteFile");
    plat::ui::MessageBeep(plat::ui::MB_ICONEXCLAMATION);
    // The log is still there, so the records and rows stay as well.
    return;
  }
  records_.clear();
  FillLists();
}

}  // namespace nuvgprs
