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
  ClassRegistration writer{CLSID_FileWriter, CreateFileWriterFilter};
};

// Made when the library is loaded; never destroyed, so that objects made
// by static destructors of other libraries can still be created.
const SystemMediaClasses* const kSystemMediaClasses = new SystemMediaClasses;

}  // namespace
}  // namespace plat
