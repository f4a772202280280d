// Pasting 1000 vCards with "accept all": every card read, its numbers
// placed by the free-position cursor (a SIM of 250 places and a phone
// memory of 500, so the cursor runs through both and on to none) and its
// contact committed to the document, as the new-numbers review does when
// it is not shown. The time is that of one whole paste into an empty
// document.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "phonemanager/data/contacts/Contact.h"
#include "phonemanager/data/document/GSMSyncDoc.h"
#include "phonemanager/data/exchange/ExchangeImport.h"
#include "phonemanager/data/memory/MemorySlots.h"
#include "testing/BenchmarkMain.h"

namespace {

using namespace dravinsel;

// Plays the review dialog without a window: the importer fills the contact it holds, and
// committing moves that contact into the document.
class BenchReview : public IImportNewNumbers {
 public:
  explicit BenchReview(CGSMSyncDoc& document) : document_(document) {}
  // DetachContact leaves contact_ null, so a Reset has to come before GetContact is used for the
  // next card.
  void Reset() override {
    contact_ = std::make_unique<CContact>();
    mobile_ = std::make_unique<CContact>();
  }
  CContact& GetContact() override { return *contact_; }
  CContact& GetMobileContact() override { return *mobile_; }
  void SwapContactStorage() override {}
  [[nodiscard]] bool IsStoredInMobile() const override { return false; }
  std::unique_ptr<CContact> DetachContact() override { return std::move(contact_); }
  // Accepts at once, so showing the review and applying it directly have the same effect on the
  // document.
  int Show() override {
    Apply();
    return 1;
  }
  void Apply() override { (void)document_.AddUser(DetachContact()); }

 private:
  CGSMSyncDoc& document_;
  std::unique_ptr<CContact> contact_ = std::make_unique<CContact>();
  std::unique_ptr<CContact> mobile_ = std::make_unique<CContact>();
};

// Offers only the new-numbers review; the contact editor and the calendar dialog are null.
class BenchHost : public IImportHost {
 public:
  explicit BenchHost(CGSMSyncDoc& document) : review_(document) {}
  IImportContactEditor* ContactEditor() override { return nullptr; }
  IImportNewNumbers* NewNumbers() override { return &review_; }
  IImportCalendarDialog* CalendarDialog() override { return nullptr; }

 private:
  BenchReview review_;
};

// Offers the cards as plain text only, with no vCard format, files or mail items, so the importer
// has to recognise them in the text.
class BenchPaste : public IExchangeSource {
 public:
  explicit BenchPaste(std::string text) : text_(std::move(text)) {}
  [[nodiscard]] std::optional<std::string> VCardText() const override { return std::nullopt; }
  [[nodiscard]] std::optional<std::string> VCalendarText() const override { return std::nullopt; }
  [[nodiscard]] std::optional<std::string> Text() const override { return text_; }
  [[nodiscard]] std::vector<std::filesystem::path> Files() const override { return {}; }
  [[nodiscard]] int MailItemCount() const override { return 0; }
  [[nodiscard]] std::unique_ptr<plat::mapi::MailMessage> MailItem(int) const override { return nullptr; }

 private:
  std::string text_;
};

std::string PastedVCards(int count) {
  std::string text;
  for (int i = 0; i < count; ++i) {
    // The index makes name, mail address and both numbers unique, while company and street address
    // are the same on every card. Card 7 has +33610000007 and +33140000007.
    const std::string n = std::to_string(i);
    text += "BEGIN:VCARD\r\nVERSION:2.1\r\nN:Martin" + n + ";Jeanne\r\nFN:Jeanne Martin" + n +
            "\r\nORG:ACME\r\nEMAIL;INTERNET:jeanne" + n + "@example.org\r\nTEL;CELL;VOICE:+336" + std::to_string(10000000 + i) +
            "\r\nTEL;WORK;VOICE:+331" + std::to_string(40000000 + i) +
            "\r\nADR;WORK:;;12 rue de la Paix;Paris;;75002;France\r\nEND:VCARD\r\n";
  }
  return text;
}

void BM_Paste1000VCardsAcceptAll(benchmark::State& state) {
  // Built once before the loop, so making the text is not timed.
  const BenchPaste paste(PastedVCards(1000));
  std::size_t contacts = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // Each paste needs an empty document with free places. The 1000 cards bring 2000 numbers for
    // 750 places, so most numbers find none.
    auto document = std::make_unique<CGSMSyncDoc>();
    (void)document->GetPhonebookMap(1)->Init(250, false, 1);
    (void)document->GetPhonebookMap(2)->Init(500, false, 1);
    // The review inside the host keeps a reference to this document, so the host is made anew with
    // it.
    BenchHost host(*document);
    state.ResumeTiming();
    CExchangeImport import(*document, host, ImportSettings{});
    if (!import.ImportContacts(paste)) state.SkipWithError("nothing imported");
    // One entry is left out of the count. The value is overwritten by each iteration, so the
    // counter shows the last paste.
    contacts = document->contacts().size() - 1;
    state.PauseTiming();
    // Freed while the clock is stopped, so the cost of destroying the contacts stays out of the
    // result.
    document.reset();
    state.ResumeTiming();
  }
  state.counters["contacts"] = static_cast<double>(contacts);
}
BENCHMARK(BM_Paste1000VCardsAcceptAll)->Unit(benchmark::kMillisecond);

}  // namespace

NUV_BENCHMARK_MAIN();
