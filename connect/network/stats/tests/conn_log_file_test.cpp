// The connections log file against an independent description of its
// layout (tests/tools/connlog_golden.py, Python's struct module and
// FILETIMEs from datetime, run as a process): what we write, it reads; what
// it writes, we read; the files it makes damaged we refuse without touching.
#include <gtest/gtest.h>

#include <sstream>

#include "connect/network/stats/ConnLogFile.h"
#include "platform/clock/SystemTime.h"
#include "testing/OracleProcess.h"
#include "testing/TempDir.h"

namespace nuvgprs {
namespace {

std::vector<std::vector<std::string>> GoldenDumpLines(const std::filesystem::path& file, const nuvtest::TempDir& dir) {
  const auto run = nuvtest::RunOracle({"/usr/bin/python3", CONNLOG_GOLDEN_SCRIPT, "dump", file.string()}, dir.path());
  EXPECT_EQ(run.exitCode, 0) << run.err;
  std::vector<std::vector<std::string>> lines;
  std::istringstream in(run.out);
  for (std::string line; std::getline(in, line);) {
    std::vector<std::string> fields;
    std::istringstream cells(line);
    for (std::string cell; std::getline(cells, cell, '\t');) fields.push_back(cell);
    lines.push_back(fields);
  }
  return lines;
}

// Lets the script build a log from JSON, passed through records.json in dir; options such as
// --count make the header disagree with the contents. A failed ASSERT returns from this helper
// only, so the calling test goes on.
void GoldenWrite(const std::filesystem::path& file, const std::string& json, const std::vector<std::string>& options,
                 const nuvtest::TempDir& dir) {
  const auto spec = dir.path() / "records.json";
  nuvtest::WriteWholeFile(spec, json.data(), json.size());
  std::vector<std::string> argv{"/usr/bin/python3", CONNLOG_GOLDEN_SCRIPT, "write", file.string(), spec.string()};
  argv.insert(argv.end(), options.begin(), options.end());
  const auto run = nuvtest::RunOracle(argv, dir.path());
  ASSERT_EQ(run.exitCode, 0) << run.err;
}

// The counters and rates all differ, so two fields swapped in the file show up in the dump.
CONNLOGRECORD SampleLogRecord(std::int16_t type, std::string_view name, std::uint32_t duration) {
  CONNLOGRECORD r;
  r.type = type;
  r.time = *plat::FileTimeFromUnix(1709294400);  // 2024-03-01 12:00:00 UTC
  r.SetName(name);
  r.duration = duration;
  r.received = 700000;
  r.sent = 90000;
  r.avgRateReceived = 1100;
  r.avgRateSent = 1023;
  r.bestRateReceived = 57600;
  r.bestRateSent = 4096;
  return r;
}

// The file object is local, so the log is let go on return and also when AppendRecord throws, and
// the next opener finds it free. A CFileException passes on to the caller.
void AppendToLog(const std::filesystem::path& path, const CONNLOGRECORD& record) {
  CConnLogFile file;
  file.Open(path, CConnLogFile::Mode::kOpenOrCreate);
  file.AppendRecord(record);
}

TEST(ConnLogFileTest, TheFirstConnectionMakesAHeaderCountingOneAndAFileOf118Bytes) {
  nuvtest::TempDir dir;
  const auto path = dir.path() / "NUVGPRSLog.dat";
  AppendToLog(path, SampleLogRecord(3, "Office WiFi", 3723000));
  // A header of 16 bytes and one record of 102; the second append below adds 102 more, which gives
  // 220.
  EXPECT_EQ(std::filesystem::file_size(path), 118u);

  const auto lines = GoldenDumpLines(path, dir);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], (std::vector<std::string>{"header", "GPLG", "00000001", "1", "102", "118"}));
  // After type, time and name come the name's length and the duration, then received before sent
  // for the totals, the averages and the best rates.
  EXPECT_EQ(lines[1], (std::vector<std::string>{"record", "3", "2024-03-01T12:00:00", "Office WiFi", "11", "3723000",
                                                "700000", "90000", "1100", "1023", "57600", "4096"}));

  AppendToLog(path, SampleLogRecord(0, "Second", 1));
  const auto after = GoldenDumpLines(path, dir);
  ASSERT_EQ(after.size(), 3u);
  EXPECT_EQ(after[0][3], "2");
  EXPECT_EQ(after[0][5], "220");
  EXPECT_EQ(after[2][3], "Second") << "appended after the first, oldest first";
}

