/*
 * Builds invoice drafts whose contents follow entirely from the number, line count and version
 * passed in, so benchmarks can repeat the same data without a fixture file.
 */
#pragma once

#include "domain/entities/invoice_draft.h"

#include <QString>

namespace ravlo::bench {

// Draft number `n` of a benchmark's drafts list: the issuer and receivers of a busy seller,
// `lines` lines of two taxes each.
inline InvoiceDraft benchDraft(int n, int lines, const QString &documentVersion)
{
    using namespace Qt::Literals::StringLiterals;
    InvoiceDraft d;
    // Zero padding makes text order match number order up to 99999: draft 7 is draft-00007.
    d.id = u"draft-"_s + QString::number(n).rightJustified(5, u'0');
    d.documentVersion = documentVersion;
    d.internalId = u"INV-"_s + QString::number(n).rightJustified(6, u'0');
    d.activityCode = u"4620"_s;
    d.dateTimeIssued = DateTime::utc(2024, 1, 31, 9, 5, 0).addSecs(n * 60);
    d.issuer = PartyDraft{PartyType::business, u"100200300"_s, u"شركة المثال للتجارة"_s, AddressDraft{}};
    d.issuer.address.branchId = u"0"_s;
    d.issuer.address.governate = u"Cairo"_s;
    d.issuer.address.regionCity = u"Nasr City"_s;
    d.issuer.address.street = u"Abbas El Akkad"_s;
    d.issuer.address.buildingNumber = u"12"_s;
    // The receiver repeats every 100 drafts: 7 and 107 both get 200300407. The issuer's address is
    // copied here, so it must be filled in first.
    d.receiver = PartyDraft{PartyType::business, QString::number(200300400 + n % 100),
                            u"العميل رقم "_s + QString::number(n % 100), d.issuer.address};
    d.lines.reserve(lines);
    for (int i = 0; i < lines; ++i) {
        LineDraft l;
        l.id = QString::number(i);
        l.description = u"صنف رقم "_s + QString::number(i);
        // Item codes repeat after 50 lines, while internal codes stay distinct.
        l.itemCode = u"EG-100200300-"_s + QString::number(i % 50);
        l.internalCode = u"SKU-"_s + QString::number(i);
        l.quantity = Decimal::fromUnscaled(1 + i % 7, 0);
        l.unitPrice = Decimal::fromUnscaled(1000123 + 37 * i, 4);
        l.discountRate = Decimal::fromUnscaled(i % 3 == 0 ? 5 : 0, 0);
        l.taxes = {TaxDraft{u"T1"_s, u"V009"_s, Decimal(14), std::nullopt},
                   TaxDraft{u"T2"_s, u"Tbl01"_s, Decimal(10), std::nullopt}};
        d.lines.append(std::move(l));
    }
    return d;
}

} // namespace ravlo::bench
