#pragma once
// A program's trace log for a test: a sink writing to a file of the test
// and one trace channel on it (component 0x1003, no stamps), whose lines are
// read back without their component prefix: "T1 Opening port \\.\COM7",
// "O2 (    3) -> \"AT\r\"" (see connect/app/tracelog/LogClient.h).
//
// Header only: the test programs that use it link the trace log library.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "connect/app/tracelog/LogClient.h"
#include "connect/app/tracelog/LogSink.h"

namespace nuvtest {

class TraceCapture {
 public:
  explicit TraceCapture(const std::filesystem::path& folder)
      : path_(folder / "trace.rlg"),
        sink_(nuvgprs::CLogSink::Start(nuvgprs::kLogFlagFile | nuvgprs::kLogFlagOn, path_, {}, 0)),
        client_(std::make_unique<nuvgprs::CLogClient>(0x1003, sink_.get())) {
    client_->SetDateFlag(false);
    client_->SetTickFlag(false);
  }
  ~TraceCapture() {
    client_.reset();
    sink_->Stop();
  }
  TraceCapture(const TraceCapture&) = delete;
  TraceCapture& operator=(const TraceCapture&) = delete;

  [[nodiscard]] nuvgprs::CLogClient* client() const { return client_.get(); }

  // The trace lines so far, without the component's prefix.
  [[nodiscard]] std::vector<std::string> Lines() const {
    sink_->Flush();
    std::ifstream in(path_, std::ios::binary);
    const std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < content.size()) {
      std::size_t end = content.find("\r\n", at);
      if (end == std::string::npos) end = content.size();
      std::string line = content.substr(at, end - at);
      const std::size_t text = line.find('-', line.find('-') + 1);  // behind "%08lX-%04hX-"
      lines.push_back(text == std::string::npos ? line : line.substr(text + 1));
      at = end + 2;
    }
    return lines;
  }
  [[nodiscard]] std::size_t Count(std::string_view fragment) const {
    std::size_t n = 0;
    for (const std::string& line : Lines()) n += line.find(fragment) != std::string::npos ? 1 : 0;
    return n;
  }
  [[nodiscard]] bool Has(std::string_view fragment) const { return Count(fragment) > 0; }
  [[nodiscard]] std::string All() const {
    std::string all;
    for (const std::string& line : Lines()) all += line + "\n";
    return all;
  }

 private:
  std::filesystem::path path_;
  std::unique_ptr<nuvgprs::CLogSink> sink_;
  std::unique_ptr<nuvgprs::CLogClient> client_;
};

}  // namespace nuvtest
