/*
 * Writes the till catalogue as CSV, resolves category names to categories and stores the result of
 * an import. Writing makes one row per product or variant under the column keys that the product
 * reader looks up. CategoryNames works over one import: it searches the given and the newly made
 * categories, makes what it does not find, and finally gives the made ones that ready products
 * use. The fold and key functions decide when two names or codes count as equal, so every match
 * rests on them. Saving stores categories before products, because products refer to them by id.
 */
#include "domain/transfer/product_csv.h"

#include "core/json/white_space.h"
#include "core/utils/arabic_text.h"
#include "core/utils/ascii_case.h"
#include "domain/entities/code_patterns.h"
#include "domain/repositories/catalog_repository.h"
#include "domain/transfer/cell_text.h"
#include "domain/transfer/code_sequence.h"
#include "domain/transfer/document_csv.h"
#include "domain/transfer/invoice_csv.h"

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace ravlo {

namespace {

const QList<CsvColumn> &productColumns()
{
    static const QList<CsvColumn> columns = {
        {u"item_code"_s, u"كود الصنف"_s},
        {u"internal_code"_s, u"الكود الداخلي"_s},
        {u"name"_s, u"الاسم"_s},
        {u"name_ar"_s, u"الاسم بالعربية"_s},
        {u"category"_s, u"الفئة"_s},
        {u"category_ar"_s, u"الفئة بالعربية"_s},
        {u"subcategory"_s, u"الفئة الفرعية"_s},
        {u"subcategory_ar"_s, u"الفئة الفرعية بالعربية"_s},
        {u"price"_s, u"السعر قبل الضريبة"_s},
        {u"unit_type"_s, u"وحدة القياس"_s},
        {u"item_type"_s, u"نوع كود الصنف"_s},
        {u"on_till"_s, u"يظهر في البيع"_s},
    };
    return columns;
}

const QList<CsvColumn> &variantColumns()
{
    static const QList<CsvColumn> columns = {
        {u"variant"_s, u"الحجم أو النوع"_s},
        {u"variant_ar"_s, u"الحجم أو النوع بالعربية"_s},
        {u"variant_price"_s, u"سعر الحجم أو النوع"_s},
        {u"variant_default"_s, u"الافتراضي"_s},
    };
    return columns;
}

bool isArabic(const QString &text)
{
    // One character from U+0600 to U+06FF is enough, so a mixed name such as "A4 ورق" counts as
    // Arabic.
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.unicode() >= 0x0600 && c.unicode() <= 0x06FF; });
}

} // namespace

// ---- categories

CategoryNames::CategoryNames(QList<ProductCategory> existing, DraftFactory::IdGenerator newId)
    : m_existing(std::move(existing)), m_palette(int(m_existing.size())), m_newId(std::move(newId))
{
}

// Makes a category that lookUp could not find and records it in m_created. Arabic text in the
// plain name column fills the Arabic name and leaves the English one empty; a value in the Arabic
// column takes precedence over it.
ProductCategory CategoryNames::make(const QString &name, const QString &nameAr, const std::optional<ProductCategory> &parent)
{
    const bool arabic = isArabic(name);
    ProductCategory category;
    category.id = m_newId();
    category.nameEn = arabic ? QString() : trimmedCell(name);
    category.nameAr = !isBlankCell(nameAr) ? trimmedCell(nameAr) : arabic ? trimmedCell(name) : QString();
    if (parent) {
        category.color = parent->color;
        category.parentId = parent->id;
    } else {
        // The count starts at the number of existing categories, so with 10 of them the next main
        // category takes colour 10 % 8 = 2 and the one after it 3. A sub-category takes its
        // parent's colour and leaves the count alone.
        category.color = kPalette[m_palette % 8];
        ++m_palette;
    }
    m_created.append(category);
    // The next currentTree call has to include the new category. A lookUp still running holds its
    // own shared pointer to the old tree, so that tree stays alive.
    m_tree.reset();
    return category;
}

