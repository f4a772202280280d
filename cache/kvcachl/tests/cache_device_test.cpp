// Device repositories: the device file on disk, objects added, removed and
// reloaded, the per-category bookkeeping, and what a hostile id, extension
// or file can and cannot do.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "cache/kvcachl/CacheXml.h"
#include "cache/kvcachl/CommonDefs.h"
#include "cache/kvcachl/tests/CacheTestSupport.h"

namespace {

namespace fs = std::filesystem;
using kvcache::CCacheDevice;
using kvcache::CCommonDefs;
using kvcache::CObjectItem;

// Adds two counts to the shared fixture that look at a device from different sides: the elements
// in its XML document and the objects in its category lists. Comparing both shows when a step
// changed one and not the other.
class CacheDeviceTest : public kvcachetest::CacheFixture {
 protected:
  int ObjectElementCount(CCacheDevice* device) {
    int count = 0;
    // Only direct children of the document element are looked at; the comparison adds 1 for an
    // "object" element and 0 for another name.
    for (const auto& child : kvcache::xml::ElementChildren(device->GetDocumentElement().Get()))
      count += kvcache::xml::NameOf(child.Get()) == "object";
    return count;
  }
  std::uint32_t TotalObjects(CCacheDevice* device) {
    std::uint32_t total = 0;
    // These are the three bits of AddPhone's default categories, 0x1 + 0x2 + 0x8 = 0x0B. A
    // category whose count is refused adds nothing.
    for (std::uint32_t category : {0x1u, 0x2u, 0x8u}) {
      std::uint32_t count = 0;
      if (device->GetObjectsCount(category, count)) total += count;
    }
    return total;
  }
};

TEST_F(CacheDeviceTest, NewDeviceFileByteForByte) {
  auto* device = AddPhone(OpenNewRoot());
  ASSERT_NE(device, nullptr);
  EXPECT_EQ(device->get_ConfigFileName(), "356938035643809.dev");
  // The folder name is two groups of hex digits joined by a dash, the first at least three digits
  // long. The four backslashes in the literal reach the regex as an escaped one, so the path must
  // end in a single backslash.
  EXPECT_TRUE(std::regex_match(device->get_DeviceRepositoryPath(), std::regex("[0-9A-F]{3,}-[0-9A-F]+\\\\")))
      << device->get_DeviceRepositoryPath();
  // The comparison is exact, so the space before "?>", the CRLF line ends and the self-closed
  // empty list are all part of what is checked.
  EXPECT_EQ(kvcachetest::CacheFileBytes(DeviceFile(device)),
            "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\r\n<object-list protocol-ver=\"0.1\"/>\r\n");
  EXPECT_EQ(device->get_ProtocolVersion(), "0.1");
  // 0x0B holds the bits 0x1, 0x2 and 0x8, which is why animations are supported below and cards
  // are not.
  EXPECT_EQ(device->GetCategories(), 0x0Bu);
  EXPECT_TRUE(device->IsCategorySupported(CCommonDefs::Category_ANIMS));
  EXPECT_FALSE(device->IsCategorySupported(CCommonDefs::Category_VCARDS));
  // A folder that exists already is never taken over.
  kvcache::CCacheDevice other;
  other.put_IMEI("111");
  // The snapshot holds names and contents, so the refused call can neither add a file nor alter
  // one unnoticed.
  const auto before = kvcachetest::CacheTreeSnapshot(RootFolder());
  EXPECT_FALSE(other.CreateDevRepV1(device->get_DeviceRepositoryFullPath()));
  EXPECT_EQ(kvcachetest::CacheTreeSnapshot(RootFolder()), before);
}

TEST_F(CacheDeviceTest, AddedObjectsGetFourFileNames) {
  auto* device = AddPhone(OpenNewRoot());
  // The extension is accepted with or without its leading dot, and both spellings must give the
  // same stored form "jpg".
  for (const char* extension : {"jpg", ".jpg"}) {
    CObjectItem* item = nullptr;
    const std::string id = std::string("id-") + extension;
    ASSERT_TRUE(device->AddObject(id, "photo", extension, CCommonDefs::Category_PICTURES, 1, 2, item));
    std::smatch parts;
    const std::string original = item->get_OriginalFileName();
    ASSERT_TRUE(std::regex_match(original, parts, std::regex("O-([0-9A-F]{3,}-[0-9A-F]+)\\.jpg"))) << original;
    // The part between "O-" and the extension is common to all four names; only the first letter
    // differs. A key of 0A1-2F gives O-0A1-2F.jpg, W-0A1-2F.jpg, T-0A1-2F.jpg and M-0A1-2F.jpg.
    const std::string key = parts[1];
    EXPECT_EQ(item->get_WorkFileName(), "W-" + key + ".jpg");
    EXPECT_EQ(item->get_TransferedFileName(), "T-" + key + ".jpg");
    EXPECT_EQ(item->get_TransferedPreviewFileName(), "M-" + key + ".jpg");
    EXPECT_EQ(item->get_FileExtension(), "jpg");
    EXPECT_EQ(item->get_CacheState(), CCommonDefs::CacheState_NEW);
    EXPECT_EQ(item->get_SyncState(), CCommonDefs::SyncState_TO_SYNC);
    EXPECT_EQ(item->get_Parent(), device);
  }
  std::uint32_t count = 0;
  ASSERT_TRUE(device->GetObjectsCount(CCommonDefs::Category_PICTURES, count));
  EXPECT_EQ(count, 2u);
  CObjectItem* item = nullptr;
  // Indexes start at zero, so with two pictures 1 is the last valid one and 2 is refused.
  EXPECT_TRUE(device->GetObjectAt(CCommonDefs::Category_PICTURES, 1, item));
  EXPECT_FALSE(device->GetObjectAt(CCommonDefs::Category_PICTURES, 2, item));
  // An unsupported category is a failure, not a count of zero.
  EXPECT_FALSE(device->GetObjectsCount(CCommonDefs::Category_VCARDS, count));
}

TEST_F(CacheDeviceTest, AddObjectRefusesWhatItCannotStore) {
  auto* device = AddPhone(OpenNewRoot());
  AddPicture(device, "taken");
  ASSERT_TRUE(device->UpdateConfig());
  // These bytes, with the single object "taken" in them, are the state that each refused call
  // below must leave alone.
  const std::string file = kvcachetest::CacheFileBytes(DeviceFile(device));
  struct RefusedObjectCase {
    std::string id, name, extension;
    std::uint32_t category;
    const char* trace;  // an error line that names the refusal, or "" for none
  };
  // The first six rows are refused for empty values, a used id or an unsupported category, and no
  // trace is asked of them. The others must each leave one error line, either for the id (quotes,
  // brackets, line breaks, too long) or for the extension (dots inside, separators, quotes, too
  // long). The 255-character id marks the limit from above; 254 characters are accepted further
  // down.
  const RefusedObjectCase cases[] = {
      {"a", "n", "jpg", 0, ""},
      {"a", "", "jpg", 1, ""},
      {"", "n", "jpg", 1, ""},
      {"a", "n", "", 1, ""},
      {"taken", "n", "jpg", 1, ""},                 // the id is in use
      {"free", "n", "vcf", CCommonDefs::Category_VCARDS, ""},  // not supported by the phone
      {"q\"uote", "n", "jpg", 1, "object id refused"},
      {"x\" or @ID=\"taken", "n", "jpg", 1, "object id refused"},
      {"a]b", "n", "jpg", 1, "object id refused"},
      {std::string(300, '7'), "n", "jpg", 1, "object id refused"},
      {std::string(255, 'x'), "n", "jpg", 1, "object id refused"},
      {"line\nbreak", "n", "jpg", 1, "object id refused"},
      {"e1", "n", "../../x", 1, "extension refused"},
      {"e2", "n", "jp/g", 1, "extension refused"},
      {"e3", "n", "j.pg", 1, "extension refused"},
      {"e4", "n", "..", 1, "extension refused"},
      {"e5", "n", "abcdefghijklmnopq", 1, "extension refused"},
      {"e6", "n", "jpg\"", 1, "extension refused"},
  };
  for (const auto& c : cases) {
    ClearTraces();
    // The pointer starts as a non-null dummy that is not dereferenced, so finding null afterwards
    // proves that AddObject itself cleared it on failure.
    CObjectItem* item = reinterpret_cast<CObjectItem*>(0x1);
    EXPECT_FALSE(device->AddObject(c.id, c.name, c.extension, c.category, 1, 1, item)) << c.id << " " << c.extension;
    EXPECT_EQ(item, nullptr);
    if (*c.trace) EXPECT_EQ(TraceCount(0, c.trace), 1) << c.id << "\n" << AllTraces();
    // Document and lists are both checked, since a refusal halfway through could leave an element
    // without an object or the reverse.
    EXPECT_EQ(ObjectElementCount(device), 1) << c.id;
    EXPECT_EQ(TotalObjects(device), 1u) << c.id;
  }
  // Nothing reached the disk, and a save writes the one object still.
  EXPECT_EQ(kvcachetest::CacheFileBytes(DeviceFile(device)), file);
  // Saving writes the document as it is in memory, so equal bytes show that no refused object left
  // a trace there either.
  ASSERT_TRUE(device->UpdateConfig());
  EXPECT_EQ(kvcachetest::CacheFileBytes(DeviceFile(device)), file);
  // What an id may hold besides: path-like ids are only ids.
  CObjectItem* item = nullptr;
  EXPECT_TRUE(device->AddObject("Pictures/../x.jpg", "n", "jpg", 1, 1, 1, item));
  // This is the longest accepted id, one character below the refused 255; the extension shows that
  // capitals, digits and underscores pass.
  EXPECT_TRUE(device->AddObject(std::string(254, 'y'), "n", "JPG_2", 1, 1, 1, item));
  ASSERT_TRUE(device->UpdateConfig());
  // Three are "taken" and the two objects just added. The newline belongs to xmllint's printed
  // answer.
  EXPECT_EQ(kvcachetest::XmllintXPath(DeviceFile(device), "count(/object-list/object)", scratch_.path()).out, "3\n");
}

TEST_F(CacheDeviceTest, RemoveObjectWithAndWithoutCommit) {
  auto* root = OpenNewRoot();
  auto* device = AddPhone(root);
  CObjectItem* kept = AddPicture(device, "kept");
  CObjectItem* item = AddPicture(device, "gone");
  ASSERT_TRUE(device->UpdateConfig());
  const fs::path folder = DeviceFolder(device);
  for (const std::string& name : {item->get_OriginalFileName(), item->get_WorkFileName(),
                                  item->get_TransferedFileName(), item->get_TransferedPreviewFileName(),
                                  kept->get_OriginalFileName()})
    kvcachetest::WriteCacheFile(folder / name, "data " + name);
  // Taken after the save and after the five picture files were written, so it is the full state on
  // disk that an uncommitted removal must not touch.
  const auto before = kvcachetest::CacheTreeSnapshot(folder);
  const std::string keptFile = kept->get_OriginalFileName();  // a reload makes new items

  // With false the object leaves the list and the document in memory, but neither its files nor
  // the device file change.
  EXPECT_TRUE(device->RemoveObject("gone", false));
  EXPECT_EQ(kvcachetest::CacheTreeSnapshot(folder), before);  // files and device file untouched
  EXPECT_EQ(ObjectElementCount(device), 1);
  CObjectItem* found = nullptr;
  EXPECT_FALSE(device->GetObjectByOID("gone", found));
  // The object is already out of the list, so asking for a committed removal now fails and its
  // files stay for the reload below.
  EXPECT_FALSE(device->RemoveObject("gone", true));

  // A reload brings it back; a committed removal takes files and element.
  ASSERT_TRUE(device->LoadConfig());
  ASSERT_TRUE(device->GetObjectByOID("gone", found));
  // With true the four files of the object are deleted and the device file is written without its
  // element.
  EXPECT_TRUE(device->RemoveObject("gone", true));
  auto after = kvcachetest::CacheTreeSnapshot(folder);
  EXPECT_EQ(after.size(), 3u);  // the device file, its copy and the kept object's file
  EXPECT_EQ(after.count(DeviceFile(device).filename().string() + ".last"), 1u);
  EXPECT_EQ(after.count(keptFile), 1u);
  const auto etree = kvcachetest::EtreeElements(DeviceFile(device), scratch_.path());
  ASSERT_EQ(etree.exitCode, 0) << etree.err;
  EXPECT_EQ(etree.out.find("ID=gone"), std::string::npos) << etree.out;
  EXPECT_NE(etree.out.find("ID=kept"), std::string::npos) << etree.out;

  // The last object of a category leaves an empty, usable list.
  EXPECT_TRUE(device->RemoveObject("kept", false));
  // Starting at 9 makes sure the zero below was written by the call and was not there before.
  std::uint32_t count = 9;
  EXPECT_TRUE(device->GetObjectsCount(CCommonDefs::Category_PICTURES, count));
  EXPECT_EQ(count, 0u);
  EXPECT_NE(AddPicture(device, "again"), nullptr);
}

TEST_F(CacheDeviceTest, CommittedRemovalDeletesOnlyInsideTheFolder) {
  auto* device = AddPhone(OpenNewRoot());
  ASSERT_TRUE(device->UpdateConfig());
  const fs::path folder = DeviceFolder(device);
  const fs::path outside = dir_.path() / "outside.txt";
  kvcachetest::WriteCacheFile(outside, "keep me");
  // A device file edited by hand names files elsewhere.
  std::string text = kvcachetest::CacheFileBytes(DeviceFile(device));
  // In a new device file the first "/>" closes the empty list, because the declaration ends in
  // "?>". Replacing those two characters opens the list and puts one object in it, whose four
  // names are a path upwards, an absolute path, the parent folder and a name with a backslash.
  text.replace(text.find("/>"), 2,
               "><object ID=\"evil\" category=\"Pictures\"><file-info orginal-filename=\"../../outside.txt\" "
               "work-filename=\"/etc/hostname\" transfered-filename=\"..\" transfered-preview-filename=\"a\\b\"/>"
               "</object></object-list>");
  kvcachetest::WriteCacheFile(DeviceFile(device), text);
  ASSERT_TRUE(device->LoadConfig()) << AllTraces();
  ClearTraces();
  // The removal as a whole succeeds although none of the four names is acted on; a bad file name
  // does not keep the object in the list.
  EXPECT_TRUE(device->RemoveObject("evil", true));
  EXPECT_EQ(kvcachetest::CacheFileBytes(outside), "keep me");
  EXPECT_TRUE(fs::exists(folder));
  // One line of severity 1 is expected for each of the four names, so none is skipped silently.
  EXPECT_EQ(TraceCount(1, "is not in the device folder"), 4) << AllTraces();
}

TEST_F(CacheDeviceTest, RefusedDeviceFilesChangeNothing) {
  auto* device = AddPhone(OpenNewRoot());
  AddPicture(device, "one");
  ASSERT_TRUE(device->UpdateConfig());
  const fs::path file = DeviceFile(device);
  const std::string good = kvcachetest::CacheFileBytes(file);
  kvcachetest::WriteCacheFile(dir_.path() / "secret.txt", "SECRET");
  struct RefusedFileCase {
    const char* name;
    std::string bytes;
  };
  // Both texts are well-formed XML and fail on the protocol version alone, once wrong and once
  // absent. That separates them from damaged files, which are replaced from the copy.
  const RefusedFileCase cases[] = {
      {"protocol 0.2", "<?xml version=\"1.0\"?>\n<object-list protocol-ver=\"0.2\"><object ID=\"x\" "
                       "category=\"Pictures\"/></object-list>"},
      {"no protocol", "<object-list><object ID=\"x\" category=\"Pictures\"/></object-list>"},
  };
  for (const auto& c : cases) {
    kvcachetest::WriteCacheFile(file, c.bytes);
    ClearTraces();
    EXPECT_FALSE(device->LoadConfig()) << c.name;
    EXPECT_GE(TraceCount(0, "CCacheDevice::LoadConfig"), 1) << c.name << "\n" << AllTraces();
    // A file of another protocol stays as it was found; the refusal must not overwrite it with the
    // list in memory.
    EXPECT_EQ(kvcachetest::CacheFileBytes(file), c.bytes) << c.name;
    CObjectItem* item = nullptr;
    // The objects loaded earlier stay usable and nothing of the refused file gets in, so a failed
    // load cannot leave a mixture of both.
    EXPECT_TRUE(device->GetObjectByOID("one", item)) << c.name;
    EXPECT_FALSE(device->GetObjectByOID("x", item)) << c.name;
    EXPECT_EQ(ObjectElementCount(device), 1) << c.name;
    // The document is the one that was there: setters still reach it.
    item->put_Size(1000);
  }
  ASSERT_TRUE(device->UpdateConfig());
  const std::string saved = kvcachetest::CacheFileBytes(file);
  // The size was set after the refused loads; finding it in the saved file proves that the item
  // still belongs to the document that gets written.
  EXPECT_NE(saved.find("size=\"1000\""), std::string::npos) << saved;
  EXPECT_EQ(saved.find("SECRET"), std::string::npos);
}

// A device file that no longer reads (cut short, emptied, replaced) comes
// back from the copy its writer keeps: the same objects, the damaged bytes
// kept beside as ".unreadable", the file written whole again.
TEST_F(CacheDeviceTest, ADamagedDeviceFileComesBackFromItsCopy) {
  auto* device = AddPhone(OpenNewRoot());
  AddPicture(device, "one");
  AddPicture(device, "two", "beach");
  ASSERT_TRUE(device->UpdateConfig());
  const fs::path file = DeviceFile(device);
  const std::string good = kvcachetest::CacheFileBytes(file);
  // The save leaves a second file with the same bytes, which is the source of the recovery in
  // every case below.
  EXPECT_EQ(kvcachetest::CacheFileBytes(kvcache::xml::LastCopyOf(file)), good);
  kvcachetest::WriteCacheFile(dir_.path() / "secret.txt", "SECRET");
  struct DamagedFileCase {
    const char* name;
    std::string bytes;
  };
  // The entity case differs from the others: its text points at a file elsewhere, and it too must
  // count as unreadable so that the content of that file never enters the list.
  const DamagedFileCase cases[] = {
      {"cut short", good.substr(0, good.size() / 2)},
      {"empty", ""},
      {"external entity",
       "<?xml version=\"1.0\"?>\n<!DOCTYPE object-list [<!ENTITY s SYSTEM \"file://" + (dir_.path() / "secret.txt").string() +
           "\">]>\n<object-list protocol-ver=\"0.1\"><object ID=\"&s;\" category=\"Pictures\"/></object-list>"},
      {"not xml", "\x89PNG\r\n\x1a\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    kvcachetest::WriteCacheFile(file, c.bytes);
    // Clears what the previous case left, so the comparison below sees this case's bytes. Removing
    // a file that does not exist is no error, which covers the first round.
    fs::remove(fs::path(file.string() + ".unreadable"));
    ClearTraces();
    ASSERT_TRUE(device->LoadConfig()) << AllTraces();
    // The recovery is reported with severity 1, and the load still returns true.
    EXPECT_GE(TraceCount(1, "read from its copy"), 1) << AllTraces();
    CObjectItem* item = nullptr;
    ASSERT_TRUE(device->GetObjectByOID("two", item));
    // The screen name shows that whole objects came back, not just their ids.
    EXPECT_EQ(item->get_ScreenName(), "beach");
    EXPECT_EQ(TotalObjects(device), 2u);
    EXPECT_EQ(kvcachetest::CacheFileBytes(fs::path(file.string() + ".unreadable")), c.bytes);
    // xmllint reads the file from disk in its own process, so two objects here mean that the file
    // was repaired and not only the list in memory.
    const auto count = kvcachetest::XmllintXPath(file, "count(/object-list/object)", scratch_.path());
    EXPECT_EQ(count.out, "2\n");
    EXPECT_EQ(kvcachetest::CacheFileBytes(file).find("SECRET"), std::string::npos);
  }
  // The copy named all the objects, so no file lost its owner and the folder for such files is not
  // even created.
  EXPECT_FALSE(fs::exists(RootFolder() / "set-aside"));
}

// Without the copy, what the damaged file still holds is kept, and the
// folder's files that no object names any more go to the root's
// "set-aside" folder with a notice naming the phone, never lost; where
// nothing at all is left, the repository goes on with an empty list.
TEST_F(CacheDeviceTest, WithoutItsCopyTheFilesNoLongerListedAreSetAside) {
  struct SalvageCase {
    const char* name;
    bool cutInsideThird;  // else the file is emptied
    std::uint32_t objectsLeft;
  };
  // The cut leaves two whole objects and part of a third; the emptied file leaves none.
  // objectsLeft also decides further down which files stay in the device folder.
  const SalvageCase cases[] = {{"cut inside the third object", true, 2}, {"emptied", false, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The temporary folder is shared by both rounds, so the cache of the previous one has to go
    // before a new root is created in it.
    fs::remove_all(RootFolder());
    auto* root = OpenNewRoot();
    auto* device = AddPhone(root, "356938035643809", "Anna's phone");
    std::vector<std::string> files;
    for (const char* id : {"one", "two", "three"}) {
      CObjectItem* item = AddPicture(device, id);
      // Two names are stored for each object, in the order the objects are added. The check at the
      // end relies on this to get from a file's index back to its object.
      files.push_back(item->get_OriginalFileName());
      files.push_back(item->get_WorkFileName());
    }
    ASSERT_TRUE(device->UpdateConfig());
    const fs::path folder = DeviceFolder(device);
    const std::string repository = device->get_DeviceRepositoryPath();
    for (const std::string& name : files) kvcachetest::WriteCacheFile(folder / name, "picture " + name);
    const fs::path file = DeviceFile(device);
    const std::string good = kvcachetest::CacheFileBytes(file);
    // Without this the load would recover everything from the copy and the salvage would not be
    // reached.
    fs::remove(kvcache::xml::LastCopyOf(file));
    const std::size_t third = good.find("ID=\"three\"");
    ASSERT_NE(third, std::string::npos);
    // ID="three" is 10 characters long, so the cut falls 30 characters after it. The elements
    // before it remain complete.
    const std::string damaged = c.cutInsideThird ? good.substr(0, third + 40) : "";
    kvcachetest::WriteCacheFile(file, damaged);

    // The explorer's next start.
    root = OpenRoot();
    // The phone must still count as a loaded device; damage to its list alone does not make it
    // unloadable.
    ASSERT_EQ(root->GetDeviceCount(), 1u) << AllTraces();
    EXPECT_EQ(root->GetUnloadableCount(), 0u);
    kvcache::ICacheDevice* found = nullptr;
    ASSERT_TRUE(root->GetDeviceByIMEI("356938035643809", found));
    auto* again = static_cast<CCacheDevice*>(found);
    EXPECT_EQ(TotalObjects(again), c.objectsLeft);
    EXPECT_EQ(again->get_DeviceRepositoryPath(), repository);  // the same folder, no new repository
    // The damaged bytes are kept here as well, including the empty file of the second case.
    EXPECT_EQ(kvcachetest::CacheFileBytes(fs::path(file.string() + ".unreadable")), damaged);
    // Every picture file is still on disk: listed in the folder, or set aside.
    std::vector<fs::path> notices;
    // The folder holds the set-aside files and the notice side by side, so the extension picks out
    // the notice; exactly one is expected for the one phone.
    for (const auto& entry : fs::directory_iterator(RootFolder() / "set-aside"))
      if (entry.path().extension() == ".notice") notices.push_back(entry.path());
    ASSERT_EQ(notices.size(), 1u);
    const std::string notice = kvcachetest::CacheFileBytes(notices[0]);
    EXPECT_NE(notice.find("imei=356938035643809\n"), std::string::npos) << notice;
    EXPECT_NE(notice.find("screen-name=Anna's phone\n"), std::string::npos) << notice;
    const std::size_t at = notice.find("folder=");
    ASSERT_NE(at, std::string::npos) << notice;
    // The notice is made of key=value lines, and "folder=" is 7 characters long. With the key at
    // position 10 and the line's end at 30, the path starts at 17 and is 13 characters long.
    const fs::path aside(notice.substr(at + 7, notice.find('\n', at) - at - 7));
    EXPECT_TRUE(fs::is_directory(aside)) << aside;
    EXPECT_EQ(aside.parent_path(), RootFolder() / "set-aside");
    for (std::size_t i = 0; i < files.size(); ++i) {
      // Dividing by 2 turns the file index into the object index. With two objects left, files 0
      // to 3 belong to them and 4 and 5 are set aside; with none left, all six are.
      const bool listed = i / 2 < c.objectsLeft;
      const fs::path where = (listed ? folder : aside) / files[i];
      EXPECT_EQ(kvcachetest::CacheFileBytes(where), "picture " + files[i]) << where;
      // A file that was set aside must be gone from the device folder, so it was moved and not
      // copied.
      EXPECT_EQ(fs::exists(folder / files[i]), listed) << files[i];
    }
    // The list written again reads at once next time, and is whole.
    const auto lint = kvcachetest::XmllintXPath(file, "count(/object-list/object)", scratch_.path());
    EXPECT_EQ(lint.out, std::to_string(c.objectsLeft) + "\n");
    ClearTraces();
    root = OpenRoot();
    // The second opening finds the rewritten list and must report no load failure of severity 0.
    EXPECT_EQ(TraceCount(0, "not loaded"), 0) << AllTraces();
  }
}

TEST_F(CacheDeviceTest, DeviceFilesWrittenByHand) {
  auto* device = AddPhone(OpenNewRoot());
  const fs::path file = DeviceFile(device);
  // Two objects of one id: the first is kept; one of an unsupported
  // category and one without an id are skipped; quotes and brackets in ids
  // are only text.
  const std::string text =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
      "<object-list protocol-ver=\"0.1\">\r\n"
      "  <object ID=\"dup\" category=\"Pictures\"><file-info screen-name=\"first\"/></object>\r\n"
      "  <object ID=\"dup\" category=\"Pictures\"><file-info screen-name=\"second\"/></object>\r\n"
      "  <object ID=\"card\" category=\"VCards\"/>\r\n"
      "  <object category=\"Pictures\"/>\r\n"
      "  <object ID=\"a&quot;]|//object[@ID=&quot;dup\" category=\"Sounds\"><file-info size=\"1\"/></object>\r\n"
      "  <comment-like/>\r\n"
      "</object-list>\r\n";
  kvcachetest::WriteCacheFile(file, text);
  ASSERT_TRUE(device->LoadConfig()) << AllTraces();
  CObjectItem* item = nullptr;
  ASSERT_TRUE(device->GetObjectByOID("dup", item));
  EXPECT_EQ(item->get_ScreenName(), "first");
  // The two are the first "dup" and the object in Sounds; the other three object elements give no
  // entry in the lists.
  EXPECT_EQ(TotalObjects(device), 2u);
  EXPECT_FALSE(device->GetObjectByOID("card", item));
  // The parser has turned each &quot; into a quote, so the id now reads like the end of one XPath
  // condition and the start of another. The lookup must match it as plain text and not end up at
  // "dup".
  ASSERT_TRUE(device->GetObjectByOID("a\"]|//object[@ID=\"dup", item));
  item->put_Size(77);
  CObjectItem* dup = nullptr;
  ASSERT_TRUE(device->GetObjectByOID("dup", dup));
  dup->put_ScreenName("renamed", false);
  ASSERT_TRUE(device->UpdateConfig());

  // Python reads the saved file: each change went to its own element only.
  const auto etree = kvcachetest::EtreeElements(file, scratch_.path());
  ASSERT_EQ(etree.exitCode, 0) << etree.err;
  // The leading 2 is the depth: the list is 0, an object is 1 and its file-info is 2. The second
  // "dup" keeps its name, so the change went to the element the item was loaded from.
  EXPECT_NE(etree.out.find("2 file-info screen-name=renamed"), std::string::npos) << etree.out;
  EXPECT_NE(etree.out.find("2 file-info screen-name=second"), std::string::npos) << etree.out;
  // Setting 77 over the loaded size 1 also records the old value as previous-size.
  EXPECT_NE(etree.out.find("2 file-info size=77 previous-size=1"), std::string::npos) << etree.out;
  const auto count = kvcachetest::XmllintXPath(file, "count(/object-list/object)", scratch_.path());
  // All five object elements are still in the saved file: those skipped on loading stay in the
  // document, and "comment-like" does not match the expression.
  EXPECT_EQ(count.out, "5\n");
}

TEST_F(CacheDeviceTest, CategoryBookkeepingGoesToTheRootFile) {
  auto* root = OpenNewRoot();
  auto* device = AddPhone(root);
  EXPECT_TRUE(device->PutSyncPoint(CCommonDefs::Category_SOUNDS, "anchor-7"));
  EXPECT_TRUE(device->PutLastSyncDate(CCommonDefs::Category_SOUNDS, 1734300000));
  // Cards are outside the phone's categories, so both setters refuse them, and so does the getter
  // below.
  EXPECT_FALSE(device->PutSyncPoint(CCommonDefs::Category_VCARDS, "x"));
  EXPECT_FALSE(device->PutLastSyncDate(CCommonDefs::Category_VCARDS, 5));
  std::string point;
  std::int64_t date = 0;
  EXPECT_FALSE(device->GetSyncPoint(CCommonDefs::Category_VCARDS, point));
  ASSERT_TRUE(device->GetSyncPoint(CCommonDefs::Category_SOUNDS, point));
  ASSERT_TRUE(device->GetLastSyncDate(CCommonDefs::Category_SOUNDS, date));
  EXPECT_EQ(point, "anchor-7");
  EXPECT_EQ(date, 1734300000);
  ASSERT_TRUE(root->UpdateConfig());
  const auto etree = kvcachetest::EtreeElements(RootFile(), scratch_.path());
  // Both values are attributes of the category's entry in the root file, not in the device file,
  // which is why the root is saved before reading.
  EXPECT_NE(etree.out.find("3 disp-category value=Sounds sync-point=anchor-7 last-sync-date=1734300000"),
            std::string::npos)
      << etree.out;

  // Without its entry in the root file, nothing is taken as stored.
  ASSERT_TRUE(root->RemoveDeviceEntry(device->get_IMEI()));
  // The device object still exists, but with its entry gone there is nowhere to store the values,
  // so both setters must fail.
  EXPECT_FALSE(device->PutLastSyncDate(CCommonDefs::Category_SOUNDS, 42));
  EXPECT_FALSE(device->PutSyncPoint(CCommonDefs::Category_SOUNDS, "other"));
  ASSERT_TRUE(device->GetLastSyncDate(CCommonDefs::Category_SOUNDS, date));
  ASSERT_TRUE(device->GetSyncPoint(CCommonDefs::Category_SOUNDS, point));
  // The refused 42 and "other" must not show up here; a setter that changed memory before the
  // failed write would leave a value that is stored nowhere.
  EXPECT_EQ(date, 1734300000);
  EXPECT_EQ(point, "anchor-7");
}

TEST_F(CacheDeviceTest, WithoutAParentNothingReachesTheDisk) {
  // This device was made directly and not through a root, so it has no folder and no loaded
  // document.
  kvcache::CCacheDevice device;
  device.put_IMEI("123");
  CObjectItem* item = nullptr;
  EXPECT_FALSE(device.RemoveObject("x", true));
  EXPECT_FALSE(device.LoadConfig());
  EXPECT_FALSE(device.UpdateConfig());
  // No root means no base folder, and the full path comes back empty instead of as a relative
  // path.
  EXPECT_EQ(device.get_DeviceRepositoryFullPath(), "");
  EXPECT_FALSE(device.AddObject("x", "n", "jpg", 1, 1, 1, item));  // no document element yet
  // The calls that change the document must return false as well when there is no document to
  // change.
  EXPECT_FALSE(device.UpdateObjectAttribute("x", "", "ID", "y"));
  EXPECT_FALSE(device.EnsureObjectElement("x", "/sound", "track-info"));
}

}  // namespace
