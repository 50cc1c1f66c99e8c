#include "domain/transfer/product_csv.h"

#include "domain/services/invoice_test_tables.h"
#include "support/test_values.h"

#include <gtest/gtest.h>

#include <memory>

using namespace Qt::Literals::StringLiterals;
using namespace ravlo;
using ravlo::test::dec;

namespace {

DraftFactory::IdGenerator counting(const QString &prefix)
{
    auto counter = std::make_shared<int>(0);
    return [counter, prefix]() -> QString { return prefix + QString::number(++*counter); };
}

Product product(const QString &id, const QString &code, const QString &internal, const QString &nameEn,
                const QString &nameAr = {})
{
    Product p;
    p.id = id;
    p.itemCode = code;
    p.internalCode = internal;
    p.nameEn = nameEn;
    p.nameAr = nameAr;
    p.unitType = u"EA"_s;
    p.onTill = true;
    return p;
}

ReceiptLineDraft templateLine()
{
    ReceiptLineDraft line;
    line.unitType = u"EA"_s;
    line.taxes = {{u"T1"_s, u"V009"_s, dec("14"), std::nullopt}};
    return line;
}

class ProductCsvTest : public ::testing::Test
{
protected:
    ProductCsvImport read(const QString &text) const
    {
        return ProductCsv::read(Csv::parse(text), ProductCsvInputs{.approvedCodes = approved,
                                                                   .categories = categories,
                                                                   .choices = choices,
                                                                   .codeTables = test::invoiceCodeTables(),
                                                                   .products = products,
                                                                   .requestedCodes = {},
                                                                   .ownRin = ownRin,
                                                                   .templateLine = templateLine(),
                                                                   .newId = counting(u"n"_s)});
    }

    std::optional<QStringList> approved;
    QList<ProductCategory> categories;
    ProductCodeChoices choices;
    QList<Product> products;
    std::optional<QString> ownRin = u"123456789"_s;
};

QList<CsvProblemKind> kinds(const ImportedProduct &item)
{
    QList<CsvProblemKind> out;
    for (const CsvProblem &p : item.problems)
        out.append(p.kind);
    return out;
}

} // namespace

TEST_F(ProductCsvTest, TemplateReadsBackAsItsThreeProductsAndCategories)
{
    for (const CsvHeaders headers : {CsvHeaders::en, CsvHeaders::ar}) {
        const auto result = read(Csv::decode(ProductCsv::csvTemplate(headers).toUtf8()));
        ASSERT_TRUE(result.problems.isEmpty());
        ASSERT_EQ(result.products.size(), 3);
        for (const ImportedProduct &item : result.products)
            EXPECT_TRUE(item.ready()) << item.product.nameEn.toStdString();
        const Product &ream = result.products[0].product;
        EXPECT_EQ(ream.itemCode, u"EG-100000001-2001"_s);
        EXPECT_EQ(ream.unitPrice, dec("185"));
        const Product &burger = result.products[1].product;
        ASSERT_EQ(burger.variants.size(), 3);
        EXPECT_EQ(burger.variants[0].nameEn, u"Small"_s);
        EXPECT_EQ(burger.variants[0].unitPrice, dec("80"));
        EXPECT_FALSE(burger.variants[1].unitPrice);
        EXPECT_EQ(burger.defaultVariant, burger.variants[1].id);
        EXPECT_EQ(burger.variants[2].unitPrice, dec("130"));
        const Product &wrap = result.products[2].product;
        EXPECT_EQ(wrap.itemType, ItemType::gs1);
        EXPECT_EQ(wrap.internalCode, u"6221234567890"_s);
        ASSERT_EQ(result.categories.size(), 3);
        EXPECT_EQ(result.categories[0].nameEn, u"Paper & notebooks"_s);
        EXPECT_EQ(result.categories[1].nameEn, u"Food"_s);
        EXPECT_EQ(result.categories[2].nameEn, u"Sandwiches"_s);
        EXPECT_EQ(result.categories[2].parentId, result.categories[1].id);
        EXPECT_EQ(burger.categoryId, result.categories[2].id);
    }
}

