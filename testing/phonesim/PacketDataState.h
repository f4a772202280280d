#pragma once
// What the simulated phone holds of packet data: the contexts the host
// defined (+CGDCONT), the quality of service asked for and accepted as the
// minimum (+CGQREQ/+CGQMIN, +CGEQREQ/+CGEQMIN, kept as the host wrote their
// values), the bearer of circuit-switched data calls (+CBST), and the data
// calls the host dialled. Plain data, part of PhoneState.
#include <map>
#include <string>
#include <vector>

namespace nuvtest {

struct PdpContextEntry {
  std::string type = "IP";
  std::string apn;
  std::string address;  // "" when the host gave none
  int dataCompression = 0;
  int headerCompression = 0;
  friend bool operator==(const PdpContextEntry&, const PdpContextEntry&) = default;
};

struct PacketDataState {
  bool supported = true;   // +CGDCONT and the R97 QoS commands are answered (a GSM-only phone: no)
  bool r99Qos = true;      // +CGEQREQ/+CGEQMIN are answered
  bool cdma = false;       // +CAD? is answered and "#777" dials
  int contextCount = 3;    // context ids 1..contextCount
  std::map<int, PdpContextEntry> contexts;
  std::map<int, std::string> qosRequest;     // +CGQREQ by context id, "p,d,r,peak,mean"
  std::map<int, std::string> qosMinimum;     // +CGQMIN
  std::map<int, std::string> r99Request;     // +CGEQREQ, the twelve values as written
  std::map<int, std::string> r99Minimum;     // +CGEQMIN
  std::string bearer = "7,0,1";              // +CBST speed, name, connection element
  std::string connectText = "CONNECT";       // the answer to a packet-data dial
  int registrationReport = 0;                // +CGREG=<n>
  std::vector<std::string> dialled;          // the data dial strings, in order
};

}  // namespace nuvtest
