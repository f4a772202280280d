// The call operations of CGSMInfo_Generic (see GSMInfoGeneric.h): dialling,
// answering and following a call, the call list, hold and join, call
// waiting, forwarding, CLIR/CLIP and the hang-up.
#include <algorithm>
#include <cstring>
#include <vector>

#include "connect/app/tracelog/LogClient.h"
#include "phonemanager/access/channel/ATCommandText.h"
#include "phonemanager/access/info/ChannelTimeoutScope.h"
#include "phonemanager/access/info/GSMInfoGeneric.h"
#include "platform/clock/Clock.h"

namespace dravinsel {
namespace {

// Also the pace at which a silent loop comes back to the callback, so raising it makes cancelling
// slower.
constexpr std::uint32_t kLoopReadMs = 500;
constexpr std::uint32_t kChunkBytes = 128;
constexpr std::uint32_t kListChunkBytes = 260;
constexpr std::size_t kListAnswerMax = 64 * 1024;
// A line that never ends is handed on as it stands once it is this long.
constexpr std::size_t kLineMax = 4096;
constexpr std::uint32_t kSettingTimeoutMs = 10000;
constexpr std::uint32_t kHoldTimeoutMs = 3000;
constexpr std::uint32_t kAnswerTimeoutMs = 3000;
constexpr std::uint32_t kDialTimeoutMs = 5000;
constexpr std::uint32_t kHangUpTimeoutMs = 5000;
constexpr std::uint32_t kRingPauseMs = 250;
// Dial strings longer than this are refused rather than cut: a cut number
// calls someone else.
constexpr std::size_t kDialCommandMax = 255;
constexpr std::size_t kLoopNumberMax = 31;

// While a loop runs the trace shows the time between lines, not the date.
class CallTraceStamps {
 public:
  // A null log is allowed and makes both ends do nothing. The log is only borrowed and must
  // outlive the object.
  explicit CallTraceStamps(nuvgprs::CLogClient* log) : log_(log) {
    if (log_ == nullptr) return;
    log_->SetDateFlag(false);
    log_->SetTickFlag(true);
  }
  // Sets date and tick both on, without regard to what was set before the loop.
  ~CallTraceStamps() {
    if (log_ == nullptr) return;
    log_->SetDateFlag(true);
    log_->SetTickFlag(true);
  }
  CallTraceStamps(const CallTraceStamps&) = delete;
  CallTraceStamps& operator=(const CallTraceStamps&) = delete;

 private:
  nuvgprs::CLogClient* log_;
};

bool Contains(std::string_view text, std::string_view what) { return atresponse::FindAfter(text, what) != atresponse::kNoMatch; }

// Where the first line of `text` ends (the index of its terminating byte):
// at a line feed, or at a carriage return followed by anything but a line
// feed; npos while the line may still go on.
std::size_t CompleteLineEnd(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n') return i;
    // "OK\r" alone is left open, since the line feed may come with the next read. "OK\rR" ends at
    // index 2, and "OK\r\n" at the line feed, index 3.
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] != '\n') return i;
  }
  return std::string_view::npos;
}

std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\r' || text.front() == '\n')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\r' || text.back() == '\n')) text.remove_suffix(1);
  return text;
}

// "+CHLD=" arguments are digits (and '*' of the vendors' "4*"): an
// argument holding anything else is not one.
bool IsHoldArgument(std::string_view argument) {
  // "2" and "4*" pass. "1,2" is refused, so no further parameter can be slipped into the +CHLD
  // command.
  return !argument.empty() && argument.size() <= 8 &&
         std::all_of(argument.begin(), argument.end(), [](char c) { return (c >= '0' && c <= '9') || c == '*'; });
}

}  // namespace

// --- helpers ---------------------------------------------------------------

int CGSMInfo_Generic::AwaitFinal(std::string* answer, int silentReads) {
  char chunk[kListChunkBytes + 1];
  // Reads until a result text appears, the size limit is reached, or silentReads reads in a row
  // bring nothing. Text in between starts the count of silent reads again.
  for (int silent = 0; answer->size() < kListAnswerMax;) {
    if (!ReadResponse(chunk, sizeof chunk, false, false)) {
      if (++silent >= silentReads) break;
      continue;
    }
    silent = 0;
    answer->append(chunk);
    // The whole answer is tested, not just the new chunk, because a result text can be split over
    // two reads.
    if (CheckResult(*answer) != 0) break;
  }
  // Drops the phone's echo of the command up to its terminator, so that it is not taken for part
  // of the answer. The result is then read again from what remains.
  if (StartsWithPrefix(*answer)) {
    const std::size_t end = atresponse::FindAfter(*answer, GetSyntax().terminator);
    if (end != atresponse::kNoMatch) answer->erase(0, end);
  }
  return CheckResult(*answer);
}

