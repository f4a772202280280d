/*
 * Runs the statistics window: a timer reads the counters of the watched connection through the
 * host, and the differences between readings become current, best and average rates. A watch
 * begins with one of the two Start methods, which clear the old figures and refresh at once; it is
 * either dial-up, marked by a connection handle, or wireless, marked by a flag. When a reading
 * fails, the last good one is written to the connections log, the watch stops and the window
 * hides. Window position, expansion and topmost state are handled apart from the counters, and
 * position and expansion go to the settings when the window is destroyed.
 */
#include "connect/network/stats/ConnStatsDlg.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <filesystem>

#include "connect/app/application/NUVGPRSApp.h"
#include "connect/app/tracelog/LogClient.h"
#include "connect/network/stats/LogDlg.h"
#include "connect/network/stats/StatsFormat.h"
#include "connect/network/stats/StatsTexts.h"
#include "platform/clock/Clock.h"
#include "platform/resources/ResourceTable.h"
#include "platform/text/Format.h"
#include "platform/ui/Beep.h"
#include "platform/ui/DialogPlacement.h"
#include "platform/ui/UiTypes.h"
#include "ui_ConnStatsDlg.h"

namespace nuvgprs {
namespace {

constexpr std::uint32_t kSourceDialUp = 1;
constexpr std::uint32_t kSourceWin9x = 2;
constexpr std::uint32_t kSourcePortCounters = 3;
constexpr std::uint32_t kSourceWiFi = 4;
constexpr std::uint32_t kWiFiType = 3;

std::string StatsWindowText(std::uint32_t id) { return plat::LoadResourceString(id).value_or(""); }

// (bytes - before) x 8000 / (time - before), in 64 bits: a difference of
// more than 536 870 bytes would overflow 32. Counters taken modulo 2^32.
std::uint32_t BitsPerSecond(std::uint32_t bytes, std::uint32_t bytesBefore, std::uint32_t time, std::uint32_t timeBefore) {
  // The 32-bit cast makes a counter that wrapped come out right: from 0xFFFFFF00 to 0x00000100 is
  // 512 bytes, which over 1000 ms gives 512 x 8000 / 1000 = 4096 bits per second.
  const std::uint64_t delta = static_cast<std::uint32_t>(bytes - bytesBefore);
  const std::uint64_t span = static_cast<std::uint32_t>(time - timeBefore);
  // Two readings with the same time have no rate; this also avoids dividing by zero.
  if (span == 0) return 0;
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(delta * 8000 / span, 0xFFFFFFFFu));
}

// Falls back to the primary screen, and without a screen returns an empty rectangle, which callers
// have to test for.
QRect StatsWorkArea(const QWidget* widget) {
  QScreen* screen = widget != nullptr && widget->screen() != nullptr ? widget->screen() : QGuiApplication::primaryScreen();
  return screen != nullptr ? screen->availableGeometry() : QRect();
}

}  // namespace

CConnStatsDlg::CConnStatsDlg(IConnStatsHost& host, plat::ui::Window* parent)
    : Dialog(plat::ui::UiTemplate<Ui::ConnStatsDlg>(kTemplateId), parent), host_(host) {
  messageMap().OnCommand(kToggle, [this] { OnToggle(); });
  messageMap().OnCommand(kAverageReset, [this] { OnAverageReset(); });
}

// Saves the window state through the host, so the host must still exist when the dialog is
// destroyed.
CConnStatsDlg::~CConnStatsDlg() { DestroyWindow(); }

bool CConnStatsDlg::Create(plat::ui::Window* parent) {
  if (IsWindow()) return true;
  // Each new window may save its state once again.
  stateSaved_ = false;
  return Dialog::Create(parent);
}

bool CConnStatsDlg::DestroyWindow() {
  if (!IsWindow()) return false;
  if (timerRunning_) KillTimer(TimerId());
  timerRunning_ = false;
  // Must come before the base class destroys the window, as position is read from the live widget.
  SaveWindowState();
  return Dialog::DestroyWindow();
}

int CConnStatsDlg::BottomMargin() { return host_.SkinnedPopups() ? 20 : 6; }