TEST(ConnLogFileTest, RecordsWrittenByTheIndependentDescriptionReadBackField) {
  nuvtest::TempDir dir;
  const auto path = dir.path() / "NUVGPRSLog.dat";
  // The values 1 to 6 tell swapped fields apart, 4294967295 is the largest 32-bit duration, and
  // type -1 checks that the sign survives.
  GoldenWrite(path,
              R"([{"type":1,"time":"2023-12-31T23:59:59","name":"Caf\u00e9","duration":4294967295,"received":1,)"
              R"("sent":2,"avg_in":3,"avg_out":4,"best_in":5,"best_out":6},)"
              R"({"type":-1,"time":"2024-03-01T12:00:00","name":"x","duration":0}])",
              {}, dir);
  CConnLogFile file;
  file.Open(path, CConnLogFile::Mode::kRead);
  const auto records = file.ReadAll();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].type, 1);
  EXPECT_EQ(records[0].time, *plat::FileTimeFromUnix(1704067199));
  // The é of the JSON text becomes the single byte E9, not the two bytes of UTF-8.
  EXPECT_EQ(records[0].Name(), "Caf\xE9") << "the name as the 8-bit text stored";
  EXPECT_EQ(records[0].duration, 0xFFFFFFFFu);
  EXPECT_EQ(records[0].received, 1u);
  EXPECT_EQ(records[0].sent, 2u);
  EXPECT_EQ(records[0].avgRateReceived, 3u);
  EXPECT_EQ(records[0].avgRateSent, 4u);
  EXPECT_EQ(records[0].bestRateReceived, 5u);
  EXPECT_EQ(records[0].bestRateSent, 6u);
  EXPECT_EQ(records[1].type, -1);
  EXPECT_EQ(file.Count(), 2u);
}

TEST(ConnLogFileTest, ASeventyCharacterNameIsStoredAsItsFirstSixtyThree) {
  nuvtest::TempDir dir;
  const auto path = dir.path() / "NUVGPRSLog.dat";
  const std::string name(70, 'n');
  AppendToLog(path, SampleLogRecord(0, name + "", 1));
  const auto lines = GoldenDumpLines(path, dir);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1][3], std::string(63, 'n'));
  EXPECT_EQ(lines[1][4], "63");
  // A file whose name field has no terminator reads as 63 characters too.
  CONNLOGRECORD full;
  // Filling the array directly goes round SetName and its cutting, so the limit has to hold in the
  // encoding, the decoding or Name() itself.
  full.name.fill('z');
  EXPECT_EQ(DecodeLogRecord(EncodeLogRecord(full).data()).Name(), std::string(63, 'z'));
}

TEST(ConnLogFileTest, AForeignOrDamagedFileIsRefusedAndLeftAsItWas) {
  const std::string oneRecord = R"([{"type":0,"time":"2024-03-01T12:00:00","name":"Kept"}])";
  struct Case {
    const char* what;
    std::vector<std::string> options;
    bool readable;  // ReadAll still works (only the append checks the length)
  } const cases[] = {
      {"foreign signature", {"--signature", "GPLX"}, false},
      {"record size 100", {"--record-size", "100"}, false},
      {"record size 0", {"--record-size", "0"}, false},
      {"count above the records", {"--count", "3"}, false},
      {"count far above the records", {"--count", "4000000000"}, false},
  };
  // Each case starts from its own file with one record. A count of 3 would need 16 + 3 * 102 = 322
  // bytes where the file has 118; a count of 4000000000 needs a size that does not fit in 32 bits.
  for (const Case& c : cases) {
    nuvtest::TempDir dir;
    const auto path = dir.path() / "NUVGPRSLog.dat";
    GoldenWrite(path, oneRecord, c.options, dir);
    const std::string before = nuvtest::ReadWholeFile(path);
    // A try block rather than EXPECT_THROW, because the cause is checked too; ADD_FAILURE is
    // reached only if the append went through.
    try {
      AppendToLog(path, SampleLogRecord(0, "New", 1));
      ADD_FAILURE() << c.what << ": appended";
    } catch (const CFileException& e) {
      EXPECT_EQ(e.cause(), CFileException::kGeneric) << c.what;
    }
    EXPECT_EQ(nuvtest::ReadWholeFile(path), before) << c.what << ": nothing appended";
    CConnLogFile reader;
    reader.Open(path, CConnLogFile::Mode::kRead);
    EXPECT_THROW((void)reader.ReadAll(), CFileException) << c.what;
  }
}

