#pragma once

#include <QString>

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ravlo {

// An exact decimal number: an unscaled integer of any size and a scale (digits after the point),
// value = unscaled × 10^-scale with scale >= 0. Equality and ordering are by value (1.50 == 1.5);
// the scale is kept as written until an operation changes it. Never built from a double.
//
// Unscaled values below 2^126 in magnitude live inline (no heap); larger ones in a GMP integer.
// Each value has exactly one form, so equal unscaled integers are stored alike.
class Decimal
{
public:
    __extension__ typedef __int128 Int128;
    __extension__ typedef unsigned __int128 UInt128;

    enum class Rounding { HalfAwayFromZero, HalfEven, TowardZero, AwayFromZero };

    Decimal() noexcept = default;
    Decimal(int value) noexcept : m_small(value) {}
    Decimal(long value) noexcept : m_small(value) {}
    Decimal(long long value) noexcept : m_small(value) {}
    Decimal(double) = delete;
    Decimal(float) = delete;

    Decimal(const Decimal &other) : m_small(other.m_small), m_big(other.m_big ? cloneBig(other.m_big) : nullptr), m_scale(other.m_scale) {}
    Decimal(Decimal &&other) noexcept : m_small(other.m_small), m_big(other.m_big), m_scale(other.m_scale)
    {
        other.m_big = nullptr;
        other.m_small = 0;
    }
    Decimal &operator=(const Decimal &other)
    {
        if (this != &other) {
            Big *copy = other.m_big ? cloneBig(other.m_big) : nullptr;
            if (m_big)
                freeBig(m_big);
            m_big = copy;
            m_small = other.m_small;
            m_scale = other.m_scale;
        }
        return *this;
    }
    Decimal &operator=(Decimal &&other) noexcept
    {
        if (this != &other) {
            if (m_big)
                freeBig(m_big);
            m_big = other.m_big;
            m_small = other.m_small;
            m_scale = other.m_scale;
            other.m_big = nullptr;
            other.m_small = 0;
        }
        return *this;
    }
    ~Decimal()
    {
        if (m_big)
            freeBig(m_big);
    }

    // unscaled × 10^-scale; scale must be 0..kMaxScale.
    static Decimal fromUnscaled(std::int64_t unscaled, int scale);

    // The decimal syntax: optional sign, digits, optional point and digits (at least one digit in
    // all), optional exponent ("e" or "E", optional sign, digits). Absent when the text does not fit
    // or the value cannot be held with at most kMaxScale fraction digits and kMaxScale integer
    // digits produced by the exponent.
    static std::optional<Decimal> parse(std::string_view text);
    static std::optional<Decimal> parse(const QString &text);
    // As parse, but a text that does not fit throws std::invalid_argument.
    static Decimal fromString(std::string_view text);

    // Plain text: optional "-", the integer digits and "." with the fraction only when the
    // fraction is not zero, trailing zeros removed, never an exponent; zero is "0".
    std::string toPlainString() const;
    QString toString() const { return QString::fromLatin1(toPlainString()); }
    // Exactly `places` fraction digits, rounded half away from zero; never "-0.00".
    std::string toFixed(int places) const;

    int scale() const { return m_scale; }
    int signum() const;
    bool isZero() const { return signum() == 0; }
    bool isPositive() const { return signum() > 0; }
    bool isNegative() const { return signum() < 0; }
    // Digits after the point once trailing zeros are removed.
    int fractionDigits() const;
    // True when the value has no fraction and fits into 64 bits; then out receives it.
    bool toInt64(std::int64_t &out) const;

    Decimal operator-() const;
    Decimal abs() const;

    friend Decimal operator+(const Decimal &a, const Decimal &b)
    {
        if (!a.m_big && !b.m_big && a.m_scale == b.m_scale) {
            // Both magnitudes are below 2^126, so the sum cannot wrap 128 bits.
            const auto sum = static_cast<Int128>(static_cast<UInt128>(a.m_small) + static_cast<UInt128>(b.m_small));
            if (fitsSmall(sum))
                return Decimal(sum, a.m_scale, SmallTag{});
        }
        return addSlow(a, b, false);
    }
    friend Decimal operator-(const Decimal &a, const Decimal &b)
    {
        if (!a.m_big && !b.m_big && a.m_scale == b.m_scale) {
            const auto diff = static_cast<Int128>(static_cast<UInt128>(a.m_small) - static_cast<UInt128>(b.m_small));
            if (fitsSmall(diff))
                return Decimal(diff, a.m_scale, SmallTag{});
        }
        return addSlow(a, b, true);
    }
    friend Decimal operator*(const Decimal &a, const Decimal &b)
    {
        if (!a.m_big && !b.m_big && fitsInt64(a.m_small) && fitsInt64(b.m_small) && a.m_scale + b.m_scale <= kMaxScale) {
            // 64 × 64 bits: the exact product needs at most 127 bits; unsigned wrap-around gives
            // its two's complement bits without a signed overflow check.
            const auto product = static_cast<Int128>(static_cast<UInt128>(a.m_small) * static_cast<UInt128>(b.m_small));
            if (fitsSmall(product))
                return Decimal(product, a.m_scale + b.m_scale, SmallTag{});
        }
        return multiplySlow(a, b);
    }
    // a × b with the point moved n >= 0 further places to the left, exactly: (a × b).movePointLeft(n)
    // in one step, so that the product never round-trips through memory (rates in percent).
    static Decimal productMovedLeft(const Decimal &a, const Decimal &b, int n)
    {
        if (!a.m_big && !b.m_big && fitsInt64(a.m_small) && fitsInt64(b.m_small) && n >= 0
            && n <= kMaxScale - a.m_scale - b.m_scale) {
            const auto product = static_cast<Int128>(static_cast<UInt128>(a.m_small) * static_cast<UInt128>(b.m_small));
            if (fitsSmall(product))
                return Decimal(product, a.m_scale + b.m_scale + n, SmallTag{});
        }
        return multiplySlow(a, b).movePointLeft(n);
    }
    Decimal &operator+=(const Decimal &o) { return *this = *this + o; }
    Decimal &operator-=(const Decimal &o) { return *this = *this - o; }
    Decimal &operator*=(const Decimal &o) { return *this = *this * o; }

    // a ÷ b with `scale` fraction digits and the given rounding; b must not be zero.
    Decimal divided(const Decimal &divisor, int scale, Rounding rounding = Rounding::HalfAwayFromZero) const;
    // Rounded to `places` fraction digits; unchanged when it has no more than that.
    Decimal rounded(int places, Rounding rounding = Rounding::HalfAwayFromZero) const;
    // The point moved n places to the left (n may be negative), exactly.
    Decimal movePointLeft(int n) const
    {
        if (!m_big && n >= 0 && n <= kMaxScale - m_scale)
            return Decimal(m_small, m_scale + n, SmallTag{});
        return movePointLeftSlow(n);
    }
    // The same value with trailing fraction zeros removed.
    Decimal stripped() const;

    friend bool operator==(const Decimal &a, const Decimal &b)
    {
        if (!a.m_big && !b.m_big && a.m_scale == b.m_scale)
            return a.m_small == b.m_small;
        return compare(a, b) == 0;
    }
    friend std::strong_ordering operator<=>(const Decimal &a, const Decimal &b)
    {
        if (!a.m_big && !b.m_big && a.m_scale == b.m_scale)
            return a.m_small < b.m_small ? std::strong_ordering::less
                   : a.m_small > b.m_small ? std::strong_ordering::greater
                                           : std::strong_ordering::equal;
        return compare(a, b) <=> 0;
    }

    // Consistent with ==: equal values hash alike whatever their scale.
    std::size_t hash() const;

    static constexpr int kMaxScale = 4096;

private:
    struct Big;
    struct SmallTag
    {
    };
    // Magnitudes up to this bound are held inline.
    static constexpr Int128 kSmallMax = (static_cast<Int128>(1) << 126) - 1;

    Decimal(Int128 small, int scale, SmallTag) noexcept : m_small(small), m_scale(scale) {}

    static bool fitsSmall(Int128 v)
    {
        return static_cast<UInt128>(v) + static_cast<UInt128>(kSmallMax) <= 2 * static_cast<UInt128>(kSmallMax);
    }
    static bool fitsInt64(Int128 v) { return static_cast<std::int64_t>(v) == v; }

    static Big *cloneBig(const Big *big);
    static void freeBig(Big *big) noexcept;
    static Decimal addSlow(const Decimal &a, const Decimal &b, bool subtract);
    static Decimal multiplySlow(const Decimal &a, const Decimal &b);
    Decimal movePointLeftSlow(int n) const;
    static int compare(const Decimal &a, const Decimal &b);

    // Small form: m_big is null and the value is m_small × 10^-m_scale, |m_small| <= kSmallMax.
    // Big form: m_small is 0 and m_big holds an unscaled value beyond kSmallMax.
    Int128 m_small = 0;
    Big *m_big = nullptr;
    int m_scale = 0;

    friend struct DecimalAccess;
};

} // namespace ravlo

template<>
struct std::hash<ravlo::Decimal>
{
    std::size_t operator()(const ravlo::Decimal &d) const noexcept { return d.hash(); }
};