bool CConnStatsDlg::OnInitDialog() {
  Dialog::OnInitDialog();
  QWidget* self = widget();
  if (self == nullptr) return false;
  // Both heights are measured before OnToggle fixes the window's height. With the button at y 60,
  // 20 high and a margin of 6, the collapsed height is 86.
  expandedHeight_ = self->height();
  const QWidget& toggle = Control(kToggle);
  collapsedHeight_ = toggle.y() + toggle.height() + BottomMargin();
  // The saved state is applied by toggling from its opposite.
  expanded_ = host_.Settings().expandStats == 0;
  OnToggle();
  Place();
  // SetTopMost may have been called before there was a window; the remembered wish is applied now.
  ApplyTopMost();
  timerRunning_ = SetTimer(TimerId(), kRefreshMs) != 0;
  return true;
}

void CConnStatsDlg::OnTimer(std::uintptr_t id) {
  if (id == TimerId()) Refresh();
}

void CConnStatsDlg::Place() {
  QWidget* self = widget();
  if (self == nullptr) return;
  using plat::ui::WorkAreaPlacement;
  // The window is placed with its frame (title bar and borders): its client
  // size alone left the frame's bottom below the screen's edge.
  WorkAreaPlacement::Keep(self, [this] { Place(); });
  const QRect area = StatsWorkArea(self);
  const CNUVGPRSSettings& s = host_.Settings();
  const QRect saved = WorkAreaPlacement::FrameFor(self, QPoint(s.statsPosX, s.statsPosY), self->size());
  // A saved position counts only if neither coordinate is negative and the whole frame fits the
  // work area; otherwise the window goes to the bottom right corner.
  if (s.statsPosX >= 0 && s.statsPosY >= 0 && (area.isEmpty() || area.contains(saved))) {
    WorkAreaPlacement::MoveFrame(self, saved.topLeft());
    return;
  }
  if (area.isEmpty()) return;
  // QRect's right and bottom are the last pixels inside, hence the + 1. With right at 1919 and a
  // frame 300 wide, x is 1919 + 1 - 300 - 4 = 1616.
  WorkAreaPlacement::MoveFrame(
      self, QPoint(area.right() + 1 - saved.width() - 4, area.bottom() + 1 - saved.height() - BottomMargin()));
}

void CConnStatsDlg::SaveWindowState() {
  QWidget* self = widget();
  // The flag makes a second call for the same window do nothing.
  if (self == nullptr || stateSaved_) return;
  stateSaved_ = true;
  CNUVGPRSSettings& s = host_.Settings();
  s.statsPosX = self->x();
  s.statsPosY = self->y();
  s.expandStats = expanded_ ? 1 : 0;
  host_.SaveSettings();
}

void CConnStatsDlg::ApplyTopMost() {
  QWidget* self = widget();
  // Leaving early when the flag already matches spares the window a needless hide and show.
  if (self == nullptr || self->windowFlags().testFlag(Qt::WindowStaysOnTopHint) == topMost_) return;
  const bool shown = self->isVisible();
  const QPoint at = self->pos();
  // Changing a window flag hides the window: it comes back where it was.
  self->setWindowFlag(Qt::WindowStaysOnTopHint, topMost_);
  self->move(at);
  if (shown) self->show();
}

void CConnStatsDlg::SetTopMost(bool topMost) {
  topMost_ = topMost;
  ApplyTopMost();
}

void CConnStatsDlg::ShowOnTop() {
  QWidget* self = widget();
  if (self == nullptr) return;
  ApplyTopMost();
  self->show();
  self->raise();
  self->activateWindow();
}

// The timer keeps running while the window is hidden, so Refresh goes on collecting figures for a
// connection still being watched.
void CConnStatsDlg::Hide() { (void)ShowWindow(plat::ui::SW_HIDE); }

