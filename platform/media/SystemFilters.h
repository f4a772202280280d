#pragma once
// The system's filters of the media area, made through the class registry
// (CoCreateInstance) with the identifiers of MediaInterfaces.h:
//
//   CLSID_WavParser    the file source for WAVE files (libavformat reads the
//                      container, libavcodec decodes the samples): one PCM
//                      output pin; IFileSourceFilter, IMediaSeeking.
//   CLSID_ACMWrapper   the audio compression wrapper (libswresample): PCM in,
//                      PCM out at the rate, width and channels its output
//                      pin's IAMStreamConfig::SetFormat chose (the input's
//                      format until then); 52-byte audio capabilities.
//   CLSID_AudioRender  the audio renderer: presents each buffer at its time
//                      on the graph clock to the wave output device
//                      (platform/sound/WaveOut.h), sends EC_COMPLETE when the
//                      last buffer's end time has come.
//   CLSID_VideoRenderer the video renderer: uncompressed RGB24 or RGB32
//                      pictures shown at their time on the graph clock on
//                      the owner window's surface (VideoSurface.h), the first
//                      one as a still while paused; IVideoWindow,
//                      IBasicVideo; EC_COMPLETE after the last picture.
//   CLSID_FileWriter   the file writer (IFileSinkFilter): writes what it
//                      receives as fast as it comes; PCM audio is written as
//                      a WAVE file (RIFF header, "fmt ", "data"), anything else
//                      as the bytes. The file appears at the end of the stream
//                      (written beside it and renamed); a graph stopped before
//                      leaves the previous file as it was.
//   CLSID_MediaFileSource  the source of the other sound and video files
//                      (MP3, AVI, MPEG, WMV, GIF…), decoding as it reads
//                      (MediaFileSource.h); tried after the sources above.
//   CLSID_MidiFileSource, CLSID_MidiRenderer  MIDI files played on the
//                      sound area's MIDI output (MidiFilters.h).
//   CLSID_FilterGraph  the graph manager (FilterGraph.h).
//   CLSID_SystemDeviceEnum  the system device enumerator (SystemDeviceEnum.h).
//
// Registration happens when the platform library is loaded.
#include "platform/com/Unknown.h"

namespace plat {

HRESULT CreateWaveParserFilter(const IID& iid, void** out);
HRESULT CreateAudioConverterFilter(const IID& iid, void** out);
HRESULT CreateAudioRendererFilter(const IID& iid, void** out);
HRESULT CreateVideoRendererFilter(const IID& iid, void** out);
HRESULT CreateFileWriterFilter(const IID& iid, void** out);
HRESULT CreateFilterGraph(const IID& iid, void** out);
HRESULT CreateSystemDeviceEnum(const IID& iid, void** out);

}  // namespace plat
