#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <compare>
#include <cstdint>

namespace ravlo {

// A signed integer of any size, as certificates carry them (serial numbers, RSA modulus and
// exponent). Only what reading and writing DER needs; the modular arithmetic lives with RSA.
class BigInt
{
public:
    BigInt() = default;
    BigInt(long long value);

    // The octets read as one unsigned big-endian number (0 for none).
    static BigInt fromUnsignedBytes(QByteArrayView bytes);
    // The octets read as a big-endian two's-complement number (0 for none).
    static BigInt fromTwosComplement(QByteArrayView bytes);

    // Big-endian octets of the absolute value, no leading zero octet, none for zero.
    const QByteArray &magnitude() const { return m_magnitude; }
    bool isNegative() const { return m_negative; }
    bool isZero() const { return m_magnitude.isEmpty(); }
    int signum() const { return isZero() ? 0 : (m_negative ? -1 : 1); }
    BigInt abs() const;
    BigInt operator-() const;
    // Number of significant bits of the absolute value.
    qsizetype bitLength() const;

    // Decimal text, with a leading "-" for negatives.
    QString toString() const;

    friend bool operator==(const BigInt &, const BigInt &) = default;
    friend std::strong_ordering operator<=>(const BigInt &a, const BigInt &b);

private:
    static BigInt fromMagnitude(QByteArray magnitude, bool negative);

    QByteArray m_magnitude; // minimal, big-endian
    bool m_negative = false; // never set for zero
};

} // namespace ravlo
