/*
 * Turns a message and its count into finished Arabic or English text, and finds the localisation
 * object for a locale or a settings language. render takes a plural form from the message table by
 * way of chooseForm and pluralCategory, then fills the named holes in it. The lookups reduce a
 * locale name to its language code and return one of two static instances, so callers hold
 * references that stay valid and differ only in language.
 */
#include "l10n/app_localizations.h"

#include "core/errors/argument_error.h"
#include "l10n/message_forms.h"

#include <QLocale>

#include <cstdlib>

namespace ravlo {

PluralCategory pluralCategory(AppLanguage language, std::int64_t count)
{
    // The rules read the absolute value; the unsigned form keeps INT64_MIN defined.
    const std::uint64_t n = count < 0 ? 0 - static_cast<std::uint64_t>(count) : static_cast<std::uint64_t>(count);
    if (language == AppLanguage::en)
        return n == 1 ? PluralCategory::one : PluralCategory::other;
    if (n == 0)
        return PluralCategory::zero;
    if (n == 1)
        return PluralCategory::one;
    if (n == 2)
        return PluralCategory::two;
    // Arabic goes by the last two digits once 0, 1 and 2 themselves are taken: 103 leaves 3 and is
    // few, 111 leaves 11 and is many, while 100 and 102 leave 0 and 2 and are other.
    const std::uint64_t rest = n % 100;
    if (rest >= 3 && rest <= 10)
        return PluralCategory::few;
    if (rest >= 11)
        return PluralCategory::many;
    return PluralCategory::other;
}

namespace {

// A message's own zero, one or two form is used for exactly that count in every language; a
// category the message does not give falls back to its other form.
std::u16string_view chooseForm(int message, AppLanguage language, std::int64_t count)
{
    auto form = [&](PluralCategory c) { return messageForm(message, language, c); };
    std::u16string_view chosen;
    // English puts 0 and 2 in the category other, so without this step an English message's own
    // zero or two form would not be reached.
    if (count == 0)
        chosen = form(PluralCategory::zero);
    else if (count == 1)
        chosen = form(PluralCategory::one);
    else if (count == 2)
        chosen = form(PluralCategory::two);
    if (chosen.empty())
        chosen = form(pluralCategory(language, count));
    if (chosen.empty())
        chosen = form(PluralCategory::other);
    return chosen;
}

} // namespace

QString AppLocalizations::localeName() const
{
    return m_language == AppLanguage::en ? QStringLiteral("en") : QStringLiteral("ar");
}

QString AppLocalizations::render(MessageId id, std::int64_t count, std::initializer_list<Hole> holes) const
{
    const std::u16string_view form = chooseForm(static_cast<int>(id), m_language, count);
    QString out;
    // The 16 extra characters are room for the inserted values; the string still grows when they
    // need more.
    out.reserve(static_cast<qsizetype>(form.size()) + 16);
    std::size_t at = 0;
    while (at < form.size()) {
        const std::size_t open = form.find(u'{', at);
        // Without an opening brace, close becomes npos too, so the one test below covers both a
        // form with no holes left and a brace that is not closed; the rest is then copied as it
        // stands.
        const std::size_t close = open == std::u16string_view::npos ? open : form.find(u'}', open);
        if (close == std::u16string_view::npos) {
            out.append(QStringView(form.substr(at)));
            break;
        }
        out.append(QStringView(form.substr(at, open - at)));
        const std::u16string_view name = form.substr(open + 1, close - open - 1);
        // This name is filled from the count argument, ahead of the holes passed in.
        if (name == u"count") {
            out.append(QString::number(count));
        } else {
            for (const Hole &hole : holes) {
                if (hole.name == name) {
                    out.append(hole.value);
                    break;
                }
            }
        }
        // Scanning goes on in the form, not in the output, so braces inside an inserted value stay
        // plain text.
        at = close + 1;
    }
    return out;
}

const AppLocalizationsAr &AppLocalizationsAr::instance()
{
    static const AppLocalizationsAr ar;
    return ar;
}

const AppLocalizationsEn &AppLocalizationsEn::instance()
{
    static const AppLocalizationsEn en;
    return en;
}

QString languageCodeOf(QStringView localeName)
{
    qsizetype end = 0;
    while (end < localeName.size() && localeName[end] != u'_' && localeName[end] != u'-'
           && localeName[end] != u'@' && localeName[end] != u'.')
        ++end;
    const QString code = localeName.left(end).toString().toLower();
    // The language codes that were replaced in the ISO lists.
    static const std::pair<QStringView, QStringView> deprecated[] = {
        {u"in", u"id"}, {u"iw", u"he"}, {u"ji", u"yi"}, {u"jw", u"jv"}, {u"mo", u"ro"},
    };
    for (const auto &[old, current] : deprecated) {
        if (code == old)
            return current.toString();
    }
    return code;
}

const AppLocalizations &lookupAppLocalizations(QStringView localeName)
{
    const QString code = languageCodeOf(localeName);
    if (code == u"ar")
        return AppLocalizationsAr::instance();
    if (code == u"en")
        return AppLocalizationsEn::instance();
    throw ArgumentError(QStringLiteral("locale"),
                        u"Unsupported locale \"" + localeName.toString()
                            + u"\": the application offers only Arabic (ar) and English (en)",
                        localeName.toString());
}

const AppLocalizations &lookupAppLocalizations(const QLocale &locale)
{
    // QLocale names the C locale "C", which is neither language, so that locale ends in the
    // ArgumentError.
    return lookupAppLocalizations(locale.name());
}

const AppLocalizations &appLocalizations(AppLanguage language)
{
    if (language == AppLanguage::en)
        return AppLocalizationsEn::instance();
    return AppLocalizationsAr::instance();
}

} // namespace ravlo
