#pragma once
// The cache server's type library as a static description: per interface
// its identifier and its members in v-table order (after IUnknown's three
// and IDispatch's four slots), each with its dispatch identifier, name and
// kind. GetIDsOfNames of every object answers from it, and the tests hold
// it against the table of the interfaces.
#include <cstdint>
#include <span>
#include <string_view>

#include "cache/kvcachs/CacheServerExport.h"
#include "platform/com/Dispatch.h"

namespace kvcache {

enum class CacheMemberKind : std::uint8_t { Method, Get, Put };

struct CacheTypeMember {
  plat::DISPID id;
  std::u16string_view name;
  CacheMemberKind kind;
};

struct CacheTypeInterface {
  std::string_view name;
  plat::IID iid;
  std::span<const CacheTypeMember> members;  // v-table order
};

// Slots before an interface's own members: IUnknown (3) and IDispatch (4).
inline constexpr std::uint32_t kCacheFirstOwnSlot = 7;

// The seven dual interfaces (ICacheServeurAP, IRootRepository,
// IDeviceRepository, IMultimediaObjectRepository, IImageObjectProperties,
// ISoundObjectProperties, IVideoObjectProperties).
[[nodiscard]] KVCACHS_API std::span<const CacheTypeInterface> CacheTypeLibrary();
// The description of one interface, or null.
[[nodiscard]] KVCACHS_API const CacheTypeInterface* FindCacheTypeInterface(const plat::IID& iid);
// Names to dispatch identifiers over one interface's members (ASCII case
// folded); an unknown name gives DISPID_UNKNOWN and DISP_E_UNKNOWNNAME.
KVCACHS_API plat::HRESULT CacheIDsOfNames(const CacheTypeInterface& type, const std::u16string_view* names, std::uint32_t count,
                              plat::DISPID* ids);

}  // namespace kvcache
