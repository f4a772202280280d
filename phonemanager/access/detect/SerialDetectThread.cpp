#include "phonemanager/access/detect/SerialDetectThread.h"

#include "phonemanager/access/detect/DeviceLabel.h"
#include "phonemanager/access/detect/StoppableChannel.h"
#include "phonemanager/access/channel/ATPhoneChannel.h"
#include "phonemanager/access/identify/GPRSInfoGeneric.h"
#include "phonemanager/access/transport/SerialChannel.h"
#include "phonemanager/access/transport/WaitSerialMutex.h"
#include "platform/serial/EmptyPortCheck.h"

namespace dravinsel {
namespace {

// A port with nothing behind it would hold the search for the whole
// wake-up procedure (half a minute, most of it read time-outs); one "AT"
// per speed and each kind of wake-up that procedure makes (the keys typed
// one at a time, the escape and a DTR drop at its last speed), with short
// waits, tell it, and a three-wire device that answers only a wake-up is
// still found.
bool PortLooksEmpty(CSerialChannel& channel) {
  plat::SerialPort* device = channel.device();
  plat::WakeUpProbe wakeUps;
  wakeUps.keyGapMs = CATPhoneChannel::kProbeCharGapMs;
  wakeUps.escapeSpeed = CATPhoneChannel::kPhoneLastPhaseSpeed;
  wakeUps.dtrDropMs = CATPhoneChannel::kDtrDropMs;
  return device != nullptr && plat::LooksEmpty(*device, plat::kEmptyPortSpeeds, plat::kEmptyPortWaitMs, wakeUps);
}

}  // namespace

CSerialDetectThread::CSerialDetectThread(nuvgprs::CLogSink* sink, const SerialDetectResult& record,
                                         DetectCounters* counters)
    : CDetectThread(Kind::Serial, record.comPort, sink, counters), result_(record) {}

CSerialDetectThread::~CSerialDetectThread() { JoinProbe(); }

void CSerialDetectThread::Run() {
  const std::uint16_t port = result_.comPort;
  if (!ClaimPortUnlessTerminated(port)) return;
  result_.label.clear();
  result_.dteSpeed = 0;
  {
    CWaitSerialMutex waiter(logger(), port);
    (void)waiter.WaitForPort(kPortLockWaitMs, kPortLockStampLimitMs);
  }
  {
    CStoppableChannel<CSerialChannel> channel(logger(), port);
    channel.SetStopEvent(&terminateEvent());
    plat::ErrorCode error = plat::err::Success;
    if (channel.CheckOpen(&error) && PortLooksEmpty(channel)) {
      nuvgprs::LogTrace(logger(), 'T', 2, "COM%hu : no modem line and no answer to AT or a wake-up, port left", port);
    } else if (channel.CheckOpen(nullptr)) {
      GPRSInfo_Generic gprs(&channel);
      ProbeIdentity identity;
      if (!Terminated() && gprs.Synchronise(false) == 1) {
        bool identified = gprs.ReadIdentity(&identity) != 0;
        if (!identified && !Terminated()) identified = gprs.ProbeWithFlowControlReset(&identity) != 0;
        // A probe told to end before it finished reports nothing: what it
        // read is not the whole identity.
        if (identified && !Terminated()) {
          result_.dteSpeed = channel.GetSpeed();
          MakeDeviceLabel(&result_.label, identity);
          SetFound();
        }
      }
    } else if (error == plat::err::AccessDenied) {
      // Linux refuses a port the user may not open the same way as one in
      // use; only the second is for closing another program.
      refusal_ = plat::DiagnoseComPortRefusal(port);
      if (refusal_.reason != plat::PortRefusal::Reason::NoPermission) portInUse_ = 1;
    }
  }
  CPortClaims::ReleasePort(port);
  if (counters() != nullptr) ++counters()->serial;
}

}  // namespace dravinsel
