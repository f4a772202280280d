/*
 * Stores, looks up and clears single values in the session's keyring with libsecret's blocking
 * calls. A call builds a table of three string attributes that identifies the item, passes it on
 * with the shared schema, and turns the GError it may get back into LastError(). Whether the
 * keyring can be used at all is asked of the bus beforehand, by name, without touching an item.
 */
#include "platform/secrets/SecretService.h"

#include <libsecret/secret.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

#include "platform/core/Errors.h"
#include "platform/text/StringUtil.h"

namespace plat::secretservice {
namespace {

constexpr const char* kSecretsBusName = "org.freedesktop.secrets";

// The schema is static because libsecret gets a pointer to it in each operation. Its attribute
// list ends at the entry with a null name. With SECRET_SCHEMA_NONE the schema's own name takes
// part in matching, so changing that name would hide items stored before.
const SecretSchema* Schema() {
  static const SecretSchema schema = {"org.nuv.SecretStore",
                                      SECRET_SCHEMA_NONE,
                                      {{"scope", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                       {"name", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                       {"root", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                       {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
                                      0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  return &schema;
}

std::string RootAttribute() {
  const char* root = std::getenv("NUV_ROOT");
  return root ? std::string(root) : std::string();
}

// D-Bus strings must be UTF-8 and end at a zero byte, so other names go in as hex. A name that
// itself begins with "hex:" is encoded too; otherwise the plain name "hex:41" and an encoded one
// could end up as the same item.
std::string NameAttribute(std::string_view name) {
  const bool plain = name.find('\0') == std::string_view::npos &&
                     g_utf8_validate(name.data(), static_cast<gssize>(name.size()), nullptr) &&
                     name.rfind("hex:", 0) != 0;
  return plain ? std::string(name) : "hex:" + HexEncode(name);
}

// The attribute table lives as long as the strings it points into.
class Attributes {
 public:
  // The table is made without copy or free functions: it borrows the literals and the data of the
  // three member strings. These must not change or move while the table is in use.
  Attributes(std::string_view scope, std::string_view name)
      : scope_(scope), name_(NameAttribute(name)), root_(RootAttribute()),
        table_(g_hash_table_new(g_str_hash, g_str_equal)) {
    g_hash_table_insert(table_, const_cast<char*>("scope"), scope_.data());
    g_hash_table_insert(table_, const_cast<char*>("name"), name_.data());
    g_hash_table_insert(table_, const_cast<char*>("root"), root_.data());
  }
  ~Attributes() { g_hash_table_unref(table_); }
  // A copy would have its table pointing into the strings of the source object.
  Attributes(const Attributes&) = delete;
  Attributes& operator=(const Attributes&) = delete;
  [[nodiscard]] GHashTable* get() const { return table_; }
  [[nodiscard]] const std::string& name() const { return name_; }

 private:
  std::string scope_, name_, root_;
  GHashTable* table_;
};

// Takes over the error: it is freed here and must not be used afterwards. With a null error
// LastError() stays as it was, so callers set success themselves.
bool Failed(GError* error) {
  if (!error) return false;
  // Never part of a trace: a service's message may quote what it was given.
  SetLastError(error->domain == G_IO_ERROR && error->code == G_IO_ERROR_PERMISSION_DENIED ? err::AccessDenied
                                                                                         : err::GenFailure);
  g_error_free(error);
  return true;
}

// A session bus to ask, without letting GIO start one (its X11 autolaunch).
bool SessionBusKnown() {
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (address && *address) return true;
  // Without an address in the environment, the socket named "bus" in the runtime folder is the
  // sign of a session bus. Some other kind of file there does not count.
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (!runtime || !*runtime) return false;
  struct stat st {};
  return ::stat((std::filesystem::path(runtime) / "bus").c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

// Serves two questions with one call. NameHasOwner takes the name as argument and answers with a
// boolean; ListActivatableNames takes none and answers with a list to search. An error or the 5000
// ms timeout counts as not offered.
bool BusOffers(GDBusConnection* bus, const char* method, const char* name) {
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", method,
      std::string_view(method) == "NameHasOwner" ? g_variant_new("(s)", name) : nullptr, nullptr,
      G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
  if (!reply) {
    g_error_free(error);
    return false;
  }
  bool found = false;
  if (g_variant_is_of_type(reply, G_VARIANT_TYPE("(b)"))) {
    gboolean owned = FALSE;
    g_variant_get(reply, "(b)", &owned);
    found = owned != FALSE;
  } else if (g_variant_is_of_type(reply, G_VARIANT_TYPE("(as)"))) {
    GVariantIter* names = nullptr;
    g_variant_get(reply, "(as)", &names);
    // "&s" lends a pointer into the reply instead of copying, so the reply is released after the
    // search.
    const gchar* each = nullptr;
    while (!found && g_variant_iter_next(names, "&s", &each)) found = std::string_view(each) == name;
    g_variant_iter_free(names);
  }
  g_variant_unref(reply);
  return found;
}

}  // namespace

bool Available() {
  if (std::getenv("NUV_ROOT")) {
    const char* wanted = std::getenv("NUV_SECRET_SERVICE");
    if (!wanted || std::string_view(wanted) != "1") return false;
  }
  if (!SessionBusKnown()) return false;
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!bus) {
    g_error_free(error);
    return false;
  }
  // A running service answers the first question; the second finds one that the bus could still
  // start.
  const bool offered = BusOffers(bus, "NameHasOwner", kSecretsBusName) ||
                       BusOffers(bus, "ListActivatableNames", kSecretsBusName);
  // Gives back our reference to the connection, which GIO shares within the process.
  g_object_unref(bus);
  return offered;
}

std::optional<std::string> Get(std::string_view scope, std::string_view name, bool* failed) {
  *failed = false;
  const Attributes attributes(scope, name);
  GError* error = nullptr;
  SecretValue* value = secret_password_lookupv_binary_sync(Schema(), attributes.get(), nullptr, &error);
  if (Failed(error)) {
    *failed = true;
    return std::nullopt;
  }
  // A null value without an error means that no item matched, which leaves *failed false.
  if (!value) {
    SetLastError(err::FileNotFound);
    return std::nullopt;
  }
  gsize length = 0;
  // The bytes belong to the value object, so they are copied before it is released. Taking the
  // length along keeps zero bytes inside a secret.
  const gchar* bytes = secret_value_get(value, &length);
  std::string text(bytes, length);
  secret_value_unref(value);
  SetLastError(err::Success);
  return text;
}

bool Put(std::string_view scope, std::string_view name, std::string_view value) {
  const Attributes attributes(scope, name);
  // The label is what keyring programs display. It has the encoded name, so it stays readable for
  // binary names, and holds nothing of the value.
  const std::string label = std::string(scope) + ": " + attributes.name();
  SecretValue* secret = secret_value_new(value.data(), static_cast<gssize>(value.size()), "application/octet-stream");
  GError* error = nullptr;
  // An item with the same attributes is updated rather than doubled.
  const gboolean stored = secret_password_storev_binary_sync(Schema(), attributes.get(), SECRET_COLLECTION_DEFAULT,
                                                             label.c_str(), secret, nullptr, &error);
  secret_value_unref(secret);
  if (Failed(error)) return false;
  if (!stored) {
    SetLastError(err::GenFailure);
    return false;
  }
  SetLastError(err::Success);
  return true;
}

bool Remove(std::string_view scope, std::string_view name) {
  const Attributes attributes(scope, name);
  GError* error = nullptr;
  (void)secret_password_clearv_sync(Schema(), attributes.get(), nullptr, &error);
  // The call's own result is dropped because it is also false when nothing matched; the error
  // alone tells a failure.
  if (Failed(error)) return false;
  SetLastError(err::Success);
  return true;
}

}  // namespace plat::secretservice
