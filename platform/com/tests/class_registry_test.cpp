// GUID text both ways, and the class registry: later registrations hide
// earlier ones until they go, unknown classes give REGDB_E_CLASSNOTREG.
#include <gtest/gtest.h>

#include "platform/com/ClassRegistry.h"

namespace {

// Exercises GUID text conversion and the lookup of a class by its CLSID. A factory built with a
// tag makes objects carrying that tag, so the object that comes out tells which registration
// answered. Registrations last as long as their ClassRegistration objects, and nested scopes
// decide which one is in force.
struct ProbeObject final : plat::RefCounted<plat::IUnknown> {
  explicit ProbeObject(int tag) : tag(tag) {}
  plat::HRESULT QueryInterface(const plat::IID& iid, void** out) override {
    return QueryOneOf<plat::IUnknown>(iid, out);
  }
  int tag;
};

constexpr plat::CLSID kProbeClass = plat::ParseGuid("{12345678-9ABC-DEF0-1234-56789ABCDEF0}");

// The factory keeps the raw pointer, so the counter must outlive the registration. It is raised
// before the object is built and thus counts calls that reach the factory, whatever the query then
// gives.
plat::ClassFactory ProbeFactory(int tag, int* made) {
  return [tag, made](const plat::IID& iid, void** out) {
    ++*made;
    return plat::QueryNewObject(plat::MakeComObject<ProbeObject>(tag), iid, out);
  };
}

TEST(GuidTextTest, ReadsAndWritesTheBracedForm) {
  const auto g = plat::GuidFromString("{6a08cf80-0e18-11cf-a24d-0020afd79767}");
  ASSERT_TRUE(g);
  EXPECT_EQ(plat::GuidToString(*g), "{6A08CF80-0E18-11CF-A24D-0020AFD79767}");
  EXPECT_EQ(*g, plat::ParseGuid("{6A08CF80-0E18-11CF-A24D-0020AFD79767}"));
  EXPECT_EQ(plat::GuidFromString(u"{6A08CF80-0E18-11CF-A24D-0020AFD79767}"), g);
  // Each text breaks one rule: empty, no braces, a digit short, a G among the digits, a plus for a
  // hyphen, a trailing space.
  for (const char* bad : {"", "6A08CF80-0E18-11CF-A24D-0020AFD79767", "{6A08CF80-0E18-11CF-A24D-0020AFD7976}",
                          "{6A08CF80-0E18-11CF-A24D-0020AFD7976G}", "{6A08CF80+0E18-11CF-A24D-0020AFD79767}",
                          "{6A08CF80-0E18-11CF-A24D-0020AFD79767} "})
    EXPECT_FALSE(plat::GuidFromString(bad)) << bad;
  // The length is right, but the last digit is not ASCII.
  EXPECT_FALSE(plat::GuidFromString(u"{6A08CF80-0E18-11CF-A24D-0020AFD7976\u00E9}"));
}

TEST(ClassRegistryTest, LaterRegistrationsHideEarlierOnesUntilTheyGo) {
  int made = 0;
  plat::ComPtr<plat::IUnknown> object;
  EXPECT_EQ(plat::CreateInstance(kProbeClass, object), plat::REGDB_E_CLASSNOTREG);
  EXPECT_FALSE(plat::IsClassRegistered(kProbeClass));
  {
    plat::ClassRegistration first(kProbeClass, ProbeFactory(1, &made));
    {
      plat::ClassRegistration second(kProbeClass, ProbeFactory(2, &made));
      ASSERT_EQ(plat::CreateInstance(kProbeClass, object), plat::S_OK);
      EXPECT_EQ(static_cast<ProbeObject*>(object.Get())->tag, 2);
    }
    ASSERT_EQ(plat::CreateInstance(kProbeClass, object), plat::S_OK);
    EXPECT_EQ(static_cast<ProbeObject*>(object.Get())->tag, 1);
    // A non-null start value, so that the null found afterwards must have been written by the
    // refused call.
    void* out = reinterpret_cast<void*>(1);
    EXPECT_EQ(plat::CoCreateInstance(kProbeClass, object.Get(), plat::CLSCTX_INPROC_SERVER, plat::IUnknown::kIid, &out),
              plat::CLASS_E_NOAGGREGATION);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(plat::CoCreateInstance(kProbeClass, nullptr, plat::CLSCTX_INPROC_SERVER, plat::IUnknown::kIid, nullptr),
              plat::E_POINTER);
  }
  // Two creations succeeded; the aggregation and null-pointer calls were turned away before any
  // factory ran.
  EXPECT_EQ(made, 2);
  EXPECT_EQ(plat::CreateInstance(kProbeClass, object), plat::REGDB_E_CLASSNOTREG);
  // The failed call also let go of the object with tag 1 held until then.
  EXPECT_FALSE(object);
}

}  // namespace
