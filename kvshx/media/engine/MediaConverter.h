#pragma once
// CMediaConverter: the media engine in encoding mode, running one sound or
// video conversion at a time from a source file into a target of the
// settings' type, whole or for a range of the source.
//
// The conversion runs on the graph's threads; its end reaches the
// converter's hidden window ("EventHandlerWindowClass", a window of the
// platform's messages area on the thread that made the converter) as
// WM_APP + 1 (the graph's events, drained there) or WM_APP + 2 (the WAV
// object's end notice after its own last step). The caller's protocol:
//
//   PrepareConversion; SetEncodingParameters when the target has an audio
//   block; StartConversion; dispatch that thread's messages while
//   running(); StopConversion, whose result says whether the target was
//   written (1) or not (0).
//
// Nothing stored is lost: a conversion whose source is its target is
// refused before anything happens, an existing target that cannot be
// replaced fails the preparation, and the target is replaced only when the
// whole new file is there (the writers write beside it and rename). An end
// by abort (the user's or an error, a failed final encoding included) makes
// StopConversion answer 0.
#include "kvshx/media/engine/MediaEngine.h"
#include "platform/messages/Messages.h"

namespace kvshx {

inline constexpr char kConverterWindowClass[] = "EventHandlerWindowClass";

class CMediaConverter : public CMediaEngine {
 public:
  CMediaConverter(const IFilterSnapshot* filters, nuvgprs::CLogClient* trace);
  ~CMediaConverter() override;

  void CreateEventWindow();
  bool PrepareConversion(const char16_t* source, const char16_t* target, CEncoderSettings settings,
                         std::int64_t start, std::int64_t stop);
  bool SetEncodingParameters(CEncoderSettings settings);
  bool StartConversion();
  // 0 without a conversion object or after a conversion that ended in an
  // abort; 1 otherwise (stopping a running conversion first).
  int StopConversion();
  // Stops a running conversion as failed (the user's Cancel, a conversion
  // that no longer advances): the target is not written, and
  // StopConversion answers 0 from then on.
  void AbortConversion();
  // The conversion graph's position (media time); false without one.
  bool GetConversionPosition(std::int64_t* position);
  // The graph helper's event callback: codes 1, 2 and 3 end the conversion.
  static void OnGraphEvent(std::int32_t code, std::intptr_t converter, std::intptr_t param1, std::intptr_t param2);

  [[nodiscard]] bool running() const { return running_; }
  [[nodiscard]] plat::WindowHandle eventWindow() const { return eventWindow_; }
  [[nodiscard]] CMediaObject* sourceObject() const { return sourceObject_.get(); }

 private:
  static plat::LResult EventWindowProc(plat::WindowHandle window, plat::MessageId message, plat::WParam wParam,
                                       plat::LParam lParam);
  void OnConversionEnd(std::int32_t code);
  void DestroyEventWindow();

  std::unique_ptr<CMediaObject> sourceObject_;
  plat::WindowHandle eventWindow_{};
  bool running_ = false;
  bool classRegistered_ = false;
  bool failed_ = false;
};

}  // namespace kvshx
