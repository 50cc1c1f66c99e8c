/*
 * Does decimal arithmetic on an unscaled integer and a count of fraction digits, the scale. An
 * unscaled value below 2^126 in magnitude is held inline in 128 bits; a larger one lives in a GMP
 * integer on the heap. Addition, comparison and rounding try the inline form first and fall back
 * to GMP, while division always works in GMP. Results computed in GMP pass through
 * DecimalAccess::make, which brings them back inline when they fit, so one unscaled value has one
 * form; toInt64 and hash depend on that.
 */
#include "core/utils/decimal.h"

#include <gmpxx.h>

#include <algorithm>
#include <array>
#include <stdexcept>

namespace ravlo {

// The heap form, reached through m_big; a null m_big means that the value is in m_small.
struct Decimal::Big
{
    mpz_class v;
};

namespace {

using Int128 = Decimal::Int128;
using UInt128 = Decimal::UInt128;

constexpr int kMaxSmallPow = 37; // 10^37 < 2^126 <= 10^38
// Kept below 2^126 so that the sum or difference of two inline values still fits a signed 128-bit
// integer.
constexpr UInt128 kSmallMaxU = (static_cast<UInt128>(1) << 126) - 1;

constexpr std::array<UInt128, kMaxSmallPow + 1> makePow10()
{
    std::array<UInt128, kMaxSmallPow + 1> p{};
    p[0] = 1;
    for (std::size_t i = 1; i < p.size(); ++i)
        p[i] = p[i - 1] * 10;
    return p;
}
constexpr auto kPow10 = makePow10();

// The largest magnitude that stays inline after multiplying by 10^d.
constexpr std::array<UInt128, kMaxSmallPow + 1> makeShiftLimit()
{
    std::array<UInt128, kMaxSmallPow + 1> l{};
    for (std::size_t i = 0; i < l.size(); ++i)
        l[i] = kSmallMaxU / kPow10[i];
    return l;
}
constexpr auto kShiftLimit = makeShiftLimit();

// Negates in unsigned arithmetic, so the lowest Int128, which has no positive counterpart, still
// gives 2^127 without overflow.
UInt128 magnitude(Int128 v)
{
    return v < 0 ? UInt128(0) - static_cast<UInt128>(v) : static_cast<UInt128>(v);
}

Int128 withSign(UInt128 mag, bool negative)
{
    // mag <= kSmallMaxU, so both signs are representable.
    return negative ? -static_cast<Int128>(mag) : static_cast<Int128>(mag);
}

// Significant bits: 0 for 0, 1 for 1, 4 for 10. Each half is tested for zero first because
// __builtin_clzll is undefined for it.
int bitWidth(UInt128 u)
{
    const auto hi = static_cast<std::uint64_t>(u >> 64);
    if (hi)
        return 128 - __builtin_clzll(hi);
    const auto lo = static_cast<std::uint64_t>(u);
    return lo ? 64 - __builtin_clzll(lo) : 0;
}

// Splits off 18 digits at a time, as std::to_string takes no 128-bit integer. The low part is
// padded back to 18 digits: 2 * 10^19 splits into 20 and 0, and without the padding it would read
// "200".
std::string magnitudeString(UInt128 mag)
{
    if (mag <= UINT64_MAX)
        return std::to_string(static_cast<std::uint64_t>(mag));
    constexpr std::uint64_t kChunk = 1'000'000'000'000'000'000ULL; // 10^18
    std::string low = std::to_string(static_cast<std::uint64_t>(mag % kChunk));
    std::string high = magnitudeString(mag / kChunk);
    return high + std::string(18 - low.size(), '0') + low;
}

mpz_class toMpz(Int128 v)
{
    const UInt128 mag = magnitude(v);
    const std::uint64_t words[2] = {static_cast<std::uint64_t>(mag), static_cast<std::uint64_t>(mag >> 64)};
    mpz_class r;
    // Order -1 means least significant word first, as words is filled. The import knows no sign,
    // so that is applied afterwards.
    mpz_import(r.get_mpz_t(), 2, -1, sizeof(std::uint64_t), 0, 0, words);
    if (v < 0)
        r = -r;
    return r;
}

// True when |v| <= kSmallMax; then out receives it.
bool fitsSmall(const mpz_class &v, Int128 &out)
{
    // In base 2 the size is exact, so 126 bits is precisely the inline bound; it also ensures that
    // the export below needs no more than two words.
    if (mpz_sizeinbase(v.get_mpz_t(), 2) > 126)
        return false;
    // Must start zeroed: mpz_export writes just the words the value needs, and none at all for
    // zero. It also drops the sign, which withSign restores.
    std::uint64_t words[2] = {0, 0};
    mpz_export(words, nullptr, -1, sizeof(std::uint64_t), 0, 0, v.get_mpz_t());
    const UInt128 mag = (static_cast<UInt128>(words[1]) << 64) | words[0];
    out = withSign(mag, sgn(v) < 0);
    return true;
}

// n must not be negative, since the cast would turn it into an enormous exponent.
mpz_class pow10Mpz(int n)
{
    mpz_class r;
    mpz_ui_pow_ui(r.get_mpz_t(), 10, static_cast<unsigned long>(n));
    return r;
}

// Whether a quotient whose remainder is `rem` out of `div` (both magnitudes, rem < div) moves one
// step away from zero.
template<typename U>
bool roundsAway(U quotient, U rem, U div, Decimal::Rounding mode)
{
    if (rem == 0)
        return false;
    switch (mode) {
    case Decimal::Rounding::TowardZero:
        return false;
    case Decimal::Rounding::AwayFromZero:
        return true;
    case Decimal::Rounding::HalfAwayFromZero:
    case Decimal::Rounding::HalfEven: {
        const U other = div - rem; // compare rem with div/2 without overflow
        if (rem != other)
            return rem > other;
        // An exact tie. HalfEven steps only from an odd quotient: 25 / 10 stays at 2, 35 / 10
        // becomes 4.
        return mode == Decimal::Rounding::HalfAwayFromZero || (quotient & 1) != 0;
    }
    }
    return false;
}

// q = n ÷ d rounded by mode; d > 0.
mpz_class divRound(const mpz_class &n, const mpz_class &d, Decimal::Rounding mode)
{
    mpz_class q, r;
    // Truncates toward zero and gives r the sign of n, so the rounding below compares magnitudes
    // and then steps outward.
    mpz_tdiv_qr(q.get_mpz_t(), r.get_mpz_t(), n.get_mpz_t(), d.get_mpz_t());
    if (r == 0)
        return q;
    // Taken from the operands because q may be 0 and have no sign: -7 / 10 gives q = 0 and r = -7,
    // and rounding half away from zero must reach -1.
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

    // Picks the form by size, so a result that shrank below the bound returns inline. v is moved
    // from only after that test has failed.
    static Decimal make(mpz_class v, int scale)
    {
        Int128 small = 0;
        if (fitsSmall(v, small))
            return makeSmall(small, scale);
        Decimal d;
        d.m_scale = scale;
        d.m_big = new Decimal::Big{std::move(v)};
        return d;
    }

    // Callers pass a v already within the inline bound.
    static Decimal makeSmall(Int128 v, int scale) { return Decimal(v, scale, Decimal::SmallTag{}); }

    static bool isSmall(const Decimal &d) { return !d.m_big; }
    static Int128 small(const Decimal &d) { return d.m_small; }

    // v × 10^d inline, when it stays below the inline bound.
    static bool shiftSmall(Int128 v, int d, Int128 &out)
    {
        if (d == 0) {
            out = v;
            return true;
        }
        // Answered before the table limit is tested, as zero stays zero however far it is shifted
        // and needs no GMP.
        if (v == 0) {
            out = 0;
            return true;
        }
        if (d > kMaxSmallPow)
            return false;
        const UInt128 mag = magnitude(v);
        // Tested before multiplying, so the product can't overflow. For d = 37 the limit is 8: 8 *
        // 10^37 is below 2^126 and 9 * 10^37 is not.
        if (mag > kShiftLimit[d])
            return false;
        out = withSign(mag * kPow10[d], v < 0);
        return true;
    }

    // Both unscaled values brought to the larger scale, inline when they fit.
    static bool alignSmall(const Decimal &a, const Decimal &b, Int128 &x, Int128 &y, int &scale)
    {
        // For 1.5 and 0.25 this gives x = 150 and y = 25 at scale 2. On false, x may be set and y
        // not, so the outputs count only on success.
        if (a.m_big || b.m_big)
            return false;
        scale = std::max(a.m_scale, b.m_scale);
        return shiftSmall(a.m_small, scale - a.m_scale, x) && shiftSmall(b.m_small, scale - b.m_scale, y);
    }

    // The fallback for alignSmall, which sets all three outputs afresh. At most one side is
    // multiplied, since the larger scale belongs to one of them.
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

// A deep copy that the caller owns and gives back through freeBig; big must not be null.
Decimal::Big *Decimal::cloneBig(const Big *big)
{
    return new Big(*big);
}

void Decimal::freeBig(Big *big) noexcept
{
    delete big;
}

// Any 64-bit integer fits inline, so only the scale can be refused. Trailing zeros are kept: 1250
// at scale 2 is 12.50.
Decimal Decimal::fromUnscaled(std::int64_t unscaled, int scale)
{
    if (scale < 0 || scale > kMaxScale)
        throw std::invalid_argument("Decimal scale out of range");
    return DecimalAccess::makeSmall(unscaled, scale);
}

// Takes an optional sign, digits with an optional point and an optional exponent, and nothing
// else, not even blanks. "5." and ".5" pass; ".", "1e" and the empty text give no value.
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
            // Saturate: anything this large is refused below anyway.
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
    // An all-zero text is cut to a single "0", which the scale handling below tests for.
    if (firstNonZero == std::string::npos)
        digits.assign(1, '0');
    else
        digits.erase(0, firstNonZero);

    // The exponent only moves the scale: "12.5e3" has digits "125" and scale 1 - 3 = -2, which
    // leaves two zeros to append.
    long long scale = static_cast<long long>(fracDigits.size()) - exponent;
    if (digits == "0") {
        // Zero is zero whatever the exponent says.
        scale = std::clamp(scale, 0LL, static_cast<long long>(kMaxScale));
    } else if (scale > kMaxScale) {
        // Trailing zeros of the fraction carry no value either.
        const auto lastNonZero = digits.find_last_not_of('0');
        const auto removable = static_cast<long long>(digits.size() - 1 - lastNonZero);
        // Drops no more zeros than needed to reach kMaxScale. If a nonzero digit still lies beyond
        // it, the text is refused, not rounded.
        const long long drop = std::min(removable, scale - kMaxScale);
        digits.resize(digits.size() - static_cast<std::size_t>(drop));
        scale -= drop;
        if (scale > kMaxScale)
            return std::nullopt;
    } else if (scale < 0) {
        // Bounds the digit count before appending, so a short text with a large exponent is
        // refused without building the long string.
        if (-scale + static_cast<long long>(digits.size()) > kMaxScale)
            return std::nullopt;
        digits.append(static_cast<std::size_t>(-scale), '0');
        scale = 0;
    }
    // Up to 37 digits stay below 10^37, so mag can't overflow and fits inline. A minus before zero
    // has no effect: "-0" gives plain zero.
    if (digits.size() <= static_cast<std::size_t>(kMaxSmallPow)) {
        UInt128 mag = 0;
        for (const char c : digits)
            mag = mag * 10 + static_cast<unsigned>(c - '0');
        return DecimalAccess::makeSmall(withSign(mag, negative), static_cast<int>(scale));
    }
    mpz_class v(digits, 10);
    if (negative)
        v = -v;
    return DecimalAccess::make(std::move(v), static_cast<int>(scale));
}

std::optional<Decimal> Decimal::parse(const QString &text)
{
    // toLatin1 has no defined result for characters outside Latin-1; with only ASCII let through,
    // the conversion is exact.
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

namespace {

// The unscaled digits without sign or point. Callers place the point first and the sign last, so
// their offsets count digits alone.
std::string magnitudeDigits(const Decimal &d)
{
    if (DecimalAccess::isSmall(d))
        return magnitudeString(magnitude(DecimalAccess::small(d)));
    return mpz_class(::abs(DecimalAccess::unscaled(d))).get_str(10);
}

} // namespace

std::string Decimal::toPlainString() const
{
    // Stripped first, so 12.50 and 12.5 give the same text.
    const Decimal s = stripped();
    std::string digits = magnitudeDigits(s);
    if (s.m_scale > 0) {
        const auto scale = static_cast<std::size_t>(s.m_scale);
        // Pads to one digit more than the scale, which leaves a 0 before the point: 5 at scale 3
        // becomes "0005", then "0.005".
        if (digits.size() <= scale)
            digits.insert(0, scale - digits.size() + 1, '0');
        digits.insert(digits.size() - scale, 1, '.');
    }
    if (s.signum() < 0)
        digits.insert(0, 1, '-');
    return digits;
}

std::string Decimal::toFixed(int places) const
{
    places = std::clamp(places, 0, kMaxScale);
    const Decimal r = rounded(places);
    std::string digits = magnitudeDigits(r);
    // rounded never raises the scale, so this count is not negative. It fills up a shorter
    // fraction: 1.5 with 3 places goes from "15" to "1500", then "1.500".
    digits.append(static_cast<std::size_t>(places - r.m_scale), '0');
    if (places > 0) {
        const auto p = static_cast<std::size_t>(places);
        if (digits.size() <= p)
            digits.insert(0, p - digits.size() + 1, '0');
        digits.insert(digits.size() - p, 1, '.');
    }
    // The sign is that of the rounded value, so a negative value that rounds to zero prints
    // without a minus.
    if (r.signum() < 0)
        digits.insert(0, 1, '-');
    return digits;
}

int Decimal::fractionDigits() const
{
    // The fewest digits that show the value exactly: 1 for 2.500.
    return stripped().m_scale;
}

bool Decimal::toInt64(std::int64_t &out) const
{
    // Stripping lets 7.00 through as 7. On false, out is left as it was.
    const Decimal s = stripped();
    // A big form never fits: it lies beyond 2^126.
    if (s.m_scale != 0 || s.m_big || !fitsInt64(s.m_small))
        return false;
    out = static_cast<std::int64_t>(s.m_small);
    return true;
}

Decimal Decimal::operator-() const
{
    // The inline bound is the same for both signs, so negation can't leave it.
    if (!m_big)
        return DecimalAccess::makeSmall(-m_small, m_scale);
    return DecimalAccess::make(-m_big->v, m_scale);
}

Decimal Decimal::abs() const
{
    return signum() < 0 ? -*this : *this;
}

Decimal Decimal::addSlow(const Decimal &a, const Decimal &b, bool subtract)
{
    Int128 x = 0, y = 0;
    int scale = 0;
    if (DecimalAccess::alignSmall(a, b, x, y, scale)) {
        // Both aligned values are below 2^126 in magnitude, so the result stays below 2^127 and
        // converts back exactly. One that exceeds the inline bound is computed again in GMP.
        const auto r = static_cast<Int128>(subtract ? static_cast<UInt128>(x) - static_cast<UInt128>(y)
                                                    : static_cast<UInt128>(x) + static_cast<UInt128>(y));
        if (fitsSmall(r))
            return DecimalAccess::makeSmall(r, scale);
    }
    mpz_class bx, by;
    DecimalAccess::alignBig(a, b, bx, by, scale);
    return DecimalAccess::make(subtract ? mpz_class(bx - by) : mpz_class(bx + by), scale);
}

Decimal Decimal::multiplySlow(const Decimal &a, const Decimal &b)
{
    // Scales add up: 1.5 * 0.25 is 15 * 25 = 375 at scale 3, which is 0.375.
    const int scale = a.m_scale + b.m_scale;
    if (scale > kMaxScale) {
        // Keep the scale bounded: the dropped digits lie far below any amount's precision.
        const mpz_class product = DecimalAccess::unscaled(a) * DecimalAccess::unscaled(b);
        return DecimalAccess::make(divRound(product, pow10Mpz(scale - kMaxScale), Rounding::HalfEven), kMaxScale);
    }
    if (!a.m_big && !b.m_big) {
        const UInt128 ma = magnitude(a.m_small);
        const UInt128 mb = magnitude(b.m_small);
        // Widths adding up to at most 128 prove that the product can't wrap. Without this test a
        // wrapped product could pass the bound check below as a small, wrong value.
        if (bitWidth(ma) + bitWidth(mb) <= 128) {
            const UInt128 product = ma * mb;
            if (product <= kSmallMaxU)
                return DecimalAccess::makeSmall(withSign(product, (a.m_small < 0) != (b.m_small < 0)), scale);
        }
    }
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
    // For 1 / 8 at scale 2 the shift is 2, so 100 / 8 gives 12 with remainder 4, an exact tie:
    // HalfEven keeps 0.12, HalfAwayFromZero gives 0.13.
    const int shift = scale + divisor.m_scale - m_scale;
    // A negative shift multiplies the divisor instead of dividing n, so no digit is lost before
    // the one rounding at the end.
    if (shift >= 0)
        n *= pow10Mpz(shift);
    else
        d *= pow10Mpz(-shift);
    // divRound needs a positive divisor; negating both sides leaves the quotient unchanged.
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
    // A value with few enough places is returned as it is, without added zeros; toFixed does its
    // own filling.
    if (m_scale <= places)
        return *this;
    const int drop = m_scale - places;
    if (!m_big) {
        const bool negative = m_small < 0;
        // 10^18 and the magnitude of any int64, at most 2^63, both fit 64 unsigned bits. Rounding
        // 12.345 to 1 place has drop = 2: q = 123 with remainder 45 of 100, under half, so 12.3.
        if (drop <= 18 && fitsInt64(m_small)) {
            // The common case: 64-bit division is several times cheaper than 128-bit.
            const auto mag = static_cast<std::uint64_t>(magnitude(m_small));
            const auto p = static_cast<std::uint64_t>(kPow10[drop]);
            std::uint64_t q = mag / p;
            q += roundsAway<std::uint64_t>(q, mag % p, p, rounding);
            return DecimalAccess::makeSmall(withSign(q, negative), places);
        }
        if (drop <= kMaxSmallPow) {
            const UInt128 mag = magnitude(m_small);
            const UInt128 p = kPow10[drop];
            UInt128 q = mag / p;
            // Works on magnitudes, so adding one moves away from zero for either sign. With at
            // least one digit dropped, q is at most a tenth of the bound and the step keeps it
            // inline.
            q += roundsAway<UInt128>(q, mag % p, p, rounding);
            return DecimalAccess::makeSmall(withSign(q, negative), places);
        }
    }
    // Reached by the big form and by drops beyond the power table.
    return DecimalAccess::make(divRound(DecimalAccess::unscaled(*this), pow10Mpz(drop), rounding), places);
}

Decimal Decimal::movePointLeftSlow(int n) const
{
    if (n == 0)
        return *this;
    // Moving the point changes only the scale while that stays at 0 or above: 12.5 moved by 2
    // keeps 125 and goes to scale 3, 0.125. A negative n moves it right. The sum is taken in long
    // long so that it can't overflow.
    const long long newScale = static_cast<long long>(m_scale) + n;
    if (newScale >= 0) {
        if (newScale > kMaxScale)
            throw std::invalid_argument("Decimal scale out of range");
        Decimal r = *this;
        r.m_scale = static_cast<int>(newScale);
        return r;
    }
    if (-newScale > kMaxScale)
        throw std::invalid_argument("Decimal scale out of range");
    // The scale stops at 0 and the rest of a right move is multiplied in: 12.5 moved by -3 has
    // newScale -2, so 125 * 100 = 12500.
    const int mul = static_cast<int>(-newScale);
    Int128 v = 0;
    if (!m_big && DecimalAccess::shiftSmall(m_small, mul, v))
        return DecimalAccess::makeSmall(v, 0);
    return DecimalAccess::make(DecimalAccess::unscaled(*this) * pow10Mpz(mul), 0);
}

// The same value at its smallest scale, never below 0: 12.50 becomes 12.5, while 1200 at scale 0
// keeps its zeros.
Decimal Decimal::stripped() const
{
    if (m_scale == 0)
        return *this;
    if (!m_big) {
        // Zero is divisible by ten at every step, so it goes straight to the default value.
        if (m_small == 0)
            return Decimal();
        int scale = m_scale;
        if (fitsInt64(m_small)) {
            auto v = static_cast<std::int64_t>(m_small);
            while (scale > 0 && v % 10 == 0) {
                v /= 10;
                --scale;
            }
            return DecimalAccess::makeSmall(v, scale);
        }
        Int128 v = m_small;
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
    // Losing digits can bring a big value under the inline bound, so the form is chosen again.
    // Otherwise equal values could end up in different forms and hash differently.
    return DecimalAccess::make(std::move(v), scale);
}

int Decimal::compare(const Decimal &a, const Decimal &b)
{
    const int sa = a.signum();
    const int sb = b.signum();
    // Different signs settle the order without aligning, which may need GMP when the scales are
    // far apart.
    if (sa != sb)
        return (sa > sb) - (sa < sb);
    Int128 x = 0, y = 0;
    int scale = 0;
    if (DecimalAccess::alignSmall(a, b, x, y, scale))
        return (x > y) - (x < y);
    mpz_class bx, by;
    DecimalAccess::alignBig(a, b, bx, by, scale);
    const int c = cmp(bx, by);
    // cmp promises only the sign of its result, so it is reduced to -1, 0 or 1 like the inline
    // path.
    return (c > 0) - (c < 0);
}

std::size_t Decimal::hash() const
{
    // compare treats 1.5 and 1.50 as equal, so both must be hashed in the same stripped form.
    const Decimal s = stripped();
    std::size_t h = 0;
    if (s.m_big) {
        h = std::hash<std::string>()(s.m_big->v.get_str(16));
    } else {
        const auto bits = static_cast<UInt128>(s.m_small);
        // The upper half is multiplied before the xor because for -1 both halves are alike and
        // would cancel out.
        h = std::hash<std::uint64_t>()(static_cast<std::uint64_t>(bits))
            ^ (std::hash<std::uint64_t>()(static_cast<std::uint64_t>(bits >> 64)) * 0xff51afd7ed558ccdULL);
    }
    // Mixes in the scale to tell apart values with the same digits, such as 15 and 1.5.
    return h ^ (static_cast<std::size_t>(s.m_scale) * 0x9e3779b97f4a7c15ULL);
}

} // namespace ravlo
