#pragma once

#include "core/utils/clock.h"
#include "domain/entities/code_tables.h"
#include "domain/entities/settings.h"
#include "domain/repositories/catalog_repository.h"
#include "domain/repositories/code_repository.h"
#include "domain/repositories/pos_repository.h"
#include "domain/transfer/code_sheet.h"
#include "domain/transfer/product_csv.h"

#include <QCoro/QCoroTask>

#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace ravlo {

// Product saves of the code requests of one item-code import, summed over every request.
struct ProductTally
{
    int added = 0;
    int updated = 0;
    int categories = 0;
    friend bool operator==(const ProductTally &, const ProductTally &) = default;
};

// What sending the rows of a code sheet gave.
struct CodeRowsOutcome
{
    QStringList requested; // keys of the rows that went through, in row order
    QList<std::pair<QString, std::shared_ptr<const Failure>>> failures; // refused rows by key, in row order
    // What stopped the sending; the rows requested before it are in `requested`.
    std::exception_ptr stopped;
};

// Everything a product import reads before its page opens; `read` is the page's read function.
struct ProductImportStart
{
    explicit ProductImportStart(CodeTables tables) : codeTables(std::move(tables)) {}

    std::optional<QStringList> approvedCodes; // upper-cased; none: the code checks are off
    QStringList requestedCodes;
    QList<ProductCategory> categories;
    QList<Product> products;
    std::optional<QString> ownRin;
    bool cloudSync = false; // the note says where the products are saved
    CodeTables codeTables;
    ReceiptLineDraft templateLine;
    DraftFactory::IdGenerator newId = &DraftFactory::newId;

    // The reader made at the first read serves every other: the fields above are not changed after it.
    ProductCsvImport read(const CsvTable &table, const ProductCodeChoices &choices) const;

private:
    // A copy makes its own reader.
    struct ReaderOnce
    {
        ReaderOnce() = default;
        ReaderOnce(const ReaderOnce &) {}
        ReaderOnce &operator=(const ReaderOnce &);
        std::mutex mutex;
        std::shared_ptr<const ProductCsvReader> reader;
    };
    mutable ReaderOnce m_reader;
};

struct ProductImportOutcome
{
    ProductCsvSaved saved;
    QList<Product> toRequest; // ready products whose own code was never requested
};

struct ProductExportFile
{
    QString baseName; // "products-" and the time stamp, without ".csv"
    QString text;
};

// The products offered in the code sheet by a code request, or why none are.
struct ProductCodeRequestStart
{
    enum class Outcome { noRin, allRequested, sheet };
    Outcome outcome = Outcome::noRin;
    QList<CodeSheetRow> rows; // keyed by product id
    CodeSheet rules;
    QList<Product> products; // the products behind the rows
};

// The product import and export and the request of the catalogue's own item codes, step by step
// between their pages.
class ProductTransfer
{
public:
    struct Inputs
    {
        std::shared_ptr<CatalogRepository> catalog = {};
        std::shared_ptr<CodeRepository> codes = {};
        bool erpConnected = false; // complete credentials for the authority
        std::optional<AppSettings> settings = {}; // none while not loaded
        CodeTables codeTables;
        std::optional<QString> ownRin = {}; // the connection's RIN, else the issuer profile's
        std::optional<IssuerProfile> profile = {};
        std::shared_ptr<PosRepository> pos = {};
        bool cloudSync = false;
        // The blank till line of the settings, the template of imported products.
        ReceiptLineDraft templateLine = {};
        // Told after the code requests were read or sent, so that held lists are read again.
        std::function<void()> codesChanged = {};
        DraftFactory::IdGenerator newId = &DraftFactory::newId;
    };

    explicit ProductTransfer(Inputs inputs, const Clock &clock = Clock::system());

    // The own RIN from the inputs, the issuer profile, then this device's POS; none without any.
    QCoro::Task<std::optional<QString>> ownRin() const;
    // The default GPC brick, empty while the settings are not loaded.
    QString defaultParent() const;
    // In order, the products carrying an own EGS code never requested, each code once.
    static QList<Product> unrequested(const QList<Product> &products, const QString &rin,
                                      const QSet<QString> &requestedCodes);

    QCoro::Task<ProductImportStart> startImport() const;
    QCoro::Task<ProductImportOutcome> save(ProductImportStart start, ProductCsvImport import) const;
    QCoro::Task<std::optional<ProductExportFile>> exportAll(CsvHeaders headers) const;

    // `only` replaces the whole catalogue as the products to consider.
    QCoro::Task<ProductCodeRequestStart> startCodeRequest(std::optional<QList<Product>> only = std::nullopt) const;
    // After the sheet: blank names of the requested products are taken from their rows, in one save.
    // The number of requested rows.
    QCoro::Task<int> finishCodeRequest(QList<Product> products, QList<CodeSheetRow> requested) const;

    // Sends the rows; with `makeProducts`, the requested rows with a price or a category become till
    // products and their counts go to `tally`. Refusals are in the outcome; any other failure of
    // the sending stops it and is in `stopped`; failures of the product save pass on.
    QCoro::Task<CodeRowsOutcome> requestCodeRows(QList<CodeSheetRow> rows, bool makeProducts,
                                                 std::shared_ptr<ProductTally> tally = nullptr) const;

    const Inputs &inputs() const { return m_inputs; }
    const Clock &clock() const { return m_clock; }

private:
    Inputs m_inputs;
    const Clock &m_clock;
};

} // namespace ravlo
