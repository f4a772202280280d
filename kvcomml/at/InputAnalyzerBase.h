#pragma once
// CInputAnalyzerBase: the state every response analyzer of a channel keeps
// and shows (ATInputAnalyzer.h is the AT one): a 64-bit set of flags, of
// which only the low word is used, tested with IsState (every bit of the
// mask set). The named states share bits: Processing holds in listening
// and in command mode, ProcessFinished in every final state.
//
// The state and the channel are atomic: the channel and the task read the
// state while the analyzer's worker changes it.
#include <atomic>
#include <cstdint>
#include <string>

#include "commserver/frameworklib/IRunnable.h"
#include "kvcomml/LogContext.h"

namespace DeviceManagment {

class IAnalyzerChannel;

inline constexpr std::uint64_t States_Unknown = 0;
inline constexpr std::uint64_t States_Stop = 0x2;
inline constexpr std::uint64_t States_InitMode = 0x4;
inline constexpr std::uint64_t States_Processing = 0x10;
inline constexpr std::uint64_t States_UnsolicitedCmdMode = 0x30;
inline constexpr std::uint64_t States_CmdMode = 0x50;
inline constexpr std::uint64_t States_ProcessFinished = 0x100;
inline constexpr std::uint64_t States_Succeed = 0x300;
inline constexpr std::uint64_t States_Failed = 0x500;
inline constexpr std::uint64_t States_Error = 0x900;
inline constexpr std::uint64_t States_Timeout = 0x1100;
inline constexpr std::uint64_t States_ChannelLost = 0x2100;
// Combined values: a line that did not fit the tree (Failed with the
// unsolicited bits), an error result (Error with them), and a line whose
// next lines belong to the same answer (Processing with the continuation
// bit, only ever a result of the packet step, never a stored state).
inline constexpr std::uint64_t States_FailedUnsolicited = 0x530;
inline constexpr std::uint64_t States_ErrorUnsolicited = 0x930;
inline constexpr std::uint64_t States_ContinuationBit = 0x20000;
inline constexpr std::uint64_t States_ProcessingContinued = 0x20010;

// True when every bit of `mask` is set in `state`.
[[nodiscard]] constexpr bool StateHolds(std::uint64_t state, std::uint64_t mask) { return (state & mask) == mask; }
// The names of the named states a value holds, joined by " + ", in the
// order Failed, CmdMode, Error, ProcessFinished, Processing, Stop, Succeed,
// UnsolicitedCmdMode, InitMode, Timeout, ChannelLost; "Unknown" for 0.
[[nodiscard]] std::string AnalyzerStateNames(std::uint64_t state);

class CInputAnalyzerBase : public System::Threading::IRunnable, public kvcomml::CLogContext {
 public:
  CInputAnalyzerBase() = default;
  ~CInputAnalyzerBase() override = default;
  CInputAnalyzerBase(const CInputAnalyzerBase&) = delete;
  CInputAnalyzerBase& operator=(const CInputAnalyzerBase&) = delete;

  void Run() override = 0;
  bool Abort() override = 0;
  [[nodiscard]] virtual std::uint64_t get_State() const { return m_State.load(); }
  [[nodiscard]] virtual bool IsState(std::uint64_t mask) const { return StateHolds(m_State.load(), mask); }
  virtual bool StartThread() = 0;
  virtual void StopProcessing() = 0;
  virtual void Start(bool force) = 0;
  // Stores the state and logs its names.
  virtual void put_State(std::uint64_t state);
  virtual void put_Channel(IAnalyzerChannel* channel) { m_Channel.store(channel); }
  [[nodiscard]] virtual IAnalyzerChannel* get_Channel() const { return m_Channel.load(); }
  [[nodiscard]] virtual bool IsThreadEnded() = 0;

 protected:
  std::atomic<IAnalyzerChannel*> m_Channel{nullptr};  // not owned
  std::atomic<std::uint64_t> m_State{States_Stop};
};

}  // namespace DeviceManagment
