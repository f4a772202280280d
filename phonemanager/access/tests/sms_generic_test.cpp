// The generic short-message part against the phone simulator, through the
// real serial channel on a fake port, on virtual time: memories, listings
// (whole, in chunks, empty, unknown), reading, writing, sending with its
// prompt, the service centre, the indication, status reports and the error
// texts. Dialogue scripts pin the exact bytes where a test is about what is
// never sent again.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "phonemanager/access/sms/GSMSMSGeneric.h"
#include "phonemanager/access/tests/TransportFixture.h"
#include "phonemanager/access/tests/sms_phone.h"
#include "platform/text/Unicode.h"

namespace dravinsel {
namespace {

using nuvtest::MessageStatus;
using smstest::Deliver;
using smstest::SmsLine;
using smstest::Script;
using smstest::Stored;
using smstest::Submit;

constexpr int SmsGenericNumbered(int n) { return (n << 16) + 2; }


// A phone with two messages on the SIM and one in the phone memory.
nuvtest::PhoneState TwoMemories() {
  nuvtest::PhoneState state;
  state.memories[0].messages[1] = Stored(Deliver("+4917011111", "Hello SIM"), MessageStatus::ReceivedUnread);
  state.memories[0].messages[4] = Stored(Submit("+4917022222", "Draft"), MessageStatus::StoredUnsent);
  state.memories[1].messages[2] = Stored(Deliver("01703333", "Hello phone", 6), MessageStatus::ReceivedRead);
  return state;
}

class SmsGenericTest : public transporttest::TransportFixture {
 protected:
  void SetUp() override {
    TransportFixture::SetUp();
    smstest::UseSmsTraceTexts(log());
  }
};

TEST_F(SmsGenericTest, ListsBothMemoriesAndFilesTheirUserDataApart) {
  SmsLine<GSMSMS_Generic> line(log(), TwoMemories());
  const auto [result, records, sim, phone] = smstest::ListAll(line.model);
  ASSERT_EQ(result, 1);
  EXPECT_EQ(sim, 2);
  EXPECT_EQ(phone, 1);
  ASSERT_EQ(records.size(), 3u);
  struct Expected {
    std::uint16_t memory;
    std::uint16_t index;
    std::int32_t status;
    std::string number;
    std::string text;
  };
  const Expected expected[] = {{1, 1, 0, "+4917011111", "Hello SIM"},
                               {1, 4, 2, "+4917022222", "Draft"},
                               {2, 2, 1, "01703333", "Hello phone"}};
  for (std::size_t i = 0; i < records.size(); ++i) {
    EXPECT_EQ(records[i].memory, expected[i].memory) << i;
    EXPECT_EQ(records[i].index, expected[i].index) << i;
    EXPECT_EQ(records[i].status, expected[i].status) << i;
    EXPECT_EQ(records[i].number, expected[i].number) << i;
    EXPECT_EQ(records[i].text, expected[i].text) << i;
  }
  ASSERT_NE(line.model.GetUserDataList(1), nullptr);
  EXPECT_EQ(line.model.GetUserDataList(1)->size(), 2u);
  ASSERT_EQ(line.model.GetUserDataList(2)->size(), 1u);
  EXPECT_EQ(line.model.GetUserDataList(2)->front().index, 2);
  EXPECT_EQ(line.model.GetUserDataList(2)->front().block->udl, 11);
  EXPECT_EQ(line.model.GetUserDataList(3), nullptr);
  line.model.FreeUserDataList(-1);
  EXPECT_TRUE(line.model.GetUserDataList(1)->empty());
  EXPECT_TRUE(line.model.GetUserDataList(2)->empty());
}

TEST_F(SmsGenericTest, SimOnlyAndEmptyMemories) {
  // A phone that offers the SIM only: the phone count stays unknown.
  nuvtest::PhoneState simOnly = TwoMemories();
  simOnly.memories.resize(1);
  {
    SmsLine<GSMSMS_Generic> line(log(), simOnly);
    const auto [result, records, sim, phone] = smstest::ListAll(line.model);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(sim, 2);
    EXPECT_EQ(phone, -1);
    EXPECT_EQ(records.size(), 2u);
    EXPECT_EQ(line.Sent("+CPMS=\"ME\""), 0u);
  }
  // An empty SIM memory is not listed at all; the phone memory still is.
  nuvtest::PhoneState emptySim = TwoMemories();
  emptySim.memories[0].messages.clear();
  SmsLine<GSMSMS_Generic> line(log(), emptySim);
  const auto [result, records, sim, phone] = smstest::ListAll(line.model);
  EXPECT_EQ(result, 1);
  EXPECT_EQ(sim, 0);
  EXPECT_EQ(phone, 1);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].memory, 2);
  EXPECT_EQ(line.Sent("+CMGL"), 1u);
}

