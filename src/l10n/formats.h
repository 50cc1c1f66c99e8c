#pragma once

#include "core/utils/clock.h"
#include "core/utils/date_time.h"
#include "core/utils/decimal.h"

#include <QString>
#include <QStringList>

#include <optional>

class QLocale;

namespace ravlo {

class AppLocalizations;

// Where numbers, amounts, money, dates and times become display text, in the one process-wide
// formatting language that follows the interface language. Digits are always Latin; a missing
// value is shown as "—". Amounts are exact decimals rounded half away from zero. Called on the UI
// thread only: the language and the date formatters are shared without locking.
class Formats
{
public:
    Formats() = delete;

    // "ar" for an Arabic locale of any country, "en" for any other language; also the toolkit's
    // default locale of that language, with Latin digits.
    static void useLocale(const QLocale &locale);
    // "ar" (the default interface language, also before the first useLocale) or "en".
    static QString language();
    static bool isArabic();

    // Local date and time texts from ICU's patterns for the skeletons "yMMMd Hm", "yMMMd",
    // "MMMd", "MMMd Hm", "Hm" and "Hms" (Arabic month names, Latin digits).
    static QString dateTime(const std::optional<DateTime> &t);
    static QString date(const std::optional<DateTime> &t);
    static QString shortDate(const std::optional<DateTime> &t);
    static QString dayTime(const std::optional<DateTime> &t);
    static QString time(const std::optional<DateTime> &t);
    static QString timeWithSeconds(const std::optional<DateTime> &t);
    // Weekday, day, full month name and year (the skeleton "yMMMMEEEEd") of the local date.
    static QString longDate(const DateTime &t);

    // With seconds when t is less than a minute before now (or after it), the time of day when it
    // is under a day ago on the same day, else date and time.
    static QString relative(const std::optional<DateTime> &t, const DateTime &now);
    // "from – to", without the year when both ends fall in the current year.
    static QString dateRange(const DateTime &from, const DateTime &to, const AppLocalizations &l10n,
                             const Clock &clock = Clock::system());

    // 2 to 5 decimals with grouping: 1,234.00, 0.12346.
    static QString amount(const Decimal &v);
    static QString amount(const std::optional<Decimal> &v) { return v ? amount(*v) : none(); }
    // Exactly 2 decimals with the currency: "EGP 1,234.50"; in Arabic "1,234.50 ج.م".
    static QString money(const Decimal &v, const QString &currency = QStringLiteral("EGP"));
    static QString money(const std::optional<Decimal> &v, const QString &currency = QStringLiteral("EGP"))
    {
        return v ? money(*v, currency) : none();
    }
    // Exactly 2 decimals with grouping, without a currency.
    static QString moneyAmount(const Decimal &v);
    static QString moneyAmount(const std::optional<Decimal> &v) { return v ? moneyAmount(*v) : none(); }
    // "ج.م" for EGP in Arabic, otherwise the code itself.
    static QString currencyLabel(const QString &code);

    // In Arabic, the text between U+2066 and U+2069 so that it reads left to right; unchanged in
    // English.
    static QString ltr(const QString &text);
    // A non-empty text between U+2068 and U+2069 in both languages; for names inside sentences.
    static QString isolate(const QString &text);
    // The non-empty parts, each isolated, joined with the separator: data of either script inside
    // interface text keeps its own order and place, in both directions. A lone part is returned as is.
    static QString join(const QStringList &parts, const QString &separator = QStringLiteral(" \u00B7 "));

    // "—"
    static QString none() { return QStringLiteral("\u2014"); }
};

} // namespace ravlo
