#include "core/utils/decimal.h"

#include <gmpxx.h>

#include <algorithm>
#include <array>
#include <stdexcept>

namespace ravlo {

struct Decimal::Big
{
    mpz_class v;
};

namespace {

constexpr std::array<std::int64_t, 19> kPow10 = {
    1LL,
    10LL,
    100LL,
    1000LL,
    10000LL,
    100000LL,
    1000000LL,
    10000000LL,
    100000000LL,
    1000000000LL,
    10000000000LL,
    100000000000LL,
    1000000000000LL,
    10000000000000LL,
    100000000000000LL,
    1000000000000000LL,
    10000000000000000LL,
    100000000000000000LL,
    1000000000000000000LL,
};

mpz_class toMpz(std::int64_t v)
{
    if constexpr (sizeof(long) == 8) {
        return mpz_class(static_cast<long>(v));
    } else {
        mpz_class r;
        const bool neg = v < 0;
        const auto mag = neg ? ~static_cast<std::uint64_t>(v) + 1 : static_cast<std::uint64_t>(v);
        mpz_import(r.get_mpz_t(), 1, 1, sizeof(mag), 0, 0, &mag);
        if (neg)
            r = -r;
        return r;
    }
}

bool fitsInt64(const mpz_class &v, std::int64_t &out)
{
    if (mpz_sizeinbase(v.get_mpz_t(), 2) > 63)
        return false;
    if constexpr (sizeof(long) == 8) {
        out = static_cast<std::int64_t>(v.get_si());
    } else {
        std::uint64_t mag = 0;
        mpz_export(&mag, nullptr, 1, sizeof(mag), 0, 0, v.get_mpz_t());
        out = sgn(v) < 0 ? -static_cast<std::int64_t>(mag) : static_cast<std::int64_t>(mag);
    }
    return true;
}

mpz_class pow10Mpz(int n)
{
    mpz_class r;
    mpz_ui_pow_ui(r.get_mpz_t(), 10, static_cast<unsigned long>(n));
    return r;
}

// q = n ÷ d rounded by mode; d > 0.
mpz_class divRound(const mpz_class &n, const mpz_class &d, Decimal::Rounding mode)
{
    mpz_class q, r;
    mpz_tdiv_qr(q.get_mpz_t(), r.get_mpz_t(), n.get_mpz_t(), d.get_mpz_t());
    if (r == 0)
        return q;
    const int sign = sgn(n) * sgn(d);
    bool up = false; // away from zero
    switch (mode) {
    case Decimal::Rounding::TowardZero:
        up = false;
        break;
    case Decimal::Rounding::AwayFromZero:
        up = true;
        break;
    case Decimal::Rounding::HalfAwayFromZero:
    case Decimal::Rounding::HalfEven: {
        mpz_class twice = abs(r) * 2;
        const int c = cmp(twice, abs(d));
        if (c > 0)
            up = true;
        else if (c == 0)
            up = mode == Decimal::Rounding::HalfAwayFromZero || mpz_odd_p(q.get_mpz_t());
        break;
    }
    }
    if (up)
        q += sign;
    return q;
}

} // namespace

// Gives the operations one view of either form.
struct DecimalAccess
{
    static mpz_class unscaled(const Decimal &d) { return d.m_big ? d.m_big->v : toMpz(d.m_small); }

    static Decimal make(mpz_class v, int scale)
    {
        Decimal d;
        d.m_scale = scale;
        std::int64_t small = 0;
        if (fitsInt64(v, small)) {
            d.m_small = small;
        } else {
            d.m_big = std::make_unique<Decimal::Big>(Decimal::Big{std::move(v)});
        }
        return d;
    }

    static Decimal makeSmall(std::int64_t v, int scale)
    {
        Decimal d;
        d.m_small = v;
        d.m_scale = scale;
        return d;
    }

    static bool isSmall(const Decimal &d) { return !d.m_big; }
    static std::int64_t small(const Decimal &d) { return d.m_small; }

    // Both unscaled values brought to the larger scale, in 64 bits when they fit.
    static bool alignSmall(const Decimal &a, const Decimal &b, std::int64_t &x, std::int64_t &y, int &scale)
    {
        if (a.m_big || b.m_big)
            return false;
        scale = std::max(a.m_scale, b.m_scale);
        x = a.m_small;
        y = b.m_small;
        const int da = scale - a.m_scale;
        const int db = scale - b.m_scale;
        if (da > 18 || db > 18)
            return false;
        if (da && __builtin_mul_overflow(x, kPow10[da], &x))
            return false;
        if (db && __builtin_mul_overflow(y, kPow10[db], &y))
            return false;
        return true;
    }

