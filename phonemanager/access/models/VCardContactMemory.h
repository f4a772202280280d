#pragma once
// CVCardContactMemory: the contact memory of the phone family with an
// object store (CVCardContacts). The object-store version chooses how it
// works: from 1.0 up to 2.0 an indexed store (vCards at positions of the
// "ME" phone book: "+CPBR" lists the positions in use, "+KPBR" reads one,
// "+KPBW" writes or deletes one); from 2.0 on the vCards are objects of the
// category "VCARDS" (CObjectStoreCommands). From 2.03 on the construction
// reads the phone's capability list ("+KPSCAP") for the field lengths, the
// counts and the fields kept (ParseVCardCapabilities).
//
// Failure modes: a failed capability read keeps the defaults with the
// fallback first field set; a position whose "+KPBR" answer is empty
// ("+KPBR: 0") or never shows its transfer is passed over and the read goes
// on; a transfer above CObjectStoreCommands::kMaxTransferSize or with more
// bytes than announced fails that position. Results follow ATChannel.h (a
// refusal before "CONNECT" carries the phone's number as (n << 16) + 2).
// The read time-out is put back on every way out.
#include <string>
#include <string_view>

#include "phonemanager/access/models/ObjectStoreCommands.h"
#include "phonemanager/access/models/VCardContacts.h"

namespace dravinsel {

namespace vcardcaps {
// The first unsupported set after a failed capability read.
inline constexpr std::int32_t kFallbackUnsupported =
    (1 << 0) | (1 << 9) | (1 << 10) | (1 << 12) | (1 << 22) | (1 << 23) | (1 << 24);
// What a capability text changes in a limits record: lengths, counts and
// the bits of both unsupported sets (which start all set). `cgKept`: the
// text reported the caller-group property.
void ParseVCardCapabilities(std::string_view text, ContactFieldLimits& limits, bool* cgKept = nullptr);
// The photo size of a model (case-insensitive), 128 x 160 when none of the lists names it.
void PhotoSizeOfModel(std::string_view model, int& width, int& height);
// The phone's number type of a document number type at an object-store version.
[[nodiscard]] int MapNumberType(float version, int documentType);
}  // namespace vcardcaps

class CVCardContactMemory : public virtual CVCardContacts, public virtual CObjectStoreCommands {
 public:
  static constexpr std::uint32_t kDefaultVCardWriteTimeoutMs = 40000;
  static constexpr std::uint32_t kReadTimeoutMs = 7000;

  CVCardContactMemory(float version, int profileNumber, IPortChannel* transport, GSM_Generic* model);
  ~CVCardContactMemory() override = default;

  int ReadVCards(const VCardCallback& callback, int first, int last) override;
  int ReadVCardObjects(const ObjectCallback& callback, bool full, int maximum) override;
  int DeleteVCard(int index) override;
  int DeleteVCardObject(std::string_view identifier) override;
  int WriteVCardObject(std::string_view vcard, std::string& name, int outputSize) override;
  int WriteVCard(std::string_view vcard, int index) override;
  int HasVCardMemory() override { return 1; }
  int GetVCardLimits(int* first, int* last, int* textLength, int* numberLength) override;
  int GetVCardCount(int* used, int* total) override;
  int MapNumberType(int documentType) override;
  int IsPSContactCompatible() override;

 private:
  void ReadVCardCapabilities();
  // The positions in use between first and last ("+CPBR"); the listing's result.
  int ListedPositions(int first, int last, std::vector<int>& positions);
  [[nodiscard]] std::uint32_t VCardWriteTimeout() const;
};

}  // namespace dravinsel
