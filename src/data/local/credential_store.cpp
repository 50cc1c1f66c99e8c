/*
 * Translates between typed credentials or tokens and JSON text kept in a SecureStore. Reads go
 * through readStoredObject, which fetches the text and accepts only a JSON object, and then pick
 * out the members they need; writes build the same object and store it as text. Connection and
 * point-of-sale entries get their keys from the key functions here, while token keys come from the
 * caller. The class caches nothing, so each read asks the store again.
 */
#include "data/local/credential_store.h"

#include "data/local/json_text.h"

#include <nlohmann/json.hpp>

#include <stdexcept>

using namespace Qt::Literals::StringLiterals;

namespace ravlo {

namespace {

using Json = nlohmann::ordered_json;

// The stored object, or nothing when the text is not a JSON object.
std::optional<Json> decodeStoredObject(const QString &text)
{
    // The false turns off parse exceptions: broken or empty text gives a discarded value instead.
    // Text such as [1,2] parses but is refused for not being an object.
    Json json = Json::parse(text.toStdString(), nullptr, false);
    if (json.is_discarded() || !json.is_object())
        return std::nullopt;
    return json;
}

// The JSON object stored under the key; nothing when the entry is missing or is not one.
QCoro::Task<std::optional<Json>> readStoredObject(SecureStore &store, QString key)
{
    // The store is held by reference across this await, so it must stay alive until the read has
    // finished. Its own errors are not caught.
    const std::optional<QString> text = co_await store.read(std::move(key));
    if (!text)
        co_return std::nullopt;
    co_return decodeStoredObject(*text);
}

// A member of another type counts as missing: for {"clientId": 5} the result is nothing. An empty
// string counts as present.
std::optional<QString> textMember(const Json &object, const char *name)
{
    const auto it = object.find(name);
    if (it == object.end() || !it->is_string())
        return std::nullopt;
    return QString::fromStdString(it->get_ref<const std::string &>());
}

} // namespace

CredentialStore::CredentialStore(std::shared_ptr<SecureStore> store) : m_store(std::move(store))
{
    // Refusing null here lets the other methods use m_store without a check.
    if (!m_store)
        throw std::invalid_argument("CredentialStore needs a secure store");
}

QString CredentialStore::credentialsKey(const EtaEnvironment &environment)
{
    return u"eta."_s + environment.storageKey() + u".credentials"_s;
}

QString CredentialStore::posCredentialsKey(const EtaEnvironment &environment, const QString &serial)
{
    return posCredentialsKey(environment.storageKey(), serial);
}

// The other overload ends here too, so a key made from the database's environment key matches one
// made from an EtaEnvironment: "test" and "12" give "eta.test.pos.12". Changing the format would
// leave entries already stored out of reach.
QString CredentialStore::posCredentialsKey(const QString &environmentKey, const QString &serial)
{
    return u"eta."_s + environmentKey + u".pos."_s + serial;
}

QCoro::Task<std::optional<EtaCredentials>> CredentialStore::readCredentials(EtaEnvironment environment)
{
    QCoro::Task<std::optional<Json>> reading = readStoredObject(*m_store, credentialsKey(environment));
    const std::optional<Json> object = co_await std::move(reading);
    if (!object)
        co_return std::nullopt;
    auto clientId = textMember(*object, "clientId");
    auto clientSecret = textMember(*object, "clientSecret");
    // Half a pair is of no use, so one missing member makes the whole entry read as absent.
    if (!clientId || !clientSecret)
        co_return std::nullopt;
    co_return EtaCredentials{std::move(*clientId), std::move(*clientSecret)};
}

QCoro::Task<> CredentialStore::writeCredentials(EtaEnvironment environment, EtaCredentials credentials)
{
    Json json = Json::object();
    // The member names must stay those readCredentials looks up, or entries would be written that
    // read as absent.
    json["clientId"] = credentials.clientId.toStdString();
    json["clientSecret"] = credentials.clientSecret.toStdString();
    co_await m_store->write(credentialsKey(environment), jsonText(json));
}

QCoro::Task<> CredentialStore::deleteCredentials(EtaEnvironment environment)
{
    // Removes this one entry; point-of-sale credentials and tokens lie under other keys and stay.
    co_await m_store->remove(credentialsKey(environment));
}

QCoro::Task<std::optional<PosCredentials>> CredentialStore::readPosCredentials(EtaEnvironment environment,
                                                                               QString serial)
{
    QCoro::Task<std::optional<Json>> reading = readStoredObject(*m_store, posCredentialsKey(environment, serial));
    const std::optional<Json> object = co_await std::move(reading);
    if (!object)
        co_return std::nullopt;
    auto clientId = textMember(*object, "clientId");
    auto clientSecret = textMember(*object, "clientSecret");
    auto presharedKey = textMember(*object, "presharedKey");
    // All three members are required here: an entry holding only the client ID and secret, enough
    // for readCredentials, reads as absent.
    if (!clientId || !clientSecret || !presharedKey)
        co_return std::nullopt;
    co_return PosCredentials{std::move(*clientId), std::move(*clientSecret), std::move(*presharedKey)};
}

QCoro::Task<> CredentialStore::writePosCredentials(EtaEnvironment environment, QString serial,
                                                   PosCredentials credentials)
{
    Json json = Json::object();
    // These names are the ones readPosCredentials requires; a new required member would make
    // entries stored earlier read as absent.
    json["clientId"] = credentials.clientId.toStdString();
    json["clientSecret"] = credentials.clientSecret.toStdString();
    json["presharedKey"] = credentials.presharedKey.toStdString();
    co_await m_store->write(posCredentialsKey(environment, serial), jsonText(json));
}

QCoro::Task<> CredentialStore::deletePosCredentials(EtaEnvironment environment, QString serial)
{
    co_await m_store->remove(posCredentialsKey(environment, serial));
}

QCoro::Task<std::optional<AccessToken>> CredentialStore::readToken(QString key)
{
    // Awaited outside the try block below, so a failure of the store reaches the caller; only a
    // failed conversion is swallowed.
    QCoro::Task<std::optional<Json>> reading = readStoredObject(*m_store, key);
    const std::optional<Json> object = co_await std::move(reading);
    if (!object)
        co_return std::nullopt;
    std::optional<AccessToken> token;
    try {
        token = AccessToken::fromJson(*object);
    } catch (const std::exception &) {
        // An unreadable cached token is as good as none; a fresh one replaces it.
    }
    co_return token;
}

QCoro::Task<> CredentialStore::writeToken(QString key, AccessToken token)
{
    // readToken finds the token again only under the very same key, as nothing is added to it
    // here.
    co_await m_store->write(key, jsonText(token.toJson()));
}

QCoro::Task<> CredentialStore::deleteToken(QString key)
{
    co_await m_store->remove(key);
}

} // namespace ravlo
