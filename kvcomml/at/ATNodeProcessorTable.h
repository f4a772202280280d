#pragma once
// CATNodeProcessorTable: the processors an AT task gives the command trees
// its driver builds, by type code (kvcomml::CNodeProcessorTable): sending a
// command line or a named packet (0x40020000), moving a line's or block's
// values into the current call context (0x40040000, and 0x40100000 which
// needs a field), taking an announced data size (0x40080000), final and
// silent lines (0x20000020, 0x20000080), a byte count carried by a line
// (0x20000040), and lines that are only shown (0x20000100, which go to the
// log at verbose severity, never to the process's standard output).
//
// The current call context is set by the task each time it queues a tree;
// the processors run on the analyzer's thread while that tree runs.
#include <atomic>
#include <cstdint>

#include "kvcomml/CMDCustMessage.h"

namespace kvcomml {
class CallContext;
}

namespace DeviceManagment {

class ITaskChannel;

class CATNodeProcessorTable : public kvcomml::CNodeProcessorTable {
 public:
  explicit CATNodeProcessorTable(ITaskChannel* channel) : m_Channel(channel) {}

  bool Lookup(std::uint32_t typeCode, Operation& operation) const override;
  void put_CallContext(kvcomml::CallContext* context) { m_Context.store(context); }
  [[nodiscard]] kvcomml::CallContext* get_CallContext() const { return m_Context.load(); }

  bool SendCommand(kvcomml::CCmdNode* node, TransportLayer::CPacketBase* input);
  bool CollectValues(kvcomml::CCmdNode* node, TransportLayer::CPacketBase* input);
  bool CollectValuesStrict(kvcomml::CCmdNode* node, TransportLayer::CPacketBase* input);
  bool DataSize(kvcomml::CCmdNode* node, TransportLayer::CPacketBase* input);
  bool FinalResult(kvcomml::CCmdNode* node, TransportLayer::CPacketBase* input);
  bool ByteCount(kvcomml::CCmdNode* node, TransportLayer::CPacketBase* input);
  bool OtherResult(kvcomml::CCmdNode* node, TransportLayer::CPacketBase* input);
  bool SimpleStringProcessing(kvcomml::CCmdNode* node, TransportLayer::CPacketBase* input);

 private:
  ITaskChannel* m_Channel;  // not owned
  std::atomic<kvcomml::CallContext*> m_Context{nullptr};
};

}  // namespace DeviceManagment
