#pragma once
// GPRS_Generic: the generic device driver of the connection manager, one
// object per connected phone, modem or data card for the whole connection.
// It joins, over one AT channel, the GSM part (CGSMInfo_Generic: identity,
// speed, SIM, network, calls) and the packet-data part (GPRSInfo_Generic:
// attachment, context, QoS, bearer, dial strings, identification). Every
// per-model driver has the same shape and replaces parts of it.
//
//   GPRS_Generic driver(&serialChannel);
//   driver.Gsm().GetPinState();
//   std::string init;
//   driver.Gprs().FormatPdpContextApn(init, 1, apn);
//
// All three bases are virtual, so a per-model driver that brings a derived
// GSM or packet-data part still has exactly one channel; callers reach each
// part of any driver through this view (Channel(), Gsm(), Gprs()).
// Operations both parts name (GetTapiModemName) are called through the
// part. Construction traces "Instantiating GSM functions : %s" for
// "GSMInfo_Generic", "GPRSInfo_Generic" and "GPRS_Generic", in that order.
// The transport belongs to the caller.
#include "connect/device/GPRSInfoGeneric.h"
#include "connect/device/GSMInfoGeneric.h"

namespace nuvgprs {

class GPRS_Generic : public virtual CATPhoneChannel, public virtual CGSMInfo_Generic, public virtual GPRSInfo_Generic {
 public:
  explicit GPRS_Generic(IPortChannel* transport);
  ~GPRS_Generic() override = default;

  [[nodiscard]] CATPhoneChannel& Channel() { return *this; }
  [[nodiscard]] CGSMInfo_Generic& Gsm() { return *this; }
  [[nodiscard]] GPRSInfo_Generic& Gprs() { return *this; }
};

}  // namespace nuvgprs
