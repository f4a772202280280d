// Messages made by an independent SMS library (python3-gammu, run as a
// process) are put into the phone simulator's memories; what the
// short-message layer lists back is compared field by field with what that
// library says the PDUs hold.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "phonemanager/access/sms/GSMSMSGeneric.h"
#include "phonemanager/access/tests/TransportFixture.h"
#include "phonemanager/access/tests/sms_phone.h"
#include "phonemanager/access/text/AnsiText.h"
#include "phonemanager/access/text/HexText.h"
#include "platform/text/Unicode.h"
#include "testing/tests/ChildProcess.h"

namespace dravinsel {
namespace {

using Fields = std::map<std::string, std::string>;

std::string SmsOracleHex(std::string_view bytes) {
  std::string out;
  hex::AppendOctets(out, {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
  return out;
}
std::string SmsOracleUnhex(std::string_view text) {
  const std::vector<std::uint8_t> octets = hex::ToOctets(text);
  return std::string(octets.begin(), octets.end());
}

// One message as the oracle is asked to make it, and where it is stored.
struct OracleMessage {
  const char* name;
  Fields request;  // raw values; "udh" already hexadecimal
  int memory;      // 0 SIM, 1 phone memory
  int index;
  nuvtest::MessageStatus status;
};

// The oracle's answers: the PDU it built and its own reading of that PDU.
struct Made {
  std::string pdu;
  Fields decoded;  // values as text
};

Fields Ask(phonesimtest::ChildProcess& oracle, const std::string& op, const Fields& args) {
  std::string line = op;
  // udh and pdu go as they are; every other value as hexadecimal text.
  for (const auto& [k, v] : args) line += " " + k + "=" + (k == "udh" || k == "pdu" ? v : SmsOracleHex(v));
  oracle.Write(line + "\n");
  Fields answer;
  const std::optional<std::string> reply = oracle.ReadLine(20000);
  std::istringstream words(reply.value_or(""));
  std::string word;
  words >> word;
  if (word != "ok") {
    answer["error"] = reply.value_or("no answer (is python3-gammu installed?)");
    return answer;
  }
  while (words >> word) {
    const std::size_t eq = word.find('=');
    answer[word.substr(0, eq)] = word.substr(eq + 1);
  }
  return answer;
}

const std::vector<OracleMessage>& Messages() {
  using S = nuvtest::MessageStatus;
  static const std::vector<OracleMessage> messages = {
      {"default alphabet with accents",
       {{"layout", "Deliver"}, {"number", "+4917011111"}, {"text", "Grüße aus Köln, 5€ @ home"}, {"coding", "Default"},
        {"smsc", "+491710760000"}, {"date", "20240305102030"}},
       0, 1, S::ReceivedUnread},
      {"unicode",
       {{"layout", "Deliver"}, {"number", "+4917011112"}, {"text", "Zdravo, čaša €"}, {"coding", "Unicode"},
        {"smsc", "+491710760000"}, {"date", "20231231235959"}},
       0, 2, S::ReceivedRead},
      {"flash message from a national number",
       {{"layout", "Deliver"}, {"number", "017011113"}, {"text", "Flash!"}, {"coding", "Default"}, {"class", "0"},
        {"date", "20240229120000"}},
       0, 5, S::ReceivedRead},
      {"part of a long message",
       {{"layout", "Deliver"}, {"number", "+4917011114"}, {"text", "first part of two"}, {"coding", "Default"},
        {"udh", "050003AB0201"}, {"date", "20240305102031"}},
       1, 3, S::ReceivedUnread},
      {"stored message",
       {{"layout", "Submit"}, {"number", "+4917011115"}, {"text", "Draft to send"}, {"coding", "Default"}}, 1, 7,
       S::StoredUnsent},
  };
  return messages;
}

class SmsOracleTest : public transporttest::TransportFixture {
 protected:
  SmsOracleTest() : TransportFixture(true) {}

  // The oracle runs before the test starts any thread.
  static void SetUpTestSuite() {
    phonesimtest::ChildProcess oracle({"/usr/bin/python3", SMS_ORACLE_SCRIPT});
    made_ = new std::vector<Made>();
    for (const OracleMessage& m : Messages()) {
      Made out;
      const Fields encoded = Ask(oracle, "encode", m.request);
      out.pdu = encoded.count("pdu") ? encoded.at("pdu") : std::string();
      if (out.pdu.empty()) out.decoded["error"] = encoded.count("error") ? encoded.at("error") : "no pdu";
      if (!out.pdu.empty()) {
        for (const auto& [k, v] : Ask(oracle, "decode", {{"pdu", out.pdu}})) out.decoded[k] = k == "error" ? v : SmsOracleUnhex(v);
      }
      made_->push_back(out);
    }
    oracle.CloseInput();
  }
  static void TearDownTestSuite() {
    delete made_;
    made_ = nullptr;
  }

  static std::vector<Made>* made_;
};

std::vector<Made>* SmsOracleTest::made_ = nullptr;

plat::FileTime TimeOf(const std::string& stamp) {
  if (stamp.size() != 14) return 0;
  const auto n = [&stamp](std::size_t at, std::size_t len) { return static_cast<std::uint16_t>(std::stoi(stamp.substr(at, len))); };
  plat::SystemTime t{n(0, 4), n(4, 2), 0, n(6, 2), n(8, 2), n(10, 2), n(12, 2), 0};
  return plat::ToFileTime(t).value_or(0);
}

TEST_F(SmsOracleTest, WhatTheLayerReadsIsWhatTheOracleEncoded) {
  ASSERT_EQ(made_->size(), Messages().size());
  nuvtest::PhoneState state;
  for (std::size_t i = 0; i < Messages().size(); ++i) {
    const OracleMessage& m = Messages()[i];
    ASSERT_FALSE((*made_)[i].pdu.empty()) << m.name << ": " << (*made_)[i].decoded["error"];
    state.memories[static_cast<std::size_t>(m.memory)].messages[m.index] = nuvtest::StoredMessage{m.status, (*made_)[i].pdu};
  }
  Begin();
  smstest::SmsLine<GSMSMS_Generic> line(log(), state);
  const auto [result, records, sim, phone] = smstest::ListAll(line.model);
  ASSERT_EQ(result, 1);
  EXPECT_EQ(sim, 3);
  EXPECT_EQ(phone, 2);
  ASSERT_EQ(records.size(), Messages().size());

  for (std::size_t i = 0; i < records.size(); ++i) {
    const OracleMessage& m = Messages()[i];
    const Fields& gammu = (*made_)[i].decoded;
    const RawMessageRecord& r = records[i];
    SCOPED_TRACE(m.name);
    EXPECT_EQ(r.memory, m.memory + 1);
    EXPECT_EQ(r.index, m.index);
    EXPECT_EQ(r.status, static_cast<int>(m.status));
    EXPECT_EQ(r.number, gammu.at("number"));
    // The oracle reads one character more than TP-UDL holds behind an
    // escaped character (a zero); the PDU's own length is what counts.
    std::string text = gammu.at("text");
    while (!text.empty() && text.back() == '\0') text.pop_back();
    EXPECT_EQ(r.text, ansi::FromWide(plat::Utf8ToWide(text)));
    EXPECT_EQ(r.textLength, r.text.size());
    EXPECT_EQ(r.time, TimeOf(gammu.at("date")));
    EXPECT_EQ(r.hasHeader, gammu.at("udhtype") != "NoUDH");
    EXPECT_EQ(r.coding == EmsCoding::Ucs2, gammu.at("coding").starts_with("Unicode"));
  }

  // The user data kept for the codec: each memory's own, the header first.
  const UserDataList* simData = line.model.GetUserDataList(1);
  const UserDataList* phoneData = line.model.GetUserDataList(2);
  ASSERT_EQ(simData->size(), 3u);
  ASSERT_EQ(phoneData->size(), 2u);
  const UserDataEntry& part = phoneData->front();
  EXPECT_EQ(part.index, 3);
  EXPECT_TRUE(part.hasHeader);
  const std::string udh = (*made_)[3].decoded.at("udh");
  ASSERT_GE(part.block->octetsInUse, udh.size());
  EXPECT_EQ(std::string(part.block->data.begin(), part.block->data.begin() + static_cast<std::ptrdiff_t>(udh.size())), udh);
  EXPECT_EQ(part.block->udl, 7 + std::string("first part of two").size());
}

}  // namespace
}  // namespace dravinsel
