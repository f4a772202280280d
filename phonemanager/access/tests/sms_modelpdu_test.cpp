// The PDU dialects of the model classes as pure tables: PDUs made by the
// phone simulator's own encoder, read by the model rules.
#include <gtest/gtest.h>

#include <string>

#include "phonemanager/access/sms/SmsModelPdu.h"
#include "platform/clock/Clock.h"
#include "platform/clock/TimeZone.h"
#include "testing/phonesim/SmsPdu.h"

namespace dravinsel::sms {
namespace {

// Builds the hexadecimal PDU of one status report. The address and reference 5 are fixed because
// the sentence test looks for both after decoding. Only the report status and the more-messages
// flag vary, the two inputs on which the sentence rules differ.
std::string Report(int status, bool more = false) {
  nuvtest::SmsMessage m;
  m.type = nuvtest::SmsType::StatusReport;
  m.address = "+4917012345";
  m.reference = 5;
  m.timestamp = nuvtest::SmsTime{2024, 3, 5, 10, 20, 30, 8};
  m.discharge = nuvtest::SmsTime{2024, 3, 5, 10, 21, 0, 8};
  m.reportStatus = status;
  m.moreMessages = more;
  return nuvtest::EncodePdu(m).value().hex;
}

// Encodes a received message stamped 5 March, 10:20:30 with zone 8, which counts quarter hours and
// so means +2 hours. Only two year digits travel in a PDU, so 2099 goes out as "99" and the reader
// has to choose the century.
std::string DeliverAt(int year, std::string text = "Hi") {
  nuvtest::SmsMessage m;
  m.address = "+4917012345";
  m.text = std::move(text);
  m.timestamp = nuvtest::SmsTime{year, 3, 5, 10, 20, 30, 8};
  return nuvtest::EncodePdu(m).value().hex;
}

// The defaults describe an ordinary PDU: centre part in front, stamps converted by their zone, no
// year window, text converted. Each test names only the departures from that.
ModelPduRules Rules(ReportSentence reports, bool centre = true, bool local = false, bool window = false, bool convert = true) {
  ModelPduRules r;
  r.reports = reports;
  r.serviceCentrePart = centre;
  r.localStamps = local;
  r.yearWindow = window;
  r.convertText = convert;
  return r;
}

// Holds the same date and clock time as DeliverAt, so the two must change together. The time is
// read in the zone of the machine running the test, which is why the expected values hold wherever
// it runs.
plat::FileTime UtcOfLocal(int year) {
  const plat::SystemTime t{static_cast<std::uint16_t>(year), 3, 0, 5, 10, 20, 30, 0};
  return plat::LocalToUtc(plat::ToFileTime(t).value()).value();
}

TEST(SmsModelPdu, StatusReportSentences) {
  struct Case {
    const char* name;
    std::string pdu;
    ModelPduRules rules;
    std::int32_t status;      // kDropped or 0
    std::string textStart;    // "" for no sentence
    bool delivered;
  };
  const Case cases[] = {
      {"delivered, local sentence", Report(0), Rules(ReportSentence::LocalForMmsReports), 0, "Message dated", true},
      {"permanent error, local sentence", Report(0x46), Rules(ReportSentence::LocalForMmsReports), 0, "Message dated", false},
      {"more to come: the generic sentence kept", Report(0, true), Rules(ReportSentence::LocalForMmsReports), 0,
       "Message dated", true},
      {"no sentence unless the last report", Report(0, true), Rules(ReportSentence::OnlyForMmsReports), 0, "", false},
      {"sentence for the last report", Report(0x20), Rules(ReportSentence::OnlyForMmsReports), 0, "Message dated", false},
      {"an undelivered report is dropped", Report(0x46), Rules(ReportSentence::DeliveredOnly), RawMessageRecord::kDropped,
       "", false},
      {"a delivered one is kept", Report(0x01), Rules(ReportSentence::DeliveredOnly), 0, "Message dated", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RawMessageRecord r;
    ASSERT_TRUE(DecodeModelPdu(c.pdu, r, c.rules));
    EXPECT_TRUE(r.statusReport);
    EXPECT_EQ(r.messageReference, 5);
    EXPECT_EQ(r.status, c.status);
    // A dropped record is checked only for its flags, reference and status; its text is not looked
    // at.
    if (c.status == RawMessageRecord::kDropped) continue;
    EXPECT_EQ(r.text.substr(0, std::string(c.textStart).size()), c.textStart);
    EXPECT_EQ(r.textLength, r.text.size());
    if (!r.text.empty()) {
      // Compares two truth values: the words must be missing exactly when the case says delivered.
      // Status 0x46 therefore needs them and 0x01 must not have them.
      EXPECT_EQ(r.text.find("NOT DELIVERED") == std::string::npos, c.delivered) << r.text;
      EXPECT_NE(r.text.find("+4917012345"), std::string::npos);
    }
  }
}

TEST(SmsModelPdu, LocalStampsAndTheYearWindow) {
  struct Case {
    int year;
    bool window;
    plat::FileTime expected;
  };
  // A year that is not accepted is replaced by the current one, while month, day and clock time
  // stay as sent.
  const int now = plat::LocalNow().year;
  const Case cases[] = {
      {2024, true, UtcOfLocal(2024)},
      {2099, true, UtcOfLocal(1999)},   // "99"
      {2040, true, UtcOfLocal(now)},    // "40" is 1940: outside 1971-2036
      {2002, false, UtcOfLocal(now)},   // before 2003: a phone without its clock set
      {2037, false, UtcOfLocal(2037)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.year);
    RawMessageRecord r;
    ASSERT_TRUE(DecodeModelPdu(DeliverAt(c.year), r, Rules(ReportSentence::Generic, true, true, c.window)));
    EXPECT_EQ(r.time, c.expected);
    EXPECT_EQ(r.text, "Hi");
  }
}

TEST(SmsModelPdu, TpduAloneAndTheDefaultAlphabetAsItIs) {
  const std::string pdu = DeliverAt(2024, "@$ok");
  // The first octet gives the length of the centre part in octets, at two digits each. A PDU
  // starting with "07" loses 2 + 14 = 16 digits, and what remains is the TPDU.
  const std::string tpdu = pdu.substr(2 + 2 * static_cast<std::size_t>(std::stoi(pdu.substr(0, 2), nullptr, 16)));
  RawMessageRecord r;
  ASSERT_TRUE(DecodeModelPdu(tpdu, r, Rules(ReportSentence::Generic, false, true, false, false)));
  EXPECT_EQ(r.number, "+4917012345");
  // Without conversion the alphabet's own codes come through: $ is code 2, and @, which is code 0,
  // appears as 0xFF. The letters o and k have the same codes as in ASCII.
  EXPECT_EQ(r.text, std::string("\xFF\x02ok"));
  EXPECT_EQ(r.time, UtcOfLocal(2024));
  // A TPDU cut inside its user data reads what arrived, as the other
  // readers of such PDUs do.
  RawMessageRecord cut;
  // Four 7-bit characters take 28 bits, so 4 octets. Dropping four digits removes two octets, and
  // the 16 bits left hold two whole characters, "@$".
  EXPECT_TRUE(DecodeModelPdu(tpdu.substr(0, tpdu.size() - 4), cut, Rules(ReportSentence::Generic, false)));
  EXPECT_EQ(cut.text, "@$");
}

}  // namespace
}  // namespace dravinsel::sms
