/*
 * Builds the packet-data part of each device family and holds the replacements that are more than
 * a constant: context texts, the wait for attachment, bearer and sparse QoS texts, and one
 * identification. A format operation here passes its arguments to a text builder of packetdata and
 * stores the result in the caller's string, so it sends nothing and can be called without a device
 * answering. The attachment and identification operations do talk to the device, through Execute
 * and QueryValue of the channel underneath. Nothing is remembered between calls: a result depends
 * on the arguments and on what the device answers at that moment.
 */
#include "connect/device/GPRSInfoModels.h"

#include <vector>

#include "connect/device/DeviceStrings.h"
#include "platform/clock/Clock.h"

namespace nuvgprs {
namespace {

// Turns the builders' "no text" into the empty string that the format operations promise. The old
// content of out is replaced, never appended to, so a refused access point name cannot leave an
// earlier command behind. The builder has finished its own string before out is touched.
std::string& GPRSInfoModelsAssign(std::string& out, const std::optional<std::string>& text) {
  out = text.value_or(std::string());
  return out;
}

// The cards attach some time after they were switched on: ask until one
// says so, with a pause after each query that found it detached.
int WaitAttached(GPRSInfo_Generic& part, int* result) {
  // Holds the code of the latest query only; a failure early in the loop is forgotten once a later
  // query answers.
  int code = 0;
  bool attached = false;
  // The flag in the condition ends the loop straight after the successful query. A card that is
  // attached at the third query costs three queries and two pauses, 2 x 250 = 500 ms of sleeping;
  // one attached at the first costs no pause.
  for (int attempt = 0; attempt < gprsmodels::kAttachQueries && !attached; ++attempt) {
    char value[128];
    code = part.QueryValue("+CGATT?", value, sizeof value);
    // The order of the two tests matters: value has no initial content, and the short circuit
    // keeps it from being read when the query did not give 1.
    attached = code == 1 && packetdata::IsAttachedValue(value);
    // A query that failed is followed by the same pause as one that answered "detached", so a card
    // that is not ready to answer yet is given time too. The pause also follows the last attempt.
    if (!attached) plat::Sleep(gprsmodels::kAttachPauseMs);
  }
  // Together the two outputs tell the cases apart: a code of 1 with a return of 0 means the card
  // answered the last query but was still detached, while another code means that last query
  // itself failed.
  if (result != nullptr) *result = code;
  // Success is the flag, not the code, because a query can succeed and report a detached card.
  return attached ? 1 : 0;
}

}  // namespace

// Every part is built on the transport t; the virtual bases named here are
// built by the part only when it is the most derived object (a part alone).
GPRSInfo_MARVO_M01::GPRSInfo_MARVO_M01(IPortChannel* t) : CATPhoneChannel(t), GPRSInfo_Generic(t) {
  TraceInstantiation(t, 'L', "GPRSInfo_MARVO_M01");
}
// Both virtual bases are named in every constructor here because C++ lets only the most derived
// class build them. A driver derived from a part must therefore name them itself; the initialisers
// written here are then skipped, but the constructor body still runs and traces the part.
GPRSInfo_MARVO_M02::GPRSInfo_MARVO_M02(IPortChannel* t) : CATPhoneChannel(t), GPRSInfo_Generic(t) {
  TraceInstantiation(t, 'L', "GPRSInfo_MARVO_M02");
}
GPRSInfo_MARVO_M03::GPRSInfo_MARVO_M03(IPortChannel* t) : CATPhoneChannel(t), GPRSInfo_Generic(t) {
  TraceInstantiation(t, 'L', "GPRSInfo_MARVO_M03");
}
GPRSInfo_MARVO_M04::GPRSInfo_MARVO_M04(IPortChannel* t) : CATPhoneChannel(t), GPRSInfo_Generic(t) {
  TraceInstantiation(t, 'L', "GPRSInfo_MARVO_M04");
}
GPRSInfo_MARVO_M05::GPRSInfo_MARVO_M05(IPortChannel* t) : CATPhoneChannel(t), GPRSInfo_Generic(t) {
  TraceInstantiation(t, 'L', "GPRSInfo_MARVO_M05");
}
GPRSInfo_KALDRUN_M01::GPRSInfo_KALDRUN_M01(IPortChannel* t) : CATPhoneChannel(t), GPRSInfo_Generic(t) {
  TraceInstantiation(t, 'L', "GPRSInfo_KALDRUN_M01");
}
GPRSInfo_KALDRUN_M03::GPRSInfo_KALDRUN_M03(IPortChannel* t) : CATPhoneChannel(t), GPRSInfo_Generic(t) {
  TraceInstantiation(t, 'L', "GPRSInfo_KALDRUN_M03");
}
// The traced name is a hand-written literal and includes the prefix of the class, here CGPRSInfo_.
// Keep it equal to the class name when renaming, since nothing checks it.
CGPRSInfo_ZentaxMeldrixCombo::CGPRSInfo_ZentaxMeldrixCombo(IPortChannel* t) : CATPhoneChannel(t), GPRSInfo_Generic(t) {
  TraceInstantiation(t, 'L', "CGPRSInfo_ZentaxMeldrixCombo");
}
GPRSInfo_ZENTAX_M01::GPRSInfo_ZENTAX_M01(IPortChannel* t) : CATPhoneChannel(t), GPRSInfo_Generic(t) {
  TraceInstantiation(t, 'L', "GPRSInfo_ZENTAX_M01");
}
GPRSInfo_ZENTAX_M02::GPRSInfo_ZENTAX_M02(IPortChannel* t) : CATPhoneChannel(t), GPRSInfo_Generic(t) {
  TraceInstantiation(t, 'L', "GPRSInfo_ZENTAX_M02");
}
GPRSInfo_MORLA_M01::GPRSInfo_MORLA_M01(IPortChannel* t) : CATPhoneChannel(t), GPRSInfo_Generic(t) {
  TraceInstantiation(t, 'L', "GPRSInfo_MORLA_M01");
}
GPRSInfo_MORLA_M02::GPRSInfo_MORLA_M02(IPortChannel* t) : CATPhoneChannel(t), GPRSInfo_Generic(t) {
  TraceInstantiation(t, 'L', "GPRSInfo_MORLA_M02");
}
// This part and GPRSInfo_Capitel are separate classes. A log search for "GPRSInfo_Capitel" finds
// the trace lines of both, because that text is also contained in this name.
CGPRSInfo_Capitel_PCMCIA::CGPRSInfo_Capitel_PCMCIA(IPortChannel* t) : CATPhoneChannel(t), GPRSInfo_Generic(t) {
  TraceInstantiation(t, 'L', "CGPRSInfo_Capitel_PCMCIA");
}
CGPRSInfo_NOKIA7600::CGPRSInfo_NOKIA7600(IPortChannel* t) : CATPhoneChannel(t), GPRSInfo_Generic(t) {
  TraceInstantiation(t, 'L', "CGPRSInfo_NOKIA7600");
}
GPRSInfo_Capitel::GPRSInfo_Capitel(IPortChannel* t) : CATPhoneChannel(t), GPRSInfo_Generic(t) {
  TraceInstantiation(t, 'L', "GPRSInfo_Capitel");
}
GPRSInfo_DBTel::GPRSInfo_DBTel(IPortChannel* t) : CATPhoneChannel(t), GPRSInfo_Generic(t) {
  TraceInstantiation(t, 'L', "GPRSInfo_DBTel");
}
GPRSInfo_EASTCOM::GPRSInfo_EASTCOM(IPortChannel* t) : CATPhoneChannel(t), GPRSInfo_Generic(t) {
  TraceInstantiation(t, 'L', "GPRSInfo_EASTCOM");
}
GPRSInfo_ERICSSONGC7x::GPRSInfo_ERICSSONGC7x(IPortChannel* t) : CATPhoneChannel(t), GPRSInfo_Generic(t) {
  TraceInstantiation(t, 'L', "GPRSInfo_ERICSSONGC7x");
}
GPRSInfo_ERICSSONGC8x::GPRSInfo_ERICSSONGC8x(IPortChannel* t) : CATPhoneChannel(t), GPRSInfo_Generic(t) {
  TraceInstantiation(t, 'L', "GPRSInfo_ERICSSONGC8x");
}
GPRSInfo_ERICSSONP800::GPRSInfo_ERICSSONP800(IPortChannel* t) : CATPhoneChannel(t), GPRSInfo_Generic(t) {
  TraceInstantiation(t, 'L', "GPRSInfo_ERICSSONP800");
}
GPRSInfo_ERICSSONT39::GPRSInfo_ERICSSONT39(IPortChannel* t) : CATPhoneChannel(t), GPRSInfo_Generic(t) {
  TraceInstantiation(t, 'L', "GPRSInfo_ERICSSONT39");
}
GPRSInfo_ERICSSONT68::GPRSInfo_ERICSSONT68(IPortChannel* t) : CATPhoneChannel(t), GPRSInfo_Generic(t) {
  TraceInstantiation(t, 'L', "GPRSInfo_ERICSSONT68");
}
GPRSInfo_ERICSSONV800::GPRSInfo_ERICSSONV800(IPortChannel* t) : CATPhoneChannel(t), GPRSInfo_Generic(t) {
  TraceInstantiation(t, 'L', "GPRSInfo_ERICSSONV800");
}
GPRSInfo_ERICSSONZ1010::GPRSInfo_ERICSSONZ1010(IPortChannel* t) : CATPhoneChannel(t), GPRSInfo_Generic(t) {
  TraceInstantiation(t, 'L', "GPRSInfo_ERICSSONZ1010");
}
GPRSInfo_FISIO825::GPRSInfo_FISIO825(IPortChannel* t) : CATPhoneChannel(t), GPRSInfo_Generic(t) {
  TraceInstantiation(t, 'L', "GPRSInfo_FISIO825");
}
GPRSInfo_LGU8150::GPRSInfo_LGU8150(IPortChannel* t) : CATPhoneChannel(t), GPRSInfo_Generic(t) {
  TraceInstantiation(t, 'L', "GPRSInfo_LGU8150");
}
GPRSInfo_LPGPRS160C::GPRSInfo_LPGPRS160C(IPortChannel* t) : CATPhoneChannel(t), GPRSInfo_Generic(t) {
  TraceInstantiation(t, 'L', "GPRSInfo_LPGPRS160C");
}
GPRSInfo_MotorolaL::GPRSInfo_MotorolaL(IPortChannel* t) : CATPhoneChannel(t), GPRSInfo_Generic(t) {
  TraceInstantiation(t, 'L', "GPRSInfo_MotorolaL");
}
GPRSInfo_MotorolaV70::GPRSInfo_MotorolaV70(IPortChannel* t) : CATPhoneChannel(t), GPRSInfo_Generic(t) {
  TraceInstantiation(t, 'L', "GPRSInfo_MotorolaV70");
}
GPRSInfo_NOKIA12EDGE::GPRSInfo_NOKIA12EDGE(IPortChannel* t) : CATPhoneChannel(t), GPRSInfo_Generic(t) {
  TraceInstantiation(t, 'L', "GPRSInfo_NOKIA12EDGE");
}
GPRSInfo_NOKIA8310::GPRSInfo_NOKIA8310(IPortChannel* t) : CATPhoneChannel(t), GPRSInfo_Generic(t) {
  TraceInstantiation(t, 'L', "GPRSInfo_NOKIA8310");
}
GPRSInfo_Novatel::GPRSInfo_Novatel(IPortChannel* t) : CATPhoneChannel(t), GPRSInfo_Generic(t) {
  TraceInstantiation(t, 'L', "GPRSInfo_Novatel");
}
// Not derived from GPRSInfo_Novatel, so building it writes one part name only, and a change made
// to the Novatel part does not reach it.
GPRSInfo_NovatelU530::GPRSInfo_NovatelU530(IPortChannel* t) : CATPhoneChannel(t), GPRSInfo_Generic(t) {
  TraceInstantiation(t, 'L', "GPRSInfo_NovatelU530");
}
GPRSInfo_NovatelU630::GPRSInfo_NovatelU630(IPortChannel* t) : CATPhoneChannel(t), GPRSInfo_Generic(t) {
  TraceInstantiation(t, 'L', "GPRSInfo_NovatelU630");
}
GPRSInfo_Samsung::GPRSInfo_Samsung(IPortChannel* t) : CATPhoneChannel(t), GPRSInfo_Generic(t) {
  TraceInstantiation(t, 'L', "GPRSInfo_Samsung");
}
GPRSInfo_SamsungD500::GPRSInfo_SamsungD500(IPortChannel* t) : CATPhoneChannel(t), GPRSInfo_Generic(t) {
  TraceInstantiation(t, 'L', "GPRSInfo_SamsungD500");
}
GPRSInfo_SamsungE310::GPRSInfo_SamsungE310(IPortChannel* t) : CATPhoneChannel(t), GPRSInfo_Generic(t) {
  TraceInstantiation(t, 'L', "GPRSInfo_SamsungE310");
}
GPRSInfo_SHARP::GPRSInfo_SHARP(IPortChannel* t) : CATPhoneChannel(t), GPRSInfo_Generic(t) {
  TraceInstantiation(t, 'L', "GPRSInfo_SHARP");
}
GPRSInfo_TOSHIBATS21i::GPRSInfo_TOSHIBATS21i(IPortChannel* t) : CATPhoneChannel(t), GPRSInfo_Generic(t) {
  TraceInstantiation(t, 'L', "GPRSInfo_TOSHIBATS21i");
}
GPRSInfo_TRIUM::GPRSInfo_TRIUM(IPortChannel* t) : CATPhoneChannel(t), GPRSInfo_Generic(t) {
  TraceInstantiation(t, 'L', "GPRSInfo_TRIUM");
}
GPRSInfo_Vosxon::GPRSInfo_Vosxon(IPortChannel* t) : CATPhoneChannel(t), GPRSInfo_Generic(t) {
  TraceInstantiation(t, 'L', "GPRSInfo_Vosxon");
}
GPRSInfo_Wavecom::GPRSInfo_Wavecom(IPortChannel* t) : CATPhoneChannel(t), GPRSInfo_Generic(t) {
  TraceInstantiation(t, 'L', "GPRSInfo_Wavecom");
}
GPRSInfo_WavecomCDMA::GPRSInfo_WavecomCDMA(IPortChannel* t) : CATPhoneChannel(t), GPRSInfo_Generic(t) {
  TraceInstantiation(t, 'L', "GPRSInfo_WavecomCDMA");
}
GPRSInfo_WavecomX50::GPRSInfo_WavecomX50(IPortChannel* t) : CATPhoneChannel(t), GPRSInfo_Generic(t) {
  TraceInstantiation(t, 'L', "GPRSInfo_WavecomX50");
}

// --- context forms ---------------------------------------------------------------------

// The context without address and compression fields, which these cards refuse.
std::string& GPRSInfo_ERICSSONGC7x::FormatPdpContext(std::string& out, std::uint16_t contextId, std::string_view apn,
                                                     int, int, const Address&) {
  // The two compression values and the address are dropped without notice: a caller that passes a
  // fixed address gets the same text as one that passes zeros.
  return GPRSInfoModelsAssign(out, packetdata::PdpContextApn(contextId, apn));
}
std::string& GPRSInfo_ERICSSONGC8x::FormatPdpContext(std::string& out, std::uint16_t contextId, std::string_view apn,
                                                     int, int, const Address&) {
  return GPRSInfoModelsAssign(out, packetdata::PdpContextApn(contextId, apn));
}
std::string& CGPRSInfo_Capitel_PCMCIA::FormatPdpContext(std::string& out, std::uint16_t contextId, std::string_view apn,
                                                        int, int, const Address&) {
  // Uses the same builder as the GC7x and GC8x parts, so a change to that text affects all three.
  return GPRSInfoModelsAssign(out, packetdata::PdpContextApn(contextId, apn));
}

// The phone wants the address field, always empty, and both compressions off.
std::string& GPRSInfo_SamsungE310::FormatPdpContext(std::string& out, std::uint16_t contextId, std::string_view apn,
                                                    int, int, const Address&) {
  // The caller's address and compression values are ignored here as well, but the fields are still
  // written, with fixed content.
  return GPRSInfoModelsAssign(out, packetdata::PdpContextEmptyAddress(contextId, apn));
}

// The module takes the address but no compression fields.
std::string& GPRSInfo_KALDRUN_M03::FormatPdpContext(std::string& out, std::uint16_t contextId, std::string_view apn,
                                                    int, int, const Address& address) {
  // The one context form in these parts that uses the caller's address; only the compression
  // values are dropped.
  return GPRSInfoModelsAssign(out, packetdata::PdpContextWithAddress(contextId, apn, address));
}

// The phones define a context by its access point name alone, with echo on
// and the requested QoS of context 1 undefined; both context operations
// write the same text.
std::string& GPRSInfo_EASTCOM::FormatPdpContext(std::string& out, std::uint16_t, std::string_view apn, int, int,
                                                const Address&) {
  // The context number is ignored, so contexts 1 and 2 with the same access point name give
  // identical text. A caller cannot define two contexts on these phones by changing the number.
  return GPRSInfoModelsAssign(out, packetdata::ContextByApnAlone(apn));
}
std::string& GPRSInfo_EASTCOM::FormatPdpContextApn(std::string& out, std::uint16_t, std::string_view apn) {
  // Replaced along with the long form; otherwise a caller of the short form would get the generic
  // command.
  return GPRSInfoModelsAssign(out, packetdata::ContextByApnAlone(apn));
}

// The phones answer "+CGDCONT=?" with no final result or a numbered error:
// only a plain ERROR says they have no packet data.
int GPRSInfo_EASTCOM::IsPdpContextSupported() { return Execute("+CGDCONT=?") == 2 ? 0 : 1; }

// --- attachment ------------------------------------------------------------------------

int GPRSInfo_ERICSSONGC7x::IsGprsAttached(int* result) { return WaitAttached(*this, result); }
// Both card families share one loop and its limits, so changing the loop changes the two of them.
int GPRSInfo_ERICSSONGC8x::IsGprsAttached(int* result) { return WaitAttached(*this, result); }

// --- bearer ----------------------------------------------------------------------------

std::string& GPRSInfo_ERICSSONV800::FormatBearerService(std::string& out, int speed, int name, int connectionElement) {
  // Uses Set rather than the optional form: the arguments are plain integers, so there is no text
  // to refuse. Set copies the result before any temporary from the builder is destroyed.
  return gprsmodels::Set(out, packetdata::BearerServiceAutoSpeed(speed, name, connectionElement));
}
std::string& GPRSInfo_ERICSSONZ1010::FormatBearerService(std::string& out, int speed, int name, int connectionElement) {
  return gprsmodels::Set(out, packetdata::BearerServiceAutoSpeed(speed, name, connectionElement));
}

// --- R97 QoS with empty fields ---------------------------------------------------------

std::string& GPRSInfo_SHARP::FormatQosR97Request(std::string& out, std::uint32_t contextId, const QosR97& qos) {
  // The command name is given without its "+". Request and minimum share one layout and differ
  // only in this name.
  return gprsmodels::Set(out, packetdata::QosR97CommandSparse("CGQREQ", contextId, qos));
}
std::string& GPRSInfo_SHARP::FormatQosR97Minimum(std::string& out, std::uint32_t contextId, const QosR97& qos) {
  // The minimum must keep its own command: in 27.007 it is the profile below which a context is
  // not acceptable, not the one asked for.
  return gprsmodels::Set(out, packetdata::QosR97CommandSparse("CGQMIN", contextId, qos));
}

// --- identification --------------------------------------------------------------------

// The card's identity with its firmware version ("%V") in the version
// field; it reports no R99 QoS and is no card of a radio-module maker, so
// CheckCardPort does not run.
int GPRSInfo_ZENTAX_M01::IdentifyDevice(DeviceInfo* info) {
  // Leaves before anything is sent, so a null record costs no traffic on the port.
  if (info == nullptr) return 0;
  // Cleared first, so a record used for another device keeps none of its values. The return at the
  // end relies on this too, as no line below sets found to 0.
  info->Clear();
  (void)Execute("E0");
  // One OK among the four standard queries is enough to count as found. Echo was switched off just
  // before, with its result ignored, so a refusal there does not stop the identification.
  if (QueryStandardIdentity(*info)) info->found = 1;
  std::vector<char> value(CATChannel::kAnswerBufferSize);
  // Asked after the standard identity so that its text is the one that stays in version. When the
  // query fails, version keeps what the standard queries left; found is not affected either way.
  if (QueryValue("%V", value.data(), CATChannel::kAnswerBufferSize) == 1) {
    // Cuts the text to one character less than kSerialSize: a text of exactly that size loses its
    // last character, and a shorter one is taken whole.
    info->version = std::string(value.data()).substr(0, DeviceInfo::kSerialSize - 1);
  }
  // A virtual call, so a driver that replaces the question gets its own answer recorded. It is
  // asked even when nothing was found.
  info->packetData = static_cast<std::uint32_t>(IsPdpContextSupported());
  return static_cast<int>(info->found);
}

}  // namespace nuvgprs