// Writes the command one time; a slow phone is met with more reads, not with a second write. 0
// stands both for a failed write and for an answer without a result. The answer parameter is left
// alone when the write fails.
int CGSMInfo_Generic::ExecuteOnce(std::string_view command, bool addSyntax, std::string* answer) {
  std::string text;
  if (!Send(command, addSyntax)) return 0;
  const int result = AwaitFinal(&text, std::max<int>(GetSyntax().readCount, 1));
  if (answer != nullptr) *answer = std::move(text);
  return result;
}

// Leaves one of three things in the value: the phone's error number, the leading number of an OK
// answer, or -1 when there is neither. With once set the command goes through ExecuteOnce, which
// commands that must not be repeated need.
int CGSMInfo_Generic::SettingValue(std::string_view command, int* value, bool once) {
  int ignored = 0;
  // Binding to a local lets the rest of the method write the value without testing for null.
  int& out = value != nullptr ? *value : ignored;
  out = -1;
  std::string text;
  int result = 0;
  if (once) {
    std::string answer;
    result = ExecuteOnce(command, true, &answer);
    const atresponse::CollectedLines lines = atresponse::CollectLines("\r\n" + answer, ResultTexts());
    if (!lines.lines.empty()) text = atresponse::StripValue(lines.lines.front());
  } else {
    result = Query(command, &text, kResponseBufferSize);
  }
  if (ErrorNumber(result) != 0) {
    out = ErrorNumber(result);
  } else if (IsOk(result) && !text.empty()) {
    out = info::LeadingNumber(text);
  }
  return result;
}

// Calls the line handler for each marker value after the whole answer is in, then returns the
// result code. A failed write and complete silence both give kListNotWritten, and the whole
// parameter then keeps its old content.
int CGSMInfo_Generic::ReadList(std::string_view command, std::string_view marker,
                               const std::function<void(std::string_view)>& line, std::string* whole) {
  std::string answer;
  if (!Send(command, true)) return kListNotWritten;
  char chunk[kListChunkBytes + 1];
  while (answer.size() < kListAnswerMax) {
    if (!ReadResponse(chunk, sizeof chunk, false, false)) break;
    answer.append(chunk);
    if (CheckResult(answer) != 0) break;
  }
  if (answer.empty()) return kListNotWritten;
  // The values are views into the local answer, so the handler must copy what it wants to keep.
  for (const std::string_view value : info::MarkerValues(answer, marker)) line(value);
  // Must be taken before the answer is moved out below.
  const int result = CheckResult(answer);
  if (whole != nullptr) *whole = std::move(answer);
  return result;
}

int CGSMInfo_Generic::ListCallsWith(std::vector<CallEntry>* calls, int* count, std::string_view command,
                                    std::string_view marker, std::optional<CallEntry> (*read)(std::string_view)) {
  if (calls != nullptr) calls->clear();
  if (count != nullptr) *count = 0;
  return ReadList(command, marker, [&](std::string_view value) {
    const std::optional<CallEntry> entry = read(value);
    // Lines that cannot be read are skipped. The count follows the list, so it stays 0 when the
    // caller passes no list.
    if (!entry || calls == nullptr) return;
    calls->push_back(*entry);
    if (count != nullptr) *count = static_cast<int>(calls->size());
  });
}

// For phones whose call list lacks the number: every entry gets the one number found in a +CLIP
// line of the same answer. The count is right even without a list, because the entries are
// gathered locally first.
int CGSMInfo_Generic::ListCallsNumberedByClip(std::vector<CallEntry>* calls, int* count,
                                              std::optional<CallEntry> (*read)(std::string_view)) {
  if (calls != nullptr) calls->clear();
  if (count != nullptr) *count = 0;
  std::string answer;
  std::vector<CallEntry> found;
  const int result = ReadList("+CLCC", "+CLCC:", [&found, read](std::string_view value) {
    if (auto entry = read(value)) found.push_back(*entry);
  }, &answer);
  // Looked up only after the reading, since the +CLIP line may stand before or after the list
  // lines.
  const std::string number = info::FirstClipNumber(answer);
  for (CallEntry& entry : found) entry.number = number;
  // Counted before the move, which empties the local list.
  if (count != nullptr) *count = static_cast<int>(found.size());
  if (calls != nullptr) *calls = std::move(found);
  return result;
}

