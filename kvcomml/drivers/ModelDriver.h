#pragma once
// The maker's phone models. CModelDriver is the driver of the first model
// and the base of all the others; each model subclass overrides only where
// its model differs: the capability fill, the numbering of the phone's
// error numbers, the text encoding and character set, the UMTS switches of
// the AT task, the variant of the object write. All of them take the
// category and object type tables of ObjectTypes.h and make a new
// synchronisation anchor with NewAlea.
//
// Designations: the first seven models are found only by their full
// designation; the later ones also by a phone that reports only the first
// word of it ("M09" for "M09 GPRS"). An empty or partial designation finds
// nothing.
#include <cstdint>
#include <string>

#include "kvcomml/drivers/PhoneDriver.h"

namespace kvcomml {

class CModelDriver : public CPhoneDriver {
 public:
  CModelDriver();

  std::uint32_t MapPhoneError(std::uint32_t phoneError) override { return MapMarvoPhoneError(phoneError, false); }
  [[nodiscard]] const char* GetCategoryName(std::uint32_t category) override;
  bool GetTypeTag(std::uint32_t category, const char* extension, char* buffer, std::uint32_t size) override;
  // The extension of the first row with the tag; null for an unknown tag.
  [[nodiscard]] const char* GetTypeExtension(const char* tag) override;
  // "%y%m%d%H%M%S0000000" of the local time and one digit, the first that
  // differs from the process's last anchor (after ten tries, 9). Made and
  // remembered in one step under a lock; cut to size - 1, always true.
  bool NewAlea(char* out, std::uint32_t size) override;
  [[nodiscard]] std::uint32_t GetTextEncoding() override { return 5; }
  [[nodiscard]] std::string GetCharsetName() override { return "UCS2"; }
  // The tree of a named procedure (CommandBuilders.h); "MARVO WRITE
  // OBJECT" through BuildWriteObject, so each model picks its variant.
  bool BuildProcedure(CNodeProcessorTable* task, const std::string& procedure, CCmdSequence** root,
                      std::uint32_t unused) override;
  virtual bool BuildWriteObject(CNodeProcessorTable* task, CCmdSequence** root);
  // The packets of an object write (PacketBuilders.cpp): "KPSW_HEADER",
  // "KPSW_BODY", "KDOBJ_LABEL_HEADER", "KDOBJ_LABEL_BODY",
  // "KDOBJ_OBJECT_HEADER", "KDOBJ_OBJECT_BODY"; another name gives 4.
  int BuildPacket(TransportLayer::COutputBuffer* output, const std::string& packet,
                  const DriverParameter* parameters, CCallMessage* callNode) override;
  virtual int BuildKpswPacket(TransportLayer::COutputBuffer* output, const DriverParameter* parameters, bool header,
                              CCallMessage* callNode);
  virtual int BuildLabelPacket(TransportLayer::COutputBuffer* output, const DriverParameter* parameters, bool header);
  virtual int BuildObjectPacket(TransportLayer::COutputBuffer* output, const DriverParameter* parameters,
                                bool header);

  // Whether this driver serves a phone of `maker` that reports `designation`.
  [[nodiscard]] bool Serves(const std::string& maker, const std::string& designation) const;
  // True for the object write followed by a final "OK".
  [[nodiscard]] virtual bool WriteEndsWithOk() const { return true; }

