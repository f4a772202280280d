/*
 * Steps through a tree of command nodes. A sequence works on the child at its cursor, while
 * alternatives settle on the first child that matches a packet. Match goes down the tree to the
 * node that takes the packet, and MoveNext advances a sequence, going up to the parent once the
 * sequence is used up. The Done state steers both: a sequence is Done from the moment its cursor
 * reaches the last of several children, alternatives once a child is selected.
 */
#include "kvcomml/at/CmdNode.h"

#include <algorithm>

namespace kvcomml {

// The base neither keeps nor deletes the node; a container's 0, by contrast, is the index of its
// first child.
int CCmdNode::AddChild(CCmdNode* /*node*/) { return 0; }
bool CCmdNode::InsertChild(std::uint32_t /*index*/, CCmdNode* /*node*/) { return false; }
bool CCmdNode::RemoveChild(CCmdNode* /*node*/) { return false; }
bool CCmdNode::ClearChildren() { return false; }
int CCmdNode::Process(TransportLayer::CPacketBase* /*input*/) { return 0; }

bool CCmdNode::AnyAncestorOpen() const {
  // The walk starts at this node, so a node that is not Done gives true by itself.
  for (const CCmdNode* node = this; node != nullptr; node = node->m_Parent) {
    if (node->m_State != NodeState_Done) return true;
  }
  return false;
}

// --- containers ------------------------------------------------------------------

CCmdContainer::~CCmdContainer() {
  // The container owns its children, so a node must not be in two containers at once.
  for (CCmdNode* child : m_Children) delete child;
}

int CCmdContainer::AddChild(CCmdNode* node) {
  if (node == nullptr) return -1;
  // A parent set earlier is kept, and MoveNext will go up to that one.
  if (node->GetParent() == nullptr) node->SetParent(this);
  m_Children.push_back(node);
  return static_cast<int>(m_Children.size() - 1);
}

bool CCmdContainer::InsertChild(std::uint32_t index, CCmdNode* node) {
  // The index must name an existing child, so an empty container refuses and appending is left to
  // AddChild.
  if (node == nullptr || index >= m_Children.size()) return false;
  if (node->GetParent() == nullptr) node->SetParent(this);
  m_Children.insert(m_Children.begin() + index, node);
  return true;
}

bool CCmdContainer::RemoveChild(CCmdNode* node) {
  const auto found = std::find(m_Children.begin(), m_Children.end(), node);
  if (found == m_Children.end()) return false;
  // The node is not deleted: it belongs to the caller again, with its parent pointer unchanged.
  m_Children.erase(found);
  return true;
}

bool CCmdContainer::ClearChildren() {
  for (CCmdNode* child : m_Children) {
    (void)child->ClearChildren();
    delete child;
  }
  m_Children.clear();
  m_Cursor = 0;
  return m_Children.empty();
}

void CCmdContainer::ResetCursor() {
  // Only an idle container is rewound; one under way keeps its place.
  if (m_State == NodeState_Idle && !m_Children.empty()) m_Cursor = 0;
}

// --- sequence --------------------------------------------------------------------

int CCmdSequence::Match(TransportLayer::CPacketBase* input, CCmdNode** out) {
  if (out != nullptr) *out = nullptr;
  CCmdNode* child = Child(m_Cursor);
  if (child == nullptr) return 2;
  return child->Match(input, out);
}

int CCmdSequence::MoveNext() {
  CCmdNode* current = Child(m_Cursor);
  if (current == nullptr) return 3;
  // An open nested container moves first, and this cursor waits until that container is Done.
  if (current->IsContainer() && current->GetState() != NodeState_Done) return current->MoveNext();
  const std::size_t count = m_Children.size();
  if (m_State != NodeState_Done && count > 1) {
    if (m_Cursor + 1 >= count) return 3;
    current->SetState(NodeState_Done);
    ++m_Cursor;
    // With three plain children the first call moves the cursor to 1 and sets Current, the second
    // moves it to 2 and sets Done, and the third passes this block and loops or finishes. A single
    // child skips this block at once.
    m_State = m_Cursor == count - 1 ? NodeState_Done : NodeState_Current;
    m_Children[m_Cursor]->SetState(NodeState_Current);
    return 1;
  }
  if (m_bLoop) {
    for (CCmdNode* child : m_Children) child->SetState(NodeState_Idle);
    m_Cursor = 0;
    m_State = NodeState_Idle;
    // The parent may be Done already because this is its last child; Current opens it again for
    // the new round.
    if (m_Parent != nullptr) m_Parent->SetState(NodeState_Current);
    return 1;
  }
  current->SetState(NodeState_Done);
  // Done must be set before the parent is called, or a parent sequence would send the move
  // straight back here.
  m_State = NodeState_Done;
  if (m_Parent != nullptr && m_Parent->AnyAncestorOpen()) return m_Parent->MoveNext();
  return 2;
}

int CCmdSequence::GetCurrent(CCmdNode** out) {
  if (out != nullptr) *out = nullptr;
  CCmdNode* child = Child(m_Cursor);
  if (child == nullptr) return 0;
  return child->GetCurrent(out);
}

std::uint64_t CCmdSequence::GetTimeout() {
  CCmdNode* child = Child(m_Cursor);
  return child != nullptr ? child->GetTimeout() : 0;
}

bool CCmdSequence::ExpectEcho(const std::string& text) {
  CCmdNode* current = Child(m_Cursor);
  CCmdNode* target = nullptr;
  if (current != nullptr && current->IsContainer() && current->GetState() != NodeState_Done) {
    target = current;
  } else {
    // Without an open container at the cursor, the text goes to the child after it; on the last
    // child there is none and the answer is false.
    target = Child(static_cast<std::size_t>(m_Cursor) + 1);
  }
  if (target == nullptr) return false;
  const bool accepted = target->ExpectEcho(text);
  if (accepted) m_bEcho = true;
  return accepted;
}

// --- alternatives ----------------------------------------------------------------

int CCmdAlternatives::Match(TransportLayer::CPacketBase* input, CCmdNode** out) {
  if (out != nullptr) *out = nullptr;
  // Once a child is selected, later packets go to it alone and its siblings are not tried again.
  if (m_State == NodeState_Done) {
    CCmdNode* selected = Child(m_Cursor);
    return selected != nullptr ? selected->Match(input, out) : 2;
  }
  for (std::size_t i = 0; i < m_Children.size(); ++i) {
    CCmdNode* found = nullptr;
    const int result = m_Children[i]->Match(input, &found);
    // A result of 1 without a node does not select the child, and the search goes on.
    if (result == 1 && found != nullptr) {
      m_Cursor = static_cast<std::uint32_t>(i);
      m_State = NodeState_Done;
      if (out != nullptr) *out = found;
      return 1;
    }
    // A 3 ends the search at once, so the children after this one are not asked.
    if (result == 3) return 3;
  }
  return 2;
}

int CCmdAlternatives::MoveNext() { return m_Parent != nullptr ? m_Parent->MoveNext() : 3; }

int CCmdAlternatives::GetCurrent(CCmdNode** out) {
  if (out != nullptr) *out = nullptr;
  // Here 1 comes with a null node, meaning that nothing is selected yet.
  if (m_State != NodeState_Done) return 1;
  CCmdNode* selected = Child(m_Cursor);
  return selected != nullptr ? selected->GetCurrent(out) : 1;
}

std::uint64_t CCmdAlternatives::GetTimeout() {
  if (m_State == NodeState_Done) {
    CCmdNode* selected = Child(m_Cursor);
    if (selected != nullptr) return selected->GetTimeout();
  }
  // Until a child is selected the longest wait applies: timeouts of 5 and 20 give 20, and no
  // children give 0.
  std::uint64_t largest = 0;
  for (CCmdNode* child : m_Children) largest = std::max(largest, child->GetTimeout());
  return largest;
}

}  // namespace kvcomml
