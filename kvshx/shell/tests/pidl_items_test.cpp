// The extension's item identifiers: each kind's bytes decoded by Python's
// struct module (an independent reader of the layout), the readers on
// damaged items, the list operations, the type texts; the enumerator over a
// real cache (phones, their folders, a folder's objects) and the format
// enumerator.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "cache/kvcachl/ObjectItem.h"
#include "kvshx/shell/EnumIDList.h"
#include "kvshx/shell/PidlMgr.h"
#include "kvshx/shell/tests/DetectionFixture.h"
#include "kvshx/shell/tests/PidlTestList.h"
#include "platform/shell/ShellApi.h"
#include "platform/text/Unicode.h"
#include "testing/OracleProcess.h"
#include "testing/TempDir.h"

namespace {

using kvshx::CPidlMgr;

using PidlList = kvshxtest::PidlTestList;

// Gives the text itself in UTF-8, not hex digits; TypeTextsAndBoundedNames labels its traces with
// it.
std::string PidlHex(const std::u16string& text) { return plat::WideToUtf8(text); }

class PidlItemsTest : public kvshxtest::DetectionFixture {
 protected:
  CPidlMgr pidl_;
};

// The offsets the script reads: the 16-bit cb at 0, eight zero bytes from 2, nine 32-bit numbers
// from 10 to 46, then three text fields of 510 bytes each for the name (46), the type (556) and
// the identifier (1066), ending at 1576. The name's count takes in its terminator, the other two
// do not: "Mon M09" counts 7 * 2 + 2 = 16 and "Mobile" 6 * 2 = 12. A change of the item's
// structure has to be made in these numbers too.
TEST_F(PidlItemsTest, ItemsAreTheLayoutPythonReads) {
  const std::filesystem::path folder = dataRoot() / "items";
  std::filesystem::create_directories(folder);
  struct ItemCase {
    const char* file;
    plat::LPITEMIDLIST item;
    std::string expected;  // what the script prints
  };
  kvshx::CPidlFindData object;
  // The two halves are separate 32-bit numbers in the item and the script prints the high one
  // first, hence size=7,123456 in the object's row.
  object.nFileSizeLow = 123456;
  object.nFileSizeHigh = 7;  // a media object's size is its own: the high part is kept
  // Counts are bytes of UTF-16, where é is one unit: "été.zzqx" is 8 * 2 + 2 = 18, although its
  // UTF-8 form is longer.
  const std::vector<ItemCase> cases = {
      {"phone", pidl_.CreatePhoneItem(u"Mon M09"), "cb=1626 kind=0 size=0,0 attr=16 time=0,0 counts=16,12,0 name='Mon M09' type='Mobile' id='' tail=0"},
      {"folder", pidl_.CreateFolderItem(u"Mes Images", kvshx::CPidlFindData{}),
       "cb=1616 kind=1 size=0,0 attr=16 time=0,0 counts=22,14,0 name='Mes Images' type='Dossier' id='' tail=0"},
      {"object", pidl_.CreateItem(kvshx::PT_FILE, u"été.zzqx", object, u"OID-42"),
       "cb=1636 kind=2 size=7,123456 attr=128 time=0,0 counts=18,26,12 name='été.zzqx' type='Fichier .ZZQX' id='OID-42' tail=0"},
  };
  for (const ItemCase& c : cases) {
    SCOPED_TRACE(c.file);
    ASSERT_NE(c.item, nullptr);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(c.item);
    // The block holds the item, its 16-bit terminator and one more zero byte.
    nuvtest::WriteWholeFile(folder / c.file, bytes, c.item->mkid.cb + 3);
    // The item is the caller's to free, and the script reads only the file just written.
    plat::CoTaskMemFree(c.item);
    // The asserts want zeros in the unused part of each text field, and tail adds up the bytes
    // from 1576 to cb plus the three after it, so a stray byte shows as a non-zero sum. A failed
    // assert ends Python with a non-zero exit code and its traceback lands in run.err.
    const char* script =
        "import struct,sys\n"
        "b=open(sys.argv[1],'rb').read()\n"
        "cb,=struct.unpack_from('<H',b,0)\n"
        "assert b[2:10]==bytes(8)\n"
        "kind,hi,lo,attr,tl,th,nb,tb,ib=struct.unpack_from('<9I',b,10)\n"
        "t=lambda o,n:b[o:o+n].decode('utf-16-le')\n"
        "name=t(46,nb-2); typ=t(556,tb); oid=t(1066,ib)\n"
        "assert all(x==0 for x in b[46+nb-2:556]) and all(x==0 for x in b[556+tb:1066]) and all(x==0 for x in b[1066+ib:1576])\n"
        "tail=sum(b[1576:cb])+sum(b[cb:cb+3])\n"
        "print(f\"cb={cb} kind={kind} size={hi},{lo} attr={attr} time={tl},{th} counts={nb},{tb},{ib} name='{name}' type='{typ}' id='{oid}' tail={tail}\")\n";
    const nuvtest::OracleRun run = nuvtest::RunOracle({"/usr/bin/python3", "-c", script, (folder / c.file).string()}, folder);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, c.expected + "\n");
  }
}

