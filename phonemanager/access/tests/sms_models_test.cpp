// The per-model short-message classes against the phone simulator: each
// model's dialect is a simulator setting (fixed indications, storage names,
// split listings, missing final results, PDUs without their centre part,
// text mode) or, for the CDMA module's own text mode, a dialogue script.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "phonemanager/access/sms/SmsModels.h"
#include "phonemanager/access/tests/TransportFixture.h"
#include "phonemanager/access/tests/sms_phone.h"
#include "platform/clock/TimeZone.h"

namespace dravinsel {
namespace {

using nuvtest::MessageStatus;
using smstest::Deliver;
using smstest::ListAll;
using smstest::SmsLine;
using smstest::Script;
using smstest::Stored;
using smstest::Submit;


// Four messages on the SIM, one of each status, and one in the phone memory.
nuvtest::PhoneState EveryStatus() {
  // The text of each message names its status, so a test can read both order and filtering from
  // the texts alone. Slots 1 to 4 of the SIM are taken, which makes 5 the index of the next
  // message written there; several tests rely on that.
  nuvtest::PhoneState state;
  state.memories[0].messages[1] = Stored(Deliver("+4917011111", "unread"), MessageStatus::ReceivedUnread);
  state.memories[0].messages[2] = Stored(Deliver("+4917011112", "read"), MessageStatus::ReceivedRead);
  state.memories[0].messages[3] = Stored(Submit("+4917011113", "unsent"), MessageStatus::StoredUnsent);
  state.memories[0].messages[4] = Stored(Submit("+4917011114", "sent"), MessageStatus::StoredSent);
  state.memories[1].messages[1] = Stored(Deliver("+4917011115", "phone"), MessageStatus::ReceivedRead);
  return state;
}

std::vector<std::string> Texts(const std::vector<RawMessageRecord>& records) {
  std::vector<std::string> texts;
  for (const RawMessageRecord& r : records) texts.push_back(r.text);
  return texts;
}

// Asks the phone itself for its indication setting, so a test sees what really arrived there and
// not what the model class was told. A failed query gives "(none)", which matches no expected
// setting.
std::string Cnmi(CATPhoneChannel& at) {
  char value[64] = {};
  return at.QueryValue("+CNMI?", value, sizeof value) == 1 ? std::string(value) : std::string("(none)");
}

class SmsModelsTest : public transporttest::TransportFixture {
 protected:
  void SetUp() override {
    TransportFixture::SetUp();
    smstest::UseSmsTraceTexts(log());
  }
};

TEST_F(SmsModelsTest, EachClassTracesItsNameAfterItsBases) {
  nuvtest::PhoneSim phone;
  attest::PhoneOnCom com(smstest::kCom);
  CSerialChannel serial(log(), smstest::kCom);
  com.Attach(phone);
  struct Case {
    // Each case builds a temporary object on the shared serial channel and destroys it at once;
    // only the trace lines it leaves behind are of interest.
    std::function<void()> build;
    std::vector<std::string> names;  // in the order of their lines
    char level;                      // of the class's own line
  };
  const Case cases[] = {
      {[&serial] { GSMSMS_KALDRUN m(&serial); }, {"GSMInfo_Generic", "GSMSMS_Generic", "GSMInfo_Kaldrun", "GSMSMS_KALDRUN"}, 'D'},
      {[&serial] { GSMSMS_NovatelU530 m(&serial); }, {"GSMSMS_Generic", "GSMInfo_NovatelU530", "GSMSMS_NovatelU530"}, 'L'},
      {[&serial] { GSMSMS_EASTCOM m(&serial); }, {"GSMInfo_Generic", "GSMSMS_Generic", "GSMSMS_EASTCOM"}, 'D'},
      {[&serial] { GSMSMS_SamsungE310 m(&serial); }, {"GSMSMS_Generic", "GSMInfo_Samsung", "GSMSMS_Samsung", "GSMSMS_SamsungE310"}, 'D'},
      {[&serial] { GSMSMS_MORLAKL1 m(&serial); }, {"GSMSMS_Generic", "CGSMInfo_MORLAKL3", "GSMSMS_MORLAKL3", "GSMSMS_MORLAKL1"}, 'D'},
  };
  for (const Case& c : cases) {
    // The trace keeps growing over all cases, so the lines present before the build are counted
    // here and cut off afterwards. Otherwise a base name traced by an earlier case could satisfy a
    // later one.
    const std::size_t before = trace().Lines().size();
    c.build();
    std::vector<std::string> lines = trace().Lines();
    lines.erase(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(before));
    std::size_t at = 0;
    std::string own;
    // The search position is never moved back, so each name has to be found after the one before
    // it. Other lines may lie between them. The blank in front of the name keeps a longer name
    // with the same ending from matching.
    for (const std::string& name : c.names) {
      while (at < lines.size() && !lines[at].ends_with(" " + name)) ++at;
      ASSERT_LT(at, lines.size()) << name << " missing or out of order in\n" << trace().All();
      own = lines[at];
    }
    // After the loop this is the line of the last name, the class under test, whose first
    // character is the trace level.
    EXPECT_EQ(own.front(), c.level) << own;
  }
}

TEST_F(SmsModelsTest, FixedIndicationsWhateverTheCallerAsks) {
  {
    SmsLine<CGSMSMS_KaldrunRB3> line(log(), nuvtest::PhoneState{});
    // The call reports success although the phone ends up with 0,0,0,2,1 instead of the 2,1,0,0,0
    // asked for. The generic class below gets the same arguments and passes them on unchanged.
    EXPECT_EQ(line.model.SetNewMessageIndication(2, 1, 0, 0, 0), 1);
    EXPECT_EQ(Cnmi(line.model), "0,0,0,2,1");
  }
  SmsLine<GSMSMS_Generic> line(log(), nuvtest::PhoneState{});
  EXPECT_EQ(line.model.SetNewMessageIndication(2, 1, 0, 0, 0), 1);
  EXPECT_EQ(Cnmi(line.model), "2,1,0,0,0");
}

TEST_F(SmsModelsTest, StorageTables) {
  // A phone whose phone memory is "MT".
  nuvtest::PhoneState state = EveryStatus();
  state.memories[1].name = "MT";
  {
    SmsLine<GSMSMS_MOTOROLAV300> line(log(), state);
    // The value is a mask: 1 for the SIM plus 2 for the phone memory. This class files "MT" under
    // bit 2, so the listing reads it as the phone memory and its record carries memory 2.
    EXPECT_EQ(line.model.GetSupportedStorages(), 3);
    const auto [result, records, sim, phone] = ListAll(line.model);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(phone, 1);
    ASSERT_EQ(records.size(), 5u);
    EXPECT_EQ(records.back().memory, 2);
    EXPECT_EQ(line.Sent("+CPMS=\"MT\""), 1u);
  }
  {
    // The generic table files "MT" elsewhere: the phone memory is not read.
    SmsLine<GSMSMS_Generic> line(log(), state);
    // Here 5 is 1 + 4: "MT" sits under bit 4 and bit 2 stays clear. The count of -1 below marks a
    // memory that was not read, as distinct from 0 for an empty one, and only the four SIM
    // messages remain.
    EXPECT_EQ(line.model.GetSupportedStorages(), 5);
    const auto [result, records, sim, phone] = ListAll(line.model);
    EXPECT_EQ(phone, -1);
    EXPECT_EQ(records.size(), 4u);
  }
  {
    SmsLine<GSMSMS_MORLAKL1> line(log(), EveryStatus());
    EXPECT_EQ(line.model.GetSupportedStorages(), 1);
  }
  {
    // Only the SIM can be selected: nothing is sent for another memory.
    SmsLine<GSMSMS_Capitel_PCMCIA> line(log(), EveryStatus());
    int used = 0;
    int total = 0;
    // The refusal with 2 is decided before anything goes to the phone, which the count of zero
    // commands on the next line proves. The SIM request afterwards shows that the class still
    // selects what it supports.
    EXPECT_EQ(line.model.SelectStorage("ME", &used, &total), 2);
    EXPECT_EQ(line.Sent("+CPMS"), 0u);
    EXPECT_EQ(line.model.SelectStorage("SM", &used, &total), 1);
    EXPECT_EQ(used, 4);
  }
}

TEST_F(SmsModelsTest, StorageAnswersThatStartWithTheName) {
  nuvtest::PhoneSettings settings = smstest::QuietPhone();
  // The phone now puts the storage name in front of the numbers in its answer. A reader that took
  // the first field for the used count would go wrong, so the tests compare the exact values 1 and
  // 100.
  settings.quirks.storageAnswerNamed = true;
  {
    SmsLine<GSMSMS_Samsung> line(log(), EveryStatus(), settings);
    int used = 0;
    int total = 0;
    EXPECT_EQ(line.model.SelectStorage("ME", &used, &total), 1);
    EXPECT_EQ(used, 1);
    EXPECT_EQ(total, 100);
    EXPECT_EQ(line.model.GetCurrentStorage(&used, &total), 1);
  }
  // Each memory's user data under its own mask, never all under the SIM.
  SmsLine<GSMSMS_EASTCOM> line(log(), EveryStatus(), settings);
  const auto [result, records, sim, phone] = ListAll(line.model);
  EXPECT_EQ(result, 1);
  EXPECT_EQ(sim, 4);
  EXPECT_EQ(phone, 1);
  // The lists are asked for by mask, 1 for the SIM and 2 for the phone memory, and must divide 4
  // to 1 just like the messages.
  EXPECT_EQ(line.model.GetUserDataList(1)->size(), 4u);
  EXPECT_EQ(line.model.GetUserDataList(2)->size(), 1u);
}

TEST_F(SmsModelsTest, SplitAndFixedListings) {
  struct Case {
    const char* name;
    std::function<int(SmsLine<GSMSMS_NovatelU530>&, std::vector<RawMessageRecord>&)> run;
  };
  {
    // Four listings for "all", in the card's order; the SIM memory only.
    SmsLine<GSMSMS_NovatelU530> line(log(), EveryStatus());
    const auto [result, records, sim, phone] = ListAll(line.model);
    EXPECT_EQ(result, 1);
    // The order of the texts is the order of the commands: 1 gives read, 2 unsent, 3 sent and 0
    // unread. Unread comes last although it lies in slot 1.
    EXPECT_EQ(Texts(records), (std::vector<std::string>{"read", "unsent", "sent", "unread"}));
    EXPECT_EQ(phone, -1);
    for (const char* command : {"+CMGL=1", "+CMGL=2", "+CMGL=3", "+CMGL=0"}) EXPECT_EQ(line.Sent(command), 1u) << command;
    EXPECT_EQ(line.Sent("+CMGL=4"), 0u);
  }
  {
    // "+CMGL=4" always; only the unread ones handed on when unread are asked.
    SmsLine<GSMSMS_KALDRUN> line(log(), EveryStatus());
    std::vector<std::string> texts;
    // Status 0 asks for unread messages only. The class still fetches everything and filters
    // before calling back, so the callback sees one message out of five.
    EXPECT_EQ(line.model.EnumAllMessages([&texts](const RawMessageRecord& r) {
      texts.push_back(r.text);
      return 1;
    }, 0), 1);
    EXPECT_EQ(texts, (std::vector<std::string>{"unread"}));
    EXPECT_EQ(line.Sent("+CMGL=4"), 2u);  // both memories
    EXPECT_EQ(line.Sent("+CMGL=0"), 0u);
  }
  {
    // Stored unsent messages are left out.
    SmsLine<GSMSMS_MARVO_M01> line(log(), EveryStatus());
    const auto [result, records, sim, phone] = ListAll(line.model, 0);
    EXPECT_EQ(Texts(records), (std::vector<std::string>{"unread", "read", "sent", "phone"}));
    // The unsent message is missing from the user data as well, so this list has 3 elements and
    // not 4 and stays in step with the records.
    EXPECT_EQ(line.model.GetUserDataList(1)->size(), 3u);
  }
  {
    // Of the SIM only the unread ones, of the phone memory everything.
    SmsLine<GSMSMS_MotorolaL> line(log(), EveryStatus());
    const auto [result, records, sim, phone] = ListAll(line.model);
    EXPECT_EQ(result, 1);
    // The phone memory's message has status read and is still handed on, which shows that the
    // unread filter applies to the SIM alone.
    EXPECT_EQ(Texts(records), (std::vector<std::string>{"unread", "phone"}));
  }
}

TEST_F(SmsModelsTest, ListingsWithoutAFinalResultEndAtTheirCount) {
  nuvtest::PhoneSettings settings = smstest::QuietPhone();
  // The phone leaves out the closing OK after a listing. The end must then be recognised from the
  // number of messages, 4 in the SIM and 1 in the phone memory.
  settings.quirks.missingFinalOk = {"+CMGL"};
  settings.quirks.storageAnswerNamed = true;
  SmsLine<GSMSMS_Samsung> line(log(), EveryStatus(), settings);
  // Time is measured in milliseconds around both listings together, so the limit of 9000 covers
  // the two memories and not each one.
  const std::uint64_t before = Elapsed();
  const auto [result, records, sim, phone] = ListAll(line.model);
  EXPECT_EQ(result, 1);
  EXPECT_EQ(records.size(), 5u);
  // Neither memory waited for a final result that never comes.
  EXPECT_LT(Elapsed() - before, 9000u);
}

TEST_F(SmsModelsTest, TextModeSendingCannotEndTheMessageEarly) {
  struct Case {
    nuvtest::TeCharset charset;
    std::string arrived;
  };
  // In the default alphabet the converter already has no Ctrl-Z or ESC (a
  // blank); in UTF-8 they would pass, and are neutralised.
  const Case cases[] = {{nuvtest::TeCharset::Gsm, "pay now AT+CMGD=1,4\r e"},
                        {nuvtest::TeCharset::Utf8, "pay now?AT+CMGD=1,4\r?"}};
  for (const Case& c : cases) {
    nuvtest::PhoneSettings settings = smstest::QuietPhone();
    settings.line.charset = c.charset;
    settings.quirks.storageAnswerNamed = true;
    SmsLine<GSMSMS_Samsung> line(log(), EveryStatus(), settings);
    OutgoingMessage message;
    message.destination = "+49 170 123";
    // The literal is split after \x1A because the A of "AT" is a hexadecimal digit and would be
    // taken into the escape; the same goes for \x1B before the e. Ctrl-Z ends a message body, so
    // unchanged it would let the rest run as a command that deletes the four stored messages.
    message.text = "pay now\x1A" "AT+CMGD=1,4\r\x1B" "e";
    ASSERT_EQ(line.model.SendMessage(message), 1);
    EXPECT_EQ(line.Sent("+CMGF=1"), 1u);
    // The number goes out without its plus and blanks; type 145 marks it as international. The
    // simulator rebuilds the plus from that type, as the address check below shows.
    EXPECT_EQ(line.Sent("+CMGS=\"49170123\",145"), 1u);
    const std::vector<nuvtest::SentMessage> sent = line.phone.WithState([](nuvtest::PhoneState& s) { return s.sent; });
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].message.address, "+49170123");
    EXPECT_EQ(sent[0].message.text, c.arrived);
    // Nothing of the body ran as a command: every message is still stored.
    EXPECT_EQ(line.phone.WithState([](nuvtest::PhoneState& s) { return s.memories[0].messages.size(); }), 4u);