    static void alignBig(const Decimal &a, const Decimal &b, mpz_class &x, mpz_class &y, int &scale)
    {
        scale = std::max(a.m_scale, b.m_scale);
        x = unscaled(a);
        y = unscaled(b);
        if (scale > a.m_scale)
            x *= pow10Mpz(scale - a.m_scale);
        if (scale > b.m_scale)
            y *= pow10Mpz(scale - b.m_scale);
    }
};

Decimal::Decimal() noexcept = default;
Decimal::Decimal(long long value) noexcept : m_small(value) {}
Decimal::~Decimal() = default;
Decimal::Decimal(Decimal &&other) noexcept = default;
Decimal &Decimal::operator=(Decimal &&other) noexcept = default;

Decimal::Decimal(const Decimal &other)
    : m_small(other.m_small), m_big(other.m_big ? std::make_unique<Big>(*other.m_big) : nullptr),
      m_scale(other.m_scale)
{
}

Decimal &Decimal::operator=(const Decimal &other)
{
    if (this != &other) {
        m_small = other.m_small;
        m_big = other.m_big ? std::make_unique<Big>(*other.m_big) : nullptr;
        m_scale = other.m_scale;
    }
    return *this;
}

Decimal Decimal::fromUnscaled(std::int64_t unscaled, int scale)
{
    if (scale < 0 || scale > kMaxScale)
        throw std::invalid_argument("Decimal scale out of range");
    return DecimalAccess::makeSmall(unscaled, scale);
}

std::optional<Decimal> Decimal::parse(std::string_view text)
{
    std::size_t i = 0;
    const std::size_t n = text.size();
    bool negative = false;
    if (i < n && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    const std::size_t intStart = i;
    while (i < n && text[i] >= '0' && text[i] <= '9')
        ++i;
    const std::string_view intDigits = text.substr(intStart, i - intStart);
    std::string_view fracDigits;
    if (i < n && text[i] == '.') {
        ++i;
        const std::size_t fracStart = i;
        while (i < n && text[i] >= '0' && text[i] <= '9')
            ++i;
        fracDigits = text.substr(fracStart, i - fracStart);
    }
    if (intDigits.empty() && fracDigits.empty())
        return std::nullopt;
    long long exponent = 0;
    if (i < n && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        bool expNegative = false;
        if (i < n && (text[i] == '+' || text[i] == '-')) {
            expNegative = text[i] == '-';
            ++i;
        }
        const std::size_t expStart = i;
        while (i < n && text[i] >= '0' && text[i] <= '9') {
            if (exponent < 1'000'000'000)
                exponent = exponent * 10 + (text[i] - '0');
            ++i;
        }
        if (i == expStart)
            return std::nullopt;
        if (expNegative)
            exponent = -exponent;
    }
    if (i != n)
        return std::nullopt;

    // Leading zeros carry no value; strip them so the digit count reflects the magnitude.
    std::string digits;
    digits.reserve(intDigits.size() + fracDigits.size());
    digits.append(intDigits);
    digits.append(fracDigits);
    const auto firstNonZero = digits.find_first_not_of('0');
    digits = firstNonZero == std::string::npos ? std::string("0") : digits.substr(firstNonZero);

    long long scale = static_cast<long long>(fracDigits.size()) - exponent;
    if (scale > kMaxScale)
        return std::nullopt;
    if (scale < 0) {
        if (digits == "0") {
            scale = 0;
        } else {
            if (-scale + static_cast<long long>(digits.size()) > kMaxScale)
                return std::nullopt;
            digits.append(static_cast<std::size_t>(-scale), '0');
            scale = 0;
        }
    }
    if (negative)
        digits.insert(digits.begin(), '-');
    if (digits.size() <= 18) {
        return DecimalAccess::makeSmall(std::stoll(digits), static_cast<int>(scale));
    }
    return DecimalAccess::make(mpz_class(digits, 10), static_cast<int>(scale));
}

std::optional<Decimal> Decimal::parse(const QString &text)
{
    for (const QChar c : text) {
        if (c.unicode() > 0x7f)
            return std::nullopt;
    }
    const QByteArray latin = text.toLatin1();
    return parse(std::string_view(latin.constData(), static_cast<std::size_t>(latin.size())));
}

Decimal Decimal::fromString(std::string_view text)
{
    auto d = parse(text);
    if (!d)
        throw std::invalid_argument("Invalid decimal: " + std::string(text));
    return std::move(*d);
}

int Decimal::signum() const
{
    if (m_big)
        return sgn(m_big->v);
    return (m_small > 0) - (m_small < 0);
}

std::string Decimal::toPlainString() const
{
    const Decimal s = stripped();
    std::string digits = s.m_big ? s.m_big->v.get_str(10) : std::to_string(s.m_small);
    if (s.m_scale == 0)
        return digits;
    const bool negative = digits[0] == '-';
    if (negative)
        digits.erase(0, 1);
    const auto scale = static_cast<std::size_t>(s.m_scale);
    if (digits.size() <= scale)
        digits.insert(0, scale - digits.size() + 1, '0');
    digits.insert(digits.size() - scale, 1, '.');
    if (negative)
        digits.insert(0, 1, '-');
    return digits;
}

std::string Decimal::toFixed(int places) const
{
    places = std::clamp(places, 0, kMaxScale);
    const Decimal r = rounded(places);
    mpz_class u = ::abs(DecimalAccess::unscaled(r));
    if (r.m_scale < places)
        u *= pow10Mpz(places - r.m_scale);
    std::string digits = u.get_str(10);
    if (places > 0) {
        const auto p = static_cast<std::size_t>(places);
        if (digits.size() <= p)
            digits.insert(0, p - digits.size() + 1, '0');
        digits.insert(digits.size() - p, 1, '.');
    }
    if (r.signum() < 0)
        digits.insert(0, 1, '-');
    return digits;
}

int Decimal::fractionDigits() const
{
    return stripped().m_scale;
}

bool Decimal::toInt64(std::int64_t &out) const
{
    const Decimal s = stripped();
    if (s.m_scale != 0)
        return false;
    if (!s.m_big) {
        out = s.m_small;
        return true;
    }
    return fitsInt64(s.m_big->v, out);
}

Decimal Decimal::operator-() const
{
    if (!m_big && m_small != INT64_MIN)
        return DecimalAccess::makeSmall(-m_small, m_scale);
    return DecimalAccess::make(-DecimalAccess::unscaled(*this), m_scale);
}

Decimal Decimal::abs() const
{
    return signum() < 0 ? -*this : *this;
}

Decimal operator+(const Decimal &a, const Decimal &b)
{
    std::int64_t x = 0, y = 0, sum = 0;
    int scale = 0;
    if (DecimalAccess::alignSmall(a, b, x, y, scale) && !__builtin_add_overflow(x, y, &sum))
        return DecimalAccess::makeSmall(sum, scale);
    mpz_class bx, by;
    DecimalAccess::alignBig(a, b, bx, by, scale);
    return DecimalAccess::make(bx + by, scale);
}

Decimal operator-(const Decimal &a, const Decimal &b)
{
    std::int64_t x = 0, y = 0, diff = 0;
    int scale = 0;
    if (DecimalAccess::alignSmall(a, b, x, y, scale) && !__builtin_sub_overflow(x, y, &diff))
        return DecimalAccess::makeSmall(diff, scale);
    mpz_class bx, by;
    DecimalAccess::alignBig(a, b, bx, by, scale);
    return DecimalAccess::make(bx - by, scale);
}

Decimal operator*(const Decimal &a, const Decimal &b)
{
    const int scale = a.m_scale + b.m_scale;
    if (scale > Decimal::kMaxScale) {
        // Keep the scale bounded: the dropped digits lie far below any amount's precision.
        const mpz_class product = DecimalAccess::unscaled(a) * DecimalAccess::unscaled(b);
        return DecimalAccess::make(divRound(product, pow10Mpz(scale - Decimal::kMaxScale), Decimal::Rounding::HalfEven),
                                   Decimal::kMaxScale);
    }
    std::int64_t product = 0;
    if (DecimalAccess::isSmall(a) && DecimalAccess::isSmall(b)
        && !__builtin_mul_overflow(DecimalAccess::small(a), DecimalAccess::small(b), &product))
        return DecimalAccess::makeSmall(product, scale);
    return DecimalAccess::make(DecimalAccess::unscaled(a) * DecimalAccess::unscaled(b), scale);
}

Decimal Decimal::divided(const Decimal &divisor, int scale, Rounding rounding) const
{
    if (divisor.isZero())
        throw std::domain_error("Decimal division by zero");
    if (scale < 0 || scale > kMaxScale)
        throw std::invalid_argument("Decimal scale out of range");
    // this / divisor = (u1 / 10^s1) / (u2 / 10^s2); result unscaled = u1 * 10^(scale + s2 - s1) / u2.
    mpz_class n = DecimalAccess::unscaled(*this);
    mpz_class d = DecimalAccess::unscaled(divisor);
    const int shift = scale + divisor.m_scale - m_scale;
    if (shift >= 0)
        n *= pow10Mpz(shift);
    else
        d *= pow10Mpz(-shift);
    if (sgn(d) < 0) {
        d = -d;
        n = -n;
    }
    return DecimalAccess::make(divRound(n, d, rounding), scale);
}

Decimal Decimal::rounded(int places, Rounding rounding) const
{
    if (places < 0)
        places = 0;
    if (m_scale <= places)
        return *this;
    const int drop = m_scale - places;
    if (!m_big && drop <= 18) {
        const std::int64_t p = kPow10[drop];
        std::int64_t q = m_small / p;
        const std::int64_t r = m_small % p;
        if (r != 0) {
            const std::int64_t ar = r < 0 ? -r : r;
            bool up = false;
            switch (rounding) {
            case Rounding::TowardZero:
                up = false;
                break;
            case Rounding::AwayFromZero:
                up = true;
                break;
            case Rounding::HalfAwayFromZero:
            case Rounding::HalfEven: {
                const std::int64_t half = p - ar; // compare ar with p/2 without overflow
                if (ar > half)
                    up = true;
                else if (ar == half)
                    up = rounding == Rounding::HalfAwayFromZero || (q % 2 != 0);
                break;
            }
            }
            if (up)
                q += m_small < 0 ? -1 : 1;
        }
        return DecimalAccess::makeSmall(q, places);
    }
    return DecimalAccess::make(divRound(DecimalAccess::unscaled(*this), pow10Mpz(drop), rounding), places);
}

Decimal Decimal::movePointLeft(int n) const
{
    if (n == 0)
        return *this;
    const long long newScale = static_cast<long long>(m_scale) + n;
    if (newScale >= 0) {
        if (newScale > kMaxScale)
            throw std::invalid_argument("Decimal scale out of range");
        Decimal r = *this;
        r.m_scale = static_cast<int>(newScale);
        return r;
    }
    const int mul = static_cast<int>(-newScale);
    if (!m_big && mul <= 18) {
        std::int64_t v = 0;
        if (!__builtin_mul_overflow(m_small, kPow10[mul], &v))
            return DecimalAccess::makeSmall(v, 0);
    }
    return DecimalAccess::make(DecimalAccess::unscaled(*this) * pow10Mpz(mul), 0);
}

Decimal Decimal::stripped() const
{
    if (m_scale == 0)
        return *this;
    if (!m_big) {
        std::int64_t v = m_small;
        int scale = m_scale;
        if (v == 0)
            return Decimal();
        while (scale > 0 && v % 10 == 0) {
            v /= 10;
            --scale;
        }
        return DecimalAccess::makeSmall(v, scale);
    }
    mpz_class v = m_big->v;
    int scale = m_scale;
    while (scale > 0 && mpz_divisible_ui_p(v.get_mpz_t(), 10)) {
        v /= 10;
        --scale;
    }
    return DecimalAccess::make(std::move(v), scale);
}

int Decimal::compare(const Decimal &a, const Decimal &b)
{
    std::int64_t x = 0, y = 0;
    int scale = 0;
    if (DecimalAccess::alignSmall(a, b, x, y, scale))
        return (x > y) - (x < y);
    const int sa = a.signum();
    const int sb = b.signum();
    if (sa != sb)
        return (sa > sb) - (sa < sb);
    mpz_class bx, by;
    DecimalAccess::alignBig(a, b, bx, by, scale);
    const int c = cmp(bx, by);
    return (c > 0) - (c < 0);
}

std::size_t Decimal::hash() const
{
    const Decimal s = stripped();
    const std::size_t h = s.m_big ? std::hash<std::string>()(s.m_big->v.get_str(16))
                                  : std::hash<std::int64_t>()(s.m_small);
    return h ^ (static_cast<std::size_t>(s.m_scale) * 0x9e3779b97f4a7c15ULL);
}

} // namespace ravlo
