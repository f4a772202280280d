#pragma once
// Data exchange between a dialog's controls and its members (DoDataExchange).
//
// With m_bSaveAndValidate false the helpers put the members into the
// controls; with true they read the controls into the members and validate.
// A failed validation shows its message box (as the framework does: "Please
// enter an integer.", "Enter no more than %d characters."), puts the focus
// on the control and marks the exchange failed, so UpdateData returns false
// and OnOK does not end the dialog. A control id the template lacks throws
// MissingControlError (Window.h).
//
// DDX_Radio's group is the run of radio buttons with consecutive ids from
// the given one: index 0 for the first, -1 when none is checked.
#include <string>

namespace plat::ui {

class Dialog;
class Window;

class DataExchange {
 public:
  DataExchange(Dialog& dialog, bool saveAndValidate) : m_bSaveAndValidate(saveAndValidate), dialog_(dialog) {}

  const bool m_bSaveAndValidate;
  [[nodiscard]] Dialog& dialog() { return dialog_; }
  // Shows `message`, focuses the control and marks the exchange failed.
  void Fail(int controlId, const std::string& message);
  [[nodiscard]] bool failed() const { return failed_; }

 private:
  Dialog& dialog_;
  bool failed_ = false;
};

void DDX_Text(DataExchange& dx, int id, std::string& value);
void DDX_Text(DataExchange& dx, int id, int& value);
void DDX_Check(DataExchange& dx, int id, int& value);
void DDX_Radio(DataExchange& dx, int firstId, int& index);
void DDX_CBIndex(DataExchange& dx, int id, int& index);
void DDX_LBIndex(DataExchange& dx, int id, int& index);
// Attaches a control object to the template's control.
void DDX_Control(DataExchange& dx, int id, Window& control);
void DDV_MaxChars(DataExchange& dx, int id, const std::string& value, int maxChars);

}  // namespace plat::ui
