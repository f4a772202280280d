#pragma once
// Network namespaces for tests that make interfaces and routes: a test's
// network stays its own and the machine's routes are untouched.
//
//   std::string why;
//   auto net = nuvtest::NetNamespace::Create(&why);
//   if (!net) GTEST_SKIP() << why;
//   net->Run([&] { /* make a socket or an interface there */ });
//   { nuvtest::NetNamespace::Entered inside(*net);  // this thread, until the scope ends
//     /* threads started and programs run now are inside too */ }
//
// A new namespace has only its loopback interface, brought up here.
// Descriptors made inside (sockets, TUN devices) keep working from any
// thread. Creating one needs the right to (root); Create() says why not.
#include <functional>
#include <memory>
#include <string>

namespace nuvtest {

class NetNamespace {
 public:
  [[nodiscard]] static std::unique_ptr<NetNamespace> Create(std::string* why);
  ~NetNamespace();
  NetNamespace(const NetNamespace&) = delete;
  NetNamespace& operator=(const NetNamespace&) = delete;

  // Runs `body` on a thread inside and waits for it.
  void Run(const std::function<void()>& body) const;

  // The calling thread inside for the scope's lifetime.
  class Entered {
   public:
    explicit Entered(const NetNamespace& ns);
    ~Entered();
    Entered(const Entered&) = delete;
    Entered& operator=(const Entered&) = delete;
    [[nodiscard]] bool ok() const noexcept { return ok_; }

   private:
    int saved_ = -1;
    bool ok_ = false;
  };

 private:
  explicit NetNamespace(int fd) : fd_(fd) {}
  int fd_;
};

}  // namespace nuvtest
