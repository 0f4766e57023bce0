#include "platform/SecretStore.h"

#include <libsecret/secret.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "platform/Trace.h"

namespace kelmot {
namespace {

// A keyring that is there answers a ping at once; one that does not answer in this time
// is treated as absent rather than leaving the window frozen.
constexpr int PingMilliseconds = 2000;
// Every later call on the service, bounded the same way (GDBus would wait 25 s).
constexpr int CallMilliseconds = 4000;
constexpr std::chrono::seconds QuietAfterTimeOut{60};
constexpr const char* ServiceName = "org.freedesktop.secrets";
constexpr const char* ApplicationName = "Kelmot";

const SecretSchema& settingSchema() {
    static const SecretSchema schema = [] {
        SecretSchema made{};
        made.name = "com.brackwell.Kelmot.Setting";
        made.flags = SECRET_SCHEMA_NONE;
        made.attributes[0] = {"application", SECRET_SCHEMA_ATTRIBUTE_STRING};
        made.attributes[1] = {"setting", SECRET_SCHEMA_ATTRIBUTE_STRING};
        return made;
    }();
    return schema;
}

struct Unref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
using Service = std::unique_ptr<SecretService, Unref>;

struct FreeError {
    void operator()(GError* error) const { g_error_free(error); }
};
using Error = std::unique_ptr<GError, FreeError>;

struct FreeAttributes {
    void operator()(GHashTable* table) const { g_hash_table_unref(table); }
};
using Attributes = std::unique_ptr<GHashTable, FreeAttributes>;

struct FreeItems {
    void operator()(GList* items) const { g_list_free_full(items, g_object_unref); }
};
using Items = std::unique_ptr<GList, FreeItems>;

// Only GLib's words for what failed: no secret ever reaches a GError.
void complain(const std::string& what, const GError* error) {
    traceLine(TraceChannel::Err, "Warning: system keyring: " + what +
                                     (error ? std::string(": ") + error->message : std::string()));
}

Attributes attributesOf(const std::string& key) {
    return Attributes(secret_attributes_build(&settingSchema(), "application", ApplicationName,
                                              "setting", key.c_str(), nullptr));
}

// Only a bus the session already has: GLib would otherwise launch one of its own (an
// "autolaunch:" address, or none at all under X11), which outlives the program.
bool sessionBusGiven() {
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    return address && *address && !std::strstr(address, "autolaunch:");
}

class SecretServiceStore : public SecretStore {
public:
    bool available() override { return open() != nullptr; }

    bool store(const std::string& key, const std::string& value) override {
        const Service service = open();
        if (!service) return false;
        SecretValue* secret =
            secret_value_new(value.data(), static_cast<gssize>(value.size()), "text/plain");
        GError* raw = nullptr;
        const std::string label = std::string(ApplicationName) + ": " + key;
        const bool stored = secret_service_store_sync(
            service.get(), &settingSchema(), attributesOf(key).get(), SECRET_COLLECTION_DEFAULT,
            label.c_str(), secret, nullptr, &raw);
        secret_value_unref(secret);
        const Error error(raw);
        if (!stored) complain("cannot keep " + key, error.get());
        return stored;
    }

    Lookup lookup(const std::string& key, std::string& value) override {
        const Service service = open();
        if (!service) return Lookup::NoService;
        bool failed = false;
        const Items items = search(service.get(), key, SECRET_SEARCH_LOAD_SECRETS, failed);
        if (failed) return Lookup::NoService;
        for (GList* at = items.get(); at; at = at->next) {
            SecretItem* item = SECRET_ITEM(at->data);
            if (secret_item_get_locked(item)) continue;
            SecretValue* secret = secret_item_get_secret(item);
            if (!secret) continue;
            gsize length = 0;
            const gchar* bytes = secret_value_get(secret, &length);
            value.assign(bytes, length);
            secret_value_unref(secret);
            return Lookup::Found;
        }
        return Lookup::Missing;
    }

