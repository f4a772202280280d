#pragma once
// CIrDADetectThread: the probe of one infrared device, by its index in the
// device list. An infrared device has no COM port: it takes no port claim
// and waits for no COM port lock. It connects over IrCOMM, synchronises and
// reads the identity; an identified device's name gets the label's suffix.
#include <cstdint>

#include "phonemanager/access/detect/DetectResults.h"
#include "phonemanager/access/detect/DetectThread.h"

namespace dravinsel {

class CIrDADetectThread : public CDetectThread {
 public:
  CIrDADetectThread(nuvgprs::CLogSink* sink, const IrDADetectResult& record, DetectCounters* counters);
  ~CIrDADetectThread() override;

  void Run() override;
  [[nodiscard]] virtual IrDADetectResult GetResult() const { return result_; }

 private:
  IrDADetectResult result_;
};

}  // namespace dravinsel
