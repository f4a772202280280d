// The PDU functions and the codec against an independent SMS library
// (python3-gammu), run as a separate process: it decodes what we encode and
// encodes what we decode, and the fields must agree one by one.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "phonemanager/access/tests/SmsOracle.h"
#include "phonemanager/access/text/AnsiText.h"
#include "phonemanager/access/text/EmsCodec.h"
#include "phonemanager/access/text/EmsMessageTable.h"
#include "phonemanager/access/text/GSMCharset.h"
#include "phonemanager/access/text/GsmAlphabet.h"
#include "phonemanager/access/text/HexText.h"
#include "phonemanager/access/text/SmsPdu.h"
#include "platform/text/CodePage.h"
#include "testing/ScopedAnsiPage.h"
#include "testing/ScriptTexts.h"
#include "platform/text/Unicode.h"

namespace dravinsel {
namespace {

using oracletest::Hex;
using oracletest::Lower;
using oracletest::Oracle;
using oracletest::Unhex;

std::string Utf8(std::u16string_view wide) { return plat::WideToUtf8(wide); }

// ANSI text as the decoder gives it for a Unicode text: what the page lacks
// becomes '?'; the default alphabet's capital E acute reads as E.
std::string AnsiOf(const std::u16string& wide) { return ansi::FromWide(wide); }

class OracleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto probe = oracle.Ask("decode", {{"pdu", "0011000181F10000FF0141"}}, true);
    ASSERT_EQ(probe.count("error"), 0u) << probe.at("error");
  }
  // Our SUBMIT, decoded by the oracle.
  std::map<std::string, std::string> Theirs(const SubmitPduRequest& request) {
    const auto pdu = BuildSubmitPdu(request);
    EXPECT_TRUE(pdu.has_value());
    return oracle.Ask("decode", {{"pdu", pdu ? pdu->hex : ""}}, true);
  }
  // Their SMS-DELIVER, decoded by us.
  RawMessageRecord Ours(const std::map<std::string, std::string>& encodeArgs) {
    auto args = encodeArgs;
    args.emplace("layout", "Deliver");
    const auto answer = oracle.Ask("encode", args);
    EXPECT_EQ(answer.count("error"), 0u) << answer.begin()->second;
    RawMessageRecord record;
    EXPECT_TRUE(DecodePdu(answer.count("pdu") ? answer.at("pdu") : "", record));
    return record;
  }
  // Their long or EMS message, joined by our table.
  EmsObjectList OursJoined(const std::map<std::string, std::string>& args, bool raw, bool* complete) {
    const auto answer = oracle.Ask("encodelong", args, raw);
    EmsMessageTable table;
    std::optional<std::size_t> index;
    std::stringstream pdus(answer.count("pdus") ? answer.at("pdus") : "");
    std::string pdu;
    std::uint32_t key = 0;
    while (std::getline(pdus, pdu, ',')) {
      RawMessageRecord record;
      EXPECT_TRUE(DecodePdu(pdu, record));
      index = table.AddPart(record.hasHeader, record.userData, key++, record.coding, record.number, 1);
    }
    EXPECT_EQ(table.GetMessageCount(), 1u);
    *complete = index && table.GetMessage(*index)->complete;
    return index ? *table.GetObjectList(*index) : EmsObjectList{};
  }

  Oracle oracle;
};

// Every code of the default alphabet and every character of its extension
// table, in messages of at most 160 septets.
std::vector<std::pair<std::string, std::u16string>> AlphabetCorpus() {
  std::string septets;
  std::u16string expected;
  for (std::uint8_t code = 0; code < 128; ++code) {
    if (const auto c = gsm::GsmToUnicode(code)) {
      septets.push_back(static_cast<char>(code == 0 ? 0xFF : code));
      expected.push_back(*c);
    }
  }
  for (std::uint8_t code = 0; code < 128; ++code) {
    if (const auto c = gsm::GsmExtensionToUnicode(code)) {
      septets += std::string{static_cast<char>(gsm::kEscape), static_cast<char>(code)};
      expected.push_back(*c);
    }
  }
  return {{septets.substr(0, 80), expected.substr(0, 80)}, {septets.substr(80), expected.substr(80)}};
}

