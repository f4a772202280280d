// One table over the 54 per-model drivers: the construction trace (names,
// order, level letters), and the answer of every operation a part replaces,
// asked through the driver as GPRS_Generic and through its GSM or packet-data
// view, against the answer the generic driver gives for the same call on the
// same simulated phone. An operation a driver does not replace must answer
// (and send) exactly what the generic one does.
#include "connect/device/GPRSModels.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "connect/device/ModelFactory.h"
#include "connect/device/SerialChannel.h"
#include "connect/device/tests/DeviceFixture.h"
#include "phonemanager/access/tests/ATTestLine.h"

namespace nuvgprs {
namespace {

// --- the drivers and their parts -------------------------------------------------------

struct DriverParts {
  // The value passed to CreateDriver, and the key under which kReplaced must hold an entry, even
  // an empty one, because the table test looks it up with at().
  DriverClass driver;
  // Part names are plain text compared with the trace letter by letter, so the compiler does not
  // check them. Several drivers can share one part: GPRS_MotorolaL and GPRS_MotorolaV70 both name
  // GSMInfo_MotorolaL.
  const char* gsm;   // "CGSMInfo_Generic": none of its own
  const char* gprs;  // "GPRSInfo_Generic": none of its own
};

// One row for each driver other than GPRS_Generic. Both DriverTableTest tests walk this table, so
// a new driver needs a row here and an entry in kReplaced; the construction test compares the row
// count with kDriverClassCount - 1. Keep the spelling of the names, such as GPRSInfo_Vosxon or
// GSMInfo_WaveCom, in step with what the constructors write to the trace.
const DriverParts kDriverParts[] = {
    {DriverClass::GPRS_MARVO_M01, "GSMInfo_MARVO_M01", "GPRSInfo_MARVO_M01"},
    {DriverClass::GPRS_MARVO_M02, "GSMInfo_MARVO_M02", "GPRSInfo_MARVO_M02"},
    {DriverClass::GPRS_MARVO_M03, "GSMInfo_MARVO_M03", "GPRSInfo_MARVO_M03"},
    {DriverClass::GPRS_MARVO_M04, "GSMInfo_MARVO_M04", "GPRSInfo_MARVO_M04"},
    {DriverClass::GPRS_MARVO_M05, "GSMInfo_MARVO_M05", "GPRSInfo_MARVO_M05"},
    {DriverClass::CGPRS_KALDRUNQX3, "CGSMInfo_KALDRUNQX3", "GPRSInfo_Generic"},
    {DriverClass::GPRS_KALDRUN_M01, "GSMInfo_KALDRUN_M01", "GPRSInfo_KALDRUN_M01"},
    {DriverClass::GPRS_KALDRUN_M02, "GSMInfo_KALDRUN_M02", "GPRSInfo_Generic"},
    {DriverClass::GPRS_KALDRUN_M03, "GSMInfo_KALDRUN_M03", "GPRSInfo_KALDRUN_M03"},
    {DriverClass::GPRS_KALDRUN_M04, "GSMInfo_KALDRUN_M04", "GPRSInfo_KALDRUN_M01"},
    {DriverClass::CGPRS_ZentaxMeldrixCombo, "CGSMInfo_ZentaxMeldrixCombo", "CGPRSInfo_ZentaxMeldrixCombo"},
    {DriverClass::GPRS_ZENTAX_M01, "GSMInfo_ZENTAX_M01", "GPRSInfo_ZENTAX_M01"},
    {DriverClass::GPRS_ZENTAX_M02, "GSMInfo_ZENTAX_M02", "GPRSInfo_ZENTAX_M02"},
    {DriverClass::GPRS_MORLA_M01, "CGSMInfo_MORLA_M01", "GPRSInfo_MORLA_M01"},
    {DriverClass::GPRS_MORLA_M02, "CGSMInfo_MORLA_M02", "GPRSInfo_MORLA_M02"},
    {DriverClass::CGPRS_Capitel_PCMCIA, "CGSMInfo_Capitel_PCMCIA", "CGPRSInfo_Capitel_PCMCIA"},
    {DriverClass::CGPRS_NOKIA7600, "CGSMInfo_NOKIA7600", "CGPRSInfo_NOKIA7600"},
    {DriverClass::GPRS_Capitel, "GSMInfo_Capitel", "GPRSInfo_Capitel"},
    {DriverClass::GPRS_DBTel, "GSMInfo_DBTel", "GPRSInfo_DBTel"},
    {DriverClass::GPRS_EASTCOM, "CGSMInfo_Generic", "GPRSInfo_EASTCOM"},
    {DriverClass::GPRS_ERICSSONGC7x, "GSMInfo_ERICSSONGC7x", "GPRSInfo_ERICSSONGC7x"},
    {DriverClass::GPRS_ERICSSONGC8x, "GSMInfo_ERICSSONGC8x", "GPRSInfo_ERICSSONGC8x"},
    {DriverClass::GPRS_ERICSSONP800, "GSMInfo_ERICSSONP800", "GPRSInfo_ERICSSONP800"},
    {DriverClass::GPRS_ERICSSONT300, "GSMInfo_ERICSSONT300", "GPRSInfo_ERICSSONT39"},
    {DriverClass::GPRS_ERICSSONT39, "GSMInfo_ERICSSONT39", "GPRSInfo_ERICSSONT39"},
    {DriverClass::GPRS_ERICSSONT610, "GSMInfo_ERICSSONT610", "GPRSInfo_ERICSSONT39"},
    {DriverClass::GPRS_ERICSSONT68, "GSMInfo_ERICSSONT68", "GPRSInfo_ERICSSONT68"},
    {DriverClass::GPRS_ERICSSONV800, "GSMInfo_ERICSSONT39", "GPRSInfo_ERICSSONV800"},
    {DriverClass::GPRS_ERICSSONZ1010, "GSMInfo_ERICSSONZ1010", "GPRSInfo_ERICSSONZ1010"},
    {DriverClass::GPRS_FISIO825, "GSMInfo_FISIO825", "GPRSInfo_FISIO825"},
    {DriverClass::GPRS_LEGEND, "GSMInfo_LEGEND", "GPRSInfo_Generic"},
    {DriverClass::GPRS_LGU8150, "GSMInfo_LGU8150", "GPRSInfo_LGU8150"},
    {DriverClass::GPRS_LPGPRS160C, "GSMInfo_LPGPRS160C", "GPRSInfo_LPGPRS160C"},
    {DriverClass::GPRS_MotorolaL, "GSMInfo_MotorolaL", "GPRSInfo_MotorolaL"},
    {DriverClass::GPRS_MOTOROLAV300, "GSMInfo_MOTOROLAV300", "GPRSInfo_MotorolaL"},
    {DriverClass::GPRS_MotorolaV70, "GSMInfo_MotorolaL", "GPRSInfo_MotorolaV70"},
    {DriverClass::GPRS_NOKIA12EDGE, "CGSMInfo_NOKIA12EDGE", "GPRSInfo_NOKIA12EDGE"},
    {DriverClass::GPRS_Nokia6100, "GSMInfo_NOKIA6100", "GPRSInfo_NOKIA8310"},
    {DriverClass::GPRS_Nokia6230i, "GSMInfo_NOKIA6230i", "GPRSInfo_NOKIA8310"},
    {DriverClass::GPRS_Nokia7210, "GSMInfo_NOKIA7210", "GPRSInfo_NOKIA8310"},
    {DriverClass::GPRS_Nokia8310, "GSMInfo_NOKIA8310", "GPRSInfo_NOKIA8310"},
    {DriverClass::GPRS_Novatel, "GSMInfo_Novatel", "GPRSInfo_Novatel"},
    {DriverClass::GPRS_NovatelU530, "GSMInfo_NovatelU530", "GPRSInfo_NovatelU530"},
    {DriverClass::GPRS_NovatelU630, "GSMInfo_NovatelU630", "GPRSInfo_NovatelU630"},
    {DriverClass::GPRS_Samsung, "GSMInfo_Samsung", "GPRSInfo_Samsung"},
    {DriverClass::GPRS_SamsungD500, "GSMInfo_SamsungD500", "GPRSInfo_SamsungD500"},
    {DriverClass::GPRS_SamsungE310, "GSMInfo_Samsung", "GPRSInfo_SamsungE310"},
    {DriverClass::GPRS_SHARP, "CGSMInfo_Generic", "GPRSInfo_SHARP"},
    {DriverClass::GPRS_TOSHIBATS21i, "GSMInfo_TOSHIBATS21i", "GPRSInfo_TOSHIBATS21i"},
    {DriverClass::GPRS_TRIUM, "GSMInfo_TRIUM", "GPRSInfo_TRIUM"},
    {DriverClass::GPRS_Voxson, "GSMInfo_Voxson", "GPRSInfo_Vosxon"},
    {DriverClass::GPRS_WAVECOM, "GSMInfo_WaveCom", "GPRSInfo_Wavecom"},
    {DriverClass::GPRS_WavecomCDMA, "GSMInfo_WavecomCDMA", "GPRSInfo_WavecomCDMA"},
    {DriverClass::GPRS_WavecomX50, "GSMInfo_WavecomX50", "GPRSInfo_WavecomX50"},
};

// "D GSMInfo_Generic": the level letter and the name of each construction line.
std::vector<std::string> ExpectedTrace(const DriverParts& p) {
  const std::string driver(DriverClassName(p.driver));
  // Copied into std::string so that the == below compares characters. On the const char* fields it
  // would compare addresses, and "D " + gsm would not compile.
  const std::string gsm(p.gsm);
  const std::string gprs(p.gprs);
  // The deviations from the usual order.
  if (driver == "GPRS_MARVO_M05") {
    // The GSM side writes three lines here, since GSMInfo_MARVO_M04 is constructed between the
    // generic part and GSMInfo_MARVO_M05. The table names just the last of them, so the usual
    // order below could not produce the middle line.
    return {"D GSMInfo_Generic",    "D GSMInfo_MARVO_M04", "D GSMInfo_MARVO_M05", "L GPRSInfo_Generic",
            "L GPRSInfo_MARVO_M05", "L GPRS_Generic",      "L GPRS_MARVO_M05"};
  }
  if (driver == "CGPRS_KALDRUNQX3") {
    // The GSM part is constructed after GPRS_Generic instead of right after GSMInfo_Generic, and
    // the driver's own line carries the letter D, where the other drivers have L.
    return {"D GSMInfo_Generic", "L GPRSInfo_Generic", "L GPRS_Generic", "D CGSMInfo_KALDRUNQX3", "D CGPRS_KALDRUNQX3"};
  }
  if (driver == "GPRS_Nokia7210") {
    // Here it is the packet-data part that comes late: GPRSInfo_NOKIA8310 follows GPRS_Generic,
    // while the other drivers sharing that part, such as GPRS_Nokia8310, construct it before.
    return {"D GSMInfo_Generic", "D GSMInfo_NOKIA7210",  "L GPRSInfo_Generic",
            "L GPRS_Generic",    "L GPRSInfo_NOKIA8310", "L GPRS_Nokia7210"};
  }
  if (driver == "GPRS_SHARP" || driver == "GPRS_EASTCOM") {
    // These two have no GSM part of their own, and their packet-data side is constructed first.
    // For GPRS_SHARP the lines are GPRSInfo_Generic, GPRSInfo_SHARP, GSMInfo_Generic,
    // GPRS_Generic, GPRS_SHARP.
    return {"L GPRSInfo_Generic", "L " + gprs, "D GSMInfo_Generic", "L GPRS_Generic", "L " + driver};
  }
  // The usual order; a part the driver does not have writes no line.
  std::vector<std::string> lines = {"D GSMInfo_Generic"};
  // GSM parts are expected with the letter D, packet-data parts and the driver with L. For
  // GPRS_LEGEND the result is "D GSMInfo_Generic", "D GSMInfo_LEGEND", "L GPRSInfo_Generic", "L
  // GPRS_Generic", "L GPRS_LEGEND".
  if (gsm != "CGSMInfo_Generic") lines.push_back("D " + gsm);
  lines.push_back("L GPRSInfo_Generic");
  // Without this condition a driver such as GPRS_KALDRUN_M02, whose packet-data part is the
  // generic one, would be expected to write the GPRSInfo_Generic line twice.
  if (gprs != "GPRSInfo_Generic") lines.push_back("L " + gprs);
  lines.push_back("L GPRS_Generic");
  lines.push_back("L " + driver);
  return lines;
}

// --- what each driver answers differently ----------------------------------------------

// A value, or a value followed by '=': the driver sends what the generic
// driver sends (it runs the generic command and reports another result).
// Without '=' the driver sends nothing. A value with " <" is the whole
// answer: the value and the bytes its own commands wrote. "NOKIA_HANGUP": the
// value of the generic escape and the Nokia hang-up text.
const std::map<DriverClass, std::map<std::string, std::string>> kReplaced = {
    {DriverClass::GPRS_MARVO_M01, {{"GsmFlagG", "1"}, {"GetSendKeyCommand", "+CKPD=\"S\""}}},
    {DriverClass::GPRS_MARVO_M02,
     {{"GetDefaultSpeed", "0"}, {"GsmFlagG", "1"}, {"GetSendKeyCommand", "+CKPD=\"S\""}, {"GetDataSpeed", "0"}}},
    {DriverClass::GPRS_MARVO_M03,
     {{"GsmFlagD", "1"},
      {"GsmFlagG", "1"},
      {"GetSendKeyCommand", "+CKPD=\"S\""},
      {"GetDataSpeed", "0"},
      {"GprsFlagB", "1"}, {"HangUpEscape", "1 <ATH\r>"}}},
    {DriverClass::GPRS_MARVO_M04,
     {{"GetDefaultSpeed", "0"}, {"GsmFlagG", "1"}, {"GetSendKeyCommand", "+CKPD=\"S\""}, {"GetDataSpeed", "0"}}},
    {DriverClass::GPRS_MARVO_M05,
     {{"GetDefaultSpeed", "0"}, {"GsmFlagG", "1"}, {"GetSendKeyCommand", "+CKPD=\"S\",100"}, {"GetDataSpeed", "0"}}},
    {DriverClass::CGPRS_KALDRUNQX3, {}},
    {DriverClass::GPRS_KALDRUN_M01,
     {{"IsAutoBaudSupported", "0"},
      {"SetSpeed57600", "1="},
      {"SetSpeed115200", "1="},
      {"GetMaxSpeed", "57600"},
      {"GetDefaultSpeed", "57600"}, {"SetFlowControl", "1 <AT\\Q3\r>"}}},
    {DriverClass::GPRS_KALDRUN_M02,
     {{"IsAutoBaudSupported", "0"},
      {"SetSpeed57600", "1="},
      {"SetSpeed115200", "1="},
      {"GetMaxSpeed", "57600"},
      {"GetDefaultSpeed", "57600"}, {"SetFlowControl", "1 <AT\\Q3\r>"}}},
    {DriverClass::GPRS_KALDRUN_M03,
     {{"IsAutoBaudSupported", "0"},
      {"GsmFlagD", "1"},
      {"GetMaxSpeed", "115200"},
      {"GetDefaultSpeed", "115200"},
      {"FormatPdpContext", "+CGDCONT=2,\"IP\",\"internet\",\"10.0.0.1\""},
      {"FormatQosR99Request", ""},
      {"GetDataSpeed", "115200"}, {"SetFlowControl", "1 <AT\\Q3\r>"}}},
    {DriverClass::GPRS_KALDRUN_M04,
     {{"IsAutoBaudSupported", "0"}, {"SetSpeed57600", "1="}, {"SetSpeed115200", "1="}, {"GetMaxSpeed", "19200"}, {"SetFlowControl", "1 <AT\\Q3\r>"}}},
    {DriverClass::CGPRS_ZentaxMeldrixCombo,
     {{"NeedsRadioOn", "1"},
      {"GetMaxSpeed", "115200"},
      {"GetDefaultSpeed", "115200"},
      {"FormatPdpContext", ""},
      {"GetDataSpeed", "115200"},
      {"IsQosSupported", "0"}}},
    {DriverClass::GPRS_ZENTAX_M01,
     {{"NeedsRadioOn", "1"},
      {"GetDefaultSpeed", "115200"},
      {"GsmFlagG", "1"},
      {"FormatQosR97Request", ""},
      {"FormatQosR97Minimum", ""},
      {"GetDataSpeed", "115200"}, {"HangUpEscape", "1 <ATH\r>"}}},
    {DriverClass::GPRS_ZENTAX_M02,
     {{"IsAutoBaudSupported", "0"},
      {"NeedsRadioOn", "1"},
      {"GsmFlagA", "1"},
      {"UsesTapiLine", "1"},
      {"GetMaxSpeed", "115200"},
      {"GetDefaultSpeed", "115200"},
      {"GetDataSpeed", "115200"}}},
    {DriverClass::GPRS_MORLA_M01,
     {{"IsAutoBaudSupported", "0"},
      {"GetMaxSpeed", "19200"},
      {"Gsm.GetTapiModemName", "MORLA Modem 19200 bps"},
      {"SetQosR97Request", "1"},
      {"FormatQosR97Request", ""},
      {"SetQosR97Minimum", "1"},
      {"FormatQosR97Minimum", ""},
      {"FormatGprsDialString", "*99#"},
      {"GetDataSpeed", "19200"},
      {"Gprs.GetTapiModemName", "MORLA Modem 19200 bps"}, {"HangUpEscape", "1 <ATH\r>"}}},
    {DriverClass::GPRS_MORLA_M02,
     {{"IsAutoBaudSupported", "0"},
      {"GetDefaultSpeed", "0"},
      {"SetQosR97Request", "1"},
      {"FormatQosR97Request", ""},
      {"SetQosR97Minimum", "1"},
      {"FormatQosR97Minimum", ""},
      {"GetDataSpeed", "0"}, {"HangUpEscape", "1 <ATH\r>"}}},
    {DriverClass::CGPRS_Capitel_PCMCIA,
     {{"IsAutoBaudSupported", "0"},
      {"NeedsRadioOn", "1"},
      {"GsmFlagA", "1"},
      {"GetMaxSpeed", "115200"},
      {"GetDefaultSpeed", "115200"},
      {"SupportsIMSI", "0"},
      {"Gsm.GetTapiModemName", "Mobile 115200"},
      {"FormatPdpContext", "+CGDCONT=2,\"IP\",\"internet\""},
      {"SetQosR97Request", "1"},
      {"FormatQosR97Request", ""},
      {"SetQosR97Minimum", "1"},
      {"FormatQosR97Minimum", ""},
      {"GetDataSpeed", "115200"},
      {"Gprs.GetTapiModemName", "Mobile 115200"}, {"SetFlowControl", "1 <AT+IFC=0,0\r>"}, {"HangUpEscape", "1 <ATH\r>"}}},
    {DriverClass::CGPRS_NOKIA7600,
     {{"IsAutoBaudSupported", "0"}, {"GetMaxSpeed", "57600"}, {"GetDefaultSpeed", "57600"}, {"SetSpeed57600", "1"}, {"SetSpeed115200", "1"}}},
    {DriverClass::GPRS_Capitel,
     {{"IsAutoBaudSupported", "0"},
      {"GetMaxSpeed", "115200"},
      {"GetDefaultSpeed", "115200"},
      {"SelectCharSet", "2"},
      {"SetCharSet", "1"},
      {"Gsm.GetTapiModemName", "Mobile 115200 NoFlowCtrl"},
      {"GetDataSpeed", "115200"},
      {"Gprs.GetTapiModemName", "Mobile 115200 NoFlowCtrl"}, {"SetFlowControl", "1 <AT+IFC=0,0\r>"}}},
    {DriverClass::GPRS_DBTel, {{"GetDefaultSpeed", "115200"}, {"GetDataSpeed", "115200"}}},
    {DriverClass::GPRS_EASTCOM,
     {{"FormatPdpContext", "E1;+CGDCONT=\"internet\";+CGQREQ=1"},
      {"FormatPdpContextApn", "E1;+CGDCONT=\"internet\";+CGQREQ=1"},
      {"SetQosR97Request", "1"},
      {"FormatQosR97Request", ""},
      {"SetQosR97Minimum", "1"},
      {"FormatQosR97Minimum", ""}}},
    {DriverClass::GPRS_ERICSSONGC7x,
     {{"NeedsRadioOn", "1"},
      {"GsmFlagA", "1"},
      {"UsesTapiLine", "1"},
      {"HasRingIndicator", "0"},
      {"GetDefaultSpeed", "115200"},
      {"GprsFlagA", "1"},
      {"FormatPdpContext", "+CGDCONT=2,\"IP\",\"internet\""},
      {"GetDataSpeed", "115200"}}},
    {DriverClass::GPRS_ERICSSONGC8x,
     {{"NeedsRadioOn", "1"},
      {"GsmFlagA", "1"},
      {"UsesTapiLine", "1"},
      {"GetDefaultSpeed", "115200"},
      {"GprsFlagA", "1"},
      {"FormatPdpContext", "+CGDCONT=2,\"IP\",\"internet\""},
      {"GetDataSpeed", "115200"}, {"ListOperators", "1,2 <AT+CSCS?\rAT+COPS=?\r>"}}},
    {DriverClass::GPRS_ERICSSONP800,
     {{"IsAutoBaudSupported", "0"},
      {"GetMaxSpeed", "0"},
      {"SetFlowControl", "1"},
      {"GetDefaultSpeed", "0"},
      {"GprsFlagA", "1"},
      {"GetDataSpeed", "0"}, {"SetSpeed57600", "1"}, {"SetSpeed115200", "1"}}},
    {DriverClass::GPRS_ERICSSONT300, {{"IsAutoBaudSupported", "0"}, {"SetFlowControl", "1"}, {"GetDataSpeed", "0"}}},
    {DriverClass::GPRS_ERICSSONT39, {{"SetFlowControl", "1"}, {"GetDefaultSpeed", "0"}, {"GetDataSpeed", "0"}}},
    {DriverClass::GPRS_ERICSSONT610, {{"GsmFlagK", "3000"}, {"GetDataSpeed", "0"}}},
    {DriverClass::GPRS_ERICSSONT68,
     {{"SetFlowControl", "1"}, {"GetDefaultSpeed", "0"}, {"GprsFlagA", "1"}, {"GetDataSpeed", "0"}}},
    {DriverClass::GPRS_ERICSSONV800,
     {{"SetFlowControl", "1"}, {"GetDefaultSpeed", "0"}, {"GprsFlagA", "1"}, {"FormatBearerService", "+CBST=0,0,1"}}},
    {DriverClass::GPRS_ERICSSONZ1010, {{"GetDataSpeed", "0"}, {"FormatBearerService", "+CBST=0,0,1"}}},
    {DriverClass::GPRS_FISIO825, {}},
    {DriverClass::GPRS_LEGEND, {}},
    {DriverClass::GPRS_LGU8150, {{"IsPinQuerySupported", "2"}, {"GetDataSpeed", "0"}}},
    {DriverClass::GPRS_LPGPRS160C,
     {{"NeedsRadioOn", "1"}, {"GetMaxSpeed", "56000"}, {"GetDefaultSpeed", "56000"}, {"GetDataSpeed", "56000"}}},
    {DriverClass::GPRS_MotorolaL,
     {{"IsSpeedSupported57600", "1"},
      {"IsSpeedSupported115200", "0"},
      {"HasRingIndicator", "0"},
      {"SetSpeed57600", "1"},
      {"SetSpeed115200", "0"},
      {"GetMaxSpeed", "57600"},
      {"GetDefaultSpeed", "57600"},
      {"IsPinQuerySupported", "2"},
      {"SetClock", "1"},
      {"FormatGprsDialString", "*99#"}}},
    {DriverClass::GPRS_MOTOROLAV300,
     {{"IsSpeedSupported57600", "1"},
      {"IsSpeedSupported115200", "0"},
      {"HasRingIndicator", "0"},
      {"SetSpeed57600", "1"},
      {"SetSpeed115200", "0"},
      {"GetMaxSpeed", "57600"},
      {"GetDefaultSpeed", "57600"},
      {"IsPinQuerySupported", "2"},
      {"ListOperators", "2,0"},
      {"SetClock", "1"},
      {"GsmFlagJ", "2"},
      {"FormatGprsDialString", "*99#"}}},
    {DriverClass::GPRS_MotorolaV70,
     {{"IsSpeedSupported57600", "1"},
      {"IsSpeedSupported115200", "0"},
      {"HasRingIndicator", "0"},
      {"SetSpeed57600", "1"},
      {"SetSpeed115200", "0"},
      {"GetMaxSpeed", "57600"},
      {"GetDefaultSpeed", "57600"},
      {"IsPinQuerySupported", "2"},
      {"SetClock", "1"},
      {"IsQosSupported", "0"}}},
    {DriverClass::GPRS_NOKIA12EDGE,
     {{"GsmFlagA", "1"}, {"UsesTapiLine", "1"}, {"GsmFlagD", "1"}, {"IsQosSupported", "0"}}},
    {DriverClass::GPRS_Nokia6100,
     {{"IsPinQuerySupported", "2"},
      {"SetQosR97Request", "1"},
      {"FormatQosR97Request", ""},
      {"SetQosR97Minimum", "1"},
      {"FormatQosR97Minimum", ""},
      {"GetDataSpeed", "0"},
      {"GetPortReleaseDelay", "500"}}},
    {DriverClass::GPRS_Nokia6230i,
     {{"HangUp", "NOKIA_HANGUP"},
      {"HangUpEscape", "NOKIA_HANGUP"},
      {"SetQosR97Request", "1"},
      {"FormatQosR97Request", ""},
      {"SetQosR97Minimum", "1"},
      {"FormatQosR97Minimum", ""},
      {"GetDataSpeed", "0"},
      {"GetPortReleaseDelay", "500"}}},
    {DriverClass::GPRS_Nokia7210,
     {{"IsPinQuerySupported", "2"},
      {"GetIMSI", "2,"},
      {"SetQosR97Request", "1"},
      {"FormatQosR97Request", ""},
      {"SetQosR97Minimum", "1"},
      {"FormatQosR97Minimum", ""},
      {"GetDataSpeed", "0"},
      {"GetPortReleaseDelay", "500"}}},
    {DriverClass::GPRS_Nokia8310,
     {{"GetDefaultSpeed", "0"},
      {"GetIMSI", "2,"},
      {"SetQosR97Request", "1"},
      {"FormatQosR97Request", ""},
      {"SetQosR97Minimum", "1"},
      {"FormatQosR97Minimum", ""},
      {"GetDataSpeed", "0"},
      {"GetPortReleaseDelay", "500"}}},
    {DriverClass::GPRS_Novatel,
     {{"IsAutoBaudSupported", "1"},
      {"GetMaxSpeed", "57600"},
      {"GetDefaultSpeed", "57600"},
      {"GsmFlagG", "1"},
      {"GetDataSpeed", "115200"}}},
    {DriverClass::GPRS_NovatelU530,
     {{"IsAutoBaudSupported", "0"},
      {"GsmFlagA", "1"},
      {"UsesTapiLine", "1"},
      {"GetMaxSpeed", "115200"},
      {"GetDefaultSpeed", "115200"},
      {"GetDataSpeed", "115200"}}},
    {DriverClass::GPRS_NovatelU630,
     {{"IsAutoBaudSupported", "0"},
      {"NeedsRadioOn", "1"},
      {"GsmFlagA", "1"},
      {"UsesTapiLine", "1"},
      {"GetMaxSpeed", "115200"},
      {"GetDefaultSpeed", "115200"},
      {"GetDataSpeed", "115200"},
      {"SetBearerService", "1"},
      {"FormatBearerService", ""}}},
    {DriverClass::GPRS_Samsung,
     {{"IsPinQuerySupported", "2"}, {"GetClock", "0"}, {"SetClock", "2"}, {"GsmFlagJ", "1"}, {"IsQosSupported", "0"}}},
    {DriverClass::GPRS_SamsungD500, {{"GetPasswordFacilities", "0"}, {"GsmFlagK", "3000"}, {"GetDataSpeed", "19200"}}},
    {DriverClass::GPRS_SamsungE310,
     {{"IsPinQuerySupported", "2"},
      {"GetClock", "0"},
      {"SetClock", "2"},
      {"GsmFlagJ", "1"},
      {"IsPdpContextSupported", "1"},
      {"FormatPdpContext", "+CGDCONT=2,\"IP\",\"internet\",\"\",0,0"},
      {"IsQosSupported", "0"}}},
    {DriverClass::GPRS_SHARP,
     {{"FormatQosR97Request", "+CGQREQ=2,1,,3,,31"}, {"FormatQosR97Minimum", "+CGQMIN=2,1,,3,,31"}}},
    {DriverClass::GPRS_TOSHIBATS21i,
     {{"IsAutoBaudSupported", "0"},
      {"GetMaxSpeed", "19200"},
      {"Gsm.GetTapiModemName", "Mobile 19200 NoFlowCtrl"},
      {"SetQosR97Request", "1"},
      {"FormatQosR97Request", ""},
      {"SetQosR97Minimum", "1"},
      {"FormatQosR97Minimum", ""},
      {"GetDataSpeed", "19200"},
      {"Gprs.GetTapiModemName", "Mobile 19200 NoFlowCtrl"}, {"SetFlowControl", "1 <AT+IFC=0,0\r>"}}},
    {DriverClass::GPRS_TRIUM, {{"GetDefaultSpeed", "115200"}, {"GetDataSpeed", "115200"}}},
    {DriverClass::GPRS_Voxson,
     {{"IsAutoBaudSupported", "0"},
      {"GetMaxSpeed", "115200"},
      {"GetDefaultSpeed", "115200"},
      {"Gsm.GetTapiModemName", "Mobile 33600 Gallowin"},
      {"FormatGprsDialString", "*99#"},
      {"GetDataSpeed", "115200"},
      {"Gprs.GetTapiModemName", "Mobile 33600 Gallowin"}}},
    {DriverClass::GPRS_WAVECOM,
     {{"IsAutoBaudSupported", "0"},
      {"GetDefaultSpeed", "115200"},
      {"IsPinQuerySupported", "1"},
      {"GetDataSpeed", "115200"}, {"GetMaxSpeed", "9600"}, {"SetFlowControl", "1 <AT+IFC=2,2\r>"}}},
    {DriverClass::GPRS_WavecomCDMA,
     {{"IsAutoBaudSupported", "0"},
      {"GsmFlagA", "1"},
      {"UsesTapiLine", "1"},
      {"GetDefaultSpeed", "115200"},
      {"GetPasswordFacilities", "0"},
      {"GsmFlagE", "2"},
      {"SelectCharSet", "3"},
      {"SupportsUnicode", "1"},
      {"SetCharSetCode0", "1"},
      {"GsmFlagJ", "2"},
      {"IsPdpContextSupported", "0"},
      {"GetDataSpeed", "115200"}, {"GetMaxSpeed", "9600"}, {"IsPinQuerySupported", "1 <AT+GMR\r>"}, {"HangUpEscape", "1 <ATH\r>"}}},
    {DriverClass::GPRS_WavecomX50,
     {{"IsAutoBaudSupported", "0"},
      {"GsmFlagA", "1"},
      {"UsesTapiLine", "1"},
      {"GetDefaultSpeed", "115200"},
      {"IsPinQuerySupported", "1"},
      {"GetDataSpeed", "115200"}, {"GetMaxSpeed", "9600"}, {"SetFlowControl", "1 <AT+IFC=2,2\r>"}}},
};

// What follows from a replacement for the generic operations built on it
// (the generic operation runs, over the replaced one).
const std::map<DriverClass, std::map<std::string, std::string>> kFollows = {
    // The R97 texts are empty: the generic set operation sends the bare "AT".
    {DriverClass::GPRS_ZENTAX_M01, {{"SetQosR97Request", "1 <AT\r>"}, {"SetQosR97Minimum", "1 <AT\r>"}}},
    // The character set is chosen without asking: Unicode is "supported",
    // and setting a set by its code sends nothing.
    {DriverClass::GPRS_Capitel, {{"SupportsUnicode", "1 <>"}, {"SetCharSetCode0", "1 <>"}}},
    // Speed code 7 goes out as autobauding.
    {DriverClass::GPRS_ERICSSONV800, {{"SetBearerService", "1 <AT+CBST=0,0,1\r>"}}},
    {DriverClass::GPRS_ERICSSONZ1010, {{"SetBearerService", "1 <AT+CBST=0,0,1\r>"}}},
    // Autobauding is speed 0, which the Motorola phones do not take.
    {DriverClass::GPRS_MotorolaL, {{"IsAutoBaudSupported", "0 <>"}}},
    {DriverClass::GPRS_MOTOROLAV300, {{"IsAutoBaudSupported", "0 <>"}}},
    {DriverClass::GPRS_MotorolaV70, {{"IsAutoBaudSupported", "0 <>"}}},
    // The values of 0 are left out of the command.
    {DriverClass::GPRS_SHARP,
     {{"SetQosR97Request", "1 <AT+CGQREQ=2,1,,3,,31\r>"}, {"SetQosR97Minimum", "1 <AT+CGQMIN=2,1,,3,,31\r>"}}},
};

// --- the probes ------------------------------------------------------------------------

std::string ProbeText(int v) { return std::to_string(v); }
// Keeps an unsigned result from being converted to int, where a value above the int range would
// change sign. A bool result would promote to int and use the overload above, giving "1" or "0".
std::string ProbeText(std::uint32_t v) { return std::to_string(v); }
// Takes a std::string as well as a view and returns a copy of the characters, so the text stays
// valid once the temporary or the driver behind the view is gone.
std::string ProbeText(std::string_view v) { return std::string(v); }

// One operation, asked in two ways. Both functions turn the result into text, so numbers, command
// strings and composed answers fit one table and can be compared with the strings in kReplaced and
// kFollows. Run supplies the driver and appends the bytes sent.
struct Probe {
  // The key that ties a probe to its generic answer and to its entries in kReplaced and kFollows,
  // so the spelling must agree in all of them.
  const char* name;
  // When set, Run puts a new phone on the line first, so a setting changed by an earlier probe
  // cannot leak into this one. The flag also decides whether an operation the driver leaves alone
  // is asked through the driver view too.
  bool talks;                                           // sends (in the generic driver): run against a fresh phone
  std::function<std::string(GPRS_Generic&)> viaDriver;  // the driver as GPRS_Generic
  // Like viaDriver this calls through a reference to a base class, so a function in a concrete
  // part that merely hides the generic one is not reached; it has to override it.
  std::function<std::string(GPRS_Generic&)> viaPart;    // through Gsm() or Gprs()
};

// The zeros in second and fourth place show whether a driver leaves such values out. GPRS_SHARP is
// expected to turn this, for context 2, into "+CGQREQ=2,1,,3,,31", with nothing between the commas
// where the zeros stood.
const GPRSInfo_Generic::QosR97 kProbeQos97{1, 0, 3, 0, 31};
// Gives a new value on each call, with three fields set by name and the others left as the type
// constructs them. GPRS_KALDRUN_M03 is the one driver expected to answer differently for this
// request, with an empty text.
GPRSInfo_Generic::QosR99 ProbeQos99() {
  GPRSInfo_Generic::QosR99 q;
  q.trafficClass = 3;
  q.sduErrorRatio = "1E4";
  q.residualBitErrorRatio = "1E5";
  return q;
}
const GPRSInfo_Generic::Address kProbeAddress{10, 0, 0, 1};

// The same expression through the driver and through a part: `v` is the view.
#define NUV_GSM_PROBE(name, talks, ...)                                                   \
  Probe {                                                                                 \
    name, talks, [](GPRS_Generic& v) { return ProbeText(__VA_ARGS__); }, [](GPRS_Generic& d) { \
      CGSMInfo_Generic& v = d.Gsm();                                                      \
      return ProbeText(__VA_ARGS__);                                                           \
    }                                                                                     \
  }
// The probed expression is the variadic tail because the preprocessor splits arguments at commas
// inside braces, as in the time initializer of the SetClock probe. The expression is compiled
// twice, once with v as GPRS_Generic and once with v as the part, so it may use only operations
// that both types offer under the same name.
#define NUV_GPRS_PROBE(name, talks, ...)                                                  \
  Probe {                                                                                 \
    name, talks, [](GPRS_Generic& v) { return ProbeText(__VA_ARGS__); }, [](GPRS_Generic& d) { \
      GPRSInfo_Generic& v = d.Gprs();                                                     \
      return ProbeText(__VA_ARGS__);                                                           \
    }                                                                                     \
  }

// Builds the table of probes. Their order does not matter, because each run gets its own driver
// and each talking probe its own phone. Names must be unique: the table test keeps the generic
// answers in a map by name, and a repeated name would overwrite the earlier answer. The Format
// probes are marked as not talking, as they only produce text; their Set counterparts do talk.
std::vector<Probe> DriverProbes() {
  return {
      NUV_GSM_PROBE("IsAutoBaudSupported", true, v.IsAutoBaudSupported()),
      NUV_GSM_PROBE("NeedsRadioOn", false, v.NeedsRadioOn()),
      NUV_GSM_PROBE("GsmFlagA", false, v.GsmFlagA()),
      NUV_GSM_PROBE("UsesTapiLine", false, v.UsesTapiLine()),
      NUV_GSM_PROBE("HasRingIndicator", false, v.HasRingIndicator()),
      NUV_GSM_PROBE("GsmFlagD", false, v.GsmFlagD()),
      NUV_GSM_PROBE("GsmFlagE", false, v.GsmFlagE()),
      NUV_GSM_PROBE("GsmFlagG", false, v.GsmFlagG()),
      NUV_GSM_PROBE("GsmFlagJ", false, v.GsmFlagJ()),
      NUV_GSM_PROBE("GsmFlagK", false, v.GsmFlagK()),
      NUV_GSM_PROBE("SupportsIMSI", false, v.SupportsIMSI()),
      NUV_GSM_PROBE("SupportsUnicode", true, v.SupportsUnicode()),
      NUV_GSM_PROBE("IsPinQuerySupported", true, v.IsPinQuerySupported()),
      NUV_GSM_PROBE("GetMaxSpeed", true, v.GetMaxSpeed()),
      NUV_GSM_PROBE("GetDefaultSpeed", false, v.GetDefaultSpeed()),
      NUV_GSM_PROBE("GetSendKeyCommand", false, v.GetSendKeyCommand()),
      // Both parts name it: the driver's view cannot, so both ask the part.
      Probe{"Gsm.GetTapiModemName", false, [](GPRS_Generic& d) { return ProbeText(d.Gsm().GetTapiModemName()); },
            [](GPRS_Generic& d) { return ProbeText(static_cast<CGSMInfo_Generic&>(d).GetTapiModemName()); }},
      NUV_GSM_PROBE("SelectCharSet", true, v.SelectCharSet(true)),
      NUV_GSM_PROBE("SetCharSet", true, v.SetCharSet("IRA")),
      NUV_GSM_PROBE("SetCharSetCode0", true, v.SetCharSetCode(0)),
      NUV_GSM_PROBE("SetFlowControl", true, v.SetFlowControl(1)),
      NUV_GSM_PROBE("GetIMSI", true,
                    [&v] {
                      // The old text shows whether the buffer is cleared when no number is
                      // obtained. GPRS_Nokia7210 and GPRS_Nokia8310 must answer "2,", which is
                      // result 2 with an emptied buffer; an untouched one would read "2,stale".
                      char imsi[32] = "stale";
                      const int r = v.GetIMSI(imsi, sizeof imsi);
                      return std::to_string(r) + "," + imsi;
                    }()),
      NUV_GSM_PROBE("GetClock", true,
                    [&v] {
                      // Only the result code and the bytes sent make up the answer; the time and
                      // zone read are not compared.
                      plat::SystemTime time{};
                      int zone = 0;
                      return v.GetClock(&time, &zone);
                    }()),
      NUV_GSM_PROBE("SetClock", true,
                    [&v] {
                      // A fixed time instead of the current one, because the bytes sent for the
                      // generic driver are later compared with those of each driver that does not
                      // replace this operation.
                      const plat::SystemTime time{2024, 3, 5, 1, 12, 30, 0, 0};
                      return v.SetClock(&time, 60);
                    }()),
      NUV_GSM_PROBE("ListOperators", true,
                    [&v] {
                      OperatorRecord records[8];
                      // Goes in as 8, the size of the array, and becomes part of the answer
                      // afterwards. GPRS_ERICSSONGC8x must give "1,2", result 1 with two
                      // operators, and GPRS_MOTOROLAV300 "2,0", so it has to reset the count even
                      // though it lists nothing.
                      int count = 8;
                      const int r = v.ListOperators(records, &count);
                      return std::to_string(r) + "," + std::to_string(count);
                    }()),
      NUV_GSM_PROBE("GetPasswordFacilities", true,
                    [&v] {
                      // The record is only a place to write to. The answer is the result code,
                      // which must be 0 with nothing sent for GPRS_SamsungD500 and
                      // GPRS_WavecomCDMA.
                      PasswordFacilities record{};
                      return v.GetPasswordFacilities(&record);
                    }()),
      NUV_GSM_PROBE("IsSpeedSupported57600", true, v.IsSpeedSupported(57600)),
      NUV_GSM_PROBE("IsSpeedSupported115200", true, v.IsSpeedSupported(115200)),
      NUV_GSM_PROBE("SetSpeed57600", true,
                    [&v] {
                      // SetSpeed takes the speed by address, so it needs a variable; what is left
                      // in it is not part of the answer. Two kinds of replacement show up here:
                      // GPRS_KALDRUN_M01 is listed as "1=", result 1 after the generic command,
                      // and CGPRS_NOKIA7600 as "1", result 1 without sending.
                      std::uint32_t speed = 57600;
                      return v.SetSpeed(&speed, false);
                    }()),
      NUV_GSM_PROBE("SetSpeed115200", true,
                    [&v] {
                      // The second speed separates drivers that accept one but not the other:
                      // GPRS_MotorolaL must return 1 for 57600 and 0 for 115200, sending nothing
                      // in either case.
                      std::uint32_t speed = 115200;
                      return v.SetSpeed(&speed, false);
                    }()),
      NUV_GSM_PROBE("HangUp", true, v.HangUp(false)),
      NUV_GSM_PROBE("HangUpEscape", true, v.HangUp(true)),

      NUV_GPRS_PROBE("GetDataSpeed", false, v.GetDataSpeed()),
      NUV_GPRS_PROBE("GprsFlagA", false, v.GprsFlagA()),
      NUV_GPRS_PROBE("GprsFlagB", false, v.GprsFlagB()),
      NUV_GPRS_PROBE("IsQosSupported", false, v.IsQosSupported()),
      NUV_GPRS_PROBE("GetPortReleaseDelay", false, v.GetPortReleaseDelay()),
      Probe{"Gprs.GetTapiModemName", false, [](GPRS_Generic& d) { return ProbeText(d.Gprs().GetTapiModemName()); },
            [](GPRS_Generic& d) { return ProbeText(static_cast<GPRSInfo_Generic&>(d).GetTapiModemName()); }},
      NUV_GPRS_PROBE("IsPdpContextSupported", true, v.IsPdpContextSupported()),
      NUV_GPRS_PROBE("FormatGprsDialString", false,
                     [&v] {
                       // The string starts filled so that leftover text would show in the answer.
                       // GPRS_MORLA_M01 must give "*99#" for context 3, without the old text and
                       // without the context number.
                       std::string out = "stale";
                       return v.FormatGprsDialString(out, 3);
                     }()),
      NUV_GPRS_PROBE("FormatPdpContext", false,
                     [&v] {
                       std::string out = "stale";
                       // The two 1s and the address show what a driver drops or changes.
                       // GPRS_KALDRUN_M03 ends after the address, CGPRS_Capitel_PCMCIA after the
                       // name, and GPRS_SamsungE310 writes an empty address and "0,0" although 1
                       // and 1 are passed.
                       return v.FormatPdpContext(out, 2, "internet", 1, 1, kProbeAddress);
                     }()),
      NUV_GPRS_PROBE("FormatPdpContextApn", false,
                     [&v] {
                       std::string out = "stale";
                       // Replacing the long form does not imply replacing this one:
                       // GPRS_SamsungE310 changes only FormatPdpContext and must give the generic
                       // text here, while GPRS_EASTCOM gives the same text for both.
                       return v.FormatPdpContextApn(out, 2, "internet");
                     }()),
      NUV_GPRS_PROBE("FormatQosR97Request", false,
                     [&v] {
                       std::string out = "stale";
                       // Formatting and setting are probed separately because a driver may replace
                       // one without the other. GPRS_ZENTAX_M01 replaces just the text, so the
                       // generic SetQosR97Request still runs and sends a bare "AT"; GPRS_MORLA_M01
                       // replaces both and sends nothing.
                       return v.FormatQosR97Request(out, 2, kProbeQos97);
                     }()),
      NUV_GPRS_PROBE("FormatQosR97Minimum", false,
                     [&v] {
                       std::string out = "stale";
                       return v.FormatQosR97Minimum(out, 2, kProbeQos97);
                     }()),
      NUV_GPRS_PROBE("FormatQosR99Request", false,
                     [&v] {
                       std::string out = "stale";
                       return v.FormatQosR99Request(out, 1, ProbeQos99());
                     }()),
      NUV_GPRS_PROBE("FormatBearerService", false,
                     [&v] {
                       std::string out = "stale";
                       // The first number is the one that changes: GPRS_ERICSSONV800 and
                       // GPRS_ERICSSONZ1010 must turn 7,0,1 into "+CBST=0,0,1". GPRS_NovatelU630
                       // returns an empty text instead and also replaces SetBearerService, so its
                       // command is not sent at all.
                       return v.FormatBearerService(out, 7, 0, 1);
                     }()),
      NUV_GPRS_PROBE("SetQosR97Request", true, v.SetQosR97Request(2, kProbeQos97)),
      NUV_GPRS_PROBE("SetQosR97Minimum", true, v.SetQosR97Minimum(2, kProbeQos97)),
      NUV_GPRS_PROBE("SetBearerService", true, v.SetBearerService(7, 0, 1)),
  };
}

#undef NUV_GSM_PROBE
#undef NUV_GPRS_PROBE

// --- the line ----------------------------------------------------------------------------

// Drivers built on the serial channel of COM6, whose far end is a fresh
// simulated phone for every probe that talks.
class DriverTableTest : public devicetest::DeviceFixture {
 protected:
  // Shared by the simulated line and the serial channel; both must use the same port number, or
  // the channel would not reach the phone attached to the line.
  static constexpr std::uint32_t kCom = 6;

