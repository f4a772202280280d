#pragma once
// The four jobs of a device search (CDetectThread, DetectThread.h), each
// probing one candidate on its own thread:
//
//   CDetectThreadCOM    a COM port: claim it, wait for the port lock, open
//                       it (a port another program holds is "in use"), find
//                       its speed (the whole speed table) and read the
//                       identity, then the flow-control safe way;
//   CDetectThreadTAPI   a TAPI modem line: its own TAPI application, the
//                       line's COM port claimed, a pass-through call (its
//                       handle within 6000 ms), the AT dialogue at the
//                       modem's DTE speed and the identity;
//   CDetectThreadIrDA   an infrared device: the device list read again, a
//                       9-wire IrCOMM link to the device of its index, the
//                       dialogue and the identity. No COM port claim, lock
//                       or exclusion applies: the index names no COM port;
//   CDetectThreadWiFi   the wireless LAN adapters: one medium detection
//                       through the adapter access (its state polled every
//                       500 ms, at most 10 times) and a record per adapter,
//                       copied from the access's list.
//
// A job that found its device sets its found flag and its record; the
// counters of its kind count the jobs that finished (a job stopped while it
// waited for its port, or whose TAPI would not start, does not count).
#include <cstdint>
#include <string>
#include <vector>

#include "connect/device/DetectResults.h"
#include "connect/device/DetectThread.h"
#include "platform/serial/PortRefusal.h"

namespace nuvgprs {

class CDetectThreadCOM : public CDetectThread {
 public:
  CDetectThreadCOM(CLogClient* log, const ComDetectResult& record, DetectCounters* counters = nullptr);
  ~CDetectThreadCOM() override;
  void Detect() override;
  // 1 when the port could not be opened because another program holds it.
  [[nodiscard]] int IsPortInUse() const noexcept { return portInUse_; }
  // Why an open that was refused was refused (this user may not open it,
  // or it is in use); Reason::None otherwise.
  [[nodiscard]] const plat::PortRefusal& refusal() const noexcept { return refusal_; }
  [[nodiscard]] const ComDetectResult& GetResult() const noexcept { return result_; }

 private:
  ComDetectResult result_;
  int portInUse_ = 0;
  plat::PortRefusal refusal_;
};

class CDetectThreadTAPI : public CDetectThread {
 public:
  static constexpr std::uint32_t kConnectWaitMs = 6000;
  CDetectThreadTAPI(CLogClient* log, const TapiDetectResult& record, DetectCounters* counters = nullptr,
                    std::string appName = {});
  ~CDetectThreadTAPI() override;
  void Detect() override;
  [[nodiscard]] const TapiDetectResult& GetResult() const noexcept { return result_; }

 private:
  // False when the job was stopped while it waited for the port claim.
  bool ProbeLine(class CTAPISerialDev& app, bool* claimed);

  TapiDetectResult result_;
  std::string appName_;
};

class CDetectThreadIrDA : public CDetectThread {
 public:
  CDetectThreadIrDA(CLogClient* log, const IrdaDetectResult& record, DetectCounters* counters = nullptr);
  ~CDetectThreadIrDA() override;
  void Detect() override;
  [[nodiscard]] const IrdaDetectResult& GetResult() const noexcept { return result_; }

 private:
  IrdaDetectResult result_;
};

class CDetectThreadWiFi : public CDetectThread {
 public:
  static constexpr std::uint32_t kPollMs = 500;
  static constexpr int kPolls = 10;
  CDetectThreadWiFi(CLogClient* log, const WiFiDetectResult& record, DetectCounters* counters = nullptr);
  ~CDetectThreadWiFi() override;
  void Detect() override;
  [[nodiscard]] const std::vector<WiFiDetectResult>& adapters() const noexcept { return adapters_; }

 private:
  WiFiDetectResult templateRecord_;
  std::vector<WiFiDetectResult> adapters_;
  CLogClient* callerLog_;
};

}  // namespace nuvgprs