    int index = 0;
    message.text = "draft";
    ASSERT_EQ(line.model.WriteMessage(&index, message), 1);
    // Slots 1 to 4 are still occupied, so the draft lands in 5. Had the body of the sent message
    // deleted anything, a lower slot would be free.
    EXPECT_EQ(index, 5);
  }
}

TEST_F(SmsModelsTest, PdusWithoutTheirCentrePart) {
  nuvtest::PhoneSettings settings = smstest::QuietPhone();
  settings.quirks.pduWithoutServiceCentre = true;
  SmsLine<GSMSMS_ERICSSONSH888> line(log(), EveryStatus(), settings);
  const auto [result, records, sim, phone] = ListAll(line.model);
  EXPECT_EQ(result, 1);
  // Without the centre part the first octet already belongs to the message. Reading it as a centre
  // length would shift every later field, so correct texts for all five show that the start was
  // found.
  EXPECT_EQ(Texts(records), (std::vector<std::string>{"unread", "read", "unsent", "sent", "phone"}));
  ASSERT_EQ(line.model.GetUserDataList(1)->size(), 4u);
  // "unread" has 6 characters, and the length counts characters. Packed at 7 bits they need 42
  // bits, which round up to 6 octets, so both figures are 6 here.
  EXPECT_EQ(line.model.GetUserDataList(1)->front().block->udl, 6);
  EXPECT_EQ(line.model.GetUserDataList(1)->front().block->octetsInUse, 6);
}