std::shared_ptr<const CategoryTree> CategoryNames::currentTree()
{
    if (!m_tree)
        m_tree = std::make_shared<const CategoryTree>(m_existing + m_created);
    return m_tree;
}

QString CategoryNames::folded(const QString &name)
{
    auto found = m_folded.constFind(name);
    if (found == m_folded.cend())
        found = m_folded.insert(name, ProductCsv::fold(name));
    return *found;
}

std::optional<ProductCategory> CategoryNames::find(const QString &name, const QString &nameAr, const QString &sub,
                                                   const QString &subAr)
{
    Names names{name, nameAr, sub, subAr};
    // The four texts are compared as spelled. A remembered answer may itself be none, so the
    // iterator, not the value, tells whether there is one.
    if (const auto found = m_found.constFind(names); found != m_found.cend())
        return *found;
    const qsizetype made = m_created.size();
    std::optional<ProductCategory> category = lookUp(name, nameAr, sub, subAr);
    // A grown m_created shows that lookUp made something. Older answers may then be out of date: a
    // sub-category name alone that found nothing before can find the one just made.
    if (m_created.size() == made)
        m_found.insert(std::move(names), category);
    else
        m_found.clear();
    return category;
}

std::optional<ProductCategory> CategoryNames::lookUp(const QString &name, const QString &nameAr, const QString &sub,
                                                     const QString &subAr)
{
    // The tree as it was on entry: categories made below do not join it during this call.
    const std::shared_ptr<const CategoryTree> snapshot = currentTree();
    const CategoryTree &tree = *snapshot;
    // Blank cells are left out, because a category without an English name folds to an empty text
    // and would otherwise match them.
    auto names = [this](const QString &a, const QString &b) {
        QSet<QString> set;
        for (const QString &n : {a, b}) {
            if (!isBlankCell(n))
                set.insert(folded(n));
        }
        return set;
    };
    const QSet<QString> mainNames = names(name, nameAr);
    const QSet<QString> subNames = names(sub, subAr);
    auto matches = [this](const ProductCategory &c, const QSet<QString> &set) {
        return set.contains(folded(c.nameEn)) || set.contains(folded(c.nameAr));
    };
    auto firstMain = [&]() -> std::optional<ProductCategory> {
        for (const ProductCategory &c : tree.mains()) {
            if (matches(c, mainNames))
                return c;
        }
        return std::nullopt;
    };
    // With no sub-category named, a main category of that name wins over a sub-category of the
    // same name. A new main is made only when neither exists.
    if (subNames.isEmpty()) {
        if (mainNames.isEmpty())
            return std::nullopt;
        if (auto main = firstMain())
            return main;
        for (const ProductCategory &c : tree.ordered()) {
            if (matches(c, mainNames))
                return c;
        }
        return make(name, nameAr, std::nullopt);
    }
    // A sub-category named without its main is searched under all mains, and the first match is
    // taken. It is not made here, since its parent is unknown.
    if (mainNames.isEmpty()) {
        for (const ProductCategory &c : tree.ordered()) {
            if (tree.mainOf(c.id) && matches(c, subNames))
                return c;
        }
        return std::nullopt;
    }
    const ProductCategory main = firstMain().value_or(ProductCategory{});
    const ProductCategory parent = main.id.isEmpty() ? make(name, nameAr, std::nullopt) : main;
    // Only this parent's subs count, so "Other" under Food and "Other" under Paper are two
    // categories. When the parent is new too, one call makes both, the main first.
    for (const ProductCategory &c : tree.subsOf(parent.id)) {
        if (matches(c, subNames))
            return c;
    }
    return make(sub, subAr, parent);
}

QList<ProductCategory> CategoryNames::usedBy(const QList<ImportedProduct> &products) const
{
    QSet<QString> used;
    for (const ImportedProduct &p : products) {
        if (p.ready() && p.product.categoryId)
            used.insert(*p.product.categoryId);
    }
    // Keeps a new main that no product names directly but whose sub-category is used. One pass is
    // enough, because a parent is a main and has no parent of its own.
    for (const ProductCategory &c : m_created) {
        if (used.contains(c.id) && c.parentId)
            used.insert(*c.parentId);
    }
    QList<ProductCategory> result;
    // Creation order puts a new main before the subs made under it, and save stores the categories
    // in this order.
    for (const ProductCategory &c : m_created) {
        if (used.contains(c.id))
            result.append(c);
    }
    return result;
}

