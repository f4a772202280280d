/*
 * Runs the dialog that edits an event's recurrence rule. The constructor parses the rule into
 * m_choices, ShowChoices copies the choices to the controls, ReadChoices copies them back, and
 * OnOK builds the new rule text. Edits pass through handlers that select the matching radio button
 * and check numbers as they are typed. The showing_ flag marks the times when the dialog itself
 * writes to the controls, so that those handlers ignore its own changes.
 */
#include "phonemanager/data/calendarui/RecurrenceDlg.h"

#include <charconv>

#include "connect/app/edition/EditionTexts.h"
#include "phonemanager/data/calendar/CalendarItem.h"
#include "phonemanager/data/calendarui/CalendarTimeMath.h"
#include "phonemanager/data/calendarui/CalendarUiText.h"
#include "phonemanager/shell/dialogs/StandardMessageBox.h"
#include "platform/clock/Clock.h"
#include "platform/ui/ComboBox.h"
#include "platform/ui/DateTimePicker.h"
#include "platform/ui/MessageBox.h"
#include "ui_RecurrenceDlg.h"

namespace dravinsel {
namespace {

using namespace recurrencedlg;

// First of the four unit texts; UpdateControls adds the frequency to it.
constexpr std::uint32_t kRecurrenceDaysText = 477;
constexpr std::uint32_t kRecurrenceEveryText = 488;
constexpr std::uint32_t kRecurrenceEveryWeekText = 489;
// The index is the weekdayChoice of RecurrenceChoices, so the order must not change.
constexpr const char* kWeekdayChoiceNames[8] = {"day", "Sunday", "Monday", "Tuesday", "Wednesday", "Thursday",
                                                "Friday", "Saturday"};
constexpr const char* kPositionChoiceNames[5] = {"first", "second", "third", "fourth", "last"};
constexpr int kMonthlyControls[] = {kByDay, kByPosition, kDayOfMonth, kPosition, kWeekday};

// The interval's upper bound by frequency.
int MaxInterval(int frequency) {
  switch (frequency) {
    case recurrence::kDaily: return 365;
    case recurrence::kWeekly: return 52;
    case recurrence::kMonthly: return 12;
    default: return 20;
  }
}

std::optional<int> RecurrenceNumber(const std::string& text) {
  int value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be one number: an empty text, "12a" or a value too big for int gives
  // nullopt.
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

bool InRangeOrTell(const std::optional<int>& value, int low, int high) {
  // A text that was no number is refused like one out of range, with the same message.
  if (value && *value >= low && *value <= high) return true;
  (void)plat::ui::AppMessageBox("Please enter an integer between " + std::to_string(low) + " and " +
                                    std::to_string(high) + ".",
                                plat::ui::MB_ICONEXCLAMATION);
  return false;
}

}  // namespace

CRecurrenceDlg::CRecurrenceDlg(bool& hasRule, std::string& rule, const plat::SystemTime& start,
                               plat::ui::Window* messageOwner, plat::ui::Window* parent)
    : Dialog(plat::ui::UiTemplate<Ui::RecurrenceDlg>(332), parent),
      hasRule_(hasRule),
      rule_(rule),
      start_(start),
      messageOwner_(messageOwner) {
  // The defaults must be in place first, because ParseRule starts from m_choices and an empty rule
  // leaves them as they are.
  m_choices = DefaultRecurrenceChoices(plat::LocalNow());
  ParseRule(rule);
  using namespace plat::ui;
  for (const int id : {kDaily, kWeekly, kMonthly, kAnnual}) {
    messageMap().OnCommand(id, [this] {
      // Reads without validation, so a half-typed number does not stop the user from changing the
      // frequency.
      if (ReadChoices(false)) UpdateControls();
    });
  }
  messageMap().OnControl(EN_CHANGE, kOccurrences, [this] {
    // Without this test, filling the field in ShowChoices would switch the end mode to a count of
    // occurrences.
    if (showing_) return;
    // The button is set before OnFieldEdited, whose ReadChoices takes the end mode from the radio
    // buttons.
    CheckRadioButton(kNoEnd, kEndsOn, kEndsAfter);
    OnFieldEdited(kOccurrences);
  });
  messageMap().OnControl(EN_CHANGE, kInterval, [this] {
    if (!showing_) OnFieldEdited(kInterval);
  });
  messageMap().OnNotify(DTN_DATETIMECHANGE, recurrencedlg::kEndDate, [this](NotifyHeader&, plat::LResult&) {
    if (!showing_) CheckRadioButton(kNoEnd, kEndsOn, kEndsOn);
  });
  messageMap().OnControl(EN_CHANGE, kDayOfMonth, [this] {
    if (!showing_) CheckRadioButton(kByDay, kByPosition, kByDay);
  });
  for (const int id : {kPosition, kWeekday}) {
    messageMap().OnControl(CBN_SELCHANGE, id, [this] {
      if (!showing_) CheckRadioButton(kByDay, kByPosition, kByPosition);
    });
  }
  messageMap().OnCommand(kCancelFrequency, [this] {
    // Ends with IDOK as OnOK does; the cleared hasRule_ and rule_ tell that the recurrence was
    // removed.
    hasRule_ = false;
    rule_.clear();
    EndDialog(IDOK);
  });
}

void CRecurrenceDlg::ParseRule(std::string_view rule) { m_choices = ParseRecurrenceRule(rule, start_, m_choices); }

bool CRecurrenceDlg::BuildRule(std::string& rule) {
  // On failure the caller's rule is left untouched.
  const std::optional<std::string> built = BuildRecurrenceRule(m_choices);
  if (!built) {
    (void)StandardMessageBoxStr(messageOwner_ != nullptr ? messageOwner_ : this, nuvedition::GetEditionTexts(),
                                CalendarUiText(calendartext::kFrequencyInvalid), plat::ui::MB_OK | plat::ui::MB_ICONEXCLAMATION);
    return false;
  }
  rule = *built;
  return true;
}

bool CRecurrenceDlg::OnInitDialog() {
  Dialog::OnInitDialog();
  auto& weekday = Item<plat::ui::ComboBox>(kWeekday);
  // ShowChoices and ReadChoices use the list index as the choice, so the names go in by table
  // order.
  for (const char* name : kWeekdayChoiceNames) (void)weekday.AddString(name);
  auto& position = Item<plat::ui::ComboBox>(kPosition);
  for (const char* name : kPositionChoiceNames) (void)position.AddString(name);
  // Removing a recurrence is offered only when there is one.
  GetDlgItem(kCancelFrequency)->EnableWindow(hasRule_);
  ShowChoices();
  return true;
}

void CRecurrenceDlg::ShowChoices() {
  showing_ = true;
  const RecurrenceChoices& c = m_choices;
  // Adding the choice to the first button's id requires the ids of each group to be consecutive
  // and in the order of the recurrence constants.
  CheckRadioButton(kDaily, kAnnual, kDaily + c.frequency);
  CheckRadioButton(kNoEnd, kEndsOn, kNoEnd + c.endMode);
  CheckRadioButton(kByDay, kByPosition, c.monthlyMode == recurrence::kByPosition ? kByPosition : kByDay);
  SetDlgItemText(kOccurrences, std::to_string(c.occurrences));
  SetDlgItemText(kInterval, std::to_string(c.interval));
  SetDlgItemText(kDayOfMonth, std::to_string(c.dayOfMonth));
  (void)Item<plat::ui::ComboBox>(kWeekday).SetCurSel(c.weekdayChoice);
  (void)Item<plat::ui::ComboBox>(kPosition).SetCurSel(c.positionChoice);
  for (std::size_t d = 0; d < 7; ++d) CheckDlgButton(kWeekdayBoxes[d], c.weekdays[d] ? 1 : 0);
  for (std::size_t m = 0; m < 12; ++m) CheckDlgButton(kMonthBoxes[m], c.months[m] ? 1 : 0);
  (void)Item<plat::ui::DateTimePicker>(recurrencedlg::kEndDate).SetTime(c.endDate);
  // Keeps the texts that OnFieldEdited puts back after a refused edit.
  previousOccurrences_ = std::to_string(c.occurrences);
  previousInterval_ = std::to_string(c.interval);
  showing_ = false;
  UpdateControls();
}

bool CRecurrenceDlg::ReadChoices(bool validate) {
  // Works on a copy, so a failed validation leaves m_choices as it was.
  RecurrenceChoices c = m_choices;
  // With no button found the difference is negative and becomes 0, the first choice; the lists
  // below treat a negative index the same way.
  c.frequency = std::max(0, GetCheckedRadioButton(kDaily, kAnnual) - kDaily);
  c.endMode = std::max(0, GetCheckedRadioButton(kNoEnd, kEndsOn) - kNoEnd);
  c.monthlyMode = GetCheckedRadioButton(kByDay, kByPosition) == kByPosition ? recurrence::kByPosition
                                                                             : recurrence::kByDayNumber;
  c.weekdayChoice = std::max(0, Item<plat::ui::ComboBox>(kWeekday).GetCurSel());
  c.positionChoice = std::max(0, Item<plat::ui::ComboBox>(kPosition).GetCurSel());
  for (std::size_t d = 0; d < 7; ++d) c.weekdays[d] = IsDlgButtonChecked(kWeekdayBoxes[d]) != 0;
  for (std::size_t m = 0; m < 12; ++m) c.months[m] = IsDlgButtonChecked(kMonthBoxes[m]) != 0;
  plat::SystemTime end = Item<plat::ui::DateTimePicker>(recurrencedlg::kEndDate).GetTime();
  // The end is a date only, so the picker's clock is cleared, as in DefaultRecurrenceChoices.
  end.hour = end.minute = end.second = end.milliseconds = 0;
  c.endDate = end;
  const std::optional<int> occurrences = RecurrenceNumber(GetDlgItemText(kOccurrences));
  const std::optional<int> interval = RecurrenceNumber(GetDlgItemText(kInterval));
  const std::optional<int> day = RecurrenceNumber(GetDlgItemText(kDayOfMonth));
  if (validate) {
    if (!InRangeOrTell(occurrences, 1, 100)) return false;
    // The bound depends on the frequency read above: 52 is accepted for weekly but refused for
    // monthly, where 12 is the most.
    if (!InRangeOrTell(interval, 1, MaxInterval(c.frequency))) return false;
    if (!InRangeOrTell(day, 1, 31)) return false;
  }
  // Without validation a field that holds no number keeps its earlier value.
  if (occurrences) c.occurrences = *occurrences;
  if (interval) c.interval = *interval;
  if (day) c.dayOfMonth = *day;
  m_choices = c;
  return true;
}

void CRecurrenceDlg::OnFieldEdited(int id) {
  std::string& previous = id == kOccurrences ? previousOccurrences_ : previousInterval_;
  // An empty field is let through while typing; OnOK still refuses it, since an empty text gives
  // no number.
  if (GetDlgItemText(id).empty()) return;  // being retyped
  if (!ReadChoices(true)) {
    // The flag keeps the restored text from setting off this handler again.
    showing_ = true;
    SetDlgItemText(id, previous);
    showing_ = false;
    return;
  }
  previous = GetDlgItemText(id);
}

// Works from m_choices, not from the buttons, so ReadChoices must run first after a change of
// frequency.
void CRecurrenceDlg::UpdateControls() {
  using plat::ui::SW_HIDE;
  using plat::ui::SW_SHOW;
  const int frequency = m_choices.frequency;
  for (const int id : kWeekdayBoxes) GetDlgItem(id)->ShowWindow(frequency == recurrence::kWeekly ? SW_SHOW : SW_HIDE);
  for (const int id : kMonthBoxes) GetDlgItem(id)->ShowWindow(frequency == recurrence::kAnnual ? SW_SHOW : SW_HIDE);
  for (const int id : kMonthlyControls) GetDlgItem(id)->ShowWindow(frequency == recurrence::kMonthly ? SW_SHOW : SW_HIDE);
  SetDlgItemText(kEveryLabel, CalendarUiText(frequency == recurrence::kWeekly ? kRecurrenceEveryWeekText : kRecurrenceEveryText));
  SetDlgItemText(kUnitLabel, CalendarUiText(kRecurrenceDaysText + static_cast<std::uint32_t>(frequency)));
}

void CRecurrenceDlg::OnOK() {
  // Either failure keeps the dialog open, and hasRule_ and rule_ are written only after both steps
  // succeed.
  if (!ReadChoices(true)) return;
  std::string rule;
  if (!BuildRule(rule)) return;
  hasRule_ = true;
  rule_ = rule;
  EndDialog(plat::ui::IDOK);
}

}  // namespace dravinsel