void CConnStatsDlg::OnToggle() {
  expanded_ = !expanded_;
  QWidget* self = widget();
  if (self == nullptr) return;
  const int height = expanded_ ? expandedHeight_ : collapsedHeight_;
  self->setFixedHeight(height);
  if (expanded_) {
    const QRect area = StatsWorkArea(self);
    const QRect frame = plat::ui::WorkAreaPlacement::FrameFor(self, self->pos(), QSize(self->width(), height));
    // A frame ending at 1090 over an area ending at 1079 has an excess of 11; with a margin of 6
    // the window moves up by 17.
    const int excess = frame.bottom() + 1 - (area.bottom() + 1);
    if (!area.isEmpty() && excess > 0)
      plat::ui::WorkAreaPlacement::MoveFrame(self, QPoint(self->x(), self->y() - excess - BottomMargin()));
  }
  std::string text = GetDlgItemText(kToggle);
  // The label's last two characters are its arrows and are replaced; a shorter text is dropped
  // instead of giving a negative size.
  text.resize(text.size() >= 2 ? text.size() - 2 : 0);
  SetDlgItemText(kToggle, text + (expanded_ ? "<<" : ">>"));
}

// Must run before the first Refresh of a watch: otherwise the new counters would be compared with
// the previous connection's readings.
void CConnStatsDlg::ClearWatch() {
  rateSent_ = rateReceived_ = bestSent_ = bestReceived_ = averageSent_ = averageReceived_ = 0;
  baselineTime_ = baselineSent_ = baselineReceived_ = 0;
  refreshCount_ = 0;
  previous_ = StatsRecord{};
  if (!IsWindow()) return;
  // Needs the ids from kDuration to kBestReceived to be consecutive. Writes directly and not
  // through ShowValue, so that fields out of sight are emptied as well.
  for (int id = kDuration; id <= kBestReceived; ++id) SetDlgItemText(id, "");
}

void CConnStatsDlg::StopWatching() {
  connection_ = nullptr;
  watchingWiFi_ = false;
}

// If the system does have statistics, just this query failed and the watch ends silently. If not,
// the user is told and the showStats setting is turned off, so later failures stay quiet until it
// is set again.
void CConnStatsDlg::NoStatistics(bool systemHasThem) {
  StopWatching();
  if (systemHasThem) return;
  CNUVGPRSSettings& s = host_.Settings();
  if (s.showStats == 0) return;
  (void)host_.MessageBox(StatsWindowText(statstext::kNoStatistics), plat::ui::MB_ICONINFORMATION);
  s.showStats = 0;
  host_.SaveSettings();
}

void CConnStatsDlg::StartRASStatistics(plat::ras::HRASCONN connection, std::uint32_t type) {
  const std::optional<std::string> name = host_.ConnectionEntryName(connection);
  if (!name) {
    connection_ = nullptr;
    return;
  }
  type_ = type;
  watchingWiFi_ = false;
  StatsRecord probe{};
  // A trial reading, made before the caption and the old figures are touched; its values are not
  // kept.
  if (!host_.QueryDialUpStatistics(connection, portName_, probe)) {
    NoStatistics(host_.HasDialUpStatistics());
    return;
  }
  name_ = *name;
  if (IsWindow()) SetWindowText(plat::Format(StatsWindowText(statstext::kStatsCaption), name_));
  connection_ = connection;
  ClearWatch();
  Refresh();
}

void CConnStatsDlg::StartWiFiStatistics(std::optional<std::string_view> name) {
  if (!host_.WiFiEnabled()) return;
  name_ = name && !name->empty() ? std::string(*name) : std::string("Unknown");
  type_ = kWiFiType;
  connection_ = nullptr;
  watchingWiFi_ = true;
  StatsRecord start{};
  if (!host_.QueryWiFiStatistics(start)) {
    NoStatistics(host_.HasWiFiStatistics());
    return;
  }
  // The adapter's counters do not start at zero with the connection, so Refresh subtracts this
  // first reading from later ones.
  wifiStart_ = start;
  std::string caption = plat::Format(StatsWindowText(statstext::kStatsCaption), name_);
  if (name_.find("WiFi") == std::string::npos) caption += " (" + StatsWindowText(statstext::kTypeWiFi) + ")";
  if (IsWindow()) SetWindowText(caption);
  // Wireless durations come from this stopwatch, so it has to start before the first Refresh.
  stopwatch_.Start();
  ClearWatch();
  Refresh();
}

