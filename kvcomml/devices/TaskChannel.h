#pragma once
// What the AT task (ATTask.h) needs of the channel it runs on, beyond what
// the analyzer needs (AnalyzerChannel.h): the channel's analyzer, whether it
// is disconnected, its device and the device's driver (through the device
// manager), the serial transport (byte counters, purge, flow control), the
// end-of-command call that reports an operation to the caller's callback,
// progress reports, the new-phone test, the device's general
// information and the list operation's records. The device channel
// implements it; tests use small channels of their own.
#include <cstdint>

#include "kvcomml/KvsExports.h"

namespace TransportLayer {
class CCommSerial;
class COutputBuffer;
}  // namespace TransportLayer

namespace kvcomml {
class CPhoneDriver;
}  // namespace kvcomml

namespace DeviceManagment {

class CATInputAnalyzer;

// The device's general information the task stores.
enum class DeviceInfoField { Maker, Model, SerialNumber, SubscriberIdentity, ProtocolVersion };

class ITaskChannel {
 public:
  virtual ~ITaskChannel() = default;
  virtual CATInputAnalyzer* get_Analyzer() = 0;
  // The channel's state word has bit 0 set.
  virtual bool IsDisconnected() = 0;
  virtual bool HasDevice() = 0;
  // The device's driver; null without a device or a driver.
  virtual kvcomml::CPhoneDriver* get_Driver() = 0;
  virtual TransportLayer::COutputBuffer* get_OutputBuffer() = 0;
  // The device's serial transport; null when it has none.
  virtual TransportLayer::CCommSerial* get_SerialTransport() = 0;
  // The caller's callback with the channel's progress code (nothing
  // without a callback).
  virtual void ReportProgress(std::uint64_t a1, std::uint64_t a2, std::uint64_t a3) = 0;
  // The operation ended: the callback with the channel's finished code.
  virtual void EndOfCommand(const KvsErrorRecord& error, std::uint64_t a2, std::uint64_t a3) = 0;
  // The serial number read from the phone (another phone when it differs).
  virtual void NoteSerialNumber(const char* imei) = 0;
  // False when the channel has no device.
  virtual bool SetDeviceInfo(DeviceInfoField field, const char* value) = 0;
  // The phone took hardware flow control: the channel switches to it.
  virtual void UseHardwareFlowControl() = 0;
  // The flow-control mode the channel uses for data (CommSerial.h's codes).
  virtual std::uint32_t get_FlowControlMode() = 0;

  // The list operation's results, kept by the channel until its "finished"
  // callback has returned: the new sync point (at most 63 characters are
  // kept), one listed object, and one entry of the phone's change list.
  virtual void put_SyncPoint(const char* text) = 0;
  virtual void AddReceivedRecord(const KvsObjectEntry& record) = 0;
  virtual void SetAction(const char* objectId, std::uint32_t action) = 0;
};

}  // namespace DeviceManagment
