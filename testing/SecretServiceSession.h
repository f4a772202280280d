#pragma once
// A desktop session's Secret Service of the test's own: a private session
// bus and GNOME Keyring on it, its login keyring made and unlocked in the
// test's folder, named by DBUS_SESSION_BUS_ADDRESS for the object's life
// (and NUV_SECRET_SERVICE=1, which lets the secret store use it under a
// test's data root), so that the product finds it as it finds a desktop's.
//
//   nuvtest::SecretServiceSession keyring(scratch);
//   if (!keyring.ready()) GTEST_SKIP() << keyring.why();
//   ... keyring.Search("scope", "NUVGPRS") ...
//
// Both processes are the test's own and end, by their ids, with the object.
#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "testing/SessionBus.h"

namespace nuvtest {

class SecretServiceSession {
 public:
  explicit SecretServiceSession(const std::filesystem::path& scratch);
  ~SecretServiceSession();
  SecretServiceSession(const SecretServiceSession&) = delete;
  SecretServiceSession& operator=(const SecretServiceSession&) = delete;

  [[nodiscard]] bool ready() const { return ready_; }
  [[nodiscard]] const std::string& why() const { return why_; }
  // The folder the keyring daemon keeps its files in.
  [[nodiscard]] std::filesystem::path keyringFolder() const { return scratch_ / "data" / "keyrings"; }

  // How many items the service itself (SearchItems, asked by busctl) holds
  // with that attribute; none when the call failed.
  [[nodiscard]] std::optional<int> CountItems(const std::string& attribute, const std::string& value);

 private:
  // Whether the session's default collection exists and is unlocked.
  bool DefaultCollectionUnlocked();
  std::filesystem::path scratch_;
  std::unique_ptr<SessionBus> bus_;
  std::string address_;
  std::optional<std::string> savedWanted_;
  pid_t keyring_ = -1;
  bool ready_ = false;
  std::string why_;
};

}  // namespace nuvtest