TEST_F(PidlItemsTest, DamagedItemsFromTheHostReadAsNone) {
  plat::LPITEMIDLIST good = pidl_.CreateItem(kvshx::PT_FILE, u"photo.jpg", kvshx::CPidlFindData{0, 10, 0, 0}, u"A1");
  ASSERT_NE(good, nullptr);
  const std::size_t cb = good->mkid.cb;
  // Kept with the three closing bytes, so that each case can damage a fresh copy that is still a
  // terminated list.
  std::vector<std::uint8_t> original(reinterpret_cast<std::uint8_t*>(good), reinterpret_cast<std::uint8_t*>(good) + cb + 3);
  plat::CoTaskMemFree(good);
  struct DamageCase {
    const char* what;
    std::size_t offset;
    std::vector<std::uint8_t> bytes;
    bool valid;
  };
  // Each row breaks one rule by a small step. 0x0627 is 1575, one byte less than the 1576 of the
  // fixed fields; kinds end at 2; 0x0200 is 512, more than the 510 bytes of the name field; a
  // count of 19 cuts a UTF-16 unit in half. "photo.jpg" takes 18 bytes, so its terminator sits at
  // 46 + 18 = 64, where the last row puts an x.
  const std::vector<DamageCase> cases = {
      {"intact", 0, {}, true},
      {"cb shorter than the fixed fields", 0, {0x27, 0x06}, false},
      {"an unknown kind", 10, {3, 0, 0, 0}, false},
      {"a name count past its field", 34, {0x00, 0x02, 0, 0}, false},
      {"an odd name count", 34, {19, 0, 0, 0}, false},
      {"a type count past its field", 38, {0xFF, 0xFF, 0, 0}, false},
      {"an identifier count past its field", 42, {0x00, 0x10, 0, 0}, false},
      {"a name without its terminator", 46 + 18, {'x', 0}, false},
  };
  for (const DamageCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::uint8_t> item = original;
    std::copy(c.bytes.begin(), c.bytes.end(), item.begin() + std::ptrdiff_t(c.offset));
    const auto* list = reinterpret_cast<plat::LPCITEMIDLIST>(item.data());
    EXPECT_EQ(CPidlMgr::IsValidItem(list), c.valid);
    // One broken field is enough for every reader here to give its empty answer, even those whose
    // own field is intact.
    EXPECT_EQ(CPidlMgr::GetKind(list), c.valid ? kvshx::PT_FILE : kvshx::PT_NONE);
    EXPECT_EQ(CPidlMgr::GetName(list), c.valid ? u"photo.jpg" : u"");
    EXPECT_EQ(CPidlMgr::GetObjectId(list), c.valid ? u"A1" : u"");
    EXPECT_EQ(CPidlMgr::GetItemSize(list), c.valid ? 10u : 0u);
  }
  EXPECT_EQ(CPidlMgr::GetKind(nullptr), kvshx::PT_NONE);
  // An address-like value that is not null: it has to be recognised by its value, before anything
  // is read through it.
  EXPECT_EQ(CPidlMgr::GetKind(reinterpret_cast<plat::LPCITEMIDLIST>(std::uintptr_t(0xFFFFFFFEu))), kvshx::PT_NONE);
}

