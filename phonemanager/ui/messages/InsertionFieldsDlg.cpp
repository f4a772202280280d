/*
 * Lists the insertion fields from the registry and the calculated field table, lets the user
 * manage them and hands one back when a result is wanted. Reload fills three arrays, one per kind,
 * and ListRows builds rows_ from them, parallel to the control's rows: a row holds a kind and an
 * index into that kind's array. Handlers go from the selected row through RowAt to the field,
 * write the registry and call Reload. Since Reload replaces arrays and rows, names are copied out
 * beforehand and a selection is found again by name.
 */
#include "phonemanager/ui/messages/InsertionFieldsDlg.h"

#include <QCursor>
#include <QImage>
#include <QPainter>
#include <QTreeView>
#include <algorithm>

#include "connect/app/edition/EditionTexts.h"
#include "phonemanager/data/document/InsertionFieldValues.h"
#include "phonemanager/data/messages/InsertionFieldTable.h"
#include "phonemanager/shell/dialogs/StandardMessageBox.h"
#include "phonemanager/ui/messages/ListOfChoicesDlg.h"
#include "phonemanager/ui/messages/MessageEdit.h"
#include "phonemanager/ui/messages/NewFieldDlg.h"
#include "platform/registry/RegKey.h"
#include "platform/text/Format.h"
#include "platform/ui/Menu.h"
#include "platform/ui/ReportList.h"
#include "platform/ui/ResourceImages.h"
#include "ui_InsertionFieldsDlg.h"

namespace dravinsel {
namespace {

constexpr int kFieldsList = 1013;
constexpr int kFieldsShowText = 1016;
constexpr int kFieldsShowList = 1017;
constexpr int kFieldsShowCalculated = 1018;
constexpr int kFieldsPreview = 1181;
constexpr int kFieldsNew = 4;
constexpr int kFieldsEdit = 3;
constexpr int kFieldsDelete = 5;

// The kinds' type texts (strings 502-504) and icons (image 0, 1, 2).
const char* FieldKindText(int kind) {
  switch (kind) {
    case kFieldKindText: return "Text";
    case kFieldKindListValue: return "List of choices";
    default: return "Calculated field";
  }
}
// The position here is the image number, and ListRows passes the kind as image number, so the
// order must follow the kinds: 0 Text takes icon 220, 1 list 222, 2 calculated 221.
constexpr std::uint32_t kFieldKindIcons[] = {220, 222, 221};

// The order the dialog lists the field table's entries in.
constexpr int kCalculatedFieldOrder[] = {0, 1, 2, 3, 4, 6, 5, 7, 8, 9};

}  // namespace

// The fields list: its context-menu requests go to the dialog.
class CInsertionFieldsDlg::FieldList : public plat::ui::ReportList {
 public:
  void SetOwnerDialog(CInsertionFieldsDlg* owner) { owner_ = owner; }
  void OnContextMenu(plat::ui::Point screen) override {
    if (owner_ != nullptr) owner_->OnContextMenu(screen);
  }