TEST_F(ProductCsvTest, ExportReadsBackUnchanged)
{
    const auto first = read(ProductCsv::csvTemplate(CsvHeaders::en));
    QList<Product> catalogue;
    for (const ImportedProduct &item : first.products)
        catalogue.append(item.product);
    catalogue[0].nameEn = u"=cmd"_s;
    catalogue[0].taxes.append({u"T4"_s, u"W010"_s, dec("1"), std::nullopt});
    products = catalogue;
    categories = first.categories;
    const QString text = ProductCsv::write(catalogue, first.categories, CsvHeaders::ar);
    const CsvTable table = Csv::parse(text);
    EXPECT_EQ(table.headers.size(), 12 + 8 + 4);
    EXPECT_EQ(table.rows.size(), 5);
    const auto back = read(text);
    ASSERT_EQ(back.products.size(), 3);
    for (qsizetype i = 0; i < 3; ++i) {
        EXPECT_FALSE(back.products[i].isNew);
        EXPECT_EQ(back.products[i].product, catalogue[i]) << i;
    }
    EXPECT_TRUE(back.categories.isEmpty());
}

TEST_F(ProductCsvTest, WritesPricesCategoriesAndVariantRows)
{
    const ProductCategory food{u"f"_s, u""_s, u"مأكولات"_s, 0, 0, std::nullopt};
    const ProductCategory sandwiches{u"s"_s, u"Sandwiches"_s, u"سندوتشات"_s, 0, 0, u"f"_s};
    Product a = product(u"a"_s, u"-5"_s, u"-5"_s, u"=A1"_s);
    a.unitPrice = dec("7.125");
    a.categoryId = u"s"_s;
    Product b = product(u"b"_s, u"X"_s, u"1"_s, u"B"_s);
    b.unitPrice = dec("7.5");
    b.categoryId = u"f"_s;
    b.variants = {{u"v1"_s, u"S"_s, u""_s, dec("7")}, {u"v2"_s, u"M"_s, u""_s, std::nullopt}, {u"v3"_s, u"L"_s, u""_s, std::nullopt}};
    b.defaultVariant = u"v2"_s;
    Product c = product(u"c"_s, u"Y"_s, u"2"_s, u"C"_s);
    c.categoryId = u"gone"_s;
    const CsvTable table = Csv::parse(ProductCsv::write({a, b, c}, {food, sandwiches}, CsvHeaders::en));
    ASSERT_EQ(table.headers.size(), 20);
    auto cell = [&](int row, const QString &key) { return table.rows[row].cells[table.headers.indexOf(key)]; };
    EXPECT_EQ(cell(0, u"name"_s), u"'=A1"_s);
    EXPECT_EQ(cell(0, u"internal_code"_s), u"-5"_s);
    EXPECT_EQ(cell(0, u"price"_s), u"7.125"_s);
    EXPECT_EQ(cell(0, u"category"_s), u"مأكولات"_s);
    EXPECT_EQ(cell(0, u"category_ar"_s), u"مأكولات"_s);
    EXPECT_EQ(cell(0, u"subcategory"_s), u"Sandwiches"_s);
    EXPECT_EQ(cell(0, u"tax1_type"_s), u""_s);
    EXPECT_EQ(cell(1, u"price"_s), u"7.50"_s);
    EXPECT_EQ(cell(1, u"subcategory"_s), u""_s);
    EXPECT_EQ(cell(1, u"variant_price"_s), u"7.00"_s);
    EXPECT_EQ(cell(2, u"name"_s), u""_s);
    EXPECT_EQ(cell(2, u"item_code"_s), u"X"_s);
    EXPECT_EQ(cell(2, u"variant_default"_s), u"yes"_s);
    EXPECT_EQ(cell(3, u"variant_default"_s), u"no"_s);
    EXPECT_EQ(cell(4, u"category"_s), u""_s);
}

