// The short-message answers as pure text: tables of answers as phones give
// them, including the short, cut and hostile ones.
#include <gtest/gtest.h>

#include <string>

#include "phonemanager/access/sms/SmsAnswers.h"

namespace dravinsel::sms {
namespace {

// "How are you?" from +31641600986, service centre +31624000000 (a
// textbook SMS-DELIVER; TPDU 30 octets).
constexpr std::string_view kDeliver = "07911326040000F0040B911346610089F60000208062917314080CC8F71D14969741F977FD07";
// A stored SMS-SUBMIT to +4912345, relative validity, "Hi", no centre.
constexpr std::string_view kSubmit = "0011000791942143F50000AA02C834";
// A status report (TP-MR 7, recipient +4912345, TP-ST 0).
constexpr std::string_view kReport = "0006070791942143F5422030111521004220301115240000";

// The expected mask depends on the table as well as on the name: "MT" is 4 in kStorageNames but 2
// in kStorageNamesMt.
TEST(SmsStorageNames, MasksAndNames) {
  struct Case {
    std::string_view name;
    const StorageTable* table;
    int mask;
  };
  // Letter case, quotes and surrounding blanks make no difference. A name that the chosen table
  // lacks gives 0, so "SR" is 512 in kStorageNames and 0 in kStorageNamesNine.
  const Case cases[] = {
      {"SM", &kStorageNames, 1},       {"\"ME\"", &kStorageNames, 2},     {"me", &kStorageNames, 2},
      {"\"SR\"", &kStorageNames, 512}, {"BM", &kStorageNames, 0},         {"", &kStorageNames, 0},
      {"MT", &kStorageNamesMt, 2},     {"SR", &kStorageNamesNine, 0},     {" \"MT\" ", &kStorageNames, 4},
  };
  for (const Case& c : cases) EXPECT_EQ(StorageMask(c.name, *c.table), c.mask) << c.name;

  struct Name {
    int mask;
    std::string_view name;
  };
  // With several bits set the highest one names the storage: 3 is 1+2 and gives "ME", 7 is 1+2+4
  // and gives "MT". 1024, 0 and -1 fall back to "SM", so getting "SM" does not prove that bit 1
  // was set.
  const Name names[] = {{1, "SM"}, {2, "ME"}, {3, "ME"}, {4, "MT"}, {7, "MT"}, {512, "SR"}, {1024, "SM"}, {0, "SM"}, {-1, "SM"}};
  for (const Name& n : names) EXPECT_EQ(StorageName(n.mask), n.name) << n.mask;
  EXPECT_EQ(StorageName(2, kStorageNamesMt), "MT");
  EXPECT_EQ(StorageName(512, kStorageNamesNine), "SM");
}

TEST(SmsEntryHeader, ListingAndReadingForms) {
  const std::string listed = "1,0,,30\r\n" + std::string(kDeliver) + "\r\n";
  // The second argument selects the form: true expects an index before the status, as in a
  // listing, false expects the status first, as in the answer to reading one message.
  const std::optional<EntryHeader> h = ParseEntryHeader(listed, true);
  ASSERT_TRUE(h);
  EXPECT_EQ(h->index, 1);
  EXPECT_EQ(h->status, 0);
  EXPECT_EQ(h->length, 30);
  EXPECT_EQ(h->pdu, kDeliver);

  // An alpha with commas and quotes does not shift <length>.
  const std::optional<EntryHeader> alpha = ParseEntryHeader(" 12, 1,\"Smith, J\",30\r\n" + std::string(kDeliver), true);
  ASSERT_TRUE(alpha);
  EXPECT_EQ(alpha->index, 12);
  EXPECT_EQ(alpha->length, 30);

  // The PDU has to end at its own line end; the blank line and the OK behind it must not reach the
  // hex text.
  const std::string readAnswer = " 3,,30\r\n" + std::string(kDeliver) + "\r\n\r\nOK\r\n";
  const std::optional<EntryHeader> read = ParseEntryHeader(readAnswer, false);
  ASSERT_TRUE(read);
  // The reading form carries no index, and -1 says so.
  EXPECT_EQ(read->index, -1);
  EXPECT_EQ(read->status, 3);
  EXPECT_EQ(read->pdu, kDeliver);

  // In turn: nothing at all, no line end after the length, no index, a status in words where a
  // number is needed, and no fields.
  for (std::string_view bad : {"", "1,0,,30", ",0,,30\r\nAA", "1,\"REC READ\",,30\r\nAA", "x\r\n"}) {
    EXPECT_FALSE(ParseEntryHeader(bad, true)) << bad;
  }
}

TEST(SmsUserDataCapture, FieldsOfDeliverSubmitAndReport) {
  // The parsed header is dereferenced unchecked, so each line passed in must have a valid header;
  // only its PDU may be damaged.
  const auto capture = [](std::string line, bool centre = true) {
    return CaptureUserData(*ParseEntryHeader(line, true), centre);
  };

  const UserDataCapture deliver = capture("1,0,,30\r\n" + std::string(kDeliver));
  EXPECT_TRUE(deliver.lengthMatches);
  EXPECT_TRUE(deliver.hasBlock);
  EXPECT_FALSE(deliver.hasHeader);
  // TP-UDL counts septets here, not octets: 12 septets are 84 bits, which fill 11 octets.
  EXPECT_EQ(deliver.block.udl, 12);
  EXPECT_EQ(deliver.block.octetsInUse, 11);
  EXPECT_EQ(deliver.block.data[0], 0xC8);

  // The leading 00 is an empty service-centre part, which leaves the 14 octets of the TPDU that
  // the header announces.
  const UserDataCapture submit = capture("2,2,,14\r\n" + std::string(kSubmit));
  EXPECT_TRUE(submit.lengthMatches);
  EXPECT_EQ(submit.block.udl, 2);
  EXPECT_EQ(submit.block.octetsInUse, 2);

  // The TPDU listed without its service-centre part, by the phones that do.
  const UserDataCapture bare = capture("1,0,,30\r\n" + std::string(kDeliver.substr(16)), false);
  // Dropping 16 hex digits removes the 8 octets of the centre part. With false, the 30 octets left
  // are counted from the first one; with true, the leading 04 would be taken for a centre length.
  EXPECT_TRUE(bare.lengthMatches);
  EXPECT_EQ(bare.block.udl, 12);

  // The 23 announced octets are all there, so the length matches although a status report yields
  // no user-data block. The two flags are independent.
  const UserDataCapture report = capture("4,0,,23\r\n" + std::string(kReport));
  EXPECT_FALSE(report.hasBlock);
  EXPECT_TRUE(report.lengthMatches);

  // A header flag (TP-UDHI) is read from the first octet.
  std::string withHeader(kDeliver);
  withHeader[16] = '4';  // first octet 0x04 -> 0x44
  EXPECT_TRUE(capture("1,0,,30\r\n" + withHeader).hasHeader);
}

TEST(SmsUserDataCapture, CutAndHostilePdusStayInsideTheirOctets) {
  const auto capture = [](std::string line) { return CaptureUserData(*ParseEntryHeader(line, true)); };
  struct Case {
    std::string line;
    bool lengthMatches;
    bool hasBlock;
    int octets;
  };
  // The centre part takes 8 octets and TP-UDL is octet 26 counted from 0, so the data begins at
  // octet 27. Cutting at 60 digits leaves 30 octets and thus 3 of data; cutting at 40 leaves 20,
  // which ends before TP-UDL. An address of 255 digits would need 128 octets where 20 follow.
  const Case cases[] = {
      // cut in the middle of the user data: the block holds what is there
      // (the cut PDU is as long as <length>, yet the centre part is not its TPDU)
      {"1,0,,30\r\n" + std::string(kDeliver.substr(0, 60)), false, true, 3},
      // cut before TP-UDL
      {"1,0,,30\r\n" + std::string(kDeliver.substr(0, 40)), false, false, 0},
      // a service-centre length past the end
      {"1,0,,30\r\nFF0011", false, false, 0},
      // an originating address that claims 255 digits
      {"1,0,,30\r\n0004FF91" + std::string(40, 'A'), false, false, 0},
      // an empty PDU line
      {"1,0,,30\r\n\r\n", false, false, 0},
  };
  for (const Case& c : cases) {
    const UserDataCapture got = capture(c.line);
    EXPECT_EQ(got.lengthMatches, c.lengthMatches) << c.line;
    EXPECT_EQ(got.hasBlock, c.hasBlock) << c.line;
    EXPECT_EQ(got.block.octetsInUse, c.octets) << c.line;
  }
  // TP-UDL announcing more than present never copies past the octets.
  std::string longUdl(kDeliver);
  // Hex digit 52 is where octet 26, TP-UDL, begins. 255 septets would need 224 octets, but 11 are
  // present: udl keeps the announced value, while octetsInUse tells how much of the block is
  // filled.
  longUdl.replace(52, 2, "FF");
  const UserDataCapture got = capture("1,0,,30\r\n" + longUdl);
  EXPECT_EQ(got.block.udl, 0xFF);
  EXPECT_EQ(got.block.octetsInUse, 11);
}

TEST(SmsSendAnswers, ReferencesAndIndexes) {
  struct Case {
    std::string_view response;
    std::optional<int> reference;
    std::optional<int> index;
  };
  // A missing number gives no value rather than 0, and one too large for an int stops at
  // 2147483647 instead of wrapping. That last answer has no OK, so the number is taken without
  // waiting for one.
  const Case cases[] = {
      {"\r\n+CMGS: 12\r\n\r\nOK\r\n", 12, std::nullopt},
      {"\r\n+cmgs:7\r\n\r\nOK\r\n", 7, std::nullopt},
      {"\r\n+CMSS: 200\r\n\r\nOK\r\n", 200, std::nullopt},
      {"\r\n+CMGW: 5\r\n\r\nOK\r\n", std::nullopt, 5},
      {"\r\n+CMGW: \r\n\r\nOK\r\n", std::nullopt, std::nullopt},
      {"\r\n+CMS ERROR: 322\r\n", std::nullopt, std::nullopt},
      {"", std::nullopt, std::nullopt},
      {"\r\n+CMGS: 99999999999999\r\n", 2147483647, std::nullopt},
  };
  // Both parsers see each answer, so a +CMGW index can't pass for a message reference, nor a
  // reference for an index.
  for (const Case& c : cases) {
    EXPECT_EQ(ParseSendReference(c.response), c.reference) << c.response;
    EXPECT_EQ(ParseWriteIndex(c.response), c.index) << c.response;
  }
}

TEST(SmsIndications, NewMessagesAndStatusReports) {
  const std::optional<StoredIndication> sim = ParseStoredIndication("\r\n+CMTI: \"SM\",3\r\n");
  ASSERT_TRUE(sim);
  EXPECT_EQ(sim->memory, "SM");
  EXPECT_EQ(sim->index, 3);
  EXPECT_FALSE(sim->statusReport);
  const std::optional<StoredIndication> report = ParseStoredIndication("+CDSI: \"SR\",12");
  ASSERT_TRUE(report);
  EXPECT_TRUE(report->statusReport);
  EXPECT_EQ(report->index, 12);
  // Memory and index are both required, and the index must be a number.
  for (std::string_view bad : {"+CMTI: \"SM\"", "+CMTI: ,3", "+CMTI: \"SM\",x", "RING"}) EXPECT_FALSE(ParseStoredIndication(bad)) << bad;

  const std::string cds = "\r\n+CDS: 25\r\n" + std::string(kReport) + "\r\n";
  EXPECT_EQ(StatusReportPdu(cds), kReport);
  // Both a missing line end and a missing PDU line after it count as no report yet.
  EXPECT_FALSE(StatusReportPdu("\r\n+CDS: 25"));
  EXPECT_FALSE(StatusReportPdu("\r\n+CDS: 25\r\n"));

  struct Text {
    std::string_view response;
    std::optional<long> status;
  };
  // The status is the last field, so without a line end its digits might still be incoming. 0 is a
  // real status and must stay distinct from no value.
  const Text texts[] = {
      {"\r\n+CDS: 6,7,\"+4912345\",145,\"24/03/05,10:20:30\",\"24/03/05,10:20:40\",32768\r\n", 32768},
      {"\r\n+CDS: 6,7,\"+4912345\",145,\"24/03/05,10:20:30\",\"24/03/05,10:20:40\",0\r\n", 0},
      {"\r\n+CDS: 6,7,\"+4912345\",145,32768", std::nullopt},  // no line end: not whole
      {"\r\nOK\r\n", std::nullopt},
  };
  for (const Text& t : texts) EXPECT_EQ(TextStatusReportStatus(t.response), t.status) << t.response;
}

TEST(SmsTextMode, ListingEntriesOfTheCdmaModules) {
  struct Case {
    std::string text;
    int index;
    int status;
    std::string number;
    int coding;
    std::string data;
  };
  // The last header field is the data length and decides where the data ends: 3 cuts "Hello" to
  // "Hel", 4 keeps a CR LF as data, and 20 with five characters present gives those five. An
  // unknown status word gives -1 without losing the entry, a number is cut to 32 characters, and
  // the octet 0xFF comes out as 0.
  const Case cases[] = {
      {" 1,\"UREAD\",\"5551234\",0,2,5\r\nHello\r\n", 1, 0, "5551234", 2, "Hello"},
      {" 2,\"READ\",\"5551234\",0,2,3\r\nHello\r\n", 2, 1, "5551234", 2, "Hel"},
      {" 3,\"UNSENT\",\"\",0,2,20\r\nshort", 3, 2, "", 2, "short"},
      {" 4,\"SENT\",\"+15551234\",0,4,4\r\n\x04\x1A\r\n", 4, 3, "+15551234", 4, std::string("\x04\x1A\r\n", 4)},
      {" 5,\"BOGUS\",\"1\",0,2,1\r\nA", 5, -1, "1", 2, "A"},
      {" 6,\"UREAD\",\"" + std::string(40, '9') + "\",0,2,1\r\n\xFF", 6, 0, std::string(32, '9'), 2, std::string(1, '\0')},
  };
  for (const Case& c : cases) {
    const std::optional<TextModeEntry> e = ParseTextModeEntry(c.text);
    ASSERT_TRUE(e) << c.text;
    EXPECT_EQ(e->index, c.index);
    EXPECT_EQ(e->status, c.status);
    EXPECT_EQ(e->number, c.number);
    EXPECT_EQ(e->coding, c.coding);
    EXPECT_EQ(e->data, c.data);
  }
  EXPECT_FALSE(ParseTextModeEntry(" 1,\"UREAD\",\"5551234\",0,2\r\nHello"));
  EXPECT_FALSE(ParseTextModeEntry(" 1,\"UREAD\",\"5551234\",0,2,5"));
  // Data is capped at 320 octets, whatever the length field claims and however much follows.
  EXPECT_EQ(ParseTextModeEntry(" 1,\"UREAD\",\"1\",0,2,100000\r\n" + std::string(1000, 'x'))->data.size(), 320u);

  for (auto [word, status] : {std::pair<std::string_view, int>{"REC UNREAD", 0}, {"\"STO SENT\"", 3}, {"all", 4}, {"x", -1}}) {
    EXPECT_EQ(TextModeStatus(word), status) << word;
  }
}

TEST(SmsTextMode, TimesOfTheReadAnswer) {
  struct Case {
    std::string_view text;
    std::optional<plat::SystemTime> time;
  };
  // Only these six members are set; the others keep what default construction gives them.
  const auto t = [](int y, int mo, int d, int h, int mi, int s) {
    plat::SystemTime st;
    st.year = static_cast<std::uint16_t>(y);
    st.month = static_cast<std::uint16_t>(mo);
    st.day = static_cast<std::uint16_t>(d);
    st.hour = static_cast<std::uint16_t>(h);
    st.minute = static_cast<std::uint16_t>(mi);
    st.second = static_cast<std::uint16_t>(s);
    return st;
  };
  // Two-digit years fall in two centuries: 04 and 37 become 2004 and 2037, 99 becomes 1999. A
  // comma inside the quoted number does not shift the date, but leaving the number out does. 30
  // February is refused rather than rolled over into March.
  const Case cases[] = {
      {" \"READ\",\"5551234\",04/03/05,10:20:30,2,5", t(2004, 3, 5, 10, 20, 30)},
      {" \"READ\",\"555,1234\",\"37/12/31,23:59:59\"", t(2037, 12, 31, 23, 59, 59)},
      {" \"READ\",\"5551234\",99/01/02,03:04:05", t(1999, 1, 2, 3, 4, 5)},
      {" \"READ\",\"5551234\",04/02/30,10:20:30", std::nullopt},
      {" \"READ\",\"5551234\",04/03/05", std::nullopt},
      {" \"READ\",04/03/05,10:20:30", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseTextModeTime(c.text), c.time) << c.text;
}

TEST(SmsErrorTexts, CmsNumbersAndTheirTexts) {
  // Different errors may share a text, as 320 and 322 do. 0 means no text for that number, and
  // gaps such as 306 or 319 must not borrow a neighbour's.
  const std::pair<int, std::uint32_t> cases[] = {{300, 23001}, {305, 23006}, {310, 23007}, {317, 23014}, {320, 23016},
                                                 {321, 23017}, {322, 23016}, {340, 23021}, {500, 23022}, {316, 0},
                                                 {306, 0},     {319, 0},     {499, 0},     {501, 0},     {0, 0}};
  for (auto [n, id] : cases) EXPECT_EQ(CmsErrorTextId(n), id) << n;
}

TEST(SmsTextBodies, NothingCanEndOrCancelTheMessage) {
  struct Case {
    std::string body;
    std::string safe;
  };
  // At the message prompt 0x1A ends the input and 0x1B cancels it, so neither may remain in a
  // body; CR and LF may. The literals are split because a following A or e would be read as part
  // of the hex escape. The last case gives its length since the result begins with a zero octet.
  const Case cases[] = {
      {"Hello", "Hello"},
      {"pay\x1A" "AT+CMGD=1,4\r", "pay?AT+CMGD=1,4\r"},
      {"x\x1B" "e", "x?"},           // an escape pair is one character
      {"x\x1B", "x?"},
      {"a\tb\r\nc\x01", "a?b\r\nc?"},
      {std::string("\xFF@", 2), std::string("\0@", 2)},
  };
  for (const Case& c : cases) EXPECT_EQ(NeutraliseTextBody(c.body), c.safe) << c.body;

  // The body is judged by 16-bit units, high octet first: 001A and 001B become 003F, while 041A
  // stays although its low octet is 1A. Unlike in the 8-bit form, an escape does not take the next
  // character with it, so the A survives.
  const std::string wide("\x00\x1A\x04\x1A\x00\x1B\x00" "A", 8);
  EXPECT_EQ(NeutraliseUtf16Body(wide), std::string("\x00?\x04\x1A\x00?\x00" "A", 8));
}

}  // namespace
}  // namespace dravinsel::sms
