/*
 * Finds the offset from which text must be hidden, even when the text arrives in pieces. Scan
 * first settles what the previous chunk left open, either an unfinished code or a command split
 * across the boundary, then walks the chunk and stores state for the next call. FindSecret and
 * MaskSecrets use a fresh masker, so nothing carries over between their calls.
 */
#include "connect/app/tracelog/SecretMasker.h"

#include <array>

namespace nuvgprs::tracelog {

namespace {

constexpr std::array<std::string_view, 3> kCodeCommands{"CPIN", "CPWD", "CLCK"};
// How far a command may reach from its "+" to its "=": the name, a digit or
// two ("+CPIN2") and a few blanks. The tail kept between chunks is that long.
constexpr std::size_t kMaxDigits = 2;
constexpr std::size_t kMaxBlanks = 4;
// Comes to 12 characters. A command name of another length would also need the fixed 4s here and
// in CommandAt changed.
constexpr std::size_t kMaxCommandSpan = 1 + 4 + kMaxDigits + kMaxBlanks + 1;

char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool IsLineEnd(char c) { return c == '\r' || c == '\n'; }

// The index of the "=" of a code-carrying command whose "+" is at `at`.
std::optional<std::size_t> CommandAt(std::string_view text, std::size_t at) {
  if (at >= text.size() || text[at] != '+') return std::nullopt;
  std::size_t i = at + 1;
  // i is at most text.size() here, so the subtraction can't wrap, and the loop below may read four
  // characters unchecked.
  if (text.size() - i < 4) return std::nullopt;
  bool named = false;
  for (const std::string_view name : kCodeCommands) {
    bool same = true;
    for (std::size_t k = 0; k < name.size(); ++k) same = same && Upper(text[i + k]) == name[k];
    named = named || same;
  }
  if (!named) return std::nullopt;
  i += 4;
  for (std::size_t n = 0; n < kMaxDigits && i < text.size() && text[i] >= '0' && text[i] <= '9'; ++n) ++i;
  for (std::size_t n = 0; n < kMaxBlanks && i < text.size() && text[i] == ' '; ++n) ++i;
  if (i < text.size() && text[i] == '=') return i;
  return std::nullopt;
}

}  // namespace

// With the tail "AT+CP" and the chunk "IN=1234\r", the "=" stands at 7 in the window, so the
// result is 7 + 1 - 5 = 3, an offset in the chunk.
std::optional<std::size_t> SecretMasker::MatchAcrossBoundary(std::string_view chunk) const {
  if (tail_.empty()) return std::nullopt;
  std::string window = tail_;
  window.append(chunk.substr(0, kMaxCommandSpan));
  for (std::size_t at = 0; at < tail_.size(); ++at) {
    const auto equals = CommandAt(window, at);
    // A command whose "=" was already in the last chunk was dealt with there.
    if (equals && *equals >= tail_.size()) return *equals + 1 - tail_.size();
  }
  return std::nullopt;
}

void SecretMasker::KeepTail(std::string_view chunk) {
  if (insideCode_) {
    tail_.clear();
    return;
  }
  if (chunk.size() >= kMaxCommandSpan) {
    tail_.assign(chunk.substr(chunk.size() - kMaxCommandSpan));
    return;
  }
  // Short chunks add up here, so a command that arrives byte by byte is still found.
  tail_.append(chunk);
  if (tail_.size() > kMaxCommandSpan) tail_.erase(0, tail_.size() - kMaxCommandSpan);
}

std::optional<std::size_t> SecretMasker::Scan(std::string_view chunk) {
  std::optional<std::size_t> hidden;
  std::size_t i = 0;
  if (insideCode_) {
    hidden = 0;
  } else if (const auto start = MatchAcrossBoundary(chunk)) {
    hidden = *start;
    insideCode_ = true;
    i = *start;
  }
  while (i < chunk.size()) {
    if (insideCode_) {
      if (IsLineEnd(chunk[i])) insideCode_ = false;
      ++i;
      continue;
    }
    if (const auto equals = CommandAt(chunk, i)) {
      // Only the first offset counts, but the walk goes on, since insideCode_ must be right at the
      // chunk's end.
      if (!hidden) hidden = *equals + 1;
      insideCode_ = true;
      i = *equals + 1;
      continue;
    }
    ++i;
  }
  KeepTail(chunk);
  return hidden;
}

std::optional<std::size_t> FindSecret(std::string_view text) {
  SecretMasker masker;
  return masker.Scan(text);
}

std::optional<std::string> MaskSecrets(std::string_view text) {
  const auto hidden = FindSecret(text);
  if (!hidden) return std::nullopt;
  std::string out(text.substr(0, *hidden));
  out += "***";
  return out;
}

}  // namespace nuvgprs::tracelog
