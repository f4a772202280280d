/*
 * Runs a set of dialog pages either as a tabbed sheet with OK, Cancel and Apply or as a wizard
 * with Back, Next and Finish. One template creates the controls for both modes, and initialisation
 * creates the pages, measures the largest and lays out the mode in use. In tabbed mode a page
 * change starts in the tab widget and is undone if a page refuses it; in wizard mode it goes
 * through Activate, which shows a page and then asks it. Both modes keep the current page in
 * active_, an index into pages_ that is also used as the tab index. Pages and the wizard flag must
 * be set before the sheet is initialised.
 */
#include "platform/ui/PropertySheet.h"

#include <QDialog>
#include <QFrame>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>

#include <algorithm>

#include "platform/ui/QtConvert.h"

namespace plat::ui {
namespace {

constexpr int kSheetSeparatorId = 12326;

// No geometry is set here, because the page sizes are not known until OnInitDialog has created the
// pages. The title is captured by copy, so the builder does not depend on the caller's string.
DialogTemplate SheetTemplate(const std::string& title) {
  return DialogTemplate{0, [title](QDialog& dialog) {
                          dialog.setWindowTitle(ToQString(title));
                          auto* tabs = new QTabWidget(&dialog);
                          tabs->setObjectName("sheetTabs");
                          tabs->setProperty(kControlIdProperty, PropertySheet::kTabControlId);
                          auto* ok = new QPushButton("OK", &dialog);
                          ok->setProperty(kControlIdProperty, IDOK);
                          ok->setDefault(true);
                          auto* cancel = new QPushButton("Cancel", &dialog);
                          cancel->setProperty(kControlIdProperty, IDCANCEL);
                          auto* apply = new QPushButton("&Apply", &dialog);
                          apply->setProperty(kControlIdProperty, PropertySheet::kApplyId);
                          // Apply stays grey until a page reports a change through SetModified.
                          apply->setEnabled(false);
                          // The wizard's buttons, shown in wizard mode only.
                          const std::pair<int, const char*> wizardButtons[] = {
                              {ID_WIZBACK, "< &Back"}, {ID_WIZNEXT, "&Next >"}, {ID_WIZFINISH, "Finish"}};
                          for (const auto& [id, text] : wizardButtons) {
                            auto* button = new QPushButton(text, &dialog);
                            button->setProperty(kControlIdProperty, id);
                            button->hide();
                          }
                          auto* line = new QFrame(&dialog);
                          line->setFrameShape(QFrame::HLine);
                          line->setFrameShadow(QFrame::Sunken);
                          line->setProperty(kControlIdProperty, kSheetSeparatorId);
                          line->hide();
                        }};
}

}  // namespace

// A page is a dialog of its own, so OK raised inside it is passed to the sheet; Dialog's own
// handling is left for a page that was never added to one.
void PropertyPage::OnOK() {
  if (sheet_ != nullptr) {
    sheet_->PressDefault();
  } else {
    Dialog::OnOK();
  }
}

void PropertyPage::OnCancel() {
  if (sheet_ != nullptr) {
    sheet_->PressCancel();
  } else {
    Dialog::OnCancel();
  }
}

PropertySheet::PropertySheet(std::string_view title, Window* parent)
    : Dialog(SheetTemplate(std::string(title)), parent), title_(title) {}

PropertySheet::~PropertySheet() = default;

// The sheet stores the bare pointer and does not delete the page, so the page must not be null and
// must stay alive while the sheet uses it. Pages added after OnInitDialog get no tab.
void PropertySheet::AddPage(PropertyPage* page, std::string_view tabTitle) {
  page->sheet_ = this;
  pages_.emplace_back(page, std::string(tabTitle));
}

void PropertyPage::SetModified(bool changed) {
  modified_ = changed;
  if (sheet_ != nullptr) sheet_->UpdateApplyButton();
}

void PropertySheet::UpdateApplyButton() {
  QWidget* apply = FindControl(kApplyId);
  // SetModified may be called before the sheet's controls exist.
  if (apply == nullptr) return;
  bool any = false;
  for (const auto& [page, title] : pages_) any = any || page->IsModified();
  apply->setEnabled(any);
}

// Each page is asked in order, changed or not, up to the first refusal, and the refusing page is
// brought up. If page 1 of 0 to 2 refuses, page 0 has been applied, page 2 is not asked, and the
// modified flags all stay, so the next attempt asks page 0 again.
bool PropertySheet::ApplyPages() {
  for (std::size_t i = 0; i < pages_.size(); ++i) {
    if (!pages_[i].first->OnApply()) {
      SetActivePage(static_cast<int>(i));
      return false;
    }
  }
  for (auto& [page, title] : pages_) page->modified_ = false;
  UpdateApplyButton();
  return true;
}

PropertyPage* PropertySheet::GetPage(int index) const {
  if (index < 0 || index >= static_cast<int>(pages_.size())) return nullptr;
  return pages_[static_cast<std::size_t>(index)].first;
}

int PropertySheet::GetPageIndex(const PropertyPage* page) const {
  for (std::size_t i = 0; i < pages_.size(); ++i) {
    if (pages_[i].first == page) return static_cast<int>(i);
  }
  return -1;
}

bool PropertySheet::OnInitDialog() {
  Dialog::OnInitDialog();
  auto* tabs = qobject_cast<QTabWidget*>(&Control(kTabControlId));
  int width = 0;
  int height = 0;
  for (auto& [page, tabTitle] : pages_) {
    if (!page->Create(this)) continue;
    QWidget* w = page->widget();
    const QSize size = w->size();
    width = std::max(width, size.width());
    height = std::max(height, size.height());
    const QString title = tabTitle.empty() ? w->windowTitle() : ToQString(tabTitle);
    // The page was created as a dialog window; it has to become a plain child widget before the
    // tab widget can hold it.
    w->setWindowFlags(Qt::Widget);
    tabs->addTab(w, title);
  }
  if (wizard_) {
    LayOutWizard(width, height);
    const int start = active_;
    // With -1 Activate sees no page to fall back to, so a refusing start page makes it try the
    // next one. If none accepts, the wizard closes as cancelled.
    active_ = -1;
    if (!Activate(start, 1)) EndDialog(IDCANCEL);
  } else {
    LayOutTabs(width, height);
    // With three pages a start index of 7 becomes 2; with no pages the index is 0.
    active_ = std::clamp(active_, 0, std::max(0, static_cast<int>(pages_.size()) - 1));
    tabs->setCurrentIndex(active_);
    // Connected last, because adding the first tab and selecting the start page both emit
    // currentChanged, and OnTabChanged would then question pages that were never active.
    QObject::connect(tabs, &QTabWidget::currentChanged, widget(), [this](int index) { OnTabChanged(index); });
    if (PropertyPage* page = GetPage(active_)) (void)page->OnSetActive();
  }
  return true;
}

// The signal arrives after the tab has already changed, so a refusal by either page has to switch
// the tab back. With page 0 active and page 2 refusing, the tab returns to 0 and active_ never
// moves.
void PropertySheet::OnTabChanged(int index) {
  if (switching_ || index == active_) return;
  auto* tabs = qobject_cast<QTabWidget*>(FindControl(kTabControlId));
  PropertyPage* left = GetPage(active_);
  PropertyPage* shown = GetPage(index);
  const bool mayLeave = left == nullptr || left->OnKillActive();
  if (!mayLeave || (shown != nullptr && !shown->OnSetActive())) {
    // Switching back emits currentChanged again; the flag makes that nested call return at once.
    switching_ = true;
    if (tabs != nullptr) tabs->setCurrentIndex(active_);
    switching_ = false;
    return;
  }
  active_ = index;
}

void PropertySheet::LayOutTabs(int width, int height) {
  auto* tabs = qobject_cast<QTabWidget*>(&Control(kTabControlId));
  // The tabs hold the largest page; the buttons sit below them, on the right.
  const int tabsHeight = height + tabs->tabBar()->sizeHint().height() + 8;
  tabs->setGeometry(8, 8, width + 8, tabsHeight);
  // The buttons are 84 wide with gaps of 8, and Apply ends level with the tabs' right edge. For
  // width 300 the tabs end at 316, and Apply, Cancel and OK start at 232, 140 and 48.
  Control(kApplyId).setGeometry(width + 16 - 84, tabsHeight + 16, 84, 26);
  Control(IDCANCEL).setGeometry(width + 16 - 176, tabsHeight + 16, 84, 26);
  Control(IDOK).setGeometry(width + 16 - 268, tabsHeight + 16, 84, 26);
  widget()->resize(width + 24, tabsHeight + 52);
}

void PropertySheet::LayOutWizard(int width, int height) {
  auto* tabs = qobject_cast<QTabWidget*>(&Control(kTabControlId));
  // One page at a time: no tabs, no frame; a line, then the buttons.
  tabs->tabBar()->hide();
  tabs->setDocumentMode(true);
  tabs->setStyleSheet("QTabWidget::pane { border: 0; }");
  tabs->setGeometry(0, 0, width, height);
  Control(IDOK).hide();
  Control(kApplyId).hide();
  Control(kSheetSeparatorId).setGeometry(8, height + 4, width - 16, 4);
  Control(kSheetSeparatorId).show();
  const int y = height + 16;
  Control(IDCANCEL).setGeometry(width - 8 - 84, y, 84, 26);
  // Finish and Next share one place, since SetWizardButtons shows one or the other. For width 400
  // Cancel starts at 308, Next and Finish at 216, and Back at 132, touching Next.
  Control(ID_WIZFINISH).setGeometry(width - 8 - 84 - 8 - 84, y, 84, 26);
  Control(ID_WIZNEXT).setGeometry(width - 8 - 84 - 8 - 84, y, 84, 26);
  Control(ID_WIZBACK).setGeometry(width - 8 - 84 - 8 - 84 - 84, y, 84, 26);
  Control(ID_WIZBACK).show();
  widget()->resize(width, y + 26 + 12);
  // Flags given before the window existed were only stored, so they are put on the buttons now.
  SetWizardButtons(wizardButtons_);
}

void PropertySheet::SetActivePage(int index) {
  auto* tabs = qobject_cast<QTabWidget*>(FindControl(kTabControlId));
  if (tabs == nullptr) {
    active_ = index;  // before the sheet is built: the page it opens on
    return;
  }
  if (wizard_) {
    (void)Activate(index, 1);
    return;
  }
  // This goes through OnTabChanged like a click on the tab, so the pages may still refuse.
  tabs->setCurrentIndex(index);
}

// Switches without asking any page; Activate does the asking. The wizard's caption follows the
// page's own title.
void PropertySheet::ShowPage(int index) {
  active_ = index;
  if (auto* tabs = qobject_cast<QTabWidget*>(FindControl(kTabControlId))) tabs->setCurrentIndex(index);
  if (PropertyPage* page = GetPage(index)) SetWindowText(page->widget()->windowTitle().toStdString());
}

// Tries pages from index in direction step, which must be 1 or -1, passing over pages that have no
// widget. It does not call OnKillActive; PressNext does that beforehand. An index past either end,
// such as Next on the last page, returns false and changes nothing.
bool PropertySheet::Activate(int index, int step) {
  // Saved first, because ShowPage overwrites active_ before the page has answered.
  const int previous = active_;
  for (int i = index; i >= 0 && i < static_cast<int>(pages_.size()); i += step) {
    PropertyPage* page = GetPage(i);
    if (page->widget() == nullptr) continue;
    // The page is on screen while it decides (its controls may be shown and
    // its message boxes placed over it).
    ShowPage(i);
    if (page->OnSetActive()) return true;
    // A page that refuses after Next or Back keeps the user where he was:
    // the pages beyond it count on what it would have settled (a device
    // chosen on it), so none of them is shown in its place. Only the
    // sheet's first page has no page to go back to, and the next is tried.
    if (previous >= 0) {
      ShowPage(previous);
      return false;
    }
  }
  return false;
}

void PropertySheet::SetWizardButtons(unsigned flags) {
  wizardButtons_ = flags;
  if (!wizard_ || !IsWindow()) return;
  // A greyed Finish still replaces Next: PSWIZB_BACK with PSWIZB_DISABLEDFINISH shows Back
  // enabled, Finish disabled and no Next.
  const bool finish = (flags & (PSWIZB_FINISH | PSWIZB_DISABLEDFINISH)) != 0;
  QWidget& back = Control(ID_WIZBACK);
  QWidget& next = Control(ID_WIZNEXT);
  QWidget& done = Control(ID_WIZFINISH);
  back.setEnabled((flags & PSWIZB_BACK) != 0);
  next.setVisible(!finish);
  next.setEnabled((flags & PSWIZB_NEXT) != 0);
  done.setVisible(finish);
  done.setEnabled((flags & PSWIZB_FINISH) != 0);
  // The default moves with the visible button, matching what OnOK presses on Enter.
  if (auto* button = qobject_cast<QPushButton*>(finish ? &done : &next)) button->setDefault(true);
}

void PropertySheet::PressNext() {
  PropertyPage* page = GetActivePage();
  if (page == nullptr) return;
  const int target = page->OnWizardNext();
  // OnWizardNext answers -1 to stay, 0 for the following page, or the template id of the page to
  // jump to. Even when it names a page, the fields must still be read and OnKillActive must agree
  // before the page is left.
  if (target == -1 || !page->UpdateData(true) || !page->OnKillActive()) return;
  if (target == 0) {
    (void)Activate(active_ + 1, 1);
    return;
  }
  for (int i = 0; i < GetPageCount(); ++i) {
    if (static_cast<int>(GetPage(i)->templateId()) == target) {
      (void)Activate(i, i > active_ ? 1 : -1);
      return;
    }
  }
}

// Uses the same answers as PressNext, but neither reads the fields nor calls OnKillActive, so a
// half-filled page does not block going back.
void PropertySheet::PressBack() {
  PropertyPage* page = GetActivePage();
  if (page == nullptr) return;
  const int target = page->OnWizardBack();
  if (target == -1) return;
  if (target == 0) {
    (void)Activate(active_ - 1, -1);
    return;
  }
  for (int i = 0; i < GetPageCount(); ++i) {
    if (static_cast<int>(GetPage(i)->templateId()) == target) {
      (void)Activate(i, i > active_ ? 1 : -1);
      return;
    }
  }
}

void PropertySheet::PressFinish() {
  PropertyPage* page = GetActivePage();
  if (page != nullptr && !page->OnWizardFinish()) return;
  // A finished wizard ends with ID_WIZFINISH, not IDOK, and callers must test for that.
  EndDialog(ID_WIZFINISH);
}

LResult PropertySheet::WindowProc(MessageId message, WParam wParam, LParam lParam) {
  if (message == kSetWizardButtons) {
    SetWizardButtons(static_cast<unsigned>(lParam));
    return 0;
  }
  if (wizard_ && message == WM_COMMAND) {
    // The low word of wParam is the control id and the high word the notification code.
    const unsigned id = static_cast<unsigned>(wParam & 0xFFFF);
    if (id == static_cast<unsigned>(ID_WIZNEXT)) return PressNext(), 0;
    if (id == static_cast<unsigned>(ID_WIZBACK)) return PressBack(), 0;
    if (id == static_cast<unsigned>(ID_WIZFINISH)) return PressFinish(), 0;
  }
  if (!wizard_ && message == WM_COMMAND && static_cast<int>(wParam & 0xFFFF) == kApplyId &&
      ((wParam >> 16) & 0xFFFF) == BN_CLICKED) {
    // OnKillActive serves here as the check of the current page's input, although the page stays
    // on screen and the sheet stays open.
    if (PropertyPage* page = GetPage(active_); page == nullptr || page->OnKillActive()) (void)ApplyPages();
    return 0;
  }
  return Dialog::WindowProc(message, wParam, lParam);
}

void PropertySheet::OnOK() {
  if (wizard_) {
    // Enter presses the default button: Next or Finish.
    if (QWidget* finish = FindControl(ID_WIZFINISH); finish != nullptr && finish->isVisible()) {
      if (finish->isEnabled()) PressFinish();
    } else if (QWidget* next = FindControl(ID_WIZNEXT); next != nullptr && next->isEnabled()) {
      PressNext();
    }
    // In a wizard OK never reaches EndDialog directly; with the visible button disabled, Enter
    // does nothing.
    return;
  }
  // The current page is checked first, then the pages are applied, and the sheet closes only if
  // none refuses.
  if (PropertyPage* page = GetPage(active_); page != nullptr && !page->OnKillActive()) return;
  if (ApplyPages()) EndDialog(IDOK);
}

// Only a wizard page can veto the cancel, through OnQueryCancel; a tabbed sheet closes without
// asking.
void PropertySheet::OnCancel() {
  if (wizard_) {
    PropertyPage* page = GetActivePage();
    if (page != nullptr && !page->OnQueryCancel()) return;
  }
  EndDialog(IDCANCEL);
}

}  // namespace plat::ui
