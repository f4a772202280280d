/*
 * Probes one infrared device: opens a channel, lists the devices, connects by index and reads the
 * identity. Success completes the name and marks the device found; a failed step skips the rest
 * but still closes the channel and counts the probe.
 */
#include "phonemanager/access/detect/IrDADetectThread.h"

#include "phonemanager/access/detect/DeviceLabel.h"
#include "phonemanager/access/detect/StoppableChannel.h"
#include "phonemanager/access/identify/GPRSInfoGeneric.h"
#include "phonemanager/access/transport/IRChannel.h"

namespace dravinsel {

CIrDADetectThread::CIrDADetectThread(nuvgprs::CLogSink* sink, const IrDADetectResult& record, DetectCounters* counters)
    : CDetectThread(Kind::IrDA, record.deviceIndex, sink, counters), result_(record) {}

// Joined here because Run uses result_, which is destroyed right after this body.
CIrDADetectThread::~CIrDADetectThread() { JoinProbe(); }

void CIrDADetectThread::Run() {
  {
    CStoppableChannel<CIRChannel> channel(logger());
    channel.SetStopEvent(&terminateEvent());
    if (channel.Open() != 0 && channel.EnumDev() > 0 && !Terminated() && channel.Connect(result_.deviceIndex) != 0) {
      GPRSInfo_Generic gprs(&channel);
      ProbeIdentity identity;
      if (gprs.Synchronise(false) == 1 && gprs.ReadIdentity(&identity) != 0 && !Terminated()) {
        MakeDeviceLabel(&result_.name, identity);
        SetFound();
      }
    }
    channel.Close();
  }
  if (counters() != nullptr) ++counters()->irda;
}

}  // namespace dravinsel