// --- the loops ---------------------------------------------------------------

bool CGSMInfo_Generic::NextCallChunk(CallLoop& loop, std::string* chunk) {
  // Hands out one line per call and keeps the rest in loop.pending. The first pass looks at what
  // is stored and reads at most once; the second looks again, so a call blocks for one read
  // time-out at most. With "\r\nRING\r\n\r\nBUSY\r\n" stored, this call gives RING and the next
  // one BUSY without any read.
  for (int pass = 0; pass < 2; ++pass) {
    for (std::size_t end = CompleteLineEnd(loop.pending); end != std::string::npos; end = CompleteLineEnd(loop.pending)) {
      // A copy, because the erase below removes the text that the view points into.
      const std::string line(Trim(std::string_view(loop.pending).substr(0, end)));
      loop.pending.erase(0, end + 1);
      if (line.empty() || StartsWithPrefix(line)) continue;  // a blank line or our own echo
      *chunk = GetSyntax().lineEnd + line + GetSyntax().lineEnd;
      return true;
    }
    if (loop.pending.size() >= kLineMax) {
      *chunk = std::exchange(loop.pending, {});
      return true;
    }
    if (pass == 1) break;
    char buffer[kChunkBytes + 1];
    if (!ReadResponse(buffer, sizeof buffer, false, false)) {
      // A pause after a carriage return: that line is complete.
      if (!loop.pending.empty() && loop.pending.back() == '\r') {
        // Lets CompleteLineEnd accept the line in the second pass. Should the real line feed still
        // arrive, it forms a blank line and is skipped.
        loop.pending.push_back('\n');
        continue;
      }
      return false;
    }
    loop.pending.append(buffer);
  }
  return false;
}

// The shared frame of dialling and answering: ask the callback, fetch a line, give it to the
// handler, or to the quiet handler when there was none. It ends when the callback returns 0 to
// kPoll, a handler says Stop or the pass limit is passed. The call is then closed in every case,
// so callers must not enter it before something was dialled or answered.
int CGSMInfo_Generic::RunCallLoop(CallLoop& loop, const ChunkHandler& handler, const std::function<void()>& close,
                                  const ChunkHandler& quiet) {
  {
    CallTraceStamps stamps(transport() ? transport()->GetLogger() : nullptr);
    ChannelTimeoutScope timeout(*this, kLoopReadMs);
    while (loop.Raise(callevent::kPoll) != 0) {
      // Counts quiet passes too. A limit of 0 means no limit.
      if (loop.passLimit > 0 && ++loop.passes > loop.passLimit) break;
      std::string chunk;
      if (!NextCallChunk(loop, &chunk)) {
        // Without a quiet handler silence alone does not end the loop; the callback has to.
        if (quiet && quiet(loop, {}) == ChunkStep::Stop) break;
        continue;
      }
      if (handler(loop, chunk) == ChunkStep::Stop) break;
    }
    loop.Raise(callevent::kWaitOver);
  }
  // Stands outside the block on purpose: the hang-up needs the channel's former time-out back, not
  // the short one of the loop.
  close();
  // Raised however the loop ended. For a dialled call that ends with NO CARRIER the generic part
  // gives kEnded, kWaitOver, the hang-up and then kEnded again.
  loop.Raise(callevent::kEnded);
  return loop.result;
}

