#pragma once
// CTransferProgress: the progress of one task's data transfer, reported
// through the channel as (part, bytes so far, bytes expected), only when
// the count or the part changed and never above the expected count. The
// bytes come from the channel's serial transport: its received-byte counter
// for a read, its sent-byte counter for a write, counted from Start.
// An expected count of -1 means no transfer runs: Tick reports nothing.
//
// Threads: Start on the analyzer's thread (a node's StartProgress), Tick
// and Reset on the task's; the fields are atomic.
#include <atomic>
#include <cstdint>

#include "kvcomml/at/CmdNode.h"

namespace DeviceManagment {

class ITaskChannel;

class CTransferProgress : public kvcomml::ITransferProgress {
 public:
  explicit CTransferProgress(ITaskChannel* channel) : m_Channel(channel) {}

  void Reset();
  // The direction: true counts received bytes, false sent ones.
  void put_Direction(bool receiving) { m_bReceiving.store(receiving); }
  void Start(std::uint32_t part, std::uint64_t expectedBytes) override;
  // Reports the bytes moved since Start when they or the part changed.
  void Tick();
  [[nodiscard]] std::int32_t get_Expected() const { return m_Expected.load(); }

 private:
  [[nodiscard]] std::uint64_t Counter() const;

  std::atomic<std::int32_t> m_LastDone{-1};
  std::atomic<std::int32_t> m_LastPart{-1};
  std::atomic<std::int32_t> m_Part{1};
  std::atomic<std::int32_t> m_Expected{-1};
  std::atomic<std::uint64_t> m_Base{0};
  std::atomic<bool> m_bReceiving{false};
  ITaskChannel* m_Channel;  // not owned
};

}  // namespace DeviceManagment