TEST_F(SmsModelsTest, ReadMessagesWithStatus25) {
  nuvtest::PhoneSettings settings = smstest::QuietPhone();
  settings.quirks.readStatusCode = 25;
  // The line is a template over the model class, so the two classes need separate branches; the
  // gathering and the expected result are shared.
  for (int model = 0; model < 2; ++model) {
    SCOPED_TRACE(model);
    std::vector<std::int32_t> statuses;
    const auto collect = [&statuses](const std::vector<RawMessageRecord>& records) {
      for (const RawMessageRecord& r : records) statuses.push_back(r.status);
    };
    if (model == 0) {
      SmsLine<CGSMSMS_KaldrunRB3> line(log(), EveryStatus(), settings);
      collect(ListAll(line.model).records);
    } else {
      SmsLine<CGSMSMS_NOKIA6230i> line(log(), EveryStatus(), settings);
      collect(ListAll(line.model).records);
    }
    // The phone writes 25 where 1 is usual for a read message. Both read messages, in SIM slot 2
    // and in the phone memory, must come out as 1, and the other codes stay as they are.
    EXPECT_EQ(statuses, (std::vector<std::int32_t>{0, 1, 2, 3, 1}));
  }
}

TEST_F(SmsModelsTest, LocalTimeStamps) {
  // The phone writes its own local time with a zone of +2 hours.
  nuvtest::PhoneState state;
  nuvtest::SmsMessage m = Deliver("+4917011111", "late");
  m.timestamp = nuvtest::SmsTime{2024, 3, 5, 10, 20, 30, 8};
  state.memories[0].messages[1] = Stored(m, MessageStatus::ReceivedRead);
  m.timestamp = nuvtest::SmsTime{2099, 3, 5, 10, 20, 30, 8};  // "99": 1999 in this phone's window
  state.memories[0].messages[2] = Stored(m, MessageStatus::ReceivedRead);
  // Takes the clock time of the stamp as local time of the test machine and ignores the +2 hours
  // written in the PDU. It must keep the same date and time as the stamps above.
  const auto utcOfLocal = [](int year) {
    plat::SystemTime t{static_cast<std::uint16_t>(year), 3, 0, 5, 10, 20, 30, 0};
    return plat::LocalToUtc(plat::ToFileTime(t).value()).value();
  };
  {
    SmsLine<GSMSMS_MARVO_M02> line(log(), state);
    const auto [result, records, sim, phone] = ListAll(line.model);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].time, utcOfLocal(2024));
    EXPECT_EQ(records[1].time, utcOfLocal(1999));
  }
  SmsLine<GSMSMS_Generic> line(log(), state);
  const auto [result, records, sim, phone] = ListAll(line.model);
  ASSERT_EQ(records.size(), 2u);
  // The generic class uses the zone in the stamp: 10:20:30 at +2 hours is 08:20:30 UTC. The same
  // PDU thus gives different times in the two classes unless the machine itself runs at +2.
  EXPECT_EQ(records[0].time, plat::ToFileTime(plat::SystemTime{2024, 3, 0, 5, 8, 20, 30, 0}).value());
}

