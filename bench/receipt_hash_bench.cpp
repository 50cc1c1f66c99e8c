// The receipt UUID of a large receipt text (many item lines, each with taxes) against a plain
// parse of the same text, to keep the canonical walk in the cost class of one pass.
#include "core/json/raw_json_parser.h"
#include "domain/receipts/receipt_hash.h"

#include <benchmark/benchmark.h>

using namespace Qt::Literals::StringLiterals;
using namespace ravlo;

namespace {

QString receiptText(int lines)
{
    QString text = uR"({"header":{"dateTimeIssued":"2024-01-31T09:05:00Z","receiptNumber":"R-1","uuid":"","previousUUID":"","currency":"EGP"},"seller":{"rin":"100200300","companyTradeName":"متجر التجربة"},"itemData":[)"_s;
    for (int i = 0; i < lines; ++i) {
        if (i > 0)
            text += u',';
        text += uR"({"internalCode":"IC-%1","description":"صنف رقم %1 \"خاص\"","itemType":"EGS","itemCode":"EG-100200300-%1","unitType":"EA","quantity":1.50000,"unitPrice":12.25000,"netSale":18.37500,"totalSale":18.37500,"total":20.94750,"taxableItems":[{"taxType":"T1","amount":2.57250,"subType":"V009","rate":14.00}]})"_s
                    .arg(i);
    }
    text += uR"(],"totalSales":0,"signatures":[]})"_s;
    return text;
}

void BM_ReceiptUuid(benchmark::State &state)
{
    const QString text = receiptText(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(ReceiptHash::uuidOf(text));
    state.SetBytesProcessed(std::int64_t(state.iterations()) * text.size() * 2);
}

void BM_RawParse(benchmark::State &state)
{
    const QString text = receiptText(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(RawJsonParser::parse(text));
    state.SetBytesProcessed(std::int64_t(state.iterations()) * text.size() * 2);
}

} // namespace

BENCHMARK(BM_ReceiptUuid)->Arg(10)->Arg(1000)->Arg(10000);
BENCHMARK(BM_RawParse)->Arg(10)->Arg(1000)->Arg(10000);
BENCHMARK_MAIN();
