#pragma once
// A window's message map: which member handler answers which command id,
// control notification, WM_NOTIFY code, window message or command update.
//
// Windows fill it in their constructor, binding handlers that call their
// members (the lambdas capture `this`; Bind() below does it for a plain
// member function):
//
//   map.OnCommand(IDOK, Bind(this, &CPinCodeDlg::OnOK));            // ON_COMMAND / ON_BN_CLICKED
//   map.OnControl(EN_CHANGE, 1177, Bind(this, &CPinCodeDlg::OnChangeCode));  // ON_EN_CHANGE
//   map.OnNotify(LVN_ITEMCHANGED, 1010, [this](NotifyHeader& h, LResult&) { ... });
//   map.OnMessage(WM_USER + 1000, [this](WParam w, LParam l) { return OnPoll(w, l); });
//   map.OnUpdateCommand(32802, [this](CmdUI& ui) { ui.Enable(...); });
//
// One entry per key: binding a key again replaces its handler. A command
// entry answers notification code 0 (menus, BN_CLICKED) and 1
// (accelerators); OnControl binds one code exactly.
#include <cstdint>
#include <functional>
#include <map>
#include <utility>
#include <vector>

#include "platform/messages/MessageTypes.h"
#include "platform/ui/CmdUI.h"
#include "platform/ui/Notify.h"

namespace plat::ui {

class MessageMap {
 public:
  using CommandHandler = std::function<void()>;
  using RangeHandler = std::function<void(unsigned id)>;
  using NotifyHandler = std::function<void(NotifyHeader& header, LResult& result)>;
  using MessageHandler = std::function<LResult(WParam wParam, LParam lParam)>;
  using UpdateHandler = std::function<void(CmdUI& cmdUI)>;

  void OnCommand(unsigned id, CommandHandler handler);
  void OnCommandRange(unsigned first, unsigned last, RangeHandler handler);
  void OnControl(unsigned code, unsigned id, CommandHandler handler);
  void OnNotify(int code, unsigned id, NotifyHandler handler);
  void OnMessage(MessageId message, MessageHandler handler);
  void OnUpdateCommand(unsigned id, UpdateHandler handler);
  void OnUpdateCommandRange(unsigned first, unsigned last, UpdateHandler handler);

  // Each runs the bound handler and says whether there was one.
  bool DispatchCommand(unsigned id, unsigned code) const;
  bool DispatchNotify(NotifyHeader& header, LResult& result) const;
  bool DispatchMessage(MessageId message, WParam wParam, LParam lParam, LResult& result) const;
  bool DispatchUpdate(CmdUI& cmdUI) const;
  [[nodiscard]] bool HasCommand(unsigned id) const;

 private:
  std::map<std::pair<unsigned, unsigned>, CommandHandler> controls_;  // (code, id)
  std::map<unsigned, CommandHandler> commands_;
  std::vector<std::pair<std::pair<unsigned, unsigned>, RangeHandler>> commandRanges_;
  std::map<std::pair<int, unsigned>, NotifyHandler> notifies_;
  std::map<MessageId, MessageHandler> messages_;
  std::map<unsigned, UpdateHandler> updates_;
  std::vector<std::pair<std::pair<unsigned, unsigned>, UpdateHandler>> updateRanges_;
};

// A handler calling a member function of `self`: Bind(this, &MyDlg::OnOK).
template <class T, class R, class... A>
auto Bind(T* self, R (T::*member)(A...)) {
  return [self, member](A... args) { return (self->*member)(std::forward<A>(args)...); };
}

}  // namespace plat::ui