TEST_F(SmsGenericTest, AMemoryThatAnswersNoEntriesGivesNoRecords) {
  // The phone counts a message in its memory but lists nothing for the
  // asked status: the listing ends on the final result.
  SmsLine<GSMSMS_Generic> line(log(), TwoMemories());
  std::vector<RawMessageRecord> records;
  EXPECT_EQ(line.model.ListMessages("ME", records, 3), 1);  // no stored sent message there
  EXPECT_TRUE(records.empty());
  EXPECT_EQ(line.Sent("+CMGL=3"), 1u);
}

TEST_F(SmsGenericTest, UnknownMemories) {
  nuvtest::PhoneState state = TwoMemories();
  state.memories.push_back(nuvtest::MessageMemory{"BM", 10, false, {}});
  state.memories.back().messages[7] = Stored(Deliver("+4917044444", "Broadcast"), MessageStatus::ReceivedRead);
  SmsLine<GSMSMS_Generic> line(log(), state);

  // A storage the phone does not have: its error, nothing listed.
  std::vector<RawMessageRecord> records;
  EXPECT_EQ(line.model.ListMessages("XX", records, 4), SmsGenericNumbered(302));
  EXPECT_TRUE(records.empty());

  // The phone offers a memory the table does not know: traced, ignored.
  EXPECT_EQ(line.model.GetSupportedStorages(), 3);
  EXPECT_TRUE(trace().Has("Unknown memory type:  BM"));

  // Reading from a current storage of unknown name: its messages are listed
  // as from storage 0 without knowing their count.
  ASSERT_EQ(line.model.Execute("+CPMS=\"BM\""), 1);
  int used = -1;
  int total = -1;
  EXPECT_EQ(line.model.GetCurrentStorage(&used, &total), 0);
  std::vector<RawMessageRecord> read;
  EXPECT_EQ(line.model.EnumMessages([&read](const RawMessageRecord& r) {
    read.push_back(r);
    return 1;
  }, 4), 1);
  ASSERT_EQ(read.size(), 1u);
  EXPECT_EQ(read[0].memory, 0);
  EXPECT_EQ(read[0].index, 7);
  EXPECT_EQ(read[0].text, "Broadcast");
}

TEST_F(SmsGenericTest, AMemoryWhoseCountsTheSimWithholdsIsNeverReadAsEmpty) {
  // A SIM that still wants its PIN answers "+CPMS?" with an error: the
  // reading must fail, not report the two messages it holds as none.
  nuvtest::PhoneState state = TwoMemories();
  state.sim.state = nuvtest::SimState::PinNeeded;
  SmsLine<GSMSMS_Generic> line(log(), state);
  int used = -1;
  int total = -1;
  (void)line.model.GetCurrentStorage(&used, &total);
  EXPECT_EQ(total, 0) << "no counts given";
  std::vector<RawMessageRecord> read;
  const int result = line.model.EnumMessages([&read](const RawMessageRecord& r) {
    read.push_back(r);
    return 1;
  }, 4);
  EXPECT_NE(result, 1) << "a memory never read is not an empty one";
  EXPECT_TRUE(read.empty());
  // Once the SIM is ready the same reading gives its messages.
  line.phone.WithState([](nuvtest::PhoneState& s) { s.sim.state = nuvtest::SimState::Ready; });
  EXPECT_EQ(line.model.EnumMessages([&read](const RawMessageRecord& r) {
    read.push_back(r);
    return 1;
  }, 4), 1);
  EXPECT_EQ(read.size(), 2u);
}

