#pragma once
// CZRQ_3GPManager: the media object of the 3GP family (3GP, 3GPP, MP4, M4A)
// and, around their own managers, of the AAC and AMR families. It builds
// its graphs from the phone maker's filters named in the family's tables
// rather than letting the graph pick:
//
//   decoding: the family's file reader, then per output stream the
//     decoder of the stream's subtype (its outputs rendered by the graph);
//     a subtype the table does not list is rendered by the graph itself. A
//     stream that cannot be rendered makes the result a partial-render
//     status when a later stream was rendered (VFW_S_AUDIO_NOT_RENDERED,
//     VFW_S_VIDEO_NOT_RENDERED), a failure when it was the last one.
//   encoding: the family's writer (given the target), multiplexer and one
//     encoder per format, connected when the generic preparation renders
//     the source into them; the AAC encoder is set through IMpeg4AudEnc.
//
// Filters that are not installed make the step that adds them fail with the
// class registry's REGDB_E_CLASSNOTREG.
#include "kvshx/media/engine/GenericMediaObject.h"

namespace kvshx {

class CZRQ_3GPManager : public CZRQ_GenericManager {
 public:
  // `familyManager`: a new manager of the family's class (it reads the
  // family's switches again).
  CZRQ_3GPManager(std::unique_ptr<CMediaTypeManager> familyManager, nuvgprs::CLogClient* trace);
  ~CZRQ_3GPManager() override;

  HRESULT RenderFile(const char16_t* path) override;
  virtual HRESULT BuildDecodingGraph(const char16_t* path);
  HRESULT BuildEncodingGraph(const char16_t* source, const char16_t* target, std::uint32_t videoFormat,
                             std::uint32_t audioFormat) override;
  HRESULT SetEncodingParameters(CEncoderSettings settings) override;

  [[nodiscard]] plat::IBaseFilter* audioEncoder() const { return audioEncoder_.Get(); }
  [[nodiscard]] std::uint32_t audioEncoderFormat() const { return audioEncoderFormat_; }

 protected:
  // Each of the source's streams into the encoder of its kind (through the
  // family's decoder when the stream is compressed), then on to the
  // multiplexer; a stream the target has no encoder for is left out. The
  // multiplexer takes compressed streams as they are, so rendering the
  // source straight into the graph would copy the source's streams.
  HRESULT RenderSourceForEncoding(plat::IBaseFilter* source) override;

 private:
  plat::ComPtr<plat::IBaseFilter> audioEncoder_;
  plat::ComPtr<plat::IBaseFilter> videoEncoder_;
  std::uint32_t audioEncoderFormat_ = 0;
};

// A new manager of the clip families for a type id (4, 20, 19, 18: 3GP,
// 3GPP, MP4, M4A; 3 AAC; 2, 15: AMR, AWB), or null for another type.
[[nodiscard]] std::unique_ptr<CMediaTypeManager> MakeClipFamilyManager(std::int32_t type,
                                                                       const IFilterSnapshot* filters);

}  // namespace kvshx