TEST_F(SmsModelsTest, MessageByMessageReading) {
  nuvtest::PhoneState state;
  // Ten slots with messages only in 3 and 7 leave gaps before, between and after them, so the
  // number of reads shows where the search stops.
  state.memories[0].size = 10;
  state.memories[0].messages[3] = Stored(Deliver("+4917011111", "three"), MessageStatus::ReceivedRead);
  state.memories[0].messages[7] = Stored(Deliver("+4917011112", "seven"), MessageStatus::ReceivedUnread);
  SmsLine<GSMSMS_LG_F2400> line(log(), state);
  const auto [result, records, sim, phone] = ListAll(line.model);
  EXPECT_EQ(result, 1);
  EXPECT_EQ(sim, 2);
  EXPECT_EQ(phone, -1);
  EXPECT_EQ(Texts(records), (std::vector<std::string>{"three", "seven"}));
  EXPECT_EQ(records[1].memory, 1);
  // Slots 1 to 7 are read one by one. The second of two messages is found in slot 7, so 8 to 10
  // are never asked for. This has to be checked before the enumeration below sends more reads.
  EXPECT_EQ(line.Sent("+CMGR="), 7u);
  EXPECT_EQ(line.Sent("+CMGL"), 0u);
  EXPECT_EQ(line.model.GetUserDataList(1)->size(), 2u);

  // A complete enumeration is a success.
  std::vector<std::string> texts;
  EXPECT_EQ(line.model.EnumMessages([&texts](const RawMessageRecord& r) {
    texts.push_back(r.text);
    return 1;
  }, 4), 1);
  EXPECT_EQ(texts, (std::vector<std::string>{"three", "seven"}));
  EXPECT_EQ(line.model.EnumAllMessages([](const RawMessageRecord&) { return 1; }, 4), 0);

  // A SIM that gives no counts (its PIN still wanted) is no empty memory.
  line.phone.WithState([](nuvtest::PhoneState& s) { s.sim.state = nuvtest::SimState::PinNeeded; });
  // The texts gathered before are removed so that the final check sees only what the enumeration
  // with the locked SIM delivers, which must be nothing, along with a result other than success.
  texts.clear();
  EXPECT_NE(line.model.EnumMessages([&texts](const RawMessageRecord& r) {
    texts.push_back(r.text);
    return 1;
  }, 4), 1);
  EXPECT_TRUE(texts.empty());
}

