#pragma once

#include <QString>
#include <QStringView>

#include <optional>

namespace ravlo {

// The dotted paths by which a validation issue names a field of an invoice line or of a line's tax.
class FieldPaths
{
public:
    // "lines.<lineId>" or "lines.<lineId>.<field>".
    static QString line(QStringView lineId, std::optional<QStringView> field = std::nullopt);
    // "lines.<lineId>.taxes.<position>.<field>", the position zero-based.
    static QString tax(QStringView lineId, qsizetype position, QStringView field);
    // The path with its line id and its tax position replaced by "*" (lines.*.taxes.*.rate), so
    // that per-line rules are looked up once for all lines. Other paths come back unchanged.
    static QString generic(QStringView path);
    // True for "lines.<lineId>" and everything below it; the line "L10" is not under "L1".
    static bool isUnderLine(QStringView path, QStringView lineId);
};

} // namespace ravlo
