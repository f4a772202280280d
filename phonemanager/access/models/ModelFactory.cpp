/*
 * Picks a model object by using the ModelClass value as an index into a table of creator
 * functions. Each entry is an instance of one template, so the table's order is the only link
 * between a number and a class, and it has to change together with the enumeration.
 */
#include "phonemanager/access/models/ModelFactory.h"

#include <array>
#include <cstddef>

#include "phonemanager/access/models/GSMModels.h"

namespace dravinsel {
namespace {

using Creator = std::unique_ptr<GSM_Generic> (*)(IPortChannel*);

template <class Model>
std::unique_ptr<GSM_Generic> Make(IPortChannel* transport) {
  // The unique_ptr to Model converts to one for GSM_Generic on return, which gives all creators
  // the one signature the table needs.
  return std::make_unique<Model>(transport);
}

// One creator per model class, in the order of ModelClass.
constexpr std::array<Creator, kModelClassCount> kCreators{
    &Make<GSM_Generic>,
    &Make<GSM_MARVO_M01>,
    &Make<GSM_MARVO_M02>,
    &Make<GSM_MARVO_M03>,
    &Make<GSM_MARVO_M04>,
    &Make<GSM_MARVO_M05>,
    &Make<GSM_MARVO_M06>,
    &Make<GSM_KALDRUN_K01>,
    &Make<GSM_KALDRUN_K02>,
    &Make<GSM_KALDRUN_K03>,
    &Make<GSM_KALDRUN_RB1>,
    &Make<GSM_KALDRUN_RB2>,
    &Make<CGSM_KALDRUNQX3>,
    &Make<GSM_KALDRUN_K04>,
    &Make<GSM_KALDRUN_RB3>,
    &Make<GSM_ERICSSONSH888>,
    &Make<GSM_ERICSSONT39>,
    &Make<GSM_ERICSSONT300>,
    &Make<GSM_ERICSSONP800>,
    &Make<GSM_ERICSSONT610>,
    &Make<GSM_ERICSSONGC7x>,
    &Make<GSM_ERICSSONGC8x>,
    &Make<GSM_ERICSSONZ1010>,
    &Make<GSM_NOKIA6100>,
    &Make<CGSM_NOKIA7600>,
    &Make<GSM_NOKIA8210>,
    &Make<GSM_NOKIA8310>,
    &Make<GSM_NOKIA7210>,
    &Make<GSM_NOKIA6230i>,
    &Make<GSM_ALCATEL500>,
    &Make<GSM_WaveCOM>,
    &Make<GSM_WavecomX50>,
    &Make<GSM_WavecomCDMA>,
    &Make<GSM_Zentax>,
    &Make<GSM_ZentaxMeldrixUMTS>,
    &Make<GSM_Novatel>,
    &Make<GSM_NovatelU530>,
    &Make<GSM_NovatelU630>,
    &Make<GSM_Motorola>,
    &Make<GSM_MOTOROLAV300>,
    &Make<GSM_MOTOROLAA835>,
    &Make<GSM_TRIUM>,
    &Make<GSM_M320>,
    &Make<GSM_PANASONICGD67>,
    &Make<GSM_FISIO825>,
    &Make<GSM_EASTCOM>,
    &Make<GSM_LEGEND>,
    &Make<GSM_Voxson>,
    &Make<GSM_TOSHIBATS21i>,
    &Make<GSM_SARP>,
    &Make<GSM_Mobicom>,
    &Make<GSM_Samsung>,
    &Make<GSM_SamsungE310>,
    &Make<GSM_SamsungZ107>,
    &Make<GSM_SamsungD500>,
    &Make<GSM_DBTel>,
    &Make<GSM_Capitel>,
    &Make<GSM_Capitel_PCMCIA>,
    &Make<GSM_LGU8150>,
    &Make<GSM_LG_F2400>,
    &Make<GSM_LPGPRS160C>,
    &Make<CGSM_MORLAKL1>,
    &Make<GSM_NOKIA12EDGE>,
};

}  // namespace

std::unique_ptr<GSM_Generic> CreateModelObject(ModelClass modelClass, IPortChannel* transport) {
  // A negative value turns into a very large unsigned index and so fails the range test like one
  // past the end.
  const auto index = static_cast<std::size_t>(modelClass);
  // The test covers the table's size, not its content: if ModelClass grows and no creator is
  // added, the array still compiles and its last entry is a null pointer.
  return index < kCreators.size() ? kCreators[index](transport) : Make<GSM_Generic>(transport);
}

}  // namespace dravinsel
