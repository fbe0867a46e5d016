/*
 * Keeps secrets in the desktop keyring through libsecret's blocking password calls. Each operation
 * first checks for a session bus, then builds an attribute table from the key and hands it, with
 * the shared schema, to lookup, store or clear. Any GError is freed here and turned into nullopt
 * or false, so callers never see one. reachable() runs the same lookup on a probe key to tell a
 * working service from an absent one.
 */
#include "keyring/secret_service.h"

#include <libsecret/secret.h>

#include <cstdlib>
#include <memory>

namespace keyring {
namespace {

// Built once on the first call and kept for the whole process, so the pointer given to libsecret
// stays valid on every call; the entry with a null name ends the attribute list.
const SecretSchema* schema() {
  static const SecretSchema value = {kSchemaName,
                                     SECRET_SCHEMA_NONE,
                                     {
                                         {"kind", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                         {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                         {"carrier", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                         {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
                                     },
                                     0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  return &value;
}

struct TableDeleter {
  void operator()(GHashTable* table) const { g_hash_table_unref(table); }
};
using Attributes = std::unique_ptr<GHashTable, TableDeleter>;

// The strings stay owned by `key`, which outlives the table.
Attributes attributesOf(const SecretKey& key) {
  // The table has no destroy functions, so freeing it releases none of the strings inserted below.
  Attributes table(g_hash_table_new(g_str_hash, g_str_equal));
  g_hash_table_insert(table.get(), const_cast<char*>("kind"), const_cast<char*>(kindName(key.kind)));
  g_hash_table_insert(table.get(), const_cast<char*>("account"), const_cast<char*>(key.account.c_str()));
  // An empty carrier is left out of the table rather than sent as an empty attribute value.
  if (!key.carrier.empty())
    g_hash_table_insert(table.get(), const_cast<char*>("carrier"), const_cast<char*>(key.carrier.c_str()));
  return table;
}

// Without a session bus libsecret would try to start one through X11; a
// program run from a console or a script then simply has no keyring.
bool hasSessionBus() {
  // A non-empty bus address is enough; otherwise a socket file is looked for, e.g.
  // XDG_RUNTIME_DIR=/run/user/1000 tests /run/user/1000/bus.
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (address && *address) return true;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (!runtime || !*runtime) return false;
  const std::string socket = std::string(runtime) + "/bus";
  return g_file_test(socket.c_str(), G_FILE_TEST_EXISTS);
}

}  // namespace

bool SecretServiceStore::reachable() {
  if (!hasSessionBus()) return false;
  GError* error = nullptr;
  // A missing secret gives a null value with no error, and that still counts as reachable; only a
  // failed read says no.
  const SecretKey probe{SecretKind::OAuthClientSecret, "daybook-probe", {}};
  const Attributes attributes = attributesOf(probe);
  gchar* value = secret_password_lookupv_sync(schema(), attributes.get(), nullptr, &error);
  if (value) secret_password_free(value);
  if (error) {
    g_error_free(error);
    return false;
  }
  return true;
}

std::optional<std::string> SecretServiceStore::lookup(const SecretKey& key) {
  // Without a bus this answers nullopt just like a missing secret, so callers cannot tell the two
  // apart.
  if (!hasSessionBus()) return std::nullopt;
  GError* error = nullptr;
  const Attributes attributes = attributesOf(key);
  gchar* value = secret_password_lookupv_sync(schema(), attributes.get(), nullptr, &error);
  // The error is dropped; a null value then answers nullopt whatever the cause.
  if (error) g_error_free(error);
  if (!value) return std::nullopt;
  std::string text(value);
  secret_password_free(value);
  return text;
}

bool SecretServiceStore::store(const SecretKey& key, const std::string& value) {
  // An empty value clears the item instead of storing an empty password, as SecretStore::store
  // requires.
  if (value.empty()) return remove(key);
  if (!hasSessionBus()) return false;
  GError* error = nullptr;
  const Attributes attributes = attributesOf(key);
  const std::string label = labelFor(key);
  const gboolean ok = secret_password_storev_sync(schema(), attributes.get(), SECRET_COLLECTION_DEFAULT,
                                                  label.c_str(), value.c_str(), nullptr, &error);
  if (error) g_error_free(error);
  return ok;
}

bool SecretServiceStore::remove(const SecretKey& key) {
  if (!hasSessionBus()) return false;
  GError* error = nullptr;
  const Attributes attributes = attributesOf(key);
  // The call's return value is ignored, so only a reported error makes this false.
  secret_password_clearv_sync(schema(), attributes.get(), nullptr, &error);
  if (error) {
    g_error_free(error);
    return false;
  }
  return true;
}

std::string SecretServiceStore::whereText() const { return "데스크톱 키링 (Secret Service)"; }

}  // namespace keyring
