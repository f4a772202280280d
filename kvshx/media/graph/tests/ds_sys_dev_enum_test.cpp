// The filter snapshot: the filters category alone, the wrapper's 52-byte
// audio capabilities as media types, and what is skipped or cut.
#include <gtest/gtest.h>

#include <string>

#include "kvshx/media/graph/DSSysDevEnum.h"
#include "platform/media/FilterCatalog.h"
#include "testing/TempDir.h"
#include "testing/TraceCapture.h"

namespace {

// Builds CDSSysDevEnum over the platform's filter catalog and checks what the finished object
// reports: categories, filters and media types. The first test uses the catalog as it stands; the
// other two put their own contents in place with a ScopedFilterCatalog declared ahead of the
// snapshot, so that it also outlives it. Trace counts tell a skipped entry that is reported as an
// error from one dropped quietly.
constexpr plat::CLSID kSnapshotStrayClass = plat::ParseGuid("{0BADF00D-1234-5678-9ABC-DEF012345678}");

// Puts the entry in the filters category. To make a property unreadable, a test afterwards sets
// its key to nullopt in properties, whatever clsid and friendlyName hold.
plat::FilterEntry SnapshotFilter(const plat::CLSID& clsid, std::u16string name) {
  plat::FilterEntry e;
  e.category = plat::CLSID_LegacyAmFilterCategory;
  e.clsid = clsid;
  e.friendlyName = std::move(name);
  return e;
}

class DSSysDevEnumTest : public ::testing::Test {
 protected:
  // Members are built in the order declared: the trace capture takes its path from the directory,
  // and is destroyed before it.
  nuvtest::TempDir dir_{"devenum"};
  nuvtest::TraceCapture trace_{dir_.path()};
};

TEST_F(DSSysDevEnumTest, KeepsTheFiltersCategoryAndTheWrappersFormats) {
  kvshx::CDSSysDevEnum snapshot(trace_.client());
  EXPECT_TRUE(snapshot.valid());
  ASSERT_EQ(snapshot.categories().size(), 1u);
  EXPECT_EQ(snapshot.categories()[0].clsid, plat::CLSID_LegacyAmFilterCategory);
  EXPECT_EQ(std::u16string(snapshot.categories()[0].name), u"DirectShow Filters");
  EXPECT_TRUE(snapshot.IsFilterRegistered(plat::CLSID_ACMWrapper));
  EXPECT_TRUE(snapshot.IsFilterRegistered(plat::CLSID_FileWriter));
  EXPECT_FALSE(snapshot.IsFilterRegistered(kSnapshotStrayClass));

  const kvshx::DSMediaTypeRecord* types = nullptr;
  const std::uint32_t count = snapshot.GetFilterMediaTypes(plat::CLSID_ACMWrapper, &types);
  ASSERT_GT(count, 0u);
  ASSERT_NE(types, nullptr);
  for (std::uint32_t i = 0; i < count; ++i) {
    ASSERT_TRUE(plat::IsPcmAudio(types[i].mediaType)) << i;
    // The pointer must lead into the record's own array; a record copied without setting pbFormat
    // again would still point at the old storage.
    EXPECT_EQ(types[i].mediaType.pbFormat, types[i].format.data());
  }
  EXPECT_EQ(snapshot.GetFilterMediaTypes(plat::CLSID_FileWriter, &types), 0u);

  // The category's own identifier counts as registered and has no types.
  const kvshx::DSMediaTypeRecord* untouched = reinterpret_cast<const kvshx::DSMediaTypeRecord*>(0x1);
  EXPECT_TRUE(snapshot.IsFilterRegistered(plat::CLSID_LegacyAmFilterCategory));
  EXPECT_EQ(snapshot.GetFilterMediaTypes(plat::CLSID_LegacyAmFilterCategory, &untouched), 0u);
  // 0x1 is a marker that is compared and not dereferenced: a count of 0 must leave the caller's
  // pointer as it was.
  EXPECT_EQ(untouched, reinterpret_cast<const kvshx::DSMediaTypeRecord*>(0x1));
  EXPECT_EQ(trace_.Count("Error Method"), 0u);
}

TEST_F(DSSysDevEnumTest, AnEmptyCategoryListIsValidAndHoldsNothing) {
  plat::ScopedFilterCatalog empty(plat::FilterCatalogContents{});
  kvshx::CDSSysDevEnum snapshot(trace_.client());
  EXPECT_TRUE(snapshot.valid());
  EXPECT_TRUE(snapshot.categories().empty());
  // Even the filters category's own identifier is unknown here, since no category was listed.
  for (const plat::CLSID& clsid : {plat::CLSID_ACMWrapper, plat::CLSID_LegacyAmFilterCategory, kSnapshotStrayClass})
    EXPECT_FALSE(snapshot.IsFilterRegistered(clsid));
}

TEST_F(DSSysDevEnumTest, SkipsEntriesItCannotReadAndCutsLongNames) {
  plat::FilterCatalogContents contents;
  plat::FilterCategoryEntry filtersCategory{plat::CLSID_LegacyAmFilterCategory, u"DirectShow Filters", {}};
  plat::FilterCategoryEntry nameless{plat::CLSID_AudioRendererCategory, u"Audio Renderers", {}};
  nameless.properties[u"CLSID"] = std::nullopt;
  plat::FilterCategoryEntry garbled{plat::CLSID_AudioCompressorCategory, u"Audio Compressors", {}};
  garbled.properties[u"CLSID"] = u"{not a class}";
  contents.categories = {nameless, garbled, filtersCategory};

  // U+00E9 is one UTF-16 unit but two bytes in UTF-8, so a limit of 254 bytes would keep 127
  // characters and fail below.
  const std::u16string longName(300, u'\u00E9');
  plat::FilterEntry noClsid = SnapshotFilter(kSnapshotStrayClass, u"Without CLSID");
  noClsid.properties[u"CLSID"] = std::nullopt;
  plat::FilterEntry noName = SnapshotFilter(plat::CLSID_AudioRender, u"");
  noName.properties[u"FriendlyName"] = std::nullopt;
  // The readable filter stands last, so it is found only if the loop goes on past the two bad
  // ones.
  contents.filters = {noClsid, noName, SnapshotFilter(plat::CLSID_FileWriter, longName)};

  plat::ScopedFilterCatalog scope(contents);
  kvshx::CDSSysDevEnum snapshot(trace_.client());
  EXPECT_TRUE(snapshot.valid());
  ASSERT_EQ(snapshot.categories().size(), 1u);
  const auto& filters = snapshot.categories()[0].filters;
  ASSERT_EQ(filters.size(), 1u);
  EXPECT_EQ(filters[0].clsid, plat::CLSID_FileWriter);
  EXPECT_EQ(std::u16string(filters[0].name), longName.substr(0, 254));
  EXPECT_FALSE(snapshot.IsFilterRegistered(kSnapshotStrayClass));
  EXPECT_FALSE(snapshot.IsFilterRegistered(plat::CLSID_AudioRender));
  // The category without a CLSID and the filter without a name are traced once each.
  EXPECT_EQ(trace_.Count("Error Method CDSSysDevEnum::EnumCategories / Function IPropertyBag:Read"), 1u);
  EXPECT_EQ(trace_.Count("Error Method CDSSysDevEnum::EnumFilters / Function IPropertyBag::Read"), 1u);
  // Count matches part of a trace line, so this total includes the two above; the garbled category
  // and the filter without a CLSID add no error of their own.
  EXPECT_EQ(trace_.Count("Error Method"), 2u);
}

}  // namespace
