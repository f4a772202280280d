#pragma once
// CUISubject: an object whose state the connection manager's windows follow
// (the connection controller) tells every observer in the application's
// list (DeviceLayerServices) that its state changed; CUIObserver is what
// those windows implement. And the size rule of the owner-drawn items of
// the icon menus (CIconMenu).
//
//   class CController : public CUISubject { int GetState() override { return state_; } };
//   controller.AddObserver(&window);           // the application's list
//   controller.NotifyObservers();              // window.OnUIStateChanged(&controller)
//
// Threads: the user-interface thread alone adds and notifies; no lock.
#include <cstdint>

namespace nuvgprs {

class CUISubject;

class CUIObserver {
 public:
  virtual ~CUIObserver() = default;
  virtual void OnUIStateChanged(CUISubject* /*subject*/) {}
};

class CUISubject {
 public:
  virtual ~CUISubject() = default;
  // Appends to the application's list, without a duplicate check.
  virtual void AddObserver(CUIObserver* observer);
  // Takes one argument and does nothing in this class.
  virtual void OnUIEvent(std::uint32_t /*argument*/) {}
  // Every observer of the list, first added first.
  virtual void NotifyObservers();
  // -1 here; a derived subject gives its current state.
  [[nodiscard]] virtual int GetState() { return -1; }
};

// The icon menus' measure of an owner-drawn item: the record's own width
// and height (no minimum), or 100 x 16 for an item without a record.
struct IconMenuItemSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  friend bool operator==(const IconMenuItemSize&, const IconMenuItemSize&) = default;
};
// The part of an icon menu's item record that the measure reads.
struct IconMenuItemRecord {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};
inline constexpr IconMenuItemSize kIconMenuItemWithoutRecord{100, 16};
[[nodiscard]] IconMenuItemSize MeasureIconMenuItem(const IconMenuItemRecord* record);

}  // namespace nuvgprs