TEST_F(SmsModelsTest, ABusySimIsAskedAgainFiveSecondsApart) {
  nuvtest::PhoneSettings settings = smstest::QuietPhone();
  // The SIM stays busy for 12 seconds. Attempts at 0, 5 and 10 seconds fail and the one at 15
  // succeeds, which gives the four commands and the minimum of 15000 ms below.
  settings.quirks.simBusyMs = 12000;
  int used = 0;
  int total = 0;
  {
    SmsLine<GSMSMS_MARVO_M06> line(log(), EveryStatus(), settings);
    const std::uint64_t before = Elapsed();
    EXPECT_EQ(line.model.SelectStorage("SM", &used, &total), 1);
    EXPECT_EQ(used, 4);
    EXPECT_EQ(line.Sent("+CPMS=\"SM\""), 4u);  // at 0, 5, 10 and 15 s
    EXPECT_GE(Elapsed() - before, 15000u);
  }
  SmsLine<GSMSMS_Generic> line(log(), EveryStatus(), settings);
  // The phone's error number stands in the upper 16 bits and the general failure 2 in the lower
  // ones; 314 is the SIM busy error. The generic class returns it after a single attempt.
  EXPECT_EQ(line.model.SelectStorage("SM", &used, &total), (314 << 16) + 2);
  EXPECT_EQ(line.Sent("+CPMS=\"SM\""), 1u);
}

