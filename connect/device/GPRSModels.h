#pragma once
// The per-model drivers of the connection manager: GPRS_Generic specialised
// for one phone, modem or data card family. Each joins a GSM information
// part (GSMInfoModels.h, or CGSMInfo_Generic), a packet-data part
// (GPRSInfoModels.h, or GPRSInfo_Generic) and GPRS_Generic over one AT
// channel; the model factory (ModelFactory.h) picks the class from the
// device's manufacturer and model answers.
//
//   std::unique_ptr<GPRS_Generic> driver = std::make_unique<GPRS_MARVO_M05>(&serialChannel);
//   // traces GSMInfo_Generic, GSMInfo_MARVO_M04, GSMInfo_MARVO_M05, GPRSInfo_Generic,
//   //        GPRSInfo_MARVO_M05, GPRS_Generic, GPRS_MARVO_M05
//
// Every base is virtual, so a driver holds exactly one channel, one
// CGSMInfo_Generic and one GPRSInfo_Generic, and what a part replaces is
// what a caller gets through any view (GPRS_Generic, Gsm(), Gprs()). The
// order of each base list fixes the order of the construction trace lines
// ("Instantiating GSM functions : %s", level L; CGPRS_KALDRUNQX3's own line
// is level D), so it is part of the contract: the parts normally come as
// the GSM part, the packet-data part, then GPRS_Generic; GPRS_SHARP and
// GPRS_EASTCOM build their packet-data part first, GPRS_Nokia7210 and
// CGPRS_KALDRUNQX3 build GPRS_Generic before their last part.
//
// The drivers replace no operation of their parts. Four map the channel's
// read time-out (SetTimeout: at most 3000 ms gives 320 ms, more gives
// 1000 ms), and six change the port when they are built, after all parts:
//   CGPRS_ZentaxMeldrixCombo  serial: inter-command delay 100 ms
//   GPRS_LPGPRS160C           serial: inter-command delay 1000 ms, write
//                             time-out 800 ms, read interval 60 ms, 56000
//                             bit/s; the read time-out is kept
//   GPRS_Capitel, CGPRS_Capitel_PCMCIA, GPRS_TOSHIBATS21i
//                             serial: flow control soft, then none
//   CGPRS_NOKIA7600           any transport: read time-out 320 ms
// A transport that is not a serial channel skips the serial steps. The
// settings stay on the port until somebody changes them again.
//
// Failure modes: construction sends nothing to the device and cannot fail
// (a failing port setting is traced by the port).
#include <cstdint>

#include "connect/device/GPRSGeneric.h"
#include "connect/device/GPRSInfoModels.h"
#include "connect/device/GSMInfoModels.h"

