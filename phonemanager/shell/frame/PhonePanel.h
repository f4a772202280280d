#pragma once
// CPhonePanel: the panel at the side of the main window (template 103) that
// shows what the program knows of the connected phone: its picture and
// identity, the SIM card, the used and total places of every memory, the
// battery, the signal and operator, the device and the current profile.
// It only shows: the document, the synchronisation manager and the main
// window push values in, and it redraws what changed. Before Create the
// setters only keep the values.
//
// Texts: the identity fields start as "?", counters empty; an empty name,
// device or identity text shows "<Unknown>". A pair of counters is
// "used/total", empty when either is negative, and the phone's contact
// counter is also empty for 0 of 0 (the message counter is not); the vCard,
// event and task counters show the used count alone when the total is
// negative and nothing when the used count is. Each counter's icon shows
// only beside a text.
//
// Threads: main thread only.
#include <QImage>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "phonemanager/shell/dialogs/PhonePicture.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/ImageList.h"

namespace dravinsel {

struct GSMInfoSnapshot;

namespace phonepanel {
// The pictures of bitmap 172 the panel's indicators use (-1: none).
[[nodiscard]] int BatteryImage(int level);
[[nodiscard]] int SignalImage(int level);
[[nodiscard]] int ConnectionImage(bool connected, bool phoneDataValid);
// "used/total", empty when either is negative (and, with emptyWhenNone, for 0 of 0).
[[nodiscard]] std::string PairCounter(int used, int total, bool emptyWhenNone);
// "used/total", "used" when the total is negative, empty when used is.
[[nodiscard]] std::string SingleCounter(int used, int total);
}  // namespace phonepanel

class CPhonePanel : public plat::ui::Dialog {
 public:
  static constexpr int kControlBarId = 32776;

  CPhonePanel();
  ~CPhonePanel() override;

  // Makes the panel's window as a child of `parent`.
  bool Create(plat::ui::Window* parent) override;
  [[nodiscard]] bool IsCreated() const { return m_created; }

  // nullopt leaves a value as it is.
  using Text = std::optional<std::string_view>;
  void SetProfileInfo(Text title, Text phoneName, Text simName, Text information);
  void SetDeviceInfo(Text device, Text manufacturer, Text model, Text version, Text operatorName, Text phoneSerial,
                     Text simSerial);
  void SetContactCounts(int simUsed, int simTotal, int phoneUsed, int phoneTotal);
  void SetMessageCounts(int simUsed, int simTotal, int phoneUsed, int phoneTotal);
  void SetVCardContactCount(int used, int total);
  void SetEventCount(int used, int total);
  void SetTaskCount(int used, int total);
  // One reading of the poll thread.
  void UpdateStatus(const GSMInfoSnapshot& snapshot, bool phoneDataValid);
  // The battery level (0..100) and signal bars (0..5) a phone told without
  // a poll thread; -1 for unknown.
  void ShowLevels(int battery, int signal, bool phoneDataValid);
  // All texts into the controls and the indicators redrawn (after a profile
  // was opened and the flags below set).
  void RedrawIndicators();
  // Forgets what the last phone's poll said (battery, signal, operator,
  // message counters): another profile's phone is not known yet.
  void ForgetPhoneStatus();

  // The width that shows every text in full (never below the template's).
  [[nodiscard]] int PreferredWidth() const;
  // The height that shows every box of the panel whole.
  [[nodiscard]] int PreferredHeight() const;

  // The picture of the owner-drawn button with that id (-1: none).
  [[nodiscard]] int ButtonImage(int id) const;
  [[nodiscard]] CPhonePicture& Picture() { return *picture_; }
  [[nodiscard]] int GetBattery() const { return battery_; }
  [[nodiscard]] int GetSignal() const { return signal_; }

  bool m_connected = false;
  bool m_phoneDataValid = false;
  bool m_created = false;
  // Button 1069: the main window's profile command.
  std::function<void()> m_onProfileCommand;

 protected:
  bool OnInitDialog() override;
  void OnCancel() override {}
  void OnOK() override {}

 private:
  void Show(int id);
  void ShowAll();
  void DrawButton(int id, plat::ui::DeviceContext& dc, const plat::ui::Rect& rect);
  bool SetText(int id, std::string value);
  void LayOut(int width);

  std::map<int, std::string> texts_;
  std::string title_;
  int battery_ = -1;
  int signal_ = -1;
  std::unique_ptr<CPhonePicture> picture_;
  plat::ui::ImageList images_;
  QImage sim_;
  std::string pictureMaker_;
  std::string pictureModel_;
  std::string pictureDevice_;
  // The template's place of every control, for the stretched layout.
  std::map<QWidget*, QRect> templateGeometry_;
  int templateWidth_ = 0;
};

}  // namespace dravinsel
