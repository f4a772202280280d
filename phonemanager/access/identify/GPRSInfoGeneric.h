#pragma once
// GPRSInfo_Generic: the phone manager's packet-data part over one AT
// channel. The detection probes build one on their port to read the
// device's identity (ReadIdentity, ReadIdentityV25, ProbeWithFlowControlReset)
// and to ask which packet-data features it has; its command operations
// format and send the 27.007 packet-data commands (PDP context, quality of
// service, attach, bearer service) and the data dial strings for any holder.
//
//   GPRSInfo_Generic gprs(&serialChannel);      // traces its instantiation
//   if (gprs.Synchronise(false) == 1) {
//     ProbeIdentity id;
//     if (gprs.ReadIdentity(&id) || gprs.ProbeWithFlowControlReset(&id)) ...
//   }
//
// ReadIdentity: the record is cleared, "E0" sent (its result not looked
// at), then "+CGMI", "+CGMM", "+CGMR", "+CGSN" asked in that order; every OK
// answer sets identified and goes to its field as the value query gives it,
// from behind a further colon when the value still holds one (blank
// included), cut to the field. The packet-data and 3G flags are asked in
// any case, then RefineIdentity corrects what the device's answers cannot
// tell (see GPRSInfoGeneric.cpp for the rules, from the port it sits on and
// its serial number). The refined texts are for the detection's label; the
// identification of a connected device reads the device again.
//
// Outside texts (APN, the 3G ratio texts) are checked as PacketDataText.h
// says: a Format operation gives nullopt for a refused text and the Set
// operation sends nothing and answers false.
//
// Failure modes: a question that times out or ends in ERROR leaves its
// field or flag as it was; registry records that are absent do not match.
// The command operations answer true on OK; SetAttach gives Execute's raw
// result, IsAttached also through its out-parameter.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "phonemanager/access/channel/ATPhoneChannel.h"
#include "phonemanager/access/identify/PacketDataText.h"
#include "phonemanager/access/identify/ProbeIdentity.h"

namespace dravinsel {

class GPRSInfo_Generic : public virtual CATPhoneChannel {
 public:
  static constexpr std::uint16_t kDefaultContextMark = 0xFFFF;
  static constexpr std::uint32_t kIdentityBufferSize = 1024;

  explicit GPRSInfo_Generic(IPortChannel* transport);
  ~GPRSInfo_Generic() override = default;

  virtual bool SupportsPacketData();
  virtual bool IsCdma();
  virtual bool SupportsUmtsQos();
  // True when "+CGATT?" answers OK with a value above 0; *result (when
  // given) receives the query's result code.
  virtual bool IsAttached(int* result);
  virtual int SetAttach(int state);
  virtual bool DefineContextWithAddress(std::uint16_t context, std::string_view apn,
                                        const std::array<std::uint8_t, 4>& address);
  virtual std::optional<std::string> FormatContextWithAddress(std::uint16_t context, std::string_view apn,
                                                              const std::array<std::uint8_t, 4>& address);
  virtual std::optional<std::string> FormatContext(std::uint16_t context, std::string_view apn);
  virtual std::string FormatSeparator();
  virtual std::optional<std::string> FormatQos3GRequest(std::uint16_t context, const gprstext::Qos3G& qos);
  virtual bool SetQos3GRequest(std::uint16_t context, const gprstext::Qos3G& qos);
  virtual std::optional<std::string> FormatQos3GMinimum(std::uint16_t context, const gprstext::Qos3G& qos);
  virtual bool SetQos3GMinimum(std::uint16_t context, const gprstext::Qos3G& qos);
  virtual bool SetQosRequest(std::uint16_t context, const gprstext::QosProfile& qos);
  virtual std::string FormatQosRequest(std::uint16_t context, const gprstext::QosProfile& qos);
  virtual bool SetQosMinimum(std::uint16_t context, const gprstext::QosProfile& qos);
  virtual std::string FormatQosMinimum(std::uint16_t context, const gprstext::QosProfile& qos);
  // "*99***<n>#"; the context 0xFFFF is GetDefaultContext's.
  virtual std::string FormatDialString(std::uint16_t context);
  virtual std::string FormatCdmaDialString();
  virtual std::uint32_t GetDefaultSpeed();
  virtual std::uint16_t GetDefaultContext();
  virtual bool SetBearerService(int speed, int name, int connectionElement);
  virtual std::string FormatBearerService(int speed, int name, int connectionElement);
  // The identified flag.
  virtual int ReadIdentity(ProbeIdentity* identity);
  // The V.25ter questions for a device the 27.007 ones did not name, and
  // the CDMA flag: identified only for a CDMA device that answered.
  virtual int ReadIdentityV25(ProbeIdentity* identity);
  virtual void RefineIdentity(ProbeIdentity* identity);
  // The COM number of a serial port opened by number; 0 for other transports.
  virtual std::uint16_t GetPortNumber();

  // On a serial port: flow control software, then none, ReadIdentity, then
  // hardware flow control; 0 and nothing sent on any other transport.
  int ProbeWithFlowControlReset(ProbeIdentity* identity);

 private:
  // One identity question into its field; true when it answered OK.
  bool QueryIdentityField(std::string_view command, std::string* field, std::size_t width);
  // The serial number as "+CGSN" gives it now; empty when it does not.
  std::string SerialNumberNow();
  // The three parts of RefineIdentity; false when the device is not to be reported.
  void RefineKaldrun(ProbeIdentity* identity);
  bool RefineWavecom(ProbeIdentity* identity);
  bool RefineNokiaCard(ProbeIdentity* identity);
  bool SendFormatted(const std::optional<std::string>& command);
};

}  // namespace dravinsel
