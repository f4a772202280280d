/*
 * Puts the phone models together by inheritance alone: a class names the parts that differ from
 * the generic ones, and those parts bring further virtual bases behind them, which is why the
 * initializer lists in GSMModels.cpp are longer than the base lists here. A call made through
 * GSM_Generic reaches the part that overrides the operation, or the generic part if none does. All
 * parts of one object work on the same channel subobject, so a time-out set through one of them
 * holds for the others. Adding a model takes a class here, its constructor in GSMModels.cpp, and
 * entries at matching positions in ModelClass and the creator table of ModelFactory.cpp.
 */
#pragma once
// The model objects GSM_<model>: one class per supported phone family, each
// combining over one AT channel and one device-information part the
// family's information, short-message and phone-book model classes with
// GSM_Generic, which brings the generic parts the family does not replace.
// Callers hold them as GSM_Generic (ModelFactory.h builds them) and never
// test the model: every difference is an overriding operation of a part.
//
//   GSM_MARVO_M01 phone(&serialChannel);
//   // traces GSMInfo_Generic, GSMSMS_Generic, GSMInfo_MARVO_M01, GSMSMS_MARVO_M01,
//   //        GSMPhoneBook_Generic, GSMPhoneBook_MARVO_M01, GSM_Generic, GSM_MARVO_M01
//
// Every base is virtual (one channel, one information part); the order of
// each base list fixes the order of the constructors' trace lines, so it is
// part of the contract. The most derived class alone builds the shared
// bases, each on the transport. The classes add no members; four replace
// the channel's SetTimeout with the fixed read time-outs of their phones
// (ModelTimeouts.h).
//
// Failure modes: those of GSM_Generic (construction sends nothing and
// cannot fail but for lack of memory).
#include <cstdint>

#include "phonemanager/access/info/InfoModels.h"
#include "phonemanager/access/models/GSMGeneric.h"
#include "phonemanager/access/phonebook/PhoneBookModels.h"
#include "phonemanager/access/sms/SmsModels.h"