TEST_F(SmsModelsTest, WritesIntoTheSim) {
  SmsLine<CGSMSMS_NOKIA7600> line(log(), EveryStatus());
  // With the phone memory selected, a write to the current storage would go to the wrong place.
  // Index 5 and the look into the first memory prove that the class switches to the SIM itself.
  ASSERT_EQ(line.model.SelectStoragesByMask(2, 2), 1);  // left on the phone memory by someone else
  OutgoingMessage message;
  message.destination = "123";
  message.text = "to the SIM";
  int index = 0;
  ASSERT_EQ(line.model.WriteMessage(&index, message), 1);
  EXPECT_EQ(index, 5);
  EXPECT_EQ(line.phone.WithState([](nuvtest::PhoneState& s) { return s.memories[0].messages.count(5); }), 1u);
}

TEST_F(SmsModelsTest, FormatsAndListingsAModelDoesNotAsk) {
  SmsLine<GSMSMS_SamsungD500> line(log(), EveryStatus());
  // The answer is fixed in the class: the phone is not asked for its formats, as the next line
  // confirms.
  EXPECT_EQ(line.model.GetSupportedFormats(), 1);
  EXPECT_EQ(line.Sent("+CMGF=?"), 0u);
  std::vector<RawMessageRecord> records;
  // The combined listing returns 0 and sends nothing, so a caller has to use the enumeration
  // further down. There the unread message is missing because status 0 is not among those listed,
  // and the phone memory's message because only the current storage is read.
  EXPECT_EQ(line.model.ListAllMessages(records, 4, nullptr, nullptr), 0);
  EXPECT_EQ(line.Sent("+CMGL"), 0u);
  // Its reading lists the current storage for 1, 2 and 3.
  std::vector<std::string> texts;
  EXPECT_EQ(line.model.EnumMessages([&texts](const RawMessageRecord& r) {
    texts.push_back(r.text);
    return 1;
  }, 4), 1);
  EXPECT_EQ(texts, (std::vector<std::string>{"read", "unsent", "sent"}));
}

