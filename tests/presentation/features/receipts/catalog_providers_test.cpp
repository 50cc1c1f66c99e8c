#include "presentation/features/receipts/catalog_providers.h"

#include "../../../domain/receipts/receipt_fixtures.h"
#include "core/utils/arabic_text.h"
#include "data/local/database/database_fixture.h"
#include "data/local/in_memory_secure_store.h"
#include "data/remote/eta_receipt_api_client.h"
#include "data/repositories/catalog_repository_impl.h"
#include "data/repositories/pos_repository_impl.h"
#include "data/repositories/receipt_repository_impl.h"
#include "presentation/features/receipts/receipt_providers.h"

#include "support/run_task.h"

#include <gtest/gtest.h>

#include <QSet>

#include <stdexcept>

using namespace Qt::Literals::StringLiterals;
using namespace ravlo;
using namespace ravlo::test;

namespace {

// A stored sale of these lines, as this installation issued it.
LocalReceipt sale(const QList<ReceiptLineDraft> &lines)
{
    // The lines replace those of the fixture before issuing, so the uuid and the JSON both belong
    // to them. The recent items are expected from that JSON, which is why one test can spoil a
    // receipt just by cutting the text short.
    ReceiptDraft draft = saleReceipt();
    draft.lines = lines;
    const IssuedReceiptDocument document = issueReceipt(draft);
    LocalReceipt r;
    r.uuid = document.uuid;
    r.typeCode = u"s"_s;
    r.json = document.json;
    r.source = ReceiptSource::issued;
    return r;
}

ReceiptLineDraft item(const QString &code, const QString &description, const char *price)
{
    ReceiptLineDraft l = receiptLine("1", "3", price);
    l.itemCode = code;
    l.description = description;
    l.unitType = u"KGM"_s;
    l.taxes = {TaxDraft{u"T1"_s, u"V009"_s, dec("14"), std::nullopt}};
    // Gives each sold line a discount, so a test can see that recent items drop it.
    l.itemDiscounts = {ReceiptDiscountDraft{u"promo"_s, std::nullopt, dec("1")}};
    return l;
}

QStringList keysOf(const QList<ReceiptLineDraft> &lines)
{
    // Code, description and price in one text make order and content comparable at once. A line
    // without a price is written with a default Decimal.
    QStringList keys;
    for (const ReceiptLineDraft &l : lines)
        keys.append(l.itemCode + u'|' + l.description + u'|' + l.unitPrice.value_or(Decimal()).toString());
    return keys;
}

// The active flag is unset by default, which is not the same as false: a code with no flag can
// still be offered.
EgsCodeRequest code(const QString &itemCode, CodeRequestStatus status = CodeRequestStatus::approved,
                    std::optional<bool> active = std::nullopt)
{
    EgsCodeRequest r;
    r.itemCode = itemCode;
    r.codeName = u"Name of "_s + itemCode;
    r.status = status;
    r.active = active;
    return r;
}

QString counted()
{
    // The counter lives as long as the process, so ids are unique across tests but their numbers
    // depend on what ran before. Use numbered() where the exact ids matter.
    static int next = 0;
    return u"id-"_s + QString::number(++next);
}

TEST(RecentItems, KeepsTwentyFourDistinctItemsNewestFirst)
{
    QList<LocalReceipt> receipts;
    // Three receipts of ten lines give thirty different codes, numbered 0 to 29.
    for (int r = 0; r < 3; ++r) {
        QList<ReceiptLineDraft> lines;
        for (int i = 0; i < 10; ++i)
            lines.append(item(u"EG-100200300-"_s + QString::number(r * 10 + i), u"Item"_s, "2"));
        receipts.append(sale(lines));
    }
    // Receipts are read in list order, newest first, and lines in their own order. The limit of 24
    // is reached with ten, ten and four lines, so the last code kept ends in 23 and the rest of
    // the third receipt is dropped.
    const QList<ReceiptLineDraft> recent = recentItemsOf(receipts);
    ASSERT_EQ(recent.size(), 24);
    EXPECT_EQ(recent.first().itemCode, u"EG-100200300-0"_s);
    EXPECT_EQ(recent.last().itemCode, u"EG-100200300-23"_s);
    // One unit without discounts.
    EXPECT_EQ(recent.first().quantity, dec("1"));
    EXPECT_TRUE(recent.first().itemDiscounts.isEmpty());
}

TEST(RecentItems, ReturnsImportsAndUnreadableTextsNeverCount)
{
    // Each of the first three receipts is ruled out for one reason only: type, source or text. The
    // JSON of this one is still that of a sale, so it is the type code field that excludes it.
    LocalReceipt returned = sale({item(u"EG-1"_s, u"Returned"_s, "1")});
    returned.typeCode = u"r"_s;
    LocalReceipt imported = sale({item(u"EG-2"_s, u"Imported"_s, "1")});
    imported.source = ReceiptSource::imported;
    LocalReceipt broken = sale({item(u"EG-3"_s, u"Broken"_s, "1")});
    broken.json = u"[1,"_s;
    LocalReceipt unknownType = sale({item(u"EG-4"_s, u"Kept"_s, "1")});
    // A type code that is not known does not exclude a receipt, unlike the code for a return.
    unknownType.typeCode = u"zz"_s;

    EXPECT_EQ(keysOf(recentItemsOf({returned, imported, broken, unknownType})), QStringList{u"EG-4|Kept|1"_s});
}

TEST(RecentItems, TheSamePriceWrittenTwoWaysIsOneItem)
{
    // 1.50 and 1.5 are the same amount, and the blanks around Tea do not count, so the first two
    // lines are one item. A different price makes a separate item, even with the same code and
    // name.
    const QList<ReceiptLineDraft> recent = recentItemsOf(
        {sale({item(u"EG-1"_s, u"Tea"_s, "1.50"), item(u"EG-1"_s, u" Tea "_s, "1.5"), item(u"EG-1"_s, u"Tea"_s, "2")})});
    EXPECT_EQ(keysOf(recent), (QStringList{u"EG-1|Tea|1.5"_s, u"EG-1|Tea|2"_s}));
}

TEST(StarterProducts, ComeFromSalesThenFromCodesNotSoldYet)
{
    // Of the six lines three become products. The second repeats the first apart from case and
    // blanks, the fifth has no code and the sixth only a blank description.
    const QList<ReceiptLineDraft> recent{item(u"EG-1"_s, u"Tea"_s, "3"), item(u"eg-1 "_s, u"tea"_s, "2"),
                                         item(u"EG-2"_s, u"شاي بالنعناع"_s, "4"),
                                         item(u"EG-3"_s, u"Tea كبير"_s, "5"), item(u""_s, u"No code"_s, "1"),
                                         item(u"EG-5"_s, u"  "_s, "1")};
    const QList<EgsCodeRequest> newCodes{code(u"EG-1"_s), code(u"EG-9"_s)};

    // Sales come first and codes after them. EG-1 has already been sold and is skipped, so only
    // EG-9 is added: three plus one makes four.
    const QList<Product> starter = starterProducts(QList<Product>(), recent, AppSettings(), newCodes, &counted);

    ASSERT_EQ(starter.size(), 4);
    EXPECT_EQ(starter[0].nameEn, u"Tea"_s);
    EXPECT_EQ(starter[0].unitPrice, dec("3")); // the newest price
    // A name with Arabic letters goes into the Arabic field and leaves the English one empty. One
    // Arabic word is enough, so the mixed "Tea كبير" is treated as Arabic too.
    EXPECT_EQ(starter[1].nameAr, u"شاي بالنعناع"_s);
    EXPECT_EQ(starter[1].nameEn, QString());
    EXPECT_EQ(starter[2].nameAr, u"Tea كبير"_s);
    EXPECT_EQ(starter[3].itemCode, u"EG-9"_s);
    EXPECT_TRUE(starter[3].onTill);
    // Without a product list nothing is offered, whereas an empty list means that everything is
    // new. Mixing the two up would offer products that may exist already.
    EXPECT_EQ(starterProducts(std::nullopt, recent, AppSettings(), newCodes), QList<Product>());
}

TEST(StarterProducts, AnExistingProductTakesItsKeyIgnoringCaseAndDiacritics)
{
    Product existing;
    existing.itemCode = u" eg-7 "_s;
    existing.nameAr = u"شَاي"_s;
    // Code and name form the key together: the first line matches the existing product despite the
    // diacritic and the letter case, while Coffee under the same code is still new.
    const QList<ReceiptLineDraft> recent{item(u"EG-7"_s, u"شاي"_s, "1"), item(u"EG-7"_s, u"Coffee"_s, "1")};
    const QList<Product> made = productsForSales(recent, {existing}, &counted);
    ASSERT_EQ(made.size(), 1);
    EXPECT_EQ(made[0].nameEn, u"Coffee"_s);
}

TEST(StarterProducts, CodesTakeTheirNewestSaleElseTheDefaults)
{
    EgsCodeRequest sold = code(u"EG-100200300-A1"_s);
    EgsCodeRequest described = code(u"12345678"_s);
    // Without a code name the description is used, and without either the code itself becomes the
    // English name, as for the last request below.
    described.codeName.reset();
    described.description = u"Described"_s;
    EgsCodeRequest bare = code(u"EG-100200300-B"_s);
    bare.codeName.reset();
    bare.codeNameAr = u"عربي"_s;
    // Two sales of the same code, newest first. The price must come from the first, 7, and not
    // from the older 6.
    const QList<ReceiptLineDraft> recent{item(u" eg-100200300-a1"_s, u"Sold"_s, "7"),
                                         item(u"EG-100200300-A1"_s, u"Older"_s, "6")};
    AppSettings settings;
    settings.defaultUnitType = u"EA"_s;

    // A sale supplies price and unit, but the name stays that of the request, so "Sold" does not
    // appear. A code that was never sold takes unit and taxes from the default line and gets no
    // price.
    const QList<Product> made =
        productsForCodes({sold, described, bare}, recent, defaultReceiptLine(settings), &counted);

    ASSERT_EQ(made.size(), 3);
    EXPECT_EQ(made[0].unitPrice, dec("7"));
    EXPECT_EQ(made[0].unitType, u"KGM"_s);
    EXPECT_EQ(made[0].internalCode, u"A1"_s);
    EXPECT_EQ(made[0].nameEn, u"Name of EG-100200300-A1"_s);
    EXPECT_EQ(made[1].nameEn, u"Described"_s);
    // The code is eight digits without the EG prefix, so the product's type is gs1.
    EXPECT_EQ(made[1].itemType, ItemType::gs1);
    EXPECT_EQ(made[1].unitPrice, std::nullopt);
    EXPECT_EQ(made[1].unitType, u"EA"_s);
    EXPECT_EQ(made[1].taxes, defaultReceiptLine(settings).taxes);
    EXPECT_EQ(made[2].nameEn, u"EG-100200300-B"_s);
    EXPECT_EQ(made[2].nameAr, u"عربي"_s);
}

// The products for sales as first written: every product's names keyed against every sale.
QList<Product> productsForSalesReference(const QList<ReceiptLineDraft> &lines, const QList<Product> &products,
                                         const IdGenerator &newId)
{
    // Trims both parts, upper-cases the code and normalizes the name, so " eg-1" and "EG-1" give
    // the same start. The bar is not escaped: code EG with name 1|A and code EG|1 with name A can
    // end up as the same text, which the catalogues with separators below make use of.
    const auto key = [](const QString &code, const QString &name) -> QString {
        return code.trimmed().toUpper() + u'|' + normalizeArabic(name.trimmed());
    };
    QSet<QString> taken;
    for (const Product &p : products) {
        // Both names of a product block a sale, whichever language it was written in. An empty
        // name does no harm here, because lines without a description are skipped before they
        // could match it.
        taken.insert(key(p.itemCode, p.nameEn));
        taken.insert(key(p.itemCode, p.nameAr));
    }
    QList<Product> made;
    for (const ReceiptLineDraft &line : lines) {
        const QString description = line.description.trimmed();
        const QString code = line.itemCode.trimmed();
        if (description.isEmpty() || code.isEmpty() || taken.contains(key(code, description)))
            continue;
        // Recording the key at once makes the first of several equal lines win, which is the
        // newest sale when the lines are in that order.
        taken.insert(key(code, description));
        Product p;
        // An id is drawn only after the skips, so numbered() gives n-1, n-2 and so on without
        // gaps. The tested function has to draw its ids the same way for the lists to be equal.
        p.id = newId();
        p.itemCode = code;
        p.onTill = true;
        p.itemType = line.itemType;
        p.unitType = line.unitType;
        p.unitPrice = line.unitPrice;
        p.taxes = line.taxes;
        p.internalCode = line.internalCode.trimmed();
        // One character in the range U+0600 to U+06FF makes the whole description Arabic.
        const bool arabic = std::any_of(description.cbegin(), description.cend(),
                                        [](QChar c) { return c.unicode() >= 0x0600 && c.unicode() <= 0x06FF; });
        (arabic ? p.nameAr : p.nameEn) = description;
        made.append(std::move(p));
    }
    return made;
}

IdGenerator numbered()
{
    // Each call starts a new count at 1, so two runs over the same input get the same ids. Copies
    // of one generator share the count through the pointer and do not repeat numbers.
    return [next = std::make_shared<int>(0)]() -> QString { return u"n-"_s + QString::number(++*next); };
}

// A large catalogue against the recent items, as the till sees them: the products made are those
// of the straightforward reading, in its order, whatever the catalogue holds.
TEST(StarterProducts, SameAsKeyingEveryProductOnAVariedCatalogue)
{
    const QString longArabic = u"عصير برتقال طبيعي طازج معبأ في زجاجات بلاستيكية سعة لتر واحد"_s;
    QList<ReceiptLineDraft> recent;
    const QStringList names{u"Tea"_s, u"tea "_s, u"شاي"_s, u"شَاي"_s, longArabic, u"Coffee (large)"_s, u"قهوة"_s};
    for (int i = 0; i < 24; ++i) {
        // Codes in other letter cases and with blanks, the same code under several names, ties.
        const QString code = (i % 3 == 0 ? u" eg-100200300-"_s : u"EG-100200300-"_s) + QString::number(i % 9);
        recent << item(code, names[i % names.size()], i % 2 ? "12.50" : "1250000.75");
    }
    recent << item(u""_s, u"No code"_s, "1") << item(u"EG-100200300-3"_s, u"  "_s, "1")
           << item(u"EG|1"_s, u"A"_s, "1");

    // The step spreads the code numbers. With step 1 the catalogue holds all the codes 0 to 8 that
    // the sales use; with step 13 it goes 0, 13, 26 and shares only code 0 with them. Names repeat
    // at regular intervals, and the long Arabic one is cut to varying lengths, so many products
    // are close to a sale without matching it.
    const auto catalogue = [&](int size, int step) {
        QList<Product> products;
        for (int i = 0; i < size; ++i) {
            Product p;
            p.id = u"p"_s + QString::number(i);
            p.itemCode = u"EG-100200300-"_s + QString::number(i * step);
            p.nameEn = i % 4 == 0 ? u"TEA"_s : u"Product "_s + QString::number(i);
            p.nameAr = i % 5 == 0 ? u"شاي"_s : longArabic.left(20 + i % 40);
            p.categoryId = i % 7 ? std::optional(u"c"_s + QString::number(i % 7)) : std::nullopt;
            products << p;
        }
        return products;
    };
    QList<Product> tricky = catalogue(30, 1);
    tricky[3].itemCode = u" eg-100200300-3 "_s; // a stored code in another case, with blanks
    // The key's separator in a code or a name.
    QList<Product> separatorInName = tricky;
    // Together with the sale of EG|1 named A, this gives two different splits of the same joined
    // key. A lookup by code alone would miss it and differ from the reference.
    separatorInName[4].itemCode = u"EG"_s;
    separatorInName[4].nameEn = u"1|A"_s;
    QList<Product> separatorInCode = tricky;
    // Here the bar is in the code itself and the name differs from the sale only in case.
    separatorInCode[5].itemCode = u"EG|1"_s;
    separatorInCode[5].nameEn = u"a"_s;
    QList<Product> deleted = catalogue(5'000, 1);
    // Removes codes 0 to 5, so the sales of those codes find no product in an otherwise large
    // catalogue.
    deleted.remove(0, 6); // the products of the first codes deleted

    const QList<QList<Product>> catalogues{{},          tricky, separatorInName, separatorInCode, catalogue(5'000, 1),
                                           catalogue(5'000, 13), deleted};
    const QList<EgsCodeRequest> newCodes{code(u"EG-100200300-1"_s), code(u"EG-100200300-77"_s)};
    for (qsizetype c = 0; c < catalogues.size(); ++c) {
        // Every call gets its own numbered(), so the ids start again at n-1 and can be compared
        // along with the other fields.
        const QList<Product> expected = productsForSalesReference(recent, catalogues[c], numbered());
        EXPECT_TRUE(productsForSales(recent, catalogues[c], numbered()) == expected) << "catalogue " << c;
        const QList<Product> starter = starterProducts(catalogues[c], recent, AppSettings(), newCodes, numbered());
        // Must hold before first() is called, which needs at least that many elements. Starter
        // products may go on with ones made from codes, so only the beginning has to equal the
        // reference.
        ASSERT_GE(starter.size(), expected.size()) << c;
        EXPECT_TRUE(starter.first(expected.size()) == expected) << "catalogue " << c;
    }
}

TEST(NewItemCodes, OffersOnlyApprovedActiveCodesNoProductUses)
{
    Product existing;
    existing.itemCode = u" eg-1"_s;
    // EG-1 is used by the product despite case and blank, EG-3 is explicitly inactive and EG-5 is
    // not approved yet. EG-2 has no active flag and is still offered, like EG-4 which is marked
    // active.
    const QList<EgsCodeRequest> codes{code(u"EG-1"_s),
                                      code(u"EG-2"_s),
                                      code(u"EG-3"_s, CodeRequestStatus::approved, false),
                                      code(u"EG-4"_s, CodeRequestStatus::approved, true),
                                      code(u"EG-5"_s, CodeRequestStatus::submitted)};
    QStringList offered;
    for (const EgsCodeRequest &r : newItemCodes(QList<Product>{existing}, codes))
        offered.append(r.itemCode);
    EXPECT_EQ(offered, (QStringList{u"EG-2"_s, u"EG-4"_s}));
    // With no product list it cannot be known which codes are used, so none are offered.
    EXPECT_TRUE(newItemCodes(std::nullopt, codes).isEmpty());
}

// The taxpayer's code requests as the authority lists them.
class ListedCodes final : public CodeRepository
{
public:
    QCoro::Task<QList<EgsCodeRequest>> myCodes(MyCodesOptions options) override
    {
        // Notes the flag of every call, so a test can check both how often the codes were asked
        // for and whether a refresh was requested.
        refreshed.append(options.refresh);
        co_return QList<EgsCodeRequest>(codes);
    }
    // The calls the tests do not expect throw, so code that starts using them fails clearly
    // instead of going on with invented data.
    QCoro::Task<CodeRequestFailures> requestCodes(QList<NewEgsCodeRequest>) override { throw std::logic_error("unused"); }
    QCoro::Task<> requestCode(NewEgsCodeRequest) override { throw std::logic_error("unused"); }
    QCoro::Task<QList<PublishedCode>> searchPublished(QString, QString) override { throw std::logic_error("unused"); }

    QList<EgsCodeRequest> codes;
    QList<bool> refreshed;
};

class CatalogStoreTest : public DatabaseTest
{
protected:
    std::shared_ptr<CatalogRepositoryImpl> catalog()
    {
        // A new repository each time over the same database: what one call stores, the next can
        // read only from the database itself.
        return std::make_shared<CatalogRepositoryImpl>(db(), EtaEnvironment::preprod());
    }
    std::shared_ptr<ReceiptRepository> receipts()
    {
        // Shares the fixture's database without owning it: with an empty owner, releasing the
        // pointer deletes nothing. The repositories built on it must therefore not be used after
        // the fixture is gone.
        const std::shared_ptr<AppDatabase> shared(std::shared_ptr<void>(), &db());
        const EtaEnvironment &env = EtaEnvironment::preprod();
        auto pos = PosRepositoryImpl::create(shared, CredentialStore(std::make_shared<InMemorySecureStore>()), env);
        // The factory returns a null client, so these receipts work only on stored data. A test
        // that needs the authority's receipt service has to supply a real client here.
        return ReceiptRepositoryImpl::create(shared, env, pos, [](QString) -> QCoro::Task<std::shared_ptr<EtaReceiptApiClient>> {
            co_return std::shared_ptr<EtaReceiptApiClient>();
        });
    }
};

TEST_F(CatalogStoreTest, StoredStarterProductsLeaveNoneToOffer)
{
    const QList<ReceiptLineDraft> recent{item(u"EG-1"_s, u"Tea"_s, "3")};
    const QList<EgsCodeRequest> codes{code(u"EG-2"_s)};
    // Reads the products again on each call, so the second call sees what the first one led to
    // being stored.
    const auto offer = [&] {
        const std::optional<QList<Product>> products = runTask(catalog()->products());
        return starterProducts(products, recent, AppSettings(), newItemCodes(products, codes));
    };
    // Two are stored: Tea from the sale and EG-2 from the codes. Afterwards the sale's key and the
    // code are both taken, so the same input offers nothing more.
    EXPECT_EQ(runTask(addStarterProducts(catalog(), offer())), 2);
    EXPECT_TRUE(offer().isEmpty());
}

TEST_F(CatalogStoreTest, NewItemCodesAreFetchedAgainAndStoredOnce)
{
    auto codes = std::make_shared<ListedCodes>();
    // Only EG-2 is approved. The rejected EG-3 must be left out of both the count returned and the
    // products stored.
    codes->codes = {code(u"EG-2"_s), code(u"EG-3"_s, CodeRequestStatus::rejected)};
    int invalidated = 0;
    // No receipts are stored: the recent items are empty.
    EXPECT_EQ(runTask(addNewItemCodes(codes, catalog(), receipts(), AppSettings(), [&] { ++invalidated; })), 1);
    // One entry, and it is true: the codes are fetched once and with a refresh, so a request
    // approved since the last listing is seen. The callback also runs just once for the whole
    // addition.
    EXPECT_EQ(codes->refreshed, QList<bool>{true});
    EXPECT_EQ(invalidated, 1);
    EXPECT_EQ(runTask(catalog()->products()).size(), 1);
}

} // namespace
