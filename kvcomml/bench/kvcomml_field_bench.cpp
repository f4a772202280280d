// The object list's answer taken apart: "+KPSL" lines, as the phone sends
// them (identifier, hidden flag, size, content type and a UCS-2 hex name),
// matched by the list node, parsed by its field set and collected into
// "MMOBJECT" records of the call context ("records_per_s"). A 115200-baud
// line brings about 150 such lines a second.
//   KpslRecords       match, parse and collect, the name converted through
//                     the UCS-2 hex converter as the task does.
//   KpslParseOnly     the field set's parse of the line's value alone.
#include <memory>
#include <string>
#include <vector>

#include "commserver/frameworklib/FrameworkLib.h"
#include "commserver/frameworklib/UcsHexConv.h"
#include "kvcomml/CMDCustMessage.h"
#include "kvcomml/CallContext.h"
#include "kvcomml/at/ATFieldSet.h"
#include "kvcomml/at/ATPrefixField.h"
#include "kvcomml/at/ParamKeys.h"
#include "kvcomml/tests/ObjectFieldTrees.h"
#include "kvcomml/transport/Packet.h"
#include "testing/BenchmarkMain.h"

namespace {

using namespace kvcomml;

class BenchUcsHexTask : public ICallContextOwner {
 public:
  int ConvertPhoneText(std::string& text) override {
    std::string out;
    const int result = System::Text::UcsHexConv::Instance()->StrToUtf8(text, out);
    text.swap(out);
    return result;
  }
};

std::vector<std::unique_ptr<TransportLayer::CPacketBase>> BenchListLines(int count) {
  std::vector<std::unique_ptr<TransportLayer::CPacketBase>> lines;
  for (int i = 0; i < count; ++i) {
    const std::string text = "\r\n+KPSL: \"PIC" + std::to_string(100000 + i) + "\",0," + std::to_string(20000 + i * 7) +
                             ",1,\"image/jpeg\",0,0,\"0049004D0047005F003" + std::to_string(i % 10) +
                             "002E006A00700067\"\r\n";
    std::unique_ptr<TransportLayer::CPacketBase> packet(TransportLayer::CreatePacket(0x140));
    std::uint64_t taken = 0;
    (void)packet->Add(reinterpret_cast<const unsigned char*>(text.data()), text.size(), taken);
    lines.push_back(std::move(packet));
  }
  return lines;
}

void KpslRecords(benchmark::State& state) {
  (void)InitFramework();
  constexpr int kLines = 200;
  const auto lines = BenchListLines(kLines);
  CCmdAlternatives choice(nullptr);
  CATCmdMessage* list = kvcommltest::AddObjectListNode(choice);
  CCmdField* field = nullptr;
  (void)list->GetField(&field);
  BenchUcsHexTask task;
  std::int64_t records = 0;
  for (auto _ : state) {
    CallContext context;
    context.SetTask(&task);
    kvcommltest::AddObjectListRequest(context, true);
    for (const auto& line : lines) {
      CCmdNode* out = nullptr;
      if (choice.Match(line.get(), &out) != 1 || out != list) {
        state.SkipWithError("a list line did not match");
        return;
      }
      (void)CallContext::CollectOutputs(field, context);
      (void)list->MoveNext();
    }
    if (context.Outputs().Count() != kLines) {
      state.SkipWithError("not every line became a record");
      return;
    }
    records += kLines;
  }
  state.counters["records_per_s"] = benchmark::Counter(static_cast<double>(records), benchmark::Counter::kIsRate);
  (void)ExitFramework();
}
BENCHMARK(KpslRecords);

void KpslParseOnly(benchmark::State& state) {
  (void)InitFramework();
  CCmdSequence root(nullptr);
  CATCmdMessage* list = kvcommltest::AddObjectListNode(root);
  CCmdField* field = nullptr;
  (void)list->GetField(&field);
  auto* set = static_cast<CATField*>(field);
  const std::string value =
      "\"PIC100001\",0,20007,1,\"image/jpeg\",0,0,\"0049004D0047005F0031002E006A00700067\"";
  std::int64_t lines = 0;
  for (auto _ : state) {
    if (!set->Parse(value)) {
      state.SkipWithError("the value did not parse");
      return;
    }
    ++lines;
  }
  state.counters["lines_per_s"] = benchmark::Counter(static_cast<double>(lines), benchmark::Counter::kIsRate);
  (void)ExitFramework();
}
BENCHMARK(KpslParseOnly);

}  // namespace

NUV_BENCHMARK_MAIN();
