/*
 * Converts date-times to and from their stored text and renders a bound value for messages. A UTC
 * value is stored as its ISO text alone, while a local one gets its UTC offset appended, and that
 * suffix tells the reader which kind to rebuild. Writer and reader must stay in step: any suffix
 * the one appends, the other's pattern has to accept.
 */
#include "data/local/database/sql_value.h"

#include "core/errors/failure.h"

#include <QRegularExpression>

using namespace Qt::Literals::StringLiterals;

namespace ravlo {

SqlValue::SqlValue(const DateTime &value) : m_storage(dateTimeToSql(value)) {}

QString SqlValue::toString() const
{
    return std::visit(
        [](const auto &v) -> QString {
            using V = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<V, std::monostate>)
                return u"NULL"_s;
            else if constexpr (std::is_same_v<V, std::int64_t>)
                return QString::number(v);
            else if constexpr (std::is_same_v<V, QString>)
                return u'\'' + v + u'\'';
            else
                return u"blob of "_s + QString::number(v.size()) + u" bytes"_s;
        },
        m_storage);
}

namespace {

QString twoDigits(std::int64_t v)
{
    return QString::number(v).rightJustified(2, u'0');
}

} // namespace

QString dateTimeToSql(const DateTime &value)
{
    if (value.isUtc())
        return value.toIso8601();
    const DateTime::Fields f = value.fields();
    const DateTime wall = DateTime::utc(f.year, f.month, f.day, f.hour, f.minute, f.second, f.microsecond);
    // The wall-clock fields are read as if they were UTC, so the difference from the true instant
    // is the offset: 11:05 local at 09:05 UTC gives 120 minutes, stored as +02:00.
    const std::int64_t offsetMicros = wall.microsSinceEpoch() - value.microsSinceEpoch();
    if (offsetMicros % 60'000'000 != 0)
        throw StorageFailure(u"A local time whose UTC offset is not a whole number of minutes cannot be stored"_s);
    // The sign is taken off before splitting, so an offset of -330 minutes gives 5 and 30 and
    // prints as -05:30.
    const std::int64_t minutes = (offsetMicros < 0 ? -offsetMicros : offsetMicros) / 60'000'000;
    return value.toIso8601() + u' ' + (offsetMicros < 0 ? u'-' : u'+') + twoDigits(minutes / 60) + u':'
           + twoDigits(minutes % 60);
}

DateTime dateTimeFromSql(QStringView text)
{
    static const QRegularExpression pattern(
        uR"(^(\d{4,})-(\d{1,2})-(\d{1,2})(?:[T ](\d{1,2}):(\d{2})(?::(\d{2})(?:[.,](\d+))?)?)?)"
        uR"((?:(Z)|\s?([+-])(\d{2})(?::?(\d{2}))?)?$)"_s);
    const QRegularExpressionMatch m = pattern.match(text);
    if (!m.hasMatch())
        throw StorageFailure(u"A stored date-time could not be read"_s, false,
                             FailureFields{{}, text.toString(), {}, {}});
    const auto number = [&m](int group) { return m.capturedView(group).isEmpty() ? 0 : m.capturedView(group).toInt(); };
    int micros = 0;
    // The fraction is cut or padded to six digits, not rounded: "5" gives 500000 and "1234567"
    // gives 123456.
    if (const QStringView fraction = m.capturedView(7); !fraction.isEmpty())
        micros = fraction.left(6).toString().leftJustified(6, u'0').toInt();
    const DateTime wall = DateTime::utc(number(1), number(2), number(3), number(4), number(5), number(6), micros);
    // Only a numeric offset fills the sign group, so a "Z" and a missing suffix both end here.
    if (m.capturedView(9).isEmpty())
        return wall;
    const std::int64_t offsetMinutes = std::int64_t(number(10)) * 60 + number(11);
    const std::int64_t offsetMicros = offsetMinutes * 60'000'000 * (m.capturedView(9) == u"-" ? -1 : 1);
    return DateTime::fromMicrosSinceEpoch(wall.microsSinceEpoch() - offsetMicros, false);
}

} // namespace ravlo