 private:
  CInsertionFieldsDlg* owner_ = nullptr;
};

// Wires the handlers; columns and rows wait for OnInitDialog. Both result pointers are borrowed
// and written by Finish, so what they point to must outlive the modal run.
CInsertionFieldsDlg::CInsertionFieldsDlg(std::string* resultText, int* resultKind, plat::ui::Window* parent)
    : Dialog(plat::ui::UiTemplate<Ui::InsertionFieldsDlg>(219), parent), resultText_(resultText), resultKind_(resultKind) {
  using namespace plat::ui;
  messageMap().OnCommand(kFieldsNew, [this] { OnNew(); });
  messageMap().OnCommand(kFieldsEdit, [this] { OnEdit(); });
  messageMap().OnCommand(kFieldsDelete, [this] { OnDelete(); });
  for (int id : {kFieldsShowText, kFieldsShowList, kFieldsShowCalculated}) {
    messageMap().OnCommand(id, [this, id] { OnShowKind(id); });
  }
  auto selectionMoved = [this](NotifyHeader&, plat::LResult&) {
    UpdateButtons();
    UpdatePreview();
  };
  messageMap().OnNotify(LVN_ITEMCHANGED, kFieldsList, selectionMoved);
  messageMap().OnNotify(NM_CLICK, kFieldsList, selectionMoved);
  messageMap().OnNotify(NM_DBLCLK, kFieldsList, [this](NotifyHeader& header, plat::LResult&) {
    // A double click beside the rows gives a number that RowAt refuses. The test is needed because
    // Choose indexes rows_ unchecked.
    const int row = reinterpret_cast<ListViewNotify&>(header).iItem;
    if (RowAt(row) != nullptr) Choose(row);
  });
  messageMap().OnNotify(LVN_KEYDOWN, kFieldsList, [this](NotifyHeader& header, plat::LResult& answer) {
    const auto& key = reinterpret_cast<ListKeyNotify&>(header);
    if (key.wVKey == kVkDelete) {
      OnDelete();
      answer = 1;
      return;
    }
    // Enter on a Text row edits it while nothing is to be chosen (the
    // dialog's OK would only close it).
    const Row* row = RowAt(SelectedRow());
    if (key.wVKey == kVkReturn && resultText_ == nullptr && row != nullptr && row->kind == kFieldKindText) {
      (void)List().EditLabel(SelectedRow());
      answer = 1;
    }
  });
  messageMap().OnNotify(LVN_ENDLABELEDIT, kFieldsList, [this](NotifyHeader& header, plat::LResult& answer) {
    const auto& info = reinterpret_cast<LabelEditNotify&>(header);
    OnLabelEdited(info.iItem, info.text);
    answer = 0;  // the rows come back from the registry
  });
}

CInsertionFieldsDlg::~CInsertionFieldsDlg() = default;

CInsertionFieldsDlg::FieldList& CInsertionFieldsDlg::List() { return Item<FieldList>(kFieldsList); }

// The value name, such as "str[3]", is kept whole in Field::name; the rows show Field::text.
std::vector<CInsertionFieldsDlg::Field> CInsertionFieldsDlg::LoadTextFields() {
  std::vector<Field> out;
  const plat::RegKey key = plat::RegKey::Open(plat::HKeyCurrentUser, kMessageTextKey);
  if (!key.valid()) return out;
  for (const std::string& valueName : key.ValueNames()) {
    out.push_back({valueName, key.GetString(valueName), kFieldKindText, 0});
  }
  return out;
}

std::vector<CInsertionFieldsDlg::Field> CInsertionFieldsDlg::LoadListValues() {
  std::vector<Field> out;
  const plat::RegKey key = plat::RegKey::Open(plat::HKeyCurrentUser, kMessageListKey);
  if (!key.valid()) return out;
  // Commands count up per list, not over the whole key: Color[1], Size[1], Color[2] in this order
  // get 60000, 60000, 60001. A command therefore identifies a value only together with its list's
  // name.
  std::vector<std::pair<std::string, unsigned>> counts;  // per list, the next choice command
  for (const std::string& valueName : key.ValueNames()) {
    const std::string list = ParseFieldValueName(valueName).name;
    auto it = std::find_if(counts.begin(), counts.end(), [&](const auto& c) { return c.first == list; });
    if (it == counts.end()) it = counts.insert(counts.end(), {list, kInsertionChoiceBase});
    out.push_back({list, key.GetString(valueName), kFieldKindListValue, it->second++});
  }
  return out;
}

bool CInsertionFieldsDlg::OnInitDialog() {
  using namespace plat::ui;
  Dialog::OnInitDialog();
  FieldList& list = List();
  list.SetOwnerDialog(this);
  list.SetExtendedStyle(list.GetExtendedStyle() | LVS_EX_FULLROWSELECT);
  (void)list.InsertColumn(0, "Variable", LVCFMT_LEFT, 130);
  (void)list.InsertColumn(1, "Type", LVCFMT_LEFT, 100);
  // One 16-pixel tile per kind, 3 x 16 = 48 wide, on the magenta that Create is given below. An
  // icon that does not load leaves its tile plain, so the icons after it keep their image numbers.
  QImage strip(48, 16, QImage::Format_RGB32);
  strip.fill(QColor(255, 0, 255));
  {
    QPainter painter(&strip);
    for (int i = 0; i < 3; ++i) {
      const QImage icon = plat::ui::LoadIconResource(kFieldKindIcons[i]);
      if (!icon.isNull()) painter.drawImage(QRect(16 * i, 0, 16, 16), icon);
    }
  }
  if (images_.Create(strip, 16, plat::ui::RGB(255, 0, 255))) list.SetImageList(&images_);
  for (int id : {kFieldsShowText, kFieldsShowList, kFieldsShowCalculated}) CheckDlgButton(id, 1);
  Reload();
  list.SetFocus();
  return false;  // the focus is set
}

// Rebuilds all that is shown and drops the selection; a caller that wants it back uses
// SelectRowNamed. Pointers from RowAt and row numbers taken before the call are stale afterwards.
void CInsertionFieldsDlg::Reload() {
  texts_ = LoadTextFields();
  listValues_ = LoadListValues();
  calculated_.clear();
  const CInsertionFieldTable table;
  // ListRows puts each entry on top, so the last one is shown first: by table entry the rows read
  // 9, 8, 7, 5, 6, 4, 3, 2, 1, 0.
  for (int index : kCalculatedFieldOrder) {
    calculated_.push_back({table.entries()[static_cast<std::size_t>(index)].name, {}, kFieldKindCalculated, 0});
  }
  const InsertionFieldFlags flags = flags_ != nullptr ? *flags_ : InitInsertionFieldKeys();
  CheckDlgButton(kFieldsShowText, flags.text ? 1 : 0);
  CheckDlgButton(kFieldsShowList, flags.list ? 1 : 0);
  CheckDlgButton(kFieldsShowCalculated, flags.calculated ? 1 : 0);
  ListRows(flags);
  UpdateButtons();
  UpdatePreview();
}

// Entry i of rows_ describes row i of the control, so both must change together. With Text fields
// A and B and one list L, the rows grow from A to B A to L B A.
void CInsertionFieldsDlg::ListRows(const InsertionFieldFlags& flags) {
  FieldList& list = List();
  (void)list.DeleteAllItems();
  rows_.clear();
  // Every row goes in at the top, as the rows of each kind are listed.
  auto add = [&](int kind, std::size_t index, const std::string& shown) {
    rows_.insert(rows_.begin(), Row{kind, index});
    (void)list.InsertItem(0, shown, kind);
    (void)list.SetItemText(0, 1, FieldKindText(kind));
  };
  if (flags.text) {
    for (std::size_t i = 0; i < texts_.size(); ++i) add(kFieldKindText, i, texts_[i].text);
  }
  if (flags.list) {
    // listValues_ has one entry per value, but a list gets a single row that points at its first
    // value: for Color, Size, Color, entries 0 and 1 get rows and entry 2 is skipped.
    std::vector<std::string> listed;
    for (std::size_t i = 0; i < listValues_.size(); ++i) {
      const std::string& name = listValues_[i].name;
      if (std::find(listed.begin(), listed.end(), name) != listed.end()) continue;
      listed.push_back(name);
      add(kFieldKindListValue, i, name);
    }
  }
  if (flags.calculated) {
    for (std::size_t i = 0; i < calculated_.size(); ++i) add(kFieldKindCalculated, i, calculated_[i].name);
  }
}

// Gives -1 when nothing is selected or the control's row has no entry in rows_. The cast is needed
// because List() is not const.
int CInsertionFieldsDlg::SelectedRow() const {
  auto* self = const_cast<CInsertionFieldsDlg*>(this);
  const int row = self->List().GetNextItem(-1, plat::ui::LVNI_SELECTED);
  return RowAt(row) != nullptr ? row : -1;
}

// The bounds check for row numbers that come from the control, -1 included. The pointer goes into
// rows_ and holds until ListRows next rebuilds it.
const CInsertionFieldsDlg::Row* CInsertionFieldsDlg::RowAt(int row) const {
  return row >= 0 && row < static_cast<int>(rows_.size()) ? &rows_[static_cast<std::size_t>(row)] : nullptr;
}

std::string CInsertionFieldsDlg::RowName(const Row& row) const {
  switch (row.kind) {
    case kFieldKindText: return texts_[row.index].text;
    case kFieldKindListValue: return listValues_[row.index].name;
    default: return calculated_[row.index].name;
  }
}

// Takes the topmost row of that kind and name. Without one, for example when the list lost its
// last value or its kind is hidden, the selection stays as Reload left it.
void CInsertionFieldsDlg::SelectRowNamed(int kind, const std::string& name) {
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    if (rows_[i].kind != kind || RowName(rows_[i]) != name) continue;
    const int row = static_cast<int>(i);
    const unsigned state = plat::ui::LVIS_SELECTED | plat::ui::LVIS_FOCUSED;
    (void)List().SetItemState(row, state, state);
    (void)List().EnsureVisible(row);
    return;
  }
}

