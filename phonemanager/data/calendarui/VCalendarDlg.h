#pragma once
// CVCalendarDlg: the event and task dialog (template 327). It shows and
// edits one calendar item, or makes a new one of its kind, which OK appends
// to the document's calendar. The times stay consistent while the user
// edits: moving the start moves the end and the alarm; an end before the
// start beeps and is put back; a task's alarm follows its expiry. OK needs
// a summary or a description (a beep and the focus on the summary
// otherwise). "Store in the phone" holds only while the phone memory of the
// kind has a free position (the item's own counts as free).
//
// Mode 1 (an import's sequence) shows "Accept the following" (the action 2)
// and "Cancel the following" (3). In messages-only mode everything is
// disabled and the dialog only closes.
//
// Failure modes: the dialog changes the item only on OK (LoadItem clears
// the in-phone flag already when the phone memory has no room at all).
#include <memory>
#include <string>

#include "phonemanager/data/calendarui/CalendarList.h"
#include "phonemanager/data/memory/MemorySlots.h"
#include "platform/clock/SystemTime.h"
#include "platform/ui/Dialog.h"

namespace dravinsel {

class CCalendarItem;
class CGSMSyncDoc;

namespace eventdlg {
inline constexpr int kEventIcon = 1236;
inline constexpr int kTaskIcon = 1237;
inline constexpr int kSummaryLabel = 1320;
inline constexpr int kSummary = 1214;
inline constexpr int kCategory = 1216;
inline constexpr int kInPhone = 1017;
inline constexpr int kDescription = 1215;
inline constexpr int kCreatedDate = 1217;
inline constexpr int kCreatedTime = 1218;
inline constexpr int kLocationLabel = 1321;
inline constexpr int kLocation = 1322;
inline constexpr int kPropertyGroup = 1224;
inline constexpr int kStartLabel = 1229;
inline constexpr int kStartDate = 1225;
inline constexpr int kStartTime = 1226;
inline constexpr int kEndLabel = 1230;
inline constexpr int kEndDate = 1227;
inline constexpr int kEndTime = 1228;
inline constexpr int kExpires = 1203;
inline constexpr int kNoExpiry = 1204;
inline constexpr int kDueDate = 1232;
inline constexpr int kDueTime = 1233;
inline constexpr int kAlarm = 1016;
inline constexpr int kAlarmLabel = 1238;
inline constexpr int kAlarmDate = 1219;
inline constexpr int kAlarmTime = 1220;
inline constexpr int kSnoozeLabel = 1239;
inline constexpr int kSnooze = 1221;
inline constexpr int kRepeatLabel = 1240;
inline constexpr int kRepeat = 1222;
inline constexpr int kRepeatSpin = 1223;
inline constexpr int kFrequency = 3;
inline constexpr int kRecurrenceText = 1241;
inline constexpr int kPastWarning = 1242;
inline constexpr int kAcceptFollowing = 4;
inline constexpr int kCancelFollowing = 5;
}  // namespace eventdlg

class CVCalendarDlg : public plat::ui::Dialog {
 public:
  static constexpr std::int64_t kDefaultDuration = 36'000'000'000LL;  // one hour
  static constexpr std::int64_t kDefaultAlarmLead = 9'000'000'000LL;  // 15 minutes

  CVCalendarDlg(int kind, CGSMSyncDoc& document, const CalendarUiEnvironment& environment,
                plat::ui::Window* parent = nullptr);
  ~CVCalendarDlg() override;

  void LoadItem(CCalendarItem& item);
  // Runs the dialog in the mode; the action (0 OK, 1 Cancel, 2 accept the
  // following, 3 cancel the following) goes to `action` when given.
  int DoModalEx(int mode, int* action);

  // The item OK wrote (the loaded one or the new one; null before).
  [[nodiscard]] CCalendarItem* GetResultItem() const { return result_; }

  // --- members, as the dialog's controls show them ---
  std::string m_description;
  std::string m_location;
  std::string m_summary;
  bool m_alarmOn = true;
  bool m_inPhone = true;
  bool m_noExpiry = false;
  int m_repeatCount = 10;
  plat::SystemTime m_alarmTime{};
  plat::SystemTime m_snooze{};
  plat::SystemTime m_created{};
  plat::SystemTime m_start{};
  plat::SystemTime m_end{};
  plat::SystemTime m_due{};
  bool m_expired = false;
  int m_category = -1;
  bool m_hasRule = false;
  std::string m_rule;
  bool m_editing = false;
  bool m_acceptFollowing = false;
  bool m_cancelFollowing = false;
  std::int64_t m_duration = kDefaultDuration;
  std::int64_t m_alarmLead = kDefaultAlarmLead;

 protected:
  bool OnInitDialog() override;
  void OnOK() override;

 private:
  [[nodiscard]] bool HasFreePosition() const;
  void FillCategories();
  void LayOutForKind();
  void UpdateControls();
  void OnStartChanged();
  void OnEndChanged();
  void OnAlarmChanged();
  void OnDueChanged();
  void OnRepeatEdited();
  void OnSpin(int delta);
  void OnInPhone();
  void OnFrequency();
  // OK's work; false when the dialog stays open.
  bool Accept();
  [[nodiscard]] plat::SystemTime ReadPair(int dateId, int timeId);
  void ShowPair(int dateId, int timeId, const plat::SystemTime& t);
  void SetRepeatText(int count);

  int kind_;
  int mode_ = 0;
  CGSMSyncDoc& document_;
  CalendarUiEnvironment environment_;
  CMemorySlots map_;
  CCalendarItem* item_ = nullptr;
  CCalendarItem* result_ = nullptr;
  bool updating_ = false;
  std::string lastRepeatText_;
};

}  // namespace dravinsel
