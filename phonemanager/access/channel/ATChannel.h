#pragma once
// CATChannel: the AT command engine under every phone and modem class. It
// frames one command line, writes it to a transport (IPortChannel, not
// owned), reads the answer until a final result is present, classifies it
// (ATResponse.h) and hands back a result code or the information lines.
// CATModemChannel adds speed synchronisation, echo control and modem
// identification; CATPhoneChannel the numbered error results of phones,
// their error texts, dial-number operations and phone identification.
//
//   CATPhoneChannel at(&serialChannel);
//   if (at.Execute("E0", true) != 1) ...
//   char value[64];
//   if (at.QueryValue("+CSQ", value, sizeof value) == 1) ...   // "15,99"
//
// Result codes (Execute, CheckResult, ReadUntilResult, ExecuteBinary,
// QueryValue, ExecuteCollect):
//   0               no final result (nothing read, time-out, or text that
//                   has no final result line)
//   1               OK                               -- test for exactly 1
//   2               ERROR (phone channel: also "+CME ERROR: <text>" and the number 0)
//   (n << 16) + 2   phone channel only: "+CME ERROR: n" / "+CMS ERROR: n"
// Other final texts (CONNECT, NO CARRIER, BUSY) are not final results of the
// channel: an answer of only such a text gives 0. A final result is the
// whole last line of the response (line end, text, line end); the same text
// inside an information line is data. Use IsOk / IsError / ErrorNumber
// rather than comparing with 2.
//
// Resending: a command is sent up to the syntax block's resend count while
// no final result came back. It is never resent after any final result
// (ERROR and the numbered forms included), and a command that carries a SIM
// code or password (ATCommandText.h CarriesSecret) is sent once only, even
// when the phone stayed silent: every resend would burn one of the SIM's
// attempts.
//
// Reading: each read appends to the buffer; reading goes on while reads
// bring data, until a final result is complete, the buffer is full, or a
// read brings nothing within the transport's read time-out. Nothing a slow
// phone sends is dropped; the buffer size bounds what one response may cost.
// The syntax block's read count bounds the wait: after read-count reads and
// more than read-count read time-outs without a final result the response
// gives 0, so a device that keeps sending lines (a RING every second, an
// endless listing) cannot hold a command.
// The transport's text read turns zero bytes into 255 and keeps the text
// terminated.
// Unsolicited result codes: a read that waits for a final result takes the
// phone's unsolicited codes out of the answer as they complete (a "+CMTI"
// between the lines of the IMSI, a "+CREG" behind the OK) and hands each to
// the transport's unsolicited handler (IPortChannel.h), so that they are
// neither read as the answer nor hide its final result. Reads without a wait
// for the final result (the call and listing loops, which look for RING,
// BUSY or a report among the lines themselves) keep everything.
//
// Failure modes: a failed write or read is not reported separately: the
// operation gives 0 after the sends allowed (the transport traces the
// error). A response larger than the buffer is cut. A null transport makes
// every operation give 0.
//
// Threads: no lock; one command exchange at a time on a transport (the
// device object and its poll thread arrange that).
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "phonemanager/access/channel/ATResponse.h"
#include "phonemanager/access/transport/IPortChannel.h"
#include "platform/serial/AnswersDue.h"

namespace dravinsel {

// The command syntax, copied and replaced as one unit. Texts longer than
// their width (one less than the stored size) are cut by SetSyntax.
struct ATSyntax {
  static constexpr std::size_t kPrefixSize = 16;
  static constexpr std::size_t kTerminatorSize = 8;
  static constexpr std::size_t kLineEndSize = 8;
  static constexpr std::size_t kResultTextSize = 16;

  std::string prefix = "AT";        // put in front of a command that lacks it
  std::string terminator = "\r";    // put behind a command that lacks it
  std::string lineEnd = "\r\n";     // separates response lines
  std::string okText = "OK";
  std::string errorText = "ERROR";
  std::uint16_t resendCount = 3;    // sends of one command before giving up
  std::uint16_t readCount = 3;      // ReadRaw: reads while nothing has come; bounds ReadResponse's wait
  friend bool operator==(const ATSyntax&, const ATSyntax&) = default;
};

using ResponseListItem = atresponse::ResponseListItem;

class CATChannel {
 public:
  // Buffer size of Execute, ExecuteBinary and QueryLine.
  static constexpr std::uint32_t kResponseBufferSize = 1024;
  // The shortest read spent on an answer still owed that the phone began.
  static constexpr std::uint64_t kShortestDrainReadMs = 250;
  // String-table ids of MapErrorCode's channel rule.
  static constexpr int kTextCommandOk = 21002;      // "Command processed successfully"
  static constexpr int kTextCommandError = 21003;   // "Command processing error"
  static constexpr int kTextNoAnswer = 21001;       // "No answer or unknown error after a command"