// ---- products

bool ImportedProduct::generatedCode() const
{
    return std::any_of(problems.begin(), problems.end(),
                       [](const CsvProblem &p) { return p.kind == CsvProblemKind::generatedCode; });
}

bool ImportedProduct::ready() const
{
    return allWarnings(problems);
}

QList<ImportedProduct> ProductCsvImport::ready() const
{
    QList<ImportedProduct> result;
    for (const ImportedProduct &p : products) {
        if (p.ready())
            result.append(p);
    }
    return result;
}

QString ProductCsv::fold(const QString &text)
{
    // One pass: trimmed, Arabic-normalised, runs of white space as one blank; then lower-cased,
    // which makes no white space and so may come last. ASCII is lower-cased here; any other text
    // goes to Qt whole, since how Qt treats a lone surrogate depends on where its changes start.
    const QStringView source = trimmedText(text);
    // Each source character gives at most one character of output, so the source's length is room
    // enough.
    QString out(source.size(), Qt::Uninitialized);
    char16_t *const begin = reinterpret_cast<char16_t *>(out.data());
    char16_t *end = begin;
    bool inSpace = false;
    bool ascii = true;
    for (const QChar c : source) {
        const char16_t u = normalizeArabicChar(c.unicode());
        // Dropped without touching inSpace: a blank, such a character and another blank still give
        // one blank.
        if (u == 0)
            continue;
        if (isTrimmedSpace(u)) {
            if (!inSpace)
                *end++ = u' ';
            inSpace = true;
            continue;
        }
        ascii = ascii && u < 0x80;
        *end++ = u;
        inSpace = false;
    }
    out.truncate(end - begin);
    if (!ascii)
        return out.toLower(); // a copy, as before: in place, Qt treats a lone surrogate otherwise
    // Setting bit 0x20 turns A (0x41) into a (0x61). The text "  Gift   WRAP" ends as "gift wrap".
    for (char16_t *c = begin; c != end; ++c) {
        if (*c >= u'A' && *c <= u'Z')
            *c |= 0x20;
    }
    return out;
}

// A blank internal code is filled from the item code, so EG-100000001-2001 alone and the same code
// with internal code 2001 both give EG-100000001-2001|2001. The same code with a different
// internal code is a different key.
QString ProductCsv::key(const QString &itemCode, const QString &internalCode)
{
    const QString internal = isBlankCell(internalCode) ? internalCodeOf(itemCode) : trimmedCell(internalCode);
    return upperCased(trimmedCell(itemCode)) + u'|' + lowerCased(internal);
}

QList<CsvColumn> ProductCsv::columns(int taxes)
{
    return productColumns() + taxColumns(taxes) + variantColumns();
}

