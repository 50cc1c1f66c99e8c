#pragma once

#include <QString>

#include <compare>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace ravlo {

// An exact decimal number: an unscaled integer of any size and a scale (digits after the point),
// value = unscaled × 10^-scale with scale >= 0. Equality and ordering are by value (1.50 == 1.5);
// the scale is kept as written until an operation changes it. Never built from a double.
class Decimal
{
public:
    enum class Rounding { HalfAwayFromZero, HalfEven, TowardZero, AwayFromZero };

    Decimal() noexcept;
    Decimal(int value) noexcept : Decimal(static_cast<long long>(value)) {}
    Decimal(long value) noexcept : Decimal(static_cast<long long>(value)) {}
    Decimal(long long value) noexcept;
    Decimal(double) = delete;
    Decimal(float) = delete;

    Decimal(const Decimal &other);
    Decimal(Decimal &&other) noexcept;
    Decimal &operator=(const Decimal &other);
    Decimal &operator=(Decimal &&other) noexcept;
    ~Decimal();

    // unscaled × 10^-scale; scale must be 0..kMaxScale.
    static Decimal fromUnscaled(std::int64_t unscaled, int scale);

    // The decimal syntax: optional sign, digits, optional point and digits (at least one digit in
    // all), optional exponent ("e" or "E", optional sign, digits). Absent when the text does not fit
    // or the exponent would move the point further than kMaxScale places.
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
    friend Decimal operator+(const Decimal &a, const Decimal &b);
    friend Decimal operator-(const Decimal &a, const Decimal &b);
    friend Decimal operator*(const Decimal &a, const Decimal &b);
    Decimal &operator+=(const Decimal &o) { return *this = *this + o; }
    Decimal &operator-=(const Decimal &o) { return *this = *this - o; }
    Decimal &operator*=(const Decimal &o) { return *this = *this * o; }

    // a ÷ b with `scale` fraction digits and the given rounding; b must not be zero.
    Decimal divided(const Decimal &divisor, int scale, Rounding rounding = Rounding::HalfAwayFromZero) const;
    // Rounded to `places` fraction digits; unchanged when it has no more than that.
    Decimal rounded(int places, Rounding rounding = Rounding::HalfAwayFromZero) const;
    // The point moved n places to the left (n may be negative), exactly.
    Decimal movePointLeft(int n) const;
    // The same value with trailing fraction zeros removed.
    Decimal stripped() const;

    friend bool operator==(const Decimal &a, const Decimal &b) { return compare(a, b) == 0; }
    friend std::strong_ordering operator<=>(const Decimal &a, const Decimal &b)
    {
        return compare(a, b) <=> 0;
    }

    // Consistent with ==: equal values hash alike whatever their scale.
    std::size_t hash() const;

    static constexpr int kMaxScale = 4096;

private:
    struct Big;
    static int compare(const Decimal &a, const Decimal &b);

    // Small form: m_big is null and the value is m_small × 10^-m_scale.
    std::int64_t m_small = 0;
    std::unique_ptr<Big> m_big;
    int m_scale = 0;

    friend struct DecimalAccess;
};

} // namespace ravlo

template<>
struct std::hash<ravlo::Decimal>
{
    std::size_t operator()(const ravlo::Decimal &d) const noexcept { return d.hash(); }
};
