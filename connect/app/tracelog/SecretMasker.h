#pragma once
// Keeps SIM codes and passwords out of the trace log.
//
// The AT commands that carry a code are "+CPIN" (PIN, PUK and new PIN, also
// "+CPIN2"), "+CPWD" (old and new password) and "+CLCK" (facility lock with
// its password). Wherever one of them stands followed by "=" (AT commands are
// not case-sensitive; digits and blanks may come between the name and the
// "="), everything behind the "=" up to the end of that command line (CR or
// LF) is the code's part and must not be shown. A trace shows what comes
// before it and then "***", and nothing after it.
//
// Both directions need it: a phone with echo on sends the command line back,
// code included. And a port reads in chunks, so a command line may be split
// over two dumps ("AT+CP" then "IN=1234\r"); a SecretMasker therefore follows
// one direction of one stream from dump to dump: it remembers the last few
// bytes of a dump that could begin a command, and whether a dump ended inside
// a code, in which case the next dump is hidden up to its first line end.
//
// FindSecret looks at one text on its own (a trace line's text). Both are
// pure computations; a SecretMasker is not thread-safe (its user locks).
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace nuvgprs::tracelog {

class SecretMasker {
 public:
  // The next chunk of the stream: the offset in `chunk` where the hidden part
  // begins (0: all of it), or nothing when all of it may be shown.
  [[nodiscard]] std::optional<std::size_t> Scan(std::string_view chunk);

  // Whether the last chunk ended inside a code.
  [[nodiscard]] bool insideCode() const noexcept { return insideCode_; }

 private:
  std::optional<std::size_t> MatchAcrossBoundary(std::string_view chunk) const;
  void KeepTail(std::string_view chunk);

  bool insideCode_ = false;
  std::string tail_;  // the end of the last chunk, while not inside a code
};

// The offset behind the "=" of the first command in `text` that carries a
// code, or nothing.
[[nodiscard]] std::optional<std::size_t> FindSecret(std::string_view text);

// `text` cut behind that "=" and followed by "***"; nothing when it holds no
// code.
[[nodiscard]] std::optional<std::string> MaskSecrets(std::string_view text);

}  // namespace nuvgprs::tracelog