TEST_F(OracleTest, TheyDecodeOurSevenBitAlphabet) {
  for (const auto& [septets, expected] : AlphabetCorpus()) {
    SubmitPduRequest request;
    request.destination = "+4917012345";
    request.serviceCentre = "+4917000";
    request.payload = septets;
    request.validity = 167;
    // The oracle's own SUBMIT of the same text must be the same PDU.
    const auto pdu = BuildSubmitPdu(request);
    ASSERT_TRUE(pdu);
    const auto same = oracle.Ask("encode", {{"layout", "Submit"}, {"number", "+4917012345"}, {"smsc", "+4917000"},
                                            {"validity", "1D"}, {"text", Utf8(expected)}, {"coding", "Default"}});
    EXPECT_EQ(same.count("pdu") ? same.at("pdu") : same.begin()->second, Lower(pdu->hex));
    const auto theirs = oracle.Ask("decode", {{"pdu", pdu->hex}}, true);
    // The oracle's decoder counts TP-UDL as characters after folding escape
    // pairs and reads past its buffer behind them (an answer it may not
    // even give): its text is compared only where no escape is involved.
    if (septets.find('\x1B') != std::string::npos) continue;
    EXPECT_EQ(oracle.Text(theirs, "text"), Utf8(expected));
    EXPECT_EQ(oracle.Text(theirs, "number"), "+4917012345");
    EXPECT_EQ(oracle.Text(theirs, "smsc"), "+4917000");
    EXPECT_EQ(oracle.Text(theirs, "type"), "Submit");
    EXPECT_EQ(oracle.Text(theirs, "validity"), "1440M");  // TP-VP 167: one day
  }
}

struct NumberCase {
  std::string given;
  std::string seen;
};

TEST_F(OracleTest, TheyReadOurNumbersClassesAndUnicode) {
  for (const NumberCase& n : {NumberCase{"0171 234567", "0171234567"}, NumberCase{"+33 1 23", "+33123"},
                              NumberCase{"", ""}}) {
    SubmitPduRequest request;
    request.destination = n.given;
    request.payload = "\x41";
    request.messageClass = 1;
    request.reportRequested = true;
    const auto theirs = Theirs(request);
    EXPECT_EQ(oracle.Text(theirs, "number"), n.seen);
    EXPECT_EQ(oracle.Text(theirs, "class"), "1");
  }
  const nuvtest::ScopedAnsiPage central(plat::kCodePageCentralEurope);
  ASSERT_TRUE(central.ok());
  const std::string czech = "P\xF8\xEDli\x9A \x9Elu\x9Dou\xE8k\xFD k\xF9\xF2";
  SubmitPduRequest request;
  request.destination = "+4912345";
  request.payload = czech;
  request.unicode = true;
  const auto theirs = Theirs(request);
  EXPECT_EQ(oracle.Text(theirs, "text"), Utf8(ansi::ToWide(czech)));
  EXPECT_EQ(oracle.Text(theirs, "coding"), "Unicode_No_Compression");
}

TEST_F(OracleTest, WeDecodeTheirTexts) {
  for (const auto& [septets, expected] : AlphabetCorpus()) {
    const RawMessageRecord record = Ours({{"number", "+4912345"}, {"text", Utf8(expected)}, {"coding", "Default"}});
    EXPECT_EQ(record.text, AnsiOf(expected));
    EXPECT_EQ(record.number, "+4912345");
  }
  const std::u16string wide = u"A\u00E9 \u0416\u0438\u0432 \u4F60\u597D \U0001F600";
  const RawMessageRecord ucs2 = Ours({{"number", "0171234"}, {"text", Utf8(wide)}, {"coding", "Unicode"}});
  EXPECT_EQ(ucs2.text, AnsiOf(wide));
  EXPECT_EQ(ucs2.number, "0171234");
  EXPECT_EQ(ucs2.coding, EmsCoding::Ucs2);
  const RawMessageRecord data = Ours({{"number", "+4912345"}, {"text", std::string("\x00\x01\xFF", 3)}, {"coding", "8bit"}});
  EXPECT_EQ(data.text, std::string("\x00\x01\xFF", 3));
  const RawMessageRecord named = Ours({{"number", "Batman"}, {"text", "hi"}, {"coding", "Default"}});
  EXPECT_EQ(named.number, "Batman");
  EXPECT_EQ(named.time, *plat::ToFileTime({2024, 3, 0, 5, 10, 20, 30, 0}));
}

TEST_F(OracleTest, BothDecodeStoredMessagesWithEveryValidityForm) {
  for (const auto& [first, vp] : std::vector<std::pair<std::string, std::string>>{
           {"01", ""}, {"11", "A7"}, {"19", "42305001020300"}}) {
    const std::string pdu = "0591947100F0" + first + "00" "0791942143F5" "0000" + vp + "05C8329BFD06";
    RawMessageRecord record;
    ASSERT_TRUE(DecodePdu(pdu, record)) << first;
    const auto theirs = oracle.Ask("decode", {{"pdu", pdu}}, true);
    EXPECT_EQ(oracle.Text(theirs, "text"), record.text) << first;
    EXPECT_EQ(oracle.Text(theirs, "number"), record.number) << first;
  }
}

