/*
 * Runs the editor for one event or task, from filling the controls to writing the item back.
 * LoadItem copies an item into the members, OnInitDialog puts the members into the controls, and
 * Accept reads the controls into the loaded item or a new one. In between, the change handlers
 * keep the times in step through m_duration and m_alarmLead, and UpdateControls recomputes what is
 * enabled. LoadItem has to run before DoModalEx, since the controls are filled as the dialog
 * opens.
 */
#include "phonemanager/data/calendarui/VCalendarDlg.h"

#include <QPlainTextEdit>
#include <charconv>

#include "phonemanager/data/calendar/CalendarItem.h"
#include "phonemanager/data/calendar/CalendarPhoneSettings.h"
#include "phonemanager/data/calendarui/CalendarListRows.h"
#include "phonemanager/data/calendarui/CalendarTimeMath.h"
#include "phonemanager/data/calendarui/CalendarUiText.h"
#include "phonemanager/data/calendarui/RecurrenceDlg.h"
#include "phonemanager/data/calendarui/Recurrence.h"
#include "phonemanager/data/document/GSMSyncDoc.h"
#include "platform/clock/Clock.h"
#include "platform/text/Conversion.h"
#include "platform/ui/Beep.h"
#include "platform/ui/ComboBox.h"
#include "platform/ui/DateTimePicker.h"
#include "platform/ui/Edit.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/SpinButton.h"
#include "ui_VCalendarDlg.h"

