#pragma once
// The pages of the profile wizard (CProfilePropSheet), in their order:
// the help page, the choice between a profile and a new one, the new
// profile's texts, real or demonstration phone, and the demonstration
// phone's memory sizes. Each page asks the sheet for its wizard buttons
// when it is shown (posting WM_USER + 112 with the button flags); the
// sheet reads the pages' members after Finish.
//
// The profile list and values come from the synchronisation manager the
// sheet holds. Refusals keep the user on the page: the info page refuses an
// empty name (157) and a name another profile has without regard to case
// (331), with the focus back on the name.
//
// Threads: main thread only.
#include <filesystem>
#include <string>

#include "phonemanager/shell/dialogs/PhonePicture.h"
#include "platform/ui/PropertySheet.h"

namespace dravinsel {

class CSyncManager;
class MainFrameServices;

// What the pages share: the manager, the frame for message boxes, the
// wizard's picture and the button request.
class CProfileWizardPage : public plat::ui::PropertyPage {
 public:
  CProfileWizardPage(plat::ui::DialogTemplate dialogTemplate, CSyncManager* manager, MainFrameServices* frame);

 protected:
  bool OnInitDialog() override;
  // Posts the button flags to the sheet (PSWIZB_*).
  void SetButtons(unsigned flags);
  int MessageBoxRes(std::uint32_t textId, unsigned type);

  CSyncManager* manager_;
  MainFrameServices* frame_;
};

class CPageProfileHelp : public CProfileWizardPage {
 public:
  CPageProfileHelp(CSyncManager* manager, MainFrameServices* frame);
  int m_doNotShow = 0;

 protected:
  bool OnSetActive() override;
  void DoDataExchange(plat::ui::DataExchange& dx) override;
};

class CPageProfileSelect : public CProfileWizardPage {
 public:
  CPageProfileSelect(CSyncManager* manager, MainFrameServices* frame);

  int m_selected = -1;  // the profile index chosen
  int m_choice = 0;     // 0 use a profile, 1 create one
  int m_showAtStart = 1;
  std::string m_description;
  std::string m_connection;
  std::string m_manufacturer;
  std::string m_model;
  std::string m_phone;
  std::string m_sim;
  [[nodiscard]] CPhonePicture& Picture() { return *picture_; }

 protected:
  bool OnInitDialog() override;
  bool OnSetActive() override;
  int OnWizardNext() override;
  bool OnWizardFinish() override;
  void DoDataExchange(plat::ui::DataExchange& dx) override;

 private:
  void FirstActivation();
  void OnRadio();
  void OnProfileChosen();
  void Refresh();
  void TakeSelection();

  std::unique_ptr<CPhonePicture> picture_;
  bool initialised_ = false;
  bool refreshed_ = false;  // the controls hold the members
};

class CPageProfileInfo : public CProfileWizardPage {
 public:
  CPageProfileInfo(CSyncManager* manager, MainFrameServices* frame);

  std::string m_description;
  std::string m_name;
  std::string m_phone;
  std::string m_sim;
  int m_transferAfter = 0;

 protected:
  bool OnSetActive() override;
  int OnWizardNext() override;
  bool OnWizardFinish() override;
  void DoDataExchange(plat::ui::DataExchange& dx) override;

 private:
  // Takes the controls; false (after the message) when the name is refused.
  bool TakeAndCheck();
  bool initialised_ = false;
};

class CPageProfileCreate : public CProfileWizardPage {
 public:
  CPageProfileCreate(CSyncManager* manager, MainFrameServices* frame);
  int m_choice = 0;  // 0 detect the phone, 1 demonstration phone

 protected:
  bool OnInitDialog() override;
  bool OnSetActive() override;
  void DoDataExchange(plat::ui::DataExchange& dx) override;

 private:
  void OnRadio();
  void UpdateButtons();
};

class CPageProfileVirtual : public CProfileWizardPage {
 public:
  CPageProfileVirtual(CSyncManager* manager, MainFrameServices* frame);
  // Phone messages, SIM messages, phone phone book, SIM phone book.
  int m_phoneMessages = 10;
  int m_simMessages = 10;
  int m_phonePhonebook = 100;
  int m_simPhonebook = 100;

 protected:
  bool OnSetActive() override;
  void DoDataExchange(plat::ui::DataExchange& dx) override;
};

// A file's last change as the machine's own locale writes it (the
// locale of the environment, not the user's display forms): its short
// date, a blank and its time, each at most 31 characters; empty when the
// file cannot be looked at.
[[nodiscard]] std::string GetFileDateText(const std::filesystem::path& path);

// The account's name, which stands for the Windows user name (empty when
// it cannot be read), at most 256 characters.
[[nodiscard]] std::string WizardUserName();

}  // namespace dravinsel
