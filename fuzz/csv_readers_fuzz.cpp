// The invoice and product readers over any parsed file: no failure, and every problem names a line
// of the file or none.
#include "domain/entities/code_tables.h"
#include "domain/transfer/invoice_csv.h"
#include "domain/transfer/product_csv.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

using namespace Qt::Literals::StringLiterals;

namespace {

void check(bool ok, const char *what)
{
    if (!ok) {
        std::fprintf(stderr, "csv_readers_fuzz: %s\n", what);
        std::abort();
    }
}

const ravlo::CodeTables &tables()
{
    // Built on the first call and reused for every later input, so the JSON is parsed once per
    // process. It holds one percentage tax and one fixed-amount tax, each with a subtype that
    // points back to it through parentTaxType, plus a single unit; the remaining tables are empty.
    static const ravlo::CodeTables t = ravlo::CodeTables::fromJson(
        nlohmann::ordered_json::parse(R"([
          {"kind":"taxType","code":"T1","descEn":"VAT","group":"vat","calculation":"percentage"},
          {"kind":"taxType","code":"T3","descEn":"Table","group":"tableTax","calculation":"fixedAmount"},
          {"code":"V009","parentTaxType":"T1","descEn":"General"},
          {"code":"Tbl02","parentTaxType":"T3","descEn":"Table","calculation":"fixedAmount"}])"),
        nlohmann::ordered_json::parse(R"([{"code":"EA","descEn":"each"}])"), nlohmann::ordered_json::parse("[]"),
        nlohmann::ordered_json::parse("[]"), nlohmann::ordered_json::parse("[]"), nlohmann::ordered_json::parse("[]"),
        nlohmann::ordered_json::parse("{}"));
    return t;
}

void checkLines(const QList<ravlo::CsvProblem> &problems, int lastLine)
{
    for (const ravlo::CsvProblem &p : problems)
        check(!p.line || (*p.line >= 1 && *p.line <= lastLine), "a problem outside the file");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString text = ravlo::Csv::decode(QByteArrayView(data, qsizetype(size)));
    const ravlo::CsvTable table = ravlo::Csv::parse(text);
    const int lastLine = int(text.count(u'\n') + text.count(u'\r')) + 1;

    // A fixed time keeps a run repeatable: the same bytes meet the same "now" whenever a failing
    // input is replayed.
    static const ravlo::ManualClock clock(ravlo::DateTime::utc(2026, 9, 23, 12, 0));
    ravlo::IssuerProfile profile;
    profile.rin = u"100000001"_s;
    profile.branches = {{u"0"_s, u"Main"_s, {}}};
    const ravlo::InvoiceCsvImport invoices =
        ravlo::InvoiceCsv::read(table, {.codeTables = tables(), .profile = profile, .settings = {}, .usedInternalIds = {}}, clock);
    // Problems sit at two levels, on the whole import and on each invoice, and both have to stay
    // within the file.
    checkLines(invoices.problems, lastLine);
    for (const ravlo::ImportedInvoice &invoice : invoices.invoices)
        checkLines(invoice.problems, lastLine);

    // This product carries the same item code as the one approved code below, and the code's
    // middle part equals ownRin, so a row with that code meets a product that already exists.
    ravlo::Product existing;
    existing.id = u"p"_s;
    existing.itemCode = u"EG-100000001-1"_s;
    existing.nameEn = u"Tea"_s;
    // The same table goes to both readers whatever its headers are, so each one also sees files
    // meant for the other.
    const ravlo::ProductCsvImport products = ravlo::ProductCsv::read(
        table, {.approvedCodes = QStringList{u"EG-100000001-1"_s},
                .categories = {},
                .choices = {},
                .codeTables = tables(),
                .products = {existing},
                .requestedCodes = {},
                .ownRin = u"100000001"_s,
                .templateLine = {}});
    checkLines(products.problems, lastLine);
    for (const ravlo::ImportedProduct &product : products.products)
        checkLines(product.problems, lastLine);
    return 0;
}
