#pragma once

#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

namespace ravlo {

// The store of remembered token PINs, named by the token signing's PIN key. A signing that needs
// a PIN reads the remembered one first, writes one only after it signed successfully and the user
// chose to remember it, and removes one that the token refused as incorrect.
class PinStore
{
public:
    virtual ~PinStore() = default;

    virtual QCoro::Task<std::optional<QString>> read(QString name) = 0;
    virtual QCoro::Task<> write(QString name, QString pin) = 0;
    // Forgets the PIN (the store's "delete"; the word is taken in C++).
    virtual QCoro::Task<> remove(QString name) = 0;
};

} // namespace ravlo
