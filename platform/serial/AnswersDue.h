#pragma once
// The AT answers a port still owes: the command lines written on it whose
// final result has not been read yet. Both programs' AT channels keep one of
// these on each open port (not on a channel: several channels are built one
// after another on one port, and a late answer to what one wrote must not
// reach the next as its own). Before a channel writes another command it
// reads what is still owed and throws it away (DrainAnswersDue); a resend of
// the same line is answered by that late answer all the same, so it is not
// drained.
//
//   plat::AnswersDue& due = port.answersDue();
//   const auto ended = plat::EndedCommandLines(line, &typed, texts);
//   if (plat::MustDrainBefore(due, ended)) plat::DrainAnswersDue(due, texts, reads, readOnce);
//   write(line); plat::NoteWritten(due, ended, typed, now);
//   ... each read: due.Answered(plat::TakeEndingLines(held, texts), now)
//
// Threads: none; one exchange at a time on a port, as for the channels.
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace plat {

// The texts of an AT syntax that the bookkeeping reads lines by.
struct AtLineTexts {
  std::string_view prefix = "AT";
  std::string_view terminator = "\r";
  std::string_view lineEnd = "\r\n";
  std::string_view okText = "OK";
  std::string_view errorText = "ERROR";
};

// One entry per final result still to come, the tick (ms) its line was
// written at; the lines are all one (a channel reads what another line left
// before it writes). How long the device took over an answer (from its line,
// or from the answer before when it was busy with that) tells how long a
// late one may still be waited for.
struct AnswersDue {
  std::deque<std::uint64_t> sentAt;
  std::string line;           // the command line they are due to
  std::string typed;          // a line written in pieces, its terminator not yet
  std::string partial;        // a line read in part (its line end not yet come)
  std::uint64_t lastAnswerAt = 0;
  std::uint64_t slowestMs = 0;
  bool heard = false;         // a byte came back since the oldest line was written
  // Writes made on the port so far, whoever made them: what was learnt of
  // the phone is still true while no write came after it.
  std::uint64_t writes = 0;

  [[nodiscard]] std::uint32_t count() const noexcept { return static_cast<std::uint32_t>(sentAt.size()); }
  void Answered(std::uint32_t finals, std::uint64_t now);
  // At another speed, or after a reset, nothing owed can come readable.
  void Forget() noexcept {
    sentAt.clear();
    partial.clear();
  }
};

// Whether one answer line (line ends and blanks around it ignored) ends an
// answer: a final result ("OK", "ERROR", "+CME ERROR: 10", "ERROR: 3"), and
// with callResults also the results that end a dial ("CONNECT 9600",
// "NO CARRIER", "BUSY", ...).
[[nodiscard]] bool IsFinalAtLine(std::string_view line, const AtLineTexts& texts, bool callResults);
// The final result lines of a whole answer.
[[nodiscard]] std::uint32_t CountFinalAtLines(std::string_view text, const AtLineTexts& texts);
// Takes the complete lines off the front of held and counts those that end
// an answer (dial results included); an unfinished last line stays.
[[nodiscard]] std::uint32_t TakeEndingLines(std::string& held, const AtLineTexts& texts);
// The command lines a write ends (typed: the part of a line written before,
// without its terminator; it becomes what is left unended). A command framed
// anew, a message ended by Ctrl-Z or given up by Escape: what was typed
// before is no line any more; only a command line is answered.
[[nodiscard]] std::vector<std::string> EndedCommandLines(std::string_view written, std::string* typed,
                                                         const AtLineTexts& texts);
// Whether an answer owed to another line must be read away before these go.
[[nodiscard]] bool MustDrainBefore(const AnswersDue& due, const std::vector<std::string>& ended);
// Records the lines a write ended as owed an answer each.
void NoteWritten(AnswersDue& due, const std::vector<std::string>& ended, std::string typed, std::uint64_t now);
// Reads what is owed and throws it away. readOnce makes one read of the port
// and gives what it brought (empty: nothing within its time-out, or the read
// failed). An answer is waited for as long as its command's own reading
// could wait (`reads` reads), or twice as long as the device has taken over
// one answer on this port, whichever is longer: a device seen to be slow is
// given its time. A device that has sent nothing at all since the line went
// out (not even its echo) gets one read: it has not heard it. What has not
// come by then is given up. `stop`, when given and true, ends the reading at
// once (what is owed stays owed).
void DrainAnswersDue(AnswersDue& due, const AtLineTexts& texts, std::uint16_t reads,
                     const std::function<std::string()>& readOnce, const std::function<bool()>& stop = {});

}  // namespace plat
