#pragma once
// Reference-counted objects with interface queries by identifier, the shape
// every filter, pin and graph of the media area has.
//
// An interface is an abstract class deriving from IUnknown with a static
// `kIid`. QueryInterface hands out an added reference (S_OK) or sets the
// out pointer to null (E_NOINTERFACE; E_POINTER for a null out pointer).
// Release frees the object at zero. ComPtr<T> holds one reference.
//
// RefCounted<Base...> implements AddRef and Release for a class that derives
// from its interfaces; the class writes QueryInterface itself with
// QueryOneOf, which names the interfaces it hands out.
#include <atomic>
#include <cstdint>
#include <type_traits>
#include <utility>

#include "platform/com/Guid.h"
#include "platform/com/HResult.h"

namespace plat {

struct IUnknown {
  static constexpr IID kIid = ParseGuid("{7A5E0000-5C1B-4E0F-9D2E-000000000001}");
  virtual HRESULT QueryInterface(const IID& iid, void** out) = 0;
  virtual std::uint32_t AddRef() = 0;
  virtual std::uint32_t Release() = 0;

 protected:
  ~IUnknown() = default;
};

template <class T>
class ComPtr {
 public:
  ComPtr() = default;
  ComPtr(std::nullptr_t) {}
  // Takes an added reference of its own.
  explicit ComPtr(T* p) : p_(p) {
    if (p_) p_->AddRef();
  }
  ComPtr(const ComPtr& other) : ComPtr(other.p_) {}
  template <class U>
    requires std::is_convertible_v<U*, T*>
  ComPtr(ComPtr<U>&& other) noexcept : p_(other.Detach()) {}
  template <class U>
    requires std::is_convertible_v<U*, T*>
  ComPtr(const ComPtr<U>& other) : ComPtr(static_cast<T*>(other.Get())) {}
  ComPtr(ComPtr&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
  ~ComPtr() { Reset(); }
  ComPtr& operator=(const ComPtr& other) {
    if (this != &other) {
      if (other.p_) other.p_->AddRef();
      Reset();
      p_ = other.p_;
    }
    return *this;
  }
  ComPtr& operator=(ComPtr&& other) noexcept {
    if (this != &other) {
      Reset();
      p_ = std::exchange(other.p_, nullptr);
    }
    return *this;
  }
  // Adopts a reference the caller already owns (an out argument's).
  static ComPtr Adopt(T* p) {
    ComPtr c;
    c.p_ = p;
    return c;
  }
  void Reset() {
    if (T* p = std::exchange(p_, nullptr)) p->Release();
  }
  // For out arguments: releases what is held and gives the slot.
  T** Put() {
    Reset();
    return &p_;
  }
  void** PutVoid() { return reinterpret_cast<void**>(Put()); }
  // Hands the reference to the caller.
  T* Detach() { return std::exchange(p_, nullptr); }
  [[nodiscard]] T* Get() const { return p_; }
  T* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }
  friend bool operator==(const ComPtr& a, const ComPtr& b) { return a.p_ == b.p_; }

  template <class U>
  HRESULT As(ComPtr<U>& out) const {
    if (!p_) return E_POINTER;
    return p_->QueryInterface(U::kIid, out.PutVoid());
  }

 private:
  T* p_ = nullptr;
};

template <class... Interfaces>
class RefCounted : public Interfaces... {
 public:
  std::uint32_t AddRef() override { return refs_.fetch_add(1, std::memory_order_relaxed) + 1; }
  std::uint32_t Release() override {
    const std::uint32_t left = refs_.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left == 0) delete this;
    return left;
  }

 protected:
  RefCounted() = default;
  virtual ~RefCounted() = default;

  // QueryInterface over the listed interfaces (IUnknown through the first).
  template <class First, class... Rest>
  HRESULT QueryOneOf(const IID& iid, void** out) {
    if (out == nullptr) return E_POINTER;
    if (iid == IUnknown::kIid) {
      *out = static_cast<IUnknown*>(static_cast<First*>(this));
      AddRef();
      return S_OK;
    }
    return QueryFrom<First, Rest...>(iid, out);
  }

 private:
  template <class I, class... Rest>
  HRESULT QueryFrom(const IID& iid, void** out) {
    if (iid == I::kIid) {
      *out = static_cast<I*>(this);
      AddRef();
      return S_OK;
    }
    if constexpr (sizeof...(Rest) > 0) {
      return QueryFrom<Rest...>(iid, out);
    } else {
      *out = nullptr;
      return E_NOINTERFACE;
    }
  }

  std::atomic<std::uint32_t> refs_{1};
};

// A new object of T (starting with one reference) as a ComPtr.
template <class T, class... Args>
ComPtr<T> MakeComObject(Args&&... args) {
  return ComPtr<T>::Adopt(new T(std::forward<Args>(args)...));
}

// Queries `iid` of a new object (the new object's own reference goes with the ComPtr).
template <class Object>
HRESULT QueryNewObject(ComPtr<Object> object, const IID& iid, void** out) {
  if (out == nullptr) return E_POINTER;
  if (!object) return E_OUTOFMEMORY;
  return object->QueryInterface(iid, out);
}

}  // namespace plat
