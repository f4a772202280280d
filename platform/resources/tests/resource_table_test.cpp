/*
 * Tests lookups against the tables compiled into the test program and against tables built on the
 * stack, whose scope plays the part of a library being loaded and unloaded. The registry is shared
 * by the whole process, so a table made in one test must be gone before the next. The ids of such
 * tables must stay clear of the compiled-in ones, except where a clash is wanted.
 */
#include "platform/resources/ResourceTable.h"

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

namespace {

using plat::ResourceKind;

std::string SourceFile(const char* name) {
  std::ifstream in(std::string(NUV_RESOURCES_TEST_DIR) + "/" + name, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(ResourceTable, CompiledStringsAsWritten) {
  struct Case { std::uint32_t id; const char* text; };
  // The text of 21315 is cut into pieces because a hex escape takes in every hex digit that
  // follows: without the cut, the 'c' of "chou" would become part of \xA9.
  const Case cases[] = {
      {10000, "Error Method %s / Function %s"},
      {57344, "Dravinsel"},
      {12099, "Closing the log"},
      {21314, "Say \"hello\"\tthen\\wait\nLine two\r"},
      {21315, "La conversion a \xC3\xA9" "chou\xC3\xA9" "e. \xC3\x9Cn\xC3\xAF" "c\xC3\xB8" "d\xC3\xA9 \xE2\x9C\x93 \xF0\x9F\x98\x80"},
      {21316, ""},
      {21317, "# not a comment, and no escape: %d%%"},
      {20000, "from the static library"},
  };
  for (const auto& c : cases) {
    const auto text = plat::LoadResourceString(c.id);
    // Tests that the id was found, not that it has text: 21316 is present with an empty string.
    ASSERT_TRUE(text) << c.id;
    EXPECT_EQ(*text, c.text) << c.id;
  }
}

TEST(ResourceTable, MissingIdsAreReported) {
  // 70000 is beyond what a script can define, yet it is simply missing like the others.
  for (std::uint32_t id : {1u, 9999u, 21318u, 65535u, 70000u}) EXPECT_FALSE(plat::LoadResourceString(id)) << id;
  EXPECT_FALSE(plat::LoadResourceImage(ResourceKind::Bitmap, 129));
  // 130 exists as a bitmap, so this shows that the kind is part of the key.
  EXPECT_FALSE(plat::LoadResourceImage(ResourceKind::Icon, 130));
  // String 128 does exist, but LoadResourceImage refuses the kind before it searches.
  EXPECT_FALSE(plat::LoadResourceImage(ResourceKind::String, 128));
}

TEST(ResourceTable, ImagesByKindAndIdWithTheirBytes) {
  struct Case { ResourceKind kind; std::uint32_t id; const char* file; plat::ImageFormat format; };
  const Case cases[] = {
      {ResourceKind::Icon, 128, "pixel.ico", plat::ImageFormat::Ico},
      {ResourceKind::Bitmap, 128, "pixel.png", plat::ImageFormat::Png},
      {ResourceKind::Bitmap, 130, "pixel.bmp", plat::ImageFormat::Bmp},
  };
  for (const auto& c : cases) {
    const auto image = plat::LoadResourceImage(c.kind, c.id);
    ASSERT_TRUE(image) << c.file;
    EXPECT_EQ(image->format, c.format) << c.file;
    // Compares with the source file byte for byte, which covers null bytes and the escaping done
    // on the way into the program.
    EXPECT_EQ(image->bytes, SourceFile(c.file)) << c.file;
  }
  EXPECT_EQ(*plat::LoadResourceString(128), "string 128 is apart from icon 128 and bitmap 128");
}

TEST(ResourceTable, NamedResourcesByTypeAndNameWhateverTheirCase) {
  const auto bytes = plat::LoadNamedResource("SKINFILE", "DEFAULT_SKINFILE");
  ASSERT_TRUE(bytes);
  EXPECT_EQ(*bytes, SourceFile("named.bin"));
  EXPECT_EQ(plat::LoadNamedResource("skinfile", "Default_SkinFile"), bytes);
  EXPECT_FALSE(plat::LoadNamedResource("SKINFILE", "OTHER"));
  EXPECT_FALSE(plat::LoadNamedResource("BITMAP", "DEFAULT_SKINFILE"));

  // Differs from the compiled-in resource in case alone, which is still a clash.
  const plat::ResourceEntry clash[] = {{ResourceKind::Named, 0, "x", 1, "SkinFile", "default_skinfile"}};
  EXPECT_THROW(plat::ResourceTable("clash.strings", clash), std::invalid_argument);
  // The refused table must neither replace nor remove the entry that was there first.
  EXPECT_EQ(plat::LoadNamedResource("SKINFILE", "DEFAULT_SKINFILE"), bytes);
  const plat::ResourceEntry late[] = {{ResourceKind::Named, 0, "late", 4, "SKINFILE", "LATE"}};
  {
    plat::ResourceTable table("late-named.strings", late);
    EXPECT_EQ(plat::LoadNamedResource("SKINFILE", "late"), "late");
  }
  EXPECT_FALSE(plat::LoadNamedResource("SKINFILE", "LATE"));
}

// Shared by two tests, which run one after the other, so id 30000 is free again when the second
// registers it. It also shows one id used for two kinds in one table.
const plat::ResourceEntry kLate[] = {{ResourceKind::String, 30000, "late", 4},
                                     {ResourceKind::Bitmap, 30000, "BM", 2}};

TEST(ResourceTable, TableOfALibraryComesAndGoes) {
  EXPECT_FALSE(plat::LoadResourceString(30000));
  {
    plat::ResourceTable table("late.strings", kLate);
    EXPECT_EQ(plat::LoadResourceString(30000), "late");
    EXPECT_TRUE(plat::LoadResourceImage(ResourceKind::Bitmap, 30000));
  }
  EXPECT_FALSE(plat::LoadResourceString(30000));
  EXPECT_FALSE(plat::LoadResourceImage(ResourceKind::Bitmap, 30000));
}

TEST(ResourceTable, DuplicateIdsAreRefusedAndLoseNothing) {
  // The new id comes first on purpose: it passes its own check before the second entry clashes, so
  // finding 30001 afterwards would mean that part of the table was kept.
  const plat::ResourceEntry clash[] = {{ResourceKind::String, 30001, "fresh", 5},
                                       {ResourceKind::String, 10000, "imposter", 8}};
  try {
    plat::ResourceTable table("kvcomml.strings", clash);
    FAIL() << "a table reusing id 10000 was accepted";
  } catch (const std::invalid_argument& e) {
    const std::string what = e.what();
    EXPECT_NE(what.find("string id 10000 of kvcomml.strings"), std::string::npos) << what;
    // The message must also name the table that already holds the id.
    EXPECT_NE(what.find("plat_resources_test/test.strings"), std::string::npos) << what;
  }
  EXPECT_EQ(plat::LoadResourceString(10000), "Error Method %s / Function %s");
  EXPECT_FALSE(plat::LoadResourceString(30001));  // refused whole

  // Here the clash is inside one table, with nothing registered under the id before. The size is
  // given by hand, as the bytes contain nulls.
  const plat::ResourceEntry twice[] = {{ResourceKind::Icon, 30002, "\0\0\1\0\1\0", 6},
                                       {ResourceKind::Icon, 30002, "\0\0\1\0\1\0", 6}};
  EXPECT_THROW(plat::ResourceTable("twice.strings", twice), std::invalid_argument);
  EXPECT_FALSE(plat::LoadResourceImage(ResourceKind::Icon, 30002));
}

// Trace writers look strings up on their own threads while a library loads.
TEST(ResourceTable, LookupsWhileTablesComeAndGo) {
  std::thread reader([] {
    // 57344 belongs to a table that stays registered, so it must be found on each turn, however
    // the other thread changes the registry.
    for (int i = 0; i < 20000; ++i) ASSERT_EQ(plat::LoadResourceString(57344), "Dravinsel");
  });
  for (int i = 0; i < 2000; ++i) {
    // Each turn takes the registry's lock alone twice, to register and to remove, while the reader
    // keeps asking for it shared.
    plat::ResourceTable table("late.strings", kLate);
    ASSERT_EQ(plat::LoadResourceString(30000), "late");
  }
  reader.join();
}

}  // namespace
