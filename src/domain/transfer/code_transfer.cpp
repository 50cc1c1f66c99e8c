/*
 * Runs the import and export of item codes as coroutines on top of ProductTransfer. read gathers
 * the codes already requested and those in the catalogue, lets CodeCsv judge the table against
 * them, and decides between preview and sheet. sheetRows then gives the fresh codes as rows, which
 * requestRows or requestAll send on. The free coroutines take their arguments by value, so what
 * they need stays alive across each co_await.
 */
#include "domain/transfer/code_transfer.h"

#include "domain/transfer/csv_transfer.h"

#include <QHash>

using namespace Qt::Literals::StringLiterals;

namespace ravlo {

namespace {

// The clock comes as a pointer and is read after two awaits, so it must outlive the task. The
// other arguments are held by the coroutine itself.
QCoro::Task<CodeImportCheck> readCodes(ProductTransfer::Inputs inputs, const Clock *clock, CsvTable table, QString rin,
                                       QString defaultParent)
{
    QSet<QString> requested;
    if (inputs.codes) {
        try {
            auto read = inputs.codes->myCodes();
            const QList<EgsCodeRequest> requests = co_await read;
            for (const EgsCodeRequest &request : requests)
                requested.insert(request.itemCode.toUpper());
        } catch (const Failure &) {
            // Without them, codes already requested are only found out by the authority.
            requested.clear();
        }
    }
    // Unlike the requests above, a failure here is not caught and ends the whole read.
    auto readProducts = inputs.catalog->products();
    const QList<Product> products = co_await readProducts;
    QStringList known;
    // A product is known by its item code and by its internal code, so both go into the same list.
    for (const Product &product : products)
        known << product.itemCode << product.internalCode;

    CodeImportCheck check;
    check.imported = CodeCsv::read(table, defaultParent, requested, known, rin, *clock);
    for (const ImportedCode &code : check.imported.codes)
        if (!code.duplicate())
            check.fresh.append(code);
    // What is not fresh is a duplicate: 5 codes with 2 duplicates give 3 fresh and 2 skipped.
    check.skipped = int(check.imported.codes.size() - check.fresh.size());
    check.rules = CodeSheet{rin, requested};
    // With no fresh code all_of holds, so a file of duplicates alone keeps the preview.
    check.preview = std::all_of(check.fresh.cbegin(), check.fresh.cend(),
                                [](const ImportedCode &code) { return code.ready(); });
    co_return check;
}

QCoro::Task<CodeImportRequest> requestAllOf(ProductTransfer products, QList<CodeSheetRow> rows,
                                            std::shared_ptr<ProductTally> tally)
{
    // The rows are not moved here because their keys and codes are still needed after the await.
    auto send = products.requestCodeRows(rows, true, std::move(tally));
    const CodeRowsOutcome outcome = co_await send;
    // The outcome names rows by key, while the report names them by item code, so the codes are
    // looked up here.
    QHash<QString, QString> codeOf;
    for (const CodeSheetRow &row : rows)
        codeOf.insert(row.key, row.itemCode);
    CodeImportRequest report;
    report.requested = int(outcome.requested.size());
    for (const auto &[key, failure] : outcome.failures)
        report.failures.append({codeOf.value(key), failure});
    report.stopped = outcome.stopped;
    co_return report;
}

QCoro::Task<std::optional<CodeExportFile>> codeExportOf(std::shared_ptr<CodeRepository> codes, CsvHeaders headers,
                                                    QString stamp)
{
    // Thrown inside the coroutine, the failure reaches the caller when it awaits the task.
    if (!codes)
        throw NotConfiguredFailure::instance();
    auto read = codes->myCodes();
    const QList<EgsCodeRequest> requests = co_await read;
    if (requests.isEmpty())
        co_return std::nullopt;
    co_return CodeExportFile{u"item-codes-"_s + stamp, CodeCsv::write(requests, headers)};
}

} // namespace

QList<CodeSheetRow> CodeImportCheck::rows() const
{
    return CodeTransfer::sheetRows(fresh);
}

CodeTransfer::CodeTransfer(ProductTransfer::Inputs inputs, const Clock &clock) : m_products(std::move(inputs), clock)
{
}

QCoro::Task<std::optional<QString>> CodeTransfer::ownRin() const
{
    return m_products.ownRin();
}

QCoro::Task<CodeImportCheck> CodeTransfer::read(CsvTable table, QString rin) const
{
    return readCodes(m_products.inputs(), &m_products.clock(), std::move(table), std::move(rin),
                     m_products.defaultParent());
}

QList<CodeSheetRow> CodeTransfer::sheetRows(const QList<ImportedCode> &codes)
{
    QList<CodeSheetRow> rows;
    for (qsizetype i = 0; i < codes.size(); ++i)
        rows.append(CodeSheetRow::fromImported(
            codes[i], u"line-"_s + QString::number(codes[i].line) + u"-"_s + QString::number(i)));
    return rows;
}

QCoro::Task<CodeRowsOutcome> CodeTransfer::requestRows(QList<CodeSheetRow> rows,
                                                       std::shared_ptr<ProductTally> tally) const
{
    return m_products.requestCodeRows(std::move(rows), true, std::move(tally));
}

QCoro::Task<CodeImportRequest> CodeTransfer::requestAll(QList<CodeSheetRow> rows,
                                                        std::shared_ptr<ProductTally> tally) const
{
    return requestAllOf(m_products, std::move(rows), std::move(tally));
}

QCoro::Task<std::optional<CodeExportFile>> CodeTransfer::exportAll(CsvHeaders headers) const
{
    // The stamp is an argument, so it holds the time at which the export began, not the time the
    // requests arrived.
    return codeExportOf(m_products.inputs().codes, headers, csvStamp(m_products.clock()));
}

} // namespace ravlo
