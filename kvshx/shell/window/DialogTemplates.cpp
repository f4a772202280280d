// The dialog templates of the extension's own module, by id, in the
// language in use.
#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>
#include <map>

#include "kvshx/shell/AppDatas.h"
#include "kvshx/shell/ResourceModule.h"
#include "kvshx/shell/window/NSDialog.h"
#include "platform/ui/Window.h"
#include "ui_AboutDlg.h"
#include "ui_BlankPaneDlg.h"
#include "ui_ConfirmMessageDlg.h"
#include "ui_ConfirmQuestionDlg.h"
#include "ui_ConfirmRetryDlg.h"
#include "ui_DetectionDlg.h"
#include "ui_LangueDlg.h"
#include "ui_NewMobileDlg.h"
#include "ui_PrefsDlg.h"
#include "ui_SyncChoiceDlg.h"
#include "ui_SyncErrorsPage.h"
#include "ui_SyncTasksPage.h"
#include "ui_SynchroDlg.h"
#include "ui_WaitDlg.h"

namespace kvshx {

namespace {

// Templates of the libraries above (UI thread only).
std::map<std::uint32_t, plat::ui::DialogTemplate>& RegisteredTemplates() {
  // Function-local statics are built on first use, so a library may register its templates from
  // its own start-up code in whatever order the modules come up. Entries are added and not erased,
  // and a std::map keeps its nodes in place, which is why FindNSDialogTemplate can hand out
  // pointers into it.
  static std::map<std::uint32_t, plat::ui::DialogTemplate> templates;
  return templates;
}

// The templates of this library, by id.
const std::map<std::uint32_t, plat::ui::DialogTemplate>& OwnTemplates() {
  static const std::map<std::uint32_t, plat::ui::DialogTemplate> templates = [] {
    std::map<std::uint32_t, plat::ui::DialogTemplate> own;
    // Taken by value on purpose: the elements of an initializer list are const, and the copy is
    // what can be moved into the wrapper below.
    for (plat::ui::DialogTemplate one : {
             plat::ui::UiTemplate<Ui::BlankPaneDlg>(527),
             plat::ui::UiTemplate<Ui::WaitDlg>(577),        plat::ui::UiTemplate<Ui::ConfirmQuestionDlg>(578),
             plat::ui::UiTemplate<Ui::NewMobileDlg>(580),   plat::ui::UiTemplate<Ui::ConfirmMessageDlg>(581),
             plat::ui::UiTemplate<Ui::AboutDlg>(584),       plat::ui::UiTemplate<Ui::ConfirmRetryDlg>(585),
             plat::ui::UiTemplate<Ui::DetectionDlg>(586),   plat::ui::UiTemplate<Ui::SyncChoiceDlg>(590),
             plat::ui::UiTemplate<Ui::LangueDlg>(544),      plat::ui::UiTemplate<Ui::PrefsDlg>(615),
             plat::ui::UiTemplate<Ui::SynchroDlg>(619),     plat::ui::UiTemplate<Ui::SyncTasksPage>(620),
             plat::ui::UiTemplate<Ui::SyncErrorsPage>(621),
         }) {
      // The id is read out first because the template is moved away within the same call that uses
      // it as the key.
      const std::uint32_t id = one.id;
      own.emplace(id, LanguageDialogTemplate(std::move(one)));
    }
    return own;
  }();
  return templates;
}

}  // namespace

void RegisterNSDialogTemplate(plat::ui::DialogTemplate dialogTemplate) {
  const std::uint32_t id = dialogTemplate.id;
  // The first registration of an id wins and a later one is dropped without a word. Because the
  // look-up covers OwnTemplates as well, a library cannot replace a built-in dialog: registering
  // 544 again leaves LangueDlg in place.
  if (FindNSDialogTemplate(id) == nullptr)
    RegisteredTemplates().emplace(id, LanguageDialogTemplate(std::move(dialogTemplate)));
}

// Looks among the built-in templates before the registered ones; null means the id is in neither.
// The pointer refers to the stored entry, so the caller must not free it.
const plat::ui::DialogTemplate* FindNSDialogTemplate(std::uint32_t id) {
  if (const auto found = OwnTemplates().find(id); found != OwnTemplates().end()) return &found->second;
  const auto registered = RegisteredTemplates().find(id);
  return registered != RegisteredTemplates().end() ? &registered->second : nullptr;
}

std::vector<std::uint32_t> NSDialogTemplateIds() {
  // The map serves as a sorted set: an id occurs once and the result comes out in ascending order.
  std::map<std::uint32_t, bool> ids;
  for (const auto& [id, one] : OwnTemplates()) ids[id] = true;
  for (const auto& [id, one] : RegisteredTemplates()) ids[id] = true;
  std::vector<std::uint32_t> sorted;
  for (const auto& [id, known] : ids) sorted.push_back(id);
  return sorted;
}

// Wraps the template's builder in one that runs it and then puts the language's captions over the
// result. The module is looked up at each build, not when wrapping, so a change of language shows
// in the next dialog opened while the stored template stays the same.
plat::ui::DialogTemplate LanguageDialogTemplate(plat::ui::DialogTemplate own) {
  const std::uint32_t id = own.id;
  return plat::ui::DialogTemplate{id, [id, build = std::move(own.build)](QDialog& dialog) {
                                    // The builder has to run first, since the captions are set on
                                    // the controls it creates.
                                    build(dialog);
                                    const CAppDatas* context = CAppDatas::PeekInstance();
                                    const CResourceModule* module =
                                        context != nullptr ? context->GetResourceModule() : nullptr;
                                    // Without an application context or a resource module the
                                    // dialog keeps the texts compiled into its form.
                                    if (module != nullptr) ApplyDialogCaptions(dialog, id, *module);
                                  }};
}

void ApplyDialogCaptions(QDialog& dialog, std::uint32_t templateId, const CResourceModule& module) {
  // An empty control id asks for the caption of the dialog itself; when there is none, the window
  // title of the form stays.
  if (const std::optional<std::string> title = module.LoadCaption(templateId, std::nullopt))
    dialog.setWindowTitle(QString::fromStdString(*title));
  for (QWidget* control : dialog.findChildren<QWidget*>()) {
    bool numbered = false;
    const int id = control->property(plat::ui::kControlIdProperty).toInt(&numbered);
    // The flag tells a control without the id property from one whose id is really 0; toInt
    // returns 0 for both.
    if (!numbered) continue;
    const std::optional<std::string> caption = module.LoadCaption(templateId, id);
    if (!caption) continue;
    const QString text = QString::fromStdString(*caption);
    // Only buttons (check boxes and radio buttons included), labels and group boxes take a
    // caption. Another kind of widget with a matching id is left alone, so the contents of an edit
    // field or a list are not overwritten.
    if (auto* button = qobject_cast<QAbstractButton*>(control)) {
      button->setText(text);
    } else if (auto* label = qobject_cast<QLabel*>(control)) {
      label->setText(text);
    } else if (auto* group = qobject_cast<QGroupBox*>(control)) {
      group->setTitle(text);
    }
  }
}

}  // namespace kvshx