QString ProductCsv::write(const QList<Product> &products, const QList<ProductCategory> &categories, CsvHeaders headers)
{
    const CategoryTree tree(categories);
    // Starts at one so that the first tax group has its columns even when no product bears a tax.
    qsizetype taxes = 1;
    for (const Product &p : products)
        taxes = std::max(taxes, p.taxes.size());
    auto englishOr = [](const std::optional<ProductCategory> &c) {
        if (!c)
            return QString();
        return c->nameEn.isEmpty() ? c->nameAr : c->nameEn;
    };
    QList<CsvRowMap> rows;
    for (const Product &p : products) {
        const std::optional<ProductCategory> category = tree[p.categoryId];
        std::optional<ProductCategory> main = category ? tree.mainOf(category->id) : std::nullopt;
        // A product directly under Food gets Food as main and no sub. One under Sandwiches within
        // Food gets Food as main and Sandwiches as sub.
        if (!main)
            main = category;
        const std::optional<ProductCategory> sub = category && main && main->id != category->id ? category : std::nullopt;
        CsvRowMap row = {
            {u"item_code"_s, Csv::guard(p.itemCode)},
            {u"internal_code"_s, Csv::guard(p.internalCode)},
            {u"name"_s, Csv::guard(p.nameEn)},
            {u"name_ar"_s, Csv::guard(p.nameAr)},
            {u"category"_s, Csv::guard(englishOr(main))},
            {u"category_ar"_s, Csv::guard(main ? main->nameAr : QString())},
            {u"subcategory"_s, Csv::guard(englishOr(sub))},
            {u"subcategory_ar"_s, Csv::guard(sub ? sub->nameAr : QString())},
            {u"price"_s, csvAmount(p.unitPrice)},
            {u"unit_type"_s, Csv::guard(p.unitType)},
            {u"item_type"_s, code(p.itemType)},
            {u"on_till"_s, p.onTill ? u"yes"_s : u"no"_s},
        };
        row.insert(taxCells(p.taxes));
        if (p.variants.isEmpty()) {
            rows.append(row);
            continue;
        }
        for (qsizetype i = 0; i < p.variants.size(); ++i) {
            const ProductVariant &v = p.variants[i];
            // Only the first variant's row bears the product's values. Later rows repeat the two
            // codes, by which the reader joins them; where both are empty, the reader adds the row
            // to the product above it.
            CsvRowMap variantRow = i == 0 ? row : CsvRowMap{{u"item_code"_s, row[u"item_code"_s]}, {u"internal_code"_s, row[u"internal_code"_s]}};
            variantRow.insert(u"variant"_s, Csv::guard(v.nameEn));
            variantRow.insert(u"variant_ar"_s, Csv::guard(v.nameAr));
            variantRow.insert(u"variant_price"_s, csvAmount(v.unitPrice));
            variantRow.insert(u"variant_default"_s, p.defaultVariant == v.id ? u"yes"_s : u"no"_s);
            rows.append(variantRow);
        }
    }
    return writeCsv(columns(int(taxes)), rows, headers);
}

QString ProductCsv::csvTemplate(CsvHeaders headers)
{
    const CsvRowMap vat = {{u"tax1_type"_s, u"T1"_s}, {u"tax1_subtype"_s, u"V009"_s}, {u"tax1_rate"_s, u"14"_s}};
    auto withVat = [&](CsvRowMap row) {
        row.insert(vat);
        return row;
    };
    // Three products over five rows. The burger's first row also holds its first variant; the two
    // rows below name only a variant, so the reader counts them to the burger.
    const QList<CsvRowMap> rows = {
        withVat({{u"item_code"_s, u"EG-100000001-2001"_s},
                 {u"internal_code"_s, u"2001"_s},
                 {u"name"_s, u"A4 paper ream 80 g"_s},
                 {u"name_ar"_s, u"رزمة ورق A4 \u200F80 جم"_s},
                 {u"category"_s, u"Paper & notebooks"_s},
                 {u"category_ar"_s, u"ورق وكشاكيل"_s},
                 {u"price"_s, u"185.00"_s},
                 {u"unit_type"_s, u"EA"_s},
                 {u"item_type"_s, u"EGS"_s},
                 {u"on_till"_s, u"yes"_s}}),
        withVat({{u"item_code"_s, u"EG-100000001-3001"_s},
                 {u"internal_code"_s, u"3001"_s},
                 {u"name"_s, u"Burger"_s},
                 {u"name_ar"_s, u"برجر"_s},
                 {u"category"_s, u"Food"_s},
                 {u"category_ar"_s, u"مأكولات"_s},
                 {u"subcategory"_s, u"Sandwiches"_s},
                 {u"subcategory_ar"_s, u"سندوتشات"_s},
                 {u"price"_s, u"100.00"_s},
                 {u"unit_type"_s, u"EA"_s},
                 {u"item_type"_s, u"EGS"_s},
                 {u"on_till"_s, u"yes"_s},
                 {u"variant"_s, u"Small"_s},
                 {u"variant_ar"_s, u"صغير"_s},
                 {u"variant_price"_s, u"80.00"_s},
                 {u"variant_default"_s, u"no"_s}}),
        {{u"variant"_s, u"Mid"_s}, {u"variant_ar"_s, u"وسط"_s}, {u"variant_default"_s, u"yes"_s}},
        {{u"variant"_s, u"Large"_s}, {u"variant_ar"_s, u"كبير"_s}, {u"variant_price"_s, u"130.00"_s},
         {u"variant_default"_s, u"no"_s}},
        withVat({{u"item_code"_s, u"6221234567890"_s},
                 {u"name"_s, u"Gift wrap roll"_s},
                 {u"name_ar"_s, u"لفة ورق هدايا"_s},
                 {u"unit_type"_s, u"EA"_s},
                 {u"item_type"_s, u"GS1"_s},
                 {u"on_till"_s, u"yes"_s}}),
    };
    return writeCsv(columns(1), rows, headers);
}

