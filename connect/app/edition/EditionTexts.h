#pragma once
// The edition text table: the names that differ between editions of the
// suite (product names, tool names, guide titles, web address, maker), and
// the substitution that puts them into the texts the user sees.
//
// Texts never hold those names; they hold tokens, "%$" followed by a token
// name ("%$PRODUIT_SYNCHRONISATION", "%$DIAGNOSTIC"), and every text passes
// through Substitute (or LoadString, SubstituteMenu) before it is shown.
// The table has 19 slots: 0 to 13 from the program's string table (ids per
// program, see EditionStrings.h), 14 to 18 the fixed network words
// "EDGE/GPRS", "UMTS/EDGE/GPRS", "UMTS", "GSM", "CDMA".
//
// Substitution replaces the tokens slot by slot, in slot order; each pass
// replaces every occurrence left to right and does not look again at the
// text it put in for its own token, so a slot text that holds a token of a
// later slot has that token replaced by the later pass, one of an earlier
// slot keeps it. Matching is exact and case-sensitive; a "%$" followed by a
// name that is not in the table stays as it is.
//
// Limits (as the texts were written for): a slot holds at most 1023 bytes;
// the input of a substitution is cut to 7999 bytes and the result of each
// pass to 4095; SubstituteString and LoadString give at most 1023 bytes.
// Cuts never split a UTF-8 character.
//
// Failure modes: a missing string gives an empty slot (its tokens vanish);
// GetText answers nothing above slot 18; nothing throws but std::bad_alloc.
// The table is immutable after construction and may be used from any thread.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "connect/app/edition/EditionMenu.h"
#include "connect/app/edition/EditionStrings.h"

namespace nuvedition {

class CEditionTexts {
 public:
  static constexpr std::size_t kSlotCount = 19;
  static constexpr std::size_t kMaxText = 1023;
  static constexpr std::size_t kMaxInput = 7999;
  static constexpr std::size_t kMaxPassOutput = 4095;
  static constexpr std::string_view kTokenPrefix = "%$";

  // Loads slots 0 to 13 through `loader` with the ids of `ids`.
  CEditionTexts(const EditionStringIds& ids, StringLoader loader);

  // The token name of a slot ("GROUPE" for 0 ... "CDMA_X" for 18).
  [[nodiscard]] static std::optional<std::string_view> TokenName(std::size_t slot);

  // The slot's text; nothing for a slot above 18.
  [[nodiscard]] std::optional<std::string_view> GetText(std::size_t slot) const;

  // The text with its tokens replaced.
  [[nodiscard]] std::string Substitute(std::string_view text) const;
  // The same into a caller's buffer of `capacity` bytes, cut to
  // capacity - 1 and terminated; returns the length written (0 and nothing
  // written for a capacity of 0).
  std::size_t Substitute(std::string_view text, char* out, std::size_t capacity) const;

  // Substitute, at most 1023 bytes; the given text itself when the result
  // is empty.
  [[nodiscard]] std::string SubstituteString(std::string_view text) const;

  // The program's string `id` with its tokens replaced (at most 1023 bytes);
  // the loaded text when the result is empty; empty for an unknown id.
  [[nodiscard]] std::string LoadString(std::uint32_t id) const;

  // Replaces the tokens in every text item of the menu and of its sub-menus;
  // the sub-menus' own titles, separators and owner-drawn items are left
  // alone. Items keep their command ids and states (see EditionMenu).
  void SubstituteMenu(EditionMenu& menu) const;

 private:
  [[nodiscard]] std::string ReplacePass(const std::string& work, std::size_t slot) const;

  StringLoader loader_;
  std::array<std::string, kSlotCount> slots_;
};

// The process-wide table. The first call creates it from the given ids and
// loader, later calls ignore their arguments (each program makes the first
// call at start-up with its own string table). The form without arguments
// creates it, when no call came first, from the connection manager's ids and
// this build's edition names (EditionDefaultString).
[[nodiscard]] const CEditionTexts& GetEditionTexts(const EditionStringIds& ids, StringLoader loader);
[[nodiscard]] const CEditionTexts& GetEditionTexts();
// Deletes the process-wide table (program exit); references handed out
// before are invalid afterwards. The next GetEditionTexts creates it anew.
void FreeEditionTexts();

// `text` cut to at most `limit` bytes, never in the middle of a character
// of the ANSI page.
[[nodiscard]] std::string_view CutText(std::string_view text, std::size_t limit);

}  // namespace nuvedition
