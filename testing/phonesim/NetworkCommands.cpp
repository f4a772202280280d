/*
 * Answers the network and status AT commands from the simulated phone's state. Execute looks the
 * command name up in a table and hands the command to one handler, which reads or changes the
 * phone state or the session settings and writes its lines or an error into the reply.
 * Registration is shared ground: operator selection, the functionality level and
 * RegistrationChanged set it, and the +CREG, +CIND and operator answers must agree with it. An
 * operator's status 2 marks the current network, and it outlives a radio switch-off, so that
 * switching on again can restore the registration.
 */
#include "testing/phonesim/NetworkCommands.h"

#include <algorithm>
#include <utility>

#include "platform/clock/Clock.h"
#include "platform/clock/SystemTime.h"

namespace nuvtest {
namespace {

// 1 is registered at home and 5 is registered while roaming; any other value counts as having no
// service.
bool Registered(const NetworkState& n) { return n.registration == 1 || n.registration == 5; }

// The read answer starts with the report setting, the unsolicited one does not. With setting 2 and
// registration 1 a read gives 2,1 and then the area and cell, while the report gives 1 and then
// the area and cell.
std::string RegistrationLine(const CommandContext& ctx, bool unsolicited) {
  const NetworkState& n = ctx.state.network;
  std::string line = "+CREG: ";
  if (!unsolicited) line += std::to_string(ctx.session.registrationReport) + ",";
  line += std::to_string(n.registration);
  // Area and cell are given only at report setting 2, and only while registered, so a lost
  // registration is reported as the bare number.
  if (ctx.session.registrationReport == 2 && Registered(n)) line += "," + Quoted(n.areaCode) + "," + Quoted(n.cellId);
  return line;
}

// Format 2 is the numeric code and 1 the short name; whatever else comes in gives the long name.
std::string OperatorName(const Operator& op, int format) {
  return format == 2 ? op.numeric : format == 1 ? op.shortName : op.longName;
}

// A 0/1 (or 0..max) setting with its read and test forms.
void Setting(const AtCommand& c, std::string_view name, int& value, int max, Reply& reply) {
  if (c.form == AtForm::Read) return reply.Line(std::string(name) + ": " + std::to_string(value));
  if (c.form == AtForm::Test) return reply.Line(std::string(name) + ": (0-" + std::to_string(max) + ")");
  const ArgList args(c.args);
  const std::optional<long> v = args.Number(0);
  // The value is written only after the argument has passed. Callers that copy a flag into an int
  // and back rely on this: a read, a test or a refused set gives them the old value again.
  if (c.form != AtForm::Set || !args.ok() || !v || *v < 0 || *v > max) return reply.Cme(cme::kIncorrectParameters);
  value = static_cast<int>(*v);
}

// Releases every call: the radio went off.
void DropCalls(PhoneState& state) { state.calls.clear(); }

}  // namespace

bool NetworkCommands::Execute(const AtCommand& c, CommandContext& ctx, Reply& reply) {
  static constexpr HandlerEntry<NetworkCommands> kHandlers[] = {
      {"+CREG", &NetworkCommands::Registration}, {"+COPS", &NetworkCommands::Operators},
      {"+CSQ", &NetworkCommands::Signal},        {"+CBC", &NetworkCommands::Battery},
      {"+CIND", &NetworkCommands::Indicators},   {"+CCLK", &NetworkCommands::Clock},
      {"+CFUN", &NetworkCommands::Functionality}, {"+CGATT", &NetworkCommands::PacketAttach},
      {"+CPAS", &NetworkCommands::ActivityStatus}, {"+CLVL", &NetworkCommands::Volume},
      {"+CMUT", &NetworkCommands::Mute},
  };
  return Dispatch(*this, kHandlers, c, ctx, reply);
}

// The state changes even when reports are off. It is set before the line is built, because
// RegistrationLine reads the number from the state.
void NetworkCommands::RegistrationChanged(int registration, CommandContext& ctx) {
  ctx.state.network.registration = registration;
  if (ctx.session.registrationReport > 0) ctx.unsolicited.Send(RegistrationLine(ctx, true), ctx.now);
}

void NetworkCommands::Registration(const AtCommand& c, CommandContext& ctx, Reply& reply) {
  if (c.form == AtForm::Read) return reply.Line(RegistrationLine(ctx, false));
  Setting(c, "+CREG", ctx.session.registrationReport, 2, reply);
}

void NetworkCommands::Operators(const AtCommand& c, CommandContext& ctx, Reply& reply) {
  NetworkState& n = ctx.state.network;
  const PhoneQuirks& q = ctx.quirks();
  if (c.form == AtForm::Read) {
    const Operator* current = n.Current();
    // Without a current operator the answer is the selection mode alone, with no format or name.
    if (!current) return reply.Line("+COPS: " + std::to_string(n.selectionMode));
    const int format = ctx.session.operatorFormat;
    // The model's name prefix goes before long and short names, but not before the numeric code.
    const std::string name = (format == 2 ? "" : q.operatorNamePrefix) + OperatorName(*current, format);
    return reply.Line("+COPS: " + std::to_string(n.selectionMode) + "," + std::to_string(format) + "," + Quoted(name));
  }
  // Only the read form, answered above, works with the radio off; listing and selecting need
  // functionality 1.
  if (n.functionality != 1) return reply.Cme(cme::kNoNetwork);
  if (c.form == AtForm::Test) {
    // The string placed between two operator groups, by model. The one-line-per-group variant ends
    // the current line with the same tail that is added after the last group, then starts a new
    // +COPS line, so each line comes out complete.
    const std::string separator = q.operatorLinePerGroup          ? ",,(0-4),(0-2)\r\n+COPS: "
                                  : q.operatorGroupsWithoutCommas ? ""
                                  : q.operatorGroupsOnLines       ? ",\r\n"
                                                                  : ",";
    std::string groups;
    for (const Operator& op : n.operators) {
      if (!groups.empty()) groups += separator;
      groups += "(" + std::to_string(op.status) + "," + Quoted(op.longName) + "," + Quoted(op.shortName) + "," +
                Quoted(op.numeric) + ")";
    }
    return reply.Line("+COPS: " + groups + ",,(0-4),(0-2)");
  }
  const ArgList args(c.args);
  bool bad = c.form != AtForm::Set || !args.ok();
  const long mode = args.NumberOr(0, 0, bad);
  // A missing format means the session's present one, and that format also decides which name a
  // manual selection is compared with.
  const long format = args.NumberOr(1, ctx.session.operatorFormat, bad);
  if (bad || mode < 0 || mode > 4 || format < 0 || format > 2) return reply.Cme(cme::kIncorrectParameters);
  // Mode 3 sets just the name format, so this is stored before the return below and the network is
  // left alone.
  if (args.Present(1)) ctx.session.operatorFormat = static_cast<int>(format);
  if (mode == 3) return;
  // Moves the "current" mark: the old holder of status 2 goes back to 1 and the chosen operator
  // gets 2, so at most one has it afterwards. A null choice leaves none and registration 0. The
  // registration is set directly, so no unsolicited +CREG line is sent.
  const auto select = [&n](Operator* chosen) {
    for (Operator& op : n.operators) {
      if (op.status == 2) op.status = 1;
    }
    if (chosen) chosen->status = 2;
    n.registration = chosen ? 1 : 0;
  };
  if (mode == 2) {
    n.selectionMode = 2;
    return select(nullptr);
  }
  Operator* chosen = nullptr;
  if (mode == 1 || mode == 4) {
    const std::optional<std::string> wanted = args.Text(2);
    if (!wanted) return reply.Cme(cme::kIncorrectParameters);
    for (Operator& op : n.operators) {
      // Compared with the plain name, without the model's prefix that the read form shows.
      if (OperatorName(op, static_cast<int>(format)) == *wanted) chosen = &op;
    }
    if (chosen && chosen->status == 3) return reply.Cme(cme::kNetworkNotAllowed);
    // A name that matches nothing ends mode 1 with an error, while mode 4 goes on to the automatic
    // choice below.
    if (!chosen && mode == 1) return reply.Cme(cme::kNoNetwork);
  }
  if (!chosen) {  // automatic: the current network, else the first one allowed
    const auto allowed = std::find_if(n.operators.begin(), n.operators.end(), [](const Operator& op) { return op.status == 2; });
    chosen = allowed != n.operators.end() ? &*allowed : nullptr;
    for (Operator& op : n.operators) {
      // The test for no choice yet keeps the first operator that is not forbidden (status 3);
      // later ones are passed over.
      if (!chosen && op.status != 3) chosen = &op;
    }
  }
  n.selectionMode = static_cast<int>(mode == 4 && chosen && chosen->status != 2 ? 1 : mode);
  // Comes after the mode is stored, because it sets the chosen status to 2 and the line above
  // needs the status from before.
  select(chosen);
}

void NetworkCommands::Signal(const AtCommand& c, CommandContext& ctx, Reply& reply) {
  if (c.form == AtForm::Test) return reply.Line("+CSQ: (0-31,99),(0-7,99)");
  if (c.form != AtForm::Action) return reply.Error();
  const NetworkState& n = ctx.state.network;
  // With the radio off both values are 99, which means not known.
  const bool radio = n.functionality == 1;
  reply.Line("+CSQ: " + std::to_string(radio ? n.signal : 99) + "," + std::to_string(radio ? n.bitErrors : 99));
}

void NetworkCommands::Battery(const AtCommand& c, CommandContext& ctx, Reply& reply) {
  if (c.form == AtForm::Test) return reply.Line("+CBC: (0-3),(0-100)");
  if (c.form != AtForm::Action) return reply.Error();
  reply.Line("+CBC: " + std::to_string(ctx.state.network.powerSource) + "," + std::to_string(ctx.state.network.charge));
}

void NetworkCommands::Indicators(const AtCommand& c, CommandContext& ctx, Reply& reply) {
  if (c.form == AtForm::Test) {
    return reply.Line(
        "+CIND: (\"battchg\",(0-5)),(\"signal\",(0-5)),(\"service\",(0,1)),(\"call\",(0,1)),(\"roam\",(0,1)),"
        "(\"smsfull\",(0,1))");
  }
  if (c.form != AtForm::Read) return reply.Error();
  const PhoneState& s = ctx.state;
  const NetworkState& n = s.network;
  // Turns the 0-31 scale into 0-5 bars, rounding up: 0 gives 0, 1 gives 1, 13 gives 18 / 6 = 3,
  // and 31 gives 6, cut to 5. An unknown signal (99) or a radio that is off gives 0.
  const int signal = n.signal == 99 || n.functionality != 1 ? 0 : std::min(5, (n.signal + 5) / 6);
  // Only an active call (state 0) counts here; a held or ringing one does not light the indicator.
  const bool inCall = std::any_of(s.calls.begin(), s.calls.end(), [](const Call& call) { return call.state == 0; });
  // The memory that receives new messages decides "smsfull"; if it does not exist, the indicator
  // is 0.
  const MessageMemory* inbox = s.FindMemory(ctx.session.receiveMemory);
  const bool full = inbox && static_cast<int>(inbox->messages.size()) >= inbox->size;
  // Each full 20 percent of charge is one step: 79 gives 3 and 100 gives 5.
  reply.Line("+CIND: " + std::to_string(std::clamp(n.charge / 20, 0, 5)) + "," + std::to_string(signal) + "," +
             (Registered(n) ? "1" : "0") + "," + (inCall ? "1" : "0") + "," + (n.registration == 5 ? "1" : "0") + "," +
             (full ? "1" : "0"));
}

SmsTime NetworkCommands::ClockNow(const CommandContext& ctx) {
  const PhoneState& s = ctx.state;
  std::int64_t seconds = 0;
  if (s.clockLocalSeconds) {
    // A clock set by command already holds local time, so no zone is added. The ticks are
    // milliseconds: set at tick 5000 and read at 8500, it has moved on 3 whole seconds.
    seconds = *s.clockLocalSeconds + static_cast<std::int64_t>((ctx.now - s.clockSetTick) / 1000);
  } else {
    // A clock never set follows the platform's UTC time, moved by the zone in quarter hours: a
    // zone of 4 adds 3600 seconds.
    seconds = plat::FileTimeToUnix(plat::FileTimeNow()) + s.clockZoneQuarters * 15 * 60;
  }
  const std::optional<plat::SystemTime> t = plat::ToSystemTime(plat::FileTimeFromUnix(seconds).value_or(0));
  if (!t) return SmsTime{};
  return SmsTime{t->year, t->month, t->day, t->hour, t->minute, t->second, s.clockZoneQuarters};
}

void NetworkCommands::Clock(const AtCommand& c, CommandContext& ctx, Reply& reply) {
  if (c.form == AtForm::Test) return;
  if (c.form == AtForm::Read) return reply.Line("+CCLK: " + Quoted(FormatAtTime(ClockNow(ctx))));
  const ArgList args(c.args);
  const std::optional<std::string> text = args.Text(0);
  bool hadZone = false;
  const std::optional<SmsTime> t = text ? ParseAtTime(*text, &hadZone) : std::nullopt;
  // Some models refuse a time that carries a zone, though the text itself is well formed.
  if (c.form != AtForm::Set || !args.ok() || !t || (hadZone && ctx.quirks().clockRejectsZone)) {
    return reply.Cme(cme::kIncorrectParameters);
  }
  const plat::SystemTime st{static_cast<std::uint16_t>(t->year), static_cast<std::uint16_t>(t->month), 0,
                            static_cast<std::uint16_t>(t->day),  static_cast<std::uint16_t>(t->hour),
                            static_cast<std::uint16_t>(t->minute), static_cast<std::uint16_t>(t->second), 0};
  const std::optional<plat::FileTime> ft = plat::ToFileTime(st);
  if (!ft) return reply.Cme(cme::kIncorrectParameters);
  PhoneState& s = ctx.state;
  // The local time is converted as if it were UTC, and ClockNow converts it back the same way, so
  // the zone does not shift it. The tick stored next to it is the moment this value belongs to;
  // the two must change together.
  s.clockLocalSeconds = plat::FileTimeToUnix(*ft);
  s.clockSetTick = ctx.now;
  // A time without a zone keeps the zone set earlier.
  if (hadZone) s.clockZoneQuarters = t->zoneQuarters;
}

void NetworkCommands::Functionality(const AtCommand& c, CommandContext& ctx, Reply& reply) {
  NetworkState& n = ctx.state.network;
  if (c.form == AtForm::Read) return reply.Line("+CFUN: " + std::to_string(n.functionality));
  if (c.form == AtForm::Test) return reply.Line("+CFUN: (0,1,4),(0-1)");
  const ArgList args(c.args);
  bool bad = c.form != AtForm::Set || !args.ok();
  // The default of -1 is not an accepted level, so a command without a level is refused.
  const long level = args.NumberOr(0, -1, bad);
  const long reset = args.NumberOr(1, 0, bad);
  if (bad || (level != 0 && level != 1 && level != 4) || reset < 0 || reset > 1) return reply.Cme(cme::kIncorrectParameters);
  const bool wasOn = n.functionality == 1;
  n.functionality = static_cast<int>(level);
  if (level != 1) {
    n.registration = 0;
    DropCalls(ctx.state);
  } else if (!wasOn) {
    const bool home = std::any_of(n.operators.begin(), n.operators.end(), [](const Operator& op) { return op.status == 2; });
    n.registration = home ? 1 : 0;
  }
  // Sent for each accepted level 1, also when the radio was already on, and due restartReportMs
  // after the command.
  if (level == 1 && ctx.quirks().restartReportMs != 0) ctx.unsolicited.Send("+WIND: 8", ctx.now + ctx.quirks().restartReportMs);
}

void NetworkCommands::PacketAttach(const AtCommand& c, CommandContext& ctx, Reply& reply) {
  // Setting works on an int, so the flag goes through a local copy and is written back whatever
  // the outcome.
  int attached = ctx.state.network.packetAttached ? 1 : 0;
  Setting(c, "+CGATT", attached, 1, reply);
  ctx.state.network.packetAttached = attached == 1;
}

void NetworkCommands::ActivityStatus(const AtCommand& c, CommandContext& ctx, Reply& reply) {
  if (c.form == AtForm::Test) return reply.Line("+CPAS: (0,3,4)");
  if (c.form != AtForm::Action) return reply.Error();
  const std::vector<Call>& calls = ctx.state.calls;
  const bool ringing = std::any_of(calls.begin(), calls.end(), [](const Call& call) { return call.state == 4; });
  // A ringing call wins over the others and gives 3; otherwise any call at all, held ones
  // included, gives 4.
  reply.Line(std::string("+CPAS: ") + (ringing ? "3" : calls.empty() ? "0" : "4"));
}

void NetworkCommands::Volume(const AtCommand& c, CommandContext& ctx, Reply& reply) {
  Setting(c, "+CLVL", ctx.state.volume, 4, reply);
}

void NetworkCommands::Mute(const AtCommand& c, CommandContext& ctx, Reply& reply) {
  int mute = ctx.state.mute ? 1 : 0;
  Setting(c, "+CMUT", mute, 1, reply);
  ctx.state.mute = mute == 1;
}

}  // namespace nuvtest
