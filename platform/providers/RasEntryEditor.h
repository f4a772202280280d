#pragma once
// The dial-up provider's own editor of a phone-book entry, which
// RasEditPhonebookEntry opens: the number dialled, the authentication and
// encryption the entry asks for, and multilink negotiation. OK writes the
// entry back (only the values shown change); Cancel leaves it as it was.
//
// Controls (for tests, which drive it as a user would): 100 the number,
// 101 custom authentication, 102 data encryption required, 103 EAP, 104 PAP,
// 105 SPAP, 106 CHAP, 107 MS-CHAP, 108 MS-CHAP v2, 109 MS-CHAP for Windows
// 95 servers, 110 the encryption type (none, required, maximum strength,
// when available), 111 negotiate multilink, OK 1, Cancel 2.
#include <cstdint>

#include "platform/ras/RasRecords.h"
#include "platform/ui/Dialog.h"

namespace plat::ras {

class EntryEditor : public plat::ui::Dialog {
 public:
  static constexpr std::uint32_t kTemplateId = 0x5241;
  static constexpr int kNumber = 100;
  static constexpr int kFirstOption = 101;
  static constexpr int kEncryption = 110;
  static constexpr int kMultilink = 111;

  EntryEditor(const char* name, RASENTRYA& entry, plat::ui::Window* parent);

 protected:
  bool OnInitDialog() override;
  void OnOK() override;

 private:
  RASENTRYA& entry_;
};

}  // namespace plat::ras
