#pragma once
// The bytes a simulated phone received from the PC, recorded by its trace,
// whole or split at each carriage return.
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "testing/phonesim/PhoneSim.h"

namespace kvcommltest {

class PhoneWireTrace {
 public:
  void Attach(nuvtest::PhoneSim& phone) {
    phone.SetTrace([this](char direction, std::string_view bytes) {
      if (direction != 'H') return;
      std::lock_guard lock(m_Mutex);
      m_Bytes.append(bytes);
    });
  }
  std::string Bytes() {
    std::lock_guard lock(m_Mutex);
    return m_Bytes;
  }
  std::vector<std::string> Lines() {
    const std::string bytes = Bytes();
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t at = bytes.find('\r'); at != std::string::npos; at = bytes.find('\r', start)) {
      lines.push_back(bytes.substr(start, at - start));
      start = at + 1;
    }
    return lines;
  }

 private:
  std::mutex m_Mutex;
  std::string m_Bytes;
};

}  // namespace kvcommltest
