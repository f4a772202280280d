#pragma once
// Splitting an AT command line into its commands, and reading their
// arguments (ITU-T V.250, 5.3 and 5.4).
//
// SplitCommandLine takes the text behind "AT" (without the terminating
// carriage return) and gives the commands in order:
//   basic commands   a letter, or '&', '\' or '%' and a letter, with an
//                    optional number: "E0V1&F" is E "0", V "1", &F "";
//   S registers      "S3=13" (set), "S3?" (read);
//   dial             D takes the rest of the line up to and including the
//                    first ';' (a voice call), "D+4912345;" is D "+4912345;";
//   extended         a name starting with '+', '*', '$', '_' or '^' up to
//                    '=', '?', ';' or the end: "+CMGF=0" (set, "0"),
//                    "+CSCS?" (read), "+CPBR=?" (test), "+CGMI" (action).
// Commands may follow each other directly or be separated by ';'. Names are
// upper-cased; everything inside double quotes is kept exactly (GSM texts
// may hold any byte, the zero byte too). Blanks outside quotes are dropped,
// as V.250 allows.
//
// ParseArguments reads the argument text of a set command: values separated
// by commas, each a quoted string, a bare token or empty ("1,,\"x\"" is 1,
// empty, "x"). Parenthesised lists stay one bare token.
//
// Failure modes: both give nullopt for text they cannot read: an unclosed
// quote, an extended command without a name, a basic command character that
// V.250 does not know. The caller answers ERROR.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nuvtest {

enum class AtForm { Action, Set, Read, Test };

struct AtCommand {
  std::string name;  // "E", "&F", "S3", "D", "+CMGF"
  AtForm form = AtForm::Action;
  std::string args;  // the number of a basic command, the text behind '=' of a set command

  friend bool operator==(const AtCommand&, const AtCommand&) = default;
};

struct AtArgument {
  bool present = false;  // false for an empty field ("1,,2")
  bool quoted = false;
  std::string text;  // without the quotes

  // The decimal value of a bare, present argument; nullopt otherwise.
  [[nodiscard]] std::optional<long> Number() const;
};

[[nodiscard]] std::optional<std::vector<AtCommand>> SplitCommandLine(std::string_view body);
[[nodiscard]] std::optional<std::vector<AtArgument>> ParseArguments(std::string_view args);

}  // namespace nuvtest
