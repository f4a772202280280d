/*
 * Answers maker-specific commands, each only on phones whose quirks switch it on. Execute() pairs
 * every name with its condition, and a command that is off returns false just like an unknown one,
 * leaving it to another family. Settings are kept in the phone's MakerState, except for the
 * automatic rate, which belongs to the line's Session. Most handlers share MakerNumber() for their
 * argument, so form, syntax and range are checked before anything is stored.
 */
#include "testing/phonesim/MakerCommands.h"

#include <string>

namespace nuvtest {
namespace {

// A single number argument within [low, high], or nullopt.
std::optional<long> MakerNumber(const AtCommand& c, long low, long high) {
  // Turns away the other forms as well, so a handler that supports read or test must deal with
  // them before it calls this.
  if (c.form != AtForm::Set) return std::nullopt;
  const ArgList args(c.args);
  // Only the first argument is looked at; further ones are ignored. With a range of 0 to 255,
  // "=255" gives 255 and "=256" gives nullopt.
  const std::optional<long> n = args.ok() ? args.Number(0) : std::nullopt;
  if (!n || *n < low || *n > high) return std::nullopt;
  return n;
}

}  // namespace

bool MakerCommands::Execute(const AtCommand& c, CommandContext& ctx, Reply& reply) {
  const PhoneQuirks& q = ctx.quirks();
  struct Entry {
    std::string_view name;
    bool on;
    void (MakerCommands::*handler)(const AtCommand&, CommandContext&, Reply&);
  };
  // Built on every call because the conditions come from the quirks of the phone being asked. A
  // new command needs its condition here, or phones without it would answer it too.
  const Entry entries[] = {
      {"%V", !q.makerVersion.empty(), &MakerCommands::Version},
      {"^SGAUTH", !q.authTypes.empty(), &MakerCommands::Authentication},
      {"^SNFS", q.handsFreeCommands, &MakerCommands::HandsFreeSet},
      {"^SNFO", q.handsFreeCommands, &MakerCommands::HandsFreeProfile},
      {"_ONRI", q.indicationCommands, &MakerCommands::RingIndicator},
      {"_OCVMI", q.indicationCommands, &MakerCommands::VoiceMailIndication},
      {"+WAIP", q.applicationState >= 0, &MakerCommands::Applications},
      {"+VGR", q.receiveGainCommands, &MakerCommands::ReceiveGain},
      {"+SPEAKER", q.receiveGainCommands, &MakerCommands::Speaker},
      {"+KIPR", q.automaticRateCommand, &MakerCommands::AutomaticRate},
  };
  for (const Entry& e : entries) {
    if (e.on && c.name == e.name) {
      (this->*e.handler)(c, ctx, reply);
      return true;
    }
  }
  return false;
}

void MakerCommands::Version(const AtCommand& c, CommandContext& ctx, Reply& reply) {
  if (c.form != AtForm::Action) return reply.Error();
  reply.Line(ctx.quirks().makerVersion);
}

void MakerCommands::Authentication(const AtCommand& c, CommandContext& ctx, Reply& reply) {
  const std::optional<long> type = MakerNumber(c, 0, 255);
  if (!type) return reply.Cme(cme::kIncorrectParameters);
  // Two refusals differ here: a value that is no number from 0 to 255 gets a +CME ERROR, while a
  // number in range that this phone does not list gets a plain ERROR.
  if (!ctx.quirks().authTypes.contains(static_cast<int>(*type))) return reply.Error();
  ctx.state.maker.authType = static_cast<int>(*type);
}

void MakerCommands::HandsFreeSet(const AtCommand& c, CommandContext& ctx, Reply& reply) {
  const std::optional<long> mode = MakerNumber(c, 0, 7);
  // There is no read or test form: both end here, because MakerNumber() accepts the set form only.
  if (!mode) return reply.Cme(cme::kIncorrectParameters);
  ctx.state.maker.handsFreeMode = static_cast<int>(*mode);
}

void MakerCommands::HandsFreeProfile(const AtCommand& c, CommandContext& ctx, Reply& reply) {
  const ArgList args(c.args);
  // Takes two or more numbers with no upper limit on their count.
  if (c.form != AtForm::Set || !args.ok() || args.size() < 2) return reply.Cme(cme::kIncorrectParameters);
  for (std::size_t i = 0; i < args.size(); ++i) {
    // An argument left empty has no number either, so a gap in the list is refused.
    if (!args.Number(i)) return reply.Cme(cme::kIncorrectParameters);
  }
  // Stored as the host wrote it, and only after every argument has passed, so a bad list keeps the
  // previous profile.
  ctx.state.maker.handsFreeProfile = c.args;
}

void MakerCommands::RingIndicator(const AtCommand& c, CommandContext& ctx, Reply& reply) {
  if (c.form == AtForm::Read) return reply.Line("_ONRI: " + std::to_string(ctx.state.maker.ringIndicator));
  // Reached by the test and bare forms too, which are then refused with the same +CME ERROR as a
  // value other than 0 or 1.
  const std::optional<long> on = MakerNumber(c, 0, 1);
  if (!on) return reply.Cme(cme::kIncorrectParameters);
  ctx.state.maker.ringIndicator = static_cast<int>(*on);
}

void MakerCommands::VoiceMailIndication(const AtCommand& c, CommandContext& ctx, Reply& reply) {
  MakerState& m = ctx.state.maker;
  if (c.form == AtForm::Read) {
    // The read form gives three values, but the set form below changes only the first; the other
    // two stay as the phone's state has them.
    return reply.Line("_OCVMI: " + std::to_string(m.voiceMailIndication) + "," + std::to_string(m.voiceMailFirst) + "," +
                      std::to_string(m.voiceMailSecond));
  }
  const std::optional<long> on = MakerNumber(c, 0, 1);
  if (!on) return reply.Cme(cme::kIncorrectParameters);
  m.voiceMailIndication = static_cast<int>(*on);
}

void MakerCommands::Applications(const AtCommand& c, CommandContext& ctx, Reply& reply) {
  if (c.form == AtForm::Set) {  // switching the applications off or on is taken
    // The value is checked and then dropped. The read form keeps answering the quirk's
    // applicationState, so "+WAIP=0" does not alter what "+WAIP?" reports.
    if (!MakerNumber(c, 0, 1)) return reply.Cme(cme::kIncorrectParameters);
    return;
  }
  if (c.form != AtForm::Read) return reply.Error();
  reply.Line("+WAIP: " + std::to_string(ctx.quirks().applicationState));
}

void MakerCommands::ReceiveGain(const AtCommand& c, CommandContext& ctx, Reply& reply) {
  if (c.form == AtForm::Read) return reply.Line("+VGR: " + std::to_string(ctx.state.maker.receiveGain));
  if (c.form == AtForm::Test) return reply.Line("+VGR: (0-255)");
  // The limits must agree with the range given in the test answer above.
  const std::optional<long> gain = MakerNumber(c, 0, 255);
  if (!gain) return reply.Cme(cme::kIncorrectParameters);
  ctx.state.maker.receiveGain = static_cast<int>(*gain);
}

void MakerCommands::Speaker(const AtCommand& c, CommandContext& ctx, Reply& reply) {
  if (c.form == AtForm::Read) return reply.Line("+SPEAKER: " + std::to_string(ctx.state.maker.speaker));
  // Read is the only query supported; the test form falls through to here and is refused.
  const std::optional<long> speaker = MakerNumber(c, 0, 1);
  if (!speaker) return reply.Cme(cme::kIncorrectParameters);
  ctx.state.maker.speaker = static_cast<int>(*speaker);
}

// "+KIPR=0": the phone detects the host's rate from the next line on, as
// long as it stays switched on (&F and Z keep it).
void MakerCommands::AutomaticRate(const AtCommand& c, CommandContext& ctx, Reply& reply) {
  const ArgList args(c.args);
  // An absent or malformed number is nullopt, which compares unequal to 0 and is refused along
  // with every other value. The command can therefore only switch detection on, and "+KIPR=1" does
  // not switch it off.
  if (c.form != AtForm::Set || args.Number(0) != 0) return reply.Cme(cme::kIncorrectParameters);
  // Session::Reset() leaves this flag alone, which is what lets it outlast Z and &F.
  ctx.session.automaticRate = true;
}

}  // namespace nuvtest
