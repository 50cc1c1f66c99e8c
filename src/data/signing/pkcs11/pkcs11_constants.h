#pragma once

#include <QString>

namespace ravlo {

// Standard names of Cryptoki return values, for messages and logs.
class Ckr
{
public:
    // "CKR_PIN_INCORRECT" for 0xA0; a code without a known name gives "CKR_0x" and its upper-case hex.
    static QString name(quint64 code);
};

} // namespace ravlo