TEST_F(SmsGenericTest, ListingsInChunksLoseNothing) {
  nuvtest::PhoneState state;
  for (int i = 1; i <= 12; ++i) {
    state.memories[0].messages[i] =
        Stored(Deliver("+49170" + std::to_string(1000 + i), "Message number " + std::to_string(i)), MessageStatus::ReceivedRead);
  }
  struct Case {
    const char* name;
    nuvtest::AnswerTiming timing;
  };
  Case cases[] = {{"small chunks", {}}, {"chunks of 300 with gaps", {}}, {"one byte cut points", {}}};
  cases[0].timing.chunkSize = 37;
  cases[0].timing.chunkGapMs = 20;
  cases[1].timing.chunkSize = 300;
  cases[1].timing.chunkGapMs = 200;
  cases[2].timing.cutAt = {10, 11, 60, 61, 62, 500, 1026, 1027, 1500};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    nuvtest::PhoneSettings settings = smstest::QuietPhone();
    settings.commandTiming["+CMGL"] = c.timing;
    SmsLine<GSMSMS_Generic> line(log(), state, settings);
    const auto [result, records, sim, phone] = smstest::ListAll(line.model);
    EXPECT_EQ(result, 1);
    ASSERT_EQ(records.size(), 12u);
    for (int i = 0; i < 12; ++i) {
      EXPECT_EQ(records[static_cast<std::size_t>(i)].index, i + 1);
      EXPECT_EQ(records[static_cast<std::size_t>(i)].text, "Message number " + std::to_string(i + 1));
    }
    EXPECT_EQ(line.model.GetUserDataList(1)->size(), 12u);
    EXPECT_EQ(line.Sent("+CMGL"), 1u);
  }
}

TEST_F(SmsGenericTest, AListingLargerThanItsBufferIsCarriedOverEntryByEntry) {
  // The phone counts one message but lists eight long ones: the answer is
  // larger than the buffer sized for one, and no entry may be cut in two.
  std::string listing = "\\r\\n";
  for (int i = 1; i <= 8; ++i) {
    const nuvtest::EncodedPdu pdu =
        nuvtest::EncodePdu(Deliver("+4917000000" + std::to_string(i), std::string(150, static_cast<char>('a' + i)))).value();
    listing += "+CMGL: " + std::to_string(i) + ",1,," + std::to_string(pdu.tpduLength) + "\\r\\n" + pdu.hex + "\\r\\n";
  }
  SmsLine<GSMSMS_Generic> line(log(), Script(
      "> AT+CPMS=\"SM\"\n< \\r\\n+CPMS: 1,30,1,30,1,30\\r\\n\\r\\nOK\\r\\n\n"
      "> AT+CMGL=4\n< " + listing + "\\r\\nOK\\r\\n\n"));
  std::vector<RawMessageRecord> records;
  EXPECT_EQ(line.model.ListMessages("SM", records, 4), 1);
  ASSERT_EQ(records.size(), 8u);
  for (int i = 1; i <= 8; ++i) {
    EXPECT_EQ(records[static_cast<std::size_t>(i - 1)].text, std::string(150, static_cast<char>('a' + i))) << i;
  }
  EXPECT_EQ(trace().Count("Bad PDU"), 0u);
  EXPECT_TRUE(line.phone.ScriptFinished()) << line.phone.ScriptReport();
}

// A read that ends inside the next entry's "+CMGL:" (after any of its
// bytes) loses nothing: that beginning waits for the rest of the line.
TEST_F(SmsGenericTest, AReadEndingInsideTheNextEntrysPrefixLosesNothing) {
  std::string listing = "\r\n";
  std::vector<std::size_t> prefixStarts;
  for (int i = 1; i <= 3; ++i) {
    const nuvtest::EncodedPdu pdu = nuvtest::EncodePdu(Deliver("+4917000000" + std::to_string(i), "Part " + std::to_string(i))).value();
    prefixStarts.push_back(listing.size());
    listing += "+CMGL: " + std::to_string(i) + ",1,," + std::to_string(pdu.tpduLength) + "\r\n" + pdu.hex + "\r\n";
  }
  for (std::size_t cut = 1; cut < 6; ++cut) {
    SCOPED_TRACE(cut);
    std::string script = "> AT+CPMS=\"SM\"\n< \\r\\n+CPMS: 3,30,3,30,3,30\\r\\n\\r\\nOK\\r\\n\n> AT+CMGL=4\n";
    std::size_t from = 0;
    for (const std::size_t start : {prefixStarts[1] + cut, prefixStarts[2] + cut, listing.size()}) {
      script += (from == 0 ? "< " : "<+50 ") + nuvtest::Escape(listing.substr(from, start - from)) + "\n";
      from = start;
    }
    script += "<+50 \\r\\nOK\\r\\n\n";
    SmsLine<GSMSMS_Generic> line(log(), Script(script));
    std::vector<RawMessageRecord> records;
    EXPECT_EQ(line.model.ListMessages("SM", records, 4), 1);
    ASSERT_EQ(records.size(), 3u);
    for (int i = 1; i <= 3; ++i) EXPECT_EQ(records[static_cast<std::size_t>(i - 1)].text, "Part " + std::to_string(i));
  }
}

