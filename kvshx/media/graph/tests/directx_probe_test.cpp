// The runtime version probe: the diagnostic provider's answer packed, the
// file-version table when the provider is unavailable (the last row that
// holds wins, d3d9.dll makes it 9.0, the major-5 thresholds), the letters'
// ranks, and the COM pairing left as it was found.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "kvshx/media/graph/DirectXProbe.h"
#include "platform/com/Apartment.h"
#include "platform/media/DirectXInfo.h"

namespace {

// Feeds the probe invented answers from its two sources, the diagnostic provider and a table of
// file versions, and checks the packed number that comes out. A test picks the source by leaving
// the provider in place, changing its answer, or marking it unavailable so that the file table is
// consulted. Both sources are set through free functions of the platform layer and not held by the
// fixture, so TearDown puts both back for the next test. COM initialisation is shared in the same
// way and is checked by its count.
class DirectXProbeTest : public ::testing::Test {
 protected:
  void TearDown() override {
    plat::SetDirectXDiagnostics(plat::DirectXDiagnostics{});
    plat::SetFileVersions({});
  }
  // Replaces the whole table, so files from an earlier case cannot leak into the next. Callers
  // give bare names; the keys are full paths, system directory plus "/" plus name.
  static void Files(std::initializer_list<std::pair<const char16_t*, std::uint64_t>> files) {
    std::map<std::u16string, std::uint64_t> table;
    for (const auto& [name, version] : files) table[plat::SystemDirectory() + u"/" + name] = version;
    plat::SetFileVersions(std::move(table));
  }
  // Only the availability flag is changed from the defaults, which is enough to send the probe to
  // the file versions.
  static void NoProvider() {
    plat::DirectXDiagnostics none;
    none.available = false;
    plat::SetDirectXDiagnostics(none);
  }
};

using plat::PackFileVersion;

TEST_F(DirectXProbeTest, TheProvidersAnswerIsPacked) {
  std::uint32_t packed = 1;
  ASSERT_EQ(kvshx::ProbeDirectXVersion(&packed), plat::S_OK);
  EXPECT_EQ(packed, 0x90003u);  // 9.0c, this platform's default
  // The letter comes as a string here, in upper case, and ranks the same as a small b, 2.
  plat::SetDirectXDiagnostics({true, 8, 1, u"B"});
  ASSERT_EQ(kvshx::ProbeDirectXVersion(&packed), plat::S_OK);
  EXPECT_EQ(packed, 0x80102u);
  // A blank letter ranks 0, so 8.0 packs to exactly the threshold.
  plat::SetDirectXDiagnostics({true, 8, 0, u" "});
  ASSERT_EQ(kvshx::ProbeDirectXVersion(&packed), plat::S_OK);
  EXPECT_EQ(packed, kvshx::kDirectX8);
  EXPECT_EQ(kvshx::ProbeDirectXVersion(nullptr), plat::S_OK);
  EXPECT_EQ(plat::ComInitCount(), 0);  // the probe's initialisation was undone
  // With the count at 1 beforehand, a probe that released too much would leave 0 and one that kept
  // its own initialisation 2.
  ASSERT_EQ(plat::CoInitialize(nullptr), plat::S_OK);
  ASSERT_EQ(kvshx::ProbeDirectXVersion(&packed), plat::S_OK);
  EXPECT_EQ(plat::ComInitCount(), 1);  // the caller's stays
  plat::CoUninitialize();
}

TEST_F(DirectXProbeTest, WithoutTheProviderTheFilesDecide) {
  NoProvider();
  struct {
    const char* name;
    std::initializer_list<std::pair<const char16_t*, std::uint64_t>> files;
    std::uint32_t packed;
  } const cases[] = {
      {"nothing readable", {}, 0},
      {"DirectX 7.0a", {{u"ddraw.dll", PackFileVersion(4, 7, 0, 700)}, {u"dinput.dll", PackFileVersion(4, 7, 0, 716)}},
       0x70001},
      {"DirectX 8.1 on the major-5 line",
       {{u"ddraw.dll", PackFileVersion(5, 1, 2600, 0)}, {u"d3d8.dll", PackFileVersion(5, 1, 2600, 881)}}, 0x80100},
      {"8.1a, then mpg2splt makes it 8.1b",
       {{u"d3d8.dll", PackFileVersion(4, 8, 1, 901)}, {u"mpg2splt.ax", PackFileVersion(6, 3, 1, 885)}}, 0x80102},
      {"a major-5 file below its own threshold holds no row", {{u"d3d8.dll", PackFileVersion(5, 1, 2600, 880)}}, 0},
      {"d3d9.dll whatever the others say",
       {{u"ddraw.dll", PackFileVersion(4, 2, 0, 95)}, {u"d3d9.dll", PackFileVersion(4, 9, 0, 904)}}, 0x90000},
      {"DirectX 3.0a", {{u"ddraw.dll", PackFileVersion(4, 4, 0, 68)}, {u"d3drg8x.dll", PackFileVersion(4, 4, 0, 70)}},
       0x30001},
      {"the last row that holds wins, 8.2",
       {{u"ddraw.dll", PackFileVersion(4, 8, 0, 400)}, {u"dpnet.dll", PackFileVersion(5, 2, 3677, 134)}}, 0x80200},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Files(c.files);
    // No case expects 7, so even the case that expects 0 proves that the probe wrote its result.
    std::uint32_t packed = 7;
    ASSERT_EQ(kvshx::ProbeDirectXVersion(&packed), plat::S_OK);
    EXPECT_EQ(packed, c.packed);
    EXPECT_EQ(packed >= kvshx::kDirectX8, c.packed >= 0x80000);
  }
}

TEST_F(DirectXProbeTest, ReadingPartsAndBadArguments) {
  std::uint32_t major = 0, minor = 0;
  char16_t letter = 0;
  ASSERT_EQ(kvshx::ReadDxDiagVersion(&major, &minor, &letter), plat::S_OK);
  EXPECT_EQ(major, 9u);
  EXPECT_EQ(letter, u'c');
  NoProvider();
  EXPECT_EQ(kvshx::ReadDxDiagVersion(&major, &minor, &letter), plat::E_FAIL);
  std::uint64_t version = 0;
  EXPECT_EQ(kvshx::ReadFileVersion(nullptr, &version), plat::E_INVALIDARG);
  EXPECT_EQ(kvshx::ReadFileVersion(u"/x", nullptr), plat::E_INVALIDARG);
  EXPECT_EQ(kvshx::ReadFileVersion(u"/nowhere/ddraw.dll", &version), plat::E_FAIL);
  Files({{u"ddraw.dll", PackFileVersion(4, 7, 0, 700)}});
  const std::u16string path = plat::SystemDirectory() + u"/ddraw.dll";
  ASSERT_EQ(kvshx::ReadFileVersion(path.c_str(), &version), plat::S_OK);
  // PackFileVersion(4, 7, 0, 700) puts 4.7 in the high half, 0x40007, and 0.700 in the low half,
  // which is just 700.
  EXPECT_EQ(version >> 32, (4u << 16) | 7u);
  EXPECT_EQ(version & 0xFFFFFFFF, 700u);
  // The letter z ranks 26, 0x1A, in the low byte, while a character that is no letter adds
  // nothing.
  EXPECT_EQ(kvshx::PackDirectXVersion(8, 1, u'z'), 0x8011Au);
  EXPECT_EQ(kvshx::PackDirectXVersion(8, 1, u'?'), 0x80100u);
}

}  // namespace
