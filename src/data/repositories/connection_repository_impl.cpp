/*
 * Keeps one connection in two places: a JSON entry in the database for the environment and
 * options, and the credential store for the client id and secret. Loading reads the entry first,
 * because its environment is the key for the credential lookup. Saving writes `erp` as false when
 * the credentials are incomplete, and loading then skips the credential store and returns empty
 * credentials. Clearing loads the connection before it deletes anything, since the token's key
 * comes from the saved configuration.
 */
#include "data/repositories/connection_repository_impl.h"

#include "core/json/strict_json.h"
#include "core/logging/logger.h"
#include "data/local/credential_store.h"
#include "data/local/database/app_database.h"

using namespace Qt::Literals::StringLiterals;

namespace ravlo {

namespace {

const QString kConnectionKey = u"connection"_s;

Logger &connectionLog()
{
    return Logger::get(u"ConnectionRepository");
}

// What the stored entry says, before the key store is asked.
struct StoredConnection
{
    EtaEnvironment environment;
    // True unless the entry says otherwise, so an entry without the key is expected to have stored
    // credentials.
    bool erp = true;
    std::optional<QString> onBehalfOf;
};

// Throws when the text is not a JSON object or "onBehalfOf" is not a text; none when the
// environment cannot be built.
std::optional<StoredConnection> decodeConnection(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    const OrderedJson json = OrderedJson::parse(bytes.constData(), bytes.constData() + bytes.size());
    strict::requireObject(json, "connection");

    const auto environmentJson = json.find("environment");
    if (environmentJson == json.end() || !environmentJson->is_object())
        return std::nullopt;
    std::optional<EtaEnvironment> environment;
    try {
        // A failure here is logged and gives none, while the errors of the strict checks in this
        // function leave it and are caught by load.
        environment = EtaEnvironment::fromJson(*environmentJson);
    } catch (const std::exception &e) {
        connectionLog().warning(u"The saved connection's environment cannot be read: "_s + QString::fromUtf8(e.what()));
        return std::nullopt;
    }

    const auto erp = json.find("erp");
    // Only the boolean false switches it off: a missing key, null, 0 or the text "false" all leave
    // it on.
    const bool erpOff = erp != json.end() && erp->is_boolean() && !erp->get<bool>();
    return StoredConnection{*environment, !erpOff, strict::optionalString(json, "onBehalfOf")};
}

} // namespace

ConnectionRepositoryImpl::ConnectionRepositoryImpl(AppDatabase &db, CredentialStore &credentials)
    : m_db(db), m_credentials(credentials)
{
}

QCoro::Task<std::optional<ConnectionConfig>> ConnectionRepositoryImpl::load()
{
    const std::optional<QString> text = co_await m_db.readValue(kConnectionKey);
    if (!text)
        co_return std::nullopt;

    std::optional<StoredConnection> stored;
    try {
        stored = decodeConnection(*text);
    } catch (const std::exception &e) {
        connectionLog().warning(u"The saved connection cannot be read and is ignored: "_s + QString::fromUtf8(e.what()));
        co_return std::nullopt;
    }
    if (!stored)
        co_return std::nullopt;

    // This connection was saved without complete credentials, so missing ones are no reason to
    // give none. `onBehalfOf` is not carried over here.
    if (!stored->erp)
        co_return ConnectionConfig{stored->environment, EtaCredentials{}, std::nullopt};

    const std::optional<EtaCredentials> credentials = co_await m_credentials.readCredentials(stored->environment);
    if (!credentials || !credentials->isComplete())
        co_return std::nullopt;
    co_return ConnectionConfig{stored->environment, *credentials, stored->onBehalfOf};
}

QCoro::Task<> ConnectionRepositoryImpl::save(ConnectionConfig config)
{
    // Incomplete credentials are deleted rather than written, so that an earlier pair for the same
    // environment does not stay behind.
    const bool complete = config.credentials.isComplete();
    if (complete)
        co_await m_credentials.writeCredentials(config.environment, config.credentials);
    else
        co_await m_credentials.deleteCredentials(config.environment);

    // The client id and secret never enter this entry.
    OrderedJson json = OrderedJson::object();
    json["environment"] = config.environment.toJson();
    if (!complete)
        json["erp"] = false;
    // The text is stored trimmed, and a blank one leaves the key out: " 123 " becomes "123", while
    // "  " is treated like no value.
    const QString onBehalfOf = config.onBehalfOf.value_or(QString()).trimmed();
    if (!onBehalfOf.isEmpty())
        json["onBehalfOf"] = onBehalfOf.toStdString();
    co_await m_db.writeValue(kConnectionKey, QString::fromStdString(json.dump()));
}

QCoro::Task<> ConnectionRepositoryImpl::clear(EtaEnvironment environment)
{
    // This has to come first: once the credentials or the entry are gone, load can no longer
    // supply the configuration that tokenKey needs.
    const std::optional<ConnectionConfig> saved = co_await load();
    if (saved)
        co_await m_credentials.deleteToken(saved->tokenKey());
    // The credentials follow the argument, while the token above follows the saved connection. The
    // entry goes last, so a failing key store leaves it in place.
    co_await m_credentials.deleteCredentials(environment);
    co_await m_db.deleteValue(kConnectionKey);
}

} // namespace ravlo
