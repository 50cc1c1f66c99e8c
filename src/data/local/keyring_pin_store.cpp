/*
 * Keeps PINs in a SecureStore, one entry per PIN name, under a key derived from that name. Reading
 * tries the current key first and then the older plain one; writing and removing also clear the
 * older one. Both keys are equal for a name that sanitising leaves unchanged, and then the second
 * store call is skipped.
 */
#include "data/local/keyring_pin_store.h"

#include "core/utils/secret_text.h"

#include <QCryptographicHash>
#include <QScopeGuard>

#include <stdexcept>

using namespace Qt::Literals::StringLiterals;

namespace ravlo {

namespace {

const QString keyPrefix = u"eta.signing.pin."_s;

bool isKeptAsIs(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9') || u == u'.'
           || u == u'_' || u == u'-';
}

// One "_" per UTF-16 code unit outside the kept set.
QString sanitize(const QString &name)
{
    QString result = name;
    for (QChar &c : result) {
        if (!isKeptAsIs(c))
            c = u'_';
    }
    return result;
}

} // namespace

KeyringPinStore::KeyringPinStore(std::shared_ptr<SecureStore> store) : m_store(std::move(store))
{
    if (!m_store)
        throw std::invalid_argument("KeyringPinStore needs a secure store");
}

QString KeyringPinStore::legacyKey(const QString &name)
{
    return keyPrefix + sanitize(name);
}

// "my token" becomes "my_token", which differs from the name, so the key is the prefix,
// "my_token", "~" and 8 hex digits. Since "~" is outside the kept set, no unsuffixed key can equal
// a suffixed one.
QString KeyringPinStore::key(const QString &name)
{
    const QString sanitized = sanitize(name);
    if (sanitized == name)
        return keyPrefix + sanitized;
    const QByteArray digest = QCryptographicHash::hash(name.toUtf8(), QCryptographicHash::Sha256);
    return keyPrefix + sanitized + u'~' + QString::fromLatin1(digest.left(4).toHex());
}

QCoro::Task<std::optional<QString>> KeyringPinStore::read(QString name)
{
    const QString own = key(name);
    std::optional<QString> pin = co_await m_store->read(own);
    if (!pin) {
        const QString legacy = legacyKey(name);
        if (legacy != own)
            pin = co_await m_store->read(legacy);
    }
    co_return pin;
}

QCoro::Task<> KeyringPinStore::write(QString name, QString pin)
{
    // The guard also runs when a store call throws, so this coroutine's copy of the PIN is wiped
    // on every way out.
    const auto wipePin = qScopeGuard([&pin] { wipeSecret(pin); });
    const QString own = key(name);
    co_await m_store->write(own, pin);
    // The old entry goes only after the new one is stored; a failed write throws first and leaves
    // it in place.
    const QString legacy = legacyKey(name);
    if (legacy != own)
        co_await m_store->remove(legacy);
}

QCoro::Task<> KeyringPinStore::remove(QString name)
{
    const QString own = key(name);
    co_await m_store->remove(own);
    const QString legacy = legacyKey(name);
    if (legacy != own)
        co_await m_store->remove(legacy);
}

} // namespace ravlo