// The semicolon asks for a voice call: "123" becomes "D123;".
std::string CGSMInfo_Generic::DialLoopCommand(const std::string& number) { return "D" + number + ";"; }
int CGSMInfo_Generic::BeforeDialling() { return 1; }
void CGSMInfo_Generic::PressCallKey(CallLoop& /*loop*/) { (void)ExecuteOnce(GetKeyPressCommand(), true); }
// Presses at most once per call. The flag is set before the press, and both an OK and a later
// CONNECT can lead here.
void CGSMInfo_Generic::HandsFreeKey(CallLoop& loop) {
  if (!loop.HandsFree() || loop.keyPressed) return;
  loop.keyPressed = true;
  PressCallKey(loop);
}
// Only sends; the phone's result is left for OnAnswerChunk to read in the loop.
int CGSMInfo_Generic::StartAnswer() { return Send("A", true) != 0 ? 1 : 0; }
void CGSMInfo_Generic::PressKeyAfterPause(std::uint32_t pauseMs, std::uint32_t timeoutMs) {
  plat::Sleep(pauseMs);
  // A timeoutMs of 0 leaves the channel's time-out as it is, and nothing is restored below.
  const std::uint32_t previous = timeoutMs > 0 ? SetTimeout(timeoutMs) : 0;
  (void)ExecuteOnce(GetKeyPressCommand(), true);
  if (timeoutMs > 0) (void)SetTimeout(previous);
}
void CGSMInfo_Generic::EndDialLoop() { (void)HangUp(false); }
// Passes true so that HangUp first leaves a possible data mode; after dialling the plain command
// is used.
void CGSMInfo_Generic::EndAnswerLoop() { (void)HangUp(true); }

CGSMInfo_Generic::ChunkStep CGSMInfo_Generic::EndWith(CallLoop& loop, int event) {
  loop.Raise(event);
  return ChunkStep::Stop;
}

CGSMInfo_Generic::ChunkStep CGSMInfo_Generic::Connected(CallLoop& loop, bool pressKey) {
  // A line such as CONNECT holds no result text and has just set this to 0, so success is entered
  // by hand.
  loop.result = 1;
  if (pressKey) HandsFreeKey(loop);
  return loop.Raise(callevent::kConnected) != 0 ? ChunkStep::Next : ChunkStep::Stop;
}

CGSMInfo_Generic::ChunkStep CGSMInfo_Generic::BusyOrNext(CallLoop& loop, std::string_view chunk) {
  return Contains(chunk, "BUSY") ? EndWith(loop, callevent::kBusy) : ChunkStep::Next;
}

// Reads the dial loop's lines for phones with connected-line reports. A COLP line or CONNECT means
// connected; what follows for other lines depends on the zentax flag.
CGSMInfo_Generic::ChunkStep CGSMInfo_Generic::ColpDialChunk(CallLoop& loop, std::string_view chunk, bool zentax) {
  loop.result = CheckResult(chunk);
  if (IsOk(loop.result)) {
    // A bare OK only says that the dial command was accepted, so the loop goes on without an
    // event.
    if (!Contains(chunk, "COLP")) return ChunkStep::Next;
    return loop.Raise(callevent::kConnected) != 0 ? ChunkStep::Next : ChunkStep::Stop;
  }
  if (IsError(loop.result)) return EndWith(loop, callevent::kError);
  const bool colp = Contains(chunk, "COLP");
  if (colp || Contains(chunk, "CONNECT")) {
    // The hands-free key is pressed for a plain CONNECT but not when the line is a COLP report.
    if (Connected(loop, !colp) == ChunkStep::Stop) return ChunkStep::Stop;
    if (!zentax) return BusyOrNext(loop, chunk);
    return Contains(chunk, "CCWA") ? EndWith(loop, callevent::kCallWaiting) : ChunkStep::Next;
  }
  if (!zentax) return CGSMInfo_Generic::OnDialChunk(loop, chunk);
  static constexpr std::pair<std::string_view, int> kEnds[] = {
      {"NO CARRIER", callevent::kEnded}, {"BUSY", callevent::kBusy}, {"RING", callevent::kRinging}, {"CCWA", callevent::kCallWaiting}};
  // The table's order decides when a line holds more than one of the texts.
  for (const auto& [text, event] : kEnds) {
    if (Contains(chunk, text)) return EndWith(loop, event);
  }
  return ChunkStep::Next;
}