  // The base fixture comes first because the channel is given log(), and the line is placed on the
  // port before the channel for that port is made.
  void SetUp() override {
    DeviceFixture::SetUp();
    line_ = std::make_unique<attest::PhoneOnCom>(kCom);
    serial_ = std::make_unique<CSerialChannel>(log(), kCom);
    // The speed probes need a channel that can change its speed. A fatal failure in SetUp makes
    // GoogleTest skip the test body, though TearDown still runs.
    ASSERT_EQ(serial_->CanChangeSpeed(), 1);
  }
  void TearDown() override {
    // Detached first, so that the line no longer refers to the phone when that is destroyed. The
    // channel then goes before the phone and the line, and the base fixture last. In the
    // construction test no phone was ever attached, so this must also work on an idle line.
    line_->Detach();
    serial_.reset();
    phone_.reset();
    line_.reset();
    DeviceFixture::TearDown();
  }

  // value "<written>": what the probe gave and what the port wrote for it.
  std::string Run(DriverClass c, const Probe& probe, bool viaDriver) {
    if (probe.talks) {
      // The old phone has to leave the line before the assignment below destroys it, because
      // Attach is given a reference and not ownership. Probes that do not talk skip this block and
      // run with whatever phone the last talking probe left, or with none.
      line_->Detach();
      phone_ = std::make_unique<nuvtest::PhoneSim>(nuvtest::PhoneState{}, attest::QuietLine());
      line_->Attach(*phone_);
    }
    // The channel is shared by the runs of a test, so settings made by the previous driver are put
    // back before the next one is built on it.
    serial_->ResetDefaults();
    // Each run builds its own driver, so nothing an earlier driver remembered can affect the
    // answer. The driver gets a plain pointer to the channel, which the fixture still owns and
    // which outlives the driver.
    std::unique_ptr<GPRS_Generic> driver = CreateDriver(c, serial_.get());
    (void)line_->device().TakeWritten();
    // Bytes written up to here, including those from building the driver, were discarded by the
    // line above, so what is collected next comes from this probe alone. The value is stored in
    // its own statement so that the probe has finished before the written bytes are taken.
    const std::string value = viaDriver ? probe.viaDriver(*driver) : probe.viaPart(*driver);
    // An answer reads like "1 <ATH\r>"; an operation that sends nothing ends in " <>". The table
    // test relies on this form when it splits a generic answer at the first space.
    return value + " <" + line_->device().TakeWritten() + ">";
  }

