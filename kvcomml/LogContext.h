#pragma once
// CLogContext: the log context most objects of the device library carry, a
// short name passed with each of their log lines ("Detect" while a channel
// identifies a phone, "ATAnal" while it serves a caller), "no ctx" until the
// owner names it. The capacity counts characters; a longer name is cut.
// Safe to rename from one thread while another logs.
#include <cstddef>
#include <mutex>
#include <string>

namespace kvcomml {

class CLogContext {
 public:
  explicit CLogContext(std::size_t capacity = 255) : m_Capacity(capacity) {}
  virtual ~CLogContext() = default;

  [[nodiscard]] std::string get_LogContext() const {
    std::lock_guard lock(m_Mutex);
    return m_Context;
  }
  void put_LogContext(const char* name) {
    std::string text = name == nullptr ? std::string() : std::string(name);
    if (text.size() > m_Capacity) text.resize(m_Capacity);
    std::lock_guard lock(m_Mutex);
    m_Context = std::move(text);
  }

 private:
  const std::size_t m_Capacity;
  mutable std::mutex m_Mutex;
  std::string m_Context = "no ctx";
};

}  // namespace kvcomml
