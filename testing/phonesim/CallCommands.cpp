/*
 * Simulates a phone's calls behind the call-related AT commands. Execute picks a handler, and the
 * handlers work on the calls and settings in ctx.state, the switches in ctx.session and the reply.
 * Dialling a voice call queues what the far end does later in two places: state changes in
 * pending_, which Advance applies once ctx.now reaches their time, and result text in
 * ctx.unsolicited. Release drops a call early and clears both. Incoming, Ring and RemoteHangUp
 * play the network's side.
 */
#include "testing/phonesim/CallCommands.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <utility>

namespace nuvtest {
namespace {

// List prints these values unchanged as the state field of "+CLCC", so they cannot be renumbered
// freely.
constexpr int kActive = 0;
constexpr int kHeld = 1;
constexpr int kDialling = 2;
constexpr int kAlerting = 3;
constexpr int kIncoming = 4;
constexpr int kWaiting = 5;
// Not a call state: in a Pending entry it tells Advance to remove the call.
constexpr int kEnds = -1;
// The class bits 1, 2 and 4 together, used when a command leaves its class field out.
constexpr int kAllClasses = 7;

// The pointer leads into the calls vector, so adding or releasing a call can make it dangle.
// Callers that go on changing calls keep the id instead.
Call* FindCall(PhoneState& s, int id) {
  const auto it = std::find_if(s.calls.begin(), s.calls.end(), [id](const Call& c) { return c.id == id; });
  return it == s.calls.end() ? nullptr : &*it;
}

// The order of states is a preference: with {kWaiting, kHeld} a waiting call wins even when a held
// one stands earlier in the list.
Call* FirstInState(PhoneState& s, std::initializer_list<int> states) {
  for (int state : states) {
    const auto it = std::find_if(s.calls.begin(), s.calls.end(), [state](const Call& c) { return c.state == state; });
    if (it != s.calls.end()) return &*it;
  }
  return nullptr;
}

// Gives the lowest unused id from 1 up: with calls 1 and 3 the next is 2. Ids are therefore reused
// after a release, and 0 is never handed out, which lets Hold use 0 for "no target".
int FreeCallId(const PhoneState& s) {
  int id = 1;
  while (std::any_of(s.calls.begin(), s.calls.end(), [id](const Call& c) { return c.id == id; })) ++id;
  return id;
}

void SetStates(PhoneState& s, int from, int to) {
  for (Call& c : s.calls) {
    if (c.state == from) c.state = to;
  }
}

std::string NumberFields(const std::string& number) { return Quoted(number) + "," + std::to_string(AddressType(number)); }

// The dial string without V.250 modifiers; nullopt when it holds other characters.
std::optional<std::string> DialNumber(std::string_view text) {
  std::string number;
  for (char c : text) {
    // Only upper-case letters need checking, because SplitCommandLine has already upper-cased the
    // dial text. "T0123,45" becomes "012345", while A to D are kept as dialling digits.
    if (c == 'T' || c == 'P' || c == 'W' || c == ',' || c == '!' || c == '@') continue;
    if (!std::isdigit(static_cast<unsigned char>(c)) && c != '*' && c != '#' && c != '+' && (c < 'A' || c > 'D')) {
      return std::nullopt;
    }
    number.push_back(c);
  }
  return number;
}

// A null result means the far end answers. Dial uses it both as the text to report and to choose
// between an active and an ended call.
const char* Outcome(RemoteAnswer answer) {
  switch (answer) {
    case RemoteAnswer::Busy: return "BUSY";
    case RemoteAnswer::NoAnswer: return "NO ANSWER";
    case RemoteAnswer::Rejects: return "NO CARRIER";
    case RemoteAnswer::Answers: break;
  }
  return nullptr;
}

}  // namespace

bool CallCommands::Execute(const AtCommand& c, CommandContext& ctx, Reply& reply) {
  static constexpr HandlerEntry<CallCommands> kHandlers[] = {
      {"D", &CallCommands::Dial},           {"A", &CallCommands::Answer},         {"H", &CallCommands::HangUp},
      {"+CHUP", &CallCommands::HangUp},     {"O", &CallCommands::Online},         {"+CLCC", &CallCommands::List},
      {"+CHLD", &CallCommands::Hold},       {"+CCFC", &CallCommands::Forwarding}, {"+CCWA", &CallCommands::Waiting},
      {"+CLIR", &CallCommands::Restriction}, {"+CLIP", &CallCommands::Presentation}, {"+CRC", &CallCommands::CellularRing},
      {"+VTS", &CallCommands::Tones},       {"+CKPD", &CallCommands::Keys},       {"+COLP", &CallCommands::ConnectedLine},
      {"_OLCC", &CallCommands::List},
  };
  // A name in this list succeeds without running a handler and with the reply untouched, even if
  // the table has an entry for it.
  if (ctx.quirks().acceptedCommands.contains(c.name)) return true;
  if (c.name == "_OLCC" && !ctx.quirks().callListUnderscore) return false;
  return Dispatch(*this, kHandlers, c, ctx, reply);
}

void CallCommands::Advance(CommandContext& ctx) {
  // The sort must be stable: with a remoteAnswerMs of 0 the alerting step and the outcome share
  // one time, and the order in which Dial queued them has to decide, or the call could end up
  // alerting.
  std::stable_sort(pending_.begin(), pending_.end(), [](const Pending& a, const Pending& b) { return a.at < b.at; });
  while (!pending_.empty() && pending_.front().at <= ctx.now) {
    // Copied, since the erase on the next line would leave a reference dangling.
    const Pending p = pending_.front();
    pending_.erase(pending_.begin());
    if (p.state == kEnds) {
      std::erase_if(ctx.state.calls, [&](const Call& c) { return c.id == p.call; });
    } else if (Call* call = FindCall(ctx.state, p.call)) {
      call->state = p.state;
    }
  }
}

// The messages are withdrawn first, as their handles live in the pending entries erased next.
// Those entries must go too, because FreeCallId can give the same id to a new call, which would
// then inherit the old outcome. The id is taken by value, so callers may pass it straight from the
// call being erased.
void CallCommands::Release(int call, CommandContext& ctx) {
  for (const Pending& p : pending_) {
    if (p.call == call && p.unsolicited != 0) ctx.unsolicited.Withdraw(p.unsolicited);
  }
  std::erase_if(pending_, [call](const Pending& p) { return p.call == call; });
  std::erase_if(ctx.state.calls, [call](const Call& c) { return c.id == call; });
}

// Starts from the front each time, because Release erases from the vector being walked.
void CallCommands::ReleaseAll(CommandContext& ctx) {
  while (!ctx.state.calls.empty()) Release(ctx.state.calls.front().id, ctx);
}

void CallCommands::Dial(const AtCommand& c, CommandContext& ctx, Reply& reply) {
  // Without the quirk only a trailing ';' makes a voice call. With it "D0123" is one as well,
  // while "D*99#" remains a data call.
  const bool voice = c.args.ends_with(";") || (ctx.quirks().voiceDialWithoutSemicolon && !c.args.empty() && c.args.front() != '*');
  const std::string_view dialled = c.args.ends_with(";") ? std::string_view(c.args).substr(0, c.args.size() - 1) : c.args;
  const std::optional<std::string> number = DialNumber(dialled);
  if (!number || number->empty()) return reply.Error();
  if (!voice) {
    // A data call that connects reaches the far end's modem, which speaks
    // PPP as the packet calls' network does.
    reply.Result(ctx.quirks().dataCallAnswer);
    if (ctx.quirks().dataCallAnswer.starts_with("CONNECT")) ctx.session.dataModeRequested = true;
    return;
  }
  PhoneState& s = ctx.state;
  if (const std::optional<int> problem = ctx.SimProblem()) return reply.Cme(*problem);
  if (!s.network.Current() || s.network.functionality != 1) return reply.Result("NO CARRIER");
  // Done before the new call is added, so at most the earlier calls move to held.
  SetStates(s, kActive, kHeld);
  const int id = FreeCallId(s);
  s.calls.push_back(Call{id, false, kDialling, 0, false, *number});
  const CallSettings& settings = s.callSettings;
  // The lookup uses the number without dial modifiers; a number that has no entry of its own gets
  // the general answer.
  const auto byNumber = settings.remoteAnswerByNumber.find(*number);
  const RemoteAnswer answer = byNumber != settings.remoteAnswerByNumber.end() ? byNumber->second : settings.remoteAnswer;
  const std::uint64_t outcomeAt = ctx.now + settings.remoteAnswerMs;
  // Alerting starts halfway to the outcome: with remoteAnswerMs 3000 the call alerts at now + 1500
  // and is answered or ended at now + 3000.
  pending_.push_back(Pending{id, ctx.now + settings.remoteAnswerMs / 2, kAlerting, 0});
  const char* result = Outcome(answer);
  std::string later = result ? result : "";
  if (ctx.session.colp == 1) {
    // The OK waits for the far end and follows the connected number.
    reply.final = FinalResult::None;
    // On failure later already holds a final result such as "BUSY", so only an answered call needs
    // the OK appended.
    if (!result) later = "+COLP: " + NumberFields(*number) + "\r\n\r\nOK";
  }
  // The handle of "+WORG" is dropped, so Release cannot withdraw that message, unlike the outcome
  // sent below.
  if (ctx.quirks().cdmaCallReports) {
    (void)ctx.unsolicited.Send("+WORG: " + *number, ctx.now + 1);  // behind the OK
    if (!result) later = "+WCNT: 1";
  }
  // An answered call may have nothing more to say, as its OK came at once. The handle 0 then tells
  // Release that there is no message to withdraw.
  const std::uint64_t unsolicited = later.empty() ? 0 : ctx.unsolicited.Send(later, outcomeAt);
  pending_.push_back(Pending{id, outcomeAt, result ? kEnds : kActive, unsolicited});
}

void CallCommands::Answer(const AtCommand&, CommandContext& ctx, Reply& reply) {
  // Only a ringing call can be answered here; a waiting one is taken with "+CHLD".
  Call* ringing = FirstInState(ctx.state, {kIncoming});
  if (!ringing) return reply.Result("NO CARRIER");
  const int id = ringing->id;
  // Another call may have become active since this one began to ring. It is held first, so that
  // the answered call is the one left active.
  SetStates(ctx.state, kActive, kHeld);
  FindCall(ctx.state, id)->state = kActive;
}

void CallCommands::HangUp(const AtCommand& c, CommandContext& ctx, Reply& reply) {
  if (c.form != AtForm::Action && c.form != AtForm::Test) return reply.Error();
  if (c.form == AtForm::Test) return;
  if (!c.args.empty() && c.args != "0") return reply.Error();
  // Ends held, waiting and ringing calls as well as the active one.
  ReleaseAll(ctx);
}

// No data call is kept that could be resumed, so the answer is the same in every state.
void CallCommands::Online(const AtCommand&, CommandContext&, Reply& reply) { reply.Result("NO CARRIER"); }

void CallCommands::List(const AtCommand& c, CommandContext& ctx, Reply& reply) {
  if (c.form == AtForm::Test) return;
  if (c.form != AtForm::Action) return reply.Error();
  if (ctx.quirks().cdmaCallReports) {
    const std::vector<Call>& calls = ctx.state.calls;
    if (calls.empty()) return reply.Line("+CLCC: 0,9,0");
    reply.Line("+CLIP: " + NumberFields(calls.front().number));
    for (const Call& call : calls) {
      // Six states shrink to three kinds: 1 for active or held, 2 for an outgoing call being set
      // up, 3 for incoming or waiting. An alerting call is thus listed as "+CLCC: 2,9,0".
      const int kind = call.state == kActive || call.state == kHeld ? 1 : call.state == kDialling || call.state == kAlerting ? 2 : 3;
      reply.Line("+CLCC: " + std::to_string(kind) + ",9,0");
    }
    return;
  }
  const bool underscore = c.name == "_OLCC";
  for (const Call& call : ctx.state.calls) {
    std::string line = (underscore ? "_OLCC: " : "+CLCC: ") + std::to_string(call.id) + "," + (call.incoming ? "1" : "0") + "," +
                       std::to_string(call.state) + "," + std::to_string(call.mode) + "," + (call.multiparty ? "1" : "0");
    // Without a number both the number and its type are left out, so the line ends after the
    // multiparty field. The underscore variant writes the number without quotes.
    if (!call.number.empty()) {
      line += "," + (underscore ? call.number + "," + std::to_string(AddressType(call.number)) : NumberFields(call.number));
    }
    reply.Line(line);
  }
}

void CallCommands::Keys(const AtCommand& c, CommandContext& ctx, Reply& reply) {
  if (c.form == AtForm::Test) return reply.Line("+CKPD: (0123456789*#SE),(0-255),(0-255)");
  const ArgList args(c.args);
  const std::optional<std::string> keys = args.Text(0);
  if (c.form != AtForm::Set || !args.ok() || !keys || keys->empty()) return reply.Cme(cme::kIncorrectParameters);
  // Key presses add up over commands: "12" followed by "S" leaves "12S".
  ctx.state.callSettings.keysPressed += *keys;
}

void CallCommands::ConnectedLine(const AtCommand& c, CommandContext& ctx, Reply& reply) {
  if (c.form == AtForm::Test) return reply.Line("+COLP: (0,1)");
  if (c.form == AtForm::Read) return reply.Line("+COLP: " + std::to_string(ctx.session.colp) + ",1");
  const ArgList args(c.args);
  const std::optional<long> n = args.Number(0);
  if (c.form != AtForm::Set || !n || *n < 0 || *n > 1) return reply.Cme(cme::kIncorrectParameters);
  // Dial reads this setting when a call starts, so changing it does not affect a call already
  // dialled.
  ctx.session.colp = static_cast<int>(*n);
}

void CallCommands::Hold(const AtCommand& c, CommandContext& ctx, Reply& reply) {
  if (c.form == AtForm::Test) return reply.Line("+CHLD: (0,1,1x,2,2x,3,4)");
  if (c.form != AtForm::Set || c.args.empty()) return reply.Error();
  PhoneState& s = ctx.state;
  const char op = c.args[0];
  // The first character is the operation and the rest a call id: "21" is operation 2 on call 1. An
  // explicit 0, as in "20", is refused below, since no call has that id.
  const int target = c.args.size() > 1 ? std::atoi(c.args.c_str() + 1) : 0;
  if (c.args.size() > 1 && (op == '1' || op == '2') && !FindCall(s, target)) return reply.Cme(cme::kInvalidIndex);
  std::vector<int> ids;
  // Collects ids rather than pointers because Release changes s.calls. The returned copy serves
  // the loops, while ids keeps the last result for operation 4.
  const auto idsIn = [&](std::initializer_list<int> states) {
    ids.clear();
    for (const Call& call : s.calls) {
      if (std::find(states.begin(), states.end(), call.state) != states.end()) ids.push_back(call.id);
    }
    return ids;
  };
  switch (op) {
    case '0':
      for (int id : idsIn({kHeld, kWaiting})) Release(id, ctx);
      return;
    case '1':
      if (target != 0) return Release(target, ctx);
      for (int id : idsIn({kActive})) Release(id, ctx);
      // Runs after the active calls are gone. A waiting call is preferred to a held one, and if
      // there is neither, no call is active afterwards.
      if (Call* next = FirstInState(s, {kWaiting, kHeld})) next->state = kActive;
      return;
    case '2':
      if (target != 0) {
        for (Call& call : s.calls) {
          if (call.state == kActive && call.id != target) call.state = kHeld;
        }
        // The target becomes active from whatever state it was in; the check at the top guarantees
        // that it exists.
        FindCall(s, target)->state = kActive;
        return;
      }
      if (Call* next = FirstInState(s, {kWaiting, kHeld})) {
        const int id = next->id;
        // Holding comes before activating, or the chosen call would be put on hold again. With
        // call 1 active and call 2 held, the two swap states.
        SetStates(s, kActive, kHeld);
        FindCall(s, id)->state = kActive;
      } else {
        SetStates(s, kActive, kHeld);
      }
      return;
    case '3':
      if (idsIn({kActive, kHeld}).size() < 2) return reply.Cme(cme::kNotAllowed);
      for (Call& call : s.calls) {
        if (call.state == kActive || call.state == kHeld) {
          call.state = kActive;
          call.multiparty = true;
        }
      }
      return;
    case '4':
      if (idsIn({kActive, kHeld}).size() < 2) return reply.Cme(cme::kNotAllowed);
      // The ids come from the idsIn call in the condition above, so nothing may refill them in
      // between.
      for (int id : ids) Release(id, ctx);
      return;
    default: return reply.Cme(cme::kIncorrectParameters);
  }
}

void CallCommands::Forwarding(const AtCommand& c, CommandContext& ctx, Reply& reply) {
  if (c.form == AtForm::Test) return reply.Line("+CCFC: (0-5)");
  if (c.form != AtForm::Set) return reply.Error();
  const ArgList args(c.args);
  bool bad = !args.ok();
  // Reason and mode are mandatory: their fallback of -1 fails the range check below. The field
  // positions are 0 reason, 1 mode, 2 number, 3 number type, 4 classes and 7 time.
  const long reason = args.NumberOr(0, -1, bad);
  const long mode = args.NumberOr(1, -1, bad);
  const long classes = args.NumberOr(4, kAllClasses, bad);
  const long time = args.NumberOr(7, 20, bad);
  if (bad || reason < 0 || reason > 5 || mode < 0 || mode > 4 || classes < 1 || classes > 255) {
    return reply.Cme(cme::kIncorrectParameters);
  }
  if (!ctx.state.network.Current()) return reply.Cme(cme::kNoNetwork);
  std::vector<CallForwarding>& all = ctx.state.callSettings.forwardings;
  // "all" (4) and "all conditional" (5) stand for their member reasons.
  const auto covers = [reason](int r) { return reason == r || reason == 4 || (reason == 5 && r >= 1 && r <= 3); };
  if (mode == 2) {
    for (const CallForwarding& f : all) {
      if (!covers(f.reason) || !f.active || (f.classes & classes) == 0) continue;
      if (ctx.quirks().forwardingPerClass) {
        // Walks the eight class bits, so an entry with classes 7 gives three lines, for 1, 2 and
        // 4.
        for (int cls = 1; cls <= 128; cls <<= 1) {
          if ((f.classes & cls) == 0) continue;
          std::string line = "+CCFC: 1," + std::to_string(cls) + "," + NumberFields(f.number) + ",\"\",128";
          if (f.reason == 2) line += "," + std::to_string(f.noReplyTime);
          reply.Line(line);
        }
        continue;
      }
      std::string line = "+CCFC: 1," + std::to_string(f.classes) + "," + NumberFields(f.number);
      if (f.reason == 2) line += ",,," + std::to_string(f.noReplyTime);
      reply.Line(line);
    }
    // An empty reply means that no active entry matched, so no line may be added before the loop.
    if (reply.lines.empty()) reply.Line("+CCFC: 0," + std::to_string(classes));
    return;
  }
  std::optional<std::string> number = args.Text(2);
  // The type is not stored, and NumberFields works it out from the number alone. A number given as
  // "4912345" with type 145 is therefore kept as "+4912345".
  if (number && args.Number(3).value_or(129) == 145 && !number->starts_with("+")) *number = "+" + *number;
  if (mode == 3 && (!number || number->empty())) return reply.Cme(cme::kIncorrectParameters);
  // Group reasons are resolved into single entries here, so a stored reason is always 0 to 3.
  // Erasing with reason 5 removes entries 1, 2 and 3 and leaves 0 alone.
  for (int r = 0; r <= 3; ++r) {
    if (!covers(r)) continue;
    auto it = std::find_if(all.begin(), all.end(), [r](const CallForwarding& f) { return f.reason == r; });
    if (mode == 4) {
      if (it != all.end()) all.erase(it);
      continue;
    }
    if (it == all.end()) {
      if (mode != 3) continue;  // nothing registered to switch on or off
      it = all.insert(all.end(), CallForwarding{r, static_cast<int>(classes), false, "", 20});
    }
    // Switching on or off without a number keeps the registered one.
    if (number && !number->empty()) it->number = *number;
    it->classes = static_cast<int>(classes);
    if (r == 2) it->noReplyTime = static_cast<int>(time);
    it->active = mode == 1 || mode == 3;
  }
}

void CallCommands::Waiting(const AtCommand& c, CommandContext& ctx, Reply& reply) {
  if (c.form == AtForm::Test) return reply.Line("+CCWA: (0,1)");
  if (c.form == AtForm::Read) return reply.Line("+CCWA: " + std::to_string(ctx.session.waitingReport));
  if (c.form != AtForm::Set) return reply.Error();
  const ArgList args(c.args);
  bool bad = !args.ok();
  // An omitted first field keeps the current report setting, and an omitted mode leaves -1, which
  // changes only that setting and asks for nothing.
  const long n = args.NumberOr(0, ctx.session.waitingReport, bad);
  const long mode = args.NumberOr(1, -1, bad);
  const long classes = args.NumberOr(2, kAllClasses, bad);
  if (bad || n < 0 || n > 1 || mode < -1 || mode > 2 || classes < 1 || classes > 255) return reply.Cme(cme::kIncorrectParameters);
  ctx.session.waitingReport = static_cast<int>(n);
  int& enabled = ctx.state.callSettings.waitingClasses;
  // Only the named class bits change: with 3 enabled, switching off class 1 leaves 2.
  if (mode == 0) enabled &= ~static_cast<int>(classes);
  if (mode == 1) enabled |= static_cast<int>(classes);
  if (mode != 2) return;
  // Reports the classes both enabled and asked for: with 5 enabled, a query for 7 gives lines for
  // 1 and 4.
  for (int cls = 1; cls <= 128; cls <<= 1) {
    if ((enabled & cls & classes) != 0) reply.Line("+CCWA: 1," + std::to_string(cls));
  }
  if (reply.lines.empty()) reply.Line("+CCWA: 0," + std::to_string(classes));
}

void CallCommands::Restriction(const AtCommand& c, CommandContext& ctx, Reply& reply) {
  if (c.form == AtForm::Test) return reply.Line("+CLIR: (0-2)");
  if (c.form == AtForm::Read) {
    // The first value belongs to the session, the second to the phone's settings; the set form
    // changes only the first.
    return reply.Line("+CLIR: " + std::to_string(ctx.session.clir) + "," + std::to_string(ctx.state.callSettings.clirProvision));
  }
  const ArgList args(c.args);
  const std::optional<long> n = args.Number(0);
  if (c.form != AtForm::Set || !n || *n < 0 || *n > 2) return reply.Cme(cme::kIncorrectParameters);
  ctx.session.clir = static_cast<int>(*n);
}

void CallCommands::Presentation(const AtCommand& c, CommandContext& ctx, Reply& reply) {
  if (c.form == AtForm::Test) return reply.Line("+CLIP: (0,1)");
  if (c.form == AtForm::Read) {
    return reply.Line("+CLIP: " + std::to_string(ctx.session.clip) + "," + std::to_string(ctx.state.callSettings.clipProvision));
  }
  const ArgList args(c.args);
  const std::optional<long> n = args.Number(0);
  if (c.form != AtForm::Set || !n || *n < 0 || *n > 1) return reply.Cme(cme::kIncorrectParameters);
  // Ring checks this each time, so a change takes effect from the next ring of a call already
  // ringing.
  ctx.session.clip = static_cast<int>(*n);
}

void CallCommands::CellularRing(const AtCommand& c, CommandContext& ctx, Reply& reply) {
  if (c.form == AtForm::Test) return reply.Line("+CRC: (0,1)");
  if (c.form == AtForm::Read) return reply.Line(std::string("+CRC: ") + (ctx.session.cellularRing ? "1" : "0"));
  const ArgList args(c.args);
  const std::optional<long> n = args.Number(0);
  if (c.form != AtForm::Set || !n || *n < 0 || *n > 1) return reply.Cme(cme::kIncorrectParameters);
  ctx.session.cellularRing = *n == 1;
}

void CallCommands::Tones(const AtCommand& c, CommandContext& ctx, Reply& reply) {
  if (c.form == AtForm::Test) return reply.Line("+VTS: (0-9,#,*,A-D)");
  if (c.form != AtForm::Set || c.args.empty()) return reply.Error();
  // The tones are neither checked nor recorded; with an active call the reply is left as it was.
  if (!FirstInState(ctx.state, {kActive})) return reply.Cme(cme::kNotAllowed);
}

void CallCommands::Incoming(const std::string& number, CommandContext& ctx) {
  PhoneState& s = ctx.state;
  // Another call that is merely ringing does not count as busy, so a second caller also becomes
  // incoming rather than waiting.
  const bool busy = FirstInState(s, {kActive, kHeld, kDialling, kAlerting}) != nullptr;
  const int id = FreeCallId(s);
  s.calls.push_back(Call{id, true, busy ? kWaiting : kIncoming, 0, false, number});
  if (!busy) return Ring(ctx);
  // Governs only the message; the waiting call is listed either way. Bit 1 is tested because the
  // report below names class 1.
  if (ctx.session.waitingReport == 1 && (s.callSettings.waitingClasses & 1) != 0) {
    ctx.unsolicited.Send("+CCWA: " + NumberFields(number) + ",1", ctx.now);
  }
}

// Each call announces one ring, so it can be repeated while the phone rings. It does nothing once
// the call has been answered or released.
void CallCommands::Ring(CommandContext& ctx) {
  const Call* ringing = FirstInState(ctx.state, {kIncoming});
  if (!ringing) return;
  ctx.unsolicited.Send(ctx.session.cellularRing ? "+CRING: VOICE" : "RING", ctx.now);
  if (ctx.session.clip == 1) ctx.unsolicited.Send("+CLIP: " + NumberFields(ringing->number) + ",,,,0", ctx.now);
}

void CallCommands::RemoteHangUp(CommandContext& ctx) {
  const Call* call = FirstInState(ctx.state, {kActive, kHeld, kDialling, kAlerting, kIncoming, kWaiting});
  if (!call) return;
  // Worked out before Release, which leaves the call pointer dangling. A caller who gives up while
  // ringing or waiting ends without a message, whereas an outgoing call still being set up does
  // report its end.
  const bool connected = call->state == kActive || call->state == kHeld || call->state == kDialling || call->state == kAlerting;
  Release(call->id, ctx);
  if (connected) ctx.unsolicited.Send(ctx.quirks().cdmaCallReports ? "+WEND: 1" : "NO CARRIER", ctx.now);
}

}  // namespace nuvtest
