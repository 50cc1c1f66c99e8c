#pragma once

#include "data/local/secure_store.h"
#include "domain/repositories/pin_store.h"

#include <QString>

#include <memory>

namespace ravlo {

// Remembered token PINs in the secure store under "eta.signing.pin." and the sanitised PIN name.
//
// Sanitising maps every character outside A-Z, a-z, 0-9, ".", "_" and "-" to "_", so two tokens
// whose labels differ only in such characters (two Arabic labels of equal length, say) would
// share one entry, and one token would be offered the other's PIN and spend its attempts. Where
// sanitising changed the name, the key therefore ends in "~" and the first 8 hex digits of the
// SHA-256 of the raw name. Entries written under the plain sanitised key before are still read.
class KeyringPinStore final : public PinStore
{
public:
    explicit KeyringPinStore(std::shared_ptr<SecureStore> store);

    // The key under which the PIN of `name` is written.
    static QString key(const QString &name);
    // "eta.signing.pin." and the sanitised name alone: where entries were kept before the suffix.
    static QString legacyKey(const QString &name);

    QCoro::Task<std::optional<QString>> read(QString name) override;
    // Also drops an entry under the legacy key, which another token may read as its own.
    QCoro::Task<> write(QString name, QString pin) override;
    // Forgets the entry under both keys, so that a refused PIN is not offered again.
    QCoro::Task<> remove(QString name) override;

private:
    std::shared_ptr<SecureStore> m_store;
};

} // namespace ravlo
