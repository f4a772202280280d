/*
 * Keeps the handlers in tables by key and runs the one that matches, on the caller's stack. Single
 * ids, controls, notifications and messages are found by exact key; ranges are searched only after
 * the exact key has failed, in the order they were bound. A false return means that nothing ran.
 */
#include "platform/ui/MessageMap.h"

namespace plat::ui {

void MessageMap::OnCommand(unsigned id, CommandHandler handler) { commands_[id] = std::move(handler); }

// Both ends belong to the range. Ranges are appended and never replaced: with 100 to 199 bound
// before 150 to 160, id 155 goes to the first.
void MessageMap::OnCommandRange(unsigned first, unsigned last, RangeHandler handler) {
  commandRanges_.emplace_back(std::make_pair(first, last), std::move(handler));
}

void MessageMap::OnControl(unsigned code, unsigned id, CommandHandler handler) {
  controls_[{code, id}] = std::move(handler);
}

void MessageMap::OnNotify(int code, unsigned id, NotifyHandler handler) { notifies_[{code, id}] = std::move(handler); }

void MessageMap::OnMessage(MessageId message, MessageHandler handler) { messages_[message] = std::move(handler); }

void MessageMap::OnUpdateCommand(unsigned id, UpdateHandler handler) { updates_[id] = std::move(handler); }

void MessageMap::OnUpdateCommandRange(unsigned first, unsigned last, UpdateHandler handler) {
  updateRanges_.emplace_back(std::make_pair(first, last), std::move(handler));
}

bool MessageMap::DispatchCommand(unsigned id, unsigned code) const {
  if (auto it = controls_.find({code, id}); it != controls_.end()) {
    it->second();
    return true;
  }
  // Other notification codes need an exact OnControl entry, so EN_CHANGE from a control does not
  // set off the command that shares its id.
  if (code > 1) return false;
  if (auto it = commands_.find(id); it != commands_.end()) {
    it->second();
    return true;
  }
  for (const auto& [range, handler] : commandRanges_) {
    if (id >= range.first && id <= range.second) {
      handler(id);
      return true;
    }
  }
  return false;
}

// The handler writes the result itself, and without one it stays untouched, so the caller sets it
// beforehand.
bool MessageMap::DispatchNotify(NotifyHeader& header, LResult& result) const {
  auto it = notifies_.find({header.code, static_cast<unsigned>(header.idFrom)});
  if (it == notifies_.end()) return false;
  it->second(header, result);
  return true;
}

bool MessageMap::DispatchMessage(MessageId message, WParam wParam, LParam lParam, LResult& result) const {
  auto it = messages_.find(message);
  if (it == messages_.end()) return false;
  result = it->second(wParam, lParam);
  return true;
}

bool MessageMap::DispatchUpdate(CmdUI& cmdUI) const {
  if (auto it = updates_.find(cmdUI.m_nID); it != updates_.end()) {
    it->second(cmdUI);
    return true;
  }
  for (const auto& [range, handler] : updateRanges_) {
    if (cmdUI.m_nID >= range.first && cmdUI.m_nID <= range.second) {
      handler(cmdUI);
      return true;
    }
  }
  return false;
}

// Runs nothing, and looks at command entries and ranges but not at those made by OnControl.
bool MessageMap::HasCommand(unsigned id) const {
  if (commands_.count(id) != 0) return true;
  for (const auto& entry : commandRanges_) {
    if (id >= entry.first.first && id <= entry.first.second) return true;
  }
  return false;
}

}  // namespace plat::ui
