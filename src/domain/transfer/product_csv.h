#pragma once

#include "core/csv/csv_columns.h"
#include "domain/entities/code_tables.h"
#include "domain/receipts/catalog.h"
#include "domain/receipts/receipt_draft.h"
#include "domain/services/draft_factory.h"

#include <QCoro/QCoroTask>

#include <QHash>
#include <QSet>

#include <memory>

namespace ravlo {

class CatalogRepository;

// What happens to products that have no item code in the file nor in the catalogue.
enum class MissingCodes { make, shared, none };

// The user's choices for the codes of a product import.
struct ProductCodeChoices
{
    MissingCodes missing = MissingCodes::make;
    QString shared = {};
    QHash<int, QString> overrides = {}; // by the line of a product's first row; empty: no code
    friend bool operator==(const ProductCodeChoices &, const ProductCodeChoices &) = default;
};

struct ImportedProduct
{
    Product product = {};
    int line = 0;
    bool isNew = false;
    QList<CsvProblem> problems = {};
    bool codeMissing = false;

    bool generatedCode() const;
    bool ready() const;
    friend bool operator==(const ImportedProduct &, const ImportedProduct &) = default;
};

struct ProductCsvImport
{
    QList<ImportedProduct> products;
    QList<ProductCategory> categories; // created and used by a ready product, in creation order
    QList<CsvProblem> problems;

    QList<ImportedProduct> ready() const;
};

struct ProductCsvSaved
{
    int added = 0;
    int categories = 0;
    int generated = 0;
    int updated = 0;
    int withoutCode = 0;
    friend bool operator==(const ProductCsvSaved &, const ProductCsvSaved &) = default;
};

// Finds or creates categories by name during one import; nothing is stored.
class CategoryNames
{
public:
    explicit CategoryNames(QList<ProductCategory> existing, DraftFactory::IdGenerator newId = &DraftFactory::newId);

    std::optional<ProductCategory> find(const QString &name, const QString &nameAr, const QString &sub = {},
                                        const QString &subAr = {});
    // The created categories that ready products use, with the main of every used sub-category.
    QList<ProductCategory> usedBy(const QList<ImportedProduct> &products) const;

    static constexpr std::uint32_t kPalette[] = {0xFF3B82F6, 0xFFF2A516, 0xFF2BD4A4, 0xFFE2557B,
                                                 0xFF8B5CF6, 0xFF14B8A6, 0xFFF97316, 0xFF64748B};

private:
    ProductCategory make(const QString &name, const QString &nameAr, const std::optional<ProductCategory> &parent);
    std::optional<ProductCategory> lookUp(const QString &name, const QString &nameAr, const QString &sub,
                                          const QString &subAr);
    // Asked once per imported product: the tree is made again only after a category is created,
    // and each name is folded once.
    std::shared_ptr<const CategoryTree> currentTree();
    QString folded(const QString &name);

    QList<ProductCategory> m_existing;
    QList<ProductCategory> m_created;
    int m_palette = 0;
    DraftFactory::IdGenerator m_newId;
    std::shared_ptr<const CategoryTree> m_tree;
    QHash<QString, QString> m_folded;
    // The answers of `find` that made no category, by its four names: a file repeats a few
    // categories over all its products. Forgotten when a category is made.
    struct Names
    {
        QString name, nameAr, sub, subAr;
        friend bool operator==(const Names &, const Names &) = default;
        friend size_t qHash(const Names &n, size_t seed = 0) { return qHashMulti(seed, n.name, n.nameAr, n.sub, n.subAr); }
    };
    QHash<Names, std::optional<ProductCategory>> m_found;
};

// One requested item code that becomes a till product.
struct RequestedProductRow
{
    QString category = {};
    QString categoryAr = {};
    QString itemCode = {};
    int line = 0;
    QString nameAr = {};
    QString nameEn = {};
    std::optional<Decimal> price = {};
};

// The inputs of a read besides the table.
struct ProductCsvInputs
{
    std::optional<QStringList> approvedCodes = {}; // upper-cased; none: not known
    QList<ProductCategory> categories = {};
    ProductCodeChoices choices = {};
    const CodeTables &codeTables;
    QList<Product> products = {};
    QStringList requestedCodes = {};
    std::optional<QString> ownRin = {};
    ReceiptLineDraft templateLine = {};
    DraftFactory::IdGenerator newId = &DraftFactory::newId;
};

struct ProductCatalogue;

// Reads product files against one catalogue. Its match indexes and the codes the catalogue takes
// are made once and serve every read: the import page reads again on every code choice. `read`
// may run on several threads at once.
class ProductCsvReader
{
public:
    explicit ProductCsvReader(const ProductCsvInputs &inputs); // its choices are not used
    ProductCsvImport read(const CsvTable &table, const ProductCodeChoices &choices) const;

private:
    std::shared_ptr<const ProductCatalogue> m_catalogue;
};

// The till catalogue as CSV: products with their variants and two-level categories.
struct ProductCsv
{
    static QList<CsvColumn> columns(int taxes = 1);
    static QString csvTemplate(CsvHeaders headers);
    static QString write(const QList<Product> &products, const QList<ProductCategory> &categories, CsvHeaders headers);
    static ProductCsvImport read(const CsvTable &table, const ProductCsvInputs &inputs);
    // Categories first, each on its own; then the ready products in one call. A failure stops it
    // and leaves what was saved before.
    static QCoro::Task<ProductCsvSaved> save(CatalogRepository &repository, ProductCsvImport import);
    static ProductCsvImport fromCodes(const QList<RequestedProductRow> &rows, const QList<ProductCategory> &categories,
                                      const QList<Product> &products, const ReceiptLineDraft &templateLine,
                                      const DraftFactory::IdGenerator &newId = &DraftFactory::newId);
    // Trimmed, Arabic-normalised and lower-cased, white space runs as one space.
    static QString fold(const QString &text);
    // The match key of a code and internal code: the upper-cased code, "|", the lower-cased internal
    // code (the code's own internal part when none is given).
    static QString key(const QString &itemCode, const QString &internalCode);
};

} // namespace ravlo