TEST(CategoryNamesTest, FindsOrCreatesMainAndSubCategories)
{
    CategoryNames names({}, counting(u"c"_s));
    const auto sandwiches = names.find(u"Food"_s, u""_s, u"Sandwiches"_s);
    ASSERT_TRUE(sandwiches);
    EXPECT_EQ(sandwiches->parentId, u"c1"_s);
    EXPECT_EQ(sandwiches->color, CategoryNames::kPalette[0]);
    EXPECT_EQ(names.find(u" food "_s, u""_s, u"SANDWICHES"_s), sandwiches);
    EXPECT_EQ(names.find(u""_s, u""_s, u"sandwiches"_s), sandwiches);
    EXPECT_FALSE(names.find(u""_s, u""_s, u"Pizza"_s));
    EXPECT_FALSE(names.find(u""_s, u""_s));
    const auto arabic = names.find(u"مأكولات"_s, u""_s);
    EXPECT_EQ(arabic->nameEn, u""_s);
    EXPECT_EQ(arabic->nameAr, u"مأكولات"_s);
    EXPECT_EQ(arabic->color, CategoryNames::kPalette[1]);
    EXPECT_EQ(names.find(u"sandwiches"_s, u""_s), sandwiches); // a name may select a sub-category

    ImportedProduct faulty{.product = product(u"p"_s, u"X"_s, u"1"_s, u"P"_s), .problems = {{.kind = CsvProblemKind::required}}};
    faulty.product.categoryId = arabic->id;
    ImportedProduct fine{.product = product(u"q"_s, u"X"_s, u"1"_s, u"Q"_s)};
    fine.product.categoryId = sandwiches->id;
    const QList<ProductCategory> used = names.usedBy({faulty, fine});
    ASSERT_EQ(used.size(), 2);
    EXPECT_EQ(used[0].id, u"c1"_s);
    EXPECT_EQ(used[1].id, sandwiches->id);
}

TEST_F(ProductCsvTest, MatchesRecordsByCodeInternalCodeOrName)
{
    products = {product(u"p1"_s, u"EG-123456789-7"_s, u"7"_s, u"Tea"_s),
                product(u"p2"_s, u""_s, u"b7"_s, u"Burger"_s, u"برجر"_s),
                product(u"p3"_s, u""_s, u""_s, u"Twin"_s), product(u"p4"_s, u""_s, u""_s, u"Twin"_s)};
    const auto result = read(u"item_code,internal_code,name,price\n"
                             "eg-123456789-7,,,5\n"
                             ",,برجر,6\n"
                             ",,Twin,1\n"
                             ",,,2\n"
                             "EG-123456789-7,7,,9\n"_s);
    ASSERT_EQ(result.products.size(), 3);
    EXPECT_EQ(result.products[0].product.id, u"p1"_s);
    EXPECT_EQ(result.products[0].product.unitPrice, dec("5"));
    EXPECT_EQ(kinds(result.products[0]), QList<CsvProblemKind>{CsvProblemKind::conflict});
    EXPECT_EQ(result.products[0].problems[0].line, 6);
    EXPECT_EQ(result.products[1].product.id, u"p2"_s);
    EXPECT_EQ(result.products[1].product.unitPrice, dec("6"));
    EXPECT_TRUE(result.products[2].isNew); // two products bear the name
    EXPECT_EQ(result.products[2].product.unitPrice, dec("1"));

    const auto orphan = read(u"item_code,price\n,5\nEG-123456789-1,1\n,2\n"_s);
    ASSERT_EQ(orphan.problems.size(), 1);
    EXPECT_EQ(orphan.problems[0].kind, CsvProblemKind::required);
    EXPECT_EQ(orphan.problems[0].line, 2);
    EXPECT_EQ(orphan.products.size(), 1);
}

