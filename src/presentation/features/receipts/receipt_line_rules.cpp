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
    const QString query = text.trimmed().toLower();
    if (query.isEmpty())
        return out;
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
    if (out.size() > maxSuggestions)
        out.resize(maxSuggestions);
    return out;
}

} // namespace ravlo::receipt_lines