TEST_F(PidlItemsTest, ListsCopyConcatenateAndNameTheirPath) {
  const PidlList two({pidl_.CreatePhoneItem(u"A"), pidl_.CreateFolderItem(u"Images", {})});
  const PidlList file({pidl_.CreateItem(kvshx::PT_FILE, u"x.jpg", {}, u"1")});
  EXPECT_EQ(CPidlMgr::GetSize(nullptr), 0u);
  const std::size_t twoSize = CPidlMgr::GetSize(two.get());
  // A list's size is the sum of its cb values plus 3: the 16-bit terminator and the extra zero
  // byte, once for the whole list.
  EXPECT_EQ(twoSize, std::size_t(two.get()->mkid.cb) + CPidlMgr::GetNextItem(two.get())->mkid.cb + 3);

  // With no first list Concat makes a plain copy; comparing twoSize bytes takes in the ending as
  // well.
  plat::LPITEMIDLIST copy = pidl_.Concat(nullptr, two.get());
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(std::memcmp(copy, two.get(), twoSize), 0);
  EXPECT_EQ(CPidlMgr::GetFullPath(copy), u"A\\Images");
  pidl_.Delete(copy);
  EXPECT_EQ(pidl_.Concat(nullptr, nullptr), nullptr);

  plat::LPITEMIDLIST whole = pidl_.Concat(two.get(), file.get());
  ASSERT_NE(whole, nullptr);
  // Joining drops the first list's three closing bytes, so only one ending is left.
  EXPECT_EQ(CPidlMgr::GetSize(whole), twoSize - 3 + CPidlMgr::GetSize(file.get()));
  EXPECT_EQ(CPidlMgr::GetFullPath(whole), u"A\\Images\\x.jpg");
  EXPECT_EQ(CPidlMgr::GetName(CPidlMgr::GetLastItem(whole)), u"x.jpg");
  // Cut to the buffer: 6 characters and the terminator.
  EXPECT_EQ(CPidlMgr::GetFullPath(whole, 14), u"A\\Imag");
  char16_t small[4];
  // The size is in bytes: 8 bytes hold 3 characters and the terminator. The buffer gets the cut
  // name while the return value stays whole.
  EXPECT_EQ(CPidlMgr::GetName(CPidlMgr::GetLastItem(whole), small, sizeof small), u"x.jpg");
  EXPECT_EQ(std::u16string(small), u"x.j");
  pidl_.Delete(whole);
  EXPECT_EQ(CPidlMgr::GetLastItem(nullptr), nullptr);
}

// The name the desktop's type data gives a type in a language ("" for the
// untranslated one), read from its own file as the desktop ships it.
std::u16string PidlDesktopTypeName(const std::string& type, const std::string& language) {
  // A type file that cannot be opened leaves the text empty, the search then finds nothing and the
  // result is "".
  std::ifstream in("/usr/share/mime/" + type + ".xml");
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  // The untranslated comment is the one without an xml:lang attribute, so the bare tag is matched
  // literally.
  const std::regex comment(language.empty() ? "<comment>([^<]*)</comment>"
                                            : "<comment xml:lang=\"" + language + "\">([^<]*)</comment>");
  std::smatch found;
  // The match points into the text read above, so it is converted while that string still lives.
  return std::regex_search(text, found, comment) ? plat::Utf8ToWide(found[1].str()) : std::u16string();
}