TEST_F(OracleTest, BothDecodeStatusReports) {
  for (const std::string status : {"00", "20", "46"}) {
    const std::string pdu = "0591947100F0062A0791942143F5" "42305001020300" "42305001120300" + status;
    RawMessageRecord record;
    ASSERT_TRUE(DecodeStatusReport(pdu, record, true));
    const auto theirs = oracle.Ask("decode", {{"pdu", pdu}}, true);
    EXPECT_EQ(oracle.Text(theirs, "type"), "Status_Report");
    EXPECT_EQ(oracle.Text(theirs, "number"), record.number);
    EXPECT_EQ(std::stoi(oracle.Text(theirs, "reference")), record.messageReference);
    EXPECT_EQ(std::stoi(oracle.Text(theirs, "status")), record.reportStatus);
    EXPECT_EQ(oracle.Text(theirs, "date"), "20240305102030");
    EXPECT_EQ(oracle.Text(theirs, "smscdate"), "20240305102130");
  }
}

std::string LongText(std::size_t n) {
  std::string text;
  for (std::size_t i = 0; i < n; ++i) text.push_back(static_cast<char>('a' + i % 26));
  return text;
}

TEST_F(OracleTest, TheyJoinOurConcatenatedTexts) {
  for (const std::size_t n : {161u, 306u, 307u, 1000u}) {
    const std::string text = LongText(n - 1) + "\x80";  // a euro sign at the very end
    std::vector<EmsUserData> blocks;
    bool header = false;
    ASSERT_TRUE(EmsEncodeText(text, EmsSendCoding::SevenBit, nullptr, nullptr, nullptr, blocks, header));
    std::string pdus;
    for (const EmsUserData& block : blocks) {
      SubmitPduRequest request;
      request.destination = "+4912345";
      const std::string data(block.data.begin(), block.data.begin() + block.octetsInUse);
      request.payload = data;
      request.prepared = header;
      request.preparedUdl = block.udl;
      const auto pdu = BuildSubmitPdu(request);
      ASSERT_TRUE(pdu);
      pdus += (pdus.empty() ? "" : ",") + pdu->hex;
    }
    const auto theirs = oracle.Ask("link", {{"pdus", pdus}}, true);
    EXPECT_EQ(Unhex(theirs.at("groups")), "1") << n;
    EXPECT_EQ(theirs.at("entries"), "Text:" + Lower(Hex(Utf8(ansi::ToWide(text))))) << n;
  }
}

TEST_F(OracleTest, WeJoinTheirConcatenatedTexts) {
  for (const std::size_t n : {161u, 306u, 307u, 1000u}) {
    for (const bool unicode : {false, true}) {
      const std::string text = LongText(n);
      bool complete = false;
      const EmsObjectList objects =
          OursJoined({{"text", Hex(text)}, {"unicode", unicode ? "1" : "0"}}, true, &complete);
      EXPECT_TRUE(complete) << n;
      std::string joined;
      for (const EmsObject& o : objects) joined += EmsTextRunToAnsi(o);
      EXPECT_EQ(joined, text) << n << " unicode " << unicode;
    }
  }
}

