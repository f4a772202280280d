/*
 * Ties the class identifiers of the media area to the functions that create their objects. One
 * constant object holds a registration for each class, so constructing it while the library loads
 * enters them and destroying it takes them out again. After that, CoCreateInstance can reach the
 * filters, the graph, the device enumerator and the editing and MIDI classes by identifier alone.
 */
#include "platform/media/SystemFilters.h"

#include "platform/com/ClassRegistry.h"
#include "platform/media/EditingServices.h"
#include "platform/media/MediaFileSource.h"
#include "platform/media/MediaInterfaces.h"
#include "platform/media/MidiFilters.h"
#include "platform/media/PhoneClipFilters.h"

namespace plat {
namespace {

// Members are constructed in the order they are declared and destroyed in reverse. The constant
// object below is made without arguments, so a new entry needs its initialiser here. Static
// objects of other source files have no fixed order relative to this one, so their constructors
// cannot count on these classes being registered yet.
struct SystemMediaClasses {
  ClassRegistration graph{CLSID_FilterGraph, CreateFilterGraph};
  ClassRegistration devices{CLSID_SystemDeviceEnum, CreateSystemDeviceEnum};
  ClassRegistration parser{CLSID_WavParser, CreateWaveParserFilter};
  ClassRegistration converter{CLSID_ACMWrapper, CreateAudioConverterFilter};
  ClassRegistration renderer{CLSID_AudioRender, CreateAudioRendererFilter};
  ClassRegistration video{CLSID_VideoRenderer, CreateVideoRendererFilter};
  ClassRegistration writer{CLSID_FileWriter, CreateFileWriterFilter};
  ClassRegistration clipReader{CLSID_ZRQ_Mp4FileReaderFilter, CreatePhoneClipReaderFilter};
  ClassRegistration videoDecoder{CLSID_ZRQ_Mp4VidDecFilter, CreatePhoneVideoDecoderFilter};
  ClassRegistration h264Decoder{CLSID_H264VideoDecoder, CreateH264DecoderFilter};
  ClassRegistration amrDecoder{CLSID_ZRQ_AmrNbAudDecFilter, CreateAmrDecoderFilter};
  ClassRegistration aacDecoder{CLSID_ZRQ_Mp4AACAudDecFilter, CreateAacDecoderFilter};
  ClassRegistration wavDest{CLSID_ZRQ_ZRQWavDest, CreateWavDestFilter};
  ClassRegistration videoEncoder{CLSID_ZRQ_Mp4VidEncFilter, CreatePhoneVideoEncoderFilter};
  ClassRegistration h263Encoder{CLSID_ZRQ_H263VidEncFilter, CreateH263EncoderFilter};
  ClassRegistration amrEncoder{CLSID_ZRQ_AmrAudEncFilter, CreateAmrEncoderFilter};
  ClassRegistration aacEncoder{CLSID_ZRQ_Mp4AACAudEncFilter, CreateAacEncoderFilter};
  ClassRegistration clipMux{CLSID_ZRQ_Mp4Mux, CreatePhoneClipMuxFilter};
  ClassRegistration clipWriter{CLSID_ZRQ_Mp4FileWriterFilter, CreatePhoneClipWriterFilter};
  ClassRegistration mediaSource{CLSID_MediaFileSource, CreateMediaFileSource};
  ClassRegistration timeline{CLSID_AMTimeline, CreateTimeline};
  ClassRegistration renderEngine{CLSID_RenderEngine, CreateRenderEngine};
  ClassRegistration mediaDet{CLSID_MediaDet, CreateMediaDet};
  ClassRegistration midiSource{CLSID_MidiFileSource, CreateMidiFileSource};
  ClassRegistration midiRenderer{CLSID_MidiRenderer, CreateMidiRenderer};
};

// Registered when the library is loaded, removed when it is unloaded.
const SystemMediaClasses kSystemMediaClasses;

}  // namespace
}  // namespace plat
