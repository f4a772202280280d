#pragma once
// The parameter dialogs of the import wizard's "Avancé...": the name a
// picture gets on the phone (template 588, "Paramètre Image") and, for a
// sound or a video, its name with the target format, audio encoder,
// attributes and video encoder (template 582, "Paramètres Audio et Vidéo").
//
// Both refuse a name holding < > | \ / : ; * ? or a double quote with
// message 9928 and stay open; what follows the name's last dot is dropped
// (the item keeps its own extension). OK is enabled only while the name is
// not empty. The encoding dialog lends its four combo boxes to the
// conversion catalogue and refuses, with message 9805, to close without a
// format and, for a sound, an encoder and attributes, for a video a video
// encoder. Each gives 1 on OK, 0 on Cancel.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "kvshx/shell/window/NSWindow.h"
#include "platform/image/Bitmap.h"

namespace kvshx {

class CMediaConvert;
struct CNSBrush;

inline constexpr int IDC_PARAM_NAME = 1105;
inline constexpr std::uint32_t kTextBadFileName = 9928, kTextBadEncoding = 9805;

// The dialogs' painting: the band and texture fill the client area, the header over the band.
class CImportParamDlgBase : public CNSWindow {
 public:
  void SetImages(const plat::Bitmap* band, const plat::Bitmap* texture, const plat::Bitmap* header) {
    m_pBand = band;
    m_pTexture = texture;
    m_pHeader = header;
  }
  void SetName(std::u16string_view name, std::int32_t maxLength);
  [[nodiscard]] const std::u16string& Name() const { return m_szName; }

 protected:
  void PaintImages(NSWindowHandle hDlg);
  void InitName(NSWindowHandle hDlg);
  // The edited name cut at its last dot, or nothing (9928 shown, focus on the edit) when it is refused.
  bool TakeName(NSWindowHandle hDlg);
  void ShowError(std::uint32_t textId);

  std::u16string m_szName;
  std::int32_t m_nMaxLength = 100;
  const plat::Bitmap* m_pBand = nullptr;
  const plat::Bitmap* m_pTexture = nullptr;
  const plat::Bitmap* m_pHeader = nullptr;
};

class CImportNameDlg final : public CImportParamDlgBase {
 public:
  plat::LResult WindowProc(NSWindowHandle hWnd, plat::MessageId message, plat::WParam wParam,
                           plat::LParam lParam) override;
};

class CImportEncodingDlg final : public CImportParamDlgBase {
 public:
  explicit CImportEncodingDlg(CMediaConvert& convert, std::int32_t category);
  ~CImportEncodingDlg() override;
  plat::LResult WindowProc(NSWindowHandle hWnd, plat::MessageId message, plat::WParam wParam,
                           plat::LParam lParam) override;

 private:
  void OnInitDialog(NSWindowHandle hDlg);
  void OnFormatChanged();
  bool Acceptable() const;

  CMediaConvert& m_Convert;
  std::int32_t m_nCategory;
  std::unique_ptr<CNSBrush> m_pWhite;
};

// The user's default audio encoding after a choice of the encoding dialog:
// the encoder, and for PCM (codec 26) or the phone's ADPCM (27) with an
// audio format block its rate, bits and channels; written to the registry.
void RememberAudioChoice(std::uint32_t audioFormatId, const class CEncoderSettings& settings);

}  // namespace kvshx
