// The uninstall script's stored form: lengths from 1 to 336 read, 0 and 337
// stop the load with what came before kept, torn ends fail; the trace
// details of each kind; unification of case-folded repeats; the Windows 9x
// block of Wininit.ini and the 8.3 names it uses.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "tools/uninstaller/ScriptRecord.h"
#include "tools/uninstaller/Wininit.h"

namespace uninstaller {
namespace {

// The kind is set before the path because it decides how the bytes are read: Path() gives up to
// 328 characters for a created file but 260 for a shared one. The limit of 327 is one less than
// the 328 bytes between byte 4 and the flags at byte 332, which leaves room for a closing NUL.
SCRIPTRECORD PathRecordOf(std::uint16_t kind, const std::string& path, std::uint32_t flags = 0) {
  SCRIPTRECORD record;
  record.SetKind(kind);
  record.SetPath(path, 327);
  record.SetFlags(flags);
  return record;
}

SCRIPTRECORD KeyRecordOf(std::uint16_t kind, std::uint32_t root, const std::string& subKey,
                         const std::string& value = {}) {
  SCRIPTRECORD record;
  record.SetKind(kind);
  record.SetRoot(root);
  record.SetSubKey(subKey);
  record.SetValueName(value);
  return record;
}

// Writes the low byte first, whatever the byte order of the host: 337 is 0x151 and becomes 51 01
// 00 00. The cast keeps the low eight bits of the shifted value.
std::string LengthBytes(std::uint32_t length) {
  std::string out;
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(length >> (8 * i)));
  return out;
}

// A record stored with only its first `length` bytes.
std::string ShortStored(const SCRIPTRECORD& record, std::uint32_t length) {
  // The prefix states the cut length, so the reader finds as many bytes as it was promised. Such a
  // record is short but not torn, and the cases below expect it to load without a problem.
  return LengthBytes(length) + std::string(reinterpret_cast<const char*>(record.bytes.data()), length);
}

TEST(ScriptBytesTest, ReadsRecordsOfEveryLengthAndStopsAtABadOne) {
  const SCRIPTRECORD file = PathRecordOf(kScriptCreateFile, "/opt/nuv/bin/Dravinsel", 1);
  const std::string good = WriteScriptBytes({file});
  // In the two bad-length cases a good record follows, so a count of 1 shows that reading ends
  // there and does not search for the next usable record. Length 336 with 100 bytes behind it is
  // in range but torn, and the partial record is dropped. The torn length is built with an
  // explicit size of 2 because its literal holds a NUL, which would otherwise end the string after
  // one byte.
  struct Case {
    const char* name;
    std::string bytes;
    std::size_t records;
    std::vector<ScriptReadProblem> problems;
  } cases[] = {
      {"empty file", "", 0, {}},
      {"one whole record", good, 1, {}},
      {"length 1 keeps only the kind", ShortStored(file, 1), 1, {}},
      {"length 6 cuts the path", ShortStored(file, 6), 1, {}},
      {"length 337 stops with the records before", good + LengthBytes(337) + std::string(337, 'x') + good, 1,
       {ScriptReadProblem::BadLength}},
      {"length 0 stops", good + LengthBytes(0) + good, 1, {ScriptReadProblem::BadLength}},
      {"a length torn after two bytes", good + std::string("\x10\x00", 2), 1, {ScriptReadProblem::ShortLength}},
      {"a record shorter than its length", good + LengthBytes(336) + std::string(100, '\0'), 1,
       {ScriptReadProblem::ShortRecord}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ScriptReadResult read = ReadScriptBytes(c.bytes);
    EXPECT_EQ(read.records.size(), c.records);
    EXPECT_EQ(read.problems, c.problems);
  }
  const ScriptReadResult cut = ReadScriptBytes(ShortStored(file, 6));
  EXPECT_EQ(cut.records[0].Kind(), kScriptCreateFile);
  EXPECT_EQ(cut.records[0].Path(), "/o");  // bytes 4 and 5; the rest zero
  // The flags start at byte 332, far behind the six stored bytes, so the 1 set in the source
  // record reads back as zero.
  EXPECT_EQ(cut.records[0].Flags(), 0u);
}

TEST(ScriptBytesTest, TextsStopAtTheirFieldEvenWithoutANul) {
  SCRIPTRECORD record;
  record.SetKind(kScriptCreateFile);
  // No NUL is written, so the field's own limit is all that can end the text: 332 - 4 gives the
  // 328 characters expected next.
  std::memset(record.bytes.data() + 4, 'a', 332 - 4);  // runs up to the flags
  EXPECT_EQ(record.Path().size(), 328u);
  // The same bytes now count as a shared file, whose path field is 260 bytes long. One limit for
  // both kinds would return 68 characters too many here.
  record.SetKind(kScriptSharedFile);
  EXPECT_EQ(record.Path().size(), 260u);
  record.SetKind(kScriptCreateRegValue);
  // The value name lies in bytes 268 to 331, so 64 letters fill it up to the flags and leave no
  // NUL inside the field.
  std::memset(record.bytes.data() + 268, 'v', 64);
  EXPECT_EQ(record.ValueName().size(), 64u);
}

TEST(ScriptBytesTest, DetailsNameEachKindsTarget) {
  SCRIPTRECORD shared = PathRecordOf(kScriptSharedFile, "/opt/nuv/lib/kvfrmkl.so");
  shared.SetCount(3);
  struct Case {
    SCRIPTRECORD record;
    std::string_view name;
    std::string detail;
  } cases[] = {
      {SCRIPTRECORD{}, "None", ""},
      {PathRecordOf(kScriptStart, "20241216093000"), "Start", "20241216093000"},
      {PathRecordOf(kScriptCreateDir, "/opt/nuv", 1), "CreateDir", "/opt/nuv (Flags = 1)"},
      {KeyRecordOf(kScriptCreateRegKey, kScriptRootMachine, "SOFTWARE\\NUV\\Dravinsel"), "CreateRegKey",
       "80000002\\SOFTWARE\\NUV\\Dravinsel"},
      {KeyRecordOf(kScriptCreateRegValue, kScriptRootUser, "Software\\NUV\\Dravinsel", "Path"), "CreateRegValue",
       "80000001\\Software\\NUV\\Dravinsel:Path"},
      {shared, "SharedFile", "/opt/nuv/lib/kvfrmkl.so (Ref = 3)"},
      {KeyRecordOf(kScriptCreateRegTree, kScriptRootClasses, ".nuvgprs"), "CreateRegTree", "80000000\\.nuvgprs\\*"},
      {PathRecordOf(9, "/x", 0x1A), "???", "/x (Flags = 1A)"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ScriptKindName(c.record.Kind()), c.name);
    EXPECT_EQ(ScriptRecordDetail(c.record), c.detail);
  }
}

TEST(ScriptUnifyTest, EachTargetKeepsItsLastEntry) {
  // Two of the eleven records go: the first Dravinsel file, repeated in other case with the same
  // flags, and the first Path value, repeated as PATH under the same key in other case. The readme
  // pair differs in its flags, and the two start records stay as well.
  std::vector<SCRIPTRECORD> records{
      PathRecordOf(kScriptStart, "20241216"),
      PathRecordOf(kScriptCreateFile, "/opt/NUV/bin/Dravinsel", 1),       // repeated later, in other case
      PathRecordOf(kScriptCreateFile, "/opt/nuv/bin/readme", 1),          // other flags later: stays
      PathRecordOf(kScriptSharedFile, "/opt/nuv/lib/a.so"),               // shared files never merge
      KeyRecordOf(kScriptCreateRegValue, kScriptRootUser, "Software\\NUV\\X", "Path"),
      KeyRecordOf(kScriptCreateRegValue, kScriptRootUser, "Software\\NUV\\X", "Other"),
      PathRecordOf(kScriptSharedFile, "/opt/nuv/lib/a.so"),
      PathRecordOf(kScriptCreateFile, "/opt/nuv/bin/dravinsel", 1),
      PathRecordOf(kScriptCreateFile, "/opt/nuv/bin/readme", 0),
      KeyRecordOf(kScriptCreateRegValue, kScriptRootUser, "SOFTWARE\\nuv\\x", "PATH"),
      PathRecordOf(kScriptStart, "20241216"),
  };
  // The vector is changed in place, and the result is the number of records taken out, not the
  // number left.
  EXPECT_EQ(UnifyScriptRecords(records), 2u);
  std::vector<std::string> kept;
  for (const SCRIPTRECORD& record : records) kept.push_back(std::string(ScriptKindName(record.Kind())) + " " + ScriptRecordDetail(record));
  const std::vector<std::string> expected{
      "Start 20241216",
      "CreateFile /opt/nuv/bin/readme (Flags = 1)",
      "SharedFile /opt/nuv/lib/a.so (Ref = 0)",
      "CreateRegValue 80000001\\Software\\NUV\\X:Other",
      "SharedFile /opt/nuv/lib/a.so (Ref = 0)",
      "CreateFile /opt/nuv/bin/dravinsel (Flags = 1)",
      "CreateFile /opt/nuv/bin/readme",
      "CreateRegValue 80000001\\SOFTWARE\\nuv\\x:PATH",
      "Start 20241216",
  };
  // Comparing the whole list also checks the order: a merged target stands at the place and in the
  // spelling of its later record, and the others keep their sequence.
  EXPECT_EQ(kept, expected);
}

TEST(WininitTest, BlocksForFilesAndFoldersWithAndWithoutANewName) {
  // The [rename] header is written just when the file is still empty. A line reads target=source,
  // with NUL or DIRNUL as the target of a deletion. A replacing move therefore needs two lines in
  // this order: first the old target is deleted, then the source is moved onto its name. The other
  // way round would delete what had just been moved there.
  struct Case {
    const char* name;
    bool empty;
    std::optional<std::string_view> newShort;
    bool replace;
    bool folder;
    std::string block;
  } cases[] = {
      {"first delete of a file", true, std::nullopt, false, false, "[rename]\r\nNUL=/OPT/DEZINST~1\r\n"},
      {"a folder appended", false, std::nullopt, false, true, "DIRNUL=/OPT/DEZINST~1\r\n"},
      {"a move replacing", false, std::string_view("/OPT/NEW.EXE"), true, false,
       "NUL=/OPT/NEW.EXE\r\n/OPT/NEW.EXE=/OPT/DEZINST~1\r\n"},
      {"a folder move replacing", true, std::string_view("/OPT/NEWDIR"), true, true,
       "[rename]\r\nDIRNUL=/OPT/NEWDIR\r\n/OPT/NEWDIR=/OPT/DEZINST~1\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(WininitBlock(c.empty, "/OPT/DEZINST~1", c.newShort, c.replace, c.folder), c.block);
  }
}

TEST(WininitTest, ShortNamesFollowTheEightDotThreeRule) {
  // A name that fits is merely put in capitals. Otherwise spaces and inner dots are dropped and
  // six characters are kept before ~1: "NUV Mobile Suite" gives NUVMOB~1. The extension is taken
  // after the last dot, so archive.tar.gz gives ARCHIV~1.GZ, while the leading dot of .hidden
  // starts no extension.
  struct Case {
    const char* path;
    const char* shortForm;
  } cases[] = {
      {"/opt/nuv/readme.txt", "/OPT/NUV/README.TXT"},
      {"/opt/NUV Mobile Suite/Dezinst32.spt", "/OPT/NUVMOB~1/DEZINS~1.SPT"},
      {"/opt/nuv/archive.tar.gz", "/OPT/NUV/ARCHIV~1.GZ"},
      {"/opt/nuv/.hidden", "/OPT/NUV/HIDDEN~1"},
      {"/opt/nuv/bin", "/OPT/NUV/BIN"},
  };
  for (const Case& c : cases) EXPECT_EQ(ShortPathName(c.path), c.shortForm) << c.path;
}

}  // namespace
}  // namespace uninstaller
