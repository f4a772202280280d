// The exports' header as C callers see it: a C program built by the
// system's C compiler (strict C11, warnings as errors) from KvsExports.h
// prints every record's size and field offsets and the list block's size
// for a few counts; they must equal what this C++ build lays out.
#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "kvcomml/KvsExports.h"
#include "testing/OracleProcess.h"
#include "testing/TempDir.h"

namespace {

// The same expressions in both languages, as "name value" lines.
constexpr const char* kRecordProbeExpressions[] = {
    "sizeof(KvsErrorRecord)",
    "offsetof(KvsErrorRecord, AddInfo)",
    "sizeof(KvsDevInfoRecord)",
    "offsetof(KvsDevInfoRecord, Model)",
    "offsetof(KvsDevInfoRecord, SerialNumber)",
    "offsetof(KvsDevInfoRecord, DriverRef)",
    "sizeof(KvsObjectEntry)",
    "offsetof(KvsObjectEntry, ObjectId)",
    "offsetof(KvsObjectEntry, Name)",
    "offsetof(KvsObjectEntry, Extension)",
    "offsetof(KvsObjectEntry, Size)",
    "offsetof(KvsObjectEntry, Checksum)",
    "offsetof(KvsObjectEntry, Reserved2)",
    "offsetof(KvsObjectList, Count)",
    "offsetof(KvsObjectList, Entries)",
    "KvsObjectListBytes(0)",
    "KvsObjectListBytes(1)",
    "KvsObjectListBytes(500)",
    "sizeof(KvsDrvInfoRecord)",
    "offsetof(KvsDrvInfoRecord, Formats)",
};

std::vector<std::size_t> RecordValuesInCxx() {
  return {sizeof(KvsErrorRecord),
          offsetof(KvsErrorRecord, AddInfo),
          sizeof(KvsDevInfoRecord),
          offsetof(KvsDevInfoRecord, Model),
          offsetof(KvsDevInfoRecord, SerialNumber),
          offsetof(KvsDevInfoRecord, DriverRef),
          sizeof(KvsObjectEntry),
          offsetof(KvsObjectEntry, ObjectId),
          offsetof(KvsObjectEntry, Name),
          offsetof(KvsObjectEntry, Extension),
          offsetof(KvsObjectEntry, Size),
          offsetof(KvsObjectEntry, Checksum),
          offsetof(KvsObjectEntry, Reserved2),
          offsetof(KvsObjectList, Count),
          offsetof(KvsObjectList, Entries),
          KvsObjectListBytes(0),
          KvsObjectListBytes(1),
          KvsObjectListBytes(500),
          sizeof(KvsDrvInfoRecord),
          offsetof(KvsDrvInfoRecord, Formats)};
}

TEST(KvsRecordsTest, ACProgramSeesTheSameRecordsAndListSizes) {
  const std::filesystem::path root = std::filesystem::path(KVCOMML_TEST_DATA).parent_path().parent_path().parent_path();
  ASSERT_TRUE(std::filesystem::exists(root / "kvcomml" / "KvsExports.h")) << root;
  nuvtest::TempDir dir("kvsrec");
  std::ostringstream program;
  program << "#include <stdio.h>\n#include \"kvcomml/KvsExports.h\"\nint main(void) {\n";
  for (const char* expression : kRecordProbeExpressions) {
    program << "  printf(\"%zu\\n\", (size_t)(" << expression << "));\n";
  }
  // A list block as a C caller walks it: Count entries, then a null one.
  program << "  static KvsObjectEntry entry;\n"
             "  char block[sizeof(KvsObjectList) + 2 * sizeof(KvsObjectEntry*)];\n"
             "  KvsObjectList* list = (KvsObjectList*)(void*)block;\n"
             "  list->Count = 2; list->Entries[0] = &entry; list->Entries[1] = &entry; list->Entries[2] = 0;\n"
             "  printf(\"%u\\n\", (unsigned)(list->Entries[2] == 0));\n"
             "  return 0;\n}\n";
  {
    std::ofstream out(dir / "probe.c");
    out << program.str();
  }
  const nuvtest::OracleRun build = nuvtest::RunOracle(
      {"/usr/bin/cc", "-std=c11", "-Wall", "-Wextra", "-Werror", "-pedantic", "-I" + root.string(),
       (dir / "probe.c").string(), "-o", (dir / "probe").string()},
      dir.path());
  ASSERT_EQ(build.exitCode, 0) << build.err;
  const nuvtest::OracleRun run = nuvtest::RunOracle({(dir / "probe").string()}, dir.path());
  ASSERT_EQ(run.exitCode, 0) << run.err;
  std::istringstream lines(run.out);
  std::vector<std::size_t> values;
  for (std::size_t value = 0; lines >> value;) values.push_back(value);
  std::vector<std::size_t> expected = RecordValuesInCxx();
  expected.push_back(1);
  EXPECT_EQ(values, expected);
  // The list block holds pointers of this machine's width, not 4 bytes.
  EXPECT_EQ(KvsObjectListBytes(500), 72u + sizeof(void*) * 501);
}

}  // namespace
