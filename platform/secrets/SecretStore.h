#pragma once
// The per-user secret store: small secrets (a remembered SIM code, the
// password of a connection) that a program keeps for the user between runs.
//
// When the user's session has a Secret Service (GNOME Keyring, KWallet:
// SecretService.h), the values are kept there, in the user's default
// collection, and a value of the same name left in the file by a run
// without one is removed from the file once it is written anew; a value not
// found in the service is still looked for in the file. Without a service,
// each program has its store, named by its scope ("Dravinsel"), in the file
// <UserConfig>/secrets/<scope>.secrets (Locations.h; under NUV_ROOT in
// tests). The folder is made with mode 0700 and the file with 0600; a folder
// or file that belongs to another user, is a symbolic link, or is open to
// group or others is refused (err::AccessDenied) and left as it is, since
// someone else could then read or plant the secrets. Writes replace the file
// whole (a private temporary file in the same folder, flushed, renamed over
// it), under an flock that serialises the programs of the user, so a crash
// never leaves half a file and two programs never lose each other's change.
//
// A damaged file (SecretFileFormat.h) is never rewritten: reading and writing
// both fail with err::InvalidData and the file stays for the user to look at.
// Failures return false / std::nullopt with LastError() set; an absent name
// reads as std::nullopt with LastError() == err::FileNotFound.
//
// Values are never written anywhere else, never traced and never part of an
// error text: callers must not trace them either.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace plat {

class SecretStore {
 public:
  static constexpr std::size_t kMaxNameBytes = 256;
  static constexpr std::size_t kMaxValueBytes = 4096;

  // `scope`: letters, digits, '_', '-' and '.', not starting with '.'; an
  // invalid scope makes every call fail with err::InvalidName.
  explicit SecretStore(std::string scope);

  [[nodiscard]] std::optional<std::string> Get(std::string_view name) const;
  // An empty name, or one or a value over the limits: err::InvalidParameter.
  [[nodiscard]] bool Put(std::string_view name, std::string_view value);
  // True also when the name was not stored.
  [[nodiscard]] bool Remove(std::string_view name);
  // Several values at once (one rewrite of the file): all or none is
  // stored.
  [[nodiscard]] bool PutMany(const std::vector<std::pair<std::string, std::string>>& values);
  [[nodiscard]] bool RemoveMany(const std::vector<std::string>& names);

  // Whether the values go to the session's Secret Service at this moment.
  [[nodiscard]] static bool UsesSecretService();

  // The store's file (its folder is created when missing).
  [[nodiscard]] std::filesystem::path FilePath() const;

 private:
  struct Edit {
    std::string_view name;
    const std::string_view* value;  // nullptr: remove
  };
  [[nodiscard]] bool ChangeFile(const std::vector<Edit>& edits);

  std::string scope_;
  bool validScope_ = false;
};

}  // namespace plat
