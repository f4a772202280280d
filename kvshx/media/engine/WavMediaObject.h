#pragma once
// CZRQ_WAVManager: the media object of WAV files. Ordinary PCM files play
// and are written with the system's filters (source, audio compression
// wrapper, WAV destination, file writer). The phone's own ADPCM format (tag
// 0x0101, codec 27) has no filter: whole files go between it and PCM through
// the phone sound codec and temporary PCM files ("ZRQ" + a unique name in
// the user's private temporary folder):
//
//   playing a phone file: decoded to a temporary PCM file, which is played;
//   converting from one: decoded to a temporary PCM file, which is read;
//   converting to one: the graph writes a temporary PCM file; when it
//     reports its end on the converter's notification window (taken over
//     for the conversion) the object encodes that file into the target and
//     posts WM_APP + 2 with the event code to the window it gives back.
//
// Nothing already stored is lost: ConvertADPCMMarvoPCM writes beside its
// target and renames over it only once the whole file is written (a failed
// conversion leaves the target as it was), and refuses a target that is its
// source. A final encoding that fails is reported to the converter as an
// error abort (WM_APP + 2 with wParam 3), never as a completed conversion.
//
// Everything runs on the thread that owns the notification window.
#include <filesystem>
#include <string>

#include "kvshx/media/engine/GenericMediaObject.h"
#include "platform/messages/Messages.h"

namespace kvshx {

// The converter's end notice (wParam: the graph event code that ended it).
inline constexpr plat::MessageId kConversionEndMessage = plat::WM_APP + 2;
// The graph's notification message of the converter's window.
inline constexpr plat::MessageId kGraphNotifyMessage = plat::WM_APP + 1;

class CZRQ_WAVManager : public CZRQ_GenericManager {
 public:
  CZRQ_WAVManager(const IFilterSnapshot* filters, nuvgprs::CLogClient* trace);
  ~CZRQ_WAVManager() override;

  // Direction 0: a PCM WAV file into the phone's format; 1: back into PCM WAV.
  bool ConvertADPCMMarvoPCM(const char16_t* source, const char16_t* target, int direction);

  HRESULT RenderFile(const char16_t* path) override;
  HRESULT RenderFileADPCMMarvo(const char16_t* path);
  bool PrepareSourceFileForEncoding(const char16_t* source, char16_t* buffer, std::size_t capacity) override;
  HRESULT PrepareConversion(const char16_t* source, const char16_t* target, std::uint32_t videoFormat,
                            std::uint32_t audioFormat, std::int64_t start, std::int64_t stop) override;
  HRESULT BuildEncodingGraph(const char16_t* source, const char16_t* target, std::uint32_t videoFormat,
                             std::uint32_t audioFormat) override;
  HRESULT SetEncodingParameters(CEncoderSettings settings) override;
  HRESULT SetEventWindow(plat::WindowHandle window) override;
  // The source's sound goes into the wrapper, through a decoder when it is
  // not PCM: the writer behind takes any type, so rendering the source on
  // its own would hand a clip's undecoded sound to it.
  HRESULT RenderSourceForEncoding(plat::IBaseFilter* source) override;

  // The end of a conversion to the phone's format (see the header).
  void OnConversionEvent(std::int32_t code, std::intptr_t param1, std::intptr_t param2);

  [[nodiscard]] bool phoneFormatPending() const { return phoneFormatPending_; }
  // The temporary PCM file of the object (empty: none).
  [[nodiscard]] const std::filesystem::path& tempFile() const { return tempFile_; }
  [[nodiscard]] plat::IBaseFilter* converterFilter() const { return converterFilter_.Get(); }

 private:
  plat::LResult EventSubclassProc(plat::WindowHandle window, plat::MessageId message, plat::WParam wParam,
                                  plat::LParam lParam);
  void RestoreEventWindow();
  // Deletes the temporary file when there is one (a failure traced for
  // `method`) and forgets its name unless `keepName`.
  void DeleteTempFile(const char* method, bool keepName = false);
  // A new temporary file name, kept as tempFile; false when none could be made.
  bool MakeTempFile();

  bool phoneFormatPending_ = false;
  std::u16string finalTarget_;
  plat::ComPtr<plat::IBaseFilter> converterFilter_;
  plat::WindowProc savedWindowProc_;
  plat::LParam savedWindowData_ = 0;
  plat::WindowHandle eventWindow_{};
  std::filesystem::path tempFile_;
};

// Whether two paths name the same file (the same file when both exist,
// else the same path once made absolute and normal).
[[nodiscard]] bool IsSameMediaFile(const std::filesystem::path& a, const std::filesystem::path& b);
[[nodiscard]] std::filesystem::path MediaPathOf(const char16_t* path);

}  // namespace kvshx
