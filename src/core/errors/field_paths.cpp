/*
 * Builds the paths that name a field of a line or of one of its taxes, reduces them to a generic
 * form, and tests whether a path belongs to a line. All of this relies on line ids without a
 * point, since a point ends the id.
 */
#include "core/errors/field_paths.h"

#include "core/utils/ascii_digit.h"

using namespace Qt::Literals::StringLiterals;

namespace ravlo {

namespace {

constexpr QStringView kLines = u"lines.";
constexpr QStringView kTaxes = u".taxes.";

} // namespace

QString FieldPaths::line(QStringView lineId, std::optional<QStringView> field)
{
    if (!field)
        return kLines + lineId;
    return kLines + lineId + u'.' + *field;
}

QString FieldPaths::tax(QStringView lineId, qsizetype position, QStringView field)
{
    return kLines + lineId + kTaxes + QString::number(position) + u'.' + field;
}

// For example, lines.a1.taxes.2.rate becomes lines.*.taxes.2.rate and then lines.*.taxes.*.rate.
QString FieldPaths::generic(QStringView path)
{
    QString result;
    // The line id is everything after "lines." up to the next point; it must not be empty.
    if (path.startsWith(kLines) && path.size() > kLines.size() && path[kLines.size()] != u'.') {
        qsizetype end = kLines.size();
        while (end < path.size() && path[end] != u'.')
            ++end;
        result = u"lines.*"_s + path.mid(end);
    } else {
        result = path.toString();
    }

    // The first ".taxes." followed by at least one digit; its digits become "*".
    qsizetype from = 0;
    while (true) {
        const qsizetype at = result.indexOf(kTaxes, from);
        if (at < 0)
            return result;
        const qsizetype digits = at + kTaxes.size();
        qsizetype end = digits;
        while (end < result.size() && isAsciiDigit(result[end]))
            ++end;
        if (end > digits) {
            result.replace(digits, end - digits, u"*"_s);
            return result;
        }
        // Advances by one character only, because two markers can share a point: in
        // ".taxes.taxes.3" the second begins at the last character of the first.
        from = at + 1;
    }
}

bool FieldPaths::isUnderLine(QStringView path, QStringView lineId)
{
    if (!path.startsWith(kLines))
        return false;
    const QStringView rest = path.mid(kLines.size());
    if (!rest.startsWith(lineId))
        return false;
    return rest.size() == lineId.size() || rest[lineId.size()] == u'.';
}

} // namespace ravlo
