// A message whose text holds every insertion field, sent through the real
// phone to the phone simulator with the document's values for its
// recipient; the PDU the network received is read by an independent SMS
// library (python3-gammu, run as a process), which must find the expanded
// values and no field name.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <sstream>

#include "phonemanager/access/tests/DeviceTestSupport.h"
#include "phonemanager/access/tests/GsmDeviceTestSupport.h"
#include "phonemanager/access/text/HexText.h"
#include "phonemanager/data/contacts/Contact.h"
#include "phonemanager/data/document/GSMSyncDoc.h"
#include "phonemanager/data/document/InsertionFieldValues.h"
#include "testing/tests/ChildProcess.h"

namespace dravinsel::gsmtest {
namespace {

// The manager's side: the document's values at a fixed moment.
class DocumentManager : public FakeManager {
 public:
  DocumentManager(const CGSMSyncDoc& doc, const plat::SystemTime& now) : values_(doc), now_(now) {}
  FieldValues InsertionFieldValues(const CMessageRecord& message) override {
    return values_.ValuesFor(message, now_);
  }

 private:
  CInsertionFieldValues values_;
  plat::SystemTime now_;
};

// The text of an SMS PDU (with its service-centre part) as gammu reads it.
std::string GammuText(const std::string& pdu) {
  phonesimtest::ChildProcess oracle({"/usr/bin/python3", SMS_ORACLE_SCRIPT});
  oracle.Write("decode pdu=" + pdu + "\n");
  const std::optional<std::string> reply = oracle.ReadLine(20000);
  std::istringstream words(reply.value_or(""));
  std::string word;
  words >> word;
  EXPECT_EQ(word, "ok") << reply.value_or("no answer (is python3-gammu installed?)");
  while (words >> word) {
    if (!word.starts_with("text=")) continue;
    const std::vector<std::uint8_t> octets = hex::ToOctets(std::string_view(word).substr(5));
    return std::string(octets.begin(), octets.end());
  }
  return {};
}

class MsgActionsFieldsTest : public GsmDeviceFixture {
 protected:
  void SetUp() override {
    GsmDeviceFixture::SetUp();
    if (const char* old = std::getenv("LC_ALL")) savedLocale_ = old;
    ::setenv("LC_ALL", "C", 1);
  }
  void TearDown() override {
    if (savedLocale_) {
      ::setenv("LC_ALL", savedLocale_->c_str(), 1);
    } else {
      ::unsetenv("LC_ALL");
    }
    GsmDeviceFixture::TearDown();
  }

  std::optional<std::string> savedLocale_;
};

TEST_F(MsgActionsFieldsTest, EveryFieldReachesTheNetworkExpandedForTheRecipient) {
  CGSMSyncDoc doc;
  auto anna = std::make_unique<CContact>("Berg", "Anna", "Velmoran Trading");
  anna->SetText(ContactField::Email, "anna.berg@example.org");
  anna->SetText(ContactField::Street, "Hauptstr. 5");
  anna->SetText(ContactField::City, "Berlin");
  anna->AddNumber("Berg Anna", "+4917012345", storage::kSim, 3, numtype::kMobile);
  doc.AddUser(std::move(anna));

  Phone();
  (void)Profile(ComLine(4));
  DocumentManager manager(doc, {2024, 3, 5, 1, 9, 5, 7, 0});
  CGSMPhoneDevice device(log(), nullptr);
  device.SetProfile(&manager, kProfile);
  ASSERT_EQ(device.ConnectProfile(nullptr), 1);

  // A composed record as the document makes it: no table of its own.
  CMessageRecord message = devtest::NewMessage(
      msgaction::kSend, msgpreference::kSimThenPhone,
      "[Date (long format)]/[Date (short format)]/[Time]/[Recipient]/[Number]/[Contact first name]/"
      "[Contact last name]/[Contact company]/[Contact address]/[Contact email address]",
      "+4917012345");
  ASSERT_EQ(device.ProcessMessage(&message), 1);
  EXPECT_EQ(message.pendingAction, msgaction::kDone);

  const std::string tpdu = phone_->WithState([](nuvtest::PhoneState& s) {
    return s.sent.size() == 1 ? s.sent[0].tpdu : std::string();
  });
  ASSERT_FALSE(tpdu.empty());
  EXPECT_EQ(GammuText("00" + tpdu),
            "Friday 1 March 2024/03/01/24/09:05:07/Berg Anna/+4917012345/Anna/Berg/Velmoran Trading/"
            "Hauptstr. 5\r\nBerlin\r\n/anna.berg@example.org");
}

}  // namespace
}  // namespace dravinsel::gsmtest
