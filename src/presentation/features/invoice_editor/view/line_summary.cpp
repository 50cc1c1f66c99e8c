/*
 * Turns a draft line into the short texts that rows and cards display. The title falls back to a
 * placeholder, tax and unit texts are joined into the details, and empty parts are left out so
 * that no stray separators appear.
 */
#include "presentation/features/invoice_editor/view/line_summary.h"

#include "domain/entities/code_tables.h"
#include "l10n/formats.h"
#include "l10n/tx.h"

#include <QStringList>

namespace ravlo {

namespace {

constexpr Tx newLineText{u"New line", u"بند جديد"};

// Drops trailing fractional zeros and a point left without digits, inside any isolation marks.
QString trimZeros(QString text)
{
    // "2.50" has its point at 1 and its digits end at 4; cut steps back to 3 and gives "2.5". With
    // "14.00" cut reaches the place after the point, so the point goes too and "14" remains.
    // Whatever follows the digits is kept.
    const qsizetype point = text.indexOf(QLatin1Char('.'));
    if (point < 0)
        return text;
    qsizetype end = point + 1;
    while (end < text.size() && text.at(end).isDigit())
        ++end;
    qsizetype cut = end;
    while (cut > point + 1 && text.at(cut - 1) == QLatin1Char('0'))
        --cut;
    if (cut == point + 1)
        cut = point;
    return text.left(cut) + text.mid(end);
}

} // namespace

QString percentText(const Decimal &rate)
{
    return trimZeros(Formats::amount(rate)) + QLatin1Char('%');
}

LineSummary LineSummary::of(const AppLocalizations &l10n, const CodeTables &tables, const LineDraft &line)
{
    LineSummary s;
    s.title = line.description.trimmed();
    if (s.title.isEmpty())
        s.title = newLineText.text(l10n);
    QStringList taxes;
    // A tax without a rate shows its type alone.
    for (const TaxDraft &tax : line.taxes)
        taxes << (tax.rate ? tax.taxType + QLatin1Char(' ') + percentText(*tax.rate) : tax.taxType);
    s.taxes = Formats::join(taxes, QStringLiteral(", "));
    QStringList details;
    if (const CodeEntry *unit = tables.unit(line.unitType)) {
        const QString name = unit->description(Formats::language());
        if (!name.isEmpty())
            details << name;
    }
    if (!s.taxes.isEmpty())
        details << s.taxes;
    s.details = Formats::join(details);
    QString price = Formats::moneyAmount(line.unitPrice);
    // The currency code is added for anything but EGP, compared without regard to case.
    if (line.currencySold.toUpper() != QStringLiteral("EGP"))
        price += QLatin1Char(' ') + line.currencySold;
    s.quantityPrice = Formats::join({line.quantity ? line.quantity->toString() : Formats::none(), price}, QStringLiteral(" × "));
    return s;
}

} // namespace ravlo
