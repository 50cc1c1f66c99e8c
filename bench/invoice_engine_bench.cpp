// The invoice engine's work on every keystroke of the editor and on sending: calculate, validate,
// build the document map, encode it as the authority's JSON and write its canonical text (the
// signing input). The goal for the whole road of a 1,000-line invoice is under 20 ms; each step is
// also measured alone.
// Lines carry realistic texts and three taxes (VAT, a table tax and a fixed fee). A document is in
// one currency; the bench sells in US dollars, so that every line takes the exchange-rate path and
// the validator finds nothing to report (a mixed-currency draft would measure issue reporting).
#include "core/json/eta_json_writer.h"
#include "core/utils/heap_policy.h"
#include "shipped_code_tables.h"
#include "domain/services/canonical_serializer.h"
#include "domain/services/eta_document_builder.h"
#include "domain/services/invoice_calculator.h"
#include "domain/services/invoice_validator.h"

#include "per_line_reporter.h"

#include <QDir>
#include <QFileInfo>

#include <benchmark/benchmark.h>

using namespace ravlo;
using namespace Qt::Literals::StringLiterals;

namespace {

const CodeTables &shippedTables()
{
    return bench::shippedCodeTables();
}

InvoiceDraft draftOf(int lineCount)
{
    InvoiceDraft d;
    d.id = u"bench"_s;
    d.documentVersion = u"1.0"_s;
    d.internalId = u"INV-000123"_s;
    d.activityCode = u"4620"_s;
    d.dateTimeIssued = DateTime::utc(2024, 1, 31, 9, 5, 0);
    d.issuer = PartyDraft{PartyType::business, u"100200300"_s, u"شركة المثال للتجارة"_s, AddressDraft{}};
    d.issuer.address.branchId = u"0"_s;
    d.issuer.address.governate = u"Cairo"_s;
    d.issuer.address.regionCity = u"Nasr City"_s;
    d.issuer.address.street = u"Abbas El Akkad"_s;
    d.issuer.address.buildingNumber = u"12"_s;
    d.receiver = PartyDraft{PartyType::business, u"200300400"_s, u"Buyer Co"_s, d.issuer.address};
    d.extraDiscountAmount = Decimal::fromString("1.5");
    d.lines.reserve(lineCount);
    for (int i = 0; i < lineCount; ++i) {
        LineDraft l;
        l.id = QString::number(i);
        l.description = u"صنف رقم "_s + QString::number(i);
        l.itemCode = u"EG-100200300-"_s + QString::number(i % 50);
        l.internalCode = u"SKU-"_s + QString::number(i);
        l.quantity = Decimal::fromUnscaled(1 + i % 7, 0);
        l.unitPrice = Decimal::fromUnscaled(1000123 + 37 * i, 4);
        l.currencySold = u"USD"_s;
        l.exchangeRate = Decimal::fromString("48.6512");
        l.discountRate = Decimal::fromUnscaled(i % 3 == 0 ? 5 : 0, 0);
        l.taxes = {TaxDraft{u"T1"_s, u"V009"_s, Decimal(14), std::nullopt},
                   TaxDraft{u"T2"_s, u"Tbl01"_s, Decimal(10), std::nullopt},
                   TaxDraft{u"T6"_s, u"ST02"_s, std::nullopt, Decimal::fromString("0.5")}};
        d.lines.append(std::move(l));
    }
    return d;
}

void BM_Calculate(benchmark::State &state)
{
    const InvoiceCalculator calculator(shippedTables());
    const InvoiceDraft draft = draftOf(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(calculator.calculate(draft));
}
BENCHMARK(BM_Calculate)->Arg(1)->Arg(100)->Arg(300)->Arg(1000)->Arg(3000)->Unit(benchmark::kMicrosecond);

ValidationContext benchContext()
{
    ValidationContext context{.codeTables = shippedTables(), .now = DateTime::utc(2024, 1, 31, 10, 0, 0)};
    context.signerAvailable = true;
    return context;
}

void BM_Validate(benchmark::State &state)
{
    const InvoiceCalculator calculator(shippedTables());
    const InvoiceDraft draft = draftOf(int(state.range(0)));
    const CalculatedInvoice calculation = calculator.calculate(draft);
    const ValidationContext context = benchContext();
    for (auto _ : state)
        benchmark::DoNotOptimize(InvoiceValidator::validate(draft, calculation, context));
}
BENCHMARK(BM_Validate)->Arg(1)->Arg(100)->Arg(300)->Arg(1000)->Arg(3000)->Unit(benchmark::kMicrosecond);

// Growth: the time per line stays flat from 1 to 3,000 lines.
void timePerLine(benchmark::State &state)
{
    state.counters["per_line"] = benchmark::Counter(double(state.iterations()) * double(state.range(0)),
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_Build(benchmark::State &state)
{
    const InvoiceCalculator calculator(shippedTables());
    const InvoiceDraft draft = draftOf(int(state.range(0)));
    const CalculatedInvoice calculation = calculator.calculate(draft);
    for (auto _ : state)
        benchmark::DoNotOptimize(EtaDocumentBuilder::build(draft, calculation));
    timePerLine(state);
}
BENCHMARK(BM_Build)->Arg(1)->Arg(100)->Arg(300)->Arg(1000)->Arg(3000)->Unit(benchmark::kMicrosecond);

void BM_Encode(benchmark::State &state)
{
    const InvoiceCalculator calculator(shippedTables());
    const InvoiceDraft draft = draftOf(int(state.range(0)));
    const JsonObject document = EtaDocumentBuilder::build(draft, calculator.calculate(draft));
    for (auto _ : state)
        benchmark::DoNotOptimize(EtaJsonWriter::encode(document));
}
BENCHMARK(BM_Encode)->Arg(1)->Arg(100)->Arg(300)->Arg(1000)->Arg(3000)->Unit(benchmark::kMicrosecond);

void BM_Canonical(benchmark::State &state)
{
    const InvoiceCalculator calculator(shippedTables());
    const InvoiceDraft draft = draftOf(int(state.range(0)));
    const JsonObject document = EtaDocumentBuilder::build(draft, calculator.calculate(draft));
    for (auto _ : state)
        benchmark::DoNotOptimize(CanonicalSerializer::serializeDocumentUtf8(document));
}
BENCHMARK(BM_Canonical)->Arg(1)->Arg(100)->Arg(300)->Arg(1000)->Arg(3000)->Unit(benchmark::kMicrosecond);

void BM_CalculateBuildEncode(benchmark::State &state)
{
    const InvoiceCalculator calculator(shippedTables());
    const InvoiceDraft draft = draftOf(int(state.range(0)));
    std::int64_t bytes = 0;
    for (auto _ : state) {
        const CalculatedInvoice calculation = calculator.calculate(draft);
        const QByteArray json = EtaJsonWriter::encode(EtaDocumentBuilder::build(draft, calculation));
        bytes = json.size();
        benchmark::DoNotOptimize(json.constData());
    }
    state.counters["jsonBytes"] = double(bytes);
}
BENCHMARK(BM_CalculateBuildEncode)->Arg(1)->Arg(100)->Arg(300)->Arg(1000)->Arg(3000)->Unit(benchmark::kMicrosecond);

// The whole road: what the editor and the send run do for one document, in this order.
void BM_WholeEngine(benchmark::State &state)
{
    const InvoiceCalculator calculator(shippedTables());
    const InvoiceDraft draft = draftOf(int(state.range(0)));
    const ValidationContext context = benchContext();
    qsizetype issues = 0;
    for (auto _ : state) {
        const CalculatedInvoice calculation = calculator.calculate(draft);
        issues = InvoiceValidator::validate(draft, calculation, context).size();
        const JsonObject document = EtaDocumentBuilder::build(draft, calculation);
        const QByteArray json = EtaJsonWriter::encode(document);
        const QByteArray canonical = CanonicalSerializer::serializeDocumentUtf8(document);
        benchmark::DoNotOptimize(json.constData());
        benchmark::DoNotOptimize(canonical.constData());
    }
    // The bench draft is meant to be valid; issues here would measure the wrong path.
    state.counters["issues"] = double(issues);
    timePerLine(state);
}
BENCHMARK(BM_WholeEngine)->Arg(1)->Arg(100)->Arg(300)->Arg(1000)->Arg(3000)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    // As the program does at its start.
    keepFreedHeapForReuse();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    PerLineReporter reporter("BM_Build", 300, "Building, time per line over that at 300 lines (goal: within 1.2x)");
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
