// The conversion catalogue's surroundings in the running extension: the
// application context's engines (made by InitDirectX through the factory
// below), its language texts and its message boxes.
#include "kvshx/media/engine/AppMediaEngines.h"

#include "kvshx/media/engine/MediaConvert.h"
#include "kvshx/media/engine/MediaConverter.h"
#include "kvshx/media/graph/DSSysDevEnum.h"
#include "kvshx/media/graph/DirectXProbe.h"
#include "kvshx/shell/AppDatas.h"
#include "kvshx/shell/DeviceCaps.h"
#include "kvshx/shell/ShellFiles.h"
#include "kvshx/shell/window/SmallDialogs.h"
#include "platform/text/CaseMapping.h"
#include "platform/text/Unicode.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/UiTypes.h"
#include "platform/ui/Window.h"
#include "platform/ui/WindowFromHandle.h"

namespace kvshx {

namespace {

// The catalogue's view of a phone's capability snapshot (a phone that is
// not detected offers nothing).
class PhoneSoundCapabilities final : public ISoundCapabilities {
 public:
  // The snapshot takes its key with a length in bytes, terminator included: a name of 10 UTF-16
  // units gives 2 x 11 = 22.
  explicit PhoneSoundCapabilities(const std::u16string& screenName)
      : caps_(screenName.c_str(), 2 * (screenName.size() + 1)) {}
  [[nodiscard]] bool HasAdpcmSoundFormat() const override { return caps_.HasAdpcmSoundFormat(); }
  // The two unnamed arguments play no part in the answer, so formats that differ only in them are
  // judged alike.
  [[nodiscard]] bool IsFormatSoundSupported(std::uint32_t encoderId, std::uint32_t, std::uint32_t sampleRate,
                                            std::uint32_t, std::uint16_t bitsPerSample,
                                            std::uint16_t channels) const override {
    return caps_.IsFormatSoundSupported(encoderId, sampleRate, bitsPerSample, channels);
  }

 private:
  CDeviceCaps caps_;
};

// What the capability snapshot asks of a sound or video file: the
// converter's decodability and the probe's media information.
bool AppMediaFileFacts(std::u16string_view shellPath, CMediaFileFacts& facts) {
  const CMediaConverter* converter = AppMediaConverter();
  if (converter == nullptr) return false;
  // The cache names its files as the shell does, with backslashes.
  const std::u16string path = plat::Utf8ToWide(ShellPath(shellPath).string());
  facts.decodable = converter->IsDecodable(path, 0);
  if (const CMediaProbe* probe = AppMediaProbe(); probe != nullptr) {
    CEncoderSettings info;
    probe->GetMediaInfo(info, path);
    // Kind 0 means that the probe found nothing to report, and kind 1 a file with video; other
    // kinds have information but no video.
    facts.hasInfo = info.kind != 0;
    facts.hasVideo = info.kind == 1;
    facts.audioCodec = info.audioCodec;
    facts.videoCodec = info.videoCodec;
    // The format bytes are copied into facts because info ends with this block.
    facts.audioData.assign(info.audioFormatBytes().begin(), info.audioFormatBytes().end());
    facts.videoData.assign(info.videoFormatBytes().begin(), info.videoFormatBytes().end());
  }
  return true;
}

// The framework's wait dialog (template 577) with its bar and Cancel.
class AppConversionWaitDialog final : public IConversionWaitDialog {
 public:
  // Without a parent the dialog gets an empty owner handle. Creation can fail without an
  // exception, so valid() must be asked before use, as makeWaitDialog below does.
  explicit AppConversionWaitDialog(plat::ui::Window* parent)
      : dialog_(parent != nullptr ? parent->GetSafeHwnd() : NSWindowHandle{}, IDD_NS_WAIT) {}
  [[nodiscard]] bool valid() const { return static_cast<bool>(dialog_.m_hDlg); }
  void SetProgress(int position) override { (void)dialog_.SetProgress(position); }
  [[nodiscard]] int GetProgress() const override { return dialog_.GetProgress(); }
  [[nodiscard]] bool IsCancelled() const override { return dialog_.m_bCancelled != 0; }

