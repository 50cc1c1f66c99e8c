// Decimal::parse on arbitrary bytes. Input: "<a>\n<b>\n<places byte>"; every part optional.
// Checks that what parses round-trips through its plain text, and that rounding, fixed text,
// addition and multiplication keep their algebraic promises.
#include "core/utils/decimal.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <string_view>

using ravlo::Decimal;

namespace {

// Aborts in every build type, unlike assert, which NDEBUG removes; the fuzzer records the abort as
// a crash.
void check(bool ok, const char *what)
{
    if (!ok) {
        std::fprintf(stderr, "decimal_syntax_fuzz: %s\n", what);
        std::abort();
    }
}

// Scales the rounding error by 10^places, so one step at the last kept place becomes 1 whatever
// places is. With 0.125 at 2 places, HalfEven gives 0.12; the error 0.005 becomes 0.5, and one
// more shift makes it 5, exactly the limit for the half modes. The directed modes must stay
// strictly below 1.
void checkRounding(const Decimal &a, int places)
{
    using R = Decimal::Rounding;
    for (const R mode : {R::HalfAwayFromZero, R::HalfEven, R::TowardZero, R::AwayFromZero}) {
        const Decimal r = a.rounded(places, mode);
        check(r.scale() <= places, "rounded keeps too many places");
        // |a - r| < 10^-places, and at most half of it for the half modes.
        const Decimal error = (a - r).abs().movePointLeft(-places);
        if (mode == R::HalfAwayFromZero || mode == R::HalfEven)
            check(error.movePointLeft(-1) <= Decimal(5), "half rounding moved too far");
        else
            check(error < Decimal(1), "rounding moved a whole step");
        if (mode == R::TowardZero)
            check(r.abs() <= a.abs(), "toward zero grew");
        if (mode == R::AwayFromZero)
            check(r.abs() >= a.abs(), "away from zero shrank");
    }
    // The text is compared with rounded() called without a mode, so the defaults of the two must
    // agree.
    const std::string fixed = a.toFixed(places);
    const auto back = Decimal::parse(std::string_view(fixed));
    check(back.has_value(), "toFixed text does not parse");
    check(*back == a.rounded(places), "toFixed differs from rounded");
    // A small negative such as -0.001 at 2 places rounds to zero and must lose its sign in the
    // text.
    check(!(back->isZero() && fixed.front() == '-'), "toFixed wrote negative zero");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char *>(data), size);
    const auto cut = input.find('\n');
    // Without a newline, cut is npos and substr takes the whole input, leaving rest and the second
    // number empty.
    const std::string_view first = input.substr(0, cut);
    std::string_view rest = cut == std::string_view::npos ? std::string_view() : input.substr(cut + 1);
    const auto cut2 = rest.find('\n');
    const std::string_view second = rest.substr(0, cut2);
    // Falls back to 5 places when the second newline or the byte after it is absent. Otherwise the
    // byte gives 0 to 47, for example 'A' (65) gives 17; the unsigned cast keeps bytes above 127
    // from turning negative.
    const int places = cut2 == std::string_view::npos || cut2 + 1 >= rest.size()
                           ? 5
                           : static_cast<unsigned char>(rest[cut2 + 1]) % 48;

    const auto a = Decimal::parse(first);
    if (!a)
        return 0;
    check(a->scale() >= 0 && a->scale() <= Decimal::kMaxScale, "scale out of bounds");
    const std::string plain = a->toPlainString();
    const auto again = Decimal::parse(std::string_view(plain));
    check(again.has_value(), "plain text does not parse");
    check(*again == *a, "plain text changes the value");
    check(again->hash() == a->hash(), "equal values hash differently");
    check(again->toPlainString() == plain, "plain text is not stable");
    check(-(-*a) == *a, "double negation");
    // Needs only the first number, so it runs even when the second does not parse.
    checkRounding(*a, places);

    const auto b = Decimal::parse(second);
    if (!b)
        return 0;
    const Decimal sum = *a + *b;
    check(sum == *b + *a, "addition does not commute");
    check(sum - *b == *a, "subtraction does not undo addition");
    // The sum may carry more decimal places than a, as in 1 + 0.25 - 0.25, yet equal values must
    // share a hash.
    check((sum - *b).hash() == a->hash(), "hash differs after arithmetic");
    check((*a < *b) == (*b - *a).isPositive(), "ordering disagrees with subtraction");
    // A product needs up to the sum of both scales, so pairs that would pass kMaxScale are left
    // out.
    if (a->scale() + b->scale() <= Decimal::kMaxScale) {
        const Decimal product = *a * *b;
        check(product == *b * *a, "multiplication does not commute");
        check(product.isZero() == (a->isZero() || b->isZero()), "product zero");
        // The quotient is a itself, so asking for a's scale loses nothing: 1.25 * 0.4 = 0.5, and
        // 0.5 / 0.4 at 2 places is 1.25 again. A zero divisor is skipped.
        if (!b->isZero() && a->scale() + b->scale() <= 256)
            check(product.divided(*b, a->scale()) == *a, "division does not undo multiplication");
        // Moving the point left by two can add two decimal places, hence the extra room: 1.5 * 2.5
        // = 3.75 becomes 0.0375.
        if (a->scale() + b->scale() + 2 <= Decimal::kMaxScale)
            check(Decimal::productMovedLeft(*a, *b, 2) == product.movePointLeft(2), "product moved left");
    }
    return 0;
}