TEST_F(PidlItemsTest, TypeTextsAndBoundedNames) {
  // No context: the interface's own texts, French; the types in French too.
  const std::u16string french = PidlDesktopTypeName("image/jpeg", "fr");
  // The desktop's name wins when there is one; otherwise the text is built from the upper-cased
  // extension.
  const std::u16string jpeg = french.empty() ? u"Fichier .JPG" : french;
  struct TypeCase {
    std::u16string name;
    std::u16string type;
  };
  // Only what follows the last dot counts, so "a.b.zzqx" gives .ZZQX. Without a dot the text ends
  // in its space, and a final dot stays as a lone dot.
  for (const TypeCase& c : {TypeCase{u"photo.jpg", jpeg}, TypeCase{u"clip", u"Fichier "},
                            TypeCase{u"a.b.zzqx", u"Fichier .ZZQX"}, TypeCase{u"point.", u"Fichier ."}}) {
    SCOPED_TRACE(PidlHex(c.name));
    plat::LPITEMIDLIST item = pidl_.CreateItem(kvshx::PT_FILE, c.name, {}, u"");
    EXPECT_EQ(CPidlMgr::GetTypeText(item), c.type);
    pidl_.Delete(item);
  }
  // The desktop's names in the language asked for, whatever the desktop's own.
  for (const char* language : {"fr", "en"}) {
    const std::u16string wanted = PidlDesktopTypeName("image/png", language == std::string("en") ? "" : language);
    if (wanted.empty()) continue;  // a desktop without its type data
    EXPECT_EQ(plat::ShellTypeNameOfExtension(u".PNG", language), wanted) << language;
  }
  // Names and identifiers are cut at 254 characters.
  const std::u16string longName(300, u'n');
  // 254 characters and a terminator are 255 * 2 = 510 bytes, the whole name field, so the cut item
  // has to remain valid: the limit itself is allowed.
  plat::LPITEMIDLIST item = pidl_.CreateItem(kvshx::PT_FILE, longName, {}, std::u16string(300, u'i'));
  EXPECT_EQ(CPidlMgr::GetName(item), longName.substr(0, 254));
  EXPECT_EQ(CPidlMgr::GetObjectId(item), std::u16string(254, u'i'));
  EXPECT_TRUE(CPidlMgr::IsValidItem(item));
  pidl_.Delete(item);
}

class EnumIDListTest : public kvshxtest::DetectionFixture {
 protected:
  // Categories is a mask: 1 gives the images folder, 2 the sounds, 8 the videos, so 0x0B shows all
  // three. Pictures are stored with category 1.
  void AddPhone(const std::string& imei, const std::string& screenName, std::uint32_t categories,
                std::vector<std::pair<std::string, std::uint32_t>> pictures = {}) {
    kvcache::ICacheDevice* device = nullptr;
    // A failed ASSERT leaves only this helper; the test's body goes on and fails at its own
    // checks.
    ASSERT_TRUE(CacheRoot()->AddDevice(imei, "MARVO", "M09 GPRS", screenName, categories, device));
    // Identifiers run OBJ1, OBJ2 and on in the order given, which NextSkipResetAndTheObjectCount
    // relies on.
    int n = 0;
    for (const auto& [name, size] : pictures) {
      kvcache::CObjectItem* item = nullptr;
      ASSERT_TRUE(device->AddObject("OBJ" + std::to_string(++n), name, ".jpg", 1, size, 0, item));
    }
  }
  // The names an enumerator of that folder and those flags gives, through Next one at a time.
  std::vector<std::string> Names(plat::LPCITEMIDLIST folder, std::uint32_t flags) {
    // Adopt takes over the reference the new object starts with, so leaving the function destroys
    // the enumerator.
    plat::ComPtr<kvshx::CEnumIDList> list = plat::ComPtr<kvshx::CEnumIDList>::Adopt(new kvshx::CEnumIDList(folder, flags));
    std::vector<std::string> names;
    plat::LPITEMIDLIST item = nullptr;
    std::uint32_t fetched = 0;
    // Each item handed out belongs to the caller and is deleted once described as "name:kind". The
    // call that finds nothing left must also set fetched back to 0.
    while (list->Next(1, &item, &fetched) == plat::S_OK) {
      names.push_back(plat::WideToUtf8(CPidlMgr::GetName(item)) + ":" + std::to_string(CPidlMgr::GetKind(item)));
      pidl_.Delete(item);
    }
    EXPECT_EQ(fetched, 0u);
    return names;
  }
  CPidlMgr pidl_;
};

