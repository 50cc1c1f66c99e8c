#include "data/local/keyring_secure_store.h"

#include "core/logging/logger.h"

#include <QCoro/QCoroFuture>
#include <QFuture>
#include <QPromise>
#include <QThreadPool>

#include <atomic>
#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace ravlo {

namespace {

const QString kNoKeyStore =
    u"No system keyring was found (a Secret Service such as GNOME Keyring or KWallet on the session's D-Bus): "
    u"the connection's client secret, the POS devices' keys, access tokens and remembered token PINs cannot be "
    u"saved or read. Everything kept in the app's own database (drafts, receipts, documents, settings) still works."_s;

Logger &secureStoreLog()
{
    return Logger::get(u"SecureStore");
}

// One thread for every key store call: the calls block, and one thread keeps them in order, so
// that of two writes of one key the later one wins.
QThreadPool &keyringThread()
{
    static QThreadPool pool;
    return pool;
}

template<typename Work>
QFuture<keyring::Outcome> onKeyringThread(Work work)
{
    auto promise = std::make_shared<QPromise<keyring::Outcome>>();
    QFuture<keyring::Outcome> future = promise->future();
    promise->start();
    keyringThread().start([promise, work = std::move(work)]() mutable {
        promise->addResult(work());
        promise->finish();
    });
    return future;
}

// Runs one call and turns a key store error into the StorageFailure callers see.
QCoro::Task<keyring::Outcome> guard(QString operation, QFuture<keyring::Outcome> call)
{
    keyring::Outcome outcome = co_await call;
    if (outcome.error) {
        const QString line = u"Secure storage "_s + operation + u" failed: "_s + outcome.error->code();
        if (!outcome.error->serviceMissing()) {
            secureStoreLog().severe(line);
        } else {
            // A machine without a key store is a setting of the machine, not a fault of each call.
            static std::atomic_bool warned = false;
            if (!warned.exchange(true))
                secureStoreLog().warning(kNoKeyStore);
            else
                secureStoreLog().fine(line);
        }
        throw KeyringSecureStore::failureFor(operation, *outcome.error);
    }
    co_return outcome;
}

} // namespace

KeyringError::KeyringError(QString code, QString text, bool serviceMissing)
    : m_code(std::move(code)), m_text(std::move(text)), m_serviceMissing(serviceMissing),
      m_what((m_code + u": "_s + m_text).toUtf8())
{
}

KeyringSecureStore::KeyringSecureStore(QString application) : m_application(std::move(application))
{
    static const bool configured = [] {
        keyringThread().setMaxThreadCount(1);
        keyringThread().setExpiryTimeout(-1);
        return true;
    }();
    Q_UNUSED(configured);
}

QString KeyringSecureStore::defaultApplication()
{
    return u"ravlo"_s;
}

StorageFailure KeyringSecureStore::failureFor(const QString &operation, const KeyringError &error)
{
    Q_UNUSED(operation);
    FailureFields fields;
    fields.cause = std::make_exception_ptr(error);
    return StorageFailure(StorageProblem::keyring,
                          u"The system keyring is not available ("_s + error.code()
                              + u"). On Linux, make sure a Secret Service provider such as GNOME Keyring or KWallet "
                                u"is running and unlocked."_s,
                          std::nullopt, error.code() == u"KeyringLocked"_s, std::move(fields));
}

// Each call is named before it is awaited: g++ 12 destroys the lambda argument of a call inside a
// co_await operand twice, and with it the key or value strings that the lambda captured.

QCoro::Task<std::optional<QString>> KeyringSecureStore::read(QString key)
{
    const QString application = m_application;
    auto call = guard(u"read"_s, onKeyringThread([application, key] { return keyring::read(application, key); }));
    keyring::Outcome outcome = co_await call;
    co_return outcome.value;
}

QCoro::Task<> KeyringSecureStore::write(QString key, QString value)
{
    const QString application = m_application;
    auto call = guard(u"write"_s,
                      onKeyringThread([application, key, value] { return keyring::write(application, key, value); }));
    co_await call;
}

QCoro::Task<> KeyringSecureStore::remove(QString key)
{
    const QString application = m_application;
    auto call = guard(u"delete"_s, onKeyringThread([application, key] { return keyring::remove(application, key); }));
    co_await call;
}

QCoro::Task<QMap<QString, QString>> KeyringSecureStore::readAll()
{
    const QString application = m_application;
    auto call = guard(u"readAll"_s, onKeyringThread([application] { return keyring::readAll(application); }));
    keyring::Outcome outcome = co_await call;
    co_return outcome.entries;
}

} // namespace ravlo