  // The construction lines of a driver built now.
  std::vector<std::string> Construction(DriverClass c) {
    // The trace keeps growing from one driver to the next, so the lines of this driver are those
    // from this index on.
    const std::size_t before = TraceLines().size();
    { std::unique_ptr<GPRS_Generic> driver = CreateDriver(c, serial_.get()); }
    std::vector<std::string> built;
    const std::vector<std::string> lines = TraceLines();
    for (std::size_t i = before; i < lines.size(); ++i) {
      const std::size_t at = lines[i].find("Instantiating GSM functions : ");
      // The first character of a trace line is its level letter, and 30 is the length of the
      // searched text, so the two must change together. A line that starts with D and ends in
      // "Instantiating GSM functions : GSMInfo_LEGEND" becomes "D GSMInfo_LEGEND"; lines without
      // that text are skipped.
      if (at != std::string::npos) built.push_back(lines[i].substr(0, 1) + " " + lines[i].substr(at + 30));
    }
    return built;
  }

 private:
  // These three members are declared in the reverse of the order in which TearDown releases them,
  // so automatic destruction would follow the same order.
  std::unique_ptr<attest::PhoneOnCom> line_;
  // Null until the first talking probe of a test. The line holds on to this phone while attached,
  // so it must be detached before the pointer is reset or replaced.
  std::unique_ptr<nuvtest::PhoneSim> phone_;
  // Lent to each driver as a raw pointer, so no driver may be kept beyond the function that built
  // it.
  std::unique_ptr<CSerialChannel> serial_;
};

TEST_F(DriverTableTest, EveryDriverIsBuiltFromItsPartsInTheirOrder) {
  // Catches a driver added to DriverClass without a row in the table, which the loop below would
  // otherwise pass over silently. The 1 subtracted is GPRS_Generic, checked separately at the end.
  ASSERT_EQ(std::size(kDriverParts), kDriverClassCount - 1);
  for (const DriverParts& p : kDriverParts) {
    EXPECT_EQ(Construction(p.driver), ExpectedTrace(p)) << DriverClassName(p.driver);
  }
  // The generic driver has no row. Its three lines are the base that also appears, in varying
  // positions, in the trace of the other drivers.
  EXPECT_EQ(Construction(DriverClass::GPRS_Generic),
            (std::vector<std::string>{"D GSMInfo_Generic", "L GPRSInfo_Generic", "L GPRS_Generic"}));
}

// Collects the generic driver's answers first, then works out for each driver and probe the
// expected answer, result and bytes together, and compares it with what Run returns. An operation
// listed in neither table must therefore match the generic driver in what it sends as well as in
// what it returns.
TEST_F(DriverTableTest, EveryDriverAnswersWhatItsPartsReplaceAndTheGenericRest) {
  const std::vector<Probe> probes = DriverProbes();
  std::map<std::string, std::string> generic;
  // Recorded once, through the part view; these answers serve as the expectation for both views of
  // the other drivers.
  for (const Probe& probe : probes) generic[probe.name] = Run(DriverClass::GPRS_Generic, probe, false);
  // The escape of the generic hang-up, answered as the Nokia's is.
  const std::string escapeValue = generic["HangUpEscape"].substr(0, generic["HangUpEscape"].find(' '));

  for (const DriverParts& p : kDriverParts) {
    // at() throws for a driver without an entry, which fails the test. Drivers that replace none
    // of the probed operations, such as GPRS_LEGEND, therefore carry an empty map.
    const std::map<std::string, std::string>& replaced = kReplaced.at(p.driver);
    for (const auto& entry : replaced) {
      const std::string& name = entry.first;
      // A misspelled key in kReplaced would never be looked up, and the driver would simply be
      // compared with the generic answer for that operation. This check reports the key itself.
      const bool known = std::any_of(probes.begin(), probes.end(), [&](const Probe& q) { return q.name == name; });
      EXPECT_TRUE(known) << "no probe " << name;
    }
    for (const Probe& probe : probes) {
      SCOPED_TRACE(std::string(DriverClassName(p.driver)) + " " + probe.name);
      // The starting point is the whole generic answer, bytes included; the branches below
      // overwrite it where a table says otherwise.
      std::string want = generic[probe.name];
      const auto follows = kFollows.find(p.driver);
      if (follows != kFollows.end() && follows->second.count(probe.name) != 0) {
        // kFollows is consulted first and its text is already a whole answer, so none of the marks
        // used in kReplaced are interpreted here.
        want = follows->second.at(probe.name);
      } else if (const auto it = replaced.find(probe.name); it != replaced.end()) {
        const std::string& value = it->second;
        if (value.find(" <") != std::string::npos) {
          // A text such as "1 <AT+IFC=0,0\r>" already names the bytes the driver's own command
          // sends, so nothing is appended.
          want = value;
        } else if (value == "NOKIA_HANGUP") {
          // The result is taken from the generic escape and only the bytes are the Nokia ones.
          // GPRS_Nokia6230i lists this for both HangUp and HangUpEscape, so it must answer the
          // same whether or not the escape is asked for.
          want = escapeValue + " <+++\rAT+CHUP\r>";
        } else if (!value.empty() && value.back() == '=') {
          // Drops the '=' and appends the generic answer from its first space on: with a generic
          // "0 <X>", the entry "1=" becomes "1 <X>". This works only while the generic value has
          // no space in it, and a replaced text that really ended in '=' would be taken for this
          // mark.
          want = value.substr(0, value.size() - 1) + generic[probe.name].substr(generic[probe.name].find(' '));
        } else {
          // Plain values mean that nothing may be sent: "57600" becomes "57600 <>", and an empty
          // command text becomes " <>".
          want = value + " <>";
        }
      }
      EXPECT_EQ(Run(p.driver, probe, false), want);
      // The driver view is asked for the silent probes and for those with an entry in either
      // table. Talking probes the driver leaves alone are asked through the part only, which saves
      // a new phone and a further exchange for each of them.
      if (!probe.talks || replaced.count(probe.name) != 0 ||
          (follows != kFollows.end() && follows->second.count(probe.name) != 0)) {
        EXPECT_EQ(Run(p.driver, probe, true), want);
      }
    }
  }
}

TEST(DriverModemNamesTest, TheDriversNameFiveWindowsModems) {
  // The modem entries the suite's modem file must declare so that a dial
  // finds the modem a driver names (empty: the line's own modem).
  std::set<std::string> names;
  // Counts from 0, so GPRS_Generic is included along with the per-model drivers. The cast requires
  // the enumerators to run without gaps from 0 to kDriverClassCount - 1.
  for (std::size_t i = 0; i < kDriverClassCount; ++i) {
    // No channel is needed, since the drivers are only asked for names; an operation that talks to
    // the phone must not be added to this loop.
    std::unique_ptr<GPRS_Generic> driver = CreateDriver(static_cast<DriverClass>(i), nullptr);
    // Copied into a std::string because the driver is destroyed at the end of each pass and the
    // set is compared after the loop.
    names.insert(std::string(driver->Gsm().GetTapiModemName()));
    names.insert(std::string(driver->Gprs().GetTapiModemName()));
  }
  // The set merges repeats, so a name used by both parts of a driver counts once: GPRS_Capitel
  // contributes just "Mobile 115200 NoFlowCtrl". The empty string comes from drivers that name no
  // modem. A new name in a driver has to be added here and to the modem file.
  EXPECT_EQ(names, (std::set<std::string>{"", "MORLA Modem 19200 bps", "Mobile 115200", "Mobile 115200 NoFlowCtrl",
                                          "Mobile 19200 NoFlowCtrl", "Mobile 33600 Gallowin"}));
}

}  // namespace
}  // namespace nuvgprs
