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

#include "phonemanager/access/text/AnsiText.h"
#include "phonemanager/access/text/EmsCodec.h"
#include "phonemanager/access/text/EmsMessageTable.h"
#include "phonemanager/access/text/GsmAlphabet.h"
#include "phonemanager/access/text/HexText.h"
#include "phonemanager/access/text/SmsPdu.h"
#include "platform/text/CodePage.h"
#include "platform/text/Unicode.h"

namespace dravinsel {
namespace {

std::string Hex(std::string_view bytes) {
  std::string out;
  hex::AppendOctets(out, {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
  return out;
}
std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}
std::string Unhex(std::string_view text) {
  const auto octets = hex::ToOctets(text);
  return std::string(octets.begin(), octets.end());
}

// The oracle process: one request line in, one answer line out.
class Oracle {
 public:
  Oracle() {
    int in[2];
    int out[2];
    if (pipe(in) != 0 || pipe(out) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(in[0], 0);
      dup2(out[1], 1);
      close(in[1]);
      close(out[0]);
      execl("/usr/bin/python3", "python3", SMS_ORACLE_SCRIPT, static_cast<char*>(nullptr));
      _exit(127);
    }
    close(in[0]);
    close(out[1]);
    to_ = fdopen(in[1], "w");
    from_ = fdopen(out[0], "r");
  }
  ~Oracle() {
    if (to_ != nullptr) fclose(to_);
    if (from_ != nullptr) fclose(from_);
    if (pid_ > 0) waitpid(pid_, nullptr, 0);
  }
  Oracle(const Oracle&) = delete;
  Oracle& operator=(const Oracle&) = delete;

  // Sends "op k=v ..." (values given raw, sent as hex unless `raw`), returns
  // the answer's fields (values still hex); "error" holds a refusal.
  std::map<std::string, std::string> Ask(const std::string& op, const std::map<std::string, std::string>& args,
                                         bool raw = false) {
    std::string line = op;
    for (const auto& [k, v] : args) line += " " + k + "=" + (raw ? v : Hex(v));
    line += "\n";
    std::map<std::string, std::string> answer;
    if (to_ == nullptr || fputs(line.c_str(), to_) < 0 || fflush(to_) != 0) {
      answer["error"] = "oracle not running";
      return answer;
    }
    std::string reply;
    for (int c = fgetc(from_); c != EOF && c != '\n'; c = fgetc(from_)) reply.push_back(static_cast<char>(c));
    std::istringstream words(reply);
    std::string word;
    words >> word;
    if (word != "ok") {
      answer["error"] = reply.empty() ? "no answer (is python3-gammu installed?)" : reply;
      return answer;
    }
    while (words >> word) {
      const auto eq = word.find('=');
      answer[word.substr(0, eq)] = word.substr(eq + 1);
    }
    return answer;
  }
  std::string Text(const std::map<std::string, std::string>& answer, const std::string& key) {
    const auto it = answer.find(key);
    return it == answer.end() ? std::string() : Unhex(it->second);
  }

 private:
  pid_t pid_ = -1;
  FILE* to_ = nullptr;
  FILE* from_ = nullptr;
};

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
  ASSERT_TRUE(plat::SetAnsiCodePage(plat::kCodePageCentralEurope));
  const std::string czech = "P\xF8\xEDli\x9A \x9Elu\x9Dou\xE8k\xFD k\xF9\xF2";
  SubmitPduRequest request;
  request.destination = "+4912345";
  request.payload = czech;
  request.unicode = true;
  const auto theirs = Theirs(request);
  EXPECT_EQ(oracle.Text(theirs, "text"), Utf8(ansi::ToWide(czech)));
  EXPECT_EQ(oracle.Text(theirs, "coding"), "Unicode_No_Compression");
  ASSERT_TRUE(plat::SetAnsiCodePage(plat::kCodePageWestern));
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