CGSMInfo_Generic::ChunkStep CGSMInfo_Generic::OnDialChunk(CallLoop& loop, std::string_view chunk) {
  // Set anew by each line, so it describes the last line only: OK gives 1, and a BUSY after it
  // returns the field to 0.
  loop.result = CheckResult(chunk);
  // In the generic part OK already counts as connected; families where it means less override this
  // method.
  if (IsOk(loop.result)) {
    HandsFreeKey(loop);
    return loop.Raise(callevent::kConnected) != 0 ? ChunkStep::Next : ChunkStep::Stop;
  }
  if (IsError(loop.result)) return EndWith(loop, callevent::kError);
  if (Contains(chunk, "CONNECT")) {
    if (Connected(loop, true) == ChunkStep::Stop) return ChunkStep::Stop;
  } else if (Contains(chunk, "NO CARRIER") || Contains(chunk, "NO ANSWER")) {
    return EndWith(loop, callevent::kEnded);
  }
  return BusyOrNext(loop, chunk);
}

CGSMInfo_Generic::ChunkStep CGSMInfo_Generic::OnAnswerChunk(CallLoop& loop, std::string_view chunk) {
  loop.result = CheckResult(chunk);
  if (IsOk(loop.result)) return loop.Raise(callevent::kConnected) != 0 ? ChunkStep::Next : ChunkStep::Stop;
  if (IsError(loop.result)) return EndWith(loop, callevent::kError);
  if (Contains(chunk, "COLP") || Contains(chunk, "CONNECT")) {
    // As in ColpDialChunk, a COLP report does not press the key while a plain CONNECT does.
    if (Connected(loop, !Contains(chunk, "COLP")) == ChunkStep::Stop) return ChunkStep::Stop;
  } else if (Contains(chunk, "NO CARRIER")) {
    return EndWith(loop, callevent::kEnded);
  }
  return BusyOrNext(loop, chunk);
}

// Returns 2 for a refused number, 0 when the callback cancels or a step before the call fails, and
// otherwise the loop's result. The early returns skip the hang-up, because no call has been
// started by then.
int CGSMInfo_Generic::DialAndWait(CallEventCallback callback, void* data, std::string_view number, int flags) {
  CallLoop loop{callback, data, flags};
  if (loop.Raise(callevent::kPoll) == 0) return 0;
  // Checked whole, then the first characters dialled: a separator beyond
  // the cut must refuse the number too.
  std::string command;
  if (!atcommand::DialCommand(number, true, &command)) {
    loop.Raise(callevent::kError);
    return 2;
  }
  loop.number = atcommand::DialNumber(number).substr(0, kLoopNumberMax);
  // Runs before kDialling is raised, so a phone that refuses its preparation gives 0 without any
  // event after the first poll.
  if (BeforeDialling() != 1) return 0;
  if (loop.Raise(callevent::kDialling, loop.number.c_str()) == 0) return 0;
  if (!Send(DialLoopCommand(loop.number), true)) return 0;
  return RunCallLoop(loop, [this](CallLoop& l, std::string_view c) { return OnDialChunk(l, c); }, [this] { EndDialLoop(); });
}

// The callback hears kError when the answer command fails, and the code of StartAnswer is passed
// on unchanged. The loop and its hang-up are then not entered.
int CGSMInfo_Generic::AnswerAndWait(CallEventCallback callback, void* data, int flags) {
  CallLoop loop{callback, data, flags};
  if (const int started = StartAnswer(); started != 1) {
    loop.Raise(callevent::kError);
    return started;
  }
  return RunCallLoop(loop, [this](CallLoop& l, std::string_view c) { return OnAnswerChunk(l, c); }, [this] { EndAnswerLoop(); });
}

// Only listens: it sends nothing, does not hang up and raises no kEnded. It leaves on a 0 reply to
// kPoll or kConnected, on an error and on BUSY.
int CGSMInfo_Generic::WaitCallEvents(CallEventCallback callback, void* data) {
  CallLoop loop{callback, data, 0};
  ChannelTimeoutScope timeout(*this, kLoopReadMs);
  while (loop.Raise(callevent::kPoll) != 0) {
    std::string chunk;
    if (!NextCallChunk(loop, &chunk)) continue;
    loop.result = CheckResult(chunk);
    if (IsOk(loop.result)) {
      if (loop.Raise(callevent::kConnected) == 0) break;
    } else if (IsError(loop.result)) {
      loop.Raise(callevent::kError);
      break;
    } else if (Contains(chunk, "CONNECT")) {
      loop.result = 1;
      if (loop.Raise(callevent::kConnected) == 0) break;
    } else if (Contains(chunk, "NO CARRIER")) {
      // The end of a call does not end the listening, which goes on for the next one.
      continue;
    } else if (Contains(chunk, "RING")) {
      loop.Raise(callevent::kRinging);
    } else if (Contains(chunk, "BUSY")) {
      loop.Raise(callevent::kBusy);
      break;
    }
  }
  return loop.result;
}

