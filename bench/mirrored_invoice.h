/*
 * Builds pairs of JSON trees in step: each setter writes one field under the same key into both,
 * so the two cannot drift apart in keys or nesting. Documents are put together from the bottom up:
 * finished addresses, taxes and lines are moved into their parent by child() and list(), which
 * leaves the source spent. The values follow from the document index and line number alone, so
 * each run measures the same input.
 */
#pragma once

// The same invoice-like documents built twice, as our JsonObject and as an nlohmann tree, so that
// our writers can be measured against nlohmann's dump of equal content.
#include "core/json/json_value.h"
#include "core/utils/decimal.h"

#include <nlohmann/json.hpp>

#include <QString>

#include <vector>

namespace ravlo::bench {

// How amounts appear in the nlohmann tree: as binary numbers (its own form) or as their exact
// plain text (so that neither side formats floating point).
enum class AmountForm { number, text };

template<AmountForm form>
struct Mirrored
{
    using Json = nlohmann::ordered_json;

    JsonObject ours;
    // Starts as an object because a default nlohmann value is null, and a node without fields
    // would then be dumped as null instead of {}.
    Json theirs = Json::object();

    void text(const QString &key, const QString &value)
    {
        ours.set(key, value);
        theirs[key.toStdString()] = value.toStdString();
    }
    void amount(const QString &key, std::int64_t unscaled, int scale)
    {
        const Decimal d = Decimal::fromUnscaled(unscaled, scale);
        ours.set(key, d);
        if constexpr (form == AmountForm::number) {
            // Divides by ten once per decimal place: 1250 at scale 2 goes 125, then 12.5. At scale
            // 0 the value stays whole but is still a double, so nlohmann writes 14 as 14.0.
            double n = double(unscaled);
            for (int i = 0; i < scale; ++i)
                n /= 10;
            theirs[key.toStdString()] = n;
        } else {
            theirs[key.toStdString()] = d.toPlainString();
        }
    }
    void child(const QString &key, Mirrored &&other)
    {
        ours.set(key, std::move(other.ours));
        theirs[key.toStdString()] = std::move(other.theirs);
    }
    void list(const QString &key, std::vector<Mirrored> &&items)
    {
        JsonArray array;
        // Made an array explicitly so that an empty list is written as [] and not as null.
        Json json = Json::array();
        for (Mirrored &item : items) {
            array.push_back(std::move(item.ours));
            json.push_back(std::move(item.theirs));
        }
        ours.set(key, std::move(array));
        theirs[key.toStdString()] = std::move(json);
    }

    // The id has nine digits and differs for each i, while the building number repeats after 200
    // parties. invoice() passes i for the issuer and i + 1 for the receiver, so a receiver has the
    // id of the next document's issuer.
    static Mirrored party(int i, const QString &name)
    {
        Mirrored address;
        address.text(QStringLiteral("branchID"), QStringLiteral("0"));
        address.text(QStringLiteral("country"), QStringLiteral("EG"));
        address.text(QStringLiteral("governate"), QStringLiteral("القاهرة"));
        address.text(QStringLiteral("regionCity"), QStringLiteral("مدينة نصر"));
        // The quotes inside the street have to be escaped in JSON, and the Arabic letters take
        // more than one byte in UTF-8, so both writers meet text that is not plain ASCII.
        address.text(QStringLiteral("street"), QStringLiteral("شارع مصطفى النحاس \"الرئيسي\""));
        address.text(QStringLiteral("buildingNumber"), QString::number(i % 200));
        Mirrored p;
        p.text(QStringLiteral("type"), QStringLiteral("B"));
        p.text(QStringLiteral("id"), QString::number(100000000 + i));
        p.text(QStringLiteral("name"), name);
        p.child(QStringLiteral("address"), std::move(address));
        return p;
    }