// The CDMA module's own text mode, byte for byte.
constexpr const char* kCdmaStart =
    "> AT+CNMI=2,1,0,1,0\n< \\r\\nOK\\r\\n\n"
    "> AT+CPMS=\"MT\"\n< \\r\\n+CPMS: 2,50,0\\r\\n\\r\\nOK\\r\\n\n";

TEST_F(SmsModelsTest, CdmaTextModeListing) {
  // The second body holds a fake entry and a fake final result: its length says where it ends.
  const std::string script = std::string(kCdmaStart) +
      "> AT+CMGL=\"ALL\"\n"
      "< \\r\\n+CMGL: 1,\"UREAD\",\"5551234\",0,2,5\\r\\nHello\\r\\n"
      "+CMGL: 2,\"READ\",\"5559876\",0,2,34\\r\\nx\\r\\n+CMGL: 9,\"READ\",\"1\",0,2,1\\r\\nOK\\r\\n\\r\\n\\r\\nOK\\r\\n\n"
      "> AT+CMGR=1\n< \\r\\n+CMGR: \"UREAD\",\"5551234\",24/03/05,10:20:30,2,5\\r\\nHello\\r\\n\\r\\nOK\\r\\n\n"
      "> AT+CMGR=2\n< \\r\\n+CMGR: \"READ\",\"5559876\",99/12/31,23:59:59,2,1\\r\\nx\\r\\n\\r\\nOK\\r\\n\n";
  SmsLine<GSMSMS_WavecomCDMA> line(log(), Script(script));
  const auto [result, records, sim, phone] = ListAll(line.model);
  // A finished script means that the expected commands all came, including one +CMGR for each
  // listed message.
  EXPECT_TRUE(line.phone.ScriptFinished()) << line.phone.ScriptReport();
  EXPECT_EQ(result, 1);
  EXPECT_EQ(sim, -1);
  EXPECT_EQ(phone, 2);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].text, "Hello");
  EXPECT_EQ(records[0].status, 0);
  EXPECT_EQ(records[0].number, "5551234");
  EXPECT_EQ(records[1].index, 2);
  // The announced length 34 covers this whole text: x and its line end are 3 bytes, the false
  // entry 25 and its line end 2, then OK and its line end 4. A reader that searched for OK or
  // +CMGL would stop early or report a third message.
  EXPECT_EQ(records[1].text, "x\r\n+CMGL: 9,\"READ\",\"1\",0,2,1\r\nOK\r\n");
  plat::SystemTime local{2024, 3, 0, 5, 10, 20, 30, 0};
  // The listing entries carry no time; it comes from the +CMGR answer for the same index. It has
  // no zone either and is taken as local time.
  EXPECT_EQ(records[0].time, plat::LocalToUtc(plat::ToFileTime(local).value()).value());
}

