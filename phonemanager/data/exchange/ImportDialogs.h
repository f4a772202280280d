#pragma once
// What an import of pasted or dropped data needs of the windows around it,
// as small interfaces: the contact editor's entry for contacts arriving
// from outside, the new-numbers review, the event and task dialog, and the
// frame (bringing the main window forward, pumping messages, the progress
// window, the message "One or more users do not contain a phone number",
// a new message for dropped text, the lists to refresh). The user
// interface implements them over its dialogs; tests use fakes.
#include <memory>
#include <string_view>

namespace dravinsel {

class CContact;
class CCalendarItem;

// The answers of the editors in an import sequence.
namespace importanswer {
inline constexpr int kAccepted = 0;
inline constexpr int kCancelled = 1;
inline constexpr int kAcceptAll = 2;   // accepted, and the following ones without asking
inline constexpr int kCancelAll = 3;   // cancelled, and the following ones skipped
}  // namespace importanswer

// The contact editor (dialog 164) for a contact arriving from outside: it
// owns the contact (an accepted one joins the document, a cancelled one is
// deleted) and shows itself only when `forceDialog` is set or the contact
// holds nothing to recognise it by.
class IImportContactEditor {
 public:
  virtual ~IImportContactEditor() = default;
  virtual int SetContact(std::unique_ptr<CContact> contact, bool forceDialog, bool sequence) = 0;
};

// The new-numbers review (dialog 170): the contact the incoming numbers
// gather in (kept on the computer), its copy for the phone's contact memory
// (marked as stored there), and the switch between the two.
class IImportNewNumbers {
 public:
  virtual ~IImportNewNumbers() = default;
  // A fresh review for the next object.
  virtual void Reset() = 0;
  virtual CContact& GetContact() = 0;
  virtual CContact& GetMobileContact() = 0;
  virtual void SwapContactStorage() = 0;
  [[nodiscard]] virtual bool IsStoredInMobile() const = 0;
  [[nodiscard]] virtual std::unique_ptr<CContact> DetachContact() = 0;
  // The review shown; OK commits it.
  virtual int Show() = 0;
  // The review committed without showing it.
  virtual void Apply() = 0;
};

// The event and task dialog for an item arriving from outside; the item
// stays the caller's.
class IImportCalendarDialog {
 public:
  virtual ~IImportCalendarDialog() = default;
  virtual int Edit(CCalendarItem& item, bool sequence) = 0;
};

class IImportHost {
 public:
  virtual ~IImportHost() = default;
  virtual void BringMainWindowToFront() {}
  // Handles waiting window messages between items.
  virtual void PumpMessages() {}
  // The progress window of a run (17016 "Importing contacts...", 17017
  // "Importing calendars..."); Step answers false once the user cancelled.
  virtual void BeginProgress(int titleId, int steps) { (void)titleId, (void)steps; }
  [[nodiscard]] virtual bool StepProgress() { return true; }
  virtual void EndProgress() {}
  // Message 154 ("One or more users do not contain a phone number ...").
  virtual void ShowNoNumberMessage() {}
  // The sent-messages list opens a new message with the text.
  virtual void OpenNewMessage(std::string_view text) { (void)text; }
  // The address list's saved selection marks (cleared before an import,
  // restored after one that imported something) and its refresh.
  virtual void ClearSavedSelection() {}
  virtual void RestoreSavedSelection() {}
  virtual void RefreshAddressList() {}
  // The event (3) or task (4) list.
  virtual void RefreshCalendarList(int tab) { (void)tab; }

  [[nodiscard]] virtual IImportContactEditor* ContactEditor() = 0;
  [[nodiscard]] virtual IImportNewNumbers* NewNumbers() = 0;
  [[nodiscard]] virtual IImportCalendarDialog* CalendarDialog() = 0;
};

}  // namespace dravinsel
