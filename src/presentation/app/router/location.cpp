/*
 * Converts a Location to and from its text form. Parsing splits the raw text at its separators
 * first and decodes the pieces afterwards, so an encoded separator stays inside its value.
 */
#include "presentation/app/router/location.h"

#include <QUrl>

namespace ravlo {

namespace {

QString encode(const QString &component)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(component));
}

QString decode(QString component)
{
    // Must come before the percent decoding, or an encoded plus would turn into a space too:
    // "a+b%2Bc" reads as "a b+c".
    component.replace(QLatin1Char('+'), QLatin1Char(' '));
    return QUrl::fromPercentEncoding(component.toUtf8());
}

} // namespace

std::optional<QString> Location::value(const QString &key) const
{
    for (const auto &[k, v] : query) {
        if (k == key)
            return v;
    }
    return std::nullopt;
}

QString Location::toString() const
{
    QString text = path;
    for (qsizetype i = 0; i < query.size(); ++i) {
        text += (i == 0 ? QLatin1Char('?') : QLatin1Char('&'));
        text += encode(query[i].first) + QLatin1Char('=') + encode(query[i].second);
    }
    return text;
}

Location Location::parse(const QString &text)
{
    QStringView rest(text);
    // The fragment is cut first, so a question mark after the hash starts no query.
    if (const auto hash = rest.indexOf(QLatin1Char('#')); hash >= 0)
        rest = rest.left(hash);
    Location location;
    const auto question = rest.indexOf(QLatin1Char('?'));
    location.path = decode((question < 0 ? rest : rest.left(question)).toString());
    if (question < 0)
        return location;
    for (const auto part : rest.mid(question + 1).split(QLatin1Char('&'), Qt::SkipEmptyParts)) {
        // Only the first equals sign divides: "a=b=c" is the key "a" with "b=c". Without one, the
        // whole part is a key with an empty value, which has() still finds.
        const auto equals = part.indexOf(QLatin1Char('='));
        const auto key = equals < 0 ? part : part.left(equals);
        const auto value = equals < 0 ? QStringView() : part.mid(equals + 1);
        location.query.append({decode(key.toString()), decode(value.toString())});
    }
    return location;
}

} // namespace ravlo
