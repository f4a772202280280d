// The AT task's own operations: the init and the identification of a
// channel, the clock update, the anchor reset and the unlock of the store.
#include <string>

#include "commserver/frameworklib/StrlCpy.h"
#include "kvcomml/ATTask.h"
#include "kvcomml/KvcLog.h"
#include "kvcomml/at/InputAnalyzerBase.h"
#include "kvcomml/at/CmdParam.h"
#include "kvcomml/at/ParamKeys.h"
#include "kvcomml/devices/TaskChannel.h"
#include "kvcomml/drivers/PhoneDriver.h"
#include "kvcomml/transport/CommSerial.h"
#include "platform/clock/Clock.h"

namespace DeviceManagment {

namespace {

using System::Threading::CMonitorLock;

// Lies outside the step numbers of the Process functions, so one value can mean "finish" in
// several of them. ProcessInit has its own case for it; ProcessIdentify and ProcessUpdateClock let
// it fall into their default branch.
constexpr int kEndStep = 80;
constexpr std::uint32_t kErrorNoDriver = 2003;
// Handed to the caller by EndResetAlea when the driver needs no lock. kZeroAnchor, in contrast, is
// sent to the phone by ProcessUnlockMobile.
constexpr const char* kNoLockAnchor = "00000000000";
constexpr const char* kZeroAnchor = "00000000000000000000";

}  // namespace

// Gives false when the channel, the device or the driver is missing, so only a driver known to be
// a UMTS model takes the short way without commands.
bool CATTask::DriverNeedsNoLock() {
  kvcomml::CPhoneDriver* driver = m_Channel != nullptr && m_Channel->HasDevice() ? m_Channel->get_Driver() : nullptr;
  return driver != nullptr && driver->IsUmtsModel();
}

// Moves one answered value from the command's outputs into the device info. A value the phone did
// not give is skipped without a log line, so the old device info stays. Failures are only logged
// and do not reach the caller, which goes on with its next value.
void CATTask::StoreIdentity(const char* key, DeviceInfoField field, bool serial, const char* noDeviceLine) {
  std::string value;
  if (!FindOutput(key, value)) return;
  if (m_Channel == nullptr || !m_Channel->HasDevice()) {
    if (noDeviceLine != nullptr) {
      kvcomml::KvcLog(kvcomml::kSevError, kvcomml::kLogAtAnal, get_LogContext().c_str(), "%s", noDeviceLine);
    } else {
      kvcomml::KvcLog(kvcomml::kSevError, kvcomml::kLogAtAnal, get_LogContext().c_str(),
                      "CATTask - Device doesn't exist - %s cannot be set.", key);
    }
    return;
  }
  // Comes before SetDeviceInfo, so the channel has noted the serial number even if storing it in
  // the device info fails.
  if (serial) m_Channel->NoteSerialNumber(value.c_str());
  if (!m_Channel->SetDeviceInfo(field, value.c_str())) {
    kvcomml::KvcLog(kvcomml::kSevError, kvcomml::kLogAtAnal, get_LogContext().c_str(), "CATTask - %s cannot be set.", key);
  }
}

// --- init ----------------------------------------------------------------------

std::uint32_t CATTask::BeginInit(KvsErrorRecord* error) {
  // The monitor is held until the operation is scheduled, so two Begin calls on the same task
  // cannot mix their step index and installed function.
  CMonitorLock lock(*this);
  std::uint32_t identifier = 0;
  // An identifier of 0 tells the caller that nothing was started and that no End function will
  // follow.
  if (!PrepareCommand(error, identifier)) return 0;
  kvcomml::KvcLog(kvcomml::kSevVerbose, kvcomml::kLogAtAnal, get_LogContext().c_str(), "CATTask::BeginInit");
  Install(&CATTask::ProcessInit);
  // Must be set before Schedule, because ProcessInit chooses its work from this index alone.
  m_TaskIndex.store(9);
  Schedule();
  return identifier;
}

// Runs one step per call. Steps mostly come in pairs: one queues a procedure and the next reads
// its result, as in 9 and 10 for the modem reset. After a successful Queue only the index is moved
// on; where no command is pending, ContinueAt leads to the next step. A procedure that cannot be
// queued ends the init in every pair.
void CATTask::ProcessInit() {
  const std::string ctx = get_LogContext();
  kvcomml::KvcLog(kvcomml::kSevVerbose, kvcomml::kLogAtAnal, ctx.c_str(), "in CATTask::ProcessInit m_TaskIndex:%i",
                  m_TaskIndex.load());
  switch (m_TaskIndex.load()) {
    case 9:
      // The port is purged before the first command goes out. A channel without a serial transport
      // skips this, and a failed purge does not stop the init.
      if (TransportLayer::CCommSerial* serial = m_Channel->get_SerialTransport(); serial != nullptr) {
        (void)serial->PurgeComm();
      }
      if (Queue(kvcomml::Procedure_ResetModem)) {
        m_TaskIndex.store(10);
      } else {
        ContinueAt(kEndStep);
      }
      break;
    // The reset and the identification are mandatory: a failed result in step 10 or 12 goes
    // straight to the end step. The later settings are more lenient.
    case 10: ContinueAt(CheckCommandResult() ? 11 : kEndStep); break;
    case 11:
      m_CommContext.Requests().Add(new kvcomml::CParamString(kvcomml::ParamKey_Imei));
      m_CommContext.Requests().Add(new kvcomml::CParamString(kvcomml::ParamKey_Imsi));
      if (Queue(kvcomml::Procedure_Identify)) {
        m_TaskIndex.store(12);
      } else {
        ContinueAt(kEndStep);
      }
      break;
    case 12:
      if (!CheckCommandResult()) {
        ContinueAt(kEndStep);
        break;
      }
      StoreIdentity(kvcomml::ParamKey_Imei, DeviceInfoField::SerialNumber, true,
                    "CATTask::ProcessInit - Device doesn't exist - New IMEI cannot be set.");
      StoreIdentity(kvcomml::ParamKey_Imsi, DeviceInfoField::SubscriberIdentity, false,
                    "CATTask::ProcessInit - Device doesn't exist - IMSI cannot be set.");
      ContinueAt(13);
      break;
    case 13:
      if (Queue(kvcomml::Procedure_SetHardFlowControl)) {
        m_TaskIndex.store(14);
      } else {
        ContinueAt(kEndStep);
      }
      break;
    case 14: {
      // A phone or cable without hardware flow control is still usable:
      // the mode stays and the init goes on.
      bool failed = false;
      // There are three outcomes. Accepted, the channel switches to hardware flow control; refused
      // with failed still false, it keeps its mode and step 15 follows; with failed set, the init
      // ends. The channel's own side changes only after the phone has agreed.
      if (CheckSetting(kvcomml::Procedure_SetHardFlowControl, failed)) m_Channel->UseHardwareFlowControl();
      EmptyAll();
      ContinueAt(failed ? kEndStep : 15);
      break;
    }
    case 15: {
      kvcomml::CPhoneDriver* driver = m_Channel->HasDevice() ? m_Channel->get_Driver() : nullptr;
      // Without a driver to name its character set, UCS2 is requested.
      const std::string charset = driver != nullptr ? driver->GetCharsetName() : std::string("UCS2");
      m_CommContext.Inputs().Add(new kvcomml::CParamString(kvcomml::ParamKey_InCharset, charset));
      if (Queue(kvcomml::Procedure_SetEncoding)) {
        m_TaskIndex.store(16);
      } else {
        ContinueAt(kEndStep);
      }
      break;
    }
    case 16: {
      // Refused, the phone keeps the character set it has; the driver's
      // converter reads what it sends.
      bool failed = false;
      (void)CheckSetting(kvcomml::Procedure_SetEncoding, failed);
      ContinueAt(failed ? kEndStep : 17);
      break;
    }
    case 17:
      m_CommContext.Requests().Add(new kvcomml::CParamString(kvcomml::ParamKey_OutVersion));
      if (Queue(kvcomml::Procedure_MarvoVersion)) {
        m_TaskIndex.store(18);
      } else {
        ContinueAt(kEndStep);
      }
      break;
    case 18: {
      // The version is optional. No answer, a missing output and a failed store each write a log
      // line, and all of them reach the same end step as a success.
      const bool answered = CheckCommandResult();
      std::string version;
      if (!answered) {
        kvcomml::KvcLog(kvcomml::kSevWarning, kvcomml::kLogAtAnal, ctx.c_str(), "CATTask::ProcessInit - the AT set %s fail.",
                        kvcomml::Procedure_MarvoVersion);
      } else if (!FindOutput(kvcomml::ParamKey_OutVersion, version)) {
        kvcomml::KvcLog(kvcomml::kSevWarning, kvcomml::kLogAtAnal, ctx.c_str(), "CATTask::ProcessInit - %s not found.",
                        kvcomml::ParamKey_OutVersion);
      } else if (!m_Channel->HasDevice() || !m_Channel->SetDeviceInfo(DeviceInfoField::ProtocolVersion, version.c_str())) {
        // Also reached when the device exists but SetDeviceInfo refuses the version, despite the
        // wording of the line.
        kvcomml::KvcLog(kvcomml::kSevError, kvcomml::kLogAtAnal, ctx.c_str(),
                        "CATTask::ProcessInit - Device doesn't exist - the version cannot be set.");
      }
      EmptyAll();
      ContinueAt(kEndStep);
      break;
    }
    case kEndStep: End(&CATTask::EndInit); break;
    // An unexpected index is first turned into the end step, so End is called from one place only.
    default: ContinueAt(kEndStep); break;
  }
  kvcomml::KvcLog(kvcomml::kSevVerbose, kvcomml::kLogAtAnal, ctx.c_str(), "out CATTask::ProcessInit m_TaskIndex:%i",
                  m_TaskIndex.load());
}

// The error record is copied once, so the log and the channel report the same state. FinishCommand
// comes last, after the channel has been told.
void CATTask::EndInit() {
  const KvsErrorRecord error = get_ErrorRecord();
  kvcomml::KvcLog(kvcomml::kSevVerbose, kvcomml::kLogAtAnal, get_LogContext().c_str(), "CATTask::EndInit Error= %i %i \"%s\"",
                  static_cast<int>(error.Error), static_cast<int>(error.ExtError), error.AddInfo);
  m_Channel->EndOfCommand(error, 0, 0);
  FinishCommand();
}

// --- identify and clock ----------------------------------------------------------

std::uint32_t CATTask::BeginIdentify(KvsErrorRecord* error) {
  CMonitorLock lock(*this);
  std::uint32_t identifier = 0;
  if (!PrepareCommand(error, identifier)) return 0;
  kvcomml::KvcLog(kvcomml::kSevVerbose, kvcomml::kLogAtAnal, get_LogContext().c_str(), "CATTask::BeginIdentify");
  Install(&CATTask::ProcessIdentify);
  // The operation uses steps 19 and 20, then kEndStep, which ProcessIdentify handles in its
  // default branch.
  m_TaskIndex.store(19);
  Schedule();
  return identifier;
}

void CATTask::ProcessIdentify() {
  switch (m_TaskIndex.load()) {
    case 19:
      // The requests name the outputs that step 20 looks up, so a key added here also needs a
      // StoreIdentity call there.
      for (const char* key : {kvcomml::ParamKey_Manufacturer, kvcomml::ParamKey_Model, kvcomml::ParamKey_Imei,
                              kvcomml::ParamKey_Imsi}) {
        m_CommContext.Requests().Add(new kvcomml::CParamString(key));
      }
      if (Queue(kvcomml::Procedure_Detect)) {
        m_TaskIndex.store(20);
      } else {
        ContinueAt(kEndStep);
      }
      break;
    case 20:
      // A failed detection stores nothing, yet the operation still ends through EndIdentify, which
      // reports the error record.
      if (CheckCommandResult()) {
        StoreIdentity(kvcomml::ParamKey_Manufacturer, DeviceInfoField::Maker, false);
        StoreIdentity(kvcomml::ParamKey_Model, DeviceInfoField::Model, false);
        StoreIdentity(kvcomml::ParamKey_Imei, DeviceInfoField::SerialNumber, true);
        StoreIdentity(kvcomml::ParamKey_Imsi, DeviceInfoField::SubscriberIdentity, false);
      }
      ContinueAt(kEndStep);
      break;
    default: End(&CATTask::EndIdentify); break;
  }
}

void CATTask::EndIdentify() {
  const KvsErrorRecord error = get_ErrorRecord();
  kvcomml::KvcLog(kvcomml::kSevVerbose, kvcomml::kLogAtAnal, get_LogContext().c_str(),
                  "CATTask::EndIdentify Error= %i %i \"%s\"", static_cast<int>(error.Error), static_cast<int>(error.ExtError),
                  error.AddInfo);
  m_Channel->EndOfCommand(error, 0, 0);
  FinishCommand();
}

std::uint32_t CATTask::BeginUpdateClock(KvsErrorRecord* error) {
  CMonitorLock lock(*this);
  std::uint32_t identifier = 0;
  if (!PrepareCommand(error, identifier)) return 0;
  kvcomml::KvcLog(kvcomml::kSevVerbose, kvcomml::kLogAtAnal, get_LogContext().c_str(), "CATTask::BeginUpdateClock");
  // The clock text is taken when the operation begins, not when step 21 queues the command.
  m_CommContext.Inputs().Add(new kvcomml::CParamString(kvcomml::ParamKey_InClock, CurrentClockText()));
  Install(&CATTask::ProcessUpdateClock);
  m_TaskIndex.store(21);
  Schedule();
  return identifier;
}

void CATTask::ProcessUpdateClock() {
  switch (m_TaskIndex.load()) {
    case 21:
      if (Queue(kvcomml::Procedure_UpdateClock)) {
        m_TaskIndex.store(22);
      } else {
        ContinueAt(kEndStep);
      }
      break;
    case 22:
      if (!CheckCommandResult()) {
        kvcomml::KvcLog(kvcomml::kSevVerbose, kvcomml::kLogAtAnal, get_LogContext().c_str(),
                        "CATTask::ProcessUpdateClock - update clock failed");
      }
      ContinueAt(kEndStep);
      break;
    // The clock update shares EndIdentify, since both report an error record and no result value.
    // Its closing log line therefore carries the name EndIdentify.
    default: End(&CATTask::EndIdentify); break;
  }
}

// --- anchor reset and unlock -------------------------------------------------------

std::uint32_t CATTask::BeginResetAlea(KvsErrorRecord* error, const char* category) {
  CMonitorLock lock(*this);
  std::uint32_t identifier = 0;
  if (!PrepareCommand(error, identifier)) return 0;
  kvcomml::KvcLog(kvcomml::kSevVerbose, kvcomml::kLogAtAnal, get_LogContext().c_str(), "CATTask::BeginResetAlea");
  kvcomml::CPhoneDriver* driver = m_Channel->HasDevice() ? m_Channel->get_Driver() : nullptr;
  // Making an anchor needs the driver. As PrepareCommand has already succeeded, FinishCommand must
  // be called here before giving up, because no End function will run to do it.
  if (driver == nullptr) {
    if (error != nullptr) {
      ClearRecord(*error);
      error->Error = kErrorNoDriver;
      error->ExtError = 0xFFFFFFFFu;
      System::strlcpy(error->AddInfo, "Can't find driver", sizeof error->AddInfo);
    }
    FinishCommand();
    return 0;
  }
  // Keeps the anchor of an earlier reset from being reported by this one, also on the UMTS path,
  // which makes no new anchor.
  m_Anchor.clear();
  // Nothing is sent to such a phone: the operation goes directly to its End function, and the
  // caller still gets a valid identifier.
  if (driver->IsUmtsModel()) {
    End(&CATTask::EndResetAlea);
    return identifier;
  }
  char anchor[128] = {};
  (void)driver->NewAlea(anchor, sizeof anchor);
  m_Anchor = anchor;
  // The same anchor goes to the phone and stays in m_Anchor, from which EndResetAlea hands it to
  // the caller.
  m_CommContext.Inputs().Add(new kvcomml::CParamString(kvcomml::ParamKey_InAlea, m_Anchor));
  // A null category becomes an empty text, since a std::string must not be built from a null
  // pointer.
  m_CommContext.Inputs().Add(new kvcomml::CParamString(kvcomml::ParamKey_InCategory, std::string(category != nullptr ? category : "")));
  Install(&CATTask::ProcessResetAlea);
  m_TaskIndex.store(1);
  Schedule();
  return identifier;
}

// Step 1 queues the end of the sync and step 2 reads its result. Success moves to step 3, which
// has no case of its own and so ends in the default branch; a failure calls End directly.
void CATTask::ProcessResetAlea() {
  switch (m_TaskIndex.load()) {
    case 1:
      if (Queue(kvcomml::Procedure_EndSync)) {
        m_TaskIndex.store(2);
      } else {
        End(&CATTask::EndResetAlea);
      }
      break;
    case 2:
      if (CheckCommandResult()) {
        ContinueAt(3);
      } else {
        End(&CATTask::EndResetAlea);
      }
      break;
    default: End(&CATTask::EndResetAlea); break;
  }
}

void CATTask::EndResetAlea() {
  std::string anchor = m_Anchor;
  if (DriverNeedsNoLock()) {
    anchor = kNoLockAnchor;
    plat::Sleep(kNoLockEndMs);
  }
  // Limits the reported text to 254 characters. An anchor read from the 128-byte buffer of
  // BeginResetAlea has at most 127, so it passes uncut.
  if (anchor.size() > 254) anchor.resize(254);
  const KvsErrorRecord error = get_ErrorRecord();
  kvcomml::KvcLog(kvcomml::kSevVerbose, kvcomml::kLogAtAnal, get_LogContext().c_str(),
                  "CATTask::EndResetAlea Error= %i %i \"%s\"", static_cast<int>(error.Error), static_cast<int>(error.ExtError),
                  error.AddInfo);
  // The pointer travels as an integer and refers to the local string, so it is valid only until
  // this method returns.
  m_Channel->EndOfCommand(error, reinterpret_cast<std::uintptr_t>(anchor.c_str()), 0);
  FinishCommand();
}

std::uint32_t CATTask::BeginUnlockMobile(KvsErrorRecord* error) {
  CMonitorLock lock(*this);
  std::uint32_t identifier = 0;
  if (!PrepareCommand(error, identifier)) return 0;
  kvcomml::KvcLog(kvcomml::kSevVerbose, kvcomml::kLogAtAnal, get_LogContext().c_str(), "CATTask::BeginUnlockMobile");
  // Decided after PrepareCommand, so that this short way also has an identifier and finishes
  // through EndUnlockMobile. A missing driver counts as needing the lock commands.
  if (DriverNeedsNoLock()) {
    End(&CATTask::EndUnlockMobile);
    return identifier;
  }
  Install(&CATTask::ProcessUnlockMobile);
  // BeginResetAlea uses the numbers 1 and 2 as well; which steps they mean depends on the function
  // installed.
  m_TaskIndex.store(1);
  Schedule();
  return identifier;
}

void CATTask::ProcessUnlockMobile() {
  switch (m_TaskIndex.load()) {
    case 1:
      EmptyAll();
      // Uses the same procedure as the anchor reset, but with a fixed category and a fixed anchor
      // instead of the caller's category and the driver's new anchor.
      m_CommContext.Inputs().Add(new kvcomml::CParamString(kvcomml::ParamKey_InCategory, std::string("ALL")));
      m_CommContext.Inputs().Add(new kvcomml::CParamString(kvcomml::ParamKey_InAlea, std::string(kZeroAnchor)));
      if (Queue(kvcomml::Procedure_EndSync)) {
        m_TaskIndex.store(2);
      } else {
        End(&CATTask::EndUnlockMobile);
      }
      break;
    case 2:
      if (CheckCommandResult()) {
        ContinueAt(3);
      } else {
        End(&CATTask::EndUnlockMobile);
      }
      break;
    default: End(&CATTask::EndUnlockMobile); break;
  }
}

void CATTask::EndUnlockMobile() {
  // The wait comes before EndOfCommand, so the channel hears of the end only after it.
  if (DriverNeedsNoLock()) plat::Sleep(kNoLockEndMs);
  const KvsErrorRecord error = get_ErrorRecord();
  kvcomml::KvcLog(kvcomml::kSevVerbose, kvcomml::kLogAtAnal, get_LogContext().c_str(),
                  "CATTask::EndUnlockMobile Error= %i %i \"%s\"", static_cast<int>(error.Error),
                  static_cast<int>(error.ExtError), error.AddInfo);
  m_Channel->EndOfCommand(error, 0, 0);
  FinishCommand();
}

}  // namespace DeviceManagment