void CInsertionFieldsDlg::UpdateButtons() {
  const Row* row = RowAt(SelectedRow());
  const bool editable = row != nullptr && row->kind != kFieldKindCalculated;
  GetDlgItem(kFieldsEdit)->EnableWindow(editable);
  GetDlgItem(kFieldsDelete)->EnableWindow(editable);
}

void CInsertionFieldsDlg::UpdatePreview() {
  const Row* row = RowAt(SelectedRow());
  std::string preview;
  if (row != nullptr && row->kind == kFieldKindText) preview = texts_[row->index].text;
  if (row != nullptr && row->kind == kFieldKindCalculated && document_ != nullptr) {
    const CInsertionFieldValues values(*document_);
    preview = values.ExpandInsertionField(calculated_[row->index].name, nullptr, number_);
    std::string flat;
    // Each "\r\n" becomes one blank: "a\r\nb" turns into "a b", the extra ++i stepping over the
    // line feed. At the last character compare sees a single character and cannot match, so a lone
    // "\r" there is kept.
    for (std::size_t i = 0; i < preview.size(); ++i) {
      if (preview.compare(i, 2, "\r\n") == 0) {
        flat += ' ';
        ++i;
      } else {
        flat += preview[i];
      }
    }
    preview = std::move(flat);
  }
  SetDlgItemText(kFieldsPreview, preview);
}

