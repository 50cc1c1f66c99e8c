/*
 * Turns receipt industries and types into text in the active language; the type's label reuses the
 * industry's label for its second half.
 */
#include "presentation/features/receipts/receipt_type_label.h"

#include "l10n/tx.h"

namespace ravlo {

QString label(ReceiptIndustry industry, const AppLocalizations &l10n)
{
    // Indexed by the enumerator's number, so the rows must keep the enum's order: value 0 reads
    // "General", value 3 "Retail". A new industry needs its row at the same position.
    static constexpr Tx names[] = {
        {u"General", u"عام"},
        {u"Coffee shops & restaurants", u"المقاهي والمطاعم"},
        {u"General services", u"الخدمات العامة"},
        {u"Retail", u"التجزئة"},
        {u"Transportation", u"النقل"},
        {u"Banking", u"البنوك"},
        {u"Education", u"التعليم"},
        {u"Entertainment", u"الترفيه"},
        {u"Professional services", u"المهن الحرة"},
        {u"Shipping", u"الشحن"},
        {u"Utilities", u"المرافق"},
    };
    return names[int(industry)].text(l10n);
}

QString label(ReceiptType type, const AppLocalizations &l10n)
{
    static constexpr Tx withoutReference{u"Return without reference", u"مرتجع بدون مرجع"};
    static constexpr Tx sale{u"Sale", u"بيع"};
    static constexpr Tx returned{u"Return", u"مرتجع"};
    // Handled before the general path, which would only combine a kind with an industry.
    if (type == ReceiptType::returnWithoutReference)
        return withoutReference.text(l10n);
    const QString kind = (isReturn(type) ? returned : sale).text(l10n);
    const ReceiptIndustry of = industry(type);
    if (of == ReceiptIndustry::general)
        return kind;
    return kind + QStringLiteral(" · ") + label(of, l10n);
}

} // namespace ravlo
