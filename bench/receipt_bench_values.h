/*
 * Builds fixed sample data for receipt benchmarks: a device profile, and a draft whose lines
 * depend on nothing but their index, so two calls with the same count give equal values to time.
 */
#pragma once

// The device and the plain sale that the receipt benchmarks share.
#include "domain/receipts/pos_profile.h"
#include "domain/receipts/receipt_draft.h"

namespace ravlo::bench {

inline PosProfile profile(const QString &serial = QStringLiteral("POS-0001"))
{
    using namespace Qt::Literals::StringLiterals;
    PosProfile p;
    p.serial = serial;
    p.osVersion = u"os"_s;
    p.rin = u"100200300"_s;
    p.companyTradeName = u"Nile Shop"_s;
    p.branchAddress.country = u"EG"_s;
    p.branchAddress.governate = u"Cairo"_s;
    p.branchAddress.regionCity = u"Nasr City"_s;
    p.branchAddress.street = u"Abbas El Akkad"_s;
    p.branchAddress.buildingNumber = u"12"_s;
    p.activityCode = u"4620"_s;
    return p;
}

inline ReceiptDraft draftOf(int lineCount)
{
    using namespace Qt::Literals::StringLiterals;
    ReceiptDraft d;
    for (int i = 0; i < lineCount; ++i) {
        ReceiptLineDraft l;
        // Ids count from 1 but codes from 0, so the first line is l1 with SKU-0.
        l.id = u"l"_s + QString::number(i + 1);
        l.internalCode = u"SKU-"_s + QString::number(i);
        l.description = u"Item "_s + QString::number(i);
        l.itemCode = u"EG-100200300-"_s + QString::number(i);
        l.unitType = u"EA"_s;
        // Quantities cycle through 1 to 7: index 6 gives 7 and index 7 gives 1 again, while the
        // unscaled price climbs by 37 a line.
        l.quantity = Decimal::fromUnscaled(1 + i % 7, 0);
        l.unitPrice = Decimal::fromUnscaled(1000123 + 37 * i, 4);
        l.taxes.append(TaxDraft{u"T1"_s, u"V009"_s, Decimal(14), std::nullopt});
        d.lines.append(l);
    }
    return d;
}

} // namespace ravlo::bench
