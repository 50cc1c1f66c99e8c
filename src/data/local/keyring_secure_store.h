#pragma once

#include "core/errors/failure.h"
#include "data/local/secure_store.h"

#include <QByteArray>

#include <exception>

namespace ravlo {

// An error reported by the OS key store, with its code ("KeyringLocked", "ServiceUnknown", ...).
class KeyringError : public std::exception
{
public:
    // `serviceMissing`: there is no key store to ask (no session bus, no Secret Service on it).
    KeyringError(QString code, QString text, bool serviceMissing = false);
    const QString &code() const { return m_code; }
    const QString &text() const { return m_text; }
    bool serviceMissing() const { return m_serviceMissing; }
    const char *what() const noexcept override { return m_what.constData(); }

private:
    QString m_code;
    QString m_text;
    bool m_serviceMissing;
    QByteArray m_what;
};

// The OS key store: the Secret Service (libsecret) on Linux, the Credential Manager on Windows.
// Every entry carries this application's tag (an "application" attribute on Linux, a target name
// prefix on Windows), so that readAll lists exactly this application's entries. The calls run on
// one worker thread, in the order they were made. There is no fall-back to a file: a missing or
// locked key store fails every operation with StorageFailure. A machine without any key store
// says so in one WARNING of the process; other failures are logged SEVERE, call by call.
class KeyringSecureStore final : public SecureStore
{
public:
    explicit KeyringSecureStore(QString application = defaultApplication());

    static QString defaultApplication();

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<> write(QString key, QString value) override;
    QCoro::Task<> remove(QString key) override;
    QCoro::Task<QMap<QString, QString>> readAll() override;

    // The failure for a key store error during `operation` ("read", "write", "delete", "readAll");
    // neither key nor value ever appear in it.
    static StorageFailure failureFor(const QString &operation, const KeyringError &error);

private:
    QString m_application;
};

namespace keyring {

// The outcome of one call into the OS key store, made on the worker thread.
struct Outcome
{
    std::optional<KeyringError> error;
    std::optional<QString> value;
    QMap<QString, QString> entries;
};

// Implemented once per platform; each blocks until the key store answers.
Outcome read(const QString &application, const QString &key);
Outcome write(const QString &application, const QString &key, const QString &value);
Outcome remove(const QString &application, const QString &key);
Outcome readAll(const QString &application);

} // namespace keyring

} // namespace ravlo