// The way out for a chosen field. Without result pointers the dialog just closes with IDOK.
void CInsertionFieldsDlg::Finish(const std::string& text, int kind) {
  if (resultText_ != nullptr) *resultText_ = text;
  if (resultKind_ != nullptr) *resultKind_ = kind;
  EndDialog(plat::ui::IDOK);
}

// The row must lie within rows_. The entry is copied because the Reload at the end replaces rows_.
void CInsertionFieldsDlg::Choose(int row) {
  const Row chosen = rows_[static_cast<std::size_t>(row)];
  if (chosen.kind == kFieldKindText) return Finish(texts_[chosen.index].text, kFieldKindText);
  if (chosen.kind == kFieldKindCalculated) return Finish(calculated_[chosen.index].name, kFieldKindCalculated);
  const std::string list = listValues_[chosen.index].name;
  std::string value;
  // With no result wanted the list's dialog gets null and opens in edit mode; value then stays
  // empty, so control runs on to Reload and back to the same list. An empty value picked counts as
  // no choice too.
  CListOfChoicesDlg choices(list, resultText_ != nullptr ? &value : nullptr, this);
  if (choices.DoModal() == plat::ui::IDOK && !value.empty()) return Finish(value, kFieldKindListValue);
  Reload();
  SelectRowNamed(kFieldKindListValue, list);
}

// With no row the result text is left as the caller set it although the answer is IDOK, so a
// caller has to test the text as well.
void CInsertionFieldsDlg::OnOK() {
  const int row = SelectedRow();
  if (row < 0) {
    EndDialog(plat::ui::IDOK);
    return;
  }
  Choose(row);
}

void CInsertionFieldsDlg::OnShowKind(int checkId) {
  const bool shown = IsDlgButtonChecked(checkId) != 0;
  const char* name = checkId == kFieldsShowText ? "CK_TEXT" : checkId == kFieldsShowList ? "CK_LIST" : "CK_CALC";
  plat::RegKey options = plat::RegKey::Create(plat::HKeyCurrentUser, kMessageOptKey);
  if (options.valid()) (void)options.SetString(name, shown ? "1" : "0");
  // Reload prefers flags_ to the registry, so the flag must change here too, or the box would jump
  // back to its old state. Without flags_, Reload reads the value just written.
  if (flags_ != nullptr) {
    bool& flag = checkId == kFieldsShowText ? flags_->text : checkId == kFieldsShowList ? flags_->list : flags_->calculated;
    flag = shown;
  }
  Reload();
}

void CInsertionFieldsDlg::OnNew() {
  CNewFieldDlg dlg(this);
  (void)dlg.DoModal();
  Reload();
}

void CInsertionFieldsDlg::OnEdit() {
  const int row = SelectedRow();
  const Row* chosen = RowAt(row);
  List().SetFocus();
  if (chosen == nullptr) return;
  if (chosen->kind == kFieldKindText) {
    (void)List().EditLabel(row);
    return;
  }
  if (chosen->kind != kFieldKindListValue) return;
  const std::string list = listValues_[chosen->index].name;
  CListOfChoicesDlg choices(list, nullptr, this);
  (void)choices.DoModal();
  Reload();
  SelectRowNamed(kFieldKindListValue, list);
}

