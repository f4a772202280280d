/*
 * Handles the commands that configure the line itself, and the modem settings that are accepted
 * without effect here. Execute() tries the S registers first, then the names that are merely
 * accepted, then the handler table; a name found in none of them returns false. Echo, result
 * format, error mode, character set and speed go to the Session, while +IFC, +ICF and the S
 * registers without a field there are kept in this object. Handlers check the whole input before
 * they store, so a refused command changes nothing.
 */
#include "testing/phonesim/LineCommands.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cctype>
#include <cstdlib>
#include <utility>

namespace nuvtest {
namespace {

// Serves both as the +IPR=? list and as the check of +IPR=, so an added speed is offered and
// accepted together. The array size must grow with it.
constexpr std::array<std::uint32_t, 11> kSpeeds = {0, 300, 1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200, 230400};

// A basic command's 0/1 switch ("E", "E0", "E1"); nullopt for other values.
std::optional<bool> Switch(const AtCommand& c) {
  if (c.args.empty() || c.args == "0") return false;
  if (c.args == "1") return true;
  return std::nullopt;
}

// The array size must match the number of names: a larger one would leave empty names at the end,
// and those match an empty command name.
bool IsAcceptedBasic(const std::string& name) {
  static constexpr std::array<std::string_view, 14> kNames = {"X", "L", "M", "T", "P", "&C", "&D", "&K",
                                                               "&W", "&S", "&Y", "\\Q", "\\N", "&V"};
  return std::find(kNames.begin(), kNames.end(), name) != kNames.end();
}

// A setting command that takes numbers and is only remembered by real
// phones' modem part (+IFC, +ICF): accepted, read back as set.
void Accepted(const AtCommand& command, std::string& value, std::string_view test, Reply& reply) {
  // The set form stores the argument text unchecked, so the read form gives back exactly what the
  // host wrote, even outside the ranges of the test answer.
  switch (command.form) {
    case AtForm::Set: value = command.args; return reply.Ok();
    case AtForm::Read: return reply.Line(std::string(command.name) + ": " + value);
    case AtForm::Test: return reply.Line(std::string(command.name) + ": " + std::string(test));
    case AtForm::Action: return reply.Error();
  }
}

}  // namespace

bool LineCommands::Execute(const AtCommand& c, CommandContext& ctx, Reply& reply) {
  static constexpr HandlerEntry<LineCommands> kHandlers[] = {
      {"E", &LineCommands::Switches},       {"V", &LineCommands::Switches},       {"Q", &LineCommands::Switches},
      {"Z", &LineCommands::Reset},          {"&F", &LineCommands::Reset},         {"+IPR", &LineCommands::LineSpeed},
      {"+CSCS", &LineCommands::Charset},    {"+CMEE", &LineCommands::ErrorMode},  {"+IFC", &LineCommands::FlowControl},
      {"+ICF", &LineCommands::Framing},     {"+GCAP", &LineCommands::Capabilities}, {"+FCLASS", &LineCommands::FaxClass},
  };
  // The register number is part of the name ("S0", "S12"), so the table's exact match cannot find
  // these. The digit check also guarantees that Register() has a number to read.
  if (c.name.size() > 1 && c.name[0] == 'S' && std::isdigit(static_cast<unsigned char>(c.name[1]))) {
    Register(c, ctx, reply);
    return true;
  }
  // Accepted with whatever argument and form it carries; the reply is left as it came.
  if (IsAcceptedBasic(c.name)) return true;
  return Dispatch(*this, kHandlers, c, ctx, reply);
}

void LineCommands::Switches(const AtCommand& c, CommandContext& ctx, Reply& reply) {
  // The digit of a basic command arrives in args with the Action form, so "E1" passes here, while
  // "E2", "E?" and "E=1" are errors.
  const std::optional<bool> on = Switch(c);
  if (!on || c.form != AtForm::Action) return reply.Error();
  Session& s = ctx.session;
  (c.name == "E" ? s.echo : c.name == "V" ? s.verbose : s.quiet) = *on;
}

void LineCommands::Reset(const AtCommand& c, CommandContext& ctx, Reply& reply) {
  // Only profile 0 exists, so "Z" and "Z0" do the same and "Z1" is refused. The S registers in
  // registers_ and the +IFC and +ICF texts are not part of the Session and survive.
  if (!c.args.empty() && c.args != "0") return reply.Error();
  ctx.session.Reset(ctx.settings.line);
}

void LineCommands::ErrorMode(const AtCommand& c, CommandContext& ctx, Reply& reply) {
  if (c.form == AtForm::Read) return reply.Line("+CMEE: " + std::to_string(ctx.session.errorMode));
  if (c.form == AtForm::Test) return reply.Line("+CMEE: (0-2)");
  const ArgList args(c.args);
  bool bad = !args.ok();
  // A missing number counts as mode 0. The range is checked on the long, before the cast to int
  // could cut a large value down to a valid one.
  const long mode = args.NumberOr(0, 0, bad);
  if (bad || mode < 0 || mode > 2) return reply.Error();
  ctx.session.errorMode = static_cast<int>(mode);
}

void LineCommands::FlowControl(const AtCommand& c, CommandContext&, Reply& reply) {
  Accepted(c, flowControl_, "(0-2),(0-2)", reply);
}

void LineCommands::Framing(const AtCommand& c, CommandContext&, Reply& reply) { Accepted(c, framing_, "(1-6),(0-3)", reply); }

void LineCommands::Capabilities(const AtCommand& c, CommandContext& ctx, Reply& reply) {
  // Other forms are accepted too, but get no information line.
  if (c.form == AtForm::Action) reply.Line("+GCAP: " + ctx.state.identity.capabilities);
}

void LineCommands::FaxClass(const AtCommand& c, CommandContext& ctx, Reply& reply) {
  if (c.form == AtForm::Test) return reply.Line(ctx.state.identity.faxClasses);
  if (c.form == AtForm::Read) return reply.Line("0");
  // Compares text, not a number: only "0" itself is taken, so "00" is an error. Nothing is stored,
  // and the read form answers 0 every time.
  if (c.form == AtForm::Set && c.args != "0") reply.Error();
}

void LineCommands::Register(const AtCommand& c, CommandContext& ctx, Reply& reply) {
  const long number = std::strtol(c.name.c_str() + 1, nullptr, 10);
  // Guards the index into registers_, which has 256 entries.
  if (number < 0 || number > 255) return reply.Error();
  Session& s = ctx.session;
  // Registers 3, 4 and 5 are single characters in the Session, and register 0 is its ring count.
  // They bypass registers_, so a Session reset is seen by the next read.
  char* named = number == 3 ? &s.s3 : number == 4 ? &s.s4 : number == 5 ? &s.s5 : nullptr;
  if (c.form == AtForm::Read) {
    // Goes through unsigned char because char may be signed: 200 may be stored as -56 and must
    // read back as 200.
    const int value = named ? static_cast<unsigned char>(*named) : number == 0 ? s.autoAnswerRings : registers_[number];
    char text[8];
    // Three digits with leading zeros, so the default carriage return in S3 reads "013". Stored
    // values stay within 0 to 255, which fits the buffer.
    std::snprintf(text, sizeof text, "%03d", value);
    return reply.Line(text);
  }
  if (c.form != AtForm::Set || c.args.empty()) return reply.Error();
  const long value = std::strtol(c.args.c_str(), nullptr, 10);
  if (value < 0 || value > 255) return reply.Error();
  if (named) {
    *named = static_cast<char>(value);
  } else if (number == 0) {
    s.autoAnswerRings = static_cast<int>(value);
  } else {
    registers_[number] = static_cast<int>(value);
  }
}

void LineCommands::Charset(const AtCommand& c, CommandContext& ctx, Reply& reply) {
  const std::vector<TeCharset>& offered = ctx.state.charsets;
  if (c.form == AtForm::Read) return reply.Line("+CSCS: " + Quoted(CharsetName(ctx.session.charset)));
  if (c.form == AtForm::Test) {
    std::string list;
    for (TeCharset set : offered) list += (list.empty() ? "" : ",") + Quoted(CharsetName(set));
    return reply.Line("+CSCS: (" + list + ")");
  }
  const ArgList args(c.args);
  const std::optional<std::string> name = args.Text(0);
  if (c.form != AtForm::Set || !args.ok() || !name) return reply.Error();
  // The name is tried as written first, so a host may use the plain name even while the line is in
  // UCS2. Otherwise "00470053004D" is decoded to "GSM" and looked up again.
  std::optional<TeCharset> set = CharsetFromName(*name);
  // In UCS2 some hosts write the new name in UCS2 too ("0047... " for GSM).
  if (!set && ctx.session.charset == TeCharset::Ucs2) {
    if (const std::optional<std::string> plain = FromTe(*name, TeCharset::Ucs2)) set = CharsetFromName(*plain);
  }
  // A known character set is still refused unless this phone offers it, so the session never
  // leaves the offered list through this command.
  if (!set || std::find(offered.begin(), offered.end(), *set) == offered.end()) return reply.Cme(cme::kNotSupported);
  ctx.session.charset = *set;
}

void LineCommands::LineSpeed(const AtCommand& c, CommandContext& ctx, Reply& reply) {
  if (c.form == AtForm::Read) return reply.Line("+IPR: " + std::to_string(ctx.session.lineSpeed));
  if (c.form == AtForm::Test) {
    std::string list;
    for (std::uint32_t speed : kSpeeds) list += (list.empty() ? "" : ",") + std::to_string(speed);
    return reply.Line("+IPR: (" + list + ")");
  }
  const ArgList args(c.args);
  const std::optional<long> rate = args.Number(0);
  // The rate must match an entry exactly, with no rounding to the nearest speed; 0 is in the list
  // and so is accepted.
  if (c.form != AtForm::Set || !rate || std::find(kSpeeds.begin(), kSpeeds.end(), *rate) == kSpeeds.end()) {
    return reply.Cme(cme::kIncorrectParameters);
  }
  // The new rate holds from the next line on; this answer still goes at the old one.
  ctx.session.lineSpeed = static_cast<std::uint32_t>(*rate);
}

}  // namespace nuvtest
