#pragma once
// The address book's list on a real document for the command tests: the
// sample book, a list in its view, the phone's memories and contact memory
// as the test wants them, selection by entry and lookups by name, and the
// UI driver that answers the questions.
#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "phonemanager/data/contacts/PhonebookLimits.h"
#include "phonemanager/data/tests/DocumentFakes.h"
#include "phonemanager/shell/settings/AppProfile.h"
#include "phonemanager/ui/lists/AddressList.h"
#include "phonemanager/ui/tests/AddressBookSample.h"
#include "phonemanager/ui/tests/ListTestSupport.h"
#include "platform/ui/CmdUI.h"
#include "platform/ui/MessagePump.h"
#include "testing/DataRootFixture.h"
#include "testing/uidriver/UiDriver.h"

namespace dravinsel::uitest {

class CommandsVCardPhone : public IContactDevice {
 public:
  [[nodiscard]] bool IsVCardEnabled() const override { return true; }
  bool GetVCardCapabilities(VCardCapabilities&) const override { return false; }
};

// What the state of one command came out as.
class CommandStateUI : public plat::ui::CmdUI {
 public:
  explicit CommandStateUI(unsigned id) : plat::ui::CmdUI(id, nullptr, 0) {}
  void Enable(bool on) override {
    plat::ui::CmdUI::Enable(on);
    enabled = on;
  }
  void SetCheck(int check) override { checked = check; }
  bool enabled = true;
  int checked = -1;
};

class AddressCommandsTest : public nuvtest::DataRootFixture {
 protected:
  void SetUp() override {
    DataRootFixture::SetUp();
    (void)plat::ui::EnsureQtApplication();
    ResetPhonebookLimits();
    document = std::make_unique<CGSMSyncDoc>(&sync);
    book = std::make_unique<AddressBookSample>(document.get());
    host = std::make_unique<ListHostView>(document.get());
  }
  void TearDown() override {
    list.reset();
    host.reset();
    book.reset();
    document.reset();
    ResetPhonebookLimits();
    DataRootFixture::TearDown();
  }
  // The SIM and phone memories of the phone, positions 1 to size.
  void Memories(int sim, int phone) {
    for (const auto& [memory, size] : {std::pair{storage::kSim, sim}, std::pair{storage::kPhone, phone}}) {
      CMemorySlots* map = document->GetPhonebookMap(memory);
      ASSERT_TRUE(map->Init(size, false, 1));
      map->SetRange(1, size);
    }
  }
  // A phone with a contact memory of `contacts` places and at most
  // `sameType` numbers of one type per contact.
  void VCardPhone(int contacts, int sameType) {
    sync.device = &vCardPhone;
    sync.caps.vCardEnabled = true;
    CContactMemoryRules::Limits limits;
    limits.sim = 1;
    limits.phone = 1;
    limits.vCard = 5;
    limits.type = sameType;
    document->GetContactMemoryRules().Configure(document->GetPhonebookMap(storage::kSim),
                                                document->GetPhonebookMap(storage::kPhone),
                                                &document->GetVCardNumberMap(), contacts, false, limits);
    document->UpdateContactMemoryStatus();
  }
  CAddressList& MakeList(int mode = viewmode::kClassic, AddressListServices services = {}) {
    list = std::make_unique<CAddressList>();
    EXPECT_TRUE(list->Create(*host, 0));
    list->MoveWindow(0, 0, host->Widget().width(), host->Widget().height());
    host->Widget().show();
    list->SetServices(std::move(services));
    list->SetViewMode(mode);
    plat::ui::PumpWaitingMessages();
    return *list;
  }
  // Selects the rows of the entries (the first gets the focus).
  void Select(std::initializer_list<const CContactNumber*> entries) {
    list->ClearStateOfSelected(plat::ui::LVIS_SELECTED | plat::ui::LVIS_FOCUSED);
    bool first = true;
    for (const CContactNumber* e : entries) {
      const int row = list->FindRow(e);
      ASSERT_GE(row, 0) << book->Label(e) << " has no row";
      (void)list->SetItemState(row, plat::ui::LVIS_SELECTED | (first ? plat::ui::LVIS_FOCUSED : 0u), plat::ui::LVIS_SELECTED | plat::ui::LVIS_FOCUSED);
      first = false;
    }
  }
  // Where the number of that name is kept, "storage:position" ("-" when
  // the document holds no such number).
  [[nodiscard]] std::string Where(const char* name) const {
    const CContactNumber* e = document->FindEntryByName(name);
    return e == nullptr ? "-" : std::to_string(e->GetStorage()) + ":" + std::to_string(e->GetPosition());
  }
  [[nodiscard]] std::vector<std::string> BoxTexts() const {
    std::vector<std::string> out;
    for (const auto& box : ui.MessageBoxes()) out.push_back(box.text);
    return out;
  }
  [[nodiscard]] const CContact* ContactNamed(std::string_view fullName) const {
    for (const auto& c : document->contacts()) {
      if (c->GetFullName() == fullName) return c.get();
    }
    return nullptr;
  }

  test::FakeDocumentSync sync;
  CommandsVCardPhone vCardPhone;
  CAppProfile profile;
  std::unique_ptr<CGSMSyncDoc> document;
  std::unique_ptr<AddressBookSample> book;
  std::unique_ptr<ListHostView> host;
  std::unique_ptr<CAddressList> list;
  nuvtest::UiDriver ui;
};

}  // namespace dravinsel::uitest