TEST_F(SmsModelsTest, CdmaTextModeSendCountsOnlyWithTheNetworksReport) {
  struct Case {
    const char* name;
    const char* report;
    int result;
  };
  // The phone accepts the message in each case, so the +CMGS answer alone decides nothing. Only a
  // report with status 32768 gives 1, whether it comes later or together with the answer; status 3
  // or no report gives 2.
  const Case cases[] = {
      {"delivered", "<+500 \\r\\n+CDS: 2,7,\"5551234\",129,\"24/03/05,10:20:30\",\"24/03/05,10:20:40\",32768\\r\\n\n", 1},
      {"another status", "<+500 \\r\\n+CDS: 2,7,\"5551234\",129,\"24/03/05,10:20:30\",\"24/03/05,10:20:40\",3\\r\\n\n", 2},
      {"no report", "", 2},
      {"report in the same answer", "< \\r\\n+CDS: 2,7,\"5551234\",129,\"24/03/05,10:20:30\",\"24/03/05,10:20:40\",32768\\r\\n\n", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string script = std::string(
        "> AT+WSCL=0,2\n< \\r\\nOK\\r\\n\n"
        "> AT+CMGS=\"5551234\",15\n"
        "> pay?AT+CMGD=1,4\\x1A\n< \\r\\n+CMGS: 7\\r\\n\\r\\nOK\\r\\n\n") + c.report;
    SmsLine<GSMSMS_WavecomCDMA> line(log(), Script(script));
    OutgoingMessage message;
    message.destination = "555-1234";
    // Ctrl-Z is replaced by a question mark of the same length, so the announced 15 is 3 for
    // "pay", 1 for the mark and 11 for the rest. The dash in the destination is dropped before
    // sending.
    message.text = "pay\x1A" "AT+CMGD=1,4";
    EXPECT_EQ(line.model.SendMessage(message), c.result);
    EXPECT_TRUE(line.phone.ScriptFinished()) << line.phone.ScriptReport();
  }
  // A Unicode text announces the UTF-16 bytes it writes.
  SmsLine<GSMSMS_WavecomCDMA> line(log(), Script(
      "> AT+WSCL=0,4\n< \\r\\nOK\\r\\n\n"
      "> AT+CMGW=\"5551234\",6\n"
      "> \\x00\\xC4\\x00r\\x00?\\x1A\n< \\r\\n+CMGW: 3\\r\\n\\r\\nOK\\r\\n\n"));
  OutgoingMessage message;
  message.destination = "5551234";
  // Three characters, the last again replaced by a question mark, make 3 x 2 = 6 bytes with the
  // high byte first. The command must announce 6 and not 3.
  message.text = "\xC4r\x1A";
  message.unicode = true;
  int index = 0;
  EXPECT_EQ(line.model.WriteMessage(&index, message), 1);
  // The index is the one in the phone's +CMGW answer. Storing needs no network report, unlike
  // sending.
  EXPECT_EQ(index, 3);
  EXPECT_TRUE(line.phone.ScriptFinished()) << line.phone.ScriptReport();
}

}  // namespace
}  // namespace dravinsel