TEST_F(ProductCsvTest, CodesFollowTheMissingCodePolicy)
{
    const QString file = u"name,internal_code\nA,\nB,\nC,B7\n"_s;
    const auto made = read(file);
    ASSERT_EQ(made.products.size(), 3);
    EXPECT_EQ(made.products[0].product.itemCode, u"EG-123456789-1001"_s);
    EXPECT_EQ(made.products[0].product.internalCode, u"1001"_s);
    EXPECT_EQ(made.products[1].product.itemCode, u"EG-123456789-1002"_s);
    EXPECT_EQ(kinds(made.products[1]), QList<CsvProblemKind>{CsvProblemKind::generatedCode});
    EXPECT_TRUE(made.products[1].ready());
    EXPECT_EQ(made.products[2].product.itemCode, u"EG-123456789-B7"_s);
    EXPECT_TRUE(made.products[2].problems.isEmpty());

    ownRin.reset();
    const auto noRin = read(u"name\nA\n"_s);
    EXPECT_EQ(kinds(noRin.products[0]), QList<CsvProblemKind>{CsvProblemKind::required});
    EXPECT_FALSE(noRin.products[0].ready());

    ownRin = u"123456789"_s;
    choices.missing = MissingCodes::shared;
    choices.shared = u" 6221234567890 "_s;
    const auto shared = read(u"name\nA\nB\nC\n"_s);
    QSet<QString> internals;
    for (const ImportedProduct &item : shared.products) {
        EXPECT_EQ(item.product.itemCode, u"6221234567890"_s);
        EXPECT_EQ(item.product.itemType, ItemType::gs1);
        internals.insert(item.product.internalCode);
    }
    EXPECT_EQ(internals.size(), 3);
    EXPECT_FALSE(internals.contains(u"6221234567890"_s));

    choices.missing = MissingCodes::none;
    const auto none = read(u"name\nA\n"_s);
    EXPECT_EQ(kinds(none.products[0]), QList<CsvProblemKind>{CsvProblemKind::noCode});
    EXPECT_TRUE(none.products[0].ready());
    EXPECT_EQ(none.products[0].product.itemCode, u""_s);

    choices.missing = MissingCodes::make;
    choices.overrides = {{2, u""_s}};
    const auto cleared = read(u"item_code,name\nEG-123456789-5,A\n"_s);
    EXPECT_EQ(cleared.products[0].product.itemCode, u""_s);
    EXPECT_EQ(kinds(cleared.products[0]), QList<CsvProblemKind>{CsvProblemKind::noCode});
}

TEST_F(ProductCsvTest, ChecksCodesUnitsOnTillTaxesAndVariants)
{
    approved = QStringList{u"EG-123456789-1"_s};
    struct Case
    {
        const char *name;
        QString text;
        QList<CsvProblemKind> kinds;
    };
    const Case cases[] = {
        {"bad code", u"item_code,name\nABC,A\n"_s, {CsvProblemKind::invalidChoice}},
        {"unapproved", u"item_code,name\nEG-123456789-2,A\n"_s, {CsvProblemKind::unapprovedCode}},
        {"approved in any case", u"item_code,name\neg-123456789-1,A\n"_s, {}},
        {"unit", u"item_code,name,unit_type\nEG-123456789-1,A,box\n"_s, {CsvProblemKind::invalidChoice}},
        {"on till word", u"item_code,name,on_till\nEG-123456789-1,A,maybe\n"_s, {CsvProblemKind::invalidChoice}},
        {"negative price", u"item_code,name,price\nEG-123456789-1,A,-1\n"_s, {CsvProblemKind::invalidNumber}},
        {"same taxes twice", u"item_code,name,tax1_type,tax1_rate\nEG-123456789-1,A,T1,14\nEG-123456789-1,,T1,14\n"_s, {}},
        {"different taxes", u"item_code,name,tax1_type,tax1_rate\nEG-123456789-1,A,T1,14\nEG-123456789-1,,T1,5\n"_s,
         {CsvProblemKind::conflict}},
        {"unknown tax type", u"item_code,name,tax1_type,tax1_subtype\nEG-123456789-1,A,T99,X\n"_s, {CsvProblemKind::invalidChoice}},
        {"unknown subtype", u"item_code,name,tax1_type,tax1_subtype\nEG-123456789-1,A,T1,X\n"_s, {CsvProblemKind::invalidChoice}},
        {"variant without name", u"item_code,name,variant_price\nEG-123456789-1,A,5\n"_s, {CsvProblemKind::required}},
        {"variant twice", u"item_code,name,variant\nEG-123456789-1,A,S\nEG-123456789-1,,s\n"_s, {CsvProblemKind::conflict}},
        {"two defaults", u"item_code,name,variant,variant_default\nEG-123456789-1,A,S,yes\nEG-123456789-1,,M,نعم\n"_s,
         {CsvProblemKind::conflict}},
        {"sub-category alone", u"item_code,name,subcategory\nEG-123456789-1,A,Pizza\n"_s, {CsvProblemKind::required}},
        {"new without name", u"item_code\nEG-123456789-1\n"_s, {CsvProblemKind::required}},
    };
    for (const Case &c : cases) {
        const auto result = read(c.text);
        ASSERT_EQ(result.products.size(), 1) << c.name;
        EXPECT_EQ(kinds(result.products[0]), c.kinds) << c.name;
    }
    const auto bad = read(u"item_code,name\nABC,A\n"_s).products[0].problems[0];
    EXPECT_EQ(bad.hints, (QStringList{u"EG-123456789-…"_s, u"GS1"_s}));
    approved.reset();
    EXPECT_TRUE(read(u"item_code,name\nEG-123456789-2,A\n"_s).products[0].problems.isEmpty());
}

