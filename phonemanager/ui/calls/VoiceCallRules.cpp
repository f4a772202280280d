/*
 * Works out what the call window shows, journals and sends, from the phone's call list and the
 * journal alone, without sending anything itself. CountVoiceCalls sums the list up by state, and
 * both key decisions rest on those counts. UpdateCallTable carries the tracked calls from one
 * reading to the next, while EndedCallRecords compares the table of the earlier reading with the
 * new list, so it needs that table as it was before the update. Calls of a mode other than 0 are
 * neither counted nor given a slot.
 */
#include "phonemanager/ui/calls/VoiceCallRules.h"

#include <algorithm>

#include "phonemanager/ui/calls/CallDlg.h"
#include "phonemanager/ui/calls/CallOptionRules.h"
#include "platform/resources/ResourceTable.h"

namespace dravinsel {
namespace {

constexpr int kCallStateVoiceMode = 0;
constexpr int kCallStateActive = 0;
constexpr int kCallStateHeld = 1;
constexpr int kCallStateDialling = 2;
constexpr int kCallStateAlerting = 3;
constexpr int kCallStateIncoming = 4;
constexpr int kCallStateWaiting = 5;
constexpr int kCmeServiceOptionNotSupported = 132;
constexpr std::uint32_t kOperationNotSupportedText = 22005;

bool IsVoice(const CallEntry& call) { return call.mode == kCallStateVoiceMode; }
// A waiting call counts like an incoming one, so a second caller during a call is also tracked and
// journalled as received.
bool RingsHere(const CallEntry& call) { return call.state == kCallStateIncoming || call.state == kCallStateWaiting; }

}  // namespace

VoiceCallCounts CountVoiceCalls(const std::vector<CallEntry>& calls) {
  VoiceCallCounts counts;
  for (const CallEntry& call : calls) {
    if (!IsVoice(call)) continue;
    ++counts.voice;
    if (call.state == kCallStateActive) ++counts.active;
    if (call.state == kCallStateHeld) ++counts.held;
    if (call.state == kCallStateDialling) ++counts.dialling;
    if (call.state == kCallStateAlerting) ++counts.alerting;
    if (RingsHere(call)) ++counts.incoming;
  }
  return counts;
}

CallTable UpdateCallTable(const CallTable& previous, const std::vector<CallEntry>& calls, std::int64_t second) {
  CallTable table;
  std::size_t next = 0;
  for (const CallEntry& call : calls) {
    // A sixth voice call gets no slot; the check keeps `next` inside the array.
    if (!IsVoice(call) || next >= table.size()) continue;
    // Matched by call id, since the table is refilled in list order: when an earlier call ends,
    // the later ones move up and take their data along.
    const auto kept = std::find_if(previous.begin(), previous.end(), [&](const TrackedCall& t) { return t.id == call.index; });
    TrackedCall slot;
    if (kept != previous.end()) {
      slot = *kept;
    } else {
      slot.id = call.index;
      slot.number = call.number;
      // Settled at first sight, because an answered call turns active and its state no longer
      // tells that it rang here.
      slot.incoming = RingsHere(call);
    }
    if (call.state == kCallStateActive) {
      slot.everActive = true;
      // The start is set once and survives a hold. First seen active at second 100, a call shows
      // 10 at 110; held, it stays there, and active again at 130 it shows 30, the hold included.
      if (slot.activeSince < 0) slot.activeSince = second;
      slot.seconds = static_cast<std::uint32_t>(second - slot.activeSince);
    }
    slot.duration = CallDurationText(slot.seconds);
    table[next++] = slot;
  }
  return table;
}

std::vector<CCallJournalRecord> EndedCallRecords(const CallTable& previous, const std::vector<CallEntry>& calls,
                                                std::time_t now) {
  std::vector<CCallJournalRecord> ended;
  for (const TrackedCall& tracked : previous) {
    if (tracked.id < 0) continue;
    const bool still = std::any_of(calls.begin(), calls.end(), [&](const CallEntry& c) { return c.index == tracked.id; });
    if (still) continue;
    ended.emplace_back(0, tracked.incoming ? CCallJournalRecord::kReceived : CCallJournalRecord::kDialled,
                       tracked.everActive ? CCallJournalRecord::kCompleted : CCallJournalRecord::kNotCompleted, now,
                       tracked.number, "");
  }
  return ended;
}

std::vector<const CCallJournalRecord*> RecentCallRecords(const std::vector<const CCallJournalRecord*>& journal,
                                                         std::size_t count) {
  std::vector<const CCallJournalRecord*> remaining;
  for (const CCallJournalRecord* r : journal) {
    if (r != nullptr && !r->number.empty()) remaining.push_back(r);
  }
  // Newest first; of equal times the later in the journal first.
  std::stable_sort(remaining.begin(), remaining.end(),
                   [](const CCallJournalRecord* a, const CCallJournalRecord* b) { return a->time > b->time; });
  std::vector<const CCallJournalRecord*> recent;
  for (const CCallJournalRecord* r : remaining) {
    if (recent.size() >= count) break;
    // Number and direction together make a duplicate: a number dialled twice and received once
    // gives two entries, the latest of each direction.
    const bool known = std::any_of(recent.begin(), recent.end(), [&](const CCallJournalRecord* t) {
      return t->number == r->number && t->direction == r->direction;
    });
    if (!known) recent.push_back(r);
  }
  return recent;
}

CallKeyAction DecideCallKey(const VoiceCallCounts& counts, bool numberTyped) {
  if (counts.voice > 0) {
    if (counts.voice == 1 && counts.incoming == 1) return CallKeyAction::Answer;
    // With several calls the key moves between them, even when a number is typed; typing counts
    // only with no call or a single one that isn't ringing.
    if (counts.voice > 1) return CallKeyAction::NextCaller;
    if (counts.incoming > 0 || !numberTyped) return CallKeyAction::Nothing;
    return CallKeyAction::Dial;
  }
  return numberTyped ? CallKeyAction::Dial : CallKeyAction::FillLastNumber;
}

HangUpAction DecideHangUp(const std::vector<CallEntry>& calls, int selected) {
  const VoiceCallCounts counts = CountVoiceCalls(calls);
  const auto idOf = [&](int state) {
    for (const CallEntry& c : calls) {
      if (IsVoice(c) && c.state == state) return std::to_string(c.index);
    }
    return std::string();
  };
  // A single ringing call goes first, so the key rejects it and leaves an active conversation
  // alone.
  if (counts.incoming == 1) return {"0", false};
  if (counts.active > 1) {
    for (const CallEntry& c : calls) {
      // The selected row decides only if that call is active; with calls 1 and 2 active and row 2
      // selected, the argument is "12".
      if (IsVoice(c) && c.index == selected && c.state == kCallStateActive) return {"1" + std::to_string(c.index), false};
    }
    return {"1", true};
  }
  if (counts.active == 1) return {"1" + idOf(kCallStateActive), false};
  if (counts.dialling == 1) return {"1" + idOf(kCallStateDialling), false};
  if (counts.alerting == 1) return {"1" + idOf(kCallStateAlerting), false};
  // Held calls alone end here, with an empty argument that does nothing.
  return {};
}

std::string VoiceCallRefusalText(int result) {
  // Tested before the general texts, which serve every other result.
  if (calloptions::CmeNumberOf(result) == kCmeServiceOptionNotSupported) {
    return plat::LoadResourceString(kOperationNotSupportedText).value_or("Operation not supported");
  }
  return calloptions::RefusalText(result);
}

int RecentNumberImage(const CCallJournalRecord& record) {
  // Direction is tested first, so a dialled call gets 7 whether or not it was answered.
  if (record.direction == CCallJournalRecord::kDialled) return 7;
  return record.state == CCallJournalRecord::kCompleted ? 8 : 9;
}

}  // namespace dravinsel
