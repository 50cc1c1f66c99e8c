/*
 * Builds display text from address snapshots and keeps tax amounts in a short list searched from
 * the front. singleLine relies on streetLine, and both treat an absent part like a blank one.
 */
#include "domain/entities/document_details.h"

using namespace Qt::Literals::StringLiterals;

namespace ravlo {

namespace {

QString trimmedOrEmpty(const std::optional<QString> &text)
{
    return text ? text->trimmed() : QString();
}

} // namespace

QString AddressSnapshot::streetLine() const
{
    const QString number = trimmedOrEmpty(buildingNumber);
    const QString streetText = trimmedOrEmpty(street);
    if (number.isEmpty())
        return streetText;
    // The added space makes the match end at a whole number: "12" is dropped before "12 Nile St"
    // but kept before "123 Nile St".
    if (streetText == number || streetText.startsWith(number + u' '))
        return streetText;
    if (streetText.isEmpty())
        return number;
    return number + u' ' + streetText;
}

QString AddressSnapshot::singleLine() const
{
    QStringList parts;
    const QString line = streetLine();
    if (!line.isEmpty())
        parts.append(line);
    for (const std::optional<QString> *part : {&regionCity, &governate, &country}) {
        // Blankness is judged on the trimmed text, yet the part is joined as written, outer spaces
        // included.
        if (*part && !(*part)->trimmed().isEmpty())
            parts.append(**part);
    }
    return parts.join(u", "_s);
}

void TaxTotals::set(const QString &taxType, const Decimal &amount)
{
    for (Entry &entry : m_entries) {
        if (entry.first == taxType) {
            entry.second = amount;
            return;
        }
    }
    m_entries.append({taxType, amount});
}

std::optional<Decimal> TaxTotals::value(QStringView taxType) const
{
    for (const Entry &entry : m_entries) {
        if (entry.first == taxType)
            return entry.second;
    }
    // Keeps an unlisted code distinct from one listed with amount 0.
    return std::nullopt;
}

} // namespace ravlo
