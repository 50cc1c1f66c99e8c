/*
 * Turns past receipts and approved code requests into catalogue products. recentItemsOf() reduces
 * receipts to one-unit lines, productsForSales() and productsForCodes() make products from such
 * lines and from requests, and starterProducts() joins the two without making a sold code again.
 * These functions work on the values they are handed; the two coroutines at the end are what
 * reaches the repositories, with addNewItemCodes() storing through addStarterProducts(). Receipts
 * and lines have to arrive newest first, because the first match stands for the latest sale.
 */
#include "presentation/features/receipts/catalog_providers.h"

#include "core/json/raw_json_parser.h"
#include "core/utils/arabic_text.h"
#include "domain/receipts/issue_receipt.h"
#include "domain/receipts/receipt_reader.h"
#include "presentation/features/receipts/receipt_providers.h"

#include <QSet>

using namespace Qt::Literals::StringLiterals;

namespace ravlo {

namespace {

constexpr qsizetype kReceiptsRead = 100;
constexpr qsizetype kRecentItems = 24;

// The form in which codes are compared, not stored: " eg-1 " and "EG-1" both give "EG-1".
QString codeKey(const QString &code)
{
    return code.trimmed().toUpper();
}

// Identifies a sold item by code and name together, so one code sold under two descriptions gives
// two keys. The bar between the parts may also occur inside a code, which productsForSales() has
// to allow for.
QString saleKey(const QString &code, const QString &name)
{
    return codeKey(code) + u'|' + normalizeArabic(name.trimmed());
}

Product newProduct(const IdGenerator &newId, const QString &itemCode)
{
    Product p;
    p.id = newId();
    p.itemCode = itemCode;
    p.onTill = true;
    return p;
}

// Approved, not marked inactive, and of a code not among `taken`.
QList<EgsCodeRequest> offered(const QList<EgsCodeRequest> &codes, const QSet<QString> &taken)
{
    QList<EgsCodeRequest> kept;
    for (const EgsCodeRequest &r : codes) {
        if (r.status == CodeRequestStatus::approved && r.active != false && !taken.contains(codeKey(r.itemCode)))
            kept.append(r);
    }
    return kept;
}

QSet<QString> codesOf(const QList<Product> &products)
{
    // Holds codes in codeKey() form, the form offered() looks them up in; a set of raw codes would
    // miss matches that differ in case or outer spaces.
    QSet<QString> codes;
    for (const Product &p : products)
        codes.insert(codeKey(p.itemCode));
    return codes;
}

} // namespace

QList<ReceiptLineDraft> recentItemsOf(const QList<LocalReceipt> &receipts)
{
    QList<ReceiptLineDraft> items;
    QSet<QString> seen;
    // The minimum keeps first() within a list shorter than the limit. The limit counts receipts
    // looked at, not used: if 90 of the newest 100 are returns, only the other 10 can give items.
    for (const LocalReceipt &receipt : receipts.first(std::min(receipts.size(), kReceiptsRead))) {
        // A type code that does not parse is not taken for a return, so such a receipt still
        // counts if it was issued here.
        const std::optional<ReceiptType> type = tryParseReceiptType(receipt.typeCode);
        if ((type && isReturn(*type)) || receipt.source != ReceiptSource::issued)
            continue;
        ParsedReceipt parsed;
        try {
            parsed = ReceiptReader::parse(receipt.json);
        } catch (const RawJsonFormatError &) {
            continue;
        }
        for (ReceiptLineDraft &line : parsed.draft.lines) {
            // The price is part of the key, so an item sold at 10 and later at 12 is listed twice.
            // A line without a price gets an empty last part.
            const QString key = line.itemCode + u'|' + line.description.trimmed() + u'|'
                                + (line.unitPrice ? line.unitPrice->toString() : QString());
            if (seen.contains(key))
                continue;
            seen.insert(key);
            // Discounts and the value difference go before the line is scaled to one unit, so none
            // of them is carried into the suggested item.
            line.commercialDiscounts.clear();
            line.itemDiscounts.clear();
            line.additionalCommercialDiscount.reset();
            line.additionalItemDiscount.reset();
            line.valueDifference.reset();
            items.append(IssueReceiptUseCase::proRated(line, Decimal(1)));
            if (items.size() == kRecentItems)
                return items;
        }
    }
    return items;
}

QList<Product> productsForSales(const QList<ReceiptLineDraft> &lines, const QList<Product> &products,
                                const IdGenerator &newId)
{
    // Only the products of a sold code can take a sale's key: the names of the others are never
    // normalised (a large catalogue against a handful of recent items).
    QSet<QString> soldCodes;
    bool separatorSold = false; // then a product's name can hold the rest of a sold code
    for (const ReceiptLineDraft &line : lines) {
        soldCodes.insert(codeKey(line.itemCode));
        separatorSold = separatorSold || line.itemCode.contains(u'|');
    }
    QSet<QString> taken;
    for (const Product &p : products) {
        const QString code = codeKey(p.itemCode);
        // With a bar in a code, different pairs can share a key: code "A|B" with name "C" and code
        // "A" with name "B|C" both start from A, B and C joined by bars. Skipping by code alone
        // would then miss a product that takes the key, so such products are kept in the
        // comparison.
        if (!separatorSold && !soldCodes.contains(code) && !code.contains(u'|'))
            continue;
        // Both names are entered, since a sale's description may match either one.
        taken.insert(saleKey(p.itemCode, p.nameEn));
        taken.insert(saleKey(p.itemCode, p.nameAr));
    }
    QList<Product> made;
    for (const ReceiptLineDraft &line : lines) {
        const QString description = line.description.trimmed();
        const QString code = line.itemCode.trimmed();
        if (description.isEmpty() || code.isEmpty())
            continue;
        const QString key = saleKey(code, description);
        if (taken.contains(key))
            continue;
        // Lines made into products are entered too, so a later line with the same key adds nothing
        // and the newest sale sets the price, unit and taxes.
        taken.insert(key);
        Product p = newProduct(newId, code);
        p.itemType = line.itemType;
        p.unitType = line.unitType;
        p.unitPrice = line.unitPrice;
        p.taxes = line.taxes;
        // The description fills one name only: the Arabic one if it holds an Arabic letter, else
        // the English one. The other stays as newProduct() left it.
        p.internalCode = line.internalCode.trimmed();
        (hasArabicLetter(description) ? p.nameAr : p.nameEn) = description;
        made.append(std::move(p));
    }
    return made;
}

QList<Product> productsForCodes(const QList<EgsCodeRequest> &requests, const QList<ReceiptLineDraft> &lines,
                                const ReceiptLineDraft &defaultLine, const IdGenerator &newId)
{
    QList<Product> made;
    for (const EgsCodeRequest &request : requests) {
        Product p = newProduct(newId, request.itemCode);
        p.itemType = itemTypeOf(request.itemCode).value_or(ItemType::egs);
        p.internalCode = internalCodeOf(request.itemCode);
        // The English name falls back from the code name to the description and then to the code
        // itself.
        p.nameEn = request.codeName.value_or(request.description.value_or(request.itemCode));
        p.nameAr = request.codeNameAr.value_or(QString());
        const QString wanted = request.itemCode.toUpper();
        // The search stops at the first match, which is the newest sale because of the order of
        // the lines.
        const auto lastSale = std::find_if(lines.cbegin(), lines.cend(),
                                           [&](const ReceiptLineDraft &l) { return codeKey(l.itemCode) == wanted; });
        const ReceiptLineDraft &pattern = lastSale != lines.cend() ? *lastSale : defaultLine;
        p.unitType = pattern.unitType;
        p.taxes = pattern.taxes;
        if (lastSale != lines.cend())
            p.unitPrice = lastSale->unitPrice;
        made.append(std::move(p));
    }
    return made;
}

QList<EgsCodeRequest> newItemCodes(const std::optional<QList<Product>> &products, const QList<EgsCodeRequest> &codes)
{
    // Unknown products differ from an empty catalogue: without a list nothing is offered, while an
    // empty list offers each approved code that is not marked inactive.
    if (!products)
        return {};
    return offered(codes, codesOf(*products));
}

QList<Product> starterProducts(const std::optional<QList<Product>> &products,
                               const QList<ReceiptLineDraft> &recentItems, const AppSettings &settings,
                               const QList<EgsCodeRequest> &newCodes, const IdGenerator &newId)
{
    if (!products)
        return {};
    QList<Product> starter = productsForSales(recentItems, *products, newId);
    // The request list was matched against stored products only, so codes just made from sales
    // have to be taken out here, or they would get a second product.
    QSet<QString> sold;
    for (const Product &p : starter)
        sold.insert(p.itemCode.toUpper());
    QList<EgsCodeRequest> unsold;
    for (const EgsCodeRequest &r : newCodes) {
        if (!sold.contains(r.itemCode.toUpper()))
            unsold.append(r);
    }
    starter.append(productsForCodes(unsold, recentItems, defaultReceiptLine(settings), newId));
    return starter;
}

QCoro::Task<qsizetype> addStarterProducts(std::shared_ptr<CatalogRepository> catalog, QList<Product> starter)
{
    // Counted before the list is moved away. The number is returned only after the save has
    // finished; an exception from it goes to the caller instead.
    const qsizetype count = starter.size();
    auto save = catalog->saveProducts(std::move(starter));
    co_await save;
    co_return count;
}

QCoro::Task<qsizetype> addNewItemCodes(std::shared_ptr<CodeRepository> codes, std::shared_ptr<CatalogRepository> catalog,
                                       std::shared_ptr<ReceiptRepository> receipts, AppSettings settings,
                                       std::function<void()> codesFetched, IdGenerator newId)
{
    auto fetch = codes->myCodes(MyCodesOptions{true});
    const QList<EgsCodeRequest> fetched = co_await fetch;
    // Runs before the catalogue is read, so the callback has been called even if a later step
    // throws. An empty function is allowed and skipped.
    if (codesFetched)
        codesFetched();
    auto readProducts = catalog->products();
    const QList<Product> products = co_await readProducts;
    auto readReceipts = receipts->latest();
    const QList<LocalReceipt> latest = co_await readReceipts;
    // Used codes are dropped first; the recent items then serve only as patterns for unit, taxes
    // and price, and no product is made from a sale alone.
    QList<Product> made = productsForCodes(offered(fetched, codesOf(products)), recentItemsOf(latest),
                                           defaultReceiptLine(settings), newId);
    auto added = addStarterProducts(std::move(catalog), std::move(made));
    co_return co_await added;
}

} // namespace ravlo
