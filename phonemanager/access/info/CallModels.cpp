// The call operations of the model information classes (InfoModels.h):
// where a family's phones dial, answer, hang up, list calls or press keys
// differently from the generic part (GSMInfoCalls.cpp). Numbers go through
// the same dial-character check as the generic part before anything is
// sent, and call-control commands are written once.
#include <string>
#include <vector>

#include "phonemanager/access/channel/ATCommandText.h"
#include "phonemanager/access/info/AnswerFields.h"
#include "phonemanager/access/info/ChannelTimeoutScope.h"
#include "phonemanager/access/info/InfoModels.h"
#include "platform/clock/Clock.h"

namespace dravinsel {
namespace {

constexpr std::uint32_t kKeyPressPauseMs = 500;  // the MARVO phones take a key only after a pause
constexpr std::uint32_t kKeyPressTimeoutMs = 1500;
// DialAndWait sleeps this long between the dial command and its first read.
constexpr std::uint32_t kCdmaDialPauseMs = 4000;
constexpr std::uint32_t kCdmaPollPauseMs = 500;
constexpr std::uint32_t kMarvoSilencePauseMs = 250;
constexpr int kMarvoAnswerPasses = 40;
// Buffers are declared one byte larger than this, so a full read still has room for the
// terminating zero that append relies on.
constexpr std::uint32_t kChunk = 260;
constexpr std::size_t kAnswerMax = 64 * 1024;

bool CallModelsHas(std::string_view text, std::string_view what) { return atresponse::FindAfter(text, what) != atresponse::kNoMatch; }

// A line written as it stands (no prefix, no terminator added); 1 when written.
int WriteRaw(CATChannel& channel, std::string_view line) { return channel.Send(line, false) != 0 ? 1 : 0; }

// Every read appended until one brings nothing (bounded).
std::string ReadWhileTalking(CATChannel& channel) {
  // The size is tested before each read, so the answer can pass kAnswerMax by at most one chunk.
  // Silence is what normally ends the loop, so a caller waits out one full read time-out after the
  // last text.
  std::string answer;
  char chunk[kChunk + 1];
  while (answer.size() < kAnswerMax && channel.ReadResponse(chunk, sizeof chunk, false, false)) answer.append(chunk);
  return answer;
}

}  // namespace

// --- Ericsson, Capitel, MORLAK, WaveCom, Nokia: the hang-up at the end ----------

void GSMInfo_EricssonT18::EndDialLoop() { (void)WriteRaw(*this, "+++ATH\r"); }
// The escape and the hang-up go out as one raw write, and its outcome is dropped because
// RunCallLoop calls this after the loop and returns the loop's own result.
void GSMInfo_ERICSSONT39::EndDialLoop() { (void)WriteRaw(*this, "+++ATH\r"); }
void GSMInfo_ERICSSONT300::EndDialLoop() { (void)WriteRaw(*this, "+++ATH\r"); }
void GSMInfo_ERICSSONP800::EndDialLoop() { (void)WriteRaw(*this, "+++ATH\r"); }
void GSMInfo_ERICSSONT610::EndDialLoop() { (void)WriteRaw(*this, "+++ATH\r"); }

void CGSMInfo_Capitel_PCMCIA::EndDialLoop() { (void)WriteRaw(*this, "ATH\r"); }
void CGSMInfo_Capitel_PCMCIA::EndAnswerLoop() { (void)WriteRaw(*this, "ATH\r"); }
// 1 means only that the line was written. No answer is read, so whatever the phone says to ATH
// stays in the channel for the next reader.
int CGSMInfo_Capitel_PCMCIA::HangUp(bool /*escape*/) { return WriteRaw(*this, "ATH\r"); }
void CGSMInfo_MORLAKL3::EndDialLoop() { (void)WriteRaw(*this, "ATH\r"); }
void CGSMInfo_MORLAKL3::EndAnswerLoop() { (void)WriteRaw(*this, "ATH\r"); }
int CGSMInfo_MORLAKL3::HangUp(bool /*escape*/) { return WriteRaw(*this, "ATH\r"); }

// Only sent, not awaited, unlike the generic close, which goes through HangUp and waits for the
// result.
void GSMInfo_WaveCom::EndDialLoop() { (void)Send("H", true); }
void GSMInfo_WavecomX50::EndDialLoop() { (void)Send("H", true); }

// Both lines carry their own carriage return and the AT prefix, hence no added syntax. The flag is
// ignored, so the escape is sent after a dialled call as well as after an answered one.
int GSMInfo_NOKIA6230i::HangUp(bool /*escape*/) { return Execute("+++\rAT+CHUP\r", false); }

// --- Motorola: voice calls dialled without ';' ---------------------------------------

std::string GSMInfo_MotorolaL::DialLoopCommand(const std::string& number) { return "D" + number; }
// The leading carriage return closes whatever is still open on the phone's command line, so that
// ATH starts a line of its own.
void GSMInfo_MotorolaL::EndDialLoop() { (void)Execute("\rATH\r", false); }
std::string GSMInfo_MOTOROLAV300::DialLoopCommand(const std::string& number) { return "D" + number; }
void GSMInfo_MOTOROLAV300::EndDialLoop() { (void)Execute("\rATH\r", false); }

// --- Novatel and Zentax: the connected line before the call ------------------------

int GSMInfo_Novatel::BeforeDialling() { return Execute("+COLP=1", true) == 1 ? 1 : 0; }
// Relies on the +COLP=1 sent by BeforeDialling, which makes the phone report the connected number.
// With false, a line holding neither COLP nor CONNECT falls back to the generic OnDialChunk.
CGSMInfo_Generic::ChunkStep GSMInfo_Novatel::OnDialChunk(CallLoop& loop, std::string_view chunk) {
  return ColpDialChunk(loop, chunk, false);
}
// Waits for the phone's result, where the generic StartAnswer only sends. The result is therefore
// used up before the loop starts, and anything but 1 makes AnswerAndWait raise kError and return
// that code.
int GSMInfo_Novatel::StartAnswer() { return ExecuteOnce("A"); }
void GSMInfo_Novatel::EndDialLoop() { (void)Execute("ATH\r", false); }
void GSMInfo_Novatel::EndAnswerLoop() { (void)Execute("ATH\r", false); }

// Runs before the dial command. Any other result than 1 becomes 0, and DialAndWait then gives up
// without dialling.
int GSMInfo_Zentax::BeforeDialling() { return Execute("+COLP=1", true) == 1 ? 1 : 0; }
// With true, lines without COLP or CONNECT are judged by the Zentax table in ColpDialChunk, where
// RING and CCWA also end the loop, and the generic part is not asked.
CGSMInfo_Generic::ChunkStep GSMInfo_Zentax::OnDialChunk(CallLoop& loop, std::string_view chunk) {
  return ColpDialChunk(loop, chunk, true);
}
int GSMInfo_Zentax::StartAnswer() { return ExecuteOnce("A"); }
// A missing callback, or one that returns 0 to this first event, ends the operation with 0 before
// anything is sent, so the incoming call is left as it was.
int GSMInfo_Zentax::AnswerAndWait(CallEventCallback callback, void* data, int flags) {
  // The call dialog shows the call as connected while the answer goes out.
  if (callback == nullptr || callback(callevent::kConnected, nullptr, data) == 0) return 0;
  return CGSMInfo_Generic::AnswerAndWait(callback, data, flags);
}
void GSMInfo_Zentax::EndDialLoop() { (void)Execute("ATH\r", false); }
void GSMInfo_Zentax::EndAnswerLoop() { (void)Execute("ATH\r", false); }
int GSMInfo_Zentax::HangUp(bool /*escape*/) { return Execute("ATH\r", false); }
int GSMInfo_Zentax::ListCalls(std::vector<CallEntry>* calls, int* count) {
  return ListCallsWith(calls, count, "_OLCC", "_OLCC:", &info::CallFromOlccValue);
}
// The generic version returns 1 without sending anything; here the phone has to accept the switch.
int GSMInfo_Zentax::SetRingIndicator(bool on) { return Execute(on ? "_ONRI=1" : "_ONRI=0", true); }

// --- MARVO: the key press and the hang-up ----------------------------------------------

void GSMInfo_MARVO_M01::PressCallKey(CallLoop& /*loop*/) { PressKeyAfterPause(kKeyPressPauseMs, kKeyPressTimeoutMs); }
void GSMInfo_MARVO_M01::EndDialLoop() { (void)Execute("H0", true); }
std::string GSMInfo_MARVO_M01::GetKeyPressCommand() { return "+CKPD=\"S\""; }

// The time-out of 0 makes PressKeyAfterPause keep the channel's current one, which inside
// RunCallLoop is the loop's short read time-out.
void GSMInfo_MARVO_M02::PressCallKey(CallLoop& /*loop*/) { PressKeyAfterPause(kKeyPressPauseMs, 0); }
CGSMInfo_Generic::ChunkStep GSMInfo_MARVO_M02::OnDialChunk(CallLoop& loop, std::string_view chunk) {
  // This phone reports a call it could not place as NO CARRIER: an error.
  if (CheckResult(chunk) == 0 && !CallModelsHas(chunk, "CONNECT") && CallModelsHas(chunk, "NO CARRIER")) {
    // An earlier OK may have left 1 here, and RunCallLoop returns this field, so the failed call
    // has to clear it.
    loop.result = 0;
    return EndWith(loop, callevent::kError);
  }
  return CGSMInfo_Generic::OnDialChunk(loop, chunk);
}
void GSMInfo_MARVO_M02::EndDialLoop() { (void)Execute("H0", true); }
std::string GSMInfo_MARVO_M02::GetKeyPressCommand() { return "+CKPD=\"S\""; }

void GSMInfo_MARVO_M04::PressCallKey(CallLoop& /*loop*/) { PressKeyAfterPause(kKeyPressPauseMs, kKeyPressTimeoutMs); }
void GSMInfo_MARVO_M04::EndDialLoop() { (void)Execute("H0", true); }
std::string GSMInfo_MARVO_M04::GetKeyPressCommand() { return "+CKPD=\"S\""; }
std::string GSMInfo_MARVO_M05::GetKeyPressCommand() { return "+CKPD=\"S\",100"; }

void GSMInfo_MARVO_M06::PressCallKey(CallLoop& /*loop*/) { PressKeyAfterPause(kKeyPressPauseMs, kKeyPressTimeoutMs); }
std::string GSMInfo_MARVO_M06::GetKeyPressCommand() { return "+CKPD=\"S\""; }
// Differs from the generic part only for OK: the result is fixed at 1 and the callback receives
// the dialled number with kConnected. HandsFreeKey runs first, so the key press is over before the
// callback hears of the connection.
CGSMInfo_Generic::ChunkStep GSMInfo_MARVO_M06::OnDialChunk(CallLoop& loop, std::string_view chunk) {
  if (IsOk(CheckResult(chunk))) {
    loop.result = 1;
    HandsFreeKey(loop);
    return loop.Raise(callevent::kConnected, loop.number.c_str()) != 0 ? ChunkStep::Next : ChunkStep::Stop;
  }
  return CGSMInfo_Generic::OnDialChunk(loop, chunk);
}
void GSMInfo_MARVO_M06::EndDialLoop() { (void)Execute("H", true); }
void GSMInfo_MARVO_M06::EndAnswerLoop() { (void)Execute("H", true); }
// The escape flag is ignored: this phone gets the plain H command in either case and has five
// seconds to answer it.
int GSMInfo_MARVO_M06::HangUp(bool /*escape*/) {
  ChannelTimeoutScope timeout(*this, 5000);
  return Execute("H", true);
}
int GSMInfo_MARVO_M06::DialVoice(std::string_view number, bool voice) {
  std::string command;
  if (!atcommand::DialCommand(number, voice, &command)) return 2;
  if (!voice) {
    (void)Send(command, true);
    return 0;
  }
  // The scope lasts until ExecuteOnce has returned, so the longer wait covers the phone's answer
  // and the former time-out is back afterwards.
  ChannelTimeoutScope timeout(*this, 5000);
  return ExecuteOnce(command);
}
// Bounded, unlike the generic version: the loop gives up by itself when the phone stays quiet,
// even if the callback keeps asking for more. A failed start returns 0 whatever code StartAnswer
// gave.
int GSMInfo_MARVO_M06::AnswerAndWait(CallEventCallback callback, void* data, int flags) {
  CallLoop loop(callback, data, flags);
  if (StartAnswer() != 1) {
    loop.Raise(callevent::kError);
    return 0;
  }
  // At most 40 passes; a quiet one waits a little and counts twice.
  loop.passLimit = kMarvoAnswerPasses;
  return RunCallLoop(
      loop, [this](CallLoop& l, std::string_view c) { return MarvoAnswerChunk(l, c); }, [this] { EndAnswerLoop(); },
      [](CallLoop& l, std::string_view) {
        plat::Sleep(kMarvoSilencePauseMs);
        // RunCallLoop has already counted this pass, so a quiet one adds two. In complete silence
        // the count is 2, 4, 6 and so on; it stands at 40 after 20 passes, and the 21st makes it
        // 41 and ends the loop.
        ++l.passes;
        return ChunkStep::Next;
      });
}
// Every line the phone sends is first reported as kConnected, so the callback may see that event
// many times and also just before kError or kEnded.
CGSMInfo_Generic::ChunkStep GSMInfo_MARVO_M06::MarvoAnswerChunk(CallLoop& loop, std::string_view chunk) {
  if (loop.Raise(callevent::kConnected) == 0) return ChunkStep::Stop;
  // Overwritten by each line: after an OK, a line without a result text such as NO CARRIER sets it
  // back to 0.
  loop.result = CheckResult(chunk);
  if (IsOk(loop.result)) return ChunkStep::Next;
  if (IsError(loop.result)) return EndWith(loop, callevent::kError);
  if (CallModelsHas(chunk, "COLP") || CallModelsHas(chunk, "CONNECT")) {
    // Connected sets the result to 1 for a line that carries no result text. The false keeps the
    // hands-free key from being pressed on an answered call.
    if (Connected(loop, false) == ChunkStep::Stop) return ChunkStep::Stop;
  } else if (CallModelsHas(chunk, "NO CARRIER")) {
    return EndWith(loop, callevent::kEnded);
  }
  return BusyOrNext(loop, chunk);
}

// --- Kaldrun: the audio path before dialling --------------------------------------

namespace {

// "AT^SM20=<0 voice, 1 data>" sets the audio path; a phone that does not
// answer it gets no dial command.
int KaldrunDial(CGSMInfo_Generic& info, std::string_view number, bool voice) {
  std::string command;
  // The voice form is built for both kinds of call; voice or data is told to the phone through the
  // audio path alone. Nothing is sent for a refused number.
  if (!atcommand::DialCommand(number, true, &command)) return 2;
  const int path = info.Execute(voice ? "AT^SM20=0\r" : "AT^SM20=1\r", false);
  // Only silence or a failed write stops here. A phone that answers with an error has still
  // answered, and the dial command follows.
  if (path == 0) return 0;
  return info.ExecuteOnce(command);
}

// Gives 1 only when both settings are accepted and 2 otherwise. The second is not sent once the
// first is refused.
int KaldrunAudio(CGSMInfo_Generic& info) {
  if (info.Execute("AT^SNFS=4\r", false) != 1) return 2;
  return info.Execute("AT^SNFO=1,4000,8000,12000,16000,20000,2,8192\r", false) == 1 ? 1 : 2;
}

}  // namespace

int GSMInfo_KaldrunRB1::DialVoice(std::string_view number, bool voice) { return KaldrunDial(*this, number, voice); }
int GSMInfo_KaldrunRB1::PrepareAudio() { return KaldrunAudio(*this); }
int GSMInfo_KaldrunRB2::DialVoice(std::string_view number, bool voice) { return KaldrunDial(*this, number, voice); }
int GSMInfo_KaldrunRB2::PrepareAudio() { return KaldrunAudio(*this); }
int GSMInfo_KaldrunRB3::DialVoice(std::string_view number, bool voice) { return KaldrunDial(*this, number, voice); }
int GSMInfo_KaldrunRB3::PrepareAudio() { return KaldrunAudio(*this); }

int GSMInfo_KaldrunRB3::CallHold(std::string_view argument, int* value) {
  // Set before the argument check, so that a caller who gets 2 back finds -1 and not an old value.
  if (value != nullptr) *value = -1;
  if (argument.empty() || argument.find_first_not_of("0123456789*") != std::string_view::npos || argument.size() > 8) return 2;
  ChannelTimeoutScope timeout(*this, 3000);
  // Sent once: a repeated +CHLD=2 would swap the active and the held call back again.
  int result = SettingValue("+CHLD=" + std::string(argument), value, true);
  // Releasing the held calls that the phone refuses ends the call instead.
  if (result != 1 && argument == "0") result = Execute("H", true);
  return result;
}

int GSMInfo_KaldrunRB3::SetCallForwarding(ForwardingEntry entry, int* value) {
  if (value != nullptr) *value = -1;
  const std::optional<std::string> command = info::ForwardingRegistrationCommand(entry, true);
  if (!command) return 2;
  // Forwarding is registered in the network, so the answer takes longer than that of a setting
  // kept in the phone.
  ChannelTimeoutScope timeout(*this, 10000);
  return SettingValue(*command, value);
}

// --- Nokia 12 EDGE: a reset before the dial, the number from +CLIP ----------------

int CGSMInfo_NOKIA12EDGE::DialVoice(std::string_view number, bool voice) {
  std::string command;
  // Builds the command only to test the number: a bad one must be refused before the reset below
  // changes the phone's settings. The generic DialVoice builds it again for sending.
  if (!atcommand::DialCommand(number, voice, &command)) return 2;
  // Z restores the stored profile and with it possibly the echo, so E0 and PrepareAfterPin have to
  // come after it and before the dial. Each step that fails ends the operation without dialling.
  if (const int reset = Execute("Z", true); reset != 1) return reset;
  if (const int echo = Execute("E0", true); echo != 1) return echo;
  if (PrepareAfterPin() == 0) return 2;
  return CGSMInfo_Generic::DialVoice(number, voice);
}

int CGSMInfo_NOKIA12EDGE::ListCalls(std::vector<CallEntry>* calls, int* count) {
  return ListCallsNumberedByClip(calls, count, &info::CallFromClccValue);
}

// --- Samsung: no call list ------------------------------------------------------------

int GSMInfo_Samsung::ListCalls(std::vector<CallEntry>* /*calls*/, int* /*count*/) { return 2; }

// --- Wavecom CDMA: its own reports (WORG, WCNT, WEND) and states ----------------

namespace {

// The call state of a CDMA +CLCC answer: the first item of the first line
// with three numbers, 4 when there is none.
int CdmaCallState(std::string_view answer) {
  for (const std::string_view value : info::MarkerValues(answer, "+CLCC:")) {
    const info::AnswerFields fields = info::SplitAnswerFields(value);
    // Lines with fewer than three leading numbers are passed over. For "+CLCC: 2,0,1" the first
    // field gives state 2.
    if (info::NumberAt(fields, 0) && info::NumberAt(fields, 1) && info::NumberAt(fields, 2)) {
      return static_cast<int>(fields[0].number);
    }
  }
  // None of the loops tests for 4, so an unreadable answer neither ends a call nor reports one.
  return 4;
}

}  // namespace

int GSMInfo_WavecomCDMA::PolledCallState() {
  // An unwritten poll gives the same neutral state as an unreadable answer, so one failed write
  // does not end the loop.
  if (!Send("+CLCC", true)) return 4;
  return CdmaCallState(ReadWhileTalking(*this));
}

CGSMInfo_Generic::ChunkStep GSMInfo_WavecomCDMA::CdmaDialChunk(CallLoop& loop, std::string_view chunk) {
  // Only results count: a report keeps what the call reached.
  const int test = CheckResult(chunk);
  // Kept when the line has no result text: after OK the field is 1 and a later WORG line leaves it
  // at 1, where the generic part would set it back to 0.
  if (test != 0) loop.result = test;
  // OK means here only that the dial command was taken, hence kDialling; the connection is
  // reported by CONNECT or WCNT.
  if (IsOk(test)) return loop.Raise(callevent::kDialling, loop.number.c_str()) != 0 ? ChunkStep::Next : ChunkStep::Stop;
  if (IsError(test)) return EndWith(loop, callevent::kError);
  if (CallModelsHas(chunk, "BUSY")) return EndWith(loop, callevent::kBusy);
  if (CallModelsHas(chunk, "CONNECT") || CallModelsHas(chunk, "WCNT")) return Connected(loop, false);
  // The callback's reply is not used here; a wish to stop is picked up by the kPoll of the next
  // pass.
  if (CallModelsHas(chunk, "WORG:")) loop.Raise(callevent::kDialling, loop.number.c_str());
  return ChunkStep::Next;
}

// Called by RunCallLoop when a read brought no line. State 0 ends the loop, 1 reports the
// connection and 2 reports dialling, each again on every quiet pass, so the callback must bear
// repeats. The result field is not touched.
CGSMInfo_Generic::ChunkStep GSMInfo_WavecomCDMA::CdmaDialQuiet(CallLoop& loop) {
  const int state = PolledCallState();
  ChunkStep step = ChunkStep::Next;
  if (state == 0) {
    step = ChunkStep::Stop;
  } else if (state == 2) {
    loop.Raise(callevent::kDialling, loop.number.c_str());
  } else if (state == 1 && loop.Raise(callevent::kConnected) == 0) {
    step = ChunkStep::Stop;
  }
  // Skipped on the way out, so that the hang-up is not delayed.
  if (step == ChunkStep::Next) plat::Sleep(kCdmaPollPauseMs);
  return step;
}

CGSMInfo_Generic::ChunkStep GSMInfo_WavecomCDMA::CdmaAnswerChunk(CallLoop& loop, std::string_view chunk) {
  // Only results count: a report keeps what the call reached.
  const int test = CheckResult(chunk);
  if (test != 0) loop.result = test;
  // When answering, OK already means the call is taken, in contrast to CdmaDialChunk.
  if (IsOk(test)) return loop.Raise(callevent::kConnected) != 0 ? ChunkStep::Next : ChunkStep::Stop;
  if (IsError(test)) return EndWith(loop, callevent::kError);
  if (CallModelsHas(chunk, "CONNECT") || CallModelsHas(chunk, "WCNT")) return Connected(loop, false);
  return ChunkStep::Next;
}

// The polling of CdmaDialQuiet without the dialling state, which an incoming call does not pass
// through.
CGSMInfo_Generic::ChunkStep GSMInfo_WavecomCDMA::CdmaAnswerQuiet(CallLoop& loop) {
  const int state = PolledCallState();
  if (state == 0) return ChunkStep::Stop;
  if (state == 1 && loop.Raise(callevent::kConnected) == 0) return ChunkStep::Stop;
  plat::Sleep(kCdmaPollPauseMs);
  return ChunkStep::Next;
}

void GSMInfo_WavecomCDMA::EndDialLoop() { (void)Execute("ATH", true); }
void GSMInfo_WavecomCDMA::EndAnswerLoop() { (void)Execute("ATH", true); }
int GSMInfo_WavecomCDMA::HangUp(bool /*escape*/) { return Execute("H", true); }

int GSMInfo_WavecomCDMA::DialAndWait(CallEventCallback callback, void* data, std::string_view number, int flags) {
  CallLoop loop(callback, data, flags);
  // What the module said before the call is not about the call.
  (void)ReadWhileTalking(*this);
  // The first chance to cancel, taken before the number is checked or anything is dialled.
  if (loop.Raise(callevent::kPoll) == 0) return 0;
  std::string command;
  if (!atcommand::DialCommand(number, true, &command)) {
    (void)EndWith(loop, callevent::kError);
    return 2;
  }
  // The loop owns this text because callbacks receive a bare pointer into it for as long as the
  // loop runs.
  loop.number = atcommand::DialNumber(number).substr(0, 31);
  if (loop.Raise(callevent::kDialling, loop.number.c_str()) == 0) return 0;
  if (!Send(DialLoopCommand(loop.number), true)) return 0;
  // The callback is not asked during this pause, so a cancel takes effect only after it, and the
  // loop then hangs up.
  plat::Sleep(kCdmaDialPauseMs);
  return RunCallLoop(
      loop, [this](CallLoop& l, std::string_view c) { return CdmaDialChunk(l, c); }, [this] { EndDialLoop(); },
      [this](CallLoop& l, std::string_view) { return CdmaDialQuiet(l); });
}

// Unlike the generic version this returns 0 for every failed start, and it polls the call state
// whenever the module is quiet.
int GSMInfo_WavecomCDMA::AnswerAndWait(CallEventCallback callback, void* data, int flags) {
  CallLoop loop(callback, data, flags);
  if (StartAnswer() != 1) {
    loop.Raise(callevent::kError);
    return 0;
  }
  return RunCallLoop(
      loop, [this](CallLoop& l, std::string_view c) { return CdmaAnswerChunk(l, c); }, [this] { EndAnswerLoop(); },
      [this](CallLoop& l, std::string_view) { return CdmaAnswerQuiet(l); });
}

int GSMInfo_WavecomCDMA::ListCalls(std::vector<CallEntry>* calls, int* count) {
  return ListCallsNumberedByClip(calls, count, &info::CallFromCdmaClccValue);
}

void GSMInfo_WavecomCDMA::ReadIncomingCaller(std::vector<CallEntry>* calls, int* count) {
  if (count != nullptr) *count = 0;
  if (calls != nullptr) calls->clear();
  std::string answer;
  char chunk[kChunk + 1];
  while (answer.size() < kAnswerMax) {
    const std::size_t clip = atresponse::FindAfter(answer, "+CLIP:");
    // FindAfter gives the position behind the marker, so only a line end after +CLIP: counts.
    // Testing before each read avoids waiting out a time-out once the line is whole.
    if (clip != atresponse::kNoMatch && answer.find("\r\n", clip) != std::string::npos) break;
    if (!ReadResponse(chunk, sizeof chunk, false, false)) break;
    answer.append(chunk);
  }
  if (!CallModelsHas(answer, "+CLIP:")) return;
  CallEntry caller;
  // The added line end closes a line that silence cut short.
  caller.number = info::FirstClipNumber(answer + "\r\n");
  if (calls != nullptr) calls->push_back(caller);
  if (count != nullptr) *count = 1;
}

int GSMInfo_WavecomCDMA::WaitWhileRinging(CallEventCallback callback, void* data) {
  CallLoop loop(callback, data, 0);
  for (bool ringing = true; ringing;) {
    ringing = false;
    if (!Send("+CLCC", true)) break;
    const std::string answer = ReadWhileTalking(*this);
    // An end report outweighs any RING in the same answer.
    if (CallModelsHas(answer, "+WEND:")) break;
    // Ringing is state 3 in this module's list, not the 4 that the generic version looks for. An
    // answer showing neither ends the wait.
    ringing = CallModelsHas(answer, "RING") || CdmaCallState(answer) == 3;
    if (ringing) loop.Raise(callevent::kRinging);
    plat::Sleep(250);
  }
  // What comes back is the callback's reply to kEnded, not a result code of the phone.
  return loop.Raise(callevent::kEnded);
}

int GSMInfo_WavecomCDMA::PrepareAudio() {
  const int volume = SetVolume(25);
  // The speaker is switched on only after the volume was accepted; otherwise the volume's own code
  // is returned.
  return volume == 1 ? Execute("+SPEAKER=1", true) : volume;
}

}  // namespace dravinsel
