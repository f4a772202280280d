#pragma once
// The insertion fields a message text may carry ("[Recipient]", "[Time]" ...)
// and the widest value each can take, so that a text can be measured before
// it is expanded for a recipient. The synchronisation manager owns one table
// and fills it at every connection: the recipient and number widths come
// from the phone's memories, the contact widths from the document.
//
// Names are compared exactly (case-sensitive). A width is in characters;
// -1 means unknown (no connection yet).
//
// Failure modes: none; an unknown or empty name has width -1 and is not a
// field.
#include <array>
#include <string>
#include <string_view>

namespace dravinsel {

class CInsertionFieldTable {
 public:
  static constexpr int kFieldCount = 10;
  // Fixed width of the long date form until the caller measures the locale's
  // longest one: many locales write more than 15 characters.
  static constexpr int kDefaultLongDateWidth = 15;

  struct Entry {
    std::string name;
    int stringId = 0;
    int width = -1;
  };

  // What the widths are made of; -1 for a memory limit that is unknown.
  struct Limits {
    int longDateWidth = kDefaultLongDateWidth;
    int simNameLength = -1;
    int phoneNameLength = -1;
    int simNumberLength = -1;
    int phoneNumberLength = -1;
    // Longest texts among the document's non-deleted contacts; all 0 when the
    // document does not group numbers into contacts.
    int firstName = 0;
    int lastName = 0;
    int company = 0;
    int address = 0;
    int email = 0;
  };

  // The table before any connection: fixed date and time widths, -1 for the
  // memory widths, 0 for the contact widths.
  CInsertionFieldTable();

  void LoadInsertionFields(const Limits& limits);

  [[nodiscard]] int GetInsertionFieldWidth(std::string_view name) const;
  [[nodiscard]] bool IsInsertionField(std::string_view name) const;
  [[nodiscard]] const std::array<Entry, kFieldCount>& entries() const { return entries_; }

 private:
  [[nodiscard]] const Entry* Find(std::string_view name) const;

  std::array<Entry, kFieldCount> entries_;
};

}  // namespace dravinsel