  explicit CATChannel(IPortChannel* transport = nullptr);
  virtual ~CATChannel() = default;
  CATChannel(const CATChannel&) = delete;
  CATChannel& operator=(const CATChannel&) = delete;

  // --- the virtual operations, in slot order ------------------------------
  // 0: frames (with addSyntax) and writes the command; nonzero when written.
  virtual int Send(std::string_view command, bool addSyntax);
  // 1: reads a response into buffer (size includes the closing zero). With
  // waitFinal, until a final result; without, the first read that brings
  // data completes it. stripEcho removes an echoed command (the text up to
  // and including the first terminator, when the buffer starts with the
  // prefix). 1 when a response (or, without waitFinal, any data) was read.
  virtual int ReadResponse(char* buffer, std::uint32_t size, bool stripEcho, bool waitFinal);
  // 2: byte read (zero bytes kept) into buffer; repeats while nothing came,
  // at most readCount times; nonzero when a byte arrived, *count the bytes.
  virtual int ReadRaw(char* buffer, std::uint32_t size, std::uint32_t* count);
  // 3: the final result code of a whole response.
  virtual int CheckResult(std::string_view response);
  // 4: sends and reads until a final result, resending while none came.
  virtual int Execute(std::string_view command, bool addSyntax = true);
  // 5: as Execute, and the information lines replace buffer's content (in:
  // the read buffer of size bytes; out: zero-terminated lines closed by an
  // empty string, see atresponse::PackLines / Lines()). The result is the
  // final result code: 0, 1, 2 or (phone channel) (n << 16) + 2. After the
  // last attempt without a final result, 0 and the lines of that attempt.
  virtual int ExecuteCollect(std::string_view command, char* buffer, std::uint32_t size, bool addSyntax = true);
  // 6: the first line of the answer that holds the OK text (cut to size-1);
  // 1 when a line was returned, else 0.
  virtual int QueryLine(std::string_view command, char* out, std::uint32_t size, bool addSyntax = true);
  // 7: the transport's WriteBytes.
  virtual int WriteBytes(const void* bytes, std::uint32_t length);
  // 8: sets the transport's read time-out (ms, at most 65535); gives the
  // previous one.
  virtual std::uint32_t SetTimeout(std::uint32_t ms);
  // 9: modem form: upper case; digits, A-D, "!#$&*,@^" ("+" and ";" dropped);
  // "#31#" kept in front. Changes number; gives it back.
  virtual std::string& NormaliseNumber(std::string& number);
  // 10: string-table id of the text for a result code: low half 1 gives
  // 21002, 2 gives 21003, anything else (0 included) 21001.
  virtual int MapErrorCode(int code);

  // --- non-virtual operations ------------------------------------------
  void SetSyntax(const ATSyntax& syntax);
  [[nodiscard]] const ATSyntax& GetSyntax() const noexcept { return syntax_; }
  // The value of a query ("+CSQ" gives "15,99"): ExecuteCollect, and on 1
  // the first information line with its prefix (up to the first colon)
  // removed (StripValue). When ExecuteCollect got no final result at all,
  // QueryLine is tried (not for a command carrying a code). The result is
  // that of the step that answered: an ERROR or numbered error comes back
  // at once, without a resend, and out then holds no value.
  int QueryValue(std::string_view command, char* out, std::uint32_t size);
  // Up to `reads` reads (each starting again at the buffer's beginning,
  // no echo strip, no wait); the first nonzero result code, else 0.
  int ReadUntilResult(char* buffer, std::uint32_t size, int reads);
  // Commands holding zero bytes: framed as by Send, every byte 255 becomes
  // a zero byte, written with WriteBytes at full length.
  int ExecuteBinary(std::string_view command, bool addSyntax);
  int SendBinary(std::string_view command, bool addSyntax);

