// The road of an SMS from the composer's window to the phone: composed and
// addressed to two recipients in the window (or opened by the address
// book for the contacts selected there), queued by the document, sent
// by the message synchronisation to the simulated phone behind a pty, and
// read back from the PDUs the phone received by python3-gammu (an
// independent decoder run as a process).
#include <gtest/gtest.h>

#include <QPlainTextEdit>
#include <QTest>
#include <QTextCursor>

#include <sstream>

#include "phonemanager/data/contacts/Contact.h"
#include "phonemanager/data/contacts/ContactNumber.h"
#include "phonemanager/data/tests/PythonOracle.h"
#include "phonemanager/sync/tests/PtyProfileFixture.h"
#include "phonemanager/ui/lists/AddressList.h"
#include "phonemanager/ui/messages/MessageSendProp.h"
#include "phonemanager/ui/tests/ListTestSupport.h"
#include "testing/TempDir.h"

namespace dravinsel::synctest {
namespace {

// Each sent PDU (hexadecimal, without the service-centre part) decoded by
// gammu, one line each: "<number> <UTF-8 text in hex> <part>/<parts>".
std::vector<std::string> GammuDecodeSent(const std::vector<std::string>& tpdus) {
  constexpr const char* kSentDecoder = R"PY(
import sys, gammu
for tpdu in sys.argv[1:]:
    sms = gammu.DecodePDU(bytes.fromhex('00' + tpdu), True)
    udh = sms['UDH']
    # The text holds one character per septet of the length (escapes
    # included, filled at the end): keep what the septets carry.
    text, septets = '', 0
    for ch in sms['Text']:
        width = 2 if sms['Coding'] == 'Default_No_Compression' and ch in '^{}\\[~]|\u20ac\f' else 1
        if septets + width > sms['Length']:
            break
        septets += width
        text += ch
    part = '%d/%d' % (udh['PartNumber'], udh['AllParts']) if udh['AllParts'] > 0 else '1/1'
    if sms['Coding'] != 'Default_No_Compression':
        text = sms['Text']
    print(sms['Number'], text.encode('utf-8').hex(), part)
)PY";
  nuvtest::TempDir dir("sendroad");
  std::string args;
  for (const std::string& tpdu : tpdus) args += " '" + tpdu + "'";
  int status = 0;
  const std::string out = test::RunPython(dir, kSentDecoder, args, &status);
  EXPECT_EQ(status, 0) << out;
  std::vector<std::string> lines;
  std::istringstream in(out);
  for (std::string number, hex, part; in >> number >> hex >> part;) {
    std::string text;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) text += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    lines.push_back(number + " " + text + " " + part);
  }
  return lines;
}

nuvtest::PhoneState SendRoadPhone() {
  nuvtest::PhoneState state;
  state.phoneBooks[0].size = 2;
  state.phoneBooks[1].size = 2;
  state.memories[0].size = 5;
  state.memories[1].size = 5;
  return state;
}

class SmsSendRoadTest : public PtyProfileTest {
 protected:
  // Composes `text` for the recipients in the window; the composer's result.
  int Compose(CMessageSendProp& sheet, const std::string& text, const std::vector<std::string>& recipients) {
    return ui_.RunModal([&] { return sheet.Run(document_.get()); }, [&] {
      auto& editor = static_cast<QPlainTextEdit&>(ui_.Control(1012));
      QTest::keyClicks(&editor, QString::fromUtf8(text.c_str()));
      for (const std::string& number : recipients) {
        ui_.Type(1025, number);
        ui_.Click(1017);
      }
      EXPECT_EQ(sheet.GetDlgItemText(plat::ui::IDOK), "Send");
      ui_.Click(plat::ui::IDOK);
    });
  }
  SmsComposerServices Services() {
    SmsComposerServices services;
    services.hasFreeSmsSlot = [this](int memory) { return manager_->HasFreeSmsSlot(memory); };
    services.centreFile.emplace(centres_ / "program" / "csca.inf", centres_ / "user" / "csca.inf");
    return services;
  }
  nuvtest::TempDir centres_{"sendroadcentres"};
};

