/*
 * Turns key presses inside one window into command calls. Attach builds a Filter that listens on
 * the whole application and so sees a key before the widget it is meant for. The filter passes
 * over other windows, modal states and editable fields, translates Qt's key and modifiers into the
 * table's codes, and looks them up. A match is claimed at ShortcutOverride and run at the KeyPress
 * that follows. Detach, a new Attach or the table's destruction takes the filter out again.
 */
#include "platform/ui/Accelerators.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextEdit>

#include "platform/ui/Window.h"

namespace plat::ui {
namespace {

// The virtual-key code of a Qt key; 0 for keys no table names.
int VirtualKeyOf(int qtKey) {
  // Qt's letters, digits and function keys are consecutive, as are the virtual-key codes: Key_F5
  // is four past Key_F1, which gives 0x70 + 4 = 0x74, VK_F5.
  if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) return 'A' + (qtKey - Qt::Key_A);
  if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) return '0' + (qtKey - Qt::Key_0);
  if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24) return VK_F1 + (qtKey - Qt::Key_F1);
  switch (qtKey) {
    case Qt::Key_Backspace: return VK_BACK;
    case Qt::Key_Return:
    case Qt::Key_Enter: return VK_RETURN;
    case Qt::Key_Insert: return VK_INSERT;
    case Qt::Key_Delete: return VK_DELETE;
    default: return 0;
  }
}

// Other Qt modifiers are dropped, so Enter on the keypad still matches a plain VK_RETURN entry.
unsigned ModifiersOf(Qt::KeyboardModifiers modifiers) {
  unsigned flags = 0;
  if ((modifiers & Qt::ShiftModifier) != 0) flags |= FSHIFT;
  if ((modifiers & Qt::ControlModifier) != 0) flags |= FCONTROL;
  if ((modifiers & Qt::AltModifier) != 0) flags |= FALT;
  return flags;
}

// A read-only field does not count as a text field, so accelerators work while it has the focus.
bool IsTextField(const QWidget* widget) {
  if (widget == nullptr) return false;
  if (const auto* line = qobject_cast<const QLineEdit*>(widget)) return !line->isReadOnly();
  if (const auto* text = qobject_cast<const QTextEdit*>(widget)) return !text->isReadOnly();
  if (const auto* plain = qobject_cast<const QPlainTextEdit*>(widget)) return !plain->isReadOnly();
  if (const auto* combo = qobject_cast<const QComboBox*>(widget)) return combo->isEditable();
  return qobject_cast<const QAbstractSpinBox*>(widget) != nullptr;
}

}  // namespace

class AcceleratorTable::Filter : public QObject {
 public:
  Filter(Window& window, std::vector<Accelerator> entries) : window_(&window), entries_(std::move(entries)) {
    // A QPointer becomes null when the widget is destroyed; the filter then lets every event pass.
    top_ = window.widget();
    qApp->installEventFilter(this);
  }
  ~Filter() override { qApp->removeEventFilter(this); }

  [[nodiscard]] unsigned Lookup(int key, unsigned modifiers) const {
    for (const Accelerator& entry : entries_) {
      // The mask removes FVIRTKEY, which callers do not pass. The first matching entry wins over
      // later duplicates, and command 0 cannot be told from no match.
      if (entry.key == key && (entry.flags & (FSHIFT | FCONTROL | FALT)) == modifiers) return entry.command;
    }
    return 0;
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride) return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    // window() gives the top-level ancestor, so keys match only if the attached widget is itself
    // top-level.
    if (widget == nullptr || top_.isNull() || widget->window() != top_.data()) return false;
    if (QApplication::activeModalWidget() != nullptr || IsTextField(widget)) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    const unsigned command = Lookup(VirtualKeyOf(key->key()), ModifiersOf(key->modifiers()));
    if (command == 0) return false;
    // Qt first asks whether a shortcut may take the key: claim it, so that
    // the press comes to this filter and not to a widget's own binding.
    if (event->type() == QEvent::ShortcutOverride) {
      event->accept();
      return false;
    }
    (void)window_->OnCommand(command, 1);
    return true;
  }

 private:
  Window* window_;
  QPointer<QWidget> top_;
  std::vector<Accelerator> entries_;
};

AcceleratorTable::AcceleratorTable() = default;
// Defined here because destroying the unique_ptr needs the complete Filter type.
AcceleratorTable::~AcceleratorTable() = default;

void AcceleratorTable::Attach(Window& window, std::vector<Accelerator> entries) {
  // Removes the old filter before the new one is installed, so two are never active together.
  filter_.reset();
  filter_ = std::make_unique<Filter>(window, std::move(entries));
}

void AcceleratorTable::Detach() { filter_.reset(); }

unsigned AcceleratorTable::Lookup(int key, unsigned modifiers) const {
  return filter_ ? filter_->Lookup(key, modifiers) : 0;
}

}  // namespace plat::ui
