#pragma once

#include <QCoro/QCoroTask>
#include <QMap>
#include <QString>

#include <optional>

namespace ravlo {

// The store of secrets (credentials, pre-shared keys, access tokens, remembered PINs): text values
// under text keys. Every operation is asynchronous; an unusable OS key store fails with
// StorageFailure.
class SecureStore
{
public:
    virtual ~SecureStore() = default;

    // The value, or nothing when the key is absent.
    virtual QCoro::Task<std::optional<QString>> read(QString key) = 0;
    // Stores the value, replacing any earlier one.
    virtual QCoro::Task<> write(QString key, QString value) = 0;
    // Removes the key; an absent key is no error. (The store's "delete".)
    virtual QCoro::Task<> remove(QString key) = 0;
    // Every key and value of this application's store.
    virtual QCoro::Task<QMap<QString, QString>> readAll() = 0;
};

} // namespace ravlo
