// The writer against nlohmann's dump on the same ~5 MiB submission of invoice-like documents.
// Amounts are Decimal for the writer and numbers for nlohmann, each library's own form.
#include "core/json/eta_json_writer.h"

#include <nlohmann/json.hpp>

#include <benchmark/benchmark.h>

using namespace Qt::Literals::StringLiterals;
using namespace ravlo;

namespace {

using Json = nlohmann::ordered_json;

struct Amount
{
    std::int64_t unscaled;
    int scale;
    Decimal decimal() const { return Decimal::fromUnscaled(unscaled, scale); }
    double number() const
    {
        double d = double(unscaled);
        for (int i = 0; i < scale; ++i)
            d /= 10;
        return d;
    }
};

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
    void amount(const QString &key, Amount a)
    {
        ours.set(key, a.decimal());
        theirs[key.toStdString()] = a.number();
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

Both line(int i, int n)
{
    Both unitValue;
    unitValue.text(u"currencySold"_s, u"EGP"_s);
    unitValue.amount(u"amountEGP"_s, {1250 + i * 7 + n, 2});
    Both tax;
    tax.text(u"taxType"_s, u"T1"_s);
    tax.amount(u"amount"_s, {17500 + n, 2});
    tax.text(u"subType"_s, u"V009"_s);
    tax.amount(u"rate"_s, {14, 0});
    Both l;
    l.text(u"description"_s, u"منتج رقم "_s + QString::number(n) + u" / Product line\twith tab"_s);
    l.text(u"itemType"_s, u"EGS"_s);
    l.text(u"itemCode"_s, u"EG-100000000-"_s + QString::number(n));
    l.text(u"unitType"_s, u"EA"_s);
    l.amount(u"quantity"_s, {3 + n, 0});
    l.text(u"internalCode"_s, u"SKU-"_s + QString::number(i * 10 + n));
    l.amount(u"salesTotal"_s, {375000 + i, 2});
    l.amount(u"total"_s, {427500 + i, 2});
    l.amount(u"valueDifference"_s, {0, 0});
    l.amount(u"totalTaxableFees"_s, {0, 0});
    l.amount(u"netTotal"_s, {375000 + i, 2});
    l.amount(u"itemsDiscount"_s, {0, 0});
    l.child(u"unitValue"_s, std::move(unitValue));
    std::vector<Both> taxes;
    taxes.push_back(std::move(tax));
    l.list(u"taxableItems"_s, std::move(taxes));
    return l;
}

Both invoice(int i)
{
    Both d;
    d.child(u"issuer"_s, party(i, u"شركة المثال للتجارة"_s));
    d.child(u"receiver"_s, party(i + 1, u"Receiver Company S.A.E."_s));
    d.text(u"documentType"_s, u"I"_s);
    d.text(u"documentTypeVersion"_s, u"1.0"_s);
    d.text(u"dateTimeIssued"_s, u"2024-01-31T09:05:00Z"_s);
    d.text(u"taxpayerActivityCode"_s, u"4620"_s);
    d.text(u"internalID"_s, u"INV-"_s + QString::number(i));
    std::vector<Both> lines;
    for (int n = 0; n < 3; ++n)
        lines.push_back(line(i, n));
    d.list(u"invoiceLines"_s, std::move(lines));
    d.amount(u"totalDiscountAmount"_s, {0, 0});
    d.amount(u"totalSalesAmount"_s, {1125000 + i, 2});
    d.amount(u"netAmount"_s, {1125000 + i, 2});
    Both taxTotal;
    taxTotal.text(u"taxType"_s, u"T1"_s);
    taxTotal.amount(u"amount"_s, {157500, 2});
    std::vector<Both> taxTotals;
    taxTotals.push_back(std::move(taxTotal));
    d.list(u"taxTotals"_s, std::move(taxTotals));
    d.amount(u"totalAmount"_s, {1282500 + i, 2});
    d.amount(u"extraDiscountAmount"_s, {0, 0});
    d.amount(u"totalItemsDiscountAmount"_s, {0, 0});
    return d;
}

struct Submission
{
    JsonObject ours;
    Json theirs;
};

const Submission &submission()
{
    static const Submission s = [] {
        constexpr qsizetype target = 5 * 1024 * 1024;
        std::vector<Both> documents;
        qsizetype size = 0;
        for (int i = 0; size < target; ++i) {
            Both d = invoice(i);
            size += EtaJsonWriter::encode(d.ours).size() + 1;
            documents.push_back(std::move(d));
        }
        Both root;
        root.list(u"documents"_s, std::move(documents));
        return Submission{std::move(root.ours), std::move(root.theirs)};
    }();
    return s;
}

void EtaJsonWriterEncode(benchmark::State &state)
{
    const JsonObject &document = submission().ours;
    qsizetype bytes = 0;
    for (auto _ : state) {
        const QByteArray out = EtaJsonWriter::encode(document);
        bytes = out.size();
        benchmark::DoNotOptimize(out.constData());
    }
    state.SetBytesProcessed(state.iterations() * bytes);
    state.counters["bytes"] = double(bytes);
}

void NlohmannDump(benchmark::State &state)
{
    const Json &document = submission().theirs;
    std::size_t bytes = 0;
    for (auto _ : state) {
        const std::string out = document.dump();
        bytes = out.size();
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes));
    state.counters["bytes"] = double(bytes);
}

} // namespace

BENCHMARK(EtaJsonWriterEncode)->Unit(benchmark::kMillisecond);
BENCHMARK(NlohmannDump)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