TEST_F(OracleTest, EmsPartsBothWays) {
  class Animations : public EmsAnimationLibrary {
   public:
    std::optional<EmsAnimationInfo> FindByName(std::string_view name) const override {
      if (name != "*Sad") return std::nullopt;
      EmsAnimationInfo info;
      info.kind = 2;
      info.predefinedNumber = 3;
      return info;
    }
  } animations;
  class Melodies : public EmsMelodyLibrary {
   public:
    std::optional<EmsMelodyInfo> FindByName(std::string_view name) const override {
      if (name != "ring") return std::nullopt;
      return EmsMelodyInfo{0, 2, {}};
    }
  } melodies;
  std::vector<EmsUserData> blocks;
  bool header = false;
  ASSERT_TRUE(EmsEncodeText("<A>*Sad<!A>hello<S>ring<!S>", EmsSendCoding::SevenBit, &animations, nullptr, &melodies,
                            blocks, header));
  ASSERT_EQ(blocks.size(), 1u);
  SubmitPduRequest request;
  request.destination = "+4912345";
  const std::string data(blocks[0].data.begin(), blocks[0].data.begin() + blocks[0].octetsInUse);
  request.payload = data;
  request.prepared = true;
  request.preparedUdl = blocks[0].udl;
  const auto pdu = BuildSubmitPdu(request);
  const auto theirs = oracle.Ask("link", {{"pdus", pdu->hex}}, true);
  EXPECT_EQ(theirs.at("entries"), "Anim:3,Text:" + Lower(Hex("hello")) + ",Sound:2");

  // The oracle's own EMS encoder writes no fill bits behind a header of
  // more than one element, so its messages carry one element each here.
  for (const auto& [entries, expected] : std::vector<std::pair<std::string, std::string>>{
           {"Anim:3,Text:" + Hex("hello"), "<13:3>hello"}, {"Text:" + Hex("hello") + ",Sound:2", "hello<11:2>"}}) {
    bool complete = false;
    const EmsObjectList objects = OursJoined({{"entries", entries}}, true, &complete);
    EXPECT_TRUE(complete);
    std::string got;
    for (const EmsObject& o : objects) {
      got += o.type == ems::kTextRun
                 ? EmsTextRunToAnsi(o)
                 : "<" + std::to_string(o.type) + ":" + std::to_string(o.data.size() > 1 ? o.data[1] : 0) + ">";
    }
    EXPECT_EQ(got, expected);
  }
}

}  // namespace
}  // namespace dravinsel

