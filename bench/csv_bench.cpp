// Reading a 100,000-row invoice file (about 20 MB) as UTF-8 and as a Windows-1256 copy, beside the
// floor of any reader: QString::fromUtf8 plus a plain split into lines and cells. Goal: within 2x
// of that floor. Then the product reader over 10,000 products in 20,000 rows against a catalogue of
// 10,000, which runs again on every code choice of the import page (goal: under 150 ms), beside the
// parse of the same file; and over 100,000 products, whose time per product stays within 1.2x of
// that at 10,000 and whose reading peaks under 250 MB (the process's peak, table included, the
// parsed table, and the read's own rise above it; Linux only).
#include "domain/entities/code_tables.h"
#include "domain/transfer/invoice_csv.h"
#include "domain/transfer/product_csv.h"
#include "ratio_reporter.h"
#include "smoke_scale.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QHash>

#include <algorithm>
#include <map>

#ifdef __linux__
#include <malloc.h>
#endif

using namespace Qt::Literals::StringLiterals;

namespace {

const int kInvoiceRows = ravlo::bench::smokeSize(100'000, 1'000);
// The product files' sizes: the one of the goal and the one its time per product is compared with.
const int kFewProducts = ravlo::bench::smokeSize(10'000, 200);
const int kManyProducts = ravlo::bench::smokeSize(100'000, 2'000);

const QByteArray &invoiceUtf8()
{
    static const QByteArray bytes = [] {
        QList<ravlo::CsvRowMap> rows;
        rows.reserve(kInvoiceRows);
        for (int i = 0; i < kInvoiceRows; ++i) {
            const QString n = QString::number(i);
            rows.append({{u"internal_id"_s, u"INV-"_s + QString::number(i / 2)},
                         {u"document_type"_s, u"I"_s},
                         {u"date_issued"_s, u"2026-09-23 10:30:00"_s},
                         {u"receiver_type"_s, u"B"_s},
                         {u"receiver_id"_s, u"200000002"_s},
                         {u"receiver_name"_s, u"شركة العميل للتجارة رقم "_s + n},
                         {u"receiver_governate"_s, u"القاهرة"_s},
                         {u"receiver_city"_s, u"مدينة نصر"_s},
                         {u"receiver_street"_s, u"شارع المثال, مبنى "_s + n},
                         {u"description"_s, u"استشارات فنية \"ساعة\" "_s + n},
                         {u"item_type"_s, u"EGS"_s},
                         {u"item_code"_s, u"EG-100000001-"_s + n},
                         {u"internal_code"_s, n},
                         {u"unit_type"_s, u"EA"_s},
                         {u"quantity"_s, u"10"_s},
                         {u"unit_price"_s, u"1250.50"_s},
                         {u"currency"_s, u"EGP"_s},
                         {u"tax1_type"_s, u"T1"_s},
                         {u"tax1_subtype"_s, u"V009"_s},
                         {u"tax1_rate"_s, u"14"_s}});
        }
        return ravlo::writeCsv(ravlo::InvoiceCsv::columns(3, true), rows, ravlo::CsvHeaders::ar).toUtf8();
    }();
    return bytes;
}

const QByteArray &invoiceWindows1256()
{
    static const QByteArray bytes = [] {
        QByteArray all;
        for (int b = 0; b < 256; ++b)
            all.append(char(b));
        const QString table = ravlo::Csv::decodeWindows1256(all);
        QHash<char16_t, char> encode;
        for (int b = 0; b < 256; ++b)
            encode.insert(table[b].unicode(), char(b));
        // Without its byte-order mark, and with any character the code page lacks as "?".
        const QString text = QString::fromUtf8(invoiceUtf8()).mid(1);
        QByteArray out;
        out.reserve(text.size());
        for (const QChar c : text)
            out.append(encode.value(c.unicode(), '?'));
        return out;
    }();
    return bytes;
}

// Each file is made before its loop: making it is not part of reading it.
void BM_Utf8_Read(benchmark::State &state)
{
    const QByteArray &bytes = invoiceUtf8();
    for (auto _ : state)
        benchmark::DoNotOptimize(ravlo::Csv::parse(ravlo::Csv::decode(bytes)));
    state.SetBytesProcessed(state.iterations() * bytes.size());
}
BENCHMARK(BM_Utf8_Read)->Unit(benchmark::kMillisecond);

void BM_Windows1256_Read(benchmark::State &state)
{
    const QByteArray &bytes = invoiceWindows1256();
    for (auto _ : state)
        benchmark::DoNotOptimize(ravlo::Csv::parse(ravlo::Csv::decode(bytes)));
    state.SetBytesProcessed(state.iterations() * bytes.size());
}
BENCHMARK(BM_Windows1256_Read)->Unit(benchmark::kMillisecond);

// The floor: decoding and cutting the same text at line ends and commas, quotes ignored.
void FromUtf8AndSplit(benchmark::State &state)
{
    const QByteArray &bytes = invoiceUtf8();
    for (auto _ : state) {
        const QString text = QString::fromUtf8(bytes);
        QList<QStringList> rows;
        for (const QStringView line : QStringView(text).split(u"\r\n")) {
            QStringList cells;
            for (const QStringView cell : line.split(u','))
                cells.append(cell.toString());
            rows.append(std::move(cells));
        }
        benchmark::DoNotOptimize(rows);
    }
    state.SetBytesProcessed(state.iterations() * invoiceUtf8().size());
}

// Each file's reading is set beside the same floor.
void BM_Utf8_Baseline(benchmark::State &state)
{
    FromUtf8AndSplit(state);
}
BENCHMARK(BM_Utf8_Baseline)->Unit(benchmark::kMillisecond);

void BM_Windows1256_Baseline(benchmark::State &state)
{
    FromUtf8AndSplit(state);
}
BENCHMARK(BM_Windows1256_Baseline)->Unit(benchmark::kMillisecond);

const ravlo::CodeTables &tables()
{
    static const ravlo::CodeTables t = ravlo::CodeTables::fromJson(
        nlohmann::ordered_json::parse(R"([
          {"kind":"taxType","code":"T1","descEn":"VAT","group":"vat","calculation":"percentage"},
          {"code":"V009","parentTaxType":"T1","descEn":"General"}])"),
        nlohmann::ordered_json::parse(R"([{"code":"EA","descEn":"each"}])"), nlohmann::ordered_json::parse("[]"),
        nlohmann::ordered_json::parse("[]"), nlohmann::ordered_json::parse("[]"), nlohmann::ordered_json::parse("[]"),
        nlohmann::ordered_json::parse("{}"));
    return t;
}

struct ProductFixture
{
    QByteArray bytes;
    QList<ravlo::Product> catalogue;
    QList<ravlo::ProductCategory> categories;
};

// Half the file's products are in the catalogue; each has a second row with a variant.
const ProductFixture &products(int count)
{
    static std::map<int, ProductFixture> made;
    if (const auto found = made.find(count); found != made.end())
        return found->second;
    const ProductFixture &fixture = made[count] = [count] {
        ProductFixture f;
        for (int c = 0; c < 20; ++c)
            f.categories.append({u"c"_s + QString::number(c), u"Category "_s + QString::number(c), u"فئة"_s, 0, c, std::nullopt});
        for (int i = 0; i < count; ++i) {
            ravlo::Product p;
            p.id = u"p"_s + QString::number(i);
            p.itemCode = u"EG-100000001-"_s + QString::number(i * 2);
            p.internalCode = QString::number(i * 2);
            p.nameEn = u"Catalogue product "_s + QString::number(i);
            p.nameAr = u"منتج "_s + QString::number(i);
            p.unitType = u"EA"_s;
            p.categoryId = u"c"_s + QString::number(i % 20);
            f.catalogue.append(p);
        }
        QList<ravlo::CsvRowMap> rows;
        for (int i = 0; i < count; ++i) {
            const QString n = QString::number(i);
            const QString code = u"EG-100000001-"_s + n;
            rows.append({{u"item_code"_s, code},
                         {u"internal_code"_s, n},
                         {u"name"_s, u"Product "_s + n},
                         {u"name_ar"_s, u"منتج "_s + n},
                         {u"category"_s, u"Category "_s + QString::number(i % 20)},
                         {u"price"_s, u"12.50"_s},
                         {u"unit_type"_s, u"EA"_s},
                         {u"on_till"_s, u"yes"_s},
                         {u"tax1_type"_s, u"T1"_s},
                         {u"tax1_subtype"_s, u"V009"_s},
                         {u"tax1_rate"_s, u"14"_s},
                         {u"variant"_s, u"Small"_s},
                         {u"variant_default"_s, u"yes"_s}});
            rows.append({{u"item_code"_s, code}, {u"internal_code"_s, n}, {u"variant"_s, u"Large"_s}, {u"variant_price"_s, u"20"_s}});
        }
        f.bytes = ravlo::writeCsv(ravlo::ProductCsv::columns(1), rows, ravlo::CsvHeaders::en).toUtf8();
        return f;
    }();
    return fixture;
}

// Resident memory in MB from /proc/self/status: "VmRSS" now, "VmHWM" the peak.
double residentMb(const QByteArray &field)
{
    QFile status(u"/proc/self/status"_s);
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(QByteArray(field + ':')))
            return line.mid(field.size() + 1).trimmed().split(' ').value(0).toDouble() / 1024;
    }
    return 0;
}

