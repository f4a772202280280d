#pragma once
// A dialog box (the framework's CDialog): built from a template, modal
// (DoModal) or modeless (Create), with the initialisation, OK and Cancel
// hooks the Parts override, data exchange between controls and members
// (DoDataExchange with the DDX_ helpers of DataExchange.h), and a result.
//
// Buttons 1 (IDOK) and 2 (IDCANCEL) call OnOK and OnCancel unless the
// message map binds them; Enter presses the default push button, Escape and
// the caption's close box are IDCANCEL, as in Win32. OnOK by default runs
// UpdateData(true) and ends with IDOK when it succeeds; OnCancel ends with
// IDCANCEL. EndDialog may be called from OnInitDialog: the dialog is then
// never shown and DoModal returns at once.
//
// DoModal returns the EndDialog value, or -1 when the template could not be
// built (the reason is thrown as std::logic_error for a template that lacks
// what the code needs - see Window.h - and as std::logic_error for a
// mismatched template id: both are build mistakes that tests must find).
// While a modal dialog runs, Qt's modality keeps the user away from the
// other windows, and messages, timers and posted platform messages keep
// being handled.
//
// Painting: OnEraseBackground may paint the dialog's background itself
// (true) or leave the default; OnCtlColorStatic may give static texts their
// colour and a transparent background. Both are asked again whenever the
// dialog is shown or invalidated.
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/ui/DialogTemplate.h"
#include "platform/ui/Window.h"

namespace plat::ui {

class DataExchange;
class DeviceContext;

struct StaticColors {
  std::optional<Color> text;
  bool transparent = false;
};

class Dialog : public Window {
 public:
  explicit Dialog(DialogTemplate dialogTemplate, Window* parent = nullptr);
  ~Dialog() override;

  virtual int DoModal();
  // Builds the modeless window and runs OnInitDialog; the caller shows it.
  virtual bool Create(Window* parent = nullptr);
  bool DestroyWindow() override;
  void EndDialog(int result);
  // Repaints, asking OnEraseBackground and OnCtlColorStatic again.
  void Invalidate(bool erase = true) override;
  [[nodiscard]] int result() const { return result_; }
  [[nodiscard]] bool IsModal() const { return modal_; }

  // Controls to members (false) or members from controls (true, with validation).
  bool UpdateData(bool saveAndValidate = true);

  [[nodiscard]] std::uint32_t templateId() const { return template_.id; }
  [[nodiscard]] QDialog* dialogWidget() const;
  [[nodiscard]] std::string DescribeForErrors() const override;

  // Dialogs whose window exists, oldest first (the test driver's view).
  [[nodiscard]] static std::vector<Dialog*> OpenDialogs();

  // Called by the dialog's widget; not for other callers.
  bool PaintBackground(DeviceContext& dc) { return OnEraseBackground(dc); }
  void ApplyStaticColors();
  void CommandFromWidget(unsigned id) { ReportCommand(id, BN_CLICKED); }

 protected:
  virtual bool OnInitDialog();
  virtual void OnOK();
  virtual void OnCancel();
  virtual void DoDataExchange(DataExchange& dx);
  virtual bool OnEraseBackground(DeviceContext& dc);
  virtual std::optional<StaticColors> OnCtlColorStatic(int controlId);
  bool OnCommand(unsigned id, unsigned code) override;
  void OnClose() override { OnCancel(); }

 private:
  bool Build(Window* parent);

  DialogTemplate template_;
  Window* parentWindow_;
  int result_ = 0;
  bool modal_ = false;
  bool ended_ = false;
};

}  // namespace plat::ui