 protected:
  explicit CModelDriver(const char* designation);
  // The later models are also found by the first word of their designation.
  bool m_bFirstWordMatches = false;
};

class MARVO_M01 : public CModelDriver {
 public:
  MARVO_M01() : CModelDriver("M01 GPRS") {}
  void FillCapabilities(KvsDrvInfoRecord* record) override;
 protected:
  using CModelDriver::CModelDriver;
};

class MARVO_M03 : public MARVO_M01 {
 public:
  MARVO_M03() : MARVO_M01("M03 GPRS") {}
  void FillCapabilities(KvsDrvInfoRecord* record) override;
 protected:
  using MARVO_M01::MARVO_M01;
};

class MARVO_M02 : public MARVO_M03 {
 public:
  MARVO_M02() : MARVO_M03("M02 GPRS") {}
};

class MARVO_M04 : public MARVO_M01 {
 public:
  MARVO_M04() : MARVO_M01("M04 GPRS") {}
  void FillCapabilities(KvsDrvInfoRecord* record) override;
};

class MARVO_M05 : public MARVO_M01 {
 public:
  MARVO_M05() : MARVO_M01("M05 GPRS") {}
  void FillCapabilities(KvsDrvInfoRecord* record) override;
 protected:
  using MARVO_M01::MARVO_M01;
};

class MARVO_M06 : public MARVO_M05 {
 public:
  MARVO_M06() : MARVO_M05("M06 GPRS") {}
  void FillCapabilities(KvsDrvInfoRecord* record) override;
};

class MARVO_M07 : public MARVO_M05 {
 public:
  MARVO_M07() : MARVO_M05("M07 GPRS") {}
  void FillCapabilities(KvsDrvInfoRecord* record) override;
};

class MARVO_M09 : public MARVO_M01 {
 public:
  MARVO_M09() : MARVO_M09("M09 GPRS") {}
  void FillCapabilities(KvsDrvInfoRecord* record) override;
  [[nodiscard]] bool WriteEndsWithOk() const override { return false; }
 protected:
  explicit MARVO_M09(const char* designation) : MARVO_M01(designation) { m_bFirstWordMatches = true; }
};

class MARVO_M08 : public MARVO_M09 {
 public:
  MARVO_M08() : MARVO_M09("M08 GPRS") {}
  void FillCapabilities(KvsDrvInfoRecord* record) override;
};

class MARVO_M10 : public MARVO_M09 {
 public:
  MARVO_M10() : MARVO_M09("M10 GPRS") {}
  void FillCapabilities(KvsDrvInfoRecord* record) override;
 protected:
  using MARVO_M09::MARVO_M09;
};

class MARVO_M11 : public MARVO_M10 {
 public:
  MARVO_M11() : MARVO_M10("M11 GPRS") {}
};

class MARVO_M12 : public MARVO_M09 {
 public:
  MARVO_M12() : MARVO_M09("M12 GPRS") {}
  void FillCapabilities(KvsDrvInfoRecord* record) override;
};

class MARVO_M13 : public MARVO_M09 {
 public:
  MARVO_M13() : MARVO_M09("M13 GPRS") {}
  void FillCapabilities(KvsDrvInfoRecord* record) override;
};

class MARVO_M14 : public MARVO_M09 {
 public:
  MARVO_M14() : MARVO_M09("M14 GPRS") {}
  void FillCapabilities(KvsDrvInfoRecord* record) override;
};

// The UMTS models: their own error numbering, texts in UTF-8.
class MARVO_M15 : public MARVO_M10 {
 public:
  MARVO_M15() : MARVO_M10("M15 UMTS") {}
  void FillCapabilities(KvsDrvInfoRecord* record) override;
  std::uint32_t MapPhoneError(std::uint32_t phoneError) override { return MapMarvoPhoneError(phoneError, true); }
  [[nodiscard]] std::uint32_t GetTextEncoding() override { return 100; }
  [[nodiscard]] std::string GetCharsetName() override { return "UTF-8"; }
  [[nodiscard]] bool IsUmtsModel() override { return true; }
 protected:
  using MARVO_M10::MARVO_M10;
};

class MARVO_M16 : public MARVO_M15 {
 public:
  MARVO_M16() : MARVO_M15("M16 UMTS") {}
  void FillCapabilities(KvsDrvInfoRecord* record) override;
};

class MARVO_M17 : public MARVO_M05 {
 public:
  MARVO_M17() : MARVO_M05("M17 GPRS") { m_bFirstWordMatches = true; }
  void FillCapabilities(KvsDrvInfoRecord* record) override;
  [[nodiscard]] bool WriteEndsWithOk() const override { return false; }
};

}  // namespace kvcomml
