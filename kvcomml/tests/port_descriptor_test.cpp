// Port descriptors and their list: cut texts, copies, lookups, removal.
#include <gtest/gtest.h>

#include <string>

#include "kvcomml/transport/PortDescriptor.h"
#include "kvcomml/transport/PortDescriptorList.h"

namespace {

using TransportLayer::CPortDescriptor;
using TransportLayer::CPortDescriptorList;

// Checks that the descriptor's text setters cut and clear their fixed-size fields, that copying
// from a pointer takes every field, and that the list finds and removes entries by its own
// matching rules. The helper allocates with new and the list test hands the result to Add; neither
// test deletes such a descriptor. Lookups return the very pointer that was added, so two
// descriptors with equal texts can still be told apart.
CPortDescriptor* MakeListedPort(const char16_t* path, const char16_t* name, std::uint32_t kind = 1) {
  auto* d = new CPortDescriptor();
  d->put_Path(path);
  d->put_PortName(name);
  d->put_Kind(kind);
  return d;
}

TEST(PortDescriptor, TextsAreCutToTheirCapacityAndCopiesTakeEveryField) {
  CPortDescriptor d;
  EXPECT_EQ(d.get_Kind(), 1u);
  EXPECT_TRUE(d.IsFriendlyNameEmpty());
  EXPECT_TRUE(d.IsDescriptionEmpty());
  struct CutCase {
    void (CPortDescriptor::*put)(const char16_t*);
    const char16_t* (CPortDescriptor::*get)() const;
    std::size_t capacity;
  };
  const CutCase cases[] = {
      {&CPortDescriptor::put_Path, &CPortDescriptor::get_Path, 2048},
      {&CPortDescriptor::put_PortName, &CPortDescriptor::get_PortName, 255},
      {&CPortDescriptor::put_FriendlyName, &CPortDescriptor::get_FriendlyName, 1024},
      {&CPortDescriptor::put_Description, &CPortDescriptor::get_Description, 1024},
  };
  for (const CutCase& c : cases) {
    // Ten characters over the capacity force a cut. The capacity counts the terminator, so a port
    // name of 265 characters comes back with 254.
    const std::u16string longText(c.capacity + 10, u'x');
    (d.*c.put)(longText.c_str());
    EXPECT_EQ(std::u16string((d.*c.get)()).size(), c.capacity - 1);
    (d.*c.put)(u"short");
    EXPECT_EQ(std::u16string((d.*c.get)()), u"short");  // the rest was cleared
    (d.*c.put)(nullptr);
    EXPECT_EQ(std::u16string((d.*c.get)()), u"");
  }
  d.put_Path(u"/dev/ttyACM0");
  d.put_PortName(u"COM5");
  d.put_FriendlyName(u"Phone (COM5)");
  d.put_Description(u"Phone");
  d.put_Kind(0x90);
  // HasKind wants all the bits of its argument set: 0x90 & 0x30 is 0x10 and not 0x30, so one
  // matching bit is not enough.
  EXPECT_TRUE(d.HasKind(0x10));
  EXPECT_TRUE(d.HasKind(0x90));
  EXPECT_FALSE(d.HasKind(0x30));  // 0x20 is not set
  const CPortDescriptor copy(&d);
  EXPECT_EQ(std::u16string(copy.get_Path()), u"/dev/ttyACM0");
  EXPECT_EQ(std::u16string(copy.get_PortName()), u"COM5");
  EXPECT_EQ(std::u16string(copy.get_FriendlyName()), u"Phone (COM5)");
  EXPECT_EQ(std::u16string(copy.get_Description()), u"Phone");
  EXPECT_EQ(copy.get_Kind(), 0x90u);
}

TEST(PortDescriptorList, LookupsFollowTheirMatchRules) {
  CPortDescriptorList list;
  CPortDescriptor* a = MakeListedPort(u"\\\\.\\COM1", u"COM1");
  CPortDescriptor* b = MakeListedPort(u"\\\\.\\COM1", u"COM1");
  // put_PortName keeps 254 of the 300 characters, which is why the lookup further down passes 254
  // of them.
  CPortDescriptor* c = MakeListedPort(u"/dev/ttyACM0", std::u16string(300, u'N').c_str());
  list.Add(a);
  list.Add(b);
  list.Add(c);
  list.Add(nullptr);
  EXPECT_EQ(list.Count(), 3u);
  EXPECT_EQ(list.FindByPath(u"\\\\.\\COM1"), b);  // the last with the path
  EXPECT_EQ(list.FindByPath(u"\\\\.\\com1"), nullptr);
  EXPECT_EQ(list.FindByPortName(u"COM1"), a);     // the first with the name
  EXPECT_EQ(list.FindByPortName(u"COM"), nullptr);
  // Port names compare over their first 260 characters (this one holds 254).
  EXPECT_EQ(list.FindByPortName(std::u16string(254, u'N').c_str()), c);
  EXPECT_EQ(list.FindByPortName(nullptr), nullptr);

  CPortDescriptor stranger;
  // Remove answers false for a descriptor that is not in the list. This one lives on the stack, so
  // the list must never delete it.
  EXPECT_FALSE(list.Remove(&stranger));
  EXPECT_TRUE(list.Remove(b));
  EXPECT_EQ(list.FindByPath(u"\\\\.\\COM1"), a);
  list.RemoveHead();
  EXPECT_EQ(list.At(0), c);
  list.RemoveAll();
  EXPECT_EQ(list.Count(), 0u);
  list.RemoveHead();  // nothing left: nothing happens
}

}  // namespace
