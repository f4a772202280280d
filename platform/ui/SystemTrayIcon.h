#pragma once
// The tray icon on Qt's QSystemTrayIcon (see TrayIcon.h for the contract).
#include <QSystemTrayIcon>
#include <memory>

#include "platform/ui/TrayIcon.h"

namespace plat::ui {

class SystemTrayIcon : public TrayIcon {
 public:
  SystemTrayIcon(Window& owner, MessageId callbackMessage, std::uint32_t iconId);

  bool Add(const QIcon& icon, std::string_view tip) override;
  bool Modify(const QIcon& icon, std::string_view tip) override;
  bool Delete() override;
  bool ShowBalloon(std::string_view title, std::string_view text, std::uint32_t timeoutMs) override;
  [[nodiscard]] bool visible() const override { return icon_.isVisible(); }

 private:
  void Post(MessageId mouseMessage);

  Window& owner_;
  MessageId callback_;
  std::uint32_t id_;
  QSystemTrayIcon icon_;
};

}  // namespace plat::ui
