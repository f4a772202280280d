#pragma once
// CCommSerial: the port interface through which the rest of the library uses
// one COM port. It owns the port object (CSerialComm, with its serial buffer
// and threads), the descriptor of its port, and the port's lock between the
// programs of the suite (DetectHelper.h): taken by every open and probe,
// given back by the close, the end of a probe and every open that failed.
//
// Probe results (Probe, IsModemReady): 0 open in this object already (no
// probe), 1 the open failed, 2 the port is in use elsewhere, 3 opened with CTS
// off (no signal), 4 opened with CTS on.
//
// Enumeration (EnumPorts): the system's serial-port list in the registry
// (HKLM HARDWARE\DEVICEMAP\SERIALCOMM, which the platform keeps in step with
// its COM map), then the COM-port device interfaces (platform/setup), which
// replace registry entries of the same port name; names completed; ports the
// Bluetooth exclusion library excludes removed (the walk restarting at the
// first port after each removal); finally only the kinds the machine allows
// to be probed are kept: HKLM "Software\Velmoran" DWORD "ProbedPortKinds", a
// mask of kind bits (a port stays when it has any of them), by default USB
// and Bluetooth ports (0x1000010). Built-in ports (0x2), others (0x1, such as
// a pty added to the COM map by hand) and IrDA (0x10000) are probed only when
// the setting adds them, so consoles, GPS receivers or UPS links are never
// sent AT commands.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "kvcomml/LogContext.h"
#include "kvcomml/transport/DetectHelper.h"
#include "kvcomml/transport/PortDescriptor.h"
#include "kvcomml/transport/PortDescriptorList.h"
#include "kvcomml/transport/SerialActivity.h"
#include "kvcomml/transport/SerialComm.h"

namespace System::Collection {
class FDataBlockLinkedList;
}

namespace TransportLayer {

inline constexpr std::uint32_t FlowControlNone = 0;
inline constexpr std::uint32_t FlowControlHard = 1;
inline constexpr std::uint32_t FlowControlSoft = 2;

// Leaving an object transfer a phone's last host left open: DTR held low
// long enough for a phone to see the drop, and the silence its escape asks
// around the "+++" (S12, one second).
inline constexpr std::uint32_t kTransferDtrDropMs = 250;
inline constexpr std::uint32_t kTransferEscapeGuardMs = 1000;
// A port that stays listed while silent (a serial adapter, its phone not
// yet plugged in) is tried again this long after its last try: a phone
// plugged in later may have been left inside a transfer too.
inline constexpr std::uint64_t kTransferRetryMs = 5 * 60 * 1000;

// How a transfer is left, on whichever handle of the port a caller holds:
// DTR is dropped for kTransferDtrDropMs and raised again where `setDtr` can
// (a pty or a port without modem lines refuses it); `afterDtr`, when set,
// puts in what the escape needs (a speed, no flow control); then the guard
// time of silence (unless `guardBefore` is false: the caller's own
// unanswered wait just gave it), "+++" through `write`, and the guard time
// after it. Throwing away what the phone answered is left to the caller, on
// its own buffers.
struct TransferExitLine {
  std::function<bool(bool high)> setDtr;
  std::function<void()> afterDtr;
  std::function<void(std::string_view bytes)> write;
  bool guardBefore = true;
};
void LeaveTransfer(const TransferExitLine& line);

class CCommSerial : public kvcomml::CLogContext {
 public:
  static constexpr std::uint32_t kOutputNearlyFullLow = 6144;
  static constexpr std::uint32_t kOutputNearlyFullHigh = 10240;
  static constexpr std::string_view kProbedKindsValue = "ProbedPortKinds";
  static constexpr std::uint32_t kDefaultProbedKinds = PortFamily_Usb | PortFamily_Bluetooth;

  CCommSerial();
  virtual ~CCommSerial();
  CCommSerial(const CCommSerial&) = delete;
  CCommSerial& operator=(const CCommSerial&) = delete;

  virtual bool Init(std::uint32_t speed, const CPortDescriptor* descriptor);
  virtual bool InitComm();
  virtual bool PurgeComm();
  virtual bool IsModemReady();
  virtual bool Open();
  virtual bool Close();
  virtual bool Get_CTS();
  virtual bool Set_DTR(bool on);
  [[nodiscard]] virtual std::uint64_t BytesRead() const;
  [[nodiscard]] virtual std::uint64_t BytesWritten() const;
  virtual int Probe();
  // Under the port lock, whether nothing answers on the closed port at the
  // speeds the identification would try it at (CSerialComm::LooksEmpty).
  virtual bool LooksEmpty();
  virtual bool PopDataList_NF(System::Collection::FDataBlockLinkedList*& list);
  [[nodiscard]] virtual bool IsCommInBufferEmpty();
  [[nodiscard]] virtual bool IsOutBufferNearlyFull();
  [[nodiscard]] virtual bool IsOutBufferEmpty();
  [[nodiscard]] virtual bool IsWriteStalled();
  virtual int Reserved() { return 0; }
  virtual bool set_SerialSpeed(std::uint32_t speed);
  [[nodiscard]] virtual std::uint32_t get_FlowControl() const { return m_FlowControl; }
  virtual bool set_FlowControl(std::uint32_t mode);
  virtual bool SendData(const unsigned char* data, std::uint32_t length, int ignored);
  [[nodiscard]] virtual const CPortDescriptor* get_Descriptor() const { return &m_Descriptor; }
  virtual void put_Descriptor(const CPortDescriptor* descriptor);
  virtual void put_ContextName(const char* name);

  // The listener of the port's threads (SerialActivity.h); null: none.
  virtual void put_ActivityListener(ISerialActivity* listener);
  // Waits at most `ms` for the output queue to drain; true when it is empty.
  virtual bool WaitOutBufferEmpty(std::uint32_t ms);

  // True once the device went away under the open port (an unplugged USB
  // adapter): reads have ended; the channel is lost.
  [[nodiscard]] bool IsPortLost() const;
  [[nodiscard]] CSerialComm* SerialComm() const { return m_SerialComm.get(); }
  [[nodiscard]] bool HoldsPortLock() const { return m_PortLock.HoldsHandle(); }

  // Enumeration.
  static bool EnumPorts(CPortDescriptorList* list);
  static bool EnumPortsRegistry(CPortDescriptorList* list, std::uint32_t kindMask);
  static bool EnumPortsWdm(CPortDescriptorList* list);
  // The kind of a registry entry by its value name ("\DEVICE\BTPORT0").
  [[nodiscard]] static std::uint32_t RegistryPortKind(const std::u16string& valueName);
  // The kind of a device interface by its enumerator and location.
  [[nodiscard]] static std::uint32_t InterfacePortKind(const std::string& enumerator, const std::string& location);
  // An empty friendly name becomes the port name; an empty description the
  // friendly name, cut just before its first "(" when it has both "(" and ")".
  static void CompleteNames(CPortDescriptor& port);
  // The kinds the machine lets the library probe.
  [[nodiscard]] static std::uint32_t ProbedPortKinds();

 private:
  std::unique_ptr<CSerialComm> m_SerialComm;
  std::uint32_t m_FlowControl = FlowControlNone;
  CPortDescriptor m_Descriptor;
  CPortMutexSlot m_PortLock;
};

}  // namespace TransportLayer
