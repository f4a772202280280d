/*
 * Answers the simulated phone's code and lock commands by reading and changing one shared SimCard,
 * ctx.state.sim. Execute picks a handler from a table, and the handler writes its result or
 * refusal into Reply. The bool helpers write their own error before returning false, so a caller
 * then just returns. Handlers check arguments and the SIM's condition before comparing a code, and
 * change a lock or password as the last step, so a refused command leaves it as it was. The
 * attempt counters are the exception: a wrong code lowers them.
 */
#include "testing/phonesim/SecurityCommands.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

namespace nuvtest {
namespace {

// The first five can be set, lifted and queried one by one; the last three are groups, which Lock
// refuses to set. Facilities are compared in upper case, so callers convert the argument first.
constexpr std::array<std::string_view, 8> kBarring = {"AO", "OI", "OX", "AI", "IR", "AB", "AG", "AC"};

bool IsBarring(std::string_view facility) {
  return std::find(kBarring.begin(), kBarring.end(), facility) != kBarring.end();
}

// The groups that lift several barrings at once; they cannot be set.
bool IsBarringGroup(std::string_view facility) { return facility == "AB" || facility == "AG" || facility == "AC"; }

// New PINs, PIN2s and phone codes must pass this; a barring password has its own rule of exactly
// four characters in ChangePassword.
bool IsValidCode(const std::string& code) {
  return code.size() >= 4 && code.size() <= 8 &&
         std::all_of(code.begin(), code.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
}

std::string SecurityCommandsUpper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// Checks the PIN; a wrong one uses an attempt and may make the SIM ask for the PUK.
bool CheckPin(SimCard& sim, const std::string& code, Reply& reply) {
  if (code == sim.pin) {
    sim.pinAttempts = SimCard::kPinAttempts;
    return true;
  }
  // With three attempts, wrong codes take the counter to 2, 1 and 0, and at 0 the state changes to
  // PukNeeded. The clamp keeps +CPINR from showing a negative number.
  if (--sim.pinAttempts <= 0) {
    sim.pinAttempts = 0;
    sim.state = SimState::PukNeeded;
  }
  reply.Cme(cme::kIncorrectPassword);
  return false;
}

// Works like CheckPin, but running out of attempts leaves sim.state alone: PIN2 guards fixed
// dialling, not the use of the SIM.
bool CheckPin2(SimCard& sim, const std::string& code, Reply& reply) {
  if (code == sim.pin2) {
    sim.pin2Attempts = SimCard::kPinAttempts;
    return true;
  }
  if (sim.pin2Attempts > 0) --sim.pin2Attempts;
  reply.Cme(cme::kIncorrectPassword);
  return false;
}

// Leaving out the new PIN costs no attempt, because that is tested before the PUK is compared. The
// new PIN's form is tested after the PUK, so a right PUK with a three-digit PIN changes nothing
// and the SIM goes on asking. Success refills both counters, since the PIN attempts had run out.
void EnterPuk(SimCard& sim, const std::string& puk, const std::optional<std::string>& newPin, Reply& reply) {
  if (!newPin) return reply.Cme(cme::kSimPukRequired);
  if (puk != sim.puk) {
    if (--sim.pukAttempts <= 0) {
      sim.pukAttempts = 0;
      sim.state = SimState::Blocked;
    }
    return reply.Cme(cme::kIncorrectPassword);
  }
  if (!IsValidCode(*newPin)) return reply.Cme(cme::kIncorrectParameters);
  sim.pin = *newPin;
  sim.pinAttempts = SimCard::kPinAttempts;
  sim.pukAttempts = SimCard::kPukAttempts;
  sim.state = SimState::Ready;
}

const char* StateText(SimState state) {
  switch (state) {
    case SimState::Ready: return "READY";
    case SimState::PinNeeded: return "SIM PIN";
    case SimState::PukNeeded: return "SIM PUK";
    case SimState::Blocked: return "BLOCKED";
    case SimState::Missing: return "";
  }
  return "";
}

// A switchable lock guarded by a code: query (mode 2) or set (0, 1).
void SwitchLock(bool& lock, long mode, const std::optional<std::string>& code, const std::string& right, Reply& reply) {
  // A query needs no code. Setting needs the right one even if the lock already has the wanted
  // value, and a missing code counts as a wrong one.
  if (mode == 2) return reply.Line("+CLCK: " + std::to_string(lock ? 1 : 0));
  if (!code || *code != right) return reply.Cme(cme::kIncorrectPassword);
  lock = mode == 1;
}

}  // namespace

bool SecurityCommands::Execute(const AtCommand& c, CommandContext& ctx, Reply& reply) {
  static constexpr HandlerEntry<SecurityCommands> kHandlers[] = {
      {"+CPIN", &SecurityCommands::Pin},
      {"+CPINR", &SecurityCommands::AttemptsLeft},
      {"+CLCK", &SecurityCommands::Lock},
      {"+CPWD", &SecurityCommands::ChangePassword},
  };
  return Dispatch(*this, kHandlers, c, ctx, reply);
}

void SecurityCommands::Pin(const AtCommand& c, CommandContext& ctx, Reply& reply) {
  SimCard& sim = ctx.state.sim;
  if (c.form == AtForm::Test) return;
  if (c.form == AtForm::Action) return reply.Error();
  const std::optional<int> problem = ctx.SimProblem();
  // Just these two problems stop the command. Others must pass, because +CPIN is how a caller
  // learns that a PIN or PUK is wanted and how it is entered.
  if (problem && (*problem == cme::kSimBusy || *problem == cme::kSimNotInserted)) return reply.Cme(*problem);
  if (c.form == AtForm::Read) {
    std::string text = StateText(sim.state);
    // An R-UIM card names itself so: "UIM PIN", "UIM PUK".
    if (ctx.quirks().uimCard && text.starts_with("SIM")) text.replace(0, 3, "UIM");
    return reply.Line("+CPIN: " + text);
  }
  const ArgList args(c.args);
  const std::optional<std::string> code = args.Text(0);
  if (!args.ok() || !code) return reply.Cme(cme::kIncorrectParameters);
  switch (sim.state) {
    case SimState::PinNeeded:
      if (CheckPin(sim, *code, reply)) {
        // CheckPin refills the counter but leaves the state alone, since +CLCK and +CPWD use it
        // too; opening the SIM is done here.
        sim.state = SimState::Ready;
        // A module that restarts once its SIM is open, and says so.
        if (ctx.quirks().restartReportMs != 0) ctx.unsolicited.Send("+WIND: 8", ctx.now + ctx.quirks().restartReportMs);
      }
      return;
    case SimState::PukNeeded: return EnterPuk(sim, *code, args.Text(1), reply);
    case SimState::Blocked: return reply.Cme(cme::kSimFailure);
    default: return reply.Cme(cme::kNotAllowed);  // nothing is asked for
  }
}

// An empty or absent name lists all three counters; otherwise the name must match exactly, in
// upper case. After one wrong PIN the first line reads "+CPINR: SIM PIN,2,3".
void SecurityCommands::AttemptsLeft(const AtCommand& c, CommandContext& ctx, Reply& reply) {
  if (c.form == AtForm::Test) return;
  if (c.form == AtForm::Read) return reply.Error();
  const SimCard& sim = ctx.state.sim;
  const ArgList args(c.args);
  const std::string wanted = args.Text(0).value_or("");
  const std::pair<std::string, std::string> counters[] = {
      {"SIM PIN", std::to_string(sim.pinAttempts) + "," + std::to_string(SimCard::kPinAttempts)},
      {"SIM PUK", std::to_string(sim.pukAttempts) + "," + std::to_string(SimCard::kPukAttempts)},
      {"SIM PIN2", std::to_string(sim.pin2Attempts) + "," + std::to_string(SimCard::kPinAttempts)},
  };
  for (const auto& [name, value] : counters) {
    if (wanted.empty() || wanted == name) reply.Line("+CPINR: " + name + "," + value);
  }
}

void SecurityCommands::Lock(const AtCommand& c, CommandContext& ctx, Reply& reply) {
  if (c.form == AtForm::Test) {
    return reply.Line("+CLCK: (\"SC\",\"FD\",\"PS\",\"AO\",\"OI\",\"OX\",\"AI\",\"IR\",\"AB\",\"AG\",\"AC\")");
  }
  if (c.form != AtForm::Set) return reply.Error();
  const ArgList args(c.args);
  bool bad = !args.ok();
  const std::string facility = SecurityCommandsUpper(args.Text(0).value_or(""));
  // The fallback of -1 lies outside 0 to 2, so a missing mode is refused by the range test below.
  const long mode = args.NumberOr(1, -1, bad);
  const std::optional<std::string> code = args.Text(2);
  if (bad || mode < 0 || mode > 2) return reply.Cme(cme::kIncorrectParameters);
  SimCard& sim = ctx.state.sim;
  // The phone lock is handled before SimProblem is asked, so it can be queried and switched
  // whatever the SIM's condition.
  if (facility == "PS") return SwitchLock(sim.phoneLock, mode, code, sim.phoneCode, reply);
  if (facility != "SC" && facility != "FD" && !IsBarring(facility)) return reply.Cme(cme::kNotSupported);
  if (const std::optional<int> problem = ctx.SimProblem()) return reply.Cme(*problem);
  if (facility == "SC") {
    if (mode == 2) return reply.Line(std::string("+CLCK: ") + (sim.pinLock ? "1" : "0"));
    if (!code) return reply.Cme(cme::kIncorrectParameters);
    if (CheckPin(sim, *code, reply)) sim.pinLock = mode == 1;
    return;
  }
  if (facility == "FD") {
    if (mode == 2) return reply.Line(std::string("+CLCK: ") + (sim.fixedDialling ? "1" : "0"));
    if (!code) return reply.Cme(cme::kIncorrectParameters);
    if (CheckPin2(sim, *code, reply)) sim.fixedDialling = mode == 1;
    return;
  }
  if (mode == 2) {
    if (sim.barred.contains(facility)) return reply.Line("+CLCK: 1,1");
    return reply.Line("+CLCK: 0,7");
  }
  if (!code || *code != sim.barringPassword) return reply.Cme(cme::kIncorrectPassword);
  if (mode == 1) {
    if (IsBarringGroup(facility)) return reply.Cme(cme::kNotAllowed);
    sim.barred.insert(facility);
    return;
  }
  if (!IsBarringGroup(facility)) {
    sim.barred.erase(facility);
    return;
  }
  // "AG" lifts outgoing barrings, "AC" incoming ones and "AB" both. In the set, "OI" and "OX" are
  // known as outgoing by their first letter, and "AO" has to be named because it starts like the
  // incoming "AI". With "AO" and "IR" barred, "AG" leaves "IR".
  const bool outgoing = facility != "AC";
  const bool incoming = facility != "AG";
  std::erase_if(sim.barred, [&](const std::string& f) { return (f[0] == 'O' || f == "AO") ? outgoing : incoming; });
}

void SecurityCommands::ChangePassword(const AtCommand& c, CommandContext& ctx, Reply& reply) {
  if (c.form == AtForm::Test) {
    return reply.Line(
        "+CPWD: (\"SC\",8),(\"P2\",8),(\"PS\",8),(\"AO\",4),(\"OI\",4),(\"OX\",4),(\"AI\",4),(\"IR\",4),(\"AB\",4),"
        "(\"AG\",4),(\"AC\",4)");
  }
  if (c.form != AtForm::Set) return reply.Error();
  const ArgList args(c.args);
  const std::string facility = SecurityCommandsUpper(args.Text(0).value_or(""));
  const std::optional<std::string> old = args.Text(1);
  const std::optional<std::string> fresh = args.Text(2);
  if (!args.ok() || !old || !fresh) return reply.Cme(cme::kIncorrectParameters);
  SimCard& sim = ctx.state.sim;
  if (facility == "PS") {
    if (*old != sim.phoneCode) return reply.Cme(cme::kIncorrectPassword);
    if (!IsValidCode(*fresh)) return reply.Cme(cme::kIncorrectParameters);
    sim.phoneCode = *fresh;
    return;
  }
  const bool sc = facility == "SC";
  if (!sc && facility != "P2" && !IsBarring(facility)) return reply.Cme(cme::kNotSupported);
  if (const std::optional<int> problem = ctx.SimProblem()) return reply.Cme(*problem);
  // All barring facilities share one password, so changing it under "AO" changes it for "IR" too.
  // Wrong attempts are not counted here.
  if (IsBarring(facility)) {
    if (*old != sim.barringPassword) return reply.Cme(cme::kIncorrectPassword);
    if (fresh->size() != 4) return reply.Cme(cme::kIncorrectParameters);
    sim.barringPassword = *fresh;
    return;
  }
  // The old code is checked before the form of the new one, so a wrong old code costs an attempt
  // even if the new code is malformed, and a right one refills the counter even if the change is
  // then refused.
  if (!(sc ? CheckPin(sim, *old, reply) : CheckPin2(sim, *old, reply))) return;
  if (!IsValidCode(*fresh)) return reply.Cme(cme::kIncorrectParameters);
  (sc ? sim.pin : sim.pin2) = *fresh;
}

}  // namespace nuvtest
