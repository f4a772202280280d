#pragma once
// A small address book for the list tests: three numbers nobody owns (SIM,
// phone memory, computer), a computer contact with a SIM and a computer
// number, a contact of the phone's contact memory with two numbers there,
// and a contact without numbers. Each entry has a short label, so that an
// expected order reads as a line of labels.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "phonemanager/data/contacts/Contact.h"
#include "phonemanager/data/contacts/ContactNumber.h"
#include "phonemanager/data/document/GSMSyncDoc.h"

namespace dravinsel::uitest {

struct AddressBookSample {
  std::vector<std::unique_ptr<CContact>> contacts;  // the unnamed group first
  std::map<const CContactNumber*, std::string> labels;
  CContactNumber* u1 = nullptr;  // unassigned, SIM 3 "zed"
  CContactNumber* u2 = nullptr;  // unassigned, phone memory 1 "Alpha"
  CContactNumber* u3 = nullptr;  // unassigned, computer "mia"
  CContactNumber* d1 = nullptr;  // Dupont Jean, SIM 1
  CContactNumber* d2 = nullptr;  // Dupont Jean, computer
  CContactNumber* m1 = nullptr;  // Martin Anne (contact memory 2), 5
  CContactNumber* m2 = nullptr;  // Martin Anne, 6
  const CContactNumber* b0 = nullptr;  // Berger Carl, the placeholder
  CContact* dupontContact = nullptr;
  CContact* martinContact = nullptr;
  CContact* bergerContact = nullptr;

  // With a document, the numbers nobody owns go to its unnamed group and
  // the contacts into it; without, the sample keeps them.
  explicit AddressBookSample(CGSMSyncDoc* doc = nullptr) {
    auto own = std::make_unique<CContact>();
    own->SetUnnamedGroup(true);
    CContact* unnamed = doc != nullptr ? &doc->GetUnassignedNumbersEntry() : own.get();
    u1 = &unnamed->AddNumber("zed", "+4930003", storage::kSim, 3, numtype::kMain);
    u2 = &unnamed->AddNumber("Alpha", "+4930001", storage::kPhone, 1, numtype::kMain);
    u3 = &unnamed->AddNumber("mia", "+3301", storage::kComputer, -1, numtype::kMain);
    auto dupont = std::make_unique<CContact>("Dupont", "Jean", "Acme");
    d1 = &dupont->AddNumber("Dupont:M", "+4917001", storage::kSim, 1, numtype::kMobile);
    d2 = &dupont->AddNumber("Dupont", "+3302", storage::kComputer, -1, numtype::kMain);
    auto martin = std::make_unique<CContact>("Martin", "Anne", "Zenith");
    martin->SetStoredInVCardMemory(1);
    martin->SetVCardPosition(2);
    m1 = &martin->AddNumber("Martin Anne", "+4917005", storage::kVCard, 5, numtype::kMobile);
    m2 = &martin->AddNumber("Martin Anne", "+4917006", storage::kVCard, 6, numtype::kMain);
    auto berger = std::make_unique<CContact>("Berger", "Carl", "");
    b0 = &berger->GetPlaceholder();
    labels = {{u1, "U1"}, {u2, "U2"}, {u3, "U3"}, {d1, "D1"}, {d2, "D2"}, {m1, "M1"}, {m2, "M2"}, {b0, "B0"}};
    dupontContact = dupont.get();
    martinContact = martin.get();
    bergerContact = berger.get();
    if (doc != nullptr) {
      doc->AddUser(std::move(dupont));
      doc->AddUser(std::move(martin));
      doc->AddUser(std::move(berger));
      return;
    }
    contacts.push_back(std::move(own));
    contacts.push_back(std::move(dupont));
    contacts.push_back(std::move(martin));
    contacts.push_back(std::move(berger));
  }

  [[nodiscard]] const CContactNumber* ByLabel(const std::string& label) const {
    for (const auto& [entry, name] : labels) {
      if (name == label) return entry;
    }
    return nullptr;
  }
  [[nodiscard]] std::string Label(const CContactNumber* entry) const {
    const auto it = labels.find(entry);
    return it != labels.end() ? it->second : "?";
  }
};

}  // namespace dravinsel::uitest
