#pragma once
// Late-bound calls of the cache server's interfaces: IDispatch::Invoke
// reaches the same v-table methods through one table per interface
// {dispid, kind of call, method}. The method's parameters say how each
// argument is read from its Variant (BSTR from Bstr; unsigned int from UI4
// or I4; int from I4 or UI4; int64 from I8, I4 or UI4; double from R8) and
// how a last pointer parameter comes back as the result (BSTR* as Bstr,
// numbers as UI4, I4, I8 or R8, VARIANT_BOOL* as Bool, an interface as
// Dispatch). Methods with an out parameter before the last (OpenRoot,
// GetDeviceAt, GetDeviceByIMEI, GetDeviceByScreenName, GetLastSyncDate,
// BeginSynchronization) are reached through the v-table only: Invoke
// answers E_NOTIMPL for them.
//
// Invoke answers DISP_E_MEMBERNOTFOUND for a dispid or kind of call the
// interface has not, DISP_E_BADPARAMCOUNT for another number of
// arguments, DISP_E_TYPEMISMATCH for an argument of another kind; else the
// method's own result, *result emptied first.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/com/Bstr.h"
#include "platform/com/Dispatch.h"
#include "platform/com/Variant.h"

namespace kvcache {

template <class Object>
using CacheInvokeCall = plat::HRESULT (*)(Object& object, const std::vector<plat::Variant>& args,
                                          plat::Variant* result);

template <class Object>
struct CacheInvoker {
  plat::DISPID id;
  std::uint16_t flags;  // DISPATCH_METHOD, DISPATCH_PROPERTYGET or DISPATCH_PROPERTYPUT
  std::uint32_t argumentCount;
  CacheInvokeCall<Object> call;  // null: v-table only
};

namespace cacheinvoke {

// An argument read into the parameter's type; false when its kind differs.
class InvokeArgument {
 public:
  explicit InvokeArgument(const plat::Variant& v) : m_v(v) {}
  ~InvokeArgument() { plat::SysFreeString(m_text); }
  InvokeArgument(const InvokeArgument&) = delete;
  InvokeArgument& operator=(const InvokeArgument&) = delete;
  bool Read(plat::BSTR& out) {
    if (m_v.vt != plat::VarType::Bstr) return false;
    m_text = plat::SysAllocStringLen(m_v.bstrVal.data(), static_cast<std::uint32_t>(m_v.bstrVal.size()));
    out = m_text;
    return true;
  }
  bool Read(std::uint32_t& out) {
    if (m_v.vt == plat::VarType::UI4) out = m_v.ulVal;
    else if (m_v.vt == plat::VarType::I4) out = static_cast<std::uint32_t>(m_v.lVal);
    else return false;
    return true;
  }
  bool Read(std::int32_t& out) {
    if (m_v.vt == plat::VarType::I4) out = m_v.lVal;
    else if (m_v.vt == plat::VarType::UI4) out = static_cast<std::int32_t>(m_v.ulVal);
    else return false;
    return true;
  }
  bool Read(std::int64_t& out) {
    if (m_v.vt == plat::VarType::I8) out = m_v.llVal;
    else if (m_v.vt == plat::VarType::I4) out = m_v.lVal;
    else if (m_v.vt == plat::VarType::UI4) out = m_v.ulVal;
    else return false;
    return true;
  }
  bool Read(double& out) {
    if (m_v.vt != plat::VarType::R8) return false;
    out = m_v.dblVal;
    return true;
  }

