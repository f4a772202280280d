/*
 * Builds the drivers for particular phones, modems and cards, each joining a GSM part, a
 * packet-data part and GPRS_Generic on one transport pointer. The constructors follow one pattern:
 * initialise the virtual bases, then trace the class name. What sets a model apart is the choice
 * of parts, and several models borrow a part from a relative. A few constructors then go on to
 * change the port, after their own trace line, through small helpers that keep no state and work
 * on the transport itself, not on the driver.
 */
#include "connect/device/GPRSModels.h"

#include "connect/device/DeviceStrings.h"
#include "connect/device/SerialChannel.h"

namespace nuvgprs {
namespace {

// Gives the transport as a serial channel, or null when it is null, reports itself as not serial,
// or is not really a CSerialChannel. The helpers below rely on that null to do nothing, so their
// callers need no check of their own.
CSerialChannel* SerialOf(IPortChannel* transport) {
  // The null test has to come first because IsSerial is called through the pointer. The
  // dynamic_cast is a second test: a transport that answers non-zero but has another type still
  // ends up as null.
  return transport != nullptr && transport->IsSerial() != 0 ? dynamic_cast<CSerialChannel*>(transport) : nullptr;
}

// Changes one field by reading the settings, altering a copy and handing the whole set back, so
// the speed and time-outs already chosen for the port are passed on unchanged.
void SetInterCommandDelay(IPortChannel* transport, std::uint16_t ms) {
  CSerialChannel* serial = SerialOf(transport);
  if (serial == nullptr) return;
  // Starting from the current settings matters: a fresh Settings object would overwrite the other
  // fields with its defaults when it is handed back.
  CSerialChannel::Settings settings = serial->settings();
  settings.interCommandDelay = ms;
  // The changed set must be handed over before ApplySettings runs, otherwise the apply step would
  // work with the old delay.
  serial->SetSettings(settings);
  serial->ApplySettings();
}

// The card's slow line: long pauses between commands and 56000 bit/s. The
// read time-out stays what the channel has.
void SetSlowSerialLine(IPortChannel* transport) {
  CSerialChannel* serial = SerialOf(transport);
  if (serial == nullptr) return;
  // Fields not assigned below keep the channel's values. A channel with a read time-out of 500
  // before this call is still given 500 afterwards, while its write time-out becomes 800 whatever
  // it was.
  CSerialChannel::Settings settings = serial->settings();
  settings.interCommandDelay = 1000;
  settings.writeTimeout = 800;
  settings.readInterval = 60;
  settings.dteSpeed = 56000;
  serial->SetSettings(settings);
  serial->ApplySettings();
}

// These devices run without flow control: the port goes to soft flow
// control first, then to none, and the trace shows both.
void SoftThenNoFlowControl(IPortChannel* transport) {
  // Flow control goes through its own call here, not through the Settings copy that the other two
  // helpers use.
  CSerialChannel* serial = SerialOf(transport);
  if (serial == nullptr) return;
  // The order decides the result: the last call wins, so the port is left with no flow control.
  // Swapping the two lines would leave it on soft flow control.
  serial->SetFlowControl(CSerialPort::kFlowSoft, true, true);
  serial->SetFlowControl(CSerialPort::kFlowNone, true, true);
}

}  // namespace

// The most derived class builds every virtual base on the transport t, in
// the order the compiler builds them: the order of the trace lines.
GPRS_MARVO_M01::GPRS_MARVO_M01(IPortChannel* t)
    : CATPhoneChannel(t),
      CGSMInfo_Generic(t),
      GSMInfo_MARVO_M01(t),
      GPRSInfo_Generic(t),
      GPRSInfo_MARVO_M01(t),
      GPRS_Generic(t) {
  // Runs in the constructor body, so every base has already been built and this is the last
  // construction line in the trace. The name is a plain literal, not derived from the type, so a
  // constructor copied for a new model needs its text changed too.
  TraceInstantiation(t, 'L', "GPRS_MARVO_M01");
}
GPRS_MARVO_M02::GPRS_MARVO_M02(IPortChannel* t)
    : CATPhoneChannel(t),
      CGSMInfo_Generic(t),
      GSMInfo_MARVO_M02(t),
      GPRSInfo_Generic(t),
      GPRSInfo_MARVO_M02(t),
      GPRS_Generic(t) {
  TraceInstantiation(t, 'L', "GPRS_MARVO_M02");
}
GPRS_MARVO_M03::GPRS_MARVO_M03(IPortChannel* t)
    : CATPhoneChannel(t),
      CGSMInfo_Generic(t),
      GSMInfo_MARVO_M03(t),
      GPRSInfo_Generic(t),
      GPRSInfo_MARVO_M03(t),
      GPRS_Generic(t) {
  TraceInstantiation(t, 'L', "GPRS_MARVO_M03");
}
GPRS_MARVO_M04::GPRS_MARVO_M04(IPortChannel* t)
    : CATPhoneChannel(t),
      CGSMInfo_Generic(t),
      GSMInfo_MARVO_M04(t),
      GPRSInfo_Generic(t),
      GPRSInfo_MARVO_M04(t),
      GPRS_Generic(t) {
  TraceInstantiation(t, 'L', "GPRS_MARVO_M04");
}
// GSMInfo_MARVO_M04 is named as well because it is a virtual base beneath GSMInfo_MARVO_M05. When
// GPRS_MARVO_M05 is the complete object, the initialiser that GSMInfo_MARVO_M05 has for it is
// skipped, and this one supplies the transport.
GPRS_MARVO_M05::GPRS_MARVO_M05(IPortChannel* t)
    : CATPhoneChannel(t),
      CGSMInfo_Generic(t),
      GSMInfo_MARVO_M04(t),
      GSMInfo_MARVO_M05(t),
      GPRSInfo_Generic(t),
      GPRSInfo_MARVO_M05(t),
      GPRS_Generic(t) {
  TraceInstantiation(t, 'L', "GPRS_MARVO_M05");
}
// CGSMInfo_Generic and GPRSInfo_Generic are not in this class's own base list but are reached
// through its bases, and still have to be initialised here. No model-specific packet-data part is
// joined. GPRS_Generic comes before CGSMInfo_KALDRUNQX3 because the class declares its bases that
// way round.
CGPRS_KALDRUNQX3::CGPRS_KALDRUNQX3(IPortChannel* t)
    : CATPhoneChannel(t), CGSMInfo_Generic(t), GPRSInfo_Generic(t), GPRS_Generic(t), CGSMInfo_KALDRUNQX3(t) {
  TraceInstantiation(t, 'D', "CGPRS_KALDRUNQX3");
}
GPRS_KALDRUN_M01::GPRS_KALDRUN_M01(IPortChannel* t)
    : CATPhoneChannel(t),
      CGSMInfo_Generic(t),
      GSMInfo_KALDRUN_M01(t),
      GPRSInfo_Generic(t),
      GPRSInfo_KALDRUN_M01(t),
      GPRS_Generic(t) {
  TraceInstantiation(t, 'L', "GPRS_KALDRUN_M01");
}
// Only the GSM part is specific to this model; packet-data calls get the behaviour of
// GPRSInfo_Generic.
GPRS_KALDRUN_M02::GPRS_KALDRUN_M02(IPortChannel* t)
    : CATPhoneChannel(t), CGSMInfo_Generic(t), GSMInfo_KALDRUN_M02(t), GPRSInfo_Generic(t), GPRS_Generic(t) {
  TraceInstantiation(t, 'L', "GPRS_KALDRUN_M02");
}
GPRS_KALDRUN_M03::GPRS_KALDRUN_M03(IPortChannel* t)
    : CATPhoneChannel(t),
      CGSMInfo_Generic(t),
      GSMInfo_KALDRUN_M03(t),
      GPRSInfo_Generic(t),
      GPRSInfo_KALDRUN_M03(t),
      GPRS_Generic(t) {
  TraceInstantiation(t, 'L', "GPRS_KALDRUN_M03");
}
// Pairs its own GSM part with the packet-data part of GPRS_KALDRUN_M01, so a change to
// GPRSInfo_KALDRUN_M01 affects both drivers.
GPRS_KALDRUN_M04::GPRS_KALDRUN_M04(IPortChannel* t)
    : CATPhoneChannel(t),
      CGSMInfo_Generic(t),
      GSMInfo_KALDRUN_M04(t),
      GPRSInfo_Generic(t),
      GPRSInfo_KALDRUN_M01(t),
      GPRS_Generic(t) {
  TraceInstantiation(t, 'L', "GPRS_KALDRUN_M04");
}
CGPRS_ZentaxMeldrixCombo::CGPRS_ZentaxMeldrixCombo(IPortChannel* t)
    : CATPhoneChannel(t),
      CGSMInfo_Generic(t),
      CGSMInfo_ZentaxMeldrixCombo(t),
      GPRSInfo_Generic(t),
      CGPRSInfo_ZentaxMeldrixCombo(t),
      GPRS_Generic(t) {
  TraceInstantiation(t, 'L', "CGPRS_ZentaxMeldrixCombo");
  // Sets only the delay between commands. The read time-out stays as it was until SetTimeout is
  // called, which then maps the value: 2000 becomes 320 and 5000 becomes 1000.
  SetInterCommandDelay(t, 100);
}
GPRS_ZENTAX_M01::GPRS_ZENTAX_M01(IPortChannel* t)
    : CATPhoneChannel(t),
      CGSMInfo_Generic(t),
      GSMInfo_ZENTAX_M01(t),
      GPRSInfo_Generic(t),
      GPRSInfo_ZENTAX_M01(t),
      GPRS_Generic(t) {
  TraceInstantiation(t, 'L', "GPRS_ZENTAX_M01");
}
GPRS_ZENTAX_M02::GPRS_ZENTAX_M02(IPortChannel* t)
    : CATPhoneChannel(t),
      CGSMInfo_Generic(t),
      GSMInfo_ZENTAX_M02(t),
      GPRSInfo_Generic(t),
      GPRSInfo_ZENTAX_M02(t),
      GPRS_Generic(t) {
  TraceInstantiation(t, 'L', "GPRS_ZENTAX_M02");
}
GPRS_MORLA_M01::GPRS_MORLA_M01(IPortChannel* t)
    : CATPhoneChannel(t),
      CGSMInfo_Generic(t),
      CGSMInfo_MORLA_M01(t),
      GPRSInfo_Generic(t),
      GPRSInfo_MORLA_M01(t),
      GPRS_Generic(t) {
  TraceInstantiation(t, 'L', "GPRS_MORLA_M01");
}
GPRS_MORLA_M02::GPRS_MORLA_M02(IPortChannel* t)
    : CATPhoneChannel(t),
      CGSMInfo_Generic(t),
      CGSMInfo_MORLA_M02(t),
      GPRSInfo_Generic(t),
      GPRSInfo_MORLA_M02(t),
      GPRS_Generic(t) {
  TraceInstantiation(t, 'L', "GPRS_MORLA_M02");
}
CGPRS_Capitel_PCMCIA::CGPRS_Capitel_PCMCIA(IPortChannel* t)
    : CATPhoneChannel(t),
      CGSMInfo_Generic(t),
      CGSMInfo_Capitel_PCMCIA(t),
      GPRSInfo_Generic(t),
      CGPRSInfo_Capitel_PCMCIA(t),
      GPRS_Generic(t) {
  TraceInstantiation(t, 'L', "CGPRS_Capitel_PCMCIA");
  // Has an effect only on a serial transport; on any other, or on null, the driver is built and
  // the port is left alone.
  SoftThenNoFlowControl(t);
}
CGPRS_NOKIA7600::CGPRS_NOKIA7600(IPortChannel* t)
    : CATPhoneChannel(t),
      CGSMInfo_Generic(t),
      CGSMInfo_NOKIA7600(t),
      GPRSInfo_Generic(t),
      CGPRSInfo_NOKIA7600(t),
      GPRS_Generic(t) {
  TraceInstantiation(t, 'L', "CGPRS_NOKIA7600");
  // Goes straight to the transport, so it needs its own null check, which the serial helpers get
  // from SerialOf. The value equals what MapReadTimeout gives for requests up to 3000 ms, so the
  // port starts on the short setting. The result is dropped on purpose: construction goes on
  // whatever it is.
  if (t != nullptr) (void)t->SetReadTimeout(320);
}
GPRS_Capitel::GPRS_Capitel(IPortChannel* t)
    : CATPhoneChannel(t),
      CGSMInfo_Generic(t),
      GSMInfo_Capitel(t),
      GPRSInfo_Generic(t),
      GPRSInfo_Capitel(t),
      GPRS_Generic(t) {
  TraceInstantiation(t, 'L', "GPRS_Capitel");
  SoftThenNoFlowControl(t);
}
GPRS_DBTel::GPRS_DBTel(IPortChannel* t)
    : CATPhoneChannel(t),
      CGSMInfo_Generic(t),
      GSMInfo_DBTel(t),
      GPRSInfo_Generic(t),
      GPRSInfo_DBTel(t),
      GPRS_Generic(t) {
  TraceInstantiation(t, 'L', "GPRS_DBTel");
}
// There is no model-specific GSM part, so CGSMInfo_Generic is used as it is. It stands after
// GPRSInfo_EASTCOM to match the declared base order; moving initialisers here would not change the
// real construction order, only the base list in the class does.
GPRS_EASTCOM::GPRS_EASTCOM(IPortChannel* t)
    : CATPhoneChannel(t), GPRSInfo_Generic(t), GPRSInfo_EASTCOM(t), CGSMInfo_Generic(t), GPRS_Generic(t) {
  TraceInstantiation(t, 'L', "GPRS_EASTCOM");
}
GPRS_ERICSSONGC7x::GPRS_ERICSSONGC7x(IPortChannel* t)
    : CATPhoneChannel(t),
      CGSMInfo_Generic(t),
      GSMInfo_ERICSSONGC7x(t),
      GPRSInfo_Generic(t),
      GPRSInfo_ERICSSONGC7x(t),
      GPRS_Generic(t) {
  TraceInstantiation(t, 'L', "GPRS_ERICSSONGC7x");
}
GPRS_ERICSSONGC8x::GPRS_ERICSSONGC8x(IPortChannel* t)
    : CATPhoneChannel(t),
      CGSMInfo_Generic(t),
      GSMInfo_ERICSSONGC8x(t),
      GPRSInfo_Generic(t),
      GPRSInfo_ERICSSONGC8x(t),
      GPRS_Generic(t) {
  TraceInstantiation(t, 'L', "GPRS_ERICSSONGC8x");
}
GPRS_ERICSSONP800::GPRS_ERICSSONP800(IPortChannel* t)
    : CATPhoneChannel(t),
      CGSMInfo_Generic(t),
      GSMInfo_ERICSSONP800(t),
      GPRSInfo_Generic(t),
      GPRSInfo_ERICSSONP800(t),
      GPRS_Generic(t) {
  TraceInstantiation(t, 'L', "GPRS_ERICSSONP800");
}
// Uses the packet-data part of GPRS_ERICSSONT39, as GPRS_ERICSSONT610 does, so an edit to
// GPRSInfo_ERICSSONT39 reaches three drivers.
GPRS_ERICSSONT300::GPRS_ERICSSONT300(IPortChannel* t)
    : CATPhoneChannel(t),
      CGSMInfo_Generic(t),
      GSMInfo_ERICSSONT300(t),
      GPRSInfo_Generic(t),
      GPRSInfo_ERICSSONT39(t),
      GPRS_Generic(t) {
  TraceInstantiation(t, 'L', "GPRS_ERICSSONT300");
}
GPRS_ERICSSONT39::GPRS_ERICSSONT39(IPortChannel* t)
    : CATPhoneChannel(t),
      CGSMInfo_Generic(t),
      GSMInfo_ERICSSONT39(t),
      GPRSInfo_Generic(t),
      GPRSInfo_ERICSSONT39(t),
      GPRS_Generic(t) {
  TraceInstantiation(t, 'L', "GPRS_ERICSSONT39");
}
GPRS_ERICSSONT610::GPRS_ERICSSONT610(IPortChannel* t)
    : CATPhoneChannel(t),
      CGSMInfo_Generic(t),
      GSMInfo_ERICSSONT610(t),
      GPRSInfo_Generic(t),
      GPRSInfo_ERICSSONT39(t),
      GPRS_Generic(t) {
  TraceInstantiation(t, 'L', "GPRS_ERICSSONT610");
}
GPRS_ERICSSONT68::GPRS_ERICSSONT68(IPortChannel* t)
    : CATPhoneChannel(t),
      CGSMInfo_Generic(t),
      GSMInfo_ERICSSONT68(t),
      GPRSInfo_Generic(t),
      GPRSInfo_ERICSSONT68(t),
      GPRS_Generic(t) {
  TraceInstantiation(t, 'L', "GPRS_ERICSSONT68");
}
// The sharing runs the other way here: the GSM part is that of GPRS_ERICSSONT39, and the
// packet-data part is the model's own.
GPRS_ERICSSONV800::GPRS_ERICSSONV800(IPortChannel* t)
    : CATPhoneChannel(t),
      CGSMInfo_Generic(t),
      GSMInfo_ERICSSONT39(t),
      GPRSInfo_Generic(t),
      GPRSInfo_ERICSSONV800(t),
      GPRS_Generic(t) {
  TraceInstantiation(t, 'L', "GPRS_ERICSSONV800");
}
GPRS_ERICSSONZ1010::GPRS_ERICSSONZ1010(IPortChannel* t)
    : CATPhoneChannel(t),
      CGSMInfo_Generic(t),
      GSMInfo_ERICSSONZ1010(t),
      GPRSInfo_Generic(t),
      GPRSInfo_ERICSSONZ1010(t),
      GPRS_Generic(t) {
  TraceInstantiation(t, 'L', "GPRS_ERICSSONZ1010");
}
GPRS_FISIO825::GPRS_FISIO825(IPortChannel* t)
    : CATPhoneChannel(t),
      CGSMInfo_Generic(t),
      GSMInfo_FISIO825(t),
      GPRSInfo_Generic(t),
      GPRSInfo_FISIO825(t),
      GPRS_Generic(t) {
  TraceInstantiation(t, 'L', "GPRS_FISIO825");
}
// Like GPRS_KALDRUN_M02, joins a specific GSM part with the plain GPRSInfo_Generic.
GPRS_LEGEND::GPRS_LEGEND(IPortChannel* t)
    : CATPhoneChannel(t), CGSMInfo_Generic(t), GSMInfo_LEGEND(t), GPRSInfo_Generic(t), GPRS_Generic(t) {
  TraceInstantiation(t, 'L', "GPRS_LEGEND");
}
GPRS_LGU8150::GPRS_LGU8150(IPortChannel* t)
    : CATPhoneChannel(t),
      CGSMInfo_Generic(t),
      GSMInfo_LGU8150(t),
      GPRSInfo_Generic(t),
      GPRSInfo_LGU8150(t),
      GPRS_Generic(t) {
  TraceInstantiation(t, 'L', "GPRS_LGU8150");
}
GPRS_LPGPRS160C::GPRS_LPGPRS160C(IPortChannel* t)
    : CATPhoneChannel(t),
      CGSMInfo_Generic(t),
      GSMInfo_LPGPRS160C(t),
      GPRSInfo_Generic(t),
      GPRSInfo_LPGPRS160C(t),
      GPRS_Generic(t) {
  TraceInstantiation(t, 'L', "GPRS_LPGPRS160C");
  // Leaves the read time-out alone, yet this class also maps SetTimeout, so the first later call
  // replaces the channel's value with 320 or 1000.
  SetSlowSerialLine(t);
}
GPRS_MotorolaL::GPRS_MotorolaL(IPortChannel* t)
    : CATPhoneChannel(t),
      CGSMInfo_Generic(t),
      GSMInfo_MotorolaL(t),
      GPRSInfo_Generic(t),
      GPRSInfo_MotorolaL(t),
      GPRS_Generic(t) {
  TraceInstantiation(t, 'L', "GPRS_MotorolaL");
}
// Takes the packet-data part of GPRS_MotorolaL with a GSM part of its own; GPRS_MotorolaV70 does
// the reverse and takes the GSM part.
GPRS_MOTOROLAV300::GPRS_MOTOROLAV300(IPortChannel* t)
    : CATPhoneChannel(t),
      CGSMInfo_Generic(t),
      GSMInfo_MOTOROLAV300(t),
      GPRSInfo_Generic(t),
      GPRSInfo_MotorolaL(t),
      GPRS_Generic(t) {
  TraceInstantiation(t, 'L', "GPRS_MOTOROLAV300");
}
GPRS_MotorolaV70::GPRS_MotorolaV70(IPortChannel* t)
    : CATPhoneChannel(t),
      CGSMInfo_Generic(t),
      GSMInfo_MotorolaL(t),
      GPRSInfo_Generic(t),
      GPRSInfo_MotorolaV70(t),
      GPRS_Generic(t) {
  TraceInstantiation(t, 'L', "GPRS_MotorolaV70");
}
GPRS_NOKIA12EDGE::GPRS_NOKIA12EDGE(IPortChannel* t)
    : CATPhoneChannel(t),
      CGSMInfo_Generic(t),
      CGSMInfo_NOKIA12EDGE(t),
      GPRSInfo_Generic(t),
      GPRSInfo_NOKIA12EDGE(t),
      GPRS_Generic(t) {
  TraceInstantiation(t, 'L', "GPRS_NOKIA12EDGE");
}
// GPRSInfo_NOKIA8310 serves this driver and those for the 6230i, 7210 and 8310, so a change made
// for one of them must suit all four.
GPRS_Nokia6100::GPRS_Nokia6100(IPortChannel* t)
    : CATPhoneChannel(t),
      CGSMInfo_Generic(t),
      GSMInfo_NOKIA6100(t),
      GPRSInfo_Generic(t),
      GPRSInfo_NOKIA8310(t),
      GPRS_Generic(t) {
  TraceInstantiation(t, 'L', "GPRS_Nokia6100");
}
// The constructor leaves the port alone, but the class maps later SetTimeout calls, with the step
// just above 3000: 3000 gives 320 and 3001 gives 1000.
GPRS_Nokia6230i::GPRS_Nokia6230i(IPortChannel* t)
    : CATPhoneChannel(t),
      CGSMInfo_Generic(t),
      GSMInfo_NOKIA6230i(t),
      GPRSInfo_Generic(t),
      GPRSInfo_NOKIA8310(t),
      GPRS_Generic(t) {
  TraceInstantiation(t, 'L', "GPRS_Nokia6230i");
}
// GPRS_Generic is declared before GPRSInfo_NOKIA8310, so its trace line comes first.
// GPRSInfo_Generic is still built ahead of both, being a base they share.
GPRS_Nokia7210::GPRS_Nokia7210(IPortChannel* t)
    : CATPhoneChannel(t),
      CGSMInfo_Generic(t),
      GSMInfo_NOKIA7210(t),
      GPRSInfo_Generic(t),
      GPRS_Generic(t),
      GPRSInfo_NOKIA8310(t) {
  TraceInstantiation(t, 'L', "GPRS_Nokia7210");
}
GPRS_Nokia8310::GPRS_Nokia8310(IPortChannel* t)
    : CATPhoneChannel(t),
      CGSMInfo_Generic(t),
      GSMInfo_NOKIA8310(t),
      GPRSInfo_Generic(t),
      GPRSInfo_NOKIA8310(t),
      GPRS_Generic(t) {
  TraceInstantiation(t, 'L', "GPRS_Nokia8310");
}
GPRS_Novatel::GPRS_Novatel(IPortChannel* t)
    : CATPhoneChannel(t),
      CGSMInfo_Generic(t),
      GSMInfo_Novatel(t),
      GPRSInfo_Generic(t),
      GPRSInfo_Novatel(t),
      GPRS_Generic(t) {
  TraceInstantiation(t, 'L', "GPRS_Novatel");
}
GPRS_NovatelU530::GPRS_NovatelU530(IPortChannel* t)
    : CATPhoneChannel(t),
      CGSMInfo_Generic(t),
      GSMInfo_NovatelU530(t),
      GPRSInfo_Generic(t),
      GPRSInfo_NovatelU530(t),
      GPRS_Generic(t) {
  TraceInstantiation(t, 'L', "GPRS_NovatelU530");
}
GPRS_NovatelU630::GPRS_NovatelU630(IPortChannel* t)
    : CATPhoneChannel(t),
      CGSMInfo_Generic(t),
      GSMInfo_NovatelU630(t),
      GPRSInfo_Generic(t),
      GPRSInfo_NovatelU630(t),
      GPRS_Generic(t) {
  TraceInstantiation(t, 'L', "GPRS_NovatelU630");
}
GPRS_Samsung::GPRS_Samsung(IPortChannel* t)
    : CATPhoneChannel(t),
      CGSMInfo_Generic(t),
      GSMInfo_Samsung(t),
      GPRSInfo_Generic(t),
      GPRSInfo_Samsung(t),
      GPRS_Generic(t) {
  TraceInstantiation(t, 'L', "GPRS_Samsung");
}
GPRS_SamsungD500::GPRS_SamsungD500(IPortChannel* t)
    : CATPhoneChannel(t),
      CGSMInfo_Generic(t),
      GSMInfo_SamsungD500(t),
      GPRSInfo_Generic(t),
      GPRSInfo_SamsungD500(t),
      GPRS_Generic(t) {
  TraceInstantiation(t, 'L', "GPRS_SamsungD500");
}
// Reuses the GSM part of GPRS_Samsung and differs from that driver in its packet-data part.
GPRS_SamsungE310::GPRS_SamsungE310(IPortChannel* t)
    : CATPhoneChannel(t),
      CGSMInfo_Generic(t),
      GSMInfo_Samsung(t),
      GPRSInfo_Generic(t),
      GPRSInfo_SamsungE310(t),
      GPRS_Generic(t) {
  TraceInstantiation(t, 'L', "GPRS_SamsungE310");
}
// Built like GPRS_EASTCOM: a specific packet-data part first, then the plain CGSMInfo_Generic.
GPRS_SHARP::GPRS_SHARP(IPortChannel* t)
    : CATPhoneChannel(t), GPRSInfo_Generic(t), GPRSInfo_SHARP(t), CGSMInfo_Generic(t), GPRS_Generic(t) {
  TraceInstantiation(t, 'L', "GPRS_SHARP");
}
GPRS_TOSHIBATS21i::GPRS_TOSHIBATS21i(IPortChannel* t)
    : CATPhoneChannel(t),
      CGSMInfo_Generic(t),
      GSMInfo_TOSHIBATS21i(t),
      GPRSInfo_Generic(t),
      GPRSInfo_TOSHIBATS21i(t),
      GPRS_Generic(t) {
  TraceInstantiation(t, 'L', "GPRS_TOSHIBATS21i");
  SoftThenNoFlowControl(t);
}
GPRS_TRIUM::GPRS_TRIUM(IPortChannel* t)
    : CATPhoneChannel(t),
      CGSMInfo_Generic(t),
      GSMInfo_TRIUM(t),
      GPRSInfo_Generic(t),
      GPRSInfo_TRIUM(t),
      GPRS_Generic(t) {
  TraceInstantiation(t, 'L', "GPRS_TRIUM");
}
// The packet-data part is spelled GPRSInfo_Vosxon, unlike the driver, so a search for the driver's
// spelling does not find it.
GPRS_Voxson::GPRS_Voxson(IPortChannel* t)
    : CATPhoneChannel(t),
      CGSMInfo_Generic(t),
      GSMInfo_Voxson(t),
      GPRSInfo_Generic(t),
      GPRSInfo_Vosxon(t),
      GPRS_Generic(t) {
  TraceInstantiation(t, 'L', "GPRS_Voxson");
}
// The parts differ in letter case, GSMInfo_WaveCom and GPRSInfo_Wavecom, and must be written
// exactly so.
GPRS_WAVECOM::GPRS_WAVECOM(IPortChannel* t)
    : CATPhoneChannel(t),
      CGSMInfo_Generic(t),
      GSMInfo_WaveCom(t),
      GPRSInfo_Generic(t),
      GPRSInfo_Wavecom(t),
      GPRS_Generic(t) {
  TraceInstantiation(t, 'L', "GPRS_WAVECOM");
}
GPRS_WavecomCDMA::GPRS_WavecomCDMA(IPortChannel* t)
    : CATPhoneChannel(t),
      CGSMInfo_Generic(t),
      GSMInfo_WavecomCDMA(t),
      GPRSInfo_Generic(t),
      GPRSInfo_WavecomCDMA(t),
      GPRS_Generic(t) {
  TraceInstantiation(t, 'L', "GPRS_WavecomCDMA");
}
// If one of these parts gains a further virtual base that takes the transport, that base must be
// initialised here too, as in GPRS_MARVO_M05. A base with a default constructor would otherwise be
// built without the transport and without a compile error.
GPRS_WavecomX50::GPRS_WavecomX50(IPortChannel* t)
    : CATPhoneChannel(t),
      CGSMInfo_Generic(t),
      GSMInfo_WavecomX50(t),
      GPRSInfo_Generic(t),
      GPRSInfo_WavecomX50(t),
      GPRS_Generic(t) {
  TraceInstantiation(t, 'L', "GPRS_WavecomX50");
}

}  // namespace nuvgprs
