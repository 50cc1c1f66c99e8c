// The receipt engine's two heavy roads, each beside the bare work it cannot avoid:
//  - issuing a receipt of 100, 300, 1,000 and 3,000 lines (calculate, validate, build, UUID, check)
//    against SHA-256 alone over the same bytes; goal: within 25x of the bare hash, and the time per
//    line ("per_line") within 1.2x from 100 to 3,000 lines;
//  - importing a file of 10,000 receipts (decode, split, read each into a draft) against parsing the
//    same bytes with nlohmann; goal: within 3x.
#include "core/crypto/sha256.h"
#include "core/json/eta_json_writer.h"
#include "core/utils/heap_policy.h"
#include "shipped_code_tables.h"
#include "domain/receipts/receipt_calculator.h"
#include "domain/receipts/receipt_document_builder.h"
#include "domain/receipts/receipt_hash.h"
#include "domain/receipts/receipt_reader.h"
#include "domain/receipts/receipt_validator.h"

#include "per_line_reporter.h"
#include "smoke_scale.h"

#include <QDir>
#include <QFileInfo>

#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

#include <stdexcept>

using namespace ravlo;
using namespace Qt::Literals::StringLiterals;

namespace {

const CodeTables &shippedTables()
{
    return bench::shippedCodeTables();
}

PosProfile profile()
{
    PosProfile p;
    p.serial = u"POS-0001"_s;
    p.rin = u"100200300"_s;
    p.companyTradeName = u"متجر المثال"_s;
    p.branchAddress.governate = u"Cairo"_s;
    p.branchAddress.regionCity = u"Nasr City"_s;
    p.branchAddress.street = u"Abbas El Akkad"_s;
    p.branchAddress.buildingNumber = u"12"_s;
    p.activityCode = u"4620"_s;
    return p;
}

// Lines with Arabic texts, VAT and every fifth line a commercial discount and a table tax.
ReceiptDraft draftOf(int lineCount)
{
    ReceiptDraft d;
    d.buyer.name = u"عميل نقدي"_s;
    d.lines.reserve(lineCount);
    for (int i = 0; i < lineCount; ++i) {
        ReceiptLineDraft l;
        l.id = u"l"_s + QString::number(i + 1);
        l.internalCode = u"SKU-"_s + QString::number(i);
        l.description = u"صنف رقم "_s + QString::number(i);
        l.itemCode = u"EG-100200300-"_s + QString::number(i % 50);
        l.quantity = Decimal::fromUnscaled(1 + i % 7, 0);
        l.unitPrice = Decimal::fromUnscaled(1000123 + 37 * i, 4);
        l.taxes.append(TaxDraft{u"T1"_s, u"V009"_s, Decimal(14), std::nullopt});
        if (i % 5 == 4) {
            l.commercialDiscounts.append(ReceiptDiscountDraft{u"خصم"_s, Decimal(5), std::nullopt});
            l.taxes.append(TaxDraft{u"T2"_s, u"Tbl01"_s, Decimal(10), std::nullopt});
        }
        d.lines.append(l);
    }
    return d;
}

ReceiptIssue issueFacts(int number, const QString &previous)
{
    return ReceiptIssue{DateTime::utc(2024, 1, 31, 9, 5, 0), u"R1-"_s + QString::number(number), previous, QString()};
}

IssuedReceiptDocument issueOnce(const ReceiptCalculator &calculator, const ReceiptDocumentBuilder &builder,
                                const ReceiptDraft &draft, const PosProfile &pos, const ReceiptIssue &facts)
{
    return builder.issue(draft, calculator.calculate(draft), pos, facts);
}

// What issuing a receipt costs: the amounts, the checks (with the draft's own amounts), the
// document, its UUID and the check of that UUID.
void BM_IssueReceipt_Issue(benchmark::State &state)
{
    const ReceiptCalculator calculator(shippedTables());
    const ReceiptDocumentBuilder builder(shippedTables());
    const ReceiptDraft draft = draftOf(int(state.range(0)));
    const PosProfile pos = profile();
    const ReceiptIssue facts = issueFacts(1, QString());
    const ReceiptValidationContext context{shippedTables(), pos, facts.dateTimeIssued};
    qsizetype bytes = 0;
    for (auto _ : state) {
        const CalculatedReceipt calculated = calculator.calculate(draft);
        benchmark::DoNotOptimize(ReceiptValidator::validate(draft, calculated, context));
        const IssuedReceiptDocument issued = builder.issue(draft, calculated, pos, facts);
        bytes = issued.json.size();
        benchmark::DoNotOptimize(issued);
    }
    state.counters["chars"] = double(bytes);
    state.counters["per_line"] =
        benchmark::Counter(double(state.iterations()) * double(state.range(0)),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_CalculateReceipt(benchmark::State &state)
{
    const ReceiptCalculator calculator(shippedTables());
    const ReceiptDraft draft = draftOf(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(calculator.calculate(draft));
}

void BM_BuildAndEncodeReceipt(benchmark::State &state)
{
    const ReceiptCalculator calculator(shippedTables());
    const ReceiptDocumentBuilder builder(shippedTables());
    const ReceiptDraft draft = draftOf(int(state.range(0)));
    const CalculatedReceipt calculated = calculator.calculate(draft);
    const PosProfile pos = profile();
    const ReceiptIssue facts = issueFacts(1, QString());
    for (auto _ : state)
        benchmark::DoNotOptimize(EtaJsonWriter::encode(builder.build(draft, calculated, pos, facts)));
}

void BM_ReceiptUuidOf(benchmark::State &state)
{
    const ReceiptDraft draft = draftOf(int(state.range(0)));
    const IssuedReceiptDocument issued = issueOnce(ReceiptCalculator(shippedTables()),
                                                   ReceiptDocumentBuilder(shippedTables()), draft, profile(),
                                                   issueFacts(1, QString()));
    for (auto _ : state)
        benchmark::DoNotOptimize(ReceiptHash::uuidOf(issued.json));
}

// The floor: SHA-256 of the issued receipt's UTF-8 bytes, nothing else.
void BM_IssueReceipt_Sha256(benchmark::State &state)
{
    const ReceiptDraft draft = draftOf(int(state.range(0)));
    const QByteArray bytes = issueOnce(ReceiptCalculator(shippedTables()), ReceiptDocumentBuilder(shippedTables()),
                                       draft, profile(), issueFacts(1, QString()))
                                 .json.toUtf8();
    for (auto _ : state)
        benchmark::DoNotOptimize(sha256(bytes));
    state.SetBytesProcessed(std::int64_t(state.iterations()) * bytes.size());
}

// A JSON array of `count` chained receipts of one to five lines, as an export of a device would be.
const QByteArray &importFile(int count)
{
    static QByteArray file;
    static int built = 0;
    if (built == count)
        return file;
    const ReceiptCalculator calculator(shippedTables());
    const ReceiptDocumentBuilder builder(shippedTables());
    const PosProfile pos = profile();
    QString text = u"[\n"_s;
    QString previous;
    for (int i = 0; i < count; ++i) {
        const IssuedReceiptDocument issued =
            issueOnce(calculator, builder, draftOf(1 + i % 5), pos, issueFacts(i + 1, previous));
        previous = issued.uuid;
        if (i > 0)
            text += u",\n"_s;
        text += issued.json;
    }
    text += u"\n]\n"_s;
    file = text.toUtf8();
    built = count;
    return file;
}

void BM_ImportSplitAndParse(benchmark::State &state)
{
    const QByteArray &file = importFile(int(state.range(0)));
    for (auto _ : state) {
        const QStringList receipts = ReceiptReader::splitReceipts(QString::fromUtf8(file));
        for (const QString &receipt : receipts)
            benchmark::DoNotOptimize(ReceiptReader::parse(receipt));
        if (receipts.size() != state.range(0))
            throw std::logic_error("wrong receipt count");
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * file.size());
}

void BM_ImportSplitAndRead(benchmark::State &state)
{
    const QByteArray &file = importFile(int(state.range(0)));
    for (auto _ : state) {
        const QStringList receipts = ReceiptReader::splitReceipts(QString::fromUtf8(file));
        for (const QString &receipt : receipts)
            benchmark::DoNotOptimize(ReceiptReader::read(receipt));
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * file.size());
}

void BM_ImportSplitOnly(benchmark::State &state)
{
    const QByteArray &file = importFile(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(ReceiptReader::splitReceipts(QString::fromUtf8(file)));
    state.SetBytesProcessed(std::int64_t(state.iterations()) * file.size());
}

// The floor: nlohmann parsing the same bytes, with the document order kept as the project reads.
void BM_ImportNlohmannParse(benchmark::State &state)
{
    const QByteArray &file = importFile(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(nlohmann::ordered_json::parse(file.constData(), file.constData() + file.size()));
    state.SetBytesProcessed(std::int64_t(state.iterations()) * file.size());
}

// The line counts the growth is read over; the first is the base.
const int kBaseLines = bench::smokeSize(100, 10);
void lineCounts(benchmark::internal::Benchmark *b)
{
    b->Arg(kBaseLines)->Arg(bench::smokeSize(300, 15))->Arg(bench::smokeSize(1000, 50))->Arg(bench::smokeSize(3000, 150));
}
const int kReceiptLines = bench::smokeSize(300, 15);
const int kImportedReceipts = bench::smokeSize(10000, 100);

} // namespace

BENCHMARK(BM_IssueReceipt_Issue)->Apply(lineCounts)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_IssueReceipt_Sha256)->Apply(lineCounts)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CalculateReceipt)->Arg(kReceiptLines)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BuildAndEncodeReceipt)->Arg(kReceiptLines)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReceiptUuidOf)->Arg(kReceiptLines)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ImportSplitAndParse)->Arg(kImportedReceipts)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportSplitAndRead)->Arg(kImportedReceipts)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportSplitOnly)->Arg(kImportedReceipts)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportNlohmannParse)->Arg(kImportedReceipts)->Unit(benchmark::kMillisecond);
// Small receipts, where the fixed cost of a receipt shows beside its lines.
BENCHMARK(BM_IssueReceipt_Issue)->Name("BM_IssueGrowth")->Arg(1)->Arg(10)->Unit(benchmark::kMicrosecond);

int main(int argc, char **argv)
{
    // As the program does at its start.
    keepFreedHeapForReuse();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    PerLineReporter reporter("BM_IssueReceipt_Issue", kBaseLines,
                             "Issuing, time per line over that at 100 lines (goal: within 1.2x)", "Issue", "Sha256",
                             "Issuing a receipt with validation / SHA-256 of its bytes, by line count (goal: within 25x)");
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
