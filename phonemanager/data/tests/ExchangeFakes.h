/*
 * Replaces the windows and the data source of an import, so that it runs without user interface.
 * The host owns one review, one editor and one calendar dialog and hands out pointers to them,
 * valid as long as the host lives. Contacts passed to the review or the editor are moved into
 * public vectors, where a test can inspect them after the import. The editor and the dialog take
 * answers from a queue and accept once it is empty.
 */
#pragma once
// Stand-ins for the windows an import of pasted or dropped data goes
// through: the new-numbers review, the contact editor and the event and
// task dialog record what reached them and answer from a script; the host
// records the frame's calls. An offer is a plain ExchangeOffer.
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "phonemanager/data/calendar/CalendarItem.h"
#include "phonemanager/data/contacts/Contact.h"
#include "phonemanager/data/exchange/ExchangeImport.h"
#include "phonemanager/data/exchange/ImportDialogs.h"

namespace dravinsel::test {

class FakeNewNumbers : public IImportNewNumbers {
 public:
  // Drops both contacts and returns to the first side, but keeps swaps, shown and applied, so
  // these add up over several imports.
  void Reset() override {
    contact_.reset();
    mobile_.reset();
    inMobile_ = false;
  }
  CContact& GetContact() override {
    if (!contact_) contact_ = std::make_unique<CContact>();
    return *contact_;
  }
  CContact& GetMobileContact() override {
    // Created on first request and marked at that moment; later calls return the same contact
    // until it is detached or reset.
    if (!mobile_) {
      mobile_ = std::make_unique<CContact>();
      mobile_->SetStoredInVCardMemory(1);
    }
    return *mobile_;
  }
  void SwapContactStorage() override {
    inMobile_ = !inMobile_;
    ++swaps;
  }
  [[nodiscard]] bool IsStoredInMobile() const override { return inMobile_; }
  // Moves out the contact of the current side, which leaves that pointer null: the next getter
  // call starts a new contact. The result is null if none was requested on that side.
  std::unique_ptr<CContact> DetachContact() override {
    return inMobile_ ? std::move(mobile_) : std::move(contact_);
  }
  // Takes the contact out of the review, so an Apply straight after Show would record a null
  // pointer.
  int Show() override {
    shown.push_back(DetachContact());
    return 1;
  }
  void Apply() override { applied.push_back(DetachContact()); }

  std::vector<std::unique_ptr<CContact>> shown;
  std::vector<std::unique_ptr<CContact>> applied;
  int swaps = 0;

 private:
  std::unique_ptr<CContact> contact_;
  std::unique_ptr<CContact> mobile_;
  bool inMobile_ = false;
};

class FakeContactEditor : public IImportContactEditor {
 public:
  int SetContact(std::unique_ptr<CContact> contact, bool forceDialog, bool sequence) override {
    forced.push_back(forceDialog);
    (void)sequence;
    contacts.push_back(std::move(contact));
    // The contact is recorded before the answer is chosen, so refused ones are in contacts too.
    if (answers.empty()) return importanswer::kAccepted;
    const int answer = answers.front();
    answers.pop_front();
    return answer;
  }
  std::deque<int> answers;
  std::vector<bool> forced;
  std::vector<std::unique_ptr<CContact>> contacts;
};

class FakeCalendarDialog : public IImportCalendarDialog {
 public:
  // Only the summary is kept, and the item goes back unchanged, as if the user had edited nothing.
  int Edit(CCalendarItem& item, bool) override {
    shown.push_back(item.summary);
    if (answers.empty()) return importanswer::kAccepted;
    const int answer = answers.front();
    answers.pop_front();
    return answer;
  }
  std::deque<int> answers;
  std::vector<std::string> shown;
};

class FakeImportHost : public IImportHost {
 public:
  void BringMainWindowToFront() override { calls.push_back("front"); }
  void ShowNoNumberMessage() override { calls.push_back("154"); }
  void OpenNewMessage(std::string_view text) override { calls.push_back("message " + std::string(text)); }
  void RefreshAddressList() override { calls.push_back("refresh contacts"); }
  void RefreshCalendarList(int tab) override { calls.push_back("refresh " + std::to_string(tab)); }
  void BeginProgress(int title, int) override { calls.push_back("progress " + std::to_string(title)); }
  IImportContactEditor* ContactEditor() override { return &editor; }
  IImportNewNumbers* NewNumbers() override { return &review; }
  IImportCalendarDialog* CalendarDialog() override { return &calendar; }

  // Compares whole strings, so counting "refresh" does not find "refresh 1".
  [[nodiscard]] int Count(const std::string& call) const {
    int n = 0;
    for (const std::string& c : calls) n += c == call ? 1 : 0;
    return n;
  }

  std::vector<std::string> calls;
  FakeNewNumbers review;
  FakeContactEditor editor;
  FakeCalendarDialog calendar;
};

// An offer as plain values.
class ExchangeOffer : public IExchangeSource {
 public:
  [[nodiscard]] std::optional<std::string> VCardText() const override { return vCard; }
  [[nodiscard]] std::optional<std::string> VCalendarText() const override { return vCalendar; }
  [[nodiscard]] std::optional<std::string> Text() const override { return text; }
  [[nodiscard]] std::vector<std::filesystem::path> Files() const override { return files; }
  [[nodiscard]] int MailItemCount() const override { return static_cast<int>(mail.size()); }
  // Returns a new copy on each call, so the same index can be read repeatedly. An index out of
  // range, negative ones included after the cast, makes at() throw.
  [[nodiscard]] std::unique_ptr<plat::mapi::MailMessage> MailItem(int index) const override {
    return std::make_unique<plat::mapi::MailMessage>(mail.at(static_cast<std::size_t>(index)));
  }
  std::optional<std::string> vCard, vCalendar, text;
  std::vector<std::filesystem::path> files;
  std::vector<plat::mapi::MailMessage> mail;
};

}  // namespace dravinsel::test