namespace dravinsel {
namespace {

using PageScope = nuvtest::ScopedAnsiPage;

using ScriptCase = nuvtest::ScriptText;
using nuvtest::Scripts;

class TextRoadsTest : public OracleTest {
 protected:
  // The parts our codec makes of a text (in the coding it needs), as
  // SUBMIT PDUs, and what python3-gammu reads in each of them.
  struct Sent {
    std::vector<std::map<std::string, std::string>> parts;
    std::map<std::string, std::string> linked;
  };
  Sent SendThroughTheCodec(const std::string& ansiText) {
    const EmsSendCoding coding = EmsCodingFor(ansiText);
    std::vector<EmsUserData> blocks;
    bool header = false;
    EmsReferenceCounters counters;
    Sent sent;
    EXPECT_TRUE(EmsEncodeText(ansiText, coding, nullptr, nullptr, nullptr, blocks, header, counters));
    std::string pdus;
    for (const EmsUserData& block : blocks) {
      SubmitPduRequest request;
      request.destination = "+4912345";
      const std::string data(block.data.begin(), block.data.begin() + block.octetsInUse);
      request.payload = data;
      request.prepared = true;
      request.preparedUdl = block.udl;
      request.unicode = coding == EmsSendCoding::Ucs2;
      // A message alone goes as plain text, as the short-message layer
      // sends it: ANSI text for UCS-2, default-alphabet codes otherwise.
      const std::string codes = CGSMCharset(CGSMCharset::kModeGsm).EncodeFromAnsi(ansiText, 2 * ansiText.size() + 2, true);
      if (!header) {
        request.prepared = false;
        request.payload = coding == EmsSendCoding::Ucs2 ? std::string_view(ansiText) : std::string_view(codes);
      }
      const auto pdu = BuildSubmitPdu(request);
      EXPECT_TRUE(pdu);
      if (!pdu) continue;
      sent.parts.push_back(oracle.Ask("decode", {{"pdu", pdu->hex}}, true));
      pdus += (pdus.empty() ? "" : ",") + pdu->hex;
    }
    sent.linked = oracle.Ask("link", {{"pdus", pdus}}, true);
    return sent;
  }
};

// Every script on a UTF-8 page: the coding gammu reads is the one the text
// needs, the text comes back whole, short texts are one plain message and
// long ones concatenated parts that agree on reference and count.
TEST_F(TextRoadsTest, EveryScriptIsSentWholeInTheCodingItNeeds) {
  const PageScope page(plat::kCodePageUtf8);
  ASSERT_TRUE(page.ok());
  for (const ScriptCase& c : Scripts()) {
    for (const int copies : {1, 12}) {
      std::string text;
      for (int i = 0; i < copies; ++i) text += c.utf8;
      const Sent sent = SendThroughTheCodec(text);
      ASSERT_FALSE(sent.parts.empty()) << c.name;
      const std::u16string wide = plat::Utf8ToWide(text);
      const std::size_t expectedParts =
          c.unicode ? (wide.size() <= 70 ? 1 : (wide.size() + 66) / 67)
                    : (gsm::SeptetCount(wide) <= 160 ? 1 : (gsm::SeptetCount(wide) + 152) / 153);
      EXPECT_EQ(sent.parts.size(), expectedParts) << c.name << " x" << copies;
      // gammu's decoder reads past its buffer behind escape pairs in 7-bit
      // parts (see WeDecodeTheirTexts): its reading of those is no oracle.
      if (!c.unicode && text.find_first_of("[]{}~\\|^\xE2") != std::string::npos) continue;
      std::string joined;
      for (const auto& part : sent.parts) {
        EXPECT_EQ(oracle.Text(part, "coding"), c.unicode ? "Unicode_No_Compression" : "Default_No_Compression")
            << c.name;
        if (sent.parts.size() > 1) {
          EXPECT_EQ(oracle.Text(part, "parts"), std::to_string(sent.parts.size())) << c.name;
          EXPECT_EQ(oracle.Text(part, "ref8"), oracle.Text(sent.parts[0], "ref8")) << c.name;
        } else {
          EXPECT_EQ(oracle.Text(part, "udhtype"), "NoUDH") << c.name;
        }
        joined += oracle.Text(part, "text");
      }
      EXPECT_EQ(joined, text) << c.name << " x" << copies;
      if (sent.parts.size() > 1) {
        EXPECT_EQ(Unhex(sent.linked.at("groups")), "1") << c.name;
        EXPECT_EQ(sent.linked.at("entries"), "Text:" + Lower(Hex(text))) << c.name << " x" << copies;
      }
    }
  }
}

// The part boundaries: 70/71 and 134/135 UCS-2 units, 160/161 septets, an
// escape pair and a surrogate pair that would straddle the end of a part.
TEST_F(TextRoadsTest, EdgeLengthsSplitWhereTheCodingsSay) {
  const PageScope page(plat::kCodePageUtf8);
  ASSERT_TRUE(page.ok());
  const std::string zhe = "\xD0\x96";          // Ж, one unit
  const std::string emoji = "\xF0\x9F\x98\x80";  // two units
  const auto repeat = [](const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
  };
  struct Case {
    const char* what;
    std::string text;
    std::size_t parts;
    std::size_t firstPartText;  // UTF-16 units (UCS-2) or characters of gammu's text in part 1
  };
  const Case cases[] = {
      {"70 units", repeat(zhe, 70), 1, 70},
      {"71 units", repeat(zhe, 71), 2, 67},
      {"134 units", repeat(zhe, 134), 2, 67},
      {"135 units", repeat(zhe, 135), 3, 67},
      {"160 septets", std::string(160, 'a'), 1, 160},
      {"161 septets", std::string(161, 'a'), 2, 153},
      {"escape pair at the boundary", std::string(152, 'a') + "[" + std::string(20, 'b'), 2, 152},
      {"surrogate pair at the boundary", repeat(zhe, 66) + emoji + repeat(zhe, 10), 2, 66},
      {"surrogate pair ending a part", repeat(zhe, 65) + emoji + repeat(zhe, 10), 2, 67},
  };
  for (const Case& c : cases) {
    const Sent sent = SendThroughTheCodec(c.text);
    ASSERT_EQ(sent.parts.size(), c.parts) << c.what;
    const std::u16string first = plat::Utf8ToWide(oracle.Text(sent.parts[0], "text"));
    EXPECT_EQ(first.size(), c.firstPartText) << c.what;
    if (c.parts > 1) {
      EXPECT_EQ(sent.linked.at("entries"), "Text:" + Lower(Hex(c.text))) << c.what;
    } else {
      EXPECT_EQ(oracle.Text(sent.parts[0], "text"), c.text) << c.what;
    }
  }
}

// Received in every script: gammu's parts decode to the same text on a
// UTF-8 page; on Windows-1252 what the page holds is kept and what it lacks
// shows as '?', never as another letter.
TEST_F(TextRoadsTest, EveryScriptIsReceivedWhole) {
  for (const plat::CodePageId id : {plat::kCodePageUtf8, plat::kCodePageWestern}) {
    const PageScope page(id);
    ASSERT_TRUE(page.ok());
    for (const ScriptCase& c : Scripts()) {
      const std::string text = c.utf8 + " " + c.utf8;
      const std::u16string wide = plat::Utf8ToWide(text);
      const std::string expected = ansi::FromWide(wide);
      const RawMessageRecord record =
          Ours({{"number", "+4912345"}, {"text", text}, {"coding", c.unicode ? "Unicode" : "Default"}});
      EXPECT_EQ(record.text, expected) << c.name << " on " << id;
      if (id == plat::kCodePageUtf8) EXPECT_EQ(record.text, text) << c.name;
    }
  }
}

}  // namespace
}  // namespace dravinsel
