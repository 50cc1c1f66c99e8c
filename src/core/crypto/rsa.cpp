#include "core/crypto/rsa.h"

#include "core/crypto/der.h"
#include "core/crypto/sha256.h"
#include "core/errors/argument_error.h"

#include <openssl/bn.h>

#include <memory>
#include <optional>
#include <new>
#include <stdexcept>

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

using MontCtx = std::unique_ptr<BN_MONT_CTX, decltype(&BN_MONT_CTX_free)>;

// The Montgomery form of the modulus last used on this thread: checking a signature needs only a
// few multiplications, so preparing the modulus anew would cost as much as the check itself, and
// the signatures checked one after the other are nearly always of one certificate.
struct Montgomery
{
    QByteArray modulus;
    Bn n{nullptr, &BN_free};
    MontCtx mont{nullptr, &BN_MONT_CTX_free};
};

BN_CTX *bignumContext()
{
    thread_local const BnCtx ctx(BN_CTX_new(), &BN_CTX_free);
    if (!ctx)
        throw std::bad_alloc();
    return ctx.get();
}

const Montgomery &montgomeryFor(const QByteArray &modulus, BN_CTX *ctx)
{
    thread_local Montgomery cached;
    if (cached.mont && cached.modulus == modulus)
        return cached;
    cached.mont.reset();
    Bn n = toBn(modulus);
    MontCtx mont(BN_MONT_CTX_new(), &BN_MONT_CTX_free);
    if (!mont || BN_MONT_CTX_set(mont.get(), n.get(), ctx) != 1)
        throw std::runtime_error("RSA arithmetic failed");
    cached.modulus = modulus;
    cached.n = std::move(n);
    cached.mont = std::move(mont);
    return cached;
}

// base^exponent mod modulus as `length` big-endian octets, or none when the base (big-endian
// octets) is not below the modulus; the exponent is non-negative and the modulus positive, of at
// most `length` octets. The base goes straight from its octets into the arithmetic: a signature
// check is mostly this one exponentiation, and conversions around it showed in every signature.
std::optional<QByteArray> modPow(QByteArrayView base, const BigInt &exponent, const BigInt &modulus,
                                 qsizetype length)
{
    BN_CTX *ctx = bignumContext();
    const Bn b = toBn(base);
    const Bn e = toBn(exponent.magnitude());
    const Bn r(BN_new(), &BN_free);
    if (!r)
        throw std::bad_alloc();
    int done = 0;
    if (static_cast<quint8>(modulus.magnitude().back()) & 1) {
        const Montgomery &m = montgomeryFor(modulus.magnitude(), ctx);
        if (BN_ucmp(b.get(), m.n.get()) >= 0)
            return std::nullopt;
        done = BN_mod_exp_mont(r.get(), b.get(), e.get(), m.n.get(), ctx, m.mont.get());
    } else {
        // Montgomery multiplication needs an odd modulus; no RSA key has another.
        const Bn m = toBn(modulus.magnitude());
        if (BN_ucmp(b.get(), m.get()) >= 0)
            return std::nullopt;
        done = BN_mod_exp(r.get(), b.get(), e.get(), m.get(), ctx);
    }
    QByteArray out(length, Qt::Uninitialized);
    if (done != 1 || BN_bn2binpad(r.get(), reinterpret_cast<unsigned char *>(out.data()), int(length)) != int(length))
        throw std::runtime_error("RSA arithmetic failed");
    return out;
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
    const std::optional<QByteArray> em = modPow(signature, exponent, modulus, k);
    return em && Der::bytesEqual(*em, emsaEncode(digestInfoOf(data), k));
}

} // namespace ravlo
