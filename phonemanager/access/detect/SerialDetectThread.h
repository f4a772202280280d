#pragma once
// CSerialDetectThread: the probe of one COM port. It claims the port in the
// claim table (PortClaims.h), waits a little for the port lock of other
// programs, opens the port by number, leaves it when nothing is behind it
// (no modem line, no byte back to one "AT" per speed nor to the typed keys,
// the escape or a DTR drop: EmptyPortCheck.h),
// synchronises (speed search allowed)
// and reads the identity, once more with flow control reset when the first
// read named nothing. An identified device gives the port's speed and its
// label (DeviceLabel.h). A port that could not be opened ("access denied")
// is told apart (PortRefusal.h): one that another program holds is
// reported by IsPortInUse, one this user may not open by refusal().
#include <cstdint>

#include "phonemanager/access/detect/DetectResults.h"
#include "phonemanager/access/detect/DetectThread.h"
#include "platform/serial/PortRefusal.h"

namespace dravinsel {

class CSerialDetectThread : public CDetectThread {
 public:
  CSerialDetectThread(nuvgprs::CLogSink* sink, const SerialDetectResult& record, DetectCounters* counters);
  ~CSerialDetectThread() override;

  void Run() override;
  [[nodiscard]] virtual int IsPortInUse() const { return portInUse_; }
  [[nodiscard]] virtual SerialDetectResult GetResult() const { return result_; }
  // Why an open that was refused was refused (Reason::None otherwise).
  [[nodiscard]] const plat::PortRefusal& refusal() const { return refusal_; }

 private:
  SerialDetectResult result_;
  int portInUse_ = 0;
  plat::PortRefusal refusal_;
};

}  // namespace dravinsel
