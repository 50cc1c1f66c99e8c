#pragma once

#include "core/crypto/big_int.h"

#include <QByteArray>
#include <QByteArrayView>

namespace ravlo {

// RSASSA-PKCS1-v1_5 with SHA-256 (RFC 8017): what a token signs and how a signature is checked.
class RsaPkcs1v15
{
public:
    // DigestInfo of a 32-octet SHA-256 hash (with the NULL parameters); 51 octets.
    static QByteArray digestInfoSha256(QByteArrayView hash);
    static QByteArray digestInfoOf(QByteArrayView data);
    // k: the modulus length in whole octets.
    static qsizetype modulusLength(const BigInt &modulus);
    // 00 01 FF..FF 00 T, k octets in all; throws ArgumentError when k < |T| + 11.
    static QByteArray emsaEncode(QByteArrayView digestInfo, qsizetype k);
    // Whether `signature` is a valid RSASSA-PKCS1-v1_5 SHA-256 signature of `data`.
    static bool verifySha256(QByteArrayView data, const BigInt &modulus, const BigInt &exponent,
                             QByteArrayView signature);
};

} // namespace ravlo
