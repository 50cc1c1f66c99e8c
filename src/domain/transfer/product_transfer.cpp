/*
 * Runs the product CSV import, the export and the requests for item codes over the catalog and
 * code repositories. An import goes from startImport, which gathers what the reader needs, through
 * ProductImportStart::read to save; a code request goes from startCodeRequest through
 * requestCodeRows to finishCodeRequest, with the row key tying each step's rows back to products.
 * The public methods that return tasks are plain forwarders to free coroutines, which take the
 * inputs by value, so a suspended task works on its own copies rather than on the ProductTransfer.
 */
#include "domain/transfer/product_transfer.h"

#include "domain/transfer/csv_transfer.h"

#include <QHash>

using namespace Qt::Literals::StringLiterals;

namespace ravlo {

namespace {

// Folds blank into absent, so callers test one condition: " 300 " gives "300", while "  " gives
// nullopt.
std::optional<QString> nonBlankRin(const QString &text)
{
    const QString trimmed = text.trimmed();
    return trimmed.isEmpty() ? std::nullopt : std::optional(trimmed);
}

// Calling an empty std::function throws std::bad_function_call, hence the test.
void told(const std::function<void()> &callback)
{
    if (callback)
        callback();
}

// Tries the explicit RIN, then the profile, then the POS profiles, and reads the repository only
// when the first two are missing or blank.
QCoro::Task<std::optional<QString>> ownRinOf(ProductTransfer::Inputs inputs)
{
    if (inputs.ownRin)
        if (auto rin = nonBlankRin(*inputs.ownRin))
            co_return rin;
    if (inputs.profile)
        if (auto rin = nonBlankRin(inputs.profile->rin))
            co_return rin;
    if (inputs.pos) {
        auto read = inputs.pos->profiles();
        const QList<PosProfile> profiles = co_await read;
        // The first profile marked as this device settles the search: if its RIN is blank the
        // result is nullopt, and later profiles are not tried.
        for (const PosProfile &profile : profiles)
            if (profile.thisDevice)
                co_return nonBlankRin(profile.rin);
    }
    co_return std::nullopt;
}

QSet<QString> upperCasedCodes(const QStringList &codes)
{
    QSet<QString> set;
    for (const QString &code : codes)
        set.insert(code.toUpper());
    return set;
}

// Only the code requests may fail quietly. The catalog and RIN reads sit outside the try, so their
// failures reach the caller and no start is produced.
QCoro::Task<ProductImportStart> startImportOf(ProductTransfer::Inputs inputs)
{
    ProductImportStart start(inputs.codeTables);
    if (inputs.erpConnected && inputs.codes) {
        // A failure to read the requests only turns the code checks off.
        try {
            auto read = inputs.codes->myCodes();
            const QList<EgsCodeRequest> requests = co_await read;
            QStringList approved;
            for (const EgsCodeRequest &request : requests) {
                // Requests of any status go in here, in their own letter case, so that a code
                // still waiting for a decision is not offered again after the import.
                start.requestedCodes.append(request.itemCode);
                if (request.status == CodeRequestStatus::approved && request.active != false)
                    approved.append(request.itemCode.toUpper());
            }
            // An empty list differs from nullopt: empty means the requests were read and none is
            // usable, nullopt means they were not read. saveImport relies on this.
            start.approvedCodes = approved;
        } catch (const Failure &) {
            start.approvedCodes.reset();
            start.requestedCodes.clear();
        }
    }
    auto readCategories = inputs.catalog->categories();
    start.categories = co_await readCategories;
    auto readProducts = inputs.catalog->products();
    start.products = co_await readProducts;
    auto readRin = ownRinOf(inputs);
    start.ownRin = co_await readRin;
    start.cloudSync = inputs.cloudSync;
    start.templateLine = inputs.templateLine;
    start.newId = inputs.newId;
    co_return start;
}

// Saves the import, then works out which saved-ready products could still have a code requested.
// That list stays empty when the requests were not read or no RIN is known.
QCoro::Task<ProductImportOutcome> saveImport(std::shared_ptr<CatalogRepository> catalog, ProductImportStart start,
                                             ProductCsvImport import)
{
    // Copied out first, because the import is moved into the save below.
    QList<Product> ready;
    for (const ImportedProduct &product : import.ready())
        ready.append(product.product);
    auto save = ProductCsv::save(*catalog, std::move(import));
    const ProductCsvSaved saved = co_await save;
    ProductImportOutcome outcome{saved, {}};
    if (start.approvedCodes && start.ownRin)
        outcome.toRequest = ProductTransfer::unrequested(ready, *start.ownRin, upperCasedCodes(start.requestedCodes));
    co_return outcome;
}

// An empty catalog gives nullopt instead of a file with no products, and skips the category read.
QCoro::Task<std::optional<ProductExportFile>> productExportOf(std::shared_ptr<CatalogRepository> catalog, CsvHeaders headers,
                                                       QString stamp)
{
    auto readProducts = catalog->products();
    const QList<Product> products = co_await readProducts;
    if (products.isEmpty())
        co_return std::nullopt;
    auto readCategories = catalog->categories();
    const QList<ProductCategory> categories = co_await readCategories;
    co_return ProductExportFile{u"products-"_s + stamp, ProductCsv::write(products, categories, headers)};
}

QCoro::Task<ProductCodeRequestStart> startRequestOf(ProductTransfer::Inputs inputs,
                                                    std::optional<QList<Product>> only)
{
    ProductCodeRequestStart start;
    auto readRin = ownRinOf(inputs);
    const std::optional<QString> rin = co_await readRin;
    // Tested before the code repository, so a missing RIN returns the start with its default
    // outcome even where no repository is configured.
    if (!rin)
        co_return start;
    if (!inputs.codes)
        throw NotConfiguredFailure::instance();
    auto readCodes = inputs.codes->myCodes(MyCodesOptions{.refresh = true});
    const QList<EgsCodeRequest> requests = co_await readCodes;
    // Reached only after a successful refresh; if the read throws, the callback is not run.
    told(inputs.codesChanged);
    QSet<QString> requested;
    for (const EgsCodeRequest &request : requests)
        requested.insert(request.itemCode.toUpper());

    QList<Product> products;
    // A list that is given but empty still counts as given: the catalog is not read and the
    // outcome is allRequested.
    if (only) {
        products = *only;
    } else {
        auto readProducts = inputs.catalog->products();
        products = co_await readProducts;
    }
    start.products = ProductTransfer::unrequested(products, *rin, requested);
    start.rules = CodeSheet{*rin, requested};
    if (start.products.isEmpty()) {
        start.outcome = ProductCodeRequestStart::Outcome::allRequested;
        co_return start;
    }
    const QString parent = inputs.settings ? inputs.settings->defaultParentCode.trimmed() : QString();
    for (const Product &product : start.products) {
        CodeSheetRow row;
        // finishRequestOf looks rows up by product id, so this key must stay the id.
        row.key = product.id;
        row.itemCode = product.itemCode;
        row.nameEn = product.nameEn;
        row.nameAr = product.nameAr;
        row.parentCode = parent;
        start.rows.append(row);
    }
    start.outcome = ProductCodeRequestStart::Outcome::sheet;
    co_return start;
}

// Fills blank product names from the matching rows and never overwrites a name that has text. The
// result counts the requested rows, not the products saved: three rows of which one fills a
// missing Arabic name save one product and return 3.
QCoro::Task<int> finishRequestOf(std::shared_ptr<CatalogRepository> catalog, QList<Product> products,
                                 QList<CodeSheetRow> requested)
{
    QHash<QString, CodeSheetRow> rowsByKey;
    for (const CodeSheetRow &row : requested)
        rowsByKey.insert(row.key, row);
    QList<Product> changed;
    // Taken by value so that it can be edited; only products with a blank name and a matching row
    // reach the save.
    for (Product product : products) {
        const auto row = rowsByKey.constFind(product.id);
        if (row == rowsByKey.cend())
            continue;
        const bool blankEn = product.nameEn.trimmed().isEmpty();
        const bool blankAr = product.nameAr.trimmed().isEmpty();
        if (!blankEn && !blankAr)
            continue;
        if (blankEn)
            product.nameEn = row->nameEn.trimmed();
        if (blankAr)
            product.nameAr = row->nameAr.trimmed();
        changed.append(product);
    }
    if (!changed.isEmpty()) {
        auto save = catalog->saveProducts(changed);
        co_await save;
    }
    co_return int(requested.size());
}

// Sends one request per distinct key, works out which rows got through, and can then create
// products for those. A failed send is returned in the outcome's stopped field rather than thrown,
// so callers have to check it.
QCoro::Task<CodeRowsOutcome> requestRowsOf(ProductTransfer::Inputs inputs, const Clock *clock,
                                           QList<CodeSheetRow> rows, bool makeProducts,
                                           std::shared_ptr<ProductTally> tally)
{
    // A later row with the same key replaces the earlier one.
    QList<CodeSheetRow> unique;
    // Maps a key to its index in unique, so a replacement keeps the first row's place: keys A, B,
    // A give the second A, then B.
    QHash<QString, qsizetype> at;
    for (const CodeSheetRow &row : rows) {
        if (const auto found = at.constFind(row.key); found != at.cend()) {
            unique[*found] = row;
        } else {
            at.insert(row.key, unique.size());
            unique.append(row);
        }
    }
    // requests[i] belongs to unique[i], and the loops below depend on it, so neither list may be
    // filtered or reordered alone.
    QList<NewEgsCodeRequest> requests;
    for (const CodeSheetRow &row : unique)
        requests.append(row.toRequest(*clock));

    if (!inputs.codes)
        throw NotConfiguredFailure::instance();
    CodeRowsOutcome outcome;
    CodeRequestFailures refused;
    try {
        auto send = inputs.codes->requestCodes(requests);
        refused = co_await send;
    } catch (...) {
        // C++ forbids co_await inside a handler, so the exception is only stored here and the
        // follow-up read happens below.
        outcome.stopped = std::current_exception();
    }
    told(inputs.codesChanged);

    QList<CodeSheetRow> sent;
    if (outcome.stopped) {
        // Some chunks may have gone out before the failure: the rows whose codes the authority now
        // lists were requested.
        QSet<QString> listed;
        // If this read fails too, listed stays empty and no row counts as sent; the stored
        // exception remains the one reported.
        try {
            auto read = inputs.codes->myCodes(MyCodesOptions{.refresh = true});
            // This list hides the outer requests only within the try; the loop after it indexes
            // the outer one again.
            const QList<EgsCodeRequest> requests = co_await read;
            for (const EgsCodeRequest &request : requests)
                listed.insert(request.itemCode.trimmed().toUpper());
        } catch (...) {
        }
        // A row whose code is not listed goes into neither requested nor failures, since its fate
        // is unknown.
        for (qsizetype i = 0; i < unique.size(); ++i)
            if (listed.contains(requests[i].itemCode.trimmed().toUpper()))
                sent.append(unique[i]);
    } else {
        for (qsizetype i = 0; i < unique.size(); ++i) {
            // Refusals are looked up by the exact code that was sent, without the trimming and
            // upper-casing used in the other branch.
            const auto failure = refused.constFind(requests[i].itemCode);
            if (failure != refused.cend())
                outcome.failures.append({unique[i].key, *failure});
            else
                sent.append(unique[i]);
        }
    }
    for (const CodeSheetRow &row : sent)
        outcome.requested.append(row.key);

    // Only rows that got through become products, and rows for which toProduct gives nothing are
    // passed over. Unlike a failed send, a failure in these reads or the save is thrown to the
    // caller.
    if (makeProducts) {
        QList<RequestedProductRow> records;
        for (const CodeSheetRow &row : sent)
            if (auto product = row.toProduct())
                records.append(*product);
        if (!records.isEmpty()) {
            auto readProducts = inputs.catalog->products();
            const QList<Product> products = co_await readProducts;
            auto readCategories = inputs.catalog->categories();
            const QList<ProductCategory> categories = co_await readCategories;
            auto save = ProductCsv::save(*inputs.catalog, ProductCsv::fromCodes(records, categories, products,
                                                                                inputs.templateLine, inputs.newId));
            const ProductCsvSaved saved = co_await save;
            // Adds to the counts instead of setting them, so one tally can run across several
            // calls; null means no counting.
            if (tally) {
                tally->added += saved.added;
                tally->updated += saved.updated;
                tally->categories += saved.categories;
            }
        }
    }
    co_return outcome;
}

} // namespace

// Drops the cached reader and ignores the source's. The reader was built from the field values
// held before the assignment, and keeping it would make read work with outdated products and
// codes.
ProductImportStart::ReaderOnce &ProductImportStart::ReaderOnce::operator=(const ReaderOnce &)
{
    const std::lock_guard lock(mutex);
    reader.reset();
    return *this;
}

// Builds the reader on the first call and reuses it afterwards, so the fields must be filled in
// before then; later calls do not pass them on again.
ProductCsvImport ProductImportStart::read(const CsvTable &table, const ProductCodeChoices &choices) const
{
    // The local pointer lets the parsing run outside the lock and keeps the reader alive if an
    // assignment resets the cache meanwhile.
    std::shared_ptr<const ProductCsvReader> reader;
    {
        const std::lock_guard lock(m_reader.mutex);
        if (!m_reader.reader) {
            m_reader.reader = std::make_shared<const ProductCsvReader>(ProductCsvInputs{.approvedCodes = approvedCodes,
                                                                                        .categories = categories,
                                                                                        .codeTables = codeTables,
                                                                                        .products = products,
                                                                                        .requestedCodes = requestedCodes,
                                                                                        .ownRin = ownRin,
                                                                                        .templateLine = templateLine,
                                                                                        .newId = newId});
        }
        reader = m_reader.reader;
    }
    return reader->read(table, choices);
}

ProductTransfer::ProductTransfer(Inputs inputs, const Clock &clock) : m_inputs(std::move(inputs)), m_clock(clock) {}

QCoro::Task<std::optional<QString>> ProductTransfer::ownRin() const
{
    return ownRinOf(m_inputs);
}

// startRequestOf derives the same value for its rows, so the two need to change together.
QString ProductTransfer::defaultParent() const
{
    return m_inputs.settings ? m_inputs.settings->defaultParentCode.trimmed() : QString();
}

// Keeps the products, in order, whose code carries this RIN's prefix and is not yet requested,
// ignoring letter case. With RIN 300, "eg-300-a" passes but "EG-3001-A" does not, because the
// prefix ends in a dash. Of two products sharing a code only the first is kept.
QList<Product> ProductTransfer::unrequested(const QList<Product> &products, const QString &rin,
                                            const QSet<QString> &requestedCodes)
{
    const QString prefix = u"EG-"_s + rin + u"-"_s;
    // Folded again here because callers may pass codes in any case.
    QSet<QString> requested;
    for (const QString &code : requestedCodes)
        requested.insert(code.toUpper());
    QSet<QString> offered;
    QList<Product> result;
    for (const Product &product : products) {
        const QString code = product.itemCode.toUpper();
        if (!code.startsWith(prefix) || requested.contains(code) || offered.contains(code))
            continue;
        offered.insert(code);
        result.append(product);
    }
    return result;
}

QCoro::Task<ProductImportStart> ProductTransfer::startImport() const
{
    return startImportOf(m_inputs);
}

// Codes requested since startImport are not seen: the offer uses the list held in start.
QCoro::Task<ProductImportOutcome> ProductTransfer::save(ProductImportStart start, ProductCsvImport import) const
{
    return saveImport(m_inputs.catalog, std::move(start), std::move(import));
}

// The stamp is taken when the call is made, not when the catalog reads finish.
QCoro::Task<std::optional<ProductExportFile>> ProductTransfer::exportAll(CsvHeaders headers) const
{
    return productExportOf(m_inputs.catalog, headers, csvStamp(m_clock));
}

QCoro::Task<ProductCodeRequestStart> ProductTransfer::startCodeRequest(std::optional<QList<Product>> only) const
{
    return startRequestOf(m_inputs, std::move(only));
}

// The products should be the ones whose ids served as row keys; others are skipped.
QCoro::Task<int> ProductTransfer::finishCodeRequest(QList<Product> products, QList<CodeSheetRow> requested) const
{
    return finishRequestOf(m_inputs.catalog, std::move(products), std::move(requested));
}

QCoro::Task<CodeRowsOutcome> ProductTransfer::requestCodeRows(QList<CodeSheetRow> rows, bool makeProducts,
                                                              std::shared_ptr<ProductTally> tally) const
{
    return requestRowsOf(m_inputs, &m_clock, std::move(rows), makeProducts, std::move(tally));
}

} // namespace ravlo
