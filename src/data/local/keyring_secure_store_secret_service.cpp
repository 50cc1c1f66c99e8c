// The Secret Service backend (libsecret), for every platform but Windows.
#include "data/local/keyring_secure_store.h"

#include "core/utils/secret_text.h"

#ifndef Q_OS_WIN

#include <libsecret/secret.h>

using namespace Qt::Literals::StringLiterals;

namespace ravlo::keyring {

namespace {

// Entries are matched by the two string attributes "application" and "key"; the entry with the
// null name ends the list. With SECRET_SCHEMA_NONE the schema name takes part in matching too, so
// changing it would hide the entries already stored.
const SecretSchema *schema()
{
    static const SecretSchema value = {
        "org.ravlo.SecureStore",
        SECRET_SCHEMA_NONE,
        {
            {"application", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {"key", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
        },
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    };
    return &value;
}

// Turns a GLib error into the short code that KeyringError carries. KeyringSecureStore::failureFor
// compares the code with "KeyringLocked", so both ways in which a locked keyring is reported here
// must give exactly that text.
QString codeOf(const GError *error)
{
    if (error->domain == SECRET_ERROR) {
        switch (error->code) {
        case SECRET_ERROR_IS_LOCKED: return u"KeyringLocked"_s;
        case SECRET_ERROR_NO_SUCH_OBJECT: return u"NoSuchObject"_s;
        case SECRET_ERROR_PROTOCOL: return u"Protocol"_s;
        case SECRET_ERROR_ALREADY_EXISTS: return u"AlreadyExists"_s;
        default: return u"SecretError"_s + QString::number(error->code);
        }
    }
    // This test comes before the G_IO_ERROR one because GDBus puts remote errors whose name it
    // does not know into that domain. There they would lose their name and become a bare "IOError"
    // with a number.
    if (g_dbus_error_is_remote_error(error)) {
        gchar *remote = g_dbus_error_get_remote_error(error);
        const QString name = QString::fromUtf8(remote);
        g_free(remote);
        if (name == u"org.freedesktop.Secret.Error.IsLocked"_s)
            return u"KeyringLocked"_s;
        // Keeps the part after the last dot: "org.freedesktop.DBus.Error.NoReply" gives "NoReply".
        return name.section(u'.', -1);
    }
    if (error->domain == G_IO_ERROR) {
        switch (error->code) {
        case G_IO_ERROR_NOT_FOUND: return u"NotFound"_s;
        case G_IO_ERROR_CANCELLED: return u"Cancelled"_s;
        case G_IO_ERROR_TIMED_OUT: return u"TimedOut"_s;
        case G_IO_ERROR_CONNECTION_REFUSED: return u"ConnectionRefused"_s;
        default: return u"IOError"_s + QString::number(error->code);
        }
    }
    // Any other domain is named together with its number, so that codes of different domains stay
    // distinct.
    return QString::fromUtf8(g_quark_to_string(error->domain)) + u':' + QString::number(error->code);
}

// No session bus to connect to, or no Secret Service on it (nothing owns or can start the name).
bool serviceMissing(const GError *error)
{
    if (g_dbus_error_is_remote_error(error)) {
        gchar *remote = g_dbus_error_get_remote_error(error);
        const QString name = QString::fromUtf8(remote);
        g_free(remote);
        return name == u"org.freedesktop.DBus.Error.ServiceUnknown"_s
               || name == u"org.freedesktop.DBus.Error.NameHasNoOwner"_s
               || name.startsWith(u"org.freedesktop.DBus.Error.Spawn."_s);
    }
    // Reached for D-Bus errors without a remote name, which are told apart by number instead.
    if (error->domain == G_DBUS_ERROR)
        return error->code == G_DBUS_ERROR_SERVICE_UNKNOWN || error->code == G_DBUS_ERROR_NAME_HAS_NO_OWNER
               || error->code == G_DBUS_ERROR_SPAWN_SERVICE_NOT_FOUND || error->code == G_DBUS_ERROR_FILE_NOT_FOUND;
    // Autolaunching a session bus for the display failed (its launcher is not installed).
    if (error->domain == G_SPAWN_ERROR)
        return true;
    // Connecting to the session bus: its socket is missing or refuses, or there is no address.
    return error->domain == G_IO_ERROR
           && (error->code == G_IO_ERROR_NOT_FOUND || error->code == G_IO_ERROR_CONNECTION_REFUSED
               || error->code == G_IO_ERROR_FAILED || error->code == G_IO_ERROR_NOT_SUPPORTED);
}

Outcome failed(GError *error)
{
    Outcome outcome;
    const bool missing = serviceMissing(error);
    outcome.error = KeyringError(missing ? u"NoSecretService"_s : codeOf(error), QString::fromUtf8(error->message),
                                 missing);
    g_error_free(error);
    return outcome;
}

} // namespace

// An absent key is not an error: the lookup then gives null with no error set, and the outcome has
// neither error nor value. An empty secret, by contrast, gives a value that is an empty string.
Outcome read(const QString &application, const QString &key)
{
    const QByteArray app = application.toUtf8();
    const QByteArray name = key.toUtf8();
    GError *error = nullptr;
    // The attributes are passed as name and value pairs ended by a null pointer. The byte arrays
    // above are named locals because the call reads their buffers directly.
    gchar *secret = secret_password_lookup_sync(schema(), nullptr, &error, "application", app.constData(), "key",
                                                name.constData(), nullptr);
    if (error)
        return failed(error);
    Outcome outcome;
    if (secret) {
        outcome.value = QString::fromUtf8(secret);
        // Memory from the lookup has to go back through libsecret's own function, which also
        // clears it before freeing it.
        secret_password_free(secret);
    }
    return outcome;
}

// Storing under attributes that already exist replaces that entry, which gives SecureStore::write
// its replacing behaviour. The label, for example "ravlo: some.key", is only what keyring managers
// display; lookups go by the attributes. It holds the key in readable form, so keys should not
// contain secrets.
Outcome write(const QString &application, const QString &key, const QString &value)
{
    const QByteArray app = application.toUtf8();
    const QByteArray name = key.toUtf8();
    const QByteArray label = (application + u": "_s + key).toUtf8();
    QByteArray secret = value.toUtf8();
    GError *error = nullptr;
    const gboolean stored = secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, label.constData(),
                                                       secret.constData(), nullptr, &error, "application",
                                                       app.constData(), "key", name.constData(), nullptr);
    // Wiped before the result is looked at, so that the failure returns below are covered as well.
    wipeSecret(secret);
    if (error)
        return failed(error);
    Outcome outcome;
    if (!stored) {
        // Only a refused or dismissed unlock of the collection ends without an error.
        outcome.error = KeyringError(u"KeyringLocked"_s, u"The keyring was not unlocked"_s);
    }
    return outcome;
}

// The boolean result is not used: it is false when nothing matched, and removing an absent key
// counts as success.
Outcome remove(const QString &application, const QString &key)
{
    const QByteArray app = application.toUtf8();
    const QByteArray name = key.toUtf8();
    GError *error = nullptr;
    secret_password_clear_sync(schema(), nullptr, &error, "application", app.constData(), "key", name.constData(),
                               nullptr);
    if (error)
        return failed(error);
    return {};
}

// Searches by the application attribute alone, so entries under every key match. Without
// SECRET_SEARCH_ALL only one match would come back, and SECRET_SEARCH_UNLOCK may prompt the user
// and block the worker thread until the prompt is answered.
Outcome readAll(const QString &application)
{
    const QByteArray app = application.toUtf8();
    GError *error = nullptr;
    GList *items = secret_password_search_sync(
        schema(), SecretSearchFlags(SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK | SECRET_SEARCH_LOAD_SECRETS), nullptr,
        &error, "application", app.constData(), nullptr);
    if (error)
        return failed(error);

    Outcome outcome;
    for (GList *node = items; node; node = node->next) {
        auto *item = static_cast<SecretRetrievable *>(node->data);
        GHashTable *attributes = secret_retrievable_get_attributes(item);
        const auto *key = static_cast<const gchar *>(g_hash_table_lookup(attributes, "key"));
        const auto *owner = static_cast<const gchar *>(g_hash_table_lookup(attributes, "application"));
        // Both strings belong to the attribute table, so the table is released only after the key
        // has been copied into the entries.
        if (key && owner && app == owner) {
            SecretValue *value = secret_retrievable_retrieve_secret_sync(item, nullptr, &error);
            // One unreadable item fails the whole listing, and the entries gathered so far are
            // dropped, so a caller never takes a partial list for a full one. The table and the
            // list are released here because this return skips the releases below.
            if (error) {
                g_hash_table_unref(attributes);
                g_list_free_full(items, g_object_unref);
                return failed(error);
            }
            if (value) {
                // The text is null for a secret that is not plain text; such an item is left out
                // of the entries.
                if (const gchar *text = secret_value_get_text(value))
                    outcome.entries.insert(QString::fromUtf8(key), QString::fromUtf8(text));
                secret_value_unref(value);
            }
        }
        g_hash_table_unref(attributes);
    }
    // The list owns a reference to each item, so both the nodes and the items are released.
    g_list_free_full(items, g_object_unref);
    return outcome;
}

} // namespace ravlo::keyring

#endif
