#pragma once
// An exact AT dialogue to replay: the lines the host must send, in order,
// each with the chunks of its answer and their delays. Written as text:
//
//   # a comment; blank lines are ignored
//   < \r\nREADY\r\n        a chunk before the first line: sent on start
//   > ATE0                 a line the host sends (without its carriage return)
//   < ATE0\r\r\nOK\r\n      the answer, sent as soon as the line arrived
//   > AT+CPBR=1,2
//   < \r\n+CPBR: 1,"123",129,"Ann"
//   <+250 \r\n\r\nOK\r\n    a further chunk, 250 ms after the previous one
//   > 0011000B91...\x1A     a line ended by Ctrl-Z (a PDU after a prompt)
//
// In both directions the text behind "> " or "< " is taken to the end of
// the line, with the escapes \r, \n, \t, \\, \" and \xHH (so trailing blanks,
// zero bytes and Ctrl-Z can be written). A line the host ends with Ctrl-Z
// or ESC carries that byte at its end; one it ends with a carriage return
// does not.
//
// Failure modes: Parse() gives nullopt and a message naming the line for a
// line that starts with anything else, a chunk before a bad delay, a bad
// escape, or an empty file. Load() also fails for a file it cannot read.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nuvtest {

struct DialogueScript {
  struct Chunk {
    std::uint32_t delayMs = 0;
    std::string bytes;
  };
  struct Step {
    std::string expected;
    std::vector<Chunk> answer;
    int lineNumber = 0;  // in the script, for reports
  };

  std::vector<Chunk> greeting;
  std::vector<Step> steps;

  [[nodiscard]] static std::optional<DialogueScript> Parse(std::string_view text, std::string* error = nullptr);
  [[nodiscard]] static std::optional<DialogueScript> Load(const std::filesystem::path& file, std::string* error = nullptr);
};

// The escapes of the script format, for writing and for reports.
[[nodiscard]] std::optional<std::string> Unescape(std::string_view text);
[[nodiscard]] std::string Escape(std::string_view bytes);

}  // namespace nuvtest
