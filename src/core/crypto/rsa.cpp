#include "core/crypto/rsa.h"

#include "core/crypto/der.h"
#include "core/crypto/sha256.h"
#include "core/errors/argument_error.h"

#include <openssl/bn.h>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace ravlo {

namespace {

using Bn = std::unique_ptr<BIGNUM, decltype(&BN_free)>;
using BnCtx = std::unique_ptr<BN_CTX, decltype(&BN_CTX_free)>;

Bn toBn(QByteArrayView bytes)
{
    Bn bn(BN_bin2bn(reinterpret_cast<const unsigned char *>(bytes.data()), static_cast<int>(bytes.size()), nullptr),
          &BN_free);
    if (!bn)
        throw std::bad_alloc();
    return bn;
}

// base^exponent mod modulus, all non-negative, modulus non-zero.
BigInt modPow(const BigInt &base, const BigInt &exponent, const BigInt &modulus)
{
    const Bn b = toBn(base.magnitude());
    const Bn e = toBn(exponent.magnitude());
    const Bn m = toBn(modulus.magnitude());
    const Bn r(BN_new(), &BN_free);
    const BnCtx ctx(BN_CTX_new(), &BN_CTX_free);
    if (!r || !ctx || BN_mod_exp(r.get(), b.get(), e.get(), m.get(), ctx.get()) != 1)
        throw std::runtime_error("RSA arithmetic failed");
    QByteArray out(BN_num_bytes(r.get()), '\0');
    BN_bn2bin(r.get(), reinterpret_cast<unsigned char *>(out.data()));
    return BigInt::fromUnsignedBytes(out);
}

const QByteArray &digestInfoPrefix()
{
    static const QByteArray prefix = QByteArray::fromHex("3031300d060960864801650304020105000420");
    return prefix;
}

} // namespace

QByteArray RsaPkcs1v15::digestInfoSha256(QByteArrayView hash)
{
    if (hash.size() != 32)
        throw ArgumentError(u"hash"_s, u"SHA-256 hashes are 32 bytes"_s, Der::hex(hash));
    return digestInfoPrefix() + hash.toByteArray();
}

QByteArray RsaPkcs1v15::digestInfoOf(QByteArrayView data)
{
    return digestInfoSha256(sha256(data));
}

qsizetype RsaPkcs1v15::modulusLength(const BigInt &modulus)
{
    return (modulus.bitLength() + 7) / 8;
}

QByteArray RsaPkcs1v15::emsaEncode(QByteArrayView digestInfo, qsizetype k)
{
    if (k < digestInfo.size() + 11)
        throw ArgumentError(u"k"_s, u"Modulus too short"_s, QString::number(k));
    QByteArray em;
    em.reserve(k);
    em.append('\x00').append('\x01');
    em.append(QByteArray(k - digestInfo.size() - 3, '\xFF'));
    em.append('\x00');
    em.append(digestInfo);
    return em;
}

bool RsaPkcs1v15::verifySha256(QByteArrayView data, const BigInt &modulus, const BigInt &exponent,
                               QByteArrayView signature)
{
    if (modulus.signum() <= 0 || exponent.isNegative())
        return false;
    const qsizetype k = modulusLength(modulus);
    if (signature.size() != k)
        return false;
    const BigInt s = Der::bytesToBigInt(signature);
    if (s >= modulus)
        return false;
    const QByteArray em = Der::bigIntToBytes(modPow(s, exponent, modulus), k);
    return Der::bytesEqual(em, emsaEncode(digestInfoOf(data), k));
}

} // namespace ravlo
