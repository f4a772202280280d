#include "platform/media/SystemFilters.h"

#include "platform/com/ClassRegistry.h"
#include "platform/media/MediaInterfaces.h"

namespace plat {
namespace {

struct SystemMediaClasses {
  ClassRegistration graph{CLSID_FilterGraph, CreateFilterGraph};
  ClassRegistration devices{CLSID_SystemDeviceEnum, CreateSystemDeviceEnum};
  ClassRegistration parser{CLSID_WavParser, CreateWaveParserFilter};
  ClassRegistration converter{CLSID_ACMWrapper, CreateAudioConverterFilter};
  ClassRegistration renderer{CLSID_AudioRender, CreateAudioRendererFilter};
  ClassRegistration video{CLSID_VideoRenderer, CreateVideoRendererFilter};
  ClassRegistration writer{CLSID_FileWriter, CreateFileWriterFilter};
};

// Registered when the library is loaded, removed when it is unloaded.
const SystemMediaClasses kSystemMediaClasses;

}  // namespace
}  // namespace plat
