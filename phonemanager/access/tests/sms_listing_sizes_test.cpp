// A message listing (+CMGL) of hostile size and shape, as a phone sends it
// in many small reads: 900 KB of noise with no entry, one endless entry,
// thousands of good entries. The listing judges its answer after every
// read; what it gives the final-result check and the entry decoder is
// counted, and must stay proportional to the answer (a listing that judges
// the whole answer again after every read gives reads times size).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "phonemanager/access/sms/GSMSMSGeneric.h"
#include "phonemanager/access/tests/TransportFixture.h"
#include "phonemanager/access/tests/sms_phone.h"

namespace dravinsel {
namespace {

// The generic short-message part, counting the bytes it is asked to judge.
class CountingListingModel : public GSMSMS_Generic {
 public:
  explicit CountingListingModel(IPortChannel* transport)
      : CATPhoneChannel(transport), CGSMInfo_Generic(transport), GSMSMS_Generic(transport) {}
  int CheckResult(std::string_view response) override {
    judged += response.size();
    return GSMSMS_Generic::CheckResult(response);
  }
  int ParseListEntry(std::string_view text, RawMessageRecord& record, int index) override {
    decoded += text.size();
    return GSMSMS_Generic::ParseListEntry(text, record, index);
  }
  std::size_t judged = 0;
  std::size_t decoded = 0;
};

struct HostileListing {
  const char* name;
  std::string listing;   // the answer up to its final result
  std::size_t records;   // the good entries at its start
  bool exact;            // nothing else is an entry
};

std::string GoodListingEntries(int count) {
  std::string text;
  for (int i = 1; i <= count; ++i) {
    const nuvtest::EncodedPdu pdu = nuvtest::EncodePdu(smstest::Deliver("+491700" + std::to_string(i), "Entry " + std::to_string(i))).value();
    text += "+CMGL: " + std::to_string(i) + ",1,," + std::to_string(pdu.tpduLength) + "\r\n" + pdu.hex + "\r\n";
  }
  return text;
}

std::vector<HostileListing> HostileListings() {
  std::string noise;
  while (noise.size() < 900'000) noise += "\r\n#### line noise without an entry ####";
  return {
      {"900 KB of noise", "\r\n" + GoodListingEntries(2) + noise + "\r\n", 2, true},
      {"one endless entry", "\r\n" + GoodListingEntries(1) + "+CMGL: 9,1,,160\r\n" + std::string(1'000'000, 'Z') + "\r\n", 1, false},
      {"four thousand entries", "\r\n" + GoodListingEntries(4000), 4000, true},
  };
}

class SmsListingSizes : public transporttest::TransportFixture {};

TEST_F(SmsListingSizes, AListingInSmallReadsCostsItsSize) {
  for (const HostileListing& c : HostileListings()) {
    SCOPED_TRACE(c.name);
    nuvtest::DialogueScript script;
    script.steps.push_back({"AT+CPMS=\"SM\"", {{0, "\r\n+CPMS: 4000,4000,4000,4000,4000,4000\r\n\r\nOK\r\n"}}, 1});
    nuvtest::DialogueScript::Step listing{"AT+CMGL=4", {}, 2};
    const std::string answer = c.listing + "\r\nOK\r\n";
    for (std::size_t at = 0; at < answer.size(); at += 509) listing.answer.push_back({at == 0 ? 0u : 1u, answer.substr(at, 509)});
    script.steps.push_back(std::move(listing));
    smstest::SmsLine<CountingListingModel> line(log(), std::move(script));
    std::vector<RawMessageRecord> records;
    EXPECT_EQ(line.model.ListMessages("SM", records, 4), 1);
    // Every good entry, in order; the endless one is the decoder's to judge.
    ASSERT_GE(records.size(), c.records);
    if (c.exact) EXPECT_EQ(records.size(), c.records);
    for (std::size_t i = 0; i < c.records; ++i) {
      EXPECT_EQ(records[i].index, i + 1);
      EXPECT_EQ(records[i].text, "Entry " + std::to_string(i + 1));
    }
    EXPECT_LE(line.model.judged, 4 * answer.size());
    EXPECT_LE(line.model.decoded, 4 * answer.size());
    EXPECT_TRUE(line.phone.ScriptFinished()) << line.phone.ScriptReport();
  }
}

}  // namespace
}  // namespace dravinsel
