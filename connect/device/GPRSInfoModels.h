/*
 * Gives each device family its variant of the packet-data operations, mostly as overrides that
 * return a constant or an empty text. Callers work through GPRSInfo_Generic, and virtual dispatch
 * picks the family's answer; whatever a class does not replace keeps the generic behaviour. No
 * family derives from another, so equal overrides are repeated and a common change has to be made
 * in each class. Replacing a format operation does not replace the Set operation of the same
 * command, so look at both when changing what a family accepts. The longer overrides are in
 * GPRSInfoModels.cpp.
 */
#pragma once
// The packet-data parts of the per-model drivers (GPRSModels.h): one class
// per device family, each deriving virtually from GPRSInfo_Generic and
// replacing what its devices do differently: the DTE speed of the data
// connection, the Windows modem to dial through, how the context and the
// quality-of-service requests are written into the modem's init string
// (PacketDataFormats.h), the dial string, the bearer command, a few flags.
//
//   GPRS_ERICSSONGC7x driver(&serialChannel);
//   GPRSInfo_Generic& gprs = driver.Gprs();
//   std::string init;
//   gprs.FormatPdpContext(init, 1, "internet", 0, 0, {0, 0, 0, 0});  // +CGDCONT=1,"IP","internet"
//   gprs.IsGprsAttached(&result);   // waits for the card to attach (at most 50 x 250 ms)
//
// An empty text from a format operation means "this device takes no such
// command": the controller leaves it out of the init string. A set
// operation that "takes no command" gives 1 and sends nothing. An access
// point name that could end its command is refused by every form, the
// EASTCOM one included (an empty text, nothing sent).
//
// Every part writes "Instantiating GSM functions : %s" with its own name
// (level L) when it is built. Parts hold no data; the ones without a
// replacement (MARVO_M01, KALDRUN_M01, FISIO825, NOKIA7600) behave as
// GPRSInfo_Generic and exist for their trace line and their drivers.
//
// Failure modes: those of GPRSInfo_Generic.
#include <cstdint>
#include <string>
#include <string_view>

#include "connect/device/GPRSInfoGeneric.h"

