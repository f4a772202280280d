#pragma once
// CSerialComm: the owner of one open COM port (open, close, line settings,
// speed, modem lines) and of the serial buffer whose threads move its bytes.
//
// Paths: "\\.\COM<n>" opens COM n through the platform's COM map; a path
// starting with "/" (a COM-port interface's device node) opens that device.
// Both open exclusively: a port open elsewhere (another program, another
// object of this one) gives "access denied".
//
// Open_ComTask sets the port's time-outs so that a read returns what is
// there at once, or waits for a first byte at most kIdleReadWaitMs, and a
// write waits at most 300 ms + 5 ms a byte; 8N1 with DTR and RTS raised, no flow control, the stored
// speed. Close_ComTask stops the buffer's threads, drops DTR, purges, gives
// the port its old time-outs back, leaves hardware flow control on for the
// next user and closes. A second close while one is under way gives false
// at once. Every line-setting call on a closed port logs that the handle is
// invalid and does nothing.
//
// Threads: Open, Close and the setters come from the callers' threads (the
// discovery thread, a channel's threads); the monitor guards the state, the
// port and the close counter; the open itself runs outside it, and a
// destruction during a slow open cancels it.
#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "commserver/frameworklib/CommObject.h"
#include "commserver/frameworklib/Monitor.h"
#include "kvcomml/LogContext.h"
#include "platform/serial/SerialPort.h"
#include "platform/serial/SerialTypes.h"

namespace TransportLayer {

class CSerialBufferBase;

class CSerialComm : public System::CCommObject, public kvcomml::CLogContext {
 public:
  static constexpr std::size_t kPathCapacity = 2048;
  static constexpr std::size_t kPortNameCapacity = 255;
  static constexpr std::uint32_t kDefaultBaudRate = 2400;
  static constexpr std::uint32_t kIdleReadWaitMs = 100;

  // Probe results of IsModemReady.
  static constexpr int kProbeOpenHere = 0;
  static constexpr int kProbeOpenFailed = 1;
  static constexpr int kProbeInUse = 2;
  static constexpr int kProbeNoSignal = 3;
  static constexpr int kProbeSignal = 4;

  explicit CSerialComm(bool overlapped);
  ~CSerialComm() override;
  CSerialComm(const CSerialComm&) = delete;
  CSerialComm& operator=(const CSerialComm&) = delete;

  [[nodiscard]] virtual std::uint64_t BytesRead() const;
  [[nodiscard]] virtual std::uint64_t BytesWritten() const;

  bool Open_ComTask();
  bool Close_ComTask(bool isLocked);
  void set_SerialSpeed(std::uint32_t speed);
  [[nodiscard]] std::uint32_t get_SerialSpeed() const { return m_BaudRate.load(); }
  bool Get_CTS();
  bool Set_DTR(bool on);
  int IsModemReady();
  // Whether nothing is behind the closed port: no modem line on and not a
  // byte back to "AT" sent once at each of `speeds`, each followed by the
  // platform's quick-probe wait (platform/serial/EmptyPortCheck.h). False
  // while open here and when the port cannot be opened (the open that
  // follows reports why). The first time the port looks empty, a
  // transfer its phone may still be inside is left and the probe runs again.
  bool LooksEmpty(std::span<const std::uint32_t> speeds);
  void ClearBuffers();
  // Empties both queues of the buffer (no purge of the driver).
  void EmptyQueues();
  bool Set_RTS_CTS(bool on);
  bool Set_XON_XOFF(bool on, bool keepRtsCts);

  void put_DevicePath(const char16_t* path);
  void put_PortName(const char16_t* name);
  [[nodiscard]] const char16_t* get_DevicePath() const { return m_DevicePath; }
  [[nodiscard]] const char16_t* get_PortName() const { return m_PortName; }
  [[nodiscard]] std::string PortNameUtf8() const;
  [[nodiscard]] std::string DevicePathUtf8() const;

  [[nodiscard]] bool IsOpen() const { return m_State.load() == 1; }
  [[nodiscard]] bool IsOverlapped() const { return m_Overlapped; }
  [[nodiscard]] CSerialBufferBase* Buffer() const { return m_bufReadWrite.get(); }
  // The port while open (for the buffer and for line reads); null when closed.
  [[nodiscard]] plat::SerialPort* Port() const { return m_Port.get(); }

 private:
  // Whether a way out of a transfer is to be tried now (and marks it taken).
  bool TransferExitDue();
  // Opens the device path the way the platform knows it; null with
  // LastError() when it cannot.
  [[nodiscard]] std::unique_ptr<plat::SerialPort> OpenDevice() const;
  // Reads, changes and writes the port's block; false when closed.
  template <class Change>
  bool ChangeDcb(const char* who, Change change);

  System::Threading::CMonitor m_Monitor;
  std::unique_ptr<plat::SerialPort> m_Port;
  std::atomic<std::uint32_t> m_BaudRate{kDefaultBaudRate};
  plat::CommTimeouts m_SavedTimeouts{};
  plat::CommTimeouts m_WorkingTimeouts{};
  char16_t m_DevicePath[kPathCapacity];
  char16_t m_PortName[kPortNameCapacity];
  std::unique_ptr<CSerialBufferBase> m_bufReadWrite;
  std::atomic<std::int64_t> m_nCloseCount{0};
  std::atomic<int> m_State{0};
  const bool m_Overlapped;
  std::atomic<bool> m_Exiting{false};
  // When a way out of a transfer was last tried here (platform ticks; 0: never).
  std::atomic<std::uint64_t> m_TransferLeftAt{0};
};

}  // namespace TransportLayer
