// The capability record of every model, filled by its driver and decoded by
// Python's struct in a child process, against the model table written out
// here: header values, sound encodings and format records in order.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "commserver/frameworklib/FrameworkLib.h"
#include "kvcomml/drivers/DriverTable.h"
#include "testing/OracleProcess.h"
#include "testing/TempDir.h"

namespace {

using namespace kvcomml;

// The sound lists: S33, S38 (MP3 after the maker's ADPCM), S38 with MP3 last.
std::string RecordSoundList(const std::string& kind) {
  // An empty list still has the blank after "S". The test compares whole lines, so this must match
  // the decoder's text to the last character.
  if (kind == "none") return "S ";
  std::vector<std::string> entries;
  auto pcm = [&entries](int codec) {
    for (int rate = 0; rate < 4; ++rate) {
      for (int bits : {1, 2}) entries.push_back(std::to_string(codec) + "." + std::to_string(rate) + "." + std::to_string(bits) + ".0");
    }
  };
  auto four = [&entries](int codec) {
    for (int rate = 0; rate < 4; ++rate) entries.push_back(std::to_string(codec) + "." + std::to_string(rate) + ".0.0");
  };
  // Five rates here, not four. These five entries are the whole difference between the 33 and the
  // 38 entry lists.
  auto mp3 = [&entries] {
    for (int rate = 0; rate < 5; ++rate) entries.push_back("32." + std::to_string(rate) + ".0.0");
  };
  // The order of the calls is the order expected in the record. Without MP3 the sum is 8 + 4 + 8 +
  // 8 + 1 + 4 = 33, and with it 38. The test writes these totals out again as its sound count, so
  // a change here has to be made there as well.
  pcm(26);
  four(27);
  if (kind == "S38") mp3();
  pcm(28);
  pcm(29);
  entries.push_back("31.0.0.0");
  four(30);
  // "S38last" holds the same 38 entries as "S38" and differs only in where the MP3 block stands.
  if (kind == "S38last") mp3();
  std::string line = "S";
  for (const std::string& e : entries) line += " " + e;
  return line;
}

// The format table: each row's fixed part, then its cell in groups G1 to G9
// ("-": no record; KiB, "/side" for pictures, "d" default, "c" convertible).
struct RecordFormatRow {
  // Start of the expected line, copied unchanged into the comparison. Its spelling has to follow
  // what the Python decoder prints.
  const char* fixed;
  // Indexed by group number less one, so G1 is cells[0] and G9 is cells[8].
  const char* cells[9];
};

// The order of the rows is part of the expectation, since the records are compared one after
// another. An extension is no key: ".WAV" has several rows and ".GIF" has two, one with 104:1 and
// one with 14:8.
const RecordFormatRow kRecordFormatRows[] = {
    {".WAV:1:2:a26", {"-", "2000d", "2000d", "2000d", "2000d", "2000d", "2000d", "2000d", "2000d"}},
    {".WAV:1:2:a27:o", {"-", "2000", "2000", "2000", "2000", "2000", "2000", "2000", "2000"}},
    {".MID:11:2:a33:m0.1", {"-", "64", "64", "64", "2000", "64", "64", "64", "64"}},
    {".MIDI:10:2:a33:m0.1", {"-", "64", "64", "64", "2000", "64", "64", "64", "64"}},
    {".AMR:2:2:a22", {"-", "512", "512", "512", "5000", "512", "512", "512", "512"}},
    {".AMR:2:2:a24", {"-", "-", "-", "-", "5000", "-", "-", "-", "-"}},
    {".AWB:2:2:a24", {"-", "-", "-", "-", "-", "36000", "-", "-", "-"}},
    {".AAC:3:2:a20", {"-", "-", "-", "-", "-", "36000", "36000", "-", "-"}},
    {".AAC:3:2:a21", {"-", "-", "-", "-", "-", "36000", "36000", "-", "-"}},
    {".MP3:6:2:a32", {"-", "-", "36000", "-", "10000", "36000", "36000", "-", "36000"}},
    {".IMY:13:2:a34:v1.2", {"-", "5", "5", "5", "5", "5", "5", "5", "5"}},
    {".WAV:1:2:a28", {"-", "2000", "2000", "2000", "2000", "2000", "2000", "2000", "2000"}},
    {".WAV:1:2:a29", {"-", "2000", "2000", "2000", "2000", "2000", "2000", "2000", "2000"}},
    {".WAV:1:2:a31", {"-", "2000", "2000", "2000", "2000", "2000", "2000", "2000", "2000"}},
    {".WAV:1:2:a30", {"-", "2000", "2000", "2000", "2000", "2000", "2000", "2000", "2000"}},
    {".M4A:18:2:a20", {"-", "-", "-", "-", "-", "36000", "-", "-", "-"}},
    {".M4A:18:2:a21", {"-", "-", "-", "-", "-", "36000", "-", "-", "-"}},
    {".AQV1:23:2:a40", {"-", "1", "1", "1", "1", "1", "1", "1", "1"}},
    {".AQV2:24:2:a41", {"-", "5", "5", "5", "5", "5", "5", "5", "5"}},
    {".BMP:102:1:i201", {"256/640", "256/640", "256/640", "256/640", "-", "256/640", "256/640", "256/640", "256/640"}},
    {".JPG:100:1:i200", {"128/640d", "128/640dc", "512/1280dc", "128/640dc", "600/1280dc", "512/1280dc", "512/1280dc", "128/640dc", "512/1280dc"}},
    {".JPEG:101:1:i200", {"128/640", "128/640c", "512/1280c", "128/640c", "600/1280c", "512/1280c", "512/1280c", "128/640c", "512/1280c"}},
    {".PNG:103:1:i202", {"256/640", "256/640c", "2000/1280c", "256/640c", "-", "2000/1280c", "2048/1280c", "256/640c", "2000/1280c"}},
    {".GIF:104:1:i203", {"-", "256/640c", "256/640c", "256/640c", "-", "256/640c", "256/640c", "256/640c", "256/640c"}},
    {".WBMP:107:1:i206", {"-", "8", "8", "8", "8", "8", "50", "8", "50"}},
    {".EMS_GR:108:1:i207", {"-", "64", "48", "16", "48", "48", "64", "64", "64"}},
    {".3GP:4:8:i16.18:a20.22.24:f352x288.176x144.128x96", {"-", "-", "36000", "-", "40000", "36000", "36000", "-", "-"}},
    {".3GPP:20:8:i16.18:a20.22.24:f352x288.176x144.128x96", {"-", "-", "36000", "-", "36000", "36000", "36000", "-", "-"}},
    {".MP4:19:8:i16.18:a20.22.24:f352x288.176x144.128x96", {"-", "-", "36000", "-", "-", "36000", "36000", "-", "-"}},
    {".GIF:14:8:i205:f640x640", {"-", "-", "256", "256", "256", "256", "256", "256", "256"}},
    {".SVG:21:8:i38", {"-", "-", "-", "-", "300", "300", "-", "-", "-"}},
    {".SVGZ:21:8:i38", {"-", "-", "-", "-", "300", "300", "-", "-", "-"}},
    {".MNG:22:8:i39", {"-", "-", "-", "-", "512", "512", "512", "80", "512"}},
    {".EMS_AN:109:8:i42", {"-", "-", "96", "96", "96", "96", "96", "64", "96"}},
};

// Picks one column of the table and keeps the row order. The group must lie in 1 to 9, as it is
// not checked before it becomes an index. Group 1 yields four lines, for ".BMP", ".JPG", ".JPEG"
// and ".PNG", the first being ".BMP:102:1:i201:256/640".
std::vector<std::string> RecordFormatsOf(int group) {
  std::vector<std::string> lines;
  for (const RecordFormatRow& row : kRecordFormatRows) {
    const std::string cell = row.cells[group - 1];
    // Rows marked "-" give no line at all, so they also lower the format count that goes into the
    // header line.
    if (cell != "-") lines.push_back(std::string(row.fixed) + ":" + cell);
  }
  return lines;
}

// Ties a model to its expected output. Several models may share a group and a sound list, as the
// second and third rows do.
struct RecordModelRow {
  const char* header;  // picture cats rect sizes idx model (sounds and formats counts follow)
  const char* sounds;
  int group;
};

// The per-model header values, in model order.
const RecordModelRow kRecordModels[17] = {
    {"m01.png cats=1 rect=26,47,122,175 sizes=120x160,480x640,640x640 idx=0,1,0,2 model=30", "none", 1},
    {"m03.png cats=3 rect=28,64,122,182 sizes=128x160,480x640 idx=0,1,0,1 model=30", "S33", 2},
    {"m03.png cats=3 rect=28,64,122,182 sizes=128x160,480x640 idx=0,1,0,1 model=30", "S33", 2},
    {"m04.png cats=1 rect=36,60,132,182 sizes=120x160,480x640 idx=0,1,0,1 model=15", "none", 1},
    {"m05.png cats=11 rect=28,61,114,167 sizes=128x160,480x640 idx=0,1,0,1 model=30", "S38", 3},
    {"m06.png cats=11 rect=20,56,94,156 sizes=128x160,480x640 idx=0,1,0,1 model=30", "S38", 3},
    {"m07.png cats=11 rect=28,61,114,167 sizes=128x160,480x640 idx=0,1,0,1 model=30", "S38", 3},
    {"m08.png cats=11 rect=29,66,112,168 sizes=128x160,480x640 idx=0,1,0,1 model=30", "S38", 4},
    {"m09.png cats=63 rect=30,48,130,182 sizes=240x320,480x600,600x800,960x1280,1280x1280 idx=0,3,0,4 model=30", "S38", 5},
    {"m10.png cats=63 rect=28,53,128,181 sizes=176x220,480x640,600x800,960x1280,1280x1280 idx=0,3,0,4 model=30", "S38", 6},
    {"m11.png cats=63 rect=28,53,128,175 sizes=176x220,480x640,600x800,960x1280,1280x1280 idx=0,3,0,4 model=30", "S38", 6},
    {"m12.png cats=11 rect=29,139,119,251 sizes=128x160,240x320,480x640 idx=0,2,0,2 model=30", "S38last", 7},
    {"m13.png cats=11 rect=32,148,122,260 sizes=128x160,240x320,480x640 idx=0,2,0,2 model=30", "S33", 8},
    {"m14.png cats=11 rect=34,88,136,190 sizes=128x128,120x128,480x512 idx=0,2,0,2 model=30", "S38", 9},
    {"m15.png cats=63 rect=26,44,114,152 sizes=176x220,480x640,600x800,960x1280,1280x1280 idx=0,3,0,4 model=30", "S38", 6},
    {"m16.png cats=63 rect=27,49,123,164 sizes=176x220,480x640,600x800,960x1280,1280x1280 idx=0,3,0,4 model=30", "S38", 6},
    {"m17.png cats=11 rect=29,75,122,190 sizes=128x160,480x640 idx=0,1,0,1 model=30", "S38", 3},
};

// The header line as the decoder prints it: the counts go in after "model".
std::string RecordHeaderLine(const RecordModelRow& row, std::size_t sounds, std::size_t formats) {
  // For the first model the line ends "model=30 sounds=0 formats=4". The format count comes from
  // the list built for the group, so a changed table cell alters the expected header too.
  return std::string(row.header) + " sounds=" + std::to_string(sounds) + " formats=" + std::to_string(formats);
}

// Brackets each test with the framework's start and end.
class DriverRecordTest : public ::testing::Test {
 protected:
  void SetUp() override { (void)InitFramework(); }
  void TearDown() override { (void)ExitFramework(); }
};

// Works in two passes. The first fills one record per model and writes each to its own file. Then
// a single child process decodes all the files, and the second pass reads its output model by
// model: header, sounds, the zero-tail line, the formats, END.
TEST_F(DriverRecordTest, EveryModelFillsTheRecordOfItsTable) {
  CDriverTable table;
  nuvtest::TempDir scratch("drvrecord");
  std::vector<std::string> argv = {"/usr/bin/python3", std::string(KVCOMML_TEST_DATA) + "/drv_record_decode.py"};
  for (std::size_t i = 0; i < table.Count(); ++i) {
    auto record = std::make_unique<KvsDrvInfoRecord>();
    // The 0xAB pattern makes untouched bytes recognisable. The size has to be set after it, or the
    // pattern would overwrite it.
    std::memset(record.get(), 0xAB, sizeof *record);
    record->cbSize = sizeof *record;
    table.At(i)->FillCapabilities(record.get());
    // The caller's size and the reserved bytes are never written.
    EXPECT_EQ(record->cbSize, 24656u);
    for (std::uint8_t byte : record->Reserved) EXPECT_EQ(byte, 0xAB);
    // File names count from 1 as the models do. The order of the arguments fixes the order of the
    // decoder's output, on which the second pass relies.
    const auto path = scratch / ("model" + std::to_string(i + 1) + ".rec");
    nuvtest::WriteWholeFile(path, record.get(), sizeof *record);
    argv.push_back(path.string());
  }
  // Runs while the scratch folder still exists, as the decoder reads the record files from it.
  const nuvtest::OracleRun run = nuvtest::RunOracle(argv, scratch.path());
  ASSERT_EQ(run.exitCode, 0) << run.err;
  std::istringstream lines(run.out);
  for (std::size_t i = 0; i < table.Count(); ++i) {
    // The index goes straight into a table of 17 rows, so the driver table must not have more
    // models than that.
    const RecordModelRow& row = kRecordModels[i];
    std::vector<std::string> formats = RecordFormatsOf(row.group);
    if (row.group == 7) {
      // MARVO_M12 lists its two ".AAC" records and ".MP3" right after ".AQV2".
      std::vector<std::string> moved;
      std::vector<std::string> rest;
      // rfind with start 0 matches only at the beginning of the text, so this is a "starts with"
      // test. Both lists keep their relative order, and moved ends up with the two ".AAC" lines
      // and then ".MP3".
      for (const std::string& f : formats) (f.rfind(".AAC", 0) == 0 || f.rfind(".MP3", 0) == 0 ? moved : rest).push_back(f);
      std::size_t at = 0;
      while (at < rest.size() && rest[at].rfind(".AQV2", 0) != 0) ++at;
      // Inserts behind the ".AQV2" line, hence the plus one. This needs such a line in group 7,
      // which its cell "5" in the table provides.
      rest.insert(rest.begin() + static_cast<std::ptrdiff_t>(at + 1), moved.begin(), moved.end());
      formats = rest;
    }
    const std::string sounds = RecordSoundList(row.sounds);
    // Comparing with a std::string compares the characters and not the pointers. "S38" and
    // "S38last" both end up at 38.
    const std::size_t soundCount = row.sounds == std::string("none") ? 0 : (row.sounds == std::string("S33") ? 33 : 38);
    std::string line;
    // A fatal check, because after a missing line the following comparisons would only repeat the
    // previous text.
    ASSERT_TRUE(std::getline(lines, line));
    EXPECT_EQ(line, RecordHeaderLine(row, soundCount, formats.size())) << "model " << i + 1;
    ASSERT_TRUE(std::getline(lines, line));
    EXPECT_EQ(line, sounds) << "model " << i + 1;
    ASSERT_TRUE(std::getline(lines, line));
    EXPECT_EQ(line, "zero-tail=True") << "model " << i + 1;
    for (const std::string& expected : formats) {
      ASSERT_TRUE(std::getline(lines, line));
      EXPECT_EQ(line, expected) << "model " << i + 1;
    }
    // The END line catches surplus records: one format too many would stand here in its place.
    ASSERT_TRUE(std::getline(lines, line));
    EXPECT_EQ(line, "END") << "model " << i + 1;
  }
}

// Compares whole records byte by byte, to show that models sharing a fill differ in the listed
// fields and nowhere else.
TEST_F(DriverRecordTest, SharedFillsDifferOnlyWhereTheTableSays) {
  CDriverTable table;
  // Takes model numbers from 1, while At counts from 0. The record is zeroed first so that bytes
  // the driver leaves alone, cbSize among them, are equal in both records under memcmp.
  auto fill = [&table](std::size_t model) {
    auto record = std::make_unique<KvsDrvInfoRecord>();
    std::memset(record.get(), 0, sizeof *record);
    table.At(model - 1)->FillCapabilities(record.get());
    return record;
  };
  auto m02 = fill(2);
  auto m03 = fill(3);
  // These two models agree even in the picture name: both carry "m03.png", as their rows in the
  // table say.
  EXPECT_EQ(std::memcmp(m02.get(), m03.get(), sizeof *m02), 0);
  auto m10 = fill(10);
  auto m11 = fill(11);
  EXPECT_STREQ(m11->PictureFile, "m11.png");
  EXPECT_EQ(m11->ScreenBottom, 175);
  // Undoes the two known differences and then compares everything. Both names have seven
  // characters, so the copy leaves no remains of the old one. The bottom edge goes from 175 to the
  // 181 of model 10.
  std::strcpy(m11->PictureFile, "m10.png");
  m11->ScreenBottom = 181;
  EXPECT_EQ(std::memcmp(m10.get(), m11.get(), sizeof *m10), 0);
}

}  // namespace
