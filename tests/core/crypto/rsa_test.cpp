/*
 * Checks RSA PKCS #1 v1.5 verification with SHA-256, from the encoded message up to whole
 * signatures. The lower steps are pinned with fixed octets, while real signatures come from
 * throwaway keys that OpenSSL generates and signs with; their modulus and exponent go to the code
 * under test as big integers. One test switches between several keys to expose state carried from
 * one check to the next. Another uses exponent one, where a valid signature can be written down
 * without a private key.
 */
#include "core/crypto/rsa.h"

#include "core/crypto/der.h"
#include "core/crypto/sha256.h"
#include "core/errors/argument_error.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>

using namespace Qt::Literals::StringLiterals;
using ravlo::BigInt;
using ravlo::RsaPkcs1v15;

namespace {

QByteArray rsaHex(const char *hex)
{
    return QByteArray::fromHex(hex);
}

// A software RSA key, signing with OpenSSL itself so that the check is tested against an
// independent signer.
class OpensslKey
{
public:
    explicit OpensslKey(unsigned bits) : m_key(EVP_RSA_gen(bits)) {}
    ~OpensslKey() { EVP_PKEY_free(m_key); }
    // The destructor frees m_key, so a copy would free the same key twice. A vector of keys
    // therefore holds them through unique_ptr.
    OpensslKey(const OpensslKey &) = delete;
    OpensslKey &operator=(const OpensslKey &) = delete;

    // OpenSSL allocates the number because bn starts out null, so it has to be freed here.
    // BN_bn2bin writes big-endian octets without leading zeros, exactly BN_num_bytes of them.
    BigInt param(const char *name) const
    {
        BIGNUM *bn = nullptr;
        EVP_PKEY_get_bn_param(m_key, name, &bn);
        QByteArray bytes(BN_num_bytes(bn), '\0');
        BN_bn2bin(bn, reinterpret_cast<unsigned char *>(bytes.data()));
        BN_free(bn);
        return BigInt::fromUnsignedBytes(bytes);
    }

    // The first EVP_DigestSign call gets no buffer and reports the size needed, 128 octets for a
    // 1024-bit key; the second fills a buffer of that size. No padding is chosen, so OpenSSL's
    // default for RSA applies, which is PKCS #1 v1.5.
    QByteArray sign(QByteArrayView data) const
    {
        EVP_MD_CTX *ctx = EVP_MD_CTX_new();
        size_t length = 0;
        EVP_DigestSignInit(ctx, nullptr, EVP_sha256(), nullptr, m_key);
        EVP_DigestSign(ctx, nullptr, &length, reinterpret_cast<const unsigned char *>(data.data()), data.size());
        QByteArray signature(static_cast<qsizetype>(length), '\0');
        EVP_DigestSign(ctx, reinterpret_cast<unsigned char *>(signature.data()), &length,
                       reinterpret_cast<const unsigned char *>(data.data()), data.size());
        EVP_MD_CTX_free(ctx);
        return signature;
    }

    bool verify(QByteArrayView data, QByteArrayView signature) const
    {
        EVP_MD_CTX *ctx = EVP_MD_CTX_new();
        EVP_DigestVerifyInit(ctx, nullptr, EVP_sha256(), nullptr, m_key);
        const int result =
            EVP_DigestVerify(ctx, reinterpret_cast<const unsigned char *>(signature.data()), size_t(signature.size()),
                             reinterpret_cast<const unsigned char *>(data.data()), size_t(data.size()));
        EVP_MD_CTX_free(ctx);
        // EVP_DigestVerify can also return a negative value on errors, so comparing with 1 counts
        // those as refusals too.
        return result == 1;
    }

private:
    EVP_PKEY *m_key;
};

} // namespace

TEST(RsaPkcs1v15, BuildsTheSha256DigestInfoWithNullParameters)
{
    const QByteArray hash(32, '\x11');
    const QByteArray info = RsaPkcs1v15::digestInfoSha256(hash);
    // The 19 octets of prefix and the 32 of the hash. The outer length octet 0x31 is 49, the total
    // less its own two header octets.
    EXPECT_EQ(info.size(), 51);
    EXPECT_EQ(info.left(19), rsaHex("30 31 30 0D 06 09 60 86 48 01 65 03 04 02 01 05 00 04 20"));
    EXPECT_EQ(info.right(32), hash);
    EXPECT_EQ(RsaPkcs1v15::digestInfoOf("abc").right(32), ravlo::sha256("abc"));
    try {
        RsaPkcs1v15::digestInfoSha256(QByteArray(31, '\0'));
        FAIL();
    } catch (const ravlo::ArgumentError &e) {
        EXPECT_EQ(e.name(), u"hash"_s);
        EXPECT_EQ(e.message(), u"SHA-256 hashes are 32 bytes"_s);
    }
}

TEST(RsaPkcs1v15, PadsTheEncodedMessageToTheModulusLength)
{
    const QByteArray t = rsaHex("AA BB");
    // Thirteen octets is the smallest size for a two-octet t: 00 01, eight FF, 00, then t. With 12
    // there is room for seven FF, one below the minimum of this padding.
    EXPECT_EQ(RsaPkcs1v15::emsaEncode(t, 13), rsaHex("00 01 FF FF FF FF FF FF FF FF 00 AA BB"));
    EXPECT_THROW(RsaPkcs1v15::emsaEncode(t, 12), ravlo::ArgumentError);
    EXPECT_EQ(RsaPkcs1v15::modulusLength(BigInt::fromUnsignedBytes(rsaHex("01 00"))), 2);
    EXPECT_EQ(RsaPkcs1v15::modulusLength(BigInt::fromUnsignedBytes(rsaHex("FF"))), 1);
}