TEST_F(EnumIDListTest, LevelsOfTheNamespaceFromTheCache) {
  // The first two phones share a name and stand side by side, so the root shows one of them; the
  // fourth comes after Bert and is shown again.
  AddPhone("351000000000001", "Anna", 0x0B, {{"photo", 100}, {"plage", 2000}});
  AddPhone("351000000000002", "Anna", 0x02);
  AddPhone("351000000000003", "Bert", 0x02);
  AddPhone("351000000000004", "Anna", 0x01);
  struct LevelCase {
    const char* what;
    std::vector<std::u16string> path;
    std::uint32_t flags;
    std::vector<std::string> names;
  };
  // Names are expected in the cache's order, not sorted: photo comes before plage because it was
  // added first.
  const std::vector<LevelCase> cases = {
      {"root: phones, one of two adjacent same names", {}, plat::SHCONTF_FOLDERS | plat::SHCONTF_NONFOLDERS,
       {"Anna:0", "Bert:0", "Anna:0"}},
      {"root without folders: nothing", {}, plat::SHCONTF_NONFOLDERS, {}},
      {"a phone of three categories", {u"Anna"}, plat::SHCONTF_FOLDERS, {"Mes Images:1", "Mes Sons:1", "Mes Vidéos:1"}},
      {"a phone of sounds only", {u"Bert"}, plat::SHCONTF_FOLDERS, {"Mes Sons:1"}},
      {"a folder's objects", {u"Anna", u"Mes Images"}, plat::SHCONTF_NONFOLDERS,
       {"photo.jpg:2", "plage.jpg:2"}},
      {"a folder of an unknown phone", {u"Zoé", u"Mes Images"}, plat::SHCONTF_NONFOLDERS, {}},
      {"an unknown folder", {u"Anna", u"Ailleurs"}, plat::SHCONTF_NONFOLDERS, {}},
  };
  for (const LevelCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<plat::LPITEMIDLIST> items;
    for (std::size_t i = 0; i < c.path.size(); ++i)
      items.push_back(i == 0 ? pidl_.CreatePhoneItem(c.path[i]) : pidl_.CreateFolderItem(c.path[i], {}));
    const PidlList folder(items);
    EXPECT_EQ(Names(c.path.empty() ? nullptr : folder.get(), c.flags), c.names);
  }
  // The root's enumeration made the phones' records.
  EXPECT_NE(updater_->GetDeviceByScreenName(u"Bert"), nullptr);
}

