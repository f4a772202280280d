/*
 * Runs AT command lines for a simulated phone and turns the results into timed bytes on an output
 * queue. A complete line enters through OnLine, is split and offered command by command to the
 * families, and the merged reply is formatted for the current session and queued in chunks. A
 * command may instead leave a handler pending, and the next input then goes to that handler rather
 * than being parsed as a command. Results from the network side take a separate path through Send,
 * whose returned id lets a queued result be withdrawn. Both paths read the same session, so a
 * changed line setting affects each of them.
 */
#include "testing/phonesim/StatefulPhone.h"

#include <algorithm>
#include <cctype>
#include <utility>

#include "platform/clock/Clock.h"

namespace nuvtest {
namespace {

// The V.250 numeric codes of the basic results (V0).
std::optional<int> NumericCode(std::string_view text) {
  static constexpr std::pair<std::string_view, int> kCodes[] = {
      {"OK", 0}, {"CONNECT", 1}, {"RING", 2}, {"NO CARRIER", 3}, {"ERROR", 4}, {"NO DIALTONE", 6}, {"BUSY", 7}, {"NO ANSWER", 8},
  };
  for (const auto& [name, code] : kCodes) {
    if (text == name) return code;
  }
  return std::nullopt;
}

// Where "AT" starts (either case), or npos.
std::size_t FindPrefix(std::string_view line) {
  // Testing i + 1 against the size keeps the second character in range and makes an empty or
  // one-character line give npos.
  for (std::size_t i = 0; i + 1 < line.size(); ++i) {
    if (std::toupper(static_cast<unsigned char>(line[i])) == 'A' && std::toupper(static_cast<unsigned char>(line[i + 1])) == 'T') {
      return i;
    }
  }
  return std::string_view::npos;
}

bool IsRepeat(std::string_view line) {
  return line.size() == 2 && std::toupper(static_cast<unsigned char>(line[0])) == 'A' && line[1] == '/';
}

// Cuts the answer at the explicit positions and at every multiple of chunkSize. With 10 bytes,
// chunkSize 4 and cutAt {6}, the sorted cuts 4, 6, 8 give pieces of 4, 2, 2 and 2 bytes.
std::vector<std::string> Chunks(const std::string& answer, const AnswerTiming& t) {
  std::vector<std::size_t> cuts = t.cutAt;
  if (t.chunkSize > 0) {
    for (std::size_t at = t.chunkSize; at < answer.size(); at += t.chunkSize) cuts.push_back(at);
  }
  std::sort(cuts.begin(), cuts.end());
  std::vector<std::string> chunks;
  std::size_t from = 0;
  for (std::size_t cut : cuts) {
    // Skips zero, duplicate and past-the-end cuts, so no empty piece comes from a cut.
    if (cut <= from || cut >= answer.size()) continue;
    chunks.push_back(answer.substr(from, cut - from));
    from = cut;
  }
  chunks.push_back(answer.substr(from));
  return chunks;
}

}  // namespace

StatefulPhone::StatefulPhone(PhoneState state, PhoneSettings settings, OutputQueue& output)
    : state_(std::move(state)), settings_(std::move(settings)), output_(output), startTick_(plat::TickCount64()) {
  session_.Reset(settings_.line);
  output_.SetBytesPerSecond(settings_.timing.bytesPerSecond);
  // The order matters: a command goes to the first family whose Execute accepts it, and the later
  // ones are not asked.
  families_ = {&line_,    &identity_, &security_, &phoneBook_,   &messages_,
               &network_, &packet_,   &calls_,    &objectStore_, &maker_};
}

LineRules StatefulPhone::Rules() const {
  LineRules rules;
  rules.commandEnd = session_.s3;
  rules.backspace = session_.s5;
  rules.echo = session_.echo || settings_.quirks.echoAlwaysOn;
  rules.textEntry = static_cast<bool>(pendingEntry_);
  // A size is reported only while a data handler is pending, so a leftover pendingDataSize_ has no
  // effect.
  rules.rawEntry = pendingData_ ? pendingDataSize_ : 0;
  return rules;
}

std::uint32_t StatefulPhone::RequiredLineSpeed() const {
  // Zero stands for no required speed; otherwise a speed set in the session wins over the
  // configured one.
  if (session_.automaticRate) return 0;
  return session_.lineSpeed != 0 ? session_.lineSpeed : settings_.requiredLineSpeed;
}

void StatefulPhone::AddFamily(std::unique_ptr<CommandFamily> family) {
  // Inserting at the front also puts a family added later ahead of those added earlier. families_
  // holds plain pointers, while added_ keeps the object alive.
  families_.insert(families_.begin(), family.get());
  added_.push_back(std::move(family));
}

CommandContext StatefulPhone::Context(std::uint64_t now) {
  return CommandContext{state_, session_, settings_, *this, now, startTick_};
}

void StatefulPhone::Advance() {
  CommandContext ctx = Context(plat::TickCount64());
  calls_.Advance(ctx);
}

void StatefulPhone::OnLine(std::string_view line, char end) {
  CommandContext ctx = Context(plat::TickCount64());
  // Call events that are already due are applied first, so the commands below see the current call
  // state.
  calls_.Advance(ctx);
  // Raw data is tested before any terminator, because its end is set by a byte count and not by a
  // character.
  if (pendingData_) return FinishData(line, ctx);
  if (pendingEntry_) {
    // Any other terminator leaves the prompt open and the handler waiting.
    if (end == kCtrlZ || end == kEscape) FinishEntry(line, end == kEscape, ctx);
    return;
  }
  if (end != session_.s3) return;
  std::string text(line);
  // Before any command line has been stored lastLine_ is empty, so a repeat then finds no prefix
  // and gets no answer.
  if (IsRepeat(text)) text = lastLine_;
  const std::size_t prefix = FindPrefix(text);
  if (prefix == std::string::npos) return;
  // Stored without the leading noise and before running, so a line that fails can be repeated too.
  // For "xxATZ" the prefix is 2, "ATZ" is stored and "Z" is run.
  lastLine_ = text.substr(prefix);
  RunLine(std::string_view(text).substr(prefix + 2), ctx);
}

// Merges the replies of the line's commands into one answer: information lines accumulate, while
// the final result is that of the last command run.
void StatefulPhone::RunLine(std::string_view body, CommandContext& ctx) {
  Reply all;
  std::optional<AtCommand> first;
  std::string last;
  const std::optional<std::vector<AtCommand>> commands = SplitCommandLine(body);
  if (!commands) {
    all.Error();
  }
  for (const AtCommand& command : commands.value_or(std::vector<AtCommand>{})) {
    if (!first) first = command;
    last = command.name;
    Reply reply;
    const auto refused = ctx.state.refusedCommands.find(command.name);
    // A refused command gets its configured CME code through the comma expression and counts as
    // known, so no family sees it.
    const bool known = refused != ctx.state.refusedCommands.end()
                           ? (reply.Cme(refused->second), true)
                           : std::any_of(families_.begin(), families_.end(),
                                         [&](CommandFamily* f) { return f->Execute(command, ctx, reply); });
    if (!known) reply.Error();
    all.lines.insert(all.lines.end(), reply.lines.begin(), reply.lines.end());
    all.final = reply.final;
    all.code = reply.code;
    all.finalText = reply.finalText;
    all.after += reply.after;
    if (reply.dataEntry) {
      pendingData_ = std::move(reply.dataEntry);
      pendingDataSize_ = reply.dataSize;
      break;
    }
    if (reply.textEntry) {
      pendingEntry_ = std::move(reply.textEntry);
      entryCommand_ = command.name;
      // The prompt appended below takes the place of a final result; the real one comes from
      // FinishEntry.
      all.final = FinalResult::None;
      break;
    }
    if (reply.final != FinalResult::Ok) break;
  }
  std::string answer = Format(all, last);
  if (pendingEntry_) answer += std::string{session_.s3, session_.s4} + "> ";
  // The whole answer uses the timing of the first command on the line, even when a later one
  // produced most of it.
  Queue(answer + all.after, first.value_or(AtCommand{}));
  // With a size of zero no bytes will arrive to trigger completion, so the handler runs at once,
  // after the answer is queued.
  if (pendingData_ && pendingDataSize_ == 0) FinishData("", ctx);
}

void StatefulPhone::FinishData(std::string_view data, CommandContext& ctx) {
  const Reply::TextEntry complete = std::move(pendingData_);
  // Cleared explicitly, since moving from a callable need not leave it empty, and before the call,
  // so the phone is already out of data mode when the handler runs.
  pendingData_ = nullptr;
  pendingDataSize_ = 0;
  Reply done;
  complete(data, false, ctx, done);
  Queue(Format(done, "") + done.after, settings_.timing);
}

void StatefulPhone::FinishEntry(std::string_view entry, bool cancelled, CommandContext& ctx) {
  const Reply::TextEntry complete = std::move(pendingEntry_);
  pendingEntry_ = nullptr;
  Reply done;
  complete(entry, cancelled, ctx, done);
  // Timing after a prompt is looked up by the command that opened it, with the phone's general
  // timing as the fallback.
  const auto timing = settings_.entryTiming.find(entryCommand_);
  Queue(Format(done, ""), timing != settings_.entryTiming.end() ? timing->second : settings_.timing);
}

std::string StatefulPhone::FinalText(const Reply& reply) const {
  const auto error = [&](std::string_view kind, int code, std::string_view verbose) {
    if (session_.errorMode == 2) return std::string(kind) + std::string(verbose);
    return std::string(kind) + std::to_string(code);
  };
  switch (reply.final) {
    case FinalResult::Ok: return "OK";
    case FinalResult::Error: return "ERROR";
    case FinalResult::CmeError:
      // Error mode 0 reduces only CME errors to plain ERROR; CMS errors keep their code in that
      // mode.
      if (session_.errorMode == 0) return "ERROR";
      return error("+CME ERROR: ", reply.code, CmeText(reply.code));
    case FinalResult::CmsError: return error("+CMS ERROR: ", reply.code, CmsText(reply.code));
    case FinalResult::Text: return reply.finalText;
    case FinalResult::None: return "";
  }
  return "";
}

// With CR and LF as S3 and S4, lines "a" and "b" become "a\r\nb\r\n" in V0, "\r\na\r\nb\r\n" when
// compact, and "\r\na\r\n\r\nb\r\n" otherwise.
std::string StatefulPhone::Format(const Reply& reply, const std::string& lastCommand) const {
  const PhoneQuirks& q = settings_.quirks;
  const std::string eol{session_.s3, session_.s4};
  std::string out;
  for (std::size_t i = 0; i < reply.lines.size(); ++i) {
    if (!session_.verbose) {
      out += reply.lines[i] + eol;
    } else if (q.compactInfoLines) {
      out += (i == 0 ? eol : "") + reply.lines[i] + eol;
    } else {
      out += eol + reply.lines[i] + eol;
    }
  }
  const bool okDropped = reply.final == FinalResult::Ok && q.missingFinalOk.contains(lastCommand);
  // Quiet mode suppresses the final result only; the information lines collected so far are still
  // returned.
  if (reply.final == FinalResult::None || okDropped || session_.quiet) return out;
  const std::string final = FinalText(reply);
  if (!session_.verbose) {
    const std::optional<int> code = NumericCode(final);
    // In V0 "OK" goes out as "0" and S3 alone. A result without a numeric code, such as a CME
    // error with its number, keeps its text.
    return out + (code ? std::to_string(*code) : final) + std::string(1, session_.s3);
  }
  for (int i = 0; i < q.extraBlankLines; ++i) out += eol;
  return out + eol + final + eol;
}

void StatefulPhone::Queue(const std::string& answer, const AtCommand& firstCommand) {
  // The timing of the command's own form ("+COPS=?", "+COPS?"), else of the
  // command in every form ("+COPS"), else the phone's.
  const char* const form = firstCommand.form == AtForm::Test ? "=?" : firstCommand.form == AtForm::Read ? "?" : "";
  auto special = settings_.commandTiming.find(firstCommand.name + form);
  if (special == settings_.commandTiming.end()) special = settings_.commandTiming.find(firstCommand.name);
  Queue(answer, special != settings_.commandTiming.end() ? special->second : settings_.timing);
}

void StatefulPhone::Queue(const std::string& answer, const AnswerTiming& timing) {
  if (answer.empty()) return;
  bool first = true;
  for (std::string& chunk : Chunks(answer, timing)) {
    // The first chunk waits for the latency and each later one for the gap.
    output_.Push(std::move(chunk), first ? timing.latencyMs : timing.chunkGapMs);
    first = false;
  }
}

std::uint64_t StatefulPhone::Send(std::string_view result, std::uint64_t atTick) {
  const std::optional<int> code = NumericCode(result);
  // Quiet mode drops only results that have a numeric code, such as RING; others are still sent.
  // Zero tells the caller that nothing was queued.
  if (session_.quiet && code) return 0;
  const std::string eol{session_.s3, session_.s4};
  std::string bytes;
  if (session_.verbose) {
    bytes = eol + std::string(result) + eol;
  } else {
    bytes = code ? std::to_string(*code) + std::string(1, session_.s3) : std::string(result) + eol;
  }
  const AnswerTiming& t = settings_.unsolicitedTiming;
  const std::uint64_t now = plat::TickCount64();
  // A tick in the past counts as now: with now 1000 and latency 20, atTick 0 gives 1020 and atTick
  // 5000 gives 5020.
  std::uint64_t at = std::max(atTick, now) + t.latencyMs;
  if (t.cutAt.empty() && t.chunkSize == 0) {
    if (at <= now) return output_.Push(std::move(bytes));
    return output_.PushAt(std::move(bytes), at);
  }
  // A cut result: its pieces arrive one gap apart and are withdrawn together.
  std::uint64_t first = 0;
  for (std::string& piece : Chunks(bytes, t)) {
    const std::uint64_t id = output_.PushAt(std::move(piece), at);
    if (first == 0) {
      first = id;
    } else {
      // The caller receives only the first piece's id, so the others are filed under it for
      // Withdraw to find.
      unsolicitedPieces_.emplace(first, id);
    }
    at += t.chunkGapMs;
  }
  return first;
}

void StatefulPhone::Withdraw(std::uint64_t id) {
  output_.Cancel(id);
  const auto [from, to] = unsolicitedPieces_.equal_range(id);
  for (auto it = from; it != to; ++it) output_.Cancel(it->second);
  unsolicitedPieces_.erase(from, to);
}

void StatefulPhone::OnDtrDrop() {
  CommandContext ctx = Context(plat::TickCount64());
  calls_.ReleaseAll(ctx);
  // Pending handlers are dropped without being called, so an unfinished entry has no effect and
  // gets no answer.
  pendingEntry_ = nullptr;
  pendingData_ = nullptr;
}

void StatefulPhone::OnTransferEscape() {
  if (!pendingData_) return;
  pendingData_ = nullptr;
  pendingDataSize_ = 0;
  output_.Push("\r\nNO CARRIER\r\n");
}

void StatefulPhone::IncomingCall(const std::string& number) {
  CommandContext ctx = Context(plat::TickCount64());
  // Far-end events that are due take effect before the new call arrives.
  calls_.Advance(ctx);
  calls_.Incoming(number, ctx);
}

void StatefulPhone::Ring() {
  CommandContext ctx = Context(plat::TickCount64());
  calls_.Ring(ctx);
}

void StatefulPhone::RemoteHangUp() {
  CommandContext ctx = Context(plat::TickCount64());
  calls_.Advance(ctx);
  calls_.RemoteHangUp(ctx);
}

std::optional<int> StatefulPhone::IncomingMessage(const SmsMessage& message) {
  CommandContext ctx = Context(plat::TickCount64());
  return messages_.Receive(message, ctx);
}

void StatefulPhone::IncomingStatusReport(const SmsMessage& report) {
  CommandContext ctx = Context(plat::TickCount64());
  messages_.ReceiveStatusReport(report, ctx);
}

void StatefulPhone::RegistrationChanged(int registration) {
  CommandContext ctx = Context(plat::TickCount64());
  network_.RegistrationChanged(registration, ctx);
}

// Tick 0 means as soon as the latency allows. The id is discarded, so such a result cannot be
// withdrawn later.
void StatefulPhone::Unsolicited(std::string_view result) { (void)Send(result, 0); }

}  // namespace nuvtest
