// The conversion catalogue's surroundings in the running extension: the
// application context's engines (made by InitDirectX through the factory
// below), its language texts and its message boxes.
#include "kvshx/media/engine/AppMediaEngines.h"

#include "kvshx/media/engine/MediaConvert.h"
#include "kvshx/media/engine/MediaConverter.h"
#include "kvshx/media/graph/DSSysDevEnum.h"
#include "kvshx/media/graph/DirectXProbe.h"
#include "kvshx/shell/AppDatas.h"
#include "kvshx/shell/window/SmallDialogs.h"
#include "platform/text/Unicode.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/UiTypes.h"
#include "platform/ui/Window.h"

namespace kvshx {

namespace {

// What a phone that is not among the detected ones offers: nothing.
class UndetectedPhoneSound final : public ISoundCapabilities {
 public:
  [[nodiscard]] bool HasAdpcmSoundFormat() const override { return false; }
  [[nodiscard]] bool IsFormatSoundSupported(std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t,
                                            std::uint16_t, std::uint16_t) const override {
    return false;
  }
};

// The framework's wait dialog (template 577) with its bar and Cancel.
class AppConversionWaitDialog final : public IConversionWaitDialog {
 public:
  explicit AppConversionWaitDialog(plat::ui::Window* parent)
      : dialog_(parent != nullptr ? parent->GetSafeHwnd() : NSWindowHandle{}, IDD_NS_WAIT) {}
  [[nodiscard]] bool valid() const { return static_cast<bool>(dialog_.m_hDlg); }
  void SetProgress(int position) override { (void)dialog_.SetProgress(position); }
  [[nodiscard]] int GetProgress() const override { return dialog_.GetProgress(); }
  [[nodiscard]] bool IsCancelled() const override { return dialog_.m_bCancelled != 0; }

 private:
  mutable CWaitDlg dialog_;
};

}  // namespace

MediaEngineFactory MakeMediaEngineFactory() {
  MediaEngineFactory factory;
  factory.makeFilterEnumerator = [](nuvgprs::CLogClient* log) -> std::shared_ptr<void> {
    return std::make_shared<CDSSysDevEnum>(log);
  };
  factory.makeMediaProbe = [](void* enumerator, nuvgprs::CLogClient* log) -> std::shared_ptr<void> {
    return std::make_shared<CMediaProbe>(static_cast<CDSSysDevEnum*>(enumerator), log);
  };
  factory.makeMediaConverter = [](void* enumerator, nuvgprs::CLogClient* log) -> std::shared_ptr<void> {
    return std::make_shared<CMediaConverter>(static_cast<CDSSysDevEnum*>(enumerator), log);
  };
  factory.directXVersion = [] {
    std::uint32_t packed = 0;
    return plat::Succeeded(ProbeDirectXVersion(&packed)) ? packed : 0u;
  };
  return factory;
}

CDSSysDevEnum* AppFilterEnumerator() {
  CAppDatas* app = CAppDatas::PeekInstance();
  return app != nullptr ? static_cast<CDSSysDevEnum*>(app->GetFilterEnumerator()) : nullptr;
}

CMediaProbe* AppMediaProbe() {
  CAppDatas* app = CAppDatas::PeekInstance();
  return app != nullptr ? static_cast<CMediaProbe*>(app->GetMediaProbe()) : nullptr;
}

CMediaConverter* AppMediaConverter() {
  CAppDatas* app = CAppDatas::PeekInstance();
  return app != nullptr ? static_cast<CMediaConverter*>(app->GetMediaConverter()) : nullptr;
}

MediaConvertContext MediaConvertContext::FromApplication() {
  MediaConvertContext context;
  CAppDatas* app = CAppDatas::PeekInstance();
  if (app == nullptr) return context;
  context.filterEnumerator = AppFilterEnumerator();
  context.probe = AppMediaProbe();
  context.converter = AppMediaConverter();
  context.rangeEditing = app->m_bDirectXUsable != 0;
  context.loadString = [](std::uint32_t id) {
    CAppDatas* current = CAppDatas::PeekInstance();
    return current != nullptr ? current->LoadString(id) : std::u16string{};
  };
  // Until the phones' capability snapshots exist in the extension, every
  // phone is one that is not detected: its lists are empty.
  context.makeCapabilities = [](std::u16string_view) -> std::unique_ptr<ISoundCapabilities> {
    return std::make_unique<UndetectedPhoneSound>();
  };
  context.makeWaitDialog = [](plat::ui::Window* parent) -> std::unique_ptr<IConversionWaitDialog> {
    auto dialog = std::make_unique<AppConversionWaitDialog>(parent);
    if (!dialog->valid()) return nullptr;
    return dialog;
  };
  context.showMessage = [](plat::ui::Window* parent, std::u16string_view text) {
    (void)plat::ui::MessageBox(parent, plat::WideToUtf8(text), kMessageBoxCaption,
                               plat::ui::MB_OK | plat::ui::MB_TOPMOST);
  };
  return context;
}

}  // namespace kvshx
