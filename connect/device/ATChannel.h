#pragma once
// CATChannel: the connection manager's AT command engine. It frames one
// command line, writes it to a transport (IPortChannel, not owned), reads
// the answer until a final result is there, classifies it (ATAnswer.h) and
// gives a result code or the information lines. CATPhoneChannel adds the
// numbered error answers of phones, synchronisation and identification.
//
//   CATPhoneChannel at(&serialChannel);
//   if (at.Execute("E0", true) != 1) ...
//   char value[64];
//   if (at.QueryValue("+CSQ", value, sizeof value) == 1) ...   // "17,99"
//
// Result codes: 0 nothing usable (write or read failed, the read budget was
// spent, no final result), 1 OK, 2 ERROR, and in the phone channel
// (n << 16) + 2 for an "ERROR: n" answer. Only OK, ERROR and the numbered
// form are final results: CONNECT, NO CARRIER and BUSY are the dialling
// operations' business.
//
// Reading (ReadResponse): up to the syntax block's read count of reads (3),
// each appended behind what came; the answer is complete once it holds two
// line ends and a final result. When the budget is spent without one the
// call gives 0 without reading again, so nothing that arrives later (the
// rest of the answer, an unsolicited line) is taken and thrown away: it
// stays for the next read. After every read the thread's waiting window
// message gets its turn (PumpWaitingMessage).
//
// Resending: Execute, ExecuteCollect and QueryLine try up to the resend
// count (3) while no final result came. Commands that must not run twice
// (a dial, an answer, +CHLD, +CKPD, +VTS, and every command carrying a SIM
// code or password, ATAnswer.h IsSentOnce) are written once: they are tried
// again only when nothing at all could be written.
//
// Failure modes: no exception; a null transport makes every operation give
// 0. Buffers given by the caller are never written beyond their size.
//
// Threads: one thread at a time uses a channel.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "connect/device/ATAnswer.h"
#include "connect/device/IPortChannel.h"

namespace nuvgprs {

// The command syntax, copied and put back as one block. Texts longer than
// their field (one less than its size) are cut when the block is set.
struct ATSyntax {
  static constexpr std::size_t kPrefixSize = 16;
  static constexpr std::size_t kTerminatorSize = 8;
  static constexpr std::size_t kLineEndSize = 8;
  static constexpr std::size_t kResultTextSize = 16;

  std::string prefix = "AT";
  std::string terminator = "\r";
  std::string lineEnd = "\r\n";
  std::string okText = "OK";
  std::string errorText = "ERROR";
  std::uint16_t resendCount = 3;
  std::uint16_t readCount = 3;
  friend bool operator==(const ATSyntax&, const ATSyntax&) = default;
};

using ParsedItem = atanswer::ParsedItem;

class CATChannel {
 public:
  // The read buffer of Execute; QueryLine reads as much into a larger one.
  static constexpr std::uint32_t kAnswerBufferSize = 1024;

  explicit CATChannel(IPortChannel* transport);
  virtual ~CATChannel() = default;
  CATChannel(const CATChannel&) = delete;
  CATChannel& operator=(const CATChannel&) = delete;

  // --- virtual operations -------------------------------------------------
  // Frames the command with addSyntax (the prefix unless it begins with it,
  // the terminator unless it ends with it) and writes it; 1 when written.
  virtual int Send(std::string_view command, bool addSyntax);
  // Reads an answer into buffer (size counts the closing zero): 1 when it
  // is complete (with waitFinal) or when a read brought anything (without).
  // stripEcho removes an echoed command line (the buffer starts with the
  // prefix) up to and including the first terminator character.
  virtual int ReadResponse(char* buffer, std::uint32_t size, bool stripEcho, bool waitFinal);
  // Byte read (zero bytes kept): up to read count reads while nothing came.
  virtual int ReadRaw(char* buffer, std::uint32_t size, std::uint32_t* count);
  virtual int CheckResult(std::string_view answer);
  virtual int Execute(std::string_view command, bool addSyntax = true);
  // The information lines of the answer replace buffer's content (each
  // followed by a zero, the list by a second zero); the result is 1 when an
  // OK line came, 2 for an ERROR line, else 0 after the resends.
  virtual int ExecuteCollect(std::string_view command, char* buffer, std::uint32_t size, bool addSyntax = true);
  // The first answer line of an answer that holds OK, cut to size - 1; 1 or 0.
  virtual int QueryLine(std::string_view command, char* out, std::uint32_t size, bool addSyntax = true);
  virtual int WriteBytes(const void* bytes, std::uint32_t length);
  // The transport's read time-out (ms, at most 65535); gives the previous one.
  virtual std::uint32_t SetTimeout(std::uint32_t ms);
  // Modem form (ATAnswer.h); changes number in place and gives it back.
  virtual std::string& NormaliseDialString(std::string& number);
  // -1 for every code: no text is attached to device error numbers here.
  virtual int MapErrorCode(int code);

