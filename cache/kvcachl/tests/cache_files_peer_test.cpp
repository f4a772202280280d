// The cache's files as outside readers see them: what the library writes,
// read by xmllint and by Python's xml.etree in their own processes; files
// written by Python read by the library; and numbers that survive a
// comma-decimal locale.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>

#include "cache/kvcachl/CommonDefs.h"
#include "cache/kvcachl/ImageProperties.h"
#include "cache/kvcachl/SoundProperties.h"
#include "cache/kvcachl/tests/CacheTestSupport.h"

namespace {

namespace fs = std::filesystem;
using kvcache::CCommonDefs;
using kvcache::CObjectItem;

// Checks a phone's device file by passing it between the library and separate processes in both
// directions. Each test starts from a new root with one phone, and the device file is the only
// meeting point of the two sides. UpdateConfig has to run before an outside parser looks at the
// file, and LoadConfig after something else has written it, since changes on one side reach the
// other only through the disk. Objects are then looked up by ID and their values compared with
// what the other side wrote.
class CacheFilesPeerTest : public kvcachetest::CacheFixture {};

TEST_F(CacheFilesPeerTest, SavedDeviceFileAsPythonReadsIt) {
  auto* device = AddPhone(OpenNewRoot());
  CObjectItem* picture = AddPicture(device, "P<1>&'x", "Beach & sun");
  CObjectItem* sound = nullptr;
  // The size is the largest 32-bit unsigned value, so a writer that went through a signed int
  // would save -1 and fail the comparison below.
  ASSERT_TRUE(device->AddObject("S2", "Ring", "amr", CCommonDefs::Category_SOUNDS, 4294967295u, 9, sound));
  // Setting the state moves the old one into PreviousValue: the picture is expected as
  // "Downloaded;Modified" with previous "New", while the untouched sound stays "New" with an empty
  // previous value.
  picture->put_CacheState(CCommonDefs::CacheState_DL | CCommonDefs::CacheState_MODIFIED);
  ASSERT_TRUE(device->UpdateConfig());
  const fs::path file = DeviceFile(device);
  EXPECT_TRUE(kvcachetest::XmllintWellFormed(file, scratch_.path()));
  const auto etree = kvcachetest::EtreeElements(file, scratch_.path());
  ASSERT_EQ(etree.exitCode, 0) << etree.err;
  // Dropping the two characters "O-" leaves the part that the T-, M- and W- names share, so one
  // string checks all four file names of an object.
  const std::string p = picture->get_OriginalFileName().substr(2);  // key and suffix
  const std::string s = sound->get_OriginalFileName().substr(2);
  // The whole dump is compared, one line per element with its depth first, so element order,
  // attribute order and spelling are all fixed here. Names such as "orginal-filename" and
  // "transfered-filename" are part of the file format; correcting their spelling in the writer
  // breaks this test.
  EXPECT_EQ(etree.out,
            "0 object-list protocol-ver=0.1\n"
            "1 object ID=P<1>&'x category=Pictures\n"
            "2 file-info extension=jpg orginal-filename=O-" + p + " screen-name=Beach & sun undo-screen-name= "
            "transfered-filename=T-" + p + " transfered-preview-filename=M-" + p + " work-filename=W-" + p +
            " size=300 previous-size=0 checksum=77\n"
            "2 cache-state value=Downloaded;Modified PreviousValue=New\n"
            "2 sync-state value=To Sync\n"
            "2 media-info convertible=0 mediatype=0 videoavailable=0 subtype=0\n"
            "2 picture extra-infos=false\n"
            "3 position location=0;0 zoom-factor=1.000000\n"
            "3 selection location=0;0 size=0;0\n"
            "1 object ID=S2 category=Sounds\n"
            "2 file-info extension=amr orginal-filename=O-" + s + " screen-name=Ring undo-screen-name= "
            "transfered-filename=T-" + s + " transfered-preview-filename=M-" + s + " work-filename=W-" + s +
            " size=4294967295 previous-size=0 checksum=9\n"
            "2 cache-state value=New PreviousValue=\n"
            "2 sync-state value=To Sync\n"
            "2 media-info convertible=0 mediatype=0 videoavailable=0 subtype=0\n"
            "2 sound extra-infos=false\n"
            "3 selection start= end=\n");
  // xmllint finds each object exactly once by its id.
  EXPECT_EQ(kvcachetest::XmllintXPath(file, "count(//object[@ID='S2'])", scratch_.path()).out, "1\n");
  EXPECT_EQ(kvcachetest::XmllintXPath(file, "string(//object[@ID='S2']/file-info/@size)", scratch_.path()).out,
            "4294967295\n");
}

TEST_F(CacheFilesPeerTest, DeviceFileWrittenByPython) {
  auto* device = AddPhone(OpenNewRoot());
  const fs::path file = DeviceFile(device);
  // Python writes a file as another program would: its own declaration,
  // attributes in its own order, UTF-8 names, entities for markup.
  static const char* const script =
      "import sys, xml.etree.ElementTree as ET\n"
      "root = ET.Element('object-list', {'protocol-ver': '0.1'})\n"
      "o = ET.SubElement(root, 'object', {'category': 'Pictures', 'ID': 'ü<&>\"1'})\n"
      "ET.SubElement(o, 'file-info', {'size': '4294967295', 'screen-name': 'Ærø & co', 'extension': 'png'})\n"
      "ET.SubElement(o, 'cache-state', {'value': 'Downloaded;Modified;Renamed'})\n"
      "p = ET.SubElement(o, 'picture', {'extra-infos': 'true'})\n"
      "ET.SubElement(p, 'position', {'zoom-factor': '1.5', 'location': '-4;9'})\n"
      "ET.ElementTree(root).write(sys.argv[1], encoding='utf-8', xml_declaration=True)\n";
  // The script's sys.argv[1] is the device file, so Python replaces its content while the device
  // object is already open; the load that follows has to take in the new content.
  const auto written = nuvtest::RunOracle({"/usr/bin/python3", "-c", script, file.string()}, scratch_.path());
  ASSERT_EQ(written.exitCode, 0) << written.err;
  ASSERT_TRUE(device->LoadConfig()) << AllTraces();
  CObjectItem* item = nullptr;
  // The lookup uses the plain ID. In the file its markup characters stand as entities, so this
  // succeeds only if the reader decodes them.
  ASSERT_TRUE(device->GetObjectByOID("ü<&>\"1", item));
  EXPECT_EQ(item->get_ScreenName(), "Ærø & co");
  EXPECT_EQ(item->get_Size(), 4294967295u);
  // The three state names, split at the semicolons, give a value with three bits set: 0x1000 +
  // 0x10 + 0x08 = 0x1018.
  EXPECT_EQ(item->get_CacheState(), 0x1018u);
  kvcache::CPropertiesBase* properties = nullptr;
  ASSERT_TRUE(item->GetProperties(properties));
  // The cast checks that loading made the image kind of properties for this object, not just some
  // properties object.
  auto* image = dynamic_cast<kvcache::CImageProperties*>(properties);
  ASSERT_NE(image, nullptr);
  EXPECT_DOUBLE_EQ(image->get_ZoomFactor(), 1.5);
  // The location "-4;9" is split at the semicolon and its first half is X, which must be read as
  // signed.
  EXPECT_EQ(image->get_ImageOffsetX(), -4);
  EXPECT_TRUE(image->IsValidExtraInfo());
}

TEST_F(CacheFilesPeerTest, DeviceFilesInOtherEncodingsAndShapes) {
  auto* device = AddPhone(OpenNewRoot());
  const fs::path file = DeviceFile(device);
  struct DeviceFileShapeCase {
    const char* name;
    const char* encoding;   // what Python writes the file in
    const char* screenName;  // as the file holds it
    const char* expected;    // as the cache reads it
  };
  // The last two rows are about escaping. XML parsers turn a raw line break or tab in an attribute
  // into a space, so these survive only as character references. The text "&amp;" in the last row
  // is literal and must be decoded exactly once; a second pass would leave a bare "&".
  const DeviceFileShapeCase cases[] = {
      {"UTF-16 with a byte order mark", "utf-16", "Zoë's \u4e2d\u6587", "Zoë's 中文"},
      {"ISO-8859-1", "iso-8859-1", "Café", "Café"},
      {"line break and tab in a value", "utf-8", "two\nlines\there", "two\nlines\there"},
      {"quotes and markup in a value", "utf-8", "say \"hi\" <b>&amp;</b>", "say \"hi\" <b>&amp;</b>"},
  };
  // One device serves all rows and the object is always "k1", so each load must replace the object
  // of the row before, whose name was saved with an added "!".
  for (const auto& c : cases) {
    const std::string script = std::string(
        "import sys, xml.etree.ElementTree as ET\n"
        "root = ET.Element('object-list', {'protocol-ver': '0.1', 'extra': 'ignored'})\n"
        "root.text = '\\n  '\n"
        "o = ET.SubElement(root, 'object', {'ID': 'k1', 'category': 'Pictures', 'unknown': ''})\n"
        "o.tail = '\\n'\n"
        "ET.SubElement(o, 'file-info', {'screen-name': sys.argv[2], 'size': ' 42 trailing', 'checksum': ''})\n"
        "ET.ElementTree(root).write(sys.argv[1], encoding=sys.argv[3], xml_declaration=True)\n");
    // Name and encoding go in as arguments, not as script text, so quotes and line breaks in a
    // name need no Python escaping.
    const auto written =
        nuvtest::RunOracle({"/usr/bin/python3", "-c", script, file.string(), c.screenName, c.encoding}, scratch_.path());
    ASSERT_EQ(written.exitCode, 0) << c.name << ": " << written.err;
    ASSERT_TRUE(device->LoadConfig()) << c.name << "\n" << AllTraces();
    CObjectItem* item = nullptr;
    ASSERT_TRUE(device->GetObjectByOID("k1", item)) << c.name;
    EXPECT_EQ(item->get_ScreenName(), c.expected) << c.name;
    // The attribute is " 42 trailing": the leading blank is skipped and reading stops at the first
    // character that is not a digit.
    EXPECT_EQ(item->get_Size(), 42u) << c.name;
    // An empty checksum attribute reads as 0 and does not make the load fail.
    EXPECT_EQ(item->get_Checksum(), 0u) << c.name;
    // Saved again, Python reads the same name back.
    item->put_ScreenName(item->get_ScreenName() + "!", false);
    ASSERT_TRUE(device->UpdateConfig());
    const auto etree = kvcachetest::EtreeElements(file, scratch_.path());
    ASSERT_EQ(etree.exitCode, 0) << etree.err;
    // The added "!" shows that this is the library's own save and not the file Python wrote
    // earlier.
    EXPECT_NE(etree.out.find(std::string("screen-name=") + c.expected + "!"), std::string::npos) << etree.out;
  }
}

// A locale whose decimal point is a comma, made for the test with
// localedef (only its numeric part is needed).
std::string MakeCommaLocale(const fs::path& folder, const fs::path& scratch) {
  const fs::path source = folder / "comma.src";
  kvcachetest::WriteCacheFile(source,
                              "LC_NUMERIC\ndecimal_point \"<U002C>\"\nthousands_sep \"<U002E>\"\ngrouping 3;3\n"
                              "END LC_NUMERIC\n");
  (void)nuvtest::RunOracle({"/usr/bin/localedef", "-c", "-i", source.string(), "-f", "UTF-8",
                            (folder / "comma").string()},
                           scratch);
  // The exit code of localedef is ignored, because with -c it writes its output despite warnings
  // about the categories this source leaves out. The presence of the LC_NUMERIC file decides
  // instead, and an empty name tells the caller that it failed.
  return fs::exists(folder / "comma" / "LC_NUMERIC") ? "comma" : "";
}

TEST_F(CacheFilesPeerTest, NumbersSurviveACommaLocale) {
  nuvtest::TempDir locales("kvcachl-locale");
  std::string name = MakeCommaLocale(locales.path(), scratch_.path());
  ASSERT_FALSE(name.empty()) << "localedef could not make the test's locale";
  const char* previousPath = std::getenv("LOCPATH");
  ::setenv("LOCPATH", locales.path().c_str(), 1);
  // Passing nullptr only asks for the current locale. The answer is copied into a string because
  // the next setlocale call may overwrite the buffer it points to.
  const std::string previous = std::setlocale(LC_NUMERIC, nullptr);
  ASSERT_NE(std::setlocale(LC_NUMERIC, name.c_str()), nullptr);
  // Without a comma really in force, the rest of the test would pass without proving anything.
  ASSERT_EQ(std::localeconv()->decimal_point, std::string(","));

  auto* device = AddPhone(OpenNewRoot());
  CObjectItem* item = AddPicture(device, "zoomed");
  item->put_Size(4294967295u);
  kvcache::CPropertiesBase* properties = nullptr;
  ASSERT_TRUE(item->GetProperties(properties));
  static_cast<kvcache::CImageProperties*>(properties)->put_ZoomFactor(1.5);
  ASSERT_TRUE(device->UpdateConfig());
  // Taken while the comma locale is active, so a writer that followed the locale would show
  // "1,500000" here.
  const std::string saved = kvcachetest::CacheFileBytes(DeviceFile(device));
  // Another object, written with a point by another program.
  std::string text = saved;
  // The closing tag is 14 characters long; it is replaced by a second object followed by the same
  // tag, which keeps the document well formed.
  text.replace(text.rfind("</object-list>"), 14,
               "<object ID=\"other\" category=\"Pictures\"><picture><position zoom-factor=\"2.75\"/></picture>"
               "</object></object-list>");
  kvcachetest::WriteCacheFile(DeviceFile(device), text);
  // Still under the comma locale: a locale-bound conversion would stop at the point and read
  // "2.75" as 2.
  ASSERT_TRUE(device->LoadConfig());
  CObjectItem* other = nullptr;
  ASSERT_TRUE(device->GetObjectByOID("other", other));
  ASSERT_TRUE(other->GetProperties(properties));
  const double otherZoom = static_cast<kvcache::CImageProperties*>(properties)->get_ZoomFactor();
  // The object is looked up again after the load, so the values come from the file and not from
  // the item changed above.
  ASSERT_TRUE(device->GetObjectByOID("zoomed", item));
  ASSERT_TRUE(item->GetProperties(properties));
  const double zoom = static_cast<kvcache::CImageProperties*>(properties)->get_ZoomFactor();
  const std::uint32_t size = item->get_Size();

  // The results are already in local variables, so locale and LOCPATH go back before the checks,
  // and the xmllint process below starts with the restored environment.
  std::setlocale(LC_NUMERIC, previous.c_str());
  if (previousPath) {
    ::setenv("LOCPATH", previousPath, 1);
  } else {
    ::unsetenv("LOCPATH");
  }
  EXPECT_DOUBLE_EQ(zoom, 1.5);
  EXPECT_DOUBLE_EQ(otherZoom, 2.75);
  EXPECT_NE(saved.find("zoom-factor=\"1.500000\""), std::string::npos) << saved;
  EXPECT_EQ(size, 4294967295u);
  // The file now holds two positions, so the query picks the one below "zoomed" and compares its
  // text as stored, with all six decimals.
  EXPECT_EQ(kvcachetest::XmllintXPath(DeviceFile(device), "string(//object[@ID='zoomed']//position/@zoom-factor)",
                                     scratch_.path()).out,
            "1.500000\n");
}

}  // namespace