namespace dravinsel {
namespace {

using namespace eventdlg;
using plat::ui::DateTimePicker;

constexpr int kMaxRepeatCount = 50;
// Marks an item without a repeat count; UpdateControls then keeps the count and its arrows
// disabled even with the alarm on.
constexpr int kNoRepeatCount = -1;
// Time spans count units of 100 ns: 600,000,000 of them make 60 seconds, on the same scale as
// kDefaultDuration.
constexpr std::int64_t kOneMinute = 600'000'000LL;

// The controls of one kind only; the others show for both.
constexpr int kEventOnly[] = {kEventIcon, kLocationLabel, kLocation, kStartLabel, kStartDate, kStartTime,
                              kEndLabel, eventdlg::kEndDate, kEndTime, kFrequency, kRecurrenceText};
constexpr int kTaskOnly[] = {kTaskIcon, kExpires, kNoExpiry, kDueDate, kDueTime, kPastWarning};

// Fills the first %s by plain replacement, so a percent sign in the summary is not read as a
// format code. A pattern without %s comes back unchanged.
std::string WithSummary(std::string pattern, std::string_view summary) {
  const std::size_t at = pattern.find("%s");
  if (at != std::string::npos) pattern.replace(at, 2, summary);
  return pattern;
}

// Cuts to the minute rather than rounding: 14:20:59 becomes 14:20:00.
plat::SystemTime WithoutSeconds(plat::SystemTime t) {
  t.second = 0;
  t.milliseconds = 0;
  return t;
}

}  // namespace

// A kind other than kTask is treated as an event. map_ picks its memory by kind_, which works
// because kind_ is declared, and so initialized, before it. map_ is a copy of the document's map,
// while the document itself is held by reference and must outlive the dialog.
CVCalendarDlg::CVCalendarDlg(int kind, CGSMSyncDoc& document, const CalendarUiEnvironment& environment,
                             plat::ui::Window* parent)
    : Dialog(plat::ui::UiTemplate<Ui::VCalendarDlg>(327), parent),
      kind_(kind == CCalendarItem::kTask ? CCalendarItem::kTask : CCalendarItem::kEvent),
      document_(document),
      environment_(environment),
      map_(kind_ == CCalendarItem::kTask ? document.GetTaskMap() : document.GetEventMap()) {
  const plat::SystemTime now = plat::LocalNow();
  m_snooze = CCalendarItem::DefaultSnoozeInterval();
  // One clock reading serves all five times. The end and the alarm of a new item get their real
  // values in OnInitDialog.
  m_alarmTime = m_created = m_start = m_end = m_due = now;
  if (!HasFreePosition()) m_inPhone = false;

  using namespace plat::ui;
  for (const int id : {kStartDate, kStartTime}) {
    messageMap().OnNotify(DTN_DATETIMECHANGE, id, [this](NotifyHeader&, plat::LResult&) { OnStartChanged(); });
  }
  for (const int id : {eventdlg::kEndDate, kEndTime}) {
    messageMap().OnNotify(DTN_DATETIMECHANGE, id, [this](NotifyHeader&, plat::LResult&) { OnEndChanged(); });
  }
  for (const int id : {kAlarmDate, kAlarmTime}) {
    messageMap().OnNotify(DTN_DATETIMECHANGE, id, [this](NotifyHeader&, plat::LResult&) { OnAlarmChanged(); });
  }
  for (const int id : {kDueDate, kDueTime}) {
    messageMap().OnNotify(DTN_DATETIMECHANGE, id, [this](NotifyHeader&, plat::LResult&) { OnDueChanged(); });
  }
  messageMap().OnNotify(UDN_DELTAPOS, kRepeatSpin, [this](NotifyHeader& header, plat::LResult& result) {
    // The header is the start of a larger UpDownNotify record for this notification, so the cast
    // is valid for UDN_DELTAPOS only.
    OnSpin(reinterpret_cast<UpDownNotify&>(header).iDelta);
    result = 1;  // the count lives in the edit
  });
  messageMap().OnControl(EN_CHANGE, kRepeat, [this] { OnRepeatEdited(); });
  messageMap().OnCommand(kAlarm, [this] { UpdateControls(); });
  messageMap().OnCommand(kExpires, [this] { UpdateControls(); });
  messageMap().OnCommand(kNoExpiry, [this] { UpdateControls(); });
  messageMap().OnCommand(kInPhone, [this] { OnInPhone(); });
  messageMap().OnCommand(kFrequency, [this] { OnFrequency(); });
  messageMap().OnCommand(kAcceptFollowing, [this] {
    // Accept returns false when the dialog stays open, so the flag is set only once the item has
    // been written.
    m_acceptFollowing = Accept();
  });
  messageMap().OnCommand(kCancelFollowing, [this] {
    m_cancelFollowing = true;
    EndDialog(IDCANCEL);
  });
}

CVCalendarDlg::~CVCalendarDlg() = default;

bool CVCalendarDlg::HasFreePosition() const {
  // A memory whose size is not known yet keeps what it is given.
  return map_.GetSlotCount() == 0 || map_.FindFreePosition(true) >= 0;
}

// Keeps a pointer to the item, which Accept later writes through, so the item must outlive the
// dialog.
void CVCalendarDlg::LoadItem(CCalendarItem& item) {
  item_ = &item;
  m_editing = true;
  m_summary = item.summary;
  m_description = item.description;
  m_rule = item.recurrenceRule;
  m_hasRule = !m_rule.empty();
  m_inPhone = item.inPhone;
  m_alarmOn = item.alarmOn;
  m_location = item.location;
  m_repeatCount = item.alarmRepeatCount;
  m_noExpiry = !item.hasDue;
  m_category = item.category;
  m_alarmTime = item.alarmTime;
  m_snooze = item.snoozeInterval;
  m_created = item.created;
  m_start = item.start;
  m_end = item.end;
  m_due = item.due;
  // The item's own length and alarm lead replace the defaults of one hour and 15 minutes, so
  // moving the start keeps them.
  m_duration = CalendarTimeDifference(m_end, m_start);
  m_alarmLead = CalendarTimeDifference(m_start, m_alarmTime);
  if (item.inPhone) {
    // The item's own place counts as free.
    if (const std::optional<int> position = map_.MappedPosition(&item)) map_.Release(*position, &item);
    if (!HasFreePosition()) m_inPhone = item.inPhone = false;
  }
}

int CVCalendarDlg::DoModalEx(int mode, int* action) {
  mode_ = mode;
  const int result = DoModal();
  // The two flags are tested before the result, because accepting the following also ends with
  // IDOK and cancelling the following with IDCANCEL.
  if (action != nullptr) {
    *action = m_acceptFollowing ? 2 : m_cancelFollowing ? 3 : result == plat::ui::IDOK ? 0 : 1;
  }
  return result;
}

void CVCalendarDlg::ShowPair(int dateId, int timeId, const plat::SystemTime& t) {
  (void)Item<DateTimePicker>(dateId).SetTime(t);
  (void)Item<DateTimePicker>(timeId).SetTime(t);
}

// Takes the date from the first picker and the clock from the second; the other half of each
// picker's value is ignored.
plat::SystemTime CVCalendarDlg::ReadPair(int dateId, int timeId) {
  return CalendarDateWithClock(Item<DateTimePicker>(dateId).GetTime(), Item<DateTimePicker>(timeId).GetTime());
}

// The write would otherwise come back through EN_CHANGE into OnRepeatEdited. The former value of
// updating_ is restored rather than cleared, so a caller that has already set it keeps its guard.
void CVCalendarDlg::SetRepeatText(int count) {
  lastRepeatText_ = std::to_string(count);
  const bool was = updating_;
  updating_ = true;
  SetDlgItemText(kRepeat, lastRepeatText_);
  updating_ = was;
}

// Categories the phone refuses are left out, so a row's index need not equal its category: if 0 is
// refused, category 1 can stand in row 0. The category is stored as item data for Accept to read
// back. With no acceptsCategory function every category is offered.
void CVCalendarDlg::FillCategories() {
  auto& combo = Item<plat::ui::ComboBox>(kCategory);
  combo.ResetContent();
  int selected = -1;
  for (int category = 0; category < CCalendarItem::kCategoryCount; ++category) {
    if (environment_.acceptsCategory && !environment_.acceptsCategory(kind_, category)) continue;
    const int at = combo.AddString(plat::AnsiToUtf8(CCalendarItem::GetCategoryDisplayName(category)));
    (void)combo.SetItemData(at, static_cast<std::uintptr_t>(category));
    if (m_editing && category == m_category) selected = at;
  }
  // A new item, or one whose category the phone does not take, starts on the
  // first category the phone offers.
  if (selected < 0 && combo.GetCount() > 0) selected = 0;
  (void)combo.SetCurSel(selected);
}

void CVCalendarDlg::LayOutForKind() {
  const bool task = kind_ == CCalendarItem::kTask;
  for (const int id : kEventOnly) GetDlgItem(id)->ShowWindow(task ? plat::ui::SW_HIDE : plat::ui::SW_SHOW);
  for (const int id : kTaskOnly) GetDlgItem(id)->ShowWindow(task ? plat::ui::SW_SHOW : plat::ui::SW_HIDE);
  SetDlgItemText(kPropertyGroup, CalendarUiText(task ? calendartext::kTaskProperty : calendartext::kEventProperty));
  if (task) {
    // The description takes the room of the hidden location.
    QWidget& description = Control(kDescription);
    const QWidget& location = Control(kLocation);
    // Both positions share one parent's coordinates, and Qt's bottom() is the last row inside the
    // widget, hence the + 1. With the description at y 60 and a location ending at row 169, the
    // height becomes 110.
    description.resize(description.width(), location.geometry().bottom() - description.y() + 1);
  }
}

bool CVCalendarDlg::OnInitDialog() {
  Dialog::OnInitDialog();
  using namespace plat::ui;
  SetDlgItemText(kPastWarning, CalendarUiText(calendartext::kTaskInPast));
  FillCategories();
  SetDlgItemText(kSummary, plat::AnsiToUtf8(m_summary));
  SetDlgItemText(kDescription, plat::AnsiToUtf8(m_description));
  SetDlgItemText(kLocation, plat::AnsiToUtf8(m_location));
  CheckDlgButton(kInPhone, m_inPhone ? 1 : 0);
  CheckDlgButton(kAlarm, m_alarmOn ? 1 : 0);
  CheckRadioButton(kExpires, kNoExpiry, m_noExpiry ? kNoExpiry : kExpires);
  SetRepeatText(m_repeatCount);
  (void)Item<SpinButton>(kRepeatSpin);  // attached, so its arrows report
  if (!m_editing) {
    // The pickers show minutes: a new item starts (and falls due) on the
    // minute the user sees, not on the seconds of its creation.
    m_start = WithoutSeconds(m_start);
    m_due = WithoutSeconds(m_due);
  }
  ShowPair(kCreatedDate, kCreatedTime, m_created);
  ShowPair(kStartDate, kStartTime, m_start);
  ShowPair(eventdlg::kEndDate, kEndTime, m_end);
  ShowPair(kDueDate, kDueTime, m_due);
  ShowPair(kAlarmDate, kAlarmTime, m_alarmTime);
  (void)Item<DateTimePicker>(kSnooze).SetTime(m_snooze);
  const bool task = kind_ == CCalendarItem::kTask;
  // A temporary item lends its GetDisplaySummary, so the title shows the summary in display form.
  const std::string shown = plat::AnsiToUtf8([this] {
    CCalendarItem summary;
    summary.summary = m_summary;
    return summary.GetDisplaySummary();
  }());
  SetWindowText(m_editing ? WithSummary(CalendarUiText(task ? calendartext::kTaskTitle : calendartext::kEventTitle), shown)
                          : CalendarUiText(task ? calendartext::kNewTask : calendartext::kNewEvent));
  LayOutForKind();
  // The handlers read the pickers, so this must follow the ShowPair calls. A new event at 14:20
  // gets its end at 15:20 and its alarm at 14:05; a new task gets its alarm at the expiry. A
  // loaded item keeps its stored times.
  if (!m_editing) {
    if (task) {
      OnDueChanged();
    } else {
      OnStartChanged();
    }
  }
  if (mode_ == 0) {
    GetDlgItem(kAcceptFollowing)->ShowWindow(SW_HIDE);
    GetDlgItem(kCancelFollowing)->ShowWindow(SW_HIDE);
  }
  UpdateControls();
  // Must come after UpdateControls, which would enable controls again. Widgets without a control
  // id are passed over, and the description stays enabled but read-only.
  if (environment_.messagesOnly) {
    for (QWidget* child : dialogWidget()->findChildren<QWidget*>()) {
      const QVariant id = child->property(kControlIdProperty);
      if (id.isValid() && id.toInt() != IDCANCEL && id.toInt() != kDescription) child->setEnabled(false);
    }
    Item<Edit>(kDescription).SetReadOnly(true);
    GetDlgItem(IDOK)->ShowWindow(SW_HIDE);
    SetDlgItemText(IDCANCEL, CalendarUiText(calendartext::kClose));
  }
  return true;
}

// Recomputes the state from the check boxes and pickers each time, so it can be called after any
// change.
void CVCalendarDlg::UpdateControls() {
  if (updating_) return;
  const bool task = kind_ == CCalendarItem::kTask;
  const bool expires = IsDlgButtonChecked(kExpires) != 0;
  GetDlgItem(kDueDate)->EnableWindow(expires);
  GetDlgItem(kDueTime)->EnableWindow(expires);
  const plat::SystemTime due = WithoutSeconds(ReadPair(kDueDate, kDueTime));
  // A task counts as expired only when its whole due minute has passed: due at 10:00, it is not
  // yet expired at 10:00:30 or at 10:01:00 exactly, but is just after that.
  m_expired = task && expires && CalendarTimeDifference(plat::LocalNow(), CalendarTimePlus(due, kOneMinute)) > 0;
  GetDlgItem(kPastWarning)->ShowWindow(m_expired ? plat::ui::SW_SHOW : plat::ui::SW_HIDE);
  const bool alarm = IsDlgButtonChecked(kAlarm) != 0;
  for (const int id : {kAlarmLabel, kAlarmDate, kAlarmTime, kSnoozeLabel, kSnooze}) GetDlgItem(id)->EnableWindow(alarm);
  for (const int id : {kRepeatLabel, kRepeat, kRepeatSpin}) {
    GetDlgItem(id)->EnableWindow(alarm && m_repeatCount != kNoRepeatCount);
  }
  // Fields the phone lacks are disabled last, so that they override the enabling by the alarm box
  // above.
  const unsigned unsupported = GetCalendarPhoneSettings().unsupportedCalendarFields;
  const auto disable = [this](std::initializer_list<int> ids) {
    for (const int id : ids) GetDlgItem(id)->EnableWindow(false);
  };
  if ((unsupported & CalendarFieldMask::kSummary) != 0) disable({kSummaryLabel, kSummary});
  if ((unsupported & CalendarFieldMask::kLocation) != 0) disable({kLocationLabel, kLocation});
  if ((unsupported & CalendarFieldMask::kRepeatCount) != 0) disable({kRepeatLabel, kRepeat});
  if ((unsupported & CalendarFieldMask::kSnooze) != 0) disable({kSnoozeLabel, kSnooze});
  // A rule that yields no description is shown as not repeated, just like no rule.
  const std::string described = m_hasRule ? DescribeRecurrence(m_rule, m_start) : std::string();
  SetDlgItemText(kRecurrenceText, plat::AnsiToUtf8(described.empty() ? CalendarUiText(calendartext::kNotRepeated) : described));
}

// The length and the lead are kept and the end and alarm follow. With a length of 90 minutes and a
// lead of 15, a start moved to 16:00 gives an end of 17:30 and an alarm at 15:45.
void CVCalendarDlg::OnStartChanged() {
  if (updating_) return;
  m_start = ReadPair(kStartDate, kStartTime);
  m_end = CalendarTimePlus(WithoutSeconds(m_start), m_duration);
  m_alarmTime = CalendarTimePlus(WithoutSeconds(m_start), -m_alarmLead);
  ShowPair(eventdlg::kEndDate, kEndTime, m_end);
  ShowPair(kAlarmDate, kAlarmTime, m_alarmTime);
}

void CVCalendarDlg::OnEndChanged() {
  if (updating_) return;
  const plat::SystemTime start = ReadPair(kStartDate, kStartTime);
  const plat::SystemTime end = ReadPair(eventdlg::kEndDate, kEndTime);
  // The last valid length is left alone, so the end put back is the start plus that length.
  if (CalendarTimeDifference(end, start) < 0) {
    plat::ui::MessageBeep(plat::ui::MB_OK);
    m_end = CalendarTimePlus(WithoutSeconds(start), m_duration);
    ShowPair(eventdlg::kEndDate, kEndTime, m_end);
    return;
  }
  m_end = end;
  // The start's seconds are not shown: the length counts from its minute,
  // as the end derived from it does.
  m_duration = CalendarTimeDifference(end, WithoutSeconds(start));
}

// Stores the distance to the start for OnStartChanged to reuse. An alarm set after the start gives
// a negative lead, which keeps it after the start when that moves.
void CVCalendarDlg::OnAlarmChanged() {
  if (updating_) return;
  m_alarmTime = ReadPair(kAlarmDate, kAlarmTime);
  m_alarmLead = CalendarTimeDifference(WithoutSeconds(ReadPair(kStartDate, kStartTime)), m_alarmTime);
}

// The alarm is set to the expiry minute itself, so an alarm time chosen earlier is replaced.
// UpdateControls then refreshes the warning about a past expiry.
void CVCalendarDlg::OnDueChanged() {
  if (updating_) return;
  m_due = ReadPair(kDueDate, kDueTime);
  m_alarmTime = WithoutSeconds(m_due);
  ShowPair(kAlarmDate, kAlarmTime, m_alarmTime);
  UpdateControls();
}

// Moves by one whatever the size of delta, and stops with a beep at 0 and at 50.
void CVCalendarDlg::OnSpin(int delta) {
  const int next = m_repeatCount + (delta > 0 ? 1 : -1);
  if (next < 0 || next > kMaxRepeatCount) {
    plat::ui::MessageBeep(plat::ui::MB_OK);
    return;
  }
  m_repeatCount = next;
  SetRepeatText(next);
}

// m_repeatCount holds the last valid count, and Accept stores that rather than the text. An
// emptied box thus leaves the previous count in force.
void CVCalendarDlg::OnRepeatEdited() {
  if (updating_) return;
  const std::string text = GetDlgItemText(kRepeat);
  if (text.empty()) return;  // being retyped
  int value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text has to be a number: "12a" parses as 12 but stops before the end, and is refused
  // like "51" or "-1". The box then returns to the last valid count.
  if (ec != std::errc() || end != text.data() + text.size() || value < 0 || value > kMaxRepeatCount) {
    (void)plat::ui::AppMessageBox("Please enter an integer between 0 and 50.", plat::ui::MB_ICONEXCLAMATION);
    SetRepeatText(m_repeatCount);
    return;
  }
  m_repeatCount = value;
  lastRepeatText_ = text;
}

void CVCalendarDlg::OnInPhone() {
  // Clearing the box is always allowed; only ticking it needs a free position.
  if (IsDlgButtonChecked(kInPhone) == 0 || HasFreePosition()) return;
  plat::ui::MessageBeep(plat::ui::MB_OK);
  CheckDlgButton(kInPhone, 0);
}

void CVCalendarDlg::OnFrequency() {
  m_start = ReadPair(kStartDate, kStartTime);
  // The dialog works on m_hasRule and m_rule by reference, so after OK only the shown text needs
  // refreshing. The item gets the rule in Accept.
  CRecurrenceDlg dialog(m_hasRule, m_rule, m_start, environment_.mainWindow, this);
  if (dialog.DoModal() == plat::ui::IDOK) UpdateControls();
}

void CVCalendarDlg::OnOK() {
  // Cleared so that DoModalEx reports plain OK as 0.
  m_acceptFollowing = false;
  (void)Accept();
}

// Reads the texts and checks them before touching the item, so a refused entry leaves the item as
// it was. After that nothing fails here: the item is filled, a new one is handed to the document,
// and the dialog ends.
bool CVCalendarDlg::Accept() {
  using namespace plat::ui;
  m_summary = plat::Utf8ToAnsi(GetDlgItemText(kSummary));
  m_description = plat::Utf8ToAnsi(GetDlgItemText(kDescription));
  m_location = plat::Utf8ToAnsi(GetDlgItemText(kLocation));
  if (m_summary.empty() && m_description.empty()) {
    MessageBeep(MB_OK);
    GetDlgItem(kSummary)->SetFocus();
    return false;
  }
  std::unique_ptr<CCalendarItem> created;
  CCalendarItem* item = item_;
  // Without a loaded item a new one is filled through the same pointer; until it is handed over,
  // `created` owns it.
  if (item == nullptr) {
    created = std::make_unique<CCalendarItem>(kind_);
    item = created.get();
  }
  item->inPhone = IsDlgButtonChecked(kInPhone) != 0;
  item->summary = m_summary;
  item->description = m_description;
  item->location = m_location;
  auto& combo = Item<ComboBox>(kCategory);
  const int selected = combo.GetCurSel();
  // No selection, or a row with an empty name, is stored as kNoCategory.
  item->category = selected >= 0 && !combo.GetLBText(selected).empty() ? static_cast<int>(combo.GetItemData(selected))
                                                                         : CCalendarItem::kNoCategory;
  item->recurrenceRule = m_hasRule ? m_rule : std::string();
  item->created = ReadPair(kCreatedDate, kCreatedTime);
  // Expiry, start and end are stored for both kinds, so the hidden controls of the other kind are
  // read as well.
  item->hasDue = IsDlgButtonChecked(kExpires) != 0;
  item->due = ReadPair(kDueDate, kDueTime);
  item->start = ReadPair(kStartDate, kStartTime);
  item->end = ReadPair(eventdlg::kEndDate, kEndTime);
  item->alarmOn = IsDlgButtonChecked(kAlarm) != 0;
  item->SetAlarm(ReadPair(kAlarmDate, kAlarmTime), m_repeatCount, Item<DateTimePicker>(kSnooze).GetTime());
  item->UpdateOverdue();
  result_ = item;
  // Ownership passes to the document, so the result is the pointer it returns, not the one used
  // for filling.
  if (created) result_ = document_.AddCalendarItem(std::move(created));
  EndDialog(IDOK);
  return true;
}

}  // namespace dravinsel
