#pragma once
// Interlocked operations on plain 32- and 64-bit integers shared between
// threads, with the results of the Windows calls:
//
//   InterlockedIncrement / InterlockedDecrement  the new value
//   InterlockedExchangeAdd                       the value before
//   InterlockedExchange                          the value before
//   InterlockedCompareExchange(t, x, c)          the value before; t = x only if it was c
//
// All are sequentially consistent and wrap around on overflow (no undefined
// behaviour). The target must be naturally aligned, as any int32_t/int64_t
// member or variable is. They do not fail.
#include <atomic>
#include <concepts>
#include <cstdint>
#include <type_traits>

namespace plat {

template <class T>
concept InterlockedInteger = std::integral<T> && !std::same_as<T, bool> && (sizeof(T) == 4 || sizeof(T) == 8);

namespace detail {
template <InterlockedInteger T>
constexpr T WrapAdd(T a, T b) noexcept {
  using U = std::make_unsigned_t<T>;
  return static_cast<T>(static_cast<U>(a) + static_cast<U>(b));
}
}  // namespace detail

template <InterlockedInteger T>
inline T InterlockedExchangeAdd(T* target, T add) noexcept {
  return std::atomic_ref<T>(*target).fetch_add(add);
}

template <InterlockedInteger T>
inline T InterlockedIncrement(T* target) noexcept {
  return detail::WrapAdd(InterlockedExchangeAdd(target, T{1}), T{1});
}

template <InterlockedInteger T>
inline T InterlockedDecrement(T* target) noexcept {
  return detail::WrapAdd(std::atomic_ref<T>(*target).fetch_sub(T{1}), static_cast<T>(-1));
}

template <InterlockedInteger T>
inline T InterlockedExchange(T* target, T value) noexcept {
  return std::atomic_ref<T>(*target).exchange(value);
}

template <InterlockedInteger T>
inline T InterlockedCompareExchange(T* target, T exchange, T comparand) noexcept {
  std::atomic_ref<T>(*target).compare_exchange_strong(comparand, exchange);
  return comparand;  // on failure compare_exchange stored the value it found
}

}  // namespace plat