    // Line n of document i: about 430 bytes of JSON.
    static Mirrored line(int i, int n)
    {
        Mirrored unitValue;
        unitValue.text(QStringLiteral("currencySold"), QStringLiteral("EGP"));
        // Varies with document and line: for i = 2 and n = 1 it is 1250 + 14 + 1 = 1265, that is
        // 12.65.
        unitValue.amount(QStringLiteral("amountEGP"), 1250 + i * 7 + n, 2);
        Mirrored tax;
        tax.text(QStringLiteral("taxType"), QStringLiteral("T1"));
        tax.amount(QStringLiteral("amount"), 17500 + n, 2);
        tax.text(QStringLiteral("subType"), QStringLiteral("V009"));
        tax.amount(QStringLiteral("rate"), 14, 0);
        Mirrored l;
        l.text(QStringLiteral("description"),
               QStringLiteral("منتج رقم ") + QString::number(n) + QStringLiteral(" / Product line\twith tab"));
        l.text(QStringLiteral("itemType"), QStringLiteral("EGS"));
        l.text(QStringLiteral("itemCode"), QStringLiteral("EG-100000000-") + QString::number(n));
        l.text(QStringLiteral("unitType"), QStringLiteral("EA"));
        l.amount(QStringLiteral("quantity"), 3 + n, 0);
        l.text(QStringLiteral("internalCode"), QStringLiteral("SKU-") + QString::number(i * 10 + n));
        l.amount(QStringLiteral("salesTotal"), 375000 + i, 2);
        l.amount(QStringLiteral("total"), 427500 + i, 2);
        l.amount(QStringLiteral("valueDifference"), 0, 0);
        l.amount(QStringLiteral("totalTaxableFees"), 0, 0);
        l.amount(QStringLiteral("netTotal"), 375000 + i, 2);
        l.amount(QStringLiteral("itemsDiscount"), 0, 0);
        l.child(QStringLiteral("unitValue"), std::move(unitValue));
        // Filled with push_back because a braced initializer list would copy the tax, both trees
        // included, instead of moving it.
        std::vector<Mirrored> taxes;
        taxes.push_back(std::move(tax));
        l.list(QStringLiteral("taxableItems"), std::move(taxes));
        return l;
    }

    // The totals are constants plus i, not sums over the lines. They fit three lines of document
    // 0: 3 × 3750.00 = 11250.00, 14% tax on it is 1575.00, together 12825.00. Another lineCount
    // changes the lines but not these totals; zero gives an empty invoiceLines array.
    static Mirrored invoice(int i, int lineCount)
    {
        Mirrored d;
        d.child(QStringLiteral("issuer"), party(i, QStringLiteral("شركة المثال للتجارة")));
        d.child(QStringLiteral("receiver"), party(i + 1, QStringLiteral("Receiver Company S.A.E.")));
        d.text(QStringLiteral("documentType"), QStringLiteral("I"));
        d.text(QStringLiteral("documentTypeVersion"), QStringLiteral("1.0"));
        d.text(QStringLiteral("dateTimeIssued"), QStringLiteral("2024-01-31T09:05:00Z"));
        d.text(QStringLiteral("taxpayerActivityCode"), QStringLiteral("4620"));
        d.text(QStringLiteral("internalID"), QStringLiteral("INV-") + QString::number(i));
        std::vector<Mirrored> lines;
        for (int n = 0; n < lineCount; ++n)
            lines.push_back(line(i, n));
        d.list(QStringLiteral("invoiceLines"), std::move(lines));
        d.amount(QStringLiteral("totalDiscountAmount"), 0, 0);
        d.amount(QStringLiteral("totalSalesAmount"), 1125000 + i, 2);
        d.amount(QStringLiteral("netAmount"), 1125000 + i, 2);
        Mirrored taxTotal;
        taxTotal.text(QStringLiteral("taxType"), QStringLiteral("T1"));
        taxTotal.amount(QStringLiteral("amount"), 157500, 2);
        std::vector<Mirrored> taxTotals;
        taxTotals.push_back(std::move(taxTotal));
        d.list(QStringLiteral("taxTotals"), std::move(taxTotals));
        d.amount(QStringLiteral("totalAmount"), 1282500 + i, 2);
        d.amount(QStringLiteral("extraDiscountAmount"), 0, 0);
        d.amount(QStringLiteral("totalItemsDiscountAmount"), 0, 0);
        return d;
    }
};

} // namespace ravlo::bench
