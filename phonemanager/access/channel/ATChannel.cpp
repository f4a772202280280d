#include "phonemanager/access/channel/ATChannel.h"

#include <algorithm>
#include <optional>
#include <cstring>
#include <functional>
#include <vector>

#include "phonemanager/access/channel/ATCommandText.h"
#include "phonemanager/access/channel/ATDialNumber.h"
#include "phonemanager/access/transport/PhoneWaitPump.h"
#include "platform/clock/Clock.h"

namespace dravinsel {
namespace {

// Bytes that would end or cut short a command line if they stood inside it.
bool BreaksLine(char c) { return c == '\r' || c == '\n' || c == 0x1A || c == 0x1B; }

std::string CutTo(std::string_view text, std::size_t size) { return std::string(text.substr(0, size - 1)); }

void CopyOut(std::string_view text, char* out, std::uint32_t size) {
  if (out == nullptr || size == 0) return;
  const std::size_t n = std::min<std::size_t>(text.size(), size - 1);
  std::memcpy(out, text.data(), n);
  out[n] = '\0';
}

}  // namespace

CATChannel::CATChannel(IPortChannel* transport) : transport_(transport) {}

void CATChannel::SetSyntax(const ATSyntax& syntax) {
  syntax_ = syntax;
  syntax_.prefix = CutTo(syntax.prefix, ATSyntax::kPrefixSize);
  syntax_.terminator = CutTo(syntax.terminator, ATSyntax::kTerminatorSize);
  syntax_.lineEnd = CutTo(syntax.lineEnd, ATSyntax::kLineEndSize);
  syntax_.okText = CutTo(syntax.okText, ATSyntax::kResultTextSize);
  syntax_.errorText = CutTo(syntax.errorText, ATSyntax::kResultTextSize);
}

atresponse::ResultTexts CATChannel::ResultTexts() const {
  return atresponse::ResultTexts{syntax_.lineEnd, syntax_.okText, syntax_.errorText, {}};
}

int CATChannel::StartsWithPrefix(std::string_view text) const {
  return atresponse::StartsWithNoCase(text, syntax_.prefix) ? 1 : 0;
}

int CATChannel::EndsWithTerminator(std::string_view text) const {
  return atresponse::EndsWithNoCase(text, syntax_.terminator) ? 1 : 0;
}

int CATChannel::CountLineEnds(std::string_view text) const {
  return static_cast<int>(atresponse::CountMatches(text, syntax_.lineEnd));
}

std::string CATChannel::Frame(std::string_view command, bool addSyntax) const {
  if (!addSyntax) return std::string(command);
  std::string line;
  if (!StartsWithPrefix(command)) line = syntax_.prefix;
  line += command;
  if (!EndsWithTerminator(command)) line += syntax_.terminator;
  return line;
}

std::uint16_t CATChannel::SendsFor(std::string_view command) const {
  if (atcommand::CarriesSecret(command)) return std::min<std::uint16_t>(syntax_.resendCount, 1);
  return syntax_.resendCount;
}

plat::AtLineTexts CATChannel::LineTexts() const {
  return plat::AtLineTexts{syntax_.prefix, syntax_.terminator, syntax_.lineEnd, syntax_.okText, syntax_.errorText};
}

bool CATChannel::UserCancelled() {
  const PhoneWaitPump* pump = CurrentPhoneWaitPump();
  return pump != nullptr && !(*pump)();
}

void CATChannel::NoteRead(const char* bytes, std::size_t count) {
  plat::AnswersDue& due = transport_->answersDue();
  due.heard = true;
  due.partial.append(bytes, count);
  const plat::AtLineTexts texts = LineTexts();
  due.Answered(plat::TakeEndingLines(due.partial, texts), plat::TickCount64());
  // A line without end (a phone's endless text) is no result: only its tail
  // can still begin one.
  if (due.partial.size() > kResponseBufferSize) due.partial.erase(0, due.partial.size() - texts.lineEnd.size());
}

void CATChannel::ReadAnswersDue() {
  std::vector<char> buffer(kResponseBufferSize);
  // An answer the phone began and never ended (a listing that stopped at its
  // count without a final result) is waited for twice as long as the phone's
  // slowest answer, not a whole read time-out a read; one not begun at all
  // (a slow phone's answer to a wake-up that gave up) gets the full wait.
  const plat::AnswersDue& due = transport_->answersDue();
  std::optional<std::uint16_t> previous;
  if (due.heard) {
    const std::uint64_t wait = std::max<std::uint64_t>(kShortestDrainReadMs, 2 * due.slowestMs);
    if (wait < readTimeoutMs_) previous = transport_->SetReadTimeout(static_cast<std::uint16_t>(wait));
  }
  plat::DrainAnswersDue(
      transport_->answersDue(), LineTexts(), syntax_.readCount,
      [&] {
        buffer[0] = '\0';
        if (transport_->Read(buffer.data(), kResponseBufferSize, nullptr) == 0) return std::string();
        return std::string(buffer.data(), strnlen(buffer.data(), kResponseBufferSize - 1));
      },
      [] { return UserCancelled(); });
  if (previous) (void)transport_->SetReadTimeout(*previous);
}

bool CATChannel::BeforeWrite(const std::string& line, std::vector<std::string>* ended, std::string* typed) {
  // The user's Cancel ends the operation before anything more reaches the
  // phone: an operation that goes on sending after it (a resend, a fall
  // back, the next entry) would change the phone behind the user's back.
  // The wait pump handles the window's events, so it is asked only when the
  // last command went unanswered (a wait the Cancel may have ended): a
  // write after an answered command never runs the window's timers.
  if (!answered_ && UserCancelled()) return false;
  plat::AnswersDue& due = transport_->answersDue();
  *typed = due.typed;
  *ended = plat::EndedCommandLines(line, typed, LineTexts());
  // An answer still owed to another command is read and thrown away before
  // this one goes out, so that it is never taken for this one's. What a
  // resend of the same command brings late is its answer all the same.
  if (!plat::MustDrainBefore(due, *ended)) return true;
  ReadAnswersDue();
  return !UserCancelled();
}

int CATChannel::WriteTyped(std::string_view piece) {
  if (transport_ == nullptr) return 0;
  const std::string text(piece);
  std::vector<std::string> ended;
  std::string typed;
  if (!BeforeWrite(text, &ended, &typed)) return 0;
  if (transport_->WriteString(text) == 0) return 0;
  plat::NoteWritten(transport_->answersDue(), ended, std::move(typed), plat::TickCount64());
  if (!ended.empty()) {
    lastCommand_ = ended.back() + syntax_.terminator;
    answered_ = false;
  }
  return 1;
}

int CATChannel::Send(std::string_view command, bool addSyntax) {
  if (transport_ == nullptr) return 0;
  if (addSyntax) {
    // A framed command is one line: a line break or message control byte
    // inside it would end it early and let the rest run as another command.
    std::string_view body = command;
    if (EndsWithTerminator(body)) body.remove_suffix(syntax_.terminator.size());
    if (std::any_of(body.begin(), body.end(), BreaksLine)) return 0;
  }
  const std::string line = Frame(command, addSyntax);
  std::vector<std::string> ended;
  std::string typed;
  if (!BeforeWrite(line, &ended, &typed)) return 0;
  lastCommand_ = line;
  if (transport_->WriteString(lastCommand_) == 0) return 0;
  plat::NoteWritten(transport_->answersDue(), ended, std::move(typed), plat::TickCount64());
  answered_ = false;
  return 1;
}

std::uint32_t CATChannel::ReadMore(char* buffer, std::uint32_t size, std::uint32_t used) {
  buffer[used] = '\0';
  if (transport_ == nullptr || size - used < 2) return 0;
  if (transport_->Read(buffer + used, size - used, nullptr) == 0) {
    buffer[used] = '\0';
    return 0;
  }
  answered_ = true;
  const std::size_t got = strnlen(buffer + used, size - used - 1);
  NoteRead(buffer + used, got);
  return static_cast<std::uint32_t>(got);
}

std::uint32_t CATChannel::KeepBoundedPrefix(char* buffer, std::uint32_t size, std::uint32_t used,
                                            std::uint32_t* head) const {
  const std::string_view lineEnd = syntax_.lineEnd.empty() ? std::string_view("\r\n") : std::string_view(syntax_.lineEnd);
  constexpr std::uint32_t kTailBytes = 32;
  if (*head == 0) {
    if (size < 4 * kTailBytes) return used;
    *head = size / 2;
    // A character of several bytes is not cut in half.
    while (*head > 0 && (static_cast<unsigned char>(buffer[*head]) & 0xC0) == 0x80) --*head;
    const std::uint32_t windowFrom = *head + static_cast<std::uint32_t>(lineEnd.size());
    const std::uint32_t tail = std::min(kTailBytes, used - windowFrom);
    std::memmove(buffer + windowFrom, buffer + used - tail, tail);
    std::memcpy(buffer + *head, lineEnd.data(), lineEnd.size());
    buffer[windowFrom + tail] = '\0';
    return windowFrom + tail;
  }
  const std::uint32_t windowFrom = *head + static_cast<std::uint32_t>(lineEnd.size());
  const std::uint32_t tail = std::min(kTailBytes, used - windowFrom);
  std::memmove(buffer + windowFrom, buffer + used - tail, tail);
  buffer[windowFrom + tail] = '\0';
  return windowFrom + tail;
}

void CATChannel::StripEcho(char* buffer) const {
  if (!StartsWithPrefix(buffer)) return;
  const std::size_t end = atresponse::FindAfter(buffer, syntax_.terminator);
  if (end == atresponse::kNoMatch) return;
  std::memmove(buffer, buffer + end, std::strlen(buffer + end) + 1);
}

int CATChannel::ReadResponse(char* buffer, std::uint32_t size, bool stripEcho, bool waitFinal) {
  if (buffer == nullptr || size == 0) return 0;
  buffer[0] = '\0';
  std::uint32_t used = 0;
  // Reads go on while they bring data: what a slow phone sends in many small
  // pieces is kept whole. The buffer bounds what one response may cost, the
  // read count how long it may take.
  const std::uint32_t reads = std::max<std::uint16_t>(syntax_.readCount, 1);
  const std::uint64_t bound = static_cast<std::uint64_t>(reads + 1) * std::max<std::uint32_t>(readTimeoutMs_, 1);
  const std::uint64_t start = plat::TickCount64();
  // Each read is searched once for line ends; the whole answer is judged
  // again only when a final result may have come.
  const atresponse::ResultTexts texts = ResultTexts();
  atresponse::FinalResultScan scan(texts);
  // An unsolicited code between the answer's lines (a new message announced
  // in the middle of the IMSI) is taken out before the answer is judged, and
  // handed to whoever acts on it, whatever becomes of this read.
  atresponse::UnsolicitedScan unsolicited(lastCommand_, syntax_.lineEnd);
  struct HandOver {
    atresponse::UnsolicitedScan& scan;
    IPortChannel* transport;
    ~HandOver() {
      for (const std::string& code : scan.TakeCodes())
        if (transport != nullptr) transport->Unsolicited(code);
    }
  } handOver{unsolicited, transport_};
  // Waiting for the final result, each read is judged as it comes: left to
  // the line's silence, every command would cost the read interval after
  // its last byte.
  std::optional<ScopedReadsEndWithData> atOnce;
  if (waitFinal) atOnce.emplace(transport_);
  std::uint32_t head = 0;  // the kept beginning of an answer too long for the buffer (0: none)
  for (std::uint32_t read = 1;; ++read) {
    const std::uint32_t got = ReadMore(buffer, size, used);
    if (got == 0) return 0;
    used += got;
    if (!waitFinal) break;
    if (const std::size_t kept = unsolicited.Take(buffer, used); kept != used) {
      used = static_cast<std::uint32_t>(kept);
      scan.Reset();
    }
    const std::string_view text(buffer, used);
    if (scan.Check(text) != 0 && scan.LineEnds() >= 2 && CheckResult(text) != 0) break;
    if (used + 1 >= size) {
      // Full without a final result: an answer longer than the buffer (a
      // model name of hundreds of characters). Its beginning is kept, cut
      // off by a line end, and the rest is read on until its final result
      // comes, keeping only the last bytes (where that result may begin):
      // left unread, the rest would be taken for the next command's answer.
      const std::uint32_t compacted = KeepBoundedPrefix(buffer, size, used, &head);
      if (compacted == used) return 0;  // a buffer too small to go on in
      used = compacted;
      scan.Reset();
      unsolicited.Restart();
    }
    if (read > reads && plat::TickCount64() - start >= bound) return 0;  // talking without ever finishing
  }
  if (stripEcho) StripEcho(buffer);
  return 1;
}

int CATChannel::ReadRaw(char* buffer, std::uint32_t size, std::uint32_t* count) {
  if (count != nullptr) *count = 0;
  if (buffer == nullptr || transport_ == nullptr || size < 2) return 0;
  std::uint32_t got = 0;
  for (std::uint16_t i = 0; i < std::max<std::uint16_t>(syntax_.readCount, 1) && got == 0; ++i) {
    if (transport_->Read(buffer, size, &got) == 0) got = 0;
  }
  if (count != nullptr) *count = got;
  if (got != 0) {
    answered_ = true;
    NoteRead(buffer, std::min<std::size_t>(got, size));
  }
  return got != 0 ? 1 : 0;
}

int CATChannel::CheckResult(std::string_view response) { return atresponse::CheckFinal(response, ResultTexts()); }

int CATChannel::Exchange(std::string_view command, const std::function<int()>& send) {
  const std::uint16_t sends = SendsFor(command);
  for (std::uint16_t attempt = 0; attempt < sends; ++attempt) {
    if (!send()) continue;
    char buffer[kResponseBufferSize];
    if (!ReadResponse(buffer, sizeof buffer, true, true)) continue;
    if (const int result = CheckResult(buffer); result != 0) return result;
  }
  return 0;
}

int CATChannel::Execute(std::string_view command, bool addSyntax) {
  return Exchange(command, [&] { return Send(command, addSyntax); });
}

int CATChannel::ExecuteCollect(std::string_view command, char* buffer, std::uint32_t size, bool addSyntax) {
  if (buffer == nullptr || size == 0) return 0;
  const std::uint16_t sends = SendsFor(command);
  buffer[0] = '\0';
  for (std::uint16_t attempt = 0; attempt < sends; ++attempt) {
    atresponse::CollectedLines collected;
    if (Send(command, addSyntax)) {
      (void)ReadResponse(buffer, size, false, true);
      collected = atresponse::CollectLines(buffer, ResultTexts());
    }
    atresponse::PackLines(collected.lines, buffer, size);
    if (collected.result != 0) return collected.result;
  }
  return 0;
}

int CATChannel::QueryLine(std::string_view command, char* out, std::uint32_t size, bool addSyntax) {
  if (out == nullptr || size == 0) return 0;
  out[0] = '\0';
  const std::uint16_t sends = SendsFor(command);
  for (std::uint16_t attempt = 0; attempt < sends; ++attempt) {
    if (!Send(command, addSyntax)) continue;
    char buffer[kResponseBufferSize];
    // The answer counts once it closes with OK; its first line is the line.
    if (!ReadResponse(buffer, sizeof buffer, false, true) || CheckResult(buffer) != 1) continue;
    const atresponse::CollectedLines lines = atresponse::CollectLines(buffer, ResultTexts());
    CopyOut(lines.lines.empty() ? std::string_view(syntax_.okText) : std::string_view(lines.lines.front()), out, size);
    return 1;
  }
  return 0;
}

int CATChannel::QueryValue(std::string_view command, char* out, std::uint32_t size) {
  if (out == nullptr || size == 0) return 0;
  int result = ExecuteCollect(command, out, size, true);
  if (result == 0 && !atcommand::CarriesSecret(command)) result = QueryLine(command, out, size, true);
  if (result != 1) {
    out[0] = '\0';
    return result;
  }
  CopyOut(atresponse::StripValue(out), out, size);
  return result;
}

int CATChannel::ReadUntilResult(char* buffer, std::uint32_t size, int reads) {
  if (buffer == nullptr || size == 0) return 0;
  buffer[0] = '\0';
  // What each read brings is kept behind what came before, so that a final
  // result cut between two reads is still seen.
  std::uint32_t used = 0;
  const atresponse::ResultTexts texts = ResultTexts();
  atresponse::FinalResultScan scan(texts);
  for (int i = 0; i < reads; ++i) {
    if (used + 1 >= size) {
      used = 0;  // full: start again with what comes next
      scan.Reset();
    }
    const std::uint32_t got = ReadMore(buffer, size, used);
    if (got == 0) continue;
    used += got;
    const std::string_view text(buffer, used);
    if (scan.Check(text) == 0) continue;
    if (const int result = CheckResult(text); result != 0) return result;
  }
  return 0;
}

int CATChannel::SendBinary(std::string_view command, bool addSyntax) {
  if (transport_ == nullptr) return 0;
  std::string line = Frame(command, addSyntax);
  std::vector<std::string> ended;
  std::string typed;
  if (!BeforeWrite(line, &ended, &typed)) return 0;
  lastCommand_ = line;
  std::replace(line.begin(), line.end(), static_cast<char>(0xFF), '\0');
  const int written = WriteBytes(line.data(), static_cast<std::uint32_t>(line.size()));
  if (written != 0) {
    plat::NoteWritten(transport_->answersDue(), ended, std::move(typed), plat::TickCount64());
    answered_ = false;
  }
  return written;
}

int CATChannel::ExecuteBinary(std::string_view command, bool addSyntax) {
  return Exchange(command, [&] { return SendBinary(command, addSyntax); });
}

int CATChannel::WriteBytes(const void* bytes, std::uint32_t length) {
  return transport_ != nullptr ? transport_->WriteBytes(bytes, length) : 0;
}

std::uint32_t CATChannel::SetTimeout(std::uint32_t ms) {
  if (transport_ == nullptr) return 0;
  const auto limited = static_cast<std::uint16_t>(std::min<std::uint32_t>(ms, 0xFFFF));
  readTimeoutMs_ = limited;
  return transport_->SetReadTimeout(limited);
}

std::string& CATChannel::NormaliseNumber(std::string& number) {
  number = atdial::NormaliseModem(number);
  return number;
}

int CATChannel::MapErrorCode(int code) {
  switch (code & 0xFFFF) {
    case 1:
      return kTextCommandOk;
    case 2:
      return kTextCommandError;
    default:
      return kTextNoAnswer;
  }
}

char* CATChannel::StripValue(char* text) {
  if (text == nullptr) return text;
  const std::string value = atresponse::StripValue(text);
  std::memcpy(text, value.c_str(), value.size() + 1);
  return text;
}

char* CATChannel::Unquote(char* text) {
  if (text == nullptr) return text;
  const std::string value = atresponse::Unquote(text);
  std::memcpy(text, value.c_str(), value.size() + 1);
  return text;
}

int CATChannel::InternationalPrefix(std::string_view number, std::string* out) {
  return atdial::InternationalPrefix(number, out);
}

}  // namespace dravinsel
