#pragma once
// The session's Secret Service (the freedesktop interface over D-Bus that
// GNOME Keyring and KWallet provide), reached through libsecret: where the
// secret store keeps its values when the user's session has one.
//
// Items carry the attributes "scope" (the store's scope), "name" (the
// value's name; hex after "hex:" when it is not plain UTF-8 text) and
// "root" (the data root the program runs under, empty for the user's own
// data), so that stores of other scopes or of a test's own root never mix.
#include <optional>
#include <string>
#include <string_view>

namespace plat::secretservice {

// Whether the session bus has the Secret Service (running or startable).
// Outside the user's own data (NUV_ROOT set) only when NUV_SECRET_SERVICE
// is 1, so that a program run on a test's root never writes to the
// keyring of the desktop it runs on unless the test started its own.
[[nodiscard]] bool Available();

// Not found: std::nullopt with *failed false; a service error: *failed true
// and LastError() set.
[[nodiscard]] std::optional<std::string> Get(std::string_view scope, std::string_view name, bool* failed);
[[nodiscard]] bool Put(std::string_view scope, std::string_view name, std::string_view value);
// True also when there was nothing of that name.
[[nodiscard]] bool Remove(std::string_view scope, std::string_view name);

}  // namespace plat::secretservice