TEST_F(SmsGenericTest, ABrokenEntryIsSkippedAndTheRestRead) {
  nuvtest::PhoneState state = TwoMemories();
  // A DELIVER whose user-data header is longer than its user data.
  state.memories[0].messages[2] = nuvtest::StoredMessage{MessageStatus::ReceivedRead, "00440B919471011111F100004230501002300403" "0A2000"};
  SmsLine<GSMSMS_Generic> line(log(), state);
  const auto [result, records, sim, phone] = smstest::ListAll(line.model);
  EXPECT_EQ(result, 1);
  EXPECT_EQ(sim, 3);
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[1].index, 4);
  EXPECT_EQ(trace().Count("W2 Bad PDU or not complete"), 1u);
  // The broken message's user data is not kept for the codec either.
  EXPECT_EQ(line.model.GetUserDataList(1)->size(), 2u);
}

TEST_F(SmsGenericTest, EnumerationStopsWhereTheCallerSays) {
  SmsLine<GSMSMS_Generic> line(log(), TwoMemories());
  // Stopped during the SIM: the phone memory is still read.
  std::vector<std::uint16_t> seen;
  EXPECT_EQ(line.model.EnumAllMessages([&seen](const RawMessageRecord& r) {
    seen.push_back(r.memory);
    return 0;
  }, 4), GSMSMS_Generic::kStoppedByCaller);
  EXPECT_EQ(seen, (std::vector<std::uint16_t>{1, 2}));
  // The channel is clean afterwards: the next command gets its own answer.
  EXPECT_EQ(line.model.Execute("+CMGF=0"), 1);
}

TEST_F(SmsGenericTest, ReadsOneMessageAndDeletesIt) {
  SmsLine<GSMSMS_Generic> line(log(), TwoMemories());
  RawMessageRecord record;
  ASSERT_EQ(line.model.ReadMessage(record, 1), 1);
  EXPECT_EQ(record.index, 1);
  EXPECT_EQ(record.status, 0);
  EXPECT_EQ(record.text, "Hello SIM");
  EXPECT_EQ(record.number, "+4917011111");
  EXPECT_EQ(record.time, plat::ToFileTime(plat::SystemTime{2024, 3, 0, 5, 9, 20, 30, 0}).value());

  EXPECT_EQ(line.model.ReadMessage(record, 9), SmsGenericNumbered(321));
  EXPECT_EQ(line.model.DeleteMessage(1), 1);
  EXPECT_EQ(line.phone.WithState([](nuvtest::PhoneState& s) { return s.memories[0].messages.count(1); }), 0u);
}