namespace nuvgprs {
namespace gprsmodels {

// How long the GC7x/GC8x cards are given to attach: queries and the pause
// after each one that did not find the card attached.
inline constexpr int kAttachQueries = 50;
// In milliseconds. With 50 queries the pauses alone add up to 12,500 ms for a card that never
// attaches, and the time of the queries comes on top.
inline constexpr std::uint32_t kAttachPauseMs = 250;

// Clears rather than leaves out alone, because the caller may pass a string that still holds an
// earlier command. Returning the same string lets an override be a single statement.
inline std::string& Empty(std::string& out) {
  out.clear();
  return out;
}
// Copies the characters into out and keeps no view, so a literal or a temporary text may be
// passed.
inline std::string& Set(std::string& out, std::string_view text) {
  out = text;
  return out;
}

}  // namespace gprsmodels

// The inheritance is virtual here and in every class below. A driver that joins a part with other
// classes derived virtually from the same bases then has one GPRSInfo_Generic and one channel, and
// the part's overrides also answer calls made through that shared base.
class GPRSInfo_MARVO_M01 : public virtual GPRSInfo_Generic {
 public:
  explicit GPRSInfo_MARVO_M01(IPortChannel* transport);
};

class GPRSInfo_MARVO_M02 : public virtual GPRSInfo_Generic {
 public:
  explicit GPRSInfo_MARVO_M02(IPortChannel* transport);
  // Zero is a meaningful value and not "unknown": it selects the GSM speed, as the base class
  // defines it.
  std::uint32_t GetDataSpeed() override { return 0; }
};

class GPRSInfo_MARVO_M03 : public virtual GPRSInfo_Generic {
 public:
  explicit GPRSInfo_MARVO_M03(IPortChannel* transport);
  std::uint32_t GetDataSpeed() override { return 0; }
  // The only part here that answers 1 to this flag, and the only difference from MARVO_M02.
  int GprsFlagB() override { return 1; }
};

// Behaves as MARVO_M02 and MARVO_M05 do; the three differ only in the name they trace.
class GPRSInfo_MARVO_M04 : public virtual GPRSInfo_Generic {
 public:
  explicit GPRSInfo_MARVO_M04(IPortChannel* transport);
  std::uint32_t GetDataSpeed() override { return 0; }
};

class GPRSInfo_MARVO_M05 : public virtual GPRSInfo_Generic {
 public:
  explicit GPRSInfo_MARVO_M05(IPortChannel* transport);
  std::uint32_t GetDataSpeed() override { return 0; }
};

class GPRSInfo_KALDRUN_M01 : public virtual GPRSInfo_Generic {
 public:
  explicit GPRSInfo_KALDRUN_M01(IPortChannel* transport);
};

// Of the R99 operations only the text of the request is replaced. The minimum and both Set
// operations stay generic.
class GPRSInfo_KALDRUN_M03 : public virtual GPRSInfo_Generic {
 public:
  explicit GPRSInfo_KALDRUN_M03(IPortChannel* transport);
  std::string& FormatPdpContext(std::string& out, std::uint16_t contextId, std::string_view apn, int dataCompression,
                                int headerCompression, const Address& address) override;
  std::string& FormatQosR99Request(std::string& out, std::uint16_t, const QosR99&) override {
    return gprsmodels::Empty(out);
  }
  std::uint32_t GetDataSpeed() override { return 115200; }
};

class CGPRSInfo_ZentaxMeldrixCombo : public virtual GPRSInfo_Generic {
 public:
  explicit CGPRSInfo_ZentaxMeldrixCombo(IPortChannel* transport);
  // Empty whatever the access point name is, so here an empty text does not tell the caller that
  // the name was refused. The short form, FormatPdpContextApn, is not replaced.
  std::string& FormatPdpContext(std::string& out, std::uint16_t, std::string_view, int, int, const Address&) override {
    return gprsmodels::Empty(out);
  }
  std::uint32_t GetDataSpeed() override { return 115200; }
  // Answers without asking the device. The QoS format operations stay generic, so a caller that
  // does not ask this first still gets command texts from them.
  int IsQosSupported() override { return 0; }
};

class GPRSInfo_ZENTAX_M01 : public virtual GPRSInfo_Generic {
 public:
  explicit GPRSInfo_ZENTAX_M01(IPortChannel* transport);
  // Both R97 texts are empty, while the Set operations of the same commands are not replaced in
  // this class.
  std::string& FormatQosR97Request(std::string& out, std::uint32_t, const QosR97&) override {
    return gprsmodels::Empty(out);
  }
  std::string& FormatQosR97Minimum(std::string& out, std::uint32_t, const QosR97&) override {
    return gprsmodels::Empty(out);
  }
  std::uint32_t GetDataSpeed() override { return 115200; }
  // Replaces the generic identification as a whole instead of extending it, so a step added to the
  // generic one does not reach this card.
  int IdentifyDevice(DeviceInfo* info) override;
};

// Shares only the speed with ZENTAX_M01: identification and the R97 texts are generic here.
class GPRSInfo_ZENTAX_M02 : public virtual GPRSInfo_Generic {
 public:
  explicit GPRSInfo_ZENTAX_M02(IPortChannel* transport);
  std::uint32_t GetDataSpeed() override { return 115200; }
};

class GPRSInfo_MORLA_M01 : public virtual GPRSInfo_Generic {
 public:
  explicit GPRSInfo_MORLA_M01(IPortChannel* transport);
  // Gives 1, the value for OK, so a caller that stops on 0 carries on although nothing was sent.
  // The empty format text below is the matching answer for callers that build an init string.
  int SetQosR97Request(std::uint32_t, const QosR97&) override { return 1; }
  std::string& FormatQosR97Request(std::string& out, std::uint32_t, const QosR97&) override {
    return gprsmodels::Empty(out);
  }
  int SetQosR97Minimum(std::uint32_t, const QosR97&) override { return 1; }
  std::string& FormatQosR97Minimum(std::string& out, std::uint32_t, const QosR97&) override {
    return gprsmodels::Empty(out);
  }
  // The context number is ignored: contexts 1 and 3 both give "*99#". This dial string names no
  // context, so the choice is left to the device.
  std::string& FormatGprsDialString(std::string& out, std::int32_t) override { return gprsmodels::Set(out, "*99#"); }
  std::uint32_t GetDataSpeed() override { return 19200; }
  // The rate in the name matches GetDataSpeed, so change them together. The view points to a
  // literal and stays valid after the call.
  std::string_view GetTapiModemName() override { return "MORLA Modem 19200 bps"; }
};

// Refuses the R97 commands as MORLA_M01 does, but keeps the generic dial string and modem name and
// uses the GSM speed.
class GPRSInfo_MORLA_M02 : public virtual GPRSInfo_Generic {
 public:
  explicit GPRSInfo_MORLA_M02(IPortChannel* transport);
  int SetQosR97Request(std::uint32_t, const QosR97&) override { return 1; }
  std::string& FormatQosR97Request(std::string& out, std::uint32_t, const QosR97&) override {
    return gprsmodels::Empty(out);
  }
  int SetQosR97Minimum(std::uint32_t, const QosR97&) override { return 1; }
  std::string& FormatQosR97Minimum(std::string& out, std::uint32_t, const QosR97&) override {
    return gprsmodels::Empty(out);
  }
  std::uint32_t GetDataSpeed() override { return 0; }
};

class CGPRSInfo_Capitel_PCMCIA : public virtual GPRSInfo_Generic {
 public:
  explicit CGPRSInfo_Capitel_PCMCIA(IPortChannel* transport);
  // Only the text form is replaced; SetPdpContext is inherited.
  std::string& FormatPdpContext(std::string& out, std::uint16_t contextId, std::string_view apn, int dataCompression,
                                int headerCompression, const Address& address) override;
  int SetQosR97Request(std::uint32_t, const QosR97&) override { return 1; }
  std::string& FormatQosR97Request(std::string& out, std::uint32_t, const QosR97&) override {
    return gprsmodels::Empty(out);
  }
  int SetQosR97Minimum(std::uint32_t, const QosR97&) override { return 1; }
  std::string& FormatQosR97Minimum(std::string& out, std::uint32_t, const QosR97&) override {
    return gprsmodels::Empty(out);
  }
  std::uint32_t GetDataSpeed() override { return 115200; }
  std::string_view GetTapiModemName() override { return "Mobile 115200"; }
};

class CGPRSInfo_NOKIA7600 : public virtual GPRSInfo_Generic {
 public:
  explicit CGPRSInfo_NOKIA7600(IPortChannel* transport);
};

class GPRSInfo_Capitel : public virtual GPRSInfo_Generic {
 public:
  explicit GPRSInfo_Capitel(IPortChannel* transport);
  std::uint32_t GetDataSpeed() override { return 115200; }
  // Differs from the name used by CGPRSInfo_Capitel_PCMCIA only in its ending, so the two parts
  // choose different Windows modems at the same speed.
  std::string_view GetTapiModemName() override { return "Mobile 115200 NoFlowCtrl"; }
};

// Replaces the speed alone, with 115200, as ZENTAX_M02, Novatel, NovatelU530, TRIUM, Wavecom and
// WavecomX50 do.
class GPRSInfo_DBTel : public virtual GPRSInfo_Generic {
 public:
  explicit GPRSInfo_DBTel(IPortChannel* transport);
  std::uint32_t GetDataSpeed() override { return 115200; }
};

class GPRSInfo_EASTCOM : public virtual GPRSInfo_Generic {
 public:
  explicit GPRSInfo_EASTCOM(IPortChannel* transport);
  // A result of 1 does not prove that a phone answered: any code other than 2 gives it, a query
  // without a final result included.
  int IsPdpContextSupported() override;
  std::string& FormatPdpContext(std::string& out, std::uint16_t contextId, std::string_view apn, int dataCompression,
                                int headerCompression, const Address& address) override;
  // Gives the same text as the long form, so a caller should put only one of the two into an init
  // string.
  std::string& FormatPdpContextApn(std::string& out, std::uint16_t contextId, std::string_view apn) override;
  int SetQosR97Request(std::uint32_t, const QosR97&) override { return 1; }
  std::string& FormatQosR97Request(std::string& out, std::uint32_t, const QosR97&) override {
    return gprsmodels::Empty(out);
  }
  int SetQosR97Minimum(std::uint32_t, const QosR97&) override { return 1; }
  std::string& FormatQosR97Minimum(std::string& out, std::uint32_t, const QosR97&) override {
    return gprsmodels::Empty(out);
  }
  // The dial string these phones are said to take ("*99*1,1#"); nothing
  // dials with it: the drivers dial with FormatGprsDialString.
  std::string& FormatEastcomDialString(std::string& out) { return gprsmodels::Set(out, "*99*1,1#"); }
};

class GPRSInfo_ERICSSONGC7x : public virtual GPRSInfo_Generic {
 public:
  explicit GPRSInfo_ERICSSONGC7x(IPortChannel* transport);
  // This can hold the calling thread for more than twelve seconds when the card stays detached, so
  // it does not belong on a thread that must keep responding.
  int IsGprsAttached(int* result) override;
  int GprsFlagA() override { return 1; }
  std::string& FormatPdpContext(std::string& out, std::uint16_t contextId, std::string_view apn, int dataCompression,
                                int headerCompression, const Address& address) override;
  std::uint32_t GetDataSpeed() override { return 115200; }
};

// Carries the same overrides as GPRSInfo_ERICSSONGC7x, with the same results; a correction to one
// usually concerns the other.
class GPRSInfo_ERICSSONGC8x : public virtual GPRSInfo_Generic {
 public:
  explicit GPRSInfo_ERICSSONGC8x(IPortChannel* transport);
  int IsGprsAttached(int* result) override;
  int GprsFlagA() override { return 1; }
  std::string& FormatPdpContext(std::string& out, std::uint16_t contextId, std::string_view apn, int dataCompression,
                                int headerCompression, const Address& address) override;
  std::uint32_t GetDataSpeed() override { return 115200; }
};

class GPRSInfo_ERICSSONP800 : public virtual GPRSInfo_Generic {
 public:
  explicit GPRSInfo_ERICSSONP800(IPortChannel* transport);
  // Answered with 1 by the GC7x, GC8x, P800, T68 and V800 parts; the T39 and Z1010 parts leave it
  // generic.
  int GprsFlagA() override { return 1; }
  std::uint32_t GetDataSpeed() override { return 0; }
};

// Has the speed of the T68 part but not its flag, so the two cannot stand in for each other.
class GPRSInfo_ERICSSONT39 : public virtual GPRSInfo_Generic {
 public:
  explicit GPRSInfo_ERICSSONT39(IPortChannel* transport);
  std::uint32_t GetDataSpeed() override { return 0; }
};

class GPRSInfo_ERICSSONT68 : public virtual GPRSInfo_Generic {
 public:
  explicit GPRSInfo_ERICSSONT68(IPortChannel* transport);
  int GprsFlagA() override { return 1; }
  std::uint32_t GetDataSpeed() override { return 0; }
};

// Replaces no speed, so the generic one applies, unlike in the Z1010 part that shares its bearer
// text.
class GPRSInfo_ERICSSONV800 : public virtual GPRSInfo_Generic {
 public:
  explicit GPRSInfo_ERICSSONV800(IPortChannel* transport);
  int GprsFlagA() override { return 1; }
  std::string& FormatBearerService(std::string& out, int speed, int name, int connectionElement) override;
};

class GPRSInfo_ERICSSONZ1010 : public virtual GPRSInfo_Generic {
 public:
  explicit GPRSInfo_ERICSSONZ1010(IPortChannel* transport);
  std::uint32_t GetDataSpeed() override { return 0; }
  // Writes the bearer text with the same builder as the V800 part.
  std::string& FormatBearerService(std::string& out, int speed, int name, int connectionElement) override;
};

class GPRSInfo_FISIO825 : public virtual GPRSInfo_Generic {
 public:
  explicit GPRSInfo_FISIO825(IPortChannel* transport);
};

class GPRSInfo_LGU8150 : public virtual GPRSInfo_Generic {
 public:
  explicit GPRSInfo_LGU8150(IPortChannel* transport);
  std::uint32_t GetDataSpeed() override { return 0; }
};

class GPRSInfo_LPGPRS160C : public virtual GPRSInfo_Generic {
 public:
  explicit GPRSInfo_LPGPRS160C(IPortChannel* transport);
  // No other part here uses this speed.
  std::uint32_t GetDataSpeed() override { return 56000; }
};

class GPRSInfo_MotorolaL : public virtual GPRSInfo_Generic {
 public:
  explicit GPRSInfo_MotorolaL(IPortChannel* transport);
  // The context number is dropped as in MORLA_M01, but the speed and the modem name stay generic.
  std::string& FormatGprsDialString(std::string& out, std::int32_t) override { return gprsmodels::Set(out, "*99#"); }
};

class GPRSInfo_MotorolaV70 : public virtual GPRSInfo_Generic {
 public:
  explicit GPRSInfo_MotorolaV70(IPortChannel* transport);
  // A fixed answer, with nothing sent. It is the only sign of missing QoS support here, because
  // the QoS texts themselves are not replaced.
  int IsQosSupported() override { return 0; }
};

class GPRSInfo_NOKIA12EDGE : public virtual GPRSInfo_Generic {
 public:
  explicit GPRSInfo_NOKIA12EDGE(IPortChannel* transport);
  int IsQosSupported() override { return 0; }
};

class GPRSInfo_NOKIA8310 : public virtual GPRSInfo_Generic {
 public:
  explicit GPRSInfo_NOKIA8310(IPortChannel* transport);
  // The two Set operations and the two texts of the R97 commands are refused together, so both
  // ways of configuring the phone agree.
  int SetQosR97Request(std::uint32_t, const QosR97&) override { return 1; }
  std::string& FormatQosR97Request(std::string& out, std::uint32_t, const QosR97&) override {
    return gprsmodels::Empty(out);
  }
  int SetQosR97Minimum(std::uint32_t, const QosR97&) override { return 1; }
  std::string& FormatQosR97Minimum(std::string& out, std::uint32_t, const QosR97&) override {
    return gprsmodels::Empty(out);
  }
  std::uint32_t GetDataSpeed() override { return 0; }
  // Half a second, in milliseconds. This is the only part that replaces the delay, so the other
  // parts wait for the generic time.
  std::uint32_t GetPortReleaseDelay() override { return 500; }
};

class GPRSInfo_Novatel : public virtual GPRSInfo_Generic {
 public:
  explicit GPRSInfo_Novatel(IPortChannel* transport);
  std::uint32_t GetDataSpeed() override { return 115200; }
};

class GPRSInfo_NovatelU530 : public virtual GPRSInfo_Generic {
 public:
  explicit GPRSInfo_NovatelU530(IPortChannel* transport);
  std::uint32_t GetDataSpeed() override { return 115200; }
};

class GPRSInfo_NovatelU630 : public virtual GPRSInfo_Generic {
 public:
  explicit GPRSInfo_NovatelU630(IPortChannel* transport);
  std::uint32_t GetDataSpeed() override { return 115200; }
  // The only part that takes no bearer command. The Set operation reports success and the text is
  // empty, so neither path sends one.
  int SetBearerService(int, int, int) override { return 1; }
  std::string& FormatBearerService(std::string& out, int, int, int) override { return gprsmodels::Empty(out); }
};

class GPRSInfo_Samsung : public virtual GPRSInfo_Generic {
 public:
  explicit GPRSInfo_Samsung(IPortChannel* transport);
  int IsQosSupported() override { return 0; }
};

// Does not follow GPRSInfo_Samsung: the QoS answer stays generic and only the speed is replaced.
class GPRSInfo_SamsungD500 : public virtual GPRSInfo_Generic {
 public:
  explicit GPRSInfo_SamsungD500(IPortChannel* transport);
  std::uint32_t GetDataSpeed() override { return 19200; }
};

class GPRSInfo_SamsungE310 : public virtual GPRSInfo_Generic {
 public:
  explicit GPRSInfo_SamsungE310(IPortChannel* transport);
  // Answers yes without a query, so it says nothing about whether the phone is responding at the
  // moment.
  int IsPdpContextSupported() override { return 1; }
  std::string& FormatPdpContext(std::string& out, std::uint16_t contextId, std::string_view apn, int dataCompression,
                                int headerCompression, const Address& address) override;
  int IsQosSupported() override { return 0; }
};

class GPRSInfo_SHARP : public virtual GPRSInfo_Generic {
 public:
  explicit GPRSInfo_SHARP(IPortChannel* transport);
  // Both texts leave fields empty rather than dropping the command, unlike the parts that return
  // an empty text. The Set operations are not replaced.
  std::string& FormatQosR97Request(std::string& out, std::uint32_t contextId, const QosR97& qos) override;
  std::string& FormatQosR97Minimum(std::string& out, std::uint32_t contextId, const QosR97& qos) override;
};

class GPRSInfo_TOSHIBATS21i : public virtual GPRSInfo_Generic {
 public:
  explicit GPRSInfo_TOSHIBATS21i(IPortChannel* transport);
  int SetQosR97Request(std::uint32_t, const QosR97&) override { return 1; }
  std::string& FormatQosR97Request(std::string& out, std::uint32_t, const QosR97&) override {
    return gprsmodels::Empty(out);
  }
  int SetQosR97Minimum(std::uint32_t, const QosR97&) override { return 1; }
  std::string& FormatQosR97Minimum(std::string& out, std::uint32_t, const QosR97&) override {
    return gprsmodels::Empty(out);
  }
  // The same rate appears in the modem name below, so a change of speed concerns both.
  std::uint32_t GetDataSpeed() override { return 19200; }
  std::string_view GetTapiModemName() override { return "Mobile 19200 NoFlowCtrl"; }
};

class GPRSInfo_TRIUM : public virtual GPRSInfo_Generic {
 public:
  explicit GPRSInfo_TRIUM(IPortChannel* transport);
  std::uint32_t GetDataSpeed() override { return 115200; }
};

class GPRSInfo_Vosxon : public virtual GPRSInfo_Generic {
 public:
  explicit GPRSInfo_Vosxon(IPortChannel* transport);
  // Gives one dial string for every context number, as the MORLA_M01 and MotorolaL parts do.
  std::string& FormatGprsDialString(std::string& out, std::int32_t) override { return gprsmodels::Set(out, "*99#"); }
  std::uint32_t GetDataSpeed() override { return 115200; }
  std::string_view GetTapiModemName() override { return "Mobile 33600 Gallowin"; }
};

class GPRSInfo_Wavecom : public virtual GPRSInfo_Generic {
 public:
  explicit GPRSInfo_Wavecom(IPortChannel* transport);
  std::uint32_t GetDataSpeed() override { return 115200; }
};

class GPRSInfo_WavecomCDMA : public virtual GPRSInfo_Generic {
 public:
  explicit GPRSInfo_WavecomCDMA(IPortChannel* transport);
  // A constant, since PDP contexts belong to GSM and UMTS packet data and not to CDMA. IsCdmaModem
  // is not replaced, so that question still gets the generic answer.
  int IsPdpContextSupported() override { return 0; }
  std::uint32_t GetDataSpeed() override { return 115200; }
};

// Equal to GPRSInfo_Wavecom in behaviour but not derived from it, so a new override there has to
// be repeated here if it should apply.
class GPRSInfo_WavecomX50 : public virtual GPRSInfo_Generic {
 public:
  explicit GPRSInfo_WavecomX50(IPortChannel* transport);
  std::uint32_t GetDataSpeed() override { return 115200; }
};
}  // namespace nuvgprs