  // --- non-virtual operations -------------------------------------------
  // ExecuteCollect, then QueryLine when it gave 0, then the result read
  // from the collected lines (an "ERROR: n" line among them gives
  // (n << 16) + 2). For 1 and 2, out is reduced to its value (StripAnswer).
  int QueryValue(std::string_view command, char* out, std::uint32_t size);
  // Framed as by Send; every 0xFF byte becomes a zero byte; written whole.
  int SendBinaryCommand(std::string_view command, bool addSyntax);

  void SetSyntax(const ATSyntax& syntax);
  [[nodiscard]] const ATSyntax& GetSyntax() const noexcept { return syntax_; }
  void RecomputeLengths();
  [[nodiscard]] std::size_t prefixLength() const noexcept { return prefixLength_; }
  [[nodiscard]] std::size_t terminatorLength() const noexcept { return terminatorLength_; }
  [[nodiscard]] std::size_t lineEndLength() const noexcept { return lineEndLength_; }

  // Case-insensitive tests of Send; a text shorter than the prefix or
  // terminator fails (an empty prefix is always there).
  [[nodiscard]] int StartsWithPrefix(std::string_view text) const;
  [[nodiscard]] int HasPrefix(std::string_view text) const { return StartsWithPrefix(text); }
  [[nodiscard]] int EndsWithTerminator(std::string_view text) const;
  [[nodiscard]] int CountLineEnds(std::string_view text) const;
  // The line Send writes.
  [[nodiscard]] std::string Frame(std::string_view command, bool addSyntax) const;

  // Pure text operations, in place on zero-terminated text and as values.
  static char* StripAnswer(char* text);
  [[nodiscard]] static std::string StripAnswer(std::string_view text) { return atanswer::StripAnswer(text); }
  static char* StripQuotes(char* text);
  [[nodiscard]] static std::string StripQuotes(std::string_view text) { return atanswer::StripQuotes(text); }
  [[nodiscard]] static std::size_t FindAfter(std::string_view text, std::string_view pattern) {
    return atanswer::FindAfter(text, pattern);
  }
  [[nodiscard]] static std::vector<ParsedItem> ParseList(std::string_view text) { return atanswer::ParseList(text); }
  // The strings ExecuteCollect left in a buffer.
  [[nodiscard]] static std::vector<std::string> Lines(const char* buffer, std::uint32_t size);

  [[nodiscard]] IPortChannel* transport() const noexcept { return transport_; }

  // Writes made since construction (attempts that reached the transport).
  [[nodiscard]] std::uint32_t writes() const noexcept { return writes_; }
  // Command lines written on the transport (by this channel or another on
  // it) whose final result has not been read yet (a slow device's answer
  // still to come, a resend's second answer); the final results that
  // complete reads bring count them down.
  [[nodiscard]] std::uint32_t pendingAnswers() const noexcept;

 protected:
  [[nodiscard]] atanswer::ResultTexts Texts() const;
  // How many attempts a command gets, and whether a write ends them.
  [[nodiscard]] bool SentOnce(std::string_view command) const;

 private:
  // One read appended behind `used`: the bytes it brought (0: failed or empty).
  std::uint32_t ReadMore(char* buffer, std::uint32_t size, std::uint32_t used);
  void StripEcho(char* buffer) const;
  // The syntax's texts as the answers-due bookkeeping reads lines by.
  [[nodiscard]] plat::AtLineTexts LineTexts() const;
  // Reads the answers still due on the transport and throws them away; what
  // has not come within the reading's budget is given up.
  void ReadAnswersDue();

  IPortChannel* transport_;
  ATSyntax syntax_;
  std::size_t prefixLength_ = 0;
  std::size_t terminatorLength_ = 0;
  std::size_t lineEndLength_ = 0;
  std::uint32_t writes_ = 0;
};

}  // namespace nuvgprs