TEST(ConnLogFileTest, BytesPastTheCountedRecordsAreCutAndTheNextConnectionIsKept) {
  // A record written before its header update failed (102 bytes), or any
  // other tail: the header's count is what the log holds.
  for (const int extra : {102, 7, 250}) {
    nuvtest::TempDir dir;
    const auto path = dir.path() / "NUVGPRSLog.dat";
    GoldenWrite(path, R"([{"type":0,"time":"2024-03-01T12:00:00","name":"Kept"}])", {"--extra", std::to_string(extra)},
                dir);
    // The new record belongs at 16 + 102 = 118, where the counted one ends. With 7 or 102 extra
    // bytes it would cover the tail anyway; with 250 the file is 368 bytes long and comes down to
    // 220 only if it is cut.
    AppendToLog(path, SampleLogRecord(1, "Next", 5));
    const auto lines = GoldenDumpLines(path, dir);
    ASSERT_EQ(lines.size(), 3u) << extra;
    EXPECT_EQ(lines[0][3], "2") << extra;
    EXPECT_EQ(lines[0][5], "220") << extra << ": the tail is gone";
    EXPECT_EQ(lines[1][3], "Kept");
    EXPECT_EQ(lines[2][3], "Next");
  }
}

TEST(ConnLogFileTest, AnEmptyFileStartsAgainAndAShortOneIsRefusedUntouched) {
  {
    nuvtest::TempDir dir;
    const auto path = dir.path() / "NUVGPRSLog.dat";
    // Zero bytes hold nothing to lose, so the append writes a new header and its record, 118 bytes
    // in all.
    nuvtest::WriteWholeFile(path, "", 0);
    AppendToLog(path, SampleLogRecord(2, "Cdma", 5));
    const auto lines = GoldenDumpLines(path, dir);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0][3], "1");
    EXPECT_EQ(lines[0][5], "118");
  }
  // Bytes too few for a header are still somebody's: a cut copy, another
  // program's file at that path. The append refuses them as they are.
  for (const std::string& start : {std::string("GPL"), std::string("GPLG\0\0\0\1\0\0\0", 11),
                                   std::string(15, 'x')}) {
    // The starts have 3, 11 and 15 bytes, the last just one short of a header. The length 11 is
    // given explicitly because the literal contains zero bytes, at which a plain C string would
    // end.
    nuvtest::TempDir dir;
    const auto path = dir.path() / "NUVGPRSLog.dat";
    nuvtest::WriteWholeFile(path, start.data(), start.size());
    EXPECT_THROW(AppendToLog(path, SampleLogRecord(2, "Cdma", 5)), CFileException) << start.size();
    EXPECT_EQ(nuvtest::ReadWholeFile(path), start) << start.size() << " bytes kept as they were";
  }
}

TEST(ConnLogFileTest, AnotherWriterKeepsTheFileUntilItLetsGo) {
  nuvtest::TempDir dir;
  const auto path = dir.path() / "NUVGPRSLog.dat";
  AppendToLog(path, SampleLogRecord(0, "First", 1));
  {
    // The inner braces matter: holder keeps other writers out until it is destroyed at their end,
    // and only then can the append below succeed.
    CConnLogFile holder;
    holder.Open(path, CConnLogFile::Mode::kUpdate);
    EXPECT_THROW(AppendToLog(path, SampleLogRecord(0, "Second", 1)), CFileException);
    // Readers may read meanwhile.
    CConnLogFile reader;
    reader.Open(path, CConnLogFile::Mode::kRead);
    EXPECT_EQ(reader.ReadAll().size(), 1u);
  }
  AppendToLog(path, SampleLogRecord(0, "Second", 1));
  CConnLogFile reader;
  reader.Open(path, CConnLogFile::Mode::kRead);
  // Two, not three: the refused append left nothing behind.
  EXPECT_EQ(reader.ReadAll().size(), 2u);
}

TEST(ConnLogFileTest, AMissingFileIsAnErrorForReadersAndUpdaters) {
  nuvtest::TempDir dir;
  CConnLogFile file;
  // Both modes need an existing file, unlike kOpenOrCreate. The same object is tried again after a
  // failed Open.
  for (const auto mode : {CConnLogFile::Mode::kRead, CConnLogFile::Mode::kUpdate}) {
    try {
      file.Open(dir.path() / "none.dat", mode);
      ADD_FAILURE() << "opened";
    } catch (const CFileException& e) {
      // A failure of the system call is kSystem with the errno in osError(), while refused
      // contents are kGeneric.
      EXPECT_EQ(e.cause(), CFileException::kSystem);
      EXPECT_EQ(e.osError(), ENOENT);
    }
  }
  // A failed open must not leave an empty file behind, which a later append would take for a new
  // log.
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "none.dat"));
}

}  // namespace
}  // namespace nuvgprs
