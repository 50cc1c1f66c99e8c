#pragma once

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>
#include <mutex>
#include <optional>

namespace ravlo {

// Masks secrets in log lines: the texts registered by the components that learn them, then
// bearer and basic credentials and client secrets and tokens in query and JSON form.
// One process-wide instance serves every log line; it is safe to use from any thread.
class Redactor
{
public:
    // Texts of this length or shorter are too likely to occur by chance to be masked.
    static constexpr qsizetype minimumSecretLength = 6;

    static Redactor &instance();

    Redactor() = default;
    Redactor(const Redactor &) = delete;
    Redactor &operator=(const Redactor &) = delete;

    // Ignores an absent secret and any of 5 characters or fewer. Secrets stay registered for
    // the rest of the run.
    void registerSecret(const std::optional<QString> &secret);
    // Masks a secret only while it is held, such as a PIN during one token operation. Holds are
    // counted; a secret that is also registered stays masked.
    void holdSecret(const QString &secret);
    void releaseSecret(const QString &secret);

    // The line with every registered secret, in registration order, replaced by "***", then
    // the credential patterns masked.
    QString redact(QString line) const;

private:
    mutable std::mutex m_mutex;
    // Registration order. Replaced, never changed in place, so that a line being masked on
    // another thread keeps the list it took.
    std::shared_ptr<const QStringList> m_secrets = std::make_shared<const QStringList>();
    QSet<QString> m_known;
    QHash<QString, int> m_held;
};

// Holds a secret with the redactor for its own lifetime.
class HeldSecret
{
public:
    explicit HeldSecret(const QString &secret);
    ~HeldSecret();
    HeldSecret(const HeldSecret &) = delete;
    HeldSecret &operator=(const HeldSecret &) = delete;

private:
    QString m_secret;
};

} // namespace ravlo
