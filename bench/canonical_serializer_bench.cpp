// The canonical serializer against nlohmann's dump of the same ~5 MiB invoice document (one
// document with many lines). Amounts are Decimal for the serializer and their plain text for
// nlohmann, so that neither side formats binary floating point.
#include "domain/services/canonical_serializer.h"

#include <nlohmann/json.hpp>

#include <benchmark/benchmark.h>

using namespace Qt::Literals::StringLiterals;
using namespace ravlo;

namespace {

using Json = nlohmann::ordered_json;

// Mirrors each entry into both trees.
struct Both
{
    JsonObject ours;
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
        theirs[key.toStdString()] = d.toPlainString();
    }
    void child(const QString &key, Both &&other)
    {
        ours.set(key, std::move(other.ours));
        theirs[key.toStdString()] = std::move(other.theirs);
    }
    void list(const QString &key, std::vector<Both> &&items)
    {
        JsonArray array;
        Json json = Json::array();
        for (Both &item : items) {
            array.push_back(std::move(item.ours));
            json.push_back(std::move(item.theirs));
        }
        ours.set(key, std::move(array));
        theirs[key.toStdString()] = std::move(json);
    }
};

Both party(int i, const QString &name)
{
    Both address;
    address.text(u"branchID"_s, u"0"_s);
    address.text(u"country"_s, u"EG"_s);
    address.text(u"governate"_s, u"القاهرة"_s);
    address.text(u"regionCity"_s, u"مدينة نصر"_s);
    address.text(u"street"_s, u"شارع مصطفى النحاس \"الرئيسي\""_s);
    address.text(u"buildingNumber"_s, QString::number(i % 200));
    Both p;
    p.text(u"type"_s, u"B"_s);
    p.text(u"id"_s, QString::number(100000000 + i));
    p.text(u"name"_s, name);
    p.child(u"address"_s, std::move(address));
    return p;
}

Both line(int n)
{
    Both unitValue;
    unitValue.text(u"currencySold"_s, u"EGP"_s);
    unitValue.amount(u"amountEGP"_s, 1250 + n, 2);
    Both tax;
    tax.text(u"taxType"_s, u"T1"_s);
    tax.amount(u"amount"_s, 17500 + n, 2);
    tax.text(u"subType"_s, u"V009"_s);
    tax.amount(u"rate"_s, 14, 0);
    Both l;
    l.text(u"description"_s, u"منتج رقم "_s + QString::number(n) + u" / Product line\twith tab"_s);
    l.text(u"itemType"_s, u"EGS"_s);
    l.text(u"itemCode"_s, u"EG-100000000-"_s + QString::number(n));
    l.text(u"unitType"_s, u"EA"_s);
    l.amount(u"quantity"_s, 3 + n, 0);
    l.text(u"internalCode"_s, u"SKU-"_s + QString::number(n));
    l.amount(u"salesTotal"_s, 375000 + n, 2);
    l.amount(u"total"_s, 427500 + n, 2);
    l.amount(u"valueDifference"_s, 0, 0);
    l.amount(u"totalTaxableFees"_s, 0, 0);
    l.amount(u"netTotal"_s, 375000 + n, 2);
    l.amount(u"itemsDiscount"_s, 0, 0);
    l.child(u"unitValue"_s, std::move(unitValue));
    std::vector<Both> taxes;
    taxes.push_back(std::move(tax));
    l.list(u"taxableItems"_s, std::move(taxes));
    return l;
}

const Both &document()
{
    static const Both d = [] {
        Both b;
        b.child(u"issuer"_s, party(1, u"شركة المثال للتجارة"_s));
        b.child(u"receiver"_s, party(2, u"Receiver Company S.A.E."_s));
        b.text(u"documentType"_s, u"I"_s);
        b.text(u"documentTypeVersion"_s, u"1.0"_s);
        b.text(u"dateTimeIssued"_s, u"2024-01-31T09:05:00Z"_s);
        b.text(u"taxpayerActivityCode"_s, u"4620"_s);
        b.text(u"internalID"_s, u"INV-1"_s);
        // About 430 bytes of JSON per line: 12200 lines make 5 MiB.
        std::vector<Both> lines;
        for (int n = 0; n < 12200; ++n)
            lines.push_back(line(n));
        b.list(u"invoiceLines"_s, std::move(lines));
        b.amount(u"totalSalesAmount"_s, 1125000, 2);
        b.amount(u"totalAmount"_s, 1282500, 2);
        return b;
    }();
    return d;
}

void CanonicalUtf8(benchmark::State &state)
{
    const JsonObject &doc = document().ours;
    std::size_t bytes = 0;
    for (auto _ : state) {
        const QByteArray text = CanonicalSerializer::serializeDocumentUtf8(doc);
        bytes = static_cast<std::size_t>(text.size());
        benchmark::DoNotOptimize(text.data());
    }
    state.counters["bytes"] = double(bytes);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

void CanonicalText(benchmark::State &state)
{
    const JsonObject &doc = document().ours;
    for (auto _ : state) {
        const QString text = CanonicalSerializer::serializeDocument(doc);
        benchmark::DoNotOptimize(text.data());
    }
}

void NlohmannDump(benchmark::State &state)
{
    const Json &doc = document().theirs;
    std::size_t bytes = 0;
    for (auto _ : state) {
        const std::string text = doc.dump();
        bytes = text.size();
        benchmark::DoNotOptimize(text.data());
    }
    state.counters["bytes"] = double(bytes);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

} // namespace

BENCHMARK(CanonicalUtf8)->Unit(benchmark::kMillisecond);
BENCHMARK(CanonicalText)->Unit(benchmark::kMillisecond);
BENCHMARK(NlohmannDump)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
