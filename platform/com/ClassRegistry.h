#pragma once
// The process's in-process class objects: CoCreateInstance by class
// identifier.
//
// Each area that offers objects registers a factory per class identifier;
// a later registration of the same identifier hides the earlier one until
// it is removed (tests put stand-ins in front of the system's objects that
// way). A class nothing in the process registered is looked for as an
// in-process server library in HKEY_CLASSES_ROOT (InprocServer.h).
// CoCreateInstance gives REGDB_E_CLASSNOTREG for an identifier that
// neither knows, CLASS_E_NOAGGREGATION when an outer object is given,
// E_POINTER for a null out pointer, else the factory's own result (the out
// pointer null on failure).
#include <cstdint>
#include <functional>

#include "platform/com/Unknown.h"

namespace plat {

inline constexpr std::uint32_t CLSCTX_INPROC_SERVER = 0x1;

using ClassFactory = std::function<HRESULT(const IID& iid, void** out)>;

// Removes its registration when it goes.
class ClassRegistration {
 public:
  ClassRegistration() = default;
  ClassRegistration(const CLSID& clsid, ClassFactory factory);
  ClassRegistration(ClassRegistration&& other) noexcept;
  ClassRegistration& operator=(ClassRegistration&& other) noexcept;
  ClassRegistration(const ClassRegistration&) = delete;
  ClassRegistration& operator=(const ClassRegistration&) = delete;
  ~ClassRegistration();

 private:
  std::uint64_t token_ = 0;
};

[[nodiscard]] bool IsClassRegistered(const CLSID& clsid);

HRESULT CoCreateInstance(const CLSID& clsid, IUnknown* outer, std::uint32_t context, const IID& iid, void** out);

// Creates an object of a class and queries one interface of it.
template <class T>
HRESULT CreateInstance(const CLSID& clsid, ComPtr<T>& out) {
  return CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, T::kIid, out.PutVoid());
}


}  // namespace plat
