#pragma once
// What the document tells its lists, its tab view, the status bar and the
// phone panel when its data or its current tab changed. The tab view
// implements it; without one (tests, start-up) nothing is told. Which
// refresh a list does is its own business. Every operation but Refresh
// does nothing by default, so a view takes only what it shows.
#include <optional>

namespace dravinsel {

class CCalendarItem;
class CContactNumber;
class CMessageRecord;

enum class DocumentPart { Contacts, Messages, Calls, Calendar };

// The used places and the capacity of one memory as a counter shows them;
// -1 where it is not known (a memory without bounds has capacity -1).
struct MemoryCounter {
  int used = -1;
  int capacity = -1;
  friend bool operator==(const MemoryCounter&, const MemoryCounter&) = default;
};

class IDocumentViews {
 public:
  virtual ~IDocumentViews() = default;
  virtual void Refresh(DocumentPart part) = 0;

  // The tab view shows the document's current tab.
  virtual void ShowCurrentTab() {}
  // The tab view destroys its lists (the program is closing).
  virtual void DestroyLists() {}

  // The address list: one entry inserted into it, its view mode (the
  // document's vCard view value), its grouping as users (true) or flat
  // numbers, and the address panel beside it.
  virtual void InsertAddressEntry(const CContactNumber& entry) {}
  virtual void SetAddressViewMode(int vCardView) {}
  virtual void SetAddressGrouping(bool users) {}
  [[nodiscard]] virtual bool IsAddressPanelShown() const { return false; }
  virtual void ShowAddressPanel(bool show) {}

  // Counters. `onStatusBar`: the status bar shows them too (its tab is
  // current); the phone panel always takes them.
  virtual void ShowContactCounters(MemoryCounter sim, MemoryCounter phone, MemoryCounter vCard) {}
  virtual void ShowMessageCounters(MemoryCounter sim, MemoryCounter phone, bool onStatusBar) {}
  // The calls of the shown call tab's direction: those of state 0, those
  // of state 1, all of them.
  virtual void ShowCallCounters(int stateZero, int stateOne, int total) {}
  // Items kept in the phone's memory and items kept only on the computer.
  virtual void ShowEventCounters(MemoryCounter phone, int computerOnly) {}
  virtual void ShowTaskCounters(MemoryCounter phone, int computerOnly) {}

  // The selection state the item's list shows; none when the list does not
  // exist or does not hold the item (its selected flag then stays).
  [[nodiscard]] virtual std::optional<bool> IsSelectedInList(const CContactNumber& entry) const { return {}; }
  [[nodiscard]] virtual std::optional<bool> IsSelectedInList(const CMessageRecord& message) const { return {}; }
  [[nodiscard]] virtual std::optional<bool> IsSelectedInList(const CCalendarItem& item) const { return {}; }

  // Selects the entry's row in the address book's list, the other rows
  // deselected, without scrolling (the document asks only while the address
  // book is the current tab).
  virtual void SelectInAddressList(const CContactNumber& entry) { (void)entry; }
};

}  // namespace dravinsel
