/*
 * Declares a tray icon that lives only as state in memory: owner, id, tip and two flags. The area
 * in StandInTray.cpp holds a plain pointer to each object, reads that state to list the shown
 * icons, and calls Vanish and Click on it.
 */
#pragma once
// One icon of the stand-in notification area (StandInTray.h).
#include <string>

#include "platform/messages/WindowHandle.h"
#include "platform/ui/TrayIcon.h"

namespace plat::ui {

class StandInTrayIcon : public TrayIcon {
 public:
  StandInTrayIcon(Window& owner, MessageId callbackMessage, std::uint32_t iconId);
  ~StandInTrayIcon() override;
  // The area lists objects by address, and an implicit copy would never be entered there.
  StandInTrayIcon(const StandInTrayIcon&) = delete;
  StandInTrayIcon& operator=(const StandInTrayIcon&) = delete;

  bool Add(const QIcon& icon, std::string_view tip) override;
  bool Modify(const QIcon& icon, std::string_view tip) override;
  bool Delete() override;
  bool ShowBalloon(std::string_view title, std::string_view text, std::uint32_t timeoutMs) override;
  [[nodiscard]] bool visible() const override { return visible_; }

  [[nodiscard]] WindowHandle owner() const { return owner_; }
  [[nodiscard]] std::uint32_t id() const { return id_; }
  [[nodiscard]] const std::string& tip() const { return tip_; }
  [[nodiscard]] bool hasIcon() const { return hasIcon_; }
  // The area went away: the icon is no longer shown.
  void Vanish() { visible_ = false; }
  bool Click(MessageId mouseMessage);

 private:
  WindowHandle owner_;
  MessageId callback_;
  std::uint32_t id_;
  std::string tip_;
  // Whether the last Add or Modify brought a non-null icon; it keeps its value after the icon is
  // hidden.
  bool hasIcon_ = false;
  bool visible_ = false;
};

}  // namespace plat::ui
