#pragma once
// CInfoView: the information panel below the tab view's list, a scrolling
// view that shows the detail window of the current tab: the contact
// information panel for the address book (CContactInfoPanel, which the
// address list drives), the message previews of the received and the sent
// messages (one CMessagePreview each, which their message lists drive), the event and task detail windows (which their
// lists drive), the call panels of the received and the dialled calls (one
// CCallInfoPanel each, which their call lists drive), and for the tabs
// whose lists have not come yet the selected row's fields, one "heading:
// value" line each.
//
// It keeps the first and last control of the panel it hosts for the
// keyboard (the panel sets them; -1, -1 when it shows nothing).
#include <QScrollArea>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "phonemanager/data/calendarui/EventDetailDlg.h"
#include "phonemanager/data/calendarui/TaskDetailDlg.h"
#include "phonemanager/ui/calls/CallInfoPanel.h"
#include "phonemanager/ui/lists/ContactInfoPanel.h"
#include "phonemanager/ui/messages/MessagePreview.h"
#include "platform/ui/Window.h"

class QLabel;

namespace dravinsel {

class CGSMSyncDoc;

class CInfoView : public plat::ui::Window, public IInfoPanelHost {
 public:
  static constexpr int kDetailHeight = 96;
  // The contact panel's height (its template's).
  static constexpr int kContactPanelHeight = 268;
  // A call panel's height (its template's).
  static constexpr int kCallPanelHeight = 146;
  // A message preview's height (its template's).
  static constexpr int kMessagePanelHeight = 146;

  CInfoView();
  ~CInfoView() override;

  bool Create(QWidget* parent, int id);
  // The detail text to show; an empty text shows the "no selection" line.
  void SetDetailText(std::string_view text);
  [[nodiscard]] std::string GetDetailText() const;
  // The contact panel (made on first use) in place of the detail text, or
  // back to the text.
  CContactInfoPanel* ShowContactPanel(bool show, CGSMSyncDoc* document);
  [[nodiscard]] CContactInfoPanel* GetContactPanel() const { return contactPanel_.get(); }
  // The detail window of the events (tab kind 3) or tasks (4) list, made on
  // first use, in place of the detail text; any other kind shows neither.
  plat::ui::Window* ShowCalendarDetail(int tabKind);
  [[nodiscard]] CEventDetailDlg* GetEventDetail() const { return eventDetail_.get(); }
  [[nodiscard]] CTaskDetailDlg* GetTaskDetail() const { return taskDetail_.get(); }
  // The call panel of the received (incoming true) or dialled calls, made on
  // first use, in place of the detail text; null shows neither.
  CCallInfoPanel* ShowCallPanel(std::optional<bool> incoming, CGSMSyncDoc* document);
  [[nodiscard]] CCallInfoPanel* GetCallPanel(bool incoming) const {
    return incoming ? receivedPanel_.get() : dialledPanel_.get();
  }
  // The message preview of the received (true) or sent messages, made on
  // first use with the frame's EMS media, in place of the detail text; null
  // shows neither.
  CMessagePreview* ShowMessagePreview(std::optional<bool> received, CGSMSyncDoc* document,
                                      const EmsMediaLibraries& media);
  [[nodiscard]] CMessagePreview* GetMessagePreview(bool received) const {
    return received ? receivedPreview_.get() : sentPreview_.get();
  }
  // Link positions of the detail window (control ids, -1 unset).
  void SetLinkPositions(int first, int second) {
    firstLink_ = first;
    secondLink_ = second;
  }
  void SetInfoViewLinks(int first, int last) override { SetLinkPositions(first, last); }
  [[nodiscard]] int GetFirstLink() const { return firstLink_; }
  [[nodiscard]] int GetLastLink() const { return secondLink_; }
  [[nodiscard]] bool HasLinkPositions() const { return firstLink_ >= 0 && secondLink_ >= 0 && IsWindowVisible(); }
  // The detail window shown (the contact panel or the text), and the control
  // of the detail window with a link position's id (null when it has none).
  [[nodiscard]] QWidget* DetailWindow() const;
  // The height the detail window of tab kind `kind` (as the tab view numbers
  // them) needs in the panel: its template's.
  [[nodiscard]] static int DetailHeightOf(int kind);
  [[nodiscard]] QWidget* LinkControl(int id) const;

 private:
  QLabel* detail_ = nullptr;
  std::unique_ptr<plat::ui::Window> panelHost_;
  std::unique_ptr<CContactInfoPanel> contactPanel_;
  std::unique_ptr<CEventDetailDlg> eventDetail_;
  std::unique_ptr<CTaskDetailDlg> taskDetail_;
  std::unique_ptr<CCallInfoPanel> receivedPanel_;
  std::unique_ptr<CCallInfoPanel> dialledPanel_;
  std::unique_ptr<CMessagePreview> receivedPreview_;
  std::unique_ptr<CMessagePreview> sentPreview_;
  int firstLink_ = -1;
  int secondLink_ = -1;
};

}  // namespace dravinsel
