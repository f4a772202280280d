#pragma once
// IDispatch, the late-bound face of an automation interface, and
// DispatchTable, which answers it from a table of members: each member has
// its dispid, its name, the kinds of call it takes (method, property get,
// property put) and a handler that receives the arguments in the order
// the caller wrote them.
//
//   GetIDsOfNames  names compared without regard to ASCII case; an unknown
//                  name gives DISPID_UNKNOWN in its place and
//                  DISP_E_UNKNOWNNAME
//   Invoke         DISP_E_MEMBERNOTFOUND for an unknown dispid or a kind of
//                  call the member does not take, DISP_E_BADPARAMCOUNT for
//                  another number of arguments than the member's, else the
//                  handler's result (*result emptied first)
// A member's v-table slot is the object's own matter; the table only says
// which dispid a name has, so a caller bound by name and one bound by
// v-table reach the same code.
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "platform/com/Unknown.h"
#include "platform/com/Variant.h"

namespace plat {

using DISPID = std::int32_t;
inline constexpr DISPID DISPID_UNKNOWN = -1;
inline constexpr std::uint16_t DISPATCH_METHOD = 0x1;
inline constexpr std::uint16_t DISPATCH_PROPERTYGET = 0x2;
inline constexpr std::uint16_t DISPATCH_PROPERTYPUT = 0x4;
inline constexpr HRESULT DISP_E_MEMBERNOTFOUND = HResultOf(0x80020003);
inline constexpr HRESULT DISP_E_TYPEMISMATCH = HResultOf(0x80020005);
inline constexpr HRESULT DISP_E_UNKNOWNNAME = HResultOf(0x80020006);
inline constexpr HRESULT DISP_E_BADPARAMCOUNT = HResultOf(0x8002000E);
inline constexpr HRESULT DISP_E_BADINDEX = HResultOf(0x8002000B);

struct IDispatch : IUnknown {
  static constexpr IID kIid = ParseGuid("{00020400-0000-0000-C000-000000000046}");
  // The number of type descriptions offered (0 or 1).
  virtual HRESULT GetTypeInfoCount(std::uint32_t* count) = 0;
  // The type description `index` (an ITypeInfo); DISP_E_BADINDEX when the
  // object offers none.
  virtual HRESULT GetTypeInfo(std::uint32_t index, std::uint32_t locale, void** info) = 0;
  virtual HRESULT GetIDsOfNames(const std::u16string_view* names, std::uint32_t count, DISPID* ids) = 0;
  virtual HRESULT Invoke(DISPID id, std::uint16_t flags, const std::vector<Variant>& args, Variant* result) = 0;

 protected:
  ~IDispatch() = default;
};

// Member names compare with ASCII letters folded, as GetIDsOfNames does.
[[nodiscard]] bool SameMemberName(std::u16string_view a, std::u16string_view b);

struct DispatchMember {
  DISPID id;
  std::u16string_view name;
  std::uint16_t flags;  // the kinds of call it takes
  std::uint32_t argumentCount;
  std::function<HRESULT(const std::vector<Variant>& args, Variant* result)> call;
};

class DispatchTable {
 public:
  explicit DispatchTable(std::vector<DispatchMember> members) : members_(std::move(members)) {}

  HRESULT GetIDsOfNames(const std::u16string_view* names, std::uint32_t count, DISPID* ids) const;
  HRESULT Invoke(DISPID id, std::uint16_t flags, const std::vector<Variant>& args, Variant* result) const;
  // The members in table order (for tests that compare dispids with a list).
  [[nodiscard]] const std::vector<DispatchMember>& Members() const { return members_; }

 private:
  std::vector<DispatchMember> members_;
};

}  // namespace plat
