#pragma once
// GPRSInfo_Generic: the packet-data part of every device driver of the
// connection manager (GPRSGeneric.h), and on its own the identification the
// detection jobs run on a port. It holds the generic 27.007 packet-data
// commands (+CGDCONT, +CGATT, +CGQREQ/+CGQMIN, +CGEQREQ/+CGEQMIN, +CBST),
// the dial strings, the identification of data devices into a DeviceInfo,
// and the correction of the identity of cards built on a maker's radio
// module (CheckCardPort, with the texts and keys of CardIdentities.h).
//
//   GPRSInfo_Generic gprs(&serialChannel);   // alone: it builds the channel
//   DeviceInfo info;
//   if (gprs.IdentifyDevice(&info) || gprs.IdentifyDeviceFlowSafe(&info)) ...
//   std::string init;
//   gprs.FormatPdpContextApn(init, 1, profileApn);   // empty: APN refused
//
// The format operations write into `out` and give it back; an access point
// name or a ratio text that could end its command (PacketDataFormats.h)
// leaves `out` empty, and the Set operations then send nothing and give 0.
//
// Every operation sends at most the commands named and keeps no state
// between calls. Failure modes: no exception; an operation whose command
// gets no OK gives 0 (OK-flag operations), the result code, or leaves the
// record's fields empty.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "connect/device/ATPhoneChannel.h"
#include "connect/device/DeviceInfo.h"
#include "connect/device/PacketDataFormats.h"

namespace nuvgprs {

class GPRSInfo_Generic : public virtual CATPhoneChannel {
 public:
  using Address = std::array<std::uint8_t, 4>;
  using QosR99 = packetdata::QosR99;
  using QosR97 = packetdata::QosR97;

  explicit GPRSInfo_Generic(IPortChannel* transport);
  ~GPRSInfo_Generic() override = default;

  virtual int IsPdpContextSupported();
  virtual int IsCdmaModem();
  virtual int IsR99QosSupported();
  // result (may be null) gets the query's result code.
  virtual int IsGprsAttached(int* result);
  virtual int GprsFlagA();
  virtual int SetGprsAttach(int state);
  virtual int SetPdpContext(std::uint16_t contextId, std::string_view apn, int dataCompression, int headerCompression,
                            const Address& address);
  virtual std::string& FormatPdpContext(std::string& out, std::uint16_t contextId, std::string_view apn,
                                        int dataCompression, int headerCompression, const Address& address);
  virtual std::string& FormatPdpContextApn(std::string& out, std::uint16_t contextId, std::string_view apn);
  virtual std::string& FormatCommandSeparator(std::string& out);
  virtual std::string& FormatQosR99Request(std::string& out, std::uint16_t contextId, const QosR99& qos);
  virtual int SetQosR99Request(std::uint16_t contextId, const QosR99& qos);
  virtual std::string& FormatQosR99Minimum(std::string& out, std::uint16_t contextId, const QosR99& qos);
  virtual int SetQosR99Minimum(std::uint16_t contextId, const QosR99& qos);
  virtual int SetQosR97Request(std::uint32_t contextId, const QosR97& qos);
  virtual std::string& FormatQosR97Request(std::string& out, std::uint32_t contextId, const QosR97& qos);
  virtual int SetQosR97Minimum(std::uint32_t contextId, const QosR97& qos);
  virtual std::string& FormatQosR97Minimum(std::string& out, std::uint32_t contextId, const QosR97& qos);
  virtual std::string& FormatGprsDialString(std::string& out, std::int32_t contextId);
  virtual std::string& FormatCdmaDialString(std::string& out);
  // The DTE speed of the data connection; 0: the GSM speed.
  virtual std::uint32_t GetDataSpeed();
  virtual int IsQosSupported();
  virtual int GetDefaultContextId();
  virtual int SetBearerService(int speed, int name, int connectionElement);
  virtual std::string& FormatBearerService(std::string& out, int speed, int name, int connectionElement);
  virtual int IdentifyDevice(DeviceInfo* info);
  virtual int IdentifyDeviceV25(DeviceInfo* info);
  // The Windows modem the controller should use for this device.
  virtual std::string_view GetTapiModemName();
  virtual int CheckCardPort(DeviceInfo* info);
  virtual std::uint16_t GetSerialPortNumber();
  virtual int GprsFlagB();
  // Milliseconds the controller waits after releasing the port, before dialling.
  virtual std::uint32_t GetPortReleaseDelay();

  // On a serial channel: identification between soft/none and hardware flow
  // control; 0 on any other transport, with nothing sent.
  int IdentifyDeviceFlowSafe(DeviceInfo* info);

 protected:
  // "+CGMI", "+CGMM", "+CGMR" and "+CGSN" into the record's fields (the text
  // after the first ':'); true when any of them answered OK.
  bool QueryStandardIdentity(DeviceInfo& info);
};

}  // namespace nuvgprs
