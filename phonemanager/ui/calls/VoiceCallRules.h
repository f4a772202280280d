#pragma once
// The rules of the voice call window, pure (the phone's call list in,
// decisions out): which calls count, the five tracked calls and their
// durations from one second to the next, the journal records of the calls
// that ended, the recent numbers of the journal, and what the call and
// hang-up keys do with the calls there are.
#include <array>
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "phonemanager/access/info/CallAnswers.h"
#include "phonemanager/data/document/CallJournalRecord.h"

namespace dravinsel {

// The voice calls (mode 0) of the phone's list, by state.
struct VoiceCallCounts {
  int voice = 0;
  int active = 0;
  int held = 0;
  int dialling = 0;
  int alerting = 0;
  int incoming = 0;  // incoming or waiting
};
[[nodiscard]] VoiceCallCounts CountVoiceCalls(const std::vector<CallEntry>& calls);

// One of the five calls the window follows.
struct TrackedCall {
  std::string duration = "00:00:00";
  std::uint32_t seconds = 0;
  std::int64_t activeSince = -1;  // the stopwatch second it became active
  int id = -1;                    // -1: a free slot
  bool everActive = false;
  bool incoming = false;
  std::string number;
};
using CallTable = std::array<TrackedCall, 5>;

// The table at stopwatch second `second`: each call of the list keeps its
// slot (by id) or takes the next free one; an active call's duration runs
// from the first second it was seen active.
[[nodiscard]] CallTable UpdateCallTable(const CallTable& previous, const std::vector<CallEntry>& calls, std::int64_t second);
// The journal records of the calls of `previous` that are no longer in
// the list: received (type 0) when it rang here, completed (status 0) when
// it was ever active; the time `now`, an empty comment.
[[nodiscard]] std::vector<CCallJournalRecord> EndedCallRecords(const CallTable& previous,
                                                              const std::vector<CallEntry>& calls, std::time_t now);
// Up to `count` journal records, newest first, with a number, one per
// number and type.
[[nodiscard]] std::vector<const CCallJournalRecord*> RecentCallRecords(
    const std::vector<const CCallJournalRecord*>& journal, std::size_t count);

// The picture of a recent number in the call menu (bitmap 350): 7 dialled,
// 8 received and answered, 9 received and not answered.
[[nodiscard]] int RecentNumberImage(const CCallJournalRecord& record);

// The text of a refused call command (+CHLD): the call options' text of
// its +CME number, and "Operation not supported" also for 132 (the
// network's "service option not supported").
[[nodiscard]] std::string VoiceCallRefusalText(int result);

// What the call key does.
enum class CallKeyAction { Nothing, Answer, NextCaller, Dial, FillLastNumber };
[[nodiscard]] CallKeyAction DecideCallKey(const VoiceCallCounts& counts, bool numberTyped);

// What the hang-up key does: the +CHLD argument ("0" reject, "1" end the
// active calls, "1<id>" end one call), or asking first (the argument is
// then "1"); nothing without a call.
struct HangUpAction {
  std::string argument;  // empty: nothing
  bool ask = false;
};
// `selected`: the call id of the one selected row, -1 when none or several.
[[nodiscard]] HangUpAction DecideHangUp(const std::vector<CallEntry>& calls, int selected);

}  // namespace dravinsel