TEST_F(SmsGenericTest, WritesIntoTheWriteMemoryAndReportsAFullOne) {
  nuvtest::PhoneState state = TwoMemories();
  state.memories[1].size = 2;
  SmsLine<GSMSMS_Generic> line(log(), state);
  OutgoingMessage message;
  message.destination = "+49 170 5555";
  message.text = "Stored text";
  // The read memory is the SIM, the write memory the phone: the message lands in mem2.
  ASSERT_EQ(line.model.SelectStoragesByMask(1, 2), 1);
  int index = 0;
  ASSERT_EQ(line.model.WriteMessage(&index, message), 1);
  EXPECT_EQ(index, 1);
  const nuvtest::StoredMessage stored =
      line.phone.WithState([](nuvtest::PhoneState& s) { return s.memories[1].messages.at(1); });
  const std::optional<nuvtest::SmsMessage> decoded = nuvtest::DecodePdu(stored.pdu);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->address, "+491705555");
  EXPECT_EQ(decoded->text, "Stored text");
  EXPECT_EQ(stored.status, MessageStatus::StoredUnsent);

  // Full now: the phone's error, no index, nothing already stored lost.
  EXPECT_EQ(line.model.WriteMessage(&index, message), SmsGenericNumbered(322));
  EXPECT_EQ(index, -1);
  EXPECT_EQ(line.model.MapErrorCode(SmsGenericNumbered(322)), 23016);
  EXPECT_EQ(line.model.LastSubmitOutcome(), SubmitOutcome::Refused);
  EXPECT_EQ(line.phone.WithState([](nuvtest::PhoneState& s) { return s.memories[1].messages.size(); }), 2u);
}

TEST_F(SmsGenericTest, SendsWithThePromptAndKeepsTheReference) {
  nuvtest::PhoneState state;
  state.nextReference = 42;
  SmsLine<GSMSMS_Generic> line(log(), state);
  OutgoingMessage message;
  message.destination = "+4917012345";
  message.text = "Price: 5\x80 @ home";  // the euro sign and '@' of the default alphabet
  message.reportRequested = true;
  EXPECT_EQ(line.model.SetMessageClass(1), -1);
  ASSERT_EQ(line.model.SendMessage(message), 1);
  EXPECT_EQ(line.model.LastSubmitOutcome(), SubmitOutcome::Done);
  EXPECT_EQ(line.model.lastMessageReference(), 42);
  const std::vector<nuvtest::SentMessage> sent = line.phone.WithState([](nuvtest::PhoneState& s) { return s.sent; });
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].message.address, "+4917012345");
  EXPECT_EQ(sent[0].message.text, "Price: 5\u20AC @ home");
  EXPECT_EQ(sent[0].message.messageClass, 1);
  EXPECT_TRUE(sent[0].message.reportRequest);
  EXPECT_EQ(line.model.SetMessageClass(-1), 1);

  // Unicode and a stored message sent again to another number.
  message.text = "\xC4rger";
  message.unicode = true;
  message.reportRequested = false;
  ASSERT_EQ(line.model.SendMessage(message), 1);
  int index = 0;
  ASSERT_EQ(line.model.WriteMessage(&index, message), 1);
  ASSERT_EQ(line.model.SendStoredMessage(index, "0170 999"), 1);
  EXPECT_EQ(line.model.lastMessageReference(), 44);
  const std::vector<nuvtest::SentMessage> all = line.phone.WithState([](nuvtest::PhoneState& s) { return s.sent; });
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[1].message.text, "\u00C4rger");
  EXPECT_EQ(all[1].message.coding, nuvtest::SmsCoding::Ucs2);
  EXPECT_EQ(all[2].message.address, "0170999");
  EXPECT_EQ(line.Sent("+CMSS=1,\"0170999\",129"), 1u);
  // A number that has nothing to dial never falls back to the stored one.
  EXPECT_EQ(line.model.SendStoredMessage(index, "abc"), 2);
}

// The phone simulator decodes the PDU with its own tables: what it got is
// what the recipient reads.
TEST_F(SmsGenericTest, ExtensionCharactersReachTheRecipientThroughTheEscape) {
  struct Case {
    const char* ansi;
    const char16_t* received;
  } const cases[] = {
      {"a[b]c", u"a[b]c"},
      {"{x} | ~y^ \\ end", u"{x} | ~y^ \\ end"},
      {"5\x80 [and] \xE9t\xE9", u"5\u20AC [and] \u00E9t\u00E9"},
      {"\xC0 bient\xF4t", u"A bientot"},  // letters the alphabet lacks: the nearest it has
  };
  for (const Case& c : cases) {
    nuvtest::PhoneState state;
    SmsLine<GSMSMS_Generic> line(log(), state);
    OutgoingMessage message;
    message.destination = "+4917012345";
    message.text = c.ansi;
    ASSERT_EQ(line.model.SendMessage(message), 1) << c.ansi;
    const std::vector<nuvtest::SentMessage> sent = line.phone.WithState([](nuvtest::PhoneState& s) { return s.sent; });
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(plat::Utf8ToWide(sent[0].message.text), std::u16string(c.received)) << c.ansi;
  }
}