int CGSMInfo_Generic::WaitWhileRinging(CallEventCallback callback, void* data) {
  CallLoop loop{callback, data, 0};
  for (bool ringing = true; ringing;) {
    ringing = false;
    if (!Send("+CLCC", true)) break;
    std::string answer;
    char chunk[kListChunkBytes + 1];
    while (answer.size() < kListAnswerMax && ReadResponse(chunk, sizeof chunk, false, false)) answer.append(chunk);
    if (Contains(answer, "RING")) {
      ringing = true;
    } else {
      const std::vector<std::string_view> lines = info::MarkerValues(answer, "+CLCC:");
      // Only the last listed call is looked at, and state 4 is an incoming call in the standard
      // +CLCC list. An answer with no such line and no RING text ends the wait.
      const std::optional<CallEntry> last = lines.empty() ? std::nullopt : info::CallFromClccValue(lines.back());
      ringing = last && last->state == 4;
    }
    if (ringing) loop.Raise(callevent::kRinging);
    plat::Sleep(kRingPauseMs);
  }
  return loop.Raise(callevent::kEnded);
}

// --- single commands -----------------------------------------------------------

int CGSMInfo_Generic::IsCallListAnswerComplete(std::string_view answer) {
  return info::ListAnswerComplete(answer, "+CLCC:", CheckResult(answer)) ? 1 : 0;
}
int CGSMInfo_Generic::IsCallWaitingAnswerComplete(std::string_view answer) {
  return info::ListAnswerComplete(answer, "+CCWA:", CheckResult(answer)) ? 1 : 0;
}
int CGSMInfo_Generic::IsForwardingAnswerComplete(std::string_view answer) {
  return info::ListAnswerComplete(answer, "+CCFC:", CheckResult(answer)) ? 1 : 0;
}

int CGSMInfo_Generic::DialVoice(std::string_view number, bool voice) {
  std::string command;
  // Both refusals give 2 before anything is sent.
  if (!atcommand::DialCommand(number, voice, &command) || command.size() > kDialCommandMax) return 2;
  // For a data call 1 means only that the command was written; the phone's answer is left unread
  // in the channel.
  if (!voice) return Send(command, true) != 0 ? 1 : 0;
  ChannelTimeoutScope timeout(*this, kDialTimeoutMs);
  return ExecuteOnce(command);
}

int CGSMInfo_Generic::AnswerCall() {
  ChannelTimeoutScope timeout(*this, kAnswerTimeoutMs);
  if (!Send("A", true)) return 0;
  std::string answer;
  const int result = AwaitFinal(&answer, std::max<int>(GetSyntax().readCount, 1));
  // Complete silence counts as success, while text without a result text gives the 0 of
  // AwaitFinal.
  return answer.empty() ? 1 : result;
}

int CGSMInfo_Generic::ListCalls(std::vector<CallEntry>* calls, int* count) {
  return ListCallsWith(calls, count, "+CLCC", "+CLCC:", &info::CallFromClccValue);
}

// Leaves list and count untouched; a family that can read the caller overrides it.
void CGSMInfo_Generic::ReadIncomingCaller(std::vector<CallEntry>* /*calls*/, int* /*count*/) {}

int CGSMInfo_Generic::CallHold(std::string_view argument, int* value) {
  if (value != nullptr) *value = -1;
  if (!IsHoldArgument(argument)) return 2;
  ChannelTimeoutScope timeout(*this, kHoldTimeoutMs);
  int result = SettingValue("+CHLD=" + std::string(argument), value, true);
  // Arguments such as "1" or "12" release calls, so a phone that answers them with an error is
  // told to hang up instead. Silence does not lead here, because only an error does.
  if (argument.starts_with('1') && IsError(result)) result = HangUp(false);
  return result;
}