 private:
  // mutable lets the const overrides call members of the dialog that are not const.
  mutable CWaitDlg dialog_;
};

}  // namespace

// Hands out the engines as shared_ptr<void>, so the holder need not know their types; make_shared
// still remembers the right destructor. The enumerator must be made first, as the other two take
// it as a plain void pointer and cast it back to CDSSysDevEnum.
MediaEngineFactory MakeMediaEngineFactory() {
  MediaEngineFactory factory;
  factory.makeFilterEnumerator = [](nuvgprs::CLogClient* log) -> std::shared_ptr<void> {
    return std::make_shared<CDSSysDevEnum>(log);
  };
  factory.makeMediaProbe = [](void* enumerator, nuvgprs::CLogClient* log) -> std::shared_ptr<void> {
    return std::make_shared<CMediaProbe>(static_cast<CDSSysDevEnum*>(enumerator), log);
  };
  factory.makeMediaConverter = [](void* enumerator, nuvgprs::CLogClient* log) -> std::shared_ptr<void> {
    // From now on the capability snapshots judge sounds and videos (while
    // the context holds a converter).
    (void)SetMediaFileProbe(&AppMediaFileFacts);
    return std::make_shared<CMediaConverter>(static_cast<CDSSysDevEnum*>(enumerator), log);
  };
  factory.directXVersion = [] {
    std::uint32_t packed = 0;
    // A failed probe counts as version 0, whatever it may have left in packed.
    return plat::Succeeded(ProbeDirectXVersion(&packed)) ? packed : 0u;
  };
  return factory;
}

// The cast must name the very type that makeFilterEnumerator creates, as a void pointer carries no
// check; the two accessors below depend on their makers in the same way. The pointer is borrowed
// and keeps nothing alive, and it is null without an application context.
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

// Converts one sound file for a phone: measures the source, picks encoder settings from the
// target's extension and the wanted rate, bits and channels, then runs the conversion. Returns
// true only if the whole run succeeded. bits and channels are narrowed to 16 bits on the way, so
// they must be below 65536.
bool ConvertSoundForExport(plat::WindowHandle owner, std::u16string_view phone, const std::filesystem::path& source,
                           const std::filesystem::path& target, std::uint32_t rate, std::uint32_t bits,
                           std::uint32_t channels) {
  MediaConvertContext context = MediaConvertContext::FromApplication();
  CAppDatas* app = CAppDatas::PeekInstance();
  if (app == nullptr || context.converter == nullptr || context.filterEnumerator == nullptr) return false;
  const std::u16string from = plat::Utf8ToWide(source.string()), to = plat::Utf8ToWide(target.string());
  // The length comes from a probe of its own: the context's probe holds
  // the file the player shows, which an export must not close.
  std::int64_t duration = 0;
  {
    // The inner block destroys this probe before the conversion opens the same file. A source that
    // does not open ends the export, while an unknown length only becomes 0.
    CMediaProbe probe(context.filterEnumerator, app->GetLogClient());
    if (plat::Failed(probe.OpenFile(from.c_str()))) return false;
    if (plat::Failed(probe.GetDuration(&duration))) duration = 0;
  }
  // The context is moved from here on; the enumerator it held had to be used before this line.
  CMediaConvert convert(std::move(context));
  convert.deviceKey = std::u16string(phone);
  // The extension keeps its dot and is put in upper case for the lookup, so "tone.wav" gives
  // ".WAV".
  std::u16string extension = plat::Utf8ToWide(target.extension().string());
  extension = plat::WideUpper(extension);
  constexpr std::uint32_t kPcm = 8;  // the encoding-format bit of PCM
  if (!convert.Get_Encoder_Parameters(2, extension, kPcm, rate, 0, std::uint16_t(bits),
                                      std::uint16_t(channels)))
    return false;
  // A copy, so that the settings handed to Convert do not alias a member of the object doing the
  // work.
  const CEncoderSettings settings = convert.selectedSettings;
  const bool converted = convert.Convert(plat::ui::WindowFromUiHandle(owner), true, from.c_str(), to.c_str(),
                                         settings, 0, duration, duration) == 1;
  // The filters go before the delete below, since on Windows a file that is still open can usually
  // not be removed.
  convert.RemoveAllFilters();
  if (!converted) {
    std::error_code ignored;
    // Removes what a failed or cancelled run left at the target. The error_code form does not
    // throw, and a failed delete leaves the result false all the same.
    std::filesystem::remove(target, ignored);
  }
  return converted;
}

// Without an application context the result is empty, with null engines and no callbacks, so
// callers must test the pointers, as ConvertSoundForExport does.
MediaConvertContext MediaConvertContext::FromApplication() {
  MediaConvertContext context;
  CAppDatas* app = CAppDatas::PeekInstance();
  if (app == nullptr) return context;
  context.filterEnumerator = AppFilterEnumerator();
  context.probe = AppMediaProbe();
  context.converter = AppMediaConverter();
  context.rangeEditing = app->m_bDirectXUsable != 0;
  context.loadString = [](std::uint32_t id) {
    // Looks the application up on each call and does not capture app, so a context that outlives
    // it gets an empty text and no dangling pointer.
    CAppDatas* current = CAppDatas::PeekInstance();
    return current != nullptr ? current->LoadString(id) : std::u16string{};
  };
  context.makeCapabilities = [](std::u16string_view screenName) -> std::unique_ptr<ISoundCapabilities> {
    return std::make_unique<PhoneSoundCapabilities>(std::u16string(screenName));
  };
  context.makeWaitDialog = [](plat::ui::Window* parent) -> std::unique_ptr<IConversionWaitDialog> {
    auto dialog = std::make_unique<AppConversionWaitDialog>(parent);
    // A dialog that could not be created is reported as null, so the caller must be ready to have
    // none.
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
