// Object items and their properties: fields, the states they move through,
// and what each setter writes into the device document.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "cache/kvcachl/CacheXml.h"
#include "cache/kvcachl/CommonDefs.h"
#include "cache/kvcachl/ImageProperties.h"
#include "cache/kvcachl/SoundProperties.h"
#include "cache/kvcachl/VideoProperties.h"
#include "cache/kvcachl/tests/CacheTestSupport.h"

namespace {

using kvcache::CCommonDefs;
using kvcache::CObjectItem;

// The attribute of the element at subPath below the object element of id
// in the device's document ("<none>" when absent).
std::string ItemDocAttribute(kvcache::CCacheDevice* device, const std::string& id, const std::string& subPath,
                             const char* attribute) {
  const auto root = device->GetDocumentElement();
  const auto object = kvcache::xml::FirstChildWith(root.Get(), "object", "ID", id);
  const auto element = kvcache::xml::FollowSubPath(object.Get(), subPath);
  std::string value;
  // The tests below rely on telling an absent attribute from one that holds an empty text, such as
  // the start of a new sound's selection.
  if (!element || !kvcache::xml::ReadAttribute(element.Get(), attribute, value)) return "<none>";
  return value;
}

// Counts only direct children of the element at subPath; an empty subPath counts those of the
// object element itself. The tests use it to show that a setter reuses an element instead of
// adding a second one.
int ItemDocChildCount(kvcache::CCacheDevice* device, const std::string& id, const std::string& subPath,
                      const std::string& name) {
  const auto root = device->GetDocumentElement();
  const auto object = kvcache::xml::FirstChildWith(root.Get(), "object", "ID", id);
  int count = 0;
  for (const auto& child : kvcache::xml::ElementChildren(kvcache::xml::FollowSubPath(object.Get(), subPath).Get()))
    count += kvcache::xml::NameOf(child.Get()) == name;
  return count;
}

// Adds nothing to the base fixture. GoogleTest builds a new instance for each test, so the ids
// used in one test cannot clash with those of another.
class ObjectItemTest : public kvcachetest::CacheFixture {};

TEST_F(ObjectItemTest, ExtensionsAndNamesWithoutADevice) {
  struct ExtensionCase {
    const char* given;
    const char* stored;
    const char* withName;
  };
  // One leading dot is stripped when the extension is stored, so "..x" keeps ".x". Joining adds a
  // dot only where the stored extension is not empty and does not start with one: "a" and ".x"
  // give "a.x", not "a..x".
  const ExtensionCase cases[] = {{".jpg", "jpg", "a.jpg"}, {".", "", "a"}, {"jpg", "jpg", "a.jpg"},
                                 {"", "", "a"},           {"..x", ".x", "a.x"}};
  for (const auto& c : cases) {
    CObjectItem item;
    item.put_ScreenName("a", true);
    item.put_FileExtension(c.given);
    EXPECT_EQ(item.get_FileExtension(), c.stored) << c.given;
    EXPECT_EQ(item.get_ScreenNameWithExtension(), c.withName) << c.given;
    // Without a device a tracked rename only keeps the undo name.
    EXPECT_EQ(item.get_CacheState(), 0u);
    EXPECT_EQ(item.get_RepositoryFullPath(), "");
  }
}

TEST_F(ObjectItemTest, SettersWriteTheirAttributes) {
  auto* device = AddPhone(OpenNewRoot());
  CObjectItem* item = AddPicture(device, "obj-1");
  ASSERT_NE(item, nullptr);
  // The setter moves the current size into the previous one before it stores the new: the picture
  // starts at 300, so 500 leaves 300 behind. Both numbers are written to the document.
  item->put_Size(500);
  EXPECT_EQ(item->get_PreviousSize(), 300u);
  EXPECT_EQ(item->get_Size(), 500u);
  // The largest 32-bit unsigned value has to appear in full, not as -1; the convertible flag below
  // is signed and does keep its -1.
  item->put_Checksum(4294967295u);
  item->put_IsConvertible(-1);
  item->put_MediaType(7);
  item->put_IsVideo(1);
  item->put_AudioSubType(3);
  item->put_OriginalFileName("O-new.jpg");

  struct AttributeCase {
    const char* subPath;
    const char* attribute;
    const char* value;
  };
  // The last three rows were not set in this test: they show what the document holds as soon as a
  // picture has been added. The names are looked up exactly as the document spells them,
  // orginal-filename included.
  const AttributeCase cases[] = {
      {"/file-info", "size", "500"},          {"/file-info", "previous-size", "300"},
      {"/file-info", "checksum", "4294967295"}, {"/media-info", "convertible", "-1"},
      {"/media-info", "mediatype", "7"},      {"/media-info", "videoavailable", "1"},
      {"/media-info", "subtype", "3"},        {"/file-info", "orginal-filename", "O-new.jpg"},
      {"", "category", "Pictures"},           {"/cache-state", "value", "New"},
      {"/sync-state", "value", "To Sync"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ItemDocAttribute(device, "obj-1", c.subPath, c.attribute), c.value) << c.subPath << " " << c.attribute;

  // A new id moves the element with it.
  item->put_ObjectID("obj-2");
  EXPECT_EQ(ItemDocAttribute(device, "obj-2", "", "ID"), "obj-2");
  // A write after the change of id must still find the element, now under obj-2.
  item->put_Size(600);
  EXPECT_EQ(ItemDocAttribute(device, "obj-2", "/file-info", "size"), "600");
}

TEST_F(ObjectItemTest, SameCacheStateKeepsThePreviousOne) {
  auto* device = AddPhone(OpenNewRoot());
  CObjectItem* item = AddPicture(device, "same");
  item->put_CacheState(CCommonDefs::CacheState_DL);
  ASSERT_EQ(item->get_CachePreviousState(), CCommonDefs::CacheState_NEW);
  // Setting the state it already has must not shift it into the previous one. Otherwise both would
  // read Downloaded here, and the New from before the download would be lost.
  item->put_CacheState(CCommonDefs::CacheState_DL);
  EXPECT_EQ(item->get_CachePreviousState(), CCommonDefs::CacheState_NEW);
  EXPECT_EQ(ItemDocAttribute(device, "same", "/cache-state", "PreviousValue"), "New");
  EXPECT_EQ(ItemDocAttribute(device, "same", "/cache-state", "value"), "Downloaded");
}

TEST_F(ObjectItemTest, TrackedRenameAndItsUndo) {
  auto* device = AddPhone(OpenNewRoot());
  CObjectItem* item = AddPicture(device, "ren", "old name");
  // The test starts from a downloaded and synchronised item, so that any change of either state
  // below can only come from the rename.
  item->put_CacheState(CCommonDefs::CacheState_DL);
  item->put_SyncState(CCommonDefs::SyncState_SYNC);

  // F2 and Enter on the untouched name: not marked renamed, so the next
  // synchronisation has nothing to send for it.
  item->put_ScreenName("old name", true);
  EXPECT_EQ(item->get_CacheState(), CCommonDefs::CacheState_DL);
  EXPECT_EQ(item->get_SyncState(), CCommonDefs::SyncState_SYNC);
  EXPECT_EQ(item->get_UndoScreenName(), "");
  EXPECT_EQ(ItemDocAttribute(device, "ren", "/cache-state", "value"), "Downloaded");

  item->put_ScreenName("new name", true);
  // 0x1018 is Downloaded 0x8 with Modified 0x10 and Renamed 0x1000 added. The rename keeps the
  // earlier state bits, and moves the synchronisation state back to To Sync.
  EXPECT_EQ(item->get_CacheState(), 0x1018u);
  EXPECT_EQ(item->get_UndoScreenName(), "old name");
  EXPECT_EQ(item->get_SyncState(), CCommonDefs::SyncState_TO_SYNC);
  EXPECT_EQ(ItemDocAttribute(device, "ren", "/file-info", "undo-screen-name"), "old name");
  EXPECT_EQ(ItemDocAttribute(device, "ren", "/cache-state", "value"), "Downloaded;Modified;Renamed");

  item->put_ScreenName("third name", true);  // still renamed: the first undo name stays
  EXPECT_EQ(item->get_UndoScreenName(), "old name");

  // The undo goes back to the name from before the first rename, skipping "new name", and returns
  // the cache state it ends in. It also takes the synchronisation state back to Sync.
  EXPECT_EQ(item->UnsetModified(), CCommonDefs::CacheState_DL);
  EXPECT_EQ(item->get_ScreenName(), "old name");
  EXPECT_EQ(item->get_UndoScreenName(), "");
  EXPECT_EQ(item->get_SyncState(), CCommonDefs::SyncState_SYNC);
  EXPECT_EQ(ItemDocAttribute(device, "ren", "/file-info", "screen-name"), "old name");
  EXPECT_EQ(ItemDocAttribute(device, "ren", "/file-info", "undo-screen-name"), "");
}

TEST_F(ObjectItemTest, DeleteMarksAndRestores) {
  // One row of the restore check: the synchronisation state before the delete mark and the one
  // expected after it is taken off. To Sync turns into Sync, while Archived stays as it was.
  struct DeleteCase {
    std::uint32_t sync;
    std::uint32_t syncAfterRestore;
  };
  const DeleteCase cases[] = {{CCommonDefs::SyncState_TO_SYNC, CCommonDefs::SyncState_SYNC},
                              {CCommonDefs::SyncState_ARCHIVED, CCommonDefs::SyncState_ARCHIVED}};
  auto* device = AddPhone(OpenNewRoot());
  int n = 0;
  for (const auto& c : cases) {
    CObjectItem* item = AddPicture(device, "del-" + std::to_string(n++));
    item->put_CacheState(CCommonDefs::CacheState_DL);
    item->put_SyncState(c.sync);
    // The delete mark replaces the cache state instead of adding a bit to it, so the former state
    // survives only as the previous one. The synchronisation state is left alone until the
    // restore.
    EXPECT_EQ(item->SetToDelete(), CCommonDefs::CacheState_TO_DEL);
    EXPECT_EQ(item->get_CachePreviousState(), CCommonDefs::CacheState_DL);
    EXPECT_EQ(item->get_SyncState(), c.sync);
    // The restore takes the state back from the previous one, and the two change places:
    // Downloaded is current again and the delete mark becomes the previous state.
    EXPECT_EQ(item->UnsetToDelete(), CCommonDefs::CacheState_DL);
    EXPECT_EQ(item->get_CachePreviousState(), CCommonDefs::CacheState_TO_DEL);
    EXPECT_EQ(item->get_SyncState(), c.syncAfterRestore);
  }
  CObjectItem* modified = AddPicture(device, "mod");
  modified->put_CacheState(CCommonDefs::CacheState_DL);
  // Modified is added to the state, where the delete mark replaced it: Downloaded stays set beside
  // it. With false, the Renamed bit stays off.
  EXPECT_EQ(modified->SetModified(false), CCommonDefs::CacheState_DL | CCommonDefs::CacheState_MODIFIED);
  EXPECT_EQ(modified->get_SyncState(), CCommonDefs::SyncState_TO_SYNC);
}

TEST_F(ObjectItemTest, ReadingAnObjectElement) {
  plat::XmlPtr<plat::XmlDocument> document;
  ASSERT_EQ(plat::XmlDocument::Create(document.Put()), plat::S_OK);
  // Most of these values are odd on purpose. An unsigned field turns -5 into 0, a number is read
  // up to its first foreign character ("12abc" gives 12), and a leading space is skipped (" 9"
  // gives 9). The unknown state text Bogus gives 0, and the unknown element at the end does not
  // make the load fail.
  ASSERT_EQ(document->loadBytes(
                "<object ID=\"x\" category=\"Sounds\"><file-info extension=\"amr\" size=\"4294967295\" "
                "previous-size=\"-5\" checksum=\"12abc\"/><cache-state value=\"\" PreviousValue=\"Bogus\"/>"
                "<sync-state value=\"Archived\"/><media-info convertible=\"-3\" mediatype=\" 9\"/>"
                "<sound extra-infos=\"true\"><selection start=\"\" end=\"-7\"/><track-info length=\"99\"/></sound>"
                "<unknown/></object>"),
            plat::S_OK);
  const auto element = kvcache::xml::DocumentElementOf(document.Get());
  CObjectItem item;
  item.put_ObjectID("x");  // the device reads the id; the item reads the rest
  EXPECT_TRUE(item.LoadXMLV1(document.Get(), element.Get()));
  EXPECT_EQ(item.get_Category(), CCommonDefs::Category_SOUNDS);
  EXPECT_EQ(item.get_Size(), 4294967295u);
  EXPECT_EQ(item.get_PreviousSize(), 0u);
  EXPECT_EQ(item.get_Checksum(), 12u);
  EXPECT_EQ(item.get_CacheState(), 0u);  // an empty state text leaves the state at 0
  EXPECT_EQ(item.get_CachePreviousState(), 0u);
  EXPECT_EQ(item.get_SyncState(), CCommonDefs::SyncState_ARCHIVED);
  EXPECT_EQ(item.IsConvertible(), -3);
  EXPECT_EQ(item.get_MediaType(), 9u);
  EXPECT_EQ(item.get_FileExtension(), "amr");
  kvcache::CPropertiesBase* properties = nullptr;
  ASSERT_TRUE(item.GetProperties(properties));
  // The object's load has made the properties by itself, of the kind that fits a sound; the test
  // never calls CreateProperties here.
  auto* sound = dynamic_cast<kvcache::CSoundProperties*>(properties);
  ASSERT_NE(sound, nullptr);
  EXPECT_TRUE(sound->IsValidExtraInfo());
  EXPECT_EQ(sound->get_SelectionStart(), 0);
  EXPECT_EQ(sound->get_SelectionEnd(), -7);
  EXPECT_EQ(sound->get_Length(), 99);
  // The load also sets the link back to the item, which the copy test below has to set by hand.
  EXPECT_EQ(sound->get_Parent(), &item);
  // The dump goes to the verbose trace, not to the terminal.
  EXPECT_EQ(TraceCount(3, "ObjectID: x---"), 1) << AllTraces();
}

TEST_F(ObjectItemTest, CopiesShareTheirProperties) {
  auto copy = std::make_unique<CObjectItem>();
  {
    // The inner block ends the original's life before the copy is used again, so whatever the copy
    // still needs must not belong to the original alone.
    CObjectItem original;
    ASSERT_TRUE(original.CreateProperties(CCommonDefs::Category_PICTURES));
    kvcache::CPropertiesBase* made = nullptr;
    ASSERT_TRUE(original.GetProperties(made));
    made->put_Parent(&original);
    *copy = original;
    kvcache::CPropertiesBase* a = nullptr;
    kvcache::CPropertiesBase* b = nullptr;
    ASSERT_TRUE(original.GetProperties(a));
    ASSERT_TRUE(copy->GetProperties(b));
    // Both items hold the very same object, so a change made through one is seen through the
    // other.
    EXPECT_EQ(a, b);
  }
  // The original is gone; the copy's properties still live.
  kvcache::CPropertiesBase* left = nullptr;
  ASSERT_TRUE(copy->GetProperties(left));
  EXPECT_TRUE(left->IsType(kvcache::CPropertiesBase::PropertiesType_Image));
  // The parent is a plain pointer to the original, so it has to be cleared when that item goes;
  // otherwise the setter on the next line would work through a dead object.
  EXPECT_EQ(left->get_Parent(), nullptr);  // not the gone original
  static_cast<kvcache::CImageProperties*>(left)->put_ZoomFactor(3.0);
  // Both refusals, a null object and a category for which no properties are made, must leave the
  // present properties in place, as the last line checks.
  EXPECT_FALSE(copy->SetProperties(nullptr));
  EXPECT_FALSE(copy->CreateProperties(CCommonDefs::Category_VCARDS));
  EXPECT_TRUE(copy->GetProperties(left));
}

TEST_F(ObjectItemTest, PropertiesOfEachKindInTheDocument) {
  auto* device = AddPhone(OpenNewRoot());
  CObjectItem* sound = nullptr;
  ASSERT_TRUE(device->AddObject("snd", "tune", "amr", CCommonDefs::Category_SOUNDS, 10, 0, sound));
  // A new sound has its selection element from the start, with empty limits, but no track-info
  // until a length is set.
  EXPECT_EQ(ItemDocAttribute(device, "snd", "/sound/selection", "start"), "");
  EXPECT_EQ(ItemDocAttribute(device, "snd", "/sound/selection", "end"), "");
  EXPECT_EQ(ItemDocChildCount(device, "snd", "/sound", "track-info"), 0);

  kvcache::CPropertiesBase* base = nullptr;
  ASSERT_TRUE(sound->GetProperties(base));
  auto* range = dynamic_cast<kvcache::CSoundProperties*>(base);
  ASSERT_NE(range, nullptr);
  range->put_Length(1234);
  EXPECT_EQ(ItemDocChildCount(device, "snd", "/sound", "track-info"), 1);
  EXPECT_EQ(ItemDocAttribute(device, "snd", "/sound/track-info", "length"), "1234");
  // The second length must land in the track-info the first one made: the count stays at 1 and
  // only the value changes.
  range->put_Length(55);
  EXPECT_EQ(ItemDocChildCount(device, "snd", "/sound", "track-info"), 1);
  EXPECT_EQ(ItemDocAttribute(device, "snd", "/sound/track-info", "length"), "55");
  // A limit of 0 is written as an empty text. The reader turns an empty limit back into 0, so the
  // value survives saving and loading.
  range->put_SelectionEnd(0);
  EXPECT_EQ(ItemDocAttribute(device, "snd", "/sound/selection", "end"), "");
  // Far below the 32-bit minimum of -2147483648, so the value comes through only if the limits
  // stay 64 bits wide all the way to the text.
  range->put_SelectionStart(-9000000000LL);
  EXPECT_EQ(ItemDocAttribute(device, "snd", "/sound/selection", "start"), "-9000000000");
  // The flag goes to the sound's own element.
  range->EnableExtraInfo();
  EXPECT_EQ(ItemDocAttribute(device, "snd", "/sound", "extra-infos"), "true");

  CObjectItem* video = nullptr;
  ASSERT_TRUE(device->AddObject("vid", "clip", "3gp", CCommonDefs::Category_ANIMS, 10, 0, video));
  ASSERT_TRUE(video->GetProperties(base));
  // Called through the base class, the flag must still reach the element of the actual kind: video
  // for an animation, with no picture element made beside it.
  base->EnableExtraInfo();
  EXPECT_EQ(ItemDocAttribute(device, "vid", "/video", "extra-infos"), "true");
  EXPECT_EQ(ItemDocChildCount(device, "vid", "", "picture"), 0);

  CObjectItem* picture = AddPicture(device, "pic");
  ASSERT_TRUE(picture->GetProperties(base));
  auto* image = dynamic_cast<kvcache::CImageProperties*>(base);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(ItemDocAttribute(device, "pic", "/picture/position", "zoom-factor"), "1.000000");
  image->EnableExtraInfo();
  // Switching the flag off writes "false" and keeps the attribute, so the document differs from
  // one in which the flag was never set.
  image->DisableExtraInfo();
  EXPECT_EQ(ItemDocAttribute(device, "pic", "/picture", "extra-infos"), "false");
  // Pairs are written as two numbers joined by a semicolon. The offset is signed and the selection
  // size unsigned, hence -3 in one and 4294967295 in the other; the zoom factor is written with
  // six decimals, 2.25 as 2.250000.
  image->put_ImageOffset(-3, 4);
  image->put_SelectionSize(4294967295u, 2);
  image->put_ZoomFactor(2.25);
  EXPECT_EQ(ItemDocAttribute(device, "pic", "/picture/position", "location"), "-3;4");
  EXPECT_EQ(ItemDocAttribute(device, "pic", "/picture/selection", "size"), "4294967295;2");
  EXPECT_EQ(ItemDocAttribute(device, "pic", "/picture/position", "zoom-factor"), "2.250000");
}

TEST_F(ObjectItemTest, PropertiesReadOnlyTheirOwnElement) {
  struct PropertiesReadCase {
    const char* xml;
    bool soundResult;
    std::int64_t start, end, length;
  };
  // A length of -1 means that none was read, which an empty length attribute leaves as it is,
  // while an empty limit reads as 0. The last row hands a video element to a sound: the load fails
  // and start stays 0 although the element says 1.
  const PropertiesReadCase cases[] = {
      {"<sound extra-infos=\"false\"><selection start=\"\" end=\"\"/></sound>", true, 0, 0, -1},
      {"<sound><selection start=\"12\" end=\"34\"/><track-info length=\"\"/></sound>", true, 12, 34, -1},
      {"<video><selection start=\"1\"/></video>", false, 0, 0, -1},
  };
  for (const auto& c : cases) {
    plat::XmlPtr<plat::XmlDocument> document;
    ASSERT_EQ(plat::XmlDocument::Create(document.Put()), plat::S_OK);
    ASSERT_EQ(document->loadBytes(c.xml), plat::S_OK);
    kvcache::CSoundProperties sound;
    EXPECT_EQ(sound.LoadXMLV1(document.Get(), kvcache::xml::DocumentElementOf(document.Get()).Get()), c.soundResult)
        << c.xml;
    EXPECT_EQ(sound.get_SelectionStart(), c.start) << c.xml;
    EXPECT_EQ(sound.get_SelectionEnd(), c.end) << c.xml;
    EXPECT_EQ(sound.get_Length(), c.length) << c.xml;
  }

  struct ImageReadCase {
    const char* xml;
    std::int32_t x, y;
    double zoom;
  };
  // Empty pieces are dropped before the numbers are counted, and exactly two must remain: ";7;;8;"
  // gives 7 and 8, while "5" and "1;2;3" leave the offset at 0;0. The zoom is read up to its first
  // foreign character, so "3,5" gives 3.0, and an empty one leaves 1.0.
  const ImageReadCase images[] = {
      {"<picture><position location=\"5\" zoom-factor=\"\"/></picture>", 0, 0, 1.0},   // one number: unchanged
      {"<picture><position location=\"5;-6\" zoom-factor=\"0.25\"/></picture>", 5, -6, 0.25},
      {"<picture><position location=\"1;2;3\"/></picture>", 0, 0, 1.0},
      {"<picture><position location=\";7;;8;\" zoom-factor=\"3,5\"/></picture>", 7, 8, 3.0},
  };
  for (const auto& c : images) {
    plat::XmlPtr<plat::XmlDocument> document;
    ASSERT_EQ(plat::XmlDocument::Create(document.Put()), plat::S_OK);
    ASSERT_EQ(document->loadBytes(c.xml), plat::S_OK);
    kvcache::CImageProperties image;
    // A location that cannot be used is passed over without failing the load, so the result is
    // true for every row.
    EXPECT_TRUE(image.LoadXMLV1(document.Get(), kvcache::xml::DocumentElementOf(document.Get()).Get()));
    EXPECT_EQ(image.get_ImageOffsetX(), c.x) << c.xml;
    EXPECT_EQ(image.get_ImageOffsetY(), c.y) << c.xml;
    EXPECT_DOUBLE_EQ(image.get_ZoomFactor(), c.zoom) << c.xml;
  }
}

}  // namespace
