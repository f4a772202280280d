#pragma once
// Guards for text that goes into an AT command line. Numbers and names come
// from contacts, imported files, the clipboard, received messages and the
// command line; none of it may end a command early or start another. In an
// AT line a CR ends the line, ';' ends a dial string or a command and starts
// the next, a double quote ends a string parameter, Ctrl-Z sends and ESC
// cancels a message entry. The builders here make such text harmless where
// it is inserted; the callers never paste outside text into a command
// themselves.
//
//   std::string cmd;
//   if (!atcommand::DialCommand(number, true, &cmd)) return 2;  // nothing to dial
//   channel.Execute(cmd, true);                                  // "D+4930123;"
//   channel.Execute("+CPBW=1,\"" + atcommand::QuoteText(name) + "\",129", true);
//
// Failure modes: the functions that can refuse return false (or an empty
// optional) and leave the output empty; nothing is ever half-built.
#include <optional>
#include <string>
#include <string_view>

namespace dravinsel::atcommand {

// A dial command: "D" + the number reduced to dial characters (phone form,
// ATDialNumber.h) + ";" for a voice call. Blanks, brackets, dashes and
// the like are dropped; a number holding ';', a double quote or a control
// byte (CR, LF, Ctrl-Z, ESC ...) is refused whole. False when refused or
// when nothing dialable is left.
[[nodiscard]] bool DialCommand(std::string_view number, bool voice, std::string* out);
// The number reduced to dial characters for a string parameter such as
// +CCFC's number: phone form; empty when refused (as DialCommand) or when
// nothing is left.
[[nodiscard]] std::string DialNumber(std::string_view number);

// Text for a quoted string parameter in a non-hex character set: '"'
// becomes '\'' (as a reading phone book repairs it), CR, LF, Ctrl-Z (0x1A),
// ESC (0x1B) and the other control bytes below 0x20 are dropped, so the
// text cannot close its string or end the line.
[[nodiscard]] std::string QuoteText(std::string_view text);
// True when the text would go into a quoted parameter unchanged.
[[nodiscard]] bool IsQuoteSafe(std::string_view text);
// Bytes as upper-case hexadecimal (the form of the UCS2 and HEX sets):
// whatever the bytes are, the result is only 0-9 and A-F.
[[nodiscard]] std::string HexText(std::string_view bytes);

// A SIM code (PIN, PUK, PIN2, PUK2) or a facility password: 4 to 8 digits.
[[nodiscard]] bool IsValidCode(std::string_view code);

// True for a command that carries a code or password (+CPIN=, +CPWD=, a
// +CLCK= with a password, +CPIN2=, and the same after any prefix or ';').
// Such a command is sent once only: a resend of a wrong code costs one of
// the SIM's few attempts.
[[nodiscard]] bool CarriesSecret(std::string_view command);

}  // namespace dravinsel::atcommand
