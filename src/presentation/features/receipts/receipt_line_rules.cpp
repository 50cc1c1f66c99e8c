/*
 * Holds the logic behind the receipt form's lines: texts for counts, rates and taxes, suggestions
 * for a typed text, and edited copies of a line. The editing functions take the line by value and
 * return it, so the caller's line stays as it was until the result is stored. The discount
 * functions share one convention, read by discountByRate(): the first commercial discount is the
 * edited one, and the presence of its amount tells the mode.
 */
#include "presentation/features/receipts/receipt_line_rules.h"

#include "domain/receipts/catalog.h"
#include "l10n/formats.h"
#include "l10n/tx.h"

#include <QSet>

using namespace Qt::Literals::StringLiterals;

namespace ravlo::receipt_lines {

namespace {

constexpr Tx quantityWord{u"Quantity", u"الكمية"};

} // namespace

QString rateText(const Decimal &rate)
{
    QString text = rate.toString();
    // Zeros are cut only behind a decimal point: 100 stays 100, while 14.00 loses its zeros and
    // then the point.
    if (text.contains(u'.')) {
        while (text.endsWith(u'0'))
            text.chop(1);
        if (text.endsWith(u'.'))
            text.chop(1);
    }
    return text;
}

QString countText(const AppLocalizations &l10n, const QList<ReceiptLineDraft> &lines)
{
    Decimal total;
    for (const ReceiptLineDraft &line : lines) {
        if (line.quantity)
            total = total + *line.quantity;
    }
    QString units;
    const QString plain = rateText(total);
    // rateText() has already removed an empty fraction, so no point means a whole total: 1.5 + 1.5
    // is worded as 3 units, while 1.5 + 2 shows the quantity 3.5.
    if (!plain.contains(u'.'))
        units = l10n.unitsCount(plain.toLongLong());
    else
        units = quantityWord.text(l10n) + u' ' + Formats::ltr(plain);
    return l10n.itemsCount(lines.size()) + u" · "_s + units;
}

QString taxesText(const QList<TaxDraft> &taxes)
{
    QStringList parts;
    for (const TaxDraft &tax : taxes) {
        QString part = tax.taxType;
        if (tax.rate)
            part += u' ' + rateText(*tax.rate) + u'%';
        parts << part;
    }
    return parts.join(u", "_s);
}

ReceiptLineDraft lineFromCode(const CodeEntry &code, const QString &language, ReceiptLineDraft blank)
{
    blank.description = code.description(language);
    blank.itemCode = code.code;
    blank.internalCode = internalCodeOf(code.code);
    blank.itemType = itemTypeOf(code.code).value_or(ItemType::gs1);
    return blank;
}

QList<ReceiptLineDraft> suggestions(const QString &text, const QList<ReceiptLineDraft> &recent,
                                    const QList<CodeEntry> &codes, const QString &language,
                                    const std::function<ReceiptLineDraft()> &blank)
{
    QList<ReceiptLineDraft> out;
    // contains() is true for an empty text, so without the return below a blank field would
    // suggest everything.
    const QString query = text.trimmed().toLower();
    if (query.isEmpty())
        return out;
    // Only recent items that matched enter this set, so a code whose recent item did not match can
    // still be offered below.
    QSet<QString> recentCodes;
    for (const ReceiptLineDraft &item : recent) {
        if (item.description.toLower().contains(query) || item.itemCode.toLower().contains(query)) {
            out << item;
            recentCodes.insert(item.itemCode);
        }
    }
    for (const CodeEntry &code : codes) {
        if (out.size() >= maxSuggestions)
            break;
        if (recentCodes.contains(code.code))
            continue;
        if (code.code.toLower().contains(query) || code.description(language).toLower().contains(query))
            out << lineFromCode(code, language, blank());
    }
    // The loop over the recent items has no limit of its own: 15 matches there skip the codes
    // altogether and are cut to 12 here.
    if (out.size() > maxSuggestions)
        out.resize(maxSuggestions);
    return out;
}

bool discountByRate(const ReceiptLineDraft &line)
{
    return line.commercialDiscounts.isEmpty() || !line.commercialDiscounts.first().amount;
}

ReceiptLineDraft withDiscountValue(ReceiptLineDraft line, const std::optional<Decimal> &value, bool byRate,
                                   const QString &description)
{
    // With the first discount removed, a second one, if there is one, moves up and becomes the one
    // being edited.
    if (!value || value->isZero()) {
        if (!line.commercialDiscounts.isEmpty())
            line.commercialDiscounts.removeFirst();
        return line;
    }
    if (line.commercialDiscounts.isEmpty())
        line.commercialDiscounts.prepend(ReceiptDiscountDraft{description, std::nullopt, std::nullopt});
    ReceiptDiscountDraft &first = line.commercialDiscounts.first();
    if (first.description.trimmed().isEmpty())
        first.description = description;
    // Exactly one of the two is set, so discountByRate() reads back the mode written here.
    first.rate = byRate ? value : std::nullopt;
    first.amount = byRate ? std::nullopt : value;
    return line;
}

ReceiptLineDraft withDiscountMode(ReceiptLineDraft line, bool byRate, const QString &description)
{
    if (byRate == discountByRate(line))
        return line;
    // The line is by amount at this point, and an empty list counts as by rate, so there is a
    // first discount to remove. Its amount is dropped, not converted to a rate.
    if (byRate) {
        line.commercialDiscounts.removeFirst();
        return line;
    }
    if (line.commercialDiscounts.isEmpty())
        line.commercialDiscounts.prepend(ReceiptDiscountDraft{description, std::nullopt, std::nullopt});
    ReceiptDiscountDraft &first = line.commercialDiscounts.first();
    if (first.description.trimmed().isEmpty())
        first.description = description;
    first.rate.reset();
    // A zero that is present marks the line as by amount; with no amount at all discountByRate()
    // would still answer true.
    first.amount = Decimal(0);
    return line;
}

ReceiptLineDraft withNewTax(ReceiptLineDraft line, const QString &defaultType)
{
    bool present = false;
    for (const TaxDraft &tax : std::as_const(line.taxes))
        present = present || tax.taxType == defaultType;
    line.taxes.append(TaxDraft{present ? QString() : defaultType, QString(), std::nullopt, std::nullopt});
    return line;
}

ReceiptLineDraft withItemCode(ReceiptLineDraft line, const QString &code, const QList<CodeEntry> &options,
                              const QString &language)
{
    line.itemCode = code;
    // A code without a recognisable type leaves the line's own type alone, unlike lineFromCode(),
    // which falls back to GS1.
    if (const auto type = itemTypeOf(code))
        line.itemType = *type;
    // Only blank fields are filled, so a description or internal code already typed survives the
    // choice of another code.
    if (line.description.trimmed().isEmpty()) {
        for (const CodeEntry &option : options) {
            if (option.code == code) {
                line.description = option.description(language);
                break;
            }
        }
    }
    if (line.internalCode.trimmed().isEmpty())
        line.internalCode = internalCodeOf(code);
    return line;
}

QString taxesSummary(const QList<TaxDraft> &taxes)
{
    // Unlike taxesText(), this adds the subtype and passes the rate through Formats::ltr().
    QStringList parts;
    for (const TaxDraft &tax : taxes) {
        QStringList words{tax.taxType};
        if (tax.rate)
            words << Formats::ltr(rateText(*tax.rate) + u'%');
        if (!tax.subType.trimmed().isEmpty())
            words << u'(' + tax.subType + u')';
        parts << words.join(u' ');
    }
    return parts.join(u", "_s);
}

} // namespace ravlo::receipt_lines