int CGSMInfo_Generic::GetCallWaiting(int presentation, int callClass, int* status) {
  if (status != nullptr) *status = 0;
  ChannelTimeoutScope timeout(*this, kSettingTimeoutMs);
  std::string answer;
  // The line handler is empty because WaitingStatus needs the whole answer to pick the wanted
  // class. The 2 asks for the state without changing it.
  const int result = ReadList("+CCWA=" + std::to_string(presentation) + ",2", "+CCWA:", [](std::string_view) {}, &answer);
  if (const std::optional<int> found = info::WaitingStatus(answer, callClass); found && status != nullptr) *status = *found;
  return result;
}

int CGSMInfo_Generic::SetCallWaiting(int presentation, int mode, int* value) {
  ChannelTimeoutScope timeout(*this, kSettingTimeoutMs);
  return SettingValue("+CCWA=" + std::to_string(presentation) + "," + std::to_string(mode), value);
}

int CGSMInfo_Generic::GetCallForwarding(int reason, int callClass, ForwardingEntry* entry) {
  ChannelTimeoutScope timeout(*this, kSettingTimeoutMs);
  ForwardingEntry ignored;
  ForwardingEntry& out = entry != nullptr ? *entry : ignored;
  // Each +CCFC line is offered in turn together with the wanted reason and class. Reason 0 sends
  // "+CCFC=0,2".
  return ReadList("+CCFC=" + std::to_string(reason) + ",2", "+CCFC:",
                  [&](std::string_view value) { (void)info::ApplyForwardingValue(value, reason, callClass, out); });
}

int CGSMInfo_Generic::SetCallForwardingMode(int reason, int mode, int* value) {
  ChannelTimeoutScope timeout(*this, kSettingTimeoutMs);
  return SettingValue("+CCFC=" + std::to_string(reason) + "," + std::to_string(mode), value);
}

int CGSMInfo_Generic::SetCallForwarding(ForwardingEntry entry, int* value) {
  if (value != nullptr) *value = -1;
  const std::optional<std::string> command = info::ForwardingRegistrationCommand(entry);
  // An entry that makes no valid command gives 2, with the value already at -1 and nothing sent.
  if (!command) return 2;
  ChannelTimeoutScope timeout(*this, kSettingTimeoutMs);
  return SettingValue(*command, value);
}

int CGSMInfo_Generic::GetCLIR(int* setting, int* provisioning) {
  // Only the setting is reset; the provisioning keeps the caller's value unless a readable line
  // arrives.
  if (setting != nullptr) *setting = 0;
  ChannelTimeoutScope timeout(*this, kSettingTimeoutMs);
  return ReadList("+CLIR?", "+CLIR:", [&](std::string_view value) {
    const auto found = info::ClirFromValue(value);
    if (!found) return;
    if (setting != nullptr) *setting = found->first;
    if (provisioning != nullptr) *provisioning = found->second;
  });
}

int CGSMInfo_Generic::SetCLIR(int setting, int* value) {
  ChannelTimeoutScope timeout(*this, kSettingTimeoutMs);
  return SettingValue("+CLIR=" + std::to_string(setting), value);
}

int CGSMInfo_Generic::PrepareAudio() { return 1; }
int CGSMInfo_Generic::ReservedCallOperation(int /*argument*/) { return 2; }
std::string CGSMInfo_Generic::GetKeyPressCommand() { return {}; }

int CGSMInfo_Generic::ReadCallerNumber(std::string* number) {
  if (number != nullptr) number->clear();
  char buffer[kResponseBufferSize];
  // One read only, with no command sent, so it suits a moment when the phone has just reported a
  // call. The number is empty whenever 0 is returned.
  if (!ReadResponse(buffer, sizeof buffer, true, false)) return 0;
  const std::optional<std::string> found = info::CallerNumberFromClip(buffer);
  if (!found) return 0;
  if (number != nullptr) *number = *found;
  return 1;
}

int CGSMInfo_Generic::SetCallerIdPresentation(bool on) { return Execute(on ? "+CLIP=1" : "+CLIP=0", true); }
int CGSMInfo_Generic::SetRingIndicator(bool /*on*/) { return 1; }

int CGSMInfo_Generic::HangUp(bool escape) {
  // The escape and the hang-up are written together and not awaited, so 1 means written. The plain
  // form below waits up to five seconds and returns the phone's own result.
  if (escape) return Send("+++\rATH0\r", false) != 0 ? 1 : 0;
  ChannelTimeoutScope timeout(*this, kHangUpTimeoutMs);
  return Execute("H", true);
}

}  // namespace dravinsel
