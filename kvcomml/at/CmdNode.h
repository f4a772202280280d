#pragma once
// Command trees: every exchange with a phone is a tree of nodes that the
// channel's analyzer walks. Containers hold ordered children (a sequence
// walks them in turn, alternatives let the first child that matches a line
// be chosen); messages are the leaves (CMDCustMessage.h): commands to send
// and the lines or data blocks expected back.
//
// States: 0 idle, 1 current, 2 done. Result codes:
//   Match     1 matched (out = the message), 2 not matched (out = null),
//             3 the line is the echo of the command just sent (out = null)
//   MoveNext  1 a new node is current, 2 the whole tree is done, 3 nothing
//             to move to (no parent)
//   Process   0 no processor bound, 1 the processor succeeded, 2 it failed
// Alternatives are done once a child was chosen, and only that child
// answers then; a repeat message that matched opens the choice again.
//
// A container owns its children. Trees are built on one thread and walked
// on another; nodes hold no locks.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "commserver/frameworklib/CommObject.h"

namespace TransportLayer {
class CPacketBase;
}

namespace kvcomml {

inline constexpr std::uint32_t NodeKind_Container = 1;
inline constexpr std::uint32_t NodeKind_Message = 2;
inline constexpr std::uint32_t NodeState_Idle = 0;
inline constexpr std::uint32_t NodeState_Current = 1;
inline constexpr std::uint32_t NodeState_Done = 2;

// The transfer progress of the task that walks the tree.
class ITransferProgress {
 public:
  virtual ~ITransferProgress() = default;
  virtual void Start(std::uint32_t part, std::uint64_t expectedBytes) = 0;
};

class CCmdNode : public System::CCommObject {
 public:
  CCmdNode(CCmdNode* parent, std::uint32_t kind) : m_Kind(kind), m_Parent(parent) {}
  ~CCmdNode() override = default;
  CCmdNode(const CCmdNode&) = delete;
  CCmdNode& operator=(const CCmdNode&) = delete;

  virtual int AddChild(CCmdNode* node);
  virtual bool InsertChild(std::uint32_t index, CCmdNode* node);
  virtual bool RemoveChild(CCmdNode* node);
  virtual bool ClearChildren();
  [[nodiscard]] virtual bool GetPurgeFlag() const { return m_bPurge; }
  virtual void SetPurgeFlag() { m_bPurge = true; }
  virtual int Process(TransportLayer::CPacketBase* input);
  virtual void ResetCursor() {}
  virtual int Match(TransportLayer::CPacketBase* input, CCmdNode** out) = 0;
  virtual int MoveNext() = 0;
  virtual int GetCurrent(CCmdNode** out) = 0;
  [[nodiscard]] virtual std::uint64_t GetTimeout() = 0;
  [[nodiscard]] virtual bool IsRepeat() const { return m_bLoop; }
  virtual void SetRepeat() { m_bLoop = true; }
  virtual void SetProgressCode(std::uint32_t code) {
    m_ProgressCode = code;
    m_bProgressCode = true;
  }
  virtual void StartProgress(ITransferProgress* /*progress*/) {}
  [[nodiscard]] virtual bool HasEcho() const { return m_bEcho; }
  virtual bool ExpectEcho(const std::string& /*text*/) { return false; }

  [[nodiscard]] std::uint32_t GetKind() const { return m_Kind; }
  [[nodiscard]] bool IsContainer() const { return m_Kind == NodeKind_Container; }
  [[nodiscard]] std::uint32_t GetState() const { return m_State; }
  void SetState(std::uint32_t state) { m_State = state; }
  [[nodiscard]] CCmdNode* GetParent() const { return m_Parent; }
  void SetParent(CCmdNode* parent) { m_Parent = parent; }
  [[nodiscard]] std::uint32_t GetCursor() const { return m_Cursor; }
  [[nodiscard]] std::uint32_t GetProgressCode() const { return m_ProgressCode; }
  [[nodiscard]] bool HasProgressCode() const { return m_bProgressCode; }
  // The node or one of its ancestors is not done.
  [[nodiscard]] bool AnyAncestorOpen() const;

 protected:
  bool m_bProgressCode = false;
  std::uint32_t m_ProgressCode = 1;
  bool m_bLoop = false;
  std::uint32_t m_Cursor = 0;
  std::uint32_t m_Kind;
  std::uint32_t m_State = NodeState_Idle;
  CCmdNode* m_Parent;
  bool m_bEcho = false;
  bool m_bPurge = false;
};

// What the two container kinds share: the owned, ordered children.
class CCmdContainer : public CCmdNode {
 public:
  explicit CCmdContainer(CCmdNode* parent) : CCmdNode(parent, NodeKind_Container) {}
  ~CCmdContainer() override;
  int AddChild(CCmdNode* node) override;
  bool InsertChild(std::uint32_t index, CCmdNode* node) override;
  bool RemoveChild(CCmdNode* node) override;
  bool ClearChildren() override;
  void ResetCursor() override;
  [[nodiscard]] std::size_t ChildCount() const { return m_Children.size(); }
  [[nodiscard]] CCmdNode* Child(std::size_t index) const {
    return index < m_Children.size() ? m_Children[index] : nullptr;
  }

 protected:
  std::vector<CCmdNode*> m_Children;  // owned
};

class CCmdSequence : public CCmdContainer {
 public:
  explicit CCmdSequence(CCmdNode* parent) : CCmdContainer(parent) {}
  int Match(TransportLayer::CPacketBase* input, CCmdNode** out) override;
  int MoveNext() override;
  int GetCurrent(CCmdNode** out) override;
  [[nodiscard]] std::uint64_t GetTimeout() override;
  bool ExpectEcho(const std::string& text) override;
};

class CCmdAlternatives : public CCmdContainer {
 public:
  explicit CCmdAlternatives(CCmdNode* parent) : CCmdContainer(parent) {}
  int Match(TransportLayer::CPacketBase* input, CCmdNode** out) override;
  int MoveNext() override;
  int GetCurrent(CCmdNode** out) override;
  [[nodiscard]] std::uint64_t GetTimeout() override;
};

}  // namespace kvcomml