// The import is taken by value and lives as long as the coroutine; the repository is a reference
// and has to outlive it. Each category is awaited before the next, and all of them before the
// products that carry their ids.
QCoro::Task<ProductCsvSaved> ProductCsv::save(CatalogRepository &repository, ProductCsvImport import)
{
    ProductCsvSaved saved;
    for (const ProductCategory &category : import.categories) {
        auto task = repository.saveCategory(category);
        co_await task;
        ++saved.categories;
    }
    QList<Product> products;
    for (const ImportedProduct &item : import.products) {
        if (!item.ready())
            continue;
        products.append(item.product);
        // The counts overlap: a new product without an item code adds one to added and one to
        // withoutCode.
        ++(item.isNew ? saved.added : saved.updated);
        if (item.generatedCode())
            ++saved.generated;
        if (isBlankCell(item.product.itemCode))
            ++saved.withoutCode;
    }
    auto task = repository.saveProducts(products);
    co_await task;
    co_return saved;
}

ProductCsvImport ProductCsv::fromCodes(const QList<RequestedProductRow> &rows, const QList<ProductCategory> &categories,
                                       const QList<Product> &products, const ReceiptLineDraft &templateLine,
                                       const DraftFactory::IdGenerator &newId)
{
    QHash<QString, Product> byKey;
    for (const Product &p : products)
        byKey.insert(key(p.itemCode, p.internalCode), p);
    CategoryNames names(categories, newId);
    ProductCsvImport result;
    for (const RequestedProductRow &row : rows) {
        const QString code = trimmedCell(row.itemCode).toUpper();
        const std::optional<ProductCategory> category = names.find(row.category, row.categoryAr);
        // The key is made with the code's own internal part, so a catalogue product whose internal
        // code differs from that part does not match.
        const auto found = byKey.constFind(key(code, internalCodeOf(code)));
        ImportedProduct item;
        item.line = row.line;
        item.isNew = found == byKey.cend();
        if (item.isNew) {
            Product &p = item.product;
            p.id = newId();
            p.itemCode = code;
            // The EG- prefix decides first. Of the other codes, those of GS1 form become gs1 and
            // the rest fall back to egs.
            p.itemType = code.startsWith(u"EG-") ? ItemType::egs : code_patterns::isGs1Code(code) ? ItemType::gs1 : ItemType::egs;
            p.internalCode = internalCodeOf(code);
            p.nameEn = trimmedCell(row.nameEn);
            p.nameAr = trimmedCell(row.nameAr);
            p.unitType = templateLine.unitType;
            p.taxes = templateLine.taxes;
            p.unitPrice = row.price;
            if (category)
                p.categoryId = category->id;
            p.onTill = true;
        } else {
            // A known product keeps its names, unit, taxes and codes. The row overwrites the price
            // and the category, each only when it has one.
            item.product = *found;
            if (row.price)
                item.product.unitPrice = row.price;
            if (category)
                item.product.categoryId = category->id;
        }
        result.products.append(item);
    }
    result.categories = names.usedBy(result.products);
    return result;
}

} // namespace ravlo
