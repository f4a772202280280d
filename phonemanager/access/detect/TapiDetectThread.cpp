/*
 * Probes one modem line: Run owns the TAPI application and gives back the port claim, while
 * ProbeLine places the call, talks to the device over the call's port and fills the result.
 * ProbeLine's return value tells whether the probe was stopped while it waited for the claim, and
 * its flag whether there is a claim to release. Run then does the clean-up that a normal end and a
 * caught exception share.
 */
#include "phonemanager/access/detect/TapiDetectThread.h"

#include <exception>
#include <memory>

#include "phonemanager/access/detect/DetectStrings.h"
#include "phonemanager/access/detect/StoppableChannel.h"
#include "phonemanager/access/identify/GPRSInfoGeneric.h"
#include "phonemanager/access/transport/SerialChannel.h"
#include "phonemanager/access/transport/TAPIApp.h"
#include "phonemanager/access/transport/TAPIModemChannel.h"
#include "phonemanager/access/transport/WaitSerialMutex.h"
#include "platform/resources/ResourceTable.h"

namespace dravinsel {

CTapiDetectThread::CTapiDetectThread(nuvgprs::CLogSink* sink, const TapiDetectResult& record, DetectCounters* counters,
                                     std::string appTitle)
    : CDetectThread(Kind::Tapi, record.lineIndex, sink, counters), result_(record), appTitle_(std::move(appTitle)) {}

CTapiDetectThread::~CTapiDetectThread() { JoinProbe(); }

void CTapiDetectThread::Run() {
  CTAPIApp app(logger(), appTitle_.c_str());
  if (!app.Initialize()) {
    app.ShutDown();
    return;
  }
  // Set by ProbeLine once it holds the claim, and kept outside the try so that an exception thrown
  // later still leads to the release below.
  bool claimed = false;
  bool ended = false;
  try {
    ended = !ProbeLine(app, &claimed);
  } catch (const std::exception&) {
    nuvgprs::LogTraceRes(logger(), 'E', 1, detect_strings::kTapiLineFailed, result_.lineIndex + 1);
  }
  if (ended) return;  // terminated while it waited for the claim: no count
  if (claimed) CPortClaims::ReleasePort(result_.comPort);
  if (counters() != nullptr) ++counters()->tapi;
  app.ShutDown();
}

// False when the probe was told to end while it waited for the port claim.
bool CTapiDetectThread::ProbeLine(CTAPIApp& app, bool* claimed) {
  TapiRecord caps;
  // Without capabilities nothing has been claimed yet: true with the flag still false makes Run
  // count the probe and release nothing.
  if (!app.GetDevCaps(result_.lineIndex, &caps)) return true;
  auto modem = std::make_unique<CTAPIModemChannel>(logger(), &app, result_.lineIndex);
  if (!ClaimPortUnlessTerminated(result_.comPort)) return false;
  *claimed = true;
  {
    CWaitSerialMutex waiter(logger(), result_.comPort);
    (void)waiter.WaitForPort(kPortLockWaitMs, kPortLockStampLimitMs);
  }
  if (!Terminated() && modem->OpenPassThrough() && modem->WaitConnectedPumping(kConnectWaitMs, nullptr)) {
    // The channel goes before the call that owns its handle.
    CStoppableChannel<CSerialChannel> channel(logger(), modem->commPort());
    channel.SetStopEvent(&terminateEvent());
    (void)channel.SetSpeed(modem->dteSpeed());
    channel.SetTapi(1, result_.comPort);
    GPRSInfo_Generic gprs(&channel);
    ProbeIdentity identity;
    if (gprs.Synchronise(true) == 1) {
      bool identified = gprs.ReadIdentity(&identity) != 0;
      if (!identified && !Terminated()) identified = gprs.ProbeWithFlowControlReset(&identity) != 0;
      if (identified && !Terminated()) {
        result_.permanentLineId = CTAPIApp::PermanentLineIdOf(caps);
        result_.name = CTAPIApp::LineNameOf(caps);
        if (result_.name.empty())
          result_.name = plat::LoadResourceString(detect_strings::kUnknownLine).value_or("Unknown");
        std::shared_ptr<const plat::ResourceImage> icon;
        if (app.GetIcon(result_.lineIndex, &icon)) result_.icon = std::move(icon);
        SetFound();
      }
    }
  }
  // The modem object goes before Run gives up the port claim and shuts down the application it was
  // given; the channel is already gone with its block.
  modem.reset();
  return true;
}

}  // namespace dravinsel
