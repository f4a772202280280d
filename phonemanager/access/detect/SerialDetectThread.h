#pragma once
// CSerialDetectThread: the probe of one COM port. It claims the port in the
// claim table (PortClaims.h), waits a little for the port lock of other
// programs, opens the port by number, synchronises (speed search allowed)
// and reads the identity, once more with flow control reset when the first
// read named nothing. An identified device gives the port's speed and its
// label (DeviceLabel.h). A port that another program holds (the open failed
// with "access denied") is reported by IsPortInUse.
#include <cstdint>

#include "phonemanager/access/detect/DetectResults.h"
#include "phonemanager/access/detect/DetectThread.h"

namespace dravinsel {

class CSerialDetectThread : public CDetectThread {
 public:
  CSerialDetectThread(nuvgprs::CLogSink* sink, const SerialDetectResult& record, DetectCounters* counters);
  ~CSerialDetectThread() override;

  void Run() override;
  [[nodiscard]] virtual int IsPortInUse() const { return portInUse_; }
  [[nodiscard]] virtual SerialDetectResult GetResult() const { return result_; }

 private:
  SerialDetectResult result_;
  int portInUse_ = 0;
};

}  // namespace dravinsel
