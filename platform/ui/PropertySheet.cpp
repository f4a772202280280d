#include "platform/ui/PropertySheet.h"

#include <QDialog>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>

#include <algorithm>

#include "platform/ui/QtConvert.h"

namespace plat::ui {
namespace {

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
                        }};
}

}  // namespace

PropertySheet::PropertySheet(std::string_view title, Window* parent)
    : Dialog(SheetTemplate(std::string(title)), parent), title_(title) {}

PropertySheet::~PropertySheet() = default;

void PropertySheet::AddPage(PropertyPage* page, std::string_view tabTitle) {
  page->sheet_ = this;
  pages_.emplace_back(page, std::string(tabTitle));
}

PropertyPage* PropertySheet::GetPage(int index) const {
  return index >= 0 && index < static_cast<int>(pages_.size()) ? pages_[static_cast<std::size_t>(index)].first
                                                                : nullptr;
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
    w->setWindowFlags(Qt::Widget);
    tabs->addTab(w, title);
  }
  // The tabs hold the largest page; the buttons sit below them, on the right.
  const int tabsHeight = height + tabs->tabBar()->sizeHint().height() + 8;
  tabs->setGeometry(8, 8, width + 8, tabsHeight);
  Control(IDCANCEL).setGeometry(width + 16 - 84, tabsHeight + 16, 84, 26);
  Control(IDOK).setGeometry(width + 16 - 176, tabsHeight + 16, 84, 26);
  widget()->resize(width + 24, tabsHeight + 52);
  active_ = std::clamp(active_, 0, std::max(0, static_cast<int>(pages_.size()) - 1));
  tabs->setCurrentIndex(active_);
  QObject::connect(tabs, &QTabWidget::currentChanged, widget(), [this](int index) { OnTabChanged(index); });
  if (PropertyPage* page = GetPage(active_)) (void)page->OnSetActive();
  return true;
}

void PropertySheet::SetActivePage(int index) {
  auto* tabs = qobject_cast<QTabWidget*>(FindControl(kTabControlId));
  if (tabs == nullptr) {
    active_ = index;  // before the sheet is built: the page it opens on
    return;
  }
  tabs->setCurrentIndex(index);
}

void PropertySheet::OnTabChanged(int index) {
  if (switching_ || index == active_) return;
  auto* tabs = qobject_cast<QTabWidget*>(FindControl(kTabControlId));
  PropertyPage* left = GetPage(active_);
  PropertyPage* shown = GetPage(index);
  const bool mayLeave = left == nullptr || left->OnKillActive();
  if (!mayLeave || (shown != nullptr && !shown->OnSetActive())) {
    switching_ = true;
    if (tabs != nullptr) tabs->setCurrentIndex(active_);
    switching_ = false;
    return;
  }
  active_ = index;
}

void PropertySheet::OnOK() {
  if (PropertyPage* page = GetPage(active_); page != nullptr && !page->OnKillActive()) return;
  for (std::size_t i = 0; i < pages_.size(); ++i) {
    if (!pages_[i].first->OnApply()) {
      SetActivePage(static_cast<int>(i));
      return;
    }
  }
  EndDialog(IDOK);
}

}  // namespace plat::ui