TEST_F(SmsGenericTest, APromptThatNeverComesSendsNothing) {
  // The PDU is never written; an ESC makes sure a late prompt takes nothing.
  SmsLine<GSMSMS_Generic> line(log(), Script(
      "> AT+CMGF=?\n< \\r\\n+CMGF: (0,1)\\r\\n\\r\\nOK\\r\\n\n"
      "> AT+CMGF=0\n< \\r\\nOK\\r\\n\n"
      "> AT+CMGS=23\n< \\r\\n\n"
      "> \\x1B\n"));
  OutgoingMessage message;
  message.destination = "+4917012345";
  message.text = "Hello there";
  EXPECT_EQ(line.model.SendMessage(message), 0);
  EXPECT_EQ(line.model.LastSubmitOutcome(), SubmitOutcome::Refused);
  EXPECT_TRUE(line.phone.ScriptFinished()) << line.phone.ScriptReport();
  EXPECT_EQ(line.bytes().find('\x1A'), std::string::npos);
  EXPECT_EQ(line.bytes().back(), '\x1B');
}

TEST_F(SmsGenericTest, ASendWithoutAnAnswerIsReportedAndNeverRepeated) {
  // After the Ctrl-Z the phone stays silent: failure, outcome unknown, and
  // not one byte more (a second PDU would be a second paid message).
  SmsLine<GSMSMS_Generic> line(log(), Script(
      "> AT+CMGF=?\n< \\r\\n+CMGF: (0,1)\\r\\n\\r\\nOK\\r\\n\n"
      "> AT+CMGF=0\n< \\r\\nOK\\r\\n\n"
      "> AT+CMGS=23\n< \\r\\n> \n"
      "> 0011000A9194711032540000FF0BC8329BFD06D1D1657919\\x1A\n"));
  OutgoingMessage message;
  message.destination = "+4917012345";
  message.text = "Hello there";
  const std::uint64_t before = Elapsed();
  EXPECT_EQ(line.model.SendMessage(message), 0);
  EXPECT_EQ(line.model.LastSubmitOutcome(), SubmitOutcome::Unknown);
  EXPECT_EQ(line.model.MapErrorCode(0), 21001);
  EXPECT_TRUE(line.phone.ScriptFinished()) << line.phone.ScriptReport();
  EXPECT_EQ(std::count(line.bytes().begin(), line.bytes().end(), '\x1A'), 1);
  EXPECT_GT(Elapsed() - before, 0u);
}

// The network's confirmation of a send may come long after the Ctrl-Z (and
// of a +CMSS long after the command): the send is reported done with its
// reference, and the message goes out once.
TEST_F(SmsGenericTest, ALateConfirmationIsASuccessfulSend) {
  for (const std::uint32_t delayMs : {2000u, 5000u, 40000u}) {
    SCOPED_TRACE(delayMs);
    nuvtest::PhoneState state;
    state.nextReference = 7;
    nuvtest::PhoneSettings settings = smstest::QuietPhone();
    settings.entryTiming["+CMGS"].latencyMs = delayMs;
    settings.commandTiming["+CMSS"].latencyMs = delayMs;
    SmsLine<GSMSMS_Generic> line(log(), state, settings);
    OutgoingMessage message;
    message.destination = "+4917012345";
    message.text = "Late but sent";
    std::uint64_t before = Elapsed();
    EXPECT_EQ(line.model.SendMessage(message), 1);
    EXPECT_GE(Elapsed() - before, delayMs);
    EXPECT_EQ(line.model.LastSubmitOutcome(), SubmitOutcome::Done);
    EXPECT_EQ(line.model.lastMessageReference(), 7);
    EXPECT_EQ(std::count(line.bytes().begin(), line.bytes().end(), '\x1A'), 1);
    EXPECT_EQ(line.Sent("+CMGS="), 1u);

    int index = 0;
    ASSERT_EQ(line.model.WriteMessage(&index, message), 1);
    before = Elapsed();
    EXPECT_EQ(line.model.SendStoredMessage(index, ""), 1);
    EXPECT_GE(Elapsed() - before, delayMs);
    EXPECT_EQ(line.model.LastSubmitOutcome(), SubmitOutcome::Done);
    EXPECT_EQ(line.model.lastMessageReference(), 8);
    EXPECT_EQ(line.Sent("+CMSS="), 1u);
    EXPECT_EQ(line.phone.WithState([](nuvtest::PhoneState& s) { return s.sent.size(); }), 2u);
  }
}

