// A second instance of the phone manager's exchange for the clipboard
// tests under a real X server: it copies contacts or events the way the
// lists do and keeps offering them until the clipboard changes hands (or
// it is told to stop), or it pastes what the clipboard holds into a
// document of its own and prints what came in.
//
//   exchange_clipboard_peer copy-contacts <last name> <number>
//   exchange_clipboard_peer copy-events <summary>
//   exchange_clipboard_peer paste <tab>
//
// A copy prints "ready" once the clipboard is its own; a paste prints
// "can-paste 0|1", then "contact <last name> <number>..." per contact and
// "item <kind> <summary>" per event or task.
#include <QApplication>
#include <QClipboard>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>

#include "phonemanager/data/calendar/CalendarItem.h"
#include "phonemanager/data/contacts/Contact.h"
#include "phonemanager/data/contacts/ContactNumber.h"
#include "phonemanager/data/document/GSMSyncDoc.h"
#include "phonemanager/data/exchangeui/ExchangeClipboard.h"
#include "phonemanager/data/exchangeui/MainDropTarget.h"

namespace {

using namespace dravinsel;

class PeerNewNumbers : public IImportNewNumbers {
 public:
  void Reset() override { contact_ = std::make_unique<CContact>(); mobile_ = std::make_unique<CContact>(); }
  CContact& GetContact() override { return *contact_; }
  CContact& GetMobileContact() override { return *mobile_; }
  void SwapContactStorage() override {}
  [[nodiscard]] bool IsStoredInMobile() const override { return false; }
  std::unique_ptr<CContact> DetachContact() override { return std::move(contact_); }
  int Show() override { Apply(); return 1; }
  void Apply() override {
    std::cout << "contact " << contact_->GetLastName();
    for (int i = 0; i < contact_->GetNumberCount(); ++i) {
      if (!contact_->GetNumber(i).IsPlaceholder()) std::cout << " " << contact_->GetNumber(i).GetNumber();
    }
    std::cout << "\n";
  }

 private:
  std::unique_ptr<CContact> contact_ = std::make_unique<CContact>();
  std::unique_ptr<CContact> mobile_ = std::make_unique<CContact>();
};

class PeerHost : public IImportHost {
 public:
  IImportContactEditor* ContactEditor() override { return nullptr; }
  IImportNewNumbers* NewNumbers() override { return &review; }
  IImportCalendarDialog* CalendarDialog() override { return nullptr; }
  PeerNewNumbers review;
};

class PeerFrame : public IMainDropFrame {
 public:
  PeerFrame(CGSMSyncDoc& document, int tab) : document_(document), tab_(tab) {}
  CGSMSyncDoc* ActiveDocument() override { return &document_; }
  [[nodiscard]] int CurrentTab() const override { return tab_; }
  [[nodiscard]] bool IsBusy() const override { return false; }
  CContact* ContactAt(plat::ui::Point) override { return nullptr; }
  plat::ui::DropEffect DropEntriesOnContact(const std::vector<CContactNumber*>&, CContact&) override {
    return plat::ui::DROPEFFECT_NONE;
  }
  [[nodiscard]] ImportSettings Settings() const override { return {}; }
  IImportHost& Host() override { return host_; }

 private:
  CGSMSyncDoc& document_;
  int tab_;
  PeerHost host_;
};

// Offers the clipboard until another program takes it, or 60 s at most.
int ServeClipboard(QApplication& app) {
  std::cout << "ready" << std::endl;
  QObject::connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, &app, [&app] {
    if (!QGuiApplication::clipboard()->ownsClipboard()) app.quit();
  });
  QTimer::singleShot(60000, &app, [&app] { app.quit(); });
  return app.exec();
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc < 3) return 2;
  const std::string command = argv[1];
  CGSMSyncDoc document;
  document.SetClipboardWriter(SystemClipboardWriter());
  if (command == "copy-contacts" && argc >= 4) {
    CContact& contact = document.AddUser(std::make_unique<CContact>(argv[2], "Peer"));
    CContactNumber& entry = contact.AddNumber(argv[2], argv[3], 0, -1, 1);
    entry.SetSelected(true);
    if (!CopyContactsToClipboard(document.GetDropDataKeeper(), {&entry})) return 1;
    return ServeClipboard(app);
  }
  if (command == "copy-events") {
    CCalendarItem item(CCalendarItem::kEvent);
    item.summary = argv[2];
    if (!CopyCalendarToClipboard(document.GetDropDataKeeper(), {&item}, false)) return 1;
    return ServeClipboard(app);
  }
  if (command == "paste") {
    PeerFrame frame(document, std::atoi(argv[2]));
    CMainDropTarget target(frame, nullptr);
    std::cout << "can-paste " << (target.CanPaste() ? 1 : 0) << "\n";
    (void)target.Paste();
    for (const auto& item : document.calendar()) {
      std::cout << "item " << item->kind << " " << item->summary << "\n";
    }
    std::cout.flush();
    return 0;
  }
  return 2;
}