// Asking has side effects when the window exists: the refresh may find the connection gone, and
// then writes the log record and ends the watch before the answer is given.
bool CConnStatsDlg::IsWatching() {
  if (IsWindow()) Refresh();
  return connection_ != nullptr || (watchingWiFi_ && host_.WiFiConnected());
}

void CConnStatsDlg::ShowValue(int id, const std::string& text) {
  if (!visible_ || !IsWindow()) return;
  // Ids above kVolume belong to the part hidden when collapsed, so the order of the control ids
  // matters here.
  if (id > kVolume && !expanded_) return;
  // Rewriting just changed texts avoids needless repainting.
  if (GetDlgItemText(id) != text) SetDlgItemText(id, text);
}

void CConnStatsDlg::Refresh() {
  StatsRecord record{};
  bool read = false;
  if (watchingWiFi_) {
    // The adapter's counters stay readable after a hang-up: the link's end
    // is the application's word that no wireless connection is up.
    read = host_.WiFiEnabled() && host_.WiFiConnected() && host_.QueryWiFiStatistics(record);
    record[0] = kSourceWiFi;
  } else if (connection_ != nullptr) {
    read = host_.QueryDialUpStatistics(connection_, portName_, record);
  } else {
    Hide();
    return;
  }
  if (!read) {
    // Uses the last good reading in previous_, which this failed one has not replaced.
    // StopWatching then sends later ticks to the idle branch above.
    AddConnectionToLog();
    StopWatching();
    Hide();
    return;
  }
  visible_ = IsWindowVisible();

  const std::uint32_t source = record[0];
  if ((source == kSourceDialUp || source == kSourcePortCounters) && record[2] == 0 && record[3] == 0 &&
      (previous_[2] != 0 || previous_[3] != 0)) {
    // A zero reading between two others is a glitch of the counters.
    record = previous_;
  }
  if (source == kSourceWin9x || source == kSourcePortCounters) record[1] = stopwatch_.GetElapsed();
  if (source == kSourceWiFi) {
    // Turns adapter totals into this connection's share: 5000 at the start and 7500 now give 2500.
    // The differences are what previous_ keeps and the log receives.
    for (int w = 2; w <= 5; ++w) record[w] -= wifiStart_[w];
    record[1] = stopwatch_.GetElapsed();
  }
  ++refreshCount_;

  std::uint32_t time = record[1];
  std::uint32_t previousTime = previous_[1];
  if (source == kSourceDialUp) {
    // A zero duration is replaced by the last known one, so time does not run backwards; no rate
    // is computed for such a reading.
    if (record[15] == 0) record[15] = previous_[15];
    time = record[15];
    previousTime = previous_[15];
  }
  // Wireless records hold received in word 4 and sent in word 5; the other sources hold sent in
  // word 2 and received in word 3.
  const bool wifi = source == kSourceWiFi;
  const std::uint32_t sent = wifi ? record[5] : record[2];
  const std::uint32_t received = wifi ? record[4] : record[3];
  const std::uint32_t previousSent = wifi ? previous_[5] : previous_[2];
  const std::uint32_t previousReceived = wifi ? previous_[4] : previous_[3];

  ShowValue(kDuration, FormatDuration(time));
  // Added in 64 bits, as two large 32-bit counters can exceed that range together.
  ShowValue(kVolume, FormatVolume(static_cast<std::uint64_t>(sent) + received));
  ShowValue(kVolumeSent, FormatVolume(sent));
  ShowValue(kVolumeReceived, FormatVolume(received));

  if (time > previousTime) {
    // The rates of this last second: shown every fourth, but the best ones
    // take every second, so that a burst between two shown rates counts.
    const std::uint32_t sentNow = BitsPerSecond(sent, previousSent, time, previousTime);
    const std::uint32_t receivedNow = BitsPerSecond(received, previousReceived, time, previousTime);
    bestSent_ = std::max(bestSent_, sentNow);
    bestReceived_ = std::max(bestReceived_, receivedNow);
    if (refreshCount_ % 4 == 0) {
      rateSent_ = sentNow;
      rateReceived_ = receivedNow;
      ShowValue(kRateSent, FormatRate(rateSent_));
      ShowValue(kRateReceived, FormatRate(rateReceived_));
    }
    ShowValue(kBestSent, FormatRate(bestSent_));
    ShowValue(kBestReceived, FormatRate(bestReceived_));
  }

  // Zero means no baseline yet, so this reading becomes one and averages begin with the next later
  // one. From 50000 bytes at 10000 ms to 100000 bytes at 14000 ms the average is 50000 x 8000 /
  // 4000 = 100000 bits per second.
  if (baselineTime_ == 0) {
    baselineTime_ = time;
    baselineSent_ = sent;
    baselineReceived_ = received;
  } else if (time > baselineTime_) {
    averageSent_ = BitsPerSecond(sent, baselineSent_, time, baselineTime_);
    averageReceived_ = BitsPerSecond(received, baselineReceived_, time, baselineTime_);
    ShowValue(kAverageSent, FormatRate(averageSent_));
    ShowValue(kAverageReceived, FormatRate(averageReceived_));
  }
  previous_ = record;
}