 private:
  const plat::Variant& m_v;
  plat::BSTR m_text = nullptr;
};

inline void PutInvokeResult(plat::Variant& r, plat::BSTR value) {
  r.vt = plat::VarType::Bstr;
  r.bstrVal.assign(value ? value : u"", plat::SysStringLen(value));
  plat::SysFreeString(value);
}
inline void PutInvokeResult(plat::Variant& r, std::uint32_t value) {
  r.vt = plat::VarType::UI4;
  r.ulVal = value;
}
inline void PutInvokeResult(plat::Variant& r, std::int32_t value) {
  r.vt = plat::VarType::I4;
  r.lVal = value;
}
inline void PutInvokeResult(plat::Variant& r, std::int64_t value) {
  r.vt = plat::VarType::I8;
  r.llVal = value;
}
inline void PutInvokeResult(plat::Variant& r, double value) {
  r.vt = plat::VarType::R8;
  r.dblVal = value;
}
inline void PutInvokeResult(plat::Variant& r, plat::VARIANT_BOOL value) {
  r.vt = plat::VarType::Bool;
  r.boolVal = value != plat::VARIANT_FALSE;
}
template <class Interface>
  requires std::is_base_of_v<plat::IUnknown, Interface>
void PutInvokeResult(plat::Variant& r, Interface* value) {
  r.vt = plat::VarType::Dispatch;
  r.punkVal = plat::ComPtr<plat::IUnknown>::Adopt(value);  // the method's reference
}

template <class T>
struct IsOutParameter : std::false_type {};
template <class T>
struct IsOutParameter<T*> : std::true_type {};

// Whether the last of the parameters is the result (a pointer that is not
// a BSTR passed in).
template <class... Params>
constexpr bool LastIsResult() {
  if constexpr (sizeof...(Params) == 0) {
    return false;
  } else {
    using Last = std::tuple_element_t<sizeof...(Params) - 1, std::tuple<Params...>>;
    return IsOutParameter<Last>::value && !std::is_same_v<Last, plat::BSTR>;
  }
}

template <auto Method>
struct InvokeTraits;
template <class Object, class... Params, plat::HRESULT (Object::*Method)(Params...)>
struct InvokeTraits<Method> {
  using Parameters = std::tuple<Params...>;
  static constexpr std::size_t kCount = sizeof...(Params);
  static constexpr bool kHasResult = LastIsResult<Params...>();
  static constexpr std::size_t kInputs = kHasResult ? kCount - 1 : kCount;
};

template <auto Method, class Object, std::size_t... In>
plat::HRESULT CallWithInputs(Object& object, const std::vector<plat::Variant>& args, plat::Variant* result,
                             std::index_sequence<In...>) {
  using Traits = InvokeTraits<Method>;
  using Parameters = typename Traits::Parameters;
  std::tuple<std::remove_cvref_t<std::tuple_element_t<In, Parameters>>...> values{};
  std::vector<std::unique_ptr<InvokeArgument>> held;  // the BSTRs made of the arguments
  bool ok = true;
  ((held.push_back(std::make_unique<InvokeArgument>(args[In])), ok = ok && held.back()->Read(std::get<In>(values))), ...);
  if (!ok) return plat::DISP_E_TYPEMISMATCH;
  if constexpr (Traits::kHasResult) {
    std::remove_pointer_t<std::tuple_element_t<Traits::kCount - 1, Parameters>> out{};
    const plat::HRESULT hr = (object.*Method)(std::get<In>(values)..., &out);
    if (plat::Succeeded(hr)) {
      PutInvokeResult(*result, out);
    } else if constexpr (std::is_same_v<decltype(out), plat::BSTR>) {
      plat::SysFreeString(out);
    } else if constexpr (std::is_pointer_v<decltype(out)>) {
      if (out) out->Release();
    }
    return hr;
  } else {
    return (object.*Method)(std::get<In>(values)...);
  }
}

template <auto Method, class Object>
plat::HRESULT InvokeThrough(Object& object, const std::vector<plat::Variant>& args, plat::Variant* result) {
  return CallWithInputs<Method>(object, args, result, std::make_index_sequence<InvokeTraits<Method>::kInputs>{});
}

}  // namespace cacheinvoke

// One table row for a method (or a property's getter or setter).
template <class Object, auto Method>
constexpr CacheInvoker<Object> CacheInvoke(plat::DISPID id, std::uint16_t flags) {
  return {id, flags, static_cast<std::uint32_t>(cacheinvoke::InvokeTraits<Method>::kInputs),
          &cacheinvoke::InvokeThrough<Method, Object>};
}
// A row for a member reached through the v-table only.
template <class Object>
constexpr CacheInvoker<Object> CacheVtableOnly(plat::DISPID id) {
  return {id, plat::DISPATCH_METHOD, 0, nullptr};
}

template <class Object>
plat::HRESULT CacheInvokeFrom(std::span<const CacheInvoker<Object>> table, std::type_identity_t<Object>& object,
                              plat::DISPID id,
                              std::uint16_t flags, const std::vector<plat::Variant>& args, plat::Variant* result) {
  plat::Variant ignored;
  plat::Variant& out = result ? *result : ignored;
  out = plat::Variant{};
  for (const CacheInvoker<Object>& row : table) {
    if (row.id != id || (row.flags & flags) == 0) continue;
    if (!row.call) return plat::E_NOTIMPL;
    if (args.size() != row.argumentCount) return plat::DISP_E_BADPARAMCOUNT;
    return row.call(object, args, &out);
  }
  return plat::DISP_E_MEMBERNOTFOUND;
}

}  // namespace kvcache
