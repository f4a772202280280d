#pragma once
// "Insertion fields for SMS messages" (dialog 219, CInsertionFieldsDlg):
// the insertion fields of messages in one list - Text fields (their text),
// lists of choices (their name, once per list) and the ten calculated
// fields (their name) - with the management of the first two, and, when
// opened from a composer, the choice of the field to insert.
//
//   std::string text;
//   int kind = 0;
//   CInsertionFieldsDlg dlg(&text, &kind, this);
//   dlg.SetRecipientNumber(firstRecipient);
//   if (dlg.DoModal() == IDOK && !text.empty()) ...  // kind 0 text, 1 list value, 2 field name
//
// Without a result text the dialog only manages the fields (the frame's
// command, the settings' message page).
//
// Rows. Each shown kind adds its rows at the top of the list, so the
// calculated fields come first, then the lists, then the Text fields, each
// kind's own order turned round; check boxes 1016-1018 show or hide a
// kind, write CK_TEXT, CK_LIST or CK_CALC of MessageOpt at once and keep
// the application's display flags (SetDisplayFlags) in step. The preview
// (1181) shows a Text field's text, or a calculated field's value for the
// recipient number with line ends as blanks.
//
// Choosing: OK or a double click on a Text row gives its text (kind 0), on
// a calculated row its name (kind 2), on a list row opens the list's
// dialog (224) to pick a value (kind 1; the dialog then closes) - nothing
// picked keeps the dialog open on that row. The right button on a list
// row, or the menu key on the list, offers the list's values as commands
// 60000, 60001 ... at the row; one chosen is the result (kind 1). OK with
// no row closes without a result.
//
// Managing: New opens 223; Edit edits a Text row's text in place (Enter on
// it too, in management mode) or opens 224 on a list; Delete (button or
// key) asks "Delete the Text field '%s' ?" or "Delete List of choices '%s'
// and all its attached values?" and removes that value or every value of
// that list. Calculated fields are neither edited nor deleted. Every change
// is written to the registry at once and the rows are read back from it.
//
// Failure modes: a key that cannot be opened shows no field of its kind and
// takes no change.
#include <cstdint>
#include <string>
#include <vector>

#include "phonemanager/ui/messages/InsertionFieldKeys.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/ImageList.h"

namespace dravinsel {

class CGSMSyncDoc;

// The choice menu's first command (one per value of the list).
inline constexpr unsigned kInsertionChoiceBase = 60000;

class CInsertionFieldsDlg : public plat::ui::Dialog {
 public:
  struct Field {
    std::string name;  // the value name (Text), the list's name, the field's name
    std::string text;  // the Text field's text, one list value
    int kind = 0;      // 0 Text, 1 list value, 2 calculated
    unsigned command = 0;  // the choice menu's command of a list value
  };

  // `resultText` null: management only. Either pointer may be null.
  CInsertionFieldsDlg(std::string* resultText, int* resultKind, plat::ui::Window* parent = nullptr);
  ~CInsertionFieldsDlg() override;

  // The number the calculated fields are previewed for.
  void SetRecipientNumber(std::string number) { number_ = std::move(number); }
  // The document the calculated fields' values come from; none: no preview.
  void SetDocument(const CGSMSyncDoc* document) { document_ = document; }
  // The application's display flags, kept in step with the check boxes;
  // none: the dialog reads MessageOpt.
  void SetDisplayFlags(InsertionFieldFlags* flags) { flags_ = flags; }

  // The Text fields of MessageText and the values of every list of
  // MessageList, as the registry holds them.
  [[nodiscard]] static std::vector<Field> LoadTextFields();
  [[nodiscard]] static std::vector<Field> LoadListValues();

 protected:
  bool OnInitDialog() override;
  void OnOK() override;

 private:
  class FieldList;
  struct Row {
    int kind = 0;
    std::size_t index = 0;  // into the kind's array (lists: the first value of that list)
  };

  void Reload();
  void ListRows(const InsertionFieldFlags& flags);
  void UpdateButtons();
  void UpdatePreview();
  [[nodiscard]] int SelectedRow() const;
  [[nodiscard]] const Row* RowAt(int row) const;
  [[nodiscard]] std::string RowName(const Row& row) const;
  void SelectRowNamed(int kind, const std::string& name);
  void Choose(int row);
  void OnShowKind(int checkId);
  void OnNew();
  void OnEdit();
  void OnDelete();
  void OnLabelEdited(int row, const std::string& text);
  void OnContextMenu(plat::ui::Point screen);
  void Finish(const std::string& text, int kind);
  [[nodiscard]] FieldList& List();

  std::string* resultText_;
  int* resultKind_;
  std::string number_;
  const CGSMSyncDoc* document_ = nullptr;
  InsertionFieldFlags* flags_ = nullptr;
  std::vector<Field> texts_;
  std::vector<Field> listValues_;
  std::vector<Field> calculated_;
  std::vector<Row> rows_;
  plat::ui::ImageList images_;
};

}  // namespace dravinsel
