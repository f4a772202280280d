#include "connect/device/GSMInfoModels.h"

#include "connect/device/DeviceStrings.h"

namespace nuvgprs {
namespace {

// The Motorola phones speak at 57600 bit/s only; 0 asks for no change.
int FixedSpeed57600(const std::uint32_t* speed) { return speed != nullptr && (*speed == 0 || *speed == 57600) ? 1 : 0; }

}  // namespace

// Every part is built on the transport t; the virtual bases named here are
// built by the part only when it is the most derived object (a part alone).
GSMInfo_MARVO_M01::GSMInfo_MARVO_M01(IPortChannel* t) : CATPhoneChannel(t), CGSMInfo_Generic(t) {
  TraceInstantiation(t, 'D', "GSMInfo_MARVO_M01");
}
GSMInfo_MARVO_M02::GSMInfo_MARVO_M02(IPortChannel* t) : CATPhoneChannel(t), CGSMInfo_Generic(t) {
  TraceInstantiation(t, 'D', "GSMInfo_MARVO_M02");
}
GSMInfo_MARVO_M03::GSMInfo_MARVO_M03(IPortChannel* t) : CATPhoneChannel(t), CGSMInfo_Generic(t) {
  TraceInstantiation(t, 'D', "GSMInfo_MARVO_M03");
}
GSMInfo_MARVO_M04::GSMInfo_MARVO_M04(IPortChannel* t) : CATPhoneChannel(t), CGSMInfo_Generic(t) {
  TraceInstantiation(t, 'D', "GSMInfo_MARVO_M04");
}
GSMInfo_MARVO_M05::GSMInfo_MARVO_M05(IPortChannel* t) : CATPhoneChannel(t), CGSMInfo_Generic(t), GSMInfo_MARVO_M04(t) {
  TraceInstantiation(t, 'D', "GSMInfo_MARVO_M05");
}
CGSMInfo_KALDRUNQX3::CGSMInfo_KALDRUNQX3(IPortChannel* t) : CATPhoneChannel(t), CGSMInfo_Generic(t) {
  TraceInstantiation(t, 'D', "CGSMInfo_KALDRUNQX3");
}
GSMInfo_KALDRUN_M01::GSMInfo_KALDRUN_M01(IPortChannel* t) : CATPhoneChannel(t), CGSMInfo_Generic(t) {
  TraceInstantiation(t, 'D', "GSMInfo_KALDRUN_M01");
}
GSMInfo_KALDRUN_M02::GSMInfo_KALDRUN_M02(IPortChannel* t) : CATPhoneChannel(t), CGSMInfo_Generic(t) {
  TraceInstantiation(t, 'D', "GSMInfo_KALDRUN_M02");
}
GSMInfo_KALDRUN_M03::GSMInfo_KALDRUN_M03(IPortChannel* t) : CATPhoneChannel(t), CGSMInfo_Generic(t) {
  TraceInstantiation(t, 'D', "GSMInfo_KALDRUN_M03");
}
GSMInfo_KALDRUN_M04::GSMInfo_KALDRUN_M04(IPortChannel* t) : CATPhoneChannel(t), CGSMInfo_Generic(t) {
  TraceInstantiation(t, 'D', "GSMInfo_KALDRUN_M04");
}
CGSMInfo_ZentaxMeldrixCombo::CGSMInfo_ZentaxMeldrixCombo(IPortChannel* t) : CATPhoneChannel(t), CGSMInfo_Generic(t) {
  TraceInstantiation(t, 'D', "CGSMInfo_ZentaxMeldrixCombo");
}
GSMInfo_ZENTAX_M01::GSMInfo_ZENTAX_M01(IPortChannel* t) : CATPhoneChannel(t), CGSMInfo_Generic(t) {
  TraceInstantiation(t, 'D', "GSMInfo_ZENTAX_M01");
}
GSMInfo_ZENTAX_M02::GSMInfo_ZENTAX_M02(IPortChannel* t) : CATPhoneChannel(t), CGSMInfo_Generic(t) {
  TraceInstantiation(t, 'D', "GSMInfo_ZENTAX_M02");
}
CGSMInfo_MORLA_M01::CGSMInfo_MORLA_M01(IPortChannel* t) : CATPhoneChannel(t), CGSMInfo_Generic(t) {
  TraceInstantiation(t, 'D', "CGSMInfo_MORLA_M01");
}
CGSMInfo_MORLA_M02::CGSMInfo_MORLA_M02(IPortChannel* t) : CATPhoneChannel(t), CGSMInfo_Generic(t) {
  TraceInstantiation(t, 'D', "CGSMInfo_MORLA_M02");
}
CGSMInfo_Capitel_PCMCIA::CGSMInfo_Capitel_PCMCIA(IPortChannel* t) : CATPhoneChannel(t), CGSMInfo_Generic(t) {
  TraceInstantiation(t, 'D', "CGSMInfo_Capitel_PCMCIA");
}
CGSMInfo_NOKIA12EDGE::CGSMInfo_NOKIA12EDGE(IPortChannel* t) : CATPhoneChannel(t), CGSMInfo_Generic(t) {
  TraceInstantiation(t, 'D', "CGSMInfo_NOKIA12EDGE");
}
CGSMInfo_NOKIA7600::CGSMInfo_NOKIA7600(IPortChannel* t) : CATPhoneChannel(t), CGSMInfo_Generic(t) {
  TraceInstantiation(t, 'D', "CGSMInfo_NOKIA7600");
}
GSMInfo_Capitel::GSMInfo_Capitel(IPortChannel* t) : CATPhoneChannel(t), CGSMInfo_Generic(t) {
  TraceInstantiation(t, 'D', "GSMInfo_Capitel");
}
GSMInfo_DBTel::GSMInfo_DBTel(IPortChannel* t) : CATPhoneChannel(t), CGSMInfo_Generic(t) {
  TraceInstantiation(t, 'D', "GSMInfo_DBTel");
}
GSMInfo_ERICSSONGC7x::GSMInfo_ERICSSONGC7x(IPortChannel* t) : CATPhoneChannel(t), CGSMInfo_Generic(t) {
  TraceInstantiation(t, 'D', "GSMInfo_ERICSSONGC7x");
}
GSMInfo_ERICSSONGC8x::GSMInfo_ERICSSONGC8x(IPortChannel* t) : CATPhoneChannel(t), CGSMInfo_Generic(t) {
  TraceInstantiation(t, 'D', "GSMInfo_ERICSSONGC8x");
}
GSMInfo_ERICSSONP800::GSMInfo_ERICSSONP800(IPortChannel* t) : CATPhoneChannel(t), CGSMInfo_Generic(t) {
  TraceInstantiation(t, 'D', "GSMInfo_ERICSSONP800");
}
GSMInfo_ERICSSONT300::GSMInfo_ERICSSONT300(IPortChannel* t) : CATPhoneChannel(t), CGSMInfo_Generic(t) {
  TraceInstantiation(t, 'D', "GSMInfo_ERICSSONT300");
}
GSMInfo_ERICSSONT39::GSMInfo_ERICSSONT39(IPortChannel* t) : CATPhoneChannel(t), CGSMInfo_Generic(t) {
  TraceInstantiation(t, 'D', "GSMInfo_ERICSSONT39");
}
GSMInfo_ERICSSONT610::GSMInfo_ERICSSONT610(IPortChannel* t) : CATPhoneChannel(t), CGSMInfo_Generic(t) {
  TraceInstantiation(t, 'D', "GSMInfo_ERICSSONT610");
}
GSMInfo_ERICSSONT68::GSMInfo_ERICSSONT68(IPortChannel* t) : CATPhoneChannel(t), CGSMInfo_Generic(t) {
  TraceInstantiation(t, 'D', "GSMInfo_ERICSSONT68");
}
GSMInfo_ERICSSONZ1010::GSMInfo_ERICSSONZ1010(IPortChannel* t) : CATPhoneChannel(t), CGSMInfo_Generic(t) {
  TraceInstantiation(t, 'D', "GSMInfo_ERICSSONZ1010");
}
GSMInfo_FISIO825::GSMInfo_FISIO825(IPortChannel* t) : CATPhoneChannel(t), CGSMInfo_Generic(t) {
  TraceInstantiation(t, 'D', "GSMInfo_FISIO825");
}
GSMInfo_LEGEND::GSMInfo_LEGEND(IPortChannel* t) : CATPhoneChannel(t), CGSMInfo_Generic(t) {
  TraceInstantiation(t, 'D', "GSMInfo_LEGEND");
}
GSMInfo_LGU8150::GSMInfo_LGU8150(IPortChannel* t) : CATPhoneChannel(t), CGSMInfo_Generic(t) {
  TraceInstantiation(t, 'D', "GSMInfo_LGU8150");
}
GSMInfo_LPGPRS160C::GSMInfo_LPGPRS160C(IPortChannel* t) : CATPhoneChannel(t), CGSMInfo_Generic(t) {
  TraceInstantiation(t, 'D', "GSMInfo_LPGPRS160C");
}
GSMInfo_MotorolaL::GSMInfo_MotorolaL(IPortChannel* t) : CATPhoneChannel(t), CGSMInfo_Generic(t) {
  TraceInstantiation(t, 'D', "GSMInfo_MotorolaL");
}
GSMInfo_MOTOROLAV300::GSMInfo_MOTOROLAV300(IPortChannel* t) : CATPhoneChannel(t), CGSMInfo_Generic(t) {
  TraceInstantiation(t, 'D', "GSMInfo_MOTOROLAV300");
}
GSMInfo_NOKIA6100::GSMInfo_NOKIA6100(IPortChannel* t) : CATPhoneChannel(t), CGSMInfo_Generic(t) {
  TraceInstantiation(t, 'D', "GSMInfo_NOKIA6100");
}
GSMInfo_NOKIA6230i::GSMInfo_NOKIA6230i(IPortChannel* t) : CATPhoneChannel(t), CGSMInfo_Generic(t) {
  TraceInstantiation(t, 'D', "GSMInfo_NOKIA6230i");
}
GSMInfo_NOKIA7210::GSMInfo_NOKIA7210(IPortChannel* t) : CATPhoneChannel(t), CGSMInfo_Generic(t) {
  TraceInstantiation(t, 'D', "GSMInfo_NOKIA7210");
}
GSMInfo_NOKIA8310::GSMInfo_NOKIA8310(IPortChannel* t) : CATPhoneChannel(t), CGSMInfo_Generic(t) {
  TraceInstantiation(t, 'D', "GSMInfo_NOKIA8310");
}
GSMInfo_Novatel::GSMInfo_Novatel(IPortChannel* t) : CATPhoneChannel(t), CGSMInfo_Generic(t) {
  TraceInstantiation(t, 'D', "GSMInfo_Novatel");
}
GSMInfo_NovatelU530::GSMInfo_NovatelU530(IPortChannel* t) : CATPhoneChannel(t), CGSMInfo_Generic(t) {
  TraceInstantiation(t, 'D', "GSMInfo_NovatelU530");
}
GSMInfo_NovatelU630::GSMInfo_NovatelU630(IPortChannel* t) : CATPhoneChannel(t), CGSMInfo_Generic(t) {
  TraceInstantiation(t, 'D', "GSMInfo_NovatelU630");
}
GSMInfo_Samsung::GSMInfo_Samsung(IPortChannel* t) : CATPhoneChannel(t), CGSMInfo_Generic(t) {
  TraceInstantiation(t, 'D', "GSMInfo_Samsung");
}
GSMInfo_SamsungD500::GSMInfo_SamsungD500(IPortChannel* t) : CATPhoneChannel(t), CGSMInfo_Generic(t) {
  TraceInstantiation(t, 'D', "GSMInfo_SamsungD500");
}
GSMInfo_TOSHIBATS21i::GSMInfo_TOSHIBATS21i(IPortChannel* t) : CATPhoneChannel(t), CGSMInfo_Generic(t) {
  TraceInstantiation(t, 'D', "GSMInfo_TOSHIBATS21i");
}
GSMInfo_TRIUM::GSMInfo_TRIUM(IPortChannel* t) : CATPhoneChannel(t), CGSMInfo_Generic(t) {
  TraceInstantiation(t, 'D', "GSMInfo_TRIUM");
}
GSMInfo_Voxson::GSMInfo_Voxson(IPortChannel* t) : CATPhoneChannel(t), CGSMInfo_Generic(t) {
  TraceInstantiation(t, 'D', "GSMInfo_Voxson");
}
GSMInfo_WaveCom::GSMInfo_WaveCom(IPortChannel* t) : CATPhoneChannel(t), CGSMInfo_Generic(t) {
  TraceInstantiation(t, 'D', "GSMInfo_WaveCom");
}
GSMInfo_WavecomCDMA::GSMInfo_WavecomCDMA(IPortChannel* t) : CATPhoneChannel(t), CGSMInfo_Generic(t) {
  TraceInstantiation(t, 'D', "GSMInfo_WavecomCDMA");
}
GSMInfo_WavecomX50::GSMInfo_WavecomX50(IPortChannel* t) : CATPhoneChannel(t), CGSMInfo_Generic(t) {
  TraceInstantiation(t, 'D', "GSMInfo_WavecomX50");
}

// --- the operations that are more than a value ---------------------------------------

// The Kaldrun phones take the new speed but do not always say so: the port
// has followed, so the change counts as made.
int GSMInfo_KALDRUN_M01::SetSpeed(std::uint32_t* speed, bool phoneFollowsPort) {
  (void)CGSMInfo_Generic::SetSpeed(speed, phoneFollowsPort);
  return 1;
}
int GSMInfo_KALDRUN_M02::SetSpeed(std::uint32_t* speed, bool phoneFollowsPort) {
  (void)CGSMInfo_Generic::SetSpeed(speed, phoneFollowsPort);
  return 1;
}
int GSMInfo_KALDRUN_M04::SetSpeed(std::uint32_t* speed, bool phoneFollowsPort) {
  (void)CGSMInfo_Generic::SetSpeed(speed, phoneFollowsPort);
  return 1;
}

int GSMInfo_MotorolaL::SetSpeed(std::uint32_t* speed, bool) { return FixedSpeed57600(speed); }
int GSMInfo_MOTOROLAV300::SetSpeed(std::uint32_t* speed, bool) { return FixedSpeed57600(speed); }

// The phone leaves data mode on the escape and ends the call with +CHUP
// whether or not the caller asked for the escape.
int GSMInfo_NOKIA6230i::HangUp(bool) { return Execute("+++\rAT+CHUP\r", false); }

// The CDMA modules keep their one character set: asking for it again, or
// for the default (0), changes nothing.
int GSMInfo_WavecomCDMA::SetCharSetCode(int code) {
  if (code == 0 || code == currentCharSet()) return 1;
  return CGSMInfo_Generic::SetCharSetCode(code);
}

}  // namespace nuvgprs
