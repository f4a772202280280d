/*
 * Implements list operations on the item model a derived control supplies through Model(). Text
 * and item data are read from the model directly, while insertion and the current row go through
 * the control's own virtual methods. Without a model, calls give -1, 0, false or an empty text.
 */
#include "platform/ui/StringListControl.h"

#include <QAbstractItemModel>

#include "platform/ui/QtConvert.h"

namespace plat::ui {

int StringListControl::AddString(std::string_view text) { return InsertString(GetCount(), text); }

int StringListControl::InsertString(int index, std::string_view text) {
  QAbstractItemModel* model = Model();
  if (model == nullptr) return -1;
  const int count = model->rowCount();
  // With 3 rows, an index of 9 or -1 becomes 3, which is also the value returned.
  if (index < 0 || index > count) index = count;
  InsertRow(index, ToQString(text));
  return index;
}

int StringListControl::DeleteString(int index) {
  QAbstractItemModel* model = Model();
  if (model == nullptr || index < 0 || index >= model->rowCount()) return -1;
  model->removeRows(index, 1);
  return model->rowCount();
}

void StringListControl::ResetContent() {
  if (QAbstractItemModel* model = Model()) model->removeRows(0, model->rowCount());
}

int StringListControl::GetCount() const {
  QAbstractItemModel* model = Model();
  return model != nullptr ? model->rowCount() : 0;
}

int StringListControl::GetCurSel() const { return Model() != nullptr ? CurrentRow() : -1; }

int StringListControl::SetCurSel(int index) {
  QAbstractItemModel* model = Model();
  if (model == nullptr || index >= model->rowCount()) return -1;
  // Every negative index is passed on as -1, so controls have one value for "none" to handle.
  SetCurrentRow(index < 0 ? -1 : index);
  return index < 0 ? -1 : index;
}

std::string StringListControl::ItemText(int index) const {
  QAbstractItemModel* model = Model();
  if (model == nullptr || index < 0 || index >= model->rowCount()) return {};
  return ToUtf8(model->data(model->index(index, 0), Qt::DisplayRole).toString());
}

// The data sits in the row under a role of its own, beside the displayed text.
bool StringListControl::SetItemData(int index, std::uintptr_t data) {
  QAbstractItemModel* model = Model();
  if (model == nullptr || index < 0 || index >= model->rowCount()) return false;
  return model->setData(model->index(index, 0), QVariant::fromValue<qulonglong>(data), kItemDataRole);
}

// Gives 0 both for an index out of range and for a row whose data was never set.
std::uintptr_t StringListControl::GetItemData(int index) const {
  QAbstractItemModel* model = Model();
  if (model == nullptr || index < 0 || index >= model->rowCount()) return 0;
  return static_cast<std::uintptr_t>(model->data(model->index(index, 0), kItemDataRole).toULongLong());
}

// The search itself is FindListText; the lambda hands it each row's text on demand.
int StringListControl::FindStringExact(int startAfter, std::string_view text) const {
  QAbstractItemModel* model = Model();
  if (model == nullptr) return -1;
  return FindListText(model->rowCount(), startAfter, ToQString(text),
                      [model](int i) { return model->data(model->index(i, 0), Qt::DisplayRole).toString(); });
}

}  // namespace plat::ui
