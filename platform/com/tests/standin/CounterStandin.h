#pragma once
// The class of the stand-in in-process server the component model's tests
// load: a counter behind one interface.
#include "platform/com/Unknown.h"

namespace comstandin {

inline constexpr plat::CLSID kCounterClsid = plat::ParseGuid("{5B0E7C21-8A4F-4C3D-9E61-2F7A0D4B9C10}");
inline constexpr const char* kCounterProgId = "NuvTest.Counter.1";
inline constexpr const char* kCounterVersionIndependentProgId = "NuvTest.Counter";
// Where the server writes its starts and stops (value "Life" of HKCU).
inline constexpr const char* kStandinLifeKey = "Software\\NuvTest\\Standin";

struct ICounterStandin : plat::IUnknown {
  static constexpr plat::IID kIid = plat::ParseGuid("{5B0E7C22-8A4F-4C3D-9E61-2F7A0D4B9C10}");
  virtual int Increment() = 0;

 protected:
  ~ICounterStandin() = default;
};

}  // namespace comstandin