namespace dravinsel {

// Each class declares its constructor only (and four the channel time-out).
#define NUV_MODEL_CONSTRUCTOR(Name) \
 public:                            \
  explicit Name(IPortChannel* transport);

class GSM_MARVO_M01 : public virtual GSMSMS_MARVO_M01,
                      public virtual GSMPhoneBook_MARVO_M01,
                      public virtual GSM_Generic {
  // The macro opens the public section and brings its own semicolon, so none follows it, and
  // whatever is declared after it in a class is public too. The constructor is explicit, which
  // keeps a bare transport pointer from turning into a model object by conversion.
  NUV_MODEL_CONSTRUCTOR(GSM_MARVO_M01)
};

// The information part is not named here although the phone has one: GSMInfo_MARVO_M02 arrives as
// a virtual base of the named parts and shows up only in the constructor's list.
class GSM_MARVO_M02 : public virtual GSMSMS_MARVO_M02,
                      public virtual GSMPhoneBook_MARVO_M02,
                      public virtual GSM_Generic {
  NUV_MODEL_CONSTRUCTOR(GSM_MARVO_M02)
};

// Differs from GSM_MARVO_M01 in the phone book alone. Information and short messages are the M01
// parts, so a change to those changes both models.
class GSM_MARVO_M03 : public virtual GSMSMS_MARVO_M01,
                      public virtual GSMPhoneBook_MARVO_M03,
                      public virtual GSM_Generic {
  NUV_MODEL_CONSTRUCTOR(GSM_MARVO_M03)
};

// Naming the information part first moves it to the front: it is built and traced before
// GSMSMS_Generic, while in GSM_MARVO_M01 it comes after.
class GSM_MARVO_M04 : public virtual GSMInfo_MARVO_M04,
                      public virtual GSMSMS_MARVO_M04,
                      public virtual GSMPhoneBook_MARVO_M04,
                      public virtual GSM_Generic {
  NUV_MODEL_CONSTRUCTOR(GSM_MARVO_M04)
};

// Takes short messages and phone book from the M04 family and replaces the information part only.
// GSMInfo_MARVO_M04 stays a base of the object and is built just before GSMInfo_MARVO_M05.
class GSM_MARVO_M05 : public virtual GSMInfo_MARVO_M05,
                      public virtual GSMSMS_MARVO_M04,
                      public virtual GSMPhoneBook_MARVO_M04,
                      public virtual GSM_Generic {
  NUV_MODEL_CONSTRUCTOR(GSM_MARVO_M05)
};

class GSM_MARVO_M06 : public virtual GSMSMS_MARVO_M06,
                      public virtual GSMPhoneBook_MARVO_M06,
                      public virtual GSM_Generic {
  NUV_MODEL_CONSTRUCTOR(GSM_MARVO_M06)
};

// No short-message part is named, so GSMSMS_Generic from GSM_Generic serves the messages and is
// built after the phone book. GSM_KALDRUN_K02 is the same combination with GSMSMS_KALDRUN added.
class GSM_KALDRUN_K01 : public virtual GSMPhoneBook_Kaldrun, public virtual GSM_Generic {
  NUV_MODEL_CONSTRUCTOR(GSM_KALDRUN_K01)
};

class GSM_KALDRUN_K02 : public virtual GSMSMS_KALDRUN, public virtual GSMPhoneBook_Kaldrun, public virtual GSM_Generic {
  NUV_MODEL_CONSTRUCTOR(GSM_KALDRUN_K02)
};

class GSM_KALDRUN_K03 : public virtual GSMSMS_KALDRUN_K03,
                        public virtual GSMPhoneBook_Kaldrun,
                        public virtual GSM_Generic {
  NUV_MODEL_CONSTRUCTOR(GSM_KALDRUN_K03)
};

class GSM_KALDRUN_RB1 : public virtual GSMSMS_KALDRUNRB1,
                        public virtual GSMPhoneBook_KaldrunRB1,
                        public virtual GSM_Generic {
  NUV_MODEL_CONSTRUCTOR(GSM_KALDRUN_RB1)
};

class GSM_KALDRUN_RB2 : public virtual CGSMSMS_KaldrunRB2,
                        public virtual GSMPhoneBook_KaldrunRB2,
                        public virtual GSM_Generic {
  NUV_MODEL_CONSTRUCTOR(GSM_KALDRUN_RB2)
};

// GSM_Generic stands first here, so the generic message and phone-book parts are built before the
// information part. Moving it to the end, as in the classes above, would change the trace order.
class CGSM_KALDRUNQX3 : public virtual GSM_Generic, public virtual CGSMInfo_KALDRUNQX3 {
  NUV_MODEL_CONSTRUCTOR(CGSM_KALDRUNQX3)
};

// GSMPhoneBook_Kaldrun is still a base of this object and is built before
// GSMPhoneBook_Kaldrun_K04, so changes to the common Kaldrun phone book can reach this model too.
class GSM_KALDRUN_K04 : public virtual GSMSMS_KALDRUN,
                        public virtual GSMPhoneBook_Kaldrun_K04,
                        public virtual GSM_Generic {
  NUV_MODEL_CONSTRUCTOR(GSM_KALDRUN_K04)
};

class GSM_KALDRUN_RB3 : public virtual CGSMSMS_KaldrunRB3,
                        public virtual GSMPhoneBook_KaldrunRB3,
                        public virtual GSM_Generic {
  NUV_MODEL_CONSTRUCTOR(GSM_KALDRUN_RB3)
};

// The information part is GSMInfo_EricssonT18, whose name does not match the class; a search for
// SH888 alone misses it.
class GSM_ERICSSONSH888 : public virtual GSMSMS_ERICSSONSH888,
                          public virtual GSMPhoneBook_ERICSSONSH888,
                          public virtual GSM_Generic {
  NUV_MODEL_CONSTRUCTOR(GSM_ERICSSONSH888)
};

// Pattern of the Ericsson classes from here to GSM_ERICSSONGC8x: the phone-book part brings the
// matching information part, and short messages stay generic.
class GSM_ERICSSONT39 : public virtual GSMPhoneBook_ERICSSONT39, public virtual GSM_Generic {
  NUV_MODEL_CONSTRUCTOR(GSM_ERICSSONT39)
};

class GSM_ERICSSONT300 : public virtual GSMPhoneBook_ERICSSONT300, public virtual GSM_Generic {
  NUV_MODEL_CONSTRUCTOR(GSM_ERICSSONT300)
};

class GSM_ERICSSONP800 : public virtual GSMPhoneBook_ERICSSONP800, public virtual GSM_Generic {
  NUV_MODEL_CONSTRUCTOR(GSM_ERICSSONP800)
};

class GSM_ERICSSONT610 : public virtual GSMPhoneBook_ERICSSONT610, public virtual GSM_Generic {
  NUV_MODEL_CONSTRUCTOR(GSM_ERICSSONT610)
};

class GSM_ERICSSONGC7x : public virtual GSMPhoneBook_ERICSSONGC7x, public virtual GSM_Generic {
  NUV_MODEL_CONSTRUCTOR(GSM_ERICSSONGC7x)
};

class GSM_ERICSSONGC8x : public virtual GSMPhoneBook_ERICSSONGC8x, public virtual GSM_Generic {
  NUV_MODEL_CONSTRUCTOR(GSM_ERICSSONGC8x)
};

// The phone book is named before the short messages, so GSMPhoneBook_Generic is built ahead of
// GSMSMS_Generic. Swapping the two lines to match other classes would change the trace.
class GSM_ERICSSONZ1010 : public virtual GSMPhoneBook_ERICSSONZ1010,
                          public virtual GSMSMS_ERICSSONZ1010,
                          public virtual GSM_Generic {
  NUV_MODEL_CONSTRUCTOR(GSM_ERICSSONZ1010)
};

class GSM_NOKIA6100 : public virtual GSMPhoneBook_NOKIA6100, public virtual GSM_Generic {
  NUV_MODEL_CONSTRUCTOR(GSM_NOKIA6100)
};

// The information part CGSMInfo_NOKIA7600 comes in through the short-message part. SetTimeout
// replaces the channel's version for the whole object, so the parts that set a time-out through
// the virtual call get the mapped value as well.
class CGSM_NOKIA7600 : public virtual GSM_Generic, public virtual CGSMSMS_NOKIA7600 {
  NUV_MODEL_CONSTRUCTOR(CGSM_NOKIA7600)
  std::uint32_t SetTimeout(std::uint32_t ms) override;
};

// Uses the information part of the 8310, GSMInfo_NOKIA8310, together with its own phone book;
// messages are generic.
class GSM_NOKIA8210 : public virtual GSMPhoneBook_NOKIA8210, public virtual GSM_Generic {
  NUV_MODEL_CONSTRUCTOR(GSM_NOKIA8210)
};

// The combination of GSM_NOKIA8210 plus a short-message part. The phone book it shares carries the
// 8210 name, so edits there act on both.
class GSM_NOKIA8310 : public virtual GSMSMS_NOKIA8310,
                      public virtual GSMPhoneBook_NOKIA8210,
                      public virtual GSM_Generic {
  NUV_MODEL_CONSTRUCTOR(GSM_NOKIA8310)
};

class GSM_NOKIA7210 : public virtual GSM_Generic, public virtual GSMInfo_NOKIA7210 {
  NUV_MODEL_CONSTRUCTOR(GSM_NOKIA7210)
};

// Holds two information parts, GSMInfo_NOKIA6230i and GSMInfo_NOKIA8310, in one object. If both
// override an operation and neither derives from the other, C++ demands an overrider in this class
// before it compiles; keep that in mind when adding one to either part.
class GSM_NOKIA6230i : public virtual CGSMSMS_NOKIA6230i,
                       public virtual GSMPhoneBook_NOKIA8210,
                       public virtual GSM_Generic {
  NUV_MODEL_CONSTRUCTOR(GSM_NOKIA6230i)
  std::uint32_t SetTimeout(std::uint32_t ms) override;
};

class GSM_ALCATEL500 : public virtual GSMPhoneBook_ALCATEL500, public virtual GSM_Generic {
  NUV_MODEL_CONSTRUCTOR(GSM_ALCATEL500)
};

class GSM_WaveCOM : public virtual GSMPhoneBook_WaveCOM, public virtual GSM_Generic {
  NUV_MODEL_CONSTRUCTOR(GSM_WaveCOM)
};

// The information part has to be named directly, because message and phone-book parts are generic
// and would not bring it.
class GSM_WavecomX50 : public virtual GSMInfo_WavecomX50, public virtual GSM_Generic {
  NUV_MODEL_CONSTRUCTOR(GSM_WavecomX50)
};

class GSM_WavecomCDMA : public virtual GSMPhoneBook_WavecomCDMA,
                        public virtual GSMSMS_WavecomCDMA,
                        public virtual GSM_Generic {
  NUV_MODEL_CONSTRUCTOR(GSM_WavecomCDMA)
};

class GSM_Zentax : public virtual GSMPhoneBook_Zentax, public virtual GSM_Generic {
  NUV_MODEL_CONSTRUCTOR(GSM_Zentax)
};

class GSM_ZentaxMeldrixUMTS : public virtual GSMPhoneBook_ZentaxMeldrixUMTS,
                              public virtual GSMSMS_ZentaxMeldrixUMTS,
                              public virtual GSM_Generic {
  NUV_MODEL_CONSTRUCTOR(GSM_ZentaxMeldrixUMTS)
};

class GSM_Novatel : public virtual GSMPhoneBook_Novatel, public virtual GSMSMS_Novatel, public virtual GSM_Generic {
  NUV_MODEL_CONSTRUCTOR(GSM_Novatel)
};

class GSM_NovatelU530 : public virtual GSMPhoneBook_NovatelU530,
                        public virtual GSMSMS_NovatelU530,
                        public virtual GSM_Generic {
  NUV_MODEL_CONSTRUCTOR(GSM_NovatelU530)
};

class GSM_NovatelU630 : public virtual GSMPhoneBook_NovatelU630,
                        public virtual GSMSMS_NovatelU630,
                        public virtual GSM_Generic {
  NUV_MODEL_CONSTRUCTOR(GSM_NovatelU630)
};

class GSM_Motorola : public virtual GSMSMS_MotorolaL, public virtual GSM_Generic {
  NUV_MODEL_CONSTRUCTOR(GSM_Motorola)
};

class GSM_MOTOROLAV300 : public virtual GSMSMS_MOTOROLAV300,
                         public virtual GSMPhoneBook_MOTOROLAV300,
                         public virtual GSM_Generic {
  NUV_MODEL_CONSTRUCTOR(GSM_MOTOROLAV300)
};

class GSM_MOTOROLAA835 : public virtual GSMSMS_MOTOROLAA835,
                         public virtual GSMPhoneBook_MOTOROLAA835,
                         public virtual GSM_Generic {
  NUV_MODEL_CONSTRUCTOR(GSM_MOTOROLAA835)
};

class GSM_TRIUM : public virtual GSMSMS_TRIUM, public virtual GSMPhoneBook_TRIUM, public virtual GSM_Generic {
  NUV_MODEL_CONSTRUCTOR(GSM_TRIUM)
};

// GSM_TRIUM without its phone book: information and messages are the TRIUM parts, and the phone
// book falls back to GSMPhoneBook_Generic.
class GSM_M320 : public virtual GSMSMS_TRIUM, public virtual GSM_Generic {
  NUV_MODEL_CONSTRUCTOR(GSM_M320)
};

class GSM_PANASONICGD67 : public virtual GSMSMS_PANASONICGD67, public virtual GSM_Generic {
  NUV_MODEL_CONSTRUCTOR(GSM_PANASONICGD67)
};

class GSM_FISIO825 : public virtual GSMPhoneBook_FISIO825, public virtual GSM_Generic {
  NUV_MODEL_CONSTRUCTOR(GSM_FISIO825)
};

// Has no information part of its own; CGSMInfo_Generic answers for it.
class GSM_EASTCOM : public virtual GSMSMS_EASTCOM, public virtual GSM_Generic {
  NUV_MODEL_CONSTRUCTOR(GSM_EASTCOM)
};

class GSM_LEGEND : public virtual GSMPhoneBook_LEGEND, public virtual GSM_Generic {
  NUV_MODEL_CONSTRUCTOR(GSM_LEGEND)
};

class GSM_Voxson : public virtual GSMPhoneBook_Voxson, public virtual GSM_Generic {
  NUV_MODEL_CONSTRUCTOR(GSM_Voxson)
};

class GSM_TOSHIBATS21i : public virtual GSMSMS_TOSHIBATS21i,
                         public virtual GSMPhoneBook_TOSHIBATS21i,
                         public virtual GSM_Generic {
  NUV_MODEL_CONSTRUCTOR(GSM_TOSHIBATS21i)
};

// The parts are spelled SHARP and the class SARP, so a search needs both spellings.
class GSM_SARP : public virtual GSMPhoneBook_SHARP, public virtual GSMSMS_SHARP, public virtual GSM_Generic {
  NUV_MODEL_CONSTRUCTOR(GSM_SARP)
};

class GSM_Mobicom : public virtual GSMPhoneBook_Mobicom, public virtual GSM_Generic {
  NUV_MODEL_CONSTRUCTOR(GSM_Mobicom)
};

class GSM_Samsung : public virtual GSMSMS_Samsung, public virtual GSMPhoneBook_Samsung, public virtual GSM_Generic {
  NUV_MODEL_CONSTRUCTOR(GSM_Samsung)
};

// Built on top of GSMSMS_Samsung, which remains a base under GSMSMS_SamsungE310; the phone book is
// separate from that of GSM_Samsung.
class GSM_SamsungE310 : public virtual GSMSMS_SamsungE310,
                        public virtual GSMPhoneBook_SamsungE310,
                        public virtual GSM_Generic {
  NUV_MODEL_CONSTRUCTOR(GSM_SamsungE310)
};

// The reverse of GSM_SamsungE310: the phone book is shared with GSM_Samsung, and the messages have
// a part of their own.
class GSM_SamsungZ107 : public virtual GSMSMS_SamsungZ107,
                        public virtual GSMPhoneBook_Samsung,
                        public virtual GSM_Generic {
  NUV_MODEL_CONSTRUCTOR(GSM_SamsungZ107)
};

class GSM_SamsungD500 : public virtual GSMSMS_SamsungD500,
                        public virtual GSMPhoneBook_SamsungD500,
                        public virtual GSM_Generic {
  NUV_MODEL_CONSTRUCTOR(GSM_SamsungD500)
  std::uint32_t SetTimeout(std::uint32_t ms) override;
};

class GSM_DBTel : public virtual GSMSMS_DBTel, public virtual GSMPhoneBook_DBTel, public virtual GSM_Generic {
  NUV_MODEL_CONSTRUCTOR(GSM_DBTel)
};

class GSM_Capitel : public virtual GSMSMS_Capitel, public virtual GSMPhoneBook_Capitel, public virtual GSM_Generic {
  NUV_MODEL_CONSTRUCTOR(GSM_Capitel)
};

class GSM_Capitel_PCMCIA : public virtual GSMSMS_Capitel_PCMCIA,
                           public virtual GSMPhoneBook_Capitel_PCMCIA,
                           public virtual GSM_Generic {
  NUV_MODEL_CONSTRUCTOR(GSM_Capitel_PCMCIA)
};

class GSM_LGU8150 : public virtual GSM_Generic, public virtual GSMInfo_LGU8150 {
  NUV_MODEL_CONSTRUCTOR(GSM_LGU8150)
};

class GSM_LG_F2400 : public virtual GSMSMS_LG_F2400, public virtual GSMPhoneBook_LG_F2400, public virtual GSM_Generic {
  NUV_MODEL_CONSTRUCTOR(GSM_LG_F2400)
};

// Besides its own parts it overrides the channel time-out, with the rule that CGSM_NOKIA7600 uses.
class GSM_LPGPRS160C : public virtual GSMPhoneBook_LPGPRS160C,
                       public virtual GSMSMS_LPGPRS160C,
                       public virtual GSM_Generic {
  NUV_MODEL_CONSTRUCTOR(GSM_LPGPRS160C)
  std::uint32_t SetTimeout(std::uint32_t ms) override;
};

// Information and phone book are the MORLAKL3 parts; GSMSMS_MORLAKL1 comes on top of
// GSMSMS_MORLAKL3, which is built first.
class CGSM_MORLAKL1 : public virtual GSMSMS_MORLAKL1, public virtual GSMPhoneBook_MORLAKL3, public virtual GSM_Generic {
  NUV_MODEL_CONSTRUCTOR(CGSM_MORLAKL1)
};

class GSM_NOKIA12EDGE : public virtual GSMSMS_NOKIA12EDGE,
                        public virtual GSMPhoneBook_NOKIA12EDGE,
                        public virtual GSM_Generic {
  NUV_MODEL_CONSTRUCTOR(GSM_NOKIA12EDGE)
};

#undef NUV_MODEL_CONSTRUCTOR

}  // namespace dravinsel
