// The phone book and the identity readers on answers as real handsets of
// several makers write them (27.007 forms and the usual deviations: empty
// and extra fields, fields behind the name, unquoted and 8-bit hex names
// under UCS2, control bytes and line feeds inside names, echoes and
// unsolicited results inside a listing, character set lists with odd names).
// Each listing is replayed by the simulator in script mode on the serial
// channel, cut into two chunks at every byte, and must give the same entries;
// then once more through a pseudo-terminal, termios and all, as a phone on a
// USB port sends it.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "phonemanager/access/identify/ModelRule.h"
#include "phonemanager/access/info/GSMInfoGeneric.h"
#include "phonemanager/access/info/AnswerFields.h"
#include "phonemanager/access/phonebook/GSMPhoneBookGeneric.h"
#include "phonemanager/access/phonebook/PhoneBookAnswers.h"
#include "phonemanager/access/tests/SimulatedPhoneLine.h"
#include "phonemanager/access/tests/TransportFixture.h"
#include "platform/serial/ComPortMap.h"
#include "platform/text/Conversion.h"
#include "platform/text/Unicode.h"
#include "testing/ScopedAnsiPage.h"
#include "testing/phonesim/DialogueScript.h"
#include "testing/phonesim/PhonePty.h"

namespace dravinsel {
namespace {

using infotest::Numbered;

std::string Ansi(const std::string& utf8) { return plat::WideToAnsi(plat::Utf8ToWide(utf8)); }

using nuvtest::Escape;

struct Want {
  int index;
  std::string number;
  std::string name;  // UTF-8 here, ANSI when compared
};

struct ListingCase {
  const char* phone;
  std::string charsets;  // the +CSCS=? answer line
  std::string choice;    // what the read says to +CSCS= and its answer, then what it asks after
  int first, last;
  std::string answer;    // the +CPBR listing as the phone sends it
  int result;
  std::vector<Want> entries;
};

const std::vector<ListingCase>& Corpus() {
  static const std::vector<ListingCase> corpus{
      {"Siemens-style: GSM alphabet, echo on, an empty field after the index, call-list fields",
       "+CSCS: (\"GSM\",\"IRA\",\"PCCP437\",\"PCDN\",\"8859-1\")",
       "> AT+CSCS=\"GSM\"\n< \\r\\nOK\\r\\n\n",
       1, 10,
       std::string("AT+CPBR=1,10\r\r\n"
                   "+CPBR: 1,\"+491701234567\",145,\"M\x7Eller\"\r\n"
                   "+CPBR: 2,\"0301234\",129,\"Jos\x05\"\r\n"
                   "+CPBR: 3,,\"+4930123456\",145,\"Home\"\r\n"
                   "+CPBR: 4,\"*100#\",129,\"Guthaben\"\r\n"
                   "+CPBR: 5,\"0891\",129,\"Tom") + std::string(1, '\0') +
           "Work\"\r\n"
           "+CPBR: 6,\"+4930654321\",145,\"\",\"09/11/21\",\"08:15:02\"\r\n"
           "+CPBR: 7,\"\",,\"Stra\x1E" "e\"\r\n"
           "\r\nOK\r\n",
       1,
       {{1, "+491701234567", "Müller"},
        {2, "0301234", "José"},
        {3, "+4930123456", "Home"},
        {4, "*100#", "Guthaben"},
        {5, "0891", "Tom@Work"},
        {6, "+4930654321", ""},
        {7, "", "Straße"}}},
      {"Nokia-style: UCS2 hexadecimal, empty number and type, trailing empty fields, a registration in between",
       "+CSCS: (\"GSM\",\"HEX\",\"IRA\",\"PCCP437\",\"PCDN\",\"UCS2\",\"8859-1\")",
       "> AT+CSCS=\"UCS2\"\n< \\r\\nOK\\r\\n\n",
       1, 20,
       "\r\n+CPBR: 1,\"+4930123456\",145,\"004A00FC007200670065006E0020004D00FC006C006C00650072\"\r\n"
       "+CPBR: 2,\"030987654\",129,\"004B00E500720065002000D800720073007400650064\"\r\n"
       "\r\n+CREG: 1\r\n"
       "+CPBR: 12,\"\",,\"004B006100720069006E\",,,,,,,\r\n"
       "+CPBR: 14,\"+33140000000\",145,\"20AC002000420061006E006B\"\r\n"
       "+CPBR: 15,\"0800\",129,\"004F0027004E00650069006C00200022004A00720022\"\r\n"
       "+CPBR: 16,\"+4930654321\",145,\"\",\"09/11/21\",\"08:15:02\"\r\n"
       "\r\nOK\r\n",
       1,
       {{1, "+4930123456", "Jürgen Müller"},
        {2, "030987654", "Kåre Ørsted"},
        {12, "", "Karin"},
        {14, "+33140000000", "€ Bank"},
        {15, "0800", "O'Neil \"Jr\""},
        {16, "+4930654321", ""}}},
      {"Motorola-style: \"UTF8\" is no UTF-8, UCS2 chosen; 8-bit text as hex, quoted or not; numeric fields behind",
       "+CSCS: (\"8859-1\",\"ASCII\",\"GSM\",\"UCS2\",\"UTF8\")",
       "> AT+CSCS=\"UCS2\"\n< \\r\\nOK\\r\\n\n",
       1, 8,
       "\r\n+CPBR: 1,\"01712345678\",129,4D61726B\r\n"
       "+CPBR: 2,\"+441632960123\",145,\"4A6F686E20536D697468\",0,0\r\n"
       "+CPBR: 3,\"0301234\",129,\"0041006E006E0061\",0\r\n"
       "+CPBR: 4,\"112\",129,\"4CE961\"\r\n"
       "+CPBR: 5,\"0612\",129,41424344\r\n"
       "\r\nOK\r\n",
       1,
       {{1, "01712345678", "Mark"},
        {2, "+441632960123", "John Smith"},
        {3, "0301234", "Anna"},
        {4, "112", "Léa"},
        {5, "0612", "ABCD"}}},
      {"Sony-Ericsson-style: UTF-8, control bytes and a line feed in a name, quotes in a name, an e-mail field",
       "+CSCS: (\"GSM\",\"IRA\",\"8859-1\",\"UTF-8\",\"UCS2\")",
       "> AT+CSCS=\"UTF-8\"\n< \\r\\nOK\\r\\n\n",
       1, 6,
       "\r\n+CPBR: 1,\"+4930111\",145,\"Zo\xC3\xAB\"\r\n"
       "+CPBR: 2,\"0302\",129,\"Ren\xC3\xA9" "e\"\r\n"
       "+CPBR: 3,\"0303\",129,\"\xE2\x82\xAC" "uro B\xC3\xBCro\"\r\n"
       "+CPBR: 4,\"0304\",129,\"\x01\x02\nAbc\"\r\n"
       "+CPBR: 5,\"0305\",129,\"Bob \"the\" Builder\"\r\n"
       "+CPBR: 6,\"+4930666\",145,\"Eve\",\"eve@example.org\"\r\n"
       "\r\nOK\r\n",
       1,
       {{1, "+4930111", "Zoë"},
        {2, "0302", "Renée"},
        {3, "0303", "€uro Büro"},
        {4, "0304", "\x01\x02\nAbc"},
        {5, "0305", "Bob 'the' Builder"},
        {6, "+4930666", "Eve"}}},
      {"A handset in UCS2 that sends names typed on the phone as plain 8-bit text beside hexadecimal ones",
       "+CSCS: (\"IRA\",\"GSM\",\"UCS2\")",
       "> AT+CSCS=\"UCS2\"\n< \\r\\nOK\\r\\n\n",
       1, 9,
       "\r\n+CPBR: 1,\"+4930123456\",145,\"0053007400650066006600690020004B00F6006E00690067\"\r\n"
       "+CPBR: 2,\"0301\",129,\"Pizza Roma\"\r\n"
       "+CPBR: 3,\"0302\",129,\"Caf\xE9 du Nord\"\r\n"
       "+CPBR: 4,\"0303\",129,\"4D617269\"\r\n"
       "+CPBR: 7,\"0307\",129,\"Dad\"\r\n"
       "+CPBR: 9,\"+4930999\",145,\"00C9006C00E9006F006E006F00720065\"\r\n"
       "\r\nOK\r\n",
       1,
       {{1, "+4930123456", "Steffi König"},
        {2, "0301", "Pizza Roma"},
        {3, "0302", "Café du Nord"},
        {4, "0303", "Mari"},
        {7, "0307", "Dad"},
        {9, "+4930999", "Éléonore"}}},
      {"A module that keeps 8859-1: the GSM set refused, names read in the set it keeps",
       "+CSCS: (\"8859-1\")",
       "> AT+CSCS=\"GSM\"\n< \\r\\nERROR\\r\\n\n> AT+CSCS?\n< \\r\\n+CSCS: \"8859-1\"\\r\\n\\r\\nOK\\r\\n\n",
       1, 5,
       "\r\n+CPBR: 1,\"0301\",129,\"Office\"\r\n"
       "+CPBR: 2,\"0302\",129,\"Pizza Roma\"\r\n"
       "+CPBR: 5,\"+4930555\",145,\"Dr. Who\"\r\n"
       "\r\nOK\r\n",
       1,
       {{1, "0301", "Office"}, {2, "0302", "Pizza Roma"}, {5, "+4930555", "Dr. Who"}}},
      {"A handset that leaves bytes outside the dial characters in its numbers",
       "+CSCS: (\"GSM\",\"IRA\")",
       "> AT+CSCS=\"GSM\"\n< \\r\\nOK\\r\\n\n",
       1, 3,
       std::string("\r\n+CPBR: 1,\"+49\x01" "30\x7F" "123 456\",145,\"Desk\"\r\n"
                   "+CPBR: 2,\"(030) 555-12\x1B" "34\",129,\"Front\"\r\n"
                   "+CPBR: 3,\"*#06#p123w45\",129,\"Codes\"\r\n"
                   "\r\nOK\r\n"),
       1,
       {{1, "+4930123456", "Desk"}, {2, "0305551234", "Front"}, {3, "*#06#p123w45", "Codes"}}},
      {"Samsung-style: PCCP437 listed, GSM chosen, an empty range answered as not found",
       "+CSCS: (\"IRA\",\"GSM\",\"PCCP437\")",
       "> AT+CSCS=\"GSM\"\n< \\r\\nOK\\r\\n\n",
       100, 120,
       "\r\n+CME ERROR: 22\r\n",
       Numbered(22),
       {}},
  };
  return corpus;
}

std::string ListingScript(const ListingCase& c, std::size_t cut) {
  std::string script = "> AT+CSCS=?\n< \\r\\n" + Escape(c.charsets) + "\\r\\n\\r\\nOK\\r\\n\n" + c.choice;
  script += "> AT+CPBR=" + std::to_string(c.first) + "," + std::to_string(c.last) + "\n";
  if (cut == 0 || cut >= c.answer.size()) return script + "< " + Escape(c.answer) + "\n";
  return script + "< " + Escape(c.answer.substr(0, cut)) + "\n<+40 " + Escape(c.answer.substr(cut)) + "\n";
}

int PhonebookCorpusCollect(const PhoneBookEntry& entry, void* context) {
  (*static_cast<std::map<int, PhoneBookEntry>*>(context))[entry.index] = entry;
  return 1;
}

// A replayed dialogue behind a pseudo-terminal, the serial channel opened on
// it by its COM number, and the part under test on that channel.
template <class Part>
class PtyLine {
 public:
  PtyLine(nuvgprs::CLogClient* log, std::string_view dialogue) {
    std::string why;
    std::optional<nuvtest::DialogueScript> script = nuvtest::DialogueScript::Parse(dialogue, &why);
    EXPECT_TRUE(script) << why;
    if (!script) script = nuvtest::DialogueScript::Parse("# empty\n> AT\n");
    phone_ = std::make_unique<nuvtest::PhoneSim>(std::move(*script));
    // The channel's wake-up byte goes to a phone that drops it, as real
    // ones do; the replayed phone takes the line from then on.
    server_ = std::make_unique<nuvtest::PhonePty>(waking_);
    plat::ComPortMap map;
    std::uint16_t com = 0;
    EXPECT_EQ(map.AddDevice(server_->slavePath(), &com), plat::err::Success);
    serial_ = std::make_unique<CSerialChannel>(log, com);
    EXPECT_EQ(serial_->IsOpen(), 1) << serial_->openError();
    server_->Attach(*phone_);
    part_ = std::make_unique<Part>(serial_.get());
  }
  ~PtyLine() {
    part_.reset();
    serial_.reset();
    server_.reset();
  }
  Part& part() { return *part_; }
  nuvtest::PhoneSim& phone() { return *phone_; }