    bool erase(const std::string& key) override {
        const Service service = open();
        if (!service) return false;
        bool failed = false;
        const Items items = search(service.get(), key, SECRET_SEARCH_ALL, failed);
        if (failed) return false;
        bool erased = true;
        for (GList* at = items.get(); at; at = at->next) {
            SecretItem* item = SECRET_ITEM(at->data);
            // A copy in a locked keyring stays: deleting it would ask for its password.
            if (secret_item_get_locked(item)) continue;
            g_dbus_proxy_set_default_timeout(G_DBUS_PROXY(item), CallMilliseconds);
            GError* raw = nullptr;
            if (!secret_item_delete_sync(item, nullptr, &raw)) {
                const Error error(raw);
                complain("cannot forget " + key, error.get());
                erased = false;
            }
        }
        return erased;
    }

private:
    // The service when a keyring runs on the session bus and its default collection is
    // unlocked; null otherwise. Asking a locked keyring would open an unlock prompt, and
    // making a default collection would ask for a new keyring's password: both count as
    // no keyring, and the setting stays where it was.
    Service open() {
        if (!sessionBusGiven() || !busAnswers()) return nullptr;
        GError* raw = nullptr;
        Service service(secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &raw));
        const Error error(raw);
        if (!service) {
            complain("no session with the keyring", error.get());
            return nullptr;
        }
        g_dbus_proxy_set_default_timeout(G_DBUS_PROXY(service.get()), CallMilliseconds);
        if (!defaultUnlocked(service.get())) return nullptr;
        return service;
    }

    bool busAnswers() {
        // A keyring that let a ping time out is left alone for a while: every read of the
        // password would otherwise freeze the window for the whole time-out again.
        if (std::chrono::steady_clock::now() < quietUntil) return false;
        if (bus && g_dbus_connection_is_closed(bus.get())) bus.reset();
        GError* raw = nullptr;
        if (!bus) {
            bus.reset(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &raw));
            Error error(raw);
            if (!bus) return false;
            // GLib ends the whole process when the bus goes away; the window outlives it.
            g_dbus_connection_set_exit_on_close(bus.get(), FALSE);
        }
        // Only a keyring that runs already: a started one would ask to be unlocked.
        GVariant* reply = g_dbus_connection_call_sync(
            bus.get(), ServiceName, "/org/freedesktop/secrets", "org.freedesktop.DBus.Peer", "Ping",
            nullptr, nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START, PingMilliseconds, nullptr, &raw);
        const Error error(raw);
        if (!reply) {
            if (g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_TIMED_OUT)) {
                complain("no answer; not asked again for a minute", error.get());
                quietUntil = std::chrono::steady_clock::now() + QuietAfterTimeOut;
            }
            return false;
        }
        g_variant_unref(reply);
        return true;
    }

    static bool defaultUnlocked(SecretService* service) {
        GError* raw = nullptr;
        SecretCollection* collection = secret_collection_for_alias_sync(
            service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &raw);
        const Error error(raw);
        if (!collection) return false;
        const bool locked = secret_collection_get_locked(collection);
        g_object_unref(collection);
        return !locked;
    }

    static Items search(SecretService* service, const std::string& key, SecretSearchFlags flags,
                        bool& failed) {
        GError* raw = nullptr;
        // No SECRET_SEARCH_UNLOCK: unlocking is a prompt.
        Items items(secret_service_search_sync(service, &settingSchema(), attributesOf(key).get(),
                                               flags, nullptr, &raw));
        const Error error(raw);
        failed = error != nullptr;
        if (failed) complain("cannot search for " + key, error.get());
        return items;
    }

    std::unique_ptr<GDBusConnection, Unref> bus;
    std::chrono::steady_clock::time_point quietUntil;
};

} // namespace

SecretStore& SecretStore::system() {
    static SecretServiceStore keyring;
    return keyring;
}

} // namespace kelmot