namespace nuvgprs {

// The time-out mapping of the four drivers that replace SetTimeout.
[[nodiscard]] constexpr std::uint32_t MapReadTimeout(std::uint32_t ms) { return ms <= 3000 ? 320 : 1000; }

class GPRS_MARVO_M01 : public virtual GSMInfo_MARVO_M01,
                       public virtual GPRSInfo_MARVO_M01,
                       public virtual GPRS_Generic {
 public:
  explicit GPRS_MARVO_M01(IPortChannel* transport);
};

class GPRS_MARVO_M02 : public virtual GSMInfo_MARVO_M02,
                       public virtual GPRSInfo_MARVO_M02,
                       public virtual GPRS_Generic {
 public:
  explicit GPRS_MARVO_M02(IPortChannel* transport);
};

class GPRS_MARVO_M03 : public virtual GSMInfo_MARVO_M03,
                       public virtual GPRSInfo_MARVO_M03,
                       public virtual GPRS_Generic {
 public:
  explicit GPRS_MARVO_M03(IPortChannel* transport);
};

class GPRS_MARVO_M04 : public virtual GSMInfo_MARVO_M04,
                       public virtual GPRSInfo_MARVO_M04,
                       public virtual GPRS_Generic {
 public:
  explicit GPRS_MARVO_M04(IPortChannel* transport);
};

class GPRS_MARVO_M05 : public virtual GSMInfo_MARVO_M05,
                       public virtual GPRSInfo_MARVO_M05,
                       public virtual GPRS_Generic {
 public:
  explicit GPRS_MARVO_M05(IPortChannel* transport);
};

class CGPRS_KALDRUNQX3 : public virtual GPRS_Generic, public virtual CGSMInfo_KALDRUNQX3 {
 public:
  explicit CGPRS_KALDRUNQX3(IPortChannel* transport);
};

class GPRS_KALDRUN_M01 : public virtual GSMInfo_KALDRUN_M01,
                         public virtual GPRSInfo_KALDRUN_M01,
                         public virtual GPRS_Generic {
 public:
  explicit GPRS_KALDRUN_M01(IPortChannel* transport);
};

class GPRS_KALDRUN_M02 : public virtual GSMInfo_KALDRUN_M02,
                         public virtual GPRSInfo_Generic,
                         public virtual GPRS_Generic {
 public:
  explicit GPRS_KALDRUN_M02(IPortChannel* transport);
};

class GPRS_KALDRUN_M03 : public virtual GSMInfo_KALDRUN_M03,
                         public virtual GPRSInfo_KALDRUN_M03,
                         public virtual GPRS_Generic {
 public:
  explicit GPRS_KALDRUN_M03(IPortChannel* transport);
};

class GPRS_KALDRUN_M04 : public virtual GSMInfo_KALDRUN_M04,
                         public virtual GPRSInfo_KALDRUN_M01,
                         public virtual GPRS_Generic {
 public:
  explicit GPRS_KALDRUN_M04(IPortChannel* transport);
};

class CGPRS_ZentaxMeldrixCombo : public virtual CGSMInfo_ZentaxMeldrixCombo,
                                 public virtual CGPRSInfo_ZentaxMeldrixCombo,
                                 public virtual GPRS_Generic {
 public:
  explicit CGPRS_ZentaxMeldrixCombo(IPortChannel* transport);
  std::uint32_t SetTimeout(std::uint32_t ms) override { return CATPhoneChannel::SetTimeout(MapReadTimeout(ms)); }
};

class GPRS_ZENTAX_M01 : public virtual GSMInfo_ZENTAX_M01,
                        public virtual GPRSInfo_ZENTAX_M01,
                        public virtual GPRS_Generic {
 public:
  explicit GPRS_ZENTAX_M01(IPortChannel* transport);
};

class GPRS_ZENTAX_M02 : public virtual GSMInfo_ZENTAX_M02,
                        public virtual GPRSInfo_ZENTAX_M02,
                        public virtual GPRS_Generic {
 public:
  explicit GPRS_ZENTAX_M02(IPortChannel* transport);
};

class GPRS_MORLA_M01 : public virtual CGSMInfo_MORLA_M01,
                       public virtual GPRSInfo_MORLA_M01,
                       public virtual GPRS_Generic {
 public:
  explicit GPRS_MORLA_M01(IPortChannel* transport);
};

class GPRS_MORLA_M02 : public virtual CGSMInfo_MORLA_M02,
                       public virtual GPRSInfo_MORLA_M02,
                       public virtual GPRS_Generic {
 public:
  explicit GPRS_MORLA_M02(IPortChannel* transport);
};

class CGPRS_Capitel_PCMCIA : public virtual CGSMInfo_Capitel_PCMCIA,
                             public virtual CGPRSInfo_Capitel_PCMCIA,
                             public virtual GPRS_Generic {
 public:
  explicit CGPRS_Capitel_PCMCIA(IPortChannel* transport);
};

class CGPRS_NOKIA7600 : public virtual CGSMInfo_NOKIA7600,
                        public virtual CGPRSInfo_NOKIA7600,
                        public virtual GPRS_Generic {
 public:
  explicit CGPRS_NOKIA7600(IPortChannel* transport);
  std::uint32_t SetTimeout(std::uint32_t ms) override { return CATPhoneChannel::SetTimeout(MapReadTimeout(ms)); }
};

class GPRS_Capitel : public virtual GSMInfo_Capitel, public virtual GPRSInfo_Capitel, public virtual GPRS_Generic {
 public:
  explicit GPRS_Capitel(IPortChannel* transport);
};

class GPRS_DBTel : public virtual GSMInfo_DBTel, public virtual GPRSInfo_DBTel, public virtual GPRS_Generic {
 public:
  explicit GPRS_DBTel(IPortChannel* transport);
};

class GPRS_EASTCOM : public virtual GPRSInfo_EASTCOM, public virtual CGSMInfo_Generic, public virtual GPRS_Generic {
 public:
  explicit GPRS_EASTCOM(IPortChannel* transport);
};

class GPRS_ERICSSONGC7x : public virtual GSMInfo_ERICSSONGC7x,
                          public virtual GPRSInfo_ERICSSONGC7x,
                          public virtual GPRS_Generic {
 public:
  explicit GPRS_ERICSSONGC7x(IPortChannel* transport);
};

class GPRS_ERICSSONGC8x : public virtual GSMInfo_ERICSSONGC8x,
                          public virtual GPRSInfo_ERICSSONGC8x,
                          public virtual GPRS_Generic {
 public:
  explicit GPRS_ERICSSONGC8x(IPortChannel* transport);
};

class GPRS_ERICSSONP800 : public virtual GSMInfo_ERICSSONP800,
                          public virtual GPRSInfo_ERICSSONP800,
                          public virtual GPRS_Generic {
 public:
  explicit GPRS_ERICSSONP800(IPortChannel* transport);
};

class GPRS_ERICSSONT300 : public virtual GSMInfo_ERICSSONT300,
                          public virtual GPRSInfo_ERICSSONT39,
                          public virtual GPRS_Generic {
 public:
  explicit GPRS_ERICSSONT300(IPortChannel* transport);
};

class GPRS_ERICSSONT39 : public virtual GSMInfo_ERICSSONT39,
                         public virtual GPRSInfo_ERICSSONT39,
                         public virtual GPRS_Generic {
 public:
  explicit GPRS_ERICSSONT39(IPortChannel* transport);
};

class GPRS_ERICSSONT610 : public virtual GSMInfo_ERICSSONT610,
                          public virtual GPRSInfo_ERICSSONT39,
                          public virtual GPRS_Generic {
 public:
  explicit GPRS_ERICSSONT610(IPortChannel* transport);
};

class GPRS_ERICSSONT68 : public virtual GSMInfo_ERICSSONT68,
                         public virtual GPRSInfo_ERICSSONT68,
                         public virtual GPRS_Generic {
 public:
  explicit GPRS_ERICSSONT68(IPortChannel* transport);
};

class GPRS_ERICSSONV800 : public virtual GSMInfo_ERICSSONT39,
                          public virtual GPRSInfo_ERICSSONV800,
                          public virtual GPRS_Generic {
 public:
  explicit GPRS_ERICSSONV800(IPortChannel* transport);
};

class GPRS_ERICSSONZ1010 : public virtual GSMInfo_ERICSSONZ1010,
                           public virtual GPRSInfo_ERICSSONZ1010,
                           public virtual GPRS_Generic {
 public:
  explicit GPRS_ERICSSONZ1010(IPortChannel* transport);
};

class GPRS_FISIO825 : public virtual GSMInfo_FISIO825, public virtual GPRSInfo_FISIO825, public virtual GPRS_Generic {
 public:
  explicit GPRS_FISIO825(IPortChannel* transport);
};

class GPRS_LEGEND : public virtual GSMInfo_LEGEND, public virtual GPRSInfo_Generic, public virtual GPRS_Generic {
 public:
  explicit GPRS_LEGEND(IPortChannel* transport);
};

class GPRS_LGU8150 : public virtual GSMInfo_LGU8150, public virtual GPRSInfo_LGU8150, public virtual GPRS_Generic {
 public:
  explicit GPRS_LGU8150(IPortChannel* transport);
};

class GPRS_LPGPRS160C : public virtual GSMInfo_LPGPRS160C,
                        public virtual GPRSInfo_LPGPRS160C,
                        public virtual GPRS_Generic {
 public:
  explicit GPRS_LPGPRS160C(IPortChannel* transport);
  std::uint32_t SetTimeout(std::uint32_t ms) override { return CATPhoneChannel::SetTimeout(MapReadTimeout(ms)); }
};

class GPRS_MotorolaL : public virtual GSMInfo_MotorolaL,
                       public virtual GPRSInfo_MotorolaL,
                       public virtual GPRS_Generic {
 public:
  explicit GPRS_MotorolaL(IPortChannel* transport);
};

class GPRS_MOTOROLAV300 : public virtual GSMInfo_MOTOROLAV300,
                          public virtual GPRSInfo_MotorolaL,
                          public virtual GPRS_Generic {
 public:
  explicit GPRS_MOTOROLAV300(IPortChannel* transport);
};

class GPRS_MotorolaV70 : public virtual GSMInfo_MotorolaL,
                         public virtual GPRSInfo_MotorolaV70,
                         public virtual GPRS_Generic {
 public:
  explicit GPRS_MotorolaV70(IPortChannel* transport);
};

class GPRS_NOKIA12EDGE : public virtual CGSMInfo_NOKIA12EDGE,
                         public virtual GPRSInfo_NOKIA12EDGE,
                         public virtual GPRS_Generic {
 public:
  explicit GPRS_NOKIA12EDGE(IPortChannel* transport);
};

class GPRS_Nokia6100 : public virtual GSMInfo_NOKIA6100,
                       public virtual GPRSInfo_NOKIA8310,
                       public virtual GPRS_Generic {
 public:
  explicit GPRS_Nokia6100(IPortChannel* transport);
};

class GPRS_Nokia6230i : public virtual GSMInfo_NOKIA6230i,
                        public virtual GPRSInfo_NOKIA8310,
                        public virtual GPRS_Generic {
 public:
  explicit GPRS_Nokia6230i(IPortChannel* transport);
  std::uint32_t SetTimeout(std::uint32_t ms) override { return CATPhoneChannel::SetTimeout(MapReadTimeout(ms)); }
};

class GPRS_Nokia7210 : public virtual GSMInfo_NOKIA7210,
                       public virtual GPRS_Generic,
                       public virtual GPRSInfo_NOKIA8310 {
 public:
  explicit GPRS_Nokia7210(IPortChannel* transport);
};

class GPRS_Nokia8310 : public virtual GSMInfo_NOKIA8310,
                       public virtual GPRSInfo_NOKIA8310,
                       public virtual GPRS_Generic {
 public:
  explicit GPRS_Nokia8310(IPortChannel* transport);
};

class GPRS_Novatel : public virtual GSMInfo_Novatel, public virtual GPRSInfo_Novatel, public virtual GPRS_Generic {
 public:
  explicit GPRS_Novatel(IPortChannel* transport);
};

class GPRS_NovatelU530 : public virtual GSMInfo_NovatelU530,
                         public virtual GPRSInfo_NovatelU530,
                         public virtual GPRS_Generic {
 public:
  explicit GPRS_NovatelU530(IPortChannel* transport);
};

class GPRS_NovatelU630 : public virtual GSMInfo_NovatelU630,
                         public virtual GPRSInfo_NovatelU630,
                         public virtual GPRS_Generic {
 public:
  explicit GPRS_NovatelU630(IPortChannel* transport);
};

class GPRS_Samsung : public virtual GSMInfo_Samsung, public virtual GPRSInfo_Samsung, public virtual GPRS_Generic {
 public:
  explicit GPRS_Samsung(IPortChannel* transport);
};

class GPRS_SamsungD500 : public virtual GSMInfo_SamsungD500,
                         public virtual GPRSInfo_SamsungD500,
                         public virtual GPRS_Generic {
 public:
  explicit GPRS_SamsungD500(IPortChannel* transport);
};

class GPRS_SamsungE310 : public virtual GSMInfo_Samsung,
                         public virtual GPRSInfo_SamsungE310,
                         public virtual GPRS_Generic {
 public:
  explicit GPRS_SamsungE310(IPortChannel* transport);
};

class GPRS_SHARP : public virtual GPRSInfo_SHARP, public virtual CGSMInfo_Generic, public virtual GPRS_Generic {
 public:
  explicit GPRS_SHARP(IPortChannel* transport);
};

class GPRS_TOSHIBATS21i : public virtual GSMInfo_TOSHIBATS21i,
                          public virtual GPRSInfo_TOSHIBATS21i,
                          public virtual GPRS_Generic {
 public:
  explicit GPRS_TOSHIBATS21i(IPortChannel* transport);
};

class GPRS_TRIUM : public virtual GSMInfo_TRIUM, public virtual GPRSInfo_TRIUM, public virtual GPRS_Generic {
 public:
  explicit GPRS_TRIUM(IPortChannel* transport);
};

class GPRS_Voxson : public virtual GSMInfo_Voxson, public virtual GPRSInfo_Vosxon, public virtual GPRS_Generic {
 public:
  explicit GPRS_Voxson(IPortChannel* transport);
};

class GPRS_WAVECOM : public virtual GSMInfo_WaveCom, public virtual GPRSInfo_Wavecom, public virtual GPRS_Generic {
 public:
  explicit GPRS_WAVECOM(IPortChannel* transport);
};

class GPRS_WavecomCDMA : public virtual GSMInfo_WavecomCDMA,
                         public virtual GPRSInfo_WavecomCDMA,
                         public virtual GPRS_Generic {
 public:
  explicit GPRS_WavecomCDMA(IPortChannel* transport);
};

class GPRS_WavecomX50 : public virtual GSMInfo_WavecomX50,
                        public virtual GPRSInfo_WavecomX50,
                        public virtual GPRS_Generic {
 public:
  explicit GPRS_WavecomX50(IPortChannel* transport);
};
}  // namespace nuvgprs
