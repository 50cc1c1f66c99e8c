/*
 * Keeps integers of any size as a sign and a big-endian magnitude, and converts them from machine
 * integers and octets and to decimal text. The constructors and readers end in fromMagnitude(),
 * which keeps zero free of a sign. The default equality and the size-first comparison rely on
 * magnitudes having no leading zero octet. OpenSSL is used only for the decimal conversion.
 */
#include "core/crypto/big_int.h"

#include <openssl/bn.h>
#include <openssl/crypto.h>

#include <memory>

namespace ravlo {

namespace {

QByteArray stripLeadingZeros(QByteArrayView bytes)
{
    qsizetype i = 0;
    while (i < bytes.size() && bytes[i] == 0)
        ++i;
    return bytes.sliced(i).toByteArray();
}

// A longer magnitude is larger only because neither has leading zeros; octets are compared
// unsigned, since char may be signed.
int compareMagnitudes(const QByteArray &a, const QByteArray &b)
{
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    for (qsizetype i = 0; i < a.size(); ++i) {
        const auto x = static_cast<quint8>(a[i]);
        const auto y = static_cast<quint8>(b[i]);
        if (x != y)
            return x < y ? -1 : 1;
    }
    return 0;
}

} // namespace

BigInt::BigInt(long long value)
{
    const bool negative = value < 0;
    // Two's-complement negation in unsigned arithmetic keeps LLONG_MIN exact.
    unsigned long long magnitude = negative ? 0ULL - static_cast<unsigned long long>(value)
                                            : static_cast<unsigned long long>(value);
    QByteArray bytes;
    // Peels off the lowest octet and prepends it, so 256 becomes 01 00; zero never enters the loop
    // and stays empty.
    while (magnitude != 0) {
        bytes.prepend(static_cast<char>(magnitude & 0xFF));
        magnitude >>= 8;
    }
    *this = fromMagnitude(bytes, negative);
}

// Expects octets already stripped of leading zeros; it does not strip them itself.
BigInt BigInt::fromMagnitude(QByteArray magnitude, bool negative)
{
    BigInt r;
    r.m_magnitude = std::move(magnitude);
    r.m_negative = negative && !r.m_magnitude.isEmpty();
    return r;
}

BigInt BigInt::fromUnsignedBytes(QByteArrayView bytes)
{
    return fromMagnitude(stripLeadingZeros(bytes), false);
}

BigInt BigInt::fromTwosComplement(QByteArrayView bytes)
{
    if (bytes.isEmpty() || (static_cast<quint8>(bytes[0]) & 0x80) == 0)
        return fromUnsignedBytes(bytes);
    // value = unsigned - 2^(8n); its magnitude is the two's complement of the octets.
    QByteArray m = bytes.toByteArray();
    // Invert, then add one: FF 38 inverts to 00 C7, becomes 00 C8 and strips to C8, giving -200.
    for (auto &c : m)
        c = static_cast<char>(~static_cast<quint8>(c));
    for (qsizetype i = m.size() - 1; i >= 0; --i) {
        // The sum is an int, so a carry shows as 0x100 and moves on to the next higher octet.
        const auto v = static_cast<quint8>(m[i]) + 1;
        m[i] = static_cast<char>(v & 0xFF);
        if (v <= 0xFF)
            break;
    }
    return fromMagnitude(stripLeadingZeros(m), true);
}

BigInt BigInt::abs() const
{
    return fromMagnitude(m_magnitude, false);
}

BigInt BigInt::operator-() const
{
    return fromMagnitude(m_magnitude, !m_negative);
}

qsizetype BigInt::bitLength() const
{
    if (m_magnitude.isEmpty())
        return 0;
    auto top = static_cast<quint8>(m_magnitude[0]);
    qsizetype bits = 0;
    while (top != 0) {
        ++bits;
        top >>= 1;
    }
    // For 01 00 this is one full octet plus one bit, 9.
    return (m_magnitude.size() - 1) * 8 + bits;
}

QString BigInt::toString() const
{
    if (isZero())
        return QStringLiteral("0");
    std::unique_ptr<BIGNUM, decltype(&BN_free)> bn(
        BN_bin2bn(reinterpret_cast<const unsigned char *>(m_magnitude.constData()),
                  static_cast<int>(m_magnitude.size()), nullptr),
        &BN_free);
    if (!bn)
        throw std::bad_alloc();
    char *text = BN_bn2dec(bn.get());
    if (text == nullptr)
        throw std::bad_alloc();
    QString result = (m_negative ? QStringLiteral("-") : QString()) + QString::fromLatin1(text);
    // The text belongs to OpenSSL's allocator and is released after it has been copied.
    OPENSSL_free(text);
    return result;
}

std::strong_ordering operator<=>(const BigInt &a, const BigInt &b)
{
    if (a.signum() != b.signum())
        return a.signum() <=> b.signum();
    const int c = compareMagnitudes(a.m_magnitude, b.m_magnitude);
    // Among negatives the larger magnitude is the smaller number, hence the flipped sign.
    return (a.m_negative ? -c : c) <=> 0;
}

} // namespace ravlo