  // Case-insensitive helpers on the syntax block.
  [[nodiscard]] static std::size_t FindAfter(std::string_view text, std::string_view pattern) {
    return atresponse::FindAfter(text, pattern);
  }
  [[nodiscard]] int StartsWithPrefix(std::string_view text) const;
  [[nodiscard]] int EndsWithTerminator(std::string_view text) const;
  [[nodiscard]] int CountLineEnds(std::string_view text) const;
  // The line Send writes for a command.
  [[nodiscard]] std::string Frame(std::string_view command, bool addSyntax) const;

  // Pure text operations (ATResponse.h, ATDialNumber.h).
  static char* StripValue(char* text);  // in place, zero-terminated; gives text
  [[nodiscard]] static std::string StripValue(std::string_view text) { return atresponse::StripValue(text); }
  [[nodiscard]] static std::vector<ResponseListItem> ParseList(std::string_view text) {
    return atresponse::ParseList(text);
  }
  static char* Unquote(char* text);  // in place, zero-terminated; gives text
  [[nodiscard]] static std::string Unquote(std::string_view text) { return atresponse::Unquote(text); }
  [[nodiscard]] static int InternationalPrefix(std::string_view number, std::string* out);
  // The strings ExecuteCollect left in a buffer.
  [[nodiscard]] static std::vector<std::string> Lines(const char* buffer, std::uint32_t size) {
    return atresponse::UnpackLines(buffer, size);
  }

  // Result code helpers.
  [[nodiscard]] static constexpr bool IsOk(int code) noexcept { return code == 1; }
  [[nodiscard]] static constexpr bool IsError(int code) noexcept { return (code & 0xFFFF) == 2; }
  // n of (n << 16) + 2; 0 for every other code.
  [[nodiscard]] static constexpr int ErrorNumber(int code) noexcept { return IsError(code) ? static_cast<int>(static_cast<std::uint32_t>(code) >> 16) : 0; }

  [[nodiscard]] IPortChannel* transport() const noexcept { return transport_; }
  // Whether the phone sent nothing at all since the last command was
  // written: a phone that stopped answering, not one that refused.
  [[nodiscard]] bool LastCommandUnanswered() const noexcept { return !answered_; }
  // For classes built before their transport exists (a virtual base of the
  // model classes is made by the most derived class).
  void SetTransport(IPortChannel* transport) noexcept { transport_ = transport; }

 protected:
  // Writes a piece of a line typed by hand (a wake-up's characters one by
  // one, an escape sequence) as it is; a command line it ends is owed its
  // answer like one that Send wrote. Nonzero when written.
  int WriteTyped(std::string_view piece);
  // The texts CheckResult judges by; the phone channel adds its prefix.
  [[nodiscard]] virtual atresponse::ResultTexts ResultTexts() const;
  // Sends allowed for this command (1 for a command carrying a secret).
  [[nodiscard]] std::uint16_t SendsFor(std::string_view command) const;

 private:
  // Up to the allowed sends of `send`, each read with echo strip until a
  // final result; the first nonzero result code, else 0.
  int Exchange(std::string_view command, const std::function<int()>& send);
  // One read appended behind `used`; the bytes read, 0 on a failed or empty read.
  std::uint32_t ReadMore(char* buffer, std::uint32_t size, std::uint32_t used);
  void StripEcho(char* buffer) const;
  // A full buffer without a final result: keeps the answer's beginning (up
  // to *head, set on the first call, closed by a line end) and the last few
  // bytes behind it; gives the new length (`used` when the buffer is too
  // small for this).
  std::uint32_t KeepBoundedPrefix(char* buffer, std::uint32_t size, std::uint32_t used, std::uint32_t* head) const;
  [[nodiscard]] plat::AtLineTexts LineTexts() const;
  // Whether the user cancelled the operation that waits on the phone (the
  // calling thread's wait pump says stop).
  static bool UserCancelled();
  // Counts the final results among bytes read, for the answers owed.
  void NoteRead(const char* bytes, std::size_t count);
  // Reads the answers still owed on the transport and throws them away.
  void ReadAnswersDue();
  // Before a line is written: false when nothing may be written (the user
  // cancelled); the lines it ends and what stays typed.
  bool BeforeWrite(const std::string& line, std::vector<std::string>* ended, std::string* typed);

  IPortChannel* transport_;
  ATSyntax syntax_;
  std::string lastCommand_;  // as last written: whose answer the next read is
  bool answered_ = true;     // a byte came since lastCommand_ was written
  std::uint32_t readTimeoutMs_ = 3000;  // the last read time-out set (the serial channel's default before)
};

}  // namespace dravinsel
