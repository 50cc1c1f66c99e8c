// parseDecimalInput on UTF-8 text, against a hand-written reading of the same rule: trim, drop
// "," and U+0020, then an optional "-" and ASCII digits with at most one point and one digit.
#include "core/utils/decimal_eta.h"

#include <QString>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

void check(bool ok, const char *what)
{
    if (!ok) {
        std::fprintf(stderr, "decimal_input_fuzz: %s\n", what);
        std::abort();
    }
}

bool referenceAccepts(const QString &cleaned)
{
    qsizetype i = 0;
    if (i < cleaned.size() && cleaned[i] == u'-')
        ++i;
    int digits = 0;
    int points = 0;
    int digitsBeforePoint = 0;
    for (; i < cleaned.size(); ++i) {
        const char16_t c = cleaned[i].unicode();
        if (c >= u'0' && c <= u'9') {
            ++digits;
            if (points == 0)
                ++digitsBeforePoint;
        } else if (c == u'.' && points == 0) {
            ++points;
        } else {
            return false;
        }
    }
    // "digits [point [digits]]" or "point digits".
    return digits > 0 && (digitsBeforePoint > 0 || points == 1);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const auto parsed = ravlo::parseDecimalInput(text);

    QString cleaned = text.trimmed();
    cleaned.remove(u',');
    cleaned.remove(u' ');
    check(parsed.has_value() == referenceAccepts(cleaned), "acceptance differs from the rule");
    if (!parsed)
        return 0;
    const auto exact = ravlo::Decimal::parse(cleaned);
    check(exact.has_value() && *exact == *parsed, "value differs from the decimal syntax");
    const auto again = ravlo::parseDecimalInput(parsed->toString());
    check(again.has_value() && *again == *parsed, "plain text does not read back");
    check(ravlo::DecimalConverter::fromJson(ravlo::DecimalConverter::toJson(*parsed)) == *parsed,
          "JSON form does not read back");
    return 0;
}
