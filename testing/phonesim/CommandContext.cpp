/*
 * Puts a line's session back to the phone's defaults, works out why the SIM cannot be used, and
 * gives command handlers typed access to parsed arguments. Timing and SIM state are judged once,
 * in SimProblem(); the message variant only translates its +CME number into the +CMS one. Argument
 * lookups past the end of the list read as absent, so handlers need no size check of their own.
 */
#include "testing/phonesim/CommandContext.h"

#include "testing/phonesim/Reply.h"

namespace nuvtest {

void Session::Reset(const LineDefaults& d) {
  // Settings that LineDefaults does not carry come from a fresh Session, which keeps the header's
  // initialisers their single source.
  const Session fresh;
  echo = d.echo;
  verbose = d.verbose;
  quiet = d.quiet;
  errorMode = d.errorMode;
  charset = d.charset;
  messageFormat = d.messageFormat;
  messageFormatSet = false;
  showTextHeaders = fresh.showTextHeaders;
  registrationReport = fresh.registrationReport;
  operatorFormat = fresh.operatorFormat;
  clip = fresh.clip;
  clir = fresh.clir;
  waitingReport = fresh.waitingReport;
  cellularRing = fresh.cellularRing;
  s3 = fresh.s3;
  s4 = fresh.s4;
  s5 = fresh.s5;
  autoAnswerRings = fresh.autoAnswerRings;
}

std::optional<int> CommandContext::SimProblem() const {
  // Comes before the SIM state, so the busy time hides even a missing SIM: with startTick 1000 and
  // simBusyMs 3000, ticks up to 3999 answer busy.
  if (settings.quirks.simBusyMs > 0 && now < startTick + settings.quirks.simBusyMs) return cme::kSimBusy;
  switch (state.sim.state) {
    case SimState::Ready: return std::nullopt;
    case SimState::PinNeeded: return cme::kSimPinRequired;
    case SimState::PukNeeded: return cme::kSimPukRequired;
    case SimState::Blocked: return cme::kSimFailure;
    case SimState::Missing: return cme::kSimNotInserted;
  }
  return std::nullopt;
}

std::optional<int> CommandContext::SimProblemForMessages() const {
  const std::optional<int> problem = SimProblem();
  if (!problem) return std::nullopt;
  switch (*problem) {
    case cme::kSimBusy: return cms::kSimBusy;
    case cme::kSimPinRequired: return cms::kSimPinRequired;
    case cme::kSimPukRequired: return cms::kSimPukRequired;
    case cme::kSimNotInserted: return cms::kSimNotInserted;
    default: return cms::kSimFailure;
  }
}

ArgList::ArgList(std::string_view text) {
  std::optional<std::vector<AtArgument>> parsed = ParseArguments(text);
  ok_ = parsed.has_value();
  if (parsed) args_ = std::move(*parsed);
}

std::optional<long> ArgList::Number(std::size_t i) const {
  if (i >= args_.size()) return std::nullopt;
  return args_[i].Number();
}

// Never clears bad, so one flag can collect the outcome of several calls; the caller must
// initialise it.
long ArgList::NumberOr(std::size_t i, long fallback, bool& bad) const {
  if (!Present(i)) return fallback;
  const std::optional<long> n = args_[i].Number();
  if (!n) {
    bad = true;
    return fallback;
  }
  return *n;
}

std::optional<std::string> ArgList::Text(std::size_t i) const {
  if (!Present(i)) return std::nullopt;
  return args_[i].text;
}

}  // namespace nuvtest