// The value keeps its name: str[3] stays str[3] and gets the new text. An unchanged text ends
// without a write; if the key cannot be opened, Reload puts the old text back.
void CInsertionFieldsDlg::OnLabelEdited(int row, const std::string& text) {
  const Row* edited = RowAt(row);
  if (edited == nullptr || edited->kind != kFieldKindText) return;
  const std::string old = texts_[edited->index].text;
  if (text == old) return;
  plat::RegKey key = plat::RegKey::Open(plat::HKeyCurrentUser, kMessageTextKey, plat::regaccess::AllAccess);
  if (key.valid()) {
    // The first value holding the old text takes the new one.
    for (const std::string& valueName : key.ValueNames()) {
      if (key.GetString(valueName) != old) continue;
      (void)key.SetString(valueName, text);
      break;
    }
  }
  Reload();
  SelectRowNamed(kFieldKindText, text);
}

// A Text field is found by its text and one value goes. A list is found by its parsed name and all
// its values go: for Color, Color[1] and Color[2] are removed while Colors[1] stays. The kind is
// tested here because the Delete key also arrives while the button is disabled.
void CInsertionFieldsDlg::OnDelete() {
  const Row* chosen = RowAt(SelectedRow());
  if (chosen == nullptr || chosen->kind == kFieldKindCalculated) return;
  const bool text = chosen->kind == kFieldKindText;
  const std::string name = RowName(*chosen);
  const std::string question = text ? plat::Format("Delete the Text field '%s' ?", name)
                                    : plat::Format("Delete List of choices '%s' and all its attached values?", name);
  if (StandardMessageBoxStr(this, nuvedition::GetEditionTexts(), question, plat::ui::MB_YESNO | plat::ui::MB_ICONQUESTION) !=
      plat::ui::IDYES) {
    return;
  }
  plat::RegKey key = plat::RegKey::Open(plat::HKeyCurrentUser, text ? kMessageTextKey : kMessageListKey,
                                      plat::regaccess::AllAccess);
  if (key.valid()) {
    for (const std::string& valueName : key.ValueNames()) {
      if (text && key.GetString(valueName) == name) {
        (void)key.DeleteValue(valueName);
        break;
      }
      if (!text && ParseFieldValueName(valueName).name == name) (void)key.DeleteValue(valueName);
    }
  }
  Reload();
}

void CInsertionFieldsDlg::OnContextMenu(plat::ui::Point screen) {
  using namespace plat::ui;
  FieldList& list = List();
  auto* view = qobject_cast<QTreeView*>(list.widget());
  if (view == nullptr) return;
  // The point (-1, -1) marks a request from the keyboard, which takes the selected row. The mouse
  // takes the row under the pointer, selected or not.
  const bool fromKeyboard = screen.x == -1 && screen.y == -1;
  const QPoint cursor = fromKeyboard ? QCursor::pos() : QPoint(screen.x, screen.y);
  int row = SelectedRow();
  if (!fromKeyboard) {
    const QPoint client = view->viewport()->mapFromGlobal(cursor);
    ListHitTestInfo hit;
    hit.pt = {client.x(), client.y()};
    row = list.SubItemHitTest(hit);
  }
  const Row* chosen = RowAt(row);
  if (chosen == nullptr || chosen->kind != kFieldKindListValue) return;
  const std::string name = listValues_[chosen->index].name;
  Menu menu;
  if (!menu.CreatePopupMenu()) return;
  for (const Field& value : listValues_) {
    if (value.name == name) (void)menu.AppendMenu(MF_STRING, value.command, value.text);
  }
  // At the row's height; at the cursor, or at the list's left edge when
  // the cursor lies beside the list.
  Rect rowRect;
  (void)list.GetItemRect(row, rowRect, LVIR_BOUNDS);
  const QPoint rowTop = view->viewport()->mapToGlobal(QPoint(0, rowRect.top));
  const QRect listOnScreen(view->mapToGlobal(QPoint(0, 0)), view->size());
  // With the list spanning x 100 to 399, a cursor at 250 opens the menu at 250, and one at 600
  // opens it at 100.
  const int x = cursor.x() >= listOnScreen.left() && cursor.x() <= listOnScreen.right() ? cursor.x() : listOnScreen.left();
  // TPM_RETURNCMD makes the call return the chosen command, or 0 when the menu is dismissed,
  // instead of sending it to the dialog. In management mode the menu merely shows the values.
  const unsigned command = static_cast<unsigned>(menu.TrackPopupMenu(TPM_LEFTALIGN | TPM_RETURNCMD, x, rowTop.y(), this));
  if (command == 0 || resultText_ == nullptr) return;
  // Name and command must both match, since the numbers start again at 60000 for each list.
  for (const Field& value : listValues_) {
    if (value.name == name && value.command == command) return Finish(value.text, kFieldKindListValue);
  }
}

}  // namespace dravinsel
