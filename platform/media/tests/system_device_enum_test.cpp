// The system device enumerator over the filter catalogue: the category of
// categories, a category's filters with their property bags, empty and
// narrowed catalogues.
#include <gtest/gtest.h>

#include <vector>

#include "platform/com/ClassRegistry.h"
#include "platform/media/FilterCatalog.h"
#include "platform/media/MediaInterfaces.h"

namespace {

// Lists a device category through the COM enumerator and compares the entries with the filter
// catalogue behind it. ListDevices does the walk: it creates the enumerator, asks for a category,
// and reads two properties from each moniker's bag into one of these records. The result code
// travels beside the list, because an empty category is reported as S_FALSE and not as an error.
// The last test swaps the catalogue for narrower ones within a scope, so the order of scopes and
// listings matters there.
struct DeviceEntryText {
  std::u16string clsid;
  std::u16string name;
  plat::HRESULT clsidRead;
};

// Returns the entries in enumeration order and leaves in `created` the code of the last creation
// step reached. The list is empty if either step fails or the category has no entries; the caller
// tells these apart by the code.
std::vector<DeviceEntryText> ListDevices(const plat::GUID& category, plat::HRESULT& created) {
  std::vector<DeviceEntryText> list;
  plat::ComPtr<plat::ICreateDevEnum> devices;
  created = plat::CreateInstance(plat::CLSID_SystemDeviceEnum, devices);
  if (plat::Failed(created)) return list;
  plat::ComPtr<plat::IEnumMoniker> monikers;
  created = devices->CreateClassEnumerator(category, monikers.Put(), 0);
  // Compares with S_OK instead of testing for failure: S_FALSE is a success code, yet it comes
  // with no enumerator to walk.
  if (created != plat::S_OK) return list;
  plat::IMoniker* m = nullptr;
  while (monikers->Next(1, &m, nullptr) == plat::S_OK) {
    // Next hands over a reference with the pointer. Adopt takes that one over without adding
    // another, so the moniker is released at the end of the pass.
    auto moniker = plat::ComPtr<plat::IMoniker>::Adopt(m);
    plat::ComPtr<plat::IPropertyBag> bag;
    EXPECT_EQ(moniker->BindToStorage(plat::IPropertyBag::kIid, bag.PutVoid()), plat::S_OK);
    DeviceEntryText e;
    // The result is stored, not asserted, since an entry without a readable class id is a case the
    // last test wants to see.
    e.clsidRead = bag->Read(u"CLSID", &e.clsid);
    bag->Read(u"FriendlyName", &e.name);
    list.push_back(e);
  }
  return list;
}

TEST(SystemDeviceEnumTest, ListsTheCategoriesAndTheSystemFilters) {
  plat::HRESULT hr = plat::E_FAIL;
  const auto categories = ListDevices(plat::CLSID_ActiveMovieCategories, hr);
  ASSERT_EQ(hr, plat::S_OK);
  ASSERT_FALSE(categories.empty());
  // The position counts here: the filter category itself has to be the first entry.
  EXPECT_EQ(categories[0].clsid, u"{083863F1-70DE-11D0-BD40-00A0C911CE86}");
  EXPECT_EQ(categories[0].name, u"DirectShow Filters");

  const auto filters = ListDevices(plat::CLSID_LegacyAmFilterCategory, hr);
  ASSERT_EQ(hr, plat::S_OK);
  // System filters are looked up by class id wherever they stand in the list. The comparison is on
  // text, so braces and capital letters are part of the expected form.
  bool wrapper = false, writer = false;
  for (const auto& f : filters) {
    wrapper = wrapper || f.clsid == u"{6A08CF80-0E18-11CF-A24D-0020AFD79767}";
    writer = writer || f.clsid == u"{8596E5F0-0DA5-11D0-BD21-00A0C911CE86}";
  }
  EXPECT_TRUE(wrapper);
  EXPECT_TRUE(writer);
}

// Goes one step beyond reading properties: each moniker of the filter category must be able to
// create its filter.
TEST(SystemDeviceEnumTest, MonikersMakeTheirFilters) {
  plat::ComPtr<plat::ICreateDevEnum> devices;
  ASSERT_EQ(plat::CreateInstance(plat::CLSID_SystemDeviceEnum, devices), plat::S_OK);
  plat::ComPtr<plat::IEnumMoniker> monikers;
  ASSERT_EQ(devices->CreateClassEnumerator(plat::CLSID_LegacyAmFilterCategory, monikers.Put(), 0), plat::S_OK);
  plat::IMoniker* m = nullptr;
  int made = 0;
  while (monikers->Next(1, &m, nullptr) == plat::S_OK) {
    auto moniker = plat::ComPtr<plat::IMoniker>::Adopt(m);
    plat::ComPtr<plat::IBaseFilter> filter;
    // Fatal, so one entry that cannot be created ends the test. The filter is released before the
    // next moniker is fetched.
    ASSERT_EQ(moniker->BindToObject(plat::IBaseFilter::kIid, filter.PutVoid()), plat::S_OK);
    ++made;
  }
  // A lower bound, which also keeps an empty enumeration from passing; more filters may be added
  // without touching the test.
  EXPECT_GE(made, 4);
}

TEST(SystemDeviceEnumTest, NarrowedCataloguesAreWhatTheEnumeratorSees) {
  plat::FilterEntry stray;
  stray.category = plat::CLSID_LegacyAmFilterCategory;
  stray.clsid = plat::ParseGuid("{0BADF00D-0000-0000-0000-000000000001}");
  stray.friendlyName = u"Stray filter";
  // The key is present but has no value, which must make reading CLSID fail with error 2 while the
  // friendly name is still delivered.
  stray.properties[u"CLSID"] = std::nullopt;
  plat::FilterCatalogContents narrowed;
  narrowed.categories = {{plat::CLSID_LegacyAmFilterCategory, u"DirectShow Filters", {}}};
  narrowed.filters = {stray};
  {
    // The replacement lasts until the closing brace, so the listings that expect it have to stay
    // inside the block.
    plat::ScopedFilterCatalog scope(narrowed);
    plat::HRESULT hr = plat::E_FAIL;
    const auto filters = ListDevices(plat::CLSID_LegacyAmFilterCategory, hr);
    ASSERT_EQ(filters.size(), 1u);
    EXPECT_EQ(filters[0].clsidRead, plat::HResultFromWin32(2));
    EXPECT_EQ(filters[0].name, u"Stray filter");
    // This category is missing from the narrowed catalogue; it must give S_FALSE and no entries,
    // not an error.
    EXPECT_TRUE(ListDevices(plat::CLSID_AudioRendererCategory, hr).empty());
    EXPECT_EQ(hr, plat::S_FALSE);
  }
  {
    // With no categories at all, even the category of categories reports itself empty in the same
    // way.
    plat::ScopedFilterCatalog empty(plat::FilterCatalogContents{});
    plat::HRESULT hr = plat::E_FAIL;
    EXPECT_TRUE(ListDevices(plat::CLSID_ActiveMovieCategories, hr).empty());
    EXPECT_EQ(hr, plat::S_FALSE);
  }
  plat::HRESULT hr = plat::E_FAIL;
  // More than one entry shows that the full catalogue is back, since the narrowed one held just
  // the stray filter.
  EXPECT_GT(ListDevices(plat::CLSID_LegacyAmFilterCategory, hr).size(), 1u);
}

}  // namespace
