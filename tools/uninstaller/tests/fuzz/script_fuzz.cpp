// libFuzzer target for the uninstall script reader: whatever a script file
// holds, reading stays inside it and inside each record; the records read
// give their trace details and unification keys; written back and read
// again they are the same records; unification only ever removes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "tools/uninstaller/ScriptRecord.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace uninstaller;
  const ScriptReadResult read = ReadScriptBytes(std::string_view(reinterpret_cast<const char*>(data), size));
  for (const SCRIPTRECORD& record : read.records) {
    (void)ScriptRecordDetail(record);
    (void)ScriptUnifyKey(record);
    (void)record.Path();
    (void)record.SubKey();
    (void)record.ValueName();
  }
  const ScriptReadResult again = ReadScriptBytes(WriteScriptBytes(read.records));
  if (!again.ok() || again.records.size() != read.records.size()) std::abort();
  for (std::size_t i = 0; i < read.records.size(); ++i) {
    if (again.records[i].bytes != read.records[i].bytes) std::abort();
  }
  std::vector<SCRIPTRECORD> unified = read.records;
  if (UnifyScriptRecords(unified) + unified.size() != read.records.size()) std::abort();
  return 0;
}