TEST_F(EnumIDListTest, NextSkipResetAndTheObjectCount) {
  AddPhone("351000000000001", "Anna", 0x0B, {{"a", 1}, {"b", 2}, {"c", 3}});
  const PidlList folder({pidl_.CreatePhoneItem(u"Anna"), pidl_.CreateFolderItem(u"Mes Images", {})});
  const std::uint32_t before = context_->get_ObjectCount();
  // Held as a raw pointer because the value of the last Release is checked below.
  auto* list = new kvshx::CEnumIDList(folder.get(), plat::SHCONTF_NONFOLDERS);
  EXPECT_EQ(context_->get_ObjectCount(), before + 1);
  plat::LPITEMIDLIST got[3] = {};
  // Without a place for the count, only a request for one item is accepted, as the Next(1) after
  // Reset shows.
  EXPECT_EQ(list->Next(2, got, nullptr), plat::E_INVALIDARG);
  // Starts at 9 so that the zero written by the empty request can be seen.
  std::uint32_t fetched = 9;
  EXPECT_EQ(list->Next(0, got, &fetched), plat::S_OK);
  EXPECT_EQ(fetched, 0u);
  EXPECT_EQ(list->Skip(1), plat::S_OK);
  // After Skip(1) two of the three remain: both are given, and S_FALSE says there were fewer than
  // asked.
  EXPECT_EQ(list->Next(3, got, &fetched), plat::S_FALSE);
  ASSERT_EQ(fetched, 2u);
  EXPECT_EQ(CPidlMgr::GetName(got[0]), u"b.jpg");
  EXPECT_EQ(CPidlMgr::GetItemSize(got[1]), 3u);
  for (std::uint32_t i = 0; i < fetched; ++i) pidl_.Delete(got[i]);
  EXPECT_EQ(list->Skip(1), plat::S_FALSE);
  EXPECT_EQ(list->Reset(), plat::S_OK);
  EXPECT_EQ(list->Next(1, got, nullptr), plat::S_OK);
  EXPECT_EQ(CPidlMgr::GetObjectId(got[0]), u"OBJ1");
  pidl_.Delete(got[0]);
  // A non-null start value shows that the refusal clears the caller's pointer.
  plat::IEnumIDList* clone = reinterpret_cast<plat::IEnumIDList*>(1);
  EXPECT_EQ(list->Clone(&clone), plat::E_NOTIMPL);
  EXPECT_EQ(clone, nullptr);
  void* asked = nullptr;
  EXPECT_EQ(list->QueryInterface(plat::IEnumFORMATETC::kIid, &asked), plat::E_NOINTERFACE);
  // Zero here also proves that the refused Clone and QueryInterface left no reference behind.
  EXPECT_EQ(list->Release(), 0u);
  EXPECT_EQ(context_->get_ObjectCount(), before);
}

TEST_F(EnumIDListTest, FormatEnumerator) {
  const plat::FORMATETC formats[3] = {{15, nullptr, 1, -1, 1}, {49161, nullptr, 1, -1, 1}, {49170, nullptr, 1, -1, 1}};
  auto* list = new kvshx::CEnumFormatEtc(formats, 3);
  plat::FORMATETC got[4];
  std::uint32_t fetched = 0;
  EXPECT_EQ(list->Next(2, got, &fetched), plat::S_OK);
  EXPECT_EQ(fetched, 2u);
  EXPECT_EQ(got[1].cfFormat, 49161u);
  EXPECT_EQ(list->Next(1, nullptr, &fetched), plat::E_INVALIDARG);
  // The clone starts at the original's place: two formats were taken and the refused Next moved
  // nothing, so one is left for it.
  plat::IEnumFORMATETC* clone = nullptr;
  ASSERT_EQ(list->Clone(&clone), plat::S_OK);
  EXPECT_EQ(clone->Next(4, got, &fetched), plat::S_FALSE);
  EXPECT_EQ(fetched, 1u);
  EXPECT_EQ(got[0].cfFormat, 49170u);
  EXPECT_EQ(list->Reset(), plat::S_OK);
  EXPECT_EQ(list->Skip(3), plat::S_FALSE);  // reaching the count leaves the index
  // Had the refused Skip(3) moved the index, this would fail; from 0 it reaches 2, the last
  // format.
  EXPECT_EQ(list->Skip(2), plat::S_OK);
  EXPECT_EQ(list->Next(1, got, nullptr), plat::S_OK);
  EXPECT_EQ(got[0].cfFormat, 49170u);
  clone->Release();
  list->Release();
  // A null array is allowed with a count of zero.
  auto* none = new kvshx::CEnumFormatEtc(nullptr, 0);
  EXPECT_EQ(none->Next(1, got, &fetched), plat::S_FALSE);
  none->Release();
}

}  // namespace