TEST_F(SmsGenericTest, ServiceCentreIndicationAndFormats) {
  nuvtest::PhoneState state;
  state.textMode = false;
  SmsLine<GSMSMS_Generic> line(log(), state);
  EXPECT_EQ(line.model.GetSupportedFormats(), 1);
  EXPECT_EQ(line.model.GetFormat(), 0);
  std::string centre;
  ASSERT_EQ(line.model.GetServiceCentre(&centre), 1);
  EXPECT_EQ(centre, "+491710760000");
  EXPECT_EQ(line.model.SetServiceCentre("+49 171 0760001"), 1);
  EXPECT_EQ(line.Sent("+CSCA=\"491710760001\",145"), 1u);
  ASSERT_EQ(line.model.GetServiceCentre(&centre), 1);
  EXPECT_EQ(centre, "+491710760001");
  EXPECT_EQ(line.model.SetServiceCentre(std::string(32, '1')), 2);
  EXPECT_EQ(line.Sent("+CSCA=\"1111"), 0u);

  EXPECT_EQ(line.model.SetNewMessageIndication(2, 1, 0, 1, 0), 1);
  EXPECT_EQ(line.model.SetNewMessageIndication(9, 9, 9, 9, 9), 0);

  // A status report delivered straight to the host.
  nuvtest::SmsMessage report;
  report.type = nuvtest::SmsType::StatusReport;
  report.address = "+4917012345";
  report.reference = 9;
  report.timestamp = nuvtest::SmsTime{2024, 3, 5, 10, 20, 30, 0};
  report.discharge = nuvtest::SmsTime{2024, 3, 5, 10, 21, 0, 0};
  line.phone.IncomingStatusReport(report);
  RawMessageRecord record;
  ASSERT_EQ(line.model.ReadStatusReport(record), 1);
  EXPECT_TRUE(record.statusReport);
  EXPECT_EQ(record.messageReference, 9);
  EXPECT_EQ(record.number, "+4917012345");
  EXPECT_NE(record.text.find("RECEIVED"), std::string::npos);
}

TEST_F(SmsGenericTest, NoPduModeStartsNothing) {
  nuvtest::PhoneState state;
  state.pduMode = false;
  SmsLine<GSMSMS_Generic> line(log(), state);
  std::vector<RawMessageRecord> records;
  RawMessageRecord record;
  EXPECT_EQ(line.model.ListAllMessages(records, 4, nullptr, nullptr), GSMSMS_Generic::kNoPduMode);
  EXPECT_EQ(line.model.ReadMessage(record, 1), GSMSMS_Generic::kNoPduMode);
  OutgoingMessage message;
  message.destination = "123";
  message.text = "x";
  EXPECT_EQ(line.model.SendMessage(message), GSMSMS_Generic::kCannotSubmit);
  EXPECT_EQ(line.Sent("+CMGL"), 0u);
  EXPECT_EQ(line.Sent("+CMGS"), 0u);
}

TEST(SmsGenericErrors, CmsNumbersHaveTheirTexts) {
  GSMSMS_Generic model(nullptr);
  const std::pair<int, int> cases[] = {
      {SmsGenericNumbered(322), 23016}, {SmsGenericNumbered(320), 23016}, {SmsGenericNumbered(316), 21003}, {SmsGenericNumbered(500), 23022},
      {SmsGenericNumbered(10), 22007},  {SmsGenericNumbered(100), 23022}, {1, 21002},             {2, 21003},
      {0, 21001},
  };
  for (auto [code, id] : cases) EXPECT_EQ(model.MapErrorCode(code), id) << (code >> 16);
}

}  // namespace
}  // namespace dravinsel