TEST(RsaPkcs1v15, AcceptsOpensslSignaturesAndRefusesAlteredOnes)
{
    for (const unsigned bits : {1024u, 2048u}) {
        const OpensslKey key(bits);
        const BigInt n = key.param("n");
        const BigInt e = key.param("e");
        const QByteArray data = "signed attributes";
        const QByteArray signature = key.sign(data);
        EXPECT_TRUE(RsaPkcs1v15::verifySha256(data, n, e, signature)) << bits;
        EXPECT_FALSE(RsaPkcs1v15::verifySha256("signed attributeZ", n, e, signature));
        QByteArray flipped = signature;
        flipped[flipped.size() / 2] = static_cast<char>(flipped[flipped.size() / 2] ^ 0x01);
        EXPECT_FALSE(RsaPkcs1v15::verifySha256(data, n, e, flipped));
        EXPECT_FALSE(RsaPkcs1v15::verifySha256(data, n, e, signature.mid(1)));
        // A zero in front leaves the number unchanged but makes the signature one octet longer
        // than the modulus, so the length has to be checked and not just the value.
        EXPECT_FALSE(RsaPkcs1v15::verifySha256(data, n, e, QByteArray(QByteArray(1, '\0') + signature)));
        // A value at or above the modulus is refused before any arithmetic.
        EXPECT_FALSE(RsaPkcs1v15::verifySha256(data, n, e, n.magnitude()));
        // The second key has the same size, so the signature has the right length for it and must
        // fail on its content.
        const OpensslKey other(bits);
        EXPECT_FALSE(RsaPkcs1v15::verifySha256(data, other.param("n"), other.param("e"), signature));
    }
}

TEST(RsaPkcs1v15, AgreesWithOpensslWhileTheCheckedKeysTakeTurns)
{
    // The prepared modulus of one key must never serve another's check.
    std::vector<std::unique_ptr<OpensslKey>> keys;
    for (int i = 0; i < 4; ++i)
        keys.push_back(std::make_unique<OpensslKey>(1024u));
    for (int round = 0; round < 60; ++round) {
        // The indices run 0, 0, 1, 3, 2, 2, 2, 3, 0, 1 and so on, mixing repeats of a key with
        // changes to another.
        const size_t index = size_t(round % 3 == 0 ? round % 4 : (round / 2) % 4);
        const OpensslKey &key = *keys[index];
        const QByteArray data = "document " + QByteArray::number(round);
        QByteArray signature = key.sign(data);
        const BigInt n = key.param("n");
        const BigInt e = key.param("e");
        EXPECT_TRUE(RsaPkcs1v15::verifySha256(data, n, e, signature)) << round;
        const qsizetype at = (round * 37) % signature.size();
        signature[at] = static_cast<char>(signature[at] ^ (1 << (round % 8)));
        EXPECT_EQ(RsaPkcs1v15::verifySha256(data, n, e, signature), key.verify(data, signature)) << round;
        const OpensslKey &other = *keys[(index + 1) % keys.size()];
        // The local signature was altered above, so the data is signed again: a valid signature
        // must fail under the next key.
        EXPECT_FALSE(RsaPkcs1v15::verifySha256(data, other.param("n"), other.param("e"), key.sign(data))) << round;
    }
}

TEST(RsaPkcs1v15, ExponentOneGivesBackTheEncodedMessageUnderOddAndEvenModuli)
{
    // With e = 1 the check compares the signature octets with the encoded message itself, whatever
    // the modulus: a plain reference for both ways of computing the power.
    for (int round = 0; round < 40; ++round) {
        // The lengths run from 64 to 103 octets. The 51 octets of digest info and 11 of padding
        // need at least 62.
        const qsizetype k = 64 + round;
        QByteArray modulus(k, '\0');
        for (qsizetype i = 0; i < k; ++i)
            modulus[i] = static_cast<char>((i * 131 + round * 17 + 7) & 0xFF);
        // A leading FF keeps the modulus at exactly k octets and above the encoded message, which
        // starts with 00, so reducing by the modulus leaves the message as it is.
        modulus[0] = '\xFF';
        modulus[k - 1] = static_cast<char>(round % 2 == 0 ? 0x61 : 0x60); // odd, then even
        const BigInt n = BigInt::fromUnsignedBytes(modulus);
        const QByteArray data = "text " + QByteArray::number(round);
        QByteArray encoded = RsaPkcs1v15::emsaEncode(RsaPkcs1v15::digestInfoOf(data), k);
        EXPECT_TRUE(RsaPkcs1v15::verifySha256(data, n, BigInt(1), encoded)) << round;
        encoded[k - 1] = static_cast<char>(encoded[k - 1] ^ 0x01);
        EXPECT_FALSE(RsaPkcs1v15::verifySha256(data, n, BigInt(1), encoded)) << round;
    }
}
