#pragma once
// CRecurrenceDlg: "Frequency of the event" (template 332), the recurrence
// of an event as a vCalendar 1.0 rule (Recurrence.h). It opens on the
// owner's rule (or the defaults of a new rule made today), shows the day,
// month and monthly controls of the chosen frequency, and on OK builds the
// rule into the owner's text (a rule that cannot be built shows message
// 487 "Frequency invalid" and the dialog stays open). "Cancel frequency"
// takes the owner's rule away.
#include <string>

#include "phonemanager/data/calendarui/Recurrence.h"
#include "platform/ui/Dialog.h"

namespace dravinsel {

namespace recurrencedlg {
inline constexpr int kDaily = 1203;
inline constexpr int kWeekly = 1204;
inline constexpr int kMonthly = 1205;
inline constexpr int kAnnual = 1206;
inline constexpr int kNoEnd = 1241;
inline constexpr int kEndsAfter = 1242;
inline constexpr int kEndsOn = 1243;
inline constexpr int kOccurrences = 1244;
inline constexpr int kEndDate = 1245;
inline constexpr int kEveryLabel = 1246;
inline constexpr int kInterval = 1247;
inline constexpr int kUnitLabel = 1248;
inline constexpr int kByDay = 1249;
inline constexpr int kByPosition = 1250;
inline constexpr int kDayOfMonth = 1251;
inline constexpr int kPosition = 1252;
inline constexpr int kWeekday = 1253;
inline constexpr int kCancelFrequency = 3;
// Monday ... Sunday, January ... December.
inline constexpr int kWeekdayBoxes[7] = {1016, 1018, 1020, 1022, 1024, 1026, 1028};
inline constexpr int kMonthBoxes[12] = {1017, 1019, 1021, 1023, 1025, 1027, 1029, 1031, 1032, 1033, 1034, 1035};
}  // namespace recurrencedlg

class CRecurrenceDlg : public plat::ui::Dialog {
 public:
  // The owner's flag and rule are changed on OK and "Cancel frequency";
  // `messageOwner` owns message 487's box.
  CRecurrenceDlg(bool& hasRule, std::string& rule, const plat::SystemTime& start, plat::ui::Window* messageOwner,
                 plat::ui::Window* parent = nullptr);

  // The choices of the rule (empty: the defaults stay).
  void ParseRule(std::string_view rule);
  // The rule of the choices; false (message 487 shown) when it cannot be made.
  bool BuildRule(std::string& rule);

  RecurrenceChoices m_choices;

 protected:
  bool OnInitDialog() override;
  void OnOK() override;

 private:
  void ShowChoices();
  [[nodiscard]] bool ReadChoices(bool validate);
  void UpdateControls();
  void OnFieldEdited(int id);

  bool& hasRule_;
  std::string& rule_;
  plat::SystemTime start_;
  plat::ui::Window* messageOwner_;
  bool showing_ = false;
  std::string previousOccurrences_;
  std::string previousInterval_;
};

}  // namespace dravinsel