 private:
  nuvtest::PhoneSim waking_;
  std::unique_ptr<nuvtest::PhoneSim> phone_;
  std::unique_ptr<nuvtest::PhonePty> server_;
  std::unique_ptr<CSerialChannel> serial_;
  std::unique_ptr<Part> part_;
};

class PhoneBookCorpusTest : public transporttest::TransportFixture {
 protected:
  // Reads `c`'s listing from `part` and compares it with the entries wanted.
  template <class Line>
  void ExpectListing(Line& line, const ListingCase& c, const std::string& where) {
    std::map<int, PhoneBookEntry> read;
    ASSERT_EQ(line.part().ReadAll(&PhonebookCorpusCollect, &read, c.first, c.last), c.result) << where << "\n"
                                                                                            << trace().All();
    ASSERT_EQ(read.size(), c.entries.size()) << where;
    for (const Want& want : c.entries) {
      EXPECT_EQ(read[want.index].number, want.number) << want.index << ", " << where;
      EXPECT_EQ(read[want.index].text, Ansi(want.name)) << want.index << ", " << where;
    }
    EXPECT_TRUE(line.phone().ScriptFinished()) << line.phone().ScriptReport();
  }
};

TEST_F(PhoneBookCorpusTest, ListingsOfRealPhonesCutAtEveryByte) {
  for (const ListingCase& c : Corpus()) {
    SCOPED_TRACE(c.phone);
    for (std::size_t cut = 0; cut < c.answer.size(); ++cut) {
      auto line = infotest::ScriptedLine<GSMPhoneBook_Generic>(log(), ListingScript(c, cut));
      ExpectListing(*line, c, "cut at " + std::to_string(cut));
      if (HasFailure()) return;
    }
  }
}

TEST_F(PhoneBookCorpusTest, ListingsOfRealPhonesThroughARealSerialPort) {
  for (const ListingCase& c : Corpus()) {
    SCOPED_TRACE(c.phone);
    // Whole, and in two writes apart (the phone pausing in the middle).
    for (const std::size_t cut : {std::size_t{0}, c.answer.size() / 2}) {
      PtyLine<GSMPhoneBook_Generic> line(log(), ListingScript(c, cut));
      ExpectListing(line, c, "over the pty, cut at " + std::to_string(cut));
      if (HasFailure()) return;
    }
  }
}

// A model answer of 320 characters.
const std::string kLongModel = [] {
  std::string text;
  for (int i = 0; text.size() < 320; ++i) text += "VX-" + std::to_string(i) + " GSM900/1800/1900 EDGE ";
  return text.substr(0, 320);
}();

// The identity answers of real phones: what each query gives and the model
// class the two first texts select.
struct RealIdentityCase {
    const char* phone;
    const char* manufacturer;  // the answers after "\r\n", before "\r\n\r\nOK\r\n"
    const char* model;
    const char* revision;
    const char* serial;
    const char* imsi;
    std::vector<std::string> want;  // manufacturer, model, revision, serial, IMSI
  ModelClass selected;
};

const std::vector<RealIdentityCase>& IdentityCases() {
  static const std::vector<RealIdentityCase> cases{
      {"Nokia", "Nokia", "Nokia 8310", "V 5.22\\r\\n12-11-01\\r\\nNHM-7", "351234567890123", "262011234567890",
       {"Nokia", "Nokia 8310", "V 5.22", "351234567890123", "262011234567890"}, ModelClass::NOKIA8310},
      {"Sony Ericsson", "Sony Ericsson", "AAB-1021011-BV", "R1A081     CXC125582", "351234500000019", "240991234567890",
       {"Sony Ericsson", "AAB-1021011-BV", "R1A081     CXC125582", "351234500000019", "240991234567890"},
       ModelClass::ERICSSONT610},
      {"Motorola", "+CGMI: \\\"Motorola CE, Copyright 2000\\\"", "+CGMM: \\\"GSM900\\\",\\\"GSM1800\\\",\\\"GSM1900\\\",\\\"MODEL=V300\\\"",
       "+CGMR: \\\"R373_G_0E.41.C3R_A\\\"", "+CGSN: IMEI351234567890123", "310150123456789",
       {"\"Motorola CE, Copyright 2000\"", "\"GSM900\",\"GSM1800\",\"GSM1900\",\"MODEL=V300\"", "\"R373_G_0E.41.C3R_A\"",
        "IMEI351234567890123", "310150123456789"},
       ModelClass::MOTOROLAV300},
      {"Samsung", "+CGMI: SAMSUNG ELECTRONICS CORPORATION", "+CGMM: SGH-D500", "+CGMR: D500XBEE1", "+CGSN: 354123000000001",
       "234101234567890",
       {"SAMSUNG ELECTRONICS CORPORATION", "SGH-D500", "D500XBEE1", "354123000000001", "234101234567890"},
       ModelClass::SamsungD500},
      {"Wavecom", "WAVECOM MODEM", " MULTIBAND  900E  1800 ", "641b09gg.Q2406B 1801876 081103 17:40", "012345678901234",
       "208011234567890",
       {"WAVECOM MODEM", "MULTIBAND  900E  1800 ", "641b09gg.Q2406B 1801876 081103 17:40", "012345678901234",
        "208011234567890"},
       ModelClass::WavecomX50},
      {"Siemens", "SIEMENS", "S55", "21", "351234567890124", "262071234567890",
       {"SIEMENS", "S55", "21", "351234567890124", "262071234567890"}, ModelClass::Generic},
      // A module whose model answer runs on for hundreds of characters (its
      // whole feature list): a bounded prefix, never the lines behind it.
      {"Long model answer", "Velmoran", kLongModel.c_str(), "R1", "351234567890125", "262071234567891",
       {"Velmoran", kLongModel.substr(0, 127), "R1", "351234567890125", "262071234567891"}, ModelClass::Generic},
  };
  return cases;
}

std::string IdentityScript(const RealIdentityCase& c) {
  std::string script;
  const char* commands[] = {"+CGMI", "+CGMM", "+CGMR", "+CGSN", "+CIMI"};
  const char* answers[] = {c.manufacturer, c.model, c.revision, c.serial, c.imsi};
  for (int i = 0; i < 5; ++i) {
    script += std::string("> AT") + commands[i] + "\n< \\r\\n" + answers[i] + "\\r\\n\\r\\nOK\\r\\n\n";
  }
  return script;
}

template <class Line>
void ExpectIdentity(Line& line, const RealIdentityCase& c) {
  CGSMInfo_Generic& info = line.part();
  std::vector<std::string> got{info.GetManufacturer(), info.GetModel(), info.GetRevision(), info.GetSerialNumber()};
  std::string imsi;
  EXPECT_EQ(info.GetIMSI(&imsi, 64), 1);
  got.push_back(imsi);
  EXPECT_EQ(got, c.want);
  EXPECT_EQ(ModelClassName(SelectModelClass(got[0], got[1])), ModelClassName(c.selected));
  EXPECT_TRUE(line.phone().ScriptFinished()) << line.phone().ScriptReport();
}

TEST_F(PhoneBookCorpusTest, IdentityAnswersOfRealPhones) {
  for (const RealIdentityCase& c : IdentityCases()) {
    SCOPED_TRACE(c.phone);
    auto line = infotest::ScriptedLine<CGSMInfo_Generic>(log(), IdentityScript(c));
    ExpectIdentity(*line, c);
  }
}

TEST_F(PhoneBookCorpusTest, IdentityAnswersOfRealPhonesThroughARealSerialPort) {
  for (const RealIdentityCase& c : IdentityCases()) {
    SCOPED_TRACE(c.phone);
    PtyLine<CGSMInfo_Generic> line(log(), IdentityScript(c));
    ExpectIdentity(line, c);
  }
}

// A CDMA handset that refuses the 3GPP identity queries and names itself
// only in its ATI block: the block is asked once and its labelled lines
// give the identity; the phone book's model class follows from them.
TEST_F(PhoneBookCorpusTest, IdentityOnlyInTheInfoBlock) {
  const std::string script =
      "> AT+CGMI\n< \\r\\nERROR\\r\\n\n"
      "> ATI\n< \\r\\nManufacturer: Velmoran Wireless\\r\\nModel: VX-C2 CDMA 1X\\r\\nRevision: C2.01.07  "
      "2008-03-12\\r\\nESN: 0x8F2A11C4\\r\\n+GCAP: +CIS707-A, +MS, +ES, +DS, +FCLASS\\r\\n\\r\\nOK\\r\\n\n"
      "> AT+CGMM\n< \\r\\nERROR\\r\\n\n"
      "> AT+CGMR\n< \\r\\n+CME ERROR: 4\\r\\n\n"
      "> AT+CGSN\n< \\r\\nERROR\\r\\n\n";
  auto line = infotest::ScriptedLine<CGSMInfo_Generic>(log(), script);
  CGSMInfo_Generic& info = line->part();
  const std::vector<std::string> got{info.GetManufacturer(), info.GetModel(), info.GetRevision(), info.GetSerialNumber()};
  EXPECT_EQ(got, (std::vector<std::string>{"Velmoran Wireless", "VX-C2 CDMA 1X", "C2.01.07  2008-03-12", "0x8F2A11C4"}));
  EXPECT_FALSE(info.IdentityReadFailed());
  EXPECT_TRUE(line->phone().ScriptFinished()) << line->phone().ScriptReport();
}

// The same forms line by line through the pure readers: each line alone is
// one entry (or none), whatever the fields around it.
TEST(PhoneBookCorpusLines, EntryFormsOfRealPhones) {
  struct Case {
    const char* value;  // behind "+CPBR:"
    bool entry;
    int index;
    const char* number;
    int type;
    const char* text;
  } cases[] = {
      {"12,\"\",,\"004B006100720069006E\",,,,,,,", true, 12, "", 129, "004B006100720069006E"},
      {"3,,\"+4930123456\",145,\"Home\"", true, 3, "+4930123456", 145, "Home"},
      {"4,\"+4930123456\",,\"Home\"", true, 4, "+4930123456", 145, "Home"},
      {"5,,,\"Name only\"", true, 5, "", 129, "Name only"},
      {"6,\"0301\",129,", true, 6, "0301", 129, ""},
      {"2,\"+4930654321\",145,\"\",\"09/11/21\",\"08:15:02\"", true, 2, "+4930654321", 145, ""},
      {"7,\"0301\",129,\"Ann\",\"ann@example.org\",\"Friends\"", true, 7, "0301", 129, "Ann"},
      {"8,\"0301\",129,\"Al\x01\nB\"", true, 8, "0301", 129, "Al\x01\nB"},
      {"9, \"0301\" , 129 , \"Spaced\" ", true, 9, "0301", 129, "Spaced"},
      {"\"10\",\"0301\",129,\"Quoted index\"", false, 0, "", 0, ""},
      {"11,\"0301\",\"129\",\"Quoted type\"", false, 0, "", 0, ""},
      {"13,\"0301\",129", false, 0, "", 0, ""},
  };
  for (const Case& c : cases) {
    const auto e = phonebook::EntryFromValue(c.value);
    ASSERT_EQ(e.has_value(), c.entry) << c.value;
    if (!e) continue;
    EXPECT_EQ(e->index, c.index) << c.value;
    EXPECT_EQ(e->number, c.number) << c.value;
    EXPECT_EQ(e->type, c.type) << c.value;
    EXPECT_EQ(e->text, c.text) << c.value;
  }

  // The completeness check repairs only names whose quotes do not pair up.
  struct Repair {
    const char* line;
    const char* after;
  } repairs[] = {
      {"\r\n+CPBR: 2,\"1\",145,\"\",\"09/11/21\",\"08:15:02\"\r\n", "\r\n+CPBR: 2,\"1\",145,\"\",\"09/11/21\",\"08:15:02\"\r\n"},
      {"\r\n+CPBR: 4,\"1\",129,\"Bob \"the\" Builder\"\r\n", "\r\n+CPBR: 4,\"1\",129,\"Bob 'the' Builder\"\r\n"},
      {"\r\n+CPBR: 5,\"1\",129,\"Al\nB\"\r\n", "\r\n+CPBR: 5,\"1\",129,\"Al\nB\"\r\n"},
  };
  for (const Repair& r : repairs) {
    std::string buffer = r.line;
    EXPECT_EQ(phonebook::IsEntryAnswerComplete(buffer), 1) << r.line;
    EXPECT_EQ(buffer, r.after);
  }
  EXPECT_EQ(info::AnswerValue("+CPBR: 5,\"1\",129,\"Al\nB\"\r\nOK"), "5,\"1\",129,\"Al\nB\"");
  EXPECT_EQ(info::AnswerValue("+CPBR: 5,\"1\",129,\"never closed\r\nOK\r\n"), "5,\"1\",129,\"never closed");
}

TEST(PhoneBookCorpusLines, HexNamesOfEightBitText) {
  struct Case {
    const char* hex;
    const char* name;  // UTF-8; nullptr: read as UCS-2
  } cases[] = {
      {"4D61726B", "Mark"},
      {"4A6F686E20536D697468", "John Smith"},
      {"4CE961", "Léa"},
      {"416E6E61204D61726961", "Anna Maria"},
      {"0041006E006E0061", nullptr},
      {"20AC002000420061006E006B", nullptr},
      {"004B00E5", nullptr},
      {"0D0A", nullptr},     // control bytes either way
      {"4D6172", "Mar"},
      // Not hexadecimal bytes at all: the phone's text as it came.
      {"4D617", "4D617"},
      {"zz", "zz"},
      {"Pizza Roma", "Pizza Roma"},
      {"Caf\xE9 du Nord", "Café du Nord"},
      {"Dr. \"Who\"", "Dr. \"Who\""},
      {"", nullptr},
  };
  for (const Case& c : cases) {
    const std::optional<std::string> read = phonebook::EightBitNameOfHex(c.hex);
    if (c.name == nullptr) {
      EXPECT_FALSE(read) << c.hex << " gave " << read.value_or("");
    } else {
      EXPECT_EQ(read.value_or("(none)"), Ansi(c.name)) << c.hex;
    }
  }
}

// On a UTF-8 page every character has its place, so a name of any script
// (an emoji's surrogate pair too) is UCS-2, not 8-bit text whose bytes
// happen to be printable; a surrogate alone still is not UCS-2.
TEST(PhoneBookCorpusLines, HexNamesOfEveryScriptOnAUtf8Page) {
  const nuvtest::ScopedAnsiPage page(plat::kCodePageUtf8);
  ASSERT_TRUE(page.ok());
  struct Case {
    const char* hex;
    const char* name;  // UTF-8; nullptr: read as UCS-2
  } cases[] = {
      {"D83DDE3D", nullptr},  // one emoji; as bytes "\xD8=\xDE="
      {"4F60597D", nullptr},  // two Chinese characters; as bytes "O`Y}"
      {"D83D4142", "\xC3\x98=AB"},
      {"4CE961", "L\xC3\xA9" "a"},
      // The 8-bit text with its terminating NUL: an even count that reads
      // as UCS-2 too ("䉯戀"), but printable ASCII before the NUL is the text.
      {"426F6200", "Bob"},
      {"4A6F686E00", "John"},
      {"416E6E6100000000", "Anna"},
      {"4E004E00", nullptr},  // "一一": a NUL inside is no 8-bit text
  };
  for (const Case& c : cases) {
    const std::optional<std::string> read = phonebook::EightBitNameOfHex(c.hex);
    if (c.name == nullptr) {
      EXPECT_FALSE(read) << c.hex << " gave " << read.value_or("");
    } else {
      EXPECT_EQ(read.value_or("(none)"), c.name) << c.hex;
    }
  }
}

// Numbers as phones store them: only what can be dialled is kept, whatever
// control bytes the record held or what they became on the way (the GSM
// alphabet's Greek capitals as '?' on a Western page, a space).
TEST(PhoneBookCorpusLines, NumbersKeepOnlyTheirDialCharacters) {
  struct Case {
    const char* stored;
    const char* kept;
  } const cases[] = {
      {"+49 (30) 123-45.67/8", "+49301234567" "8"},
      {"+49301\x01" "23\x1B" "45", "+493012345"},
      {"+49301?23?45", "+493012345"},
      {"0301234p5w6,7*#", "0301234p5w6,7*#"},
      {"12ABCD", "12ABCD"},
      {"12EFxyz", "12"},
      {"#31#0301234", "#31#0301234"},
  };
  for (const Case& c : cases) EXPECT_EQ(phonebook::KeptNumber(c.stored), c.kept) << c.stored;
}

TEST(PhoneBookCorpusLines, StorageListsAndLimitsOfRealPhones) {
  using phonebook::kStandardStorages;
  struct Storages {
    const char* line;
    int mask;
    std::vector<std::string> unknown;
  } storages[] = {
      {"+CPBS: (\"SM\",\"ME\",\"FD\",\"LD\",\"MC\",\"RC\",\"ON\",\"MN\")", 1 | 2 | 8 | 64 | 128 | 256 | 32 | 512, {}},
      {"+CPBS: (\"FD\",\"SM\",\"ON\",\"ME\",\"LD\",\"MC\",\"RC\",\"MT\",\"SD\")", 8 | 1 | 32 | 2 | 64 | 128 | 256 | 4, {"SD"}},
      {"+CPBS: (\"AD\",\"ME\",\"SM\",\"QD\",\"DC\")", 2 | 1 | 16, {"AD", "QD"}},
      {"+CPBS: \"SM\",\"ME\"", 3, {}},
      {"+CPBS: (\"me\",\"sm\",\"dc\",\"rc\",\"mc\")", 2 | 1 | 16 | 256 | 128, {}},
  };
  for (const Storages& s : storages) {
    const phonebook::StorageList list = phonebook::StoragesFromValue(info::AnswerValue(s.line));
    EXPECT_EQ(list.mask, s.mask) << s.line;
    EXPECT_EQ(list.unknownNames, s.unknown) << s.line;
  }
  struct Limit {
    const char* line;
    phonebook::Limits limits;
  } limits[] = {
      {"+CPBW: (1-250),40,(129,145),14", {1, 250, 14, 40, true}},
      {"+CPBW: (1-500),80,(128-255),30", {1, 500, 30, 80, true}},
      {"+CPBW: (1-100),20,(129,145,161),16,", {1, 100, 16, 20, true}},
      {"+CPBR: (1-250),40,18", {1, 250, 18, 40, true}},
      {"+CPBR: (1-1000),32,30,0,0", {1, 1000, 30, 32, true}},
      {"+CPBR: (1-200)", {1, 200, 14, 20, true}},
      {"+CPBW: 1-250,40,(129,145),14", {1, 250, 14, 40, true}},
  };
  for (const Limit& l : limits) EXPECT_EQ(phonebook::LimitsFromValue(info::AnswerValue(l.line)), l.limits) << l.line;
}

}  // namespace
}  // namespace dravinsel