// Gives freed memory back and starts the peak afresh, so that what came before does not count.
void resetPeak()
{
#ifdef __linux__
    malloc_trim(0);
    QFile clear(u"/proc/self/clear_refs"_s);
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
#endif
}

void perProduct(benchmark::State &state)
{
    state.counters["per_product"] = benchmark::Counter(double(state.iterations()) * double(state.range(0)),
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_Product_Baseline(benchmark::State &state)
{
    const QByteArray &bytes = products(int(state.range(0))).bytes;
    for (auto _ : state)
        benchmark::DoNotOptimize(ravlo::Csv::parse(ravlo::Csv::decode(bytes)));
    perProduct(state);
}
BENCHMARK(BM_Product_Baseline)->Arg(kFewProducts)->Arg(kManyProducts)->Unit(benchmark::kMillisecond);

void BM_Product_Read(benchmark::State &state)
{
    const ProductFixture &fixture = products(int(state.range(0)));
    resetPeak();
    const double before = residentMb("VmRSS");
    const ravlo::CsvTable table = ravlo::Csv::parse(ravlo::Csv::decode(fixture.bytes));
    const double withTable = residentMb("VmRSS");
    int ids = 0;
    const ravlo::ProductCsvInputs inputs{.approvedCodes = std::nullopt,
                                         .categories = fixture.categories,
                                         .choices = {},
                                         .codeTables = tables(),
                                         .products = fixture.catalogue,
                                         .requestedCodes = {},
                                         .ownRin = u"100000001"_s,
                                         .templateLine = {},
                                         .newId = [&ids]() -> QString { return u"n"_s + QString::number(++ids); }};
    benchmark::DoNotOptimize(ravlo::ProductCsv::read(table, inputs));
    const double peak = residentMb("VmHWM");
    // The parse makes garbage the table does not keep, so the peak is taken from before the parse.
    state.counters["peak_MB"] = peak - before;
    state.counters["table_MB"] = withTable - before;
    state.counters["read_MB"] = peak - withTable;
    for (auto _ : state)
        benchmark::DoNotOptimize(ravlo::ProductCsv::read(table, inputs));
    perProduct(state);
}
BENCHMARK(BM_Product_Read)->Arg(kFewProducts)->Arg(kManyProducts)->Unit(benchmark::kMillisecond);

// As the import page reads: the catalogue's side is made once, then every choice reads the file
// again. The peak counts the catalogue's side too.
void BM_Product_Reread(benchmark::State &state)
{
    const ProductFixture &fixture = products(int(state.range(0)));
    resetPeak();
    const double before = residentMb("VmRSS");
    const ravlo::CsvTable table = ravlo::Csv::parse(ravlo::Csv::decode(fixture.bytes));
    const double withTable = residentMb("VmRSS");
    int ids = 0;
    const ravlo::ProductCsvReader reader(ravlo::ProductCsvInputs{
        .categories = fixture.categories,
        .codeTables = tables(),
        .products = fixture.catalogue,
        .ownRin = u"100000001"_s,
        .newId = [&ids]() -> QString { return u"n"_s + QString::number(++ids); }});
    benchmark::DoNotOptimize(reader.read(table, {}));
    const double peak = residentMb("VmHWM");
    state.counters["peak_MB"] = peak - before;
    state.counters["table_MB"] = withTable - before;
    state.counters["read_MB"] = peak - withTable;
    for (auto _ : state)
        benchmark::DoNotOptimize(reader.read(table, {}));
    perProduct(state);
}
BENCHMARK(BM_Product_Reread)->Arg(kFewProducts)->Arg(kManyProducts)->Unit(benchmark::kMillisecond);

// Besides the ratios to the baselines: the time per product of each product read at 100,000 over
// that at 10,000 in CPU time (goal: at most 1.2; the read runs on one thread), the least of the
// repetitions asked for (--benchmark_repetitions), and the peaks.
class ProductScaleReporter : public RatioReporter
{
public:
    using RatioReporter::RatioReporter;

    void ReportRuns(const std::vector<Run> &runs) override
    {
        RatioReporter::ReportRuns(runs);
        for (const Run &run : runs) {
            const std::string name = run.run_name.function_name;
            if (run.run_type != Run::RT_Iteration || run.error_occurred || name.rfind("BM_Product_Re", 0) != 0)
                continue;
            Scale &scale = m_scales[name];
            const bool large = run.run_name.args == std::to_string(kManyProducts);
            // The least of the repetitions: a shared host's pauses only ever add time.
            double &perProduct = large ? scale.large : scale.small;
            const double time = run.GetAdjustedCPUTime() / (large ? kManyProducts : kFewProducts);
            perProduct = perProduct > 0 ? std::min(perProduct, time) : time;
            if (const auto peak = run.counters.find("peak_MB"); peak != run.counters.end() && large)
                scale.peakMb = peak->second.value;
        }
    }

    void Finalize() override
    {
        RatioReporter::Finalize();
        std::printf("\nProduct read, time per product at 100,000 / at 10,000 (goal: at most 1.2); peak at 100,000\n");
        for (const auto &[name, scale] : m_scales) {
            if (scale.small > 0 && scale.large > 0)
                std::printf("  %-20s %6.2fx  %7.1f MB\n", name.c_str(), scale.large / scale.small, scale.peakMb);
        }
    }

private:
    struct Scale
    {
        double small = 0, large = 0, peakMb = 0;
    };
    std::map<std::string, Scale> m_scales;
};

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    ProductScaleReporter reporter("Read", "Baseline",
                           "Read time / baseline time (goals: the invoice files within 2x of fromUtf8 and a split; the "
                           "product read of 10,000 under 150 ms, its baseline being the parse of its file)");
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