TEST_F(ProductCsvTest, BlankCellsKeepAnExistingProductAndVariantsAreReplacedByName)
{
    Product tea = product(u"p1"_s, u"EG-123456789-7"_s, u"7"_s, u"Tea"_s, u"شاي"_s);
    tea.onTill = false;
    tea.unitPrice = dec("3");
    tea.variants = {{u"vs"_s, u"Small"_s, u""_s, std::nullopt}, {u"vl"_s, u"Large"_s, u""_s, dec("5")}};
    tea.defaultVariant = u"vl"_s;
    products = {tea};
    const Product kept = read(u"item_code,name,on_till,price\nEG-123456789-7,,,\n"_s).products[0].product;
    EXPECT_EQ(kept, tea);
    const Product replaced = read(u"item_code,variant,variant_price\nEG-123456789-7,large,6\nEG-123456789-7,Mid,\n"_s)
                                 .products[0]
                                 .product;
    ASSERT_EQ(replaced.variants.size(), 2);
    EXPECT_EQ(replaced.variants[0].id, u"vl"_s);
    EXPECT_EQ(replaced.variants[0].unitPrice, dec("6"));
    EXPECT_NE(replaced.variants[1].id, u"vs"_s);
    EXPECT_FALSE(replaced.defaultVariant);
    const Product onTill = read(u"item_code,on_till\nEG-123456789-7,نعم\n"_s).products[0].product;
    EXPECT_TRUE(onTill.onTill);
}

TEST_F(ProductCsvTest, AHeaderWithoutRowsIsEmpty)
{
    const auto result = read(u"item_code,name\n"_s);
    EXPECT_TRUE(result.products.isEmpty());
    ASSERT_EQ(result.problems.size(), 1);
    EXPECT_EQ(result.problems[0].kind, CsvProblemKind::empty);
}

TEST(ProductCsvFromCodes, UpdatesAMatchingProductAndMakesNewOnes)
{
    Product old = product(u"p1"_s, u"EG-123456789-7"_s, u""_s, u"Tea"_s);
    old.unitPrice = dec("3");
    const QList<RequestedProductRow> rows = {
        {.category = u"Drinks"_s, .itemCode = u" eg-123456789-7 "_s, .line = 2, .price = dec("4")},
        {.itemCode = u"EG-123456789-8"_s, .line = 3, .nameAr = u" قهوة "_s, .nameEn = u"Coffee"_s},
        {.itemCode = u"EG-123456789-7"_s, .line = 4},
    };
    const auto result = ProductCsv::fromCodes(rows, {}, {old}, templateLine(), counting(u"n"_s));
    ASSERT_EQ(result.products.size(), 3);
    EXPECT_FALSE(result.products[0].isNew);
    EXPECT_EQ(result.products[0].product.unitPrice, dec("4"));
    EXPECT_EQ(result.products[0].product.nameEn, u"Tea"_s);
    ASSERT_EQ(result.categories.size(), 1);
    EXPECT_EQ(result.products[0].product.categoryId, result.categories[0].id);
    const Product &coffee = result.products[1].product;
    EXPECT_TRUE(result.products[1].isNew);
    EXPECT_EQ(coffee.internalCode, u"8"_s);
    EXPECT_EQ(coffee.nameAr, u"قهوة"_s);
    EXPECT_EQ(coffee.taxes, templateLine().taxes);
    EXPECT_TRUE(coffee.onTill);
    EXPECT_EQ(result.products[2].product.unitPrice, dec("3"));
}