void CConnStatsDlg::OnAverageReset() {
  switch (previous_[0]) {
    case kSourceDialUp:
    // Zero makes the next Refresh take its own reading as the new baseline.
    case kSourceWiFi: baselineTime_ = 0; break;
    case kSourceWin9x:
      baselineTime_ = stopwatch_.GetElapsed();
      baselineSent_ = previous_[2];
      baselineReceived_ = previous_[3];
      break;
    default: break;
  }
}

// Builds the record from the last good reading, using the same words per source as Refresh.
// Without such a reading the source word is 0, and duration and volumes stay zero.
CONNLOGRECORD CConnStatsDlg::MakeLogRecord() const {
  CONNLOGRECORD r;
  r.type = static_cast<std::int16_t>(type_);
  r.time = plat::FileTimeNow();
  r.SetName(name_);
  switch (previous_[0]) {
    case kSourceDialUp:
      r.duration = previous_[15];
      r.sent = previous_[2];
      r.received = previous_[3];
      break;
    case kSourceWin9x:
    case kSourcePortCounters:
      r.duration = stopwatch_.GetElapsed();
      r.sent = previous_[2];
      r.received = previous_[3];
      break;
    case kSourceWiFi:
      // The time of the last good reading, not of the moment the loss was noticed.
      r.duration = previous_[1];
      r.received = previous_[4];
      r.sent = previous_[5];
      break;
    default: break;
  }
  r.avgRateReceived = averageReceived_;
  r.avgRateSent = averageSent_;
  r.bestRateReceived = bestReceived_;
  r.bestRateSent = bestSent_;
  return r;
}

// Catches file and other standard exceptions from the log work, so that Refresh can still stop the
// watch and hide the window.
void CConnStatsDlg::AddConnectionToLog() {
  const CONNLOGRECORD record = MakeLogRecord();
  CLogClient* log = host_.Log();
  LogTraceRes(log, 'L', 0, statstext::kConnectionSummary, FormatVolume(static_cast<std::uint64_t>(record.received) + record.sent),
              FormatDuration(record.duration), FormatVolume(record.received), FormatVolume(record.sent));
  try {
    const std::filesystem::path path = CLogDlg::GetLogFileName(host_);
    LogTraceRes(log, 'L', 1, statstext::kAddingToLog);
    CConnLogFile file;
    file.Open(path, CConnLogFile::Mode::kOpenOrCreate);
    // Also raises the file's count, so the number traced next includes this record.
    file.AppendRecord(record);
    LogTraceRes(log, 'L', 1, statstext::kRecordsInLog, static_cast<unsigned long>(file.Count()));
  } catch (const CFileException& e) {
    ReportLogFileError(host_, e);
  } catch (const std::exception&) {
    plat::ui::MessageBeep(plat::ui::MB_ICONEXCLAMATION);
  }
}

}  // namespace nuvgprs
