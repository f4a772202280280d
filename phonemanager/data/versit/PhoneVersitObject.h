#pragma once
// CPhoneVersitObject: the versit object (VersitObject.h) that speaks the
// dialect of the maker's phones: ';' inside values is written "\;" and read
// back as ';'; numbers carry the phone's TEL kind codes (0 "TEL:", 1
// "TEL;WORK:", 2 "TEL;HOME:", 3 "TEL;FAX:", 4 "TEL;CELL:"), mapped to our
// number types through the profile's number-type map; and the extension
// properties for caller groups, ringtones, pictures, private notes, voice
// memos and the WV id are read and written. A contact read through it is
// marked as kept in the phone's vCard contact memory; the full name is
// built from N (the phone's FN is not used).
//
// A number whose type the map does not give a code for (or a code the
// phone does not have) is written as a plain "TEL:" number rather than left
// out: leaving it out would lose it from the phone at the next
// synchronisation.
//
// Failure modes: those of CVersitObject.
#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "phonemanager/data/versit/VersitObject.h"

namespace dravinsel {

// For each number type 0..6 the phone's TEL kind code, -1 for none.
using NumberTypeMap = std::array<int, 7>;

// Extension property kinds.
namespace versitprop {
inline constexpr int kCallerGroup = 13;
inline constexpr int kPicture = 14;
inline constexpr int kVoiceMemo = 15;
inline constexpr int kPrivateNote = 16;
inline constexpr int kRingtone = 17;
inline constexpr int kWvId = 18;
inline constexpr int kRingtoneReference = 19;
inline constexpr int kPictureReference = 20;
}  // namespace versitprop

class CPhoneVersitObject : public CVersitObject {
 public:
  // TEL kind codes.
  static constexpr int kTelPlain = 0;
  static constexpr int kTelWork = 1;
  static constexpr int kTelHome = 2;
  static constexpr int kTelFax = 3;
  static constexpr int kTelCell = 4;

  // The map is copied.
  CPhoneVersitObject(const NumberTypeMap& map, std::string_view input);

  int Parse() override;

  // The number after the prefix of its type's code ("TEL;CELL:+33612...");
  // "TEL:" when the map has no code for the type; "" for an empty number.
  [[nodiscard]] std::string BuildTelLine(const CContactNumber& entry) const override;
  // "X-MARVO-CG;X-MARVO-OLM-ID=<id>" unless the text is such a line already.
  [[nodiscard]] std::string BuildGroupLine(std::string_view groupId) const override;
  // "X-MARVO-RINGTONE;X-MARVO-OLM-LIST=<list>;X-MARVO-OLM-ID=<id>" unless
  // the text is such a line already.
  [[nodiscard]] std::string BuildRingtoneLine(std::string_view ringtoneId, std::string_view list) const override;
  // The stored picture line, unchanged.
  [[nodiscard]] std::string BuildPictureLine(std::string_view line) const override;

  // The number type that a TEL kind code reads as: the first type the map
  // gives that code, else the code's default type.
  [[nodiscard]] int TypeForCode(int code) const;

 protected:
  void DispatchProperty() override;
  void RecogniseProperty() override;
  void OnFullName() override;
  void OnName() override;
  void OnTel() override;
  virtual void OnRingtone();
  virtual void OnCallerGroup();
  virtual void OnPrivateNote();

 private:
  // The X-MARVO-OLM-ID parameter of the name part; nullopt when absent.
  [[nodiscard]] std::optional<std::string> OlmId() const;

  NumberTypeMap map_;
  std::string wholeLine_;
};

}  // namespace dravinsel
