/*
 * Turns a command into a framed line, writes it through the transport and gathers the reply in a
 * zero-terminated buffer. Execute, ExecuteCollect and QueryLine share one retry loop around Send
 * and ReadResponse and differ in what they take from the answer; QueryValue chains the last two.
 * The transport's answers-due record links writing and reading: Send enters what it wrote, a
 * complete ReadResponse counts it off, and Send drains leftovers of other commands first.
 * Completion is judged by the virtual CheckResult, so a derived channel can accept further final
 * results without changing the loops.
 */
#include "connect/device/ATChannel.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "connect/network/MessagePump.h"
#include "platform/clock/Clock.h"

namespace nuvgprs {
namespace {

// Size counts a closing zero as in the fixed fields, so a 20-character prefix with size 16 keeps
// 15 characters. Size must be at least 1.
std::string CutTo(std::string_view text, std::size_t size) { return std::string(text.substr(0, size - 1)); }

void CopyOut(std::string_view text, char* out, std::uint32_t size) {
  if (out == nullptr || size == 0) return;
  const std::size_t n = std::min<std::size_t>(text.size(), size - 1);
  std::memmove(out, text.data(), n);
  out[n] = '\0';
}

}  // namespace

CATChannel::CATChannel(IPortChannel* transport) : transport_(transport) { RecomputeLengths(); }

// The whole block is copied first to bring the counts over, then the texts are replaced by their
// cut forms. The lengths are taken last, or they would describe the uncut texts.
void CATChannel::SetSyntax(const ATSyntax& syntax) {
  syntax_ = syntax;
  syntax_.prefix = CutTo(syntax.prefix, ATSyntax::kPrefixSize);
  syntax_.terminator = CutTo(syntax.terminator, ATSyntax::kTerminatorSize);
  syntax_.lineEnd = CutTo(syntax.lineEnd, ATSyntax::kLineEndSize);
  syntax_.okText = CutTo(syntax.okText, ATSyntax::kResultTextSize);
  syntax_.errorText = CutTo(syntax.errorText, ATSyntax::kResultTextSize);
  RecomputeLengths();
}

void CATChannel::RecomputeLengths() {
  prefixLength_ = syntax_.prefix.size();
  terminatorLength_ = syntax_.terminator.size();
  lineEndLength_ = syntax_.lineEnd.size();
}

// The result holds views into syntax_, so it must not be kept across a SetSyntax.
atanswer::ResultTexts CATChannel::Texts() const {
  return atanswer::ResultTexts{syntax_.lineEnd, syntax_.okText, syntax_.errorText};
}

bool CATChannel::SentOnce(std::string_view command) const { return atanswer::IsSentOnce(command, syntax_.prefix); }

int CATChannel::StartsWithPrefix(std::string_view text) const {
  return atanswer::StartsWithNoCase(text, syntax_.prefix) ? 1 : 0;
}

int CATChannel::EndsWithTerminator(std::string_view text) const {
  return atanswer::EndsWithNoCase(text, syntax_.terminator) ? 1 : 0;
}

int CATChannel::CountLineEnds(std::string_view text) const {
  return atanswer::CountLineEnds(text, syntax_.lineEnd);
}

// With the default syntax "+CSQ" becomes "AT+CSQ\r", while "at+csq\r" passes unchanged because
// both tests ignore case. Without addSyntax the command goes out exactly as given.
std::string CATChannel::Frame(std::string_view command, bool addSyntax) const {
  if (!addSyntax) return std::string(command);
  std::string line;
  line.reserve(prefixLength_ + command.size() + terminatorLength_);
  if (!StartsWithPrefix(command)) line = syntax_.prefix;
  line += command;
  if (!EndsWithTerminator(command)) line += syntax_.terminator;
  return line;
}

std::uint32_t CATChannel::pendingAnswers() const noexcept {
  return transport_ != nullptr ? transport_->answersDue().count() : 0;
}

plat::AtLineTexts CATChannel::LineTexts() const {
  const atanswer::ResultTexts texts = Texts();
  return plat::AtLineTexts{syntax_.prefix, syntax_.terminator, texts.lineEnd, texts.okText, texts.errorText};
}

// Needs a transport: unlike the public operations it does not test for null, and Send calls it
// only after its own test.
void CATChannel::ReadAnswersDue() {
  std::vector<char> buffer(kAnswerBufferSize);
  plat::DrainAnswersDue(transport_->answersDue(), LineTexts(), syntax_.readCount, [&] {
    // Cleared before each read so that a read that stores nothing cannot hand over the previous
    // text again.
    buffer[0] = '\0';
    if (transport_->Read(buffer.data(), kAnswerBufferSize, nullptr) == 0) return std::string();
    (void)PumpWaitingMessage();
    return std::string(buffer.data(), strnlen(buffer.data(), kAnswerBufferSize - 1));
  });
}

int CATChannel::Send(std::string_view command, bool addSyntax) {
  if (transport_ == nullptr) return 0;
  const std::string line = Frame(command, addSyntax);
  IPortChannel::AnswersDue& due = transport_->answersDue();
  // Worked on as a copy and stored only after a successful write, so a failed write does not
  // record characters that never went out.
  std::string typed = due.typed;
  const std::vector<std::string> ended = plat::EndedCommandLines(line, &typed, LineTexts());
  // An answer still due to another command is read and thrown away before
  // this one goes out, so that it is never taken for this one's. What a
  // resend of the same command brings late is its answer all the same.
  if (plat::MustDrainBefore(due, ended)) ReadAnswersDue();
  if (transport_->WriteString(line) == 0) return 0;
  ++writes_;
  plat::NoteWritten(due, ended, std::move(typed), plat::TickCount64());
  return 1;
}

// Requires used < size, since the closing zero is set before the room is checked. With size 1024
// and used 1000 at most 23 characters are added, which keeps used + result within size - 1.
std::uint32_t CATChannel::ReadMore(char* buffer, std::uint32_t size, std::uint32_t used) {
  buffer[used] = '\0';
  if (transport_ == nullptr || size - used < 2) return 0;
  if (transport_->Read(buffer + used, size - used, nullptr) == 0) {
    // A failed read may have left bytes here; the zero is set again so that the earlier text stays
    // intact.
    buffer[used] = '\0';
    return 0;
  }
  transport_->answersDue().heard = true;
  return static_cast<std::uint32_t>(strnlen(buffer + used, size - used - 1));
}

// Only the first character of the terminator is looked for: "AT+CSQ\r\r\nOK\r\n" becomes
// "\r\nOK\r\n". The length test also protects front() from an empty string.
void CATChannel::StripEcho(char* buffer) const {
  if (!StartsWithPrefix(buffer) || terminatorLength_ == 0) return;
  char* end = std::strchr(buffer, syntax_.terminator.front());
  if (end == nullptr) return;
  ++end;
  std::memmove(buffer, end, std::strlen(end) + 1);
}

int CATChannel::ReadResponse(char* buffer, std::uint32_t size, bool stripEcho, bool waitFinal) {
  if (buffer == nullptr) return 0;
  if (size < 2) {
    if (size == 1) buffer[0] = '\0';
    return 0;
  }
  buffer[0] = '\0';
  std::uint32_t used = 0;
  bool complete = false;
  // The read budget bounds the reads themselves: once it is spent no further
  // read is made, so bytes that come later stay for whoever reads next.
  for (std::uint16_t read = 0; read < std::max<std::uint16_t>(syntax_.readCount, 1); ++read) {
    const std::uint32_t got = ReadMore(buffer, size, used);
    // A read that brings nothing ends the call at once, even with reads left in the budget; the
    // partial text stays in the buffer.
    if (got == 0) return 0;
    used += got;
    (void)PumpWaitingMessage();
    if (!waitFinal) {
      complete = true;
      break;
    }
    const std::string_view text(buffer, used);
    // Two line ends are what the shortest full answer, "\r\nOK\r\n", holds.
    if (CountLineEnds(text) >= 2 && CheckResult(text) != 0) {
      complete = true;
      break;
    }
    if (used + 1 >= size) return 0;  // full without a final result
  }
  if (!complete) return 0;
  if (waitFinal) {
    // One read can bring several final results, such as the late answer to a resend, and each
    // settles one written line. At least one is counted because CheckResult has already accepted
    // the text. This must precede StripEcho, which shortens the text while used keeps the old
    // length.
    const std::uint32_t finals = std::max<std::uint32_t>(plat::CountFinalAtLines(std::string_view(buffer, used), LineTexts()), 1);
    if (transport_ != nullptr) transport_->answersDue().Answered(finals, plat::TickCount64());
  }
  if (stripEcho) StripEcho(buffer);
  return 1;
}

// The data may contain zeros, so the length comes from the transport's count and no closing zero
// is added. Answers due are not counted off here.
int CATChannel::ReadRaw(char* buffer, std::uint32_t size, std::uint32_t* count) {
  if (count != nullptr) *count = 0;
  if (buffer == nullptr || transport_ == nullptr || size < 2) return 0;
  std::uint32_t got = 0;
  for (std::uint16_t i = 0; i < syntax_.readCount && got == 0; ++i) {
    std::uint32_t n = 0;
    if (transport_->Read(buffer, size, &n) == 0) n = 0;
    got = n;
    if (got != 0) transport_->answersDue().heard = true;
  }
  if (count != nullptr) *count = got;
  return got != 0 ? 1 : 0;
}

int CATChannel::CheckResult(std::string_view answer) { return atanswer::CheckResult(answer, Texts()); }

int CATChannel::Execute(std::string_view command, bool addSyntax) {
  const bool once = SentOnce(command);
  std::vector<char> buffer(kAnswerBufferSize);
  for (std::uint16_t attempt = 0; attempt < syntax_.resendCount; ++attempt) {
    // A failed write uses up an attempt but skips the sent-once test below, so even a dial is
    // tried again while nothing went out.
    if (!Send(command, addSyntax)) continue;
    if (ReadResponse(buffer.data(), kAnswerBufferSize, true, true)) {
      if (const int result = CheckResult(buffer.data()); result != 0) return result;
    }
    if (once) return 0;
  }
  return 0;
}

// The buffer first takes the raw answer and then the packed lines, so it must have room for the
// echo and the result line too. "AT+CSQ\r\r\n+CSQ: 17,99\r\n\r\nOK\r\n" leaves "+CSQ: 17,99" and
// two zeros, with result 1.
int CATChannel::ExecuteCollect(std::string_view command, char* buffer, std::uint32_t size, bool addSyntax) {
  if (buffer == nullptr || size == 0) return 0;
  const bool once = SentOnce(command);
  for (std::uint16_t attempt = 0; attempt < syntax_.resendCount; ++attempt) {
    if (!Send(command, addSyntax)) continue;
    if (ReadResponse(buffer, size, false, true)) {
      const atanswer::CollectedLines collected = atanswer::CollectLines(buffer, Texts());
      atanswer::PackLines(collected.lines, buffer, size);
      if (collected.result != 0) return collected.result;
    }
    if (once) return 0;
  }
  return 0;
}

// Writes to out only on success; QueryValue relies on this to look at the collected lines after a
// failure here.
int CATChannel::QueryLine(std::string_view command, char* out, std::uint32_t size, bool addSyntax) {
  if (out == nullptr || size == 0) return 0;
  const bool once = SentOnce(command);
  std::vector<char> work(2 * kAnswerBufferSize);
  for (std::uint16_t attempt = 0; attempt < syntax_.resendCount; ++attempt) {
    if (!Send(command, addSyntax)) continue;
    std::fill(work.begin(), work.end(), '\0');
    if (ReadResponse(work.data(), kAnswerBufferSize, false, true)) {
      if (const std::optional<std::string> line = atanswer::FirstAnswerLine(work.data(), Texts())) {
        CopyOut(*line, out, size);
        return 1;
      }
    }
    if (once) return 0;
  }
  return 0;
}

int CATChannel::QueryValue(std::string_view command, char* out, std::uint32_t size) {
  if (out == nullptr || size == 0) return 0;
  const std::uint32_t before = writes_;
  int result = ExecuteCollect(command, out, size, true);
  // A command that runs once and was written has had its turn.
  if (result == 0 && !(SentOnce(command) && writes_ != before)) result = QueryLine(command, out, size, true);
  // Goes through the virtual CheckResult, so in a phone channel a collected "+CME ERROR: 10" gives
  // (10 << 16) + 2 = 655362. Such a result skips the stripping below and the line stays whole.
  if (result == 0) result = CheckResult(atanswer::PackedText(out, size));
  if (result == 1 || result == 2) (void)StripAnswer(out);
  return result;
}

// 0xFF stands in for a zero byte, so a real 0xFF cannot be sent this way. It bypasses Send:
// neither writes_ nor the answers due change.
int CATChannel::SendBinaryCommand(std::string_view command, bool addSyntax) {
  std::string line = Frame(command, addSyntax);
  std::replace(line.begin(), line.end(), static_cast<char>(0xFF), '\0');
  return WriteBytes(line.data(), static_cast<std::uint32_t>(line.size()));
}

int CATChannel::WriteBytes(const void* bytes, std::uint32_t length) {
  return transport_ != nullptr ? transport_->WriteBytes(bytes, length) : 0;
}

std::uint32_t CATChannel::SetTimeout(std::uint32_t ms) {
  if (transport_ == nullptr) return 0;
  // Limited before narrowing; a plain cast would turn 70000 into 4464.
  return transport_->SetReadTimeout(static_cast<std::uint16_t>(std::min<std::uint32_t>(ms, 0xFFFF)));
}

std::string& CATChannel::NormaliseDialString(std::string& number) {
  number = atanswer::NormaliseModemDialString(number);
  return number;
}

int CATChannel::MapErrorCode(int) { return -1; }

char* CATChannel::StripAnswer(char* text) {
  if (text == nullptr) return text;
  const std::string value = atanswer::StripAnswer(text);
  // Fits in place because stripping only removes characters; the extra byte is the closing zero.
  std::memmove(text, value.c_str(), value.size() + 1);
  return text;
}

char* CATChannel::StripQuotes(char* text) {
  if (text == nullptr) return text;
  const std::string value = atanswer::StripQuotes(text);
  std::memmove(text, value.c_str(), value.size() + 1);
  return text;
}

// An empty string ends the list: "A", zero, "B", zero, zero gives two lines. A last string without
// its zero is cut at size.
std::vector<std::string> CATChannel::Lines(const char* buffer, std::uint32_t size) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (buffer != nullptr && at < size && buffer[at] != '\0') {
    const std::size_t n = strnlen(buffer + at, size - at);
    lines.emplace_back(buffer + at, n);
    at += n + 1;
  }
  return lines;
}

}  // namespace nuvgprs
