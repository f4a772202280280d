#pragma once
// CTapiDetectThread: the probe of one TAPI modem line. It starts a TAPI
// application of its own, claims the line's COM port in the claim table
// (so the same phone's COM-port probe is never at it at the same time),
// waits a little for the port lock of other programs, places a pass-through
// call and, once its port is there (6000 ms at most), synchronises at the
// line's speed (no speed search) and reads the identity on that port (TAPI
// flag set, the line's COM number as its TAPI port). An identified device
// gives the line's permanent identifier, name (or "Unknown") and icon.
//
// An exception while it handles the line is traced (string 10041 with the
// line's number from 1) and the probe ends as if nothing answered.
#include <cstdint>
#include <string>

#include "phonemanager/access/detect/DetectResults.h"
#include "phonemanager/access/detect/DetectThread.h"

namespace dravinsel {

class CTapiDetectThread : public CDetectThread {
 public:
  static constexpr std::uint32_t kConnectWaitMs = 6000;

  CTapiDetectThread(nuvgprs::CLogSink* sink, const TapiDetectResult& record, DetectCounters* counters,
                    std::string appTitle);
  ~CTapiDetectThread() override;

  void Run() override;
  [[nodiscard]] virtual TapiDetectResult GetResult() const { return result_; }

 private:
  // Steps 2 to 6: true when the port was claimed (it must be released).
  bool ProbeLine(class CTAPIApp& app, bool* claimed);

  TapiDetectResult result_;
  const std::string appTitle_;
};

}  // namespace dravinsel
