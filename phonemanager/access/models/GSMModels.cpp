/*
 * Builds each model object from its parts and gives four of the classes read time-outs of their
 * own. A constructor here passes the one transport pointer to every base it lists, then writes its
 * own name as the last trace line, after the bases have written theirs. The two macros generate
 * those constructors, so what varies between models is the list of parts and, for one class, the
 * trace level. The SetTimeout overrides at the end turn the requested time through MapReadTimeout
 * and hand the result to CATPhoneChannel, which does the actual setting.
 */
#include "phonemanager/access/models/GSMModels.h"

#include "phonemanager/access/models/ModelTimeouts.h"

namespace dravinsel {

// The most derived class builds every virtual base on the transport t; the
// bases after the channel and the information part stand in the order the
// compiler builds them, which is the order of the trace lines.
#define NUV_MODEL_CTOR_AT(Level, Name, ...)                                            \
  Name::Name(IPortChannel* t) : CATPhoneChannel(t), CGSMInfo_Generic(t), __VA_ARGS__ { \
    TraceInstantiation(#Name, Level);                                                  \
  }
// Used for the models traced at level 'D'. The variadic part carries the commas of the base list,
// and it must hold at least one base, because the expansion puts a comma in front of it. The lists
// refer to t, the parameter named inside the macro body, so renaming it there breaks each use
// below. GSM_EASTCOM, for example, expands to a constructor that initializes CATPhoneChannel,
// CGSMInfo_Generic, GSMSMS_Generic, GSMSMS_EASTCOM, GSMPhoneBook_Generic and GSM_Generic and then
// traces "GSM_EASTCOM".
#define NUV_MODEL_CTOR(Name, ...) NUV_MODEL_CTOR_AT('D', Name, __VA_ARGS__)

// C++ takes the building order of virtual bases from the class declarations, so rearranging a list
// here changes no trace line; only the base lists in the headers do. A list must also name the
// indirect virtual bases, since the most derived constructor initializes them and ignores what the
// bases in between would pass. GSM_MARVO_M05 shows this: its class names GSMInfo_MARVO_M05, yet
// GSMInfo_MARVO_M04 stands here as well. A base left out would be default-constructed without the
// transport, or stop the compilation if it has no default constructor.
NUV_MODEL_CTOR(GSM_MARVO_M01, GSMSMS_Generic(t), GSMInfo_MARVO_M01(t), GSMSMS_MARVO_M01(t), GSMPhoneBook_Generic(t),
               GSMPhoneBook_MARVO_M01(t), GSM_Generic(t))
NUV_MODEL_CTOR(GSM_MARVO_M02, GSMSMS_Generic(t), GSMInfo_MARVO_M02(t), GSMSMS_MARVO_M02(t), GSMPhoneBook_Generic(t),
               GSMPhoneBook_MARVO_M02(t), GSM_Generic(t))
NUV_MODEL_CTOR(GSM_MARVO_M03, GSMSMS_Generic(t), GSMInfo_MARVO_M01(t), GSMSMS_MARVO_M01(t), GSMPhoneBook_Generic(t),
               GSMPhoneBook_MARVO_M03(t), GSM_Generic(t))
NUV_MODEL_CTOR(GSM_MARVO_M04, GSMInfo_MARVO_M04(t), GSMSMS_Generic(t), GSMSMS_MARVO_M04(t), GSMPhoneBook_Generic(t),
               GSMPhoneBook_MARVO_M04(t), GSM_Generic(t))
NUV_MODEL_CTOR(GSM_MARVO_M05, GSMInfo_MARVO_M04(t), GSMInfo_MARVO_M05(t), GSMSMS_Generic(t), GSMSMS_MARVO_M04(t),
               GSMPhoneBook_Generic(t), GSMPhoneBook_MARVO_M04(t), GSM_Generic(t))
NUV_MODEL_CTOR(GSM_MARVO_M06, GSMSMS_Generic(t), GSMInfo_MARVO_M06(t), GSMSMS_MARVO_M06(t), GSMPhoneBook_Generic(t),
               GSMPhoneBook_MARVO_M06(t), GSM_Generic(t))
NUV_MODEL_CTOR(GSM_KALDRUN_K01, GSMPhoneBook_Generic(t), GSMInfo_Kaldrun(t), GSMPhoneBook_Kaldrun(t), GSMSMS_Generic(t),
               GSM_Generic(t))
NUV_MODEL_CTOR(GSM_KALDRUN_K02, GSMSMS_Generic(t), GSMInfo_Kaldrun(t), GSMSMS_KALDRUN(t), GSMPhoneBook_Generic(t),
               GSMPhoneBook_Kaldrun(t), GSM_Generic(t))
NUV_MODEL_CTOR(GSM_KALDRUN_K03, GSMSMS_Generic(t), GSMInfo_Kaldrun(t), GSMSMS_KALDRUN_K03(t), GSMPhoneBook_Generic(t),
               GSMPhoneBook_Kaldrun(t), GSM_Generic(t))
NUV_MODEL_CTOR(GSM_KALDRUN_RB1, GSMSMS_Generic(t), GSMInfo_KaldrunRB1(t), GSMSMS_KALDRUNRB1(t), GSMPhoneBook_Generic(t),
               GSMPhoneBook_KaldrunRB1(t), GSM_Generic(t))
NUV_MODEL_CTOR(GSM_KALDRUN_RB2, GSMSMS_Generic(t), GSMInfo_KaldrunRB2(t), CGSMSMS_KaldrunRB2(t),
               GSMPhoneBook_Generic(t), GSMPhoneBook_KaldrunRB2(t), GSM_Generic(t))
NUV_MODEL_CTOR(CGSM_KALDRUNQX3, GSMSMS_Generic(t), GSMPhoneBook_Generic(t), GSM_Generic(t), CGSMInfo_KALDRUNQX3(t))
NUV_MODEL_CTOR(GSM_KALDRUN_K04, GSMSMS_Generic(t), GSMInfo_Kaldrun(t), GSMSMS_KALDRUN(t), GSMPhoneBook_Generic(t),
               GSMPhoneBook_Kaldrun(t), GSMPhoneBook_Kaldrun_K04(t), GSM_Generic(t))
NUV_MODEL_CTOR(GSM_KALDRUN_RB3, GSMSMS_Generic(t), GSMInfo_KaldrunRB3(t), CGSMSMS_KaldrunRB3(t),
               GSMPhoneBook_Generic(t), GSMPhoneBook_KaldrunRB3(t), GSM_Generic(t))
NUV_MODEL_CTOR(GSM_ERICSSONSH888, GSMSMS_Generic(t), GSMInfo_EricssonT18(t), GSMSMS_ERICSSONSH888(t),
               GSMPhoneBook_Generic(t), GSMPhoneBook_ERICSSONSH888(t), GSM_Generic(t))
NUV_MODEL_CTOR(GSM_ERICSSONT39, GSMPhoneBook_Generic(t), GSMInfo_ERICSSONT39(t), GSMPhoneBook_ERICSSONT39(t),
               GSMSMS_Generic(t), GSM_Generic(t))
NUV_MODEL_CTOR(GSM_ERICSSONT300, GSMPhoneBook_Generic(t), GSMInfo_ERICSSONT300(t), GSMPhoneBook_ERICSSONT300(t),
               GSMSMS_Generic(t), GSM_Generic(t))
NUV_MODEL_CTOR(GSM_ERICSSONP800, GSMPhoneBook_Generic(t), GSMInfo_ERICSSONP800(t), GSMPhoneBook_ERICSSONP800(t),
               GSMSMS_Generic(t), GSM_Generic(t))
NUV_MODEL_CTOR(GSM_ERICSSONT610, GSMPhoneBook_Generic(t), GSMInfo_ERICSSONT610(t), GSMPhoneBook_ERICSSONT610(t),
               GSMSMS_Generic(t), GSM_Generic(t))
NUV_MODEL_CTOR(GSM_ERICSSONGC7x, GSMPhoneBook_Generic(t), GSMInfo_ERICSSONGC7x(t), GSMPhoneBook_ERICSSONGC7x(t),
               GSMSMS_Generic(t), GSM_Generic(t))
NUV_MODEL_CTOR(GSM_ERICSSONGC8x, GSMPhoneBook_Generic(t), GSMInfo_ERICSSONGC8x(t), GSMPhoneBook_ERICSSONGC8x(t),
               GSMSMS_Generic(t), GSM_Generic(t))
NUV_MODEL_CTOR(GSM_ERICSSONZ1010, GSMPhoneBook_Generic(t), GSMInfo_ERICSSONZ1010(t), GSMPhoneBook_ERICSSONZ1010(t),
               GSMSMS_Generic(t), GSMSMS_ERICSSONZ1010(t), GSM_Generic(t))
NUV_MODEL_CTOR(GSM_NOKIA6100, GSMPhoneBook_Generic(t), GSMInfo_NOKIA6100(t), GSMPhoneBook_NOKIA6100(t),
               GSMSMS_Generic(t), GSM_Generic(t))
NUV_MODEL_CTOR(CGSM_NOKIA7600, GSMSMS_Generic(t), GSMPhoneBook_Generic(t), GSM_Generic(t), CGSMInfo_NOKIA7600(t),
               CGSMSMS_NOKIA7600(t))
NUV_MODEL_CTOR(GSM_NOKIA8210, GSMPhoneBook_Generic(t), GSMInfo_NOKIA8310(t), GSMPhoneBook_NOKIA8210(t),
               GSMSMS_Generic(t), GSM_Generic(t))
NUV_MODEL_CTOR(GSM_NOKIA8310, GSMSMS_Generic(t), GSMInfo_NOKIA8310(t), GSMSMS_NOKIA8310(t), GSMPhoneBook_Generic(t),
               GSMPhoneBook_NOKIA8210(t), GSM_Generic(t))
NUV_MODEL_CTOR(GSM_NOKIA7210, GSMSMS_Generic(t), GSMPhoneBook_Generic(t), GSM_Generic(t), GSMInfo_NOKIA7210(t))
NUV_MODEL_CTOR(GSM_NOKIA6230i, GSMSMS_Generic(t), GSMInfo_NOKIA6230i(t), CGSMSMS_NOKIA6230i(t), GSMPhoneBook_Generic(t),
               GSMInfo_NOKIA8310(t), GSMPhoneBook_NOKIA8210(t), GSM_Generic(t))
NUV_MODEL_CTOR(GSM_ALCATEL500, GSMPhoneBook_Generic(t), GSMInfo_ALCATEL500(t), GSMPhoneBook_ALCATEL500(t),
               GSMSMS_Generic(t), GSM_Generic(t))
NUV_MODEL_CTOR(GSM_WaveCOM, GSMPhoneBook_Generic(t), GSMInfo_WaveCom(t), GSMPhoneBook_WaveCOM(t), GSMSMS_Generic(t),
               GSM_Generic(t))
NUV_MODEL_CTOR(GSM_WavecomX50, GSMInfo_WavecomX50(t), GSMSMS_Generic(t), GSMPhoneBook_Generic(t), GSM_Generic(t))
NUV_MODEL_CTOR(GSM_WavecomCDMA, GSMPhoneBook_Generic(t), GSMInfo_WavecomCDMA(t), GSMPhoneBook_WavecomCDMA(t),
               GSMSMS_Generic(t), GSMSMS_WavecomCDMA(t), GSM_Generic(t))
NUV_MODEL_CTOR(GSM_Zentax, GSMPhoneBook_Generic(t), GSMInfo_Zentax(t), GSMPhoneBook_Zentax(t), GSMSMS_Generic(t),
               GSM_Generic(t))
NUV_MODEL_CTOR(GSM_ZentaxMeldrixUMTS, GSMPhoneBook_Generic(t), GSMInfo_ZentaxMeldrixUMTS(t),
               GSMPhoneBook_ZentaxMeldrixUMTS(t), GSMSMS_Generic(t), GSMSMS_ZentaxMeldrixUMTS(t), GSM_Generic(t))
NUV_MODEL_CTOR(GSM_Novatel, GSMPhoneBook_Generic(t), GSMInfo_Novatel(t), GSMPhoneBook_Novatel(t), GSMSMS_Generic(t),
               GSMSMS_Novatel(t), GSM_Generic(t))
NUV_MODEL_CTOR(GSM_NovatelU530, GSMPhoneBook_Generic(t), GSMInfo_NovatelU530(t), GSMPhoneBook_NovatelU530(t),
               GSMSMS_Generic(t), GSMSMS_NovatelU530(t), GSM_Generic(t))
NUV_MODEL_CTOR(GSM_NovatelU630, GSMPhoneBook_Generic(t), GSMInfo_NovatelU630(t), GSMPhoneBook_NovatelU630(t),
               GSMSMS_Generic(t), GSMSMS_NovatelU630(t), GSM_Generic(t))
NUV_MODEL_CTOR(GSM_Motorola, GSMSMS_Generic(t), GSMInfo_MotorolaL(t), GSMSMS_MotorolaL(t), GSMPhoneBook_Generic(t),
               GSM_Generic(t))
NUV_MODEL_CTOR(GSM_MOTOROLAV300, GSMSMS_Generic(t), GSMInfo_MOTOROLAV300(t), GSMSMS_MOTOROLAV300(t),
               GSMPhoneBook_Generic(t), GSMPhoneBook_MOTOROLAV300(t), GSM_Generic(t))
NUV_MODEL_CTOR(GSM_MOTOROLAA835, GSMSMS_Generic(t), GSMInfo_MOTOROLAA835(t), GSMSMS_MOTOROLAA835(t),
               GSMPhoneBook_Generic(t), GSMPhoneBook_MOTOROLAA835(t), GSM_Generic(t))
NUV_MODEL_CTOR(GSM_TRIUM, GSMSMS_Generic(t), GSMInfo_TRIUM(t), GSMSMS_TRIUM(t), GSMPhoneBook_Generic(t),
               GSMPhoneBook_TRIUM(t), GSM_Generic(t))
NUV_MODEL_CTOR(GSM_M320, GSMSMS_Generic(t), GSMInfo_TRIUM(t), GSMSMS_TRIUM(t), GSMPhoneBook_Generic(t), GSM_Generic(t))
// Its phones' lines go to the listing level, as its parts' do.
NUV_MODEL_CTOR_AT('L', GSM_PANASONICGD67, GSMSMS_Generic(t), GSMInfo_PANASONICGD67(t), GSMSMS_PANASONICGD67(t),
                  GSMPhoneBook_Generic(t), GSM_Generic(t))
NUV_MODEL_CTOR(GSM_FISIO825, GSMPhoneBook_Generic(t), GSMInfo_FISIO825(t), GSMPhoneBook_FISIO825(t), GSMSMS_Generic(t),
               GSM_Generic(t))
NUV_MODEL_CTOR(GSM_EASTCOM, GSMSMS_Generic(t), GSMSMS_EASTCOM(t), GSMPhoneBook_Generic(t), GSM_Generic(t))
NUV_MODEL_CTOR(GSM_LEGEND, GSMPhoneBook_Generic(t), GSMInfo_LEGEND(t), GSMPhoneBook_LEGEND(t), GSMSMS_Generic(t),
               GSM_Generic(t))
NUV_MODEL_CTOR(GSM_Voxson, GSMPhoneBook_Generic(t), GSMInfo_Voxson(t), GSMPhoneBook_Voxson(t), GSMSMS_Generic(t),
               GSM_Generic(t))
NUV_MODEL_CTOR(GSM_TOSHIBATS21i, GSMSMS_Generic(t), GSMInfo_TOSHIBATS21i(t), GSMSMS_TOSHIBATS21i(t),
               GSMPhoneBook_Generic(t), GSMPhoneBook_TOSHIBATS21i(t), GSM_Generic(t))
NUV_MODEL_CTOR(GSM_SARP, GSMPhoneBook_Generic(t), GSMInfo_SHARP(t), GSMPhoneBook_SHARP(t), GSMSMS_Generic(t),
               GSMSMS_SHARP(t), GSM_Generic(t))
NUV_MODEL_CTOR(GSM_Mobicom, GSMPhoneBook_Generic(t), GSMInfo_Mobicom(t), GSMPhoneBook_Mobicom(t), GSMSMS_Generic(t),
               GSM_Generic(t))
NUV_MODEL_CTOR(GSM_Samsung, GSMSMS_Generic(t), GSMInfo_Samsung(t), GSMSMS_Samsung(t), GSMPhoneBook_Generic(t),
               GSMPhoneBook_Samsung(t), GSM_Generic(t))
NUV_MODEL_CTOR(GSM_SamsungE310, GSMSMS_Generic(t), GSMInfo_Samsung(t), GSMSMS_Samsung(t), GSMSMS_SamsungE310(t),
               GSMPhoneBook_Generic(t), GSMPhoneBook_SamsungE310(t), GSM_Generic(t))
NUV_MODEL_CTOR(GSM_SamsungZ107, GSMSMS_Generic(t), GSMInfo_Samsung(t), GSMSMS_SamsungZ107(t), GSMPhoneBook_Generic(t),
               GSMPhoneBook_Samsung(t), GSM_Generic(t))
NUV_MODEL_CTOR(GSM_SamsungD500, GSMSMS_Generic(t), GSMInfo_SamsungD500(t), GSMSMS_SamsungD500(t),
               GSMPhoneBook_Generic(t), GSMPhoneBook_SamsungD500(t), GSM_Generic(t))
NUV_MODEL_CTOR(GSM_DBTel, GSMSMS_Generic(t), GSMInfo_DBTel(t), GSMSMS_DBTel(t), GSMPhoneBook_Generic(t),
               GSMPhoneBook_DBTel(t), GSM_Generic(t))
NUV_MODEL_CTOR(GSM_Capitel, GSMSMS_Generic(t), GSMInfo_Capitel(t), GSMSMS_Capitel(t), GSMPhoneBook_Generic(t),
               GSMPhoneBook_Capitel(t), GSM_Generic(t))
NUV_MODEL_CTOR(GSM_Capitel_PCMCIA, GSMSMS_Generic(t), CGSMInfo_Capitel_PCMCIA(t), GSMSMS_Capitel_PCMCIA(t),
               GSMPhoneBook_Generic(t), GSMPhoneBook_Capitel_PCMCIA(t), GSM_Generic(t))
NUV_MODEL_CTOR(GSM_LGU8150, GSMSMS_Generic(t), GSMPhoneBook_Generic(t), GSM_Generic(t), GSMInfo_LGU8150(t))
NUV_MODEL_CTOR(GSM_LG_F2400, GSMSMS_Generic(t), GSMInfo_LG_F2400(t), GSMSMS_LG_F2400(t), GSMPhoneBook_Generic(t),
               GSMPhoneBook_LG_F2400(t), GSM_Generic(t))
NUV_MODEL_CTOR(GSM_LPGPRS160C, GSMPhoneBook_Generic(t), GSMInfo_LPGPRS160C(t), GSMPhoneBook_LPGPRS160C(t),
               GSMSMS_Generic(t), GSMSMS_LPGPRS160C(t), GSM_Generic(t))
NUV_MODEL_CTOR(CGSM_MORLAKL1, GSMSMS_Generic(t), CGSMInfo_MORLAKL3(t), GSMSMS_MORLAKL3(t), GSMSMS_MORLAKL1(t),
               GSMPhoneBook_Generic(t), GSMPhoneBook_MORLAKL3(t), GSM_Generic(t))
NUV_MODEL_CTOR(GSM_NOKIA12EDGE, GSMSMS_Generic(t), CGSMInfo_NOKIA12EDGE(t), GSMSMS_NOKIA12EDGE(t),
               GSMPhoneBook_Generic(t), GSMPhoneBook_NOKIA12EDGE(t), GSM_Generic(t))

#undef NUV_MODEL_CTOR
#undef NUV_MODEL_CTOR_AT

// The phones that answer either at once or after a fixed delay of their own.

std::uint32_t CGSM_NOKIA7600::SetTimeout(std::uint32_t ms) {
  // The qualified call is needed: a plain SetTimeout would be this override again and recurse
  // without end. A request of 3000 ms becomes 320 ms and one of 3001 ms becomes 1000 ms, so a
  // caller cannot get a wait longer than one second from this phone.
  return CATPhoneChannel::SetTimeout(MapReadTimeout(TimeoutRule::NokiaCard, ms));
}

// Follows the same rule as CGSM_NOKIA7600, although the two classes share no model-specific part
// in their base lists. A change to TimeoutRule::NokiaCard therefore changes both phones.
std::uint32_t GSM_LPGPRS160C::SetTimeout(std::uint32_t ms) {
  // The mapping cuts the request to 16 bits before it compares. A request of 65536 ms counts as 0
  // and gives 320 ms, while 65535 ms, the largest value that survives the cut, gives 1000 ms. What
  // the channel returns goes back to the caller unchanged.
  return CATPhoneChannel::SetTimeout(MapReadTimeout(TimeoutRule::NokiaCard, ms));
}

// The request has no influence here: asking for 0, 500 or 60000 ms sets 2000 ms each time. Code
// that shortens the time-out for a quick probe still waits up to two seconds on this phone when it
// stays silent.
std::uint32_t GSM_NOKIA6230i::SetTimeout(std::uint32_t ms) {
  // The value still goes through MapReadTimeout rather than standing here as a constant, so the
  // fixed times of all four phones stay together in ModelTimeouts.h and can be changed there
  // without touching the overrides.
  return CATPhoneChannel::SetTimeout(MapReadTimeout(TimeoutRule::NokiaPhone, ms));
}

// The limit itself belongs to the long side on this phone, unlike the NokiaCard rule, where it
// belongs to the short one. A request of 1999 ms gives 500 ms and one of 2000 ms gives 5000 ms. A
// request can thus be shortened or lengthened: 1000 ms is halved, 2500 ms is doubled.
std::uint32_t GSM_SamsungD500::SetTimeout(std::uint32_t ms) {
  // The 16-bit cut matters near the limit too: 66000 ms wraps to 464 and sets 500 ms, whereas 6000
  // ms sets 5000 ms. Callers that want the long wait should stay between 2000 and 65535.
  return CATPhoneChannel::SetTimeout(MapReadTimeout(TimeoutRule::SamsungD500, ms));
}

}  // namespace dravinsel
