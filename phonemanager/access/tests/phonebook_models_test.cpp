// The model phone-book classes against the simulated phone, each model's
// habit set up as a simulator setting: lists that end early, names without
// quotes, reading position by position, reads counted against the used
// entries, prefixes in front of names, "80" names, numbers in the character
// set, storages without counts, a storage table of its own; and the trace
// lines of a model object's construction.
#include "phonemanager/access/phonebook/PhoneBookModels.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "phonemanager/access/tests/SimulatedPhoneLine.h"
#include "phonemanager/access/tests/TransportFixture.h"

namespace dravinsel {
namespace {

using infotest::PhoneLine;
using infotest::QuietPhone;
using infotest::StatefulLine;

struct PhonebookModelsCollected {
  std::map<int, PhoneBookEntry> entries;
  // A position, not a number of entries: 3 means the entry at position 3, however many came before
  // it. The default -1 matches no position, so the read is never stopped.
  int stopAt = -1;  // the callback answers 0 for this position
};

int PhonebookModelsCollect(const PhoneBookEntry& entry, void* context) {
  auto* c = static_cast<PhonebookModelsCollected*>(context);
  c->entries[entry.index] = entry;
  return entry.index == c->stopAt ? 0 : 1;
}

nuvtest::PhoneBook* PhonebookModelsSim(nuvtest::PhoneState& s) { return s.FindPhoneBook("SM"); }

// The number follows from the position, so position 3 gets "3003". A test that needs another
// number overwrites it afterwards.
nuvtest::PhoneState WithEntries(const std::map<int, std::string>& names) {
  nuvtest::PhoneState state;
  for (const auto& [index, name] : names) PhonebookModelsSim(state)->entries[index] = {std::to_string(3000 + index), name};
  return state;
}

// Comparing the whole map with the one the phone was filled from catches missing, extra and
// misplaced entries in a single check.
std::map<int, std::string> Names(const PhonebookModelsCollected& c) {
  std::map<int, std::string> names;
  for (const auto& [index, e] : c.entries) names[index] = e.text;
  return names;
}

class PhoneBookModelsTest : public transporttest::TransportFixture {
 protected:
  void SetUp() override {
    TransportFixture::SetUp();
    // The trace checks in this file look for lines built from these three texts, with %s replaced
    // by a class or memory name. The wording here and in those checks must change together; other
    // ids have no text.
    log()->SetStringLoader([](std::uint32_t id) -> std::optional<std::string> {
      if (id == 10034) return std::string("Instantiation of GSM functions: %s");
      if (id == 10037) return std::string("Unknown memory type:  %s");
      if (id == 10039) return std::string("Bad phonebook syntax");
      return std::nullopt;
    });
  }
  // Selects SM, reads its limits and the range.
  template <class Book>
  static int ReadSim(Book& book, PhonebookModelsCollected* out, int first = -1, int last = -1) {
    // Book is the model's own type, so a method that the model declares itself is the one called,
    // virtual or not.
    EXPECT_EQ(book.SelectStorage(phonebook::kStorageSim), 1);
    EXPECT_EQ(book.GetLimits(nullptr, nullptr, nullptr, nullptr), 1);
    return book.ReadAll(&PhonebookModelsCollect, out, first, last);
  }
};

TEST_F(PhoneBookModelsTest, EricssonListsThatEndEarlyAreAskedAgain) {
  std::map<int, std::string> names;
  // Twenty names at the odd positions 1 to 39; position 40, the end of the range read below, stays
  // empty.
  for (int i = 1; i <= 40; i += 2) names[i] = "E" + std::to_string(i);
  nuvtest::PhoneSettings settings = QuietPhone();
  settings.quirks.phoneBookMaxPerCommand = 8;

  auto generic = StatefulLine<GSMPhoneBook_Generic>(log(), WithEntries(names), settings);
  PhonebookModelsCollected plain;
  EXPECT_EQ(ReadSim(generic->part(), &plain, 1, 40), 1);
  EXPECT_EQ(plain.entries.size(), 8u) << "the generic read takes the phone's word for it";
  generic.reset();

  auto line = StatefulLine<GSMPhoneBook_ERICSSONT39>(log(), WithEntries(names), settings);
  PhonebookModelsCollected read;
  EXPECT_EQ(ReadSim(line->part(), &read, 1, 40), 1);
  EXPECT_EQ(Names(read), names);
  // Each command asks from one behind the last position delivered. The first brings eight entries,
  // 1 to 15; the one from 16 brings 17 to 31; the one from 32 brings only 33 to 39; and the one
  // from 40 brings none, which ends the read.
  EXPECT_EQ(line->host().Count("AT+CPBR=1,40"), 1u);
  EXPECT_EQ(line->host().Count("AT+CPBR=16,40"), 1u);
  EXPECT_EQ(line->host().Count("AT+CPBR=32,40"), 1u);
  EXPECT_EQ(line->host().Count("AT+CPBR=40,40"), 1u) << "nothing came behind 39: the read ends";
  EXPECT_EQ(line->host().Count("AT+CPBR="), 4u);

  int used = 0;
  int total = 0;
  // The answer is the mask of the selected memory, not a plain yes. A used count of -1 means that
  // it is not known, so a caller must not calculate with it; the total is still available.
  EXPECT_EQ(line->part().GetStorage(&used, &total), phonebook::kStorageSim);
  EXPECT_EQ(used, -1) << "the limits group asks no counts";
  EXPECT_EQ(total, 250);
}

TEST_F(PhoneBookModelsTest, EricssonGC8xAndZentaxDropTheTwoCharactersInFrontOfNames) {
  nuvtest::PhoneSettings settings = QuietPhone();
  settings.quirks.phoneBookTextPrefix = "#!";
  // "Bo" is as long as the prefix: dropping two characters once too often would leave an empty
  // name.
  const std::map<int, std::string> names{{1, "Anna"}, {2, "Bo"}};
  {
    auto line = StatefulLine<GSMPhoneBook_ERICSSONGC8x>(log(), WithEntries(names), settings);
    PhonebookModelsCollected read;
    EXPECT_EQ(ReadSim(line->part(), &read, 1, 5), 1);
    EXPECT_EQ(Names(read), names);
  }
  auto line = StatefulLine<GSMPhoneBook_Zentax>(log(), WithEntries(names), settings);
  PhonebookModelsCollected read;
  EXPECT_EQ(ReadSim(line->part(), &read, 1, 5), 1);
  EXPECT_EQ(Names(read), names);
}

TEST_F(PhoneBookModelsTest, MotorolaNamesWithoutQuotes) {
  // The first name holds the comma that separates fields and the second looks like a number. The
  // generic reader shortens or refuses such lines, as the test of bad lines further down shows,
  // while this class must deliver both unchanged.
  const std::map<int, std::string> names{{1, "Smith, John"}, {2, "1234"}, {3, "Ann"}};
  nuvtest::PhoneSettings settings = QuietPhone();
  settings.quirks.phoneBookTextUnquoted = true;
  auto line = StatefulLine<GSMPhoneBook_MOTOROLAV300>(log(), WithEntries(names), settings);
  PhonebookModelsCollected read;
  EXPECT_EQ(ReadSim(line->part(), &read, 1, 10), 1);
  EXPECT_EQ(Names(read), names);

  std::string unquoted = "\r\n+CPBR: 1,\"3001\",129,Smith\r\n";
  // Completeness is judged by the quotes in the line: two around the number make it whole. The
  // quoted form below has four and is not accepted, so this rule does not suit a phone that quotes
  // its names.
  EXPECT_EQ(line->part().IsCpbrAnswerComplete(unquoted), 1);
  std::string quoted = "\r\n+CPBR: 1,\"3001\",129,\"Smith\"\r\n";
  EXPECT_EQ(line->part().IsCpbrAnswerComplete(quoted), 0) << "this phone's whole line has two quotes";
}

TEST_F(PhoneBookModelsTest, MotorolaA835JudgesLinesByTheirEnd) {
  auto line = StatefulLine<GSMPhoneBook_MOTOROLAA835>(log());
  // All quotes are closed, so the text looks finished; only the line end after the second entry is
  // missing. This model waits for that line end, and adding it below turns the answer from 0 to 1.
  std::string cut = "\r\n+CPBR: 1,\"1\",129,\"A\"\r\n+CPBR: 2,\"2\",129,\"B\"";
  EXPECT_EQ(line->part().IsCpbrAnswerComplete(cut), 0);
  std::string whole = cut + "\r\n";
  EXPECT_EQ(line->part().IsCpbrAnswerComplete(whole), 1);
  std::string number = "+49 (30) 1;2";
  // The two literals join to "+493012": the plus and the digits stay, while the spaces, the
  // brackets and the semicolon go.
  EXPECT_EQ(line->part().KeepDialChars(number), "+49301" "2");
}

TEST_F(PhoneBookModelsTest, AlcatelReadsPositionByPosition) {
  const std::map<int, std::string> names{{1, "One"}, {3, "Three"}, {5, "Five"}};
  auto line = StatefulLine<GSMPhoneBook_ALCATEL500>(log(), WithEntries(names));
  PhonebookModelsCollected read;
  // Each position is a read of its own here, so the callback's 0 cannot end the whole run:
  // position 5 still arrives and ReadAll answers 1. Callers cannot stop this model in the way they
  // stop the generic read.
  read.stopAt = 3;  // ends that position only
  EXPECT_EQ(ReadSim(line->part(), &read, 1, 5), 1);
  EXPECT_EQ(Names(read), names);
  // The carriage return ties the pattern to the single-position form of the command. The empty
  // positions 2 and 4 are asked as well, since the read cannot know beforehand that they are
  // empty.
  for (int i = 1; i <= 5; ++i) EXPECT_EQ(line->host().Count("AT+CPBR=" + std::to_string(i) + "\r"), 1u) << i;
  EXPECT_EQ(line->host().Count("AT+CPBR=1,"), 0u);
}

TEST_F(PhoneBookModelsTest, SamsungD500CountsItsReadsAgainstTheUsedEntries) {
  const std::map<int, std::string> names{{1, "Anne"}, {5, "Eva"}, {9, "Ida"}};
  nuvtest::PhoneState state = WithEntries(names);
  state.charsets = {nuvtest::TeCharset::Gsm, nuvtest::TeCharset::Utf8};
  nuvtest::PhoneSettings settings = QuietPhone();
  // The empty positions between the names, 2 to 4 and 6 to 8, now answer with an error. The read
  // must pass over those errors, and only the count of entries found may end it early.
  settings.quirks.emptyReadNotFound = true;
  auto line = StatefulLine<GSMPhoneBook_SamsungD500>(log(), state, settings);
  GSMPhoneBook_SamsungD500& book = line->part();
  EXPECT_EQ(book.GetStorages(), 3);
  EXPECT_EQ(line->host().Count("AT+CPBS=?"), 0u) << "asks nothing";
  PhonebookModelsCollected read;
  EXPECT_EQ(ReadSim(book, &read, 1, 20), 1);
  EXPECT_EQ(Names(read), names);
  EXPECT_EQ(line->host().Count("AT+CPBR=9\r"), 1u);
  EXPECT_EQ(line->host().Count("AT+CPBR=10\r"), 0u) << "three used, three read: the read ends";
  EXPECT_EQ(line->host().Count("AT+CSCS=\"UTF-8\""), 1u);

  // The last argument asks for Unicode and the phone offers UTF-8, yet this model does not write
  // in it. The bytes E9 are the accented letters of the ANSI page.
  EXPECT_EQ(book.WriteEntry("1", "\xE9t\xE9", 12, -1, 1), 1);
  EXPECT_EQ(line->State([](nuvtest::PhoneState& s) { return PhonebookModelsSim(s)->entries.at(12).text; }), "ete")
      << "GSM always, accented letters made plain";
}

TEST_F(PhoneBookModelsTest, WavecomCdmaNamesAsEightyAndDigits) {
  nuvtest::PhoneState state = WithEntries({{1, "Zoë"}, {2, "Plain"}});
  nuvtest::PhoneSettings settings = QuietPhone();
  settings.quirks.ucs2TextWith80 = true;
  // The line has to start in UCS2 because this class sends no command to choose a character set;
  // it takes the names as the phone gives them.
  settings.line.charset = nuvtest::TeCharset::Ucs2;
  auto line = StatefulLine<GSMPhoneBook_WavecomCDMA>(log(), state, settings);
  PhonebookModelsCollected read;
  EXPECT_EQ(line->part().ReadAll(&PhonebookModelsCollect, &read, 1, 2), 1);
  ASSERT_EQ(read.entries.size(), 2u);
  // The name travels as "80" followed by its UCS2 digits; the byte EB is the last letter of "Zoë"
  // in the ANSI page.
  EXPECT_EQ(read.entries[1].text, "Zo\xEB");
  EXPECT_EQ(read.entries[2].text, "Plain");
  EXPECT_EQ(line->host().Count("AT+CSCS"), 0u) << "no character set is chosen";
  int text = 0;
  line->part().GetTextAndNumberLength(&text, nullptr);
  EXPECT_EQ(text, 5);
}

TEST_F(PhoneBookModelsTest, KaldrunUnicodeLimit) {
  nuvtest::PhoneState state;
  PhonebookModelsSim(state)->textLength = 16;
  state.charsets = {nuvtest::TeCharset::Gsm, nuvtest::TeCharset::Ucs2};
  auto line = StatefulLine<GSMPhoneBook_Kaldrun>(log(), state);
  GSMPhoneBook_Kaldrun& book = line->part();
  ASSERT_EQ(book.SelectStorage(1), 1);
  ASSERT_EQ(book.GetLimits(nullptr, nullptr, nullptr, nullptr), 1);
  int text = 0;
  book.GetTextAndNumberLength(&text, nullptr);
  // This shorter limit applies to Unicode names. The plain name written at the end of the test
  // still gets all 16 characters of the memory.
  EXPECT_EQ(text, 7);
  (void)book.WriteEntry("1", "\xC5sa Lindqvist", 2, -1, 1);
  // 2 x 7 = 14 digits of UCS2 hold three whole characters: never half of one.
  EXPECT_EQ(line->host().Count("AT+CPBW=2,\"1\",129,\"00C500730061\"\r"), 1u) << line->host().Text();
  EXPECT_EQ(book.WriteEntry("1", "Asa Lindqvist Nilsson", 3, -1, 0), 1);
  EXPECT_EQ(line->State([](nuvtest::PhoneState& s) { return PhonebookModelsSim(s)->entries.at(3).text; }), "Asa Lindqvist Ni");
}

TEST_F(PhoneBookModelsTest, MarvoNumbersTravelInTheCharacterSet) {
  nuvtest::PhoneState state = WithEntries({{1, "Anna"}});
  // Replaces the plain number from WithEntries with an international one, since only such a number
  // can show a doubled '+'. The '+' must be looked for after decoding: in the encoded digits it
  // would seem to be missing and be added again.
  PhonebookModelsSim(state)->entries[1].number = "+4930111";
  state.charsets = {nuvtest::TeCharset::Gsm, nuvtest::TeCharset::Ucs2};
  nuvtest::PhoneSettings settings = QuietPhone();
  settings.quirks.phoneBookNumbersInCharset = true;
  auto line = StatefulLine<GSMPhoneBook_MARVO_M02>(log(), state, settings);
  PhonebookModelsCollected read;
  EXPECT_EQ(ReadSim(line->part(), &read, 1, 3), 1);
  ASSERT_EQ(read.entries.size(), 1u);
  EXPECT_EQ(read.entries[1].number, "+4930111") << "decoded, and no second '+'";
  EXPECT_EQ(read.entries[1].text, "Anna");
  // The space is removed before the number is encoded, and the phone, which decodes it again, ends
  // up with "030122".
  EXPECT_EQ(line->part().WriteEntry("0301 22", "Bo", 2, -1, 1), 1);
  EXPECT_EQ(line->State([](nuvtest::PhoneState& s) { return PhonebookModelsSim(s)->entries.at(2); }),
            (nuvtest::PhoneBookEntry{"030122", "Bo"}));
}

TEST_F(PhoneBookModelsTest, CapitelCardStorageTable) {
  nuvtest::PhoneState state;
  state.phoneBooks.push_back(nuvtest::PhoneBook{"MT", 1, 50, 20, 14, false, {}});
  auto line = StatefulLine<GSMPhoneBook_Capitel_PCMCIA>(log(), state);
  // Bit 1 means SM in the generic class but the first name of this model's table, which is MT, so
  // masks cannot be carried over from one class to the other.
  EXPECT_EQ(line->part().SelectStorage(1), 1);
  EXPECT_EQ(line->host().Count("AT+CPBS=\"MT\""), 1u);
  EXPECT_EQ(line->part().SelectStorage(1 << 20), 1) << "an unknown bit selects the first name";
  EXPECT_EQ(line->host().Count("AT+CPBS=\"MT\""), 2u);
  EXPECT_EQ(line->part().GetStorages(), 1 | 2) << "MT and ME of its own table";
}

TEST_F(PhoneBookModelsTest, UnknownStoragesAndBadLinesAreTraced) {
  nuvtest::PhoneState state;
  state.phoneBooks.push_back(nuvtest::PhoneBook{"XX", 1, 5, 20, 14, false, {}});
  nuvtest::PhoneSettings settings = QuietPhone();
  settings.quirks.phoneBookTextUnquoted = true;  // "Smith, John" makes a line of five fields
  PhonebookModelsSim(state)->entries[1] = {"1", "Smith, John"};
  PhonebookModelsSim(state)->entries[2] = {"2", "12"};
  auto line = StatefulLine<GSMPhoneBook_Generic>(log(), state, settings);
  EXPECT_EQ(line->part().GetStorages(), 3);
  EXPECT_TRUE(trace().Has("D2 Unknown memory type:  XX")) << trace().All();
  PhonebookModelsCollected read;
  // The line for position 1 counts as read although its name is shortened at the comma, so only
  // the bare 12 at position 2 is refused. That one line is enough to turn the answer to 0, while
  // the good entry has already reached the callback.
  EXPECT_EQ(ReadSim(line->part(), &read, 1, 2), 0) << "a read that refused a line is not the whole storage";
  EXPECT_EQ(Names(read), (std::map<int, std::string>{{1, "Smith"}})) << "the generic reader takes the first field";
  EXPECT_TRUE(trace().Has("D2 Bad phonebook syntax")) << "a bare number is no name";
  EXPECT_TRUE(trace().Has("Phonebook read incomplete: 1 lines refused")) << trace().All();
}

TEST_F(PhoneBookModelsTest, ModelObjectsTraceEachClassOfTheirHierarchyOnce) {
  struct Case {
    // A function instead of a finished object, because the trace lines appear during construction
    // and the count of earlier lines must be taken first.
    std::function<std::unique_ptr<GSMPhoneBook_Generic>(IPortChannel*)> make;
    std::vector<std::string> names;
  };
  const Case cases[] = {
      {[](IPortChannel* t) { return std::make_unique<GSMPhoneBook_ERICSSONT39>(t); },
       {"GSMInfo_Generic", "GSMPhoneBook_Generic", "GSMInfo_ERICSSONT39", "GSMPhoneBook_ERICSSONT39"}},
      {[](IPortChannel* t) { return std::make_unique<GSMPhoneBook_Kaldrun_K04>(t); },
       {"GSMInfo_Generic", "GSMPhoneBook_Generic", "GSMInfo_Kaldrun", "GSMPhoneBook_Kaldrun", "GSMPhoneBook_Kaldrun_K04"}},
      {[](IPortChannel* t) { return std::make_unique<GSMPhoneBook_MARVO_M04>(t); },
       {"GSMInfo_Generic", "GSMPhoneBook_Generic", "GSMInfo_MARVO_M04", "GSMPhoneBook_MARVO_M04"}},
  };
  attest::PhoneOnCom port(infotest::kCom);
  // Declared after the port, so it is destroyed first and the channel is gone before the phone's
  // side of the line.
  CSerialChannel serial(log(), infotest::kCom);
  for (const Case& c : cases) {
    // The trace keeps growing over the cases, so only lines from this index on belong to the
    // object built next.
    const std::size_t before = trace().Lines().size();
    auto object = c.make(&serial);
    std::vector<std::string> seen;
    const std::vector<std::string> lines = trace().Lines();
    for (std::size_t i = before; i < lines.size(); ++i) {
      const std::size_t at = lines[i].find("Instantiation of GSM functions: ");
      // 32 is the length of the searched text with its closing space, so what is left is the class
      // name alone.
      if (at != std::string::npos) seen.push_back(lines[i].substr(at + 32));
    }
    // The comparison covers order as well as content: base classes come before derived ones and
    // each name appears once. The second case has five names, since its last class adds only a
    // single line to those of GSMPhoneBook_Kaldrun.
    EXPECT_EQ(seen, c.names);
  }
}

}  // namespace
}  // namespace dravinsel