TEST_F(SmsSendRoadTest, AnSmsForTwoRecipientsReachesThePhone) {
  ASSERT_NO_FATAL_FAILURE(StartAndOpen(SendRoadPhone()));
  CMessageSendProp sheet("New message", Services());
  ASSERT_EQ(Compose(sheet, "See you at 5 {room 2}", {"+4917011", "+4917022"}), 1);
  ASSERT_TRUE(document_->AddSentMessage(sheet.message(), sheet.RecipientNumbers()));
  ASSERT_EQ(manager_->Synchronize(false, synccat::kMessages), SyncOutcome::Synchronized);
  EXPECT_EQ(GammuDecodeSent(SentTpdus()), (std::vector<std::string>{"+4917011 See you at 5 {room 2} 1/1",
                                                                     "+4917022 See you at 5 {room 2} 1/1"}));
}

TEST_F(SmsSendRoadTest, ALongSmsGoesAsOneConcatenatedMessage) {
  ASSERT_NO_FATAL_FAILURE(StartAndOpen(SendRoadPhone()));
  std::string text;
  for (int i = 0; text.size() < 200; ++i) text += "word" + std::to_string(i) + " ";
  CMessageSendProp sheet("New message", Services());
  ASSERT_EQ(Compose(sheet, text, {"+4917033"}), 1);
  EXPECT_EQ(sheet.message().kind, 2);
  ASSERT_TRUE(document_->AddSentMessage(sheet.message(), sheet.RecipientNumbers()));
  ASSERT_EQ(manager_->Synchronize(false, synccat::kMessages), SyncOutcome::Synchronized);
  const std::vector<std::string> decoded = GammuDecodeSent(SentTpdus());
  ASSERT_EQ(decoded.size(), 2u) << (decoded.empty() ? "" : decoded[0]);
  const std::size_t first = decoded[0].find(' ') + 1;
  const std::size_t second = decoded[1].find(' ') + 1;
  EXPECT_EQ(decoded[0].substr(decoded[0].size() - 3), "1/2");
  EXPECT_EQ(decoded[1].substr(decoded[1].size() - 3), "2/2");
  EXPECT_EQ(decoded[0].substr(first, decoded[0].size() - 4 - first) +
                decoded[1].substr(second, decoded[1].size() - 4 - second),
            text);
}


// From the address book: two contacts selected in contacts view, the SMS
// command opens the composer with their mobile numbers, and what it sends
// reaches the phone once for each.
TEST_F(SmsSendRoadTest, AnSmsToTwoSelectedContactsReachesThePhone) {
  ASSERT_NO_FATAL_FAILURE(StartAndOpen(SendRoadPhone()));
  CContact& ann = document_->AddUser(std::make_unique<CContact>("Ames", "Ann", ""));
  (void)ann.AddNumber("Ames", "+4917044", storage::kComputer, -1, numtype::kMobile);
  (void)ann.AddNumber("Ames:F", "+4930044", storage::kComputer, -1, numtype::kMainFax);
  CContact& bob = document_->AddUser(std::make_unique<CContact>("Brandt", "Bob", ""));
  (void)bob.AddNumber("Brandt", "+4917055", storage::kComputer, -1, numtype::kMobile);
  uitest::ListHostView host(document_.get());
  CAddressList list;
  ASSERT_TRUE(list.Create(host, 0));
  AddressListServices services;
  services.composerServices = Services();
  services.synchronizeMessages = [this] { (void)manager_->Synchronize(false, synccat::kMessages); };
  list.SetServices(std::move(services));
  list.SetViewMode(viewmode::kNumbers);
  for (int row = 0; row < list.GetItemCount(); ++row) {
    const CContactNumber* e = list.GetEntry(row);
    const bool mobile = e->GetOwner() == &ann || e->GetOwner() == &bob;
    (void)list.SetItemState(row, mobile ? plat::ui::LVIS_SELECTED : 0u, plat::ui::LVIS_SELECTED);
  }
  ui_.AnswerNextMessageBox(plat::ui::IDNO);  // Ann's fax is no mobile number: only the mobile ones
  (void)ui_.RunModal([&] { list.DisplayEMSDialog(0); return 0; }, [&] {
    auto& editor = static_cast<QPlainTextEdit&>(ui_.Control(1012));
    QTest::keyClicks(&editor, "Meeting at 5");
    ui_.Click(plat::ui::IDOK);
  });
  EXPECT_EQ(GammuDecodeSent(SentTpdus()),
            (std::vector<std::string>{"+4917044 Meeting at 5 1/1", "+4917055 Meeting at 5 1/1"}));
}

}  // namespace
}  // namespace dravinsel::synctest
