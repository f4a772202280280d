// Phone drivers: the category and object type tables, the encoding rule,
// the phone error numbers in both numberings, the driver table's look-ups
// (full and first-word designations, the maker's case) and the anchors.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "commserver/frameworklib/FrameworkLib.h"
#include "commserver/frameworklib/GsmConv.h"
#include "commserver/frameworklib/Latin1Conv.h"
#include "commserver/frameworklib/UcsConv.h"
#include "commserver/frameworklib/UcsHexConv.h"
#include "kvcomml/at/CmdNode.h"
#include "kvcomml/drivers/DriverTable.h"
#include "kvcomml/drivers/ObjectTypes.h"
#include "testing/VirtualTime.h"

namespace {

using namespace kvcomml;

// Adds the framework to the virtual clock of the base class. The clock is set up first and taken
// down last, so the framework runs inside virtual time from start to end.
class DriverTableTest : public nuvtest::VirtualTimeTest {
 protected:
  void SetUp() override {
    nuvtest::VirtualTimeTest::SetUp();
    (void)InitFramework();
  }
  void TearDown() override {
    (void)ExitFramework();
    // Comes after ExitFramework, the reverse of SetUp.
    nuvtest::VirtualTimeTest::TearDown();
  }
};

TEST_F(DriverTableTest, CategoryNamesAreSingleBits) {
  // A null name means that none may be given: for 0, for 3, which combines two bits, and for the
  // bits from 128 up.
  const std::pair<std::uint32_t, const char*> cases[] = {
      {1, "PICTURES"}, {2, "SOUNDS"}, {4, "RINGTONES"}, {8, "ANIMATIONS"}, {16, "VCARDS"}, {32, "VEVENT"},
      {64, "VTODO"},   {0, nullptr},  {3, nullptr},     {128, nullptr},    {256, nullptr}, {512, nullptr}};
  MARVO_M01 driver;
  for (const auto& [bit, name] : cases) {
    const char* got = driver.GetCategoryName(bit);
    if (name == nullptr) {
      EXPECT_EQ(got, nullptr) << bit;
    } else {
      ASSERT_NE(got, nullptr) << bit;
      EXPECT_STREQ(got, name);
    }
  }
}

TEST_F(DriverTableTest, TypeTagsByCategoryAndExtension) {
  // One look-up: size is the room the function is told of, tag what the buffer must then hold. The
  // category matters, as "gif" becomes AGIF under 8 and FGIF under 1. Extensions match in either
  // case but not with a leading dot. A size of 3 cuts JPEG to "JP", two characters and the
  // terminator, and still counts as found.
  struct TagCase {
    std::uint32_t category;
    const char* extension;
    std::uint32_t size;
    bool found;
    const char* tag;
  } cases[] = {
      {8, "gif", 16, true, "AGIF"},  {1, "GIF", 16, true, "FGIF"},  {8, "png", 16, true, "PNG"},
      {1, "jpg", 16, true, "JPEG"},  {1, "JPEG", 16, true, "JPEG"}, {8, "mp4", 16, true, "MPG4"},
      {8, "mpg", 16, true, "MPG4"},  {1, ".jpg", 16, false, ""},    {1, "jpg", 3, true, "JP"},
      {2, "xyz", 16, false, ""},     {16, "VCF", 16, true, "VCRD"}, {8, "3gpp", 16, true, "3GPP"},
  };
  for (const TagCase& c : cases) {
    char buffer[16];
    // Filled with 'x' so that the zeros checked below must come from the function and not from the
    // stack.
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(GetTypeTagFor(c.category, c.extension, buffer, c.size), c.found) << c.extension;
    EXPECT_STREQ(buffer, c.tag) << c.extension;
    // The rest of the given size must be zeroed, not just one terminator written. For a tag not
    // found, that is the whole size.
    for (std::uint32_t i = std::strlen(c.tag); i < c.size; ++i) EXPECT_EQ(buffer[i], '\0') << c.extension;
  }
  // The look-ups return an index that ObjectTypeAt takes. Index 0 is the answer for no match, and
  // entry 0 has a null tag, so a failed look-up can be passed on. An index past the table, such as
  // 99, gives code 0.
  EXPECT_EQ(FindTypeByExtension("MPEG"), 45u);
  EXPECT_EQ(FindTypeByTag("mpg4"), 28u);
  EXPECT_EQ(FindTypeByTag("AGIF"), 43u);
  EXPECT_EQ(FindTypeByTag(nullptr), 0u);
  EXPECT_EQ(ObjectTypeAt(FindTypeByTag("JPEG")).code, 104u);
  EXPECT_EQ(ObjectTypeAt(0).tag, nullptr);
  EXPECT_EQ(ObjectTypeAt(99).code, 0u);
  MARVO_M09 driver;
  const std::pair<const char*, const char*> extensions[] = {
      {"JPEG", "jpg"}, {"TIFF", "tif"}, {"PICT", "pct"}, {"EPS", "eps"}, {"MPG4", "mp4"},
      {"3GPP", "3gp"}, {"AGIF", "gif"}, {"MPG", "mpg"},  {"VCRD", "vcf"}};
  for (const auto& [tag, extension] : extensions) EXPECT_STREQ(driver.GetTypeExtension(tag), extension) << tag;
  // A model driver answers an unknown tag with null, whereas the base driver hands the tag itself
  // back.
  EXPECT_EQ(driver.GetTypeExtension("NONE"), nullptr);
}

// The results fit the last digit choosing the converter: 1 asks the driver for its own encoding, 2
// is GSM, 3 and 4 UCS, 5 and 6 hexadecimal UCS, 7 Latin-1, and 0 and 8 none. With the first model,
// 101 leads to its encoding 5 and so to UcsHexConv; with the UTF-8 model it leads to 100 and no
// converter. Code 1 without a driver also gives none.
TEST_F(DriverTableTest, EncodingCodesSelectTheirConverter) {
  MARVO_M01 hexModel;  // 5
  MARVO_M15 utf8Model;  // 100
  CPhoneDriver base;    // 0
  struct ConverterCase {
    CPhoneDriver* driver;
    std::uint32_t code;
    System::Text::Utf8Converter* converter;
  } cases[] = {
      {&hexModel, 101, System::Text::UcsHexConv::Instance()},
      {&utf8Model, 101, nullptr},
      {&base, 101, nullptr},
      {&base, 1, nullptr},
      {&base, 2, System::Text::GsmConv::Instance()},
      {&base, 103, System::Text::UcsConv::Instance()},
      {&base, 4, System::Text::UcsConv::Instance()},
      {&base, 5, System::Text::UcsHexConv::Instance()},
      {&base, 206, System::Text::UcsHexConv::Instance()},
      {&base, 107, System::Text::Latin1Conv::Instance()},
      {&base, 8, nullptr},
      {&base, 100, nullptr},
      {&base, 0, nullptr},
      {nullptr, 1, nullptr},
  };
  // Compares pointers, which works because Instance gives the same object on each call.
  for (const ConverterCase& c : cases) EXPECT_EQ(SelectConverter(c.driver, c.code), c.converter) << c.code;
}

// A driver whose own encoding names itself again must not loop.
class SelfNamingDriver : public CPhoneDriver {
 public:
  // The last digit 1 again means the driver's own encoding, so following it a second time would
  // lead back here.
  std::uint32_t GetTextEncoding() override { return 201; }
};

TEST_F(DriverTableTest, DriverNamingItsOwnEncodingGivesNoConverter) {
  SelfNamingDriver driver;
  EXPECT_EQ(SelectConverter(&driver, 1), nullptr);
}

// The GPRS numbers are the UMTS numbers plus 10000000. For example, the UMTS driver maps 65501 to
// 1001, and the GPRS driver maps 10065501 to 1001 but answers 100 for a plain 65501.
TEST_F(DriverTableTest, PhoneErrorsInBothNumberings) {
  struct ErrorCase {
    std::uint32_t umts;  // the phone's number in the UMTS numbering
    std::uint32_t library;
  } pairs[] = {{65501, 1001}, {65512, 21}, {65535, 1007}, {65528, 22}, {65521, 1002},
               {65001, 1015}, {65004, 20}, {65011, 1024}, {65012, 1009}};
  MARVO_M09 gprs;
  MARVO_M16 umts;
  for (const ErrorCase& c : pairs) {
    EXPECT_EQ(umts.MapPhoneError(c.umts), c.library) << c.umts;
    EXPECT_EQ(gprs.MapPhoneError(c.umts + 10000000), c.library) << c.umts;
    EXPECT_EQ(gprs.MapPhoneError(c.umts), 100u) << c.umts;  // not a GPRS key
  }
  // The casts give both pointers one type, without which the braced list would not compile.
  for (CModelDriver* driver : {static_cast<CModelDriver*>(&gprs), static_cast<CModelDriver*>(&umts)}) {
    // 100 is the answer for numbers without a mapping, here 0 and 4711. The small numbers 57 and
    // 99 pass through unchanged.
    EXPECT_EQ(driver->MapPhoneError(0), 100u);
    EXPECT_EQ(driver->MapPhoneError(57), 57u);
    EXPECT_EQ(driver->MapPhoneError(99), 99u);
    EXPECT_EQ(driver->MapPhoneError(4711), 100u);
  }
  CPhoneDriver base;
  // The base driver has no table and returns the phone's number as it came.
  EXPECT_EQ(base.MapPhoneError(65501), 65501u);
}

// The full designation finds a model. The first word alone finds M08, M09, M15 and M17 but not M01
// or M03. Maker and designation are compared with case, and a trailing blank is enough to miss.
TEST_F(DriverTableTest, FindDriverByMakerAndDesignation) {
  CDriverTable table;
  ASSERT_EQ(table.Count(), 17u);
  struct FindCase {
    const char* maker;
    const char* designation;
    int model;  // 1 to 17, 0: none
  } cases[] = {
      {"MARVO", "M09 GPRS", 9}, {"MARVO", "M09", 9},       {"MARVO", "M03 GPRS", 3}, {"MARVO", "M03", 0},
      {"Marvo", "M09 GPRS", 0}, {"MARVO", "GPRS", 0},      {"MARVO", "", 0},         {"MARVO", "M1", 0},
      {"MARVO", "M15 UMTS", 15}, {"MARVO", "M15", 15},     {"MARVO", "M17", 17},     {"MARVO", "m09", 0},
      {"MARVO", "M09 GPRS ", 0}, {"MARVO", "M01 GPRS", 1}, {"MARVO", "M01", 0},      {"", "M09 GPRS", 0},
      {"MARVO", "M08", 8},      {"MARVO", "09 GPRS", 0},
  };
  for (const FindCase& c : cases) {
    // A marker value: a failed look-up must leave the caller's reference as it was.
    std::uint32_t reference = 12345;
    const bool found = table.FindDriver(c.maker, c.designation, reference);
    EXPECT_EQ(found, c.model != 0) << c.maker << " / " << c.designation;
    if (c.model == 0) {
      EXPECT_EQ(reference, 12345u);
      continue;
    }
    EXPECT_EQ(reference, table.At(c.model - 1)->GetReference()) << c.designation;
    CPhoneDriver* driver = nullptr;
    ASSERT_TRUE(table.GetDriver(reference, driver));
    // The pointer is the table's own driver, not a copy of it.
    EXPECT_EQ(driver, table.At(c.model - 1));
  }
  // A pointer that is never followed. It only shows that a failed look-up resets the result to
  // null; reference 0 belongs to no driver.
  CPhoneDriver* none = reinterpret_cast<CPhoneDriver*>(1);
  EXPECT_FALSE(table.GetDriver(0, none));
  EXPECT_EQ(none, nullptr);
}

TEST_F(DriverTableTest, ModelsDifferWhereTheirTableSays) {
  CDriverTable table;
  for (std::size_t i = 0; i < table.Count(); ++i) {
    CModelDriver* driver = table.At(i);
    // The index counts from 0, so 14 and 15 are M15 and M16.
    const bool umts = i == 14 || i == 15;
    EXPECT_EQ(driver->GetMaker(), "MARVO");
    // Builds the two-digit number: index 8 gives "M09" and index 9 gives "M10".
    EXPECT_EQ(driver->GetDesignation().substr(0, 3), "M" + std::string(i < 9 ? "0" : "") + std::to_string(i + 1));
    EXPECT_EQ(driver->IsUmtsModel(), umts) << i;
    EXPECT_EQ(driver->GetTextEncoding(), umts ? 100u : 5u) << i;
    EXPECT_EQ(driver->GetCharsetName(), umts ? "UTF-8" : "UCS2") << i;
    EXPECT_EQ(driver->WriteEndsWithOk(), i < 7) << i;
    EXPECT_TRUE(driver->AcceptsProcedure("PR_AT"));
    EXPECT_FALSE(driver->SelectsFirstDeviceKind());
    // References run on without a gap in table order.
    if (i > 0) EXPECT_EQ(driver->GetReference(), table.At(i - 1)->GetReference() + 1) << i;
  }
}

TEST_F(DriverTableTest, BaseDriverAnswersNeutrally) {
  CPhoneDriver base;
  // Not null on purpose, to show that the refused call clears it.
  CCmdSequence* root = reinterpret_cast<CCmdSequence*>(1);
  EXPECT_FALSE(base.BuildProcedure(nullptr, "PR_AT", &root, 0));
  EXPECT_EQ(root, nullptr);
  EXPECT_EQ(base.BuildPacket(nullptr, "KPSW_HEADER", nullptr, nullptr), 4);
  EXPECT_EQ(base.GetCharsetName(), "UCS2");
  EXPECT_EQ(base.GetCategoryName(1), nullptr);
  EXPECT_STREQ(base.GetTypeExtension("JPEG"), "JPEG");
  char alea[8] = "x";
  EXPECT_FALSE(base.NewAlea(alea, sizeof alea));
  EXPECT_STREQ(alea, "");
  auto record = std::make_unique<KvsDrvInfoRecord>();
  // The pattern shows which fields the base driver writes. It ends the picture name after zero
  // characters, sets one size and clears the categories and the rectangle's bottom, but leaves
  // cbSize, the second width and the sound count alone.
  std::memset(record.get(), 0xAB, sizeof *record);
  base.FillCapabilities(record.get());
  EXPECT_EQ(record->cbSize, 0xABABABABu);
  EXPECT_EQ(record->PictureFile[0], '\0');
  // The cast is needed where char is signed: there the stored byte reads as -85, not 171.
  EXPECT_EQ(record->PictureFile[1], static_cast<char>(0xAB));
  EXPECT_EQ(record->SizeCount, 1u);
  EXPECT_EQ(record->Categories, 0u);
  EXPECT_EQ(record->ScreenBottom, 0);
  EXPECT_EQ(record->SizeWidths[1], 0xABABABABu);
  EXPECT_EQ(record->SoundFormatCount, 0xABABABABu);
}

// Gives the first 19 of an anchor's 20 characters: twelve digits of local date and time, then
// seven zeros. 5 March 2024, 07:08:09 becomes "2403050708090000000".
std::string AleaPrefixNow() {
  const plat::SystemTime now = plat::LocalNow();
  char text[32];
  std::snprintf(text, sizeof text, "%02u%02u%02u%02u%02u%02u0000000", static_cast<unsigned>(now.year % 100),
                static_cast<unsigned>(now.month), static_cast<unsigned>(now.day),
                static_cast<unsigned>(now.hour), static_cast<unsigned>(now.minute),
                static_cast<unsigned>(now.second));
  return text;
}

TEST_F(DriverTableTest, AnchorsOfOneSecondDifferInTheirLastDigit) {
  MARVO_M09 first;
  MARVO_M03 second;
  // Moves on to a second in which this test has made no anchor yet, so the first one is expected
  // to end in 0. The prefix has to be read after this step.
  clock().Advance(1000);
  const std::string prefix = AleaPrefixNow();
  char a[128];
  char b[128];
  char c[128];
  ASSERT_TRUE(first.NewAlea(a, sizeof a));
  ASSERT_TRUE(second.NewAlea(b, sizeof b));  // the last anchor is the process's, not the driver's
  ASSERT_TRUE(first.NewAlea(c, sizeof c));
  EXPECT_EQ(std::string(a), prefix + "0");
  EXPECT_EQ(std::string(b), prefix + "1");
  // Only the anchor made just before counts. The third may therefore equal the first: 0, 1, 0.
  EXPECT_EQ(std::string(c), prefix + "0");
  // Eight bytes hold seven characters and the terminator. The anchor is cut to fit, and the call
  // still succeeds.
  char cut[8];
  ASSERT_TRUE(first.NewAlea(cut, sizeof cut));
  EXPECT_EQ(std::string(cut), prefix.substr(0, 7));
  clock().Advance(1000);
  ASSERT_TRUE(first.NewAlea(a, sizeof a));
  // A new second changes the prefix, so the last digit starts at 0 again.
  EXPECT_EQ(std::string(a), AleaPrefixNow() + "0");
  EXPECT_EQ(std::strlen(a), 20u);
}

TEST_F(DriverTableTest, AnchorsMadeAtOnceNeverRepeatTheLastOne) {
  // Each anchor differs from the one made just before it, whichever thread
  // made that: ten threads at the same virtual second alternate 0 and 1.
  MARVO_M10 driver;
  // Sized before the threads start. Each thread writes its own element and the vector never grows,
  // so no lock is needed here.
  std::vector<std::string> made(10);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < made.size(); ++i) {
    // The index is captured by value, since the loop goes on changing it while the threads run.
    threads.emplace_back([&driver, &made, i] {
      char anchor[64];
      (void)driver.NewAlea(anchor, sizeof anchor);
      made[i] = anchor;
    });
  }
  // The results may be read only after all the threads have ended.
  for (std::thread& t : threads) t.join();
  std::multiset<char> digits;
  for (const std::string& anchor : made) {
    ASSERT_EQ(anchor.size(), 20u);
    digits.insert(anchor.back());
  }
  EXPECT_EQ(digits.count('0') + digits.count('1'), made.size());
  const auto zeros = digits.count('0');
  // Strict alternation over ten anchors gives five zeros, whichever digit came first. Two threads
  // reading the same last anchor would upset this count.
  EXPECT_EQ(zeros, 5u);
}

}  // namespace
